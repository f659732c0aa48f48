// The song's time as the plug-in hears it: sample position, quarter notes,
// tempo, bar and time signature from the file's tempo map.
#pragma once

#include <cstdint>
#include <vector>

#include "hosting/SongPosition.h"

namespace render {

struct MidiFile;

class Transport {
public:
    // defaultBeatsPerMinute holds until the file's first tempo change.
    Transport(const MidiFile& file, double sampleRate, double defaultBeatsPerMinute = 120.0);

    // Where the song stands at a frame. A transport that is not playing (before
    // the song starts) still reports its tempo and signature; justStarted marks
    // the first block that plays.
    hosting::SongPosition position(std::int64_t frame, bool playing, bool justStarted) const;

    // The time from the start at a musical position in quarter notes.
    double secondsAt(double quarters) const;

    struct Tempo {
        double seconds, quarters, beatsPerMinute;
    };
    struct Signature {
        double quarters;
        int numerator, denominator;
        std::int64_t firstBar;  // bars before it, a bar cut short by it counted whole
    };
    const std::vector<Tempo>& tempi() const { return tempoSegments; }
    const std::vector<Signature>& signatures() const { return signatureSegments; }

private:
    double sampleRate;
    std::vector<Tempo> tempoSegments;          // by time; the first starts at 0
    std::vector<Signature> signatureSegments;  // by position; the first starts at 0
};

}  // namespace render
