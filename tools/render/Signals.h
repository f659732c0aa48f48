// Signals that end the tool: partial output files go with it, and a plug-in
// that crashes while loading is named instead of the tool dying silently.
#pragma once

#include <csignal>
#include <string>

namespace render {

// From now on SIGINT, SIGTERM and SIGHUP (unless ignored) remove the remembered partial files
// and then end the tool with the same signal.
void removePartialFilesOnInterrupt();

// Returns a slot for forgetPartialFile, or -1 when the path cannot be kept
// (too long, or too many at once).
int rememberPartialFile(const std::string& path);
void forgetPartialFile(int slot);

// While one lives, SIGSEGV, SIGBUS, SIGILL and SIGFPE print the line given,
// remove the partial files and exit with status 1.
class CrashReport {
public:
    explicit CrashReport(const std::string& line);
    ~CrashReport();
    CrashReport(const CrashReport&) = delete;
    CrashReport& operator=(const CrashReport&) = delete;

private:
    struct sigaction previous[4];
    stack_t previousStack;
};

}  // namespace render
