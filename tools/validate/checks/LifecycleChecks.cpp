// Instances made, switched and closed in the orders hosts use, and some they
// should not; the library loaded as a host's scan does, and again and again.
#include <chrono>
#include <cmath>
#include <cstdio>
#include <string>

#include "Check.h"
#include "GuardedText.h"
#include "Notes.h"
#include "ProcessMemory.h"
#include "Sanitizers.h"
#include "Subject.h"

namespace validate {

using namespace vst2;

namespace {

void openClose(CheckContext& context) {
    Instance instance(context.subject);
    instance.start(44100.0, 512);
    instance.render(512);
    instance.close();
}

// Each round sends notes, renders, switches off and straight back on with nothing set in between,
// then must render again; context.scaled(2) sets the number of rounds.
void mainsAsFlush(CheckContext& context) {
    Instance instance(context.subject);
    instance.start(44100.0, 512);
    NotePlayer notes(256);
    for (int round = 0; round < context.scaled(2); ++round) {
        instance.sendMidi(notes.next(context.random, 512));
        instance.render(512, "before switching off and on");
        // A value of 0 switches the plug-in off and 1 switches it on; here the on comes at once,
        // with no rate or block size told in between.
        instance.dispatch(effMainsChanged, 0, 0);
        instance.dispatch(effMainsChanged, 0, 1);
        instance.render(512, "after switching off and on");
    }
}

// Each instance is destroyed at the end of its loop pass, before the next is made. Only passes 0,
// 10, ..., 90 start one and render it, so ten of the hundred render and the rest are made and
// closed unused.
void manyInstances(CheckContext& context) {
    for (int i = 0; i < 100; ++i) {
        Instance instance(context.subject);
        if (i % 10 == 0) {
            instance.start(48000.0, 256);
            instance.render(256);
        }
    }
}

void openTwice(CheckContext& context) {
    Instance instance(context.subject);
    // effOpen is sent by hand before starting; eight blocks of notes must then still render.
    instance.dispatch(effOpen);
    instance.start(44100.0, 512);
    playNotes(instance, context.random, 8, 512, "after a second effOpen");
}

void rateChangeWhileOn(CheckContext& context) {
    Instance instance(context.subject);
    instance.start(44100.0, 512);
    NotePlayer notes(512);
    // Three rates are used in turn. Each is told while the plug-in is on, between two rendered
    // blocks.
    for (double rate : {96000.0, 22050.0, 48000.0}) {
        instance.sendMidi(notes.next(context.random, 512));
        instance.render(512);
        // Without switching off first: hosts do it, however the standard asks otherwise.
        instance.dispatch(effSetSampleRate, 0, 0, nullptr, static_cast<float>(rate));
        // The host's own rate is set to match the one just dispatched.
        host().sampleRate = rate;
        instance.render(512, "after a rate change while switched on");
    }
}

// The output of 40 blocks of the same notes and input, every sample.
std::vector<float> playSame(Instance& instance, unsigned seed) {
    // The generator is local and seeded, so two calls with the same seed send the same notes; the
    // comparison in mainsLikeFresh relies on this.
    std::mt19937 random(seed);
    NotePlayer notes(1000);
    instance.feedSignal();
    std::vector<float> all;
    // Blocks are appended one after another, and within a block channel after channel. With 512
    // frames, sample f of channel c in block b lands at (b * channels + c) * 512 + f.
    for (int block = 0; block < 40; ++block) {
        instance.sendMidi(notes.next(random, 512));
        instance.render(512, "after switching off and on");
        const GuardedChannels<float>& output = instance.output();
        for (std::size_t c = 0; c < output.channels(); ++c)
            all.insert(all.end(), output.channel(c), output.channel(c) + output.frames());
    }
    return all;
}

std::vector<float> playFresh(const Subject& subject, unsigned seed) {
    Instance instance(subject);
    instance.start(44100.0, 512);
    return playSame(instance, seed);
}

bool silent(const std::vector<float>& samples) {
    // The test is exact, so -0.0f counts as silent, and so does an empty vector.
    for (float sample : samples)
        if (sample != 0.0f) return false;
    return true;
}

// Hosts switch a plug-in off and on to reset it: afterwards it should sound
// as a fresh instance would. A plug-in may mean to differ (it may keep a
// random state going), so only a difference that is plainly wrong fails.
void mainsLikeFresh(CheckContext& context) {
    // One seed serves the reset instance and both fresh ones, so all three hear the same notes.
    const unsigned seed = static_cast<unsigned>(context.random());
    Instance used(context.subject);
    used.start(44100.0, 512);
    used.feedSignal();
    // Twenty blocks of notes first give the instance state that switching off and on must clear.
    playNotes(used, context.random, 20, 512, "before switching off and on");
    used.stop();
    used.start(44100.0, 512);
    const std::vector<float> reset = playSame(used, seed);
    const std::vector<float> fresh = playFresh(context.subject, seed);
    // This fails only when the reset instance is silent and the fresh one is not.
    require(!silent(reset) || silent(fresh), "silent after switching off and on, where a fresh instance sounds");
    // If two fresh instances with the same seed already differ, the plug-in does not repeat
    // itself, so a difference from the reset one proves nothing and the check passes.
    if (reset == fresh || playFresh(context.subject, seed) != fresh) return;
    std::size_t at = 0;
    while (at < reset.size() && reset[at] == fresh[at]) ++at;
    const std::size_t channels = static_cast<std::size_t>(used.outputCount());
    char detail[200];
    // Position of the first difference: with 2 outputs and at = 2600, block 2600 / 1024 = 2,
    // output 2600 / 512 % 2 = 1, frame 2600 % 512 = 40.
    std::snprintf(detail, sizeof detail,
                  "after switching off and on it sounds unlike a fresh instance, first at block %zu, output %zu, "
                  "frame %zu (%g, fresh %g)",
                  at / (512 * channels), at / 512 % channels, at % 512, static_cast<double>(reset[at]),
                  static_cast<double>(fresh[at]));
    // A difference is only warned about, never failed.
    context.warn(detail);
}

// Hosts time a plug-in while they scan: loading it and opening one instance.
void scanTime(CheckContext& context) {
    constexpr double kScanSeconds = 0.1;
    // The library is loaded again here, and its load time from loadSeconds is added to the time
    // measured below.
    context.subject.unload();
    context.subject.load();
    const auto started = std::chrono::steady_clock::now();
    {
        Instance instance(context.subject);
        GuardedText name(kVstMaxEffectNameLen);
        instance.dispatch(effGetEffectName, 0, 0, name.data());
        instance.dispatch(effGetPlugCategory);
    }
    const double seconds = context.subject.loadSeconds() +
                           std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();
    if (seconds > kScanSeconds)
        context.warn("loading and opening one instance took " + std::to_string(std::lround(seconds * 1000.0)) +
                     " ms, past the 100 ms a host's scan allows a plug-in before it keeps the user waiting");
}

// Hosts load a library again for every scan and every project: what a load
// takes it must give back when unloaded.
void loadAndUnload(CheckContext& context) {
#if defined(QUORVEL_SANITIZED)
    throw CheckSkipped(
        "the sanitizer in this build of the validator keeps freed memory aside, so the process's "
        "memory says nothing about the plug-in's");
#endif
    // The first ten loads let memory settle. Growth is measured over the forty loads after that,
    // against a margin of 4 << 20 bytes (4 MiB).
    constexpr int kLoads = 50, kSettled = 10;
    constexpr long long kNoise = 4LL << 20;
    long long settled = 0;
    for (int load = 0; load < kLoads; ++load) {
        context.subject.unload();
        context.subject.load();
        {
            // The instance is scoped so it is destroyed before the next unload.
            Instance instance(context.subject);
            instance.start(44100.0, 512);
            instance.render(512, "after loading the library " + std::to_string(load + 1) + " times");
        }
        // This is after the tenth load, where load is 9.
        if (load + 1 == kSettled) settled = residentBytes();
    }
    const long long growth = residentBytes() - settled;
    // A reading of zero at the settle point is taken as no measurement, and the check passes.
    if (settled == 0 || growth <= kNoise) return;
    // growth >> 10 converts bytes to KiB, dropping any remainder.
    throw CheckFailed("memory grew by " + std::to_string(growth >> 10) + " KiB over " +
                      std::to_string(kLoads - kSettled) + " loads and unloads of the library, each with an instance");
}

}  // namespace

void addLifecycleChecks(std::vector<Check>& checks) {
    checks.insert(checks.end(), {
                                    {"lifecycle.open-close", 2, openClose},
                                    {"lifecycle.scan-time", 2, scanTime},
                                    {"lifecycle.mains-flush", 2, mainsAsFlush},
                                    {"lifecycle.hundred-instances", 8, manyInstances},
                                    {"lifecycle.open-twice", 8, openTwice},
                                    {"lifecycle.rate-change-while-on", 8, rateChangeWhileOn},
                                    {"lifecycle.off-and-on-like-fresh", 8, mainsLikeFresh},
                                    {"lifecycle.load-unload-50-times", 8, loadAndUnload},
                                });
}

}  // namespace validate
