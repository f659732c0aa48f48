// Xlib hands the errors of every connection in the process to one handler,
// whose default ends the process. While a trap lives, errors on its
// connection are noted instead; any other connection's errors go on to the
// handler the host had. Traps nest; only the outermost swaps the handler.
#pragma once

#include <X11/Xlib.h>

#include <cstddef>

namespace quorvel::ui {

class X11ErrorTrap {
public:
    explicit X11ErrorTrap(Display* display);
    ~X11ErrorTrap();
    X11ErrorTrap(const X11ErrorTrap&) = delete;
    X11ErrorTrap& operator=(const X11ErrorTrap&) = delete;

    // Waits until the server has answered every request made so far, so
    // their errors are in.
    void sync();
    // Whether a request on resource failed since this trap began (after sync).
    bool failedOn(XID resource) const;

private:
    Display* display;
    std::size_t firstFailure;
    unsigned long answeredBefore;  // every request numbered below it has been answered
};

}  // namespace quorvel::ui
