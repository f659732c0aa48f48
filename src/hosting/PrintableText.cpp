#include "hosting/PrintableText.h"

namespace hosting {

namespace {

// The well-formed UTF-8 sequences of two bytes or more, by their first byte:
// the range of the second byte rules out overlong forms, surrogates and code
// points past U+10FFFF; later bytes are 0x80..0xBF.
struct Lead {
    unsigned char first, last;
    std::size_t length;
    unsigned char low, high;
};
constexpr Lead kLeads[] = {
    {0xC2, 0xDF, 2, 0x80, 0xBF}, {0xE0, 0xE0, 3, 0xA0, 0xBF}, {0xE1, 0xEC, 3, 0x80, 0xBF}, {0xED, 0xED, 3, 0x80, 0x9F},
    {0xEE, 0xEF, 3, 0x80, 0xBF}, {0xF0, 0xF0, 4, 0x90, 0xBF}, {0xF1, 0xF3, 4, 0x80, 0xBF}, {0xF4, 0xF4, 4, 0x80, 0x8F},
};

// The length of the sequence at i, or 0 where none is well formed.
std::size_t sequenceLength(const ByteView& text, std::size_t i) {
    for (const Lead& lead : kLeads) {
        if (text[i] < lead.first || text[i] > lead.last) continue;
        if (text.size - i < lead.length || text[i + 1] < lead.low || text[i + 1] > lead.high) return 0;
        for (std::size_t k = 2; k < lead.length; ++k)
            if (text[i + k] < 0x80 || text[i + k] > 0xBF) return 0;
        // U+0080..U+009F are control characters too.
        return text[i] == 0xC2 && text[i + 1] <= 0x9F ? 0 : lead.length;
    }
    return 0;
}

}  // namespace

std::string printableText(const ByteView& text) {
    static const char digits[] = "0123456789ABCDEF";
    std::string printable;
    for (std::size_t i = 0; i < text.size;) {
        const unsigned char byte = text[i];
        const std::size_t length = byte >= 0x80 ? sequenceLength(text, i) : 1;
        if (byte == '\\' || byte == '"') {
            printable += {'\\', static_cast<char>(byte)};
        } else if (byte < 0x20 || byte == 0x7F || length == 0) {
            printable += {'\\', 'x', digits[byte >> 4], digits[byte & 0xF]};
        } else {
            printable.append(reinterpret_cast<const char*>(text.data + i), length);
            i += length;
            continue;
        }
        ++i;
    }
    return printable;
}

}  // namespace hosting
