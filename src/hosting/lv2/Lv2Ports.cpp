/*
 * Reads each port of an LV2 plug-in from lilv into an Lv2Port. It records the port's direction and
 * what it carries. A control port also gets a range and a default kept within it, and an atom port
 * gets whether it takes MIDI or time position and its minimum buffer size. Ports are pushed in
 * index order, so a port's index is also its place in the returned vector. A port that is neither
 * input nor output, or of no known kind, is refused unless the plug-in marks its connection
 * optional.
 */
#include "hosting/lv2/Lv2Ports.h"

#include <lv2/atom/atom.h>
#include <lv2/core/lv2.h>
#include <lv2/midi/midi.h>
#include <lv2/resize-port/resize-port.h>
#include <lv2/time/time.h>

#include <algorithm>
#include <cmath>
#include <limits>

#include "hosting/lv2/Lv2World.h"
#include "hosting/HostError.h"

namespace hosting {

namespace {

constexpr float kInfinity = std::numeric_limits<float>::infinity();

// Without a default a control starts at its lower bound, or its upper one, or 0.
void setRange(Lv2Port& port, float minimum, float maximum, float defaultValue) {
    // lilv gives NaN where the description has no value, so a missing bound becomes infinite on
    // that side.
    port.minimum = std::isnan(minimum) ? -kInfinity : minimum;
    port.maximum = std::isnan(maximum) ? kInfinity : maximum;
    // Reversed bounds are swapped rather than refused, so 10..0 becomes 0..10, and clamp below
    // then always gets minimum <= maximum.
    if (port.minimum > port.maximum) std::swap(port.minimum, port.maximum);
    float start = defaultValue;
    // Examples: no default with range -inf..5 starts at 5, and no default with no bounds starts at
    // 0.
    if (!std::isfinite(start))
        start = std::isfinite(port.minimum) ? port.minimum : std::isfinite(port.maximum) ? port.maximum : 0.0f;
    // A default outside the range is pulled in, so 12 with range 0..10 starts at 10.
    port.defaultValue = std::clamp(start, port.minimum, port.maximum);
}

}  // namespace

std::vector<Lv2Port> describePorts(const Lv2World& world, const LilvPlugin* plugin, const std::string& argument) {
    const Lv2Node input = world.uri(LV2_CORE__InputPort), output = world.uri(LV2_CORE__OutputPort),
                  audio = world.uri(LV2_CORE__AudioPort), cv = world.uri(LV2_CORE__CVPort),
                  control = world.uri(LV2_CORE__ControlPort), atom = world.uri(LV2_ATOM__AtomPort),
                  midiEvent = world.uri(LV2_MIDI__MidiEvent), position = world.uri(LV2_TIME__Position),
                  optional = world.uri(LV2_CORE__connectionOptional),
                  minimumSize = world.uri(LV2_RESIZE_PORT__minimumSize);
    const std::uint32_t count = lilv_plugin_get_num_ports(plugin);
    // One call fills all three arrays for every port; only control ports read them.
    std::vector<float> minima(count), maxima(count), defaults(count);
    lilv_plugin_get_port_ranges_float(plugin, minima.data(), maxima.data(), defaults.data());

    std::vector<Lv2Port> ports;
    for (std::uint32_t index = 0; index < count; ++index) {
        const LilvPort* lilvPort = lilv_plugin_get_port_by_index(plugin, index);
        const LilvNode* symbol = lilv_port_get_symbol(plugin, lilvPort);
        // Fields in declaration order: index, symbol, name (filled below), kind, input, midi,
        // position, minimumSize, minimum, maximum, defaultValue.
        Lv2Port port{index,
                     symbol != nullptr ? lilv_node_as_string(symbol) : "",
                     "",
                     Lv2Port::Kind::Other,
                     lilv_port_is_a(plugin, lilvPort, input.get()),
                     false,
                     false,
                     0,
                     0.0f,
                     0.0f,
                     0.0f};
        const Lv2Node name(lilv_port_get_name(plugin, lilvPort));
        // A port without a name shows its symbol.
        port.name = name != nullptr ? lilv_node_as_string(name.get()) : port.symbol;
        // A port that is neither input nor output stays Other, whatever it carries.
        const bool directed = port.input || lilv_port_is_a(plugin, lilvPort, output.get());
        if (!directed) {
            port.kind = Lv2Port::Kind::Other;
        } else if (lilv_port_is_a(plugin, lilvPort, audio.get())) {
            port.kind = Lv2Port::Kind::Audio;
        } else if (lilv_port_is_a(plugin, lilvPort, cv.get())) {
            port.kind = Lv2Port::Kind::Cv;
        } else if (lilv_port_is_a(plugin, lilvPort, control.get())) {
            port.kind = Lv2Port::Kind::Control;
            // Only control ports get a range; every other kind keeps 0 for minimum, maximum and
            // default.
            setRange(port, minima[index], maxima[index], defaults[index]);
        } else if (lilv_port_is_a(plugin, lilvPort, atom.get())) {
            port.kind = Lv2Port::Kind::Atom;
            port.midi = lilv_port_supports_event(plugin, lilvPort, midiEvent.get());
            port.position = lilv_port_supports_event(plugin, lilvPort, position.get());
            const Lv2Node size(lilv_port_get(plugin, lilvPort, minimumSize.get()));
            // A negative size is stored as 0, the same as none given.
            if (size != nullptr && lilv_node_is_int(size.get()))
                port.minimumSize = static_cast<std::size_t>(std::max(0, lilv_node_as_int(size.get())));
        }
        // An Other port marked connection-optional is kept in the list; any other Other port stops
        // loading.
        if (port.kind == Lv2Port::Kind::Other && !lilv_port_has_property(plugin, lilvPort, optional.get()))
            throw NotHostable("'" + argument + "' has a port, '" + port.symbol +
                              "', of a kind quorvel-render cannot connect");
        ports.push_back(port);
    }
    return ports;
}

}  // namespace hosting
