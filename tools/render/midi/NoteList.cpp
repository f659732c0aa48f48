/*
 * Turns a list of notes into timed note-on and note-off messages for the render. songOfNotes
 * checks every note before anything is sorted, so an error names the first bad note by its place
 * in the list. It also rejects a song that plays longer than the limit. fileOfNotes gives the file
 * that goes with such a song.
 */
#include "midi/NoteList.h"

#include <algorithm>
#include <cmath>

#include "process/RenderError.h"

namespace render {

namespace {

// Each test throws on the first rule the note breaks, and number counts from 1, so the first note
// in the list is reported as note 1.
void check(const Note& note, std::size_t number) {
    const auto fail = [&](const std::string& why) { throw RenderError("note " + std::to_string(number) + ": " + why); };
    if (!std::isfinite(note.startSeconds) || note.startSeconds < 0.0)
        fail("the start " + numberText(note.startSeconds) + " is not a time from 0 on");
    if (!std::isfinite(note.lengthSeconds) || !(note.lengthSeconds > 0.0))
        fail("the length " + numberText(note.lengthSeconds) + " is not a time above 0");
    if (note.key < 0 || note.key > 127) fail("the key " + std::to_string(note.key) + " lies outside 0 to 127");
    if (note.velocity < 1 || note.velocity > 127)
        fail("the velocity " + std::to_string(note.velocity) + " lies outside 1 to 127");
}

}  // namespace

MidiFile fileOfNotes() {
    MidiFile none;
    none.name = "notes";
    none.ticksPerQuarter = 480;
    return none;
}

MidiSong songOfNotes(const std::vector<Note>& notes, double sampleRate, double maxSeconds) {
    struct Placed {
        TimedMidi message;
        bool starts;
    };
    // Each note gives two messages, and each is tagged with whether it starts a note so the sort
    // can order ties.
    std::vector<Placed> placed;
    placed.reserve(notes.size() * 2);
    double end = 0.0;
    for (std::size_t i = 0; i < notes.size(); ++i) {
        const Note& note = notes[i];
        check(note, i + 1);
        const double stops = note.startSeconds + note.lengthSeconds;
        end = std::max(end, stops);
        const auto key = static_cast<unsigned char>(note.key);
        // 0x90 is a MIDI note-on and 0x80 a note-off, both on the first channel. Frames round to
        // the nearest, so at 48000 Hz a start of 0.25 s falls on frame 12000.
        placed.push_back(
            {{std::llround(note.startSeconds * sampleRate), 0x90, key, static_cast<unsigned char>(note.velocity), 0},
             true});
        placed.push_back({{std::llround(stops * sampleRate), 0x80, key, 0, 0}, false});
    }
    if (end > maxSeconds)
        throw RenderError("the notes play for " + numberText(end) + " seconds, longer than the limit of " +
                          numberText(maxSeconds));
    // At one frame, note-offs come first. A note on key 60 ending at frame 24000 and another on
    // key 60 starting there give the off and then the on, so the second note is not cut off.
    // Otherwise stable_sort keeps the list's order.
    std::stable_sort(placed.begin(), placed.end(), [](const Placed& a, const Placed& b) {
        return a.message.frame != b.message.frame ? a.message.frame < b.message.frame : !a.starts && b.starts;
    });
    MidiSong song;
    song.messages.reserve(placed.size());
    for (const Placed& each : placed) song.messages.push_back(each.message);
    return song;
}

}  // namespace render
