// A host's window for a plug-in's editor to sit in.
#pragma once

namespace validate {

class HostWindow {
public:
    // Throws CheckSkipped when there is no display to open a window on.
    HostWindow();
    ~HostWindow();
    HostWindow(const HostWindow&) = delete;
    HostWindow& operator=(const HostWindow&) = delete;

    // What effEditOpen takes: a window handle or an X11 window id.
    void* parent() const { return handle; }
    // Lets the window system deliver what is waiting for this thread's windows.
    void pump();

private:
    void* handle = nullptr;
    void* display = nullptr;
};

}  // namespace validate
