// The worker's output as the supervisor reads it: what the plug-in printed,
// and after each check the worker's mark, with the run's secret, that closes
// what the check printed. Reports and output travel apart, so only such a
// mark in the output itself says where one check's printing ends.
#pragma once

#include <cstddef>
#include <functional>
#include <string>

namespace validate {

// The mark a worker prints after check `index`, with its line end.
std::string printedMark(const std::string& secret, int index);

class PrintedOutput {
public:
    // What a check printed, marks left out, in order.
    using Sink = std::function<void(int check, const char* bytes, std::size_t size)>;

    // For a worker whose first check is `first`.
    PrintedOutput(const std::string& secret, int first, Sink sink);

    void add(const char* bytes, std::size_t size);
    // Hands over what was held back: the end of a line that might have been a mark.
    void finish();

private:
    std::string mark;  // the secret and the word after it
    int check;         // the check now printing
    Sink sink;
    std::string held;

    void hand(std::size_t from, std::size_t to);
};

}  // namespace validate
