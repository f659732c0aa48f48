/*
 * Adds the extended VST2 opcodes on top of EffectBase. dispatcher takes the opcode range from
 * effProcessEvents to effGetNumMidiOutputChannels, refuses a null ptr for the opcodes that read
 * through it, unpacks the raw arguments and answers boolean results as 1 or 0; every other opcode
 * goes to EffectBase::dispatcher. The host* methods turn audioMaster callbacks into typed calls
 * through callHost and the hostTruth, hostValue and hostPointer helpers. The speaker-arrangement
 * helpers allocate variable-length records with calloc, so those records must be released with
 * freeSpeakerArrangement.
 */
#include "formats/vst2/ExtendedEffectBase.h"

#include <cstdlib>
#include <cstring>

#include "formats/vst2/TextCopy.h"
#include "interfaces/EditorBase.h"

namespace quorvel {

using namespace vst2;

namespace {

// The host expects boolean answers as 1 or 0.
VstIntPtr truth(bool answer) { return answer ? 1 : 0; }

// Operations that dereference ptr; a null ptr from the host answers 0.
bool needsPointer(VstInt32 opcode) {
    // Only opcodes in the extended range are listed; EffectBase::dispatcher screens the basic ones
    // with its own list.
    switch (opcode) {
    case effProcessEvents:
    case effString2Parameter:
    case effGetProgramNameIndexed:
    case effGetInputProperties:
    case effGetOutputProperties:
    case effGetEffectName:
    case effGetVendorString:
    case effGetProductString:
    case effCanDo:
    case effGetParameterProperties:
    case effGetMidiProgramName:
    case effGetMidiProgramCategory:
    case effGetMidiKeyName:
    case effShellGetNextPlugin:
        return true;
    default:
        return false;
    }
}

// index carries the character, the low byte of value the virtual key and opt the modifier bits.
// For example, value 0x1A5 gives virtual key 0xA5, and opt 3.9 gives modifiers 3.
EditorKey keyOf(VstInt32 index, VstIntPtr value, float opt) {
    EditorKey key{};
    key.character = index;
    key.virtualKey = static_cast<unsigned char>(value & 0xFF);
    // Truncation toward zero; the guard keeps out-of-range floats defined.
    const float clamped = opt > -2147483648.0f && opt < 2147483648.0f ? opt : 0.0f;
    key.modifiers = static_cast<unsigned char>(static_cast<VstInt32>(clamped) & 0xFF);
    return key;
}

}  // namespace

VstIntPtr ExtendedEffectBase::dispatcher(VstInt32 opcode, VstInt32 index, VstIntPtr value, void* ptr, float opt) {
    // Opcodes outside the range go to the base class before the null check below, which covers
    // only this file's list.
    if (opcode < effProcessEvents || opcode > effGetNumMidiOutputChannels)
        return EffectBase::dispatcher(opcode, index, value, ptr, opt);
    // For example, effCanDo with a null ptr answers 0 without calling canDo.
    if (ptr == nullptr && needsPointer(opcode)) return 0;
    char* text = static_cast<char*>(ptr);
    switch (opcode) {
    case effProcessEvents:
        return processEvents(static_cast<VstEvents*>(ptr));
    case effCanBeAutomated:
        return truth(canBeAutomated(index));
    case effString2Parameter:
        return truth(string2Parameter(index, text));
    case effGetProgramNameIndexed:
        // value and index are passed in that order.
        return truth(getProgramNameIndexed(static_cast<VstInt32>(value), index, text));
    case effGetInputProperties:
        return truth(getInputProperties(index, ptr));
    case effGetOutputProperties:
        return truth(getOutputProperties(index, ptr));
    case effGetPlugCategory:
        return getPlugCategory();
    case effOfflineNotify:
        return truth(offlineNotify(ptr, static_cast<VstInt32>(value), index != 0));
    case effOfflinePrepare:
        return truth(offlinePrepare(ptr, static_cast<VstInt32>(value)));
    case effOfflineRun:
        return truth(offlineRun(ptr, static_cast<VstInt32>(value)));
    case effProcessVarIo:
        return truth(processVarIo(ptr));
    case effSetSpeakerArrangement:
        // value carries the input arrangement's pointer and ptr the output's.
        return truth(setSpeakerArrangement(reinterpret_cast<VstSpeakerArrangement*>(value),
                                           static_cast<VstSpeakerArrangement*>(ptr)));
    case effSetBypass:
        return truth(setBypass(value != 0));
    case effGetEffectName:
        return truth(getEffectName(text));
    case effGetVendorString:
        return truth(getVendorString(text));
    case effGetProductString:
        return truth(getProductString(text));
    case effGetVendorVersion:
        // These opcodes return the method's own number unchanged rather than a 1 or 0 truth value.
        return getVendorVersion();
    case effVendorSpecific:
        return vendorSpecific(index, value, ptr, opt);
    case effCanDo:
        // canDo's answer is passed through as is, so three-way results such as -1 reach the host.
        return canDo(text);
    case effGetTailSize:
        return getTailSize();
    case effGetParameterProperties:
        return truth(getParameterProperties(index, ptr));
    case effGetVstVersion:
        return getVstVersion();
    case effEditKeyDown:
    case effEditKeyUp: {
        // Without an editor a key is reported as not handled.
        if (editor == nullptr) return 0;
        const EditorKey key = keyOf(index, value, opt);
        return truth(opcode == effEditKeyDown ? editor->keyDown(key) : editor->keyUp(key));
    }
    case effSetEditKnobMode:
        // Also 0 when there is no editor.
        return editor != nullptr && editor->setKnobMode(static_cast<int>(value)) ? 1 : 0;
    case effGetMidiProgramName:
        return getMidiProgramName(index, ptr);
    case effGetCurrentMidiProgram:
        return getCurrentMidiProgram(index, ptr);
    case effGetMidiProgramCategory:
        return getMidiProgramCategory(index, ptr);
    case effHasMidiProgramsChanged:
        return truth(hasMidiProgramsChanged(index));
    case effGetMidiKeyName:
        return truth(getMidiKeyName(index, ptr));
    case effBeginSetProgram:
        return truth(beginSetProgram());
    case effEndSetProgram:
        return truth(endSetProgram());
    case effGetSpeakerArrangement:
        return truth(getSpeakerArrangement(reinterpret_cast<VstSpeakerArrangement**>(value),
                                           static_cast<VstSpeakerArrangement**>(ptr)));
    case effShellGetNextPlugin:
        return shellGetNextPlugin(text);
    case effStartProcess:
        return startProcess();
    case effStopProcess:
        return stopProcess();
    case effSetTotalSampleToProcess:
        return setTotalSampleToProcess(static_cast<VstInt32>(value));
    case effSetPanLaw:
        return truth(setPanLaw(static_cast<VstInt32>(value), opt));
    case effBeginLoadBank:
        return beginLoadBank(ptr);
    case effBeginLoadProgram:
        return beginLoadProgram(ptr);
    case effSetProcessPrecision:
        return truth(setProcessPrecision(static_cast<VstInt32>(value)));
    case effGetNumMidiInputChannels:
        return getNumMidiInputChannels();
    case effGetNumMidiOutputChannels:
        return getNumMidiOutputChannels();
    // Numbers inside the range without a case here still get the base class's handling.
    default:
        return EffectBase::dispatcher(opcode, index, value, ptr, opt);
    }
}

void ExtendedEffectBase::mainsOn() {
    // A synth always asks for MIDI; any other effect asks only when its own
    // canDo("receiveVstMidiEvent") answers 1. The text is a local array because canDo takes a
    // non-const pointer.
    if ((effectRecord.flags & effFlagsIsSynth) == 0) {
        char receive[] = "receiveVstMidiEvent";
        if (canDo(receive) != 1) return;
    }
    hostWantMidi(1);
}

bool ExtendedEffectBase::getSpeakerArrangement(VstSpeakerArrangement** input, VstSpeakerArrangement** output) {
    // The outputs are cleared, so a host that ignores the false answer reads null rather than
    // garbage.
    if (input != nullptr) *input = nullptr;
    if (output != nullptr) *output = nullptr;
    return false;
}

bool ExtendedEffectBase::hostBeginEdit(VstInt32 index) { return hostTruth(audioMasterBeginEdit, index); }
bool ExtendedEffectBase::hostEndEdit(VstInt32 index) { return hostTruth(audioMasterEndEdit, index); }
bool ExtendedEffectBase::hostIoChanged() { return hostTruth(audioMasterIOChanged); }

float ExtendedEffectBase::hostGetSampleRate() {
    const VstIntPtr rate = callHost(audioMasterGetSampleRate, 0, 0, nullptr, 0.0f, 0);
    // The host answers with an integer, so the rate loses any fraction; an answer of 0 or less, or
    // no host at all, keeps the cached value, which is 44100 by default.
    if (rate > 0) sampleRate = static_cast<float>(rate);
    return sampleRate;
}

VstInt32 ExtendedEffectBase::hostGetBlockSize() {
    const VstIntPtr frames = callHost(audioMasterGetBlockSize, 0, 0, nullptr, 0.0f, 0);
    // As with the sample rate, only a positive answer replaces the cached block size.
    if (frames > 0) blockSize = static_cast<VstInt32>(frames);
    return blockSize;
}

VstInt32 ExtendedEffectBase::hostGetInputLatency() { return hostValue(audioMasterGetInputLatency); }
VstInt32 ExtendedEffectBase::hostGetOutputLatency() { return hostValue(audioMasterGetOutputLatency); }
VstTimeInfo* ExtendedEffectBase::hostGetTime(VstInt32 filter) {
    return hostPointer<VstTimeInfo>(audioMasterGetTime, filter);
}
VstInt32 ExtendedEffectBase::hostGetCurrentProcessLevel() { return hostValue(audioMasterGetCurrentProcessLevel); }
VstInt32 ExtendedEffectBase::hostGetAutomationState() { return hostValue(audioMasterGetAutomationState); }
bool ExtendedEffectBase::hostGetVendorString(char* text) { return hostTruth(audioMasterGetVendorString, 0, 0, text); }
bool ExtendedEffectBase::hostGetProductString(char* text) { return hostTruth(audioMasterGetProductString, 0, 0, text); }
VstInt32 ExtendedEffectBase::hostGetVendorVersion() { return hostValue(audioMasterGetVendorVersion); }
VstIntPtr ExtendedEffectBase::hostVendorSpecific(VstInt32 index, VstIntPtr value, void* ptr, float opt) {
    return callHost(audioMasterVendorSpecific, index, value, ptr, opt, 0);
}
bool ExtendedEffectBase::hostCanDo(char* text) { return hostTruth(audioMasterCanDo, 0, 0, text); }
VstInt32 ExtendedEffectBase::hostGetLanguage() { return hostValue(audioMasterGetLanguage); }
void* ExtendedEffectBase::hostGetDirectory() { return hostPointer<void>(audioMasterGetDirectory); }
bool ExtendedEffectBase::hostUpdateDisplay() { return hostTruth(audioMasterUpdateDisplay); }
bool ExtendedEffectBase::hostSizeWindow(VstInt32 width, VstInt32 height) {
    return hostTruth(audioMasterSizeWindow, width, height);
}
bool ExtendedEffectBase::hostOpenFileSelector(void* selector) {
    // A null selector is refused without calling the host, and the same holds for the other
    // selector and chunk-file calls below.
    return selector != nullptr && hostTruth(audioMasterOpenFileSelector, 0, 0, selector);
}
bool ExtendedEffectBase::hostCloseFileSelector(void* selector) {
    return selector != nullptr && hostTruth(audioMasterCloseFileSelector, 0, 0, selector);
}
bool ExtendedEffectBase::hostOfflineRead(void* task, VstInt32 option, bool readSource) {
    // readSource travels as the index (1 or 0) and option as the value.
    return hostTruth(audioMasterOfflineRead, readSource ? 1 : 0, option, task);
}
bool ExtendedEffectBase::hostOfflineWrite(void* task, VstInt32 option) {
    return hostTruth(audioMasterOfflineWrite, 0, option, task);
}
bool ExtendedEffectBase::hostOfflineStart(void* files, VstInt32 fileCount, VstInt32 newFileCount) {
    // The new file count travels as the index and the file count as the value.
    return hostTruth(audioMasterOfflineStart, newFileCount, fileCount, files);
}
bool ExtendedEffectBase::hostOfflineGetCurrentPass() { return hostTruth(audioMasterOfflineGetCurrentPass); }
bool ExtendedEffectBase::hostOfflineGetCurrentMetaPass() { return hostTruth(audioMasterOfflineGetCurrentMetaPass); }
VstInt32 ExtendedEffectBase::hostWantMidi(VstInt32 filter) { return hostValue(audioMasterWantMidi, 0, filter); }
VstInt32 ExtendedEffectBase::hostTempoAt(VstInt32 position) { return hostValue(audioMasterTempoAt, 0, position); }
VstInt32 ExtendedEffectBase::hostGetNumAutomatableParameters() {
    return hostValue(audioMasterGetNumAutomatableParameters);
}
VstInt32 ExtendedEffectBase::hostGetParameterQuantization() { return hostValue(audioMasterGetParameterQuantization); }
bool ExtendedEffectBase::hostNeedIdle() { return hostTruth(audioMasterNeedIdle); }
AEffect* ExtendedEffectBase::hostGetPreviousPlug() { return hostPointer<AEffect>(audioMasterGetPreviousPlug); }
AEffect* ExtendedEffectBase::hostGetNextPlug() { return hostPointer<AEffect>(audioMasterGetNextPlug); }
VstInt32 ExtendedEffectBase::hostWillReplaceOrAccumulate() { return hostValue(audioMasterWillReplaceOrAccumulate); }
void ExtendedEffectBase::hostSetOutputSampleRate(float rate) {
    callHost(audioMasterSetOutputSampleRate, 0, 0, nullptr, rate, 0);
}
VstSpeakerArrangement* ExtendedEffectBase::hostGetInputSpeakerArrangement() {
    return hostPointer<VstSpeakerArrangement>(audioMasterGetInputSpeakerArrangement);
}
VstSpeakerArrangement* ExtendedEffectBase::hostGetOutputSpeakerArrangement() {
    return hostPointer<VstSpeakerArrangement>(audioMasterGetOutputSpeakerArrangement);
}
VstIntPtr ExtendedEffectBase::hostOpenWindow(void* window) {
    return callHost(audioMasterOpenWindow, 0, 0, window, 0.0f, 0);
}
bool ExtendedEffectBase::hostCloseWindow(void* window) { return hostTruth(audioMasterCloseWindow, 0, 0, window); }
bool ExtendedEffectBase::hostGetChunkFile(void* buffer) {
    return buffer != nullptr && hostTruth(audioMasterGetChunkFile, 0, 0, buffer);
}

bool ExtendedEffectBase::allocateSpeakerArrangement(VstSpeakerArrangement** slot, VstInt32 channels) {
    if (slot == nullptr) return false;
    // Any arrangement already in the slot is freed first, so on every later failure the slot is
    // left null.
    freeSpeakerArrangement(slot);
    if (channels < 0) return false;
    // The size is the header up to the speakers array plus one entry per channel, so the array's
    // declared length does not count; 2 channels take the header plus two entries, and calloc
    // zeroes them all.
    const std::size_t bytes =
        offsetof(VstSpeakerArrangement, speakers) + static_cast<std::size_t>(channels) * sizeof(VstSpeakerProperties);
    auto* arrangement = static_cast<VstSpeakerArrangement*>(std::calloc(1, bytes));
    if (arrangement == nullptr) return false;
    arrangement->numChannels = channels;
    *slot = arrangement;
    return true;
}

bool ExtendedEffectBase::freeSpeakerArrangement(VstSpeakerArrangement** slot) {
    // A null slot has nothing to free and still counts as success; std::free ignores a null
    // record.
    if (slot == nullptr) return true;
    std::free(*slot);
    *slot = nullptr;
    return true;
}

bool ExtendedEffectBase::copySpeakerProperties(VstSpeakerProperties* to, const VstSpeakerProperties* from) {
    if (to == nullptr || from == nullptr) return false;
    to->azimuth = from->azimuth;
    to->elevation = from->elevation;
    to->radius = from->radius;
    to->reserved = from->reserved;
    // The name is copied with a limit of 63.
    copyText(to->name, from->name, 63);
    to->type = from->type;
    std::memcpy(to->future, from->future, sizeof to->future);
    return true;
}

bool ExtendedEffectBase::copySpeakerArrangement(VstSpeakerArrangement** slot, const VstSpeakerArrangement* from) {
    // The destination is sized to the source's channel count, and any record already in the slot
    // is freed first.
    if (from == nullptr || !allocateSpeakerArrangement(slot, from->numChannels)) return false;
    (*slot)->type = from->type;
    // Arrangements hold numChannels speakers, more than the declared eight.
    VstSpeakerProperties* to = (*slot)->speakers;
    const VstSpeakerProperties* source = from->speakers;
    // Every one of the source's numChannels speakers is copied, in order.
    for (VstInt32 i = 0; i < from->numChannels; ++i)
        if (!copySpeakerProperties(to + i, source + i)) return false;
    return true;
}

}  // namespace quorvel
