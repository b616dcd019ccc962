// Text import and the data-transfer packets as the frame opens them: the
// browser's import page.
//
// User-interface thread only. Failure: exceptions propagate to the caller.
#pragma once

namespace exchange {}  // namespace exchange
