/*
 * Reads fields of small text files. trimmed removes spaces, tabs and carriage returns at both
 * ends, and readNumber accepts a field only when the whole trimmed text is one finite number.
 */
#include "flow/TextFields.h"

#include <cmath>
#include <cstdlib>

namespace render {

std::string trimmed(const std::string& text) {
    const std::size_t first = text.find_first_not_of(" \t\r");
    if (first == std::string::npos) return "";
    // first was found, so find_last_not_of finds a character too and cannot give npos here.
    return text.substr(first, text.find_last_not_of(" \t\r") - first + 1);
}

bool readNumber(const std::string& text, double& value) {
    const std::string number = trimmed(text);
    char* end = nullptr;
    value = std::strtod(number.c_str(), &end);
    // *end must be the terminator, so "1.5 dB" fails; "inf" and "nan" parse but fail isfinite.
    return !number.empty() && *end == '\0' && std::isfinite(value);
}

}  // namespace render
