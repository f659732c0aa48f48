/*
 * Adapts a HostedPlugin to the PresetState interface. Identity and parameter count are read from
 * the effect record, while names, chunks and values pass through dispatch and parameter calls. A
 * plug-in flagged effFlagsProgramChunks is saved through chunk and setChunk; others go through the
 * private PresetValues members that values() exposes.
 */
#include "hosting/vst2/Vst2PresetState.h"

#include <algorithm>
#include <vector>

#include "hosting/HostError.h"

namespace hosting {

using namespace vst2;

std::uint32_t Vst2PresetState::presetIdentifier() { return static_cast<std::uint32_t>(instance.record()->uniqueID); }
std::uint32_t Vst2PresetState::presetVersion() { return static_cast<std::uint32_t>(instance.record()->version); }
int Vst2PresetState::presetValueCount() { return instance.record()->numParams; }
std::string Vst2PresetState::programName() { return instance.text(effGetProgramName); }

// The room a preset's name has, at least: a plug-in may read all it may hold.
void Vst2PresetState::setProgramName(const std::string& name) {
    std::vector<char> text(name.begin(), name.end());
    // A 5-letter name becomes a 29-byte zero-filled buffer, and a 40-letter name one of 41 bytes,
    // so the text always ends in a terminator.
    text.resize(std::max<std::size_t>(text.size(), 28) + 1, '\0');
    instance.dispatch(effSetProgramName, 0, 0, text.data());
}

bool Vst2PresetState::keepsChunk() { return (instance.record()->flags & effFlagsProgramChunks) != 0; }

std::vector<unsigned char> Vst2PresetState::chunk() {
    void* data = nullptr;
    // Index 1 asks for the current program only; the plug-in writes the address of its own buffer
    // into data and returns the size.
    const VstIntPtr size = instance.dispatch(effGetChunk, 1, 0, &data);
    if (size < 0 || (size > 0 && data == nullptr)) throw HostError("the plug-in gave no state to save");
    const auto* bytes = static_cast<const unsigned char*>(data);
    // The bytes are copied out, and a size of 0 gives an empty vector even when data stays null.
    return std::vector<unsigned char>(bytes, bytes + size);
}

// What the plug-in answers is no verdict: several answer 0 after taking the state.
void Vst2PresetState::setChunk(std::vector<unsigned char>& bytes, const std::string&) {
    instance.dispatch(effSetChunk, 1, static_cast<VstIntPtr>(bytes.size()), bytes.data());
}

float Vst2PresetState::value(int index) { return instance.getParameter(index); }
void Vst2PresetState::setValue(int index, float value) { instance.setParameter(index, value); }
std::string Vst2PresetState::valueName(int index) { return instance.text(effGetParamName, index); }

}  // namespace hosting
