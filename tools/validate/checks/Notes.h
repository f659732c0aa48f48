// Random notes for the checks that play: note-ons and note-offs on channel 1,
// spread over a block, with every started note ended later.
#pragma once

#include <algorithm>
#include <random>
#include <vector>

#include "Subject.h"
#include "hosting/vst2/HostedPlugin.h"

namespace validate {

class NotePlayer {
public:
    // About one change per this many frames.
    explicit NotePlayer(int framesPerChange = 2000) : spacing(framesPerChange) {}

    // Events for the next block of the given length, in frame order.
    std::vector<vst2::MidiMessage> next(std::mt19937& random, int frames) {
        std::vector<vst2::MidiMessage> events;
        const int changes =
            frames / spacing + (std::uniform_int_distribution<int>(0, spacing - 1)(random) < frames % spacing ? 1 : 0);
        std::vector<int> at;
        if (first) at.push_back(0);  // something sounds however short the playing
        first = false;
        for (int i = 0; i < changes; ++i) at.push_back(std::uniform_int_distribution<int>(0, frames - 1)(random));
        std::sort(at.begin(), at.end());
        for (int frame : at) {
            if (!held.empty() && std::uniform_int_distribution<int>(0, 2)(random) == 0) {
                const std::size_t which = std::uniform_int_distribution<std::size_t>(0, held.size() - 1)(random);
                events.push_back({frame, 0x80, static_cast<unsigned char>(held[which]), 64});
                held.erase(held.begin() + static_cast<std::ptrdiff_t>(which));
            } else {
                const int key = std::uniform_int_distribution<int>(24, 108)(random);
                events.push_back({frame, 0x90, static_cast<unsigned char>(key),
                                  static_cast<unsigned char>(std::uniform_int_distribution<int>(1, 127)(random))});
                held.push_back(key);
            }
        }
        return events;
    }
    // Note-offs for everything still held, at frame 0.
    std::vector<vst2::MidiMessage> releaseAll() {
        std::vector<vst2::MidiMessage> events;
        for (int key : held) events.push_back({0, 0x80, static_cast<unsigned char>(key), 0});
        held.clear();
        return events;
    }

private:
    int spacing;
    bool first = true;
    std::vector<int> held;
};

// Blocks of random notes, then everything released and one more block.
inline void playNotes(Instance& instance, std::mt19937& random, int blocks, int blockSize, const char* where = "") {
    NotePlayer notes(blockSize < 2000 ? 2000 : blockSize / 2);
    for (int i = 0; i < blocks; ++i) {
        instance.sendMidi(notes.next(random, blockSize));
        instance.render(blockSize, where);
    }
    instance.sendMidi(notes.releaseAll());
    instance.render(blockSize, where);
}

}  // namespace validate
