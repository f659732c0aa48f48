// A plug-in's text made safe to show and to put in XML: valid UTF-8 stays,
// every other byte and every control character becomes \xNN.
#pragma once

#include <string>

namespace validate {

std::string readableText(const std::string& text);

}  // namespace validate
