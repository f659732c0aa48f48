// quorvel-validate run as a plug-in developer runs it, on plug-ins broken on
// purpose: each fault fails the check that is about it, and the run goes on.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "ValidatorRun.h"

namespace {

using validatortest::contents;
using validatortest::plugin;
using validatortest::Scratch;
using validatortest::validate;
using validatortest::ValidatorRun;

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

std::map<std::string, std::string> logsIn(const std::filesystem::path& folder) {
    std::map<std::string, std::string> logs;
    for (const auto& entry : std::filesystem::directory_iterator(folder))
        logs[entry.path().filename().string()] = contents(entry.path());
    return logs;
}

// The plug-in prints a digest of all it was given as each instance closes:
// each check's log is the same in runs of the same seed, and a check
// reproduced alone prints what it printed in the run.
TEST(Validator, TheSameSeedRepeatsARunAndReproducesOneCheckAlone) {
    const Scratch first("seed-first"), again("seed-again"), other("seed-other");
    for (const auto& [seed, logs] : {std::pair<const char*, const Scratch*>{"7", &first}, {"7", &again}, {"8", &other}}) {
        const ValidatorRun run = validate({"--level", "10", "--seed", seed, "--skip", "threads.", "--log-dir",
                                           logs->path.string(), plugin("InputEcho")});
        EXPECT_TRUE(run.has("PASS audio.changing-block-sizes")) << run.all();
    }
    const std::map<std::string, std::string> logs = logsIn(first.path);
    EXPECT_GE(logs.size(), 25u);
    EXPECT_EQ(logs, logsIn(again.path));
    EXPECT_NE(logs.at("audio.changing-block-sizes.log"), logsIn(other.path).at("audio.changing-block-sizes.log"));
    for (const std::string check : {"audio.changing-block-sizes", "automation.every-32-frames", "midi.every-status-byte"}) {
        const ValidatorRun alone = validate({"--reproduce", check, "--level", "10", "--seed", "7", plugin("InputEcho")});
        std::string printed;
        for (const std::string& line : alone.lines)
            if (line.compare(0, 7, "inputs ") == 0) printed += line + "\n";
        EXPECT_EQ(printed, logs.at(check + ".log")) << alone.all();
        EXPECT_TRUE(alone.has("PASS " + check)) << alone.all();
        EXPECT_EQ(alone.lines.back(), "1 passed, 0 failed") << alone.all();
    }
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
        {{"--skip", "", plugin("QuorvelMono")}, "--skip wants the start of a check's name, not an empty text", 2},
        {{"--skip", "audio.", "--skip", "audoi.", plugin("QuorvelMono")},
         "--skip 'audoi.' is the start of no check's name; they begin with identity., strings., lifecycle.", 2},
        {{"--reproduce", "audio.note", plugin("QuorvelMono")}, "--reproduce: no check is named 'audio.note'", 2},
        {{"--reproduce", "audio.rates", plugin("QuorvelMono")},
         "--reproduce audio.rates runs from level 6: give the --level of the run", 2},
        {{"--max-memory", "-1", plugin("QuorvelMono")}, "--max-memory wants a whole number from 0 to", 2},
        {{"--worker", "0", plugin("QuorvelMono")}, "--worker is for the validator's own use", 2},
        {{"/nonexistent/plugin.so"}, "FAIL identity.load: cannot read", 1},
        {{plugin("NotAPlugin")}, "FAIL identity.load: exports neither VSTPluginMain nor main", 1},
        {{plugin("NullEntry")}, "FAIL identity.load: the entry returned no effect", 1},
    };
    for (const Case& c : cases) {
        const ValidatorRun run = validate(c.arguments);
        EXPECT_NE(run.all().find(c.says), std::string::npos) << run.all();
        EXPECT_TRUE(run.end.exited && run.end.status == c.status) << run.all() << run.end.describe();
        if (c.status == 2) {
            EXPECT_EQ(run.lines.size(), 1u) << run.all();
        }
    }
}

}  // namespace
