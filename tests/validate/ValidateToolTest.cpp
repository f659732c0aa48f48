// quorvel-validate run as a plug-in developer runs it, on plug-ins broken on
// purpose: each fault fails the check that is about it, and the run goes on.
#include <gtest/gtest.h>

#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "ChildProcess.h"
#include "support/RecordingHost.h"
#include "vst2/PluginLibrary.h"

namespace {

struct ValidatorRun {
    std::vector<std::string> lines;
    tools::ChildEnd end;

    bool has(const std::string& start) const {
        for (const std::string& line : lines)
            if (line.compare(0, start.size(), start) == 0) return true;
        return false;
    }
    std::string all() const {
        std::string text;
        for (const std::string& line : lines) text += line + "\n";
        return text;
    }
};

// The workers' error stream comes along: what a crashing plug-in or a
// sanitizer says there belongs to the run, not to the test's output.
ValidatorRun validate(const std::vector<std::string>& arguments) {
    tools::ChildProcess child(vst2::besideExecutable("quorvel-validate"), arguments,
                              tools::ChildProcess::Capture::StdoutAndStderr);
    ValidatorRun run;
    std::string line;
    while (child.readLine(line) == tools::ChildProcess::Read::Line) run.lines.push_back(line);
    run.end = child.wait();
    return run;
}

std::string plugin(const std::string& name) { return testhost::pluginFile(name); }

struct Fault {
    const char* plugin;
    const char* failingCheck;  // with the start of its detail
};

class BrokenPlugin : public ::testing::TestWithParam<Fault> {};

TEST_P(BrokenPlugin, FailsTheCheckAboutItsFaultAndFinishesTheRun) {
    const ValidatorRun run = validate({"--level", "10", plugin(GetParam().plugin)});
    EXPECT_TRUE(run.has(std::string("FAIL ") + GetParam().failingCheck)) << run.all();
    EXPECT_TRUE(run.has("PASS identity.load")) << run.all();
    EXPECT_TRUE(run.lines.back().find("passed,") != std::string::npos) << run.all();
    EXPECT_TRUE(run.end.exited && run.end.status == 1) << run.end.describe();
}

INSTANTIATE_TEST_SUITE_P(
    Fixtures, BrokenPlugin,
    ::testing::Values(Fault{"BrokenWritesNan", "audio.notes: NaN in output 0"},
                      Fault{"BrokenNullVoice", "midi.note-offs-without-note-ons: crashed: the plug-in's process"},
                      Fault{"BrokenLongName", "strings.parameters: name of parameter 0 wrote past 8 characters"},
                      Fault{"BrokenAllocates", "realtime.no-allocation-while-rendering: 201 allocations in processReplacing"},
                      Fault{"BrokenLosesState", "state.chunk-round-trip: parameter 1 was"}),
    [](const ::testing::TestParamInfo<Fault>& info) { return std::string(info.param.plugin); });

TEST(Validator, OurInstrumentsPassEveryLevel) {
    for (const char* name : {"QuorvelMono", "QuorvelPoly"}) {
        const ValidatorRun run = validate({"--level", "10", plugin(name)});
        EXPECT_FALSE(run.has("FAIL")) << run.all();
        EXPECT_EQ(run.lines.back().find("passed, 0 failed") != std::string::npos, true) << run.all();
        EXPECT_TRUE(run.end.succeeded()) << run.end.describe();
    }
}

TEST(Validator, WritesJUnitWithTheFailureAndLowLevelsRunFewerChecks) {
    const std::string report = ::testing::TempDir() + "validate-report.xml";
    const ValidatorRun low = validate({"--level", "1", "--junit", report, plugin("BrokenLongName")});
    EXPECT_TRUE(low.has("FAIL strings.parameters")) << low.all();
    EXPECT_FALSE(low.has("PASS audio.notes")) << low.all();
    std::stringstream xml;
    xml << std::ifstream(report).rdbuf();
    EXPECT_NE(xml.str().find("<testcase classname=\"strings\" name=\"strings.parameters\""), std::string::npos)
        << xml.str();
    EXPECT_NE(xml.str().find("<failure message=\"name of parameter 0 wrote past 8 characters"), std::string::npos)
        << xml.str();
    std::remove(report.c_str());
}

TEST(Validator, RefusesWhatItCannotUse) {
    struct Case {
        std::vector<std::string> arguments;
        const char* says;
        int status;
    };
    const Case cases[] = {
        {{"--level", "11", plugin("QuorvelMono")}, "--level wants a whole number from 1 to 10", 2},
        {{}, "no plug-in given", 2},
        {{"/nonexistent/plugin.so"}, "FAIL identity.load: cannot read", 1},
        {{plugin("NotAPlugin")}, "FAIL identity.load: exports neither VSTPluginMain nor main", 1},
        {{plugin("NullEntry")}, "FAIL identity.load: the entry returned no effect", 1},
    };
    for (const Case& c : cases) {
        tools::ChildProcess child(vst2::besideExecutable("quorvel-validate"), c.arguments,
                                  tools::ChildProcess::Capture::StdoutAndStderr);
        std::string text, line;
        while (child.readLine(line) == tools::ChildProcess::Read::Line) text += line + "\n";
        const tools::ChildEnd end = child.wait();
        EXPECT_NE(text.find(c.says), std::string::npos) << text;
        EXPECT_TRUE(end.exited && end.status == c.status) << text << end.describe();
    }
}

}  // namespace
