// quorvel-validate on CLAP files and LV2 bundles: our own pass every check,
// and each broken CLAP or LV2 fixture fails the check about its fault.
#include <gtest/gtest.h>
#include <stdlib.h>

#include <cstdio>
#include <fstream>
#include <string>
#include <vector>

#include "Sanitizers.h"
#include "ValidatorRun.h"
#include "hosting/vst2/PluginLibrary.h"

namespace {

using validatortest::stopsSoon;
using validatortest::validate;
using validatortest::ValidatorRun;

// One validator run and the verdict it must print; the options are passed first and the file or
// URI last, so every case lists only its own options.
struct Case {
    // In BrokenLv2 cases this holds an LV2 plug-in URI instead, which is passed as it stands
    // rather than turned into a path.
    const char* file;  // beside the test program
    std::vector<std::string> options;
    // Its first four characters also decide the exit status expected: a line starting with FAIL
    // means status 1, and a PASS, WARN or SKIP line means status 0.
    const char* expected;  // a line the run prints, from its start
};

// A fixture with no setup of its own; each Case in the list below becomes one run of the test.
class HostedPlugin : public ::testing::TestWithParam<Case> {};

TEST_P(HostedPlugin, GetsTheVerdictItsBehaviourEarns) {
    // A copy, because the file is appended to it and the parameter itself must stay unchanged for
    // the next test.
    std::vector<std::string> arguments = GetParam().options;
    arguments.push_back(vst2::besideExecutable(GetParam().file));
    const ValidatorRun run = validate(arguments);
    // The whole output goes with a failed expectation, so a missing line can be read against what
    // the validator printed instead.
    EXPECT_TRUE(run.has(GetParam().expected)) << run.all();
    // For example "WARN audio.silence: ..." gives false, so that case expects exit status 0: a
    // warning alone must not fail the run unless --strict turns it into a FAIL line.
    const bool fails = std::string(GetParam().expected).compare(0, 4, "FAIL") == 0;
    // The validator must have exited normally; ending by a signal fails here even when the
    // expected line was printed.
    EXPECT_TRUE(run.end.exited && run.end.status == (fails ? 1 : 0)) << run.end.describe() << "\n" << run.all();
}

// Some files appear more than once with other options, so the same behaviour can be shown passing,
// warning or failing depending on the level, the skipped checks and --strict.
INSTANTIATE_TEST_SUITE_P(
    Files, HostedPlugin,
    ::testing::Values(
        // Every check, and none fails (the exit status says so).
        Case{"QuorvelMono.clap", {"--level", "10"}, "PASS clap.flush-outside-processing"},
        Case{"QuorvelPoly.clap", {"--level", "10", "--strict"}, "PASS clap.flush-outside-processing"},
        Case{"QuorvelMono.lv2", {"--level", "10"}, "PASS lv2.port-connection"},
        Case{"QuorvelPoly.lv2", {"--level", "10", "--strict"}, "PASS state.round-trip"},
        Case{"ClapWritesNaN.clap", {}, "FAIL audio.notes: NaN at frame 0 while a chord plays"},
        Case{"ClapEndlessState.clap", {}, "FAIL state.round-trip: its state cannot be saved"},
        Case{"ClapDefaultOutside.clap", {"--level", "1", "--skip", "audio"}, "WARN identity.load: '"},
        Case{"ClapDefaultOutside.clap", {"--level", "1", "--strict"}, "FAIL identity.load: '"},
        Case{"ClapTwoPlugins.clap", {}, "FAIL identity.load: '"},
        // What the host cannot provide is no fault of the plug-in.
        Case{"test-lv2/Lv2NeedsMore.lv2", {"--level", "1"}, "SKIP identity.load: '"},
        Case{"test-lv2/Lv2UsesWorker.lv2", {"--level", "9"}, "PASS lv2.port-connection"},
        // A silent instrument may be a sampler without its samples.
        Case{"ClapEndlessState.clap", {"--level", "1"}, "WARN audio.notes: no sound from a chord at 44100 Hz"},
        // Flush bits set are what hosts render with anyway; any other change to the mode is a fault.
        Case{"ClapLeavesFlushToZero.clap", {"--level", "1", "--skip", "audio"}, "PASS identity.load"},
        Case{"ClapLeavesFlushToZero.clap",
             {"--level", "2", "--skip", "audio.notes", "--skip", "state"},
             "WARN audio.silence: the plug-in left the floating-point mode changed: MXCSR 0x1F80 became 0x9FC0"},
        Case{"ClapLeavesFlushToZero.clap",
             {"--strict", "--level", "2", "--skip", "audio.notes"},
             "FAIL audio.silence: the plug-in left the floating-point mode changed"},
        Case{"ClapLeavesRounding.clap",
             {"--skip", "audio.notes"},
             "FAIL audio.silence: the plug-in left the floating-point mode changed"},
#if defined(QUORVEL_SANITIZED)
        // The sanitizer stands in for the same functions and owns the allocator.
        Case{"ClapAllocatesInProcess.clap",
             {"--level", "9", "--reproduce", "realtime.no-allocation-or-blocking"},
             "SKIP realtime.no-allocation-or-blocking: the sanitizer"},
#else
        Case{"ClapAllocatesInProcess.clap",
             {"--level", "9", "--reproduce", "realtime.no-allocation-or-blocking"},
             "FAIL realtime.no-allocation-or-blocking: "},
        Case{"ClapLocksInProcess.clap",
             {"--level", "9", "--reproduce", "realtime.no-allocation-or-blocking"},
             "FAIL realtime.no-allocation-or-blocking: called pthread_mutex_lock"},
        Case{"QuorvelPoly.clap",
             {"--level", "9", "--reproduce", "realtime.no-allocation-or-blocking"},
             "PASS realtime.no-allocation-or-blocking"},
#endif
        Case{"ClapIgnoresFlush.clap",
             {"--level", "3", "--skip", "audio.notes"},
             "FAIL clap.flush-outside-processing: parameter id 0 was given "},
        Case{"ClapRescansInProcess.clap",
             {"--level", "4", "--skip", "audio", "--skip", "state"},
             "FAIL clap.thread-rules: it called the host's params.rescan, which is for the main thread, on the audio "
             "thread"},
        Case{"ClapIgnoresValuesInProcess.clap",
             {"--level", "3", "--skip", "audio", "--skip", "state"},
             "FAIL clap.values-after-processing: parameter 0 ('Level') was given "},
        Case{"ClapCountsNoInits.clap",
             {"--level", "2", "--skip", "audio", "--skip", "state"},
             "FAIL clap.entry-calls: NaN at frame 0 after a second init and its deinit"},
        Case{"ClapPairsWithNothing.clap",
             {"--level", "1", "--skip", "audio"},
             "FAIL clap.ports: audio output 0 pairs in place with the input id 7, which it does not have"},
        Case{"ClapGuiOfNoSize.clap",
             {"--level", "4", "--skip", "audio", "--skip", "state"},
             "FAIL clap.gui: its editor's size is 0 by 0"},
        Case{"ClapRefusesReactivation.clap",
             {"--level", "3", "--skip", "audio", "--skip", "state"},
             "FAIL clap.lifecycle: '"},
        Case{"ClapEndlessState.clap",
             {"--level", "2", "--skip", "audio.notes"},
             "FAIL clap.state-saved-twice: its state cannot be saved"},
        Case{"ClapLeavesLocale.clap",
             {"--skip", "audio.notes"},
             "FAIL audio.silence: the plug-in left the locale changed from 'C' to '"},
        Case{"ClapCrashesInDestroy.clap", {}, "FAIL identity.load: crashed: the plug-in's process "}));

// LV2 instruments with one fault each, found by URI among the test bundles.
class BrokenLv2 : public ::testing::TestWithParam<Case> {
protected:
    // Set once for the whole suite, replacing any value already there, so the URIs in the cases
    // resolve among the test bundles beside the test program.
    static void SetUpTestSuite() { setenv("LV2_PATH", vst2::besideExecutable("test-lv2").c_str(), 1); }
    // Removed after the suite, so later tests find the test bundles only where they set the
    // variable themselves.
    static void TearDownTestSuite() { unsetenv("LV2_PATH"); }
};

TEST_P(BrokenLv2, FailsOnlyTheCheckAboutItsFault) {
    // Cases about a plug-in's user interface need an X display; without DISPLAY they are skipped
    // rather than failed.
    if (std::string(GetParam().expected).find("lv2.ui") != std::string::npos && getenv("DISPLAY") == nullptr)
        GTEST_SKIP() << "no display for a user interface";
    std::vector<std::string> arguments = GetParam().options;
    // The URI goes to the validator as it is, unlike HostedPlugin, which resolves a file name
    // beside the executable.
    arguments.push_back(GetParam().file);
    const ValidatorRun run = validate(arguments);
    EXPECT_TRUE(run.has(GetParam().expected)) << run.all();
    const bool fails = std::string(GetParam().expected).compare(0, 4, "FAIL") == 0;
    const std::string all = run.all();
    int failures = 0;
    // Counts lines starting with "FAIL " that follow a line break; searching again from at + 1
    // always moves past the match just found. For example "PASS a\nFAIL b\nPASS c" counts 1.
    for (std::size_t at = all.find("\nFAIL "); at != std::string::npos; at = all.find("\nFAIL ", at + 1)) ++failures;
    // A broken fixture must fail exactly one check, the one about its fault, and a passing one
    // must fail none.
    EXPECT_EQ(failures, fails ? 1 : 0) << all;
}

// The comma before the unsanitized cases sits inside the #if, so the argument list stays well
// formed whether or not those two cases are compiled.
INSTANTIATE_TEST_SUITE_P(
    Uris, BrokenLv2,
    ::testing::Values(
        Case{"urn:quorvel:test:shares-a-symbol",
             {"--level", "9"},
             "FAIL lv2.description: port 2 ('out_1') has the symbol of port 1"},
        Case{"urn:quorvel:test:declares-state",
             {"--level", "9"},
             "FAIL lv2.extension-data: its description declares the extension data "
             "http://lv2plug.in/ns/ext/state#interface, "
             "and it answers nothing for it"},
        Case{"urn:quorvel:test:misreads-options", {"--level", "9"}, "FAIL lv2.extension-data: crashed: "},
        Case{"urn:quorvel:test:needs-options-unsaid", {"--level", "9"}, "FAIL lv2.required-features-only: crashed: "},
        Case{"urn:quorvel:test:keeps-ports",
             {"--level", "9"},
             "FAIL lv2.port-connection: it wrote into the audio outputs it was connected to before, after the host "
             "connected them anew while it was active"},
        Case{"urn:quorvel:test:frees-unmade", {"--level", "9"}, "FAIL lv2.free-without-activating: crashed: "},
        Case{"urn:quorvel:test:forgets-state",
             {"--level", "9"},
             "FAIL state.round-trip: a fresh instance given a state saves other bytes"},
        Case {
            "urn:quorvel:test:ui-writes-beyond", {"--level", "9"},
                "FAIL lv2.ui: its user interface wrote to port 99, and the plug-in has 3 ports"
        }
#if !defined(QUORVEL_SANITIZED)
        // Allocating in run() is a fault only where the description promises it is not.
        ,
        Case{"urn:quorvel:test:allocates-hard-rt",
             {"--level", "9"},
             "FAIL realtime.no-allocation-or-blocking: 180 allocations while rendering 180 blocks, though its "
             "description declares lv2:hardRTCapable"},
        Case{"urn:quorvel:test:allocates",
             {"--level", "9"},
             "WARN realtime.no-allocation-or-blocking: 180 allocations while rendering 180 blocks, and its "
             "description does not declare lv2:hardRTCapable"}
#endif
        ));

TEST(HostedPlugin, TakesThePlugInIdOnlyForAClapFile) {
    // The file is valid, but the chosen id is not in it, so loading fails with a message naming
    // that id.
    const ValidatorRun chosen = validate({"--id", "test.fixture.three", vst2::besideExecutable("ClapTwoPlugins.clap")});
    EXPECT_TRUE(chosen.has("FAIL identity.load: '")) << chosen.all();
    EXPECT_NE(chosen.all().find("holds no plug-in with the id 'test.fixture.three'"), std::string::npos)
        << chosen.all();
    // --id with a file that is not a CLAP file is refused with its own message; only that message
    // is checked here, not the exit status.
    const ValidatorRun refused = validate({"--id", "x", vst2::besideExecutable("QuorvelMono.so")});
    EXPECT_NE(refused.all().find("--id chooses a plug-in in a CLAP file"), std::string::npos) << refused.all();
}

// The attacks the VST 2 hostile plug-ins make, from a CLAP file: each fails
// the check it came in, with a verdict of the validator's own, and leaves
// nothing running.
std::string clapFixture(const char* name) { return vst2::besideExecutable(std::string("Clap") + name + ".clap"); }

// Lines the plug-in writes that look like verdicts must neither add a PASS nor change the counts.
TEST(HostileClap, LinesPrintedByThePlugInCountForNothing) {
    const ValidatorRun run = validate({"--level", "1", clapFixture("PrintsVerdicts")});
    // The plug-in's process ending with status 0 in the middle of a check is reported as a crash,
    // not as a success.
    EXPECT_TRUE(run.has("FAIL audio.notes: crashed: the plug-in's process exited with status 0")) << run.all();
    EXPECT_FALSE(run.has("PASS audio.notes")) << run.all();
    // The summary is the last line; 3 passed and 1 failed shows no forged line entered the count.
    EXPECT_EQ(run.lines.back(), "3 passed, 1 failed") << run.all();
}

TEST(HostileLv2, LinesPrintedByThePlugInCountForNothing) {
    // Set only around this run and removed right after it, so the test bundles are not found
    // through it by later tests.
    setenv("LV2_PATH", vst2::besideExecutable("test-lv2").c_str(), 1);
    const ValidatorRun run = validate({"--level", "1", "urn:quorvel:test:prints-verdicts"});
    unsetenv("LV2_PATH");
    EXPECT_TRUE(run.has("FAIL audio.notes: crashed: the plug-in's process exited with status 0")) << run.all();
    EXPECT_FALSE(run.has("PASS audio.notes")) << run.all();
    // Two checks passed here against three for the CLAP fixture, since the LV2 run at level 1
    // reports one check fewer.
    EXPECT_EQ(run.lines.back(), "2 passed, 1 failed") << run.all();
}

TEST(HostileClap, AHangInTheEntryEndsTheRunWithOneVerdict) {
    // With --timeout 2 the hang must end within about two seconds of the validator's own limit.
    const ValidatorRun run = validate({"--level", "10", "--timeout", "2", clapFixture("HangsInInit")});
    // The validator itself must end; reporting the hang is not enough if the run then never
    // finishes.
    EXPECT_FALSE(run.hung) << run.all();
    EXPECT_TRUE(run.has("FAIL identity.load: hangs: no end within 2 s")) << run.all();
    // Only the load check is reported: after a hang while loading no later check runs.
    EXPECT_EQ(run.lines.back(), "0 passed, 1 failed") << run.all();
}

TEST(HostileClap, ADaemonIsEndedWithTheCheckThatStartedItAndFailsIt) {
    // The fixture's process numbers go to a file in the test's temporary directory.
    const std::string numbers = ::testing::TempDir() + "clap-daemon-pids";
    // Removed first, so a number left by an earlier run cannot pass for this run's daemon.
    std::remove(numbers.c_str());
    // Names the file the fixture is given to write its daemon's process number to; unset right
    // after the run.
    setenv("CLAP_FIXTURE_PID_FILE", numbers.c_str(), 1);
    const ValidatorRun run = validate({"--level", "1", clapFixture("LeavesDaemon")});
    unsetenv("CLAP_FIXTURE_PID_FILE");
    EXPECT_TRUE(run.has("FAIL audio.notes: started 1 process that left the worker's process group")) << run.all();
    std::string pid;
    // Reads the first number only; a missing or empty file leaves pid empty, which the next
    // assertion catches.
    std::ifstream(numbers) >> pid;
    ASSERT_FALSE(pid.empty()) << "the plug-in started no daemon";
    // The daemon must end shortly after the run, so the validator stopped it instead of leaving it
    // running.
    EXPECT_TRUE(stopsSoon(pid)) << "daemon " << pid << " survived the run";
    std::remove(numbers.c_str());
}

TEST(HostileClap, MemoryPastTheLimitFailsTheCheckNotTheRun) {
    // A limit of 512 MB, which the fixture's allocation is meant to pass.
    const ValidatorRun run = validate({"--level", "1", "--max-memory", "512", clapFixture("TakesMemory")});
    // A build that cannot enforce the limit says so on its first line, and the test is skipped
    // rather than failed.
    if (!run.lines.empty() && run.lines.front().find("no memory limit") != std::string::npos)
        GTEST_SKIP() << "no memory limit in this build";
    EXPECT_TRUE(run.has("FAIL audio.notes: exceeded the memory limit of 512 MB")) << run.all();
    // The run goes on past the check that broke the limit, so the other three checks still pass.
    EXPECT_EQ(run.lines.back(), "3 passed, 1 failed") << run.all();
}

}  // namespace
