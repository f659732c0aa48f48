// The editor as the format embeds it: created, given the host's window, shown
// (the window made), hidden (the window closed), destroyed. On Linux its
// events come through the host's timer and descriptor watch, never a thread.
#include <cstring>

#include "clap/Clap.h"
#include "formats/clap/ClapPlugin.h"

namespace quorvel::clapformat {

namespace {
constexpr std::uint32_t kIdlePeriodMs = 30;
}

const char* ClapPlugin::windowApi() {
#if defined(_WIN32)
    return clap::kWindowApiWin32;
#else
    return clap::kWindowApiX11;
#endif
}

// Embedded only; on Linux only in a host that will run the editor's events.
bool ClapPlugin::guiCreate(const char* api, bool floating) {
    checkThread(true, "gui.create");
    if (guiCreated || floating || api == nullptr || std::strcmp(api, windowApi()) != 0) return false;
    if (instrument.editor() == nullptr) return false;
#if !defined(_WIN32)
    if (timers == nullptr && descriptors == nullptr) {
        log(clap::kLogWarning, "the editor needs the host's timer or descriptor support, which it does not offer");
        return false;
    }
#endif
    guiCreated = true;
    return true;
}

void ClapPlugin::guiDestroy() {
    closeEditor();
    guiCreated = false;
    parentWindow = nullptr;
}

bool ClapPlugin::guiSetParent(const clap::Window& window) {
    if (!guiCreated || window.api == nullptr || std::strcmp(window.api, windowApi()) != 0) return false;
#if defined(_WIN32)
    void* parent = window.win32;
#else
    void* parent = reinterpret_cast<void*>(static_cast<std::uintptr_t>(window.x11));
#endif
    if (parent == nullptr) return false;
    parentWindow = parent;
    if (guiShown) {
        closeEditor();
        openEditor();
    }
    return true;
}

bool ClapPlugin::guiShow() {
    if (!guiCreated || parentWindow == nullptr) return false;
    if (!guiShown) openEditor();
    return guiShown;
}

bool ClapPlugin::guiHide() {
    if (!guiCreated) return false;
    closeEditor();
    return true;
}

void ClapPlugin::openEditor() {
    SynthEditor* editor = instrument.editor();
    if (editor == nullptr || !editor->open(parentWindow)) return;
    guiShown = true;
    if (timers != nullptr && !timers->registerTimer(host, kIdlePeriodMs, &timerId)) timerId = clap::kInvalidId;
    const int descriptor = editor->windowEventDescriptor();
    if (descriptors != nullptr && descriptor >= 0 && descriptors->registerFd(host, descriptor, clap::kPosixFdRead))
        watchedDescriptor = descriptor;
}

void ClapPlugin::closeEditor() {
    if (!guiShown) return;
    if (timerId != clap::kInvalidId) timers->unregisterTimer(host, timerId);
    timerId = clap::kInvalidId;
    if (watchedDescriptor >= 0) descriptors->unregisterFd(host, watchedDescriptor);
    watchedDescriptor = -1;
    instrument.editor()->close();
    guiShown = false;
}

void ClapPlugin::guiIdle() {
    if (guiShown) instrument.editor()->idle();
}

}  // namespace quorvel::clapformat
