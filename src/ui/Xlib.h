// Xlib, loaded when the first editor opens rather than with the plug-in:
// hosts load every plug-in to list it, mostly with no editor ever shown, and
// loading Xlib and the libraries it needs costs more than all the rest.
#pragma once

#include <X11/Xlib.h>

namespace quorvel::ui {

struct XlibCalls {
    decltype(&::XOpenDisplay) OpenDisplay;
    decltype(&::XCloseDisplay) CloseDisplay;
    decltype(&::XSync) Sync;
    decltype(&::XSetErrorHandler) SetErrorHandler;
    decltype(&::XSetIOErrorHandler) SetIOErrorHandler;
    decltype(&::XSetIOErrorExitHandler) SetIOErrorExitHandler;  // null before libX11 1.7
    decltype(&::XPending) Pending;
    decltype(&::XNextEvent) NextEvent;
    decltype(&::XGetWindowAttributes) GetWindowAttributes;
    decltype(&::XCreateWindow) CreateWindow;
    decltype(&::XDestroyWindow) DestroyWindow;
    decltype(&::XMapWindow) MapWindow;
    decltype(&::XInternAtom) InternAtom;
    decltype(&::XChangeProperty) ChangeProperty;
    decltype(&::XGrabPointer) GrabPointer;
    decltype(&::XUngrabPointer) UngrabPointer;
    decltype(&::XCreateGC) CreateGC;
    decltype(&::XFreeGC) FreeGC;
    decltype(&::XLoadQueryFont) LoadQueryFont;
    decltype(&::XFreeFont) FreeFont;
    decltype(&::XSetFont) SetFont;
    decltype(&::XSetForeground) SetForeground;
    decltype(&::XFillRectangle) FillRectangle;
    decltype(&::XDrawRectangle) DrawRectangle;
    decltype(&::XFillArc) FillArc;
    decltype(&::XDrawArc) DrawArc;
    decltype(&::XDrawString) DrawString;
    decltype(&::XTextWidth) TextWidth;
};

// Null when libX11 cannot be loaded (an editor then does not open). Loaded
// once and kept: Xlib keeps state a later editor may meet.
const XlibCalls* xlib();

}  // namespace quorvel::ui
