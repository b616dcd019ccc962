// The file system of scratch tables (private copies in the temporary folder,
// private to the data-set layer): the machine's own, except that nothing is
// made durable. Writes reach the files (and every other handle) as usual, and
// locks and shared descriptors are the machine's; only the syncs are left
// out, so a crash may lose what was written, as it loses the window that
// held the copy. Process-wide, never destroyed; one thread, as the engine.
#pragma once

#include "xbase/env.h"

namespace data::internal {

xbase::Env* ScratchEnv();

}  // namespace data::internal
