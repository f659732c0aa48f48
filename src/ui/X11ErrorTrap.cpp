#include "ui/X11ErrorTrap.h"

#include <algorithm>
#include <vector>

#include "ui/Xlib.h"

namespace quorvel::ui {

namespace {

// The host's user-interface thread is the only one that runs our X code.
int depth = 0;
XErrorHandler hostHandler = nullptr;
std::vector<Display*> trappedDisplays;
std::vector<XID> failedResources;

int noteError(Display* display, XErrorEvent* error) {
    if (std::find(trappedDisplays.begin(), trappedDisplays.end(), display) != trappedDisplays.end()) {
        failedResources.push_back(error->resourceid);
        return 0;
    }
    return hostHandler != nullptr ? hostHandler(display, error) : 0;
}

}  // namespace

X11ErrorTrap::X11ErrorTrap(Display* display)
    : display(display), firstFailure(failedResources.size()), answeredBefore(NextRequest(display)) {
    if (depth++ == 0) hostHandler = xlib()->SetErrorHandler(noteError);
    trappedDisplays.push_back(display);
}

X11ErrorTrap::~X11ErrorTrap() {
    sync();
    trappedDisplays.pop_back();
    if (--depth == 0) {
        xlib()->SetErrorHandler(hostHandler);
        hostHandler = nullptr;
        failedResources.clear();
    }
}

// Without a request since the last answer there is nothing to wait for: an
// idle editor costs the server no round trip.
void X11ErrorTrap::sync() {
    if (NextRequest(display) == answeredBefore) return;
    xlib()->Sync(display, False);
    answeredBefore = NextRequest(display);
}

bool X11ErrorTrap::failedOn(XID resource) const {
    return std::find(failedResources.begin() + static_cast<std::ptrdiff_t>(firstFailure), failedResources.end(),
                     resource) != failedResources.end();
}

}  // namespace quorvel::ui
