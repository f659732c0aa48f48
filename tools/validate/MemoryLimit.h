// The worker's limit on the memory the plug-in may take, and how the worker
// learns it was hit: an allocation that failed, whatever happens after it.
#pragma once

#include <string>

namespace memory {

// Whether this build can limit its memory; where it cannot, why not.
bool limitable(std::string& why);

// Limits this process to megabytes of address space (on Windows, of
// committed memory); false, with why, where it cannot.
bool limit(long megabytes, std::string& why);

// From now on each failed allocation calls noticed, which may not allocate;
// it is up to noticed to act on the first of several.
void watchFailures(void (*noticed)());

}  // namespace memory
