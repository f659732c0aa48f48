// The host object a CLAP plug-in is made with, and the host's extensions it
// may ask for: its log (printed to stderr), the thread check (the render's
// thread is the main and the audio thread: the one that made the host), parameters and state (nothing to
// do for a render, which reads values when it needs them).
#pragma once

#include <string>
#include <thread>

#include "clap/Clap.h"

namespace hosting {

class ClapHost {
public:
    // name is the host's in its record; prefix starts each line the plug-in logs.
    ClapHost(std::string name, std::string prefix);
    ClapHost(const ClapHost&) = delete;
    ClapHost& operator=(const ClapHost&) = delete;

    const clap::Host* host() const { return &record; }

private:
    static const void* CLAP_CALL extension(const clap::Host* host, const char* id);
    static void CLAP_CALL ignore(const clap::Host* host);
    static void CLAP_CALL log(const clap::Host* host, clap::LogSeverity severity, const char* message);
    static bool CLAP_CALL onRenderThread(const clap::Host* host);
    static const ClapHost& of(const clap::Host* host) { return *static_cast<const ClapHost*>(host->hostData); }

    clap::Host record;
    std::string name, prefix;
    std::thread::id renderThread;
};

}  // namespace hosting
