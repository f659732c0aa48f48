/*
 * Helpers that work on the test's own X connection: they connect with retries, create a mapped
 * top-level window to act as the host, list a window's children, fake pointer motion and buttons
 * through XTest, and read a window's pixels into a Picture. A Picture can be printed as a digest
 * or written as a PPM file. Each input helper syncs before it returns, so the server has already
 * taken the fake event.
 */
#include "support/X11Display.h"

#include <X11/Xutil.h>
#include <X11/extensions/XTest.h>

#include <chrono>
#include <cstdio>
#include <thread>

namespace x11test {

// A display server without -noreset restarts when its last client leaves and
// refuses connections for a moment.
Display* connect() {
    // There are 50 attempts 20 ms apart, about one second in all, before null is returned.
    for (int attempt = 0; attempt < 50; ++attempt) {
        if (Display* display = XOpenDisplay(nullptr)) return display;
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    return nullptr;
}

::Window createHostWindow(Display* display) {
    // The window is 400x340 at the origin, larger than the 320x260 editor, with border width and
    // colours 0.
    const ::Window window = XCreateSimpleWindow(display, DefaultRootWindow(display), 0, 0, 400, 340, 0, 0, 0);
    XMapWindow(display, window);
    XSync(display, False);
    return window;
}

std::vector<::Window> childrenOf(Display* display, ::Window parent) {
    ::Window root, owner, *list = nullptr;
    unsigned count = 0;
    // When the query fails, list stays null and count 0, so the result is empty.
    XQueryTree(display, parent, &root, &owner, &list, &count);
    std::vector<::Window> found(list, list + count);
    if (list != nullptr) XFree(list);
    return found;
}

void pointerTo(Display* display, ::Window window, int x, int y) {
    int rootX = 0, rootY = 0;
    ::Window child;
    // XTest moves the pointer in root coordinates, so the point is translated first. Example: a
    // window at root (100, 50) turns (85, 40) into (185, 90).
    XTranslateCoordinates(display, window, DefaultRootWindow(display), x, y, &rootX, &rootY, &child);
    XTestFakeMotionEvent(display, DefaultScreen(display), rootX, rootY, CurrentTime);
    XSync(display, False);
}

void button(Display* display, unsigned number, bool down) {
    // The last argument is XTest's delay, and CurrentTime (0) means none.
    XTestFakeButtonEvent(display, number, down ? True : False, CurrentTime);
    XSync(display, False);
}

Picture takePicture(Display* display, ::Window window, int width, int height) {
    Picture picture;
    XImage* image = XGetImage(display, window, 0, 0, static_cast<unsigned>(width), static_cast<unsigned>(height),
                              AllPlanes, ZPixmap);
    // A failed read gives a Picture with width and height 0 and no pixels.
    if (image == nullptr) return picture;
    picture.width = width;
    picture.height = height;
    picture.pixels.reserve(static_cast<std::size_t>(width) * static_cast<std::size_t>(height));
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x)
            picture.pixels.push_back(static_cast<std::uint32_t>(XGetPixel(image, x, y) & 0xFFFFFF));
    XDestroyImage(image);
    return picture;
}

// GoogleTest's printer for Picture, so a failed comparison prints the size and a digest instead of
// every pixel.
void PrintTo(const Picture& picture, std::ostream* out) {
    std::uint64_t digest = 14695981039346656037u;  // FNV-1a
    // FNV-1a over whole 32-bit pixel values rather than bytes, so this digest is not the same hash
    // as ScriptRender's checksum.
    for (const std::uint32_t pixel : picture.pixels) digest = (digest ^ pixel) * 1099511628211u;
    *out << picture.width << "x" << picture.height << " picture, digest " << std::hex << digest << std::dec;
}

void writePicture(const Picture& picture, const std::string& path) {
    FILE* out = std::fopen(path.c_str(), "wb");
    // If the file cannot be opened, nothing is written and nothing is reported.
    if (out == nullptr) return;
    // Binary PPM: after the header, each pixel becomes the bytes for bits 16-23, 8-15 and 0-7, in
    // that order.
    std::fprintf(out, "P6\n%d %d\n255\n", picture.width, picture.height);
    for (const std::uint32_t pixel : picture.pixels) {
        const unsigned char rgb[3] = {static_cast<unsigned char>(pixel >> 16), static_cast<unsigned char>(pixel >> 8),
                                      static_cast<unsigned char>(pixel)};
        std::fwrite(rgb, 1, 3, out);
    }
    std::fclose(out);
}

}  // namespace x11test
