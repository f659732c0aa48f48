// Runs the checks in worker processes, one after another, starting a new
// worker after one that crashed or hung, and prints the verdicts.
#pragma once

#include <vector>

#include "Options.h"
#include "Verdict.h"

namespace validate {

// Every selected check's verdict, in order; printed as they come.
std::vector<Verdict> supervise(const Options& options);

}  // namespace validate
