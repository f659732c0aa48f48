// quorvel-render from outside: the same bits as a host rendering in process,
// foreign plug-ins, presets, and one clear line for every kind of bad input.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "MidiBytes.h"
#include "ToolHarness.h"
#include "golden/GoldenScripts.h"
#include "support/RecordingHost.h"
#include "support/ScriptRender.h"
#include "hosting/vst2/PluginLibrary.h"

using namespace toolharness;

namespace {

// Parameterised by instrument name; each test receives "QuorvelMono" or "QuorvelPoly" from the
// instantiation below.
class RenderTool : public ::testing::TestWithParam<const char*> {};

TEST_P(RenderTool, RendersTheSameBitsAsAHostInProcess) {
    // Any name other than QuorvelMono gets the poly script.
    const testhost::Script script =
        midiOnly(std::string(GetParam()) == "QuorvelMono" ? golden::monoScript() : golden::polyScript());
    const std::string midi = scratch(std::string(GetParam()) + ".mid");
    const std::string wav = scratch(std::string(GetParam()) + ".wav");
    writeMidi(midi, script);
    // Float samples, no tail, 512-frame blocks and 44100 Hz fix the settings that the in-process
    // render below is compared against.
    const ToolRun run = runTool({testhost::pluginFile(GetParam()), midi, "-o", wav, "--bits", "32f", "--tail", "0",
                                 "--block", "512", "--rate", "44100", "--no-picture"});
    ASSERT_EQ(run.status, 0) << run.errors;

    // Loads the same plug-in file into this process and renders the same script through the
    // recording host.
    vst2::PluginLibrary library(testhost::pluginFile(GetParam()));
    testhost::RecordingHost host;
    testhost::Instance instance(library, host);
    const testhost::Rendered expected = testhost::renderScript(instance, 44100.0f, script);
    const testhost::Rendered actual = readWav(wav);
    // Lengths are compared first, so a checksum mismatch is not merely a difference in length.
    ASSERT_EQ(actual.left.size(), expected.left.size());
    EXPECT_EQ(testhost::checksum(actual), testhost::checksum(expected));
}

INSTANTIATE_TEST_SUITE_P(Instruments, RenderTool, ::testing::Values("QuorvelMono", "QuorvelPoly"));

TEST(RenderToolForeign, PlaysASynthesizerFromAnotherMaker) {
    // A plug-in from outside this project, expected at this system path; the assertion message
    // names the package to install when it is absent.
    const std::string kars = "/usr/lib/vst/Kars-vst.so";
    ASSERT_TRUE(exists(kars)) << "the dpf-plugins-vst package is missing (scripts/setup.sh installs it)";
    const std::string midi = scratch("foreign.mid"), wav = scratch("foreign.wav"), png = scratch("foreign.png");
    writeMidi(midi, midiOnly(golden::monoScript()));
    // No --no-picture is given, so a picture beside the output is expected as well.
    const ToolRun run = runTool({kars, midi, "-o", wav, "--tail", "1"});
    ASSERT_EQ(run.status, 0) << run.errors;
    const testhost::Rendered rendered = readWav(wav);
    float peak = 0.0f;
    for (float sample : rendered.left) peak = std::max(peak, std::fabs(sample));
    // A peak above 0.01 shows that the foreign synthesizer actually played.
    EXPECT_GT(peak, 0.01f);
    EXPECT_TRUE(exists(png));
}

TEST(RenderToolPresets, SavedStateLoadsBackAndIsAStandardProgramFile) {
    const std::string mono = testhost::pluginFile("QuorvelMono");
    const std::string preset = scratch("cut.fxp");
    // Parameter 6 is set by name and parameter 8 by index.
    ASSERT_EQ(runTool({mono, "--set", "Cut=0.6", "--set", "8=0.2", "--save-fxp", preset}).status, 0);
    std::ifstream in(preset, std::ios::binary);
    const std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    // 56 bytes of program-file header and a 4-byte chunk size make 60, followed by 72 bytes of the
    // plug-in's chunk.
    ASSERT_EQ(bytes.size(), 60u + 72u);
    // "CcnK" at offset 0, "FPCh" at 8 marking a chunk program, and the identifier "Qvrl" at 16.
    EXPECT_EQ(bytes.substr(0, 4), "CcnK");
    EXPECT_EQ(bytes.substr(8, 4), "FPCh");
    EXPECT_EQ(bytes.substr(16, 4), "Qvrl");

    // Loading the file back must reproduce both values in --info.
    const ToolRun info = runTool({mono, "--load-fxp", preset, "--info"});
    ASSERT_EQ(info.status, 0) << info.errors;
    EXPECT_NE(info.output.find("  6  Cut        Ynk      0.6\n"), std::string::npos) << info.output;
    EXPECT_NE(info.output.find("  8  Attack     Ynk      0.2\n"), std::string::npos) << info.output;
}

TEST(RenderToolPlugins, ANameWithoutAFolderIsTheFileInTheFolderTheToolRunsIn) {
    // One name, two libraries: QuorvelMono where the tool runs, QuorvelPoly on the loader's search path.
    namespace fs = std::filesystem;
    const std::string here = scratch("bare-here"), there = scratch("bare-there");
    fs::create_directories(here);
    fs::create_directories(there);
    // Both copies share the name Plug.so: the mono one sits in the folder the tool runs in, the
    // poly one on LD_LIBRARY_PATH.
    fs::copy_file(testhost::pluginFile("QuorvelMono"), here + "/Plug.so", fs::copy_options::overwrite_existing);
    fs::copy_file(testhost::pluginFile("QuorvelPoly"), there + "/Plug.so", fs::copy_options::overwrite_existing);
    // A bare name passed to dlopen, with no slash, is searched on LD_LIBRARY_PATH and not in the
    // current folder, so only the tool's own lookup can pick the mono copy here.
    const std::string inHere = "cd '" + here + "' && LD_LIBRARY_PATH='" + there + "'";

    const ToolRun info = runTool({"Plug.so", "--info"}, inHere);
    ASSERT_EQ(info.status, 0) << info.errors;
    // The first line of --info must name QuorvelMono, showing that the file in the working folder
    // was the one taken.
    EXPECT_EQ(info.output.rfind("Effect:     QuorvelMono\n", 0), 0u) << info.output;

    // The batch of the README, started from its own folder.
    std::ofstream(here + "/jobs.jsonl") << R"({"plugin": "Plug.so", "midi": ")" << QUORVEL_DEMO_DIR
                                        << R"(/bassline.mid", "output": "bassline.wav"})"
                                        << "\n";
    // The job line gives a relative plug-in and output; with --out-dir renders, the result lands
    // in here/renders/bassline.wav.
    const ToolRun batch = runTool({"batch", "jobs.jsonl", "--out-dir", "renders"}, inHere);
    EXPECT_EQ(batch.status, 0) << batch.errors;
    const ToolRun single =
        runTool({testhost::pluginFile("QuorvelMono"), std::string(QUORVEL_DEMO_DIR) + "/bassline.mid", "-o",
                 scratch("bare-single.wav"), "--no-picture"});
    ASSERT_EQ(single.status, 0) << single.errors;
    // The batch output must equal, byte for byte, a direct render of the same MIDI file from the
    // plug-in's full path.
    EXPECT_EQ(readText(here + "/renders/bassline.wav"), readText(scratch("bare-single.wav")));
}

