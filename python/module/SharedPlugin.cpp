/*
 * Wraps one hosted plug-in for the Python module. A long-lived instance answers queries and
 * records each state or parameter change, and every render loads a fresh instance that replays
 * those changes. The methods that reach the plug-in take lock, and every load also takes the
 * process-wide loading mutex. A render first turns the request into a Plan (checked settings,
 * parsed MIDI, scheduled song). Then, under lock and a RenderUnderway marker, it builds automation
 * against the fresh instance, renders into a preallocated buffer through a gain stage, and refuses
 * or normalises the result.
 */
#include "SharedPlugin.h"

#include <stdlib.h>

#include <algorithm>
#include <cstdlib>

#include "hosting/FileBytes.h"
#include "midi/MidiFile.h"
#include "hosting/OpenPlugin.h"
#include "flow/ParameterSetting.h"
#include "flow/Preset.h"
#include "process/RenderError.h"
#include "RenderUnderway.h"
#include "audio/GainStage.h"
#include "flow/Renderer.h"
#include "midi/Transport.h"

namespace quorvel {

using render::RenderError;

namespace {

// A parameter as the module's calls name it.
const render::ParameterWords kItemWords{[](int index) { return "plugin[" + std::to_string(index) + "]"; },
                                        "Plugin.parameters"};
// Passed where automation keys are resolved, so a parameter index appears in messages in the form
// the automate argument takes; kItemWords serves item access.
const render::ParameterWords kAutomateWords{
    [](int index) { return "automate={" + std::to_string(index) + ": points}"; }, "Plugin.parameters"};

// A Notes song has no file: fileOfNotes stands in for it where render uses plan.midi, for the
// transport and the warnings, while planOf schedules the notes themselves.
render::MidiFile midiOf(const Song& song) {
    switch (song.kind) {
    case Song::Kind::Path:
        return render::loadMidiFile(song.path);
    case Song::Kind::Bytes:
        return render::parseMidiFile(song.bytes.data(), song.bytes.size(), "bytes");
    case Song::Kind::Notes:
        break;
    }
    return render::fileOfNotes();
}

// Loading installs and removes a crash report, which is one for the process.
std::mutex loading;

// The C library's random generators as a new process finds them, for
// plug-ins that draw from them: rand and random from seed 1, the 48-bit
// family from zero.
void startGeneratorsAfresh() {
    std::srand(1);
    unsigned short zero[3] = {0, 0, 0};
    seed48(zero);
}

}  // namespace

// Holds loading while the query instance is opened and the private copy made, as every other load
// does.
SharedPlugin::SharedPlugin(const std::string& path) : where(path) {
    const std::lock_guard<std::mutex> guard(loading);
    instrument = hosting::openPlugin(path);
    // Only a plug-in named by path gets a private copy to load fresh instances from.
    if (hosting::pluginKind(path) != hosting::PluginKind::Lv2Uri) copy = std::make_unique<PrivateCopy>(path);
}

// Callers hold lock, as render does; loading is taken as well, so loads from different
// SharedPlugin objects never overlap.
std::unique_ptr<hosting::PluginProxy> SharedPlugin::freshInstance(std::vector<std::string>& warnings) {
    const std::lock_guard<std::mutex> guard(loading);
    // Reset just before each load, so a plug-in that draws from these generators without seeding
    // them gets the same numbers in every render.
    startGeneratorsAfresh();
    // copyKept makes the warning appear once per object, and stillLoaded is no longer asked once
    // the copy has been found loaded.
    if (copy != nullptr && !copyKept && copy->stillLoaded()) {
        copyKept = true;
        warnings.push_back("'" + where +
                           "' cannot be unloaded: its renders from now on share one load and "
                           "what one leaves in the library changes the next (isolated=True renders it fresh)");
    }
    std::unique_ptr<hosting::PluginProxy> fresh = hosting::openPlugin(copy != nullptr ? copy->path() : where);
    // The preset goes first and the values after it: applyState clears valuesSet, so every value
    // still listed there was set after the last preset.
    if (presetGiven) render::applyPreset(fresh->presetState(), *presetGiven, "the state given");
    for (const auto& [index, value] : valuesSet) fresh->setParameter(index, value);
    return fresh;
}

std::string SharedPlugin::name() {
    const std::lock_guard<std::mutex> guard(lock);
    return instrument->name();
}

std::string SharedPlugin::vendor() {
    const std::lock_guard<std::mutex> guard(lock);
    return instrument->vendor();
}

std::vector<hosting::ParameterInfo> SharedPlugin::parameters() {
    const std::lock_guard<std::mutex> guard(lock);
    return instrument->parameters();
}

float SharedPlugin::parameter(const std::string& key) {
    const std::lock_guard<std::mutex> guard(lock);
    const int index = render::resolveParameter(*instrument, key, kItemWords);
    // The value is read back through parameters(), at the index resolveParameter returned.
    return instrument->parameters()[static_cast<std::size_t>(index)].value;
}

void SharedPlugin::setParameter(const std::string& key, double given) {
    const std::lock_guard<std::mutex> guard(lock);
    const int index = render::resolveParameter(*instrument, key, kItemWords);
    const auto value = static_cast<float>(given);
    // A refused value throws before anything is changed, so instrument and valuesSet keep their
    // previous contents.
    const std::string fault = render::valueFault(instrument->parameters()[static_cast<std::size_t>(index)], value);
    if (!fault.empty()) throw RenderError(render::numberText(given) + " for '" + key + "': " + fault);
    const render::ParameterSetting setting{index, value};
    instrument->setParameter(setting.index, setting.value);
    // Keeps one entry per index, the latest at the end: setting 3 to 0.2 and then to 0.5 leaves
    // only (3, 0.5), so the replay follows the order of the last writes.
    const auto same = [&](const std::pair<int, float>& set) { return set.first == setting.index; };
    valuesSet.erase(std::remove_if(valuesSet.begin(), valuesSet.end(), same), valuesSet.end());
    valuesSet.emplace_back(setting.index, setting.value);
}

std::vector<unsigned char> SharedPlugin::state() {
    const std::lock_guard<std::mutex> guard(lock);
    return render::presetBytes(instrument->presetState());
}

void SharedPlugin::setState(const std::vector<unsigned char>& bytes) {
    const std::lock_guard<std::mutex> guard(lock);
    applyState(bytes, "the state given");
}

void SharedPlugin::loadPreset(const std::string& presetPath) {
    const std::lock_guard<std::mutex> guard(lock);
    instrument->presetState();
    applyState(hosting::readFileBytes(presetPath, "preset", render::kMaxPresetBytes), presetPath);
}

// Callers hold lock. A preset replaces the whole state, so values set before it are dropped; if
// applyPreset throws, presetGiven and valuesSet stay as they were.
void SharedPlugin::applyState(const std::vector<unsigned char>& bytes, const std::string& name) {
    render::applyPreset(instrument->presetState(), bytes, name);
    presetGiven = bytes;
    valuesSet.clear();
}

void SharedPlugin::savePreset(const std::string& presetPath) {
    const std::lock_guard<std::mutex> guard(lock);
    render::savePreset(instrument->presetState(), presetPath);
}

namespace {

// A request's field as render() names it.
std::string argumentName(render::RequestField field) {
    switch (field) {
    case render::RequestField::Rate:
        return "rate";
    case render::RequestField::Block:
        return "block";
    case render::RequestField::Tail:
        return "tail";
    case render::RequestField::Preroll:
        return "preroll";
    case render::RequestField::Tempo:
        return "tempo";
    case render::RequestField::MaxLength:
        return "max_length";
    case render::RequestField::Gain:
        return "gain";
    case render::RequestField::Normalize:
        return "normalize";
    }
    // Reached only for a value outside the enumeration's cases.
    return "?";
}

// The library's refusals of what the caller asked for are input errors.
template <typename Make>
auto input(Make&& make) {
    // MidiFileError is rethrown unchanged by the first handler, so a damaged file reaches the
    // caller as its own type and never becomes an InputError.
    try {
        return make();
    } catch (const render::MidiFileError&) {
        throw;
    } catch (const RenderError& error) {
        throw InputError(error.what());
    }
}

}  // namespace

struct SharedPlugin::Plan {
    render::RenderRequest options;
    render::MidiFile midi;
    render::MidiSong song;
};

// Touches no plug-in and takes no lock. The settings are checked before the MIDI is read, and
// midiOf runs outside input, so errors from reading the file keep their own types.
SharedPlugin::Plan SharedPlugin::planOf(const RenderRequest& request) {
    input([&] { render::checkRequest(request.settings, argumentName); });
    Plan plan{request.settings, midiOf(request.song), {}};
    const double rate = plan.options.render.sampleRate;
    plan.song = input([&] {
        // Notes are scheduled directly; a MIDI file is scheduled with the tempo and selection
        // options. Both are bounded by maxLengthSeconds.
        return request.song.kind == Song::Kind::Notes
                   ? render::songOfNotes(request.song.notes, rate, plan.options.maxLengthSeconds)
                   : render::scheduleSong(plan.midi, rate, plan.options.maxLengthSeconds, plan.options.tempo,
                                          plan.options.selection);
    });
    return plan;
}

void SharedPlugin::check(const RenderRequest& request) {
    // Runs before lock is taken. Then the automation is resolved against the query instance and
    // the results are discarded, so the only outcome is an exception or none.
    planOf(request);
    const std::lock_guard<std::mutex> guard(lock);
    for (const auto& [key, points] : request.automation)
        input([&] { return render::automationOfPoints(*instrument, key, points, kAutomateWords); });
}

SharedPlugin::Replay SharedPlugin::replay() {
    // Taken under lock, so the preset and the values always come from the same moment.
    const std::lock_guard<std::mutex> guard(lock);
    return {presetGiven, valuesSet};
}

Rendered SharedPlugin::render(const RenderRequest& request) {
    // Built before lock is taken, so a bad request fails without waiting for a render running on
    // another thread.
    const Plan plan = planOf(request);
    const render::RenderRequest& options = plan.options;
    const render::Transport transport(plan.midi, options.render.sampleRate, options.tempo);

    Rendered rendered;
    // Warnings keep this order: the MIDI reader's first, then the one freshInstance may add, then
    // the plug-in's own.
    rendered.warnings = plan.midi.warnings;
    const std::lock_guard<std::mutex> guard(lock);
    // Declared after the lock guard and before fresh, so destruction ends the count only after the
    // fresh instance is gone, and still under lock.
    const RenderUnderway underway;
    const std::unique_ptr<hosting::PluginProxy> fresh = freshInstance(rendered.warnings);
    if (!fresh->isInstrument() && !options.allowEffect)
        throw InputError("'" + where +
                         "' is an effect, not an instrument: MIDI alone leaves it silent "
                         "(allow_effect=True renders it all the same)");
    std::vector<render::Automation> automation;
    // Resolved against the fresh instance, the one whose parameters the render drives.
    for (const auto& [key, points] : request.automation)
        automation.push_back(input([&] { return render::automationOfPoints(*fresh, key, points, kAutomateWords); }));
    for (const std::string& warning : fresh->renderWarnings()) rendered.warnings.push_back(warning);
    // Room for the longest render up front, written once, into the memory numpy takes over.
    rendered.audio = PlanarBuffer(render::maxRenderFrames(plan.song, options.render));
    // Gain and normalisation as the command line applies them, for its bits.
    render::GainStage stage(rendered.audio,
                            options.normalizeDecibels ? 1.0f : render::gainFactor(options.gainDecibels.value_or(0.0)));
    const render::RenderedAudio audio =
        render::renderSong(*fresh, plan.song, transport, automation, options.render, stage);
    // Checked on the peak before any normalising gain, so a silent render is refused rather than
    // scaled up.
    if (!options.allowSilence && render::isSilent(audio.peak))
        throw RenderError(
            "the render is silent (never above -90 dBFS): check that the song's channels and notes suit "
            "the plug-in, its parameters and state, or give it time with preroll; allow_silence=True "
            "returns it anyway");
    if (options.normalizeDecibels)
        rendered.audio.scale(
            render::normalisingGain(stage.levels().peak, *options.normalizeDecibels, render::kSilenceLimit));
    return rendered;
}

}  // namespace quorvel
