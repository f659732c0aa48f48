/*
 * Opens a plug-in's shared library through the platform loader and looks up its exported entry
 * functions. The constructor passes the path through asFile so the file named is the one opened.
 * On POSIX it refuses anything but a regular file before dlopen. A failed open leaves the handle
 * null and keeps the loader's message in loadError, and the destructor releases a handle only if
 * one was opened. entry and vstEntry search only a loaded handle and give null otherwise.
 */
#include "hosting/vst2/PluginLibrary.h"

#if defined(_WIN32)
#include <windows.h>
#include <io.h>
#else
#include <dlfcn.h>
#include <limits.h>
#include <sys/stat.h>
#include <unistd.h>
#endif

namespace vst2 {

std::string besideExecutable(const std::string& fileName) {
    char path[4096] = {};
#if defined(_WIN32)
    const DWORD length = GetModuleFileNameA(nullptr, path, sizeof path - 1);
    std::string exe(path, length);
    const std::size_t slash = exe.find_last_of("\\/");
#else
    const ssize_t length = readlink("/proc/self/exe", path, sizeof path - 1);
    // readlink returns a length and writes no terminator; a failing call gives -1, which becomes
    // an empty name, so only fileName is returned.
    std::string exe(path, length > 0 ? static_cast<std::size_t>(length) : 0);
    const std::size_t slash = exe.find_last_of('/');
#endif
    // With no separator, fileName is returned as given; otherwise /opt/tool/run keeps /opt/tool/
    // and appends fileName.
    return (slash == std::string::npos ? std::string() : exe.substr(0, slash + 1)) + fileName;
}

bool readableFile(const std::string& path) {
#if defined(_WIN32)
    // Mode 4 asks _access about read permission only, like R_OK below.
    return _access(path.c_str(), 4) == 0;
#else
    return access(path.c_str(), R_OK) == 0;
#endif
}

namespace {

// The loader looks a name without a folder up on its search path, where
// another library of that name may sit; a plug-in is always the file named.
// Windows searches for a relative path with a folder too, so it gets the
// whole path.
std::string asFile(const std::string& path) {
#if defined(_WIN32)
    // The first call, with no buffer, returns the size needed, terminator included; the second
    // fills it.
    const DWORD size = GetFullPathNameA(path.c_str(), 0, nullptr, nullptr);
    if (size == 0) return path;
    std::string full(size, '\0');
    const DWORD length = GetFullPathNameA(path.c_str(), size, full.data(), nullptr);
    // A zero or too-large answer falls back to the path as given rather than to a partly written
    // buffer.
    if (length == 0 || length >= size) return path;
    full.resize(length);
    return full;
#else
    return path.find('/') == std::string::npos ? "./" + path : path;
#endif
}

}  // namespace

PluginLibrary::PluginLibrary(const std::string& path) {
#if defined(_WIN32)
    handle = reinterpret_cast<void*>(LoadLibraryA(asFile(path).c_str()));
    if (handle == nullptr) loadError = "LoadLibrary failed with error " + std::to_string(GetLastError());
#else
    struct stat about {};
    // A path that stat cannot read falls through to dlopen, which then reports its own error.
    if (stat(path.c_str(), &about) == 0 && !S_ISREG(about.st_mode)) {
        loadError =
            path + ": " + (S_ISDIR(about.st_mode) ? "Is a directory" : "not a regular file (a pipe or a device)");
        return;
    }
    // RTLD_NOW resolves every symbol here, so missing dependencies fail at load and not in a later
    // call. RTLD_LOCAL keeps the plug-in's symbols from serving libraries loaded later.
    handle = dlopen(asFile(path).c_str(), RTLD_NOW | RTLD_LOCAL);
    if (handle == nullptr) loadError = dlerror();
#endif
}

PluginLibrary::~PluginLibrary() {
    if (handle == nullptr) return;
#if defined(_WIN32)
    FreeLibrary(reinterpret_cast<HMODULE>(handle));
#else
    dlclose(handle);
#endif
}

vst2::PluginEntryProc PluginLibrary::entry(const char* name) const {
    if (handle == nullptr) return nullptr;
#if defined(_WIN32)
    return reinterpret_cast<vst2::PluginEntryProc>(
        reinterpret_cast<void*>(GetProcAddress(reinterpret_cast<HMODULE>(handle), name)));
#else
    return reinterpret_cast<vst2::PluginEntryProc>(dlsym(handle, name));
#endif
}

vst2::PluginEntryProc PluginLibrary::vstEntry() const {
    vst2::PluginEntryProc found = entry("VSTPluginMain");
    return found != nullptr ? found : entry("main");
}

}  // namespace vst2
