// The song's time as the plug-in sees it through the host's time information:
// sample position, quarter notes, tempo, bar start and time signature from the
// file's tempo map, with the flags that mark them valid.
#pragma once

#include <cstdint>
#include <vector>

#include "vst2/Vst2.h"

namespace render {

struct MidiFile;

class Transport {
public:
    // defaultBeatsPerMinute holds until the file's first tempo change.
    Transport(const MidiFile& file, double sampleRate, double defaultBeatsPerMinute = 120.0);

    // Where the song stands at a frame. A transport that is not playing (before
    // the song starts) still reports its tempo and signature; justStarted marks
    // the first block that plays.
    vst2::VstTimeInfo at(std::int64_t frame, bool playing, bool justStarted) const;

    // The time from the start at a musical position in quarter notes.
    double secondsAt(double quarters) const;

    struct Tempo {
        double seconds, quarters, beatsPerMinute;
    };
    struct Signature {
        double quarters;
        int numerator, denominator;
    };
    const std::vector<Tempo>& tempi() const { return tempoSegments; }
    const std::vector<Signature>& signatures() const { return signatureSegments; }

private:
    double sampleRate;
    std::vector<Tempo> tempoSegments;  // by time; the first starts at 0
    std::vector<Signature> signatureSegments;  // by position; the first starts at 0
};

}  // namespace render
