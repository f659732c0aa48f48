// A Standard MIDI File read from bytes: format 0 or 1, ticks per quarter note
// or SMPTE frames, every event of every track kept as it stands. What is
// truly broken is refused; the harmless deviations that common readers take
// are read as they do, each kind noted once in the file's warnings.
// Timing in seconds lives in TempoMap, sample positions in MidiSource.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "hosting/ByteStrings.h"
#include "process/RenderError.h"

namespace render {

enum class MidiEventKind : unsigned char { Channel, SysEx, SysExEscape, Meta };

// Sixteen bytes whatever the event: a song may hold millions.
struct MidiEvent {
    std::int64_t tick;      // from the start of the song
    std::uint32_t payload;  // a sysex or meta event's bytes after its length, in MidiFile::payloads
    MidiEventKind kind;
    unsigned char status;        // 0x80..0xEF, 0xF0, 0xF7 or 0xFF
    unsigned char data1, data2;  // a channel message's data; data1 is a meta event's type
};
static_assert(sizeof(MidiEvent) == 16, "MidiEvent grew");

struct MidiTrack {
    std::vector<MidiEvent> events;  // without the end-of-track event
    std::int64_t endTick = 0;       // of its end-of-track event, or of its last event when it has none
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
    int ticksPerQuarter = 0;       // 0 when the file counts SMPTE frames
    double framesPerSecond = 0.0;  // SMPTE only; 29.97 for the drop-frame code 29
    int ticksPerFrame = 0;         // SMPTE only
    std::vector<MidiTrack> tracks;
    hosting::ByteStrings payloads;
    // Gathered from every track in play order: by tick, then by track.
    std::vector<TempoChange> tempoChanges;
    std::vector<TimeSignature> timeSignatures;
    // One line for each kind of deviation read leniently, naming the file, the
    // track and the byte of its first occurrence.
    std::vector<std::string> warnings;

    hosting::ByteView payload(const MidiEvent& event) const { return payloads[event.payload]; }
};

// Larger files are refused before they are read: no song needs as many
// events, and each costs memory.
constexpr std::size_t kMaxMidiFileBytes = 32u << 20;

// A malformed file; the message is one line with the file's name and the offset.
class MidiFileError : public RenderError {
public:
    MidiFileError(const std::string& name, std::size_t offset, const std::string& why);
    std::size_t offset() const { return at; }

private:
    std::size_t at;
};

// Reads in one pass over the bytes; throws MidiFileError, or RenderError for
// more than kMaxMidiFileBytes.
MidiFile parseMidiFile(const unsigned char* bytes, std::size_t size, const std::string& name);

// Throws RenderError for a file that cannot be read or is too large (told before
// reading it), MidiFileError for a malformed one.
MidiFile loadMidiFile(const std::string& path);

}  // namespace render
