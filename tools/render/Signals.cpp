#include "Signals.h"

#include <unistd.h>

#include <cstring>

namespace render {

namespace {

// Handlers may only touch fixed memory and call async-signal-safe functions,
// so everything they need is prepared here beforehand.
constexpr int kSlots = 8;
char partialPaths[kSlots][4096];
volatile std::sig_atomic_t slotUsed[kSlots];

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

}  // namespace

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

}  // namespace render
