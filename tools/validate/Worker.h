// The process that runs the checks against the plug-in and reports each one
// to the supervisor on standard output.
#pragma once

#include <optional>
#include <string>

#include "Options.h"
#include "Verdict.h"

namespace validate {

int runWorker(const Options& options);

// A line of the worker's report, found among whatever the plug-in itself printed.
struct WorkerLine {
    bool begins = false;  // else it ends the check
    int index = 0;
    Verdict verdict;  // for an end: outcome and detail
};
std::optional<WorkerLine> parseWorkerLine(const std::string& line);

}  // namespace validate
