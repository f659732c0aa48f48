// The cost of an editor that sits open doing nothing, as a host keeps it:
//   quorvel_idleeditor [--seconds S] PLUGIN.so
// Opens the plug-in's editor in a window of its own on $DISPLAY, calls
// effEditIdle 30 times a second for S seconds (60 by default) and prints the
// process's CPU time over them. bench/compare-peers.sh prints the X server's
// beside it: an editor that draws when nothing changed makes the server work.
// A benchmark, not a test: run it on a quiet machine.
#include <X11/Xlib.h>
#include <sys/resource.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <thread>

#include "vst2/HostedPlugin.h"
#include "vst2/PluginLibrary.h"

namespace {

using namespace vst2;

VstIntPtr VST_CALL host(AEffect*, VstInt32 opcode, VstInt32, VstIntPtr, void*, float) {
    switch (opcode) {
    case audioMasterVersion:
        return kVstVersion;
    case audioMasterGetSampleRate:
        return 48000;
    case audioMasterGetBlockSize:
        return 512;
    default:
        return 0;
    }
}

double cpuSeconds() {
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return static_cast<double>(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) +
           static_cast<double>(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) * 1e-6;
}

// effEditIdle at 30 Hz for the time given, the host's own events read as a host would.
void idle(HostedPlugin& plugin, Display* display, double seconds) {
    using Clock = std::chrono::steady_clock;
    const auto period = std::chrono::microseconds(33333);
    const Clock::time_point end = Clock::now() + std::chrono::duration_cast<Clock::duration>(std::chrono::duration<double>(seconds));
    for (Clock::time_point next = Clock::now(); next < end; next += period) {
        while (XPending(display) > 0) {
            XEvent event;
            XNextEvent(display, &event);
        }
        plugin.dispatch(effEditIdle);
        std::this_thread::sleep_until(next + period);
    }
}

}  // namespace

int main(int argc, char** argv) {
    double seconds = 60.0;
    const char* path = nullptr;
    for (int i = 1; i < argc; ++i) {
        if (std::strcmp(argv[i], "--seconds") == 0 && i + 1 < argc)
            seconds = std::atof(argv[++i]);
        else
            path = argv[i];
    }
    if (path == nullptr || !(seconds > 0.0)) {
        std::fprintf(stderr, "usage: quorvel_idleeditor [--seconds S] PLUGIN.so\n");
        return 2;
    }
    Display* display = XOpenDisplay(nullptr);
    if (display == nullptr) {
        std::fprintf(stderr, "quorvel_idleeditor: no X display (DISPLAY)\n");
        return 1;
    }
    const Window window = XCreateSimpleWindow(display, DefaultRootWindow(display), 0, 0, 640, 480, 0, 0, 0);
    XMapWindow(display, window);
    XSync(display, False);

    PluginLibrary library(path);
    if (!library.isLoaded()) {
        std::fprintf(stderr, "quorvel_idleeditor: %s: %s\n", path, library.error().c_str());
        return 1;
    }
    HostedPlugin plugin(library.vstEntry(), host);
    if (plugin.record() == nullptr || (plugin.record()->flags & effFlagsHasEditor) == 0) {
        std::fprintf(stderr, "quorvel_idleeditor: %s has no editor\n", path);
        return 1;
    }
    plugin.dispatch(effOpen);
    plugin.dispatch(effMainsChanged, 0, 1);
    if (plugin.dispatch(effEditOpen, 0, 0, reinterpret_cast<void*>(window)) == 0) {
        std::fprintf(stderr, "quorvel_idleeditor: %s did not open its editor\n", path);
        return 1;
    }
    idle(plugin, display, 1.0);  // shown and painted
    const double before = cpuSeconds();
    idle(plugin, display, seconds);
    const double used = cpuSeconds() - before;
    std::printf("%s: editor open and idle for %.0f s, effEditIdle 30 times a second: %.3f s of CPU, %.2f %% of a core\n",
                path, seconds, used, used / seconds * 100.0);
    plugin.dispatch(effEditClose);
    plugin.dispatch(effMainsChanged, 0, 0);
    plugin.close();
    XDestroyWindow(display, window);
    XCloseDisplay(display);
    return 0;
}
