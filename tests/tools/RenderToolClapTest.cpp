// quorvel-render hosting CLAP files: parameters found by module and name,
// presets through the plug-in's state, and files refused with a reason, each
// step after a refusal as the format allows (no deinit after a failed init).
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "MidiBytes.h"
#include "ToolHarness.h"
#include "golden/GoldenScripts.h"
#include "support/RecordingHost.h"
#include "hosting/vst2/PluginLibrary.h"

using namespace toolharness;

namespace {

// Every CLAP fixture and product is looked up as name plus ".clap" through vst2::besideExecutable,
// the same lookup that finds other files beside the test executable.
std::string clapFile(const std::string& name) { return vst2::besideExecutable(name + ".clap"); }

// Each call writes the mono golden script to the same scratch file and returns its path, so every
// renderSum call rewrites that file before the tool reads it.
std::string goldenMono() {
    const std::string midi = scratch("clap-golden-mono.mid");
    writeMidi(midi, midiOnly(golden::monoScript()));
    return midi;
}

// The fixed options come first and the extra ones are appended, so a case's settings follow the
// output options; two renders count as alike when their checksums match.
std::uint64_t renderSum(const std::string& plugin, const std::string& wav, const std::vector<std::string>& extra) {
    std::vector<std::string> arguments{plugin, goldenMono(), "-o", wav, "--bits", "32f", "--no-picture"};
    arguments.insert(arguments.end(), extra.begin(), extra.end());
    const ToolRun run = runTool(arguments);
    // This is an EXPECT because gtest's fatal assertions only compile in functions returning void,
    // so a failed run still goes on to read and checksum whatever file is there.
    EXPECT_EQ(run.status, 0) << plugin << ": " << run.errors;
    return testhost::checksum(readWav(wav));
}

// Reads the whole file as raw bytes; a file that cannot be opened gives an empty vector, because
// the stream yields no characters.
std::vector<unsigned char> fileBytes(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// A note-on of velocity 0 ends its note, as in MIDI; controllers go as MIDI
// events, sysex too (which the instrument ignores).
TEST(RenderToolClap, NotesControllersAndSysexSoundAsTheVst2EditionHearsThem) {
    using namespace midibytes;
    // Both editions read this one MIDI file, so any difference in how the CLAP edition turns these
    // events into its own shows up as a checksum mismatch.
    const Bytes events = Bytes{0x00, 0x90, 60, 100, 0x00, 0x90, 64, 90, 0x00, 0x91, 48, 127} +
                         Bytes{0x60, 0x90, 60, 0x00, 0x10, 0xB1, 7, 40, 0x20, 0xE0, 0x00, 0x50} +
                         Bytes{0x00, 0xF0, 0x05, 0x7E, 0x7F, 0x09, 0x01, 0xF7} +
                         Bytes{0x40, 0xB0, 123, 0, 0x00, 0x90, 67, 1, 0x83, 0x00, 0x80, 67, 64};
    const std::string midi = scratch("clap-events.mid");
    writeFile(midi, song(events));
    // Each product is rendered twice from the same MIDI file, once as its CLAP file and once as
    // its VST 2 library, and the two sums must be equal.
    for (const std::string product : {"QuorvelMono", "QuorvelPoly"}) {
        const auto sum = [&](const std::string& plugin, const std::string& wav) {
            const ToolRun run = runTool({plugin, midi, "-o", wav, "--bits", "32f", "--no-picture"});
            EXPECT_EQ(run.status, 0) << run.errors;
            return testhost::checksum(readWav(wav));
        };
        // The wav names carry both the edition and the product, so no render overwrites another's
        // output before it is checksummed.
        EXPECT_EQ(sum(clapFile(product), scratch("clap-events-" + product + ".wav")),
                  sum(testhost::pluginFile(product), scratch("clap-events-vst2-" + product + ".wav")))
            << product;
    }
}

// Both "Attack"s of the VST 2 edition are told apart by their module in CLAP.
TEST(RenderToolClap, ParametersNamedByModuleOrIndexSetWhatTheVst2IndexSets) {
    // Each case pairs a VST 2 option list with the CLAP list that must reach the same parameter:
    // for example, index 8 against Filter/Attack, and the name Cut against CLAP index 6.
    struct Case {
        std::vector<std::string> vst2, clap;
    };
    const Case cases[] = {
        {{"--set", "1=0.6"}, {"--set", "Amplifier/Attack=0.6"}},
        {{"--set", "8=0.4", "--set", "Cut=0.55"}, {"--set", "Filter/Attack=0.4", "--set", "6=0.55"}},
        {{"--set", "Res=0.7"}, {"--set", "Filter/Res=0.7"}},
    };
    const std::uint64_t plain = renderSum(testhost::pluginFile("QuorvelMono"), scratch("clap-set-none.wav"), {});
    int index = 0;
    for (const Case& test : cases) {
        const std::string name = std::to_string(index++);
        // test.clap[1] is the value of the first CLAP --set, so a failure names the
        // module-qualified setting that caused it.
        SCOPED_TRACE(test.clap[1]);
        const std::uint64_t vst2 =
            renderSum(testhost::pluginFile("QuorvelMono"), scratch("clap-set-vst2-" + name + ".wav"), test.vst2);
        const std::uint64_t clap =
            renderSum(clapFile("QuorvelMono"), scratch("clap-set-clap-" + name + ".wav"), test.clap);
        EXPECT_NE(vst2, plain);
        EXPECT_EQ(clap, vst2);
    }
    // --info needs no MIDI file, so only the parameter lookup runs; a bare "Attack" matches two
    // parameters and must be refused, with both indices listed.
    const ToolRun ambiguous = runTool({clapFile("QuorvelMono"), "--info", "--set", "Attack=0.5"});
    EXPECT_NE(ambiguous.status, 0);
    EXPECT_NE(ambiguous.errors.find("several parameters are called 'Attack' (indices 1, 8)"), std::string::npos)
        << ambiguous.errors;
}

// The state is the VST 2 chunk's bytes: a preset of either edition loads into
// the CLAP one, and the CLAP one saves the same chunk.
TEST(RenderToolClap, PresetsCarryTheVst2EditionsChunk) {
    // One preset is saved by each edition from the same settings so that their bytes can be
    // compared.
    const std::string vst2Preset = scratch("clap-vst2.fxp"), clapPreset = scratch("clap-clap.fxp");
    // Parameters are set by name and by index, so both ways of addressing a parameter are carried
    // into the saved state.
    const std::vector<std::string> settings{"--set", "Cut=0.8", "--set", "Detune=0.2", "--set", "5=1"};
    // ASSERT_EQ inside this void lambda returns only from the lambda, so a failed save is reported
    // and the test carries on to the comparisons.
    const auto save = [&](const std::string& plugin, const std::string& preset) {
        std::vector<std::string> arguments{plugin, "--save-fxp", preset};
        arguments.insert(arguments.end(), settings.begin(), settings.end());
        const ToolRun run = runTool(arguments);
        ASSERT_EQ(run.status, 0) << run.errors;
    };
    save(testhost::pluginFile("QuorvelMono"), vst2Preset);
    save(clapFile("QuorvelMono"), clapPreset);
    const std::vector<unsigned char> vst2Bytes = fileBytes(vst2Preset), clapBytes = fileBytes(clapPreset);
    // Magic, size and kind agree; the chunk, after the identity and the program's name, is the same.
    constexpr std::size_t kChunkSize = 56;
    // Equal length is checked first so that the slices below compare corresponding parts of the
    // two files.
    ASSERT_EQ(clapBytes.size(), vst2Bytes.size());
    // Only the first 16 bytes are compared here; bytes 16 to 55, which hold the identity and the
    // program's name, are allowed to differ.
    EXPECT_EQ(std::vector<unsigned char>(clapBytes.begin(), clapBytes.begin() + 16),
              std::vector<unsigned char>(vst2Bytes.begin(), vst2Bytes.begin() + 16));
    EXPECT_EQ(std::vector<unsigned char>(clapBytes.begin() + kChunkSize, clapBytes.end()),
              std::vector<unsigned char>(vst2Bytes.begin() + kChunkSize, vst2Bytes.end()));

    const std::uint64_t vst2 =
        renderSum(testhost::pluginFile("QuorvelMono"), scratch("clap-fxp-vst2.wav"), {"--load-fxp", vst2Preset});
    EXPECT_NE(vst2, renderSum(testhost::pluginFile("QuorvelMono"), scratch("clap-fxp-plain.wav"), {}));
    // Loading the VST 2 preset and the CLAP preset into the CLAP edition must both give the
    // reference sum.
    EXPECT_EQ(renderSum(clapFile("QuorvelMono"), scratch("clap-fxp-from-vst2.wav"), {"--load-fxp", vst2Preset}), vst2);
    EXPECT_EQ(renderSum(clapFile("QuorvelMono"), scratch("clap-fxp-from-clap.wav"), {"--load-fxp", clapPreset}), vst2);

    // The other product's preset holds another count of values; a chunk cut
    // short is the plug-in's to refuse.
    const std::string polyPreset = scratch("clap-poly.fxp"), shortPreset = scratch("clap-short.fxp");
    // The poly product's preset is saved by its CLAP edition, so the refusal it causes comes from
    // a foreign preset rather than from a broken file.
    save(clapFile("QuorvelPoly"), polyPreset);
    // Cutting the chunk's last 4 bytes and lowering both size fields by 4 keeps the file's framing
    // consistent, so the only fault left is a short chunk for the plug-in to refuse.
    std::vector<unsigned char> cut(clapBytes.begin(), clapBytes.end() - 4);
    cut[7] = static_cast<unsigned char>(cut[7] - 4);  // the file's size after its first 8 bytes
    cut[kChunkSize + 3] = static_cast<unsigned char>(cut[kChunkSize + 3] - 4);  // the chunk's size, big-endian
    midibytes::writeFile(shortPreset, cut);
    const struct {
        std::string preset, message;
    } refusals[] = {{polyPreset, "'" + polyPreset + "' is a preset for another plug-in"},
                    {shortPreset, "refused the state in '" + shortPreset + "'"}};
    for (const auto& refusal : refusals) {
        // --info loads the preset without rendering, so only the loading path is tested.
        const ToolRun refused = runTool({clapFile("QuorvelMono"), "--info", "--load-fxp", refusal.preset});
        EXPECT_NE(refused.status, 0);
        EXPECT_NE(refused.errors.find(refusal.message), std::string::npos) << refused.errors;
    }
}

TEST(RenderToolClap, FilesThatCannotBeHostedAreRefusedWithTheReason) {
    // The text file has the .clap extension but cannot be loaded as a library; the other file is a
    // copy of a shared library that has no clap_entry.
    const std::string text = scratch("clap-text.clap"), noEntry = scratch("clap-no-entry.clap");
    // The temporary stream closes at the end of this statement, so the file is complete before the
    // tool runs.
    std::ofstream(text) << "not a library\n";
    // overwrite_existing keeps a rerun in the same scratch folder from failing on the copy left by
    // an earlier run.
    std::filesystem::copy_file(vst2::besideExecutable("NotAPlugin.so"), noEntry,
                               std::filesystem::copy_options::overwrite_existing);
    struct Case {
        std::string file;
        std::vector<std::string> extra;
        std::string message;
        // Fixtures print "fixture: " lines to the error stream; a called line must match in full
        // up to its newline, while a notCalled line is a prefix, so "create" rules out every
        // create line.
        std::vector<std::string> called, notCalled;  // the fixture's lines
    };
    const std::string two = clapFile("ClapTwoPlugins");
    // Version checks happen before init; a failed init gets neither deinit nor a factory query;
    // after a successful init, every later refusal in these cases expects deinit or shows which
    // create ran.
    const Case cases[] = {
        {text, {}, "cannot load '" + text + "'", {}, {}},
        {noEntry, {}, "is not a CLAP plug-in (no clap_entry)", {}, {}},
        {clapFile("ClapVersionZero"), {}, "is made for CLAP 0.9.0; quorvel-render hosts CLAP 1.x", {}, {"init"}},
        {clapFile("ClapVersionTwo"), {}, "is made for CLAP 2.0.0; quorvel-render hosts CLAP 1.x", {}, {"init"}},
        {clapFile("ClapInitFails"), {}, "refused to start: its entry's init failed", {"init"}, {"deinit", "factory"}},
        {clapFile("ClapNoFactory"), {}, "has no plug-in factory", {"init", "deinit"}, {}},
        {clapFile("ClapCreatesNothing"),
         {},
         "refused to start: its factory made no plug-in",
         {"create test.fixture.one", "deinit"},
         {}},
        {two,
         {},
         "holds 2 plug-ins (test.fixture.one, test.fixture.two); choose one with --plugin-id",
         {"deinit"},
         {"create"}},
        {two,
         {"--plugin-id", "test.fixture.three"},
         "holds no plug-in with the id 'test.fixture.three' (it holds test.fixture.one, test.fixture.two)",
         {"deinit"},
         {"create"}},
        {two,
         {"--plugin-id", "test.fixture.two"},
         "its factory made no plug-in",
         {"create test.fixture.two"},
         {"create test.fixture.one"}},
        {clapFile("QuorvelMono"), {"--plugin-id", "QuorvelMono"}, "holds no plug-in with the id 'QuorvelMono'", {}, {}},
        {testhost::pluginFile("QuorvelMono"),
         {"--plugin-id", "QuorvelMono"},
         "--plugin-id chooses a plug-in in a CLAP file (.clap)",
         {},
         {}},
    };
    // Each file runs with --info, so hosting stops at loading and choosing a plug-in, with no MIDI
    // file or output involved.
    for (const Case& test : cases) {
        SCOPED_TRACE(test.file + " " + test.message);
        std::vector<std::string> arguments{test.file, "--info"};
        arguments.insert(arguments.end(), test.extra.begin(), test.extra.end());
        const ToolRun run = runTool(arguments);
        EXPECT_NE(run.status, 0);
        EXPECT_NE(run.errors.find(test.message), std::string::npos) << run.errors;
        for (const std::string& line : test.called)
            EXPECT_NE(run.errors.find("fixture: " + line + "\n"), std::string::npos) << run.errors;
        for (const std::string& line : test.notCalled)
            EXPECT_EQ(run.errors.find("fixture: " + line), std::string::npos) << run.errors;
    }
}

}  // namespace

// Each file misbehaves once, where a render used to pass for finished or
// leave a wrong output: a state cut at the preset's limit saved as whole,
// NaN written as full scale or called silence, records written past their
// end, a crash while closing reported as an unfinished render.
TEST(RenderToolClap, APluginThatMisbehavesNeverPassesForAFinishedRender) {
    const std::string midi = scratch("clap-misbehaving.mid");
    {
        using namespace midibytes;
        // The inner scope limits the midibytes using-directive to the construction of this one
        // short song.
        writeFile(midi, song(Bytes{0x00, 0x90, 60, 100, 0x83, 0x00, 0x80, 60, 0}));
    }
    // Use picks how the tool is invoked, which decides what kind of output the case can leave
    // behind.
    enum Use { Render, Info, SavePreset };
    struct Case {
        std::string fixture;
        Use use;
        // finishes means that the tool must exit 0 with a complete output even though it reports
        // the misbehaviour.
        bool finishes;
        std::string message;
    };
    const Case cases[] = {
        {"EndlessState", SavePreset, false, "the plug-in's state is larger than a preset may be"},
        {"WritesNaN", Render, false, "wrote a sample that is not a number (NaN or infinity) at 0.000 s"},
        {"InfoWritesBeyond", Info, false, "wrote past the record of audio output port 0"},
        // How the crash ends the process (a signal, or a sanitizer's exit) does not matter here.
        {"CrashesInDestroy", Render, true,
         "while it was closed, after the work was done; what was written is complete"},
    };
    for (const Case& test : cases) {
        SCOPED_TRACE(test.fixture);
        // The extension follows the use, so a SavePreset case looks for an .fxp file and the
        // others look for a wav file.
        const std::string output =
            scratch("clap-misbehaving-" + test.fixture + (test.use == SavePreset ? ".fxp" : ".wav"));
        // Each fixture's file is the fixture name prefixed with "Clap".
        std::vector<std::string> arguments{clapFile("Clap" + test.fixture)};
        switch (test.use) {
        // The fixtures are silent.
        case Render:
            arguments.insert(arguments.end(), {midi, "-o", output, "--no-picture", "--allow-silence"});
            break;
        case Info:
            arguments.push_back("--info");
            break;
        case SavePreset:
            arguments.insert(arguments.end(), {"--save-fxp", output});
            break;
        }
        const ToolRun run = runTool(arguments);
        EXPECT_NE(run.errors.find(test.message), std::string::npos) << run.errors;
        if (test.finishes) {
            EXPECT_EQ(run.status, 0) << run.errors;
            // A finished render must leave a file whose left channel holds samples, not just a
            // file that exists.
            ASSERT_TRUE(exists(output));
            EXPECT_FALSE(readWav(output).left.empty());
        } else {
            // The status must be positive, not merely nonzero, and no output file may be left, so
            // a refused render cannot pass for a finished one.
            EXPECT_GT(run.status, 0) << run.errors;
            EXPECT_FALSE(exists(output));
        }
    }
}
