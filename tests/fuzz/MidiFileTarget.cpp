// The bytes as a MIDI file, read as quorvel-render reads one: parsed,
// described for --info, then scheduled at sample positions through its tempo
// map, whole and with a choice of channels and tracks.
#include <vector>

#include "midi/MidiFile.h"
#include "midi/MidiInfo.h"
#include "midi/MidiSource.h"
#include "process/RenderError.h"
#include "fuzz/FuzzTargets.h"

namespace fuzz {

int midiFile(const std::uint8_t* data, std::size_t size) {
    try {
        const render::MidiFile file = render::parseMidiFile(data, size, "fuzz.mid");
        render::describeMidiFile(file);
        for (double rate : {44100.0, 192000.0}) render::scheduleSong(file, rate, 3600.0);
        render::scheduleSong(file, 44100.0, 3600.0, 120.0, render::MidiSelection{0x01FF, {1}});
    } catch (const render::RenderError&) {
        // A refused file is the expected answer to most inputs.
    }
    return 0;
}

}  // namespace fuzz
