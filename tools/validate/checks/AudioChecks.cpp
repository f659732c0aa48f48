// Audio at every common rate and block size, blocks longer than announced,
// and the same input giving the same output.
#include <cstring>
#include <string>

#include "Check.h"
#include "Notes.h"
#include "Subject.h"

namespace validate {

using namespace vst2;

namespace {

// About this many seconds of random notes at the given rate and block size.
void playFor(CheckContext& context, double rate, int blockSize, double seconds) {
    Instance instance(context.subject);
    instance.start(rate, blockSize);
    const std::string where = "at " + std::to_string(static_cast<int>(rate)) + " Hz in blocks of " +
                              std::to_string(blockSize);
    const int blocks = static_cast<int>(seconds * rate / blockSize) + 1;
    playNotes(instance, context.random, blocks, blockSize, where.c_str());
    if (instance.isSynth() && instance.peak() == 0.0f) context.warn("no sound from random notes " + where);
}

void notes(CheckContext& context) { playFor(context, 44100.0, 512, 0.5 * context.level); }

void rates(CheckContext& context) {
    for (double rate : {22050.0, 32000.0, 44100.0, 48000.0, 88200.0, 96000.0, 176400.0, 192000.0})
        playFor(context, rate, 512, 0.25);
}

void blockSizes(CheckContext& context) {
    for (int blockSize : {1, 32, 64, 512, 1024, 4096}) playFor(context, 44100.0, blockSize, blockSize == 1 ? 0.3 : 0.5);
}

void variableBlocks(CheckContext& context) {
    Instance instance(context.subject);
    instance.start(44100.0, 1024);
    NotePlayer notes(700);
    for (int i = 0; i < context.scaled(40); ++i) {
        const int frames = context.between(1, 1024);
        instance.sendMidi(notes.next(context.random, frames));
        instance.render(frames, "in blocks of changing length");
    }
}

void longerThanAnnounced(CheckContext& context) {
    Instance instance(context.subject);
    instance.start(44100.0, 256);
    NotePlayer notes(300);
    for (int frames : {512, 4096, 256, 8192}) {
        instance.sendMidi(notes.next(context.random, frames));
        instance.render(frames, ("in a block of " + std::to_string(frames) + " after announcing 256").c_str());
    }
}

// Renders the same notes from a fresh instance; returns every sample.
std::vector<float> renderFresh(const Subject& subject, unsigned seed) {
    std::mt19937 random(seed);
    Instance instance(subject);
    instance.start(44100.0, 512);
    NotePlayer notes(1500);
    std::vector<float> all;
    for (int i = 0; i < 40; ++i) {
        instance.sendMidi(notes.next(random, 512));
        instance.render(512);
        for (const std::vector<float>& channel : instance.output()) all.insert(all.end(), channel.begin(), channel.end());
    }
    return all;
}

void deterministic(CheckContext& context) {
    const unsigned seed = static_cast<unsigned>(context.random());
    const std::vector<float> first = renderFresh(context.subject, seed);
    const std::vector<float> second = renderFresh(context.subject, seed);
    if (std::memcmp(first.data(), second.data(), first.size() * sizeof(float)) == 0) return;
    std::size_t at = 0;
    while (std::memcmp(&first[at], &second[at], sizeof(float)) == 0) ++at;
    context.warn("two fresh instances given the same input differ, first at sample " + std::to_string(at));
}

}  // namespace

void addAudioChecks(std::vector<Check>& checks) {
    checks.insert(checks.end(), {
                                    {"audio.notes", 3, notes},
                                    {"audio.rates", 6, rates},
                                    {"audio.block-sizes", 6, blockSizes},
                                    {"audio.changing-block-sizes", 6, variableBlocks},
                                    {"audio.block-longer-than-announced", 7, longerThanAnnounced},
                                    {"audio.deterministic", 8, deterministic},
                                });
}

}  // namespace validate
