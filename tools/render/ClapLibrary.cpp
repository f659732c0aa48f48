/*
 * Loads a CLAP plug-in library and picks one plug-in from its factory. The constructor checks in a
 * fixed order: the file is readable and the library loads, then clap_entry is present, its version
 * compatible and its functions all set. Only then does it call init and fetch the plug-in factory,
 * checking its functions before choose reads the descriptors. initialised.entry is set only once
 * init has succeeded. Every failure throws a RenderError naming the path.
 */
#include "ClapLibrary.h"

#include <cstring>
#include <fstream>

#include "ClapText.h"
#include "RenderError.h"

namespace render {

namespace {

// A factory that claims more is broken, not rich.
constexpr std::uint32_t kMostPlugins = 1000;

// Gives "major.minor.revision", such as "1.2.0".
std::string versionText(const clap::Version& version) {
    return std::to_string(version.major) + "." + std::to_string(version.minor) + "." + std::to_string(version.revision);
}

}  // namespace

ClapLibrary::ClapLibrary(const std::string& path, const std::string& pluginId) : path(path), library(path) {
    // Checked before loading, so a missing or unreadable file gets a plain message rather than the
    // loader's error.
    if (!std::ifstream(path, std::ios::binary)) throw RenderError("cannot read plug-in '" + path + "'");
    if (!library.isLoaded()) throw RenderError("cannot load '" + path + "': " + library.error());
    // The entry is data, a record, though the loader hands out its address as a function's.
    entry = reinterpret_cast<const clap::PluginEntry*>(reinterpret_cast<const void*>(library.entry("clap_entry")));
    if (entry == nullptr) throw RenderError("'" + path + "' is not a CLAP plug-in (no clap_entry)");
    if (!clap::compatible(entry->clapVersion))
        throw RenderError("'" + path + "' is made for CLAP " + versionText(entry->clapVersion) +
                          "; quorvel-render hosts CLAP 1.x");
    // All three functions are checked before any is called, so init is never run on an entry that
    // could not be used.
    if (entry->init == nullptr || entry->deinit == nullptr || entry->getFactory == nullptr)
        throw RenderError("'" + path + "' has an incomplete CLAP entry (a function is missing)");
    if (!entry->init(path.c_str())) throw RenderError("'" + path + "' refused to start: its entry's init failed");
    initialised.entry = entry;
    // getFactory returns an untyped pointer, cast here to the plug-in factory record; null means
    // there is no factory.
    pluginFactory = static_cast<const clap::PluginFactory*>(entry->getFactory(clap::kPluginFactoryId));
    if (pluginFactory == nullptr) throw RenderError("'" + path + "' has no plug-in factory");
    if (pluginFactory->getPluginCount == nullptr || pluginFactory->getPluginDescriptor == nullptr ||
        pluginFactory->createPlugin == nullptr)
        throw RenderError("'" + path + "' has an incomplete plug-in factory (a function is missing)");
    choose(pluginId);
}

// The count must lie between 1 and kMostPlugins before any descriptor is read. Descriptors that
// are null or have no id are skipped and left out of the list of ids. The last match wins.
void ClapLibrary::choose(const std::string& pluginId) {
    const std::uint32_t count = pluginFactory->getPluginCount(pluginFactory);
    if (count == 0) throw RenderError("'" + path + "' holds no plug-in");
    if (count > kMostPlugins)
        throw RenderError("'" + path + "' claims " + std::to_string(count) + " plug-ins; at most " +
                          std::to_string(kMostPlugins) + " are believed");
    std::string ids;
    for (std::uint32_t i = 0; i < count; ++i) {
        const clap::PluginDescriptor* descriptor = pluginFactory->getPluginDescriptor(pluginFactory, i);
        if (descriptor == nullptr || descriptor->id == nullptr) continue;
        const std::string found = rawClapText(descriptor->id);
        ids += (ids.empty() ? "" : ", ") + clapText(descriptor->id);
        // Without an id, only a lone plug-in is taken: a count of 1 chooses it, while a count of 2
        // chooses nothing and the error lists both ids.
        if (pluginId.empty() ? count == 1 : found == pluginId) {
            chosen = descriptor;
            id = found;
        }
    }
    if (chosen != nullptr) {
        // The chosen descriptor carries its own CLAP version, checked apart from the entry's.
        if (!clap::compatible(chosen->clapVersion))
            throw RenderError("'" + path + "' describes its plug-in for CLAP " + versionText(chosen->clapVersion) +
                              "; quorvel-render hosts CLAP 1.x");
        return;
    }
    // An empty list means every descriptor was skipped.
    if (ids.empty()) throw RenderError("'" + path + "' describes none of its plug-ins");
    if (pluginId.empty())
        throw RenderError("'" + path + "' holds " + std::to_string(count) + " plug-ins (" + ids +
                          "); choose one with --plugin-id");
    throw RenderError("'" + path + "' holds no plug-in with the id '" + pluginId + "' (it holds " + ids + ")");
}

}  // namespace render
