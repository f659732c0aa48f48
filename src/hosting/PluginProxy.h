// A tool's view of a plug-in, whatever its format: parameters, MIDI events
// at frames, the song's position and blocks of stereo audio. One
// implementation per format; the tools know nothing else of the plug-in.
#pragma once

#include <string>
#include <vector>

#include "hosting/PresetState.h"
#include "hosting/SongPosition.h"

namespace hosting {

struct ParameterInfo {
    int index;
    std::string name;
    std::string label;    // a unit, when the format names one
    std::string display;  // the value as the plug-in writes it, when it does
    float value;
    float minimum = 0.0f, maximum = 1.0f;  // what --set and --automate may give
    std::string symbol;                    // a second, unique name, in formats that have one
};

// "0 to 1": the values a parameter takes, as messages show them.
std::string rangeText(const ParameterInfo& parameter);

struct BlockEvent {
    int frame;  // inside the block it is sent with
    unsigned char status, data1, data2;
    // A whole system-exclusive message (F0 to F7) in place of status and data, when not empty.
    std::vector<unsigned char> sysex;
};

// A block's samples; they stay valid until the next render.
struct StereoBlock {
    const float* left;
    const float* right;
};

class PluginProxy {
public:
    virtual ~PluginProxy() = default;

    // What --info shows of the plug-in: its identity and parameters.
    virtual std::string describe() = 0;
    virtual std::string name() = 0;
    virtual std::string vendor() = 0;
    // An effect only changes the sound it is given; MIDI alone leaves it silent.
    virtual bool isInstrument() const = 0;
    // Said before a render, one line each.
    virtual std::vector<std::string> renderWarnings() const { return {}; }

    virtual std::vector<ParameterInfo> parameters() = 0;
    virtual int parameterCount() const = 0;
    // A value within the parameter's range.
    virtual void setParameter(int index, float value) = 0;
    // The indices of the parameters a name given by the user may mean.
    virtual std::vector<int> parametersCalled(const std::string& name);
    // What --load-fxp and --save-fxp reach; throws HostError, saying why, when presets cannot.
    virtual PresetState& presetState() = 0;
    // The whole state as a host keeps it with a session, and that state given
    // back (what names it in messages); both throw HostError. Where a format
    // has no state of its own, the preset's chunk.
    virtual std::vector<unsigned char> sessionState() { return presetState().chunk(); }
    virtual void restoreSessionState(std::vector<unsigned char>& bytes, const std::string& what) {
        presetState().setChunk(bytes, what);
    }

    // Ready for blocks of at most maxFrames at the sample rate; stop undoes it.
    virtual void start(double sampleRate, int maxFrames) = 0;
    virtual void stop() = 0;
    // Time to finish loading, before the first block.
    virtual void idle() {}

    // What the next render hears: the song's position, and events at frames of its block.
    virtual void setPosition(const SongPosition& position) = 0;
    virtual void sendMidi(const std::vector<BlockEvent>& events) = 0;
    // The next frames, its inputs fed silence; one output is heard on both channels.
    virtual StereoBlock render(int frames) = 0;
};

}  // namespace hosting
