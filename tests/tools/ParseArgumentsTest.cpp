// The renderer's commands read "/..." as a value on every system, also where
// the command-line library would take it for a Windows-style option.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "flow/ParseArguments.h"

namespace {

struct Parsed {
    std::string plugin, output;
};

Parsed parse(std::vector<std::string> words) {
    CLI::App app{"test", "quorvel-render"};
    app.allow_windows_style_options(true);  // CLI11's default on Windows
    Parsed parsed;
    app.add_option("plugin", parsed.plugin);
    app.add_option("-o,--output", parsed.output);
    words.insert(words.begin(), "quorvel-render");
    std::vector<char*> argv;
    for (std::string& word : words) argv.push_back(word.data());
    render::parseArguments(app, static_cast<int>(argv.size()), argv.data());
    return parsed;
}

TEST(ParseArguments, OnlyDashesMakeOptions) {
    for (const char* path : {"/home/me/QuorvelMono.dll", "/o", "/output:x.wav", "/output"}) {
        const Parsed parsed = parse({path, "-o", "a.wav"});
        EXPECT_EQ(parsed.plugin, path);
        EXPECT_EQ(parsed.output, "a.wav") << path;
    }
    const Parsed parsed = parse({"--output=b.wav", "/x.dll"});
    EXPECT_EQ(parsed.plugin, "/x.dll");
    EXPECT_EQ(parsed.output, "b.wav");
}

}  // namespace
