// An instrument with one fault a validator must name, chosen when it is
// built (BROKEN_FAULT): each fault is described where it is declared.
#include <xmmintrin.h>

#include <chrono>
#include <clocale>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <mutex>
#include <thread>

#include "formats/vst2/ExtendedEffectBase.h"
#include "formats/vst2/PluginEntry.h"

namespace {

using vst2::VstInt32;

enum class Fault {
    WritesNan,            // NaN in every sounding sample
    NullVoice,            // a note-off for a key not playing follows a null pointer
    LongName,             // parameter names past the standard's 8 characters
    OverrunsName,         // a parameter name past any buffer a host gives
    Allocates,            // allocates in every processReplacing
    LosesState,           // a chunk given back restores one parameter of two
    SubnormalUnderDaz,    // subnormal output, with denormals-are-zero left set to hide it
    LeavesFlushToZero,    // sets flush-to-zero when told the sample rate
    WritesPastBlock,      // writes four samples past the block in output 0
    WritesInput,          // an effect that halves its input 0 in place
    NeedsTimeInfo,        // follows the host's time information without asking whether there is any
    ChunkChanges,         // each chunk it gives counts how often it was asked for
    MisreadsText,         // claims to read a parameter's text but reads every one as 0
    CommaInChunk,         // state as text written and read in the process's locale
    LeavesLocale,         // switches the process's locale when switched on
    SilentAfterReset,     // silent for ever once switched off and on
    LocksInRender,        // locks a mutex in every processReplacing
    LeaksOnLoad,          // takes a megabyte at every load of its library and never gives it back
    SlowToOpen,           // the first instance after a load takes 300 ms to make
    ExportsMore,          // exports a function besides its entry
    DoubleDiffers,        // claims double precision, which renders at half the level
    ExitsWithoutDisplay,  // an editor whose toolkit ends the process when asked anything without a display
};

constexpr Fault kFault = Fault::BROKEN_FAULT;
constexpr int kParameters = 2;

// Memory held from the library's load until the process ends.
struct LoadTimeLeak {
    LoadTimeLeak() {
        if (kFault != Fault::LeaksOnLoad) return;
        constexpr std::size_t kBytes = 1 << 20;
        void* block = std::malloc(kBytes);
        std::memset(block, 1, kBytes);
        leaked = block;
    }
    void* volatile leaked = nullptr;
} leakAtLoad;

bool firstInstanceOfLoad = true;

struct Voice {
    int key = -1;
    float phase = 0.0f;
};

class BrokenSynth : public quorvel::ExtendedEffectBase {
public:
    explicit BrokenSynth(vst2::audioMasterCallback hostCallback) : ExtendedEffectBase(hostCallback, 1, kParameters) {
        if (kFault == Fault::SlowToOpen && firstInstanceOfLoad)
            std::this_thread::sleep_for(std::chrono::milliseconds(300));
        firstInstanceOfLoad = false;
        setNumInputs(kFault == Fault::WritesInput ? 2 : 0);
        setNumOutputs(2);
        setFlagIsSynth(true);
        setFlagCanReplacing(true);
        setFlagCanDoubleReplacing(kFault == Fault::DoubleDiffers);
        setFlagProgramChunks(true);
        setFlag(vst2::effFlagsHasEditor, kFault == Fault::ExitsWithoutDisplay);
        setUniqueId(vst2::fourCC('Q', 'v', 'B', 'k'));
    }

    vst2::VstIntPtr dispatcher(VstInt32 opcode, VstInt32 index, vst2::VstIntPtr value, void* ptr, float opt) override {
        if (kFault == Fault::ExitsWithoutDisplay && opcode == vst2::effEditGetRect) {
            const char* display = std::getenv("DISPLAY");
            if (display == nullptr || *display == '\0') std::exit(1);
            static vst2::ERect size{0, 0, 200, 300};
            *static_cast<vst2::ERect**>(ptr) = &size;
            return 1;
        }
        return ExtendedEffectBase::dispatcher(opcode, index, value, ptr, opt);
    }
    ~BrokenSynth() override { delete[] scratch; }

    VstInt32 canDo(char* text) override { return std::strcmp(text, "receiveVstMidiEvent") == 0 ? 1 : 0; }
    bool getEffectName(char* name) override {
        std::strcpy(name, "BrokenSynth");
        return true;
    }
    void getParamName(VstInt32 index, char* text) override {
        if (kFault == Fault::OverrunsName) {
            std::memset(text, 'n', 300);
            text[300] = '\0';
            return;
        }
        std::strcpy(text, kFault == Fault::LongName ? "A name far longer than hosts allow" : index ? "Level" : "Tune");
    }
    // Hundredths, written by hand: the same in every locale.
    void getParamDisplay(VstInt32 index, char* text) override {
        if (kFault == Fault::CommaInChunk) {
            std::snprintf(text, 9, "%.2f", static_cast<double>(values[index]));
            return;
        }
        const long hundredths = std::lround(std::fmin(std::fmax(values[index], 0.0f), 1.0f) * 100.0f);
        const char shown[] = {static_cast<char>('0' + hundredths / 100), '.',
                              static_cast<char>('0' + hundredths / 10 % 10), static_cast<char>('0' + hundredths % 10),
                              '\0'};
        std::memcpy(text, shown, sizeof shown);
    }
    bool string2Parameter(VstInt32 index, char* text) override {
        if (kFault != Fault::MisreadsText) return false;
        if (text != nullptr) values[index] = 0.0f;
        return true;
    }
    void setParameter(VstInt32 index, float value) override { values[index] = value; }
    float getParameter(VstInt32 index) override { return values[index]; }

