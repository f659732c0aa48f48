// The fields of the small text files the tool reads (automation, notes).
#pragma once

#include <string>

namespace render {

// Without spaces, tabs and carriage returns at either end.
std::string trimmed(const std::string& text);
// A finite number and nothing else, spaces around it aside.
bool readNumber(const std::string& text, double& value);

}  // namespace render
