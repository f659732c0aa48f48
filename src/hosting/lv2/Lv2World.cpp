/*
 * Finds the one LV2 plug-in a render asks for, either in a single bundle folder or by URI across
 * the LV2 path, within a lilv world owned here. A bundle folder is checked on disk, resolved with
 * realPath and screened for control characters before lilv loads it as a file URI. Among the
 * bundle's plug-ins, a sole plug-in is chosen first, else a sole instrument.
 */
#include "hosting/lv2/Lv2World.h"

#include <lv2/core/lv2.h>

#include <sys/stat.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "hosting/FileBytes.h"
#include "hosting/HostError.h"

namespace hosting {

namespace {

constexpr const char* kRdfType = "http://www.w3.org/1999/02/22-rdf-syntax-ns#type";

// lilv reads a bundle through a URI built from its path, and a newline or
// another control character does not survive that: another folder's
// manifest could be read in its place.
void refuseControlCharacters(const std::string& folder, const std::string& real) {
    // Both the given path and the resolved path are checked. Where char is signed, bytes of 0x80
    // and above are negative and pass, so non-ASCII names are kept.
    for (const std::string& path : {folder, real})
        if (std::any_of(path.begin(), path.end(), [](char c) { return (c >= 0 && c < 0x20) || c == 0x7F; }))
            throw HostError("the LV2 bundle's path '" + folder +
                            "' holds a control character (a newline or the like), which LV2 cannot name exactly");
}

std::string uriOf(const LilvPlugin* plugin) { return lilv_node_as_uri(lilv_plugin_get_uri(plugin)); }

}  // namespace

Lv2World::Lv2World() : world(lilv_world_new()) {}

Lv2World::~Lv2World() { lilv_world_free(world); }

const LilvPlugin* Lv2World::pluginInBundle(const std::string& folder) {
    struct stat info;
    if (stat(folder.c_str(), &info) != 0)
        throw HostError("cannot read LV2 bundle '" + folder + "': " + std::strerror(errno));
    // A missing folder reports the system's error, while a file, or a folder without manifest.ttl,
    // gets the bundle message.
    if (!S_ISDIR(info.st_mode) || stat((folder + "/manifest.ttl").c_str(), &info) != 0)
        throw HostError("'" + folder + "' is not an LV2 bundle: a folder holding manifest.ttl");
    const std::string real = realPath(folder);
    refuseControlCharacters(folder, real);
    // lilv takes a bundle as a file URI that ends in a slash.
    const Lv2Node bundle(lilv_new_file_uri(world, nullptr, (real + "/").c_str()));
    lilv_world_load_bundle(world, bundle.get());

    std::vector<const LilvPlugin*> all, instruments;
    const LilvPlugins* plugins = lilv_world_get_all_plugins(world);
    // Counts every plug-in the world knows after the load.
    LILV_FOREACH(plugins, i, plugins) {
        const LilvPlugin* plugin = lilv_plugins_get(plugins, i);
        all.push_back(plugin);
        if (isInstrument(plugin)) instruments.push_back(plugin);
    }
    // Example: a single plug-in is returned whatever its class, and three plug-ins with one
    // instrument give that instrument. Three with two instruments, or with none, throw with all
    // three URIs listed.
    if (all.size() == 1) return all[0];
    if (instruments.size() == 1) return instruments[0];
    if (all.empty()) throw HostError("the LV2 bundle '" + folder + "' holds no plug-in");
    std::string uris;
    for (const LilvPlugin* plugin : all) uris += (uris.empty() ? "" : ", ") + uriOf(plugin);
    throw HostError("the LV2 bundle '" + folder + "' holds " + std::to_string(all.size()) + " plug-ins and " +
                    (instruments.empty() ? "no" : "more than one") + " instrument; give one by its URI: " + uris);
}

const LilvPlugin* Lv2World::pluginWithUri(const std::string& uri) {
    lilv_world_load_all(world);
    const Lv2Node wanted = this->uri(uri.c_str());
    // wanted is null when lilv refuses the text as a URI, and that case also ends in the error
    // below.
    const LilvPlugin* plugin =
        wanted == nullptr ? nullptr : lilv_plugins_get_by_uri(lilv_world_get_all_plugins(world), wanted.get());
    if (plugin != nullptr) return plugin;
    const char* path = std::getenv("LV2_PATH");
    throw HostError("no LV2 plug-in has the URI '" + uri + "' on the LV2 path (" +
                    (path != nullptr ? "LV2_PATH=" + std::string(path) : std::string("LV2_PATH is not set")) + ")");
}

bool Lv2World::isInstrument(const LilvPlugin* plugin) const {
    const Lv2Node type = uri(kRdfType), instrument = uri(LV2_CORE__InstrumentPlugin);
    LilvNodes* types = lilv_plugin_get_value(plugin, type.get());
    const bool found = types != nullptr && lilv_nodes_contains(types, instrument.get());
    // The type and class nodes are freed by Lv2Node, and the list of types is freed here by hand.
    lilv_nodes_free(types);
    return found;
}

}  // namespace hosting
