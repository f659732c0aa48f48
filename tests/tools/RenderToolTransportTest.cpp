// The song's time as a plug-in hears it: tempo changes and time signatures of
// the file reach it every block, --tempo times a file that sets none, sysex
// arrives whole, and --info describes a MIDI file.
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "MidiBytes.h"
#include "ProbeRecord.h"
#include "ToolHarness.h"
#include "hosting/vst2/PluginLibrary.h"

using namespace toolharness;
using namespace midibytes;

namespace {

// Bits of the flags word each block reports; kPlayingFlags is the exact combination every playing
// block must carry.
constexpr int kPlaying = 2, kPpqValid = 1 << 9, kTempoValid = 1 << 10, kBarsValid = 1 << 11, kSignatureValid = 1 << 13;
constexpr int kPlayingFlags = kPlaying | kPpqValid | kTempoValid | kBarsValid | kSignatureValid;

// A time-signature meta event (FF 58 with four data bytes) after the given delta; the denominator
// is a power of two, so 2 means quarter notes.
Bytes signature(std::uint32_t delta, unsigned char numerator, unsigned char denominatorPower) {
    return varLen(delta) + Bytes{0xFF, 0x58, 0x04, numerator, denominatorPower, 0x18, 0x08};
}

std::string probe() { return vst2::besideExecutable("TransportProbe.so"); }

// Renders the file through the probe plug-in as 32-bit float, with no tail and no picture, then
// reads back the calls the probe recorded into the output WAV. Extra options go after the fixed
// ones. A non-zero exit fails the test, but whatever was read is still returned.
std::vector<probe::Call> renderProbe(const std::string& name, const Bytes& midi,
                                     const std::vector<std::string>& extra = {}) {
    const std::string path = scratch(name + ".mid"), wav = scratch(name + ".wav");
    writeFile(path, midi);
    std::vector<std::string> arguments{probe(), path, "-o", wav, "--bits", "32f", "--tail", "0", "--no-picture"};
    arguments.insert(arguments.end(), extra.begin(), extra.end());
    const ToolRun run = runTool(arguments);
    EXPECT_EQ(run.status, 0) << name << ": " << run.errors;
    return probe::readCalls(wav);
}

// 480 ticks per quarter. 120 BPM in 4/4; at quarter 4 (2 s) 80 BPM; at
// quarter 8, 3/4; at quarter 11 (7.25 s) 240 BPM; the last note ends at
// quarter 16 (8.5 s). A sysex message in two packets at quarter 2 (1 s).
Bytes songWithTwoTempoChanges() {
    const Bytes conductor =
        signature(0, 4, 2) + tempo(0, 500000) + tempo(1920, 750000) + signature(1920, 3, 2) + tempo(1440, 250000);
    // The sysex goes out as an F0 packet of two bytes with no closing F7, then an F7 continuation
    // packet of two bytes that ends in F7. The note off lands at 960 + 6720 = 7680 ticks, quarter
    // 16.
    const Bytes notes = Bytes{0x00, 0x90, 0x3C, 0x64} + varLen(960) + Bytes{0xF0, 0x02, 0x43, 0x10} +
                        Bytes{0x00, 0xF7, 0x02, 0x4C, 0xF7} + varLen(6720) + Bytes{0x80, 0x3C, 0x00};
    return header(1, 2, 480) + track(conductor) + track(notes);
}

TEST(RenderToolTransport, EveryBlockHearsTheTempoMapAndTimeSignaturesOfTheFile) {
    const std::vector<probe::Call> calls = renderProbe("transport", songWithTwoTempoChanges());
    // Blocks of 512 frames covering 8.5 s at 44100 Hz: at least 733.
    ASSERT_GE(calls.size(), 8.5 * 44100 / 512);
    for (const probe::Call& call : calls) {
        const double t = call.start / 44100.0;
        // Quarter position from the tempo map: two quarters a second up to 2 s, 80/60 a second
        // after that, and four a second after 7.25 s. At 3 s that gives 4 + 80/60 ≈ 5.33.
        const double quarters = t < 2.0 ? 2.0 * t : t < 7.25 ? 4.0 + (t - 2.0) * 80.0 / 60.0 : 11.0 + (t - 7.25) * 4.0;
        const double tempo = t < 2.0 ? 120.0 : t < 7.25 ? 80.0 : 240.0;
        // Bars are four quarters long before quarter 8 and three after it, so quarter 10 lies in
        // the bar from 8 and quarter 11 starts a new bar. The 1e-12 keeps a position that sits
        // exactly on a bar line from flooring into the bar before.
        const double barStart = quarters < 8.0 ? 4.0 * std::floor(quarters / 4.0 + 1e-12)
                                               : 8.0 + 3.0 * std::floor((quarters - 8.0) / 3.0 + 1e-12);
        SCOPED_TRACE("block at frame " + std::to_string(call.start));
        EXPECT_EQ(call.samplePos, static_cast<double>(call.start));
        EXPECT_NEAR(call.ppqPos, quarters, 1e-9);
        EXPECT_EQ(call.tempo, tempo);
        EXPECT_NEAR(call.barStartPos, barStart, 1e-9);
        // A block within 1e-9 below quarter 8 already counts as 3/4, the same tolerance the
        // positions are checked with.
        EXPECT_EQ(call.numerator, quarters < 8.0 - 1e-9 ? 4 : 3);
        EXPECT_EQ(call.denominator, 4);
        // Only the first block adds the lowest bit to the playing flags.
        EXPECT_EQ(call.flags, call.start == 0 ? kPlayingFlags | 1 : kPlayingFlags);
    }
}

TEST(RenderToolTransport, ASysexMessageInPacketsArrivesWholeAsOneSysexEvent) {
    const std::vector<probe::Call> calls = renderProbe("sysex", songWithTwoTempoChanges());
    std::vector<std::vector<int>> sysex;
    for (const probe::Call& call : calls)
        for (std::size_t i = 0; i < call.events.size(); i += call.events[i] == 6 ? 3 + call.events[i + 2] : 5)
            if (call.events[i] == 6) {
                // The message starts with its absolute frame, the block's start plus the record's
                // offset.
                std::vector<int> message{static_cast<int>(call.start) + call.events[i + 1]};
                message.insert(message.end(), call.events.begin() + static_cast<long>(i) + 3,
                               call.events.begin() + static_cast<long>(i) + 3 + call.events[i + 2]);
                sysex.push_back(message);
            }
    ASSERT_EQ(sysex.size(), 1u);
    // Quarter 2 at 120 BPM is 1 s, frame 44100. The two packets arrive joined, without the
    // continuation's leading F7.
    EXPECT_EQ(sysex[0], (std::vector<int>{44100, 0xF0, 0x43, 0x10, 0x4C, 0xF7}));
}

TEST(RenderToolTransport, TempoOptionTimesOnlyAFileThatSetsNoTempo) {
    const Bytes note = Bytes{0x00, 0x90, 0x3C, 0x64} + varLen(480) + Bytes{0x80, 0x3C, 0x00};
    struct Case {
        const char* name;
        Bytes midi;
        std::vector<std::string> options;
        double tempo;
        std::int64_t noteOffFrame;
    };
    // Each note lasts one quarter of 480 ticks. At the default 120 BPM that is 0.5 s, 22050
    // frames; at --tempo 100 it is 0.6 s, 26460 frames. The file's own 666667 µs a quarter gives
    // 29400 frames, so the option is ignored once the file sets a tempo.
    const Case cases[] = {
        {"no-tempo", song(note), {}, 120.0, 22050},
        {"no-tempo-at-100", song(note), {"--tempo", "100"}, 100.0, 26460},
        {"tempo-90-given-100", song(tempo(0, 666667) + note), {"--tempo", "100"}, 60.0e6 / 666667, 29400},
    };
    for (const Case& c : cases) {
        const std::vector<probe::Call> calls = renderProbe(c.name, c.midi, c.options);
        ASSERT_FALSE(calls.empty()) << c.name;
        EXPECT_EQ(calls.front().tempo, c.tempo) << c.name;
        std::int64_t lastEvent = -1;
        for (const probe::Call& call : calls)
            if (!call.events.empty()) lastEvent = call.start + call.events[call.events.size() - 4];
        EXPECT_EQ(lastEvent, c.noteOffFrame) << c.name;
    }
}

TEST(RenderToolTransport, InfoDescribesAMidiFile) {
    const std::string path = scratch("described.mid");
    writeFile(path, songWithTwoTempoChanges());
    const ToolRun run = runTool({"--info", path});
    ASSERT_EQ(run.status, 0) << run.errors;
    // Each expected line is searched for anywhere in the output, so their order and any other
    // lines do not matter; the second item spans two lines.
    for (const char* line :
         {"Format:     1, 2 tracks, 480 ticks per quarter note\n",
          "Length:     8.500 s (0:08.500) to the end-of-track marks (tick 7680)\n"
          "            8.500 s (0:08.500) to the last note (tick 7680)\n",
          "Tempo:      120 BPM from 0.000 s (quarter note 0)\n", "            80 BPM from 2.000 s (quarter note 4)\n",
          "            240 BPM from 7.250 s (quarter note 11)\n", "Signature:  4/4 from quarter note 0\n",
          "            3/4 from quarter note 8\n", "Channels:   1\n",
          "  2  \"\": 4 events, 1 notes, 1 system-exclusive, channels 1\n"})
        EXPECT_NE(run.output.find(line), std::string::npos) << line << "in:\n" << run.output;
}

}  // namespace
