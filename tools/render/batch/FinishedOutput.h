// What a batch knows of an output a worker finished, kept in a small file
// beside it: the render's figures and the output's size and time. A rerun
// keeps the output only when the file still describes it, without reading
// the audio again; anything else (a truncated file, one changed since, one
// left by an interrupted job) is rendered again.
#pragma once

#include <optional>
#include <string>

#include "audio/AudioSummary.h"

namespace render {

// The figures when markerPath describes outputPath as it is now.
std::optional<AudioSummary> finishedOutput(const std::string& outputPath, const std::string& markerPath);

// After a worker wrote outputPath and its figures into markerPath: reads the
// output back for the hash, completes the marker and returns the figures.
// Throws RenderError.
AudioSummary recordFinishedOutput(const std::string& outputPath, const std::string& markerPath);

}  // namespace render
