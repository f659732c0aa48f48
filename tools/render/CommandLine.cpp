/*
 * Declares the single render's command line with CLI11. addRenderOptions binds each option to a
 * field of Options or of its RenderSettings, mostly with range checks. parseCommandLine builds the
 * app, adds these options and parses. The platform chooses the plug-in extension in the help
 * texts, the example command and an extra note at the end of the footer. finiteRange and
 * kWholeNumber are validators made here because the library's range check lets NaN through.
 */
#include "CommandLine.h"

#include <CLI/CLI.hpp>

#include <cmath>
#include <cstdlib>

#include "ParseArguments.h"
#include "RenderError.h"
#include "Version.h"

namespace render {

namespace {

#if defined(_WIN32)
// Windows help texts name .dll plug-ins, show a caret line continuation and add the WAV-only note
// to the footer.
#define PLUGIN_EXTENSION ".dll"
#define EXAMPLE_COMMAND R"(quorvel-render QuorvelMono.dll demo\bassline.mid -o bassline.wav ^)"
#define BUILD_NOTE "\n\nThis Windows build writes WAV only, not FLAC."
#else
// Elsewhere, help texts name .so plug-ins, show a backslash continuation and add no note.
#define PLUGIN_EXTENSION ".so"
#define EXAMPLE_COMMAND R"(quorvel-render out/linux-x86_64/QuorvelMono.so demo/bassline.mid -o bassline.wav \)"
#define BUILD_NOTE ""
#endif

// Adjacent literals join at compile time, so the platform's macros become part of one footer
// string.
const char kExample[] = "Example:\n  " EXAMPLE_COMMAND R"(
      --set Cut=0.6 --set 8=0.2 --rate 48000 --bits 24

Renders demo/bassline.mid through QuorvelMono at 48 kHz into a 24-bit WAV file,
with "Cut" at 0.6 and parameter 8 (the filter's "Attack") at 0.2, and writes
bassline.png, a spectrogram of the result, beside it.

Many renders at once: quorvel-render batch JOBS.jsonl --out-dir DIR (see batch --help).)" BUILD_NOTE;

// CLI11's own range check lets "nan" through, since no comparison with it is true.
CLI::Validator finiteRange(double low, double high) {
    // The range text is built once, when the validator is made, and shared by the help text and
    // the error message.
    const std::string range = numberText(low) + " to " + numberText(high);
    return CLI::Validator(
        [=](std::string& text) -> std::string {
            // The whole text must be a number: "48k" stops at 'k' and is refused, and empty text
            // leaves end at the start. Infinity parses, but it falls outside any finite range.
            char* end = nullptr;
            const double value = std::strtod(text.c_str(), &end);
            if (end == text.c_str() || *end != '\0' || std::isnan(value)) return "'" + text + "' is not a number";
            if (value < low || value > high) return "'" + text + "' lies outside " + range;
            return {};
        },
        "NUMBER in " + range);
}

// The audio file holds the rate as a whole number of Hz: 8000.9 would be written as 8000.
const CLI::Validator kWholeNumber(
    [](std::string& text) -> std::string {
        // For example, 44100.5 is refused, while 44100 and 44100.0 pass. It is chained after
        // finiteRange on --rate.
        const double value = std::strtod(text.c_str(), nullptr);
        return value == std::floor(value) ? std::string() : "'" + text + "' is not a whole number";
    },
    "");

}  // namespace

// It binds options into the given options object, which must outlive parsing, because the list
// callbacks capture it by reference.
void addRenderOptions(CLI::App& app, Options& options) {
    app.footer(kExample);
    app.set_version_flag("--version", std::string("quorvel-render ") + QUORVEL_VERSION);
    RenderSettings& render = options.render;
    app.add_option("plugin", options.pluginPath, "VST 2 plug-in library (" PLUGIN_EXTENSION "), or a MIDI file to describe with --info")
        ->required();
    app.add_option("midi", options.midiPath, "Standard MIDI File (format 0 or 1)");
    app.add_option("-o,--output", options.outputPath,
                   "Audio file to write: .wav (RF64 only for a render that may pass 4 GiB) or .flac");
    // A rate must be both within 8000 to 384000 and a whole number.
    app.add_option("-r,--rate", render.sampleRate, "Sample rate in Hz, a whole number")->capture_default_str()
        ->check(finiteRange(8000.0, 384000.0))->check(kWholeNumber);
    app.add_option("-b,--block", render.blockSize, "Frames per block")->capture_default_str()
        ->check(CLI::Range(1, 65536));
    // The text is stored as given; nothing here checks it.
    app.add_option("--bits", options.bits, "Sample format: 16, 24 or 32f (float, WAV only)")->capture_default_str();
    app.add_option("--tail", render.maxTailSeconds, "After the last event, render on until silent, at most this many seconds")
        ->capture_default_str()->check(finiteRange(0.0, 600.0));
    app.add_option("--preroll", render.prerollSeconds,
                   "Before the song, let the plug-in run this many seconds of silent blocks, not written")
        ->capture_default_str()->check(finiteRange(0.0, 600.0));
    app.add_option("--max-length", options.maxLengthSeconds,
                   "Refuse a song whose last event comes later than this many seconds")
        ->capture_default_str()->check(finiteRange(0.0, 86400.0));
    app.add_option("--tempo", options.tempo,
                   "Tempo in beats per minute for a MIDI file that sets none (until its first tempo change)")
        ->capture_default_str()->check(finiteRange(1.0, 1000.0));
    // The list is turned into channel numbers while parsing, by readChannelList, into
    // options.selection.
    app.add_option_function<std::string>(
           "--channels", [&options](const std::string& list) { options.selection.channels = readChannelList(list); },
           "Play only these MIDI channels (1 to 16): numbers and ranges, such as 1-9,11 to leave out drums on 10")
        ->type_name("LIST");
    // Track numbers are limited to 1 through 65535.
    app.add_option_function<std::string>(
           "--tracks",
           [&options](const std::string& list) { options.selection.tracks = readNumberList(list, 1, 65535, "--tracks"); },
           "Play only these tracks, numbered as --info FILE.mid shows them, such as 2,3 (tempo and time signatures "
           "are read from every track)")
        ->type_name("LIST");
    app.add_option("-s,--set", options.settings,
                   "Set a parameter (0 to 1) before rendering: NAME=VALUE or INDEX=VALUE (repeatable)");
    app.add_option("--automate", options.automations,
                   "Drive a parameter over the song: NAME=FILE.csv or INDEX=FILE.csv, lines of time,value "
                   "(seconds; a first line \"beats,value\" counts quarter notes), straight lines between points, "
                   "applied at most every 32 frames (repeatable)");
    app.add_option("--load-fxp", options.loadPath, "Load the plug-in's state from a program preset (.fxp)");
    app.add_option("--save-fxp", options.savePath, "Save the plug-in's state, after --load-fxp and --set, to a .fxp file");
    app.add_option("--gain", options.gainDecibels,
                   "Multiply every sample by this gain in dB (without it or --normalize, the samples are the "
                   "plug-in's, bit for bit)")
        ->check(finiteRange(-96.0, 48.0));
    app.add_option("--normalize", options.normalizeDecibels,
                   "After rendering, scale the whole render so that its peak is this level in dBFS")
        ->check(finiteRange(-60.0, 0.0))->excludes("--gain");
    app.add_option("--summary", options.summaryPath,
                   "write the render's figures as one JSON object to FILE, for scripts");
    app.add_option("--picture", options.picturePath, "Spectrogram to write (default: the output's name with .png)");
    app.add_flag("--no-picture", options.noPicture, "Write no spectrogram");
    app.add_flag("--allow-effect", options.allowEffect,
                 "Render a plug-in that is an effect rather than an instrument (it hears only silence)");
    app.add_flag("--allow-silence", options.allowSilence,
                 "Write the output even when it never exceeds -90 dBFS (otherwise a silent render fails)");
    app.add_flag("--info", options.info,
                 "List the plug-in's identity and parameters, or a MIDI file's tracks, length, tempo map and "
                 "channels (quorvel-render --info FILE.mid), then stop");
}

// Unlike the batch parser, it passes argc and argv unshifted. It returns nullopt when
// parseArguments says to stop.
std::optional<Options> parseCommandLine(int argc, char** argv) {
    CLI::App app{"Renders a Standard MIDI File through a VST 2 plug-in (" PLUGIN_EXTENSION ") into an audio file.", "quorvel-render"};
    Options options;
    addRenderOptions(app, options);
    if (!parseArguments(app, argc, argv)) return std::nullopt;
    return options;
}

}  // namespace render
