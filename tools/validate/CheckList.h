// Every check in the order they run, and the part of them a run selects.
#pragma once

#include <string>
#include <vector>

#include "Check.h"

namespace validate {

struct Selection {
    int level = 5;
    bool strict = false;
    std::vector<std::string> skipped;  // a check whose name starts with one of these is left out
    std::string only;                  // when set, the run is this check alone
    bool hosted = false;               // an LV2 or CLAP plug-in: the checks through the hosting library
};

// The check that loads the plug-in: first in every run, and nothing runs after it fails.
constexpr const char* kLoadCheck = "identity.load";

std::vector<Check> selectedChecks(const Selection& selection);

}  // namespace validate
