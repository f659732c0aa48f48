// One plug-in as Python holds it: any thread may call it, one at a time,
// and none holds the interpreter lock while the plug-in works.
#pragma once

#include <memory>
#include <mutex>
#include <optional>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

#include "flow/Automation.h"
#include "flow/RenderRequest.h"
#include "hosting/PluginProxy.h"
#include "midi/NoteList.h"
#include "PlanarBuffer.h"
#include "PrivateCopy.h"

namespace render {
class Plugin;
}

namespace quorvel {

// What a render plays: a MIDI file's path or bytes, or notes.
struct Song {
    enum class Kind { Path, Bytes, Notes } kind;
    std::string path;
    std::vector<unsigned char> bytes;
    std::vector<render::Note> notes;
};

// What the caller asked for cannot be rendered: options, notes, automation.
class InputError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

struct RenderRequest {
    Song song;
    // The render's numbers and switches, checked against the command line's limits.
    render::RenderRequest settings;
    // Each parameter's points as (seconds, value), by name or index.
    std::vector<std::pair<std::string, std::vector<std::pair<double, double>>>> automation;
};

struct Rendered {
    PlanarBuffer audio;
    std::vector<std::string> warnings;  // the MIDI reader's and the plug-in's, one line each
};

class SharedPlugin {
public:
    // Throws render::RenderError when the plug-in cannot be hosted.
    explicit SharedPlugin(const std::string& path);

    const std::string& path() const { return where; }
    std::string name();
    std::string vendor();
    std::vector<hosting::ParameterInfo> parameters();
    // By name or index, as --set takes them; RenderError with its messages.
    float parameter(const std::string& key);
    void setParameter(const std::string& key, double value);

    // The state as the bytes of a program preset file (VST 2 only).
    std::vector<unsigned char> state();
    void setState(const std::vector<unsigned char>& bytes);
    void loadPreset(const std::string& presetPath);
    void savePreset(const std::string& presetPath);

    // The samples the command line writes with --bits 32f and the same
    // options. Throws InputError for a request that cannot be rendered,
    // render::MidiFileError for a damaged file, RenderError for the rest (a
    // silent render among them, unless allowed).
    Rendered render(const RenderRequest& request);
    // What render would refuse in the request, refused the same way, without rendering.
    void check(const RenderRequest& request);

    // What a fresh instance is given: the last state or preset, if any, and
    // the values set since (parameter index, value).
    struct Replay {
        std::optional<std::vector<unsigned char>> preset;
        std::vector<std::pair<int, float>> values;
    };
    Replay replay();

private:
    void applyState(const std::vector<unsigned char>& bytes, const std::string& name);
    // Loaded from a private copy, given the state and values this one was given since its own load.
    std::unique_ptr<hosting::PluginProxy> freshInstance(std::vector<std::string>& warnings);
    struct Plan;
    Plan planOf(const RenderRequest& request);

    std::string where;
    std::mutex lock;  // one call into the plug-in at a time
    // Answers questions and checks what is set; renders use fresh instances.
    std::unique_ptr<hosting::PluginProxy> instrument;
    // None for an LV2 plug-in named by URI: fresh instances then share the loaded library.
    std::unique_ptr<PrivateCopy> copy;
    // The copy could not be unloaded: it serves every render from then on,
    // rather than one copy more per render, all mapped until the process ends.
    bool copyKept = false;
    std::optional<std::vector<unsigned char>> presetGiven;  // the last state or preset
    std::vector<std::pair<int, float>> valuesSet;           // since then, the last value for each parameter
};

}  // namespace quorvel
