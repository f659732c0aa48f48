// The harmless deviations from the standard that the MIDI reader reads as
// common readers do, and the one warning line for each kind in a file.
#pragma once

#include <cstddef>
#include <string>
#include <vector>

namespace render {

enum class MidiDeviation {
    RunningStatusAfterMeta,   // a data byte after a meta event continues the channel message before it
    RunningStatusAfterSysEx,  // ... after a system-exclusive event
    NoEndOfTrack,             // a track chunk ends without an end-of-track event
    TrackPastEndOfFile,  // the last track's chunk claims more bytes than the file has; its end-of-track event is there
    BytesAfterTracks,    // after the last track, bytes that are no whole chunk
};

class MidiDeviations {
public:
    // The first occurrence of a kind gives the warning's track (0 for none),
    // byte and detail; later ones are counted.
    void note(MidiDeviation kind, std::size_t track, std::size_t offset, const std::string& detail = "");
    std::vector<std::string> warnings(const std::string& fileName) const;

private:
    struct Seen {
        MidiDeviation kind;
        std::size_t track, offset;
        std::string detail;
        std::size_t count;
    };
    std::vector<Seen> seen;  // in the order of first occurrence
};

}  // namespace render
