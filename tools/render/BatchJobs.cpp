/*
 * Turns each non-blank line of a JSON Lines jobs file into a BatchJob whose arguments form one
 * single render's command line. readBatchJobs parses every line and passes it to describe, which
 * rejects unknown fields, keeps outputs inside the output folder and makes job paths relative to
 * the jobs file's folder. A JSON or JobError failure is stored in that job's error rather than
 * thrown, so one bad line does not stop the others. A map of normalised output paths refuses a
 * second line that writes an output already claimed.
 */
#include "BatchJobs.h"

#include <nlohmann/json.hpp>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <map>
#include <sstream>

#include "FileBytes.h"
#include "RenderError.h"

namespace render {

namespace {

using nlohmann::json;
namespace fs = std::filesystem;

// Kept apart from RenderError, so readBatchJobs catches only this file's per-line problems and
// lets other failures through.
class JobError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// Returns a reference into job. A missing field, a non-string or an empty string throws JobError
// naming the field.
const std::string& text(const json& job, const char* field) {
    const auto found = job.find(field);
    if (found == job.end()) throw JobError(std::string("the field \"") + field + "\" is missing");
    if (!found->is_string() || found->get_ref<const std::string&>().empty())
        throw JobError(std::string("\"") + field + "\" must be a non-empty string");
    return found->get_ref<const std::string&>();
}

// Prints with %.9g, so 0.6 gives "0.6", 48000 gives "48000" and 1e10 gives "1e+10". JSON booleans
// and strings are refused as non-numbers.
std::string numberArgument(const json& value, const std::string& what) {
    if (!value.is_number()) throw JobError(what + " must be a number");
    char written[32];
    std::snprintf(written, sizeof written, "%.9g", value.get<double>());
    return written;
}

// Relative paths in a job mean the same wherever the batch is started from.
std::string besideJobs(const fs::path& folder, const std::string& path) {
    const fs::path given(path);
    return given.is_absolute() ? path : (folder / given).string();
}

BatchJob describe(const json& job, int line, const fs::path& folder, const fs::path& outDir) {
    if (!job.is_object()) throw JobError("a job must be a JSON object");
    // Any other key fails the line, so a misspelt field cannot be silently ignored.
    static const char* const kFields[] = {"plugin", "midi", "output", "preset", "set", "automate", "rate", "bits"};
    for (const auto& field : job.items())
        if (std::find(std::begin(kFields), std::end(kFields), field.key()) == std::end(kFields))
            throw JobError("unknown field \"" + field.key() + "\"");

    BatchJob described{line, text(job, "output"), "", {}, ""};
    const fs::path output = fs::path(described.output).lexically_normal();
    // Normalising first catches escapes: "a/../../x.wav" becomes "../x.wav" and is refused. "a/"
    // is refused as well, because it has no file name.
    if (output.is_absolute() || output.has_root_name() || output.empty() || *output.begin() == ".." ||
        output.filename().empty())
        throw JobError("\"output\" must be a file inside the output folder, not '" + described.output + "'");
    described.outputPath = (outDir / output).string();
    std::vector<std::string>& arguments = described.arguments;
    // The order is plugin, MIDI file, -o and path, then --no-picture, since a batch writes no
    // spectrogram.
    arguments = {besideJobs(folder, text(job, "plugin")), besideJobs(folder, text(job, "midi")), "-o",
                 described.outputPath, "--no-picture"};
    if (job.contains("preset")) arguments.insert(arguments.end(), {"--load-fxp", besideJobs(folder, text(job, "preset"))});
    if (job.contains("set")) {
        if (!job["set"].is_object()) throw JobError("\"set\" must be an object of parameter names to values");
        // Each entry becomes a pair of arguments; for example, {"Cut": 0.6} gives "--set" and
        // "Cut=0.6".
        for (const auto& setting : job["set"].items())
            arguments.insert(arguments.end(), {"--set", setting.key() + "=" +
                                                            numberArgument(setting.value(), "\"set\": \"" + setting.key() + "\"")});
    }
    if (job.contains("automate")) {
        if (!job["automate"].is_object()) throw JobError("\"automate\" must be an object of parameter names to files");
        for (const auto& curve : job["automate"].items()) {
            if (!curve.value().is_string())
                throw JobError("\"automate\": \"" + curve.key() + "\" must name an automation file");
            arguments.insert(arguments.end(),
                             {"--automate", curve.key() + "=" + besideJobs(folder, curve.value().get<std::string>())});
        }
    }
    if (job.contains("rate")) arguments.insert(arguments.end(), {"--rate", numberArgument(job["rate"], "\"rate\"")});
    if (job.contains("bits")) {
        const json& bits = job["bits"];
        // A string such as "32f" is passed on unchanged; a number such as 24 goes through
        // numberArgument and becomes "24".
        arguments.insert(arguments.end(), {"--bits", bits.is_string() ? bits.get<std::string>()
                                                                      : numberArgument(bits, "\"bits\"")});
    }
    return described;
}

}  // namespace

std::vector<BatchJob> readBatchJobs(const std::string& path, const std::string& outDir) {
    const std::vector<unsigned char> bytes = readFileBytes(path, "jobs file");
    std::istringstream lines(std::string(bytes.begin(), bytes.end()));
    const fs::path folder = fs::path(path).parent_path();
    std::vector<BatchJob> jobs;
    std::map<std::string, int> outputs;  // each output to the line that writes it
    std::string line;
    // number counts blank lines too, so it matches the line numbers of the file.
    for (int number = 1; std::getline(lines, line); ++number) {
        // Lines of only spaces, tabs or a carriage return from CRLF endings are skipped.
        if (line.find_first_not_of(" \t\r") == std::string::npos) continue;
        BatchJob job{number, "", "", {}, ""};
        // Parses the line again so a failed job can still name its output in the report when the
        // JSON gave one.
        const auto output = [&] {  // for the report, even when the line fails
            try {
                const json parsed = json::parse(line);
                return parsed.is_object() && parsed.contains("output") && parsed["output"].is_string()
                           ? parsed["output"].get<std::string>()
                           : std::string();
            } catch (const json::exception&) {
                return std::string();
            }
        };
        try {
            job = describe(json::parse(line), number, folder, fs::path(outDir));
            // The key is the normalised output path, so "a/./x.wav" and "a/x.wav" collide. The
            // first line keeps the output and the later one fails.
            const auto [earlier, fresh] = outputs.emplace(fs::path(job.outputPath).lexically_normal().string(), number);
            if (!fresh)
                throw JobError("\"output\" '" + job.output + "' is written by line " + std::to_string(earlier->second) +
                               " already");
        } catch (const json::exception& error) {
            std::string why = error.what();
            // Keeps the parser's message after its leading bracketed id and the space that follows
            // it.
            job.error = "not a JSON object (" + why.substr(why.find(']') + 2) + ")";
        } catch (const JobError& error) {
            job.error = error.what();
        }
        // The failed job's output is taken from the raw JSON, since describe may have thrown
        // before filling it in.
        if (!job.error.empty()) job.output = output();
        jobs.push_back(std::move(job));
    }
    return jobs;
}

}  // namespace render
