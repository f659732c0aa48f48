// The process that runs the checks against the plug-in and reports each one
// to the supervisor on the supervisor's channel (see WorkerReport).
#pragma once

#include "Options.h"

namespace validate {

int runWorker(const Options& options);

}  // namespace validate
