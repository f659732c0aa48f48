/*
 * Builds the function tables a CLAP host calls and the plug-in record that ties them to one
 * ClapPlugin instance. Each entry that needs the instance recovers it from the record through
 * ClapPlugin::of, refuses null out-pointers itself, and forwards the call. Entries that need no
 * instance answer from fixed facts: one stereo output, one note input, no latency and a single
 * editor size. pluginExtension hands out the tables by id, and pluginRecord fills the record with
 * the life-cycle entries. The tables are namespace-scope constants shared by every instance, so
 * their addresses stay valid while the library is loaded.
 */
#include "formats/clap/ClapTables.h"

#include <cstring>
#include <exception>

#include "formats/clap/ClapPlugin.h"

namespace quorvel::clapformat {

namespace {

// Reads the instance back from the record's pluginData, which pluginRecord sets to the ClapPlugin
// it is given.
ClapPlugin& self(const clap::Plugin* plugin) { return ClapPlugin::of(plugin); }

// Exceptions (memory running out while a window is made) end as a refusal.
template <typename Call>
bool refusingOnThrow(Call&& call) {
    // Only exceptions derived from std::exception become false; when nothing is thrown, the call's
    // own result is returned unchanged.
    try {
        return call();
    } catch (const std::exception&) {
        return false;
    }
}

// No audio inputs and exactly one output port.
std::uint32_t CLAP_CALL audioPortCount(const clap::Plugin*, bool isInput) { return isInput ? 0 : 1; }

bool CLAP_CALL audioPortInfo(const clap::Plugin*, std::uint32_t index, bool isInput, clap::AudioPortInfo* info) {
    // Only output index 0 exists; an input query, any other index or a null info pointer fails
    // before anything is written.
    if (isInput || index != 0 || info == nullptr) return false;
    *info = clap::AudioPortInfo{};
    info->id = 0;
    std::strcpy(info->name, "Output");
    info->flags = clap::kAudioPortIsMain;
    info->channelCount = 2;
    info->portType = clap::kPortStereo;
    // With no input there is no port to share a buffer with.
    info->inPlacePair = clap::kInvalidId;
    return true;
}

// The mirror of the audio ports: one note input and no note outputs.
std::uint32_t CLAP_CALL notePortCount(const clap::Plugin*, bool isInput) { return isInput ? 1 : 0; }

bool CLAP_CALL notePortInfo(const clap::Plugin*, std::uint32_t index, bool isInput, clap::NotePortInfo* info) {
    if (!isInput || index != 0 || info == nullptr) return false;
    *info = clap::NotePortInfo{};
    info->id = 0;
    // Both CLAP note events and raw MIDI are accepted, with CLAP events preferred.
    info->supportedDialects = clap::kNoteDialectClap | clap::kNoteDialectMidi;
    info->preferredDialect = clap::kNoteDialectClap;
    std::strcpy(info->name, "Notes");
    return true;
}

std::uint32_t CLAP_CALL paramCount(const clap::Plugin* plugin) { return self(plugin).parameterCount(); }

bool CLAP_CALL paramInfo(const clap::Plugin* plugin, std::uint32_t index, clap::ParamInfo* info) {
    // The null check comes first, so parameterInfo never receives a null reference.
    return info != nullptr && self(plugin).parameterInfo(index, *info);
}

bool CLAP_CALL paramValue(const clap::Plugin* plugin, clap::Id id, double* value) {
    return value != nullptr && self(plugin).parameterValue(id, *value);
}

bool CLAP_CALL paramValueToText(const clap::Plugin* plugin, clap::Id id, double value, char* buffer,
                                std::uint32_t capacity) {
    return self(plugin).valueToText(id, value, buffer, capacity);
}

bool CLAP_CALL paramTextToValue(const clap::Plugin* plugin, clap::Id id, const char* text, double* value) {
    return value != nullptr && self(plugin).textToValue(id, text, *value);
}

// The event lists are passed on exactly as the host gave them.
void CLAP_CALL paramFlush(const clap::Plugin* plugin, const clap::InputEvents* in, const clap::OutputEvents* out) {
    self(plugin).flush(in, out);
}

bool CLAP_CALL stateSave(const clap::Plugin* plugin, const clap::OutputStream* stream) {
    return stream != nullptr && self(plugin).save(*stream);
}

bool CLAP_CALL stateLoad(const clap::Plugin* plugin, const clap::InputStream* stream) {
    return stream != nullptr && self(plugin).load(*stream);
}

// No latency is reported for any sample rate.
std::uint32_t CLAP_CALL latency(const clap::Plugin*) { return 0; }

bool CLAP_CALL hardRealtime(const clap::Plugin*) { return false; }
// Offline and real time sound the same.
bool CLAP_CALL setRenderMode(const clap::Plugin*, clap::RenderMode mode) {
    // Both modes are accepted and nothing is stored; any other mode value is refused.
    return mode == clap::kRenderRealtime || mode == clap::kRenderOffline;
}

bool CLAP_CALL voiceInfo(const clap::Plugin* plugin, clap::VoiceInfo* info) {
    if (info == nullptr) return false;
    // The product's polyphony serves as both the voice count and the capacity, with no flags set.
    const std::uint32_t voices = self(plugin).voiceCount();
    *info = clap::VoiceInfo{voices, voices, 0};
    return true;
}

bool CLAP_CALL guiApiSupported(const clap::Plugin*, const char* api, bool floating) {
    // Only an embedded window of the one API named by windowApi is supported; floating windows
    // never are.
    return !floating && api != nullptr && std::strcmp(api, ClapPlugin::windowApi()) == 0;
}

bool CLAP_CALL guiPreferredApi(const clap::Plugin*, const char** api, bool* floating) {
    if (api == nullptr || floating == nullptr) return false;
    *api = ClapPlugin::windowApi();
    *floating = false;
    return true;
}

bool CLAP_CALL guiCreate(const clap::Plugin* plugin, const char* api, bool floating) {
    return self(plugin).guiCreate(api, floating);
}

void CLAP_CALL guiDestroy(const clap::Plugin* plugin) { self(plugin).guiDestroy(); }

// Scaling is refused because the editor has a fixed pixel size.
bool CLAP_CALL guiSetScale(const clap::Plugin*, double) { return false; }

bool CLAP_CALL guiSize(const clap::Plugin*, std::uint32_t* width, std::uint32_t* height) {
    if (width == nullptr || height == nullptr) return false;
    *width = SynthEditor::kWidth;
    *height = SynthEditor::kHeight;
    return true;
}

bool CLAP_CALL guiCanResize(const clap::Plugin*) { return false; }

bool CLAP_CALL guiResizeHints(const clap::Plugin*, clap::GuiResizeHints*) { return false; }

// Only the one size fits.
bool CLAP_CALL guiAdjustSize(const clap::Plugin* plugin, std::uint32_t* width, std::uint32_t* height) {
    // Whatever size the host proposes, for example 640 x 520, it gets the fixed 320 x 260 back.
    return guiSize(plugin, width, height);
}

bool CLAP_CALL guiSetSize(const clap::Plugin*, std::uint32_t width, std::uint32_t height) {
    // Succeeds only for the exact fixed size, so a host cannot request any other size.
    return width == SynthEditor::kWidth && height == SynthEditor::kHeight;
}

bool CLAP_CALL guiSetParent(const clap::Plugin* plugin, const clap::Window* window) {
    // A null window is refused; an exception thrown while the window is made becomes a refusal
    // instead of reaching the host.
    return window != nullptr && refusingOnThrow([&] { return self(plugin).guiSetParent(*window); });
}

// Transient parenting is refused and title suggestions are ignored, since only embedded windows
// are offered.
bool CLAP_CALL guiSetTransient(const clap::Plugin*, const clap::Window*) { return false; }

void CLAP_CALL guiSuggestTitle(const clap::Plugin*, const char*) {}

bool CLAP_CALL guiShow(const clap::Plugin* plugin) {
    return refusingOnThrow([&] { return self(plugin).guiShow(); });
}

// Unlike guiShow, hiding is not wrapped in refusingOnThrow.
bool CLAP_CALL guiHide(const clap::Plugin* plugin) { return self(plugin).guiHide(); }

// The timer id is not checked: any timer the host fires runs the editor's idle.
void CLAP_CALL onTimer(const clap::Plugin* plugin, clap::Id) { self(plugin).guiIdle(); }

#if !defined(_WIN32)
// The descriptor and its flags are ignored; any readiness simply runs the editor's idle.
void CLAP_CALL onDescriptor(const clap::Plugin* plugin, int, std::uint32_t) { self(plugin).guiIdle(); }
#endif

const clap::PluginAudioPorts kAudioPorts{audioPortCount, audioPortInfo};
const clap::PluginNotePorts kNotePorts{notePortCount, notePortInfo};
// Positional initialisation: each table lists its functions in the order of the struct's fields.
const clap::PluginParams kParams{paramCount, paramInfo, paramValue, paramValueToText, paramTextToValue, paramFlush};
const clap::PluginState kState{stateSave, stateLoad};
const clap::PluginLatency kLatency{latency};
const clap::PluginRender kRender{hardRealtime, setRenderMode};
const clap::PluginVoiceInfo kVoiceInfo{voiceInfo};
// Every function of the table is needed here, also those a fixed size leaves without work.
const clap::PluginGui kGui{guiApiSupported, guiPreferredApi, guiCreate,       guiDestroy,    guiSetScale,
                           guiSize,         guiCanResize,    guiResizeHints,  guiAdjustSize, guiSetSize,
                           guiSetParent,    guiSetTransient, guiSuggestTitle, guiShow,       guiHide};
const clap::PluginTimerSupport kTimerSupport{onTimer};
#if !defined(_WIN32)
const clap::PluginPosixFdSupport kPosixFdSupport{onDescriptor};
#endif

bool CLAP_CALL pluginInit(const clap::Plugin* plugin) { return self(plugin).init(); }

// The record lives inside the instance, so after this deletion the record pointer the host holds
// is gone too.
void CLAP_CALL pluginDestroy(const clap::Plugin* plugin) { delete &self(plugin); }

bool CLAP_CALL pluginActivate(const clap::Plugin* plugin, double rate, std::uint32_t minFrames,
                              std::uint32_t maxFrames) {
    return self(plugin).activate(rate, minFrames, maxFrames);
}

void CLAP_CALL pluginDeactivate(const clap::Plugin* plugin) { self(plugin).deactivate(); }

bool CLAP_CALL pluginStartProcessing(const clap::Plugin* plugin) { return self(plugin).startProcessing(); }

void CLAP_CALL pluginStopProcessing(const clap::Plugin* plugin) { self(plugin).stopProcessing(); }

void CLAP_CALL pluginReset(const clap::Plugin* plugin) { self(plugin).reset(); }

clap::ProcessStatus CLAP_CALL pluginProcess(const clap::Plugin* plugin, const clap::Process* process) {
    // A null process gives an error status without reaching the instance.
    return process != nullptr ? self(plugin).process(*process) : clap::kProcessError;
}

const void* CLAP_CALL pluginExtension(const clap::Plugin*, const char* id) {
    if (id == nullptr) return nullptr;
    // A linear search over ten ids, or nine on Windows, where the descriptor table is not offered.
    const struct {
        const char* id;
        const void* table;
    } kExtensions[] = {
        {clap::kExtAudioPorts, &kAudioPorts},
        {clap::kExtNotePorts, &kNotePorts},
        {clap::kExtParams, &kParams},
        {clap::kExtState, &kState},
        {clap::kExtLatency, &kLatency},
        {clap::kExtRender, &kRender},
        {clap::kExtVoiceInfo, &kVoiceInfo},
        {clap::kExtGui, &kGui},
        {clap::kExtTimerSupport, &kTimerSupport},
#if !defined(_WIN32)
        {clap::kExtPosixFdSupport, &kPosixFdSupport},
#endif
    };
    for (const auto& extension : kExtensions)
        if (std::strcmp(id, extension.id) == 0) return extension.table;
    return nullptr;
}

// The plug-in never asks for a main-thread callback, so this entry has nothing to do.
void CLAP_CALL pluginOnMainThread(const clap::Plugin*) {}

}  // namespace

// The instance becomes pluginData, which self reads back; the functions follow clap::Plugin's
// field order.
clap::Plugin pluginRecord(const clap::PluginDescriptor* descriptor, ClapPlugin* instance) {
    return clap::Plugin{descriptor,
                        instance,
                        pluginInit,
                        pluginDestroy,
                        pluginActivate,
                        pluginDeactivate,
                        pluginStartProcessing,
                        pluginStopProcessing,
                        pluginReset,
                        pluginProcess,
                        pluginExtension,
                        pluginOnMainThread};
}

}  // namespace quorvel::clapformat
