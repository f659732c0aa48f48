/*
 * Reads and writes VST 2 program presets (.fxp) through the PresetState interface. A file is
 * 'CcnK', its size, then the kind at 8, a format version at 12, the plug-in id at 16, its version
 * at 20, the value count at 24 and a 28-byte name at 28. After the name at 56 come either a chunk
 * size and the chunk bytes, or count float values. All numbers are big-endian. applyPreset checks
 * the whole file before it changes anything except through setChunk, and it sets the program name
 * last.
 */
#include "flow/Preset.h"

#include <cstdint>
#include <cstring>
#include <vector>

#include "hosting/FileBytes.h"
#include "process/PartialFile.h"
#include "process/RenderError.h"
#include "hosting/vst2/Vst2PresetState.h"

namespace render {

using namespace vst2;

namespace {

// Every number in the file is big-endian.
void putInt(std::vector<unsigned char>& out, std::uint32_t value) {
    for (int shift = 24; shift >= 0; shift -= 8) out.push_back(static_cast<unsigned char>((value >> shift) & 0xFF));
}

std::uint32_t getInt(const std::vector<unsigned char>& in, std::size_t at) {
    std::uint32_t value = 0;
    // The caller must ensure that at + 4 does not exceed in.size().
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

constexpr std::uint32_t kBankMagic = 0x43636E4B;     // 'CcnK'
constexpr std::uint32_t kChunkPreset = 0x46504368;   // 'FPCh'
constexpr std::uint32_t kParamsPreset = 0x4678436B;  // 'FxCk'
constexpr std::size_t kNameOffset = 28;
constexpr std::size_t kNameBytes = 28;
constexpr std::size_t kHeaderBytes = kNameOffset + kNameBytes;  // up to the chunk size or the values

}  // namespace

void loadPreset(hosting::PresetState& plugin, const std::string& path) {
    // The size cap is enforced while reading, so an oversized file is refused before any parsing.
    applyPreset(plugin, hosting::readFileBytes(path, "preset", kMaxPresetBytes), path);
}

// Wraps a hosted VST 2 instance in a Vst2PresetState for the shared applyPreset below.
void applyPreset(HostedPlugin& instance, const std::vector<unsigned char>& bytes, const std::string& path) {
    hosting::Vst2PresetState state(instance);
    applyPreset(state, bytes, path);
}

void applyPreset(hosting::PresetState& plugin, const std::vector<unsigned char>& bytes, const std::string& path) {
    const auto malformed = [&] { return RenderError("'" + path + "' is not a program preset (.fxp) file"); };
    // This length check covers every fixed-offset read up to the name.
    if (bytes.size() < kHeaderBytes || getInt(bytes, 0) != kBankMagic) throw malformed();
    const std::uint32_t kind = getInt(bytes, 8);
    if (kind != kChunkPreset && kind != kParamsPreset) throw malformed();

    const std::uint32_t id = getInt(bytes, 16);
    const std::uint32_t count = getInt(bytes, 24);
    // The count must match even for a chunk preset. The id is compared only when the plug-in asks
    // for that check.
    if ((plugin.checksIdentifier() && id != plugin.presetIdentifier()) ||
        count != static_cast<std::uint32_t>(plugin.presetValueCount()))
        throw RenderError("'" + path + "' is a preset for another plug-in");

    // One spare zero byte ends the name even when all 28 bytes are used.
    char name[kNameBytes + 1] = {};
    std::memcpy(name, &bytes[kNameOffset], kNameBytes);
    if (kind == kChunkPreset) {
        if (bytes.size() < kHeaderBytes + 4) throw malformed();
        const std::uint32_t size = getInt(bytes, kHeaderBytes);
        if (size > bytes.size() - kHeaderBytes - 4) throw malformed();
        if (!plugin.keepsChunk())
            throw RenderError("'" + path + "' holds a state chunk, but the plug-in keeps its state in parameters");
        std::vector<unsigned char> chunk(bytes.begin() + kHeaderBytes + 4, bytes.begin() + kHeaderBytes + 4 + size);
        plugin.setChunk(chunk, path);
    } else {
        hosting::PresetValues* target = plugin.values();
        if (target == nullptr)
            throw RenderError("'" + path + "' holds parameter values, but the plug-in takes its state as a whole");
        // The values begin right after the name, at 56, with no size field before them.
        if (bytes.size() < kHeaderBytes + 4 * static_cast<std::size_t>(count)) throw malformed();
        std::vector<float> values;
        for (std::uint32_t i = 0; i < count; ++i) {
            values.push_back(bitsFloat(getInt(bytes, kHeaderBytes + 4 * i)));
            // A damaged file is refused whole rather than clamped into a sound nobody chose.
            if (!(values.back() >= 0.0f && values.back() <= 1.0f))
                throw RenderError("'" + path + "' holds " + numberText(values.back()) + " for parameter " +
                                  std::to_string(i) + " (" + target->valueName(static_cast<int>(i)) +
                                  "); a value lies between 0 and 1");
        }
        for (std::uint32_t i = 0; i < count; ++i) target->setValue(static_cast<int>(i), values[i]);
    }
    // Reached only when the state was applied without an error.
    plugin.setProgramName(name);
}

std::vector<unsigned char> presetBytes(hosting::PresetState& plugin) {
    std::vector<unsigned char> body;
    const bool chunked = plugin.keepsChunk();
    putInt(body, chunked ? kChunkPreset : kParamsPreset);
    putInt(body, 1);  // format version
    putInt(body, plugin.presetIdentifier());
    putInt(body, plugin.presetVersion());
    putInt(body, static_cast<std::uint32_t>(plugin.presetValueCount()));
    char name[kNameBytes] = {};
    // At most 27 characters are copied, so the stored name always ends in a zero byte.
    std::strncpy(name, plugin.programName().c_str(), kNameBytes - 1);
    body.insert(body.end(), name, name + kNameBytes);
    if (chunked) {
        const std::vector<unsigned char> chunk = plugin.chunk();
        putInt(body, static_cast<std::uint32_t>(chunk.size()));
        body.insert(body.end(), chunk.begin(), chunk.end());
    } else {
        hosting::PresetValues* values = plugin.values();
        for (int i = 0; values != nullptr && i < plugin.presetValueCount(); ++i)
            putInt(body, floatBits(values->value(i)));
    }
    std::vector<unsigned char> file;
    putInt(file, kBankMagic);
    // The size counts only the bytes after this field, that is, the body.
    putInt(file, static_cast<std::uint32_t>(body.size()));
    file.insert(file.end(), body.begin(), body.end());
    return file;
}

void savePreset(hosting::PresetState& plugin, const std::string& path) {
    // The preset is built in memory first, then written through PartialFile and committed only
    // after the whole write.
    PartialFile out(path);
    out.write(presetBytes(plugin));
    out.commit();
}

}  // namespace render
