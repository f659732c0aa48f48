// Audio at every rate and block size hosts use, blocks longer than
// announced, double precision, an effect's input, and the same input giving
// the same output.
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <string>

#include "Check.h"
#include "Notes.h"
#include "Subject.h"

namespace validate {

using namespace vst2;

namespace {

// effSetProcessPrecision's value for processDoubleReplacing.
constexpr VstIntPtr kDoublePrecision = 1;

std::string rateText(double rate) {
    char text[32];
    std::snprintf(text, sizeof text, "%g Hz", rate);
    return text;
}

// About this many seconds of random notes at the given rate and block size.
void playFor(CheckContext& context, double rate, int blockSize, double seconds) {
    Instance instance(context.subject);
    instance.start(rate, blockSize);
    const std::string where = "at " + rateText(rate) + " in blocks of " + std::to_string(blockSize);
    const int blocks = static_cast<int>(seconds * rate / blockSize) + 1;
    playNotes(instance, context.random, blocks, blockSize, where.c_str());
    // Below 8 kHz most of the keyboard lies above half the rate: silence may be right.
    if (instance.isSynth() && instance.peak() == 0.0 && rate >= 8000.0)
        context.warn("no sound from random notes " + where);
}

void notes(CheckContext& context) { playFor(context, 44100.0, 512, 0.5 * context.level); }

void rates(CheckContext& context) {
    for (double rate : {22050.0, 32000.0, 44100.0, 48000.0, 88200.0, 96000.0, 176400.0, 192000.0})
        playFor(context, rate, 512, 0.25);
}

void extremeRates(CheckContext& context) {
    for (double rate : {1000.0, 4000.0, 8000.0, 11025.0, 352800.0, 384000.0, 705600.0, 768000.0})
        playFor(context, rate, 512, 0.1);
}

// Rates of hosts that follow an external clock or resample: not whole numbers.
void fractionalRates(CheckContext& context) {
    for (double rate : {44099.5, 44144.1, 47952.0 + 0.048, 48000.25}) playFor(context, rate, 512, 0.25);
}

void blockSizes(CheckContext& context) {
    for (int blockSize : {1, 32, 64, 512, 1024, 4096}) playFor(context, 44100.0, blockSize, blockSize == 1 ? 0.3 : 0.5);
}

// A different length on every call, often 1 and sometimes the most announced.
void changingBlocks(CheckContext& context) {
    constexpr int kMost = 1024;
    Instance instance(context.subject);
    instance.start(44100.0, kMost);
    NotePlayer notes(700);
    int previous = 0;
    for (int i = 0; i < context.scaled(40); ++i) {
        int frames = 0;
        do {
            const int kind = context.between(0, 7);
            frames = kind == 0 ? 1 : kind == 1 ? kMost : kind == 2 ? context.between(2, 16) : context.between(1, kMost);
        } while (frames == previous);
        previous = frames;
        instance.sendMidi(notes.next(context.random, frames));
        instance.render(frames, "in blocks of changing length (this one " + std::to_string(frames) + " frames)");
    }
}

void longerThanAnnounced(CheckContext& context) {
    Instance instance(context.subject);
    instance.start(44100.0, 256);
    NotePlayer notes(300);
    for (int frames : {512, 4096, 256, 8192}) {
        instance.sendMidi(notes.next(context.random, frames));
        instance.render(frames, "in a block of " + std::to_string(frames) + " after announcing 256");
    }
}

// Renders the same notes from a fresh instance; returns every sample.
std::vector<double> renderFresh(const Subject& subject, unsigned seed, bool inDouble) {
    std::mt19937 random(seed);
    Instance instance(subject);
    if (inDouble) instance.dispatch(effSetProcessPrecision, 0, kDoublePrecision);
    instance.start(44100.0, 512);
    instance.feedSignal();
    NotePlayer notes(1500);
    std::vector<double> all;
    for (int i = 0; i < 40; ++i) {
        instance.sendMidi(notes.next(random, 512));
        if (inDouble) {
            instance.renderDouble(512, "in double precision");
            const GuardedChannels<double>& output = instance.doubleOutput();
            for (std::size_t c = 0; c < output.channels(); ++c)
                all.insert(all.end(), output.channel(c), output.channel(c) + output.frames());
        } else {
            instance.render(512);
            const GuardedChannels<float>& output = instance.output();
            for (std::size_t c = 0; c < output.channels(); ++c)
                all.insert(all.end(), output.channel(c), output.channel(c) + output.frames());
        }
    }
    return all;
}

// Where two renders of 40 blocks of 512 frames first differ by more than
// tolerance; npos when nowhere.
std::size_t firstDifference(const std::vector<double>& a, const std::vector<double>& b, double tolerance) {
    for (std::size_t i = 0; i < a.size() && i < b.size(); ++i)
        if (!(std::fabs(a[i] - b[i]) <= tolerance)) return i;
    return a.size() == b.size() ? std::string::npos : std::min(a.size(), b.size());
}

std::string sampleText(const std::vector<double>& all, std::size_t at, std::size_t channels) {
    const std::size_t perBlock = 512 * channels;
    return "block " + std::to_string(at / perBlock) + ", output " + std::to_string(at % perBlock / 512) + ", frame " +
           std::to_string(at % 512) + " (" + std::to_string(all[at]) + ")";
}

void deterministic(CheckContext& context) {
    const unsigned seed = static_cast<unsigned>(context.random());
    const std::vector<double> first = renderFresh(context.subject, seed, false);
    const std::vector<double> second = renderFresh(context.subject, seed, false);
    const std::size_t at = firstDifference(first, second, 0.0);
    if (at != std::string::npos)
        context.warn("two fresh instances given the same input differ, first at sample " + std::to_string(at));
}

// Bit equality with the single-precision path is not asked for, only the same
// sound: close, relative to the loudest sample.
void doublePrecision(CheckContext& context) {
    std::size_t channels = 0;
    {
        Instance probe(context.subject);
        if (!probe.hasDoubleReplacing()) throw CheckSkipped("does not claim processDoubleReplacing");
        channels = static_cast<std::size_t>(probe.outputCount());
    }
    const unsigned seed = static_cast<unsigned>(context.random());
    const std::vector<double> single = renderFresh(context.subject, seed, false);
    const std::vector<double> again = renderFresh(context.subject, seed, false);
    const std::vector<double> wide = renderFresh(context.subject, seed, true);
    if (firstDifference(single, again, 0.0) != std::string::npos) return;  // its sound varies: nothing to compare to
    double loudest = 0.0;
    for (double sample : single) loudest = std::fmax(loudest, std::fabs(sample));
    const std::size_t at = firstDifference(single, wide, 1e-3 * std::fmax(loudest, 1e-3));
    if (at == std::string::npos) return;
    throw CheckFailed("processDoubleReplacing sounds unlike processReplacing: at " + sampleText(wide, at, channels) +
                      " where single precision gives " + std::to_string(at < single.size() ? single[at] : 0.0));
}

// An effect's inputs carry a signal; they must come back as they were given.
void effectInput(CheckContext& context) {
    Instance instance(context.subject);
    if (instance.inputCount() == 0) throw CheckSkipped("has no inputs");
    instance.start(44100.0, 512);
    instance.feedSignal();
    playNotes(instance, context.random, context.scaled(20), 512, "with a signal at the inputs");
    if (instance.peak() == 0.0) context.warn("silent with a tone and noise at every input");
}

}  // namespace

void addAudioChecks(std::vector<Check>& checks) {
    checks.insert(checks.end(), {
                                    {"audio.effect-input", 2, effectInput},
                                    {"audio.notes", 3, notes},
                                    {"audio.double-precision", 5, doublePrecision},
                                    {"audio.rates", 6, rates},
                                    {"audio.fractional-rates", 6, fractionalRates},
                                    {"audio.block-sizes", 6, blockSizes},
                                    {"audio.changing-block-sizes", 6, changingBlocks},
                                    {"audio.extreme-rates", 7, extremeRates},
                                    {"audio.block-longer-than-announced", 7, longerThanAnnounced, true},
                                    {"audio.deterministic", 8, deterministic},
                                });
}

}  // namespace validate
