// The window layer on Linux: a child window of the host's X11 window, on a
// display connection of the editor's own, drawn with core X calls. Events are
// read when the host calls effEditIdle, or handed in by hosts that call the
// procedure published in the window's _XEventProc property.
#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <vector>

#include "ui/Window.h"
#include "ui/X11ErrorTrap.h"
#include "ui/Xlib.h"

namespace quorvel::ui {

namespace {

class X11Window;

// Windows of ours that are open, so the published event procedure finds the
// one an event belongs to. Touched on the host's user-interface thread only.
std::vector<X11Window*>& openWindows() {
    // Created on first use and kept for the process's life.
    static std::vector<X11Window*> windows;
    return windows;
}

// A channel of a colour, scaled into the visual's mask.
unsigned long channel(unsigned value, unsigned long mask) {
    // A visual without a mask for this channel gets 0 for it.
    if (mask == 0) return 0;
    int shift = 0;
    while (((mask >> shift) & 1) == 0) ++shift;
    const unsigned long top = mask >> shift;
    // Rounds to the nearest step: with mask 0xF800, shift is 11 and top 31; 255 gives
    // (7905+127)/255 = 31 and 128 gives (3968+127)/255 = 16.
    return ((value * top + 127) / 255) << shift;
}

class XCanvas : public Canvas {
public:
    XCanvas(Display* display, ::Window window, GC gc, XFontStruct* font, Visual* visual)
        : display(display), window(window), gc(gc), font(font), visual(visual) {}

    void fillRect(const Rect& rect, Colour colour) override {
        // An empty or inverted rectangle draws nothing; the unsigned sizes below would otherwise
        // wrap to huge values.
        if (rect.right <= rect.left || rect.bottom <= rect.top) return;
        use(colour);
        xlib()->FillRectangle(display, window, gc, rect.left, rect.top, static_cast<unsigned>(rect.right - rect.left),
                              static_cast<unsigned>(rect.bottom - rect.top));
    }
    void frameRect(const Rect& rect, Colour colour) override {
        if (rect.right - rect.left < 1 || rect.bottom - rect.top < 1) return;
        use(colour);
        // X draws a rectangle outline one pixel wider and taller than its size, so subtracting one
        // keeps the frame inside rect.
        xlib()->DrawRectangle(display, window, gc, rect.left, rect.top,
                              static_cast<unsigned>(rect.right - rect.left - 1),
                              static_cast<unsigned>(rect.bottom - rect.top - 1));
    }
    void ellipse(const Rect& rect, Colour pen, Colour brush) override {
        const unsigned width = static_cast<unsigned>(rect.right - rect.left - 1);
        const unsigned height = static_cast<unsigned>(rect.bottom - rect.top - 1);
        // The fill goes first and the pen outline over it, both one pixel short like frameRect.
        use(brush);
        // Arc angles are in 64ths of a degree, so 360 * 64 is a whole ellipse.
        xlib()->FillArc(display, window, gc, rect.left, rect.top, width, height, 0, 360 * 64);
        use(pen);
        xlib()->DrawArc(display, window, gc, rect.left, rect.top, width, height, 0, 360 * 64);
    }
    void drawCenteredText(const char* text, const Rect& rect, Colour colour) override {
        // With no font loaded, text is not drawn at all.
        if (font == nullptr) return;
        const int length = static_cast<int>(std::strlen(text));
        const int width = xlib()->TextWidth(font, text, length);
        const int x = rect.left + (rect.right - rect.left - width) / 2;
        // The baseline sits so the text's full height is centred: with top 0, bottom 20, ascent 10
        // and descent 3, y is 3 + 10 = 13.
        const int y = rect.top + (rect.bottom - rect.top - font->ascent - font->descent) / 2 + font->ascent;
        use(colour);
        xlib()->DrawString(display, window, gc, x, y, text, length);
    }

private:
    void use(Colour colour) {
        // Colour is 0x00BBGGRR, so red is the low byte.
        const unsigned red = colour & 0xFF, green = (colour >> 8) & 0xFF, blue = (colour >> 16) & 0xFF;
        xlib()->SetForeground(
            display, gc,
            channel(red, visual->red_mask) | channel(green, visual->green_mask) | channel(blue, visual->blue_mask));
    }

