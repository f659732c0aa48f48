// An LV2 plug-in hosted through lilv for rendering: found by bundle folder or
// URI, refused when it needs what the host lacks, instantiated at the
// render's rate when it starts and freed when it stops.
#pragma once

#include <lilv/lilv.h>

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "hosting/HostOptions.h"
#include "hosting/PluginProxy.h"
#include "hosting/lv2/Lv2Buffers.h"
#include "hosting/lv2/Lv2HostFeatures.h"
#include "hosting/lv2/Lv2Ports.h"
#include "hosting/lv2/Lv2Sequences.h"
#include "hosting/lv2/Lv2State.h"
#include "hosting/lv2/Lv2UridMap.h"
#include "hosting/lv2/Lv2World.h"

namespace hosting {

class Lv2Proxy : public PluginProxy {
public:
    // A bundle folder when bundle is true, else a plug-in URI. Throws HostError.
    Lv2Proxy(const std::string& argument, bool bundle, const HostOptions& options);
    ~Lv2Proxy() override;

    std::string describe() override;
    std::string name() override;
    std::string vendor() override;
    bool isInstrument() const override { return instrument; }
    std::vector<std::string> renderWarnings() const override;

    std::vector<ParameterInfo> parameters() override;
    int parameterCount() const override { return static_cast<int>(parameterPorts.size()); }
    void setParameter(int index, float value) override;
    // A port's symbol first, then its name.
    std::vector<int> parametersCalled(const std::string& name) override;
    PresetState& presetState() override;
    // lilv's text of the state; the plug-in need not be started.
    std::vector<unsigned char> sessionState() override;
    void restoreSessionState(std::vector<unsigned char>& bytes, const std::string& what) override;

    void start(double sampleRate, int maxFrames) override;
    void stop() override;

    void setPosition(const SongPosition& position) override { nextPosition = position; }
    void sendMidi(const std::vector<BlockEvent>& events) override { pendingEvents = events; }
    StereoBlock render(int frames) override;

private:
    void refuseMissingNeeds() const;
    LilvInstance* instantiate(double sampleRate, Lv2HostFeatures& given, Lv2Buffers& connectTo);
    // Work on the state of the running instance, or else of one made for it.
    template <typename Work>
    auto withInstance(Work work);
    int audioOutputCount() const;

    std::string argument;
    HostOptions options;
    Lv2World world;
    const LilvPlugin* plugin;
    bool instrument;
    std::vector<Lv2Port> ports;
    std::vector<std::uint32_t> parameterPorts;  // the control inputs, by parameter index
    std::vector<float> controls;                // by port
    Lv2UridMap urids;
    Lv2Sequences sequences;
    Lv2State state;
    std::optional<std::vector<unsigned char>> givenState;  // restored into every instance

    std::unique_ptr<Lv2HostFeatures> features;
    std::unique_ptr<Lv2Buffers> buffers;
    LilvInstance* instance = nullptr;
    SongPosition nextPosition{};
    std::optional<SongPosition> heardPosition;  // the last one sent
    std::vector<BlockEvent> pendingEvents;
    std::vector<std::string> warnings;  // found when loading, told before rendering
};

}  // namespace hosting
