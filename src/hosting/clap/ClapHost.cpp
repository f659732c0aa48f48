#include "hosting/clap/ClapHost.h"

#include <cstdio>
#include <cstring>
#include <thread>

#include "hosting/clap/ClapText.h"

namespace hosting {

namespace {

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

void CLAP_CALL rescan(const clap::Host*, std::uint32_t) {}
void CLAP_CALL clear(const clap::Host*, clap::Id, std::uint32_t) {}
void CLAP_CALL requestFlush(const clap::Host*) {}
void CLAP_CALL markDirty(const clap::Host*) {}

}  // namespace

void CLAP_CALL ClapHost::log(const clap::Host* host, clap::LogSeverity severity, const char* message) {
    std::fprintf(stderr, "%s (%s): %s\n", of(host).prefix.c_str(), severityName(severity),
                 clapText(message, kMostClapMessageBytes).c_str());
}

bool CLAP_CALL ClapHost::onRenderThread(const clap::Host* host) {
    return std::this_thread::get_id() == of(host).renderThread;
}

ClapHost::ClapHost(std::string name, std::string prefix)
    : record{clap::kVersion, nullptr, "", "", "", QUORVEL_VERSION, extension, ignore, ignore, ignore},
      name(std::move(name)),
      prefix(std::move(prefix)),
      renderThread(std::this_thread::get_id()) {
    record.hostData = this;
    record.name = this->name.c_str();
}

const void* CLAP_CALL ClapHost::extension(const clap::Host*, const char* id) {
    static const clap::HostLog kLog{log};
    static const clap::HostThreadCheck kThreadCheck{onRenderThread, onRenderThread};
    static const clap::HostParams kParams{rescan, clear, requestFlush};
    static const clap::HostState kState{markDirty};
    if (id == nullptr) return nullptr;
    if (std::strcmp(id, clap::kExtLog) == 0) return &kLog;
    if (std::strcmp(id, clap::kExtThreadCheck) == 0) return &kThreadCheck;
    if (std::strcmp(id, clap::kExtParams) == 0) return &kParams;
    if (std::strcmp(id, clap::kExtState) == 0) return &kState;
    return nullptr;
}

// A render asks for nothing: it processes every block and reads values when it needs them.
void CLAP_CALL ClapHost::ignore(const clap::Host*) {}

}  // namespace hosting
