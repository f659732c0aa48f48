// quorvel-render against plug-ins that end the process they run in, and
// inputs that never end: never a status that looks like success, never a
// partial file left, never memory without a bound.
#include <gtest/gtest.h>
#include <nlohmann/json.hpp>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <fstream>
#include <string>

#include "ToolHarness.h"
#include "support/RecordingHost.h"
#include "hosting/vst2/PluginLibrary.h"

using namespace toolharness;

namespace {

// Runs the render tool against plug-ins that end, signal or outlive the process, and against
// inputs that never reach an end of file. Each test starts the tool through runTool with an
// argument list, sometimes with a second argument; the calls here use it for a command prefix or
// for environment settings. Each test then checks the exit status, the error text and which files
// remain in the scratch folder. The pipe tests make named pipes there and must leave no writer
// blocked on them when they finish.
const std::string kDemo = QUORVEL_DEMO_DIR;

std::string bassline() { return kDemo + "/bassline.mid"; }

// Each plug-in ends the process in its own way. The tool must report a failure that names how, and
// remove both its temporary .part file and the summary JSON rather than leave a partial result
// behind.
TEST(RenderToolAttack, APluginThatEndsTheProcessNeverLooksLikeASuccessfulRender) {
    struct Case {
        const char* plugin;
        const char* mentions;
    };
    const Case cases[] = {
        {"EndsExit0.so", "the plug-in ended the process (exit status 0) before the render finished"},
        {"EndsQuickExit0.so", "the plug-in ended the process (exit status 0) before the render finished"},
        {"EndsAbort.so", "killed by signal 6"},
        {"EndsKill.so", "killed by signal 9"},
        // The tool's own process group: started as a session of its own, so
        // the kill cannot reach this test.
        {"EndsKillGroup.so", "killed by signal 9"},
        {"EndsTermParent.so", "interrupted"},
    };
    const std::string out = scratch("ended.wav");
    for (const Case& c : cases) {
        // setsid -w starts the tool as the leader of a new session and waits for it, then returns
        // the tool's own exit status. Without -w the status checked here would be setsid's.
        const ToolRun run = runTool(
            {vst2::besideExecutable(c.plugin), bassline(), "-o", out, "--summary", scratch("ended.json")}, "setsid -w");
        EXPECT_NE(run.status, 0) << c.plugin;
        EXPECT_NE(run.errors.find(c.mentions), std::string::npos) << c.plugin << ": " << run.errors;
        EXPECT_FALSE(exists(out)) << c.plugin;
        // No scratch file found under either stem may remain, whatever suffix a temporary copy was
        // given.
        EXPECT_TRUE(scratchFilesWith("ended.wav.part").empty()) << c.plugin;
        EXPECT_TRUE(scratchFilesWith("ended.json").empty()) << c.plugin;
    }
}

// True while /proc/<pid>/stat can be read and its third field, the state letter, is neither Z
// (zombie) nor X (dead). A pid whose entry is gone makes the read fail, which gives false.
bool running(const std::string& pid) {
    std::ifstream stat("/proc/" + pid + "/stat");
    std::string number, name, state;
    return stat >> number >> name >> state && state != "Z" && state != "X";
}

// The plug-in starts a process and writes its pid to the file named by HOSTILE_SYNTH_PID_FILE. The
// render still succeeds, but the tool must warn about that process and end it.
TEST(RenderToolAttack, NothingThePluginStartedOutlivesTheRender) {
    const std::string pidFile = scratch("daemon.pid");
    const ToolRun run = runTool({vst2::besideExecutable("HostileLeavesSetsidChild.so"), bassline(), "-o",
                                 scratch("daemon.wav"), "--no-picture", "--allow-silence"},
                                "HOSTILE_SYNTH_PID_FILE=" + pidFile);
    EXPECT_EQ(run.status, 0) << run.errors;
    EXPECT_NE(run.errors.find("warning: the plug-in left 1 process running; it was ended"), std::string::npos)
        << run.errors;
    std::string daemon;
    // The pid is read only after the tool has returned, so no waiting is allowed: the process must
    // already be gone or a zombie.
    std::ifstream(pidFile) >> daemon;
    ASSERT_FALSE(daemon.empty());
    EXPECT_FALSE(running(daemon)) << "the plug-in's daemon " << daemon << " outlived the render";
}

// A batch job whose plug-in exits with status 0 mid-render is still a failed job, and one failed
// job makes the whole batch exit with status 1.
TEST(RenderToolAttack, ABatchJobWhosePluginEndsTheProcessSaysSo) {
    const std::string jobs = scratch("ending.jsonl"), report = scratch("ending-report.jsonl");
    std::ofstream(jobs) << nlohmann::json{{"plugin", vst2::besideExecutable("EndsExit0.so")},
                                          {"midi", bassline()},
                                          {"output", "ended.wav"}}
                               .dump()
                        << "\n";
    EXPECT_EQ(runTool({"batch", jobs, "--out-dir", scratch("ending-out"), "--report", report}).status, 1);
    std::ifstream in(report);
    std::string line;
    ASSERT_TRUE(std::getline(in, line));
    const nlohmann::json parsed = nlohmann::json::parse(line);
    EXPECT_EQ(parsed["status"], "failed");
    EXPECT_NE(parsed["error"].get<std::string>().find("the plug-in ended the process (exit status 0)"),
              std::string::npos)
        << line;
}

// Every input is read with its limit in force, whatever kind of file it is.
TEST(RenderToolAttack, InputsThatNeverEndAreRefusedAtTheirLimit) {
    // Each case points one kind of input at the endless source. The limits differ by kind, 32 MiB
    // for MIDI up to 256 MiB for presets and jobs files, so each message names its own limit.
    const std::string mono = testhost::pluginFile("QuorvelMono"), out = scratch("endless.wav");
    const std::string fifo = scratch("endless.fifo");
    // Made once and reused by every case in the second pass.
    ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
    struct Case {
        const char* what;
        std::vector<std::string> arguments;
        const char* mentions;
    };
    const auto cases = [&](const std::string& endless) {
        return std::vector<Case>{
            {"MIDI file", {mono, endless, "-o", out}, "is longer than 32 MiB"},
            {"preset", {mono, bassline(), "-o", out, "--load-fxp", endless}, "is longer than 256 MiB"},
            {"automation file", {mono, bassline(), "-o", out, "--automate", "Cut=" + endless}, "is longer than 64 MiB"},
            {"notes file", {mono, "-o", out, "--notes", endless}, "is longer than 64 MiB"},
            {"jobs file", {"batch", endless, "--out-dir", scratch("endless-out")}, "is longer than 256 MiB"},
            {"MIDI file's description", {"--info", mono, endless}, "is longer than 32 MiB"},
        };
    };
    // /dev/zero is a device and the fifo is a pipe. Neither has a size to check in advance, so the
    // refusal has to come from counting what is read.
    for (const std::string& endless : {std::string("/dev/zero"), fifo})
        for (const Case& c : cases(endless)) {
            // A writer that never stops; it ends with the pipe's reader.
            if (endless == fifo) {
                // The shell returns 0 at once because cat runs in the background. cat itself
                // blocks in opening the fifo until something opens it for reading.
                ASSERT_EQ(std::system(("cat /dev/zero >" + fifo + " 2>/dev/null &").c_str()), 0);
            }
            const ToolRun run = runTool(c.arguments);
            EXPECT_EQ(run.status, 1) << c.what << " " << endless;
            EXPECT_NE(run.errors.find(c.mentions), std::string::npos) << c.what << " " << endless << ": " << run.errors;
            EXPECT_FALSE(exists(out));
            // A nonblocking read open succeeds with no writer present, so it cannot hang. It
            // releases a cat still blocked in its open, and closing at once leaves that cat
            // writing to a pipe with no reader, so it ends. Without this, a case refused before
            // its fifo was opened would leave a writer behind to pile up with the next case's.
            close(open(fifo.c_str(), O_RDONLY | O_NONBLOCK));  // a writer still waiting gets its end
        }
}

// A plug-in argument that is a pipe is refused unopened: opening it would wait
// for a writer, and loading it would read without end.
TEST(RenderToolAttack, APipeOrAFolderGivenAsThePlugInIsRefusedAtOnce) {
    const std::string out = scratch("pipe-plugin.wav");
    for (const char* name : {"plugin-pipe.so", "plugin-pipe.clap"}) {
        const std::string fifo = scratch(name);
        ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
        // With no writer, a plain open of this fifo would block, so a tool that opened the file
        // before checking its type would hang the test.
        const ToolRun run = runTool({fifo, bassline(), "-o", out});
        EXPECT_EQ(run.status, 1) << name;
        EXPECT_NE(run.errors.find("not a regular file (a pipe or a device)"), std::string::npos) << run.errors;
        // Removed so that no pipe stays in the scratch folder.
        std::remove(fifo.c_str());
    }
    const ToolRun folder = runTool({scratchDir(), bassline(), "-o", out});
    EXPECT_EQ(folder.status, 1);
    // A folder is refused with the system's own text for EISDIR rather than with the pipe message.
    EXPECT_NE(folder.errors.find("Is a directory"), std::string::npos) << folder.errors;
    EXPECT_FALSE(exists(out));
}

}  // namespace
