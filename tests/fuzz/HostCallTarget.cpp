// Host calls decoded from the bytes and made against one instance of either
// instrument through its AEffect record. Only what a host may do: valid
// pointers, text buffers of the standard's sizes, set-up while switched off,
// audio while switched on, blocks up to the size announced (now and then one
// longer). Arguments that are plain numbers take any value.
#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <iterator>
#include <memory>
#include <vector>

#include "fuzz/FuzzInput.h"
#include "fuzz/FuzzTargets.h"
#include "fuzz/Instruments.h"
#include "support/RecordingHost.h"

namespace fuzz {

namespace {

using namespace vst2;

// Also bounds changeSetUp's new block sizes, which come out as 1..8192.
constexpr VstInt32 kLargestBlock = 8192;   // the largest block size a session announces
// processBlock subtracts each block from framesLeft, and run stops once it reaches zero, so each
// input renders at most 65536 frames however long it is.
constexpr long kFramesPerInput = 1 << 16;  // keeps each run short
// Bounds the number of decoded steps even when no step renders audio.
constexpr int kStepsPerInput = 1000;
// A leading byte below 250 picks a count of 0..31 from the next byte; otherwise a uint16 modulo
// 1100 gives 0..1099.
constexpr int kMostEvents = 1100;

// Aborting makes the broken expectation a crash both under libFuzzer and in the replay tests.
[[noreturn]] void fault(const char* what, VstInt32 detail) {
    std::fprintf(stderr, "host-call fuzzing: %s (%d)\n", what, static_cast<int>(detail));
    std::abort();
}

// Opcodes that write a text into the host's buffer, with the standard's length.
struct TextAnswer {
    VstInt32 opcode;
    int length;
};
// callOpcode gives each of these a zeroed buffer of length + 1 bytes and checks afterwards that a
// terminator is still in it.
constexpr TextAnswer kTextAnswers[] = {
    {effGetProgramName, kVstMaxProgNameLen},        {effGetParamLabel, kVstMaxParamStrLen},
    {effGetParamDisplay, kVstMaxParamStrLen},       {effGetParamName, kVstMaxParamStrLen},
    {effGetProgramNameIndexed, kVstMaxProgNameLen}, {effGetEffectName, kVstMaxEffectNameLen},
    {effGetVendorString, kVstMaxVendorStrLen},      {effGetProductString, kVstMaxProductStrLen},
    {effShellGetNextPlugin, kVstMaxProductStrLen},  {effGetErrorText, 256},
};

// Opcodes that fill in or read a record of the host's, with the record's size.
struct RecordArgument {
    VstInt32 opcode;
    std::size_t bytes;
};
// callOpcode fills buffers of these sizes with input bytes before the call, so the plug-in reads
// arbitrary contents within the record's size.
constexpr RecordArgument kRecordArguments[] = {
    {effGetInputProperties, 128}, {effGetOutputProperties, 128},  {effGetParameterProperties, 152},
    {effGetMidiProgramName, 80},  {effGetCurrentMidiProgram, 80}, {effGetMidiProgramCategory, 76},
    {effGetMidiKeyName, 80},      {effBeginLoadBank, 64},         {effBeginLoadProgram, 64},
    {effEditDraw, sizeof(ERect)},
};

// Returns null when the opcode has no row, which sends callOpcode on to the next table or the
// plain call.
template <typename Row, std::size_t N>
const Row* find(const Row (&table)[N], VstInt32 opcode) {
    for (const Row& row : table)
        if (row.opcode == opcode) return &row;
    return nullptr;
}

// Drives one plug-in instance through host calls decoded from the input. The constructor creates
// the instance through the entry with the recording host's callback. run opens it, announces rate
// and block size, dispatches decoded steps, and switches it off at the end.
class Session {
public:
    Session(FuzzInput& in, PluginEntryProc entry) : in(in), plugin(entry, testhost::RecordingHost::callback) {}

