// Text a CLAP plug-in hands over, read at most to its capacity (a string
// behind a pointer has none the host can trust) and made safe to print.
#pragma once

#include <cstddef>
#include <string>

namespace hosting {

constexpr std::size_t kMostClapTextBytes = 1024;
constexpr std::size_t kMostClapMessageBytes = 4096;

// Up to the first NUL or capacity bytes; a null pointer is empty text.
std::string rawClapText(const char* text, std::size_t capacity = kMostClapTextBytes);
// The same, escaped for printing.
std::string clapText(const char* text, std::size_t capacity = kMostClapTextBytes);

}  // namespace hosting
