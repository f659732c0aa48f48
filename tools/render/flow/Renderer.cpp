/*
 * Drives a plug-in through one render. renderSong applies the automation for frame 0, sets a
 * stopped transport, starts the instrument, idles it and runs an unwritten preroll. It then loops
 * over blocks, splitting each where AutomationPlayer finds a value change, sending the MIDI events
 * that fall in each span and writing the output through TailFade to the sink. Progress draws a bar
 * on stderr as blocks finish. The loop ends at maxRenderFrames, or once the output after the song
 * has stayed at or below kSilence for kSilentSpan; then the instrument is stopped and the fade
 * finished.
 */
#include "flow/Renderer.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>

#include "flow/Automation.h"
#include "audio/FrameSink.h"
#include "hosting/PluginProxy.h"
#include "process/RenderError.h"
#include "audio/TailFade.h"
#include "midi/Transport.h"

namespace render {

namespace {

constexpr float kSilence = 1.0e-5f;  // -100 dBFS
constexpr double kSilentSpan = 0.1;  // seconds of silence that end the tail

class Progress {
public:
    // songFrames is raised to at least 1 so an empty song never divides by zero in update.
    Progress(bool enabled, std::int64_t songFrames)
        : enabled(enabled), songFrames(std::max<std::int64_t>(songFrames, 1)) {}
    ~Progress() {
        // Blanks the bar's line with 60 spaces, only if a bar was ever drawn.
        if (shown) std::fprintf(stderr, "\r%*s\r", 60, "");
    }
    void update(std::int64_t frame) {
        if (!enabled) return;
        const auto now = std::chrono::steady_clock::now();
        // Only renders that last longer than a moment get a bar.
        if (now - started < std::chrono::milliseconds(300) || now - lastShown < std::chrono::milliseconds(100)) return;
        lastShown = now;
        shown = true;
        const double done = std::min(1.0, static_cast<double>(frame) / static_cast<double>(songFrames));
        const int filled = static_cast<int>(done * 40);
        // %.*s prints `filled` of the 40 hashes and %*s pads the rest with spaces. Halfway through
        // the song this gives 20 of each and " 50%"; past the song the bar stays full and " tail"
        // is added.
        std::fprintf(stderr, "\r[%.*s%*s] %3d%%%s", filled, "########################################", 40 - filled, "",
                     static_cast<int>(done * 100), frame > songFrames ? " tail" : "");
        std::fflush(stderr);
    }

private:
    bool enabled;
    std::int64_t songFrames;
    bool shown = false;
    std::chrono::steady_clock::time_point started = std::chrono::steady_clock::now();
    std::chrono::steady_clock::time_point lastShown{};
};

// Sets each automated parameter to its value at a frame; tells whether any changed.
class AutomationPlayer {
public:
    AutomationPlayer(hosting::PluginProxy& instrument, const std::vector<Automation>& automation, double sampleRate)
        : instrument(instrument),
          automation(automation),
          sampleRate(sampleRate),
          applied(automation.size(), std::nanf("")) {}

