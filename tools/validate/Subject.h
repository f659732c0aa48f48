// The plug-in under test: its library, loaded once per worker, and instances
// made through its entry with the validator's host callback, driven only
// through the AEffect record.
#pragma once

#include <atomic>
#include <memory>
#include <string>
#include <vector>

#include "vst2/HostedPlugin.h"
#include "vst2/PluginLibrary.h"

namespace validate {

class Subject {
public:
    explicit Subject(std::string path) : path(std::move(path)) {}

    // Loads the library and finds the entry; throws CheckFailed.
    void load();
    const std::string& file() const { return path; }
    vst2::PluginEntryProc entry() const { return entryProc; }
    // The module's handle, for watching what it imports.
    void* module() const;

private:
    std::string path;
    std::unique_ptr<vst2::PluginLibrary> library;
    vst2::PluginEntryProc entryProc = nullptr;
};

// What the host answers, shared by every instance: the callback carries no context.
struct HostState {
    double sampleRate = 44100.0;
    int blockSize = 512;
    vst2::VstTimeInfo time{};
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
                             void* ptr = nullptr, float opt = 0.0f) {
        return hosted->dispatch(opcode, index, value, ptr, opt);
    }
    int parameterCount() const { return record()->numParams; }
    int programCount() const { return record()->numPrograms; }
    bool isSynth() const { return (record()->flags & vst2::effFlagsIsSynth) != 0; }
    bool hasChunks() const { return (record()->flags & vst2::effFlagsProgramChunks) != 0; }
    bool hasEditor() const { return (record()->flags & vst2::effFlagsHasEditor) != 0; }

    // Rate and block size announced, then switched on.
    void start(double sampleRate, int blockSize);
    void stop();
    void close();

    void setParameter(int index, float value) { hosted->setParameter(index, value); }
    float getParameter(int index) const { return hosted->getParameter(index); }
    void sendMidi(const std::vector<vst2::MidiMessage>& messages);

    // Counts what the plug-in allocates inside processReplacing and
    // effProcessEvents from now on; see AllocationWatch.
    void watchAllocations() { watching = true; }
    long allocationsInRender() const { return renderAllocations; }
    long allocationsInEvents() const { return eventAllocations; }

    // One block through processReplacing, inputs silent; frames may exceed the
    // announced block size. The output is scanned: a NaN, infinity or
    // subnormal fails the check, naming where.
    void render(int frames, const char* where = "");
    // The last block's output, channel by channel.
    const std::vector<std::vector<float>>& output() const { return outputs; }
    // Largest magnitude seen since start.
    float peak() const { return loudest; }

private:
    std::unique_ptr<vst2::HostedPlugin> hosted;
    std::vector<std::vector<float>> inputs, outputs;
    std::vector<float*> inputPointers, outputPointers;
    bool running = false;
    bool watching = false;
    long renderAllocations = 0, eventAllocations = 0;
    float loudest = 0.0f;
    int blocks = 0;
};

}  // namespace validate
