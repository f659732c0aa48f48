// Runs the checks in worker processes, one after another, and prints the
// verdicts. A worker reports on a channel of the supervisor's own; a crash,
// a hang, a report out of turn or the memory limit fails the running check,
// and a new worker goes on from the next. What the plug-in prints goes to
// OutputLogs, or with --reproduce to the standard output.
#pragma once

#include <vector>

#include "Options.h"
#include "Verdict.h"

namespace validate {

// Every selected check's verdict, in order; printed as they come.
std::vector<Verdict> supervise(const Options& options);

}  // namespace validate
