// A text buffer as a careful host hands it over: room for the standard's
// length and its end, then guard bytes that must come back untouched.
#pragma once

#include <cstring>
#include <string>
#include <vector>

namespace validate {

class GuardedText {
public:
    // limit characters and the terminating zero.
    explicit GuardedText(int limit) : limit(limit), bytes(static_cast<std::size_t>(limit) + 1 + kGuard, kPattern) {}

    char* data() { return bytes.data(); }
    // Empty when the answer kept within its room; else what went wrong.
    std::string problem() const {
        for (std::size_t i = static_cast<std::size_t>(limit) + 1; i < bytes.size(); ++i)
            if (bytes[i] != kPattern)
                return "wrote past " + std::to_string(limit) + " characters and the end mark (" + quotedText() + ")";
        if (std::memchr(bytes.data(), '\0', static_cast<std::size_t>(limit) + 1) == nullptr)
            return "left the text without an end within " + std::to_string(limit) + " characters";
        return "";
    }
    std::string text() const { return std::string(bytes.data(), strnlen(bytes.data(), bytes.size())); }

private:
    static constexpr std::size_t kGuard = 256;
    static constexpr char kPattern = '\x5A';
    int limit;
    std::vector<char> bytes;

    std::string quotedText() const {
        std::string text;
        for (std::size_t i = 0; i < bytes.size() && bytes[i] != '\0' && text.size() < 48; ++i) text += bytes[i];
        return "\"" + text + "\"";
    }
};

}  // namespace validate
