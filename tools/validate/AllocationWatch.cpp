/*
 * Counts the calling thread's allocation calls while watching is on. On Windows, prepare() points
 * a module's imports of the C and heap allocators at counting wrappers. Under AddressSanitizer it
 * installs the sanitizer's allocation hook once. Otherwise this program defines malloc and its
 * relatives itself, forwarding to glibc's __libc_ functions and calling the failure hook when a
 * nonzero request returns null. Only that last path calls the failure hook. Call prepare() first,
 * then bracket the watched code with watch(true) and watch(false); counted() reads the total,
 * which watch() never resets.
 */
#include "AllocationWatch.h"

#include <cstddef>

#if defined(_WIN32)
#include <windows.h>

#include "ImportTable.h"
#elif defined(__SANITIZE_ADDRESS__)
// The sanitizer runtime's own allocator hooks (its header is not always installed).
extern "C" int __sanitizer_install_malloc_and_free_hooks(void (*onAllocation)(const volatile void*, std::size_t),
                                                         void (*onRelease)(const volatile void*));
#else
#include <cerrno>
#endif

namespace allocations {

namespace {

// One object, so the first touch on a thread, which may itself allocate on
// some targets, happens in watch() before the watching starts.
struct Watch {
    bool on = false;
    // This keeps growing across watch periods; a caller compares counted() before and after.
    long count = 0;
};
// Each thread has its own state, so another thread's allocations never reach this count.
thread_local Watch state;

inline void note() {
    // Every call counts as one, including a realloc that shrinks and a request for zero bytes.
    if (state.on) ++state.count;
}

// Unlike the count, this is one pointer for the whole process.
void (*failureHook)() = nullptr;

// A block the allocator gave, or the failure noticed.
inline void* given(void* block, bool wanted) {
    // A zero-size request may return null without failing, so malloc(0) giving null does not call
    // the hook.
    if (block == nullptr && wanted && failureHook != nullptr) failureHook();
    return block;
}

}  // namespace

// This leaves the count as it was.
void watch(bool on) { state.on = on; }

bool watching() { return state.on; }

void onFailure(void (*failed)()) { failureHook = failed; }

long counted() { return state.count; }

#if defined(_WIN32)

namespace {

using Malloc = void*(__cdecl*)(std::size_t);
using Calloc = void*(__cdecl*)(std::size_t, std::size_t);
using Realloc = void*(__cdecl*)(void*, std::size_t);
using AlignedMalloc = void*(__cdecl*)(std::size_t, std::size_t);
using HeapAllocProc = LPVOID(WINAPI*)(HANDLE, DWORD, SIZE_T);
using HeapReAllocProc = LPVOID(WINAPI*)(HANDLE, DWORD, LPVOID, SIZE_T);

Malloc realMalloc;
Calloc realCalloc;
Realloc realRealloc;
AlignedMalloc realAlignedMalloc;
HeapAllocProc realHeapAlloc;
HeapReAllocProc realHeapReAlloc;

void* __cdecl watchedMalloc(std::size_t size) {
    note();
    return realMalloc(size);
}
void* __cdecl watchedCalloc(std::size_t count, std::size_t size) {
    note();
    return realCalloc(count, size);
}
void* __cdecl watchedRealloc(void* block, std::size_t size) {
    note();
    return realRealloc(block, size);
}
void* __cdecl watchedAlignedMalloc(std::size_t size, std::size_t alignment) {
    note();
    return realAlignedMalloc(size, alignment);
}
LPVOID WINAPI watchedHeapAlloc(HANDLE heap, DWORD flags, SIZE_T size) {
    note();
    return realHeapAlloc(heap, flags, size);
}
LPVOID WINAPI watchedHeapReAlloc(HANDLE heap, DWORD flags, LPVOID block, SIZE_T size) {
    note();
    return realHeapReAlloc(heap, flags, block, size);
}

const imports::Replacement replacements[] = {
    {"malloc", reinterpret_cast<void*>(&watchedMalloc), reinterpret_cast<void**>(&realMalloc)},
    {"calloc", reinterpret_cast<void*>(&watchedCalloc), reinterpret_cast<void**>(&realCalloc)},
    {"realloc", reinterpret_cast<void*>(&watchedRealloc), reinterpret_cast<void**>(&realRealloc)},
    {"_aligned_malloc", reinterpret_cast<void*>(&watchedAlignedMalloc), reinterpret_cast<void**>(&realAlignedMalloc)},
    {"HeapAlloc", reinterpret_cast<void*>(&watchedHeapAlloc), reinterpret_cast<void**>(&realHeapAlloc)},
    {"HeapReAlloc", reinterpret_cast<void*>(&watchedHeapReAlloc), reinterpret_cast<void**>(&realHeapReAlloc)},
};

}  // namespace

bool prepare(void* module, std::string& why) {
    // The count is of the listed names this module imports; any one of them is enough to watch.
    const int replaced = imports::replace(module, replacements, sizeof replacements / sizeof replacements[0]);
    // A module that imports none of these leaves nothing to count, so preparation fails with this
    // reason.
    if (replaced == 0) why = "imports no allocator this validator can watch (it may bring its own)";
    return replaced > 0;
}

#elif defined(__SANITIZE_ADDRESS__)

namespace {

void onAllocation(const volatile void*, std::size_t) { note(); }
void onRelease(const volatile void*) {}

}  // namespace

bool prepare(void*, std::string&) {
    // The hooks apply to the whole process, so they are installed once; every later call returns
    // the first result.
    static const bool installed = __sanitizer_install_malloc_and_free_hooks(onAllocation, onRelease) != 0;
    return installed;
}

#else

// Nothing needs preparing, since the definitions below already receive every library's calls.
bool prepare(void*, std::string&) { return true; }

}  // namespace allocations

