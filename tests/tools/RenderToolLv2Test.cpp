// quorvel-render hosting LV2 plug-ins: the probe tells what it heard (events
// at their frames, controls, the song's time position, what the host gave
// it); bundles by folder and by URI, batches, plug-ins refused with a reason,
// and a synthesizer from another maker.
#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "Lv2ProbeRecord.h"
#include "MidiBytes.h"
#include "ProbeRecord.h"
#include "ToolHarness.h"
#include "hosting/vst2/PluginLibrary.h"

using namespace toolharness;
using namespace midibytes;
using lv2probe::bundle;
using lv2probe::onLv2Path;

namespace {

// Ticks are frames at 44100 Hz: 22050 ticks a quarter at 120 BPM.
struct Timed {
    // Frame at which the plug-in should receive the message, counted from the start of the render.
    int frame;
    Bytes message;
};

// Builds a format-0 song with a single track whose delta times are frame differences, so an
// event's tick is its frame. Events must be in nondecreasing frame order; otherwise frame minus
// last is negative and the cast to uint32 wraps to a huge delta. For events at 0, 100 and 511, the
// deltas are 0, 100 and 411. Every message keeps its own status byte, so running status is never
// used, and every message must be non-empty because its first byte is read.
Bytes framesSong(const std::vector<Timed>& events) {
    Bytes track = tempo(0, 500000);
    int last = 0;
    for (const Timed& event : events) {
        // Delta from the previous event, or from frame 0 for the first event; that is also where
        // the tempo event sits.
        track = track + varLen(static_cast<std::uint32_t>(event.frame - last));
        // A system-exclusive message is stored as F0, its length, then the rest.
        if (event.message[0] == 0xF0)
            track = track + Bytes{0xF0} + varLen(static_cast<std::uint32_t>(event.message.size() - 1)) +
                    Bytes(event.message.begin() + 1, event.message.end());
        else
            track = track + event.message;
        // The next delta counts from this event, so events sharing a frame get delta 0.
        last = event.frame;
    }
    // The qualified name is needed because the local variable `track` hides the `midibytes::track`
    // function here.
    return header(0, 1, kScriptTicksPerQuarter) + midibytes::track(track);
}

// Writes the song beside the output under the same stem, then renders it. The fixed options ask
// for 32-bit float samples, no tail and no picture, so sample values can be compared exactly.
// Extra options come after the fixed ones, and `environment` is passed to the tool as given, as in
// "LV2_PATH='...'".
ToolRun renderTo(const std::string& wav, const std::string& plugin, const Bytes& midi,
                 const std::vector<std::string>& extra = {}, const std::string& environment = "") {
    // Drops the last four characters, which are taken to be ".wav": "x.wav" becomes "x.mid".
    const std::string path = wav.substr(0, wav.size() - 4) + ".mid";
    writeFile(path, midi);
    std::vector<std::string> arguments{plugin, path, "-o", wav, "--bits", "32f", "--tail", "0", "--no-picture"};
    arguments.insert(arguments.end(), extra.begin(), extra.end());
    return runTool(arguments, environment);
}

// Renders with the probe bundle and returns the runs the probe recorded in the output. A failed
// status is only an EXPECT, so the runs are still read and the caller's own checks report what is
// missing.
std::vector<lv2probe::Run> renderProbe(const std::string& name, const Bytes& midi,
                                       const std::vector<std::string>& extra = {}) {
    const std::string wav = scratch(name + ".wav");
    const ToolRun run = renderTo(wav, bundle("Lv2Probe"), midi, extra);
    EXPECT_EQ(run.status, 0) << name << ": " << run.errors;
    return lv2probe::readRuns(wav);
}

// Note on at frame 0 and note off at frame 3000. With --tail 0 its render is 3001 frames long, as
// the output and worker tests check.
const Bytes kOneNote = framesSong({{0, {0x90, 0x3C, 0x64}}, {3000, {0x80, 0x3C, 0x00}}});

// lilv takes the first of several bundles with one URI; the user hears which.
TEST(RenderToolLv2, AUriOfSeveralBundlesOnThePathNamesTheBundleRendered) {
    namespace fs = std::filesystem;
    // Both folders receive a copy of the probe under the same bundle name, so both declare the
    // same URI.
    const std::string first = scratch("lv2-first"), second = scratch("lv2-second");
    for (const std::string& folder : {first, second}) {
        fs::create_directories(folder);
        fs::copy(bundle("Lv2Probe"), folder + "/probe.lv2", fs::copy_options::recursive);
    }
    // LV2_PATH lists `first` before `second`, so the warning must name the copy in `first` as the
    // one rendered.
    const ToolRun run = renderTo(scratch("lv2-twice.wav"), "urn:quorvel:test:probe", kOneNote, {},
                                 "LV2_PATH='" + first + ":" + second + "'");
    ASSERT_EQ(run.status, 0) << run.errors;
    EXPECT_NE(run.errors.find("warning: the URI 'urn:quorvel:test:probe' is declared by more than one bundle on the "
                              "LV2 path; the one in '" +
                              first +
                              "/probe.lv2' is rendered (the first on the path), "
                              "not '" +
                              second + "/probe.lv2'"),
              std::string::npos)
        << run.errors;
    // One bundle: nothing to say.
    const ToolRun alone =
        renderTo(scratch("lv2-once.wav"), "urn:quorvel:test:probe", kOneNote, {}, "LV2_PATH='" + first + "'");
    ASSERT_EQ(alone.status, 0) << alone.errors;
    EXPECT_EQ(alone.errors.find("more than one bundle"), std::string::npos) << alone.errors;
}

// Renders one song with the same automation through the LV2 probe and through a VST2 probe. The
// runs must match one for one in start, length and level. Adding each event's offset to its run's
// start must then give back every original frame and message in order. This holds across the
// 511/512 block edge, for two events on one frame, and for a sysex message.
TEST(RenderToolLv2, EventsArriveAtTheirFramesInTheBlocksAVst2PluginHears) {
    const std::vector<Timed> events = {
        {0, {0x90, 0x3C, 0x64}},
        {0, {0xB0, 0x07, 0x50}},
        {100, {0x90, 0x40, 0x7F}},
        {511, {0x80, 0x3C, 0x00}},
        {512, {0xC0, 0x05}},
        {512, {0x90, 0x43, 0x40}},
        {1500, {0xF0, 0x43, 0x10, 0x4C, 0xF7}},
        {1537, {0xE0, 0x00, 0x40}},
        {2000, {0x80, 0x40, 0x00}},
    };
    const std::string midi = scratch("lv2-events.mid"), curve = scratch("lv2-events.csv");
    writeFile(midi, framesSong(events));
    // A short ramp splits the first blocks into runs of 32 frames.
    std::ofstream(curve) << "0,0\n0.01,1\n";
    // Both plug-ins get identical options; the 'Level' control follows the ramp in `curve`.
    const auto render = [&](const std::string& plugin, const std::string& wav) {
        return runTool(
            {plugin, midi, "-o", wav, "--bits", "32f", "--tail", "0", "--no-picture", "--automate", "Level=" + curve});
    };
    const ToolRun lv2Run = render(bundle("Lv2Probe"), scratch("lv2-events.wav"));
    const ToolRun vst2Run = render(vst2::besideExecutable("TransportProbe.so"), scratch("vst2-events.wav"));
    ASSERT_EQ(lv2Run.status, 0) << lv2Run.errors;
    ASSERT_EQ(vst2Run.status, 0) << vst2Run.errors;
    const std::vector<lv2probe::Run> runs = lv2probe::readRuns(scratch("lv2-events.wav"));
    const std::vector<probe::Call> calls = probe::readCalls(scratch("vst2-events.wav"));

    // Run boundaries must be the same in both formats before events can be compared run by run.
    ASSERT_EQ(runs.size(), calls.size());
    std::vector<Timed> heard;
    for (std::size_t i = 0; i < runs.size(); ++i) {
        SCOPED_TRACE("run at frame " + std::to_string(runs[i].start));
        EXPECT_EQ(runs[i].start, calls[i].start);
        EXPECT_EQ(runs[i].frames, calls[i].frames);
        EXPECT_EQ(runs[i].level, calls[i].level);
        // The count the probe kept equals the events it recorded, so none were dropped in the
        // record.
        EXPECT_EQ(runs[i].eventCount, static_cast<int>(runs[i].events.size()));
        for (const std::vector<int>& event : runs[i].events)
            heard.push_back({static_cast<int>(runs[i].start) + event[0], Bytes(event.begin() + 1, event.end())});
    }
    // The ramp at the start forces 32-frame runs in place of a full block.
    EXPECT_EQ(runs.front().frames, 32);
    ASSERT_EQ(heard.size(), events.size());
    for (std::size_t i = 0; i < events.size(); ++i) {
        EXPECT_EQ(heard[i].frame, events[i].frame) << "event " << i;
        EXPECT_EQ(heard[i].message, events[i].message) << "event " << i;
    }
}

// Puts 3000 note-on/note-off pairs on consecutive frames, one event per frame over 6000 frames,
// inside a single 8192-frame block. The probe must count all 6000, and the i-th recorded event
// must sit at offset i.
TEST(RenderToolLv2, ABlockOfMoreEventsThanTheBufferHoldsLosesNone) {
    std::vector<Timed> events;
    for (int frame = 0; frame < 6000; frame += 2) {
        events.push_back({frame, {0x90, 0x3C, 0x64}});
        events.push_back({frame + 1, {0x80, 0x3C, 0x00}});
    }
    const std::vector<lv2probe::Run> runs = renderProbe("lv2-crowded", framesSong(events), {"--block", "8192"});
    ASSERT_FALSE(runs.empty());
    EXPECT_EQ(runs[0].eventCount, 6000);
    ASSERT_FALSE(runs[0].events.empty());
    for (std::size_t i = 0; i < runs[0].events.size(); ++i) EXPECT_EQ(runs[0].events[i][0], static_cast<int>(i)) << i;
}

// The defaults of level, cutoff and tone are 0.5, 1000 and 0.25. Each case renders and checks all
// three controls, so a --set that reaches the wrong control shows up as a changed value elsewhere.
TEST(RenderToolLv2, SetNamesAControlBySymbolFirstThenByNameOrIndex) {
    struct Case {
        std::vector<std::string> options;
        float level, cutoff, tone;
    };
    // "Level" matches no symbol and falls back to control 0's name. "1" is an index and reaches
    // cutoff.
    const Case cases[] = {
        {{}, 0.5f, 1000.0f, 0.25f},
        // "tone" is named "level": the symbol wins.
        {{"--set", "level=0.75"}, 0.75f, 1000.0f, 0.25f},
        {{"--set", "Level=0.125"}, 0.125f, 1000.0f, 0.25f},
        {{"--set", "Cutoff Frequency=440"}, 0.5f, 440.0f, 0.25f},
        {{"--set", "tone=1", "--set", "1=20000"}, 0.5f, 20000.0f, 1.0f},
    };
    for (const Case& c : cases) {
        // Failure messages name the case by its last option, or "defaults" when there are none.
        const std::string name = c.options.empty() ? "defaults" : c.options.back();
        // Every case writes the same scratch files, and each render replaces the previous one.
        const std::vector<lv2probe::Run> runs = renderProbe("lv2-set", kOneNote, c.options);
        ASSERT_FALSE(runs.empty()) << name;
        EXPECT_EQ(runs[0].level, c.level) << name;
        EXPECT_EQ(runs[0].cutoff, c.cutoff) << name;
        EXPECT_EQ(runs[0].tone, c.tone) << name;
    }
}

// Each case must fail with status 1, a single error line naming the problem, and no output file.
// "3=0.5" fails because the indices run from 0 to 2. The curve value 5 lies below cutoff's lower
// bound of 20.
TEST(RenderToolLv2, ValuesOutsideAControlsRangeAndPresetsAreRefused) {
    const std::string curve = scratch("lv2-low.csv"), preset = scratch("lv2.fxp");
    std::ofstream(curve) << "0,5\n";
    // The preset's content is arbitrary; the case expects the refusal message whatever the file
    // holds.
    std::ofstream(preset) << "not read";
    struct Case {
        std::vector<std::string> options;
        std::string mentions;
    };
    const Case cases[] = {
        {{"--set", "level=1.5"}, "'level=1.5' sets 1.5; 'level' takes a value from 0 to 1"},
        {{"--set", "cutoff=10"}, "'cutoff=10' sets 10; 'cutoff' takes a value from 20 to 20000"},
        {{"--set", "Cutoff Frequency=20001"}, "'cutoff' takes a value from 20 to 20000"},
        {{"--set", "cutoff=inf"}, "'cutoff' takes a value from 20 to 20000"},
        {{"--set", "wobble=1"}, "unknown parameter 'wobble'"},
        {{"--set", "3=0.5"}, "parameter index 3 is out of range (the plug-in has 3)"},
        {{"--automate", "cutoff=" + curve}, "line 1: the value 5 lies outside 20 to 20000"},
        {{"--load-fxp", preset}, "LV2 state is not supported"},
        {{"--save-fxp", scratch("lv2-never.fxp")}, "LV2 state is not supported"},
    };
    // All cases share one output path, so the check after each case sees only that case's result.
    const std::string out = scratch("lv2-refused.wav");
    for (const Case& c : cases) {
        const ToolRun run = renderTo(out, bundle("Lv2Probe"), kOneNote, c.options);
        EXPECT_EQ(run.status, 1) << c.mentions;
        EXPECT_EQ(std::count(run.errors.begin(), run.errors.end(), '\n'), 1) << run.errors;
        EXPECT_NE(run.errors.find(c.mentions), std::string::npos) << run.errors;
        EXPECT_FALSE(exists(out)) << c.mentions;
    }
    // --save-fxp must not create its file either.
    EXPECT_FALSE(exists(scratch("lv2-never.fxp")));
}

// The cutoff ramps linearly from 20 at 0 s to 20000 at 0.05 s, then stays at 20000. Every run must
// carry exactly the value the ramp has at its start frame. Frame 1024 is about 0.02322 s, which
// gives about 9299. Requiring more than 70 runs over 3001 frames means the ramp was followed in
// short runs rather than whole blocks.
TEST(RenderToolLv2, AutomationDrivesAControlInItsOwnRange) {
    const std::string curve = scratch("lv2-sweep.csv");
    std::ofstream(curve) << "0,20\n0.05,20000\n";
    const std::vector<lv2probe::Run> runs = renderProbe("lv2-sweep", kOneNote, {"--automate", "cutoff=" + curve});
    ASSERT_GT(runs.size(), 70u);
    for (const lv2probe::Run& run : runs) {
        const double t = run.start / 44100.0;
        // The expected value is computed in double and then rounded to float, and the comparison
        // is exact.
        EXPECT_EQ(run.cutoff, t < 0.05 ? static_cast<float>(20.0 + t / 0.05 * (20000.0 - 20.0)) : 20000.0f)
            << "run at frame " << run.start;
    }
}

// Where the song stands at a time: quarters, tempo in quarters, signature, bar and its start.
struct Expected {
    // Quarters since the start, and tempo in quarters per minute.
    double quarters, tempo;
    int numerator, denominator;
    // Zero-based bar index.
    std::int64_t bar;
    // Position in quarters where the current bar begins.
    double barStart;
};

// 120 BPM in 4/4; at quarter 4 (2 s) 80 BPM; at quarter 8 (5 s) 6/8; at
// quarter 11 (7.25 s) 240 BPM; the note ends at quarter 16 (8.5 s).
Expected expectedAt(double t) {
    // Piecewise position: 2 quarters a second up to 2 s, then 80/60 a second from quarter 4, then
    // 4 a second from quarter 11. At t = 6 this gives 4 + 4 × 80/60 ≈ 9.33 quarters.
    const double quarters = t < 2.0 ? 2.0 * t : t < 7.25 ? 4.0 + (t - 2.0) * 80.0 / 60.0 : 11.0 + (t - 7.25) * 4.0;
    const double tempo = t < 2.0 ? 120.0 : t < 7.25 ? 80.0 : 240.0;
    // Bars of 4 quarters until quarter 8. After that, a 6/8 bar is 3 quarters, counted from bar 2
    // at quarter 8. Quarter 9.33 gives floor(1.33 / 3) = 0, so bar 2 starting at quarter 8.
    if (quarters < 8.0)
        return {quarters, tempo, 4, 4, static_cast<std::int64_t>(quarters / 4.0), 4.0 * std::floor(quarters / 4.0)};
    const double bars = std::floor((quarters - 8.0) / 3.0);
    return {quarters, tempo, 6, 8, 2 + static_cast<std::int64_t>(bars), 8.0 + 3.0 * bars};
}

// At 480 ticks a quarter, 1920 ticks is 4 quarters and 1440 is 3, which puts the changes at
// quarters 4, 8 and 11. The note lasts 7680 ticks, which is 16 quarters. In each time signature
// event the numerator is followed by the denominator as a power of two (2 is 4, 3 is 8), then the
// standard 24 clocks per click and 8 thirty-seconds per quarter.
Bytes songWithTempoAndSignatureChanges() {
    const auto signature = [](std::uint32_t delta, unsigned char numerator, unsigned char power) {
        return varLen(delta) + Bytes{0xFF, 0x58, 0x04, numerator, power, 0x18, 0x08};
    };
    const Bytes conductor =
        signature(0, 4, 2) + tempo(0, 500000) + tempo(1920, 750000) + signature(1920, 6, 3) + tempo(1440, 250000);
    const Bytes notes = Bytes{0x00, 0x90, 0x3C, 0x64} + varLen(7680) + Bytes{0x80, 0x3C, 0x00};
    // Format 1 with two tracks: the conductor track, then the note.
    return header(1, 2, 480) + track(conductor) + track(notes);
}

TEST(RenderToolLv2, TheTimePositionComesFirstAndWhenTempoOrSignatureChanges) {
    const std::vector<lv2probe::Run> runs = renderProbe("lv2-time", songWithTempoAndSignatureChanges());
    // 8.5 s at 44100 Hz in 512-frame blocks is about 732 blocks, so at least one less than that
    // number of runs is required.
    ASSERT_GE(runs.size(), 8.5 * 44100 / 512 - 1);
    std::vector<std::int64_t> sentAt;
    for (const lv2probe::Run& run : runs) {
        // Only runs that received a time position are checked, and their starts are collected.
        if (run.positions == 0) continue;
        SCOPED_TRACE("run at frame " + std::to_string(run.start));
        sentAt.push_back(run.start);
        const Expected expected = expectedAt(run.start / 44100.0);
        // LV2 counts beats in the signature's denominator. In 6/8 a quarter is two beats, so 240
        // quarters a minute is sent as 480 beats per minute.
        const double beatsPerQuarter = expected.denominator / 4.0;
        EXPECT_EQ(run.positions, 1);
        // The position is delivered at the run's first frame.
        EXPECT_EQ(run.positionFrame, 0);
        EXPECT_EQ(run.frame, run.start);
        EXPECT_EQ(run.speed, 1.0f);
        EXPECT_EQ(run.beatsPerMinute, static_cast<float>(expected.tempo * beatsPerQuarter));
        EXPECT_EQ(run.beatUnit, expected.denominator);
        EXPECT_EQ(run.beatsPerBar, static_cast<float>(expected.numerator));
        EXPECT_EQ(run.bar, expected.bar);
        EXPECT_NEAR(run.barBeat, (expected.quarters - expected.barStart) * beatsPerQuarter, 1e-5);
        EXPECT_NEAR(run.beat, expected.quarters * beatsPerQuarter, 1e-9);
    }
    // The first block, then the first blocks at or after 2 s, 5 s and 7.25 s.
    EXPECT_EQ(sentAt, (std::vector<std::int64_t>{0, 173 * 512, 431 * 512, 625 * 512}));
}

// A 0.05 s preroll runs stopped and is not written. The first written run must report that earlier
// runs happened, receive a fresh position with speed 1, and be followed by a run with no position.
TEST(RenderToolLv2, ThePlayingSongIsSentAnewAfterAStoppedPreroll) {
    const std::vector<lv2probe::Run> runs = renderProbe("lv2-preroll", kOneNote, {"--preroll", "0.05"});
    ASSERT_GE(runs.size(), 2u);
    EXPECT_GT(runs[0].earlierRuns, 0) << "the preroll's runs are not written";
    EXPECT_EQ(runs[0].positions, 1);
    EXPECT_EQ(runs[0].speed, 1.0f);
    EXPECT_EQ(runs[1].positions, 0);
}

// At 48000 Hz with 256-frame blocks, every run must report all ports connected, silent inputs and
// the host's options: rate 48000, minimum block 1, and maximum and nominal block 256.
TEST(RenderToolLv2, EveryPortIsConnectedAndTheOptionsTellRateAndBlockLengths) {
    const std::vector<lv2probe::Run> runs = renderProbe("lv2-ports", kOneNote, {"--rate", "48000", "--block", "256"});
    ASSERT_FALSE(runs.empty());
    for (const lv2probe::Run& run : runs) {
        SCOPED_TRACE("run at frame " + std::to_string(run.start));
        EXPECT_TRUE(run.connected);
        EXPECT_TRUE(run.silent) << "inputs are fed silence";
        EXPECT_EQ(run.sampleRate, 48000.0);
        EXPECT_EQ(run.minBlock, 1);
        EXPECT_EQ(run.maxBlock, 256);
        EXPECT_EQ(run.nominalBlock, 256);
        EXPECT_EQ(run.room, 200000 - 8) << "the output sequence's minimum size, less its header";
    }
}

// A folder, the same folder with a trailing slash, and the URI found through the LV2 path must
// give byte-identical files.
TEST(RenderToolLv2, ABundleGivenByFolderOrByUriRendersTheSame) {
    const std::string byFolder = scratch("lv2-folder.wav"), bySlash = scratch("lv2-slash.wav"),
                      byUri = scratch("lv2-uri.wav");
    ASSERT_EQ(renderTo(byFolder, bundle("Lv2Probe"), kOneNote).status, 0);
    ASSERT_EQ(renderTo(bySlash, bundle("Lv2Probe") + "/", kOneNote).status, 0);
    const ToolRun uri = renderTo(byUri, "urn:quorvel:test:probe", kOneNote, {}, onLv2Path());
    ASSERT_EQ(uri.status, 0) << uri.errors;
    EXPECT_FALSE(lv2probe::readRuns(byFolder).empty());
    EXPECT_EQ(readText(bySlash), readText(byFolder));
    EXPECT_EQ(readText(byUri), readText(byFolder));
}

// The one-output plug-in is heard as 0.125 on both channels with no message. The four-output
// plug-in warns, and its first two outputs give 0.125 and 0.25. Both renders last 3001 frames.
TEST(RenderToolLv2, OneOutputIsHeardOnBothChannelsAndOnlyTheFirstTwoOfFour) {
    const std::string one = scratch("lv2-one.wav"), four = scratch("lv2-four.wav");
    const ToolRun oneRun = renderTo(one, "urn:quorvel:test:one-output", kOneNote, {}, onLv2Path());
    const ToolRun fourRun = renderTo(four, "urn:quorvel:test:four-outputs", kOneNote, {}, onLv2Path());
    ASSERT_EQ(oneRun.status, 0) << oneRun.errors;
    ASSERT_EQ(fourRun.status, 0) << fourRun.errors;
    // Copying a single output to both channels produces no warning, so stderr stays empty.
    EXPECT_EQ(oneRun.errors, "");
    EXPECT_NE(fourRun.errors.find("warning: 'urn:quorvel:test:four-outputs' has 4 audio outputs; only the first two"),
              std::string::npos)
        << fourRun.errors;
    const testhost::Rendered mono = readWav(one), first = readWav(four);
    ASSERT_EQ(mono.left.size(), 3001u);
    ASSERT_EQ(first.left.size(), 3001u);
    for (std::size_t i = 0; i < mono.left.size(); ++i) {
        ASSERT_EQ(mono.left[i], 0.125f) << i;
        ASSERT_EQ(mono.right[i], 0.125f) << i;
        ASSERT_EQ(first.left[i], 0.125f) << i;
        ASSERT_EQ(first.right[i], 0.25f) << i;
    }
}

// The job a note starts is done off the render's thread, and its answer is
// heard from the next block on, every time.
TEST(RenderToolLv2, AWorkersAnswerArrivesBeforeTheNextBlock) {
    // With 512-frame blocks the first block is silent. From the second block on, every sample
    // equals 60/256 on both channels.
    const std::string out = scratch("lv2-worker.wav");
    const ToolRun run = renderTo(out, bundle("Lv2UsesWorker"), kOneNote, {"--block", "512"});
    ASSERT_EQ(run.status, 0) << run.errors;
    const testhost::Rendered sound = readWav(out);
    ASSERT_EQ(sound.left.size(), 3001u);
    for (std::size_t i = 0; i < sound.left.size(); ++i) {
        ASSERT_EQ(sound.left[i], i < 512 ? 0.0f : 60.0f / 256.0f) << i;
        ASSERT_EQ(sound.right[i], sound.left[i]) << i;
    }
}

// A plain render with cutoff set to 300 is the reference. The batch renders the same song twice
// into --out-dir: once by folder with the symbol, once by URI with the control's name. Both
// outputs must equal the reference byte for byte. Neither path passes --bits, so both use the same
// default format.
TEST(RenderToolLv2, ABatchRendersLv2JobsByFolderAndByUriAsSingleRendersDo) {
    const std::string single = scratch("lv2-batch-single.wav"), outDir = scratch("lv2-batch");
    const std::string midi = scratch("lv2-batch.mid");
    writeFile(midi, kOneNote);
    const ToolRun alone =
        runTool({bundle("Lv2Probe"), midi, "-o", single, "--set", "cutoff=300", "--tail", "0", "--no-picture"});
    ASSERT_EQ(alone.status, 0) << alone.errors;
    std::filesystem::create_directories(outDir);
    const std::string jobs = scratch("lv2-jobs.jsonl");
    std::ofstream(jobs) << nlohmann::json{{"plugin", bundle("Lv2Probe")},
                                          {"midi", midi},
                                          {"output", "folder.wav"},
                                          {"set", {{"cutoff", 300}}},
                                          {"tail", 0}}
                               .dump()
                        << "\n"
                        << nlohmann::json{{"plugin", "urn:quorvel:test:probe"},
                                          {"midi", midi},
                                          {"output", "uri.wav"},
                                          {"set", {{"Cutoff Frequency", 300}}},
                                          {"tail", 0}}
                               .dump()
                        << "\n";
    // LV2_PATH lets the batch resolve the URI job; the outputs' relative names are placed under
    // --out-dir.
    const ToolRun batch = runTool({"batch", jobs, "--out-dir", outDir, "-j", "2"}, onLv2Path());
    ASSERT_EQ(batch.status, 0) << batch.errors << batch.output;
    EXPECT_EQ(readText(outDir + "/folder.wav"), readText(single));
    EXPECT_EQ(readText(outDir + "/uri.wav"), readText(single));
}

// Each case must end with status 1 and exactly one error line that begins with "quorvel-render: ".
// It must also leave no output, not even for plug-ins that crash or exit during the render.
TEST(RenderToolLv2, APluginThatCannotBeHostedGivesOneLineAndNoOutput) {
    struct Case {
        std::string plugin;
        std::string mentions;
    };
    // The empty folder lacks manifest.ttl. The folder whose name holds a newline contains a full
    // copy of the probe, so only its name is at fault.
    const std::string empty = scratch("Empty.lv2"), newline = scratch("Lv2Probe.lv2\nLv2Crashing.lv2");
    std::filesystem::create_directories(empty);
    std::filesystem::copy(bundle("Lv2Probe"), newline, std::filesystem::copy_options::recursive);
    const Case cases[] = {
        {scratch("Absent.lv2"), "cannot read LV2 bundle '" + scratch("Absent.lv2") + "'"},
        {empty, "'" + empty + "' is not an LV2 bundle: a folder holding manifest.ttl"},
        {"urn:quorvel:test:absent", "no LV2 plug-in has the URI 'urn:quorvel:test:absent' on the LV2 path (LV2_PATH="},
        {bundle("Lv2Effects"),
         "holds 2 plug-ins and no instrument; give one by its URI: "
         "urn:quorvel:test:filter-a, urn:quorvel:test:filter-b"},
        {bundle("Lv2Outputs"), "holds 2 plug-ins and more than one instrument; give one by its URI: "},
        {bundle("Lv2NeedsMore"),
         "needs the LV2 feature http://lv2plug.in/ns/ext/instance-access, which quorvel-render does not provide"},
        {"urn:quorvel:test:effect", "'urn:quorvel:test:effect' is an effect, not an instrument"},
        {bundle("Lv2CrashingOnLoad"), "plug-in '" + bundle("Lv2CrashingOnLoad") + "' crashed while loading"},
        {bundle("Lv2Crashing"),
         "the plug-in '" + bundle("Lv2Crashing") + "' crashed while rendering; the partial output is removed"},
        {bundle("Lv2ExitsOnLoad"), "the plug-in ended the process (exit status 0) before the render finished"},
        {bundle("Lv2HugeBuffer"),
         "ports ask for more than 256 MiB of buffers (port 'events' alone asks for "
         "2147483647 bytes, its rsz:minimumSize); more is refused"},
        {newline, "holds a control character"},
    };
    const std::string out = scratch("lv2-never.wav");
    for (const Case& c : cases) {
        const ToolRun run = renderTo(out, c.plugin, kOneNote, {}, onLv2Path());
        EXPECT_EQ(run.status, 1) << c.plugin;
        EXPECT_EQ(run.errors.rfind("quorvel-render: ", 0), 0u) << run.errors;
        EXPECT_EQ(std::count(run.errors.begin(), run.errors.end(), '\n'), 1) << run.errors;
        EXPECT_NE(run.errors.find(c.mentions), std::string::npos) << run.errors;
        EXPECT_FALSE(exists(out)) << c.plugin;
    }
    // No partial file named after the output is left behind by any case.
    EXPECT_TRUE(scratchFilesWith("lv2-never.wav.part").empty());
}

// --info needs only the plug-in. Each expected line is searched for as a substring, and the rows
// show the index, symbol, name, default and range of each control.
TEST(RenderToolLv2, InfoListsControlsWithSymbolNameValueAndRange) {
    const ToolRun run = runTool({bundle("Lv2Probe"), "--info"});
    ASSERT_EQ(run.status, 0) << run.errors;
    for (const char* line : {"Plug-in:    Quorvel LV2 Probe\n", "URI:        urn:quorvel:test:probe\n",
                             "Format:     LV2, instrument\n", "Inputs:     1, outputs: 2\nParameters: 3\n",
                             "    0  level            Level                    0.5  (0 to 1)\n",
                             "    1  cutoff           Cutoff Frequency         1000  (20 to 20000)\n",
                             "    2  tone             level                    0.25  (0 to 1)\n"})
        EXPECT_NE(run.output.find(line), std::string::npos) << line << "in:\n" << run.output;
}

// This uses a bundle installed on the system and is skipped when it is absent. The song must
// produce a peak above 0.01 with identical channels, and volume 101 must be refused against the
// control's 0-to-100 range.
TEST(RenderToolLv2, PlaysSynthesizersFromAnotherMaker) {
    const std::string kars = "/usr/lib/lv2/Kars.lv2";
    if (!exists(kars))
        GTEST_SKIP() << kars << " is missing (the dpf-plugins-lv2 package; scripts/setup.sh installs it)";
    const std::string midi = std::string(QUORVEL_DEMO_DIR) + "/bassline.mid";
    // Kars by its folder; its one output is heard on both channels.
    const std::string karsWav = scratch("kars.wav");
    const ToolRun karsRun = runTool({kars, midi, "-o", karsWav, "--tail", "1", "--set", "volume=50", "--no-picture"});
    ASSERT_EQ(karsRun.status, 0) << karsRun.errors;
    const testhost::Rendered sound = readWav(karsWav);
    float peak = 0.0f;
    for (std::size_t i = 0; i < sound.left.size(); ++i) {
        peak = std::max(peak, std::fabs(sound.left[i]));
        ASSERT_EQ(sound.left[i], sound.right[i]) << i;
    }
    EXPECT_GT(peak, 0.01f);
    // Run again with volume=101, expecting the out-of-range refusal.
    const ToolRun outOfRange = runTool({kars, midi, "-o", karsWav, "--set", "volume=101"});
    EXPECT_EQ(outOfRange.status, 1);
    EXPECT_NE(outOfRange.errors.find("'volume' takes a value from 0 to 100"), std::string::npos) << outOfRange.errors;
}

}  // namespace
