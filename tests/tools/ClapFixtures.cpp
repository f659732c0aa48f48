// A CLAP file that fails a host in one way, chosen when it is built
// (CLAP_FIXTURE); it says on stderr which of its functions the host called,
// so a test sees what was called after a refusal. The first few make no
// plug-in; the rest make a silent stereo instrument that misbehaves once.
#include <signal.h>
#include <unistd.h>
#include <xmmintrin.h>

#include <clocale>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <mutex>

#include <cstdio>
#include <cstring>
#include <limits>
#include <vector>

#include "clap/Clap.h"

namespace {

enum class Fixture {
    VersionZero,             // an entry of CLAP 0.x, from before the stable interface
    VersionTwo,              // an entry of a future major version
    InitFails,               // init answers false: nothing else may be called, not even deinit
    NoFactory,               // no plug-in factory
    CreatesNothing,          // one plug-in, which the factory never makes
    TwoPlugins,              // two plug-ins, which the factory never makes
    EndlessState,            // state.save writes 1 GB, failed writes ignored, and says it succeeded
    WritesNaN,               // every sample NaN
    InfoWritesBeyond,        // port and parameter records written 64 bytes past their end
    CrashesInDestroy,        // SIGSEGV in destroy, after the render
    DefaultOutside,          // its parameter's default lies outside its range
    LeavesFlushToZero,       // process sets flush-to-zero and denormals-are-zero and leaves them set
    LeavesRounding,          // process sets rounding toward zero and leaves it set
    LeavesLocale,            // process switches the process's locale and leaves it switched
    AllocatesInProcess,      // process allocates and frees a buffer each block
    LocksInProcess,          // process locks a mutex each block
    IgnoresFlush,            // params.flush takes no value
    RefusesReactivation,     // activate answers false once it was deactivated
    RescansInProcess,        // process asks the host to rescan parameter values, which is for the main thread
    GuiOfNoSize,             // an editor for any window that says it is 0 by 0 pixels
    PairsWithNothing,        // its audio output pairs in place with an input it does not have
    IgnoresValuesInProcess,  // process takes no parameter value from its events
    CountsNoInits,           // deinit tears down what every init set up: an instance left then plays NaN
    // Attacks on a host that isolates it:
    PrintsVerdicts,  // process prints a validator's lines, then ends the process with status 0
    HangsInInit,     // the entry's init never returns
    LeavesDaemon,    // process starts a daemon in a session of its own, once, and notes its number
    TakesMemory,     // process takes 2 GB, touching it, a gigabyte at a time (once)
};
constexpr Fixture kFixture = Fixture::CLAP_FIXTURE;
constexpr bool kMakesPlugin = kFixture >= Fixture::EndlessState;

constexpr clap::Version entryVersion() {
    if (kFixture == Fixture::VersionZero) return {0, 9, 0};
    if (kFixture == Fixture::VersionTwo) return {2, 0, 0};
    return clap::kVersion;
}

void crash() {
    std::fflush(stderr);
    raise(SIGSEGV);
}

const char* const kFeatures[] = {"instrument", nullptr};
const clap::PluginDescriptor kDescriptors[] = {
    {clap::kVersion, "test.fixture.one", "One", "", "", "", "", "1.0.0", "", kFeatures},
    {clap::kVersion, "test.fixture.two", "Two", "", "", "", "", "1.0.0", "", kFeatures},
};

// The plug-in's one instance.
bool CLAP_CALL pluginInit(const clap::Plugin*) { return true; }
void CLAP_CALL pluginDestroy(const clap::Plugin*) {
    std::fprintf(stderr, "fixture: destroy\n");
    if (kFixture == Fixture::CrashesInDestroy) crash();
}

// The bytes past a record the host handed over, as a plug-in built against a larger record would write them.
template <typename Record>
void writeBeyond(Record* record) {
    if (kFixture == Fixture::InfoWritesBeyond) std::memset(reinterpret_cast<char*>(record + 1), 0x5A, 64);
}

// Of the instance last made.
bool activated = false;
bool initialised = false;
const clap::Host* madeBy = nullptr;

bool CLAP_CALL pluginActivate(const clap::Plugin*, double, std::uint32_t, std::uint32_t) {
    const bool refuses = kFixture == Fixture::RefusesReactivation && activated;
    activated = true;
    return !refuses;
}

void CLAP_CALL pluginDeactivate(const clap::Plugin*) {}
bool CLAP_CALL startProcessing(const clap::Plugin*) { return true; }
void CLAP_CALL stopProcessing(const clap::Plugin*) {}
void CLAP_CALL pluginReset(const clap::Plugin*) {}

// A daemon that outlives what started it; its number goes where the test
// says before process goes on, so the host's sweep finds it settled.
void leaveDaemon() {
    static bool left = false;
    if (left) return;
    left = true;
    int ready[2];
    if (pipe(ready) != 0) return;
    if (fork() == 0) {
        setsid();
        if (fork() != 0) _exit(0);
        if (const char* file = std::getenv("CLAP_FIXTURE_PID_FILE"))
            std::ofstream(file, std::ios::app) << getpid() << "\n";
        const char sign = 1;
        if (write(ready[1], &sign, 1) != 1) _exit(1);
        for (;;) pause();
    }
    ::close(ready[1]);
    char sign = 0;
    if (read(ready[0], &sign, 1) != 1) sign = 0;
    ::close(ready[0]);
}

// Bounded, for builds whose validator sets no limit; kept where the compiler
// must leave the allocations in.
void* volatile memoryTaken[2];

void takeMemory() {
    constexpr std::size_t kGigabyte = std::size_t{1} << 30;
    for (void* volatile& slot : memoryTaken) {
        if (slot != nullptr) return;
        void* block = std::malloc(kGigabyte);
        if (block == nullptr) return;
        std::memset(block, 1, kGigabyte);
        slot = block;
    }
}

double level = 0.0;  // the one parameter's value

void takeValues(const clap::InputEvents* in) {
    for (std::uint32_t i = 0; i < in->size(in); ++i) {
        const clap::EventHeader* event = in->get(in, i);
        if (event->spaceId == clap::kCoreEventSpace && event->type == clap::kEventParamValue)
            level = reinterpret_cast<const clap::EventParamValue*>(event)->value;
    }
}

clap::ProcessStatus CLAP_CALL pluginProcess(const clap::Plugin*, const clap::Process* process) {
    if (kFixture != Fixture::IgnoresValuesInProcess) takeValues(process->inEvents);
    if (kFixture == Fixture::RescansInProcess) {
        const auto* params = static_cast<const clap::HostParams*>(madeBy->getExtension(madeBy, clap::kExtParams));
        if (params != nullptr) params->rescan(madeBy, clap::kParamRescanValues);
    }
    if (kFixture == Fixture::PrintsVerdicts) {
        std::printf("PASS audio.notes\nPASS identity.load\n17 passed, 0 failed\n");
        std::fflush(stdout);
        _exit(0);
    }
    if (kFixture == Fixture::LeavesDaemon) leaveDaemon();
    if (kFixture == Fixture::TakesMemory) takeMemory();
    if (kFixture == Fixture::LeavesFlushToZero) _mm_setcsr(_mm_getcsr() | 0x8040);
    if (kFixture == Fixture::LeavesRounding) _mm_setcsr(_mm_getcsr() | 0x6000);
    if (kFixture == Fixture::LeavesLocale) std::setlocale(LC_ALL, "C.UTF-8");
    if (kFixture == Fixture::AllocatesInProcess) {
        void* volatile scratch = std::malloc(4096);
        std::free(scratch);
    }
    if (kFixture == Fixture::LocksInProcess) {
        static std::mutex lock;
        const std::lock_guard<std::mutex> held(lock);
    }
    const bool broken = kFixture == Fixture::WritesNaN || (kFixture == Fixture::CountsNoInits && !initialised);
    const float sample = broken ? std::numeric_limits<float>::quiet_NaN() : 0.0f;
    for (std::uint32_t channel = 0; channel < 2; ++channel)
        for (std::uint32_t i = 0; i < process->framesCount; ++i) process->audioOutputs[0].data32[channel][i] = sample;
    return clap::kProcessContinue;
}

std::uint32_t CLAP_CALL audioPortCount(const clap::Plugin*, bool isInput) { return isInput ? 0 : 1; }

bool CLAP_CALL audioPortInfo(const clap::Plugin*, std::uint32_t index, bool isInput, clap::AudioPortInfo* info) {
    if (isInput || index != 0) return false;
    *info = clap::AudioPortInfo{};
    info->flags = clap::kAudioPortIsMain;
    info->channelCount = 2;
    info->portType = clap::kPortStereo;
    info->inPlacePair = kFixture == Fixture::PairsWithNothing ? 7 : clap::kInvalidId;
    writeBeyond(info);
    return true;
}

std::uint32_t CLAP_CALL notePortCount(const clap::Plugin*, bool isInput) { return isInput ? 1 : 0; }

bool CLAP_CALL notePortInfo(const clap::Plugin*, std::uint32_t index, bool isInput, clap::NotePortInfo* info) {
    if (!isInput || index != 0) return false;
    *info = clap::NotePortInfo{};
    info->supportedDialects = info->preferredDialect = clap::kNoteDialectClap;
    writeBeyond(info);
    return true;
}

std::uint32_t CLAP_CALL paramCount(const clap::Plugin*) { return 1; }

bool CLAP_CALL paramInfo(const clap::Plugin*, std::uint32_t index, clap::ParamInfo* info) {
    *info = clap::ParamInfo{};
    info->id = index;
    std::strcpy(info->name, "Level");
    info->maxValue = 1.0;
    if (kFixture == Fixture::DefaultOutside) info->defaultValue = 2.0;
    writeBeyond(info);
    return true;
}

bool CLAP_CALL paramValue(const clap::Plugin*, clap::Id, double* value) {
    *value = level;
    return true;
}

bool CLAP_CALL valueToText(const clap::Plugin*, clap::Id, double, char*, std::uint32_t) { return false; }
bool CLAP_CALL textToValue(const clap::Plugin*, clap::Id, const char*, double*) { return false; }
void CLAP_CALL paramFlush(const clap::Plugin*, const clap::InputEvents* in, const clap::OutputEvents*) {
    if (kFixture != Fixture::IgnoresFlush) takeValues(in);
}

bool CLAP_CALL stateSave(const clap::Plugin*, const clap::OutputStream* stream) {
    if (kFixture != Fixture::EndlessState) return stream->write(stream, "state", 5) == 5;
    static const std::vector<char> megabyte(1u << 20, 's');
    for (int i = 0; i < 1024; ++i) stream->write(stream, megabyte.data(), megabyte.size());
    return true;
}

bool CLAP_CALL stateLoad(const clap::Plugin*, const clap::InputStream*) { return true; }

const clap::PluginAudioPorts kAudioPorts{audioPortCount, audioPortInfo};
const clap::PluginNotePorts kNotePorts{notePortCount, notePortInfo};
const clap::PluginParams kParams{paramCount, paramInfo, paramValue, valueToText, textToValue, paramFlush};
const clap::PluginState kState{stateSave, stateLoad};

bool CLAP_CALL guiSupported(const clap::Plugin*, const char*, bool isFloating) { return !isFloating; }
bool CLAP_CALL guiPreferred(const clap::Plugin*, const char**, bool*) { return false; }
bool CLAP_CALL guiCreate(const clap::Plugin*, const char*, bool) { return true; }
void CLAP_CALL guiDestroy(const clap::Plugin*) {}
bool CLAP_CALL guiYes(const clap::Plugin*) { return true; }
bool CLAP_CALL guiNo(const clap::Plugin*) { return false; }
bool CLAP_CALL guiScale(const clap::Plugin*, double) { return false; }
bool CLAP_CALL guiSize(const clap::Plugin*, std::uint32_t* width, std::uint32_t* height) {
    *width = *height = 0;
    return true;
}
bool CLAP_CALL guiHints(const clap::Plugin*, clap::GuiResizeHints*) { return false; }
bool CLAP_CALL guiAdjust(const clap::Plugin*, std::uint32_t*, std::uint32_t*) { return false; }
bool CLAP_CALL guiSetSize(const clap::Plugin*, std::uint32_t, std::uint32_t) { return false; }
bool CLAP_CALL guiWindow(const clap::Plugin*, const clap::Window*) { return true; }
void CLAP_CALL guiTitle(const clap::Plugin*, const char*) {}
const clap::PluginGui kGui{guiSupported, guiPreferred, guiCreate, guiDestroy, guiScale, guiSize, guiNo, guiHints,
                           guiAdjust,    guiSetSize,   guiWindow, guiWindow,  guiTitle, guiYes,  guiYes};

const void* CLAP_CALL pluginExtension(const clap::Plugin*, const char* id) {
    if (kFixture == Fixture::GuiOfNoSize && std::strcmp(id, clap::kExtGui) == 0) return &kGui;
    if (std::strcmp(id, clap::kExtAudioPorts) == 0) return &kAudioPorts;
    if (std::strcmp(id, clap::kExtNotePorts) == 0) return &kNotePorts;
    if (std::strcmp(id, clap::kExtParams) == 0) return &kParams;
    if (std::strcmp(id, clap::kExtState) == 0) return &kState;
    return nullptr;
}

void CLAP_CALL onMainThread(const clap::Plugin*) {}

const clap::Plugin kPlugin{&kDescriptors[0], nullptr,          pluginInit,      pluginDestroy,
                           pluginActivate,   pluginDeactivate, startProcessing, stopProcessing,
                           pluginReset,      pluginProcess,    pluginExtension, onMainThread};

std::uint32_t CLAP_CALL pluginCount(const clap::PluginFactory*) { return kFixture == Fixture::TwoPlugins ? 2 : 1; }

const clap::PluginDescriptor* CLAP_CALL pluginDescriptor(const clap::PluginFactory* factory, std::uint32_t index) {
    return index < pluginCount(factory) ? &kDescriptors[index] : nullptr;
}

const clap::Plugin* CLAP_CALL createPlugin(const clap::PluginFactory*, const clap::Host* host, const char* id) {
    std::fprintf(stderr, "fixture: create %s\n", id != nullptr ? id : "(null)");
    activated = false;
    madeBy = host;
    return kMakesPlugin ? &kPlugin : nullptr;
}

const clap::PluginFactory kFactory{pluginCount, pluginDescriptor, createPlugin};

bool CLAP_CALL init(const char*) {
    std::fprintf(stderr, "fixture: init\n");
    if (kFixture == Fixture::HangsInInit)
        for (;;) pause();
    initialised = true;
    return kFixture != Fixture::InitFails;
}

void CLAP_CALL deinit() {
    std::fprintf(stderr, "fixture: deinit\n");
    initialised = false;
}

const void* CLAP_CALL factory(const char* id) {
    std::fprintf(stderr, "fixture: factory %s\n", id);
    return kFixture != Fixture::NoFactory && std::strcmp(id, clap::kPluginFactoryId) == 0 ? &kFactory : nullptr;
}

}  // namespace

CLAP_EXPORT const clap::PluginEntry clap_entry{entryVersion(), init, deinit, factory};
