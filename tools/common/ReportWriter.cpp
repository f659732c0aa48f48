/*
 * Opens the child's end of a report channel from the number its parent passed on the command line,
 * checks that it names an open handle (Windows) or descriptor, keeps it from programs the child
 * starts, and writes lines to it until the parent stops reading.
 */
#include "ReportWriter.h"

#include <cstdint>
#include <stdexcept>

#if defined(_WIN32)
#include <windows.h>
#else
#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#endif

namespace tools {

namespace {

// Accepts only a whole non-negative number: "3" gives 3, while "", "3x", "-1" or one too large for
// long long throw invalid_argument.
long long channelNumber(const std::string& text) {
    std::size_t used = 0;
    long long value = -1;
    try {
        value = std::stoll(text, &used);
    } catch (const std::exception&) {
        used = 0;
    }
    if (used == 0 || used != text.size() || value < 0) throw std::invalid_argument("not a channel: '" + text + "'");
    return value;
}

}  // namespace

#if defined(_WIN32)

namespace {

HANDLE handleOf(long long channel) { return reinterpret_cast<HANDLE>(static_cast<std::uintptr_t>(channel)); }

}  // namespace

ReportWriter::ReportWriter(const std::string& number) : channel(channelNumber(number)) {
    DWORD flags = 0;
    if (!GetHandleInformation(handleOf(channel), &flags))
        throw std::invalid_argument("no channel with handle " + number);
    SetHandleInformation(handleOf(channel), HANDLE_FLAG_INHERIT, 0);
}

ReportWriter::~ReportWriter() { CloseHandle(handleOf(channel)); }

bool ReportWriter::write(const char* line, std::size_t size) const {
    // Resumes partial writes where they stopped; a zero-byte write counts as failure so the loop
    // cannot spin.
    while (size > 0) {
        DWORD written = 0;
        if (!WriteFile(handleOf(channel), line, static_cast<DWORD>(size), &written, nullptr) || written == 0)
            return false;
        line += written;
        size -= written;
    }
    return true;
}

#else

ReportWriter::ReportWriter(const std::string& number) : channel(channelNumber(number)) {
    const int fd = static_cast<int>(channel);
    // Bounding before the cast to int keeps a huge number from wrapping onto some open descriptor.
    if (channel > 65535 || fcntl(fd, F_GETFD) == -1)
        throw std::invalid_argument("no channel with descriptor " + number);
    fcntl(fd, F_SETFD, FD_CLOEXEC);
}

ReportWriter::~ReportWriter() { close(static_cast<int>(channel)); }

bool ReportWriter::write(const char* line, std::size_t size) const {
    while (size > 0) {
        const ssize_t written = ::write(static_cast<int>(channel), line, size);
        // A signal during the write only retries it; any other failure gives false.
        if (written < 0 && errno == EINTR) continue;
        if (written <= 0) return false;
        line += written;
        size -= static_cast<std::size_t>(written);
    }
    return true;
}

#endif

}  // namespace tools
