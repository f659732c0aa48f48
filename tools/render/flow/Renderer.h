// Plays timed MIDI through a plug-in block by block and writes the output.
#pragma once

#include <cstdint>
#include <vector>

#include "midi/MidiSource.h"

namespace hosting {
class PluginProxy;
}  // namespace hosting

namespace render {

class Automation;
class FrameSink;
class Transport;

struct RenderSettings {
    double sampleRate = 44100.0;
    int blockSize = 512;
    double maxTailSeconds = 10.0;  // after the last event, until silent, at most this long
    double prerollSeconds = 0.0;   // silent blocks before the song, not written
    bool showProgress = false;
};

struct RenderedAudio {
    std::int64_t frames;
    float peak;  // the largest magnitude of any sample the plug-in gave
    bool faded;  // the render ran into its tail limit and was faded out there
};

// Never above -90 dBFS: a render nobody would want, unless asked for.
extern const float kSilenceLimit;
inline bool isSilent(float peak) { return !(peak > kSilenceLimit); }

// The most frames a render of the song may write: the song and the longest tail.
std::int64_t maxRenderFrames(const MidiSong& song, const RenderSettings& settings);

// The plug-in hears the song's time through transport, updated every block.
// Before the first event it gets its idle calls and the preroll. Automated
// parameters change at block starts; a block is split where a value changes,
// on a grid of kAutomationStep frames. A render that is still sounding at its
// tail limit ends with a fade of kTailFadeSeconds (at most the tail); one that
// ends on silence, or has no tail, is written as the plug-in gave it.
constexpr int kAutomationStep = 32;
RenderedAudio renderSong(hosting::PluginProxy& instrument, const MidiSong& song, const Transport& transport,
                         const std::vector<Automation>& automation, const RenderSettings& settings, FrameSink& out);

}  // namespace render
