// A CLAP plug-in hosted for rendering: the file's entry and factory, one
// instance made with our host object, its ports, parameters and state, and
// blocks processed with events at their frames.
#pragma once

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "hosting/clap/ClapEvents.h"
#include "hosting/clap/ClapHost.h"
#include "hosting/clap/ClapLibrary.h"
#include "hosting/clap/ClapPorts.h"
#include "hosting/HostOptions.h"
#include "hosting/PluginProxy.h"

namespace hosting {

class ClapProxy : public PluginProxy, private PresetState {
public:
    // pluginId chooses among several plug-ins in the file (empty: the only one).
    // Throws HostError for a file or plug-in that cannot be hosted.
    ClapProxy(const std::string& path, const HostOptions& options);
    ~ClapProxy() override;

    std::string describe() override;
    std::string name() override;
    std::string vendor() override;
    bool isInstrument() const override { return instrument; }
    std::vector<std::string> renderWarnings() const override { return warnings; }

    std::vector<ParameterInfo> parameters() override;
    int parameterCount() const override { return static_cast<int>(parameterRows.size()); }
    void setParameter(int index, float value) override;
    // "Module/Name" first, then the plain name.
    std::vector<int> parametersCalled(const std::string& name) override;
    PresetState& presetState() override;

    void start(double sampleRate, int maxFrames) override;
    void stop() override;
    void setPosition(const SongPosition& position) override;
    void sendMidi(const std::vector<BlockEvent>& events) override;
    StereoBlock render(int frames) override;

    // For checks of the format itself: the instance, its descriptor and its
    // params extension (null when it offers none), as the proxy found them.
    const clap::Plugin& record() const { return *made.plugin; }
    const clap::PluginDescriptor& descriptor() const { return library.descriptor(); }
    const clap::PluginParams* paramsExtension() const { return params; }
    const ClapHost& clapHost() const { return host; }
    // The CLAP id of a parameter, by its index among parameters().
    clap::Id parameterId(int index) const { return parameterRows[static_cast<std::size_t>(index)].id; }

private:
    struct Parameter {
        clap::Id id;
        void* cookie;
        std::string name, module;
        double minimum, maximum, defaultValue;
    };
    // The instance, taken down in the order the format asks whatever step failed.
    struct Made {
        const clap::Plugin* plugin = nullptr;
        bool active = false, processing = false;
        ~Made();
        void stop();
    };

    template <typename Table>
    const Table* extension(const char* id, bool (*complete)(const Table&));
    void readParameters();
    double currentValue(const Parameter& parameter);
    void addParameterEvent(ClapInputEvents& events, const Parameter& parameter, double value);
    void addNote(const BlockEvent& event);
    void addMidi(const BlockEvent& event);

    std::uint32_t presetIdentifier() override;
    bool checksIdentifier() const override { return false; }
    std::uint32_t presetVersion() override;
    int presetValueCount() override { return parameterCount(); }
    std::string programName() override { return ""; }
    void setProgramName(const std::string&) override {}
    bool keepsChunk() override { return true; }
    std::vector<unsigned char> chunk() override;
    void setChunk(std::vector<unsigned char>& bytes, const std::string& presetPath) override;

    std::string path;
    HostOptions options;
    std::unique_ptr<LoadGuard> loading;
    ClapLibrary library;
    ClapHost host;
    Made made;
    const clap::PluginParams* params = nullptr;
    const clap::PluginState* state = nullptr;
    const clap::PluginLatency* latency = nullptr;
    bool instrument = false;
    ClapPorts ports;
    std::vector<Parameter> parameterRows;
    std::vector<std::string> warnings;

    // Each block's buffers: every output port's channels, silent inputs.
    std::vector<std::vector<float>> outputSamples, inputSamples;
    std::vector<std::vector<float*>> outputPointers, inputPointers;
    std::vector<clap::AudioBuffer> outputBuffers, inputBuffers;
    ClapInputEvents pending;  // the next block's values (at its start), notes and MIDI
    ClapOutputEvents pushed;
    clap::EventTransport transport{};
    std::int64_t steadyTime = 0;
};

}  // namespace hosting
