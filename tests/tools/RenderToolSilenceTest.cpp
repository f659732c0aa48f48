// A render that comes out silent fails unless asked for, whatever the gain; a
// plug-in gets its idle calls and the preroll before the song starts; a render
// ends on silence as the plug-in gave it, or fades out at its tail limit.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <string>
#include <vector>

#include "MidiBytes.h"
#include "ProbeRecord.h"
#include "ToolHarness.h"
#include "support/RecordingHost.h"
#include "hosting/vst2/PluginLibrary.h"

using namespace toolharness;
using namespace midibytes;

namespace {

// Notes below MIDI note 12 are ignored by the instruments: a song they play as silence.
const Bytes kInaudible = Bytes{0x00, 0x90, 0x05, 0x64} + varLen(960) + Bytes{0x80, 0x05, 0x00};

TEST(RenderToolSilence, ASilentRenderFailsWithOneLineAndNoFileUnlessAllowed) {
    const std::string midi = scratch("inaudible.mid"), wav = scratch("inaudible.wav");
    // The song holds only the ignored low note, so the plug-in's output stays silent.
    writeFile(midi, song(kInaudible));
    const ToolRun refused = runTool({testhost::pluginFile("QuorvelMono"), midi, "-o", wav});
    EXPECT_EQ(refused.status, 1);
    // The refusal is one line naming the problem, the threshold and both options that could help.
    EXPECT_EQ(std::count(refused.errors.begin(), refused.errors.end(), '\n'), 1) << refused.errors;
    for (const char* words : {"silent", "-90 dBFS", "--preroll", "--allow-silence"})
        EXPECT_NE(refused.errors.find(words), std::string::npos) << words << " in " << refused.errors;
    // No audio, no picture and no partial file may stay after the refusal.
    EXPECT_FALSE(exists(wav));
    EXPECT_FALSE(exists(scratch("inaudible.png")));
    EXPECT_TRUE(scratchFilesWith("inaudible.wav.part").empty());

    // The same input with --allow-silence succeeds and writes the file.
    const ToolRun allowed = runTool({testhost::pluginFile("QuorvelMono"), midi, "-o", wav, "--allow-silence"});
    EXPECT_EQ(allowed.status, 0) << allowed.errors;
    EXPECT_TRUE(exists(wav));
}

TEST(RenderToolSilence, IdleCallsAndThePrerollComeBeforeTheSongWithTheTransportStopped) {
    const std::string midi = scratch("probe-preroll.mid");
    writeFile(midi, song(Bytes{0x00, 0x90, 0x3C, 0x64} + varLen(960) + Bytes{0x80, 0x3C, 0x00}));
    // callsBefore counts the blocks spent on preroll, a partial last block counting whole: 0.1 s
    // is 4410 frames and 4410 / 512 ≈ 8.6, so 9 blocks; 1 s is 44100 frames, ≈ 86.1, so 87.
    struct Case {
        const char* preroll;
        int callsBefore;  // 512-frame blocks that hold the preroll at 44100 Hz
    };
    for (const Case c : {Case{"0", 0}, Case{"0.1", 9}, Case{"1", 87}}) {
        const std::string wav = scratch(std::string("probe-preroll-") + c.preroll + ".wav");
        const ToolRun run = runTool({vst2::besideExecutable("TransportProbe.so"), midi, "-o", wav, "--bits", "32f",
                                     "--tail", "0", "--no-picture", "--preroll", c.preroll});
        ASSERT_EQ(run.status, 0) << run.errors;
        // Reads the probe's record of the processing calls it received during this render.
        const std::vector<probe::Call> calls = probe::readCalls(wav);
        ASSERT_FALSE(calls.empty()) << c.preroll;
        // The song's first call must come after exactly the preroll blocks and after one idle
        // call.
        EXPECT_EQ(calls.front().earlierCalls, c.callsBefore) << c.preroll;
        EXPECT_EQ(calls.front().idleCalls, 1) << c.preroll;
        EXPECT_EQ(calls.front().samplePos, 0.0) << c.preroll;
        // Sample position 0 with the playing and just-started bits set marks the song's start; the
        // preroll blocks before it are the ones with the transport stopped.
        EXPECT_EQ(calls.front().flags & 3, 3) << c.preroll << ": playing, and just started";
        // The file holds 44101 frames whatever the preroll, the same song length as in the fade
        // test, since --tail 0 adds nothing.
        EXPECT_EQ(readWav(wav).left.size(), 44101u) << c.preroll << ": the preroll is not written";
    }
}

TEST(RenderToolSilence, SilenceIsJudgedOnThePluginsOwnLevelWhateverTheGain) {
    const std::string mono = testhost::pluginFile("QuorvelMono");
    const std::string inaudible = scratch("gain-inaudible.mid"), audible = scratch("gain-audible.mid");
    writeFile(inaudible, song(kInaudible));
    writeFile(audible, song(Bytes{0x00, 0x90, 0x3C, 0x64} + varLen(960) + Bytes{0x80, 0x3C, 0x00}));
    struct Case {
        std::string midi;
        std::vector<std::string> options;
        int status;
    };
    // Silence is judged before gain and normalising: an inaudible song raised by 48 dB or
    // normalised to 0 still fails, while an audible one lowered by 96 dB passes.
    const Case cases[] = {
        {inaudible, {"--gain", "48"}, 1},
        {inaudible, {"--normalize", "0"}, 1},
        {audible, {"--gain", "-96"}, 0},  // written far below -90 dBFS, but the plug-in sounded
        {inaudible, {"--normalize", "0", "--allow-silence"}, 0},
    };
    for (const Case& c : cases) {
        const std::string wav = scratch("gain-silence.wav");
        std::vector<std::string> arguments{mono, c.midi, "-o", wav, "--no-picture", "--bits", "32f"};
        arguments.insert(arguments.end(), c.options.begin(), c.options.end());
        const ToolRun run = runTool(arguments);
        // options[0] and options[1] label each case, and every case has at least two options.
        EXPECT_EQ(run.status, c.status) << c.options[0] << " " << c.options[1] << ": " << run.errors;
        // The file exists exactly when the run succeeded.
        EXPECT_EQ(exists(wav), c.status == 0) << c.options[0] << " " << c.options[1];
        EXPECT_TRUE(scratchFilesWith("gain-silence.wav.part").empty()) << c.options[0] << " " << c.options[1];
        // Every case writes the same name, so the file is removed before the next case.
        std::remove(wav.c_str());
    }
}

// The test effect gives 0.5 in every sample, never silent: each render runs into its tail limit.
TEST(RenderToolSilence, ARenderStillSoundingAtItsTailLimitFadesOutWithinTheTail) {
    const std::string midi = scratch("fade-song.mid");
    writeFile(midi, song(Bytes{0x00, 0x90, 0x3C, 0x64} + varLen(960) + Bytes{0x80, 0x3C, 0x00}));
    const std::size_t songFrames = 44101;  // up to the note-off, one second in
    struct Case {
        const char* tail;
        std::size_t tailFrames, fadeFrames;
    };
    // A 1 s tail adds 44100 frames and fades over the last 2205 (50 ms); a 0.01 s tail adds 441
    // frames, all of them faded; a zero tail adds nothing and reports no fade.
    for (const Case c : {Case{"1", 44100, 2205}, Case{"0.01", 441, 441}, Case{"0", 0, 0}}) {
        const std::string wav = scratch(std::string("fade-") + c.tail + ".wav");
        const ToolRun run = runTool({vst2::besideExecutable("TestEffect.so"), midi, "-o", wav, "--allow-effect",
                                     "--bits", "32f", "--no-picture", "--tail", c.tail});
        ASSERT_EQ(run.status, 0) << c.tail << ": " << run.errors;
        // The "faded at the tail limit" note must appear exactly when a fade is expected.
        EXPECT_EQ(run.output.find("faded at the tail limit") != std::string::npos, c.fadeFrames > 0) << run.output;
        const testhost::Rendered rendered = readWav(wav);
        ASSERT_EQ(rendered.left.size(), songFrames + c.tailFrames) << c.tail;
        const std::size_t fadeStart = rendered.left.size() - c.fadeFrames;
        // Every sample before the fade must still be the effect's 0.5.
        EXPECT_EQ(std::count(rendered.left.begin(), rendered.left.begin() + fadeStart, 0.5f), fadeStart) << c.tail;
        if (c.fadeFrames == 0) continue;
        // The last sample is exactly 0, and both channels carry the same fade.
        EXPECT_EQ(rendered.left.back(), 0.0f) << c.tail;
        EXPECT_EQ(rendered.right, rendered.left) << c.tail;
        // A straight line down: equal steps from just below 0.5.
        const float step = 0.5f / static_cast<float>(c.fadeFrames);
        // For 441 fade frames the step is 0.5 / 441 ≈ 0.001134, so the first faded sample is about
        // 0.498866 and the 441st reaches 0.
        EXPECT_NEAR(rendered.left[fadeStart], 0.5f - step, 1e-6f) << c.tail;
        // Each neighbouring pair must differ by the same step within 1e-6, which rules out a
        // curved fade.
        for (std::size_t i = fadeStart + 1; i < rendered.left.size(); ++i)
            ASSERT_NEAR(rendered.left[i - 1] - rendered.left[i], step, 1e-6f) << c.tail << ", frame " << i;
    }
}

TEST(RenderToolSilence, ARenderThatEndsOnSilenceIsWrittenAsThePluginGaveIt) {
    const std::string mono = testhost::pluginFile("QuorvelMono");
    const std::string released = scratch("released.mid"), held = scratch("held.mid");
    writeFile(released, song(Bytes{0x00, 0x90, 0x3C, 0x64} + varLen(960) + Bytes{0x80, 0x3C, 0x00}));
    // The song ends on a second note-on and has no note-off anywhere, so sound continues past any
    // tail limit.
    writeFile(held, song(Bytes{0x00, 0x90, 0x3C, 0x64} + varLen(960) + Bytes{0x90, 0x40, 0x64}));  // no note-off
    // Renders the released song with the given tail, and neither run may report a fade.
    const auto renderReleased = [&](const char* tail) {
        const std::string wav = scratch(std::string("released-") + tail + ".wav");
        const ToolRun run = runTool({mono, released, "-o", wav, "--bits", "32f", "--no-picture", "--tail", tail});
        EXPECT_EQ(run.status, 0) << run.errors;
        EXPECT_EQ(run.output.find("faded"), std::string::npos) << run.output;
        return readWav(wav);
    };
    const testhost::Rendered shortTail = renderReleased("5"), longTail = renderReleased("10");
    // The 5 s render is shorter than the song plus its full tail, so it stopped on silence before
    // reaching the limit.
    EXPECT_LT(shortTail.left.size(), 44101u + 5 * 44100u) << "the release ends in silence before the limit";
    // Equal checksums for the 5 s and 10 s tails show that the limit does not alter a render that
    // ends on its own.
    EXPECT_EQ(testhost::checksum(shortTail), testhost::checksum(longTail));

    // Still sounding at the limit: the same samples up to the fade, then silence at the end.
    const std::string wav = scratch("held.wav");
    const ToolRun faded = runTool({mono, held, "-o", wav, "--bits", "32f", "--no-picture", "--tail", "1"});
    ASSERT_EQ(faded.status, 0) << faded.errors;
    EXPECT_NE(faded.output.find(", faded at the tail limit"), std::string::npos) << faded.output;
    const testhost::Rendered cut = readWav(wav);
    const std::string longer = scratch("held-longer.wav");
    // A render of the held song with a 2 s tail is the unfaded reference for the 1 s one.
    ASSERT_EQ(runTool({mono, held, "-o", longer, "--bits", "32f", "--no-picture", "--tail", "2"}).status, 0);
    const testhost::Rendered sounding = readWav(longer);
    // 44101 song frames plus a 44100-frame tail, with the fade covering the last 2205.
    ASSERT_EQ(cut.left.size(), 44101u + 44100u);
    const std::size_t fadeStart = cut.left.size() - 2205;
    // Before the fade, the cut render matches the reference sample for sample.
    EXPECT_TRUE(std::equal(cut.left.begin(), cut.left.begin() + fadeStart, sounding.left.begin()));
    // At the cut render's last frame the reference is still above 1e-3, so the fade was needed.
    EXPECT_GT(std::fabs(sounding.left[cut.left.size() - 1]), 1e-3f) << "the note still sounds at the limit";
    EXPECT_EQ(cut.left.back(), 0.0f);
    // Within the fade no sample is louder than the same frame of the reference.
    for (std::size_t i = fadeStart; i < cut.left.size(); ++i)
        ASSERT_LE(std::fabs(cut.left[i]), std::fabs(sounding.left[i])) << "frame " << i;
}

}  // namespace
