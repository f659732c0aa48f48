// The plug-in under check, opened through the hosting library as the
// validator: strict when the run is, so what a renderer works around fails
// here. What the host cannot provide skips the check; a refusal fails it.
#pragma once

#include <memory>

#include "Check.h"
#include "hosting/PluginProxy.h"
#include "hosting/clap/ClapProxy.h"

namespace validate {

// With tellDeviations, what a lenient host works around is told as warnings.
std::unique_ptr<hosting::PluginProxy> openHosted(CheckContext& context, bool tellDeviations = false);
// For the checks only a CLAP file gets.
std::unique_ptr<hosting::ClapProxy> openClap(CheckContext& context);

}  // namespace validate
