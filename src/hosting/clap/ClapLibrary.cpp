/*
 * Opens a CLAP file and checks it step by step: readable, loadable, exporting clap_entry, of a
 * compatible CLAP version, with all three entry functions, accepting init, and giving a complete
 * plug-in factory. choose then picks one descriptor from that factory. Every failure throws
 * HostError naming the path. initialised is set right after a successful init, so any later throw
 * still runs deinit before the library member is unloaded.
 */
#include "hosting/clap/ClapLibrary.h"

#include <cstring>

#include "hosting/clap/ClapText.h"
#include "hosting/HostError.h"

namespace hosting {

namespace {

// A factory that claims more is broken, not rich.
constexpr std::uint32_t kMostPlugins = 1000;

// For example a version of major 1, minor 2, revision 0 reads "1.2.0".
std::string versionText(const clap::Version& version) {
    return std::to_string(version.major) + "." + std::to_string(version.minor) + "." + std::to_string(version.revision);
}

}  // namespace

ClapLibrary::ClapLibrary(const std::string& path, const std::string& pluginId, const std::string& idOption)
    : path(path), library(path) {
    if (!vst2::readableFile(path)) throw HostError("cannot read plug-in '" + path + "'");
    if (!library.isLoaded()) throw HostError("cannot load '" + path + "': " + library.error());
    // The entry is data, a record, though the loader hands out its address as a function's.
    entry = reinterpret_cast<const clap::PluginEntry*>(reinterpret_cast<const void*>(library.entry("clap_entry")));
    if (entry == nullptr) throw HostError("'" + path + "' is not a CLAP plug-in (no clap_entry)");
    if (!clap::compatible(entry->clapVersion))
        throw HostError("'" + path + "' is made for CLAP " + versionText(entry->clapVersion) +
                        "; quorvel-render hosts CLAP 1.x");
    if (entry->init == nullptr || entry->deinit == nullptr || entry->getFactory == nullptr)
        throw HostError("'" + path + "' has an incomplete CLAP entry (a function is missing)");
    if (!entry->init(path.c_str())) throw HostError("'" + path + "' refused to start: its entry's init failed");
    // Set only after init succeeded, so deinit is never called for an init that failed or never
    // ran.
    initialised.entry = entry;
    pluginFactory = static_cast<const clap::PluginFactory*>(entry->getFactory(clap::kPluginFactoryId));
    if (pluginFactory == nullptr) throw HostError("'" + path + "' has no plug-in factory");
    if (pluginFactory->getPluginCount == nullptr || pluginFactory->getPluginDescriptor == nullptr ||
        pluginFactory->createPlugin == nullptr)
        throw HostError("'" + path + "' has an incomplete plug-in factory (a function is missing)");
    choose(pluginId, idOption);
}

void ClapLibrary::choose(const std::string& pluginId, const std::string& idOption) {
    // The count is bounded before the loop, so a factory cannot make it call getPluginDescriptor
    // without end.
    const std::uint32_t count = pluginFactory->getPluginCount(pluginFactory);
    if (count == 0) throw HostError("'" + path + "' holds no plug-in");
    if (count > kMostPlugins)
        throw HostError("'" + path + "' claims " + std::to_string(count) + " plug-ins; at most " +
                        std::to_string(kMostPlugins) + " are believed");
    std::string ids;
    for (std::uint32_t i = 0; i < count; ++i) {
        const clap::PluginDescriptor* descriptor = pluginFactory->getPluginDescriptor(pluginFactory, i);
        // Descriptors that are null or have no id are skipped; they neither match nor appear in
        // the list of ids.
        if (descriptor == nullptr || descriptor->id == nullptr) continue;
        // The raw text is what an id from the user is compared with; ids collects printable forms
        // for messages only.
        const std::string found = rawClapText(descriptor->id);
        ids += (ids.empty() ? "" : ", ") + clapText(descriptor->id);
        // With no id given, a plug-in matches only when the file holds exactly one. With an id
        // given, a repeated id leaves the last descriptor that has it chosen.
        if (pluginId.empty() ? count == 1 : found == pluginId) {
            chosen = descriptor;
            id = found;
        }
    }
    if (chosen != nullptr) {
        // The chosen descriptor's own CLAP version is checked as well as the entry's.
        if (!clap::compatible(chosen->clapVersion))
            throw HostError("'" + path + "' describes its plug-in for CLAP " + versionText(chosen->clapVersion) +
                            "; quorvel-render hosts CLAP 1.x");
        return;
    }
    if (ids.empty()) throw HostError("'" + path + "' describes none of its plug-ins");
    // For example three plug-ins a, b and c with no id give "holds 3 plug-ins (a, b, c); choose
    // one with --plugin-id".
    if (pluginId.empty())
        throw HostError("'" + path + "' holds " + std::to_string(count) + " plug-ins (" + ids + "); choose one with " +
                        idOption);
    throw HostError("'" + path + "' holds no plug-in with the id '" + pluginId + "' (it holds " + ids + ")");
}

}  // namespace hosting
