/*
 * Makes any bytes safe to show as valid UTF-8 text with no control characters. readableText walks
 * the string and asks characterLength how long an acceptable character at each position is. It
 * copies that many bytes, or writes one \xNN escape for a single byte and moves on by one.
 */
#include "ReadableText.h"

#include <cstdio>

namespace validate {

namespace {

// Writes one byte as a backslash, an x and two uppercase hex digits, for example 0x1B as \x1B; the
// five-char buffer holds those four plus snprintf's terminating zero.
void escape(std::string& out, unsigned char byte) {
    char text[5];
    std::snprintf(text, sizeof text, "\\x%02X", byte);
    out += text;
}

// The length of the UTF-8 sequence at text[at] for a character XML allows
// and a terminal does not take for a command; 0 where there is none.
std::size_t characterLength(const std::string& text, std::size_t at) {
    const auto byte = [&text](std::size_t i) { return static_cast<unsigned char>(text[i]); };
    const unsigned char lead = byte(at);
    // Printable ASCII stands alone; tab, newline, DEL and stray continuation bytes all fall
    // through to a return of 0 and so get escaped.
    if (lead >= 0x20 && lead < 0x7F) return 1;
    std::size_t length;
    unsigned long code;
    // 0xC0 and 0xC1 are left out because every two-byte sequence they start decodes below 0x80.
    if (lead >= 0xC2 && lead <= 0xDF) {
        length = 2;
        code = lead & 0x1Fu;
    } else if (lead >= 0xE0 && lead <= 0xEF) {
        length = 3;
        code = lead & 0x0Fu;
    } else if (lead >= 0xF0 && lead <= 0xF4) {
        length = 4;
        code = lead & 0x07u;
    } else {
        return 0;
    }
    // A sequence cut off by the end of the text is refused, so the loop below never reads past
    // size().
    if (at + length > text.size()) return 0;
    for (std::size_t i = 1; i < length; ++i) {
        if ((byte(at + i) & 0xC0u) != 0x80u) return 0;
        code = (code << 6) | (byte(at + i) & 0x3Fu);
    }
    // The smallest code point each length may encode; E0 80 80 decodes to 0, below 0x800, and so
    // is overlong.
    const unsigned long smallest[] = {0, 0, 0x80, 0x800, 0x10000};
    const bool overlong = code < smallest[length];
    const bool surrogate = code >= 0xD800 && code <= 0xDFFF;
    const bool control = code >= 0x80 && code <= 0x9F;
    const bool notACharacter = code == 0xFFFE || code == 0xFFFF || code > 0x10FFFF;
    return overlong || surrogate || control || notACharacter ? 0 : length;
}

}  // namespace

std::string readableText(const std::string& text) {
    std::string out;
    out.reserve(text.size());
    // A refused byte costs one escape and one step, so the bytes after it are tried afresh; C3 41
    // becomes \xC3 followed by A.
    for (std::size_t at = 0; at < text.size();) {
        const std::size_t length = characterLength(text, at);
        if (length == 0) {
            escape(out, static_cast<unsigned char>(text[at]));
            ++at;
        } else {
            out.append(text, at, length);
            at += length;
        }
    }
    return out;
}

}  // namespace validate
