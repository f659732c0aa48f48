// The validator's command line.
#pragma once

#include <optional>
#include <string>

#include "CheckList.h"

namespace validate {

struct Options {
    std::string pluginPath, junitPath;
    Selection selection;
    unsigned seed = 1;
    int timeoutSeconds = 300;  // for one check, before it counts as hanging
    int workerFrom = -1;  // set in a worker: the first check it runs
};

// Nothing when only help was asked for, which is then printed. Throws
// std::invalid_argument, one line, for a command line that cannot be used.
std::optional<Options> parseOptions(int argc, char** argv);

// The same options as arguments for a worker that starts at the check given.
std::vector<std::string> workerArguments(const Options& options, int from);

}  // namespace validate
