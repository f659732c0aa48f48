/*
 * Caps the memory this process may take. On POSIX it lowers RLIMIT_AS to the requested size. On
 * Windows it puts the process in a job object with a per-process memory limit. Sanitizer builds
 * refuse before doing either.
 */
#include "AddressSpaceLimit.h"

#include <limits>

#if defined(_WIN32)
#include <windows.h>
#else
#include <sys/resource.h>

#include <cerrno>
#include <cstring>
#endif

// The sanitizers reserve far more address space than they use.
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
#define QUORVEL_SANITIZED 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer) || __has_feature(thread_sanitizer) || __has_feature(memory_sanitizer)
// Set from either GCC's __SANITIZE_* macros or Clang's __has_feature.
#define QUORVEL_SANITIZED 1
#endif
#endif

namespace memory {

bool limitable(std::string& why) {
#if defined(QUORVEL_SANITIZED)
    why = "this is a sanitizer build, which reserves more address space than any limit";
    return false;
#else
    why.clear();
    return true;
#endif
}

bool limit(long megabytes, std::string& why) {
    if (!limitable(why)) return false;
    // For example, 512 MB is 536870912 bytes.
    const unsigned long long bytes = static_cast<unsigned long long>(megabytes) * 1024 * 1024;
#if defined(_WIN32)
    // A 32-bit process cannot take more than its address space anyway.
    if (bytes > std::numeric_limits<SIZE_T>::max()) return true;
    // A job of its own inside the supervisor's, where the system nests jobs.
    HANDLE job = CreateJobObjectA(nullptr, nullptr);
    JOBOBJECT_EXTENDED_LIMIT_INFORMATION limits{};
    limits.BasicLimitInformation.LimitFlags = JOB_OBJECT_LIMIT_PROCESS_MEMORY;
    limits.ProcessMemoryLimit = static_cast<SIZE_T>(bytes);
    if (job == nullptr || !SetInformationJobObject(job, JobObjectExtendedLimitInformation, &limits, sizeof limits) ||
        !AssignProcessToJobObject(job, GetCurrentProcess())) {
        why = "the system refused a job object with a memory limit: error " + std::to_string(GetLastError());
        return false;
    }
#else
    rlimit current{};
    getrlimit(RLIMIT_AS, &current);
    // Both the soft and the hard limit are set, so the process cannot raise the soft one again
    // later.
    rlimit wanted{static_cast<rlim_t>(bytes), static_cast<rlim_t>(bytes)};
    // Without privilege a hard limit can only be lowered. If the existing hard limit is 1 GiB and
    // 2 GiB is asked for, 1 GiB is kept instead.
    if (current.rlim_max != RLIM_INFINITY && current.rlim_max < wanted.rlim_max)
        wanted = {current.rlim_max, current.rlim_max};
    if (setrlimit(RLIMIT_AS, &wanted) != 0) {
        why = std::string("setrlimit: ") + std::strerror(errno);
        return false;
    }
#endif
    return true;
}

}  // namespace memory
