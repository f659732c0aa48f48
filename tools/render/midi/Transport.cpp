/*
 * Builds two tables of segments from a MIDI file's tempo changes and time signatures, timed
 * through TempoMap. The tempo segments are filled before the signature segments, whose positions
 * may be read through them. The bars before each signature are counted last. position and
 * secondsAt then find the segment a value falls in and extrapolate linearly from its start.
 */
#include "midi/Transport.h"

#include <algorithm>
#include <cmath>

#include "midi/MidiFile.h"
#include "midi/TempoMap.h"

namespace render {

namespace {

// Where a musical position falls is computed in doubles; a bar line reached
// exactly must not land a hair before it.
constexpr double kQuarterTolerance = 1e-9;

// Returns the last segment whose field is at or below the key, found as the one before the first
// segment above it. This relies on the first segment starting at 0 and the key being from 0 on.
template <typename Segment, typename Key>
const Segment& segmentAt(const std::vector<Segment>& segments, Key key, double Segment::*field) {
    auto after = std::upper_bound(segments.begin(), segments.end(), key,
                                  [field](double value, const Segment& s) { return value < s.*field; });
    return *std::prev(after);
}

}  // namespace

Transport::Transport(const MidiFile& file, double sampleRate, double defaultBeatsPerMinute) : sampleRate(sampleRate) {
    // 60e6 divided by 120 bpm gives the 500000 microseconds a quarter that TempoMap takes.
    const TempoMap time(file, 60.0e6 / defaultBeatsPerMinute);
    // Quarter notes at a tick: counted directly, or through the tempo where ticks are SMPTE time.
    const auto quarters = [&](std::int64_t tick) {
        // At 480 ticks a quarter, tick 960 is 2 quarters. SMPTE files read the tempo segments
        // built so far, which is why those are finished before the signatures.
        if (file.ticksPerQuarter != 0) return static_cast<double>(tick) / file.ticksPerQuarter;
        const double seconds = time.seconds(tick);
        const Tempo& tempo = segmentAt(tempoSegments, seconds, &Tempo::seconds);
        return tempo.quarters + (seconds - tempo.seconds) * tempo.beatsPerMinute / 60.0;
    };
    tempoSegments.push_back({0.0, 0.0, defaultBeatsPerMinute});
    for (const TempoChange& change : file.tempoChanges) {
        const Tempo next{time.seconds(change.tick), quarters(change.tick), 60.0e6 / change.microsPerQuarter};
        // The last of several changes at one moment holds.
        if (next.seconds <= tempoSegments.back().seconds)
            tempoSegments.back() = next;
        else
            tempoSegments.push_back(next);
    }
    signatureSegments.push_back({0.0, 4, 4, 0});
    for (const TimeSignature& signature : file.timeSignatures) {
        // A damaged signature (no beats, or notes shorter than 1/64) changes nothing.
        if (signature.numerator < 1 || signature.denominatorPower > 6) continue;
        const Signature next{quarters(signature.tick), signature.numerator, 1 << signature.denominatorPower, 0};
        if (next.quarters <= signatureSegments.back().quarters)
            signatureSegments.back() = next;
        else
            signatureSegments.push_back(next);
    }
    // A 4/4 from quarter 0 followed by a 3/4 at quarter 10 gives 2.5 bars, rounded up to 3, so the
    // 3/4 starts at bar 3. The tolerance keeps 2.0000000001 bars from becoming 3.
    for (std::size_t i = 1; i < signatureSegments.size(); ++i) {
        const Signature& before = signatureSegments[i - 1];
        const double bars =
            (signatureSegments[i].quarters - before.quarters) / (before.numerator * 4.0 / before.denominator);
        signatureSegments[i].firstBar =
            before.firstBar + static_cast<std::int64_t>(std::ceil(bars - kQuarterTolerance));
    }
}

hosting::SongPosition Transport::position(std::int64_t frame, bool playing, bool justStarted) const {
    const double seconds = static_cast<double>(frame) / sampleRate;
    const Tempo& tempo = segmentAt(tempoSegments, seconds, &Tempo::seconds);
    // At 48000 Hz, frame 96000 is 2 seconds, which at 120 bpm from 0 is 4 quarters. In 4/4 that
    // gives bars = 1, a bar start at quarter 4 and bar firstBar + 1.
    const double quarters = tempo.quarters + (seconds - tempo.seconds) * tempo.beatsPerMinute / 60.0;
    // The tolerance lets a position a hair short of a signature change count as at it.
    const Signature& signature = segmentAt(signatureSegments, quarters + kQuarterTolerance, &Signature::quarters);
    const double barLength = signature.numerator * 4.0 / signature.denominator;
    const double bars = std::floor((quarters - signature.quarters + kQuarterTolerance) / barLength);
    return hosting::SongPosition{frame,
                                 sampleRate,
                                 quarters,
                                 tempo.beatsPerMinute,
                                 signature.quarters + bars * barLength,
                                 signature.firstBar + static_cast<std::int64_t>(bars),
                                 signature.numerator,
                                 signature.denominator,
                                 playing,
                                 justStarted};
}

double Transport::secondsAt(double quarters) const {
    // This is the inverse of position, with segments found by quarters: at 120 bpm from 0, quarter
    // 6 is 3 seconds.
    const Tempo& tempo = segmentAt(tempoSegments, quarters, &Tempo::quarters);
    return tempo.seconds + (quarters - tempo.quarters) * 60.0 / tempo.beatsPerMinute;
}

}  // namespace render
