/*
 * Gives a CLAP plug-in its host record and the extension tables it may query; each static callback
 * recovers its ClapHost from the record's hostData. The thread check compares the caller's thread
 * with mainThread, the constructor's thread, and audioThread, which processOn sets and which
 * starts equal to mainThread. The parameter and state callbacks do nothing but check the thread,
 * and the first call made on a forbidden thread is kept under the mutex for wrongThreadCall.
 * Timers are kept in a list that only the main thread may change.
 */
#include "hosting/clap/ClapHost.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <thread>

#include "hosting/clap/ClapText.h"

namespace hosting {

namespace {

// Any severity outside the known ones prints as "message", so log never fails on an unexpected
// value.
const char* severityName(clap::LogSeverity severity) {
    switch (severity) {
    case clap::kLogDebug:
        return "debug";
    case clap::kLogInfo:
        return "info";
    case clap::kLogWarning:
        return "warning";
    case clap::kLogError:
        return "error";
    case clap::kLogFatal:
        return "fatal";
    case clap::kLogHostMisbehaving:
        return "host misbehaving";
    case clap::kLogPluginMisbehaving:
        return "plug-in misbehaving";
    default:
        return "message";
    }
}

}  // namespace

// The plug-in's text goes through clapText, capped at kMostClapMessageBytes, before it is printed
// after the host's prefix.
void CLAP_CALL ClapHost::log(const clap::Host* host, clap::LogSeverity severity, const char* message) {
    std::fprintf(stderr, "%s (%s): %s\n", of(host).prefix.c_str(), severityName(severity),
                 clapText(message, kMostClapMessageBytes).c_str());
}

bool CLAP_CALL ClapHost::onMainThread(const clap::Host* host) {
    return std::this_thread::get_id() == of(host).mainThread;
}

bool CLAP_CALL ClapHost::onAudioThread(const clap::Host* host) {
    // audioThread is atomic because processOn may store it while the plug-in asks from another
    // thread.
    return std::this_thread::get_id() == of(host).audioThread.load();
}

// Nothing to do for a render; each notes the thread it was called on.
void CLAP_CALL ClapHost::rescan(const clap::Host* host, std::uint32_t) { of(host).mainThreadOnly("params.rescan"); }
void CLAP_CALL ClapHost::clear(const clap::Host* host, clap::Id, std::uint32_t) {
    of(host).mainThreadOnly("params.clear");
}
void CLAP_CALL ClapHost::requestFlush(const clap::Host* host) { of(host).notOnAudioThread("params.request_flush"); }
void CLAP_CALL ClapHost::markDirty(const clap::Host* host) { of(host).mainThreadOnly("state.mark_dirty"); }

bool CLAP_CALL ClapHost::registerTimer(const clap::Host* host, std::uint32_t periodMs, clap::Id* timerId) {
    // Bounded: a plug-in that registers without end is refused.
    constexpr std::size_t kMostTimers = 256;
    ClapHost& self = of(host);
    self.mainThreadOnly("timer-support.register_timer");
    // The wrong-thread call is kept above and the call is still refused here. Registration also
    // fails on a null id pointer or once 256 timers are held. Ids come from nextTimer, which
    // starts at 1 and only grows.
    if (timerId == nullptr || std::this_thread::get_id() != self.mainThread || self.timerList.size() >= kMostTimers)
        return false;
    *timerId = self.nextTimer++;
    self.timerList.push_back({*timerId, periodMs});
    return true;
}

bool CLAP_CALL ClapHost::unregisterTimer(const clap::Host* host, clap::Id timerId) {
    ClapHost& self = of(host);
    self.mainThreadOnly("timer-support.unregister_timer");
    if (std::this_thread::get_id() != self.mainThread) return false;
    const auto found = std::find_if(self.timerList.begin(), self.timerList.end(),
                                    [&](const ClapTimer& timer) { return timer.id == timerId; });
    // An id that was never registered, or was already removed, gives false.
    if (found == self.timerList.end()) return false;
    self.timerList.erase(found);
    return true;
}

void ClapHost::mainThreadOnly(const char* function) {
    // The message tells whether the offending thread was the audio thread or some other thread.
    if (std::this_thread::get_id() != mainThread)
        keepWrongCall(std::string("called the host's ") + function + ", which is for the main thread, on " +
                      (std::this_thread::get_id() == audioThread.load() ? "the audio thread" : "a thread of its own"));
}

void ClapHost::notOnAudioThread(const char* function) {
    const std::thread::id here = std::this_thread::get_id();
    // The here != mainThread test matters in a render, where audioThread equals mainThread; there
    // the call is allowed.
    if (here == audioThread.load() && here != mainThread)
        keepWrongCall(std::string("called the host's ") + function + ", which is not for the audio thread, on it");
}

// Only the first wrong call is kept; later ones are dropped so the report names the earliest.
void ClapHost::keepWrongCall(const std::string& call) {
    const std::lock_guard<std::mutex> held(lock);
    if (wrongCall.empty()) wrongCall = call;
}

std::string ClapHost::wrongThreadCall() const {
    const std::lock_guard<std::mutex> held(lock);
    return wrongCall;
}

// record is declared before name, so its name can only point at this->name once the body runs.
// Copying is deleted, so hostData and that pointer stay valid for the object's life.
ClapHost::ClapHost(std::string name, std::string prefix)
    : record{clap::kVersion, nullptr, "", "", "", QUORVEL_VERSION, extension, ignore, ignore, ignore},
      name(std::move(name)),
      prefix(std::move(prefix)),
      mainThread(std::this_thread::get_id()),
      audioThread(mainThread) {
    record.hostData = this;
    record.name = this->name.c_str();
}

// The tables are static and shared by every host; the callbacks in them reach their own instance
// through the host pointer.
const void* CLAP_CALL ClapHost::extension(const clap::Host*, const char* id) {
    static const clap::HostLog kLog{log};
    static const clap::HostThreadCheck kThreadCheck{onMainThread, onAudioThread};
    static const clap::HostParams kParams{rescan, clear, requestFlush};
    static const clap::HostState kState{markDirty};
    static const clap::HostTimerSupport kTimers{registerTimer, unregisterTimer};
    // A null id is answered before strcmp could read it.
    if (id == nullptr) return nullptr;
    if (std::strcmp(id, clap::kExtLog) == 0) return &kLog;
    if (std::strcmp(id, clap::kExtThreadCheck) == 0) return &kThreadCheck;
    if (std::strcmp(id, clap::kExtParams) == 0) return &kParams;
    if (std::strcmp(id, clap::kExtState) == 0) return &kState;
    if (std::strcmp(id, clap::kExtTimerSupport) == 0) return &kTimers;
    return nullptr;
}

// A render asks for nothing: it processes every block and reads values when it needs them.
void CLAP_CALL ClapHost::ignore(const clap::Host*) {}

}  // namespace hosting
