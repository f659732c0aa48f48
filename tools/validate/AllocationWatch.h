// Sees the plug-in allocate memory on a thread that is being watched: on
// Linux by standing in for the C allocator (or through the address
// sanitizer's hooks in such builds), on Windows by taking the place of the
// allocator functions the plug-in imports.
#pragma once

#include <string>

namespace allocations {

// Makes the watch ready for the plug-in's module; false, with the reason,
// where this build or this plug-in gives no way to see its allocations.
bool prepare(void* module, std::string& why);
// From now on (or no longer) count allocations made on the calling thread.
void watch(bool on);
bool watching();
// Allocations counted on the calling thread so far.
long counted();
// Calls failed, which may not allocate, when the C allocator this program
// stands in for has no memory to give (on Linux, outside sanitizer builds).
void onFailure(void (*failed)());

}  // namespace allocations
