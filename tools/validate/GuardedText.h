// A text buffer as a careful host hands it over: the standard's length and
// its end, more room as hosts give in practice, then guard bytes that must
// come back untouched.
#pragma once

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "Check.h"

namespace validate {

class GuardedText {
public:
    // Hosts commonly give this many bytes for any text.
    static constexpr int kHostRoom = 256;

    // limit characters and the terminating zero.
    explicit GuardedText(int limit)
        : limit(limit), room(std::max(limit + 1, kHostRoom)), bytes(static_cast<std::size_t>(room) + kGuard, kPattern) {
        bytes[0] = '\0';
    }

    char* data() { return bytes.data(); }
    // Empty when the answer kept within the host's room and ended there; else what went wrong.
    std::string problem() const {
        for (std::size_t i = static_cast<std::size_t>(room); i < bytes.size(); ++i)
            if (bytes[i] != kPattern)
                return "wrote past the " + std::to_string(room) + " bytes hosts give (" + quoted(48) + ")";
        if (std::memchr(bytes.data(), '\0', static_cast<std::size_t>(room)) == nullptr)
            return "left the text without an end within " + std::to_string(room) + " bytes";
        return "";
    }
    // Empty when the text kept within the standard's length; else the text and its length.
    std::string overLength() const {
        const std::size_t length = text().size();
        if (length <= static_cast<std::size_t>(limit)) return "";
        return quoted(room) + " is " + std::to_string(length) + " characters, past the standard's " +
               std::to_string(limit);
    }
    // Fails the check on a problem; a text past the standard's length is beyond it.
    void judge(CheckContext& context, const std::string& what) const {
        const std::string wrong = problem();
        require(wrong.empty(), what + " " + wrong);
        const std::string longer = overLength();
        if (!longer.empty()) context.beyondStandard(what + " " + longer);
    }
    std::string text() const {
        return std::string(bytes.data(), strnlen(bytes.data(), static_cast<std::size_t>(room)));
    }

private:
    static constexpr std::size_t kGuard = 64;
    static constexpr char kPattern = '\x5A';
    int limit, room;
    std::vector<char> bytes;

    std::string quoted(int most) const {
        std::string shown;
        for (std::size_t i = 0; i < bytes.size() && bytes[i] != '\0' && shown.size() < static_cast<std::size_t>(most);
             ++i)
            shown += bytes[i];
        return "\"" + shown + "\"";
    }
};

}  // namespace validate
