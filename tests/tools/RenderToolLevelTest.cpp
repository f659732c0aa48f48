// Levels: the peak and the clips measured on the float samples before any
// integer conversion, --gain and --normalize, the output line and the
// summary that scripts read.
#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <fstream>
#include <regex>
#include <string>
#include <vector>

#include "audio/GainStage.h"
#include "MidiBytes.h"
#include "process/RenderError.h"
#include "ToolHarness.h"
#include "support/RecordingHost.h"

using namespace toolharness;
using nlohmann::json;

namespace {

// The demo folder comes from the QUORVEL_DEMO_DIR macro, so every test reads the same demo songs.
const std::string kDemo = QUORVEL_DEMO_DIR;

// Holds one run's result, its summary parsed from JSON (left null when the run failed), and the
// audio read back from the wav file.
struct Render {
    ToolRun run;
    json summary;
    testhost::Rendered audio;
};

// The demo chords through QuorvelPoly, peaking near -3.8 dBFS.
Render renderChords(const std::string& name, const std::vector<std::string>& options) {
    // The summary sits in the scratch folder, named after the wav file with ".json" appended.
    const std::string wav = scratch(name), summary = scratch(name + ".json");
    std::vector<std::string> arguments{
        testhost::pluginFile("QuorvelPoly"), kDemo + "/chords.mid", "-o", wav, "--no-picture", "--summary", summary};
    arguments.insert(arguments.end(), options.begin(), options.end());
    Render render{runTool(arguments), json(), readWav(wav)};
    // The summary is parsed only for a successful run, so tests check the status before they read
    // any summary field.
    if (render.run.status == 0) render.summary = json::parse(readText(summary));
    return render;
}

// This overload puts --bits and its value ahead of the other options; a string as the second
// argument selects it instead of the vector overload.
Render renderChords(const std::string& name, const std::string& bits, const std::vector<std::string>& options = {}) {
    std::vector<std::string> all{"--bits", bits};
    all.insert(all.end(), options.begin(), options.end());
    return renderChords(name, all);
}

// The peak is the largest absolute sample on either channel; overFullScale counts samples, not
// frames, whose magnitude is strictly above 1.0.
struct Measured {
    float peak = 0.0f;
    long overFullScale = 0;
};

// Both channels are scanned, so a frame that is over full scale on both sides counts twice; a
// sample of exactly 1.0 is not counted, but 1.0001 is.
Measured measure(const testhost::Rendered& audio) {
    Measured measured;
    for (const std::vector<float>* channel : {&audio.left, &audio.right})
        for (float sample : *channel) {
            measured.peak = std::max(measured.peak, std::fabs(sample));
            if (std::fabs(sample) > 1.0f) ++measured.overFullScale;
        }
    return measured;
}

// Counts newline characters, so a single line without a trailing newline counts as 0.
long lines(const std::string& text) { return std::count(text.begin(), text.end(), '\n'); }

TEST(RenderToolLevel, ClipsAreCountedOnTheFloatSamplesAndWarnedOfOnlyWhereTheFileClipsThem) {
    // If the chords peak near -3.8 dBFS, 12 dB of gain takes them to about +8.2 dBFS, well over
    // full scale, and a float file keeps those samples.
    const Render floats = renderChords("loud-32f.wav", "32f", {"--gain", "12"});
    ASSERT_EQ(floats.run.status, 0) << floats.run.errors;
    const Measured truth = measure(floats.audio);
    // Without any samples over full scale, the checks below would prove nothing, so the test stops
    // here.
    ASSERT_GT(truth.overFullScale, 0);
    // Exact equality shows that the summary reports the float peak itself, not a value rounded for
    // display.
    EXPECT_EQ(floats.summary["peak"].get<double>(), truth.peak);
    EXPECT_EQ(floats.summary["clipped"].get<long>(), truth.overFullScale);
    EXPECT_EQ(floats.run.errors, "") << "a float file keeps what is beyond full scale";
    EXPECT_NE(floats.run.output.find(std::to_string(truth.overFullScale) + " over full scale"), std::string::npos)
        << floats.run.output;

    for (const char* bits : {"16", "24"}) {
        const Render clipped = renderChords(std::string("loud-") + bits + ".wav", bits, {"--gain", "12"});
        ASSERT_EQ(clipped.run.status, 0) << bits << ": " << clipped.run.errors;
        EXPECT_LE(measure(clipped.audio).peak, 1.0f) << bits << ": the file itself stops at full scale";
        // The integer file stops at full scale, but its summary still shows the float render's
        // peak and count, so both are measured before conversion.
        EXPECT_EQ(clipped.summary["peak"].get<double>(), truth.peak) << bits;
        EXPECT_EQ(clipped.summary["clipped"].get<long>(), truth.overFullScale) << bits;
        // Integer files get exactly one output line using the word "clipped", while float files
        // say "over full scale".
        EXPECT_EQ(lines(clipped.run.output), 1) << clipped.run.output;
        EXPECT_NE(clipped.run.output.find(std::to_string(truth.overFullScale) + " clipped"), std::string::npos)
            << clipped.run.output;
        EXPECT_EQ(lines(clipped.run.errors), 1) << clipped.run.errors;
        // rfind with position 0 is a starts-with test: the single error line must begin with the
        // warning prefix followed by the clip count.
        EXPECT_EQ(clipped.run.errors.rfind("quorvel-render: warning: " + std::to_string(truth.overFullScale), 0), 0u)
            << clipped.run.errors;

        // The gain the warning advises does avoid the clipping.
        const std::smatch advice = [&] {
            std::smatch found;
            // The capture takes the advised gain in dB, which may be negative, from the warning's
            // "--gain X avoids it" wording.
            std::regex_search(clipped.run.errors, found, std::regex("--gain (-?[0-9.]+) avoids it"));
            return found;
        }();
        ASSERT_FALSE(advice.empty()) << clipped.run.errors;
        // Rendering again with exactly the advised value must give no clipped samples and no
        // warning.
        const Render advised = renderChords(std::string("advised-") + bits + ".wav", bits, {"--gain", advice[1].str()});
        ASSERT_EQ(advised.run.status, 0) << advised.run.errors;
        EXPECT_EQ(advised.summary["clipped"].get<long>(), 0) << advice[1];
        EXPECT_EQ(advised.run.errors, "");
    }
}

TEST(RenderToolLevel, WithoutAGainTheSamplesAreThePluginsAndAGainMultipliesEachOne) {
    const Render plain = renderChords("plain.wav", "32f");
    const Render zero = renderChords("gain-zero.wav", "32f", {"--gain", "0"});
    const Render down = renderChords("gain-down.wav", "32f", {"--gain", "-6.5"});
    for (const Render* render : {&plain, &zero, &down}) ASSERT_EQ(render->run.status, 0) << render->run.errors;
    // A gain of 0 dB must leave the output bit-identical to a render without any gain.
    EXPECT_EQ(testhost::checksum(zero.audio), testhost::checksum(plain.audio));
    EXPECT_EQ(plain.summary["gain_db"].get<double>(), 0.0);
    // Without a gain, the output line does not mention gain at all.
    EXPECT_EQ(plain.run.output.find("gain"), std::string::npos) << plain.run.output;

    ASSERT_EQ(down.audio.left.size(), plain.audio.left.size());
    // The factor comes from the same gainFactor function, so the samples below can be compared for
    // exact float equality.
    const float factor = render::gainFactor(-6.5);
    std::size_t differing = 0;
    // Adding the bool counts each frame where either channel differs from the plain sample times
    // the factor, so only a single multiply by that factor gives 0.
    for (std::size_t i = 0; i < plain.audio.left.size(); ++i)
        differing +=
            down.audio.left[i] != plain.audio.left[i] * factor || down.audio.right[i] != plain.audio.right[i] * factor;
    EXPECT_EQ(differing, 0u);
    EXPECT_EQ(down.summary["gain_db"].get<double>(), -6.5);
    EXPECT_NE(down.run.output.find(", gain -6.5 dB"), std::string::npos) << down.run.output;
}

TEST(RenderToolLevel, NormalizeBringsThePeakToTheLevelAskedForWithoutChangingTheSound) {
    const Render raw = renderChords("raw.wav", "32f");
    ASSERT_EQ(raw.run.status, 0) << raw.run.errors;
    const float rawPeak = measure(raw.audio).peak;
    struct Case {
        const char* level;
        const char* bits;
    };
    // The levels 0, -1 and -20.5 dB are tried across 16, 24 and 32-bit float output.
    for (const Case c : {Case{"0", "16"}, Case{"0", "32f"}, Case{"-1", "24"}, Case{"-20.5", "32f"}}) {
        const std::string name = std::string("normalised-") + c.level + "-" + c.bits + ".wav";
        const Render normalised = renderChords(name, c.bits, {"--normalize", c.level});
        ASSERT_EQ(normalised.run.status, 0) << c.level << ": " << normalised.run.errors;
        const float target = render::gainFactor(std::stod(c.level));
        const double peak = normalised.summary["peak"].get<double>();
        // The peak may lie up to a millionth below the target but never above it, so normalising
        // never overshoots.
        EXPECT_LE(peak, target) << c.level;
        EXPECT_GE(peak, target * (1.0 - 1e-6)) << c.level;
        // Even at 0 dB into 16 bits, normalising must not produce a single clipped sample.
        EXPECT_EQ(normalised.summary["clipped"].get<long>(), 0) << c.level;
        EXPECT_EQ(normalised.run.errors, "") << c.level;
        const double gainDecibels = normalised.summary["gain_db"].get<double>();
        // The reported gain must equal the dB step from the raw peak to the target, within 1e-4
        // dB.
        EXPECT_NEAR(gainDecibels, 20.0 * std::log10(target / rawPeak), 1e-4) << c.level;
        EXPECT_NE(normalised.run.output.find(", normalised by "), std::string::npos) << normalised.run.output;
        // Once the render finishes, no scratch file with the .part name may remain.
        EXPECT_TRUE(scratchFilesWith(name + ".part").empty()) << c.level;
        // Only float files are compared sample by sample, because integer files add quantisation
        // error.
        if (std::string(c.bits) != "32f") continue;
        // The same render, every sample scaled alike.
        ASSERT_EQ(normalised.audio.left.size(), raw.audio.left.size());
        // The gain is rebuilt from the summary's dB value; each left sample must then equal the
        // raw sample times that gain within 1e-6.
        const double gain = std::pow(10.0, gainDecibels / 20.0);
        double worst = 0.0;
        for (std::size_t i = 0; i < raw.audio.left.size(); ++i)
            worst = std::max(worst, std::fabs(normalised.audio.left[i] - raw.audio.left[i] * gain));
        EXPECT_LT(worst, 1e-6) << c.level;
    }
}

TEST(RenderToolLevel, NormalisingGainNeverPassesTheLevel) {
    // Peaks at or below this threshold count as silence and are never raised.
    const float silence = 3.2e-5f;  // -90 dBFS
    for (const double level : {0.0, -0.1, -1.0, -3.0, -60.0}) {
        const float target = render::gainFactor(level);
        // Multiplying by 1.0137 from 4e-5 up to 1000 takes about ln(2.5e7)/ln(1.0137), or roughly
        // 1250 steps for each level, reaching far beyond full scale.
        for (float peak = 4e-5f; peak < 1000.0f; peak *= 1.0137f) {
            const float gain = render::normalisingGain(peak, level, silence);
            // ASSERT stops at the first bad peak instead of reporting hundreds of neighbouring
            // failures.
            ASSERT_LE(peak * gain, target) << "peak " << peak << ", level " << level;
            ASSERT_GE(peak * gain, target * (1.0f - 1e-6f)) << "peak " << peak << ", level " << level;
        }
    }
    // A peak of zero, or one exactly at the threshold, gets a gain of 1, so silence is neither
    // amplified nor divided by zero.
    for (const float quiet : {0.0f, silence}) EXPECT_EQ(render::normalisingGain(quiet, -1.0, silence), 1.0f) << quiet;
    // An infinite peak cannot be normalised, so the function throws RenderError instead of
    // returning a gain.
    EXPECT_THROW(render::normalisingGain(INFINITY, -1.0, silence), render::RenderError);
}

TEST(RenderToolLevel, TheOutputLineAndTheSummaryTellTheSameFigures) {
    struct Case {
        std::vector<std::string> options;
        int rate;
        const char* format;
    };
    const Case cases[] = {
        {{"--bits", "16"}, 44100, "16-bit"},
        {{"--rate", "48000"}, 48000, "24-bit"},
        {{"--bits", "32f", "--rate", "96000"}, 96000, "32-bit float"},
    };
    // The whole output must be one line of the form "path: m:ss.t, rate Hz, format, peak ±d.d
    // dBFS, count word"; for example, "1:05.3" means 65.3 seconds.
    const std::regex line(R"(^(.+): ([0-9]+):([0-9][0-9]\.[0-9]), ([0-9]+) Hz, ([^,]+), )"
                          R"(peak ([-+][0-9]+\.[0-9]) dBFS, ([0-9]+) (clipped|over full scale)\n$)");
    for (const Case& c : cases) {
        const std::string name = "figures-" + std::to_string(c.rate) + ".wav";
        const Render render = renderChords(name, c.options);
        ASSERT_EQ(render.run.status, 0) << render.run.errors;
        const json& summary = render.summary;
        std::vector<std::string> keys;
        for (const auto& item : summary.items()) keys.push_back(item.key());
        std::sort(keys.begin(), keys.end());
        // The sorted key list must match these six keys exactly, so any key added or dropped fails
        // the test.
        EXPECT_EQ(keys, (std::vector<std::string>{"clipped", "faded", "frames", "gain_db", "peak", "sample_rate"}));
        EXPECT_EQ(summary["frames"].get<std::size_t>(), render.audio.left.size());
        EXPECT_EQ(summary["sample_rate"].get<int>(), c.rate);
        EXPECT_FALSE(summary["faded"].get<bool>());
        // The audio is read back from 16- or 24-bit files in most cases, so their quantised
        // samples only come near the summary's float peak.
        EXPECT_NEAR(summary["peak"].get<double>(), measure(render.audio).peak, 1e-4);

        std::smatch parts;
        const std::string output = render.run.output;
        ASSERT_TRUE(std::regex_match(output, parts, line)) << output;
        EXPECT_EQ(parts[1], scratch(name));
        // The time is printed to a tenth of a second, hence the 0.05 s tolerance against frames
        // divided by the rate.
        const double seconds = std::stoi(parts[2]) * 60 + std::stod(parts[3]);
        EXPECT_NEAR(seconds, summary["frames"].get<double>() / c.rate, 0.05) << output;
        EXPECT_EQ(std::stoi(parts[4]), c.rate);
        EXPECT_EQ(parts[5], c.format);
        // The dBFS figure has one decimal, so it may differ from 20·log10 of the summary peak by
        // up to 0.05.
        EXPECT_NEAR(std::stod(parts[6]), 20.0 * std::log10(summary["peak"].get<double>()), 0.05) << output;
        EXPECT_EQ(std::stol(parts[7]), summary["clipped"].get<long>());
        EXPECT_EQ(parts[8], std::string(c.format) == "32-bit float" ? "over full scale" : "clipped");
    }
}

TEST(RenderToolLevel, TheSummaryIsWrittenOnlyForAFinishedRenderAndNeverOverAnInput) {
    const std::string poly = testhost::pluginFile("QuorvelPoly"), midi = kDemo + "/chords.mid";
    const std::string wav = scratch("unsummed.wav");
    // A summary path inside a folder that does not exist must be refused with the path named and
    // before any wav file is written.
    const ToolRun noFolder = runTool({poly, midi, "-o", wav, "--summary", scratch("no-such-folder/s.json")});
    EXPECT_EQ(noFolder.status, 1);
    EXPECT_NE(noFolder.errors.find("no-such-folder/s.json"), std::string::npos) << noFolder.errors;
    EXPECT_FALSE(exists(wav)) << "refused before anything was written";

    // A copy of the demo MIDI file is used so that a tool writing over its input can only damage
    // scratch data.
    const std::string midiCopy = scratch("summary-over.mid");
    std::ofstream(midiCopy, std::ios::binary) << readText(midi);
    const ToolRun overInput = runTool({poly, midiCopy, "-o", wav, "--summary", midiCopy});
    EXPECT_EQ(overInput.status, 1);
    EXPECT_NE(overInput.errors.find("the MIDI file"), std::string::npos) << overInput.errors;
    // The input must still hold exactly the demo's bytes, proving that the refusal came before any
    // write.
    EXPECT_EQ(readText(midiCopy), readText(midi));

    const std::string silent = scratch("summary-silent.mid"), summary = scratch("summary-silent.json");
    using namespace midibytes;
    // A single note below the instrument's lowest note, held for a delta of 960, makes a song that
    // produces no sound.
    writeFile(silent,
              song(Bytes{0x00, 0x90, 0x05, 0x64} + varLen(960) + Bytes{0x80, 0x05, 0x00}));  // below the lowest note
    // The silent render must fail, and neither the summary nor a .part file of it may be left
    // behind.
    EXPECT_EQ(runTool({poly, silent, "-o", wav, "--summary", summary}).status, 1);
    EXPECT_FALSE(exists(summary));
    EXPECT_TRUE(scratchFilesWith("summary-silent.json.part").empty());
}

TEST(RenderToolLevel, GainAndNormalizeAreCheckedOneAtATime) {
    const std::string poly = testhost::pluginFile("QuorvelPoly"), midi = kDemo + "/chords.mid";
    const std::string wav = scratch("bad-level.wav");
    struct Case {
        std::vector<std::string> options;
        const char* mentions;
    };
    // These cases cover --gain combined with --normalize, a gain that is not a number, infinite or
    // too large, and a normalize level that is above 0 dB, too low or not a number.
    const Case cases[] = {
        {{"--gain", "-3", "--normalize", "-1"}, "--normalize"},
        {{"--gain", "nan"}, "--gain"},
        {{"--gain", "inf"}, "--gain"},
        {{"--gain", "48.5"}, "--gain"},
        {{"--normalize", "0.1"}, "--normalize"},
        {{"--normalize", "-61"}, "--normalize"},
        {{"--normalize", "loud"}, "--normalize"},
    };
    for (const Case& c : cases) {
        std::vector<std::string> arguments{poly, midi, "-o", wav};
        arguments.insert(arguments.end(), c.options.begin(), c.options.end());
        const ToolRun run = runTool(arguments);
        // c.options[1] is the first option's value, which labels the failing case.
        EXPECT_EQ(run.status, 1) << c.options[1];
        EXPECT_EQ(run.errors.rfind("quorvel-render: ", 0), 0u) << run.errors;
        // Each refusal is one error line beginning "quorvel-render: " that names the option at
        // fault, and no wav file is written.
        EXPECT_EQ(lines(run.errors), 1) << run.errors;
        EXPECT_NE(run.errors.find(c.mentions), std::string::npos) << run.errors;
        EXPECT_FALSE(exists(wav)) << c.options[1];
    }
}

}  // namespace
