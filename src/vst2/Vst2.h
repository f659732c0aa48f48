// Our own definitions of the VST 2.4 records, opcodes and constants, written
// from the standard's documented numbers and layouts. Shared by the plug-ins
// and by the hosts in tools/ and tests/.
#pragma once

#include <cstddef>
#include <cstdint>

#if defined(_WIN32) && !defined(_WIN64)
// Only 32-bit Windows spells out the calling convention for the callbacks that cross between host
// and plug-in. Elsewhere the macro expands to nothing.
#define VST_CALL __cdecl
#else
#define VST_CALL
#endif

#if defined(_WIN32)
// Gives an entry point C linkage, so its name is not mangled, and exports it so a loader can find
// it by name, as PluginLibrary::entry does.
#define VST_EXPORT extern "C" __declspec(dllexport)
#else
#define VST_EXPORT extern "C" __attribute__((visibility("default")))
#endif

namespace vst2 {

using VstInt32 = std::int32_t;
using VstIntPtr = std::intptr_t;

// Declared ahead because the callback types below take an AEffect pointer, while AEffect itself
// holds those callbacks.
struct AEffect;

using audioMasterCallback = VstIntPtr(VST_CALL*)(AEffect* effect, VstInt32 opcode, VstInt32 index, VstIntPtr value,
                                                 void* ptr, float opt);
using AEffectDispatcherProc = VstIntPtr(VST_CALL*)(AEffect* effect, VstInt32 opcode, VstInt32 index, VstIntPtr value,
                                                   void* ptr, float opt);
using AEffectProcessProc = void(VST_CALL*)(AEffect* effect, float** inputs, float** outputs, VstInt32 sampleFrames);
using AEffectProcessDoubleProc = void(VST_CALL*)(AEffect* effect, double** inputs, double** outputs,
                                                 VstInt32 sampleFrames);
using AEffectSetParameterProc = void(VST_CALL*)(AEffect* effect, VstInt32 index, float parameter);
using AEffectGetParameterProc = float(VST_CALL*)(AEffect* effect, VstInt32 index);
using PluginEntryProc = AEffect*(VST_CALL*)(audioMasterCallback host);

// Packs four characters with the first in the top byte. Each char goes through unsigned char
// before widening, so a negative char cannot sign-extend into the higher bytes. For example,
// fourCC('A','B','C','D') gives 0x41424344.
constexpr VstInt32 fourCC(char a, char b, char c, char d) {
    return static_cast<VstInt32>((static_cast<std::uint32_t>(static_cast<unsigned char>(a)) << 24) |
                                 (static_cast<std::uint32_t>(static_cast<unsigned char>(b)) << 16) |
                                 (static_cast<std::uint32_t>(static_cast<unsigned char>(c)) << 8) |
                                 static_cast<std::uint32_t>(static_cast<unsigned char>(d)));
}

// A loaded effect's magic field must equal this value.
constexpr VstInt32 kEffectMagic = fourCC('V', 's', 't', 'P');
// The standard's version 2.4, written as a whole number.
constexpr VstInt32 kVstVersion = 2400;

// The record an entry point returns and both sides share. The host calls through its function
// pointers and reads its counts and flags, so field order and sizes must match the standard
// exactly. The static_asserts at the end of the file check this.
struct AEffect {
    VstInt32 magic;
    AEffectDispatcherProc dispatcher;
    AEffectProcessProc process;
    AEffectSetParameterProc setParameter;
    AEffectGetParameterProc getParameter;
    VstInt32 numPrograms;
    VstInt32 numParams;
    VstInt32 numInputs;
    VstInt32 numOutputs;
    VstInt32 flags;
    // These two fields are pointer-sized, so the fields after them shift again on 64-bit targets:
    // initialDelay sits at 80 there and at 48 on 32-bit.
    VstIntPtr resvd1;
    VstIntPtr resvd2;
    VstInt32 initialDelay;
    VstInt32 realQualities;
    VstInt32 offQualities;
    float ioRatio;
    void* object;
    void* user;
    VstInt32 uniqueID;
    VstInt32 version;
    AEffectProcessProc processReplacing;
    AEffectProcessDoubleProc processDoubleReplacing;
    // Padding to the standard's full size. 56 bytes bring AEffect to 192 bytes on 64-bit and 144
    // on 32-bit.
    char future[56];
};

// Bit flags combined into AEffect::flags. Bits 6 and 7 are unassigned here.
enum VstAEffectFlags : VstInt32 {
    effFlagsHasEditor = 1 << 0,
    effFlagsHasClip = 1 << 1,
    effFlagsHasVu = 1 << 2,
    effFlagsCanMono = 1 << 3,
    effFlagsCanReplacing = 1 << 4,
    effFlagsProgramChunks = 1 << 5,
    effFlagsIsSynth = 1 << 8,
    effFlagsNoSoundInStop = 1 << 9,
    effFlagsExtIsAsync = 1 << 10,
    effFlagsExtHasBuffer = 1 << 11,
    effFlagsCanDoubleReplacing = 1 << 12,
};

// The opcodes are numbered consecutively from effOpen = 0, so each value depends on its position.
// Inserting or removing an entry renumbers every later one, which the static_assert below catches.
enum AEffectOpcodes : VstInt32 {
    effOpen = 0,
    effClose,
    effSetProgram,
    effGetProgram,
    effSetProgramName,
    effGetProgramName,
    effGetParamLabel,
    effGetParamDisplay,
    effGetParamName,
    effGetVu,
    effSetSampleRate,
    effSetBlockSize,
    effMainsChanged,
    effEditGetRect,
    effEditOpen,
    effEditClose,
    effEditDraw,
    effEditMouse,
    effEditKey,
    effEditIdle,
    effEditTop,
    effEditSleep,
    effIdentify,
    effGetChunk,
    effSetChunk,
    effProcessEvents,
    effCanBeAutomated,
    effString2Parameter,
    effGetNumProgramCategories,
    effGetProgramNameIndexed,
    effCopyProgram,
    effConnectInput,
    effConnectOutput,
    effGetInputProperties,
    effGetOutputProperties,
    effGetPlugCategory,
    effGetCurrentPosition,
    effGetDestinationBuffer,
    effOfflineNotify,
    effOfflinePrepare,
    effOfflineRun,
    effProcessVarIo,
    effSetSpeakerArrangement,
    effSetBlockSizeAndSampleRate,
    effSetBypass,
    effGetEffectName,
    effGetErrorText,
    effGetVendorString,
    effGetProductString,
    effGetVendorVersion,
    effVendorSpecific,
    effCanDo,
    effGetTailSize,
    effIdle,
    effGetIcon,
    effSetViewPosition,
    effGetParameterProperties,
    effKeysRequired,
    effGetVstVersion,
    effEditKeyDown,
    effEditKeyUp,
    effSetEditKnobMode,
    effGetMidiProgramName,
    effGetCurrentMidiProgram,
    effGetMidiProgramCategory,
    effHasMidiProgramsChanged,
    effGetMidiKeyName,
    effBeginSetProgram,
    effEndSetProgram,
    effGetSpeakerArrangement,
    effShellGetNextPlugin,
    effStartProcess,
    effStopProcess,
    effSetTotalSampleToProcess,
    effSetPanLaw,
    effBeginLoadBank,
    effBeginLoadProgram,
    effSetProcessPrecision,
    effGetNumMidiInputChannels,
    effGetNumMidiOutputChannels,
};
// Checks the count end to end: the last opcode must land on 79.
static_assert(effGetNumMidiOutputChannels == 79, "opcode numbering");

// Opcodes the plug-in passes to the host's audioMasterCallback.
enum AudioMasterOpcodes : VstInt32 {
    audioMasterAutomate = 0,
    audioMasterVersion,
    audioMasterCurrentId,
    audioMasterIdle,
    audioMasterPinConnected,
    // Number 5 is skipped, so this entry is pinned to 6 and the entries after it count on from
    // there.
    audioMasterWantMidi = 6,
    audioMasterGetTime,
    audioMasterProcessEvents,
    audioMasterSetTime,
    audioMasterTempoAt,
    audioMasterGetNumAutomatableParameters,
    audioMasterGetParameterQuantization,
    audioMasterIOChanged,
    audioMasterNeedIdle,
    audioMasterSizeWindow,
    audioMasterGetSampleRate,
    audioMasterGetBlockSize,
    audioMasterGetInputLatency,
    audioMasterGetOutputLatency,
    audioMasterGetPreviousPlug,
    audioMasterGetNextPlug,
    audioMasterWillReplaceOrAccumulate,
    audioMasterGetCurrentProcessLevel,
    audioMasterGetAutomationState,
    audioMasterOfflineStart,
    audioMasterOfflineRead,
    audioMasterOfflineWrite,
    audioMasterOfflineGetCurrentPass,
    audioMasterOfflineGetCurrentMetaPass,
    audioMasterSetOutputSampleRate,
    audioMasterGetOutputSpeakerArrangement,
    audioMasterGetVendorString,
    audioMasterGetProductString,
    audioMasterGetVendorVersion,
    audioMasterVendorSpecific,
    audioMasterSetIcon,
    audioMasterCanDo,
    audioMasterGetLanguage,
    audioMasterOpenWindow,
    audioMasterCloseWindow,
    audioMasterGetDirectory,
    audioMasterUpdateDisplay,
    audioMasterBeginEdit,
    audioMasterEndEdit,
    audioMasterOpenFileSelector,
    audioMasterCloseFileSelector,
    audioMasterEditFile,
    audioMasterGetChunkFile,
    audioMasterGetInputSpeakerArrangement,
};
// Catches a misnumbered or dropped entry after audioMasterWantMidi.
static_assert(audioMasterGetInputSpeakerArrangement == 49, "host opcode numbering");

// Only the first three categories are defined here, counting from 0.
enum VstPlugCategory : VstInt32 {
    kPlugCategUnknown = 0,
    kPlugCategEffect,
    kPlugCategSynth,
};

// Sizes the standard sets for strings exchanged through the dispatcher's ptr argument.
constexpr int kVstMaxParamStrLen = 8;
constexpr int kVstMaxProgNameLen = 24;
constexpr int kVstMaxEffectNameLen = 32;
constexpr int kVstMaxVendorStrLen = 64;
constexpr int kVstMaxProductStrLen = 64;

// Values of VstEvent::type that tell which of the event records below an entry really is.
constexpr VstInt32 kVstMidiType = 1;
constexpr VstInt32 kVstSysExType = 6;

// The generic header every event starts with. Its 16 data bytes pad it to 32, the same size as
// VstMidiEvent, so the type field decides how the rest is read.
struct VstEvent {
    VstInt32 type;
    VstInt32 byteSize;
    VstInt32 deltaFrames;
    VstInt32 flags;
    char data[16];
};

// sizeof gives room for two pointers only, so a real list cannot be copied or sized by sizeof.
// Indexing runs up to numEvents - 1.
struct VstEvents {
    VstInt32 numEvents;
    VstIntPtr reserved;
    VstEvent* events[2];  // the host allocates numEvents entries
};

// Shares its first four fields with VstEvent, so an entry of type kVstMidiType can be read through
// this record. midiData starts at byte 24.
struct VstMidiEvent {
    VstInt32 type;
    VstInt32 byteSize;
    VstInt32 deltaFrames;
    VstInt32 flags;
    VstInt32 noteLength;
    VstInt32 noteOffset;
    char midiData[4];
    char detune;
    char noteOffVelocity;
    char reserved1;
    char reserved2;
};

// Used when type is kVstSysExType. The message lives outside the record and dumpBytes gives its
// length, so the record stays 32 or 48 bytes.
struct VstMidiSysexEvent {
    VstInt32 type;
    VstInt32 byteSize;
    VstInt32 deltaFrames;
    VstInt32 flags;
    VstInt32 dumpBytes;
    VstIntPtr resvd1;
    char* sysexDump;  // the whole message, F0 to F7; the host owns it
    VstIntPtr resvd2;
};

// The fields run top, left, bottom, right, not x, y, width, height. 16-bit fields keep the record
// at 8 bytes.
struct ERect {
    std::int16_t top;
    std::int16_t left;
    std::int16_t bottom;
    std::int16_t right;
};

// virt and modifier are single bytes after a 32-bit character. Two padding bytes bring the record
// to 8.
struct VstKeyCode {
    VstInt32 character;
    unsigned char virt;
    unsigned char modifier;
};

// Other compilers lay the doubles out on 8-byte boundaries on every target.
struct alignas(8) VstTimeInfo {
    double samplePos;
    double sampleRate;
    double nanoSeconds;
    double ppqPos;
    double tempo;
    double barStartPos;
    double cycleStartPos;
    double cycleEndPos;
    // The integer fields start at 64, after eight doubles. The six of them end at 88, a multiple
    // of 8, so no tail padding is added.
    VstInt32 timeSigNumerator;
    VstInt32 timeSigDenominator;
    VstInt32 smpteOffset;
    VstInt32 smpteFrameRate;
    VstInt32 samplesToNextClock;
    VstInt32 flags;
};

// VstTimeInfo::flags: which fields hold something, and the transport's state.
enum VstTimeInfoFlags : VstInt32 {
    // Bits 4 and 5 are unassigned. A field whose Valid bit is clear holds nothing to rely on.
    kVstTransportChanged = 1,
    kVstTransportPlaying = 1 << 1,
    kVstTransportCycleActive = 1 << 2,
    kVstTransportRecording = 1 << 3,
    kVstAutomationWriting = 1 << 6,
    kVstAutomationReading = 1 << 7,
    kVstNanosValid = 1 << 8,
    kVstPpqPosValid = 1 << 9,
    kVstTempoValid = 1 << 10,
    kVstBarsValid = 1 << 11,
    kVstCyclePosValid = 1 << 12,
    kVstTimeSigValid = 1 << 13,
    kVstSmpteValid = 1 << 14,
    kVstClockValid = 1 << 15,
};

// A fixed 112-byte record: four floats, a 64-byte name at 16, type at 80, then padding.
struct VstSpeakerProperties {
    float azimuth;
    float elevation;
    float radius;
    float reserved;
    char name[64];
    VstInt32 type;
    char future[28];
};

// sizeof gives room for eight speakers only: 8 + 8 * 112 = 904 bytes. A larger arrangement extends
// past the declared array.
struct VstSpeakerArrangement {
    VstInt32 type;
    VstInt32 numChannels;
    VstSpeakerProperties speakers[8];  // numChannels entries are allocated
};

// Layouts as the standard fixes them for 32-bit and 64-bit hosts.
constexpr bool kPointers64 = sizeof(void*) == 8;
// The layout checks below know only these two pointer sizes.
static_assert(sizeof(void*) == 4 || sizeof(void*) == 8, "32- or 64-bit targets only");

// Each check pins a field at the standard's offset for both widths. For example, getParameter
// follows magic and three pointers. On 64-bit, magic is padded to 8 and three 8-byte pointers
// follow, giving 32. On 32-bit it is 4 + 3 × 4 = 16.
static_assert(offsetof(AEffect, magic) == 0, "AEffect layout");
static_assert(offsetof(AEffect, dispatcher) == (kPointers64 ? 8 : 4), "AEffect layout");
static_assert(offsetof(AEffect, getParameter) == (kPointers64 ? 32 : 16), "AEffect layout");
static_assert(offsetof(AEffect, numPrograms) == (kPointers64 ? 40 : 20), "AEffect layout");
static_assert(offsetof(AEffect, flags) == (kPointers64 ? 56 : 36), "AEffect layout");
static_assert(offsetof(AEffect, resvd1) == (kPointers64 ? 64 : 40), "AEffect layout");
static_assert(offsetof(AEffect, initialDelay) == (kPointers64 ? 80 : 48), "AEffect layout");
// On 64-bit, initialDelay at 80, realQualities at 84 and offQualities at 88 put ioRatio at 92, and
// object follows at 96 with no padding.
static_assert(offsetof(AEffect, ioRatio) == (kPointers64 ? 92 : 60), "AEffect layout");
static_assert(offsetof(AEffect, object) == (kPointers64 ? 96 : 64), "AEffect layout");
static_assert(offsetof(AEffect, uniqueID) == (kPointers64 ? 112 : 72), "AEffect layout");
static_assert(offsetof(AEffect, processReplacing) == (kPointers64 ? 120 : 80), "AEffect layout");
static_assert(offsetof(AEffect, future) == (kPointers64 ? 136 : 88), "AEffect layout");
static_assert(sizeof(AEffect) == (kPointers64 ? 192 : 144), "AEffect size");

// Every event record is 32 bytes except the sysex one on 64-bit. There, resvd1 is padded to 24,
// sysexDump sits at 32 and resvd2 at 40, giving 48.
static_assert(sizeof(VstEvent) == 32, "VstEvent size");
// numEvents is padded to pointer width, so events starts at 16 on 64-bit and at 8 on 32-bit.
static_assert(offsetof(VstEvents, events) == (kPointers64 ? 16 : 8), "VstEvents layout");
static_assert(sizeof(VstEvents) == (kPointers64 ? 32 : 16), "VstEvents size");
static_assert(offsetof(VstMidiEvent, midiData) == 24, "VstMidiEvent layout");
static_assert(sizeof(VstMidiEvent) == 32, "VstMidiEvent size");
static_assert(offsetof(VstMidiSysexEvent, sysexDump) == (kPointers64 ? 32 : 24), "VstMidiSysexEvent layout");
static_assert(sizeof(VstMidiSysexEvent) == (kPointers64 ? 48 : 32), "VstMidiSysexEvent size");
static_assert(sizeof(ERect) == 8, "ERect size");
static_assert(offsetof(VstKeyCode, modifier) == 5 && sizeof(VstKeyCode) == 8, "VstKeyCode layout");
static_assert(offsetof(VstTimeInfo, timeSigNumerator) == 64, "VstTimeInfo layout");
// 88 is eight doubles (64 bytes) plus six 32-bit fields (24 bytes).
static_assert(sizeof(VstTimeInfo) == 88 && alignof(VstTimeInfo) == 8, "VstTimeInfo size");
static_assert(offsetof(VstSpeakerProperties, name) == 16, "VstSpeakerProperties layout");
static_assert(offsetof(VstSpeakerProperties, type) == 80, "VstSpeakerProperties layout");
static_assert(sizeof(VstSpeakerProperties) == 112, "VstSpeakerProperties size");
static_assert(offsetof(VstSpeakerArrangement, speakers) == 8, "VstSpeakerArrangement layout");
static_assert(sizeof(VstSpeakerArrangement) == 8 + 8 * 112, "VstSpeakerArrangement size");

}  // namespace vst2
