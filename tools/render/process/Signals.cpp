#include "process/Signals.h"

#if !defined(_WIN32)
#include <unistd.h>
#endif

#include <algorithm>
#include <csignal>
#include <cstring>
#include <iterator>

#include "process/RenderWatch.h"

namespace render {

namespace {

// Handlers may only touch fixed memory and call async-signal-safe functions,
// so everything they need is prepared here beforehand.
constexpr int kSlots = 8;
char partialPaths[kSlots][4096];
volatile std::sig_atomic_t slotUsed[kSlots];

char crashLine[1024];
std::size_t crashLineLength = 0;

void setCrashText(const std::string& text) {
    crashLineLength = std::min(text.size(), sizeof crashLine);
    std::memcpy(crashLine, text.data(), crashLineLength);
}

void prepareCrashLine(const std::string& line) { setCrashText("quorvel-render: " + line + "\n"); }

#if defined(_WIN32)

void removePartialFiles() {
    for (int i = 0; i < kSlots; ++i)
        if (slotUsed[i]) DeleteFileA(partialPaths[i]);
}

void say(const char* text, std::size_t length) {
    DWORD written = 0;
    WriteFile(GetStdHandle(STD_ERROR_HANDLE), text, static_cast<DWORD>(length), &written, nullptr);
}

// Runs on a thread of its own while the tool goes on; the files can go while
// open since they are opened for sharing deletion. Returning FALSE lets the
// default handler end the process.
BOOL WINAPI onConsoleEvent(DWORD) {
    removePartialFiles();
    static const char line[] = "quorvel-render: interrupted; the partial output is removed\n";
    say(line, sizeof line - 1);
    return FALSE;
}

LONG WINAPI onCrash(EXCEPTION_POINTERS*) {
    say(crashLine, crashLineLength);
    removePartialFiles();
    TerminateProcess(GetCurrentProcess(), 1);
    return EXCEPTION_EXECUTE_HANDLER;
}

#else

constexpr int kCrashSignals[] = {SIGSEGV, SIGBUS, SIGILL, SIGFPE};
// A crash may be a stack overflow; the handler then needs a stack of its own.
alignas(16) char crashStack[64 * 1024];

void removePartialFiles() {
    for (int i = 0; i < kSlots; ++i)
        if (slotUsed[i]) unlink(partialPaths[i]);
}

void say(const char* text, std::size_t length) {
    [[maybe_unused]] const ssize_t written = write(STDERR_FILENO, text, length);  // nothing to do if it fails
}

extern "C" void onInterrupt(int signal) {
    removePartialFiles();
    static const char line[] = "quorvel-render: interrupted; the partial output is removed\n";
    say(line, sizeof line - 1);
    raise(signal);  // the handler was reset, so this ends the tool as the signal would have
}

extern "C" void onCrash(int) {
    say(crashLine, crashLineLength);
    removePartialFiles();
    renderEnded(1);  // the line above says why
    _exit(1);
}

#endif

}  // namespace

int rememberPartialFile(const std::string& path) {
    if (path.size() >= sizeof partialPaths[0]) return -1;
    for (int i = 0; i < kSlots; ++i) {
        if (slotUsed[i]) continue;
        std::memcpy(partialPaths[i], path.c_str(), path.size() + 1);
        slotUsed[i] = 1;
        return i;
    }
    return -1;
}

void forgetPartialFile(int slot) {
    if (slot >= 0) slotUsed[slot] = 0;
}

#if defined(_WIN32)

void removePartialFilesOnInterrupt() { SetConsoleCtrlHandler(onConsoleEvent, TRUE); }

CrashReport::CrashReport(const std::string& line) : previousLine(crashLine, crashLineLength) {
    prepareCrashLine(line);
    // No dialog box that waits for a user who is not there.
    previousErrorMode = SetErrorMode(SEM_FAILCRITICALERRORS | SEM_NOGPFAULTERRORBOX);
    previous = SetUnhandledExceptionFilter(onCrash);
}

CrashReport::~CrashReport() {
    SetUnhandledExceptionFilter(previous);
    SetErrorMode(previousErrorMode);
    setCrashText(previousLine);
}

#else

void removePartialFilesOnInterrupt() {
    struct sigaction action {};
    action.sa_handler = onInterrupt;
    action.sa_flags = SA_RESETHAND;
    sigemptyset(&action.sa_mask);
    for (int signal : {SIGINT, SIGTERM, SIGHUP}) {
        struct sigaction current {};
        sigaction(signal, nullptr, &current);
        // A signal ignored from the start (nohup, a shell's background job) stays ignored.
        if (current.sa_handler != SIG_IGN) sigaction(signal, &action, nullptr);
    }
}

CrashReport::CrashReport(const std::string& line) : previousLine(crashLine, crashLineLength) {
    static_assert(std::size(kCrashSignals) == std::size(decltype(previous){}));
    prepareCrashLine(line);
    stack_t stack{};
    stack.ss_sp = crashStack;
    stack.ss_size = sizeof crashStack;
    sigaltstack(&stack, &previousStack);
    struct sigaction action {};
    action.sa_handler = onCrash;
    action.sa_flags = SA_ONSTACK | SA_RESETHAND;
    sigemptyset(&action.sa_mask);
    for (std::size_t i = 0; i < std::size(kCrashSignals); ++i) sigaction(kCrashSignals[i], &action, &previous[i]);
}

CrashReport::~CrashReport() {
    for (std::size_t i = 0; i < std::size(kCrashSignals); ++i) sigaction(kCrashSignals[i], &previous[i], nullptr);
    sigaltstack(&previousStack, nullptr);
    setCrashText(previousLine);
}

#endif

namespace {

struct LoadingCrashReport : hosting::LoadGuard {
    explicit LoadingCrashReport(const std::string& line) : report(line) {}
    CrashReport report;
};

}  // namespace

std::unique_ptr<hosting::LoadGuard> loadingCrashReport(const std::string& line) {
    return std::make_unique<LoadingCrashReport>(line);
}

}  // namespace render