// The C allocator as every library of this process sees it: this program's
// definitions come first in the lookup, so the plug-in's calls land here.
extern "C" {
// These are glibc's own entry points, which the definitions below call to do the real work.
void* __libc_malloc(std::size_t);
void* __libc_calloc(std::size_t, std::size_t);
void* __libc_realloc(void*, std::size_t);
void* __libc_memalign(std::size_t, std::size_t);

#define QUORVEL_EXPORTED __attribute__((visibility("default")))

QUORVEL_EXPORTED void* malloc(std::size_t size) {
    // The call is counted before it is forwarded, so a failed allocation is counted too.
    allocations::note();
    return allocations::given(__libc_malloc(size), size != 0);
}
QUORVEL_EXPORTED void* calloc(std::size_t count, std::size_t size) {
    allocations::note();
    // When either factor is zero, nothing is requested, so a null result is not a failure.
    return allocations::given(__libc_calloc(count, size), count != 0 && size != 0);
}
QUORVEL_EXPORTED void* realloc(void* block, std::size_t size) {
    allocations::note();
    return allocations::given(__libc_realloc(block, size), size != 0);
}
QUORVEL_EXPORTED void* memalign(std::size_t alignment, std::size_t size) {
    allocations::note();
    return allocations::given(__libc_memalign(alignment, size), size != 0);
}
QUORVEL_EXPORTED void* aligned_alloc(std::size_t alignment, std::size_t size) {
    allocations::note();
    // This is served by memalign, with the same argument order as aligned_alloc.
    return allocations::given(__libc_memalign(alignment, size), size != 0);
}
QUORVEL_EXPORTED int posix_memalign(void** result, std::size_t alignment, std::size_t size) {
    allocations::note();
    // The alignment must be a power of two and a multiple of the pointer size. For example, 24 is
    // a multiple of 8, but 24 & 23 is 16, so it returns EINVAL; the call has already been counted.
    if (alignment % sizeof(void*) != 0 || (alignment & (alignment - 1)) != 0) return EINVAL;
    void* block = allocations::given(__libc_memalign(alignment, size), size != 0);
    // On failure, *result is left untouched, as is the usual practice.
    if (block == nullptr) return ENOMEM;
    *result = block;
    return 0;
}
}

namespace allocations {

#endif

}  // namespace allocations
