// quorvel-render: plays a Standard MIDI File through a VST 2, CLAP or LV2 plug-in
// and writes the audio, with a spectrogram beside it.
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <memory>
#include <new>
#include <optional>
#include <string>
#include <vector>

#include "AddressSpaceLimit.h"
#include "batch/Batch.h"
#include "flow/Automation.h"
#include "flow/CommandLine.h"
#include "flow/NoteFile.h"
#include "hosting/FileBytes.h"
#include "midi/MidiFile.h"
#include "midi/MidiInfo.h"
#include "midi/MidiSource.h"
#include "midi/NoteList.h"
#include "hosting/OpenPlugin.h"
#include "flow/ParameterSetting.h"
#include "flow/Preset.h"
#include "process/RenderError.h"
#include "process/RenderWatch.h"
#include "flow/SingleRender.h"
#include "process/Signals.h"
#include "midi/Transport.h"

namespace {

void warn(const std::string& warning) { std::fprintf(stderr, "quorvel-render: warning: %s\n", warning.c_str()); }

// The reader's warnings come first, one line each.
render::MidiFile loadMidi(const std::string& path) {
    render::MidiFile file = render::loadMidiFile(path);
    for (const std::string& warning : file.warnings) warn(warning);
    return file;
}

// Both paths are resolved by hosting::realPath before comparing, so two spellings of one file
// match.
bool sameFile(const std::string& a, const std::string& b) { return hosting::realPath(a) == hosting::realPath(b); }

// Nothing the tool writes may land on a file it reads or on another it writes.
void refuseOverwriting(const render::Options& options) {
    struct Named {
        std::string path;
        const char* what;
    };
    // Unused options leave empty paths; those are skipped below.
    std::vector<Named> inputs = {{options.midiPath, "the MIDI file"},
                                 {options.notesPath, "the notes file"},
                                 {options.pluginPath, "the plug-in"},
                                 {options.loadPath, "the preset read"}};
    for (const std::string& automation : options.automations)
        inputs.push_back({automation.substr(automation.find('=') + 1), "an automation file"});
    const Named written[] = {{options.outputPath, "the audio output"},
                             {options.picturePath, "the spectrogram"},
                             {options.summaryPath, "the summary"},
                             {options.savePath, "the preset written"}};
    // Each written file is compared with every input and with the written files before it, so each
    // pair of outputs is checked once.
    for (std::size_t i = 0; i < std::size(written); ++i) {
        if (written[i].path.empty()) continue;
        std::vector<Named> others = inputs;
        others.insert(others.end(), written, written + i);
        for (const Named& other : others)
            if (!other.path.empty() && sameFile(written[i].path, other.path))
                throw render::RenderError("'" + written[i].path + "' is " + other.what + "; it would be overwritten");
    }
}

long memoryLimit = 0;  // MiB, once set

// A batch's job gets a memory limit of its own, in the process that renders.
void limitMemory(long megabytes) {
    std::string why;
    // A zero or negative limit, or one the platform cannot set, leaves memory unlimited without a
    // message.
    if (megabytes <= 0 || !memory::limitable(why)) return;
    if (!memory::limit(megabytes, why)) throw render::RenderError("cannot limit the render's memory: " + why);
    // Kept for main's out-of-memory message.
    memoryLimit = megabytes;
}

int run(int argc, char** argv) {
    std::optional<render::Options> parsed = render::parseCommandLine(argc, argv);
    // No options means parseCommandLine found nothing to do, and the tool exits with 0.
    if (!parsed) return 0;
    render::Options& options = *parsed;
    render::removePartialFilesOnInterrupt();
    // With --info, a path that looks like a MIDI file is described without opening any plug-in.
    if (options.info && render::looksLikeMidiFile(options.pluginPath)) {
        std::fputs(render::describeMidiFile(loadMidi(options.pluginPath), options.tempo).c_str(), stdout);
        return 0;
    }

    const bool hasSong = !options.midiPath.empty() || !options.notesPath.empty();
    const bool rendering = !options.info && hasSong && !options.outputPath.empty();
    // The picture defaults to the output's name with .png: "out/song.wav" becomes "out/song.png",
    // and a name with no '.' gets ".png" appended whole.
    if (options.noPicture || !rendering)
        options.picturePath.clear();
    else if (options.picturePath.empty())
        options.picturePath = options.outputPath.substr(0, options.outputPath.find_last_of('.')) + ".png";
    // Runs before watchRender and before the plug-in opens, so a clash stops the run before
    // anything starts.
    refuseOverwriting(options);
    // When watchRender gives a status, run returns it and renders nothing.
    if (const std::optional<int> status =
            render::watchRender({options.outputPath, options.picturePath, options.summaryPath, options.savePath},
                                options.batchWorker ? render::RenderGroup::Watchers : render::RenderGroup::Own))
        return *status;
    limitMemory(options.memoryLimitMegabytes);

    // The work is done before the plug-in is closed: what it does while closing cannot undo it.
    const auto finished = [] {
        std::fflush(nullptr);
        render::renderEnded(0);
        return 0;
    };
    // A batch's job is told of its faults in the jobs file's keys.
    const render::Speaker speaker = options.batchWorker ? render::Speaker::Job : render::Speaker::CommandLine;
    if (options.batchWorker) {
        // Names the fields as the jobs file writes its keys.
        options.selection.tracksName = "\"tracks\"";
        options.selection.tracksListed = " (see quorvel-render --info FILE.mid)";
        options.selection.maxLengthName = "\"max_length\"";
    }
    hosting::HostOptions hostOptions;
    hostOptions.pluginId = options.pluginId;
    hostOptions.guardLoading = render::loadingCrashReport;
    const std::unique_ptr<hosting::PluginProxy> plugin = hosting::openPlugin(options.pluginPath, hostOptions);
    // The preset loads first, the settings override it, and the saved preset includes both.
    if (!options.loadPath.empty()) render::loadPreset(plugin->presetState(), options.loadPath);
    for (const std::string& text : options.settings) {
        const render::ParameterSetting setting = render::resolveSetting(*plugin, text, speaker);
        plugin->setParameter(setting.index, setting.value);
    }
    if (!options.savePath.empty()) render::savePreset(plugin->presetState(), options.savePath);
    if (options.info) {
        std::fputs(plugin->describe().c_str(), stdout);
        if (!options.midiPath.empty())
            std::fputs(("\n" + render::describeMidiFile(loadMidi(options.midiPath), options.tempo)).c_str(), stdout);
        return finished();
    }
    if (!hasSong || options.outputPath.empty()) {
        // Saving a preset with no song and no output is a complete run.
        if (!options.savePath.empty() && !hasSong && options.outputPath.empty()) return finished();
        throw render::RenderError("a MIDI file (or --notes) and an output file (-o) are needed to render (see --help)");
    }
    if (!plugin->isInstrument() && !options.allowEffect)
        throw render::RenderError("'" + options.pluginPath +
                                  "' is an effect, not an instrument: MIDI alone leaves it silent (--allow-effect "
                                  "renders it all the same)");
    const bool notes = !options.notesPath.empty();
    // A notes file gets the placeholder from fileOfNotes, so the transport below still has a
    // MidiFile to read.
    const render::MidiFile midi = notes ? render::fileOfNotes() : loadMidi(options.midiPath);
    const render::MidiSong song = notes
                                      ? render::songOfNotes(render::loadNoteFile(options.notesPath),
                                                            options.render.sampleRate, options.maxLengthSeconds)
                                      : render::scheduleSong(midi, options.render.sampleRate, options.maxLengthSeconds,
                                                             options.tempo, options.selection);
    // Built at the same rate and tempo as the scheduling above, so transport times match event
    // frames.
    const render::Transport transport(midi, options.render.sampleRate, options.tempo);
    std::vector<render::Automation> automation;
    for (const std::string& text : options.automations)
        automation.push_back(render::loadAutomation(*plugin, text, transport, speaker));
    for (const std::string& warning : plugin->renderWarnings()) warn(warning);
    // The progress bar is drawn only when stderr is a terminal.
    options.render.showProgress = isatty(STDERR_FILENO) != 0;
    render::renderSingle(*plugin, options, song, transport, automation);
    return finished();
}

std::string oneLine(std::string text) {
    std::replace(text.begin(), text.end(), '\n', ' ');
    return text;
}

}  // namespace

int main(int argc, char** argv) {
    // Stays 1 when an exception leaves run.
    int status = 1;
    try {
        // "batch" as the first argument goes to runBatch, and its status is returned directly,
        // past the flush and renderEnded below.
        if (argc > 1 && std::string(argv[1]) == "batch") return render::runBatch(argc, argv);
        status = run(argc, argv);
    } catch (const std::bad_alloc&) {
        std::fprintf(
            stderr, "quorvel-render: out of memory%s\n",
            memoryLimit > 0
                ? (" (the job's limit is " + std::to_string(memoryLimit) + " MiB: the batch's --job-memory)").c_str()
                : "");
    } catch (const std::exception& error) {
        // oneLine turns newlines into spaces, so each error takes one line on stderr.
        std::fprintf(stderr, "quorvel-render: %s\n", oneLine(error.what()).c_str());
    }
    std::fflush(nullptr);
    render::renderEnded(status);
    return status;
}
