/*
 * Loads the plug-in library and drives its instances as a host would. hostCallback answers from
 * one process-wide HostState, as the callback gets no context. Instance::start writes rate, block
 * size and a fresh transport into that state, and process advances its sample position. Each call
 * into the plug-in runs under a floatmode::Guard, and render and MIDI calls are also bracketed by
 * the allocation and blocking watches. After each block, process checks the guard areas, the
 * unchanged inputs and every output sample, and throws the first problem as CheckFailed.
 */
#include "Subject.h"

#include <chrono>
#include <clocale>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <fstream>

#include "AllocationWatch.h"
#include "BlockingWatch.h"
#include "Check.h"
#include "FloatingPointMode.h"
#include "GuardedText.h"
#include "hosting/vst2/HostAnswers.h"

namespace validate {

using namespace vst2;

// A function-local static, made on first use and shared by every instance and by the callback.
HostState& host() {
    static HostState state;
    return state;
}

namespace {

// Handles automate, time, names and canDo itself; every other opcode goes to settingsAnswer with
// the current rate and block size. The time pointer stays valid, as state is static.
VstIntPtr VST_CALL hostCallback(AEffect*, VstInt32 opcode, VstInt32, VstIntPtr, void* ptr, float) {
    HostState& state = host();
    switch (opcode) {
    case audioMasterAutomate:
        ++state.automateCalls;
        return 0;
    case audioMasterGetTime:
        return state.answersTime ? reinterpret_cast<VstIntPtr>(&state.time) : 0;
    case audioMasterGetVendorString:
    case audioMasterGetProductString:
        return hostName(ptr, "quorvel-validate");
    case audioMasterCanDo:
        return hostCanDo(ptr);
    default:
        return settingsAnswer(opcode, state.sampleRate, state.blockSize);
    }
}

// A null locale only queries; the name is copied since later setlocale calls may overwrite the
// returned string.
std::string currentLocale() {
    const char* name = std::setlocale(LC_ALL, nullptr);
    return name != nullptr ? name : "";
}

// What the bits of a sample say, read as integers: a processor that treats
// subnormal numbers as zero (denormals-are-zero) would hide them from a comparison.
template <typename Bits>
const char* oddity(Bits bits, int mantissaBits, int exponentBits) {
    // Float 0x7F800000 has an all-ones exponent and zero mantissa, an infinity. Float 0x00000001
    // has a zero exponent and nonzero mantissa, a subnormal.
    const Bits mantissa = bits & ((Bits(1) << mantissaBits) - 1);
    const Bits exponent = (bits >> mantissaBits) & ((Bits(1) << exponentBits) - 1);
    if (exponent == (Bits(1) << exponentBits) - 1) return mantissa != 0 ? "NaN" : "an infinity";
    if (exponent == 0 && mantissa != 0) return "a subnormal value";
    return nullptr;
}
// memcpy reads the bits without aliasing the float; they are handed back for the failure message.
const char* oddity(float sample, unsigned long long& bits) {
    std::uint32_t word;
    std::memcpy(&word, &sample, sizeof word);
    bits = word;
    return oddity<std::uint32_t>(word, 23, 8);
}
const char* oddity(double sample, unsigned long long& bits) {
    std::uint64_t word;
    std::memcpy(&word, &sample, sizeof word);
    bits = word;
    return oddity<std::uint64_t>(word, 52, 11);
}

}  // namespace

void Subject::load() {
    // Probing the file first gives a plain "cannot read" instead of the loader's error.
    if (!std::ifstream(path, std::ios::binary)) throw CheckFailed("cannot read '" + path + "'");
    // Only the first load records the locales, recognised by localeAfter still being empty.
    const bool first = localeAfter.empty();
    if (first) localeBefore = currentLocale();
    // The timing covers only making PluginLibrary, including its entry lookup.
    const auto started = std::chrono::steady_clock::now();
    library = std::make_unique<PluginLibrary>(path);
    if (!library->isLoaded()) throw CheckFailed("cannot load '" + path + "': " + library->error());
    entryProc = library->vstEntry();
    loadTime = std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();
    if (first) localeAfter = currentLocale();
    if (entryProc == nullptr) throw CheckFailed("exports neither VSTPluginMain nor main");
}

// The entry is cleared first so loaded() turns false before the library goes.
void Subject::unload() {
    entryProc = nullptr;
    library.reset();
}

void* Subject::module() const { return library != nullptr ? library->nativeHandle() : nullptr; }

Instance::Instance(const Subject& subject) {
    require(subject.entry() != nullptr, "the library is not loaded");
    {
        floatmode::Guard guard("the entry");
        // The guard is scoped to just the entry call.
        hosted = std::make_unique<HostedPlugin>(subject.entry(), hostCallback);
    }
    AEffect* effect = hosted->record();
    // With no record there is nothing to abandon, only the hosted plug-in to release.
    if (effect == nullptr) {
        hosted.reset();
        throw CheckFailed("the entry returned no effect");
    }
    if (effect->magic != kEffectMagic) {
        // A record came back but is refused, so abandon is called on it before release.
        hosted->abandon();
        hosted.reset();
        throw CheckFailed("the entry returned a record without the effect magic");
    }
    // 0 to 64 inputs and 1 to 64 outputs are accepted; 2 in and 0 out fails.
    if (effect->numInputs < 0 || effect->numInputs > 64 || effect->numOutputs < 1 || effect->numOutputs > 64) {
        hosted->abandon();
        hosted.reset();
        throw CheckFailed("unusable channel counts: " + std::to_string(effect->numInputs) + " in, " +
                          std::to_string(effect->numOutputs) + " out");
    }
    // As hosts do: the buffers are made for the counts the plug-in gave when it was made.
    inputs = effect->numInputs;
    outputs = effect->numOutputs;
    // effOpen comes only after every check has passed.
    dispatch(effOpen);
}

// close resets hosted, so an instance already closed is not closed twice.
Instance::~Instance() {
    if (hosted != nullptr) close();
}

VstIntPtr Instance::dispatch(VstInt32 opcode, VstInt32 index, VstIntPtr value, void* ptr, float opt) {
    floatmode::Guard guard("dispatcher opcode", opcode);
    return hosted->dispatch(opcode, index, value, ptr, opt);
}

void Instance::setParameter(int index, float value) {
    floatmode::Guard guard("setParameter of parameter", index);
    hosted->setParameter(index, value);
}

float Instance::getParameter(int index) {
    floatmode::Guard guard("getParameter of parameter", index);
    return hosted->getParameter(index);
}

std::string Instance::describeParameter(int index) {
    GuardedText name(kVstMaxParamStrLen);
    dispatch(effGetParamName, index, 0, name.data());
    std::string shown;
    // If GuardedText reports a problem, the name is shown empty; bytes below 0x20 become '?'.
    for (char c : name.problem().empty() ? name.text() : std::string())
        shown += static_cast<unsigned char>(c) < 0x20 ? '?' : c;
    return "parameter " + std::to_string(index) + " (\"" + shown + "\")";
}

// The host state is shared, so starting another instance replaces this one's rate, block size and
// transport. The transport restarts at position 0 with 120 BPM in 4/4.
void Instance::start(double sampleRate, int blockSize) {
    HostState& state = host();
    state.sampleRate = sampleRate;
    state.blockSize = blockSize;
    state.time = VstTimeInfo{};
    state.time.sampleRate = sampleRate;
    state.time.tempo = 120.0;
    state.time.timeSigNumerator = 4;
    state.time.timeSigDenominator = 4;
    // Each call through dispatch, which watches the floating-point mode around it.
    dispatch(effSetSampleRate, 0, 0, nullptr, static_cast<float>(sampleRate));
    dispatch(effSetBlockSize, 0, blockSize);
    dispatch(effMainsChanged, 0, 1);
    dispatch(effStartProcess);
    running = true;
}

// Does nothing unless started, which lets close call it unconditionally.
void Instance::stop() {
    if (!running) return;
    dispatch(effStopProcess);
    dispatch(effMainsChanged, 0, 0);
    running = false;
}

// Switches processing off before effClose.
void Instance::close() {
    stop();
    floatmode::Guard guard("effClose");
    hosted->close();
    hosted.reset();
}

// Turns on only the watches asked for; endWatching turns both off regardless.
void Instance::beginWatching() {
    if (watchingAllocations) allocations::watch(true);
    if (watchingBlocking) blocking::watch(true);
}

void Instance::endWatching() {
    blocking::watch(false);
    allocations::watch(false);
}

void Instance::sendMidi(const std::vector<MidiMessage>& messages) {
    // Preparation happens before the watches start, so only the delivery is counted.
    hosted->prepareMidi(messages);
    floatmode::Guard guard("effProcessEvents");
    const long before = allocations::counted();
    beginWatching();
    hosted->sendPreparedMidi();
    endWatching();
    eventAllocations += allocations::counted() - before;
}

template <typename Sample>
void Instance::fillInputs(GuardedChannels<Sample>& in, std::size_t frames) {
    in.prepare(static_cast<std::size_t>(inputs), frames);
    givenInput.assign(in.channels() * frames, 0.0);
    if (!feeding) return;
    std::uniform_real_distribution<double> level(-0.25, 0.25);
    // Phase step per frame for 440 Hz: at 44100 Hz about 0.0627 radians.
    const double step = 2.0 * 3.141592653589793 * 440.0 / host().sampleRate;
    for (std::size_t i = 0; i < frames; ++i) {
        // A 0.5 tone plus noise within ±0.25 keeps each sample within ±0.75; each channel draws
        // its own noise.
        const double tone = 0.5 * std::sin(tonePhase);
        // fmod keeps the phase within one cycle so it does not grow over a long run.
        tonePhase = std::fmod(tonePhase + step, 2.0 * 3.141592653589793);
        for (std::size_t c = 0; c < in.channels(); ++c) in.channel(c)[i] = static_cast<Sample>(tone + level(noise));
    }
    // The copy is taken after conversion to Sample, so the later exact comparison sees the very
    // values the buffer held.
    for (std::size_t c = 0; c < in.channels(); ++c)
        std::copy(in.channel(c), in.channel(c) + frames, givenInput.begin() + static_cast<std::ptrdiff_t>(c * frames));
}

template <typename Sample, typename Process>
void Instance::process(GuardedChannels<Sample>& in, GuardedChannels<Sample>& out, Process call, int frames,
                       const std::string& where) {
    const std::size_t size = static_cast<std::size_t>(frames);
    fillInputs(in, size);
    out.prepare(static_cast<std::size_t>(outputs), size);
    {
        floatmode::Guard guard(sizeof(Sample) == sizeof(float) ? "processReplacing" : "processDoubleReplacing");
        const long before = allocations::counted();
        beginWatching();
        call(record(), in.pointers(), out.pointers(), frames);
        endWatching();
        renderAllocations += allocations::counted() - before;
    }
    // Advanced after the call, so the plug-in saw the block's starting position during it.
    host().time.samplePos += frames;
    const std::string block = " of block " + std::to_string(blocks) + (where.empty() ? "" : " ") + where;
    // Output damage is reported before input damage.
    const std::string outside = out.damage("output") + in.damage("input");
    require(outside.empty(), outside + block);
    // Exact equality holds because givenInput stored the same Sample values.
    for (std::size_t c = 0; c < in.channels(); ++c)
        for (std::size_t i = 0; i < size; ++i)
            require(static_cast<double>(in.channel(c)[i]) == givenInput[c * size + i],
                    "changed input " + std::to_string(c) + " at frame " + std::to_string(i) + block);
    for (std::size_t c = 0; c < out.channels(); ++c) {
        for (std::size_t i = 0; i < size; ++i) {
            const Sample sample = out.channel(c)[i];
            unsigned long long bits = 0;
            // The first odd sample throws, so one block reports at most one.
            if (const char* what = oddity(sample, bits)) {
                char value[64];
                // The width is twice the sample's byte size: 8 hex digits for float, 16 for
                // double.
                std::snprintf(value, sizeof value, " (%g, bits 0x%0*llX)", static_cast<double>(sample),
                              static_cast<int>(2 * sizeof(Sample)), bits);
                throw CheckFailed(std::string(what) + value + " in output " + std::to_string(c) + " at frame " +
                                  std::to_string(i) + block);
            }
            // Accumulates across blocks; samples that failed never reach here.
            loudest = std::fmax(loudest, std::fabs(static_cast<double>(sample)));
        }
    }
    // blocks numbers this instance's blocks in messages; blocksRendered counts blocks from every
    // instance.
    ++blocks;
    ++host().blocksRendered;
}

void Instance::render(int frames, const std::string& where) {
    process(floatIn, floatOut, record()->processReplacing, frames, where);
}

// Calls the record's processDoubleReplacing pointer, whose presence hasDoubleReplacing reports.
void Instance::renderDouble(int frames, const std::string& where) {
    process(doubleIn, doubleOut, record()->processDoubleReplacing, frames, where);
}

}  // namespace validate
