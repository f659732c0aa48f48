#include "MidiSource.h"

#include <algorithm>
#include <cmath>

#include "MidiFile.h"
#include "RenderError.h"
#include "TempoMap.h"

namespace render {

std::vector<TimedMidi> scheduleSong(const MidiFile& file, double sampleRate, double maxSeconds) {
    std::vector<const MidiEvent*> messages;
    for (const MidiTrack& track : file.tracks)
        for (const MidiEvent& event : track.events)
            if (event.kind == MidiEventKind::Channel) messages.push_back(&event);
    std::stable_sort(messages.begin(), messages.end(),
                     [](const MidiEvent* a, const MidiEvent* b) { return a->tick < b->tick; });

    const TempoMap tempo(file);
    if (!messages.empty() && tempo.seconds(messages.back()->tick) > maxSeconds)
        throw RenderError("MIDI file '" + file.name + "' plays for " + numberText(tempo.seconds(messages.back()->tick)) +
                          " seconds, longer than the limit of " + numberText(maxSeconds) + " (--max-length)");
    std::vector<TimedMidi> timed;
    timed.reserve(messages.size());
    for (const MidiEvent* event : messages)
        timed.push_back({std::llround(tempo.seconds(event->tick) * sampleRate), event->status, event->data1,
                         event->data2});
    return timed;
}

}  // namespace render
