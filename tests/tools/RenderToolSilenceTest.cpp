// A render that comes out silent fails unless asked for, and a plug-in gets
// its idle calls and the preroll before the song starts.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>

#include "MidiBytes.h"
#include "ProbeRecord.h"
#include "ToolHarness.h"
#include "support/RecordingHost.h"
#include "vst2/PluginLibrary.h"

using namespace toolharness;
using namespace midibytes;

namespace {

// Notes below MIDI note 12 are ignored by the instruments: a song they play as silence.
const Bytes kInaudible = Bytes{0x00, 0x90, 0x05, 0x64} + varLen(960) + Bytes{0x80, 0x05, 0x00};

TEST(RenderToolSilence, ASilentRenderFailsWithOneLineAndNoFileUnlessAllowed) {
    const std::string midi = scratch("inaudible.mid"), wav = scratch("inaudible.wav");
    writeFile(midi, song(kInaudible));
    const ToolRun refused = runTool({testhost::pluginFile("QuorvelMono"), midi, "-o", wav});
    EXPECT_EQ(refused.status, 1);
    EXPECT_EQ(std::count(refused.errors.begin(), refused.errors.end(), '\n'), 1) << refused.errors;
    for (const char* words : {"silent", "-90 dBFS", "--preroll", "--allow-silence"})
        EXPECT_NE(refused.errors.find(words), std::string::npos) << words << " in " << refused.errors;
    EXPECT_FALSE(exists(wav));
    EXPECT_FALSE(exists(scratch("inaudible.png")));
    EXPECT_TRUE(scratchFilesWith("inaudible.wav.part").empty());

    const ToolRun allowed = runTool({testhost::pluginFile("QuorvelMono"), midi, "-o", wav, "--allow-silence"});
    EXPECT_EQ(allowed.status, 0) << allowed.errors;
    EXPECT_TRUE(exists(wav));
}

TEST(RenderToolSilence, IdleCallsAndThePrerollComeBeforeTheSongWithTheTransportStopped) {
    const std::string midi = scratch("probe-preroll.mid");
    writeFile(midi, song(Bytes{0x00, 0x90, 0x3C, 0x64} + varLen(960) + Bytes{0x80, 0x3C, 0x00}));
    struct Case {
        const char* preroll;
        int callsBefore;  // 512-frame blocks that hold the preroll at 44100 Hz
    };
    for (const Case c : {Case{"0", 0}, Case{"0.1", 9}, Case{"1", 87}}) {
        const std::string wav = scratch(std::string("probe-preroll-") + c.preroll + ".wav");
        const ToolRun run = runTool({vst2::besideExecutable("TransportProbe.so"), midi, "-o", wav, "--bits", "32f",
                                     "--tail", "0", "--no-picture", "--preroll", c.preroll});
        ASSERT_EQ(run.status, 0) << run.errors;
        const std::vector<probe::Call> calls = probe::readCalls(wav);
        ASSERT_FALSE(calls.empty()) << c.preroll;
        EXPECT_EQ(calls.front().earlierCalls, c.callsBefore) << c.preroll;
        EXPECT_EQ(calls.front().idleCalls, 1) << c.preroll;
        EXPECT_EQ(calls.front().samplePos, 0.0) << c.preroll;
        EXPECT_EQ(calls.front().flags & 3, 3) << c.preroll << ": playing, and just started";
        EXPECT_EQ(readWav(wav).left.size(), 44101u) << c.preroll << ": the preroll is not written";
    }
}

}  // namespace
