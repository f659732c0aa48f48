// A VST 2 instance's side of a program preset: its unique identifier and
// version, the chunk through effGetChunk/effSetChunk, or the values.
#pragma once

#include "hosting/PresetState.h"
#include "hosting/vst2/HostedPlugin.h"

namespace hosting {

class Vst2PresetState : public PresetState, private PresetValues {
public:
    explicit Vst2PresetState(vst2::HostedPlugin& instance) : instance(instance) {}

    std::uint32_t presetIdentifier() override;
    std::uint32_t presetVersion() override;
    int presetValueCount() override;
    std::string programName() override;
    void setProgramName(const std::string& name) override;
    bool keepsChunk() override;
    std::vector<unsigned char> chunk() override;
    void setChunk(std::vector<unsigned char>& bytes, const std::string& path) override;
    PresetValues* values() override { return this; }

private:
    float value(int index) override;
    void setValue(int index, float value) override;
    std::string valueName(int index) override;

    vst2::HostedPlugin& instance;
};

}  // namespace hosting
