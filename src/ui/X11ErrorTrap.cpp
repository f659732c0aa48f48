/*
 * Keeps Xlib errors and broken connections on our displays from reaching the host's handlers, with
 * process-wide state shared by all traps. The first trap to begin installs noteError and
 * noteBreak, remembering the host's handlers, and the last to end restores them. While traps live,
 * errors on a trapped display add their resource id to failedResources and broken connections join
 * brokenDisplays; each trap reads only what came after it began. sync bounds how long to wait for
 * errors, and closeDisplay runs the close itself under a trap.
 */
#include "ui/X11ErrorTrap.h"

#include <algorithm>
#include <vector>

#include "ui/Xlib.h"

namespace quorvel::ui {

namespace {

// The host's user-interface thread is the only one that runs our X code.
int depth = 0;
// The handlers in place before the outermost trap, restored when depth falls back to zero.
XErrorHandler hostHandler = nullptr;
XIOErrorHandler hostIoHandler = nullptr;
// One entry per live trap or running closeDisplay, pushed and popped last in first out; nested
// traps on one display list it more than once.
std::vector<Display*> trappedDisplays;
// Only grows while any trap lives, so a trap's firstFailure stays a valid starting offset.
std::vector<XID> failedResources;
// Not cleared when traps end, so connectionLost keeps answering true on later traps of the same
// connection.
std::vector<Display*> brokenDisplays;

bool among(const std::vector<Display*>& displays, Display* display) {
    return std::find(displays.begin(), displays.end(), display) != displays.end();
}

// Xlib ignores the return value; noting the resource is what matters.
int noteError(Display* display, XErrorEvent* error) {
    if (std::find(trappedDisplays.begin(), trappedDisplays.end(), display) != trappedDisplays.end()) {
        failedResources.push_back(error->resourceid);
        return 0;
    }
    return hostHandler != nullptr ? hostHandler(display, error) : 0;
}

// Xlib then calls the connection's exit handler, which for ours returns.
int noteBreak(Display* display) {
    if (among(trappedDisplays, display)) {
        if (!among(brokenDisplays, display)) brokenDisplays.push_back(display);
        return 0;
    }
    return hostIoHandler(display);
}

// Returning, rather than exiting, is what lets the process go on after a break.
void goOn(Display*, void*) {}

void swapHandlersIn() {
    // Only the change from 0 to 1 installs our handlers; inner traps leave in place the ones
    // already set.
    if (depth++ > 0) return;
    hostHandler = xlib()->SetErrorHandler(noteError);
    hostIoHandler = xlib()->SetIOErrorHandler(noteBreak);
}

void swapHandlersOut() {
    // Only the outermost trap's end restores the host's handlers and clears the recorded failures.
    if (--depth > 0) return;
    xlib()->SetErrorHandler(hostHandler);
    xlib()->SetIOErrorHandler(hostIoHandler);
    hostHandler = nullptr;
    failedResources.clear();
}

}  // namespace

X11ErrorTrap::X11ErrorTrap(Display* display)
    : display(display), firstFailure(failedResources.size()), answeredBefore(NextRequest(display)) {
    swapHandlersIn();
    trappedDisplays.push_back(display);
}

X11ErrorTrap::~X11ErrorTrap() {
    // Errors of this trap's requests arrive now, while noteError is still installed, instead of
    // reaching the host's handler later.
    sync();
    // This relies on traps ending in reverse order of their creation, as scoped objects do.
    trappedDisplays.pop_back();
    swapHandlersOut();
}

Display* X11ErrorTrap::openDisplay() {
    Display* display = xlib()->OpenDisplay(nullptr);
    // The function pointer is null where the loaded libX11 lacks it; such a connection gets no
    // exit handler of ours.
    if (display != nullptr && xlib()->SetIOErrorExitHandler != nullptr)
        xlib()->SetIOErrorExitHandler(display, goOn, nullptr);
    return display;
}

void X11ErrorTrap::closeDisplay(Display* display) {
    swapHandlersIn();
    trappedDisplays.push_back(display);
    // Errors or a break while closing are noted, not passed on to the host.
    xlib()->CloseDisplay(display);
    trappedDisplays.pop_back();
    // The Display is freed by now, so its broken mark goes too; a later connection at the same
    // address would otherwise start out as broken.
    brokenDisplays.erase(std::remove(brokenDisplays.begin(), brokenDisplays.end(), display), brokenDisplays.end());
    swapHandlersOut();
}

// Without a request since the last answer there is nothing to wait for: an
// idle editor costs the server no round trip.
void X11ErrorTrap::sync() {
    // If NextRequest is 57 at construction and still 57, no request has been made since, and this
    // returns at once.
    if (NextRequest(display) == answeredBefore) return;
    xlib()->Sync(display, False);
    // After the round trip, every request numbered below the new NextRequest has been answered.
    answeredBefore = NextRequest(display);
}

bool X11ErrorTrap::connectionLost() const { return among(brokenDisplays, display); }

bool X11ErrorTrap::failedOn(XID resource) const {
    // The search starts at firstFailure, so failures noted before this trap began do not count.
    return std::find(failedResources.begin() + static_cast<std::ptrdiff_t>(firstFailure), failedResources.end(),
                     resource) != failedResources.end();
}

}  // namespace quorvel::ui
