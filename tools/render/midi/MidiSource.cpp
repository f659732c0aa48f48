#include "midi/MidiSource.h"

#include <algorithm>
#include <cmath>

#include "midi/MidiFile.h"
#include "process/RenderError.h"
#include "midi/TempoMap.h"

namespace render {

namespace {

bool isPlayable(const MidiEvent& event) { return event.kind != MidiEventKind::Meta; }

// A system-exclusive message may come in packets: F0 starts it, F7 events
// continue it until one ends with F7, and it is sent once complete. An F7
// event outside a message escapes other bytes; only a whole message
// (F0 to F7) escaped that way is sent. A message the track never ends is
// dropped: no receiver can act on half of one. Messages are placed with
// their tick in place of the frame.
void placeTrack(const MidiFile& file, const MidiTrack& track, const MidiSelection& selection, MidiSong& song) {
    std::vector<unsigned char> pending;
    for (const MidiEvent& event : track.events) {
        if (!isPlayable(event)) continue;
        if (event.kind == MidiEventKind::Channel) {
            if (selection.playsChannel(event.status & 0x0F))
                song.messages.push_back({event.tick, event.status, event.data1, event.data2, 0});
            continue;
        }
        const hosting::ByteView data = file.payload(event);
        if (event.kind == MidiEventKind::SysEx)
            pending.assign(1, 0xF0);
        else if (pending.empty() && (data.empty() || data[0] != 0xF0))
            continue;
        pending.insert(pending.end(), data.begin(), data.end());
        if (pending.back() == 0xF7) {
            song.messages.push_back({event.tick, 0xF0, 0, 0, song.sysex.add(pending.data(), pending.size())});
            pending.clear();
        }
    }
}

std::vector<const MidiTrack*> chosenTracks(const MidiFile& file, const MidiSelection& selection) {
    std::vector<const MidiTrack*> chosen;
    if (selection.tracks.empty())
        for (const MidiTrack& track : file.tracks) chosen.push_back(&track);
    for (int number : selection.tracks) {
        if (number < 1 || static_cast<std::size_t>(number) > file.tracks.size())
            throw RenderError(selection.tracksName + ": MIDI file '" + file.name + "' has no track " +
                              std::to_string(number) + ", only 1 to " + std::to_string(file.tracks.size()) +
                              selection.tracksListed);
        chosen.push_back(&file.tracks[static_cast<std::size_t>(number) - 1]);
    }
    return chosen;
}

}  // namespace

std::vector<unsigned char> MidiSong::sysexOf(const TimedMidi& message) const {
    return message.status == 0xF0 ? sysex[message.sysex].copy() : std::vector<unsigned char>{};
}

MidiSong scheduleSong(const MidiFile& file, double sampleRate, double maxSeconds, double defaultBeatsPerMinute,
                      const MidiSelection& selection) {
    const std::vector<const MidiTrack*> tracks = chosenTracks(file, selection);
    std::size_t most = 0;
    for (const MidiTrack* track : tracks) most += std::count_if(track->events.begin(), track->events.end(), isPlayable);
    MidiSong song;
    song.messages.reserve(most);
    for (const MidiTrack* track : tracks) placeTrack(file, *track, selection, song);
    std::stable_sort(song.messages.begin(), song.messages.end(),
                     [](const TimedMidi& a, const TimedMidi& b) { return a.frame < b.frame; });

    const TempoMap tempo(file, 60.0e6 / defaultBeatsPerMinute);
    const double lastSeconds = song.messages.empty() ? 0.0 : tempo.seconds(song.messages.back().frame);
    if (lastSeconds > maxSeconds)
        throw RenderError("MIDI file '" + file.name + "' plays for " + numberText(lastSeconds) +
                          " seconds, longer than the limit of " + numberText(maxSeconds) + " (" +
                          selection.maxLengthName + ")");
    for (TimedMidi& message : song.messages) message.frame = std::llround(tempo.seconds(message.frame) * sampleRate);
    return song;
}

}  // namespace render
