// A host's side of an X display for tests of editors in real windows: the
// connection, a host window, its children, pointer events through XTest and
// the picture of a window. Include it after GoogleTest, whose names Xlib's
// macros (None, Bool) would break.
#pragma once

#include <X11/Xlib.h>

#include <cstdint>
#include <ostream>
#include <string>
#include <vector>

namespace x11test {

// Null when there is no display; waits out a server that restarts as its last client leaves.
Display* connect();

// A mapped top-level window for an editor to open in.
::Window createHostWindow(Display* display);
std::vector<::Window> childrenOf(Display* display, ::Window parent);

// The pointer at (x, y) inside window, and a button pressed or released, through XTest.
void pointerTo(Display* display, ::Window window, int x, int y);
void button(Display* display, unsigned number, bool down);

// The window's pixels as 0xRRGGBB, row by row; empty when they cannot be read.
struct Picture {
    int width = 0, height = 0;
    std::vector<std::uint32_t> pixels;

    bool operator==(const Picture& other) const {
        return width == other.width && height == other.height && pixels == other.pixels;
    }
    bool operator!=(const Picture& other) const { return !(*this == other); }
};
// Its size and a digest, for a failure message.
void PrintTo(const Picture& picture, std::ostream* out);
Picture takePicture(Display* display, ::Window window, int width, int height);
// As a binary PPM file.
void writePicture(const Picture& picture, const std::string& path);

}  // namespace x11test
