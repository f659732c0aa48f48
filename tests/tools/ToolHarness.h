// Running quorvel-render from outside, and building the files it reads.
#pragma once

#include <sys/types.h>

#include <cstdint>
#include <string>
#include <vector>

#include "support/ScriptRender.h"

namespace toolharness {

struct ToolRun {
    int status;  // exit status, or -1 when a signal ended the tool
    std::string errors;
    std::string output;
};

// Runs the tool beside the test program; environment is put before the
// command as the shell takes it ("PATH=/nowhere").
ToolRun runTool(const std::vector<std::string>& arguments, const std::string& environment = "");

// Starts the tool without waiting, every signal at its default action.
pid_t startTool(const std::vector<std::string>& arguments);

// A fresh folder for this test program's files, and a path inside it.
std::string scratchDir();
std::string scratch(const std::string& name);
bool exists(const std::string& path);
// Names in the scratch folder that contain the text.
std::vector<std::string> scratchFilesWith(const std::string& text);
std::string readText(const std::string& path);

// A type 1 file whose ticks are frames at 44100 Hz: 22050 ticks per quarter at 120 bpm.
std::vector<unsigned char> scriptMidi(const testhost::Script& script);
// The events of its one track, without the end of the track.
std::vector<unsigned char> scriptEvents(const testhost::Script& script);
constexpr int kScriptTicksPerQuarter = 22050;
void writeMidi(const std::string& path, const testhost::Script& script);
// The script without its parameter changes.
testhost::Script midiOnly(const testhost::Script& script);
testhost::Rendered readWav(const std::string& path);

}  // namespace toolharness
