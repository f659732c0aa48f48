// Every check in the order they run, and the part of them a run selects.
#pragma once

#include <string>
#include <vector>

#include "Check.h"
#include "hosting/OpenPlugin.h"

namespace validate {

struct Selection {
    int level = 5;
    bool strict = false;
    std::vector<std::string> skipped;  // a check whose name starts with one of these is left out
    std::string only;                  // when set, the run is this check alone
    // What the plug-in argument is: a VST 2 library gets its own checks, the
    // other formats those through the hosting library.
    hosting::PluginKind kind = hosting::PluginKind::Vst2;
    bool hosted() const { return kind != hosting::PluginKind::Vst2; }
};

// The check that loads the plug-in: first in every run, and nothing runs after it fails.
constexpr const char* kLoadCheck = "identity.load";

std::vector<Check> selectedChecks(const Selection& selection);

}  // namespace validate
