// The VST 2 editor's picture, the one the other formats' editors must show.
// Include it after GoogleTest, as X11Display.h.
#pragma once

#include <string>
#include <utility>
#include <vector>

#include "support/X11Display.h"

namespace x11test {

// The product's VST 2 editor in a host window of its own, its values set by
// the host (index, value) before it opens; empty when it cannot be opened.
Picture vst2EditorPicture(Display* display, const std::string& product,
                          const std::vector<std::pair<int, float>>& values);

}  // namespace x11test
