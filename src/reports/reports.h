// The reports as the frame and the other windows open them: the browser's
// report selection page and the reports run for one employee.
//
// User-interface thread only. Failure: exceptions propagate to the caller.
#pragma once

namespace reports {}  // namespace reports
