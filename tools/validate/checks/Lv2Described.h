// An LV2 plug-in under check as its description gives it, found through lilv
// the way the hosting library finds it.
#pragma once

#include <lilv/lilv.h>

#include <string>
#include <vector>

#include "Check.h"
#include "hosting/HostError.h"
#include "hosting/OpenPlugin.h"
#include "hosting/lv2/Lv2HostFeatures.h"
#include "hosting/lv2/Lv2Ports.h"
#include "hosting/lv2/Lv2World.h"

namespace validate {

// A node as text; empty for none.
inline std::string nodeText(const LilvNode* node) { return node != nullptr ? lilv_node_as_string(node) : ""; }

// The plug-in as its Turtle describes it.
class Described {
public:
    explicit Described(const std::string& argument) : argument(argument) {
        try {
            plugin = hosting::pluginKind(argument) == hosting::PluginKind::Lv2Bundle ? world.pluginInBundle(argument)
                                                                                     : world.pluginWithUri(argument);
            ports = hosting::describePorts(world, plugin, argument);
        } catch (const hosting::NotHostable& error) {
            throw CheckSkipped(error.what());
        } catch (const hosting::HostError& error) {
            throw CheckFailed(error.what());
        }
    }

    // Takes the nodes.
    std::vector<std::string> uris(LilvNodes* nodes) const {
        std::vector<std::string> all;
        LILV_FOREACH(nodes, i, nodes) all.push_back(lilv_node_as_string(lilv_nodes_get(nodes, i)));
        lilv_nodes_free(nodes);
        return all;
    }
    std::vector<std::string> requiredFeatures() const { return uris(lilv_plugin_get_required_features(plugin)); }
    std::vector<std::string> extensionData() const { return uris(lilv_plugin_get_extension_data(plugin)); }

    bool hasAudioOutput() const {
        for (const hosting::Lv2Port& port : ports)
            if (port.kind == hosting::Lv2Port::Kind::Audio && !port.input) return true;
        return false;
    }

    // Checks that start the plug-in skip what the host cannot give it.
    void skipUnlessHostable() const {
        for (const std::string& feature : requiredFeatures())
            if (!hosting::Lv2HostFeatures::meets(feature))
                throw CheckSkipped("needs the LV2 feature " + feature + ", which quorvel-validate does not provide");
    }

    const std::string argument;
    hosting::Lv2World world;
    const LilvPlugin* plugin = nullptr;
    std::vector<hosting::Lv2Port> ports;
};

}  // namespace validate
