/*
 * Runs quorvel-validate as a child process with its standard output and error merged, and gathers
 * what it prints, line by line, into a ValidatorRun. It stops the child once the ten-minute limit
 * passes. The other helpers serve the tests around those runs: finding a plug-in's file, checking
 * whether a process number still runs, and giving each test a folder that is removed afterwards.
 */
#include "ValidatorRun.h"

#include <algorithm>
#include <chrono>
#include <fstream>

#include <gtest/gtest.h>
#include <unistd.h>

#include <optional>
#include <sstream>

#include "support/RecordingHost.h"
#include "hosting/vst2/PluginLibrary.h"

namespace validatortest {

namespace {

// Far beyond any run here: a validator that hangs fails its test instead of holding it.
constexpr auto kLimit = std::chrono::minutes(10);

}  // namespace

bool ValidatorRun::has(const std::string& start) const { return count(start) > 0; }

int ValidatorRun::count(const std::string& start) const {
    int found = 0;
    // A line counts when it begins with `start`. A line shorter than `start` never matches, and an
    // empty `start` matches every line.
    for (const std::string& line : lines) found += line.compare(0, start.size(), start) == 0;
    return found;
}

std::string ValidatorRun::all() const {
    std::string text;
    // Every line gets a newline, the last one too, so two lines come out as "a\nb\n".
    for (const std::string& line : lines) text += line + "\n";
    return text;
}

ValidatorRun validate(std::vector<std::string> arguments) {
    // Logs a test does not look at go where they are removed after the run.
    std::optional<Scratch> logs;
    // A caller that passes its own --log-dir keeps its logs there. Otherwise the Scratch folder
    // holds them and is removed when `logs` goes out of scope at the return.
    if (std::find(arguments.begin(), arguments.end(), "--log-dir") == arguments.end()) {
        logs.emplace("logs");
        // Put in front, so the caller's arguments still come last.
        arguments.insert(arguments.begin(), {"--log-dir", logs->path.string()});
    }
    tools::ChildProcess child(vst2::besideExecutable("quorvel-validate"), arguments,
                              tools::ChildProcess::Capture::StdoutAndStderr);
    ValidatorRun run;
    const auto until = std::chrono::steady_clock::now() + kLimit;
    std::string line;
    for (;;) {
        const auto left =
            std::chrono::duration_cast<std::chrono::milliseconds>(until - std::chrono::steady_clock::now());
        const tools::ChildProcess::Read read =
            child.readLine(line, static_cast<int>(std::max<long long>(0, left.count())));
        if (read == tools::ChildProcess::Read::End) break;
        if (read == tools::ChildProcess::Read::Line) {
            run.lines.push_back(line);
            continue;
        }
        // Any result other than End or Line is the deadline passing. The loop goes on after the
        // kill until End, so what the child wrote before it died is still gathered.
        run.hung = true;
        child.kill();
    }
    run.end = child.wait();
    return run;
}

std::string plugin(const std::string& name) { return testhost::pluginFile(name); }

bool running(const std::string& pid) {
    std::ifstream stat("/proc/" + pid + "/stat");
    std::string number, name, state;
    // Only the first three fields are read: number, name and state. A file that cannot be opened
    // counts as not running, and so do the zombie (Z) and dead (X) states.
    return stat >> number >> name >> state && state != "Z" && state != "X";
}

bool stopsSoon(const std::string& pid) {
    // At most 100 looks, 10 ms apart, which is about one second.
    for (int tries = 0; tries < 100 && running(pid); ++tries) ::usleep(10000);
    return !running(pid);
}

Scratch::Scratch(const std::string& name) : path(std::filesystem::path(::testing::TempDir()) / ("validate-" + name)) {
    // Cleared first, so files left by an earlier run cannot show up in this test's folder.
    std::filesystem::remove_all(path);
    std::filesystem::create_directories(path);
}

Scratch::~Scratch() { std::filesystem::remove_all(path); }

std::string contents(const std::filesystem::path& file) {
    std::stringstream text;
    // Read in binary mode, so bytes such as "\r\n" come back unchanged.
    text << std::ifstream(file, std::ios::binary).rdbuf();
    return text.str();
}

}  // namespace validatortest
