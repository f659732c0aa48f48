// Bytes meant as text, such as a track name, made safe to print: valid UTF-8
// stays as it is; control characters and bytes that are no UTF-8 become
// \xNN, and a backslash or a double quote is escaped with a backslash.
#pragma once

#include <string>

#include "hosting/ByteStrings.h"

namespace hosting {

std::string printableText(const ByteView& text);

}  // namespace hosting
