/*
 * Turns each line of a jobs file into the argument list of one worker render, and checks it on the
 * way. The accepted keys come from the single render's own option table, which is read once
 * (jobKeys). describe maps each key to an option or a positional, resolves inputs beside the jobs
 * file, confines outputs to the output folder and adds a hidden marker file. It then runs the
 * single render's parser on the result so that its errors are reused. readBatchJobs calls describe
 * for each line, then checks across lines that no two jobs write one file and that no output lands
 * on or inside any job's input.
 */
#include "batch/BatchJobs.h"

#include <CLI/CLI.hpp>

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <filesystem>
#include <map>
#include <sstream>

#include "flow/CommandLine.h"
#include "hosting/FileBytes.h"
#include "hosting/OpenPlugin.h"
#include "process/RenderError.h"

namespace render {

namespace {

using nlohmann::json;
namespace fs = std::filesystem;

// Thrown for mistakes in one job line; readBatchJobs catches it and keeps its message as that
// job's error, so other lines still run.
class JobError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// Input paths are resolved beside the jobs file and protected from being written over; Output
// paths are confined to the output folder; Value text passes through unchanged.
enum class Role { Value, Input, Output };

struct JobKey {
    std::string name;  // the option's long name, or the positional's name
    bool positional = false;
    bool flag = false;
    bool repeated = false;
    Role role = Role::Value;
};

// The single render's options make the keys, so a job can say all a single
// render can, in the same words.
const std::vector<JobKey>& jobKeys() {
    // Built on first use from a throwaway CLI::App filled by addRenderOptions, so a new render
    // option becomes a job key without any change here.
    static const std::vector<JobKey> keys = [] {
        CLI::App app;
        Options options;
        addRenderOptions(app, options);
        // A batch writes no spectrogram unless a job names one; the figures
        // file is the batch's own.
        static const std::vector<std::string> kNotForJobs = {"help", "version", "info", "no-picture", "summary"};
        static const std::vector<std::string> kInputs = {"plugin", "midi", "notes", "load-fxp", "automate"};
        static const std::vector<std::string> kOutputs = {"output", "save-fxp", "picture"};
        const auto among = [](const std::vector<std::string>& names, const std::string& name) {
            return std::find(names.begin(), names.end(), name) != names.end();
        };
        std::vector<JobKey> made;
        for (const CLI::Option* option : app.get_options()) {
            JobKey key;
            key.positional = !option->nonpositional();
            key.name = key.positional ? option->get_name(true) : option->get_lnames().front();
            if (among(kNotForJobs, key.name)) continue;
            // An option that takes no values is a flag, given in a job as true or false; one that
            // may take several items is repeated, and a job may give it as an object or an array.
            key.flag = option->get_expected_max() == 0;
            key.repeated = !key.flag && option->get_items_expected_max() > 1;
            key.role = among(kInputs, key.name) ? Role::Input : among(kOutputs, key.name) ? Role::Output : Role::Value;
            made.push_back(key);
        }
        return made;
    }();
    return keys;
}

// Keys are written with underscores or dashes; "preset" is the older name of load-fxp.
std::string optionName(std::string key) {
    // Example: "sample_rate" becomes "sample-rate" and "preset" becomes "load-fxp", so "preset"
    // and "load_fxp" in one job count as one key and are refused as duplicates.
    std::replace(key.begin(), key.end(), '_', '-');
    return key == "preset" ? "load-fxp" : key;
}

// Booleans, null, arrays and objects are refused; integers are written as JSON writes them, and
// other numbers with 17 significant digits so that the double reads back unchanged.
std::string scalarText(const json& value, const std::string& key) {
    if (value.is_number_integer()) return value.dump();
    if (value.is_number()) {
        char written[40];
        std::snprintf(written, sizeof written, "%.17g", value.get<double>());
        return written;
    }
    if (value.is_string()) {
        const std::string& text = value.get_ref<const std::string&>();
        // The text becomes a C string in argv, where a zero byte would cut it short without
        // notice.
        if (text.find('\0') != std::string::npos) throw JobError("\"" + key + "\" holds a zero byte");
        return text;
    }
    throw JobError("\"" + key + "\" must be a number or a string");
}

// Relative paths in a job mean the same wherever the batch is started from.
std::string besideJobs(const fs::path& folder, const std::string& path) {
    const fs::path given(path);
    // An empty folder means the jobs file was named without one, so the path stays relative to the
    // current directory.
    return given.is_absolute() || folder.empty() ? path : (folder / given).string();
}

// True when path has every component of root and at least one more, so root itself does not count:
// with root /out, /out/a.wav is inside, /out is not, and /outside/a.wav is not, because "out" and
// "outside" are different components.
bool inside(const fs::path& root, const fs::path& path) {
    const auto [rootEnd, pathAt] = std::mismatch(root.begin(), root.end(), path.begin(), path.end());
    return rootEnd == root.end() && pathAt != path.end();
}

// A file the job writes: under the output folder, also once every symbolic
// link on the way is followed.
std::string confined(const fs::path& root, const std::string& given, const std::string& key) {
    // The lexical checks come first: "a/../../x" normalises to "../x" and is refused, as are
    // absolute paths, an empty path and "dir/", which has no file name.
    const fs::path relative = fs::path(given).lexically_normal();
    if (relative.is_absolute() || relative.has_root_name() || relative.empty() || *relative.begin() == ".." ||
        !relative.has_filename())
        throw JobError("\"" + key + "\" must be a file inside the output folder, not '" + given + "'");
    std::error_code error;
    // weakly_canonical follows the links in the part that exists, so a folder linked elsewhere is
    // caught by the check below even when the text stayed inside.
    const fs::path real = fs::weakly_canonical(root / relative, error);
    if (error) throw JobError("\"" + key + "\" '" + given + "' cannot be resolved: " + error.message());
    if (!inside(root, real))
        throw JobError("\"" + key + "\" '" + given + "' leads out of the output folder through a symbolic link");
    return real.string();
}

// The command line's options named as the job gave them: "--rate: ..." as "\"rate\": ...".
std::string inKeys(std::string message, const std::map<std::string, std::string>& seen) {
    for (const auto& [name, key] : seen) {
        const std::string option = "--" + name, quoted = "\"" + key + "\"";
        // Only whole option names are replaced: when "--rate" is sought, "--rate-max" is skipped
        // because a dash or letter follows. After a replacement the search resumes past the quoted
        // key, so it is never matched again.
        for (std::size_t at = message.find(option); at != std::string::npos; at = message.find(option, at)) {
            const std::size_t after = at + option.size();
            if (after < message.size() &&
                (std::isalnum(static_cast<unsigned char>(message[after])) || message[after] == '-')) {
                at = after;
                continue;
            }
            message.replace(at, option.size(), quoted);
            at += quoted.size();
        }
    }
    return message;
}

// The result of describe: the job plus the real paths of the files it reads, which readBatchJobs
// uses to keep every output off them.
struct Described {
    BatchJob job;
    std::vector<std::string> inputs;  // resolved
};

Described describe(const json& given, int line, const fs::path& folder, const fs::path& root) {
    if (!given.is_object()) throw JobError("a job must be a JSON object");
    Described described;
    BatchJob& job = described.job;
    job.line = line;
    job.settings = json::object();
    // Slot 0 holds the plug-in and slot 1 the MIDI file; either stays empty when not given.
    std::vector<std::string> options, positionals(2);
    std::map<std::string, std::string> seen;  // option to the key that gave it
    for (const auto& [key, value] : given.items()) {
        const std::string name = optionName(key);
        const auto found = std::find_if(jobKeys().begin(), jobKeys().end(),
                                        [&](const JobKey& candidate) { return candidate.name == name; });
        if (found == jobKeys().end()) throw JobError("unknown field \"" + key + "\" (see quorvel-render batch --help)");
        // Two spellings of one option ("sample_rate" and "sample-rate") are refused here; seen
        // also maps each option back to the spelling used, for error messages.
        if (!seen.emplace(name, key).second)
            throw JobError("\"" + key + "\" and \"" + seen[name] + "\" say the same thing");
        // settings keeps every other key under the spelling given, flags set to false included.
        if (name != "plugin" && name != "midi" && name != "output") job.settings[key] = value;
        if (found->flag) {
            if (!value.is_boolean()) throw JobError("\"" + key + "\" must be true or false");
            // A false flag adds nothing to the command line.
            if (value.get<bool>()) options.push_back("--" + name);
            continue;
        }
        // "set" and "automate" map parameters to values or files.
        std::vector<std::pair<std::string, json>> items;
        // Example: "set": {"cutoff": 0.5} gives one item with the prefix "cutoff=", later written
        // "--set=cutoff=0.5"; an array gives one item per element with no prefix; any other value
        // is a single item.
        if (found->repeated && value.is_object()) {
            for (const auto& [parameter, setting] : value.items()) items.emplace_back(parameter + "=", setting);
        } else if (found->repeated && value.is_array()) {
            for (const json& item : value) items.emplace_back("", item);
        } else {
            items.emplace_back("", value);
        }
        for (const auto& [prefix, item] : items) {
            if (name == "set" && !item.is_number())
                throw JobError("\"" + key + "\": \"" + prefix.substr(0, prefix.size() - 1) + "\" must be a number");
            std::string text = scalarText(item, key);
            if (text.empty()) throw JobError("\"" + key + "\" is empty");
            // A plug-in URI names no file, so no folder comes before it.
            std::error_code unreadable;
            // A plug-in that looks like a URI is kept as text, unless a file of that exact name
            // exists beside the jobs file; then it is treated as a path.
            const bool uri =
                name == "plugin" && hosting::looksLikeUri(text) && !fs::exists(besideJobs(folder, text), unreadable);
            if (found->role == Role::Input && !uri) {
                text = besideJobs(folder, text);
                // The form from realPath is what readBatchJobs compares written files against.
                described.inputs.push_back(hosting::realPath(text));
            } else if (found->role == Role::Output) {
                // Each output is replaced by its confined path, which is passed to the worker and
                // also recorded in written for the checks across lines.
                text = confined(root, text, key);
                job.written.push_back(text);
            }
            if (found->positional)
                positionals[name == "plugin" ? 0 : 1] = text;
            else
                options.push_back("--" + name + "=" + prefix + text);
            // output keeps the text as the job wrote it, for reports; outputPath is the confined
            // path the worker writes.
            if (name == "output") {
                job.output = scalarText(item, key);
                job.outputPath = text;
            }
        }
    }
    // These checks come after the loop because the keys may come in any order within the object.
    for (const char* needed : {"plugin", "output"})
        if (!seen.count(needed)) throw JobError(std::string("the key \"") + needed + "\" is missing");
    if (!seen.count("midi") && !seen.count("notes")) throw JobError("the key \"midi\" (or \"notes\") is missing");
    job.plugin = given["plugin"].is_string() ? given["plugin"].get<std::string>() : "";
    job.midi = given["midi"].is_string() ? given["midi"].get<std::string>() : "";
    job.midiPath = positionals[1];
    // Unless the job names a picture, the worker is told to draw none.
    if (!seen.count("picture")) options.push_back("--no-picture");

    const fs::path output(job.outputPath);
    // Example: the output /out/a/song.wav gets the marker /out/a/.song.wav.quorvel, which is
    // passed as --summary and counted among the written files, so no other job can claim it.
    job.markerPath = (output.parent_path() / ("." + output.filename().string() + ".quorvel")).string();
    job.written.push_back(job.markerPath);
    options.push_back("--summary=" + job.markerPath);
    // Values are never options: each is joined to its own name, and the
    // plug-in and MIDI file come after the end of the options.
    job.arguments = options;
    job.arguments.push_back("--batch-worker");
    // "--" ends the options, so a plug-in or MIDI path that starts with a dash is still read as a
    // positional.
    job.arguments.push_back("--");
    for (const std::string& positional : positionals)
        if (!positional.empty()) job.arguments.push_back(positional);  // no MIDI file where notes play

    // The single render's own reading: the same errors, and the settings it will use.
    std::vector<std::string> argv{"quorvel-render"};
    argv.insert(argv.end(), job.arguments.begin(), job.arguments.end());
    std::vector<char*> pointers;
    // The strings in argv outlive the call, so the pointers into them stay valid while parsing.
    for (std::string& argument : argv) pointers.push_back(argument.data());
    try {
        const std::optional<Options> parsed = parseCommandLine(static_cast<int>(pointers.size()), pointers.data());
        // An empty result is taken as a request for help, which a job cannot run.
        if (!parsed) throw JobError("the job asks for help");
        job.tempo = parsed->tempo;
        job.sampleRate = parsed->render.sampleRate;
        job.bits = parsed->bits;
    } catch (const RenderError& error) {
        // The parser's messages name command-line options; inKeys rewrites them into the job's own
        // keys.
        throw JobError(inKeys(error.what(), seen));
    }
    return described;
}

// The output named by a line that cannot run, for its report line.
std::string outputOf(const std::string& line) {
    // Parsed without exceptions, so a broken line yields an empty output name instead of a second
    // failure.
    const json parsed = json::parse(line, nullptr, false);
    return parsed.is_object() && parsed.contains("output") && parsed["output"].is_string()
               ? parsed["output"].get<std::string>()
               : std::string();
}

}  // namespace

std::vector<BatchJob> readBatchJobs(const std::string& path, const std::string& outDir) {
    // The whole file is read at once, up to kMaxJobsFileBytes.
    const std::vector<unsigned char> bytes = hosting::readFileBytes(path, "jobs file", kMaxJobsFileBytes);
    std::istringstream lines(std::string(bytes.begin(), bytes.end()));
    // Relative inputs are taken from this folder, which is empty when the path has none.
    const fs::path folder = fs::path(path).parent_path();
    std::error_code error;
    // canonical needs the output folder to exist and resolves its links, so confined compares
    // against the real folder.
    const fs::path root = fs::canonical(outDir, error);
    if (error) throw RenderError("cannot use the output folder '" + outDir + "': " + error.message());
    std::vector<Described> described;
    std::map<std::string, int> written;  // each file written to the line that writes it
    std::string line;
    // number counts every line, blank ones included, so the reported numbers match the file's
    // lines.
    for (int number = 1; std::getline(lines, line); ++number) {
        if (line.find_first_not_of(" \t\r") == std::string::npos) continue;
        Described job;
        job.job.line = number;
        try {
            job = describe(json::parse(line), number, folder, root);
            for (const std::string& file : job.job.written) {
                // The first line to name a file keeps it; each later line gets an error naming the
                // earlier one.
                const auto [earlier, fresh] = written.emplace(file, number);
                if (!fresh)
                    throw JobError("'" + fs::path(file).filename().string() + "' is written by line " +
                                   std::to_string(earlier->second) + " already");
            }
        } catch (const json::exception& failure) {
            const std::string why = failure.what();
            // The message starts with a bracketed exception id; only the text after "] " is kept.
            job.job.error = "not a JSON object (" + why.substr(why.find(']') + 2) + ")";
        } catch (const JobError& failure) {
            job.job.error = failure.what();
        }
        // A failed line's report carries its number and the output named in its raw text; its
        // inputs are dropped so they restrict no other job.
        if (!job.job.error.empty()) {
            job.job.line = number;
            job.job.output = outputOf(line);
            job.inputs.clear();
        }
        described.push_back(std::move(job));
    }
    // An output never replaces what any job reads, nor lands inside a folder
    // one reads (an LV2 bundle): each folder on its way is looked up.
    std::map<std::string, int> inputs;
    // Collected over all lines first, so each output is checked against the inputs of lines before
    // and after it, and against its own.
    for (const Described& job : described)
        for (const std::string& input : job.inputs) inputs.emplace(input, job.job.line);
    std::vector<BatchJob> jobs;
    for (Described& job : described) {
        for (const std::string& file : job.job.written) {
            // A job that has already failed is not checked further.
            if (!job.job.error.empty()) break;
            const std::string name = fs::path(file).filename().string();
            // Walks from the file up through each parent until only the root is left: a match on
            // the file itself means it would replace an input, and a match on a parent means it
            // sits inside an input folder.
            for (fs::path on = file; on.has_relative_path(); on = on.parent_path()) {
                const auto reader = inputs.find(on.string());
                if (reader == inputs.end()) continue;
                const std::string line = std::to_string(reader->second);
                job.job.error = on == fs::path(file) ? "'" + name + "' would replace an input of line " + line
                                                     : "'" + name + "' would be written inside '" +
                                                           on.filename().string() + "', an input of line " + line;
                break;
            }
        }
        jobs.push_back(std::move(job.job));
    }
    return jobs;
}

// Names are shown with underscores and packed into lines of at most 78 characters, each starting
// with a space.
std::string describeJobKeys() {
    std::string text, line = " ";
    for (const JobKey& key : jobKeys()) {
        std::string name = key.name;
        std::replace(name.begin(), name.end(), '-', '_');
        if (line.size() + name.size() + 2 > 78) {
            text += line + "\n";
            line = " ";
        }
        line += " " + name + ",";
    }
    // The last name's trailing comma becomes the final newline.
    line.back() = '\n';
    return text + line;
}

}  // namespace render