    void run() {
        // Every later call goes through this record, so a null one ends the run at once.
        effect = plugin.record();
        if (effect == nullptr) fault("the entry returned no effect", 0);
        dispatch(effOpen);
        dispatch(effSetSampleRate, 0, 0, nullptr, 44100.0f);
        // The first announced size is 512, the same value processBlock measures its frame counts
        // against until changeSetUp changes it.
        dispatch(effSetBlockSize, 0, blockSize);
        // Stops after kStepsPerInput steps, when the input is used up, or when the frame budget is
        // spent, whichever comes first.
        for (int step = 0; step < kStepsPerInput && !in.empty() && framesLeft > 0; ++step) {
            // Choices 0 and 1 both call an arbitrary opcode, so that gets a quarter of the steps;
            // 7 changes the set-up.
            switch (in.byte() % 8) {
            case 0:
            case 1:
                callOpcode();
                break;
            case 2:
                setParameter();
                break;
            case 3:
                getParameter();
                break;
            case 4:
                sendEvents();
                break;
            case 5:
                processBlock();
                break;
            case 6:
                setChunk();
                break;
            default:
                changeSetUp();
                break;
            }
        }
        // The plug-in is switched off before the session and its instance are destroyed.
        switchOn(false);
    }

private:
    VstIntPtr dispatch(VstInt32 opcode, VstInt32 index = 0, VstIntPtr value = 0, void* ptr = nullptr,
                       float opt = 0.0f) {
        return plugin.dispatch(opcode, index, value, ptr, opt);
    }

    VstInt32 parameterCount() const { return effect->numParams; }

    // Mostly a parameter's index, now and then any number at all.
    VstInt32 anyIndex() {
        // One time in eight the index is any 32-bit number; otherwise a second byte gives
        // 0..numParams+1, so the two indices just past the last parameter come up often. With 10
        // parameters that is 0..11.
        if (in.byte() % 8 == 0) return in.integer<VstInt32>();
        return static_cast<VstInt32>(in.byte() % (parameterCount() + 2));
    }

    float sampleRate() {
        static const float kRates[] = {8000.0f, 22050.0f, 44100.0f, 48000.0f, 96000.0f, 192000.0f};
        // One choice in four is any float bit pattern, one in four a whole rate from 1 to 768000,
        // and the other half a common rate from the table.
        switch (in.byte() % 4) {
        case 0:
            return in.anyFloat();
        case 1:
            return 1.0f + static_cast<float>(in.integer<std::uint32_t>() % 768000);
        default:
            return kRates[in.byte() % std::size(kRates)];
        }
    }

    void switchOn(bool wanted) {
        // effMainsChanged is sent only on a real change, so the plug-in never sees two switch-ons
        // or two switch-offs in a row.
        if (on == wanted) return;
        dispatch(effMainsChanged, 0, wanted ? 1 : 0);
        on = wanted;
    }

    // Sample rate and block size change only while the plug-in is switched off.
    void changeSetUp() {
        // A plug-in that was on is switched back on afterwards; one that was off is switched on
        // when the final byte is even.
        const bool wasOn = on;
        switchOn(false);
        switch (in.byte() % 4) {
        case 0:
            dispatch(effSetSampleRate, 0, 0, nullptr, sampleRate());
            break;
        case 1:
            // A uint16 modulo 8192 plus one gives 1..8192: 9000 gives 1 + 808 = 809.
            blockSize = 1 + static_cast<VstInt32>(in.integer<std::uint16_t>() % kLargestBlock);
            dispatch(effSetBlockSize, 0, blockSize);
            break;
        case 2:
            blockSize = 1 + static_cast<VstInt32>(in.integer<std::uint16_t>() % kLargestBlock);
            dispatch(effSetBlockSizeAndSampleRate, 0, blockSize, nullptr, sampleRate());
            break;
        default:
            break;  // a plain switch off and on
        }
        switchOn(wasOn || in.byte() % 2 == 0);
    }

    void setParameter() {
        const VstInt32 index = anyIndex();
        // One value in four is any bit pattern; otherwise a byte scaled into 0..1, with 255 giving
        // 1.0.
        const float value = in.byte() % 4 == 0 ? in.anyFloat() : static_cast<float>(in.byte()) / 255.0f;
        effect->setParameter(effect, index, value);
    }

    void getParameter() {
        const VstInt32 index = anyIndex();
        const float value = effect->getParameter(effect, index);
        // Only real parameter indices are checked; the negated range test also catches NaN, which
        // fails both comparisons.
        if (index >= 0 && index < parameterCount() && !(value >= 0.0f && value <= 1.0f))
            fault("a parameter's value lies outside 0..1", index);
    }

