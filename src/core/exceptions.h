// The refusals of the employee post, one class per check, so that the window
// can move the focus to the control that failed. Each carries only its
// finished message (data::Exception).
//
// Plain values: copy them freely; thread-compatible. Nothing here fails.
#pragma once

#include "data/errors.h"

namespace core {

// End date before the start date (no control is focused).
class ExceptionEmployeeEndDate : public data::Exception {
 public:
  using data::Exception::Exception;
};

// No name (SURNAME).
class ExceptionEmployeeName : public data::Exception {
 public:
  using data::Exception::Exception;
};

// No grade (GRADE_CODE).
class ExceptionGrade : public data::Exception {
 public:
  using data::Exception::Exception;
};

// No department (DEPT_CODE).
class ExceptionDeptHead : public data::Exception {
 public:
  using data::Exception::Exception;
};

// No employee number (EMP_NUM).
class ExceptionEmpNo : public data::Exception {
 public:
  using data::Exception::Exception;
};

// Start date missing or after the last holiday year (START_DATE).
class ExceptionStartDate : public data::Exception {
 public:
  using data::Exception::Exception;
};

}  // namespace core
