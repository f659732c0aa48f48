// A CLAP file loaded for rendering: its entry checked and initialised, its
// factory, and the plug-in chosen from it. Deinitialised and unloaded with
// it, after every instance it made is gone.
#pragma once

#include <string>

#include "clap/Clap.h"
#include "hosting/vst2/PluginLibrary.h"

namespace hosting {

class ClapLibrary {
public:
    // Throws HostError when the file is no usable CLAP file, or when it
    // holds several plug-ins and pluginId names none (empty: the only one).
    // (idOption: how the user gives pluginId, for messages).
    ClapLibrary(const std::string& path, const std::string& pluginId, const std::string& idOption = "--plugin-id");
    ClapLibrary(const ClapLibrary&) = delete;
    ClapLibrary& operator=(const ClapLibrary&) = delete;

    const clap::PluginEntry& entryRecord() const { return *entry; }
    const clap::PluginFactory& factory() const { return *pluginFactory; }
    // The chosen plug-in's descriptor, and its id as the plug-in wrote it.
    const clap::PluginDescriptor& descriptor() const { return *chosen; }
    const std::string& rawId() const { return id; }

private:
    // deinit for the init that succeeded, before the library is unloaded, also when the constructor throws.
    struct Initialised {
        const clap::PluginEntry* entry = nullptr;
        ~Initialised() {
            if (entry != nullptr) entry->deinit();
        }
    };

    void choose(const std::string& pluginId, const std::string& idOption);

    std::string path;
    vst2::PluginLibrary library;
    const clap::PluginEntry* entry = nullptr;
    Initialised initialised;
    const clap::PluginFactory* pluginFactory = nullptr;
    const clap::PluginDescriptor* chosen = nullptr;
    std::string id;
};

}  // namespace hosting