    Display* display;
    ::Window window;
    GC gc;
    XFontStruct* font;
    Visual* visual;
};

class X11Window : public Window {
public:
    X11Window(Display* display, ::Window parent, int width, int height, WindowHandler& handler)
        : display(display), handler(handler) {
        // Registered before any request, and removed in the destructor before the connection
        // closes, so eventProcedure never reaches a window whose connection is gone.
        openWindows().push_back(this);
        talk([&] {
            const int screen = DefaultScreen(display);
            visual = DefaultVisual(display, screen);
            XSetWindowAttributes attributes{};
            // StructureNotifyMask brings the DestroyNotify that marks the window gone; the rest
            // feed handle.
            attributes.event_mask =
                ExposureMask | PointerMotionMask | ButtonPressMask | ButtonReleaseMask | StructureNotifyMask;
            attributes.background_pixel = BlackPixel(display, screen);
            window = xlib()->CreateWindow(display, parent, 0, 0, static_cast<unsigned>(width),
                                          static_cast<unsigned>(height), 0, CopyFromParent, InputOutput, CopyFromParent,
                                          CWEventMask | CWBackPixel, &attributes);
            // A graphics context with default values; colour and font are set on it later.
            gc = xlib()->CreateGC(display, window, 0, nullptr);
            // A bold fixed font of the system font's size; plain "fixed" where it is missing.
            font = xlib()->LoadQueryFont(display, "-misc-fixed-bold-r-normal--13-*-*-*-*-*-iso8859-1");
            if (font == nullptr) font = xlib()->LoadQueryFont(display, "fixed");
            if (font != nullptr) xlib()->SetFont(display, gc, font->fid);
            // Published before mapping, as the window's _XEventProc property.
            publishEventProcedure();
            xlib()->MapWindow(display, window);
        });
    }

    // The host may have destroyed its window, and ours with it, before closing the editor.
    ~X11Window() override {
        // Releases the pointer only if held. GC and font belong to our connection and are always
        // freed; the window is destroyed only while it still exists.
        talk([&] {
            if (captured) xlib()->UngrabPointer(display, CurrentTime);
            if (font != nullptr) xlib()->FreeFont(display, font);
            xlib()->FreeGC(display, gc);
            if (alive) xlib()->DestroyWindow(display, window);
        });
        auto& windows = openWindows();
        windows.erase(std::remove(windows.begin(), windows.end(), this), windows.end());
        // The window owns the connection the factory opened for it, and closes it last.
        X11ErrorTrap::closeDisplay(display);
    }

    void paint() override {
        talk([&] {
            // Once the window is gone, nothing is drawn.
            if (!alive) return;
            XCanvas canvas(display, window, gc, font, visual);
            handler.paint(canvas);
        });
    }
    void drawDirty() override {
        talk([&] {
            if (!alive) return;
            XCanvas canvas(display, window, gc, font, visual);
            handler.drawDirty(canvas);
        });
    }
    void captureMouse() override {
        talk([&] {
            // captured is true only when the grab succeeded; with owner_events False every pointer
            // event goes to this window.
            captured = alive && xlib()->GrabPointer(
                                    display, window, False, PointerMotionMask | ButtonReleaseMask | ButtonPressMask,
                                    GrabModeAsync, GrabModeAsync, None, None, CurrentTime) == GrabSuccess;
        });
    }
    void releaseMouse() override {
        talk([&] { xlib()->UngrabPointer(display, CurrentTime); });
        // Cleared whatever the ungrab's outcome.
        captured = false;
    }
    void idle() override {
        talk([&] {
            // Drains every queued event in one trap; the talk calls inside paint and drawDirty
            // nest, and only the outermost swaps handlers.
            while (xlib()->Pending(display) > 0) {
                XEvent event;
                xlib()->NextEvent(display, &event);
                handle(event);
            }
        });
    }

    // The window's XID carried as a pointer-sized integer.
    void* nativeHandle() const override { return reinterpret_cast<void*>(static_cast<std::uintptr_t>(window)); }
    bool exists() const override { return alive; }
    // The connection's file descriptor.
    int eventDescriptor() const override { return ConnectionNumber(display); }

