// What the tool leaves behind: a picture drawn without other programs, no
// half-written file when it is stopped or fails late, and the state and
// plug-ins it accepts only on purpose.
#include <gtest/gtest.h>
#include <stb_image.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <csignal>
#include <cstring>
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

// Writes the mono golden script as MIDI on the first call and hands every later call the same
// path, because the static lambda runs only once per test process.
std::string monoSong() {
    static const std::string path = [] {
        const std::string midi = scratch("output-song.mid");
        writeMidi(midi, midiOnly(golden::monoScript()));
        return midi;
    }();
    return path;
}

TEST(RenderToolOutput, DrawsTheSpectrogramWithoutAnyOtherProgram) {
    const std::string wav = scratch("alone.wav"), png = scratch("alone.png");
    // PATH=/nonexistent leaves the tool no search path for finding other programs, so any picture
    // that appears must have been drawn by the tool itself.
    const ToolRun run = runTool({testhost::pluginFile("QuorvelMono"), monoSong(), "-o", wav}, "PATH=/nonexistent");
    ASSERT_EQ(run.status, 0) << run.errors;
    // No picture option is given, so the test expects the picture beside the output, with the
    // audio's name and a .png ending.
    const std::string bytes = readText(png);
    int width = 0, height = 0, channels = 0;
    ASSERT_EQ(stbi_info_from_memory(reinterpret_cast<const unsigned char*>(bytes.data()),
                                    static_cast<int>(bytes.size()), &width, &height, &channels),
              1);
    // A short song at 44.1 kHz: 1000 columns and 483 rows inside the margins.
    EXPECT_EQ(width, 1187);
    // 1187 × 543 against the 1000 × 483 plotted area means the margins add 187 pixels across and
    // 60 down.
    EXPECT_EQ(height, 543);
}

TEST(RenderToolOutput, APictureThatCannotBeWrittenLeavesTheOldOutputAlone) {
    const std::string wav = scratch("kept.wav");
    // An earlier output with known content: if the audio were written straight to this name before
    // the picture failed, "old" would be gone.
    std::ofstream(wav) << "old";
    const ToolRun run = runTool(
        {testhost::pluginFile("QuorvelMono"), monoSong(), "-o", wav, "--picture", scratch("no-such-folder/kept.png")});
    EXPECT_EQ(run.status, 1);
    // Exactly one newline: the failure must be a single line, and that line must name the picture
    // path that could not be written.
    EXPECT_EQ(std::count(run.errors.begin(), run.errors.end(), '\n'), 1) << run.errors;
    EXPECT_NE(run.errors.find("no-such-folder/kept.png"), std::string::npos) << run.errors;
    EXPECT_EQ(readText(wav), "old");
    // No temporary file for the output may stay behind; any scratch file whose name holds
    // kept.wav.part fails the test.
    EXPECT_TRUE(scratchFilesWith("kept.wav.part").empty());
}

// A note of about forty minutes renders long enough to be stopped halfway.
std::string longNote() {
    static const std::string path = [] {
        const std::string midi = scratch("long-note.mid");
        using namespace midibytes;
        // One note held for a delta of 2400000 ticks before its release; song() wraps these events
        // into a MIDI file.
        writeFile(midi, song(Bytes{0x00, 0x90, 0x3C, 0x64} + varLen(2400000) + Bytes{0x80, 0x3C, 0x00}));
        return midi;
    }();
    return path;
}

// Starts the tool and waits until it has made the temporary file of the
// output, named after its process id; the id, or -1 when the tool ended first.
pid_t startUntilPartialFile(const std::vector<std::string>& arguments, const std::string& output,
                            const std::string& kind = "") {
    const pid_t tool = startTool(arguments);
    if (tool <= 0) return -1;
    // The partial name is the output name, ".part-", the tool's process id and an optional suffix;
    // for process 4321 and kind ".scratch" it is stopped.wav.part-4321.scratch.
    const std::string partial = output + ".part-" + std::to_string(tool) + kind;
    int status = 0;
    // Polls every 10 ms for at most 6000 rounds, about a minute; waitpid with WNOHANG returns
    // non-zero once the tool has ended or on error, so a tool that ended before writing is
    // reported as -1 instead of being signalled later.
    for (int wait = 0; wait < 6000 && !exists(partial); ++wait) {
        usleep(10000);
        if (waitpid(tool, &status, WNOHANG) != 0) return -1;
    }
    // Returns the id only if the file is there after the loop, so a timeout also gives -1.
    return exists(partial) ? tool : -1;
}

void expectStoppedBy(pid_t tool, int signal) {
    kill(tool, signal);
    int status = 0;
    ASSERT_EQ(waitpid(tool, &status, 0), tool);
    // The tool must end through the very signal it was sent, not through a normal exit, so the
    // parent sees WIFSIGNALED with the same number.
    EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == signal) << "status " << status;
    // Any scratch file still carrying ".part-" plus this process id, whatever its suffix, counts
    // as left behind, and the first one is named in the failure.
    const std::vector<std::string> left = scratchFilesWith(".part-" + std::to_string(tool));
    EXPECT_TRUE(left.empty()) << strsignal(signal) << ": " << (left.empty() ? "" : left.front());
    // stderr.txt in the scratch folder must hold "interrupted" once the tool has ended.
    EXPECT_NE(readText(scratch("stderr.txt")).find("interrupted"), std::string::npos);
}

