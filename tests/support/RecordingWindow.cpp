/*
 * Canvas calls are appended as DrawCall entries, in order. The window passes each mouse event it
 * is given to its handler and then asks the handler to draw what changed into the same canvas. The
 * factory hands out these windows, counts them, and can be told to refuse.
 */
#include "support/RecordingWindow.h"

namespace quorvel::ui {

void RecordingCanvas::fillRect(const Rect& rect, Colour colour) {
    // Only ellipses use the brush, and only text uses the string, so other kinds leave them 0 and
    // empty.
    calls.push_back({DrawCall::Fill, rect, colour, 0, {}});
}

void RecordingCanvas::frameRect(const Rect& rect, Colour colour) {
    calls.push_back({DrawCall::Frame, rect, colour, 0, {}});
}

void RecordingCanvas::ellipse(const Rect& rect, Colour pen, Colour brush) {
    calls.push_back({DrawCall::Ellipse, rect, pen, brush, {}});
}

void RecordingCanvas::drawCenteredText(const char* text, const Rect& rect, Colour colour) {
    calls.push_back({DrawCall::Text, rect, colour, 0, text});
}

// liveWindows is the factory's live count, raised here and lowered in the destructor, so the
// factory must outlive every window it made.
RecordingWindow::RecordingWindow(void* parent, WindowHandler& handler, int& liveWindows)
    : parent(parent), handler(handler), liveWindows(liveWindows) {
    ++liveWindows;
}

RecordingWindow::~RecordingWindow() { --liveWindows; }

// Paint draws into the same canvas, after whatever it already holds; clear calls first to see one
// frame alone.
void RecordingWindow::paint() {
    ++paints;
    handler.paint(canvas);
}

void RecordingWindow::move(int x, int y) {
    handler.mouseMove(x, y);
    drawDirty();
}

void RecordingWindow::press(int x, int y) {
    handler.buttonDown(x, y);
    drawDirty();
}

void RecordingWindow::release(int x, int y) {
    handler.buttonUp(x, y);
    drawDirty();
}

void RecordingWindow::wheel(int x, int y, int steps) {
    handler.wheel(x, y, steps);
    drawDirty();
}

// Width and height are ignored. A refused window returns null and is not counted. last points into
// a window the caller owns.
std::unique_ptr<Window> RecordingWindowFactory::create(void* parent, int /*width*/, int /*height*/,
                                                       WindowHandler& handler) {
    if (refuse) return nullptr;
    auto window = std::make_unique<RecordingWindow>(parent, handler, live);
    last = window.get();
    ++created;
    return window;
}

}  // namespace quorvel::ui
