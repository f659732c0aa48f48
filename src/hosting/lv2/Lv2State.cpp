/*
 * Saves and restores an LV2 plug-in's state through lilv, as Turtle text held in bytes. save has
 * lilv ask the plug-in for its state and read each input control from the shared controls vector
 * through portValue. restore parses the text, checks that it names this plug-in, and has lilv
 * write control values back through setPortValue. Both callbacks find their port with inputControl
 * and reach this object through the self pointer that lilv hands back. The ports and controls are
 * held by reference, so they must outlive this object.
 */
#include "hosting/lv2/Lv2State.h"

#include <lv2/atom/atom.h>
#include <lv2/state/state.h>

#include <cstdint>
#include <cstring>
#include <memory>

#include "hosting/HostError.h"
#include "hosting/PresetState.h"

namespace hosting {

namespace {

// The name the state is saved under; a host's own, never read back.
constexpr const char* kStateUri = "urn:quorvel:state";

// Deleter, so each LilvState is freed on every path, including the throws below.
struct StateFree {
    void operator()(LilvState* state) const { lilv_state_free(state); }
};
using HeldState = std::unique_ptr<LilvState, StateFree>;

}  // namespace

Lv2State::Lv2State(LilvWorld* world, const LilvPlugin* plugin, Lv2UridMap& urids, const std::vector<Lv2Port>& ports,
                   std::vector<float>& controls)
    : world(world),
      plugin(plugin),
      urids(urids),
      ports(ports),
      controls(controls),
      floatType(urids.map(LV2_ATOM__Float)),
      doubleType(urids.map(LV2_ATOM__Double)),
      intType(urids.map(LV2_ATOM__Int)),
      longType(urids.map(LV2_ATOM__Long)),
      boolType(urids.map(LV2_ATOM__Bool)) {}

// Returns the first port that is an input control with this symbol, so outputs and other kinds of
// port are never saved or restored.
const Lv2Port* Lv2State::inputControl(const char* symbol) const {
    for (const Lv2Port& port : ports)
        if (port.kind == Lv2Port::Kind::Control && port.input && port.symbol == symbol) return &port;
    return nullptr;
}

const void* Lv2State::portValue(const char* symbol, void* self, std::uint32_t* size, std::uint32_t* type) {
    auto& state = *static_cast<Lv2State*>(self);
    const Lv2Port* port = state.inputControl(symbol);
    if (port == nullptr) return nullptr;
    *size = sizeof(float);
    *type = state.floatType;
    return &state.controls[port->index];
}

void Lv2State::setPortValue(const char* symbol, void* self, const void* value, std::uint32_t size, std::uint32_t type) {
    auto& state = *static_cast<Lv2State*>(self);
    const Lv2Port* port = state.inputControl(symbol);
    if (port == nullptr || value == nullptr) return;
    // Read by the size the type must have; a value of another type or size is left out.
    float number;
    // Example: a Double of 0.25 is stored as 0.25f, a Bool read as a 32-bit Int of 1 becomes 1.0f,
    // and a Long of 3 becomes 3.0f.
    if (type == state.floatType && size == sizeof(float)) {
        std::memcpy(&number, value, sizeof number);
    } else if (type == state.doubleType && size == sizeof(double)) {
        double wide;
        std::memcpy(&wide, value, sizeof wide);
        number = static_cast<float>(wide);
    } else if ((type == state.intType || type == state.boolType) && size == sizeof(std::int32_t)) {
        std::int32_t whole;
        std::memcpy(&whole, value, sizeof whole);
        number = static_cast<float>(whole);
    } else if (type == state.longType && size == sizeof(std::int64_t)) {
        std::int64_t whole;
        std::memcpy(&whole, value, sizeof whole);
        number = static_cast<float>(whole);
    } else {
        return;
    }
    // Written at the port's index, so controls must have a slot for every port index.
    state.controls[port->index] = number;
}

std::vector<unsigned char> Lv2State::save(LilvInstance* instance, const LV2_Feature* const* features) {
    // Only plain, portable data is asked for, and portValue supplies each input control as a Float
    // through this.
    const HeldState state(lilv_state_new_from_instance(plugin, instance, urids.mapInterface(), nullptr, nullptr,
                                                       nullptr, nullptr, portValue, this,
                                                       LV2_STATE_IS_POD | LV2_STATE_IS_PORTABLE, features));
    if (state == nullptr) throw HostError("the plug-in gave no state to save");
    char* text =
        lilv_state_to_string(world, urids.mapInterface(), urids.unmapInterface(), state.get(), kStateUri, nullptr);
    if (text == nullptr) throw HostError("the plug-in's state cannot be written as text");
    // The length comes from strlen, so the bytes kept hold the text without its closing zero.
    const std::size_t length = std::strlen(text);
    std::vector<unsigned char> bytes(text, text + length);
    lilv_free(text);
    // The size is checked only after the whole text is copied, and a state over kMostStateBytes
    // throws rather than being cut short.
    if (bytes.size() > kMostStateBytes) throw HostError("the plug-in's state is larger than a preset may be");
    return bytes;
}

void Lv2State::restore(LilvInstance* instance, const LV2_Feature* const* features,
                       const std::vector<unsigned char>& bytes, const std::string& what) {
    if (bytes.empty()) throw HostError(what + " is no LV2 state: it is empty");
    // The bytes go to lilv as a C string below, so a zero byte inside them would cut the text
    // short without a word; refusing it gives a clear message instead.
    if (std::memchr(bytes.data(), '\0', bytes.size()) != nullptr)
        throw HostError(what + " is no LV2 state: it holds a zero byte");
    const std::string text(bytes.begin(), bytes.end());
    const HeldState state(lilv_state_new_from_string(world, urids.mapInterface(), text.c_str()));
    if (state == nullptr) throw HostError(what + " is no LV2 state lilv can read");
    // A state saved from another plug-in is refused, and the message names both URIs, or "no
    // plug-in" when the state names none.
    const std::string ours = lilv_node_as_uri(lilv_plugin_get_uri(plugin));
    const LilvNode* of = lilv_state_get_plugin_uri(state.get());
    if (of == nullptr || ours != lilv_node_as_uri(of))
        throw HostError(what + " is the state of " + (of != nullptr ? lilv_node_as_uri(of) : "no plug-in") +
                        ", not of " + ours);
    // setPortValue writes each control value the state holds into controls, and the features are
    // passed on for the plug-in's own restore.
    lilv_state_restore(state.get(), instance, setPortValue, this, 0, features);
}

}  // namespace hosting