TEST(RenderToolOutput, AStopSignalRemovesThePartialFilesAndEndsTheToolWithTheSignal) {
    // Both stop signals are checked in turn, each with its own output name, so leftovers from one
    // run cannot pass for the other's.
    for (int signal : {SIGINT, SIGTERM}) {
        const std::string wav = scratch("stopped-" + std::to_string(signal) + ".wav");
        const pid_t tool = startUntilPartialFile({testhost::pluginFile("QuorvelMono"), longNote(), "-o", wav}, wav);
        // -1 from the helper means the long note finished or the tool failed before its partial
        // file appeared, so its error output is shown.
        ASSERT_GT(tool, 0) << "the tool ended before it was stopped: " << readText(scratch("stderr.txt"));
        expectStoppedBy(tool, signal);
        // The final name must not exist either: a stopped render is never moved into place.
        EXPECT_FALSE(exists(wav));
    }
}

TEST(RenderToolOutput, AStopSignalAlsoRemovesTheScratchFileOfANormalisingRender) {
    const std::string wav = scratch("stopped-normalising.wav");
    // With --normalize the helper waits for the ".scratch" variant of the partial name, which the
    // test expects a normalising render to create.
    const pid_t tool = startUntilPartialFile(
        {testhost::pluginFile("QuorvelMono"), longNote(), "-o", wav, "--normalize", "-1"}, wav, ".scratch");
    ASSERT_GT(tool, 0) << "the tool ended before it was stopped: " << readText(scratch("stderr.txt"));
    expectStoppedBy(tool, SIGTERM);
    EXPECT_FALSE(exists(wav));
}

TEST(RenderToolOutput, AnEffectRendersOnlyWhenAskedFor) {
    const std::string wav = scratch("effect.wav");
    // --allow-effect lets an effect render at all; --bits 32f stores float samples, so the
    // effect's 0.5 can be compared exactly.
    const ToolRun run = runTool({vst2::besideExecutable("TestEffect.so"), monoSong(), "-o", wav, "--allow-effect",
                                 "--bits", "32f", "--tail", "0", "--no-picture"});
    ASSERT_EQ(run.status, 0) << run.errors;
    const testhost::Rendered rendered = readWav(wav);
    ASSERT_FALSE(rendered.left.empty());
    EXPECT_EQ(rendered.left.front(), 0.5f);  // the test effect's constant output
}

// A program preset of parameter values for QuorvelMono, which itself saves chunks.
std::string valuePreset(const std::string& name, float value) {
    // Saves QuorvelMono's state only to learn its identifier and parameter count; that saved file
    // is a chunk preset and is otherwise unused.
    const std::string chunked = scratch("mono-state.fxp");
    // EXPECT rather than ASSERT, because a fatal assertion cannot be used in a function that
    // returns a value.
    EXPECT_EQ(runTool({testhost::pluginFile("QuorvelMono"), "--save-fxp", chunked}).status, 0);
    const std::string saved = readText(chunked);
    // Reads four bytes at the offset as a big-endian unsigned number; for example the bytes 00 00
    // 01 02 give 258.
    const auto number = [&saved](std::size_t at) {
        std::uint32_t value = 0;
        for (std::size_t i = 0; i < 4; ++i) value = value << 8 | static_cast<unsigned char>(saved[at + i]);
        return value;
    };
    // In the standard program-file header, offset 16 holds the plug-in identifier and offset 24
    // the parameter count.
    const std::uint32_t id = number(16), count = number(24);
    using namespace midibytes;
    // Builds a parameter program body: "FxCk", version 1, the identifier, plug-in version 1, the
    // count and 28 zero bytes for the program name, all numbers big-endian.
    Bytes body = Bytes{'F', 'x', 'C', 'k'} + bigEndian(1, 4) + bigEndian(id, 4) + bigEndian(1, 4) +
                 bigEndian(count, 4) + Bytes(28, 0);
    for (std::uint32_t i = 0; i < count; ++i) {
        std::uint32_t bits;
        const float each = i == 6 ? value : 0.5f;  // parameter 6 is "Cut"
        // The float's bit pattern is copied into an integer and then written big-endian, the byte
        // order that program files use for values.
        std::memcpy(&bits, &each, 4);
        body = body + bigEndian(bits, 4);
    }
    const std::string path = scratch(name);
    // The outer size field counts every byte after itself, which is exactly the body's length.
    writeFile(path, Bytes{'C', 'c', 'n', 'K'} + bigEndian(static_cast<std::uint32_t>(body.size()), 4) + body);
    return path;
}

