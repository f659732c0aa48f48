// MIDI files through the whole tool: valid files that the reader used before
// mishandled render like their plain forms, and the length limit holds.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "MidiBytes.h"
#include "ToolHarness.h"
#include "golden/GoldenScripts.h"
#include "support/RecordingHost.h"

using namespace toolharness;
using namespace midibytes;

namespace {

std::vector<float> renderedSamples(const std::string& name, const Bytes& midi) {
    const std::string path = scratch(name + ".mid"), wav = scratch(name + ".wav");
    writeFile(path, midi);
    const ToolRun run = runTool({testhost::pluginFile("QuorvelMono"), path, "-o", wav, "--bits", "32f", "--tail", "0",
                                 "--no-picture"});
    EXPECT_EQ(run.status, 0) << name << ": " << run.errors;
    const testhost::Rendered rendered = readWav(wav);
    std::vector<float> samples = rendered.left;
    samples.insert(samples.end(), rendered.right.begin(), rendered.right.end());
    return samples;
}

TEST(RenderToolMidi, ValidFilesOfEveryShapeRenderLikeThePlainSong) {
    const testhost::Script script = midiOnly(golden::monoScript());
    const Bytes events = scriptEvents(script);
    const Bytes plainHeader = header(1, 1, kScriptTicksPerQuarter);
    // A sysex message sent in packets: F0 begins it, F7 continues and ends it.
    const Bytes packets = {0x00, 0xF0, 0x03, 0x7E, 0x7F, 0x09, 0x00, 0xF7, 0x02, 0x01, 0xF7};
    Bytes manyTracks = header(1, 65535, kScriptTicksPerQuarter) + track(events);
    const Bytes empty = track({});
    for (int i = 1; i < 65535; ++i) manyTracks.insert(manyTracks.end(), empty.begin(), empty.end());
    struct Case {
        const char* name;
        Bytes midi;
    };
    const Case cases[] = {
        {"unknown-chunk-first", plainHeader + chunk("XFIH", Bytes(40, 0x55)) + track(events)},
        {"unknown-chunk-last", plainHeader + track(events) + chunk("XFKD", {1, 2, 3})},
        {"sysex-packets", plainHeader + track(packets + events)},
        {"format-0", header(0, 1, kScriptTicksPerQuarter) + track(events)},
        {"65535-tracks", manyTracks},
    };
    const std::vector<float> plain = renderedSamples("plain", plainHeader + track(events));
    ASSERT_GT(plain.size(), 1000u);
    for (const Case& c : cases) EXPECT_TRUE(renderedSamples(c.name, c.midi) == plain) << c.name;
}

TEST(RenderToolMidi, MaxLengthIsTheLimitOfTheLastNote) {
    // A note at 5 s: 480 ticks per quarter at 120 bpm.
    const std::string midi = scratch("five-seconds.mid");
    writeFile(midi, song(Bytes{0x00, 0x90, 0x3C, 0x64} + varLen(4800) + Bytes{0x80, 0x3C, 0x00}));
    struct Case {
        const char* limit;
        int status;
    };
    for (const Case c : {Case{"4.9", 1}, Case{"5.1", 0}}) {
        const ToolRun run = runTool({testhost::pluginFile("QuorvelMono"), midi, "-o", scratch("five-seconds.wav"),
                                     "--tail", "0", "--no-picture", "--max-length", c.limit});
        EXPECT_EQ(run.status, c.status) << c.limit << ": " << run.errors;
    }
}

}  // namespace
