// MIDI files through the whole tool: valid files that the reader used before
// mishandled, and files with deviations common readers take, render like
// their plain forms; the length limit holds; --channels and --tracks choose
// what is played.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "MidiBytes.h"
#include "ToolHarness.h"
#include "golden/GoldenScripts.h"
#include "support/RecordingHost.h"

using namespace toolharness;
using namespace midibytes;

namespace {

// Result of one tool run together with all its samples.
struct Render {
    ToolRun run;
    std::vector<float> samples;  // left, then right
};

// Renders `midi` with the QuorvelMono plug-in and fixed options, then joins the left and right
// channels into one vector. A single == then compares both channels at once.
Render render(const std::string& name, const Bytes& midi, const std::vector<std::string>& options = {}) {
    const std::string path = scratch(name + ".mid"), wav = scratch(name + ".wav");
    writeFile(path, midi);
    std::vector<std::string> arguments = {
        testhost::pluginFile("QuorvelMono"), path, "-o", wav, "--bits", "32f", "--tail", "0", "--no-picture"};
    arguments.insert(arguments.end(), options.begin(), options.end());
    // The status is only an EXPECT, so the output is still read and compared.
    Render done{runTool(arguments), {}};
    EXPECT_EQ(done.run.status, 0) << name << ": " << done.run.errors;
    const testhost::Rendered rendered = readWav(wav);
    done.samples = rendered.left;
    done.samples.insert(done.samples.end(), rendered.right.begin(), rendered.right.end());
    return done;
}

// For cases where only the sound matters.
std::vector<float> renderedSamples(const std::string& name, const Bytes& midi) { return render(name, midi).samples; }

// Each valid variant must sound exactly like the plain single-track song. The variants are: an
// unknown chunk before or after the track, a sysex message split into packets, format 0, and the
// largest track count.
TEST(RenderToolMidi, ValidFilesOfEveryShapeRenderLikeThePlainSong) {
    const testhost::Script script = midiOnly(golden::monoScript());
    const Bytes events = scriptEvents(script);
    const Bytes plainHeader = header(1, 1, kScriptTicksPerQuarter);
    // A sysex message sent in packets: F0 begins it, F7 continues and ends it.
    const Bytes packets = {0x00, 0xF0, 0x03, 0x7E, 0x7F, 0x09, 0x00, 0xF7, 0x02, 0x01, 0xF7};
    // 65535 is the most tracks the header's 16-bit count field can hold.
    Bytes manyTracks = header(1, 65535, kScriptTicksPerQuarter) + track(events);
    const Bytes empty = track({});
    // Starting at 1 appends 65534 empty tracks after the one that carries the events.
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

// Each deviation must render like the plain song and give a single warning line. That line begins
// with the prefix naming the MIDI file and includes the expected detail.
TEST(RenderToolMidi, DeviationsCommonReadersTakeRenderLikeThePlainSongWithOneWarning) {
    const Bytes events = scriptEvents(midiOnly(golden::monoScript()));
    const Bytes plainHeader = header(1, 1, kScriptTicksPerQuarter);
    // An undefined controller, sent twice around a text event.
    const Bytes statusRestated = {0x00, 0xB0, 0x66, 0x00, 0x00, 0xFF, 0x01, 0x00, 0x00, 0xB0, 0x66, 0x00};
    // The second controller has no status byte, relying on running status across the meta event.
    // After the 14-byte header and the 8-byte chunk header, that missing status falls at byte 31,
    // the 0x66.
    const Bytes statusRunning = {0x00, 0xB0, 0x66, 0x00, 0x00, 0xFF, 0x01, 0x00, 0x00, 0x66, 0x00};
    // The reference song also carries the restated controller, so only the deviation under test
    // differs between the two.
    const Bytes body = statusRestated + events + kEndOfTrack;
    // Without kEndOfTrack the warning points at the file's end, byte noEnd.size().
    const Bytes noEnd = plainHeader + chunk("MTrk", statusRestated + events);
    struct Case {
        const char* name;
        Bytes midi;
        std::string warning;
    };
    const Case cases[] = {
        {"running-status-after-meta", plainHeader + track(statusRunning + events),
         "track 1, byte 31: running status continues after a meta event"},
        {"no-end-of-track", noEnd,
         "track 1, byte " + std::to_string(noEnd.size()) + ": the track has no end-of-track event"},
        {"track-past-end", plainHeader + Bytes{'M', 'T', 'r', 'k', 0, 1, 0, 0} + body,
         "track 1, byte 14: the last track's chunk runs past the end of the file"},
        {"bytes-after-tracks", plainHeader + chunk("MTrk", body) + Bytes(3, 0), "after the last track"},
    };
    const std::vector<float> plain = renderedSamples("plain-restated", plainHeader + chunk("MTrk", body));
    ASSERT_GT(plain.size(), 1000u);
    for (const Case& c : cases) {
        const Render lenient = render(c.name, c.midi);
        EXPECT_TRUE(lenient.samples == plain) << c.name;
        const std::string start =
            "quorvel-render: warning: MIDI file '" + scratch(std::string(c.name) + ".mid") + "', ";
        EXPECT_EQ(lenient.run.errors.rfind(start, 0), 0u) << c.name << ": " << lenient.run.errors;
        EXPECT_NE(lenient.run.errors.find(c.warning), std::string::npos) << c.name << ": " << lenient.run.errors;
        EXPECT_EQ(std::count(lenient.run.errors.begin(), lenient.run.errors.end(), '\n'), 1) << lenient.run.errors;
    }
}

// Drums on channel 10 in a track of their own, which also sets the tempo:
// chosen away by channel or by track, the song sounds as it does without them.
TEST(RenderToolMidi, ChannelsAndTracksChooseWhatIsPlayed) {
    // 0x99/0x89 are note on/off on channel 10. Each choice leaves out that channel or that track
    // and must sound exactly like the song without drums.
    const Bytes events = scriptEvents(midiOnly(golden::monoScript()));
    const Bytes drums = tempo(0, 500000) + varLen(2000) + Bytes{0x99, 36, 127} + varLen(15000) + Bytes{0x89, 36, 0};
    const Bytes withDrums = header(1, 2, kScriptTicksPerQuarter) + track(events) + track(drums);
    const std::vector<float> plain =
        renderedSamples("without-drums", header(1, 1, kScriptTicksPerQuarter) + track(events));
    ASSERT_GT(plain.size(), 1000u);
    // If the drums made no difference, the choices below would prove nothing.
    ASSERT_FALSE(renderedSamples("with-drums", withDrums) == plain) << "the drums are not heard";
    const std::vector<std::vector<std::string>> choices = {
        {"--channels", "1-9,11"}, {"--tracks", "1"}, {"--channels", "1-3", "--tracks", "1,2"}};
    for (const std::vector<std::string>& options : choices)
        EXPECT_TRUE(render("drums-left-out", withDrums, options).samples == plain) << options[0] << " " << options[1];
}

// Each bad choice must fail with status 1, a single line that starts with the prefix and the
// quoted message, and no output file.
TEST(RenderToolMidi, RefusesChannelsAndTracksItCannotChoose) {
    const std::string midi = scratch("two-tracks.mid");
    writeFile(midi, header(1, 2, 480) + track({0x00, 0x90, 0x3C, 0x64}) + track({}));
    struct Case {
        std::vector<std::string> options;
        std::string says;
    };
    const Case cases[] = {
        {{"--channels", "0"}, "--channels '0': 0 lies outside 1 to 16 (give numbers from 1 to 16 and ranges"},
        {{"--channels", "1-9;11"}, "--channels '1-9;11': '9;11' is not a number"},
        {{"--tracks", "2-1"}, "--tracks '2-1': the range 2-1 runs backwards"},
        {{"--tracks", "3"}, "--tracks: MIDI file '" + midi + "' has no track 3, only 1 to 2 (see --info FILE.mid)"},
    };
    for (const Case& c : cases) {
        std::vector<std::string> arguments = {testhost::pluginFile("QuorvelMono"), midi, "-o", scratch("refused.wav")};
        arguments.insert(arguments.end(), c.options.begin(), c.options.end());
        const ToolRun run = runTool(arguments);
        EXPECT_EQ(run.status, 1) << c.says;
        EXPECT_EQ(run.errors.rfind("quorvel-render: " + c.says, 0), 0u) << run.errors;
        EXPECT_EQ(std::count(run.errors.begin(), run.errors.end(), '\n'), 1) << run.errors;
        EXPECT_FALSE(exists(scratch("refused.wav")));
    }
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
