// quorvel-render batch: every job's output is its single render byte for
// byte; failures stay with their job; a rerun resumes; shards split a batch.
#include <gtest/gtest.h>
#include <nlohmann/json.hpp>
#include <sys/stat.h>

#include <algorithm>
#include <fstream>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "MidiBytes.h"
#include "ToolHarness.h"
#include "support/RecordingHost.h"
#include "hosting/vst2/PluginLibrary.h"

using namespace toolharness;
using nlohmann::json;

namespace {

// Checks the tool's batch mode on well-formed and failing job lists. writeJobs writes one JSON
// object a line. goodJobs supplies four varied jobs, and kSingleOptions holds, index for index,
// the command-line options that make each one the same render on its own. The report is read back
// into a map keyed by output and line number. The tests compare statuses, errors, hashes and files
// in the output folder against single runs or earlier runs.
const std::string kDemo = QUORVEL_DEMO_DIR;

// The file's report lines by output.
std::map<std::string, json> readReport(const std::string& path) {
    std::map<std::string, json> lines;
    std::ifstream in(path);
    for (std::string line; std::getline(in, line);) {
        const json parsed = json::parse(line);
        // Keys join output and line, as in "plain.wav#1", so two lines naming the same output stay
        // apart. A line that could not be parsed is expected under an empty output, as "#6".
        lines[parsed["output"].get<std::string>() + "#" + std::to_string(parsed["line"].get<int>())] = parsed;
    }
    return lines;
}

std::string writeJobs(const std::string& name, const std::vector<json>& jobs) {
    const std::string path = scratch(name);
    std::ofstream out(path);
    for (const json& job : jobs) out << job.dump() << "\n";
    return path;
}

// Writes the curve the fourth job uses, then makes the third job's preset by running the tool with
// no MIDI file, setting Cut to 0.3 and saving an .fxp. That run's status is not checked.
std::vector<json> goodJobs() {
    const std::string curve = scratch("batch-cut.csv");
    std::ofstream(curve) << "beats,value\n0,0.2\n8,0.9\n";
    const std::string preset = scratch("batch-poly.fxp");
    runTool({testhost::pluginFile("QuorvelPoly"), "--set", "Cut=0.3", "--save-fxp", preset});
    return {
        {{"plugin", testhost::pluginFile("QuorvelMono")}, {"midi", kDemo + "/bassline.mid"}, {"output", "plain.wav"}},
        {{"plugin", testhost::pluginFile("QuorvelMono")},
         {"midi", kDemo + "/bassline.mid"},
         {"output", "deep/set.flac"},
         {"set", {{"Cut", 0.6}, {"8", 0.2}}},
         {"rate", 48000},
         {"bits", 16}},
        {{"plugin", testhost::pluginFile("QuorvelPoly")},
         {"midi", kDemo + "/chords.mid"},
         {"output", "preset.wav"},
         {"preset", preset},
         {"bits", "32f"}},
        {{"plugin", testhost::pluginFile("QuorvelPoly")},
         {"midi", kDemo + "/chords.mid"},
         {"output", "curve.wav"},
         {"automate", {{"Cut", curve}}}},
    };
}

// The same jobs as single renders.
const std::vector<std::vector<std::string>> kSingleOptions = {
    {},
    {"--set", "Cut=0.6", "--set", "8=0.2", "--rate", "48000", "--bits", "16"},
    {"--load-fxp", scratch("batch-poly.fxp"), "--bits", "32f"},
    {"--automate", "Cut=" + scratch("batch-cut.csv")},
};

// All four jobs run with three workers. Each output is then rendered alone with its kSingleOptions
// entry, and the batch output and the single render must be equal.
TEST(RenderToolBatch, EveryOutputIsTheSingleRenderByteForByteAndTheReportDescribesIt) {
    const std::vector<json> jobs = goodJobs();
    const std::string out = scratch("batch-out"), report = scratch("batch-report.jsonl");
    const ToolRun run =
        runTool({"batch", writeJobs("good.jsonl", jobs), "--out-dir", out, "-j", "3", "--report", report});
    ASSERT_EQ(run.status, 0) << run.errors;
    const std::map<std::string, json> lines = readReport(report);
    ASSERT_EQ(lines.size(), jobs.size());
    std::set<std::string> hashes;
    for (std::size_t i = 0; i < jobs.size(); ++i) {
        const std::string output = jobs[i]["output"];
        // The single render keeps the output's extension, taken from the first '.':
        // "deep/set.flac" with i = 1 becomes "single-1.flac".
        std::vector<std::string> arguments{jobs[i]["plugin"], jobs[i]["midi"], "-o",
                                           scratch("single-" + std::to_string(i)) + output.substr(output.find('.')),
                                           "--no-picture"};
        arguments.insert(arguments.end(), kSingleOptions[i].begin(), kSingleOptions[i].end());
        ASSERT_EQ(runTool(arguments).status, 0) << output;
        // arguments[3] is the single render's -o path.
        EXPECT_EQ(readText(out + "/" + output), readText(arguments[3])) << output;
        const json& line = lines.at(output + "#" + std::to_string(i + 1));
        EXPECT_EQ(line["status"], "rendered") << output;
        EXPECT_TRUE(line["error"].is_null()) << output;
        // A real render has a peak above 0.05, an RMS between 0 and that peak, a length over 5
        // seconds and a SHA-256 of 64 hex characters.
        EXPECT_GT(line["peak"].get<double>(), 0.05) << output;
        EXPECT_GT(line["rms"].get<double>(), 0.0) << output;
        EXPECT_LT(line["rms"].get<double>(), line["peak"].get<double>()) << output;
        EXPECT_GT(line["seconds"].get<double>(), 5.0) << output;
        EXPECT_GT(line["time"].get<double>(), 0.0) << output;
        EXPECT_EQ(line["sha256"].get<std::string>().size(), 64u) << output;
        hashes.insert(line["sha256"].get<std::string>());
    }
    // Four distinct hashes show that each job's settings changed the sound.
    EXPECT_EQ(hashes.size(), jobs.size()) << "different renders, different hashes";
}

TEST(RenderToolBatch, AFailedJobFailsAloneAndIsReportedWithItsReason) {
    const std::string silent = scratch("batch-silent.mid");
    using namespace midibytes;
    // A short song that this test expects to render silent, which the tool refuses without
    // --allow-silence.
    writeFile(silent, song(Bytes{0x00, 0x90, 0x05, 0x64} + varLen(480) + Bytes{0x80, 0x05, 0x00}));
    const std::string mono = testhost::pluginFile("QuorvelMono"), bass = kDemo + "/bassline.mid";
    const std::string out = scratch("batch-failing"), report = scratch("failing-report.jsonl");
    const std::string jobs = scratch("failing.jsonl");
    std::ofstream(jobs)
        << json{{"plugin", mono}, {"midi", bass}, {"output", "first.wav"}}.dump() << "\n"
        << json{{"plugin", vst2::besideExecutable("CrashingSynth.so")}, {"midi", bass}, {"output", "crash.wav"}}.dump()
        << "\n"
        << json{{"plugin", mono}, {"midi", scratch("absent.mid")}, {"output", "absent.wav"}}.dump() << "\n"
        << json{{"plugin", vst2::besideExecutable("NotAPlugin.so")}, {"midi", bass}, {"output", "notaplugin.wav"}}
               .dump()
        << "\n"
        << json{{"plugin", mono}, {"midi", silent}, {"output", "silent.wav"}}.dump() << "\n"
        << "{\"plugin\": \"x.so\", \"midi\": \n"
        << json{{"plugin", mono}, {"midi", bass}, {"output", "typo.wav"}, {"sets", {{"Cut", 1}}}}.dump() << "\n"
        << json{{"plugin", mono}, {"midi", bass}, {"output", "../outside.wav"}}.dump() << "\n"
        << json{{"plugin", mono}, {"midi", bass}, {"output", "first.wav"}}.dump() << "\n"
        << json{{"plugin", mono}, {"midi", bass}, {"output", "last.wav"}, {"set", {{"Cut", "x"}}}}.dump() << "\n\n"
        << json{{"plugin", mono}, {"midi", bass}, {"output", "last.wav"}}.dump() << "\n";
    // Two workers run jobs at the same time, yet each failure must be reported against its own
    // line.
    const ToolRun run = runTool({"batch", jobs, "--out-dir", out, "-j", "2", "--report", report});
    EXPECT_EQ(run.status, 1);
    struct Expected {
        std::string key;
        std::string status, mentions;
    };
    const Expected expected[] = {
        {"first.wav#1", "rendered", ""},
        {"crash.wav#2", "failed", "crashed while rendering"},
        {"absent.wav#3", "failed", "absent.mid"},
        {"notaplugin.wav#4", "failed", "not a VST 2 plug-in"},
        {"silent.wav#5", "failed", "--allow-silence"},
        {"#6", "failed", "not a JSON object"},
        {"typo.wav#7", "failed", "unknown field \"sets\""},
        {"../outside.wav#8", "failed", "inside the output folder"},
        {"first.wav#9", "failed", "written by line 1"},
        {"last.wav#10", "failed", "\"set\": \"Cut\" must be a number"},
        {"last.wav#12", "rendered", ""},
    };
    const std::map<std::string, json> lines = readReport(report);
    EXPECT_EQ(lines.size(), std::size(expected));
    for (const Expected& e : expected) {
        ASSERT_TRUE(lines.count(e.key)) << e.key;
        const json& line = lines.at(e.key);
        EXPECT_EQ(line["status"], e.status) << e.key;
        if (e.status == "failed") {
            EXPECT_NE(line["error"].get<std::string>().find(e.mentions), std::string::npos) << e.key << ": " << line;
            EXPECT_NE(run.errors.find("job on line " + e.key.substr(e.key.find('#') + 1) + " of"), std::string::npos)
                << e.key;
        }
    }
    // Nine failures of one line each, plus one summary line, make ten.
    EXPECT_EQ(std::count(run.errors.begin(), run.errors.end(), '\n'), 10) << "one line a failure and the summary\n"
                                                                          << run.errors;
    EXPECT_TRUE(exists(out + "/first.wav") && exists(out + "/last.wav"));
    for (const char* never : {"crash.wav", "absent.wav", "notaplugin.wav", "silent.wav", "typo.wav"})
        EXPECT_FALSE(exists(out + "/" + never)) << never;
    // The ../outside.wav job left nothing beside the output folder.
    EXPECT_FALSE(exists(scratch("outside.wav")));
}

// After a full run, plain.wav and curve.wav are deleted, and a stale curve.wav.part-99999 is left
// as an interrupted run would leave it. The rerun must render just those two, leave the others
// untouched and remove the stale file.
TEST(RenderToolBatch, ARerunKeepsFinishedOutputsAndRendersTheRest) {
    const std::vector<json> jobs = goodJobs();
    const std::string list = writeJobs("resume.jsonl", jobs), out = scratch("resume-out");
    ASSERT_EQ(runTool({"batch", list, "--out-dir", out, "-j", "2"}).status, 0);
    const std::string first = readText(out + "/plain.wav");
    struct stat before {};
    // preset.wav's inode and modification time are saved to show later that it was neither
    // replaced nor rewritten.
    stat((out + "/preset.wav").c_str(), &before);
    std::remove((out + "/plain.wav").c_str());
    // What an interrupted run leaves: no output, a worker's temporary file.
    std::ofstream(out + "/curve.wav.part-99999") << "half";
    std::remove((out + "/curve.wav").c_str());

    const std::string report = scratch("resume-report.jsonl");
    const ToolRun rerun = runTool({"batch", list, "--out-dir", out, "-j", "2", "--report", report});
    ASSERT_EQ(rerun.status, 0) << rerun.errors;
    const std::map<std::string, json> lines = readReport(report);
    EXPECT_EQ(lines.at("plain.wav#1")["status"], "rendered");
    EXPECT_EQ(lines.at("deep/set.flac#2")["status"], "kept");
    EXPECT_EQ(lines.at("preset.wav#3")["status"], "kept");
    EXPECT_EQ(lines.at("curve.wav#4")["status"], "rendered");
    EXPECT_EQ(lines.at("preset.wav#3")["sha256"].get<std::string>().size(), 64u) << "a kept output is described too";
    // The re-rendered plain.wav is byte for byte the first one.
    EXPECT_EQ(readText(out + "/plain.wav"), first);
    struct stat after {};
    stat((out + "/preset.wav").c_str(), &after);
    EXPECT_EQ(after.st_ino, before.st_ino);
    EXPECT_EQ(after.st_mtim.tv_nsec, before.st_mtim.tv_nsec);
    EXPECT_FALSE(exists(out + "/curve.wav.part-99999"));
}

TEST(RenderToolBatch, ShardsFromTheCommandLineOrTheEnvironmentSplitTheBatch) {
    std::vector<json> jobs;
    for (int i = 0; i < 7; ++i)
        jobs.push_back({{"plugin", testhost::pluginFile("QuorvelMono")},
                        {"midi", "absent-" + std::to_string(i) + ".mid"},
                        {"output", std::to_string(i) + ".wav"}});
    const std::string list = writeJobs("shards.jsonl", jobs);
    struct Case {
        std::string environment;
        std::vector<std::string> options;
        std::set<int> lines;  // the jobs it takes, by line
    };
    const Case cases[] = {
        {"", {}, {1, 2, 3, 4, 5, 6, 7}},
        {"", {"--shard", "1/3"}, {2, 5}},
        {"SLURM_ARRAY_TASK_ID=2 SLURM_ARRAY_TASK_COUNT=3", {}, {3, 6}},
        {"SLURM_ARRAY_TASK_ID=5 SLURM_ARRAY_TASK_MIN=5 SLURM_ARRAY_TASK_COUNT=3", {}, {1, 4, 7}},
        {"JOB_COMPLETION_INDEX=3", {"--shard-count", "4"}, {4}},
        {"SLURM_ARRAY_TASK_ID=0 SLURM_ARRAY_TASK_COUNT=2", {"--shard", "1/2"}, {2, 4, 6}},
        // Tasks 0, 2 and 4 of --array=0-4:2 take the three shares, the last one too.
        {"SLURM_ARRAY_TASK_ID=2 SLURM_ARRAY_TASK_MIN=0 SLURM_ARRAY_TASK_MAX=4 SLURM_ARRAY_TASK_STEP=2 "
         "SLURM_ARRAY_TASK_COUNT=3",
         {},
         {2, 5}},
        {"SLURM_ARRAY_TASK_ID=4 SLURM_ARRAY_TASK_MIN=0 SLURM_ARRAY_TASK_MAX=4 SLURM_ARRAY_TASK_STEP=2 "
         "SLURM_ARRAY_TASK_COUNT=3",
         {},
         {3, 6}},
        {"SLURM_ARRAY_TASK_ID=9 SLURM_ARRAY_TASK_MIN=1 SLURM_ARRAY_TASK_MAX=9 SLURM_ARRAY_TASK_STEP=4", {}, {3, 6}},
        {"SLURM_ARRAY_TASK_ID=5 SLURM_ARRAY_TASK_MIN=3 SLURM_ARRAY_TASK_MAX=6 SLURM_ARRAY_TASK_STEP=2 "
         "SLURM_ARRAY_TASK_COUNT=2",
         {},
         {2, 4, 6}},
    };
    for (const Case& c : cases) {
        const std::string report = scratch("shard-report.jsonl");
        std::vector<std::string> arguments{"batch", list, "--out-dir", scratch("shard-out"), "--report", report};
        arguments.insert(arguments.end(), c.options.begin(), c.options.end());
        // Its status is ignored because every job a shard takes fails on its absent MIDI file.
        runTool(arguments, c.environment);
        std::set<int> taken;
        for (const auto& [key, line] : readReport(report)) taken.insert(line["line"].get<int>());
        EXPECT_EQ(taken, c.lines) << c.environment;
    }
    struct Refused {
        std::string environment;
        std::vector<std::string> options;
        std::string mentions;
    };
    // The array 0-4:2 without its step value, so each case can append one.
    const std::string grid = "SLURM_ARRAY_TASK_MIN=0 SLURM_ARRAY_TASK_MAX=4 SLURM_ARRAY_TASK_STEP=";
    // An unset MAX is taken as MIN + COUNT − 1, so ID=1 MIN=3 COUNT=2 describes 3-4:1, and COUNT=3
    // alone describes 0-2:1. COUNT=7 on 1-9:1 is refused because that range holds nine tasks.
    const Refused refused[] = {
        {"", {"--shard", "3/3"}, "--shard 3/3"},
        {"", {"--shard", "one/3"}, "K/N"},
        {"", {"--shard", ""}, "K/N"},
        {"JOB_COMPLETION_INDEX=1", {}, "--shard-count"},
        {"SLURM_ARRAY_TASK_ID=x SLURM_ARRAY_TASK_COUNT=2", {}, "SLURM_ARRAY_TASK_ID='x'"},
        {"SLURM_ARRAY_TASK_ID=1", {}, "size is unknown"},
        {"SLURM_ARRAY_TASK_ID=3 SLURM_ARRAY_TASK_MIN=3", {}, "size is unknown"},
        {"SLURM_ARRAY_TASK_ID=3 " + grid + "2 SLURM_ARRAY_TASK_COUNT=3", {}, "task 3 is not one of the array 0-4:2"},
        {"SLURM_ARRAY_TASK_ID=6 " + grid + "2", {}, "task 6 is not one of the array 0-4:2"},
        {"SLURM_ARRAY_TASK_ID=1 SLURM_ARRAY_TASK_MIN=3 SLURM_ARRAY_TASK_COUNT=2",
         {},
         "task 1 is not one of the array 3-4:1"},
        {"SLURM_ARRAY_TASK_ID=4 SLURM_ARRAY_TASK_COUNT=3", {}, "task 4 is not one of the array 0-2:1"},
        {"SLURM_ARRAY_TASK_ID=2 " + grid + "0", {}, "SLURM_ARRAY_TASK_STEP=0"},
        {"SLURM_ARRAY_TASK_ID=2 SLURM_ARRAY_TASK_MIN=4 SLURM_ARRAY_TASK_MAX=2", {}, "before it starts"},
        {"SLURM_ARRAY_TASK_ID=0 SLURM_ARRAY_TASK_COUNT=0", {}, "SLURM_ARRAY_TASK_COUNT=0"},
        // --array=1,3,5-9: seven tasks, no one step
        {"SLURM_ARRAY_TASK_ID=5 SLURM_ARRAY_TASK_MIN=1 SLURM_ARRAY_TASK_MAX=9 SLURM_ARRAY_TASK_STEP=1 "
         "SLURM_ARRAY_TASK_COUNT=7",
         {},
         "not one range with one step"},
    };
    for (const Refused& c : refused) {
        std::vector<std::string> arguments{"batch", list, "--out-dir", scratch("shard-out")};
        arguments.insert(arguments.end(), c.options.begin(), c.options.end());
        const ToolRun run = runTool(arguments, c.environment);
        EXPECT_EQ(run.status, 1) << c.environment;
        // A refused shard gives one error line and no per-job failures.
        EXPECT_EQ(std::count(run.errors.begin(), run.errors.end(), '\n'), 1) << c.environment << run.errors;
        EXPECT_NE(run.errors.find(c.mentions), std::string::npos) << c.environment << run.errors;
    }
}

}  // namespace
