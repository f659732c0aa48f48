// The result of one check, as the worker reports it and the run prints it.
#pragma once

#include <string>
#include <vector>

namespace validate {

enum class Outcome { Pass, Fail, Warn, Skip };

struct Verdict {
    std::string check;
    Outcome outcome = Outcome::Fail;
    std::string detail;
    double seconds = 0.0;
    long blocks = 0;                      // audio blocks the check rendered
    int processesEnded = 0;               // the plug-in's processes ended for running outside the worker's group
    std::vector<std::string> lastOutput;  // the plug-in's last lines in this check
    std::string log;                      // the file with all it printed, if it printed anything
};

const char* outcomeName(Outcome outcome);

}  // namespace validate