    bool changesAt(std::int64_t frame) const {
        for (std::size_t i = 0; i < automation.size(); ++i)
            if (automation[i].valueAt(static_cast<double>(frame) / sampleRate) != applied[i]) return true;
        return false;
    }
    void applyAt(std::int64_t frame) {
        for (std::size_t i = 0; i < automation.size(); ++i) {
            const float value = automation[i].valueAt(static_cast<double>(frame) / sampleRate);
            if (value == applied[i]) continue;
            instrument.setParameter(automation[i].parameter(), value);
            applied[i] = value;
        }
    }
    // Where the span from start to end must end: the first grid point where a value changes.
    std::int64_t splitBefore(std::int64_t start, std::int64_t end) const {
        if (automation.empty()) return end;
        // Tests only grid points after start, beginning at the next multiple of kAutomationStep.
        // With start 40 and end 512 it tests 64, 96, … 480, so a span is cut only on a grid line,
        // where the next applyAt sends the new value.
        for (std::int64_t at = (start / kAutomationStep + 1) * kAutomationStep; at < end; at += kAutomationStep)
            if (changesAt(at)) return at;
        return end;
    }

private:
    hosting::PluginProxy& instrument;
    // Held by reference: the vector must outlive the player.
    const std::vector<Automation>& automation;
    double sampleRate;
    std::vector<float> applied;
};

// One past the last message's frame, so a single event at frame 0 makes a one-frame song. The last
// message is taken as the latest.
std::int64_t songFramesOf(const MidiSong& song) { return song.messages.empty() ? 0 : song.messages.back().frame + 1; }

}  // namespace

// -90 dBFS as a linear level, 10^(-4.5), about 3.16e-5.
const float kSilenceLimit = std::pow(10.0f, -90.0f / 20.0f);

std::int64_t maxRenderFrames(const MidiSong& song, const RenderSettings& settings) {
    // For example, a last event at frame 44099 and a 10 s tail at 44100 Hz give 44100 + 441000 =
    // 485100 frames.
    return songFramesOf(song) + static_cast<std::int64_t>(settings.maxTailSeconds * settings.sampleRate);
}

RenderedAudio renderSong(hosting::PluginProxy& instrument, const MidiSong& song, const Transport& transport,
                         const std::vector<Automation>& automation, const RenderSettings& settings, FrameSink& file) {
    const int block = settings.blockSize;
    const std::int64_t songFrames = songFramesOf(song);
    const std::int64_t maxFrames = maxRenderFrames(song, settings);
    const auto fadeFrames = static_cast<std::int64_t>(kTailFadeSeconds * settings.sampleRate);
    // The fade starts kTailFadeSeconds before the limit but never inside the song; with a shorter
    // tail it starts at songFrames.
    TailFade out(file, std::max(songFrames, maxFrames - fadeFrames), maxFrames);
    const std::int64_t silentFrames = static_cast<std::int64_t>(kSilentSpan * settings.sampleRate);
    AutomationPlayer automated(instrument, automation, settings.sampleRate);

    // Parameters get their frame-0 values and the transport reads stopped before start, so the
    // plug-in starts in the song's first state.
    automated.applyAt(0);
    instrument.setPosition(transport.position(0, false, false));
    instrument.start(settings.sampleRate, block);
    instrument.idle();
    // The preroll lets a plug-in settle with the transport stopped at the start.
    const auto prerollFrames = static_cast<std::int64_t>(std::ceil(settings.prerollSeconds * settings.sampleRate));
    // Preroll output is discarded. The last call is cut short so exactly prerollFrames frames
    // pass: 0.05 s at 44100 Hz is 2205 frames, which makes four blocks of 512 and one of 157.
    for (std::int64_t done = 0; done < prerollFrames; done += block)
        instrument.render(static_cast<int>(std::min<std::int64_t>(block, prerollFrames - done)));

    Progress progress(settings.showProgress, songFrames);
    std::size_t next = 0;
    std::int64_t written = 0;
    // Starts at the song's end, so silence inside the song never counts toward ending. Sound moves
    // it to just past the last loud sample, never before songFrames.
    std::int64_t quietSince = songFrames;
    float peak = 0.0f;
    bool endedOnSilence = false;
    while (written < maxFrames && !endedOnSilence) {
        const std::int64_t blockEnd = std::min<std::int64_t>(written + block, maxFrames);
        // Walks the spans of one block. applyAt runs before splitBefore, so the search compares
        // against the values just sent.
        for (std::int64_t start = written; start < blockEnd;) {
            automated.applyAt(start);
            const std::int64_t end = automated.splitBefore(start, blockEnd);
            const int frames = static_cast<int>(end - start);
            std::vector<hosting::BlockEvent> events;
            // Takes messages whose frame lies before end and makes their offsets relative to
            // start; the messages are consumed in order and never revisited.
            for (; next < song.messages.size() && song.messages[next].frame < end; ++next) {
                const TimedMidi& event = song.messages[next];
                events.push_back({static_cast<int>(event.frame - start), event.status, event.data1, event.data2,
                                  song.sysexOf(event)});
            }
            // The transport now reads playing; the third argument is true only for the span at
            // frame 0.
            instrument.setPosition(transport.position(start, true, start == 0));
            if (!events.empty()) instrument.sendMidi(events);
            const hosting::StereoBlock rendered = instrument.render(frames);
            for (int i = 0; i < frames; ++i) {
                const float loudest = std::max(std::fabs(rendered.left[i]), std::fabs(rendered.right[i]));
                // NaN compares as silence and becomes full scale in a 16-bit file: neither may pass for sound.
                if (!std::isfinite(rendered.left[i]) || !std::isfinite(rendered.right[i])) {
                    char when[32];
                    std::snprintf(when, sizeof when, "%.3f", static_cast<double>(start + i) / settings.sampleRate);
                    throw RenderError(
                        std::string("the plug-in wrote a sample that is not a number (NaN or infinity) at ") + when +
                        " s; the render is stopped");
                }
                peak = std::max(peak, loudest);
                if (loudest > kSilence) quietSince = std::max(songFrames, start + i + 1);
            }
            out.write(rendered.left, rendered.right, frames);
            start = end;
        }
        written = blockEnd;
        progress.update(written);
        // The check happens only at block ends, so a stop can come up to a block after kSilentSpan
        // is reached. For example, at 44100 Hz silentFrames is 4410.
        endedOnSilence = written >= songFrames && written - quietSince >= silentFrames;
    }
    instrument.stop();
    // A render that ended on silence, or wrote nothing past the song, is not faded.
    const bool faded = !endedOnSilence && written > songFrames;
    out.finish(faded);
    return {written, peak, faded};
}

}  // namespace render
