/*
 * Reads plug-in text without relying on a terminator: memchr looks for a NUL only within capacity
 * bytes, and text without one is cut at capacity; clapText then escapes the result through
 * printableText.
 */
#include "hosting/clap/ClapText.h"

#include <cstring>

#include "hosting/PrintableText.h"

namespace hosting {

std::string rawClapText(const char* text, std::size_t capacity) {
    if (text == nullptr) return "";
    const void* end = std::memchr(text, '\0', capacity);
    return std::string(text,
                       end != nullptr ? static_cast<std::size_t>(static_cast<const char*>(end) - text) : capacity);
}

std::string clapText(const char* text, std::size_t capacity) {
    const std::string raw = rawClapText(text, capacity);
    return printableText(ByteView{reinterpret_cast<const unsigned char*>(raw.data()), raw.size()});
}

}  // namespace hosting
