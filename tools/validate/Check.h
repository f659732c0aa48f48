// One check of a plug-in: a name, the strictness level from which it runs,
// and the work. A check fails by throwing CheckFailed; it may also warn.
#pragma once

#include <cstdint>
#include <random>
#include <stdexcept>
#include <string>
#include <vector>

namespace validate {

class Subject;

class CheckFailed : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// The check cannot apply to this plug-in or this machine, such as an editor
// check for a plug-in without one.
class CheckSkipped : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

inline void require(bool condition, const std::string& detail) {
    if (!condition) throw CheckFailed(detail);
}

struct CheckContext {
    Subject& subject;
    int level;
    bool strict;          // what the standard forbids but hosts tolerate fails too
    std::mt19937 random;  // seeded from the run's seed and the check's name
    std::vector<std::string> warnings;

    void warn(const std::string& text) { warnings.push_back(text); }
    // The first few warnings, and how many more there were.
    std::string warningSummary() const {
        constexpr std::size_t kShown = 3;
        std::string summary;
        for (std::size_t i = 0; i < warnings.size() && i < kShown; ++i) summary += (i ? "; " : "") + warnings[i];
        if (warnings.size() > kShown)
            summary += "; and " + std::to_string(warnings.size() - kShown) + " more like these";
        return summary;
    }
    // Outside the standard, where hosts cope: a warning, or a failure when strict.
    void beyondStandard(const std::string& text) {
        if (strict) throw CheckFailed(text);
        warn(text);
    }
    int between(int low, int high) { return std::uniform_int_distribution<int>(low, high)(random); }
    float unit() { return std::uniform_real_distribution<float>(0.0f, 1.0f)(random); }
    // More work at higher levels: count at level 1, ten times that at level 10.
    int scaled(int count) const { return count * level; }
};

struct Check {
    const char* name;  // "group.what"
    int level;
    void (*run)(CheckContext&);
    // Puts the plug-in through what the standard forbids hosts to do, so it
    // runs only when strict.
    bool strictOnly = false;
};

// Each group adds its checks.
void addIdentityChecks(std::vector<Check>& checks);
void addLifecycleChecks(std::vector<Check>& checks);
void addAudioChecks(std::vector<Check>& checks);
void addAutomationChecks(std::vector<Check>& checks);
void addStateChecks(std::vector<Check>& checks);
void addMidiChecks(std::vector<Check>& checks);
void addThreadChecks(std::vector<Check>& checks);
void addRealtimeChecks(std::vector<Check>& checks);
void addTransportChecks(std::vector<Check>& checks);
void addLocaleChecks(std::vector<Check>& checks);
void addEditorChecks(std::vector<Check>& checks);
// An LV2 or CLAP plug-in's, through the hosting library.
void addHostedChecks(std::vector<Check>& checks);
// A CLAP plug-in's own (skipped for others).
void addClapChecks(std::vector<Check>& checks);
void addClapPortChecks(std::vector<Check>& checks);
void addLv2Checks(std::vector<Check>& checks);
void addLv2UiChecks(std::vector<Check>& checks);

}  // namespace validate
