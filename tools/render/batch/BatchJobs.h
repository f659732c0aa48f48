// The jobs of a batch, one JSON object a line, each turned into the command
// line of a single render. A job's keys are the single render's options.
#pragma once

#include <nlohmann/json.hpp>

#include <cstddef>
#include <string>
#include <vector>

namespace render {

struct BatchJob {
    int line = 0;                        // in the jobs file, from 1
    std::string output;                  // as the job names it, under the output folder
    std::string outputPath;              // where it is written, symbolic links resolved
    std::string markerPath;              // beside it: what the batch knows of a finished output
    std::vector<std::string> written;    // every file the render writes, the marker included
    std::vector<std::string> arguments;  // of the single render that makes it
    nlohmann::json settings;             // the job's keys but plugin, midi and output, as given
    std::string plugin, midi;            // as the job names them
    std::string midiPath;
    double tempo = 120.0;  // for a file that sets none
    double sampleRate = 0.0;
    std::string bits;
    std::string error;  // why the line cannot run, without the line's number; empty when it can
};

// A jobs file of more bytes is refused: millions of jobs fit in far less.
constexpr std::size_t kMaxJobsFileBytes = 256u << 20;

// Every non-blank line of the file is a job, in order. Inputs are taken from
// the jobs file's folder unless absolute; what a job writes must stay inside
// outDir (an existing folder) once symbolic links are resolved, and may not
// be another job's output or any job's input. A line that cannot run keeps
// its error and the others still run. Throws RenderError when the file
// cannot be read.
std::vector<BatchJob> readBatchJobs(const std::string& path, const std::string& outDir);

// The job keys, for batch --help.
std::string describeJobKeys();

}  // namespace render
