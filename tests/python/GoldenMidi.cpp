// Writes the golden scripts' MIDI as files for the Python tests, which
// render them through the module and through quorvel-render.
#include <cstdio>
#include <string>

#include "golden/GoldenScripts.h"
#include "tools/ToolHarness.h"

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: golden_midi FOLDER\n");
        return 2;
    }
    const std::string folder = argv[1];
    toolharness::writeMidi(folder + "/golden-mono.mid", toolharness::midiOnly(golden::monoScript()));
    toolharness::writeMidi(folder + "/golden-poly.mid", toolharness::midiOnly(golden::polyScript()));
    return 0;
}
