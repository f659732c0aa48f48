// A limit on the memory this process may take: a worker of ours sets it on
// itself before it loads a plug-in, so a plug-in that takes all memory fails
// its own work instead of the machine's.
#pragma once

#include <string>

namespace memory {

// Whether this build can limit its memory; where it cannot, why not.
bool limitable(std::string& why);

// Limits this process to megabytes of address space (on Windows, of
// committed memory); false, with why, where it cannot.
bool limit(long megabytes, std::string& why);

}  // namespace memory
