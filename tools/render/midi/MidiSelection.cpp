/*
 * Turns text such as "1-9,11" into a sorted list of distinct numbers within bounds, refusing any
 * malformed item with a single RenderError that names the option. readChannelList uses it to turn
 * the channels 1 to 16 into a 16-bit mask.
 */
#include "midi/MidiSelection.h"

#include <algorithm>
#include <cctype>

#include "process/RenderError.h"

namespace render {

std::vector<int> readNumberList(const std::string& text, int low, int high, const std::string& what) {
    const std::string range = std::to_string(low) + " to " + std::to_string(high);
    const auto refuse = [&](const std::string& why) {
        throw RenderError(what + " '" + text + "': " + why + " (give numbers from " + range +
                          " and ranges, separated by commas, such as 1-9,11)");
    };
    // Digits only, so "+3", " 3" and "3.0" are not taken for 3.
    const auto readNumber = [&](const std::string& part) {
        // The six-digit cap keeps std::stoi from overflowing an int; the empty test refuses
        // "1,,2", a trailing comma and the empty text itself.
        if (part.empty() || part.size() > 6 ||
            !std::all_of(part.begin(), part.end(), [](unsigned char c) { return std::isdigit(c) != 0; }))
            refuse("'" + part + "' is not a number");
        const int number = std::stoi(part);
        if (number < low || number > high) refuse(part + " lies outside " + range);
        return number;
    };
    std::vector<int> numbers;
    std::size_t start = 0;
    for (;;) {
        // find gives npos when no comma is left, and min turns that into text.size(), so the last
        // item runs to the end of the text.
        const std::size_t comma = std::min(text.find(',', start), text.size());
        const std::string item = text.substr(start, comma - start);
        const std::size_t dash = item.find('-');
        const int first = readNumber(item.substr(0, dash));
        // "3-" leaves an empty second part, and "3-5-7" leaves "5-7"; readNumber refuses both.
        const int last = dash == std::string::npos ? first : readNumber(item.substr(dash + 1));
        if (last < first) refuse("the range " + item + " runs backwards");
        // Overlapping items are allowed: "1-3,2" gives 1, 2, 3, 2, which the sort and unique below
        // reduce to 1, 2, 3.
        for (int n = first; n <= last; ++n) numbers.push_back(n);
        if (comma == text.size()) break;
        start = comma + 1;
    }
    std::sort(numbers.begin(), numbers.end());
    numbers.erase(std::unique(numbers.begin(), numbers.end()), numbers.end());
    return numbers;
}

std::uint16_t readChannelList(const std::string& text) {
    std::uint16_t bits = 0;
    for (int channel : readNumberList(text, 1, 16, "--channels"))
        bits |= static_cast<std::uint16_t>(1u << (channel - 1));
    return bits;
}

}  // namespace render
