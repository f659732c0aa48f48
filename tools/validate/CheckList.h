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
};

std::vector<Check> selectedChecks(const Selection& selection);

}  // namespace validate
