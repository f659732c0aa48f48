// The child's side of a ChildProcess::ReportChannel.
#pragma once

#include <cstddef>
#include <string>

namespace tools {

class ReportWriter {
public:
    // The channel whose number came after the channel's option. Throws
    // std::invalid_argument when the number names no channel. Programs the
    // child starts later do not inherit it.
    explicit ReportWriter(const std::string& number);
    ~ReportWriter();
    ReportWriter(const ReportWriter&) = delete;
    ReportWriter& operator=(const ReportWriter&) = delete;

    // Writes a whole line with its end; false when the parent no longer
    // reads. Allocates nothing, so a failing allocator may call it.
    bool write(const char* line, std::size_t size) const;

private:
    long long channel;
};

}  // namespace tools
