/*
 * Builds a readable multi-line report of a parsed MidiFile. A TempoMap turns ticks into seconds,
 * and a Transport lists tempi and time signatures; both use the given default tempo until the file
 * sets its own. Length is shown to the latest end-of-track tick and to the latest note across all
 * tracks. Per-track counts of events, notes, system-exclusive messages and channels are gathered,
 * and their channels are merged into the file's channel line. looksLikeMidiFile only compares the
 * first four bytes with "MThd".
 */
#include "midi/MidiInfo.h"

#include <algorithm>
#include <cstdio>
#include <fstream>
#include <set>

#include "midi/MidiFile.h"
#include "hosting/PrintableText.h"
#include "midi/TempoMap.h"
#include "midi/Transport.h"

namespace render {

namespace {

// All three values are passed as doubles, so a pattern may only use double conversions; values it
// does not use are ignored. Output is cut at 127 characters.
std::string format(const char* pattern, double a, double b = 0.0, double c = 0.0) {
    char text[128];
    std::snprintf(text, sizeof text, pattern, a, b, c);
    return text;
}

// Channels are kept 0-based and shown 1-based: {0, 9} gives "1, 10".
std::string channelList(const std::set<int>& channels) {
    if (channels.empty()) return "none";
    std::string list;
    for (int channel : channels) list += (list.empty() ? "" : ", ") + std::to_string(channel + 1);
    return list;
}

// The first track-name meta event (type 0x03) wins; a track without one gets an empty name.
std::string trackName(const MidiFile& file, const MidiTrack& track) {
    for (const MidiEvent& event : track.events)
        if (event.kind == MidiEventKind::Meta && event.data1 == 0x03)
            return hosting::printableText(file.payload(event));
    return "";
}

// Counts note-off (0x8n) and every note-on (0x9n), including note-on with velocity 0.
bool isNote(const MidiEvent& event) {
    return event.kind == MidiEventKind::Channel && ((event.status & 0xF0) == 0x80 || (event.status & 0xF0) == 0x90);
}

// "8.500 s (0:08.500) to WHAT (tick N)"
std::string lengthTo(const TempoMap& time, std::int64_t tick, const char* what) {
    const double seconds = time.seconds(tick);
    // Whole minutes come from integer division. For 68.5 s that gives 1, and the remainder 8.5
    // prints as "1:08.500", because %06.3f pads to two integer digits.
    const double minutes = static_cast<double>(static_cast<long long>(seconds) / 60);
    return format("%.3f s (%.0f:%06.3f)", seconds, minutes, seconds - 60.0 * minutes) + " to " + what + " (tick " +
           std::to_string(tick) + ")\n";
}

}  // namespace

std::string describeMidiFile(const MidiFile& file, double defaultBeatsPerMinute) {
    const TempoMap time(file, 60.0e6 / defaultBeatsPerMinute);
    const Transport transport(file, 1.0, defaultBeatsPerMinute);
    std::string text = "File:       " + file.name + "\n";
    text += "Format:     " + std::to_string(file.format) + ", " + std::to_string(file.tracks.size()) +
            (file.tracks.size() == 1 ? " track, " : " tracks, ");
    text += file.ticksPerQuarter != 0 ? std::to_string(file.ticksPerQuarter) + " ticks per quarter note\n"
                                      : format("SMPTE time, %g frames per second", file.framesPerSecond) + ", " +
                                            std::to_string(file.ticksPerFrame) + " ticks per frame\n";

    // Other readers give the length to the end-of-track marks; the notes may end well before.
    std::int64_t endTick = 0, lastNote = -1;
    for (const MidiTrack& track : file.tracks) {
        endTick = std::max(endTick, track.endTick);
        // Events are in tick order, so the first note found scanning backwards is the track's
        // latest.
        for (auto event = track.events.rbegin(); event != track.events.rend(); ++event)
            if (isNote(*event)) {
                lastNote = std::max(lastNote, event->tick);
                break;
            }
    }
    text += "Length:     " + lengthTo(time, endTick, "the end-of-track marks");
    // lastNote stays -1 only when no track holds a note event.
    text += lastNote < 0 ? "            (no notes)\n" : "            " + lengthTo(time, lastNote, "the last note");

    const char* label = "Tempo:      ";
    for (const Transport::Tempo& tempo : transport.tempi()) {
        text += label +
                format("%g BPM from %.3f s (quarter note %g)\n", tempo.beatsPerMinute, tempo.seconds, tempo.quarters);
        label = "            ";
    }
    // The Transport still lists the default tempo above, so this line tells the reader that the
    // tempo was not taken from the file.
    if (file.tempoChanges.empty()) text += "            (the file sets no tempo)\n";
    label = "Signature:  ";
    for (const Transport::Signature& signature : transport.signatures()) {
        text += label + std::to_string(signature.numerator) + "/" + std::to_string(signature.denominator) +
                format(" from quarter note %g\n", signature.quarters);
        label = "            ";
    }

    std::set<int> allChannels;
    std::string tracks;
    for (std::size_t i = 0; i < file.tracks.size(); ++i) {
        const MidiTrack& track = file.tracks[i];
        std::set<int> channels;
        int notes = 0, sysex = 0;
        for (const MidiEvent& event : track.events) {
            // Only 0xF0 events are counted; 0xF7 escape events are not.
            if (event.kind == MidiEventKind::SysEx) ++sysex;
            if (event.kind != MidiEventKind::Channel) continue;
            channels.insert(event.status & 0x0F);
            // A note-on with velocity 0 acts as a note-off, so only note-ons with a nonzero
            // velocity count as notes.
            if ((event.status & 0xF0) == 0x90 && event.data2 > 0) ++notes;
        }
        allChannels.insert(channels.begin(), channels.end());
        tracks += "  " + std::to_string(i + 1) + "  \"" + trackName(file, track) +
                  "\": " + std::to_string(track.events.size()) + " events, " + std::to_string(notes) + " notes, " +
                  std::to_string(sysex) + " system-exclusive, channels " + channelList(channels) + "\n";
    }
    text += "Channels:   " + channelList(allChannels) + "\nTracks:\n" + tracks;
    return text;
}

bool looksLikeMidiFile(const std::string& path) {
    char start[4] = {};
    std::ifstream in(path, std::ios::binary);
    // The read fails, giving false, for a file that cannot be opened or is shorter than four
    // bytes.
    return in.read(start, sizeof start) && std::string(start, sizeof start) == "MThd";
}

}  // namespace render
