// The verdicts as JUnit XML, which continuous-integration services show.
#pragma once

#include <string>
#include <vector>

#include "Verdict.h"

namespace validate {

// Returns false when the file cannot be written.
bool writeJUnit(const std::string& path, const std::string& plugin, const std::vector<Verdict>& verdicts);

}  // namespace validate
