#include "MidiSource.h"

#include <algorithm>
#include <cmath>

#include "MidiFile.h"
#include "RenderError.h"
#include "TempoMap.h"

namespace render {

namespace {

struct Placed {
    std::int64_t tick;
    TimedMidi message;
};

// A system-exclusive message may come in packets: F0 starts it, F7 events
// continue it until one ends with F7, and it is sent once complete. An F7
// event outside a message escapes other bytes; only a whole message
// (F0 to F7) escaped that way is sent. A message the track never ends is
// dropped: no receiver can act on half of one.
void placeTrack(const MidiTrack& track, std::vector<Placed>& placed) {
    std::vector<unsigned char> pending;
    for (const MidiEvent& event : track.events) {
        switch (event.kind) {
        case MidiEventKind::Channel:
            placed.push_back({event.tick, {0, event.status, event.data1, event.data2}});
            continue;
        case MidiEventKind::SysEx:
            pending.assign(1, 0xF0);
            break;
        case MidiEventKind::SysExEscape:
            if (pending.empty() && (event.payload.empty() || event.payload.front() != 0xF0)) continue;
            break;
        case MidiEventKind::Meta:
            continue;
        }
        pending.insert(pending.end(), event.payload.begin(), event.payload.end());
        if (pending.back() == 0xF7) {
            placed.push_back({event.tick, {0, 0xF0, 0, 0, std::move(pending)}});
            pending.clear();
        }
    }
}

}  // namespace

std::vector<TimedMidi> scheduleSong(const MidiFile& file, double sampleRate, double maxSeconds,
                                    double defaultBeatsPerMinute) {
    std::vector<Placed> placed;
    for (const MidiTrack& track : file.tracks) placeTrack(track, placed);
    std::stable_sort(placed.begin(), placed.end(), [](const Placed& a, const Placed& b) { return a.tick < b.tick; });

    const TempoMap tempo(file, 60.0e6 / defaultBeatsPerMinute);
    if (!placed.empty() && tempo.seconds(placed.back().tick) > maxSeconds)
        throw RenderError("MIDI file '" + file.name + "' plays for " + numberText(tempo.seconds(placed.back().tick)) +
                          " seconds, longer than the limit of " + numberText(maxSeconds) + " (--max-length)");
    std::vector<TimedMidi> timed;
    timed.reserve(placed.size());
    for (Placed& item : placed) {
        item.message.frame = std::llround(tempo.seconds(item.tick) * sampleRate);
        timed.push_back(std::move(item.message));
    }
    return timed;
}

}  // namespace render
