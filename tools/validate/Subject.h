// The plug-in under test: its library, loaded once per worker, and instances
// made through its entry with the validator's host callback, driven only
// through the AEffect record. Every call into the plug-in is guarded: the
// floating-point mode it leaves changed is noted and given back.
#pragma once

#include <atomic>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "GuardedChannels.h"
#include "hosting/vst2/HostedPlugin.h"
#include "hosting/vst2/PluginLibrary.h"

namespace validate {

class Subject {
public:
    explicit Subject(std::string path, std::string pluginId = "") : path(std::move(path)), id(std::move(pluginId)) {}

    // Loads the library and finds the entry; throws CheckFailed.
    void load();
    // Lets the library go; no instance may be left.
    void unload();
    bool loaded() const { return entryProc != nullptr; }
    const std::string& file() const { return path; }
    // Which plug-in of a CLAP file; empty for the only one.
    const std::string& pluginId() const { return id; }
    vst2::PluginEntryProc entry() const { return entryProc; }
    // The module's handle, for watching what it imports.
    void* module() const;
    // How long the last load took.
    double loadSeconds() const { return loadTime; }
    // The process's locale before and after the first load, as setlocale names it.
    const std::string& localeBeforeLoad() const { return localeBefore; }
    const std::string& localeAfterLoad() const { return localeAfter; }

private:
    std::string path, id;
    std::unique_ptr<vst2::PluginLibrary> library;
    vst2::PluginEntryProc entryProc = nullptr;
    double loadTime = 0.0;
    std::string localeBefore, localeAfter;
};

// What the host answers, shared by every instance: the callback carries no context.
struct HostState {
    double sampleRate = 44100.0;
    int blockSize = 512;
    vst2::VstTimeInfo time{};
    bool answersTime = true;  // else audioMasterGetTime answers 0, as hosts without a transport do
    int automateCalls = 0;
    std::atomic<long> blocksRendered{0};  // by every instance, for the run's figures
};
HostState& host();

class Instance {
public:
    // Made and opened; throws CheckFailed when the entry refuses or answers nonsense.
    explicit Instance(const Subject& subject);
    ~Instance();
    Instance(const Instance&) = delete;
    Instance& operator=(const Instance&) = delete;

    vst2::AEffect* record() const { return hosted->record(); }
    vst2::VstIntPtr dispatch(vst2::VstInt32 opcode, vst2::VstInt32 index = 0, vst2::VstIntPtr value = 0,
                             void* ptr = nullptr, float opt = 0.0f);
    int parameterCount() const { return record()->numParams; }
    int programCount() const { return record()->numPrograms; }
    int inputCount() const { return inputs; }
    int outputCount() const { return outputs; }
    bool isSynth() const { return (record()->flags & vst2::effFlagsIsSynth) != 0; }
    bool hasChunks() const { return (record()->flags & vst2::effFlagsProgramChunks) != 0; }
    bool hasEditor() const { return (record()->flags & vst2::effFlagsHasEditor) != 0; }
    bool hasDoubleReplacing() const {
        return (record()->flags & vst2::effFlagsCanDoubleReplacing) != 0 && record()->processDoubleReplacing != nullptr;
    }

    // Rate and block size announced, then switched on.
    void start(double sampleRate, int blockSize);
    void stop();
    void close();

    void setParameter(int index, float value);
    float getParameter(int index);
    // 'parameter 3 ("Cutoff")', for a failure to name it.
    std::string describeParameter(int index);
    void sendMidi(const std::vector<vst2::MidiMessage>& messages);

    // Counts what the plug-in allocates inside processReplacing and
    // effProcessEvents from now on; see AllocationWatch.
    void watchAllocations() { watchingAllocations = true; }
    long allocationsInRender() const { return renderAllocations; }
    long allocationsInEvents() const { return eventAllocations; }
    // Notes the calls that may block made inside the same two; see BlockingWatch.
    void watchBlockingCalls() { watchingBlocking = true; }

    // From now on the inputs carry noise and a tone instead of silence, the
    // same from every instance that starts to feed it.
    void feedSignal() {
        feeding = true;
        noise.seed(1);
        tonePhase = 0.0;
    }

    // One block through processReplacing (or processDoubleReplacing); frames
    // may exceed the announced block size. The output is scanned: a NaN,
    // infinity or subnormal fails the check, naming where, and so does a
    // write outside the block or into an input.
    void render(int frames, const std::string& where = "");
    void renderDouble(int frames, const std::string& where = "");
    // The last block's output of each kind.
    const GuardedChannels<float>& output() const { return floatOut; }
    const GuardedChannels<double>& doubleOutput() const { return doubleOut; }
    // Largest magnitude seen since start.
    double peak() const { return loudest; }

private:
    std::unique_ptr<vst2::HostedPlugin> hosted;
    int inputs = 0, outputs = 0;
    GuardedChannels<float> floatIn, floatOut;
    GuardedChannels<double> doubleIn, doubleOut;
    std::vector<double> givenInput;  // what the inputs held before the call, channel after channel
    bool running = false;
    bool watchingAllocations = false, watchingBlocking = false, feeding = false;
    long renderAllocations = 0, eventAllocations = 0;
    double loudest = 0.0;
    int blocks = 0;
    std::minstd_rand noise{1};
    double tonePhase = 0.0;

    template <typename Sample, typename Process>
    void process(GuardedChannels<Sample>& in, GuardedChannels<Sample>& out, Process call, int frames,
                 const std::string& where);
    template <typename Sample>
    void fillInputs(GuardedChannels<Sample>& in, std::size_t frames);
    void beginWatching();
    void endWatching();
};

}  // namespace validate
