// The atom sequences of one cycle: an input's MIDI events at their frames
// and the song's time position, and the empty room an output writes into.
#pragma once

#include <lv2/atom/forge.h>
#include <lv2/urid/urid.h>

#include <cstdint>
#include <vector>

#include "hosting/PluginProxy.h"

namespace hosting {

// Atoms are aligned to 64 bits.
using AtomBuffer = std::vector<std::uint64_t>;

class Lv2Sequences {
public:
    explicit Lv2Sequences(LV2_URID_Map* map);
    Lv2Sequences(const Lv2Sequences&) = delete;
    Lv2Sequences& operator=(const Lv2Sequences&) = delete;

    // The position at frame 0 when given, then the events in order. The
    // buffer grows until they fit; true when it moved and must be connected anew.
    bool writeInput(AtomBuffer& buffer, const SongPosition* position, const std::vector<BlockEvent>& events);
    // All of the buffer offered to the plug-in, as hosts do before each cycle.
    void offerOutput(AtomBuffer& buffer) const;

private:
    bool write(AtomBuffer& buffer, const SongPosition* position, const std::vector<BlockEvent>& events);
    bool writePosition(const SongPosition& position);

    LV2_Atom_Forge forge;
    LV2_URID midiEvent, position, frame, speed, bar, barBeat, beat, beatUnit, beatsPerBar, beatsPerMinute;
};

}  // namespace hosting