    void sendEvents() {
        // Events go only to a switched-on plug-in.
        switchOn(true);
        const int count =
            in.byte() < 250 ? in.byte() % 32 : static_cast<int>(in.integer<std::uint16_t>() % kMostEvents);
        // The host owns the events until the next list; VstEvent and VstMidiEvent share one size.
        static_assert(sizeof(VstEvent) == sizeof(VstMidiEvent));
        // The events and the pointer block live in members, so they stay valid after the call
        // until the next sendEvents replaces them.
        events.assign(static_cast<std::size_t>(count), VstMidiEvent{});
        // The block holds count pointers after the offset of events, but is never smaller than
        // VstEvents itself, so even 0 events give a whole header.
        list.reset(new unsigned char[std::max(
            sizeof(VstEvents), offsetof(VstEvents, events) + static_cast<std::size_t>(count) * sizeof(VstEvent*))]);
        auto* header = reinterpret_cast<VstEvents*>(list.get());
        header->numEvents = count;
        header->reserved = 0;
        VstEvent** slots = header->events;  // count entries, past the declared two
        for (int i = 0; i < count; ++i) {
            VstMidiEvent& event = events[static_cast<std::size_t>(i)];
            // Sysex events (type 6) carry a pointer of their own; other types only their 16 bytes.
            event.type = in.byte() % 4 != 0 ? kVstMidiType : 2 + in.byte() % 4;
            event.byteSize = sizeof event;
            // Three delta frames in four fall inside the current block, 0..blockSize-1; the rest
            // are any 32-bit value, negative or far past the block.
            event.deltaFrames = in.byte() % 4 != 0 ? static_cast<VstInt32>(in.integer<std::uint16_t>() % blockSize)
                                                   : in.integer<VstInt32>();
            event.flags = in.byte();
            for (char& data : event.midiData) data = static_cast<char>(in.byte());
            event.detune = static_cast<char>(in.byte());
            slots[i] = reinterpret_cast<VstEvent*>(&event);
        }
        // The header's slots point into events; both stay owned by the session.
        dispatch(effProcessEvents, 0, 0, header);
    }

    void processBlock() {
        switchOn(true);
        // Frames are 0..blockSize; a following byte of 0xFF makes the block longer than announced.
        // With blockSize 512 and 700 read, 700 % 513 = 187 frames, or 512 + 1 + 187 = 700 after
        // 0xFF.
        VstInt32 frames = static_cast<VstInt32>(in.integer<std::uint16_t>() % (blockSize + 1));
        if (in.byte() == 0xFF) frames = blockSize + 1 + frames;  // longer than announced
        // The remaining frame budget caps the block, which can make the last blocks zero frames
        // long.
        frames = static_cast<VstInt32>(std::min<long>(frames, framesLeft));
        framesLeft -= frames;
        const std::size_t size = static_cast<std::size_t>(frames);
        std::vector<std::unique_ptr<float[]>> buffers;
        std::vector<float*> inputs, outputs;
        for (VstInt32 i = 0; i < effect->numInputs; ++i) {
            // Inputs are zeroed, so the plug-in reads silence.
            buffers.emplace_back(new float[size]());
            inputs.push_back(buffers.back().get());
        }
        for (VstInt32 i = 0; i < effect->numOutputs; ++i) {
            buffers.emplace_back(new float[size]);
            // Any sample the plug-in leaves unwritten keeps its NaN and fails the finiteness check
            // below.
            std::fill_n(buffers.back().get(), size, std::nanf(""));  // replacing writes every sample
            outputs.push_back(buffers.back().get());
        }
        inputs.push_back(nullptr);  // a valid array even without inputs
        effect->processReplacing(effect, inputs.data(), outputs.data(), frames);
        for (float* output : outputs)
            for (std::size_t i = 0; i < size; ++i)
                if (!std::isfinite(output[i])) fault("a sample is not a finite number", static_cast<VstInt32>(i));
    }

