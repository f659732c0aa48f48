// The host's side of every port of one LV2 instance: silent inputs, control
// values, atom sequences each cycle, and the audio it gives back.
#pragma once

#include <lilv/lilv.h>

#include <cstdint>
#include <vector>

#include "hosting/PluginProxy.h"
#include "hosting/lv2/Lv2Ports.h"
#include "hosting/lv2/Lv2Sequences.h"

namespace hosting {

class Lv2Buffers {
public:
    // For cycles of at most maxFrames. A control port reads and writes its
    // value at its index in controls, which must outlive the buffers.
    Lv2Buffers(const std::vector<Lv2Port>& ports, std::vector<float>& controls, int maxFrames);

    void connect(LilvInstance* instance);
    // Before a cycle: inputs silent, the events on the MIDI input, the
    // position (when given) on each input that takes it, outputs emptied.
    void prepare(LilvInstance* instance, Lv2Sequences& sequences, int frames, const SongPosition* position,
                 const std::vector<BlockEvent>& events);
    // The first two audio outputs; a single one is heard on both channels.
    StereoBlock stereo() const;
    // Every audio output set to value, so a host can tell which the plug-in wrote.
    void fillAudioOutputs(float value);

private:
    const std::vector<Lv2Port>& ports;
    std::vector<float>& controls;
    std::vector<std::vector<float>> samples;  // by port: audio, CV and unknown ports
    std::vector<AtomBuffer> atoms;            // by port: atom ports
    std::vector<std::uint32_t> audioOutputs;
};

}  // namespace hosting
