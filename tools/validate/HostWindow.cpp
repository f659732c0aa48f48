/*
 * Opens a visible 640 by 480 top-level window for a plug-in's editor to sit in, built with Win32
 * on Windows and with Xlib elsewhere. The constructor throws CheckSkipped rather than leaving a
 * half-made object, so the destructor only ever meets a window that exists. On X11 the connection
 * is kept in display beside the window id in handle, and the destructor closes both. pump drains
 * the messages or events waiting for the thread.
 */
#include "HostWindow.h"

#include "Check.h"

#if defined(_WIN32)
#include <windows.h>
#else
#include <X11/Xlib.h>

#include <cstdlib>
#endif

namespace validate {

#if defined(_WIN32)

HostWindow::HostWindow() {
    HWND window = CreateWindowExA(0, "STATIC", "quorvel-validate", WS_OVERLAPPEDWINDOW | WS_VISIBLE, 0, 0, 640, 480,
                                  nullptr, nullptr, GetModuleHandleA(nullptr), nullptr);
    // GetLastError is read straight after the failed call, before anything else can overwrite it.
    if (window == nullptr) throw CheckSkipped("cannot open a window: error " + std::to_string(GetLastError()));
    handle = window;
}

HostWindow::~HostWindow() {
    DestroyWindow(static_cast<HWND>(handle));
    // Messages queued by the destruction are dispatched here rather than left for whatever pumps
    // next.
    pump();
}

void HostWindow::pump() {
    MSG message;
    while (PeekMessageA(&message, nullptr, 0, 0, PM_REMOVE)) {
        TranslateMessage(&message);
        DispatchMessageA(&message);
    }
}

#else

HostWindow::HostWindow() {
    // A toolkit asked for an editor without a display may end the process, so nothing is asked then.
    const char* name = std::getenv("DISPLAY");
    if (name == nullptr || *name == '\0')
        throw CheckSkipped(
            "no display to open an editor on (DISPLAY is not set), so its editor is not asked for anything");
    Display* connection = XOpenDisplay(nullptr);
    if (connection == nullptr)
        throw CheckSkipped("no display to open an editor on (DISPLAY " + std::string(name) +
                           " cannot be opened), so its editor is not asked for anything");
    const Window window = XCreateSimpleWindow(connection, DefaultRootWindow(connection), 0, 0, 640, 480, 0, 0, 0);
    XMapWindow(connection, window);
    // XSync flushes the create and map requests and waits for the server, so the window exists
    // before its id is handed out.
    XSync(connection, False);
    display = connection;
    handle = reinterpret_cast<void*>(window);
}

HostWindow::~HostWindow() {
    auto* connection = static_cast<Display*>(display);
    XDestroyWindow(connection, reinterpret_cast<Window>(handle));
    XCloseDisplay(connection);
}

void HostWindow::pump() {
    auto* connection = static_cast<Display*>(display);
    while (XPending(connection) > 0) {
        XEvent event;
        // Events are read and dropped; draining them keeps the connection's queue from growing.
        XNextEvent(connection, &event);
    }
}

#endif

}  // namespace validate
