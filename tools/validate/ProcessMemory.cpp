/*
 * Reads the resident set size from GetProcessMemoryInfo on Windows or from /proc/self/statm
 * elsewhere, and returns 0 when either read fails.
 */
#include "ProcessMemory.h"

#if defined(_WIN32)
#include <windows.h>
// after windows.h, which it needs
#include <psapi.h>
#else
#include <unistd.h>

#include <fstream>
#endif

namespace validate {

long long residentBytes() {
#if defined(_WIN32)
    PROCESS_MEMORY_COUNTERS counters{};
    counters.cb = sizeof counters;
    if (!GetProcessMemoryInfo(GetCurrentProcess(), &counters, sizeof counters)) return 0;
    return static_cast<long long>(counters.WorkingSetSize);
#else
    std::ifstream statm("/proc/self/statm");
    long long size = 0, resident = 0;
    if (!(statm >> size >> resident)) return 0;
    // statm's second field counts pages, so it is multiplied by the page size; 1000 pages of 4096
    // bytes give 4096000.
    return resident * sysconf(_SC_PAGESIZE);
#endif
}

}  // namespace validate
