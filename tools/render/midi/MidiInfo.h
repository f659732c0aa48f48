// "--info FILE.mid": what a MIDI file holds, for a person to read.
#pragma once

#include <string>

namespace render {

struct MidiFile;

// Format and timing, length to the end-of-track marks and to the last note,
// tempo map, time signatures, channels, and each track with its name, events,
// notes and channels.
std::string describeMidiFile(const MidiFile& file, double defaultBeatsPerMinute = 120.0);

// True when the file begins as a Standard MIDI File does; false also when it cannot be read.
bool looksLikeMidiFile(const std::string& path);

}  // namespace render
