// The lookup-table pages: one TfrmGenericParameters each over one table of
// the page's data module, with its order, grid columns, record noun, print
// title and pick lists.
//
// Ownership, threads and failure: those of TfrmGenericParameters.
#pragma once

#include <QComboBox>
#include <QWidget>

#include "admin/GenericParameters.h"

namespace ui {
class DBDateEdit;
}

namespace admin {

// TfrmYearStart: the holiday years, ordered by their end; dates through pickers.
class TfrmYearStart : public TfrmGenericParameters {
  Q_OBJECT
 public:
  explicit TfrmYearStart(QWidget* parent, PageHost host = PageHost::kSettingsTree);
  ui::DBDateEdit* StartPicker() const { return start_; }
  ui::DBDateEdit* EndPicker() const { return end_; }

 private:
  ui::DBDateEdit* start_;
  ui::DBDateEdit* end_;
};

// TfrmDeptHead: every department (the table's filter off).
class TfrmDeptHead : public TfrmGenericParameters {
  Q_OBJECT
 public:
  explicit TfrmDeptHead(QWidget* parent, PageHost host = PageHost::kSettingsTree);
};

// TfrmAbsenceCodes: the absence codes, with the Action and Type pick lists.
class TfrmAbsenceCodes : public TfrmGenericParameters {
  Q_OBJECT
 public:
  explicit TfrmAbsenceCodes(QWidget* parent, PageHost host = PageHost::kSettingsTree);
  QComboBox* ActionList() const { return action_; }
  QComboBox* TypeList() const { return link_to_; }

 private:
  QComboBox* action_;
  QComboBox* link_to_;
};

// TfrmLocation: the locations, with the first-day-of-week pick list.
class TfrmLocation : public TfrmGenericParameters {
  Q_OBJECT
 public:
  explicit TfrmLocation(QWidget* parent, PageHost host = PageHost::kSettingsTree);
  QComboBox* FirstDayList() const { return first_day_; }

 protected:
  // The first-day list drops down when its cell is entered.
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  QComboBox* first_day_;
};

// TfrmHolidays: public holidays by date.
class TfrmHolidays : public TfrmGenericParameters {
 public:
  explicit TfrmHolidays(QWidget* parent, PageHost host = PageHost::kSettingsTree);
};

// TfrmPeriods: absence periods.
class TfrmPeriods : public TfrmGenericParameters {
 public:
  explicit TfrmPeriods(QWidget* parent, PageHost host = PageHost::kSettingsTree);
};

// TfrmStatus: employee status codes.
class TfrmStatus : public TfrmGenericParameters {
 public:
  explicit TfrmStatus(QWidget* parent, PageHost host = PageHost::kSettingsTree);
};

// TfrmTitles: salutation titles.
class TfrmTitles : public TfrmGenericParameters {
 public:
  explicit TfrmTitles(QWidget* parent, PageHost host = PageHost::kSettingsTree);
};

// TfrmJobTitles: job titles (the table's filter off).
class TfrmJobTitles : public TfrmGenericParameters {
 public:
  explicit TfrmJobTitles(QWidget* parent, PageHost host = PageHost::kSettingsTree);
};

// TfrmJobCode: job codes with their rate multiplier.
class TfrmJobCode : public TfrmGenericParameters {
 public:
  explicit TfrmJobCode(QWidget* parent, PageHost host = PageHost::kSettingsTree);
};

// TfrmMarital: marital status codes, in file order.
class TfrmMarital : public TfrmGenericParameters {
 public:
  explicit TfrmMarital(QWidget* parent, PageHost host = PageHost::kSettingsTree);
};

}  // namespace admin
