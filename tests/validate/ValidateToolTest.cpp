// quorvel-validate run as a plug-in developer runs it, on plug-ins broken on
// purpose: each fault fails the check that is about it, and the run goes on.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include "Sanitizers.h"
#include "ValidatorRun.h"

namespace {

using validatortest::contents;
using validatortest::plugin;
using validatortest::Scratch;
using validatortest::validate;
using validatortest::ValidatorRun;

// One expected verdict line for one fixture plug-in. strict, false by default, makes the run use
// --strict.
struct Fault {
    const char* plugin;
    const char* verdict;  // the line the run must print: outcome, check and the start of its detail
    bool strict = false;
};

// Each Fault in the instantiation below becomes one test case of this fixture.
class BrokenPlugin : public ::testing::TestWithParam<Fault> {};

// Checks that the named line appears, that loading itself passed, and that the run reached its
// summary. The exit status is checked only when the expected verdict is a FAIL, so WARN and SKIP
// cases assert nothing about it.
TEST_P(BrokenPlugin, NamesItsFaultInTheCheckAboutItAndFinishesTheRun) {
    std::vector<std::string> arguments{"--level", "10", plugin(GetParam().plugin)};
    // Inserting at the front keeps the plug-in path as the last argument.
    if (GetParam().strict) arguments.insert(arguments.begin(), "--strict");
    const ValidatorRun run = validate(arguments);
    EXPECT_TRUE(run.has(GetParam().verdict)) << run.all();
    EXPECT_TRUE(run.has("PASS identity.load")) << run.all();
    // The last line holds "passed," only if the run printed its summary, so a run cut short by the
    // plug-in fails here.
    EXPECT_TRUE(run.lines.back().find("passed,") != std::string::npos) << run.all();
    if (std::string(GetParam().verdict).compare(0, 4, "FAIL") == 0) {
        EXPECT_TRUE(run.end.exited && run.end.status == 1) << run.end.describe();
    }
}

// BrokenLongName appears twice, once lenient and once strict, so the same long name must warn
// without --strict and fail with it.
INSTANTIATE_TEST_SUITE_P(
    Fixtures, BrokenPlugin,
    ::testing::Values(
        Fault{"BrokenWritesNan", "FAIL audio.notes: NaN (nan, bits 0x7FC00000) in output 0"},
        Fault{"BrokenNullVoice", "FAIL midi.note-offs-without-note-ons: crashed: the plug-in's process"},
        Fault{"BrokenLongName",
              "WARN strings.parameters: name of parameter 0 \"A name far longer than hosts allow\" is 34 characters, "
              "past the standard's 8"},
        Fault{"BrokenLongName", "FAIL strings.parameters: name of parameter 0 \"A name far longer", true},
        Fault{"BrokenOverrunsName", "FAIL strings.parameters: name of parameter 0 wrote past the 256 bytes hosts give"},
        Fault{"BrokenAllocates", "FAIL realtime.no-allocation-while-rendering: 201 allocations in processReplacing"},
        Fault{"BrokenLosesState", "FAIL state.chunk-round-trip: parameter 1 (\"Level\") came back as"},
        Fault{"BrokenSubnormalUnderDaz",
              "FAIL lifecycle.open-close: a subnormal value (1.4013e-45, bits 0x00000001) "
              "in output 0 at frame 0 of block 0"},
        Fault{"BrokenLeavesFlushToZero",
              "FAIL lifecycle.open-close: dispatcher opcode 10 left the floating-point "
              "mode changed: MXCSR 0x1F80 became 0x9F80 (flush-to-zero set)"},
        Fault{"BrokenWritesPastBlock",
              "FAIL lifecycle.open-close: wrote as far as 4 samples past the 512 frames of output 0 of block 0"},
        Fault{"BrokenWritesInput", "FAIL audio.effect-input: changed input 0 at frame 0 of block 0"},
        Fault{"BrokenNeedsTimeInfo", "FAIL transport.no-time-information: crashed"},
        Fault{"BrokenChunkChanges", "FAIL state.chunk-read-twice: the bank chunk read twice differs"},
        Fault{"BrokenMisreadsText",
              "FAIL automation.text-to-value: parameter 0 (\"Tune\") shows \"0.25\" at 0.250000, but given that "
              "text through effString2Parameter it shows \"0.00\""},
        Fault{"BrokenCommaInChunk", "FAIL locale.decimal-comma: the program chunk written under de_DE"},
        Fault{"BrokenLeavesLocale",
              "FAIL locale.left-as-it-was: switching on and rendering changed the process's "
              "locale from \"C\" to \"C.UTF-8\""},
        Fault{"BrokenSilentAfterReset", "FAIL lifecycle.off-and-on-like-fresh: silent after switching off and on"},
#if defined(QUORVEL_SANITIZED)
        // The sanitizer stands in for the same functions and owns the allocator.
        Fault{"BrokenLocksInRender", "SKIP realtime.no-waiting-while-rendering: the sanitizer"},
        Fault{"BrokenLeaksOnLoad", "SKIP lifecycle.load-unload-50-times: the sanitizer"},
#else
        Fault{"BrokenLocksInRender", "FAIL realtime.no-waiting-while-rendering: called pthread_mutex_lock 200 times"},
        Fault{"BrokenLeaksOnLoad", "FAIL lifecycle.load-unload-50-times: memory grew by"},
#endif
        Fault{"BrokenSlowToOpen", "WARN lifecycle.scan-time: loading and opening one instance took"},
        Fault{"BrokenExportsMore",
              "WARN identity.exports: exports 1 names besides its entry, such as quorvelBrokenExtra"},
        Fault{"BrokenDoubleDiffers",
              "FAIL audio.double-precision: processDoubleReplacing sounds unlike processReplacing"}),
    [](const ::testing::TestParamInfo<Fault>& info) {
        // Test names must be unique, so a strict case gets a suffix: BrokenLongName becomes
        // BrokenLongNameStrict.
        return std::string(info.param.plugin) + (info.param.strict ? "Strict" : "");
    });

// What hosts allow is no failure; --strict fails what the standard forbids.
TEST(Validator, FailsNothingHostsAllowUnlessStrict) {
    // Without --strict, FussySynth earns warnings but no failure, and it passes the chunk and
    // automation checks.
    const ValidatorRun lenient = validate({"--level", "10", plugin("FussySynth")});
    EXPECT_FALSE(lenient.has("FAIL")) << lenient.all();
    EXPECT_TRUE(lenient.has("WARN strings.parameters: name of parameter 0 \"Oscillator on\" is 13 characters"))
        << lenient.all();
    EXPECT_TRUE(lenient.has("PASS state.chunk-round-trip")) << lenient.all();
    EXPECT_TRUE(lenient.has("PASS automation.every-32-frames")) << lenient.all();
    EXPECT_TRUE(lenient.end.succeeded()) << lenient.all();

    // The name that only warned above now fails. Two checks with no failure in the lenient run now
    // report a crash.
    const ValidatorRun strict = validate({"--level", "10", "--strict", plugin("FussySynth")});
    EXPECT_TRUE(strict.has("FAIL strings.parameters: name of parameter 0 \"Oscillator on\"")) << strict.all();
    EXPECT_TRUE(strict.has("FAIL audio.block-longer-than-announced: crashed")) << strict.all();
    EXPECT_TRUE(strict.has("FAIL midi.frames-out-of-order-and-beyond: crashed")) << strict.all();
    EXPECT_TRUE(strict.end.exited && strict.end.status == 1) << strict.end.describe();
}

// The process's environment without one variable while it lives.
class WithoutVariable {
public:
    // Saves the value only when the variable is set, then removes the variable either way.
    explicit WithoutVariable(const char* name) : name(name) {
        if (const char* value = std::getenv(name)) kept = value;
        ::unsetenv(name);
    }
    // A variable that was not set before is left unset.
    ~WithoutVariable() {
        if (kept) ::setenv(name, kept->c_str(), 1);
    }
    // Copies are refused so that the saved value is restored only once.
    WithoutVariable(const WithoutVariable&) = delete;
    WithoutVariable& operator=(const WithoutVariable&) = delete;

private:
    // The name is not copied: the text it points to must outlive the object, as the string literal
    // used here does.
    const char* name;
    std::optional<std::string> kept;
};

// A toolkit may end the process when asked about an editor without a display.
TEST(Validator, AsksNothingOfAnEditorWithoutADisplay) {
    // Lives until the test ends, so the run below is made with DISPLAY unset, which the expected
    // SKIP line names.
    const WithoutVariable noDisplay("DISPLAY");
    const ValidatorRun run = validate({"--level", "10", plugin("BrokenExitsWithoutDisplay")});
    EXPECT_TRUE(run.has("PASS identity.flags")) << run.all();
    EXPECT_TRUE(run.has("SKIP editor.size: no display to open an editor on (DISPLAY is not set)")) << run.all();
    // No editor check may fail, and no line may report a crash.
    EXPECT_FALSE(run.has("FAIL editor.")) << run.all();
    EXPECT_FALSE(run.has("crashed")) << run.all();
}

// A locale check that found no locale with a decimal comma would pass
// whatever the plug-in does: this machine must have one (scripts/setup.sh).
TEST(Validator, HasALocaleWithADecimalCommaToCheckIn) {
    // Skipping the audio. and midi. checks gives a shorter run that still reaches the locale
    // checks of level 4.
    const ValidatorRun run = validate({"--level", "4", "--skip", "audio.", "--skip", "midi.", plugin("QuorvelMono")});
    EXPECT_TRUE(run.has("PASS locale.decimal-comma")) << run.all();
}

TEST(Validator, OurInstrumentsPassEveryLevel) {
    for (const char* name : {"QuorvelMono", "QuorvelPoly"}) {
        const ValidatorRun run = validate({"--level", "10", plugin(name)});
        EXPECT_FALSE(run.has("FAIL")) << run.all();
        // The summary must report no failures, not merely appear.
        EXPECT_EQ(run.lines.back().find("passed, 0 failed") != std::string::npos, true) << run.all();
        EXPECT_TRUE(run.end.succeeded()) << run.end.describe();
    }
}

// At level 1, strings.parameters runs but audio.notes does not. The JUnit file uses the check's
// group before the dot as the classname and carries the failure's detail as its message.
TEST(Validator, WritesJUnitWithTheFailureAndLowLevelsRunFewerChecks) {
    const std::string report = ::testing::TempDir() + "validate-report.xml";
    const ValidatorRun low = validate({"--level", "1", "--junit", report, plugin("BrokenOverrunsName")});
    EXPECT_TRUE(low.has("FAIL strings.parameters")) << low.all();
    EXPECT_FALSE(low.has("PASS audio.notes")) << low.all();
    std::stringstream xml;
    xml << std::ifstream(report).rdbuf();
    EXPECT_NE(xml.str().find("<testcase classname=\"strings\" name=\"strings.parameters\""), std::string::npos)
        << xml.str();
    EXPECT_NE(xml.str().find("<failure message=\"name of parameter 0 wrote past the 256 bytes hosts give"),
              std::string::npos)
        << xml.str();
    // The EXPECTs above do not stop the test when they fail, so the report is removed either way.
    std::remove(report.c_str());
}

// Maps each file name in the folder to its contents. std::map orders by name, so two folders
// compare equal whatever order the directory lists them in.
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
    // Two runs with seed 7 and one with seed 8, each writing its logs to a folder of its own.
    const Scratch first("seed-first"), again("seed-again"), other("seed-other");
    for (const auto& [seed, logs] :
         {std::pair<const char*, const Scratch*>{"7", &first}, {"7", &again}, {"8", &other}}) {
        const ValidatorRun run = validate({"--level", "10", "--seed", seed, "--skip", "threads.", "--log-dir",
                                           logs->path.string(), plugin("InputEcho")});
        EXPECT_TRUE(run.has("PASS audio.changing-block-sizes")) << run.all();
    }
    const std::map<std::string, std::string> logs = logsIn(first.path);
    // At least 25 logs, so the equality below covers many checks, not just a few.
    EXPECT_GE(logs.size(), 25u);
    EXPECT_EQ(logs, logsIn(again.path));
    // Seed 8 must change what audio.changing-block-sizes was given, which shows the seed reaches
    // that check's inputs.
    EXPECT_NE(logs.at("audio.changing-block-sizes.log"), logsIn(other.path).at("audio.changing-block-sizes.log"));
    for (const std::string check :
         {"audio.changing-block-sizes", "automation.every-32-frames", "midi.every-status-byte"}) {
        // Each check is reproduced alone with the run's level and seed. The plug-in's "inputs"
        // lines must equal that check's log from the first run, line for line, and only that one
        // check may run.
        const ValidatorRun alone =
            validate({"--reproduce", check, "--level", "10", "--seed", "7", plugin("InputEcho")});
        std::string printed;
        for (const std::string& line : alone.lines)
            if (line.compare(0, 7, "inputs ") == 0) printed += line + "\n";
        EXPECT_EQ(printed, logs.at(check + ".log")) << alone.all();
        EXPECT_TRUE(alone.has("PASS " + check)) << alone.all();
        EXPECT_EQ(alone.lines.back(), "1 passed, 0 failed") << alone.all();
    }
}

