/*
 * Builds the CLI11 command line for a single render. The help text is picked per platform at
 * compile time, and each option is bound straight to a field of Options, so parsing fills the
 * request in place. finiteRange and kWholeNumber add checks that CLI11's own range check lacks.
 * addRenderOptions holds only the render's options, and batch job keys are their long names.
 * parseCommandLine adds two hidden worker options on top and hands the parse to parseArguments,
 * which turns CLI11 errors into RenderError.
 */
#include "flow/CommandLine.h"

#include <CLI/CLI.hpp>

#include <cmath>
#include <cstdlib>

#include "flow/ParseArguments.h"
#include "process/RenderError.h"
#include "Version.h"

namespace render {

namespace {

#if defined(_WIN32)
// Windows builds describe .dll plug-ins and no LV2, and add a note that they write only WAV.
#define WHAT_IT_DOES                                                                \
    "Plays a Standard MIDI File through a VST 2 plug-in (.dll) or a CLAP plug-in\n" \
    "(.clap) into an audio file, with a spectrogram beside it. "
#define PLUGIN_ARGUMENT "VST 2 plug-in (.dll) or CLAP plug-in (.clap)"
#define EXAMPLE_COMMAND R"(quorvel-render QuorvelMono.dll demo\bassline.mid -o bassline.wav ^)"
#define BUILD_NOTE "\n\nThis Windows build writes WAV only, not FLAC, and hosts no LV2 plug-ins."
#else
// Other builds list .so VST 2 plug-ins and LV2 bundles or URIs, and add no note.
#define WHAT_IT_DOES                                                                     \
    "Plays a Standard MIDI File through a VST 2 plug-in (.so), a CLAP plug-in (.clap)\n" \
    "or an LV2 instrument (its bundle folder or URI) into an audio file, with a\n"       \
    "spectrogram beside it.\n"
#define PLUGIN_ARGUMENT "VST 2 plug-in (.so), CLAP plug-in (.clap), LV2 bundle folder or URI"
#define EXAMPLE_COMMAND R"(quorvel-render out/linux-x86_64/QuorvelMono.so demo/bassline.mid -o bassline.wav \)"
#define BUILD_NOTE ""
#endif

// The common case leads; every option then takes one line.
const char kDescription[] = WHAT_IT_DOES R"(Example:

  )" EXAMPLE_COMMAND R"(
      --set Cut=0.6 --rate 48000 --bits 24

renders demo/bassline.mid through QuorvelMono with "Cut" at 0.6 into a 24-bit WAV
file at 48 kHz, and writes bassline.png beside it. Also:
  quorvel-render --info PLUGIN|SONG.mid     what a plug-in or a song holds
  quorvel-render batch JOBS.jsonl --out-dir DIR   many renders (see batch --help))" BUILD_NOTE "\n";

// CLI11's own range check lets "nan" through, since no comparison with it is true.
CLI::Validator finiteRange(NumberLimit limit) {
    // The limits and their text are copied into the lambda, because the validator outlives this
    // call.
    const double low = limit.low, high = limit.high;
    const std::string range = numberText(low) + " to " + numberText(high);
    return CLI::Validator(
        [=](std::string& text) -> std::string {
            // The whole text must parse: an empty string leaves end at the start, and "12abc"
            // leaves end on 'a'.
            char* end = nullptr;
            const double value = std::strtod(text.c_str(), &end);
            if (end == text.c_str() || *end != '\0' || std::isnan(value)) return "'" + text + "' is not a number";
            // Infinities reach this check and fail it unless a bound is itself infinite.
            if (value < low || value > high) return "'" + text + "' lies outside " + range;
            return {};
        },
        "NUMBER in " + range);
}

// The audio file holds the rate as a whole number of Hz: 8000.9 would be written as 8000.
const CLI::Validator kWholeNumber(
    [](std::string& text) -> std::string {
        // Added on --rate after finiteRange, so the text is already known to be a number. "4.41e4"
        // passes and "44100.5" does not.
        const double value = std::strtod(text.c_str(), nullptr);
        return value == std::floor(value) ? std::string() : "'" + text + "' is not a whole number";
    },
    "");

}  // namespace

