// quorvel-render batch against hostile jobs and plug-ins: values never become
// options, nothing is written outside the output folder or over an input,
// one job's trouble fails that job only, and a rerun trusts only what it can.
#include <gtest/gtest.h>
#include <nlohmann/json.hpp>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <csignal>
#include <filesystem>
#include <fstream>
#include <map>
#include <string>
#include <vector>

#include "AddressSpaceLimit.h"
#include "Lv2ProbeRecord.h"
#include "ToolHarness.h"
#include "support/RecordingHost.h"
#include "hosting/vst2/PluginLibrary.h"

using namespace toolharness;
using nlohmann::json;

namespace {

namespace fs = std::filesystem;
// The folder of demo songs, fixed at build time through QUORVEL_DEMO_DIR.
const std::string kDemo = QUORVEL_DEMO_DIR;

std::string mono() { return testhost::pluginFile("QuorvelMono"); }
std::string bassline() { return kDemo + "/bassline.mid"; }

// Writes each line followed by "\n" in binary mode, so the bytes reach the file unchanged,
// including the invalid UTF-8 used below. Returns the path.
std::string writeLines(const std::string& name, const std::vector<std::string>& lines) {
    const std::string path = scratch(name);
    std::ofstream out(path, std::ios::binary);
    for (const std::string& line : lines) out << line << "\n";
    return path;
}

// Every line of the report is JSON; by line number.
std::map<int, json> readReport(const std::string& path) {
    std::map<int, json> lines;
    std::ifstream in(path, std::ios::binary);
    for (std::string line; std::getline(in, line);) {
        // json::parse throws on any line that is not JSON, which fails the test, so every caller
        // also checks that the report stays parseable. A second entry with the same line number
        // replaces the first.
        const json parsed = json::parse(line);
        lines[parsed["line"].get<int>()] = parsed;
    }
    return lines;
}

// Gives "" when the error field is null or absent, as on rendered lines. Because find("") returns
// 0, an empty expected mention then always matches.
std::string errorOf(const json& line) { return line["error"].is_string() ? line["error"].get<std::string>() : ""; }

// Each of the four jobs hides --save-fxp in a different value: as the plug-in, as the MIDI file,
// after the bit depth, and as a save_fxp path leading out of the output folder. All four must
// fail, and the preset they aim at must never be written.
TEST(RenderToolBatchAttack, ValuesInAJobNeverBecomeOptions) {
    const std::string escaped = scratch("escaped.fxp"), report = scratch("options-report.jsonl");
    const std::string jobs = writeLines(
        "options.jsonl",
        {json{{"plugin", "--save-fxp=" + escaped}, {"midi", bassline()}, {"output", "a.wav"}}.dump(),
         json{{"plugin", mono()}, {"midi", "--save-fxp=" + escaped}, {"output", "b.wav"}}.dump(),
         json{{"plugin", mono()}, {"midi", bassline()}, {"output", "c.wav"}, {"bits", "24 --save-fxp=" + escaped}}
             .dump(),
         json{{"plugin", mono()},
              {"midi", bassline()},
              {"output", "d.wav"},
              {"set", {{"Cut", 0.5}}},
              {"save_fxp", "../escaped.fxp"}}
             .dump()});
    // The jobs file's own folder is the current one, so nothing is joined before the values.
    const ToolRun run =
        runTool({"batch", fs::path(jobs).filename().string(), "--out-dir", scratch("options-out"), "--report", report},
                "cd " + scratchDir() + " &&");
    EXPECT_EQ(run.status, 1);
    // Had any value been taken as an option, the preset would exist here.
    EXPECT_FALSE(exists(escaped));
    const std::map<int, json> lines = readReport(report);
    ASSERT_EQ(lines.size(), 4u) << run.errors;
    for (const auto& [number, line] : lines) EXPECT_EQ(line["status"], "failed") << line;
    // The save_fxp path is refused because it leaves the output folder.
    EXPECT_NE(errorOf(lines.at(4)).find("inside the output folder"), std::string::npos) << lines.at(4);
}

// Links inside the output folder lead out of it (escape), back to it (here) and to themselves
// (loop). Each job's output must resolve to a real place inside the folder and must not coincide
// with another job's output or input.
TEST(RenderToolBatchAttack, OutputsStayInTheirFolderAndNeverMeetAnotherFileOfTheBatch) {
    const std::string out = scratch("links-out"), elsewhere = scratch("links-elsewhere");
    fs::create_directories(out);
    fs::create_directories(elsewhere);
    fs::create_directory_symlink(elsewhere, out + "/escape");
    fs::create_directory_symlink(".", out + "/here");
    // A link naming itself can never be resolved.
    fs::create_directory_symlink("loop", out + "/loop");
    const std::string song = out + "/song.mid";
    fs::copy_file(bassline(), song);
    const std::string report = scratch("links-report.jsonl");
    // Builds one job line that reads the bass line unless another MIDI path is given.
    const auto job = [&](const std::string& output, const std::string& midi = "") {
        return json{{"plugin", mono()}, {"midi", midi.empty() ? bassline() : midi}, {"output", output}}.dump();
    };
    const std::string jobs =
        writeLines("links.jsonl", {
                                      job("a.wav"),                          // 1 renders
                                      job("here/a.wav"),                     // 2 the same file as line 1
                                      job("escape/b.wav"),                   // 3 leaves the folder
                                      job("loop/c.wav"),                     // 4 a link that never ends
                                      job(std::string(5000, 'n') + ".wav"),  // 5 a name no system takes
                                      job("d.wav", song),                    // 6 reads song.mid
                                      job("song.mid"),                       // 7 would replace line 6's input
                                  });
    const ToolRun run = runTool({"batch", jobs, "--out-dir", out, "--report", report, "-j", "2"});
    EXPECT_EQ(run.status, 1);
    const std::map<int, json> lines = readReport(report);
    ASSERT_EQ(lines.size(), 7u) << run.errors;
    struct Expected {
        const char* status;
        const char* mentions;
    };
    const std::map<int, Expected> expected = {{1, {"rendered", ""}},
                                              {2, {"failed", "written by line 1"}},
                                              {3, {"failed", "out of the output folder"}},
                                              {4, {"failed", "cannot be resolved"}},
                                              {5, {"failed", ""}},
                                              {6, {"rendered", ""}},
                                              {7, {"failed", "would replace an input of line 6"}}};
    for (const auto& [number, e] : expected) {
        const json& line = lines.at(number);
        EXPECT_EQ(line["status"], e.status) << line;
        EXPECT_NE(errorOf(line).find(e.mentions), std::string::npos) << line;
    }
    // Nothing reached the folder behind the escape link, and the input song.mid is still byte for
    // byte the original.
    EXPECT_TRUE(fs::is_empty(elsewhere));
    EXPECT_EQ(readText(song), readText(bassline()));
}

// An LV2 plug-in is a folder of files, and a copy of one sits in the output folder. Neither a
// picture path into it nor an output through a link to it may be written, and the bundle must stay
// as it was.
TEST(RenderToolBatchAttack, NothingIsWrittenInsideAFolderThatAJobReads) {
    const std::string out = scratch("inside-out");
    fs::create_directories(out);
    const std::string bundle = out + "/probe.lv2";
    fs::copy(lv2probe::bundle("Lv2Probe"), bundle, fs::copy_options::recursive);
    // link.lv2 points at the bundle, so link.lv2/c.wav names a file inside it.
    fs::create_directory_symlink("probe.lv2", out + "/link.lv2");
    // Kept so the manifest can be shown unchanged after the run.
    const std::string manifest = readText(bundle + "/manifest.ttl");
    const std::string report = scratch("inside-report.jsonl");
    const std::string jobs = writeLines(
        "inside.jsonl",
        {
            json{{"plugin", bundle}, {"midi", bassline()}, {"output", "a.wav"}}.dump(),
            json{{"plugin", mono()}, {"midi", bassline()}, {"output", "b.wav"}, {"picture", "probe.lv2/manifest.ttl"}}
                .dump(),
            json{{"plugin", mono()}, {"midi", bassline()}, {"output", "link.lv2/c.wav"}}.dump(),
        });
    EXPECT_EQ(runTool({"batch", jobs, "--out-dir", out, "--report", report}).status, 1);
    const std::map<int, json> lines = readReport(report);
    ASSERT_EQ(lines.size(), 3u);
    EXPECT_EQ(lines.at(1)["status"], "rendered") << lines.at(1);
    for (int line : {2, 3})
        EXPECT_NE(errorOf(lines.at(line)).find("inside 'probe.lv2', an input of line 1"), std::string::npos)
            << lines.at(line);
    EXPECT_EQ(readText(bundle + "/manifest.ttl"), manifest);
    EXPECT_FALSE(exists(bundle + "/c.wav"));
}

// The first line carries raw non-UTF-8 bytes in its output name. It is built by hand because
// nlohmann::json's dump throws on invalid UTF-8. That job fails, the next one still renders, and
// readReport's parse shows that no raw bytes reached the report.
TEST(RenderToolBatchAttack, TextThatIsNotUtf8FailsItsJobAloneAndTheReportStaysJson) {
    const std::string report = scratch("utf8-report.jsonl");
    const std::string jobs = writeLines(
        "utf8.jsonl",
        {
            "{\"plugin\": \"" + mono() + "\", \"midi\": \"" + bassline() + "\", \"output\": \"bad\xff\xfe.wav\"}",
            json{{"plugin", mono()}, {"midi", bassline()}, {"output", "good.wav"}}.dump(),
        });
    const ToolRun run = runTool({"batch", jobs, "--out-dir", scratch("utf8-out"), "--report", report});
    EXPECT_EQ(run.status, 1) << run.errors;
    const std::map<int, json> lines = readReport(report);
    ASSERT_EQ(lines.size(), 2u);
    EXPECT_EQ(lines.at(1)["status"], "failed");
    EXPECT_EQ(lines.at(2)["status"], "rendered");
}

// Reads the state letter from /proc and treats a zombie or dead entry, or a missing one, as not
// running.
bool running(const std::string& pid) {
    std::ifstream stat("/proc/" + pid + "/stat");
    std::string number, name, state;
    return stat >> number >> name >> state && state != "Z" && state != "X";
}

// HangingSynth never finishes and forks a process whose pid it writes to HANGING_SYNTH_PID_FILE.
// After the 3-second limit the job must fail with a message mentioning hanging, and that process
// must end. The second job, running alongside, must still render.
TEST(RenderToolBatchAttack, AHangingPluginFailsItsJobAtTheTimeLimitWithEveryProcessItStarted) {
    const std::string report = scratch("hang-report.jsonl"), pidFile = scratch("hang.pid");
    const std::string jobs = writeLines(
        "hang.jsonl",
        {
            json{{"plugin", vst2::besideExecutable("HangingSynth.so")}, {"midi", bassline()}, {"output", "hang.wav"}}
                .dump(),
            json{{"plugin", mono()}, {"midi", bassline()}, {"output", "fine.wav"}}.dump(),
        });
    const ToolRun run =
        runTool({"batch", jobs, "--out-dir", scratch("hang-out"), "--report", report, "--job-timeout", "3", "-j", "2"},
                "HANGING_SYNTH_PID_FILE=" + pidFile);
    EXPECT_EQ(run.status, 1);
    const std::map<int, json> lines = readReport(report);
    ASSERT_EQ(lines.size(), 2u) << run.errors;
    EXPECT_NE(errorOf(lines.at(1)).find("hanging"), std::string::npos) << lines.at(1);
    EXPECT_EQ(lines.at(2)["status"], "rendered");
    std::string forked;
    std::ifstream(pidFile) >> forked;
    ASSERT_FALSE(forked.empty());
    // Up to 100 polls 10 ms apart, one second in all, since the forked process may take a moment
    // to be ended and reaped after its job fails.
    for (int tries = 0; tries < 100 && running(forked); ++tries) usleep(10000);
    EXPECT_FALSE(running(forked)) << "the plug-in's forked process " << forked << " outlived its job";
    EXPECT_FALSE(exists(scratch("hang-out/hang.wav")));
}

// Skipped, with the reason given, where memory::limitable reports that a per-job limit cannot be
// set.
TEST(RenderToolBatchAttack, AJobThatTakesAllMemoryFailsAloneAtItsLimit) {
    std::string why;
    if (!memory::limitable(why)) GTEST_SKIP() << why;
    const std::string report = scratch("greedy-report.jsonl");
    const std::string jobs =
        writeLines("greedy.jsonl", {
                                       json{{"plugin", vst2::besideExecutable("HostileTakesMemoryNew.so")},
                                            {"midi", bassline()},
                                            {"output", "greedy.wav"}}
                                           .dump(),
                                       json{{"plugin", mono()}, {"midi", bassline()}, {"output", "fine.wav"}}.dump(),
                                   });
    // --job-memory 512 caps each job at 512 MiB, as the expected error text shows. The greedy job
    // fails at that cap while the other job completes.
    const ToolRun run = runTool(
        {"batch", jobs, "--out-dir", scratch("greedy-out"), "--report", report, "--job-memory", "512", "-j", "2"});
    EXPECT_EQ(run.status, 1);
    const std::map<int, json> lines = readReport(report);
    ASSERT_EQ(lines.size(), 2u) << run.errors;
    EXPECT_NE(errorOf(lines.at(1)).find("out of memory (the job's limit is 512 MiB"), std::string::npos) << lines.at(1);
    EXPECT_EQ(lines.at(2)["status"], "rendered") << lines.at(2);
}

TEST(RenderToolBatchAttack, CleaningUpAfterAFailedJobRemovesOnlyItsOwnTemporaryFiles) {
    const std::string out = scratch("lookalike-out");
    fs::create_directories(out);
    std::ofstream(out + "/x.wav.part-1.wav") << "a finished render of someone's";
    std::ofstream(out + "/x.wav.part-4242") << "half";
    std::ofstream(out + "/x.wav.part-4243.scratch") << "half";
    std::ofstream(out + "/x.wav.part-.scratch") << "someone's";
    const std::string jobs = writeLines(
        "lookalike.jsonl",
        {
            json{{"plugin", vst2::besideExecutable("CrashingSynth.so")}, {"midi", bassline()}, {"output", "x.wav"}}
                .dump(),
        });
    EXPECT_EQ(runTool({"batch", jobs, "--out-dir", out}).status, 1);
    EXPECT_TRUE(exists(out + "/x.wav.part-1.wav"));
    EXPECT_TRUE(exists(out + "/x.wav.part-.scratch"));
    EXPECT_FALSE(exists(out + "/x.wav.part-4242"));
    EXPECT_FALSE(exists(out + "/x.wav.part-4243.scratch"));
}

// The first run records each output. Then cut.wav is cut to half its size, and same.wav has its
// last byte flipped while its size and its access and modification times are kept.
TEST(RenderToolBatchAttack, ARerunRendersADamagedOutputAgainAndTrustsOnlyWhatItRecorded) {
    const std::string out = scratch("rerun-out"), report = scratch("rerun-report.jsonl");
    const std::string jobs = writeLines(
        "rerun.jsonl",
        {
            json{{"plugin", mono()}, {"midi", bassline()}, {"output", "cut.wav"}}.dump(),
            json{{"plugin", mono()}, {"midi", bassline()}, {"output", "same.wav"}, {"set", {{"Cut", 0.4}}}}.dump(),
        });
    ASSERT_EQ(runTool({"batch", jobs, "--out-dir", out, "--report", report}).status, 0);
    const std::map<int, json> first = readReport(report);
    const std::string whole = readText(out + "/cut.wav");
    // A size that no longer matches the record makes the rerun render cut.wav again, giving back
    // the full bytes.
    fs::resize_file(out + "/cut.wav", whole.size() / 2);
    // Same size and time as recorded: taken as the finished output, not read again.
    struct stat before {};
    stat((out + "/same.wav").c_str(), &before);
    std::string scribbled = readText(out + "/same.wav");
    // Flipping the low bit keeps the size the same, so only reading the contents could show the
    // change.
    scribbled.back() ^= 1;
    std::ofstream(out + "/same.wav", std::ios::binary | std::ios::trunc) << scribbled;
    // utimensat takes the access time first and the modification time second. Flag 0 means a link
    // would be followed.
    const timespec times[2] = {before.st_atim, before.st_mtim};
    utimensat(AT_FDCWD, (out + "/same.wav").c_str(), times, 0);

    ASSERT_EQ(runTool({"batch", jobs, "--out-dir", out, "--report", report}).status, 0);
    const std::map<int, json> second = readReport(report);
    EXPECT_EQ(second.at(1)["status"], "rendered");
    EXPECT_EQ(readText(out + "/cut.wav"), whole);
    // The damaged same.wav is kept, and its reported hash is the one recorded by the first run,
    // not one taken from the changed bytes.
    EXPECT_EQ(second.at(2)["status"], "kept");
    EXPECT_EQ(second.at(2)["sha256"], first.at(2)["sha256"]);
}

// Each single-render option is given as a job key with the same value, and the batch output must
// equal the single render byte for byte. The single run adds --allow-silence to match
// allow_silence, and --no-picture. The job also carries allow-effect with a hyphen, and the batch
// must still succeed.
TEST(RenderToolBatchAttack, EveryOptionOfASingleRenderIsAJobKeyWithTheSameMeaning) {
    const std::vector<std::string> single = {"--tail",  "2",  "--preroll",    "0.1", "--block", "100",
                                             "--tempo", "90", "--max-length", "100", "--rate",  "32000"};
    const json job = {{"plugin", mono()}, {"midi", bassline()},    {"output", "keys.wav"}, {"tail", 2},
                      {"preroll", 0.1},   {"block", 100},          {"tempo", 90},          {"max_length", 100},
                      {"rate", 32000},    {"allow_silence", true}, {"allow-effect", false}};
    const std::string out = scratch("keys-out"), report = scratch("keys-report.jsonl");
    const ToolRun run =
        runTool({"batch", writeLines("keys.jsonl", {job.dump()}), "--out-dir", out, "--report", report});
    ASSERT_EQ(run.status, 0) << run.errors;
    std::vector<std::string> arguments = {mono(),         bassline(),       "-o", scratch("keys-single.wav"),
                                          "--no-picture", "--allow-silence"};
    arguments.insert(arguments.end(), single.begin(), single.end());
    ASSERT_EQ(runTool(arguments).status, 0);
    EXPECT_EQ(readText(out + "/keys.wav"), readText(scratch("keys-single.wav")));
    // The report line repeats the job's inputs and settings: rate as a number, bits as the string
    // "24" when the job sets none, and a clipped count of 0.
    const json line = readReport(report).at(1);
    EXPECT_EQ(line["midi"], bassline());
    EXPECT_EQ(line["plugin"], mono());
    EXPECT_EQ(line["rate"], 32000.0);
    EXPECT_EQ(line["bits"], "24");
    EXPECT_EQ(line["settings"]["tail"], 2);
    EXPECT_EQ(line["clipped"], 0);

    // batch --help must list every key, written with underscores.
    const ToolRun help = runTool({"batch", "--help"});
    for (const char* key : {"tail", "preroll", "block", "tempo", "allow_silence", "max_length", "save_fxp"})
        EXPECT_NE(help.output.find(key), std::string::npos) << key;
    const ToolRun unknown = runTool(
        {"batch",
         writeLines("unknown.jsonl",
                    {json{{"plugin", mono()}, {"midi", bassline()}, {"output", "u.wav"}, {"info", true}}.dump()}),
         "--out-dir", out});
    // info, an option of the tool, is not a job key, and a job that uses it is refused by name.
    EXPECT_NE(unknown.errors.find("unknown field \"info\""), std::string::npos) << unknown.errors;
}

}  // namespace