    // The procedure hosts call with events for our window.
    static void eventProcedure(XEvent* event) {
        if (event == nullptr) return;
        // Finds the window by its id; events for windows not ours are dropped.
        for (X11Window* window : openWindows())
            if (window->window == event->xany.window) return window->talk([&] { window->handle(*event); });
    }

private:
    // The procedure's address as 32-bit words, low word first: two on 64-bit systems.
    void publishEventProcedure() {
        const Atom atom = xlib()->InternAtom(display, "_XEventProc", False);
        void (*procedure)(XEvent*) = eventProcedure;
        std::uint64_t address = 0;
        std::memcpy(&address, &procedure, sizeof procedure);
        // An address 0x00007F123456789A becomes words {0x3456789A, 0x00007F12}.
        long words[2] = {static_cast<long>(address & 0xFFFFFFFFu), static_cast<long>(address >> 32)};
        // Format 32 data is passed as an array of long, hence the long words. The count is 2 for
        // an 8-byte pointer and 1 for a 4-byte pointer, which sends only the low word.
        xlib()->ChangeProperty(display, window, atom, atom, 32, PropModeReplace,
                               reinterpret_cast<unsigned char*>(words), static_cast<int>(sizeof procedure / 4));
    }

    // Runs requests with our connection's errors kept from the host; one
    // that names our window means the window is gone.
    template <typename Requests>
    void talk(Requests&& requests) {
        // Each call gets its own trap, so a failure is judged per batch of requests.
        X11ErrorTrap trap(display);
        requests();
        trap.sync();
        // alive only ever turns false; no later success sets it back.
        if (trap.failedOn(window) || trap.connectionLost()) alive = false;
    }

    void handle(const XEvent& event) {
        switch (event.type) {
        case DestroyNotify:
            if (event.xdestroywindow.window == window) alive = false;
            break;
        case Expose:
            // count 0 marks the last Expose of a series, so a series costs one whole paint.
            if (event.xexpose.count == 0) paint();
            break;
        case MotionNotify:
            handler.mouseMove(event.xmotion.x, event.xmotion.y);
            drawDirty();
            break;
        case ButtonPress:
            // Button 1 is the left button; buttons 4 and 5 are wheel notches, 4 forward giving +1.
            if (event.xbutton.button == Button1)
                handler.buttonDown(event.xbutton.x, event.xbutton.y);
            else if (event.xbutton.button == Button4 || event.xbutton.button == Button5)
                handler.wheel(event.xbutton.x, event.xbutton.y, event.xbutton.button == Button4 ? 1 : -1);
            else
                break;
            drawDirty();
            break;
        case ButtonRelease:
            // Only the left button's release ends a press.
            if (event.xbutton.button != Button1) break;
            handler.buttonUp(event.xbutton.x, event.xbutton.y);
            drawDirty();
            break;
        default:
            break;
        }
    }

    Display* display;
    WindowHandler& handler;
    ::Window window = 0;
    GC gc = nullptr;
    XFontStruct* font = nullptr;
    Visual* visual = nullptr;
    bool captured = false;
    bool alive = true;
};

class X11WindowFactory : public WindowFactory {
public:
    std::unique_ptr<Window> create(void* parent, int width, int height, WindowHandler& handler) override {
        // Without the Xlib function table, no window can be made.
        if (xlib() == nullptr) return nullptr;
        // Each window gets a connection of its own.
        Display* display = X11ErrorTrap::openDisplay();
        if (display == nullptr) return nullptr;
        // A bad parent from the host only makes effEditOpen answer false.
        bool parentExists;
        {
            X11ErrorTrap trap(display);
            XWindowAttributes attributes;
            // A failure shows either in the call's zero result or as a trapped error on the
            // parent's id; both are checked after sync.
            parentExists = xlib()->GetWindowAttributes(display, reinterpret_cast<::Window>(parent), &attributes) != 0;
            trap.sync();
            parentExists = parentExists && !trap.failedOn(reinterpret_cast<::Window>(parent));
        }
        if (!parentExists) {
            // The connection is closed on failure; on success X11Window owns it.
            X11ErrorTrap::closeDisplay(display);
            return nullptr;
        }
        return std::make_unique<X11Window>(display, reinterpret_cast<::Window>(parent), width, height, handler);
    }
};

}  // namespace

WindowFactory* nativeWindowFactory(void* /*module*/) {
    // One factory without state serves every instance.
    static X11WindowFactory factory;
    return &factory;
}

}  // namespace quorvel::ui
