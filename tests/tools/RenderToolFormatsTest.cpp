// Our instruments through quorvel-render in each format: the LV2 bundle and
// the CLAP file render the VST 2 library's bits for the demo songs and the
// golden scripts, at other rates and blocks and with a value automated, on
// every voice path.
#include <gtest/gtest.h>

#include <cmath>
#include <fstream>
#include <string>
#include <vector>

#include "ToolHarness.h"
#include "golden/GoldenScripts.h"
#include "support/RecordingHost.h"
#include "support/VoicePathChoice.h"
#include "hosting/vst2/PluginLibrary.h"

using namespace toolharness;

namespace {

struct Song {
    std::string product;
    std::string midi;
    std::vector<std::string> options;
};

std::vector<Song> songs() {
    const std::string demo = QUORVEL_DEMO_DIR;
    const std::string monoScript = scratch("formats-mono.mid"), polyScript = scratch("formats-poly.mid");
    writeMidi(monoScript, midiOnly(golden::monoScript()));
    writeMidi(polyScript, midiOnly(golden::polyScript()));
    const std::string curve = scratch("formats-cut.csv");
    std::ofstream(curve) << "0,0.2\n0.7,0.9\n1.9,0.35\n";
    return {
        {"QuorvelMono", demo + "/bassline.mid", {}},
        {"QuorvelPoly", demo + "/chords.mid", {}},
        {"QuorvelMono", monoScript, {"--block", "64", "--automate", "Cut=" + curve}},
        {"QuorvelPoly", polyScript, {"--rate", "48000", "--block", "333", "--automate", "Cut=" + curve}},
    };
}

testhost::Rendered render(const std::string& plugin, const Song& song, const std::string& wav,
                          const std::string& voicePath) {
    std::vector<std::string> arguments{plugin, song.midi, "-o", wav, "--bits", "32f", "--no-picture"};
    arguments.insert(arguments.end(), song.options.begin(), song.options.end());
    const ToolRun run = runTool(arguments, "QUORVEL_VOICE_PATH=" + voicePath);
    EXPECT_EQ(run.status, 0) << plugin << ": " << run.errors;
    return readWav(wav);
}

float peak(const std::vector<float>& samples) {
    float largest = 0.0f;
    for (float sample : samples) largest = std::max(largest, std::fabs(sample));
    return largest;
}

class BothFormats : public ::testing::TestWithParam<const char*> {};

// extension names the other format's file beside each product's VST 2 library.
void expectVst2Bits(const std::vector<Song>& all, const std::string& extension, const std::string& voicePath) {
    int index = 0;
    for (const Song& song : all) {
        const std::string name = voicePath + "-" + std::to_string(index++);
        const testhost::Rendered vst2 =
            render(testhost::pluginFile(song.product), song, scratch("formats-vst2-" + name + ".wav"), voicePath);
        const testhost::Rendered other = render(vst2::besideExecutable(song.product + extension), song,
                                                scratch("formats" + extension + "-" + name + ".wav"), voicePath);
        ASSERT_GT(peak(vst2.left), 0.01f) << song.midi;
        ASSERT_EQ(other.left.size(), vst2.left.size()) << song.midi;
        EXPECT_EQ(testhost::checksum(other), testhost::checksum(vst2)) << song.product << " " << song.midi;
    }
}

TEST_P(BothFormats, TheLv2BundleRendersTheVst2LibrarysBits) { expectVst2Bits(songs(), ".lv2", GetParam()); }

// Values set before the start reach the CLAP plug-in through a flush, those
// automated through the blocks' events: the same values at the same frames.
TEST_P(BothFormats, TheClapPluginRendersTheVst2LibrarysBits) {
    std::vector<Song> all = songs();
    all.push_back({"QuorvelPoly", QUORVEL_DEMO_DIR "/chords.mid", {"--set", "Cut=0.7", "--set", "Res=0.45"}});
    all.push_back({"QuorvelMono", QUORVEL_DEMO_DIR "/bassline.mid", {"--set", "5=1", "--set", "Slide=0.3"}});
    expectVst2Bits(all, ".clap", GetParam());
}

INSTANTIATE_TEST_SUITE_P(Paths, BothFormats, ::testing::ValuesIn(testhost::runnablePaths()));

}  // namespace
