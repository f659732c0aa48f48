/*
 * Adapts an Instrument to the VST 2 effect base. The constructor declares one program, no inputs,
 * two outputs and the synth and chunk flags, and takes its editor from the instrument. Audio,
 * MIDI, parameter and state calls pass straight through to the instrument. Names come from the
 * product, and only the program name is kept here. Editor gestures come back through the
 * ParameterEditing interface and reach the host as automation.
 */
#include "formats/vst2/SynthPlugin.h"

#include <cstring>
#include <new>

#include "formats/vst2/ModuleInstance.h"
#include "formats/vst2/TextCopy.h"

namespace quorvel {

using namespace vst2;

SynthPlugin::SynthPlugin(audioMasterCallback hostCallback, const Product& product, ui::WindowFactory* windows)
    : ExtendedEffectBase(hostCallback, 1, product.parameters.count()), instrument(product, windows, *this) {
    setNumInputs(0);
    setNumOutputs(2);
    setUniqueId(kUniqueId);
    effectRecord.flags |= effFlagsCanReplacing | effFlagsProgramChunks | effFlagsIsSynth;
    copyText(programName, "Default", kVstMaxProgNameLen);
    editor = instrument.editor();
    // The editor flag is raised only when the instrument actually supplied an editor.
    setFlag(effFlagsHasEditor, editor != nullptr);
}

// The instrument owns the editor; the effect base must not delete it too.
SynthPlugin::~SynthPlugin() { editor = nullptr; }

EffectBase* SynthPlugin::create(audioMasterCallback hostCallback, const Product& product) {
    // Only allocation failure becomes null; any other exception thrown while constructing
    // propagates to the caller.
    try {
        return new SynthPlugin(hostCallback, product, ui::nativeWindowFactory(moduleInstance));
    } catch (const std::bad_alloc&) {
        return nullptr;
    }
}

void SynthPlugin::setSampleRate(float rate) {
    // A rate the instrument refuses leaves the stored sampleRate at its previous value.
    if (instrument.setSampleRate(rate)) sampleRate = rate;
}

void SynthPlugin::processReplacing(float** /*inputs*/, float** outputs, VstInt32 sampleFrames) {
    // With no output array or a missing channel, nothing is rendered and the buffers are left
    // untouched.
    if (outputs == nullptr || outputs[0] == nullptr || outputs[1] == nullptr) return;
    instrument.render(outputs[0], outputs[1], sampleFrames);
}

VstInt32 SynthPlugin::processEvents(VstEvents* events) {
    // Called once per batch, before any message in it is passed on.
    instrument.beginEvents();
    // The host allocates numEvents entries, more than the declared two.
    VstEvent* const* slots = events->events;
    for (VstInt32 i = 0; i < events->numEvents; ++i) {
        const VstEvent* event = slots[i];
        // Null slots and events of any type other than MIDI are skipped.
        if (event == nullptr || event->type != kVstMidiType) continue;
        const auto* midi = reinterpret_cast<const VstMidiEvent*>(event);
        instrument.midiMessage(reinterpret_cast<const std::uint8_t*>(midi->midiData), midi->deltaFrames);
    }
    // Reports 1 whether or not any MIDI event was found.
    return 1;
}

// Any thread: the engine takes the value at its next block, the editor at its next idle.
void SynthPlugin::setParameter(VstInt32 index, float value) { instrument.setParameter(index, value); }

float SynthPlugin::getParameter(VstInt32 index) { return instrument.parameter(index); }

void SynthPlugin::setProgramName(char* name) { copyText(programName, name, kVstMaxProgNameLen); }

void SynthPlugin::getProgramName(char* name) { copyText(name, programName, kVstMaxProgNameLen); }

// Every parameter gets the same label, whatever its index.
void SynthPlugin::getParamLabel(VstInt32 /*index*/, char* label) { copyText(label, "Ynk", kVstMaxParamStrLen); }

void SynthPlugin::getParamName(VstInt32 index, char* text) {
    const ParameterTable& parameters = instrument.product().parameters;
    // For an index outside the table the host's buffer is left as it was.
    if (parameters.contains(index)) copyText(text, parameters[index].name, kVstMaxParamStrLen);
}

// The live values: later changes show through the pointer the host keeps.
VstInt32 SynthPlugin::getChunk(void** data, bool /*isPreset*/) {
    *data = instrument.liveState();
    return instrument.stateSize();
}

VstInt32 SynthPlugin::setChunk(void* data, VstInt32 byteSize, bool /*isPreset*/) {
    // Success echoes the byte count back; a refused state returns 0.
    return instrument.setState(data, byteSize) ? byteSize : 0;
}

bool SynthPlugin::getEffectName(char* name) {
    copyText(name, instrument.product().name, kVstMaxEffectNameLen);
    return true;
}

bool SynthPlugin::getVendorString(char* text) {
    copyText(text, kVendorName, kVstMaxVendorStrLen);
    return true;
}

bool SynthPlugin::getProductString(char* text) {
    copyText(text, instrument.product().name, kVstMaxProductStrLen);
    return true;
}

VstInt32 SynthPlugin::canDo(char* text) {
    static const char* const kCapabilities[] = {"receiveVstEvents", "receiveVstMidiEvent", "receiveVstTimeInfo"};
    for (const char* capability : kCapabilities)
        if (std::strcmp(text, capability) == 0) return 1;
    // A listed capability answers 1; any other text answers -1.
    return -1;
}

}  // namespace quorvel
