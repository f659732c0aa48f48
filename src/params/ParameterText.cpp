/*
 * Turns a parameter's 0..1 value into the text the editor and hosts show, and reads such text
 * back. Rows with toggleText are check boxes, shown and parsed as On or Off; every other row is a
 * whole number of hundredths. Both directions clamp through clampUnit, and parsing goes through
 * the hand-written parseNumber.
 */
#include "params/ParameterText.h"

#include <cmath>
#include <cstdio>
#include <cstring>

namespace quorvel {

namespace {

// Not a number fails both comparisons and becomes 0.
float clampUnit(float v) { return v > 1.0f ? 1.0f : (v >= 0.0f ? v : 0.0f); }

bool isSpace(char c) { return c == ' ' || c == '\t'; }

// A decimal number with optional sign and fraction, surrounded by spaces and
// followed by an optional "%", read the same in every locale.
bool parseNumber(const char* text, double& number) {
    while (isSpace(*text)) ++text;
    bool negative = false;
    // A sign must touch the digits: "- 5" fails below, because no digit follows the sign.
    if (*text == '+' || *text == '-') negative = *text++ == '-';
    double whole = 0.0;
    int digits = 0;
    // Digits before and after the point share one limit of 18; a 19th digit ends the loop unread
    // and then fails the end-of-text check.
    for (; *text >= '0' && *text <= '9' && digits < 18; ++text, ++digits) whole = whole * 10.0 + (*text - '0');
    if (*text == '.') {
        double scale = 0.1;
        for (++text; *text >= '0' && *text <= '9' && digits < 18; ++text, ++digits, scale *= 0.1)
            whole += (*text - '0') * scale;
    }
    // A point alone is not a number, but ".5" and "5." are.
    if (digits == 0) return false;
    while (isSpace(*text)) ++text;
    if (*text == '%') ++text;
    while (isSpace(*text)) ++text;
    if (*text != '\0') return false;
    number = negative ? -whole : whole;
    return true;
}

}  // namespace

void percentText(float value, char* buffer, std::size_t capacity) {
    if (capacity == 0) return;
    // Truncation, not rounding: 0.999 gives 99.9 and shows as 99.
    std::snprintf(buffer, capacity, "%i", static_cast<int>(std::trunc(clampUnit(value) * 100.0f)));
}

void valueText(const ParameterRow& row, float value, char* buffer, std::size_t capacity) {
    if (capacity == 0) return;
    if (row.place.toggleText != nullptr)
        std::snprintf(buffer, capacity, "%s", value > 0.5f ? "On" : "Off");
    else
        percentText(value, buffer, capacity);
}

bool parseValueText(const ParameterRow& row, const char* text, float& value) {
    if (text == nullptr) return false;
    double number = 0.0;
    if (row.place.toggleText != nullptr) {
        // Only these four exact spellings count as words; any nonzero number means on, so "2" and
        // "-1" both give 1.
        if (std::strcmp(text, "On") == 0 || std::strcmp(text, "on") == 0)
            number = 1.0;
        else if (std::strcmp(text, "Off") == 0 || std::strcmp(text, "off") == 0)
            number = 0.0;
        else if (parseNumber(text, number))
            number = number != 0.0 ? 1.0 : 0.0;
        else
            return false;
        value = static_cast<float>(number);
        return true;
    }
    if (!parseNumber(text, number)) return false;
    // The text is hundredths: "50" gives 0.5, "150%" clamps to 1 and "-5" to 0.
    value = clampUnit(static_cast<float>(number / 100.0));
    return true;
}

}  // namespace quorvel