void addRenderOptions(CLI::App& app, Options& options) {
    app.set_version_flag("--version", std::string("quorvel-render ") + QUORVEL_VERSION);
    // Widens the help's option column so the names and their value labels line up.
    app.get_formatter()->column_width(26);
    RenderSettings& render = options.render;
    // option_text(" ") blanks the type label that help would print after a positional argument.
    app.add_option("plugin", options.pluginPath, PLUGIN_ARGUMENT ", or a MIDI file with --info")
        ->required()
        ->option_text(" ");
    app.add_option("--plugin-id", options.pluginId, "Which plug-in of a CLAP file holding several to render")
        ->option_text("ID");
    auto* midi = app.add_option("midi", options.midiPath, "Standard MIDI File (format 0 or 1)")->option_text(" ");
    // Giving both a notes file and a MIDI file is a parse error.
    app.add_option("--notes", options.notesPath,
                   "Play notes instead of a MIDI file: lines of start_seconds,key,velocity,length_seconds")
        ->option_text("CSV")
        ->excludes(midi);
    app.add_option("-o,--output", options.outputPath, ".wav or .flac file to write")->option_text("FILE");
    // Two checks run on the rate: a finite number in range, then a whole number.
    app.add_option("-r,--rate", render.sampleRate, "Sample rate, a whole number from 8000 to 384000 [44100]")
        ->option_text("HZ")
        ->check(finiteRange(kRateLimit))
        ->check(kWholeNumber);
    // Kept as text because "32f" is not a number; the default "24" comes from Options.
    app.add_option("--bits", options.bits, "Samples: 16, 24 or 32f (float, WAV only) [24]")->option_text("B");
    app.add_option("-s,--set", options.settings,
                   "Set a parameter (0..1; an LV2 control or CLAP parameter: its range) (repeatable)")
        ->option_text("NAME|INDEX=V");
    app.add_option("--load-fxp", options.loadPath, "Start from a program preset")->option_text("FILE");
    app.add_option("--save-fxp", options.savePath, "Save the state, after --load-fxp and --set, as a preset")
        ->option_text("FILE");
    app.add_option("--automate", options.automations,
                   "Drive a parameter: lines of seconds,value (first line \"beats,value\": quarters)")
        ->option_text("NAME=CSV");
    // The list is parsed into the selection as soon as the option is read.
    app.add_option_function<std::string>(
           "--channels", [&options](const std::string& list) { options.selection.channels = readChannelList(list); },
           "Play only these channels, such as 1-9,11 (leaves out drums on 10)")
        ->option_text("LIST");
    app.add_option_function<std::string>(
           "--tracks",
           [&options](const std::string& list) {
               // Track numbers are accepted from 1 to 65535.
               options.selection.tracks = readNumberList(list, 1, 65535, "--tracks");
           },
           "Play only these tracks, as --info SONG.mid numbers them")
        ->option_text("LIST");
    app.add_option("--gain", options.gainDecibels, "Multiply every sample by this gain (-96 to 48)")
        ->option_text("DB")
        ->check(finiteRange(kGainLimit));
    // --normalize and --gain cannot be given together.
    app.add_option("--normalize", options.normalizeDecibels, "Scale the finished render to this peak (-60 to 0)")
        ->option_text("DBFS")
        ->check(finiteRange(kNormalizeLimit))
        ->excludes("--gain");
    app.add_option("--tail", render.maxTailSeconds, "After the song, render on until silent, at most this long [10]")
        ->option_text("SECONDS")
        ->check(finiteRange(kTailLimit));
    app.add_option("--preroll", render.prerollSeconds, "Silent blocks before the song, not written [0]")
        ->option_text("SECONDS")
        ->check(finiteRange(kPrerollLimit));
    app.add_option("--tempo", options.tempo, "Tempo of a song that sets none, until its first change [120]")
        ->option_text("BPM")
        ->check(finiteRange(kTempoLimit));
    app.add_option("--max-length", options.maxLengthSeconds, "Refuse a song that plays longer [3600]")
        ->option_text("SECONDS")
        ->check(finiteRange(kMaxLengthLimit));
    app.add_option("-b,--block", render.blockSize, "Frames per block, 1 to 65536 [512]")
        ->option_text("FRAMES")
        ->check(CLI::Range(static_cast<int>(kBlockLimit.low), static_cast<int>(kBlockLimit.high)));
    app.add_option("--picture", options.picturePath, "Spectrogram to write [the output's name, .png]")
        ->option_text("FILE");
    app.add_flag("--no-picture", options.noPicture, "Write no spectrogram");
    app.add_option("--summary", options.summaryPath, "Write the render's figures as JSON, for scripts")
        ->option_text("FILE");
    app.add_flag("--allow-effect", options.allowEffect, "Render an effect too (it hears only silence)");
    app.add_flag("--allow-silence", options.allowSilence, "Write a render that never exceeds -90 dBFS");
    // With --info, the plugin argument may be a MIDI file instead of a plug-in.
    app.add_flag("--info", options.info, "List a plug-in's identity and parameters, or a song's tracks");
}

std::optional<Options> parseCommandLine(int argc, char** argv) {
    // options lives in this frame and the app writes into it by reference, so it is returned only
    // after parsing.
    CLI::App app{kDescription, "quorvel-render"};
    Options options;
    addRenderOptions(app, options);
    // A batch's words to its workers: not for users, and no job keys.
    app.add_flag("--batch-worker", options.batchWorker)->group("");
    // The limit is in megabytes, 0 to 2^30; 0 means no limit.
    app.add_option("--memory-limit", options.memoryLimitMegabytes)->group("")->check(CLI::Range(0L, 1L << 30));
    // False means help was printed, and the caller gets nothing to render.
    if (!parseArguments(app, argc, argv)) return std::nullopt;
    return options;
}

}  // namespace render
