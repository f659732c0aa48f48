// An LV2 plug-in's ports as its description gives them: what each carries,
// which way, and a control's range and default.
#pragma once

#include <lilv/lilv.h>

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace hosting {

class Lv2World;

struct Lv2Port {
    enum class Kind { Audio, Cv, Control, Atom, Other };  // Other: optional, of a kind the host does not know

    std::uint32_t index;
    std::string symbol, name;
    Kind kind;
    bool input;
    bool midi;                // an atom port that takes MIDI events
    bool position;            // an atom port that takes the song's time position
    std::size_t minimumSize;  // of an atom port's buffer, in bytes; 0 when not given
    // A control's range (infinite where not given), and its default within it.
    float minimum, maximum, defaultValue;
};

// Every port, by index. Throws HostError, naming the plug-in as argument
// gives it, for a port the host cannot connect.
std::vector<Lv2Port> describePorts(const Lv2World& world, const LilvPlugin* plugin, const std::string& argument);

}  // namespace hosting
