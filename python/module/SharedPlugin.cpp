#include "SharedPlugin.h"

#include <algorithm>

#include "CommandLine.h"
#include "FileBytes.h"
#include "MidiFile.h"
#include "OpenPlugin.h"
#include "ParameterSetting.h"
#include "Plugin.h"
#include "Preset.h"
#include "RenderError.h"
#include "Renderer.h"
#include "Transport.h"

namespace quorvel {

using render::RenderError;

namespace {

render::MidiFile midiOf(const Song& song) {
    switch (song.kind) {
    case Song::Kind::Path:
        return render::loadMidiFile(song.path);
    case Song::Kind::Bytes:
        return render::parseMidiFile(song.bytes.data(), song.bytes.size(), "bytes");
    case Song::Kind::Notes:
        break;
    }
    // Notes keep their own times; the file stands only for the tempo the plug-in hears.
    render::MidiFile none;
    none.name = "notes";
    none.ticksPerQuarter = 480;
    return none;
}

// Loading installs and removes a crash report, which is one for the process.
std::mutex loading;

}  // namespace

SharedPlugin::SharedPlugin(const std::string& path) : where(path) {
    const std::lock_guard<std::mutex> guard(loading);
    instrument = render::openPlugin(path);
    if (render::pluginKind(path) != render::PluginKind::Lv2Uri) copy = std::make_unique<PrivateCopy>(path);
}

std::unique_ptr<render::Instrument> SharedPlugin::freshInstance() {
    const std::lock_guard<std::mutex> guard(loading);
    if (copy != nullptr && copy->stillLoaded()) copy = std::make_unique<PrivateCopy>(where);
    std::unique_ptr<render::Instrument> fresh = render::openPlugin(copy != nullptr ? copy->path() : where);
    if (presetGiven) render::applyPreset(presets(*fresh, where).instance(), *presetGiven, "the state given");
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

std::vector<render::ParameterInfo> SharedPlugin::parameters() {
    const std::lock_guard<std::mutex> guard(lock);
    return instrument->parameters();
}

float SharedPlugin::parameter(const std::string& key) {
    const std::lock_guard<std::mutex> guard(lock);
    const int index = render::resolveParameter(*instrument, key, "--set", "VALUE");
    return instrument->parameters()[static_cast<std::size_t>(index)].value;
}

void SharedPlugin::setParameter(const std::string& key, const std::string& valueText) {
    const std::lock_guard<std::mutex> guard(lock);
    const render::ParameterSetting setting = render::resolveSetting(*instrument, key + "=" + valueText);
    instrument->setParameter(setting.index, setting.value);
    const auto same = [&](const std::pair<int, float>& set) { return set.first == setting.index; };
    valuesSet.erase(std::remove_if(valuesSet.begin(), valuesSet.end(), same), valuesSet.end());
    valuesSet.emplace_back(setting.index, setting.value);
}

render::Plugin& SharedPlugin::presets(render::Instrument& instrument, const std::string& where) {
    auto* plugin = dynamic_cast<render::Plugin*>(&instrument);
    if (plugin == nullptr)
        throw RenderError("'" + where + "' is an LV2 plug-in: state and presets are VST 2 program presets, and LV2 "
                          "state is not supported");
    return *plugin;
}

std::vector<unsigned char> SharedPlugin::state() {
    const std::lock_guard<std::mutex> guard(lock);
    return render::presetBytes(presets(*instrument, where));
}

void SharedPlugin::setState(const std::vector<unsigned char>& bytes) {
    const std::lock_guard<std::mutex> guard(lock);
    applyState(bytes, "the state given");
}

void SharedPlugin::loadPreset(const std::string& presetPath) {
    const std::lock_guard<std::mutex> guard(lock);
    presets(*instrument, where);
    applyState(render::readFileBytes(presetPath, "preset", render::kMaxPresetBytes), presetPath);
}

void SharedPlugin::applyState(const std::vector<unsigned char>& bytes, const std::string& name) {
    render::applyPreset(presets(*instrument, where).instance(), bytes, name);
    presetGiven = bytes;
    valuesSet.clear();
}

void SharedPlugin::savePreset(const std::string& presetPath) {
    const std::lock_guard<std::mutex> guard(lock);
    render::savePreset(presets(*instrument, where), presetPath);
}

Rendered SharedPlugin::render(const RenderRequest& request) {
    const auto input = [](auto&& make) {
        try {
            return make();
        } catch (const render::MidiFileError&) {
            throw;
        } catch (const RenderError& error) {
            throw InputError(error.what());
        }
    };
    std::vector<std::string> arguments = request.arguments;
    arguments.insert(arguments.end(), {"--", where});
    const render::Options options = input([&] { return render::parseRenderArguments(arguments); });
    const double rate = options.render.sampleRate;

    Rendered rendered;
    const render::MidiFile midi = midiOf(request.song);
    rendered.warnings = midi.warnings;
    const render::MidiSong song = input([&] {
        return request.song.kind == Song::Kind::Notes
                   ? render::songOfNotes(request.song.notes, rate, options.maxLengthSeconds)
                   : render::scheduleSong(midi, rate, options.maxLengthSeconds, options.tempo, options.selection);
    });
    const render::Transport transport(midi, rate, options.tempo);

    const std::lock_guard<std::mutex> guard(lock);
    const std::unique_ptr<render::Instrument> fresh = freshInstance();
    if (!fresh->isInstrument() && !options.allowEffect)
        throw InputError("'" + where + "' is an effect, not an instrument: MIDI alone leaves it silent "
                         "(allow_effect=True renders it all the same)");
    std::vector<render::Automation> automation;
    for (const auto& [key, points] : request.automation)
        automation.push_back(input([&] { return render::automationOfPoints(*fresh, key, points); }));
    for (const std::string& warning : fresh->renderWarnings()) rendered.warnings.push_back(warning);
    // Room for the longest render up front: the channels are never copied as they grow.
    const auto most = static_cast<std::size_t>(render::maxRenderFrames(song, options.render));
    for (std::vector<float>& channel : rendered.audio.channels) channel.reserve(most);
    const render::RenderedAudio audio =
        render::renderSong(*fresh, song, transport, automation, options.render, rendered.audio);
    if (!options.allowSilence && render::isSilent(audio.peak))
        throw RenderError("the render is silent (never above -90 dBFS): check that the song's channels and notes suit "
                          "the plug-in, its parameters and state, or give it time with preroll; allow_silence=True "
                          "returns it anyway");
    return rendered;
}

}  // namespace quorvel
