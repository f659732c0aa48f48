// What a program preset (.fxp) reads from and writes into a plug-in, whatever
// its format: an identity to check, and a state chunk or the values.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace hosting {

// A plug-in's state larger than this is no preset's: refused unread.
constexpr std::size_t kMostStateBytes = 256u << 20;

// Values from 0 to 1, for presets that hold them.
class PresetValues {
public:
    virtual ~PresetValues() = default;
    virtual float value(int index) = 0;
    virtual void setValue(int index, float value) = 0;
    virtual std::string valueName(int index) = 0;
};

class PresetState {
public:
    virtual ~PresetState() = default;

    // A preset made for another identifier is refused, when the format has one (checksIdentifier).
    virtual std::uint32_t presetIdentifier() = 0;
    virtual bool checksIdentifier() const { return true; }
    virtual std::uint32_t presetVersion() = 0;
    virtual int presetValueCount() = 0;
    virtual std::string programName() = 0;
    virtual void setProgramName(const std::string& name) = 0;

    // The chunk, when the plug-in keeps its state in one; both throw HostError
    // (path names the preset in messages).
    virtual bool keepsChunk() = 0;
    virtual std::vector<unsigned char> chunk() = 0;
    virtual void setChunk(std::vector<unsigned char>& bytes, const std::string& path) = 0;

    // Null when the plug-in takes no values from a preset.
    virtual PresetValues* values() { return nullptr; }
};

}  // namespace hosting
