// A parameter's value as the editor shows it, and back: the texts hosts list.
#pragma once

#include <cstddef>

#include "params/ParameterTable.h"

namespace quorvel {

// A value box's text: the value in hundredths, truncated toward zero. Not a
// number counts as 0 and values outside 0..1 as the nearest end.
void percentText(float value, char* buffer, std::size_t capacity);

// "On" or "Off" for a check box (on above one half), a value box's text otherwise.
void valueText(const ParameterRow& row, float value, char* buffer, std::size_t capacity);

// The inverse of valueText: "On"/"Off" or a number for a check box, a number of
// hundredths (a trailing "%" allowed) for a value box, clamped into 0..1.
// False, and value unchanged, for anything else.
bool parseValueText(const ParameterRow& row, const char* text, float& value);

}  // namespace quorvel
