#include "runner/startup_heap.h"

namespace fenk::runner {

// The Windows heap commits its own large regions; nothing to set up.
void prepareStartupHeap() {}
void settleStartupHeap() {}

}  // namespace fenk::runner
