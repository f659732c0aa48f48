// quorvel-validate run from outside, as a plug-in developer runs it.
#pragma once

#include <filesystem>
#include <string>
#include <vector>

#include "ChildProcess.h"

namespace validatortest {

struct ValidatorRun {
    std::vector<std::string> lines;
    tools::ChildEnd end;
    bool hung = false;  // still running after the test's own limit, and killed

    bool has(const std::string& start) const;
    int count(const std::string& start) const;
    std::string all() const;
};

// The workers' error stream comes along: what a crashing plug-in or a
// sanitizer says there belongs to the run, not to the test's output.
ValidatorRun validate(std::vector<std::string> arguments);

std::string plugin(const std::string& name);

// Whether the process of that number is still running (a zombie no longer runs).
bool running(const std::string& pid);
// Whether it has stopped running within a second.
bool stopsSoon(const std::string& pid);

// A folder of its own for one test's logs and reports, removed afterwards.
class Scratch {
public:
    explicit Scratch(const std::string& name);
    ~Scratch();
    Scratch(const Scratch&) = delete;
    Scratch& operator=(const Scratch&) = delete;
    std::string operator/(const std::string& name) const { return (path / name).string(); }

    const std::filesystem::path path;
};

std::string contents(const std::filesystem::path& file);

}  // namespace validatortest
