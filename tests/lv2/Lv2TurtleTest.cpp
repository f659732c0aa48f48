// The generated Turtle, read back by the library hosts use: every port as the
// product's table describes it, the identity, features and user interface.
#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <cstring>
#include <set>

#include <lilv/lilv.h>
#include <lv2/atom/atom.h>
#include <lv2/midi/midi.h>
#include <lv2/state/state.h>
#include <lv2/ui/ui.h>
#include <lv2/urid/urid.h>

#include "formats/lv2/Lv2Identity.h"
#include "formats/lv2/Lv2Turtle.h"
#include "products/mono/MonoProduct.h"
#include "products/poly/PolyProduct.h"
#include "hosting/vst2/PluginLibrary.h"

namespace {

using namespace quorvel;

// lilv's nodes, freed with the world.
class World {
public:
    // Owns one lilv world and every node handed to kept or uri, so tests can build nodes inline
    // without freeing each.
    World() : world(lilv_world_new()) {}
    ~World() {
        // Every kept node is freed first, then the world.
        for (LilvNode* node : nodes) lilv_node_free(node);
        lilv_world_free(world);
    }
    // A copy would free the same world and nodes twice.
    World(const World&) = delete;
    World& operator=(const World&) = delete;

    // Each call makes and keeps a new node, even for text already seen.
    LilvNode* uri(const std::string& text) { return kept(lilv_new_uri(world, text.c_str())); }
    // Returns the node unchanged so creation and ownership fit in one expression.
    LilvNode* kept(LilvNode* node) {
        nodes.push_back(node);
        return node;
    }
    LilvWorld* get() { return world; }

private:
    LilvWorld* world;
    std::vector<LilvNode*> nodes;
};

// An absent node reads as empty text instead of being passed to lilv_node_as_string, so the
// comparison fails with a readable message.
std::string text(const LilvNode* node) { return node != nullptr ? lilv_node_as_string(node) : ""; }

// Runs once for each product pointer given at instantiation.
class Lv2Turtle : public ::testing::TestWithParam<const Product*> {};

TEST_P(Lv2Turtle, BundleDescribesThePluginFromItsTable) {
    const Product& product = *GetParam();
    World world;
    // The trailing slash matters: the UI binary's expected path below is this directory with the
    // file name appended.
    const std::string bundle = vst2::besideExecutable(std::string(product.name) + ".lv2/");
    LilvNode* bundleUri = world.kept(lilv_new_file_uri(world.get(), nullptr, bundle.c_str()));
    lilv_world_load_bundle(world.get(), bundleUri);
    // The plugin URI is the prefix followed by the product name.
    const std::string pluginUri = std::string(lv2::kUriPrefix) + product.name;
    const LilvPlugin* plugin = lilv_plugins_get_by_uri(lilv_world_get_all_plugins(world.get()), world.uri(pluginUri));
    // Every later query goes through this plugin, so a missing one stops the test.
    ASSERT_NE(plugin, nullptr);

    EXPECT_EQ(text(world.kept(lilv_plugin_get_name(plugin))), product.name);
    EXPECT_EQ(text(world.kept(lilv_plugin_get_author_name(plugin))), kVendorName);
    EXPECT_TRUE(lilv_world_ask(world.get(), world.uri(pluginUri), world.uri(LILV_NS_RDF "type"),
                               world.uri(LV2_CORE__InstrumentPlugin)));
    // Versions are compared as text against the decimal form of the build's constants.
    EXPECT_EQ(
        text(world.kept(lilv_world_get(world.get(), world.uri(pluginUri), world.uri(LV2_CORE__minorVersion), nullptr))),
        std::to_string(QUORVEL_LV2_MINOR_VERSION));
    EXPECT_EQ(
        text(world.kept(lilv_world_get(world.get(), world.uri(pluginUri), world.uri(LV2_CORE__microVersion), nullptr))),
        std::to_string(QUORVEL_LV2_MICRO_VERSION));
    EXPECT_TRUE(lilv_plugin_has_feature(plugin, world.uri(LV2_CORE__hardRTCapable)));
    EXPECT_TRUE(lilv_plugin_has_extension_data(plugin, world.uri(LV2_STATE__interface)));
    // Exactly one required feature, urid:map; this collection is not kept by World, so it is freed
    // here.
    LilvNodes* required = lilv_plugin_get_required_features(plugin);
    EXPECT_EQ(lilv_nodes_size(required), 1u);
    EXPECT_TRUE(lilv_nodes_contains(required, world.uri(LV2_URID__map)));
    lilv_nodes_free(required);

    LilvUIs* uis = lilv_plugin_get_uis(plugin);
    // The UI is found by the plugin URI plus the UI suffix, and must be an X11 UI.
    const LilvUI* ui = lilv_uis_get_by_uri(uis, world.uri(pluginUri + lv2::kUiSuffix));
    ASSERT_NE(ui, nullptr);
    EXPECT_TRUE(lilv_ui_is_a(ui, world.uri(LV2_UI__X11UI)));
    // The binary node belongs to the UI collection, so it is read before lilv_uis_free and not
    // kept.
    EXPECT_EQ(text(lilv_ui_get_binary_uri(ui)), "file://" + bundle + product.name + "_ui.so");
    lilv_uis_free(uis);

    // Fixed ports come first and one control port per parameter follows from kFirstParameter;
    // ASSERT because the index lookups below depend on this count.
    ASSERT_EQ(lilv_plugin_get_num_ports(plugin),
              lv2::kFirstParameter + static_cast<unsigned>(product.parameters.count()));
    // The fixed MIDI input must be an atom input port that supports MIDI events.
    const LilvPort* midiIn = lilv_plugin_get_port_by_index(plugin, lv2::kMidiIn);
    EXPECT_TRUE(lilv_port_is_a(plugin, midiIn, world.uri(LV2_CORE__InputPort)));
    EXPECT_TRUE(lilv_port_is_a(plugin, midiIn, world.uri(LV2_ATOM__AtomPort)));
    EXPECT_TRUE(lilv_port_supports_event(plugin, midiIn, world.uri(LV2_MIDI__MidiEvent)));
    for (std::uint32_t output : {lv2::kLeftOut, lv2::kRightOut}) {
        const LilvPort* port = lilv_plugin_get_port_by_index(plugin, output);
        EXPECT_TRUE(lilv_port_is_a(plugin, port, world.uri(LV2_CORE__OutputPort)));
        EXPECT_TRUE(lilv_port_is_a(plugin, port, world.uri(LV2_CORE__AudioPort)));
    }

    // Expected symbols are indexed by row.index, the same index that places the row's port.
    const std::vector<std::string> symbols = lv2::parameterSymbols(product.parameters);
    for (const ParameterRow& row : product.parameters) {
        SCOPED_TRACE(row.name);
        const LilvPort* port =
            lilv_plugin_get_port_by_index(plugin, lv2::kFirstParameter + static_cast<unsigned>(row.index));
        EXPECT_TRUE(lilv_port_is_a(plugin, port, world.uri(LV2_CORE__InputPort)));
        EXPECT_TRUE(lilv_port_is_a(plugin, port, world.uri(LV2_CORE__ControlPort)));
        EXPECT_EQ(text(lilv_port_get_symbol(plugin, port)), symbols[static_cast<std::size_t>(row.index)]);
        EXPECT_EQ(text(world.kept(lilv_port_get_name(plugin, port))), row.name);
        // lilv hands back new nodes; all three are kept at once so they are freed even when the
        // assert below ends the test.
        LilvNode *defaultValue = nullptr, *minimum = nullptr, *maximum = nullptr;
        lilv_port_get_range(plugin, port, &defaultValue, &minimum, &maximum);
        world.kept(defaultValue), world.kept(minimum), world.kept(maximum);
        ASSERT_TRUE(defaultValue != nullptr && minimum != nullptr && maximum != nullptr);
        // Read as a host does, the very float the store starts from.
        EXPECT_EQ(lilv_node_as_float(defaultValue), row.defaultValue);
        // Every parameter port spans exactly 0 to 1, compared exactly.
        EXPECT_EQ(lilv_node_as_float(minimum), 0.0f);
        EXPECT_EQ(lilv_node_as_float(maximum), 1.0f);
        // Toggle text on a row must mean lv2:toggled, and its absence must mean no such property.
        EXPECT_EQ(lilv_port_has_property(plugin, port, world.uri(LV2_CORE__toggled)), row.place.toggleText != nullptr);
    }
}

// Each instantiation is named after product.name.
INSTANTIATE_TEST_SUITE_P(Products, Lv2Turtle, ::testing::Values(&monoProduct(), &polyProduct()),
                         [](const auto& info) { return std::string(info.param->name); });

// Symbols are what hosts save sessions by: valid, unique, and never those
// of the fixed ports, whatever the names.
TEST(Lv2TurtleSymbols, AreValidAndUniqueForAnyNames) {
    // Traced against the expectation: the second "Cut" gets _2, "cut" collides again and gets _3;
    // "9 Lives" starts with a digit and gains a leading underscore; "Out Left" meets the fixed
    // out_left and becomes out_left_2; each of the two escaped bytes becomes an underscore; the
    // empty name becomes "_"; "cut_2" meets the generated cut_2 and becomes cut_2_2.
    static constexpr ParameterRow rows[] = {
        {0, "Cut", 0.0f, {}},          {1, "Cut", 0.0f, {}},     {2, "cut", 0.0f, {}},
        {3, "Env Dpth", 0.0f, {}},     {4, "9 Lives", 0.0f, {}}, {5, "Out Left", 0.0f, {}},
        {6, "\xc3\x84rger", 0.0f, {}}, {7, "", 0.0f, {}},        {8, "cut_2", 0.0f, {}},
    };
    const std::vector<std::string> symbols = lv2::parameterSymbols(ParameterTable(rows));
    const std::vector<std::string> expected{"cut",        "cut_2",  "cut_3", "env_dpth", "_9_lives",
                                            "out_left_2", "__rger", "_",     "cut_2_2"};
    EXPECT_EQ(symbols, expected);
    // Seeded with the fixed ports' symbols, so a parameter symbol equal to one of them counts as a
    // duplicate.
    std::set<std::string> seen{"midi_in", "out_left", "out_right"};
    for (const std::string& symbol : symbols) {
        // Valid means nonempty, not starting with a digit, and only ASCII letters, digits and
        // underscores.
        const bool valid =
            !symbol.empty() && std::isdigit(static_cast<unsigned char>(symbol[0])) == 0 &&
            std::all_of(symbol.begin(), symbol.end(), [](char c) {
                return c == '_' || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9');
            });
        EXPECT_TRUE(valid) << symbol;
        // insert reports false for a symbol already seen, fixed or generated.
        EXPECT_TRUE(seen.insert(symbol).second) << symbol;
    }
}

}  // namespace