    void setSampleRate(float rate) override {
        if (kFault == Fault::LeavesFlushToZero) _mm_setcsr(_mm_getcsr() | 0x8000);
        ExtendedEffectBase::setSampleRate(rate);
    }
    void mainsOff() override { switchedOff = true; }
    void mainsOn() override {
        if (kFault == Fault::LeavesLocale) std::setlocale(LC_ALL, "C.UTF-8");
        if (switchedOff && kFault == Fault::SilentAfterReset) silenced = true;
    }

    VstInt32 getChunk(void** data, bool) override {
        if (kFault == Fault::CommaInChunk) {
            std::snprintf(text, sizeof text, "%f %f", static_cast<double>(values[0]), static_cast<double>(values[1]));
            *data = text;
            return static_cast<VstInt32>(std::strlen(text));
        }
        if (kFault == Fault::ChunkChanges) {
            ++asked;
            std::memcpy(counted, values, sizeof values);
            std::memcpy(counted + kParameters, &asked, sizeof asked);
            *data = counted;
            return sizeof counted;
        }
        *data = values;
        return sizeof values;
    }
    VstInt32 setChunk(void* data, VstInt32 byteSize, bool) override {
        if (kFault == Fault::CommaInChunk) {
            std::string given(static_cast<const char*>(data), static_cast<std::size_t>(byteSize));
            char* end = nullptr;
            values[0] = std::strtof(given.c_str(), &end);
            values[1] = std::strtof(end, nullptr);
            return 1;
        }
        if (byteSize < static_cast<VstInt32>(sizeof values)) return 0;
        const std::size_t kept = kFault == Fault::LosesState ? sizeof(float) : sizeof values;
        std::memcpy(values, data, kept);
        return 1;
    }

    VstInt32 processEvents(vst2::VstEvents* events) override {
        for (VstInt32 i = 0; i < events->numEvents; ++i) {
            const auto* event = reinterpret_cast<const vst2::VstMidiEvent*>(events->events[i]);
            if (event->type != vst2::kVstMidiType) continue;
            const int status = event->midiData[0] & 0xF0, key = event->midiData[1] & 0x7F;
            if (status == 0x90 && event->midiData[2] != 0) {
                voice.key = key;
            } else if (status == 0x80 || status == 0x90) {
                Voice* volatile playing = voice.key == key ? &voice : nullptr;
                if (kFault == Fault::NullVoice) {
                    playing->key = -1;  // the fault: a note-off for a key that is not playing
                } else if (playing != nullptr) {
                    playing->key = -1;
                }
            }
        }
        return 1;
    }

    void processReplacing(float** inputs, float** outputs, VstInt32 frames) override {
        if (kFault == Fault::Allocates) {
            delete[] scratch;
            scratch = new float[static_cast<std::size_t>(frames)];
        }
        if (kFault == Fault::LocksInRender) std::lock_guard<std::mutex> hold(lock);
        if (kFault == Fault::NeedsTimeInfo) values[0] = static_cast<float>(hostGetTime(0)->tempo) / 1000.0f;
        if (kFault == Fault::WritesInput)
            for (VstInt32 i = 0; i < frames; ++i) inputs[0][i] *= 0.5f;
        render(outputs, frames, 1.0f);
        if (kFault == Fault::SubnormalUnderDaz) {
            _mm_setcsr(_mm_getcsr() | 0x8040);
            const std::uint32_t smallest = 1;
            std::memcpy(&outputs[0][0], &smallest, sizeof smallest);
        }
        if (kFault == Fault::WritesPastBlock)
            for (VstInt32 i = 0; i < 4; ++i) outputs[0][frames + i] = 0.5f;
    }
    void processDoubleReplacing(double** /*inputs*/, double** outputs, VstInt32 frames) override {
        float left[64], right[64];
        for (VstInt32 done = 0; done < frames;) {
            const VstInt32 part = frames - done < 64 ? frames - done : 64;
            float* parts[2] = {left, right};
            render(parts, part, 0.5f);
            for (VstInt32 i = 0; i < part; ++i) {
                outputs[0][done + i] = left[i];
                outputs[1][done + i] = right[i];
            }
            done += part;
        }
    }

private:
    Voice voice;
    float values[kParameters] = {0.5f, 0.5f};
    float* scratch = nullptr;
    bool switchedOff = false, silenced = false;
    int asked = 0;
    float counted[kParameters + 1] = {};
    char text[64] = {};
    std::mutex lock;

    void render(float** outputs, VstInt32 frames, float gain) {
        for (VstInt32 i = 0; i < frames; ++i) {
            float sample = 0.0f;
            if (voice.key >= 0 && !silenced) {
                voice.phase = std::fmod(voice.phase + 0.01f * (1.0f + values[0]), 1.0f);
                sample = kFault == Fault::WritesNan ? std::numeric_limits<float>::quiet_NaN()
                                                    : (voice.phase - 0.5f) * values[1] * gain;
            }
            outputs[0][i] = outputs[1][i] = sample;
        }
    }
};

}  // namespace

// A name of the library's own beside the entry, for the fault that exports one.
extern "C" __attribute__((visibility("default"))) int quorvelBrokenExtra() { return kFault == Fault::ExportsMore; }

namespace quorvel {

EffectBase* createInstance(vst2::audioMasterCallback hostCallback) { return new BrokenSynth(hostCallback); }

}  // namespace quorvel
