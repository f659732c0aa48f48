// What the tools' hosts say about themselves when a plug-in asks.
#pragma once

#include "vst2/Vst2.h"

namespace vst2 {

// audioMasterCanDo: events out, MIDI events and time information, nothing else.
VstIntPtr hostCanDo(const void* question);
// audioMasterGetVendorString and audioMasterGetProductString: the tool's name.
VstIntPtr hostName(void* buffer, const char* name);

// audioMasterVersion, audioMasterGetSampleRate and audioMasterGetBlockSize
// from the host's settings; 0 for any other opcode.
VstIntPtr settingsAnswer(VstInt32 opcode, double sampleRate, int blockSize);

// The whole callback of a host that runs at one rate and block size and
// offers nothing else, for benchmarks and tests.
template <int SampleRate, int BlockSize>
VstIntPtr VST_CALL fixedHost(AEffect*, VstInt32 opcode, VstInt32, VstIntPtr, void*, float) {
    return settingsAnswer(opcode, SampleRate, BlockSize);
}

}  // namespace vst2
