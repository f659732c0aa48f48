/*
 * Counts the renders in progress. The first constructor registers, once per process, an atexit
 * handler that acts only while some render is still counted: it writes a message to stderr and
 * ends the process with status 70, so exit() cannot finish as a normal exit would.
 */
#include "RenderUnderway.h"

#include <unistd.h>

#include <atomic>
#include <cstdlib>
#include <mutex>

namespace quorvel {

namespace {

std::atomic<int> underway{0};

// The status sysexits.h gives an internal software error.
constexpr int kEndedInRender = 70;

void refuseAFinishedLookingExit() {
    if (underway.load() == 0) return;
    static const char message[] =
        "quorvel: a plug-in ended the process in the middle of a render; render it with isolated=True\n";
    const ssize_t ignored = write(STDERR_FILENO, message, sizeof message - 1);
    (void)ignored;
    // _exit rather than exit, so the atexit handlers and stdio flushes that exit would still run
    // are skipped.
    _exit(kEndedInRender);
}

}  // namespace

RenderUnderway::RenderUnderway() {
    static std::once_flag registered;
    std::call_once(registered, [] { std::atexit(refuseAFinishedLookingExit); });
    ++underway;
}

RenderUnderway::~RenderUnderway() { --underway; }

}  // namespace quorvel
