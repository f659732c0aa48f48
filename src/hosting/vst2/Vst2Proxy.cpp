/*
 * Hosts one VST 2 plug-in for rendering. The constructor opens the library, calls the entry with
 * hostCallback, checks the returned record and opens the effect; the destructor stops it and
 * unregisters it. A process-wide registry maps each record to its proxy, so the static callback
 * can answer with that proxy's host name, time, sample rate and block size. start sizes the host
 * buffers and switches processing on before render is used, and stop switches it off. setPosition
 * fills the VstTimeInfo handed out for audioMasterGetTime.
 */
#include "hosting/vst2/Vst2Proxy.h"

#include <algorithm>
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <map>
#include <mutex>

#include "hosting/HostError.h"
#include "hosting/vst2/HostAnswers.h"

namespace hosting {

using namespace vst2;

namespace {

// The callback carries no context of its own, and a process may host several
// plug-ins (Python renders on threads): each record is looked up. Before its
// entry returns, a plug-in's record is unknown; calls then come from the
// thread making it.
std::mutex registryLock;
std::map<const AEffect*, Vst2Proxy*> registry;
// Set only around the entry call, and per thread, so callbacks made from other threads in that
// time find no proxy.
thread_local Vst2Proxy* starting = nullptr;

Vst2Proxy* pluginOf(const AEffect* effect) {
    const std::lock_guard<std::mutex> guard(registryLock);
    const auto found = registry.find(effect);
    // An unknown record means the proxy being built on this thread, or null when none is.
    return found != registry.end() ? found->second : starting;
}

// A plug-in that asks for idle calls forever still gets to render.
constexpr int kMostIdleCalls = 1000;

std::string printed(const char* format, ...) {
    va_list arguments, again;
    va_start(arguments, format);
    va_copy(again, arguments);
    // The first pass, with no buffer, only measures and uses up the arguments, hence the copy. The
    // size + 1 lets the final terminator land in the string's own terminator slot.
    std::string text(static_cast<std::size_t>(std::vsnprintf(nullptr, 0, format, arguments)), '\0');
    std::vsnprintf(text.data(), text.size() + 1, format, again);
    va_end(again);
    va_end(arguments);
    return text;
}

}  // namespace

VstIntPtr VST_CALL Vst2Proxy::hostCallback(AEffect* effect, VstInt32 opcode, VstInt32, VstIntPtr, void* ptr, float) {
    const Vst2Proxy* current = pluginOf(effect);
    switch (opcode) {
    case audioMasterNeedIdle:
        return 1;
    case audioMasterGetTime:
        // The address stays valid for the proxy's lifetime; 0 tells a plug-in with no known proxy
        // that there is no time.
        return current != nullptr ? reinterpret_cast<VstIntPtr>(&current->time) : 0;
    case audioMasterGetVendorString:
    case audioMasterGetProductString:
        return hostName(ptr, current != nullptr ? current->options.hostName.c_str() : "");
    case audioMasterCanDo:
        return hostCanDo(ptr);
    default:
        // Before any proxy is known, settings are answered with 44100 Hz and 512 frames, the same
        // as the members' defaults.
        return current != nullptr ? settingsAnswer(opcode, current->sampleRate, current->blockSize)
                                  : settingsAnswer(opcode, 44100.0, 512);
    }
}

// loading is declared before library, so the guard is already active while the initializer list
// opens the library and runs its constructors.
Vst2Proxy::Vst2Proxy(const std::string& path, const HostOptions& options)
    : path(path),
      options(options),
      loading(options.guard("plug-in '" + path + "' crashed while loading")),
      library(path) {
    if (!vst2::readableFile(path)) throw HostError("cannot read plug-in '" + path + "'");
    if (!library.isLoaded()) throw HostError("cannot load '" + path + "': " + library.error());
    const PluginEntryProc entry = library.vstEntry();
    if (entry == nullptr) throw HostError("'" + path + "' is not a VST 2 plug-in (no VSTPluginMain or main)");
    // Marks this proxy for callbacks the entry makes before its record exists, then clears it at
    // once.
    starting = this;
    hosted = std::make_unique<HostedPlugin>(entry, hostCallback);
    starting = nullptr;
    AEffect* record = hosted->record();
    if (record == nullptr) {
        hosted.reset();
        throw HostError("'" + path + "' refused to start: its entry returned no effect");
    }
    if (record->magic != kEffectMagic) {
        hosted->abandon();  // never call into a record we do not understand
        hosted.reset();
        throw HostError("'" + path + "' returned something that is not a VST 2 effect");
    }
    // render reads outputs[0], so at least one output is required; the limit of 64 bounds the
    // buffers start allocates.
    if (record->numOutputs < 1 || record->numOutputs > 64 || record->numInputs < 0 || record->numInputs > 64) {
        hosted.reset();
        throw HostError("'" + path + "' has an unusable number of inputs or outputs");
    }
    {
        const std::lock_guard<std::mutex> guard(registryLock);
        // Registered before effOpen, so callbacks made during opening already find this proxy.
        registry[record] = this;
    }
    hosted->dispatch(effOpen);
    preset = std::make_unique<Vst2PresetState>(*hosted);
    // Dropping the guard ends crash reporting as a load failure.
    loading.reset();
}

Vst2Proxy::~Vst2Proxy() {
    // The plug-in is stopped before the instance is freed; the record is read first because reset
    // destroys it.
    if (hosted != nullptr) stop();
    const AEffect* record = hosted != nullptr ? hosted->record() : nullptr;
    hosted.reset();
    const std::lock_guard<std::mutex> guard(registryLock);
    registry.erase(record);
}

std::string Vst2Proxy::describe() {
    const int id = uniqueId();
    std::string text = printed("Effect:     %s\nProduct:    %s\nVendor:     %s\n", effectName().c_str(),
                               product().c_str(), vendor().c_str());
    // The unique ID packs four characters, high byte first: 0x41424344 prints 'ABCD' (1094861636).
    text += printed("Identifier: '%c%c%c%c' (%d), version %d\n", (id >> 24) & 0xFF, (id >> 16) & 0xFF, (id >> 8) & 0xFF,
                    id & 0xFF, id, version());
    text += printed("Inputs:     %d, outputs: %d\n", inputCount(), outputCount());
    text += printed("Parameters: %d\n", parameterCount());
    for (const ParameterInfo& parameter : parameters())
        text +=
            printed("  %3d  %-10s %-8s %.6g%s%s\n", parameter.index, parameter.name.c_str(), parameter.label.c_str(),
                    parameter.value, parameter.display.empty() ? "" : "  ", parameter.display.c_str());
    return text;
}

void Vst2Proxy::start(double sampleRate, int frames) {
    this->sampleRate = sampleRate;
    blockSize = frames;
    // There are at least two outputs, so render always has a pair. For example, 1 output and 2
    // inputs give 4 buffers: indices 0–1 are outputs and 2–3 are inputs.
    const int outputTotal = std::max(2, outputCount());
    buffers.assign(static_cast<std::size_t>(outputTotal + inputCount()),
                   std::vector<float>(static_cast<std::size_t>(frames)));
    outputs.clear();
    inputs.clear();
    for (std::size_t i = 0; i < buffers.size(); ++i)
        (static_cast<int>(i) < outputTotal ? outputs : inputs).push_back(buffers[i].data());
    // The buffers are built first, so a plug-in that starts processing at once finds them sized to
    // frames.
    hosted->switchOn(sampleRate, frames);
    hosted->dispatch(effStartProcess);
    running = true;
}

void Vst2Proxy::stop() {
    if (!running) return;
    hosted->dispatch(effStopProcess);
    // effMainsChanged with value 0 switches the plug-in off, the counterpart of switchOn in start.
    hosted->dispatch(effMainsChanged, 0, 0);
    running = false;
}

void Vst2Proxy::idle() {
    // Stops at the first 0 answer or after kMostIdleCalls calls, whichever comes first.
    for (int call = 0; call < kMostIdleCalls && hosted->dispatch(effIdle) != 0; ++call) {
    }
}

bool Vst2Proxy::isInstrument() const { return (hosted->record()->flags & effFlagsIsSynth) != 0; }

std::string Vst2Proxy::effectName() { return hosted->text(effGetEffectName); }
std::string Vst2Proxy::vendor() { return hosted->text(effGetVendorString); }

// Some plug-ins leave the effect's name empty and name only the product.
std::string Vst2Proxy::name() {
    const std::string effect = effectName();
    return effect.empty() ? product() : effect;
}
std::string Vst2Proxy::product() { return hosted->text(effGetProductString); }

void Vst2Proxy::setPosition(const SongPosition& position) {
    // Reset first, so fields and flags from an earlier position, such as the playing flag, do not
    // linger.
    time = VstTimeInfo{};
    time.samplePos = static_cast<double>(position.frame);
    time.sampleRate = position.sampleRate;
    time.ppqPos = position.quarters;
    time.tempo = position.beatsPerMinute;
    time.barStartPos = position.barStartQuarters;
    time.timeSigNumerator = position.numerator;
    time.timeSigDenominator = position.denominator;
    time.flags = kVstPpqPosValid | kVstTempoValid | kVstBarsValid | kVstTimeSigValid;
    if (position.playing) time.flags |= kVstTransportPlaying;
    if (position.justStarted) time.flags |= kVstTransportChanged;
}

void Vst2Proxy::sendMidi(const std::vector<BlockEvent>& events) {
    std::vector<MidiMessage> messages;
    messages.reserve(events.size());
    for (const BlockEvent& event : events)
        messages.push_back({event.frame, event.status, event.data1, event.data2, event.sysex});
    hosted->sendMidi(messages);
}

StereoBlock Vst2Proxy::render(int frames) {
    // Inputs are silenced before every block. frames must not exceed the block size start
    // allocated.
    for (float* input : inputs) std::fill(input, input + frames, 0.0f);
    hosted->process(inputs.data(), outputs.data(), frames);
    // A single-output plug-in's one channel is returned as both left and right.
    return {outputs[0], outputCount() >= 2 ? outputs[1] : outputs[0]};
}

std::vector<ParameterInfo> Vst2Proxy::parameters() {
    std::vector<ParameterInfo> all;
    for (int i = 0; i < parameterCount(); ++i)
        all.push_back(ParameterInfo{i, hosted->text(effGetParamName, i), hosted->text(effGetParamLabel, i),
                                    hosted->text(effGetParamDisplay, i), hosted->getParameter(i), 0.0f, 1.0f, ""});
    return all;
}

}  // namespace hosting
