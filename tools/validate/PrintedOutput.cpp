#include "PrintedOutput.h"

#include <cstdlib>

namespace validate {

namespace {

// Room for the number after the mark and its line end.
constexpr std::size_t kNumberRoom = 16;

}  // namespace

std::string printedMark(const std::string& secret, int index) {
    return secret + " printed " + std::to_string(index) + "\n";
}

PrintedOutput::PrintedOutput(const std::string& secret, int first, Sink sink)
    : mark(secret + " printed "), check(first), sink(std::move(sink)) {}

void PrintedOutput::hand(std::size_t from, std::size_t to) {
    if (to > from) sink(check, held.data() + from, to - from);
}

void PrintedOutput::add(const char* bytes, std::size_t size) {
    held.append(bytes, size);
    const std::size_t lastEnd = held.rfind('\n');
    const std::size_t complete = lastEnd == std::string::npos ? 0 : lastEnd + 1;  // whole lines end here
    std::size_t start = 0;
    for (;;) {
        const std::size_t at = held.find(mark, start);
        if (at == std::string::npos || at >= complete) break;
        const std::size_t end = held.find('\n', at);
        std::string number = held.substr(at + mark.size(), end - at - mark.size());
        if (!number.empty() && number.back() == '\r') number.pop_back();  // as text mode writes it on Windows
        char* parsed = nullptr;
        const long index = std::strtol(number.c_str(), &parsed, 10);
        if (number.empty() || *parsed != '\0' || index < check) {
            hand(start, end + 1);  // not the worker's: the plug-in's text
        } else {
            hand(start, at);
            check = static_cast<int>(index) + 1;
        }
        start = end + 1;
    }
    hand(start, complete > start ? complete : start);
    start = complete > start ? complete : start;
    // Of an unfinished line only what cannot be the start of a mark is handed on.
    const std::size_t keep = mark.size() + kNumberRoom;
    if (held.size() - start > keep) {
        hand(start, held.size() - keep);
        start = held.size() - keep;
    }
    held.erase(0, start);
}

void PrintedOutput::finish() {
    hand(0, held.size());
    held.clear();
}

}  // namespace validate
