// The jobs of a batch, one JSON object a line, each turned into the command
// line of a single render.
#pragma once

#include <string>
#include <vector>

namespace render {

struct BatchJob {
    int line;  // in the jobs file, from 1
    std::string output;  // as the job names it, under the output folder
    std::string outputPath;  // where it is written
    std::vector<std::string> arguments;  // of the single render that makes it
    std::string error;  // why the line cannot run, without the line's number; empty when it can
};

// Every non-blank line of the file is a job, in order. Paths in a job are
// taken from the jobs file's folder unless absolute; outputs must stay inside
// outDir. A line that cannot run keeps its error and the others still run.
// Throws RenderError when the file cannot be read.
std::vector<BatchJob> readBatchJobs(const std::string& path, const std::string& outDir);

}  // namespace render
