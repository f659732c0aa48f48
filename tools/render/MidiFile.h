// A Standard MIDI File read strictly from bytes: format 0 or 1, ticks per
// quarter note or SMPTE frames, every event of every track kept as it stands.
// Timing in seconds lives in TempoMap, sample positions in MidiSource.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "RenderError.h"

namespace render {

enum class MidiEventKind { Channel, SysEx, SysExEscape, Meta };

struct MidiEvent {
    std::int64_t tick;  // from the start of the song
    MidiEventKind kind;
    unsigned char status;  // 0x80..0xEF, 0xF0, 0xF7 or 0xFF
    unsigned char data1 = 0, data2 = 0;  // a channel message's data; data1 is a meta event's type
    std::vector<unsigned char> payload;  // the bytes of a sysex or meta event after its length
};

struct MidiTrack {
    std::vector<MidiEvent> events;
};

struct TempoChange {
    std::int64_t tick;
    std::uint32_t microsPerQuarter;
};

struct TimeSignature {
    std::int64_t tick;
    int numerator;
    int denominatorPower;  // the denominator is 2 to this power
    int clocksPerClick;
    int thirtySecondsPerQuarter;
};

struct MidiFile {
    std::string name;  // for messages
    int format = 0;
    int ticksPerQuarter = 0;  // 0 when the file counts SMPTE frames
    double framesPerSecond = 0.0;  // SMPTE only; 29.97 for the drop-frame code 29
    int ticksPerFrame = 0;  // SMPTE only
    std::vector<MidiTrack> tracks;
    // Gathered from every track in play order: by tick, then by track.
    std::vector<TempoChange> tempoChanges;
    std::vector<TimeSignature> timeSignatures;
};

// A malformed file; the message is one line with the file's name and the offset.
class MidiFileError : public RenderError {
public:
    MidiFileError(const std::string& name, std::size_t offset, const std::string& why);
    std::size_t offset() const { return at; }

private:
    std::size_t at;
};

// Reads in one pass over the bytes; throws MidiFileError.
MidiFile parseMidiFile(const unsigned char* bytes, std::size_t size, const std::string& name);

// Throws RenderError for a file that cannot be read, MidiFileError for a malformed one.
MidiFile loadMidiFile(const std::string& path);

}  // namespace render
