// The render's failures are the hosting library's: one line the user can act on.
#pragma once

#include "hosting/HostError.h"

namespace render {

using RenderError = hosting::HostError;
using hosting::numberText;

}  // namespace render
