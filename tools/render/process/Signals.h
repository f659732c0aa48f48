// Signals that end the tool: partial output files go with it, and a plug-in
// that crashes while loading is named instead of the tool dying silently.
// On Windows the console's Ctrl-C, Ctrl-Break and close events stand for the
// signals, and an unhandled exception for a crash.
#pragma once

#include <memory>
#include <string>

#include "hosting/HostOptions.h"

#if defined(_WIN32)
#include <windows.h>
#else
#include <csignal>
#endif

namespace render {

// From now on SIGINT, SIGTERM and SIGHUP (unless ignored), or the console's
// events, remove the remembered partial files and then end the tool as they would have.
void removePartialFilesOnInterrupt();

// Returns a slot for forgetPartialFile, or -1 when the path cannot be kept
// (too long, or too many at once).
int rememberPartialFile(const std::string& path);
void forgetPartialFile(int slot);

// While one lives, a crash (SIGSEGV, SIGBUS, SIGILL, SIGFPE, or an exception
// nobody handles) prints the line given, removes the partial files and exits with status 1.
// One made while another lives speaks for its own span, then hands back.
class CrashReport {
public:
    explicit CrashReport(const std::string& line);
    ~CrashReport();
    CrashReport(const CrashReport&) = delete;
    CrashReport& operator=(const CrashReport&) = delete;

private:
    std::string previousLine;
#if defined(_WIN32)
    LPTOP_LEVEL_EXCEPTION_FILTER previous;
    UINT previousErrorMode;
#else
    struct sigaction previous[4];
    stack_t previousStack;
#endif
};

// A CrashReport as the hosting library's guard while a plug-in loads.
std::unique_ptr<hosting::LoadGuard> loadingCrashReport(const std::string& line);

}  // namespace render
