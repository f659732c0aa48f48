// lilv's world of LV2 data, and the one plug-in a render asks for in it: the
// plug-in of a bundle folder, or the one with a URI on the LV2 path.
#pragma once

#include <lilv/lilv.h>

#include <memory>
#include <string>

namespace hosting {

struct Lv2NodeFree {
    void operator()(LilvNode* node) const { lilv_node_free(node); }
};
using Lv2Node = std::unique_ptr<LilvNode, Lv2NodeFree>;

class Lv2World {
public:
    Lv2World();
    ~Lv2World();
    Lv2World(const Lv2World&) = delete;
    Lv2World& operator=(const Lv2World&) = delete;

    LilvWorld* get() const { return world; }
    Lv2Node uri(const char* text) const { return Lv2Node(lilv_new_uri(world, text)); }

    // Loads only the bundle. Its one plug-in, else its one instrument; throws
    // HostError when it has none, or several and not one instrument.
    const LilvPlugin* pluginInBundle(const std::string& folder);
    // Loads every bundle on the LV2 path; throws HostError when none holds the URI.
    const LilvPlugin* pluginWithUri(const std::string& uri);

    // The plug-in says it is an instrument, of a class lilv may not know.
    bool isInstrument(const LilvPlugin* plugin) const;

private:
    LilvWorld* world;
};

}  // namespace hosting
