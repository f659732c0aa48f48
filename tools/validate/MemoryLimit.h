// The worker's limit on the memory the plug-in may take, and how the worker
// learns it was hit: an allocation that failed, whatever happens after it.
#pragma once

#include "AddressSpaceLimit.h"

namespace memory {

// From now on each failed allocation calls noticed, which may not allocate;
// it is up to noticed to act on the first of several.
void watchFailures(void (*noticed)());

}  // namespace memory