TEST(RenderToolOutput, PresetValuesOutsideZeroToOneAreRefused) {
    struct Case {
        const char* name;
        float value;
        int status;
    };
    // Only 0 and 1 themselves pass; NaN, infinity, -0.25 and 1.5 must each be refused.
    const Case cases[] = {
        {"nan.fxp", std::nanf(""), 1}, {"inf.fxp", INFINITY, 1}, {"negative.fxp", -0.25f, 1},
        {"above.fxp", 1.5f, 1},        {"zero.fxp", 0.0f, 0},    {"one.fxp", 1.0f, 0},
    };
    for (const Case& c : cases) {
        const ToolRun run =
            runTool({testhost::pluginFile("QuorvelMono"), "--load-fxp", valuePreset(c.name, c.value), "--info"});
        EXPECT_EQ(run.status, c.status) << c.name << ": " << run.errors;
        if (c.status == 0) {
            // An accepted value must show in --info as 0 or 1 in the row of parameter 6.
            EXPECT_NE(run.output.find(std::string("  6  Cut        Ynk      ") + (c.value == 0.0f ? "0\n" : "1\n")),
                      std::string::npos)
                << run.output;
        } else {
            EXPECT_NE(run.errors.find("between 0 and 1"), std::string::npos) << c.name << ": " << run.errors;
            EXPECT_NE(run.errors.find(" for parameter 6 (Cut)"), std::string::npos) << c.name << ": " << run.errors;
            // Each refusal must be a single line that names both the range and the parameter.
            EXPECT_EQ(std::count(run.errors.begin(), run.errors.end(), '\n'), 1) << c.name;
        }
    }
}

// A chunk is the plug-in's own: the tool hands it over, and the plug-in's
// answer is no verdict.
TEST(RenderToolOutput, AStateChunkGoesToAPluginThatKeepsChunksWhateverItAnswers) {
    const std::string probe = vst2::besideExecutable("TransportProbe.so"), saved = scratch("probe-state.fxp");
    // Stores Level at 0.25 in the probe's own chunk format.
    ASSERT_EQ(runTool({probe, "--set", "Level=0.25", "--save-fxp", saved}).status, 0);
    const ToolRun loaded = runTool({probe, "--load-fxp", saved, "--info"});  // the probe answers 0
    EXPECT_EQ(loaded.status, 0) << loaded.errors;
    // Getting 0.25 back proves the chunk was handed over even though the probe answers 0 to it.
    EXPECT_NE(loaded.output.find("  0  Level               0.25\n"), std::string::npos) << loaded.output;

    // The same identifier, two parameters and no chunks.
    std::string forTwo = readText(saved);
    // Byte 27 is the low byte of the big-endian parameter count at offsets 24 to 27, so the count
    // becomes 2 while the file still holds a chunk.
    forTwo[27] = 2;
    const std::string misfit = scratch("chunk-for-values.fxp");
    std::ofstream(misfit, std::ios::binary) << forTwo;
    // TestEffect keeps its state in parameters, so a file holding a chunk must be refused with a
    // message saying why.
    const ToolRun refused = runTool({vst2::besideExecutable("TestEffect.so"), "--load-fxp", misfit, "--info"});
    EXPECT_EQ(refused.status, 1);
    EXPECT_NE(refused.errors.find("holds a state chunk, but the plug-in keeps its state in parameters"),
              std::string::npos)
        << refused.errors;

    // Ours bring a value outside 0 to 1 into range, as the README says.
    const std::string mono = testhost::pluginFile("QuorvelMono"), loud = scratch("mono-loud.fxp");
    ASSERT_EQ(runTool({mono, "--save-fxp", loud}).status, 0);
    std::string chunk = readText(loud);
    const float five = 5.0f;
    // The chunk data starts at offset 60, after the 56-byte header and the 4-byte chunk size; each
    // parameter takes four bytes, written here in the machine's own byte order, so Cut sits at 60
    // + 4 * 6 = 84.
    std::memcpy(&chunk[60 + 4 * 6], &five, 4);  // "Cut", after the header and the chunk's size
    std::ofstream(loud, std::ios::binary) << chunk;
    const ToolRun clamped = runTool({mono, "--load-fxp", loud, "--info"});
    EXPECT_EQ(clamped.status, 0) << clamped.errors;
    // A Cut of 5.0 comes back as 1, the top of the range, and the load is not refused.
    EXPECT_NE(clamped.output.find("  6  Cut        Ynk      1\n"), std::string::npos) << clamped.output;
}

TEST(RenderToolOutput, SettingsTakeBothEndsOfTheRange) {
    // Cut is set by name and parameter 8 by index, each to one end of the range, so both forms
    // must accept 0 and 1 inclusively.
    const ToolRun run = runTool({testhost::pluginFile("QuorvelMono"), "--set", "Cut=0", "--set", "8=1", "--info"});
    ASSERT_EQ(run.status, 0) << run.errors;
    EXPECT_NE(run.output.find("  6  Cut        Ynk      0\n"), std::string::npos) << run.output;
    EXPECT_NE(run.output.find("  8  Attack     Ynk      1\n"), std::string::npos) << run.output;
}

}  // namespace
