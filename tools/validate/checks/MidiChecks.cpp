// MIDI as hosts and controllers really send it: crowded, late, out of order,
// unmatched, on every channel, with every status byte.
#include <algorithm>
#include <cstdio>
#include <string>

#include "Check.h"
#include "Notes.h"
#include "Subject.h"

namespace validate {

using namespace vst2;

namespace {

// Callers pass ranges within 0 to 255, so the narrowing cast keeps the value.
unsigned char byte(CheckContext& context, int low, int high) {
    return static_cast<unsigned char>(context.between(low, high));
}

// Each round packs 1000 random note-ons and note-offs, on channel 1, into one 512-frame block.
// Frame i*512/1000 keeps them in order: events 0 and 1 both land at frame 0 and event 999 at 511.
// The block is rendered twice. At the end, controller 123 on channel 1 (all notes off) ends
// whatever is still sounding.
void thousandEvents(CheckContext& context) {
    Instance instance(context.subject);
    instance.start(44100.0, 512);
    for (int round = 0; round < context.scaled(1); ++round) {
        std::vector<MidiMessage> events;
        for (int i = 0; i < 1000; ++i) {
            const bool on = context.between(0, 1) == 0;
            events.push_back({i * 512 / 1000, static_cast<unsigned char>(on ? 0x90 : 0x80), byte(context, 0, 127),
                              byte(context, 0, 127)});
        }
        instance.sendMidi(events);
        instance.render(512, "after a thousand events in one block");
        instance.render(512, "after a thousand events in one block");
    }
    instance.sendMidi({{0, 0xB0, 123, 0}});
    instance.render(512);
}

void framesOutOfOrder(CheckContext& context) {
    Instance instance(context.subject);
    instance.start(44100.0, 256);
    for (int round = 0; round < context.scaled(10); ++round) {
        std::vector<MidiMessage> events;
        for (int i = 0; i < 16; ++i) {
            // About one event in four gets a frame between 256 and 100000, past the end of the
            // 256-frame block. The rest fall inside it.
            const int frame = context.between(0, 3) == 0 ? context.between(256, 100000) : context.between(0, 255);
            events.push_back({frame, static_cast<unsigned char>(context.between(0, 1) ? 0x90 : 0x80),
                              byte(context, 0, 127), byte(context, 0, 127)});
        }
        // After the shuffle the frames are out of order, and nothing sorts them before sending.
        std::shuffle(events.begin(), events.end(), context.random);
        // Rounds 0, 3, 6 and so on also add one note-on at a negative frame, from -1 to -1000.
        if (round % 3 == 0) events.push_back({-context.between(1, 1000), 0x90, 60, 100});
        instance.sendMidi(events);
        instance.render(256, "with delta frames out of order, negative and beyond the block");
    }
}

// Sends note-offs on random channels for keys that were never started, then a note-on of velocity
// 0. The closing playNotes shows whether the plug-in still plays normally afterwards.
void orphanNoteOffs(CheckContext& context) {
    Instance instance(context.subject);
    instance.start(44100.0, 512);
    for (int round = 0; round < context.scaled(4); ++round) {
        std::vector<MidiMessage> events;
        // The key climbs from 0 by random steps of 1 to 5, so a round holds about 43 note-offs.
        // The events are then sorted by frame.
        for (int key = 0; key < 128; key += context.between(1, 5))
            events.push_back({context.between(0, 511), static_cast<unsigned char>(0x80 | context.between(0, 15)),
                              static_cast<unsigned char>(key), byte(context, 0, 127)});
        std::sort(events.begin(), events.end(),
                  [](const MidiMessage& a, const MidiMessage& b) { return a.frame < b.frame; });
        instance.sendMidi(events);
        instance.render(512, "after note-offs for notes never started");
        // Note-on with velocity 0 is a note-off too.
        instance.sendMidi({{0, 0x90, byte(context, 0, 127), 0}});
        instance.render(512, "after a note-on of velocity 0 for a note never started");
    }
    playNotes(instance, context.random, 8, 512, "after unmatched note-offs");
}

// Tries every status byte from 0x80 to 0xFF, system messages included, as 128 rendered blocks.
// Each block carries four events with random data bytes, sorted by frame.
void everyStatus(CheckContext& context) {
    Instance instance(context.subject);
    instance.start(44100.0, 512);
    for (int status = 0x80; status <= 0xFF; ++status) {
        std::vector<MidiMessage> events;
        for (int i = 0; i < 4; ++i)
            events.push_back({context.between(0, 511), static_cast<unsigned char>(status), byte(context, 0, 127),
                              byte(context, 0, 127)});
        std::sort(events.begin(), events.end(),
                  [](const MidiMessage& a, const MidiMessage& b) { return a.frame < b.frame; });
        instance.sendMidi(events);
        char what[64];
        // The longest text, "after status byte 0xFF with random data", is 39 characters, well
        // within 64.
        std::snprintf(what, sizeof what, "after status byte 0x%02X with random data", status);
        instance.render(512, what);
    }
    playNotes(instance, context.random, 8, 512, "after every status byte");
}

// Each of controllers 120, 123, 126, 127 and 121 is sent on all 16 channels, which makes 80
// rounds. Each round renders a block of notes, then a block with the controller at a random frame
// and a random value.
void channelModeControllers(CheckContext& context) {
    Instance instance(context.subject);
    instance.start(44100.0, 512);
    for (int controller : {120, 123, 126, 127, 121}) {
        for (int channel = 0; channel < 16; ++channel) {
            // A new player each round, so its first block starts a note at frame 0 and roughly one
            // change every 100 frames follows. The notes it leaves held are not released here.
            NotePlayer notes(100);
            instance.sendMidi(notes.next(context.random, 512));
            instance.render(512);
            instance.sendMidi({{context.between(0, 511), static_cast<unsigned char>(0xB0 | channel),
                                static_cast<unsigned char>(controller), byte(context, 0, 127)}});
            instance.render(512, ("after controller " + std::to_string(controller)).c_str());
        }
    }
    playNotes(instance, context.random, 8, 512, "after the channel mode controllers");
}

}  // namespace

void addMidiChecks(std::vector<Check>& checks) {
    checks.insert(checks.end(), {
                                    {"midi.every-status-byte", 4, everyStatus},
                                    {"midi.channel-mode-controllers", 4, channelModeControllers},
                                    {"midi.note-offs-without-note-ons", 4, orphanNoteOffs},
                                    {"midi.thousand-events-in-a-block", 7, thousandEvents},
                                    {"midi.frames-out-of-order-and-beyond", 7, framesOutOfOrder, true},
                                });
}

}  // namespace validate
