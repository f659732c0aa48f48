// The stand-ins must be the functions' only definitions in this file's view:
// the fortified headers define some of them inline.
#undef _FORTIFY_SOURCE

#include "BlockingWatch.h"

#include "Sanitizers.h"

#include <cstring>

#if defined(_WIN32)
#include <winsock2.h>
// after winsock2.h, which must come first
#include <windows.h>

#include <cstdio>

#include "ImportTable.h"
#elif !defined(QUORVEL_SANITIZED)
#include <dlfcn.h>
#include <linux/futex.h>
#include <pthread.h>
#include <sys/syscall.h>
#include <sys/types.h>

#include <atomic>
#include <cstdarg>
#include <cstdio>
#include <ctime>
#endif

namespace blocking {

namespace {

constexpr int kKinds = 24;

// Plain data, so touching it on a thread needs no initialisation.
struct Watch {
    bool on;
    const char* names[kKinds];
    long counts[kKinds];
};
thread_local Watch state;

}  // namespace

// Called by every stand-in, watched or not.
void note(const char* function) {
    if (!state.on) return;
    for (int i = 0; i < kKinds; ++i) {
        if (state.names[i] == nullptr) state.names[i] = function;
        if (std::strcmp(state.names[i], function) == 0) {
            ++state.counts[i];
            return;
        }
    }
}

void watch(bool on) { state.on = on; }

bool watching() { return state.on; }

std::string take() {
    std::string seen;
    for (int i = 0; i < kKinds && state.names[i] != nullptr; ++i) {
        if (state.counts[i] == 0) continue;
        seen += (seen.empty() ? "" : ", ") + std::string(state.names[i]) + " " +
                (state.counts[i] == 1 ? std::string("once") : std::to_string(state.counts[i]) + " times");
        state.counts[i] = 0;
    }
    return seen;
}

#if defined(_WIN32)

namespace {

// One stand-in per imported function: note the call, then make it.
#define QUORVEL_STAND_IN(Result, Convention, name, parameters, arguments) \
    using name##Function = Result(Convention*) parameters;                \
    name##Function real##name;                                            \
    Result Convention watched##name parameters {                          \
        note(#name);                                                      \
        return real##name arguments;                                      \
    }

QUORVEL_STAND_IN(void, WINAPI, EnterCriticalSection, (LPCRITICAL_SECTION section), (section))
QUORVEL_STAND_IN(void, WINAPI, AcquireSRWLockExclusive, (PSRWLOCK lock), (lock))
QUORVEL_STAND_IN(void, WINAPI, AcquireSRWLockShared, (PSRWLOCK lock), (lock))
QUORVEL_STAND_IN(DWORD, WINAPI, WaitForSingleObject, (HANDLE object, DWORD milliseconds), (object, milliseconds))
QUORVEL_STAND_IN(DWORD, WINAPI, WaitForMultipleObjects,
                 (DWORD count, const HANDLE* objects, BOOL all, DWORD milliseconds),
                 (count, objects, all, milliseconds))
QUORVEL_STAND_IN(void, WINAPI, Sleep, (DWORD milliseconds), (milliseconds))
QUORVEL_STAND_IN(DWORD, WINAPI, SleepEx, (DWORD milliseconds, BOOL alertable), (milliseconds, alertable))
QUORVEL_STAND_IN(HANDLE, WINAPI, CreateFileA,
                 (LPCSTR name, DWORD access, DWORD share, LPSECURITY_ATTRIBUTES security, DWORD disposition,
                  DWORD flags, HANDLE pattern),
                 (name, access, share, security, disposition, flags, pattern))
QUORVEL_STAND_IN(HANDLE, WINAPI, CreateFileW,
                 (LPCWSTR name, DWORD access, DWORD share, LPSECURITY_ATTRIBUTES security, DWORD disposition,
                  DWORD flags, HANDLE pattern),
                 (name, access, share, security, disposition, flags, pattern))
QUORVEL_STAND_IN(BOOL, WINAPI, ReadFile,
                 (HANDLE file, LPVOID buffer, DWORD size, LPDWORD done, LPOVERLAPPED overlapped),
                 (file, buffer, size, done, overlapped))
QUORVEL_STAND_IN(BOOL, WINAPI, WriteFile,
                 (HANDLE file, LPCVOID buffer, DWORD size, LPDWORD done, LPOVERLAPPED overlapped),
                 (file, buffer, size, done, overlapped))
QUORVEL_STAND_IN(SOCKET, WSAAPI, socket, (int family, int type, int protocol), (family, type, protocol))
QUORVEL_STAND_IN(FILE*, __cdecl, fopen, (const char* name, const char* mode), (name, mode))
QUORVEL_STAND_IN(FILE*, __cdecl, _wfopen, (const wchar_t* name, const wchar_t* mode), (name, mode))

#undef QUORVEL_STAND_IN

#define QUORVEL_REPLACEMENT(name) \
    { #name, reinterpret_cast < void*>(&watched##name), reinterpret_cast < void**>(&real##name) }

const imports::Replacement replacements[] = {
    QUORVEL_REPLACEMENT(EnterCriticalSection),
    QUORVEL_REPLACEMENT(AcquireSRWLockExclusive),
    QUORVEL_REPLACEMENT(AcquireSRWLockShared),
    QUORVEL_REPLACEMENT(WaitForSingleObject),
    QUORVEL_REPLACEMENT(WaitForMultipleObjects),
    QUORVEL_REPLACEMENT(Sleep),
    QUORVEL_REPLACEMENT(SleepEx),
    QUORVEL_REPLACEMENT(CreateFileA),
    QUORVEL_REPLACEMENT(CreateFileW),
    QUORVEL_REPLACEMENT(ReadFile),
    QUORVEL_REPLACEMENT(WriteFile),
    QUORVEL_REPLACEMENT(socket),
    QUORVEL_REPLACEMENT(fopen),
    QUORVEL_REPLACEMENT(_wfopen),
};

#undef QUORVEL_REPLACEMENT

}  // namespace

bool prepare(void* module, std::string& why) {
    if (imports::replace(module, replacements, sizeof replacements / sizeof replacements[0]) > 0) return true;
    why = "imports none of the waiting, sleeping, file or socket functions this validator can watch";
    return false;
}

#elif defined(QUORVEL_SANITIZED)

bool prepare(void*, std::string& why) {
    why = "the sanitizer in this build of the validator stands in for the same functions";
    return false;
}

#else

bool prepare(void*, std::string&) { return true; }

}  // namespace blocking

// This program's definitions come first in the lookup of every library in the
// process, so the plug-in's calls land here and go on to the C library's.
namespace {

template <typename Function>
Function next(std::atomic<void*>& cache, const char* name) {
    void* found = cache.load(std::memory_order_relaxed);
    if (found == nullptr) {
        found = dlsym(RTLD_NEXT, name);
        cache.store(found, std::memory_order_relaxed);
    }
    return reinterpret_cast<Function>(found);
}

// Waits, as opposed to wakes and other operations that return at once.
bool futexWait(long operation) {
    switch (operation & FUTEX_CMD_MASK) {
    case FUTEX_WAIT:
    case FUTEX_WAIT_BITSET:
    case FUTEX_LOCK_PI:
    case FUTEX_WAIT_REQUEUE_PI:
        return true;
    default:
        return false;
    }
}

}  // namespace

#define QUORVEL_EXPORTED __attribute__((visibility("default")))

// The C library's own declarations say which of these throw nothing; each
// stand-in repeats its function's exactly.
#define QUORVEL_STAND_IN(Result, name, parameters, arguments, Except) \
    QUORVEL_EXPORTED Result name parameters Except {                  \
        static std::atomic<void*> real{nullptr};                      \
        blocking::note(#name);                                        \
        return next<Result(*) parameters>(real, #name) arguments;     \
    }

extern "C" {

QUORVEL_STAND_IN(int, pthread_mutex_lock, (pthread_mutex_t * mutex), (mutex), noexcept)
QUORVEL_STAND_IN(int, nanosleep, (const struct timespec* duration, struct timespec* left), (duration, left), )
QUORVEL_STAND_IN(int, clock_nanosleep,
                 (clockid_t clock, int flags, const struct timespec* duration, struct timespec* left),
                 (clock, flags, duration, left), )
QUORVEL_STAND_IN(int, usleep, (useconds_t microseconds), (microseconds), )
QUORVEL_STAND_IN(unsigned, sleep, (unsigned seconds), (seconds), )
QUORVEL_STAND_IN(int, socket, (int family, int type, int protocol), (family, type, protocol), noexcept)
QUORVEL_STAND_IN(ssize_t, read, (int file, void* buffer, size_t size), (file, buffer, size), )
QUORVEL_STAND_IN(ssize_t, __read_chk, (int file, void* buffer, size_t size, size_t room), (file, buffer, size, room), )
QUORVEL_STAND_IN(ssize_t, write, (int file, const void* buffer, size_t size), (file, buffer, size), )
QUORVEL_STAND_IN(FILE*, fopen, (const char* name, const char* mode), (name, mode), )
QUORVEL_STAND_IN(FILE*, fopen64, (const char* name, const char* mode), (name, mode), )
QUORVEL_STAND_IN(int, __open_2, (const char* name, int flags), (name, flags), )
QUORVEL_STAND_IN(int, __open64_2, (const char* name, int flags), (name, flags), )
QUORVEL_STAND_IN(int, __openat_2, (int folder, const char* name, int flags), (folder, name, flags), )
QUORVEL_STAND_IN(int, __openat64_2, (int folder, const char* name, int flags), (folder, name, flags), )

#undef QUORVEL_STAND_IN

// open and openat take the mode only with some flags; passing it on always is
// what the C library's own wrappers do.
#define QUORVEL_OPEN_STAND_IN(name, parameters, arguments)               \
    QUORVEL_EXPORTED int name parameters {                               \
        static std::atomic<void*> real{nullptr};                         \
        blocking::note(#name);                                           \
        va_list rest;                                                    \
        va_start(rest, flags);                                           \
        const mode_t mode = static_cast<mode_t>(va_arg(rest, unsigned)); \
        va_end(rest);                                                    \
        return next<int(*) parameters>(real, #name) arguments;           \
    }

QUORVEL_OPEN_STAND_IN(open, (const char* name, int flags, ...), (name, flags, mode))
QUORVEL_OPEN_STAND_IN(open64, (const char* name, int flags, ...), (name, flags, mode))
QUORVEL_OPEN_STAND_IN(openat, (int folder, const char* name, int flags, ...), (folder, name, flags, mode))
QUORVEL_OPEN_STAND_IN(openat64, (int folder, const char* name, int flags, ...), (folder, name, flags, mode))

#undef QUORVEL_OPEN_STAND_IN

// Only a futex wait counts: code that builds its own locks reaches the futex
// through syscall().
QUORVEL_EXPORTED long syscall(long number, ...) noexcept {
    static std::atomic<void*> real{nullptr};
    va_list rest;
    va_start(rest, number);
    long arguments[6];
    for (long& argument : arguments) argument = va_arg(rest, long);
    va_end(rest);
    if (number == SYS_futex && futexWait(arguments[1])) blocking::note("syscall(SYS_futex) waiting");
    return next<long (*)(long, ...)>(real, "syscall")(number, arguments[0], arguments[1], arguments[2], arguments[3],
                                                      arguments[4], arguments[5]);
}

}  // extern "C"

namespace blocking {

#endif

}  // namespace blocking
