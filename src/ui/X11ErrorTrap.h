// Xlib hands the errors of every connection in the process to one handler,
// whose default ends the process. While a trap lives, errors on its
// connection are noted instead; any other connection's errors go on to the
// handler the host had. Traps nest; only the outermost swaps the handler.
// A connection that breaks (the server went away) would end the process
// through Xlib's I/O error handler and the connection's exit handler; while
// a trap lives, a break of its connection is noted instead, the process goes
// on, and every later request on that connection does nothing.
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
    // Whether the connection broke, now or before.
    bool connectionLost() const;

    // A connection of ours: opened so that a break never ends the process
    // (where libX11 lets a library say so, 1.7 and later), and closed with
    // a break during the close kept from the host too.
    static Display* openDisplay();
    static void closeDisplay(Display* display);

private:
    Display* display;
    std::size_t firstFailure;
    unsigned long answeredBefore;  // every request numbered below it has been answered
};

}  // namespace quorvel::ui
