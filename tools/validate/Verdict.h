// The result of one check, as the worker reports it and the run prints it.
#pragma once

#include <string>

namespace validate {

enum class Outcome { Pass, Fail, Warn, Skip };

struct Verdict {
    std::string check;
    Outcome outcome = Outcome::Fail;
    std::string detail;
    double seconds = 0.0;
};

const char* outcomeName(Outcome outcome);

}  // namespace validate
