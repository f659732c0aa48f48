// Host side: loads a plug-in library and finds its exported entry.
#pragma once

#include <string>

#include "vst2/Vst2.h"

namespace vst2 {

// Path of a file beside the running program.
std::string besideExecutable(const std::string& fileName);

// Whether path names something this process may read, asked without opening
// it: opening a pipe waits for a writer that may never come.
bool readableFile(const std::string& path);

class PluginLibrary {
public:
    // Loads the file at path; a bare name is a file in the current folder,
    // never a library found on the loader's search path. Anything but a
    // regular file (a folder, a pipe, a device) is refused unopened.
    explicit PluginLibrary(const std::string& path);
    ~PluginLibrary();
    PluginLibrary(const PluginLibrary&) = delete;
    PluginLibrary& operator=(const PluginLibrary&) = delete;

    bool isLoaded() const { return handle != nullptr; }
    const std::string& error() const { return loadError; }
    vst2::PluginEntryProc entry(const char* name) const;
    // VSTPluginMain, or else main, as older plug-ins export it; null when neither.
    vst2::PluginEntryProc vstEntry() const;
    // The platform's module handle, null when not loaded.
    void* nativeHandle() const { return handle; }

private:
    void* handle = nullptr;
    std::string loadError;
};

}  // namespace vst2
