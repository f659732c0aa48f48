// What the hosting library's options change: a lenient host works around a
// plug-in's fault and says so, a strict one refuses it with the same words.
#include <gtest/gtest.h>

#include <string>

#include "hosting/HostError.h"
#include "hosting/OpenPlugin.h"
#include "hosting/vst2/PluginLibrary.h"

namespace {

// Both outcomes are checked against this same text: the lenient host's warning and the strict
// host's error.
const std::string kOutsideMessage = "gives parameter 'Level' the default 2, outside its range; its minimum is taken";

hosting::HostOptions withStrictness(hosting::Strictness strictness) {
    hosting::HostOptions options;
    options.strictness = strictness;
    return options;
}

TEST(HostOptions, LenientWarnsOfAFaultThatStrictRefuses) {
    const std::string path = vst2::besideExecutable("ClapDefaultOutside.clap");
    const auto lenient = hosting::openPlugin(path, withStrictness(hosting::Strictness::Lenient));
    const std::vector<std::string> warnings = lenient->renderWarnings();
    ASSERT_EQ(warnings.size(), 1u);
    EXPECT_NE(warnings[0].find(kOutsideMessage), std::string::npos) << warnings[0];
    // The lenient host replaces the out-of-range default with the parameter's minimum, which is 0
    // here.
    EXPECT_EQ(lenient->parameters().at(0).value, 0.0f);

    // A strict open must throw HostError. If it returns instead, FAIL marks the test failed before
    // the catch is reached.
    try {
        hosting::openPlugin(path, withStrictness(hosting::Strictness::Strict));
        FAIL() << "a strict host took a parameter whose default is outside its range";
    } catch (const hosting::HostError& error) {
        EXPECT_NE(std::string(error.what()).find(kOutsideMessage), std::string::npos) << error.what();
    }
}

// The guard's constructor and destructor move `alive` up and down, so after each open `alive`
// shows whether the guard was released once loading finished.
TEST(HostOptions, TheLoadingGuardLivesWhileThePlugInsCodeFirstRuns) {
    struct CountingGuard : hosting::LoadGuard {
        explicit CountingGuard(int& alive) : alive(alive) { ++alive; }
        ~CountingGuard() override { --alive; }
        int& alive;
    };
    int alive = 0;
    std::vector<std::string> lines;
    hosting::HostOptions options;
    // guardLoading receives the line to report if the plug-in crashes while loading, and returns
    // the guard that covers the load.
    options.guardLoading = [&](const std::string& line) {
        lines.push_back(line);
        return std::make_unique<CountingGuard>(alive);
    };
    // One CLAP file and one .so are opened, and each must ask for exactly one guard, which gives
    // the two lines counted after the loop.
    for (const char* file : {"QuorvelMono.clap", "TestEffect.so"}) {
        const std::string path = vst2::besideExecutable(file);
        const auto plugin = hosting::openPlugin(path, options);
        EXPECT_EQ(alive, 0) << file << ": the guard outlived the loading";
        ASSERT_FALSE(lines.empty());
        EXPECT_EQ(lines.back(), "plug-in '" + path + "' crashed while loading");
    }
    EXPECT_EQ(lines.size(), 2u);
}

}  // namespace
