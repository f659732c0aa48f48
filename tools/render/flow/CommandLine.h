// The tool's options, read from the command line.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "flow/RenderRequest.h"

namespace CLI {
class App;
}

namespace render {

// The request's fields and what only the command line has: files, --set.
struct Options : RenderRequest {
    std::string pluginPath, pluginId, midiPath, notesPath, outputPath, bits = "24", loadPath, savePath, picturePath;
    std::string summaryPath;
    std::vector<std::string> settings, automations;
    bool info = false, noPicture = false;
    bool batchWorker = false;       // a batch's job: its process group is the batch's to end
    long memoryLimitMegabytes = 0;  // set by a batch for its jobs; 0 for none
};

// The single render's options, bound to the fields of options; a batch's
// job keys are their long names.
void addRenderOptions(CLI::App& app, Options& options);

// Nothing when the command line asked only for help, which is then printed.
// Throws RenderError, one line, for a command line that cannot be used.
std::optional<Options> parseCommandLine(int argc, char** argv);

}  // namespace render
