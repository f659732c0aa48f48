#include "Subject.h"

#include <cmath>
#include <cstring>
#include <fstream>

#include "AllocationWatch.h"
#include "Check.h"
#include "vst2/HostAnswers.h"

namespace validate {

using namespace vst2;

HostState& host() {
    static HostState state;
    return state;
}

namespace {

VstIntPtr VST_CALL hostCallback(AEffect*, VstInt32 opcode, VstInt32, VstIntPtr, void* ptr, float) {
    HostState& state = host();
    switch (opcode) {
    case audioMasterAutomate:
        ++state.automateCalls;
        return 0;
    case audioMasterVersion:
        return kVstVersion;
    case audioMasterGetSampleRate:
        return static_cast<VstIntPtr>(state.sampleRate);
    case audioMasterGetBlockSize:
        return state.blockSize;
    case audioMasterGetTime:
        return reinterpret_cast<VstIntPtr>(&state.time);
    case audioMasterGetVendorString:
    case audioMasterGetProductString:
        return hostName(ptr, "quorvel-validate");
    case audioMasterCanDo:
        return hostCanDo(ptr);
    default:
        return 0;
    }
}

}  // namespace

void Subject::load() {
    if (!std::ifstream(path, std::ios::binary)) throw CheckFailed("cannot read '" + path + "'");
    library = std::make_unique<PluginLibrary>(path);
    if (!library->isLoaded()) throw CheckFailed("cannot load '" + path + "': " + library->error());
    entryProc = library->vstEntry();
    if (entryProc == nullptr) throw CheckFailed("exports neither VSTPluginMain nor main");
}

void* Subject::module() const { return library != nullptr ? library->nativeHandle() : nullptr; }

Instance::Instance(const Subject& subject) {
    require(subject.entry() != nullptr, "the library is not loaded");
    hosted = std::make_unique<HostedPlugin>(subject.entry(), hostCallback);
    AEffect* effect = hosted->record();
    if (effect == nullptr) {
        hosted.reset();
        throw CheckFailed("the entry returned no effect");
    }
    if (effect->magic != kEffectMagic) {
        hosted->abandon();
        hosted.reset();
        throw CheckFailed("the entry returned a record without the effect magic");
    }
    if (effect->numInputs < 0 || effect->numInputs > 64 || effect->numOutputs < 1 || effect->numOutputs > 64) {
        hosted->abandon();
        hosted.reset();
        throw CheckFailed("unusable channel counts: " + std::to_string(effect->numInputs) + " in, " +
                          std::to_string(effect->numOutputs) + " out");
    }
    inputs.assign(effect->numInputs, {});
    outputs.assign(effect->numOutputs, {});
    dispatch(effOpen);
}

Instance::~Instance() {
    if (hosted != nullptr) close();
}

void Instance::start(double sampleRate, int blockSize) {
    HostState& state = host();
    state.sampleRate = sampleRate;
    state.blockSize = blockSize;
    state.time = VstTimeInfo{};
    state.time.sampleRate = sampleRate;
    state.time.tempo = 120.0;
    state.time.timeSigNumerator = 4;
    state.time.timeSigDenominator = 4;
    dispatch(effSetSampleRate, 0, 0, nullptr, static_cast<float>(sampleRate));
    dispatch(effSetBlockSize, 0, blockSize);
    dispatch(effMainsChanged, 0, 1);
    dispatch(effStartProcess);
    running = true;
}

void Instance::stop() {
    if (!running) return;
    dispatch(effStopProcess);
    dispatch(effMainsChanged, 0, 0);
    running = false;
}

void Instance::close() {
    stop();
    hosted->close();
    hosted.reset();
}

void Instance::sendMidi(const std::vector<MidiMessage>& messages) {
    hosted->prepareMidi(messages);
    const long before = allocations::counted();
    if (watching) allocations::watch(true);
    hosted->sendPreparedMidi();
    allocations::watch(false);
    eventAllocations += allocations::counted() - before;
}

void Instance::render(int frames, const char* where) {
    const std::size_t size = static_cast<std::size_t>(frames);
    inputPointers.clear();
    outputPointers.clear();
    for (std::vector<float>& channel : inputs) {
        channel.assign(size, 0.0f);
        inputPointers.push_back(channel.data());
    }
    for (std::vector<float>& channel : outputs) {
        channel.assign(size, 0.0f);
        outputPointers.push_back(channel.data());
    }
    const long before = allocations::counted();
    if (watching) allocations::watch(true);
    record()->processReplacing(record(), inputPointers.data(), outputPointers.data(), frames);
    allocations::watch(false);
    renderAllocations += allocations::counted() - before;
    host().time.samplePos += frames;
    for (std::size_t c = 0; c < outputs.size(); ++c) {
        for (std::size_t i = 0; i < size; ++i) {
            const float sample = outputs[c][i];
            const int kind = std::fpclassify(sample);
            if (kind == FP_NORMAL || kind == FP_ZERO) {
                loudest = std::fmax(loudest, std::fabs(sample));
                continue;
            }
            const char* what = kind == FP_NAN ? "NaN" : kind == FP_INFINITE ? "an infinity" : "a subnormal value";
            throw CheckFailed(std::string(what) + " in output " + std::to_string(c) + " at frame " +
                              std::to_string(i) + " of block " + std::to_string(blocks) + (*where ? " " : "") +
                              where);
        }
    }
    ++blocks;
    ++host().blocksRendered;
}

}  // namespace validate
