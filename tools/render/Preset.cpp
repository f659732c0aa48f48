/*
 * Reads and writes single-program VST 2 preset files. applyPreset checks the header, the plug-in's
 * id and its parameter count, then hands over either an opaque state chunk or one float per
 * parameter, and last the program name. presetBytes builds the same layout from the plug-in's
 * current state, and savePreset writes it through PartialFile so that a failed save leaves no
 * half-written file.
 */
#include "Preset.h"

#include <cstdint>
#include <cstring>
#include <vector>

#include "FileBytes.h"
#include "PartialFile.h"
#include "Plugin.h"
#include "RenderError.h"

namespace render {

using namespace vst2;

namespace {

// Every number in the file is big-endian.
void putInt(std::vector<unsigned char>& out, std::uint32_t value) {
    // The most significant byte comes first: 0x01020304 becomes 01 02 03 04.
    for (int shift = 24; shift >= 0; shift -= 8) out.push_back(static_cast<unsigned char>((value >> shift) & 0xFF));
}

std::uint32_t getInt(const std::vector<unsigned char>& in, std::size_t at) {
    std::uint32_t value = 0;
    for (std::size_t i = 0; i < 4; ++i) value = value << 8 | in[at + i];
    return value;
}

std::uint32_t floatBits(float value) {
    std::uint32_t bits;
    std::memcpy(&bits, &value, 4);
    return bits;
}

float bitsFloat(std::uint32_t bits) {
    float value;
    std::memcpy(&value, &bits, 4);
    return value;
}

constexpr std::uint32_t kBankMagic = 0x43636E4B;      // 'CcnK'
constexpr std::uint32_t kChunkPreset = 0x46504368;    // 'FPCh'
constexpr std::uint32_t kParamsPreset = 0x4678436B;   // 'FxCk'
// The layout as read below: magic at 0, byte size at 4, kind at 8, format version at 12, plug-in
// id at 16, plug-in version at 20, parameter count at 24, name at 28, and then at 56 either a
// chunk size and chunk or the values.
constexpr std::size_t kNameOffset = 28;
constexpr std::size_t kNameBytes = 28;
constexpr std::size_t kHeaderBytes = kNameOffset + kNameBytes;  // up to the chunk size or the values

}  // namespace

void loadPreset(Plugin& plugin, const std::string& path) {
    applyPreset(plugin.instance(), readFileBytes(path, "preset", kMaxPresetBytes), path);
}

void applyPreset(HostedPlugin& instance, const std::vector<unsigned char>& bytes, const std::string& path) {
    const auto malformed = [&] { return RenderError("'" + path + "' is not a program preset (.fxp) file"); };
    // Anything shorter than the 56-byte header, or without the magic, is refused before any other
    // offset is read.
    if (bytes.size() < kHeaderBytes || getInt(bytes, 0) != kBankMagic) throw malformed();
    const std::uint32_t kind = getInt(bytes, 8);
    if (kind != kChunkPreset && kind != kParamsPreset) throw malformed();

    const std::uint32_t id = getInt(bytes, 16);
    const std::uint32_t count = getInt(bytes, 24);
    if (id != static_cast<std::uint32_t>(instance.record()->uniqueID) ||
        count != static_cast<std::uint32_t>(instance.record()->numParams))
        throw RenderError("'" + path + "' is a preset for another plug-in");

    // One byte beyond the field stays zero, so a name that fills all 28 bytes is still terminated.
    char name[kNameBytes + 1] = {};
    std::memcpy(name, &bytes[kNameOffset], kNameBytes);
    if (kind == kChunkPreset) {
        if (bytes.size() < kHeaderBytes + 4) throw malformed();
        const std::uint32_t size = getInt(bytes, kHeaderBytes);
        // The comparison uses subtraction, which cannot wrap after the check above, rather than
        // adding size, which could.
        if (size > bytes.size() - kHeaderBytes - 4) throw malformed();
        if ((instance.record()->flags & effFlagsProgramChunks) == 0)
            throw RenderError("'" + path + "' holds a state chunk, but the plug-in keeps its state in parameters");
        std::vector<unsigned char> chunk(bytes.begin() + kHeaderBytes + 4, bytes.begin() + kHeaderBytes + 4 + size);
        // What the plug-in answers is no verdict: several answer 0 after taking the state.
        instance.dispatch(effSetChunk, 1, static_cast<VstIntPtr>(size), chunk.data());
    } else {
        // With three parameters the file needs 56 + 12 = 68 bytes.
        if (bytes.size() < kHeaderBytes + 4 * static_cast<std::size_t>(count)) throw malformed();
        std::vector<float> values;
        for (std::uint32_t i = 0; i < count; ++i) {
            values.push_back(bitsFloat(getInt(bytes, kHeaderBytes + 4 * i)));
            // A damaged file is refused whole rather than clamped into a sound nobody chose.
            if (!(values.back() >= 0.0f && values.back() <= 1.0f))
                throw RenderError("'" + path + "' holds " + numberText(values.back()) + " for parameter " +
                                  std::to_string(i) + " (" + instance.text(effGetParamName, static_cast<VstInt32>(i)) +
                                  "); a value lies between 0 and 1");
        }
        // Values are applied only after all have been checked, so a refused file changes no
        // parameter.
        for (std::uint32_t i = 0; i < count; ++i) instance.setParameter(static_cast<VstInt32>(i), values[i]);
    }
    instance.dispatch(effSetProgramName, 0, 0, name);
}

std::vector<unsigned char> presetBytes(Plugin& plugin) {
    HostedPlugin& instance = plugin.instance();
    std::vector<unsigned char> body;
    const bool chunked = plugin.hasChunks();
    putInt(body, chunked ? kChunkPreset : kParamsPreset);
    putInt(body, 1);  // format version
    putInt(body, static_cast<std::uint32_t>(plugin.uniqueId()));
    putInt(body, static_cast<std::uint32_t>(plugin.version()));
    putInt(body, static_cast<std::uint32_t>(plugin.parameterCount()));
    char name[kNameBytes] = {};
    // At most 27 characters are copied, which leaves the last of the 28 bytes zero.
    std::strncpy(name, instance.text(effGetProgramName).c_str(), kNameBytes - 1);
    body.insert(body.end(), name, name + kNameBytes);
    if (chunked) {
        void* data = nullptr;
        const VstIntPtr size = instance.dispatch(effGetChunk, 1, 0, &data);
        // A size of zero is accepted and writes an empty chunk.
        if (size < 0 || (size > 0 && data == nullptr)) throw RenderError("the plug-in gave no state to save");
        putInt(body, static_cast<std::uint32_t>(size));
        body.insert(body.end(), static_cast<unsigned char*>(data), static_cast<unsigned char*>(data) + size);
    } else {
        for (int i = 0; i < plugin.parameterCount(); ++i) putInt(body, floatBits(instance.getParameter(i)));
    }
    // The byte size counts everything after itself, that is, the body from the kind onward.
    std::vector<unsigned char> file;
    putInt(file, kBankMagic);
    putInt(file, static_cast<std::uint32_t>(body.size()));
    file.insert(file.end(), body.begin(), body.end());
    return file;
}

void savePreset(Plugin& plugin, const std::string& path) {
    PartialFile out(path);
    out.write(presetBytes(plugin));
    out.commit();
}

}  // namespace render
