// --automate: a parameter follows its curve in seconds or beats, changed at
// block starts and never more often than every 32 frames; bad files are refused.
#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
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

// Four quarters at 120 BPM, then four at 60 BPM: beat 4 falls at 2 s, the song ends at 6 s.
const Bytes kSong =
    tempo(0, 500000) + tempo(1920, 1000000) + Bytes{0x00, 0x90, 0x3C, 0x64} + varLen(1920) + Bytes{0x80, 0x3C, 0x00};

std::vector<probe::Call> renderAutomated(const std::string& name, const std::string& csv) {
    const std::string midi = scratch(name + ".mid"), curve = scratch(name + ".csv"), wav = scratch(name + ".wav");
    writeFile(midi, song(kSong));
    std::ofstream(curve) << csv;
    const ToolRun run = runTool({vst2::besideExecutable("TransportProbe.so"), midi, "-o", wav, "--bits", "32f",
                                 "--tail", "0", "--no-picture", "--automate", "Level=" + curve});
    EXPECT_EQ(run.status, 0) << name << ": " << run.errors;
    return probe::readCalls(wav);
}

// The curve rises linearly from 0 at 0 s to 1 at 1 s, which is frame 44100 at the rate this test
// divides by.
TEST(RenderToolAutomation, ARampInSecondsSplitsBlocksEvery32FramesWhileItMoves) {
    const std::vector<probe::Call> calls = renderAutomated("ramp", "# a fade in\n0, 0\n1.0, 1\n");
    ASSERT_FALSE(calls.empty());
    for (const probe::Call& call : calls) {
        SCOPED_TRACE("call at frame " + std::to_string(call.start));
        const double t = call.start / 44100.0;
        // A call's level is the curve's value at that call's first frame. It is computed here in
        // the same steps so that the float compares exactly.
        EXPECT_EQ(call.level, t < 1.0 ? static_cast<float>(0.0 + t / 1.0 * 1.0) : 1.0f);
        // Calls split the 512-frame blocks but never straddle one: start % 512 plus frames stays
        // within 512.
        EXPECT_LE(call.start % 512 + call.frames, 512) << "a call crosses a block boundary";
        const bool last = &call == &calls.back();  // the song's end cuts it short
        // While the curve moves, every call is 32 frames. The call at 44096, the last multiple of
        // 32 before 44100, still starts inside the ramp. The next call therefore begins at 44128,
        // and since 44128 % 512 = 96, it runs 416 frames to the block's end.
        if (call.start < 44100) {
            EXPECT_EQ(call.frames, 32);
        } else if (call.start >= 44128 && !last) {
            EXPECT_EQ(call.frames, 512 - call.start % 512);
        }
    }
}

TEST(RenderToolAutomation, BeatsFollowTheTempoMapAndTwoPointsAtOneTimeJump) {
    const std::vector<probe::Call> calls = renderAutomated("jump", "beats,value\n4,0.25\n4,0.75\n");
    const auto first = std::find_if(calls.begin(), calls.end(), [](const probe::Call& c) { return c.level == 0.75f; });
    ASSERT_NE(first, calls.end());
    EXPECT_EQ(first->start, 88224) << "the first grid point at or after 2 s";
    EXPECT_TRUE(std::all_of(calls.begin(), first, [](const probe::Call& c) { return c.level == 0.25f; }));
    EXPECT_TRUE(std::all_of(first, calls.end(), [](const probe::Call& c) { return c.level == 0.75f; }));
    // The last call is left out because the song's end cuts it short.
    EXPECT_EQ(std::count_if(calls.begin(), calls.end() - 1, [](const probe::Call& c) { return c.frames != 512; }), 2)
        << "one split at the jump, in two calls";
}

// Every bad curve must stop the tool with status 1 and exactly one error line. That line names the
// fault, and its line in the file where the fault has one, and no output may be written.
TEST(RenderToolAutomation, ABadAutomationIsRefusedWithItsFileAndLine) {
    const std::string midi = scratch("automated.mid"), out = scratch("automated-never.wav");
    writeFile(midi, song(kSong));
    struct Case {
        const char* what;
        std::string csv;
        std::string mentions;
        // Most cases automate Level. The last two instead give a name and an index that
        // TransportProbe does not accept.
        std::string parameter = "Level";
    };
    const Case cases[] = {
        {"a value above 1", "0,0\n1,1.5\n", "line 2: the value 1.5 lies outside 0 to 1"},
        {"a time that goes back", "1,0\n0.5,1\n", "line 2: the time goes back"},
        {"a negative time", "-1,0\n", "line 1: the time -1 lies before the start"},
        {"no comma", "seconds,value\n1 0.5\n", "line 2: '1 0.5' is not time,value"},
        {"a word for a value", "0,loud\n", "line 1: '0,loud' is not two numbers"},
        {"not a number", "0,nan\n", "line 1:"},
        {"no points", "# nothing\nbeats,value\n", "holds no points"},
        {"an unknown parameter", "0,0\n", "unknown parameter 'Wobble'", "Wobble"},
        {"an index out of range", "0,0\n", "out of range", "7"},
    };
    for (const Case& c : cases) {
        const std::string curve = scratch("bad.csv");
        std::ofstream(curve) << c.csv;
        const ToolRun run = runTool(
            {vst2::besideExecutable("TransportProbe.so"), midi, "-o", out, "--automate", c.parameter + "=" + curve});
        EXPECT_EQ(run.status, 1) << c.what;
        EXPECT_EQ(std::count(run.errors.begin(), run.errors.end(), '\n'), 1) << c.what << ": " << run.errors;
        EXPECT_NE(run.errors.find(c.mentions), std::string::npos) << c.what << ": " << run.errors;
        EXPECT_FALSE(exists(out)) << c.what;
    }
    // A curve file that does not exist is refused like a bad one, with a message naming the
    // automation file.
    const ToolRun missing = runTool(
        {vst2::besideExecutable("TransportProbe.so"), midi, "-o", out, "--automate", "Level=" + scratch("absent.csv")});
    EXPECT_EQ(missing.status, 1);
    EXPECT_NE(missing.errors.find("automation file"), std::string::npos) << missing.errors;
}

}  // namespace
