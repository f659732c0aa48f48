// The validator's command line.
#pragma once

#include <optional>
#include <string>

#include "CheckList.h"

namespace validate {

struct Options {
    std::string pluginPath, junitPath;
    std::string pluginId;  // --id: one plug-in of a CLAP file
    Selection selection;   // selection.only: --reproduce
    unsigned seed = 1;
    int timeoutSeconds = 300;        // for one check, before it counts as hanging
    long maxMemoryMegabytes = 4096;  // for a worker; 0 for none
    std::string logFolder;           // for the plug-in's output; empty for a new one in the temporary folder
    bool sandbox = false;            // the worker puts a seccomp filter on itself (see Sandbox.h)
    int workerFrom = -1;             // set in a worker: the first check it runs
    std::string reportChannel;       // set in a worker: where its reports go
};

// The option a worker's report channel follows.
constexpr const char* kReportOption = "--report-to";

// Nothing when only help or the version was asked for, which is then printed. Throws
// std::invalid_argument, one line, for a command line that cannot be used.
std::optional<Options> parseOptions(int argc, char** argv);

// The same options as arguments for a worker that starts at the check given.
std::vector<std::string> workerArguments(const Options& options, int from);

}  // namespace validate
