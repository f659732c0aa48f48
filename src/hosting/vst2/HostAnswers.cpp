/*
 * Answers a VST2 plug-in's questions to the host: which capabilities it has, its name, and its
 * version, sample rate and block size.
 */
#include "hosting/vst2/HostAnswers.h"

#include <algorithm>
#include <cstring>

namespace vst2 {

VstIntPtr hostCanDo(const void* question) {
    if (question == nullptr) return 0;
    const char* text = static_cast<const char*>(question);
    for (const char* capability : {"sendVstEvents", "sendVstMidiEvent", "sendVstTimeInfo"})
        if (std::strcmp(text, capability) == 0) return 1;
    return 0;
}

VstIntPtr hostName(void* buffer, const char* name) {
    if (buffer == nullptr) return 0;
    // The standard gives these strings 64 bytes with the end mark.
    const std::size_t length = std::min<std::size_t>(std::strlen(name), 63);
    std::memcpy(buffer, name, length);
    static_cast<char*>(buffer)[length] = '\0';
    return 1;
}

VstIntPtr settingsAnswer(VstInt32 opcode, double sampleRate, int blockSize) {
    switch (opcode) {
    case audioMasterVersion:
        return kVstVersion;
    case audioMasterGetSampleRate:
        // Truncated to a whole number, so 48000.7 gives 48000.
        return static_cast<VstIntPtr>(sampleRate);
    case audioMasterGetBlockSize:
        return blockSize;
    default:
        return 0;
    }
}

}  // namespace vst2
