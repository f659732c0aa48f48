// An instrument that plays back what the host told it instead of sound, so a
// test can read from the rendered file the time information, events, idle
// calls and parameter value each processReplacing call received.
//
// Every call writes, as float sample values that hold small whole numbers
// exactly, a record at the start of its block:
//   left:  frames of the call; samplePos, ppqPos, tempo, barStartPos as four
//          16-bit words each (low word first); time signature numerator and
//          denominator; flags; effIdle calls so far; parameter 0 ("Level");
//          processReplacing calls before this one.
//   right: number of events, then per event its type and delta frame, then
//          three MIDI bytes, or a sysex dump's length and bytes.
//
// Its state, "Level", is also a chunk, which it takes and answers 0 to, as
// several plug-ins do.
#include <cstdint>
#include <cstring>
#include <vector>

#include "formats/vst2/ExtendedEffectBase.h"
#include "formats/vst2/PluginEntry.h"

namespace {

class Record {
public:
    Record(float* samples, vst2::VstInt32 frames) : samples(samples), frames(frames) {}
    void add(double value) {
        if (at < frames) samples[at++] = static_cast<float>(value);
    }
    void addWords(double value) {
        std::uint64_t bits;
        std::memcpy(&bits, &value, sizeof bits);
        for (int shift = 0; shift < 64; shift += 16) add(static_cast<double>((bits >> shift) & 0xFFFF));
    }

private:
    float* samples;
    vst2::VstInt32 frames;
    vst2::VstInt32 at = 0;
};

class TransportProbe : public quorvel::ExtendedEffectBase {
public:
    explicit TransportProbe(vst2::audioMasterCallback hostCallback) : ExtendedEffectBase(hostCallback, 1, 1) {
        setNumInputs(0);
        setFlagIsSynth(true);
        setFlagProgramChunks(true);
    }

    vst2::VstIntPtr dispatcher(vst2::VstInt32 opcode, vst2::VstInt32 index, vst2::VstIntPtr value, void* ptr,
                               float opt) override {
        if (opcode == vst2::effIdle) {
            ++idleCalls;
            return 0;
        }
        return ExtendedEffectBase::dispatcher(opcode, index, value, ptr, opt);
    }
    void getParamName(vst2::VstInt32, char* text) override { std::strcpy(text, "Level"); }
    void setParameter(vst2::VstInt32, float value) override { level = value; }
    float getParameter(vst2::VstInt32) override { return level; }
    vst2::VstInt32 getChunk(void** data, bool) override {
        *data = &level;
        return sizeof level;
    }
    vst2::VstInt32 setChunk(void* data, vst2::VstInt32 byteSize, bool) override {
        if (byteSize == sizeof level) std::memcpy(&level, data, sizeof level);
        return 0;
    }

    vst2::VstInt32 processEvents(vst2::VstEvents* list) override {
        for (vst2::VstInt32 i = 0; i < list->numEvents; ++i) {
            const vst2::VstEvent* event = list->events[i];
            events.push_back(event->type);
            events.push_back(event->deltaFrames);
            if (event->type == vst2::kVstSysExType) {
                const auto* sysex = reinterpret_cast<const vst2::VstMidiSysexEvent*>(event);
                events.push_back(sysex->dumpBytes);
                for (vst2::VstInt32 b = 0; b < sysex->dumpBytes; ++b)
                    events.push_back(static_cast<unsigned char>(sysex->sysexDump[b]));
            } else {
                const auto* midi = reinterpret_cast<const vst2::VstMidiEvent*>(event);
                for (int b = 0; b < 3; ++b) events.push_back(static_cast<unsigned char>(midi->midiData[b]));
            }
            ++eventCount;
        }
        return 1;
    }

    void processReplacing(float** /*inputs*/, float** outputs, vst2::VstInt32 frames) override {
        for (vst2::VstInt32 i = 0; i < frames; ++i) outputs[0][i] = outputs[1][i] = 0.0f;
        const vst2::VstTimeInfo* time = hostGetTime(0);
        Record left(outputs[0], frames);
        left.add(frames);
        if (time != nullptr) {
            for (double value : {time->samplePos, time->ppqPos, time->tempo, time->barStartPos}) left.addWords(value);
            for (vst2::VstInt32 value : {time->timeSigNumerator, time->timeSigDenominator, time->flags})
                left.add(value);
        }
        left.add(idleCalls);
        left.add(level);
        left.add(calls++);
        Record right(outputs[1], frames);
        right.add(eventCount);
        for (int value : events) right.add(value);
        events.clear();
        eventCount = 0;
    }

private:
    float level = 0.5f;
    int idleCalls = 0;
    int calls = 0;
    int eventCount = 0;
    std::vector<int> events;
};

}  // namespace

namespace quorvel {

EffectBase* createInstance(vst2::audioMasterCallback hostCallback) { return new TransportProbe(hostCallback); }

}  // namespace quorvel