TEST(RenderToolHelp, ShowsACompleteExample) {
    // --help must succeed and show an example along with the --set option.
    const ToolRun run = runTool({"--help"});
    EXPECT_EQ(run.status, 0);
    EXPECT_NE(run.output.find("Example:"), std::string::npos);
    EXPECT_NE(run.output.find("--set"), std::string::npos);
}

TEST(RenderToolErrors, BadInputGivesOneLineANonZeroExitAndNoOutputFile) {
    const std::string mono = testhost::pluginFile("QuorvelMono"), poly = testhost::pluginFile("QuorvelPoly");
    const std::string good = scratch("good.mid");
    writeMidi(good, midiOnly(golden::monoScript()));
    std::ifstream in(good, std::ios::binary);
    const std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    const std::string truncated = scratch("truncated.mid"), malformed = scratch("malformed.mid");
    // Half of the good file, so it ends partway through the track.
    std::ofstream(truncated, std::ios::binary) << bytes.substr(0, bytes.size() / 2);
    // A MIDI header tag followed by 40 bytes of 0x7f.
    std::ofstream(malformed, std::ios::binary) << "MThd" << std::string(40, '\x7f');
    const std::string polyPreset = scratch("poly.fxp");
    // A QuorvelPoly preset, which the cases below load into QuorvelMono as a preset of another
    // plug-in.
    ASSERT_EQ(runTool({poly, "--save-fxp", polyPreset}).status, 0);
    // Inputs that an output must never replace.
    const std::string pluginCopy = scratch("copy.so"), presetNamedWav = scratch("preset-named.wav"),
                      curveNamedWav = scratch("curve-named.wav");
    namespace fs = std::filesystem;
    fs::copy_file(mono, pluginCopy, fs::copy_options::overwrite_existing);
    ASSERT_EQ(runTool({mono, "--save-fxp", scratch("mono.fxp")}).status, 0);
    fs::copy_file(scratch("mono.fxp"), presetNamedWav, fs::copy_options::overwrite_existing);
    std::ofstream(curveNamedWav) << "0,0.5\n";
    // Snapshot of the inputs that some cases name as outputs; it is compared after the loop, so no
    // case may overwrite them.
    const std::string inputsBefore =
        readText(good) + readText(pluginCopy) + readText(presetNamedWav) + readText(curveNamedWav);

    const std::string longSong = scratch("long.mid"), emptyTempo = scratch("tempo0.mid"),
                      shortTempo = scratch("tempo1.mid"), patterns = scratch("format2.mid");
    using namespace midibytes;
    // Division 1 and one delta of 0x0FFFFFFF ticks: a few bytes that would play for four years.
    writeFile(longSong, header(0, 1, 1) + track({0xFF, 0xFF, 0xFF, 0x7F, 0x90, 0x3C, 0x64}));
    // A tempo meta event with no data bytes, and below one with a single byte, where the standard
    // tempo event carries three.
    writeFile(emptyTempo, song({0x00, 0xFF, 0x51, 0x00}));
    writeFile(shortTempo, song({0x00, 0xFF, 0x51, 0x01, 0x07}));
    // A format 2 header with a single empty track.
    writeFile(patterns, header(2, 1, 480) + track({}));

    // mentions defaults to empty, which find always locates at 0, so a case without it checks only
    // the common rules.
    struct Case {
        const char* what;
        std::vector<std::string> arguments;
        std::string mentions = "";  // words the message must hold for the user to act on
    };
    // never.wav is checked after every case and must never appear.
    const std::string out = scratch("never.wav");
    // The "picture on the output" case spells the output as scratchDir()/./never.wav, so the tool
    // must recognise the same file under a different spelling.
    const Case cases[] = {
        {"missing MIDI file", {mono, scratch("absent.mid"), "-o", out}},
        {"missing plug-in", {scratch("absent.so"), good, "-o", out}},
        {"a library that is not a plug-in", {vst2::besideExecutable("NotAPlugin.so"), good, "-o", out}},
        {"not a library at all", {good, good, "-o", out}},
        {"an entry that returns null", {vst2::besideExecutable("NullEntry.so"), good, "-o", out}},
        {"a program's main that crashes as an entry",
         {vst2::besideExecutable("PlainMain.so"), good, "-o", out},
         "PlainMain.so' crashed while loading"},
        {"an effect", {vst2::besideExecutable("TestEffect.so"), good, "-o", out}, "is an effect"},
        {"an instrument that crashes while rendering",
         {vst2::besideExecutable("CrashingSynth.so"), good, "-o", out},
         "CrashingSynth.so' crashed while rendering"},
        {"truncated MIDI", {mono, truncated, "-o", out}},
        {"malformed MIDI", {mono, malformed, "-o", out}},
        {"a folder as MIDI file", {mono, scratchDir(), "-o", out}, scratchDir() + "' is a directory"},
        {"a tempo of no bytes", {mono, emptyTempo, "-o", out}, "tempo0.mid', byte 23:"},
        {"a tempo of one byte", {mono, shortTempo, "-o", out}, "tempo1.mid', byte 23:"},
        {"format 2", {mono, patterns, "-o", out}, "format 2"},
        {"a song longer than the limit", {mono, longSong, "-o", out}, "--max-length"},
        {"notes and a MIDI file", {mono, good, "-o", out, "--notes", good}, "--notes"},
        {"a MIDI file as notes", {mono, "-o", out, "--notes", good}, "line 1: not start_seconds,key,velocity"},
        {"unknown parameter", {mono, good, "-o", out, "--set", "Wobble=1"}},
        {"ambiguous parameter", {mono, good, "-o", out, "--set", "Decay=0.5"}},
        {"parameter index out of range", {mono, good, "-o", out, "--set", "18=0.5"}},
        {"value that is no number", {mono, good, "-o", out, "--set", "Cut=loud"}},
        {"value above 1 by index", {mono, good, "-o", out, "--set", "7=5"}, "from 0 to 1"},
        {"value below 0", {mono, good, "-o", out, "--set", "Cut=-0.1"}, "from 0 to 1"},
        {"infinite value", {mono, good, "-o", out, "--set", "Cut=inf"}, "from 0 to 1"},
        {"value that is not a number", {mono, good, "-o", out, "--set", "Cut=nan"}, "not a number"},
        {"rate that is not a number", {mono, good, "-o", out, "--rate", "nan"}, "--rate"},
        {"rate out of range", {mono, good, "-o", out, "--rate", "5"}, "--rate"},
        {"rate that is not whole", {mono, good, "-o", out, "--rate", "8000.9"}, "'8000.9' is not a whole number"},
        {"rate a hair above a whole number", {mono, good, "-o", out, "--rate", "44100.000001"}, "--rate"},
        {"tail that is not a number", {mono, good, "-o", out, "--tail", "nan"}, "--tail"},
        {"negative tail", {mono, good, "-o", out, "--tail", "-1"}, "--tail"},
        {"limit that is not a number", {mono, good, "-o", out, "--max-length", "nan"}, "--max-length"},
        {"block out of range", {mono, good, "-o", out, "--block", "0"}, "--block"},
        {"unknown option", {mono, good, "-o", out, "--loud"}, "--loud"},
        {"picture on the output", {mono, good, "-o", out, "--picture", scratchDir() + "/./never.wav"}, "audio output"},
        {"preset of another plug-in", {mono, good, "-o", out, "--load-fxp", polyPreset}},
        {"preset that is no preset", {mono, good, "-o", out, "--load-fxp", good}},
        {"unwritable output", {mono, good, "-o", "/nonexistent-dir/out.wav"}},
        {"unknown output format", {mono, good, "-o", scratch("never.ogx")}},
        {"preroll that is not a number", {mono, good, "-o", out, "--preroll", "nan"}, "--preroll"},
        {"tempo out of range", {mono, good, "-o", out, "--tempo", "0"}, "--tempo"},
        {"preset saved over the MIDI file", {mono, good, "-o", out, "--save-fxp", good}, "is the MIDI file"},
        {"preset saved over the plug-in", {pluginCopy, good, "-o", out, "--save-fxp", pluginCopy}, "is the plug-in"},
        {"preset saved over the output", {mono, good, "-o", out, "--save-fxp", out}, "is the audio output"},
        {"output over the preset read",
         {mono, good, "-o", presetNamedWav, "--load-fxp", presetNamedWav},
         "is the preset read"},
        {"output over an automation file",
         {mono, good, "-o", curveNamedWav, "--automate", "Cut=" + curveNamedWav},
         "is an automation file"},
    };
    for (const Case& c : cases) {
        const ToolRun run = runTool(c.arguments);
        EXPECT_EQ(run.status, 1) << c.what;
        // Every message starts with the tool's name and is exactly one line.
        EXPECT_EQ(run.errors.rfind("quorvel-render: ", 0), 0u) << c.what << ": " << run.errors;
        EXPECT_EQ(std::count(run.errors.begin(), run.errors.end(), '\n'), 1) << c.what << ": " << run.errors;
        EXPECT_NE(run.errors.find(c.mentions), std::string::npos) << c.what << ": " << run.errors;
        EXPECT_FALSE(exists(out)) << c.what;
    }
    // No picture for the never-written output may appear either.
    EXPECT_FALSE(exists(scratch("never.png")));
    // Comparing the concatenation with the snapshot shows the inputs were left as they were.
    EXPECT_EQ(readText(good) + readText(pluginCopy) + readText(presetNamedWav) + readText(curveNamedWav), inputsBefore);
    // Neither a partial .part file nor a file in the unknown format may be left.
    for (const char* leftover : {"never.wav.part", "never.ogx"})
        EXPECT_TRUE(scratchFilesWith(leftover).empty()) << leftover;
}

TEST(RenderToolErrors, DamagedMidiFilesNeverCrashTheTool) {
    const std::string good = scratch("whole.mid"), damaged = scratch("damaged.mid");
    writeMidi(good, midiOnly(golden::polyScript()));
    std::ifstream in(good, std::ios::binary);
    const std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    // Starts at byte 8, past the "MThd" tag and its length field, and damages every third byte
    // after it with each of three values.
    for (std::size_t at = 8; at < bytes.size(); at += 3) {
        for (char replacement : {'\x00', '\x7f', '\xff'}) {
            std::string copy = bytes;
            copy[at] = replacement;
            // Every damaged copy overwrites the same file.
            std::ofstream(damaged, std::ios::binary) << copy;
            const ToolRun run = runTool({testhost::pluginFile("QuorvelPoly"), damaged, "-o", scratch("damaged.wav"),
                                         "--tail", "0", "--no-picture"});
            // Exit 0 or 1 both pass, since a damaged file may still parse or be refused; any other
            // status fails.
            EXPECT_TRUE(run.status == 0 || run.status == 1) << "byte " << at << ": " << run.errors;
        }
    }
}

}  // namespace
