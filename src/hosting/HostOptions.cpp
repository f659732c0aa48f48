/*
 * Strict options throw the deviation message as a HostError; lenient ones append it to the
 * warnings instead.
 */
#include "hosting/HostOptions.h"

#include "hosting/HostError.h"

namespace hosting {

void HostOptions::deviation(std::vector<std::string>& warnings, const std::string& message) const {
    if (strictness == Strictness::Strict) throw HostError(message);
    warnings.push_back(message);
}

}  // namespace hosting