    void setChunk() {
        const VstInt32 isPreset = in.byte() % 2;
        // Four bytes per parameter is the only size whose accepted chunk expectChunk compares.
        const std::size_t exact = static_cast<std::size_t>(parameterCount()) * 4;
        std::vector<std::uint8_t> bytes;
        switch (in.byte() % 4) {
        case 0:
            // Any length from 0 to twice the exact size plus 8, so both short and long chunks come
            // up, filled from the input.
            bytes = in.bytes(2 * exact + 8);
            break;
        case 1:  // the right size with values a host saved, in 0..1
            for (std::size_t i = 0; i < exact / 4; ++i) {
                const float value = static_cast<float>(in.byte()) / 255.0f;
                const auto* raw = reinterpret_cast<const std::uint8_t*>(&value);
                bytes.insert(bytes.end(), raw, raw + 4);
            }
            break;
        case 2:  // the right size, any bits
            for (std::size_t i = 0; i < exact; ++i) bytes.push_back(in.byte());
            break;
        default: {  // the plug-in's own chunk handed back, as hosts do
            void* own = nullptr;
            const VstIntPtr size = dispatch(effGetChunk, isPreset, 0, &own);
            if (size > 0 && own != nullptr) dispatch(effSetChunk, isPreset, size, own);
            return;
        }
        }
        // A heap copy of exactly bytes.size() lets a sanitizer see reads past the announced
        // length; new[0] still gives a distinct non-null pointer.
        std::unique_ptr<std::uint8_t[]> copy(new std::uint8_t[bytes.size()]);  // exactly as long as announced
        std::copy(bytes.begin(), bytes.end(), copy.get());
        const VstIntPtr accepted = dispatch(effSetChunk, isPreset, static_cast<VstIntPtr>(bytes.size()), copy.get());
        // Only an accepted chunk of exact size is compared; the chunk is read back in every case.
        if (accepted != 0 && bytes.size() == exact) expectChunk(bytes);
        readChunk(isPreset);
    }

    // A chunk of values in 0..1 that was accepted is the state read back.
    void expectChunk(const std::vector<std::uint8_t>& bytes) {
        for (VstInt32 i = 0; i < parameterCount(); ++i) {
            float value;
            // Values come from the bytes sent, four per parameter in index order.
            std::memcpy(&value, &bytes[4 * static_cast<std::size_t>(i)], 4);
            // Sent values outside 0..1, NaN among them, are skipped; in-range ones must read back
            // exactly equal.
            if (value >= 0.0f && value <= 1.0f && effect->getParameter(effect, i) != value)
                fault("an accepted chunk's value did not arrive", i);
        }
    }

    void readChunk(VstInt32 isPreset) {
        void* data = nullptr;
        const VstIntPtr size = dispatch(effGetChunk, isPreset, 0, &data);
        // A negative size, or a positive size with a null pointer, stops the run; size 0 passes
        // with any pointer.
        if (size < 0 || (size > 0 && data == nullptr)) fault("the chunk has no bytes", static_cast<VstInt32>(size));
        // Every byte announced must be readable.
        std::vector<std::uint8_t> copy(static_cast<std::size_t>(size));
        // Copying every announced byte lets a sanitizer flag a buffer shorter than the size
        // returned.
        if (size > 0) std::memcpy(copy.data(), data, copy.size());
    }

