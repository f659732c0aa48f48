// A VST 2 plug-in loaded for rendering: the library, one instance, and the
// host's answers to it (version, sample rate, block size, transport time).
#pragma once

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "hosting/HostOptions.h"
#include "hosting/PluginProxy.h"
#include "hosting/vst2/Vst2PresetState.h"
#include "hosting/vst2/HostedPlugin.h"
#include "hosting/vst2/PluginLibrary.h"

namespace hosting {

class Vst2Proxy : public PluginProxy {
public:
    // Loads the library and makes an instance; throws HostError when the
    // file is not a usable VST 2 plug-in.
    Vst2Proxy(const std::string& path, const HostOptions& options);
    ~Vst2Proxy() override;

    std::string describe() override;
    // Sample rate and block size, then switched on, ready for blocks.
    void start(double sampleRate, int blockSize) override;
    void stop() override;
    // effIdle, again as long as the plug-in answers that it wants more, for
    // plug-ins that finish loading in their idle time.
    void idle() override;

    vst2::HostedPlugin& instance() { return *hosted; }
    int uniqueId() const { return hosted->record()->uniqueID; }
    int version() const { return hosted->record()->version; }
    int parameterCount() const override { return hosted->record()->numParams; }
    int inputCount() const { return hosted->record()->numInputs; }
    int outputCount() const { return hosted->record()->numOutputs; }
    bool isInstrument() const override;
    std::string effectName();
    std::string name() override;
    std::string vendor() override;
    std::string product();
    std::vector<ParameterInfo> parameters() override;
    void setParameter(int index, float value) override { hosted->setParameter(index, value); }
    PresetState& presetState() override { return *preset; }

    // What the plug-in learns when it asks the host for the time.
    void setPosition(const SongPosition& position) override;
    void sendMidi(const std::vector<BlockEvent>& events) override;
    StereoBlock render(int frames) override;

private:
    static vst2::VstIntPtr VST_CALL hostCallback(vst2::AEffect* effect, vst2::VstInt32 opcode, vst2::VstInt32 index,
                                                 vst2::VstIntPtr value, void* ptr, float opt);

    std::string path;
    HostOptions options;
    // Until the instance is open: a library's constructors or its main (which
    // may be a program's, knowing nothing of hosts) can crash the tool.
    std::unique_ptr<LoadGuard> loading;
    vst2::PluginLibrary library;
    std::unique_ptr<vst2::HostedPlugin> hosted;
    std::unique_ptr<Vst2PresetState> preset;
    vst2::VstTimeInfo time{};
    double sampleRate = 44100.0;
    int blockSize = 512;
    bool running = false;
    // The host's buffers, one per output (two at least) and input.
    std::vector<std::vector<float>> buffers;
    std::vector<float*> outputs, inputs;
};

}  // namespace hosting
