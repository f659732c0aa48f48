// The host object a CLAP plug-in is made with, and the host's extensions it
// may ask for: its log (printed to stderr), the thread check (the main thread
// made the host; the audio thread is the one that processes, the same one in
// a render), parameters and state (nothing to do for a render, which reads
// values when it needs them), and timers, which a host showing the editor
// fires. A host function meant for the main thread called from another is
// kept, for a validator to tell.
#pragma once

#include <atomic>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "clap/Clap.h"

namespace hosting {

struct ClapTimer {
    clap::Id id;
    std::uint32_t periodMs;
};

class ClapHost {
public:
    // name is the host's in its record; prefix starts each line the plug-in logs.
    ClapHost(std::string name, std::string prefix);
    ClapHost(const ClapHost&) = delete;
    ClapHost& operator=(const ClapHost&) = delete;

    const clap::Host* host() const { return &record; }
    // The thread that processes from now on.
    void processOn(std::thread::id thread) { audioThread.store(thread); }
    // The first host function called on a thread its rules forbid; empty when none was.
    std::string wrongThreadCall() const;
    // The timers the plug-in registered and has not unregistered.
    const std::vector<ClapTimer>& timers() const { return timerList; }

private:
    static const void* CLAP_CALL extension(const clap::Host* host, const char* id);
    static void CLAP_CALL ignore(const clap::Host* host);
    static void CLAP_CALL log(const clap::Host* host, clap::LogSeverity severity, const char* message);
    static bool CLAP_CALL onMainThread(const clap::Host* host);
    static bool CLAP_CALL onAudioThread(const clap::Host* host);
    static void CLAP_CALL rescan(const clap::Host* host, std::uint32_t flags);
    static void CLAP_CALL clear(const clap::Host* host, clap::Id paramId, std::uint32_t flags);
    static void CLAP_CALL requestFlush(const clap::Host* host);
    static void CLAP_CALL markDirty(const clap::Host* host);
    static bool CLAP_CALL registerTimer(const clap::Host* host, std::uint32_t periodMs, clap::Id* timerId);
    static bool CLAP_CALL unregisterTimer(const clap::Host* host, clap::Id timerId);
    static ClapHost& of(const clap::Host* host) { return *static_cast<ClapHost*>(host->hostData); }
    void mainThreadOnly(const char* function);
    void notOnAudioThread(const char* function);
    void keepWrongCall(const std::string& call);

    clap::Host record;
    std::string name, prefix;
    const std::thread::id mainThread;
    std::atomic<std::thread::id> audioThread;
    mutable std::mutex lock;  // the plug-in may call from any thread
    std::string wrongCall;
    std::vector<ClapTimer> timerList;  // the main thread's
    clap::Id nextTimer = 1;
};

}  // namespace hosting
