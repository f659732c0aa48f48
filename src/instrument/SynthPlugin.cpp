/*
 * A VST 2 effect built directly on ExtendedEffectBase for one Product: a synth with no inputs, two
 * outputs, one program and one parameter per table row. Host parameter writes go into the
 * ParameterStore and reach the engine at the start of processEvents or processReplacing. The
 * editor is made only when a window factory exists and reads that same store. The chunk is the
 * array of 32-bit parameter floats, and MIDI is decoded as in Instrument.
 */
#include "instrument/SynthPlugin.h"

#include <cmath>
#include <cstring>
#include <new>

#include "engine/EngineBase.h"
#include "host/ModuleInstance.h"
#include "host/TextCopy.h"
#include "instrument/MidiMessage.h"
#include "instrument/NoteTable.h"

namespace quorvel {

using namespace vst2;

namespace {

const char kVendor[] = "Fen Marlowbus Orchard Sound Studio";
constexpr float kVelocityScale = 0.007874016f;  // 1/127
constexpr int kLowestNote = 12;                 // the table serves MIDI notes 12 and up

}  // namespace

SynthPlugin::SynthPlugin(audioMasterCallback hostCallback, const Product& product, ui::WindowFactory* windows)
    : ExtendedEffectBase(hostCallback, 1, product.parameters.count()),
      product(product),
      parameters(product.parameters) {
    setNumInputs(0);
    setNumOutputs(2);
    setUniqueId(kUniqueId);
    // effFlagsProgramChunks makes hosts save and restore through getChunk and setChunk rather than
    // parameter by parameter.
    effectRecord.flags |= effFlagsCanReplacing | effFlagsProgramChunks | effFlagsIsSynth;
    copyText(programName, "Default", kVstMaxProgNameLen);
    engine = product.createEngine(product.parameters);
    if (windows != nullptr)
        editor = panel = new SynthEditor(product.panel, product.parameters, parameters, *this, windows);
    setFlag(effFlagsHasEditor, editor != nullptr);
    if (panel != nullptr) panel->refreshAll();
    noteFrequencies();
}

SynthPlugin::~SynthPlugin() { delete engine; }

EffectBase* SynthPlugin::create(audioMasterCallback hostCallback, const Product& product) {
    try {
        // Only bad_alloc becomes null for the host; any other exception passes on.
        return new SynthPlugin(hostCallback, product, ui::nativeWindowFactory(moduleInstance));
    } catch (const std::bad_alloc&) {
        return nullptr;
    }
}

void SynthPlugin::setSampleRate(float rate) {
    // A refused rate leaves both sampleRate and the engine unchanged.
    if (!(rate >= EngineBase::kMinimumSampleRate) || !std::isfinite(rate)) return;
    sampleRate = rate;
    engine->setSampleRate(rate);
}

void SynthPlugin::applyParameterChanges() {
    parameters.takeChanges(ParameterStore::Engine, [this](int index, float value) { engine->setParameter(index, value); });
}

void SynthPlugin::processReplacing(float** /*inputs*/, float** outputs, VstInt32 sampleFrames) {
    // Without both output buffers nothing renders, and pending parameter changes wait for a later
    // block.
    if (outputs == nullptr || outputs[0] == nullptr || outputs[1] == nullptr) return;
    applyParameterChanges();
    engine->render(outputs[0], outputs[1], sampleFrames);
}

VstInt32 SynthPlugin::processEvents(VstEvents* events) {
    applyParameterChanges();
    const float* frequencies = noteFrequencies();
    // The host allocates numEvents entries, more than the declared two.
    VstEvent* const* slots = events->events;
    for (VstInt32 i = 0; i < events->numEvents; ++i) {
        const VstEvent* event = slots[i];
        // Events other than MIDI are skipped, as are null slots.
        if (event == nullptr || event->type != kVstMidiType) continue;
        const auto* midi = reinterpret_cast<const VstMidiEvent*>(event);
        const int status = midi->midiData[0] & midi::kStatusMask;
        if (status == midi::kNoteOn || status == midi::kNoteOff) {
            const int midiNote = midi->midiData[1] & midi::kDataMask;
            const int velocity = midi->midiData[2] & midi::kDataMask;
            // Notes below the table are ignored, their note-offs too, so they
            // can neither sound nor release a key that is held.
            if (midiNote < kLowestNote) continue;
            // MIDI note 60 becomes engine note 48 and plays frequencies[48].
            const int note = midiNote - kLowestNote;
            if (status == midi::kNoteOff || velocity == 0)
                engine->noteOff(note, midi->deltaFrames);
            else
                engine->noteOn(note, frequencies[note], static_cast<float>(velocity) * kVelocityScale,
                               midi->deltaFrames);
        } else if (status == midi::kControlChange) {
            // The cast keeps a byte above 127 from turning negative on platforms where char is
            // signed.
            const int controller = static_cast<unsigned char>(midi->midiData[1]);
            if (controller == midi::kAllNotesOff || controller == midi::kPolyModeOn) engine->allNotesOff();
        }
    }
    // Returns 1 whatever the events contained.
    return 1;
}

// Any thread: the engine takes the value at its next block, the editor at its next idle.
void SynthPlugin::setParameter(VstInt32 index, float value) { parameters.set(index, value); }

float SynthPlugin::getParameter(VstInt32 index) { return parameters.get(index); }

// copyText is given kVstMaxProgNameLen, so a longer host name is bounded to that length.
void SynthPlugin::setProgramName(char* name) { copyText(programName, name, kVstMaxProgNameLen); }

void SynthPlugin::getProgramName(char* name) { copyText(name, programName, kVstMaxProgNameLen); }

void SynthPlugin::getParamLabel(VstInt32 /*index*/, char* label) { copyText(label, "Ynk", kVstMaxParamStrLen); }

void SynthPlugin::getParamName(VstInt32 index, char* text) {
    // An index outside the table leaves the host's buffer as it was.
    if (product.parameters.contains(index)) copyText(text, product.parameters[index].name, kVstMaxParamStrLen);
}

// The live values: later changes show through the pointer the host keeps.
VstInt32 SynthPlugin::getChunk(void** data, bool /*isPreset*/) {
    *data = parameters.liveValues();
    // Four bytes per parameter, matching the size setChunk insists on.
    return parameters.count() * 4;
}

VstInt32 SynthPlugin::setChunk(void* data, VstInt32 byteSize, bool /*isPreset*/) {
    // Returning 0 reports refusal; a null buffer or a wrong size changes no value.
    if (data == nullptr || byteSize != parameters.count() * 4) return 0;
    const auto* bytes = static_cast<const unsigned char*>(data);
    for (int i = 0; i < parameters.count(); ++i) {
        float value;
        std::memcpy(&value, bytes + 4 * i, sizeof value);  // the host's bytes may be unaligned
        parameters.set(i, value);
    }
    return byteSize;
}

bool SynthPlugin::getEffectName(char* name) {
    copyText(name, product.name, kVstMaxEffectNameLen);
    return true;
}

bool SynthPlugin::getVendorString(char* text) {
    copyText(text, kVendor, kVstMaxVendorStrLen);
    return true;
}

bool SynthPlugin::getProductString(char* text) {
    copyText(text, product.name, kVstMaxProductStrLen);
    return true;
}

VstInt32 SynthPlugin::canDo(char* text) {
    static const char* const kCapabilities[] = {"receiveVstEvents", "receiveVstMidiEvent", "receiveVstTimeInfo"};
    for (const char* capability : kCapabilities)
        if (std::strcmp(text, capability) == 0) return 1;
    // -1 tells the host a capability is unsupported; only the three listed strings get 1.
    return -1;
}

}  // namespace quorvel
