// quorvel-validate against plug-ins that attack it: each run must end with
// verdicts it can stand by, a summary, and no process left behind.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "ValidatorRun.h"

namespace {

using validatortest::contents;
using validatortest::plugin;
using validatortest::stopsSoon;
using validatortest::Scratch;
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
    const ValidatorRun run = validate({"--level", "10", "--log-dir", logs.path.string(), plugin("HostilePrintsVerdicts")});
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
    // One verdict at most for each of the 13 checks that run at level 2: the copy's reports
    // add none. Which check its report disturbs, and so how many end, depends on which
    // process runs on first.
    const int verdicts = run.count("PASS ") + run.count("WARN ") + run.count("FAIL ");
    EXPECT_GE(verdicts, 12) << run.all();
    EXPECT_LE(verdicts, 13) << run.all();
    for (const std::string& line : run.lines) {
        if (line.compare(0, 5, "FAIL ") == 0) {
            EXPECT_NE(line.find(": the validator's channel carried "), std::string::npos) << line;
        }
    }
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
    const std::string parse = "python3 -c 'import sys, xml.dom.minidom; xml.dom.minidom.parse(sys.argv[1])' '" + report + "'";
    EXPECT_EQ(std::system(parse.c_str()), 0) << xml;
}

}  // namespace
