/*
 * Runs one render from start to finish. It first creates the output, spectrogram and summary
 * files, then streams the render through a GainStage, either into the output or, with --normalize,
 * into a float scratch file. A render whose plug-in peak is silent is refused. The scratch file is
 * then scaled into the output with a gain taken from its peak. The audio and picture are committed
 * once both are complete, then the summary, and the report lines are printed last, after every
 * step here that can throw.
 */
#include "flow/SingleRender.h"

#include <cmath>
#include <cstdio>
#include <optional>

#include "audio/AudioFile.h"
#include "audio/GainStage.h"
#include "process/PartialFile.h"
#include "process/RenderError.h"
#include "flow/RenderReport.h"
#include "flow/Renderer.h"
#include "process/Signals.h"
#include "picture/Spectrogram.h"
#include "picture/SpectrogramPicture.h"

namespace render {

namespace {

std::vector<unsigned char> bytesOf(const std::string& text) { return {text.begin(), text.end()}; }

}  // namespace

void renderSingle(hosting::PluginProxy& instrument, const Options& options, const MidiSong& song,
                  const Transport& transport, const std::vector<Automation>& automation) {
    const SampleFormat format = sampleFormatFromText(options.bits);
    const int sampleRate = static_cast<int>(options.render.sampleRate);
    const std::int64_t maxFrames = maxRenderFrames(song, options.render);
    // Every file is created before the render, so one that cannot be written stops it early.
    AudioFile out(options.outputPath, sampleRate, format, maxFrames);
    std::optional<PartialFile> picture, summary;
    if (!options.picturePath.empty()) picture.emplace(options.picturePath);
    if (!options.summaryPath.empty()) summary.emplace(options.summaryPath);
    std::optional<AudioFile> scratch;
    if (options.normalizeDecibels) scratch.emplace(AudioFile::Scratch{}, options.outputPath, sampleRate, maxFrames);

    double gainDecibels = options.gainDecibels.value_or(0.0);
    // With a scratch file the render is stored at unity gain, so its peak is the plug-in's own;
    // otherwise --gain, or 0 dB, applies as the samples stream to the output.
    GainStage rendering(scratch ? *scratch : out, scratch ? 1.0f : gainFactor(gainDecibels));
    RenderedAudio rendered{};
    {
        // The crash report covers only renderSong, the plug-in's part of the work.
        const CrashReport crash("the plug-in '" + options.pluginPath +
                                "' crashed while rendering; the partial output is removed");
        rendered = renderSong(instrument, song, transport, automation, options.render, rendering);
    }
    // Judged by the plug-in's own level, whatever gain follows.
    if (!options.allowSilence && isSilent(rendered.peak))
        throw RenderError(
            "the render of '" + (options.notesPath.empty() ? options.midiPath : options.notesPath) +
            "' is silent (never above -90 dBFS): check that the MIDI file's "
            "channels and notes suit the plug-in (--info FILE.mid), its parameters and preset (--info), or give it "
            "time with --preroll; --allow-silence writes it anyway");
    // Levels as the first stage measured them, after its gain; replaced below when normalising.
    Levels levels = rendering.levels();
    if (scratch) {
        scratch->close();
        // The gain comes from the scratch file's peak and the --normalize target. The levels and
        // gain reported are those of this second pass.
        const float gain = normalisingGain(levels.peak, *options.normalizeDecibels, kSilenceLimit);
        GainStage scaling(out, gain);
        copyAudioFile(scratch->temporaryPath(), scaling);
        levels = scaling.levels();
        gainDecibels = decibelsOf(gain);
    }
    out.close();
    // Both files are complete before either replaces what was there.
    if (picture) picture->write(spectrogramPng(analyseAudioFile(out.temporaryPath())));
    out.commit();
    if (picture) picture->commit();

    // normalised is true exactly when a scratch file was used, that is when --normalize was given.
    const RenderFigures figures{rendered.frames, sampleRate,         format, levels, rendered.faded,
                                gainDecibels,    scratch.has_value()};
    if (summary) {
        summary->write(bytesOf(summaryJson(figures)));
        summary->commit();
    }
    const std::string warning = clipWarning(options.outputPath, figures);
    // The warning goes to stderr, so stdout carries only the output line.
    if (!warning.empty()) std::fprintf(stderr, "quorvel-render: warning: %s\n", warning.c_str());
    std::printf("%s\n", outputLine(options.outputPath, figures).c_str());
}

}  // namespace render
