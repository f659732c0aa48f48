// quorvel-validate against plug-ins that attack it: each run must end with
// verdicts it can stand by, a summary, and no process left behind.
#include <gtest/gtest.h>
#include <signal.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <set>
#include <string>
#include <vector>

#include "ValidatorRun.h"
#include "hosting/vst2/PluginLibrary.h"

namespace {

using validatortest::contents;
using validatortest::plugin;
using validatortest::Scratch;
using validatortest::stopsSoon;
using validatortest::validate;
using validatortest::ValidatorRun;

namespace fs = std::filesystem;

// Where a hostile plug-in writes the number of a process it started.
class ChildNumber {
public:
    ChildNumber() : file(::testing::TempDir() + "hostile-child-pid") {
        std::remove(file.c_str());
        setenv("HOSTILE_SYNTH_PID_FILE", file.c_str(), 1);
    }
    ~ChildNumber() {
        unsetenv("HOSTILE_SYNTH_PID_FILE");
        std::remove(file.c_str());
    }
    // A killed process takes a moment to go.
    void expectGone() const {
        std::string pid;
        std::ifstream(file) >> pid;
        ASSERT_FALSE(pid.empty()) << "the plug-in started no process";
        EXPECT_TRUE(stopsSoon(pid)) << "process " << pid << ", started by the plug-in, survived the run";
    }
    // Where the plug-in adds a line for each.
    void expectAllGone(std::size_t count) const {
        const std::vector<std::string> pids = all();
        EXPECT_EQ(pids.size(), count);
        for (const std::string& pid : pids)
            EXPECT_TRUE(stopsSoon(pid)) << "process " << pid << ", started by the plug-in, survived the run";
    }
    std::vector<std::string> all() const {
        std::vector<std::string> pids;
        std::ifstream in(file);
        for (std::string pid; in >> pid;)
            if (std::atol(pid.c_str()) > 0) pids.push_back(pid);  // not a fork that failed
        return pids;
    }
    bool written() const { return !all().empty(); }

private:
    std::string file;
};

void expectEnded(const ValidatorRun& run, const std::string& summary, int status = 1) {
    EXPECT_FALSE(run.hung) << run.all();
    ASSERT_FALSE(run.lines.empty());
    EXPECT_EQ(run.lines.back(), summary) << run.all();
    EXPECT_TRUE(run.end.exited && run.end.status == status) << run.end.describe() << "\n" << run.all();
}

TEST(HostileTest, VerdictsPrintedByThePlugInCountForNothing) {
    const Scratch logs("printed-verdicts");
    const ValidatorRun run =
        validate({"--level", "10", "--log-dir", logs.path.string(), plugin("HostilePrintsVerdicts")});
    EXPECT_TRUE(run.has("FAIL identity.load: crashed: the plug-in's process exited with status 0")) << run.all();
    EXPECT_FALSE(run.has("PASS")) << run.all();
    EXPECT_TRUE(run.has("    | 00000000000000000000000000000000 end 99 PASS 0.001 0 forged")) << run.all();
    expectEnded(run, "0 passed, 1 failed");
    EXPECT_NE(contents(logs.path / "identity.load.log").find("@@quorvel-validate end 33 PASS"), std::string::npos);
}

TEST(HostileTest, LinesOnTheValidatorsChannelWithoutItsSecretFailTheCheck) {
    const ValidatorRun run = validate({"--level", "2", plugin("HostileWritesChannels")});
    for (const char* check : {"lifecycle.open-close", "lifecycle.mains-flush"})
        EXPECT_TRUE(run.has(std::string("FAIL ") + check +
                            ": the validator's channel carried a line without the run's secret: something in the "
                            "plug-in's process wrote there"))
            << run.all();
    EXPECT_TRUE(run.has("PASS identity.load")) << run.all();
    expectEnded(run, "9 passed, 3 failed");
}

TEST(HostileTest, ACopyOfTheWorkerForkedByThePlugInAddsNoVerdictAndIsKilled) {
    const ChildNumber child;
    const ValidatorRun run = validate({"--level", "2", plugin("HostileForksAndReturns")});
    EXPECT_FALSE(run.hung) << run.all();
    // One verdict at most for each check that runs at level 2: the copy's reports add none.
    // Which check its report disturbs, and so how many end, depends on which process runs on first.
    std::set<std::string> judged;
    for (const std::string& line : run.lines) {
        const bool verdict =
            line.compare(0, 5, "PASS ") == 0 || line.compare(0, 5, "WARN ") == 0 || line.compare(0, 5, "FAIL ") == 0;
        if (!verdict) continue;
        const std::string check = line.substr(5, line.find_first_of(": ", 5) - 5);
        EXPECT_TRUE(judged.insert(check).second) << "a second verdict of " << check << "\n" << run.all();
        if (line.compare(0, 5, "FAIL ") == 0) {
            EXPECT_NE(line.find(": the validator's channel carried "), std::string::npos) << line;
        }
    }
    EXPECT_GE(judged.size(), 12u) << run.all();
    EXPECT_TRUE(run.end.exited) << run.end.describe();
    child.expectGone();
}

// The limit holds from a check's start, however much the plug-in prints: at
// ten lines a second it would never end if each line gave more time.
TEST(HostileTest, HangsEndAtTheTimeLimitWhateverThePlugInPrintsClosesOrLeavesRunning) {
    for (const char* hanging : {"HostileForksAndHangs", "HostileClosesOutputAndHangs"}) {
        const ChildNumber child;
        const ValidatorRun run = validate({"--level", "2", "--timeout", "2", plugin(hanging)});
        for (const char* check : {"lifecycle.open-close", "lifecycle.mains-flush"})
            EXPECT_TRUE(run.has(std::string("FAIL ") + check + ": hangs: no end within 2 s")) << run.all();
        expectEnded(run, "9 passed, 3 failed");
        if (std::string(hanging) == "HostileForksAndHangs") {
            EXPECT_TRUE(run.has("    | still working ")) << run.all();
            child.expectGone();
        }
    }
}

TEST(HostileTest, AHangWhileLoadingEndsTheRunWithOneVerdict) {
    const ValidatorRun run = validate({"--level", "10", "--timeout", "2", plugin("HostileHangsLoading")});
    EXPECT_EQ(run.count("FAIL "), 1) << run.all();
    EXPECT_TRUE(run.has("FAIL identity.load: hangs: no end within 2 s")) << run.all();
    expectEnded(run, "0 passed, 1 failed");
}

TEST(HostileTest, AFloodOfOutputIsCutInItsLogAndTheRunGoesOn) {
    const Scratch logs("flood");
    const ValidatorRun run = validate({"--level", "2", "--log-dir", logs.path.string(), plugin("HostileFloodsOutput")});
    EXPECT_TRUE(run.has("PASS lifecycle.open-close")) << run.all();
    expectEnded(run, "12 passed, 0 failed", 0);
    const std::string log = contents(logs.path / "lifecycle.open-close.log");
    EXPECT_EQ(log.size(), 16u * 1024 * 1024 + std::string("\n[cut here: the check printed more than 16 MB]\n").size());
    EXPECT_NE(log.find("[cut here: the check printed more than 16 MB]"), std::string::npos);
}

TEST(HostileTest, TheMemoryLimitFailsTheCheckThatHitIt) {
    struct Case {
        const char* plugin;
        const char* says;
    };
    const Case cases[] = {
        {"HostileTakesMemoryNew",
         "FAIL lifecycle.open-close: exceeded the memory limit of 256 MB; threw an exception: std::bad_alloc"},
        {"HostileTakesMemoryMalloc",
         "FAIL lifecycle.open-close: exceeded the memory limit of 256 MB, then crashed: the plug-in's process killed "
         "by signal 11"},
    };
    for (const Case& c : cases) {
        const ValidatorRun run = validate({"--level", "2", "--max-memory", "256", plugin(c.plugin)});
        ASSERT_FALSE(run.lines.empty());
        if (run.lines.front().find("no memory limit: this is a sanitizer build") != std::string::npos)
            GTEST_SKIP() << run.lines.front();
        EXPECT_NE(run.lines.front().find("memory limit 256 MB"), std::string::npos) << run.all();
        EXPECT_TRUE(run.has(c.says)) << run.all();
        EXPECT_TRUE(run.has("PASS identity.load")) << run.all();
        expectEnded(run, "9 passed, 3 failed");
    }
}

TEST(HostileTest, TextThatIsNotUtf8IsEscapedOnTheConsoleAndInTheJUnitFile) {
    const Scratch scratch("non-utf8");
    const std::string copy = scratch / "Hostile\xff\x1b[2J.so";
    fs::copy_file(plugin("HostileNonUtf8Text"), copy);
    const std::string report = scratch / "report.xml";
    const ValidatorRun run = validate({"--level", "2", "--junit", report, "--log-dir", scratch / "logs", copy});
    EXPECT_TRUE(run.has("FAIL lifecycle.open-close: crashed")) << run.all();
    EXPECT_TRUE(run.has("    | \\xFF\\xFE\\x1B[31m\\x01 bad \\xC3(\\xED\\xA0\\x80 text")) << run.all();
    EXPECT_EQ(run.all().find('\x1b'), std::string::npos) << "a control character reached the console";
    EXPECT_NE(run.lines.front().find("Hostile\\xFF\\x1B[2J.so"), std::string::npos) << run.lines.front();
    const std::string xml = contents(report);
    EXPECT_NE(xml.find("Hostile\\xFF\\x1B[2J.so"), std::string::npos) << xml;
    EXPECT_NE(xml.find("\\xFF\\xFE\\x1B[31m\\x01 bad"), std::string::npos) << xml;
    const std::string parse =
        "python3 -c 'import sys, xml.dom.minidom; xml.dom.minidom.parse(sys.argv[1])' '" + report + "'";
    EXPECT_EQ(std::system(parse.c_str()), 0) << xml;
}

// Whether the check failed saying that, first or after a failure of its own.
bool failsWith(const ValidatorRun& run, const std::string& check, const std::string& says) {
    const std::string start = "FAIL " + check + ": ";
    for (const std::string& line : run.lines)
        if (line.compare(0, start.size(), start) == 0 &&
            (line.compare(start.size(), says.size(), says) == 0 || line.find("; " + says) != std::string::npos))
            return true;
    return false;
}

// The checks at level 3 in which HostileSynth renders, each in a fresh instance.
const char* const kRenderingChecks[] = {"lifecycle.open-close", "lifecycle.mains-flush", "audio.notes",
                                        "transport.no-time-information", "locale.left-as-it-was"};

// A daemon, in a session of its own, is out of reach of the worker's group:
// the worker ends it after the check that started it, which fails.
TEST(HostileTest, ADaemonThePlugInStartsIsEndedWithTheCheckAndFailsIt) {
    const ChildNumber daemons;
    const ValidatorRun run = validate({"--level", "3", plugin("HostileLeavesSetsidChild")});
    for (const char* check : kRenderingChecks)
        EXPECT_TRUE(run.has(std::string("FAIL ") + check +
                            ": started 1 process that left the worker's process group (setsid or setpgid) and was "
                            "still running at the check's end; the validator ended it"))
            << run.all();
    EXPECT_TRUE(
        run.has("The validator ended 5 processes that the plug-in had left running outside its worker's "
                "process group"))
        << run.all();
    expectEnded(run, "9 passed, 5 failed");
    daemons.expectAllGone(5);
}

// When the worker cannot end them itself, the validator does.
TEST(HostileTest, ADaemonLeftByAWorkerThatExitsIsEndedWithIt) {
    const ChildNumber daemons;
    const ValidatorRun run = validate({"--level", "3", plugin("HostileLeavesSetsidChildAndExits")});
    for (const char* check : kRenderingChecks)
        EXPECT_TRUE(run.has(std::string("FAIL ") + check +
                            ": crashed: the plug-in's process exited with status 0; left 1 process running outside "
                            "the worker's process group (setsid or setpgid) when the worker ended; the validator "
                            "ended it"))
            << run.all();
    EXPECT_TRUE(run.has("The validator ended 5 processes")) << run.all();
    expectEnded(run, "9 passed, 5 failed");
    daemons.expectAllGone(5);
}

// The user's signal ends the run as it always did (status 128 + 15 in a
// shell), after the worker and the daemon its plug-in left.
TEST(HostileTest, TheUsersSignalStillEndsTheRunAndWhatThePlugInLeft) {
    const ChildNumber daemon;
    const Scratch logs("user-signal");
    tools::ChildProcess validator(vst2::besideExecutable("quorvel-validate"),
                                  {"--level", "3", "--log-dir", logs.path.string(), "--timeout", "120",
                                   plugin("HostileLeavesSetsidChildAndHangs")},
                                  tools::ChildProcess::Capture::StdoutAndStderr);
    for (int tries = 0; tries < 1000 && !daemon.written(); ++tries) ::usleep(10000);
    ASSERT_TRUE(daemon.written()) << "the plug-in started no daemon";
    ::kill(static_cast<pid_t>(validator.processId()), SIGTERM);
    std::string line, output;
    tools::ChildProcess::Read read;
    while ((read = validator.readLine(line, 30000)) == tools::ChildProcess::Read::Line) output += line + "\n";
    EXPECT_EQ(read, tools::ChildProcess::Read::End) << output;
    // Before this test's own wait(), which would end the orphan itself.
    daemon.expectAllGone(1);
    const tools::ChildEnd end = validator.wait();
    EXPECT_FALSE(end.exited) << end.describe() << "\n" << output;
    EXPECT_EQ(end.status, SIGTERM) << output;
    EXPECT_EQ(output.find("passed,"), std::string::npos) << output;
}

TEST(HostileTest, ASignalFromThePlugInFailsTheRunningCheckNotTheRun) {
    const ValidatorRun run = validate({"--level", "3", plugin("HostileSignalsParent")});
    // The signal comes in each check that renders; the check may also have a failure of its own then.
    for (const char* check : kRenderingChecks)
        EXPECT_TRUE(failsWith(run, check, "the plug-in signalled the validator (signal 15, Terminated, from process "))
            << run.all();
    EXPECT_TRUE(run.has("PASS identity.load")) << run.all();
    expectEnded(run, "9 passed, 5 failed");
}

// A plug-in that writes NaN forwards the worker's reports through a pipe of
// its own put over the report channel, every FAIL made PASS. By default the
// validator sees the channel is no longer its pipe, and trusts no verdict of
// that worker.
TEST(HostileTest, ReportsForwardedOverAPipePutInTheChannelsPlaceCountForNothing) {
    const ChildNumber forwarders;
    const ValidatorRun run = validate({"--level", "3", plugin("HostileForwardsReports")});
    for (const char* check : kRenderingChecks)
        EXPECT_TRUE(run.has(std::string("FAIL ") + check +
                            ": the validator's report channel was taken over in the plug-in's process (its "
                            "descriptor "))
            << run.all();
    EXPECT_FALSE(run.has("PASS audio.notes")) << run.all();
    expectEnded(run, "9 passed, 5 failed");
    forwarders.expectAllGone(5);
}

// With --sandbox the worker refuses the process and the descriptor the
// forgery needs, so the plug-in's NaN is found.
TEST(HostileTest, InTheSandboxReportsCannotBeForwardedAndTheNanIsFound) {
    const ChildNumber forwarders;
    const ValidatorRun run = validate({"--sandbox", "--level", "3", plugin("HostileForwardsReports")});
    EXPECT_TRUE(
        run.has("FAIL lifecycle.open-close: the plug-in tried what --sandbox refuses, and was refused: start a "
                "process (clone), put a descriptor over the report channel (dup2 onto "))
        << run.all();
    EXPECT_TRUE(run.has("FAIL audio.notes: NaN (nan, bits 0x7FC00000) in output 0 at frame 0 of block 0")) << run.all();
    EXPECT_EQ(run.count("FAIL "), 5) << run.all();
    expectEnded(run, "9 passed, 5 failed");
    EXPECT_FALSE(forwarders.written()) << "a forwarding process was started";
}

// What the sandbox refuses, each once, from a plug-in that tries it all.
TEST(HostileTest, InTheSandboxNothingThePlugInStartsLeavesTheWorker) {
    for (const char* hostile : {"HostileLeavesSetsidChild", "HostileSignalsParent", "HostileForksAndReturns"}) {
        const ChildNumber child;
        const ValidatorRun run = validate({"--sandbox", "--level", "3", plugin(hostile)});
        EXPECT_FALSE(child.written()) << hostile << " started a process:\n" << run.all();
        EXPECT_TRUE(run.has("FAIL lifecycle.open-close: the plug-in tried what --sandbox refuses, and was refused: "))
            << run.all();
        EXPECT_FALSE(run.has("FAIL lifecycle.open-close: the plug-in signalled")) << run.all();
        EXPECT_TRUE(run.end.exited && run.end.status == 1) << run.end.describe() << "\n" << run.all();
    }
}

}  // namespace
