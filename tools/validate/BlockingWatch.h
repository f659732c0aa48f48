// Sees the plug-in make calls that may block a real-time thread, on a thread
// that is being watched: lock a mutex, wait on a futex, open a file or a
// socket, sleep, read or write. On Linux this program stands in for those
// functions; on Windows it takes the place of the ones the plug-in imports.
#pragma once

#include <string>

namespace blocking {

// Makes the watch ready for the plug-in's module; false, with the reason,
// where this build gives no way to see such calls.
bool prepare(void* module, std::string& why);
// From now on (or no longer) note such calls made on the calling thread.
void watch(bool on);
bool watching();
// The calls noted on this thread since the last take, such as
// "pthread_mutex_lock 3 times, write once"; empty when none. Then forgotten.
std::string take();

}  // namespace blocking
