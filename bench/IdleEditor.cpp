// The cost of an editor that sits open doing nothing, as a host keeps it:
//   quorvel_idleeditor [--seconds S] [--no-idle-calls] PLUGIN
// Opens the plug-in's editor in a window of its own (on $DISPLAY on Linux),
// calls effEditIdle 30 times a second for S seconds (60 by default), the
// window's messages read in between, and prints the process's CPU time over
// them; with --no-idle-calls the same without effEditIdle: what the host's
// loop costs on its own. bench/compare-peers.sh prints the X server's beside it: an editor that
// draws when nothing changed makes the server work. On Windows (and under
// Wine) the same with a Win32 window. A benchmark, not a test: run it on a
// quiet machine.
#if defined(_WIN32)
#include <windows.h>
#else
#include <X11/Xlib.h>
#include <sys/resource.h>
#endif

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <thread>

#include "hosting/vst2/HostAnswers.h"
#include "hosting/vst2/HostedPlugin.h"
#include "hosting/vst2/PluginLibrary.h"

namespace {

using namespace vst2;

#if defined(_WIN32)
double cpuSeconds() {
    FILETIME created, ended, kernel, user;
    GetProcessTimes(GetCurrentProcess(), &created, &ended, &kernel, &user);
    const auto seconds = [](const FILETIME& time) {
        return static_cast<double>((static_cast<unsigned long long>(time.dwHighDateTime) << 32) | time.dwLowDateTime) *
               1e-7;
    };
    return seconds(kernel) + seconds(user);
}

// The host's frame; its messages are read between idle calls.
class HostWindow {
public:
    HostWindow() {
        WNDCLASSA windowClass{};
        windowClass.lpfnWndProc = DefWindowProcA;
        windowClass.hInstance = GetModuleHandleA(nullptr);
        windowClass.lpszClassName = "QuorvelIdleHost";
        RegisterClassA(&windowClass);
        window = CreateWindowExA(0, "QuorvelIdleHost", "host", WS_OVERLAPPEDWINDOW | WS_VISIBLE, 0, 0, 640, 480,
                                 nullptr, nullptr, windowClass.hInstance, nullptr);
    }
    ~HostWindow() { DestroyWindow(window); }
    bool usable() const { return window != nullptr; }
    void* handle() const { return window; }
    void readMessages() {
        MSG message;
        while (PeekMessageA(&message, nullptr, 0, 0, PM_REMOVE)) {
            TranslateMessage(&message);
            DispatchMessageA(&message);
        }
    }

private:
    HWND window;
};
#else
double cpuSeconds() {
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return static_cast<double>(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) +
           static_cast<double>(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) * 1e-6;
}

class HostWindow {
public:
    HostWindow() : display(XOpenDisplay(nullptr)) {
        if (display == nullptr) return;
        window = XCreateSimpleWindow(display, DefaultRootWindow(display), 0, 0, 640, 480, 0, 0, 0);
        XMapWindow(display, window);
        XSync(display, False);
    }
    ~HostWindow() {
        if (display == nullptr) return;
        XDestroyWindow(display, window);
        XCloseDisplay(display);
    }
    bool usable() const { return display != nullptr; }
    void* handle() const { return reinterpret_cast<void*>(window); }
    void readMessages() {
        while (XPending(display) > 0) {
            XEvent event;
            XNextEvent(display, &event);
        }
    }

private:
    Display* display;
    Window window = 0;
};
#endif

// effEditIdle at 30 Hz for the time given, the host's own messages read as a host would.
void idle(HostedPlugin& plugin, HostWindow& host, double seconds, bool idleCalls) {
    using Clock = std::chrono::steady_clock;
    const auto period = std::chrono::microseconds(33333);
    const Clock::time_point end =
        Clock::now() + std::chrono::duration_cast<Clock::duration>(std::chrono::duration<double>(seconds));
    for (Clock::time_point next = Clock::now(); next < end; next += period) {
        host.readMessages();
        if (idleCalls) plugin.dispatch(effEditIdle);
        std::this_thread::sleep_until(next + period);
    }
}

}  // namespace

int main(int argc, char** argv) {
    double seconds = 60.0;
    const char* path = nullptr;
    bool idleCalls = true;
    for (int i = 1; i < argc; ++i) {
        if (std::strcmp(argv[i], "--seconds") == 0 && i + 1 < argc)
            seconds = std::atof(argv[++i]);
        else if (std::strcmp(argv[i], "--no-idle-calls") == 0)
            idleCalls = false;
        else
            path = argv[i];
    }
    if (path == nullptr || !(seconds > 0.0)) {
        std::fprintf(stderr, "usage: quorvel_idleeditor [--seconds S] [--no-idle-calls] PLUGIN\n");
        return 2;
    }
    HostWindow window;
    if (!window.usable()) {
        std::fprintf(stderr, "quorvel_idleeditor: no window for the editor (on Linux: DISPLAY)\n");
        return 1;
    }

    PluginLibrary library(path);
    if (!library.isLoaded()) {
        std::fprintf(stderr, "quorvel_idleeditor: %s: %s\n", path, library.error().c_str());
        return 1;
    }
    HostedPlugin plugin(library.vstEntry(), fixedHost<48000, 512>);
    if (plugin.record() == nullptr || (plugin.record()->flags & effFlagsHasEditor) == 0) {
        std::fprintf(stderr, "quorvel_idleeditor: %s has no editor\n", path);
        return 1;
    }
    plugin.dispatch(effOpen);
    plugin.dispatch(effMainsChanged, 0, 1);
    if (plugin.dispatch(effEditOpen, 0, 0, window.handle()) == 0) {
        std::fprintf(stderr, "quorvel_idleeditor: %s did not open its editor\n", path);
        return 1;
    }
    idle(plugin, window, 1.0, true);  // shown and painted
    const double before = cpuSeconds();
    idle(plugin, window, seconds, idleCalls);
    const double used = cpuSeconds() - before;
    std::printf("%s: editor open and idle for %.0f s, %s: %.3f s of CPU, %.2f %% of a core\n", path, seconds,
                idleCalls ? "effEditIdle 30 times a second" : "the host's loop alone, no effEditIdle", used,
                used / seconds * 100.0);
    plugin.dispatch(effEditClose);
    plugin.dispatch(effMainsChanged, 0, 0);
    plugin.close();
    return 0;
}
