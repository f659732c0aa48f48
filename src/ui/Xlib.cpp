/*
 * Resolves the libX11 functions the editor needs at run time through dlopen and dlsym, and hands
 * them out as one table of function pointers. The table is built on first use. xlib caches load's
 * result in a function-local static, so the library is opened and searched at most once per
 * process. Every later call returns that same pointer, whether the load succeeded or not.
 */
#include "ui/Xlib.h"

#include <dlfcn.h>

#include <type_traits>

namespace quorvel::ui {

namespace {

const XlibCalls* load() {
    // RTLD_LOCAL keeps libX11's symbols out of the global namespace, so they are reached only
    // through the table below.
    void* library = dlopen("libX11.so.6", RTLD_NOW | RTLD_LOCAL);
    if (library == nullptr) return nullptr;
    static XlibCalls calls;
    bool complete = true;
    // find stores whatever dlsym returns, cast to the member's own pointer type, and clears
    // complete once any lookup comes back null. Every lookup still runs after a failure.
    const auto find = [&](auto& call, const char* name) {
        call = reinterpret_cast<std::remove_reference_t<decltype(call)>>(dlsym(library, name));
        complete = complete && call != nullptr;
    };
    find(calls.OpenDisplay, "XOpenDisplay");
    find(calls.CloseDisplay, "XCloseDisplay");
    find(calls.Sync, "XSync");
    find(calls.SetErrorHandler, "XSetErrorHandler");
    find(calls.SetIOErrorHandler, "XSetIOErrorHandler");
    find(calls.Pending, "XPending");
    find(calls.NextEvent, "XNextEvent");
    find(calls.GetWindowAttributes, "XGetWindowAttributes");
    find(calls.CreateWindow, "XCreateWindow");
    find(calls.DestroyWindow, "XDestroyWindow");
    find(calls.MapWindow, "XMapWindow");
    find(calls.InternAtom, "XInternAtom");
    find(calls.ChangeProperty, "XChangeProperty");
    find(calls.GrabPointer, "XGrabPointer");
    find(calls.UngrabPointer, "XUngrabPointer");
    find(calls.CreateGC, "XCreateGC");
    find(calls.FreeGC, "XFreeGC");
    find(calls.LoadQueryFont, "XLoadQueryFont");
    find(calls.FreeFont, "XFreeFont");
    find(calls.SetFont, "XSetFont");
    find(calls.SetForeground, "XSetForeground");
    find(calls.FillRectangle, "XFillRectangle");
    find(calls.DrawRectangle, "XDrawRectangle");
    find(calls.FillArc, "XFillArc");
    find(calls.DrawArc, "XDrawArc");
    find(calls.DrawString, "XDrawString");
    find(calls.TextWidth, "XTextWidth");
    // This is looked up outside find, so its absence does not make the table incomplete. Callers
    // must check it for null before use.
    calls.SetIOErrorExitHandler =
        reinterpret_cast<decltype(calls.SetIOErrorExitHandler)>(dlsym(library, "XSetIOErrorExitHandler"));
    // One missing required symbol makes the whole result null.
    return complete ? &calls : nullptr;
}

}  // namespace

const XlibCalls* xlib() {
    // The static is initialised once, thread-safely under C++11 rules. A null from a failed load
    // is cached too, so loading is never retried.
    static const XlibCalls* const calls = load();
    return calls;
}

}  // namespace quorvel::ui