// Usage errors exit with status 2. A plug-in that cannot be loaded fails identity.load instead and
// exits with status 1.
TEST(Validator, RefusesWhatItCannotUse) {
    struct Case {
        std::vector<std::string> arguments;
        const char* says;
        int status;
    };
    // For example, level 11 is past the highest level of 10, and a --skip text that matches no
    // check lists the groups that check names begin with.
    const Case cases[] = {
        {{"--level", "11", plugin("QuorvelMono")}, "--level wants a whole number from 1 to 10", 2},
        {{}, "no plug-in given", 2},
        {{"--skip", "", plugin("QuorvelMono")}, "--skip wants the start of a check's name, not an empty text", 2},
        {{"--skip", "audio.", "--skip", "audoi.", plugin("QuorvelMono")},
         "--skip 'audoi.' is the start of no check's name; they begin with identity., strings., lifecycle.",
         2},
        {{"--reproduce", "audio.note", plugin("QuorvelMono")}, "--reproduce: no check is named 'audio.note'", 2},
        {{"--reproduce", "audio.rates", plugin("QuorvelMono")},
         "--reproduce audio.rates runs from level 6: give the --level of the run",
         2},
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
        // A refused command line prints its complaint and nothing else, not even a summary.
        if (c.status == 2) {
            EXPECT_EQ(run.lines.size(), 1u) << run.all();
        }
    }
}

}  // namespace