    void callOpcode() {
        // The modulo covers every opcode from 0 to effGetNumMidiOutputChannels plus five past it.
        const VstInt32 opcode = in.byte() % (effGetNumMidiOutputChannels + 6);  // a few the plug-in cannot know
        const VstInt32 index = anyIndex();
        const VstIntPtr value = in.integer<VstIntPtr>();
        const float opt = in.anyFloat();
        // Opcodes with their own rules go to the session's helpers, which keep the on/off order
        // and argument shapes valid; the rest fall through to the tables below.
        switch (opcode) {
        // The session already opened the instance and owns its lifetime, so open and close are not
        // repeated here.
        case effOpen:
        case effClose:
        case effEditOpen:  // no window here; the editor stays closed
        case effEditClose:
            return;
        case effMainsChanged:
            // Toggling through switchOn keeps on in step with the plug-in.
            return switchOn(!on);
        case effSetSampleRate:
        case effSetBlockSize:
        case effSetBlockSizeAndSampleRate:
            return changeSetUp();
        case effProcessEvents:
            return sendEvents();
        case effSetChunk:
            return setChunk();
        case effGetChunk:
            // Any nonzero index reads the chunk with isPreset 1.
            return readChunk(index != 0);
        case effSetProgramName:
            return sendText(opcode, index, value, kVstMaxProgNameLen);
        case effString2Parameter:
        case effCanDo:
            // Both take a text from the host of at most 64 characters.
            return sendText(opcode, index, value, 64);
        case effEditGetRect: {
            ERect* rect = nullptr;
            // Success reported with the rectangle pointer still null stops the run.
            if (dispatch(opcode, index, value, &rect, opt) != 0 && rect == nullptr) fault("no editor rectangle", 0);
            return;
        }
        case effSetSpeakerArrangement: {
            // Both records come from the input with 0..8 channels, within the declared speaker
            // array.
            VstSpeakerArrangement input = arrangement(), output = arrangement();
            dispatch(opcode, index, reinterpret_cast<VstIntPtr>(&input), &output, opt);
            return;
        }
        case effGetSpeakerArrangement: {
            VstSpeakerArrangement* input = nullptr;
            VstSpeakerArrangement* output = nullptr;
            // The plug-in hands back its own records through the two pointers; null means none.
            dispatch(opcode, index, reinterpret_cast<VstIntPtr>(&input), &output, opt);
            readArrangement(input);
            readArrangement(output);
            return;
        }
        case effOfflineNotify:
        case effOfflinePrepare:
        case effOfflineRun:
        case effProcessVarIo:
            return;  // records of offline hosts, which this one is not
        default:
            break;
        }
        if (const TextAnswer* text = find(kTextAnswers, opcode)) {
            // One byte past the standard length, zeroed, so a text of exactly the standard length
            // still leaves its terminator inside.
            const std::size_t size = static_cast<std::size_t>(text->length) + 1;
            std::unique_ptr<char[]> buffer(new char[size]());
            dispatch(opcode, index, value, buffer.get(), opt);
            if (std::memchr(buffer.get(), 0, size) == nullptr) fault("a text answer is not terminated", opcode);
        } else if (const RecordArgument* record = find(kRecordArguments, opcode)) {
            std::unique_ptr<std::uint8_t[]> buffer(new std::uint8_t[record->bytes]);
            // Filled with input bytes, so the plug-in reads arbitrary record contents.
            for (std::size_t i = 0; i < record->bytes; ++i) buffer[i] = in.byte();
            dispatch(opcode, index, value, buffer.get(), opt);
        } else {
            // Any other opcode, unknown ones included, gets no pointer.
            dispatch(opcode, index, value, nullptr, opt);
        }
    }

    // A terminated text of at most length characters, in a buffer just long enough.
    void sendText(VstInt32 opcode, VstInt32 index, VstIntPtr value, std::size_t length) {
        const std::vector<std::uint8_t> bytes = in.bytes(length);
        // Value-initialisation leaves the last byte zero whatever the input holds; an empty run
        // gives a one-byte empty string.
        std::unique_ptr<char[]> text(new char[bytes.size() + 1]());
        std::copy(bytes.begin(), bytes.end(), text.get());
        dispatch(opcode, index, value, text.get());
    }

    VstSpeakerArrangement arrangement() {
        VstSpeakerArrangement made{};
        made.type = in.integer<VstInt32>();
        made.numChannels = in.byte() % 9;
        // Every declared speaker slot gets a type, including those past numChannels.
        for (VstSpeakerProperties& speaker : made.speakers) speaker.type = in.integer<VstInt32>();
        return made;
    }

    void readArrangement(const VstSpeakerArrangement* answer) {
        if (answer == nullptr) return;
        // The plug-in allocated numChannels speakers, more than the declared eight perhaps.
        const VstSpeakerProperties* speakers = answer->speakers;
        // volatile keeps the reads from being optimised away, so each announced speaker is really
        // read.
        volatile VstInt32 sum = answer->type;
        // At most 64 speakers are read, bounding the loop against a huge numChannels; a negative
        // count reads none.
        for (VstInt32 i = 0; i < std::min(answer->numChannels, 64); ++i) sum = sum + speakers[i].type;
    }

    FuzzInput& in;
    // Declared before plugin, so it is constructed first and destroyed last.
    testhost::RecordingHost host;
    HostedPlugin plugin;
    AEffect* effect = nullptr;
    bool on = false;
    VstInt32 blockSize = 512;
    // processBlock counts this down; run stops once it reaches zero.
    long framesLeft = kFramesPerInput;
    std::vector<VstMidiEvent> events;
    // The pointer block built by sendEvents, kept with events until the next list.
    std::unique_ptr<unsigned char[]> list;
};

}  // namespace

int hostCalls(const std::uint8_t* data, std::size_t size) {
    FuzzInput in(data, size);
    // The first byte picks the instrument, even for mono and odd for poly; the rest of the input
    // drives the session.
    const PluginEntryProc entry = instrumentEntry(in.byte() % kInstruments);
    // The temporary session is destroyed at the end of this statement, after run has switched the
    // plug-in off.
    Session(in, entry).run();
    return 0;
}

}  // namespace fuzz
