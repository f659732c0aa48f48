/*
 * Hosts one CLAP plug-in instance for offline rendering. The constructor creates the instance from
 * the library's factory, checks its function record and the extension tables it uses, reads its
 * ports and parameters, and switches it to offline rendering. start() lays out per-channel
 * buffers, activates the instance and starts processing. setPosition, setParameter and sendMidi
 * fill the transport and the pending event list, which render() hands to one process call and then
 * empties. Parameters are kept as rows in the plug-in's order minus those refused, and presets go
 * through the state extension with in-memory streams, while teardown runs through Made so only the
 * steps that succeeded are undone.
 */
#include "hosting/clap/ClapProxy.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <thread>

#include "hosting/clap/ClapRecord.h"
#include "hosting/clap/ClapStreams.h"
#include "hosting/clap/ClapText.h"
#include "hosting/HostError.h"

namespace hosting {

namespace {

// A plug-in that claims more parameters than this is broken, not rich.
constexpr std::uint32_t kMostParameters = 100000;
// Bounds the walk over a descriptor's feature list, which otherwise ends only at a null entry.
constexpr int kMostFeatures = 256;

// Each complete() overload checks that every function the host later calls from a table is
// present, so no such call goes through a null pointer; extension() refuses a table that fails.
bool complete(const clap::PluginAudioPorts& table) { return table.count != nullptr && table.get != nullptr; }
bool complete(const clap::PluginNotePorts& table) { return table.count != nullptr && table.get != nullptr; }
// Every params function here is used: count and getInfo by readParameters, getValue by
// currentValue, valueToText by parameters(), and flush by setParameter before activation.
bool complete(const clap::PluginParams& table) {
    return table.count != nullptr && table.getInfo != nullptr && table.getValue != nullptr &&
           table.valueToText != nullptr && table.textToValue != nullptr && table.flush != nullptr;
}
bool complete(const clap::PluginState& table) { return table.save != nullptr && table.load != nullptr; }
bool complete(const clap::PluginLatency& table) { return table.get != nullptr; }
bool complete(const clap::PluginRender& table) {
    return table.hasHardRealtimeRequirement != nullptr && table.set != nullptr;
}

// The instance record must carry every lifecycle function the proxy calls; destroy is checked
// separately by the constructor.
bool completePlugin(const clap::Plugin& plugin) {
    return plugin.init != nullptr && plugin.activate != nullptr && plugin.deactivate != nullptr &&
           plugin.startProcessing != nullptr && plugin.stopProcessing != nullptr && plugin.reset != nullptr &&
           plugin.process != nullptr && plugin.getExtension != nullptr && plugin.onMainThread != nullptr;
}

// Compares each feature as raw text up to its first NUL, stopping at a null list, at a null entry,
// or after kMostFeatures entries.
bool hasFeature(const clap::PluginDescriptor& descriptor, const char* feature) {
    for (int i = 0; descriptor.features != nullptr && i < kMostFeatures && descriptor.features[i] != nullptr; ++i)
        if (rawClapText(descriptor.features[i]) == feature) return true;
    return false;
}

// The beats and seconds of a transport are fixed-point numbers.
std::int64_t fixedPoint(double value) { return std::llround(value * clap::kTimeFactor); }

// Every event the proxy builds is in the core space with no flags; the size is that of the whole
// struct, so the plug-in can read the type-specific fields after the header.
clap::EventHeader headerOf(std::uint32_t size, std::uint32_t time, std::uint16_t type) {
    return clap::EventHeader{size, time, clap::kCoreEventSpace, type, 0};
}

}  // namespace

// stop() runs first, so the instance is stopped and deactivated before it is destroyed; a null
// plug-in, as when the factory made none, is left alone.
ClapProxy::Made::~Made() {
    stop();
    if (plugin != nullptr && plugin->destroy != nullptr) plugin->destroy(plugin);
}

// The flags are set only after the matching call succeeded, so an instance that failed to start
// processing is only deactivated and one never activated gets neither call; stopProcessing comes
// before deactivate, and clearing both flags makes a second stop() do nothing.
void ClapProxy::Made::stop() {
    if (processing) plugin->stopProcessing(plugin);
    if (active) plugin->deactivate(plugin);
    processing = active = false;
}

// Members are built in declaration order, so the crash guard exists before the library is opened
// and is held until the instance is set up.
ClapProxy::ClapProxy(const std::string& path, const HostOptions& options)
    : path(path),
      options(options),
      loading(options.guard("plug-in '" + path + "' crashed while loading")),
      library(path, options.pluginId, options.pluginIdOption),
      host(options.hostName, options.hostName + ": plug-in '" + path + "'") {
    const clap::PluginFactory& factory = library.factory();
    // The instance is made with this proxy's host object, for the id the library settled on.
    made.plugin = factory.createPlugin(&factory, host.host(), library.rawId().c_str());
    if (made.plugin == nullptr) throw HostError("'" + path + "' refused to start: its factory made no plug-in");
    // Checked before init so no missing function is called; destroy must exist so Made's
    // destructor can free the instance.
    if (made.plugin->destroy == nullptr || !completePlugin(*made.plugin))
        throw HostError("'" + path + "' made a plug-in with a function missing from its record");
    // A failed init still leaves made.plugin set, and since made is already constructed, its
    // destructor destroys the instance as the exception unwinds.
    if (!made.plugin->init(made.plugin)) throw HostError("'" + path + "' refused to start: its init failed");

    // Extensions are asked for only after init succeeded; each is null when not offered, and one
    // offered with a missing function throws.
    params = extension<clap::PluginParams>(clap::kExtParams, complete);
    state = extension<clap::PluginState>(clap::kExtState, complete);
    latency = extension<clap::PluginLatency>(clap::kExtLatency, complete);
    // scanClapPorts bounds the port and channel counts and throws for ports that cannot be
    // rendered; its result sizes every block's buffers in start().
    ports = scanClapPorts(*made.plugin, extension<clap::PluginAudioPorts>(clap::kExtAudioPorts, complete),
                          extension<clap::PluginNotePorts>(clap::kExtNotePorts, complete), path);
    // The render extension is optional; when present, the plug-in is set to offline rendering
    // whatever it says about real time, with only a warning.
    if (const clap::PluginRender* mode = extension<clap::PluginRender>(clap::kExtRender, complete)) {
        if (mode->hasHardRealtimeRequirement(made.plugin))
            warnings.push_back("'" + path +
                               "' says it must run in real time; rendered offline, it may sound otherwise");
        mode->set(made.plugin, clap::kRenderOffline);
    }
    // The descriptor's feature list alone decides isInstrument.
    instrument = hasFeature(library.descriptor(), "instrument");
    if (ports.outputChannels[ports.mainOutput] > 2)
        warnings.push_back("'" + path + "' has " + std::to_string(ports.outputChannels[ports.mainOutput]) +
                           " channels on its main output; only the first two are rendered");
    readParameters();
    // Loading is over, so the guard for it is dropped.
    loading.reset();
}

ClapProxy::~ClapProxy() = default;

// Looks up one extension table by id and runs its completeness check; a null result means the
// plug-in does not offer it.
template <typename Table>
const Table* ClapProxy::extension(const char* id, bool (*isComplete)(const Table&)) {
    const auto* table = static_cast<const Table*>(made.plugin->getExtension(made.plugin, id));
    if (table != nullptr && !isComplete(*table))
        throw HostError("'" + path + "' offers " + id + " with a function missing from its table");
    return table;
}

// Builds parameterRows in the plug-in's index order, leaving out any parameter it cannot describe
// or whose range is unusable, so a row's position can differ from the plug-in's index: with
// parameter 1 of 3 left out, row 1 is plug-in parameter 2.
void ClapProxy::readParameters() {
    // Without the params extension the count is 0 and no rows are made.
    const std::uint32_t count = params != nullptr ? params->count(made.plugin) : 0;
    if (count > kMostParameters)
        throw HostError("'" + path + "' claims " + std::to_string(count) + " parameters; at most " +
                        std::to_string(kMostParameters) + " are believed");
    for (std::uint32_t i = 0; i < count; ++i) {
        // A fresh zeroed record with its guard bytes; getInfo writing past the ParamInfo shows up
        // as a non-zero guard byte.
        GuardedRecord<clap::ParamInfo> guarded;
        const bool described = params->getInfo(made.plugin, i, &guarded.record);
        // Tested before the result is believed, since a plug-in that wrote past the record may
        // still report success.
        if (guarded.overrun())
            throw HostError("'" + path + "' wrote past the record of parameter " + std::to_string(i));
        if (!described) {
            options.deviation(warnings,
                              "'" + path + "' describes no parameter " + std::to_string(i) + "; it is left out");
            continue;
        }
        const clap::ParamInfo& info = guarded.record;
        // Names are read at most to their field sizes, so an unterminated name is cut there.
        Parameter parameter{info.id,
                            info.cookie,
                            clapText(info.name, sizeof info.name),
                            clapText(info.module, sizeof info.module),
                            info.minValue,
                            info.maxValue,
                            info.defaultValue};
        // Infinite or NaN bounds, or a minimum above the maximum, are refused; a minimum equal to
        // the maximum is kept.
        if (!std::isfinite(parameter.minimum) || !std::isfinite(parameter.maximum) ||
            parameter.minimum > parameter.maximum) {
            options.deviation(warnings, "'" + path + "' gives parameter '" + parameter.name + "' the range " +
                                            numberText(parameter.minimum) + " to " + numberText(parameter.maximum) +
                                            "; it is left out");
            continue;
        }
        // Written as a negated range test so a NaN default, which fails both comparisons, is
        // replaced too: a range 0 to 1 with default 1.5 or NaN gets default 0.
        if (!(parameter.defaultValue >= parameter.minimum && parameter.defaultValue <= parameter.maximum)) {
            options.deviation(warnings, "'" + path + "' gives parameter '" + parameter.name + "' the default " +
                                            numberText(parameter.defaultValue) +
                                            ", outside its range; its minimum is taken");
            parameter.defaultValue = parameter.minimum;
        }
        parameterRows.push_back(parameter);
    }
}

std::string ClapProxy::name() { return clapText(library.descriptor().name); }
std::string ClapProxy::vendor() { return clapText(library.descriptor().vendor); }

// Asks the plug-in for the live value; a failed call or a non-finite answer gives the default, and
// anything else is clamped, so 1.2 in a 0 to 1 range reads 1.
double ClapProxy::currentValue(const Parameter& parameter) {
    double value = parameter.defaultValue;
    if (!params->getValue(made.plugin, parameter.id, &value) || !std::isfinite(value)) return parameter.defaultValue;
    return std::clamp(value, parameter.minimum, parameter.maximum);
}

// One entry per row, indexed by row, with value and range narrowed to float and the plug-in's own
// text for the value; the symbol is module/name, or empty when the parameter has no module.
std::vector<ParameterInfo> ClapProxy::parameters() {
    std::vector<ParameterInfo> all;
    for (std::size_t i = 0; i < parameterRows.size(); ++i) {
        const Parameter& parameter = parameterRows[i];
        const double value = currentValue(parameter);
        char text[clap::kNameSize] = {};
        // A failed valueToText leaves an empty display; reading back at most sizeof text bytes
        // keeps unterminated text from running past the buffer.
        if (!params->valueToText(made.plugin, parameter.id, value, text, sizeof text)) text[0] = '\0';
        all.push_back(ParameterInfo{static_cast<int>(i), parameter.name, "", clapText(text, sizeof text),
                                    static_cast<float>(value), static_cast<float>(parameter.minimum),
                                    static_cast<float>(parameter.maximum),
                                    parameter.module.empty() ? "" : parameter.module + "/" + parameter.name});
    }
    return all;
}

// Matches the full module/name form against every row that has a module and returns all matches,
// so duplicate names give several indices; with none it falls back to PluginProxy's lookup.
std::vector<int> ClapProxy::parametersCalled(const std::string& name) {
    std::vector<int> matches;
    for (std::size_t i = 0; i < parameterRows.size(); ++i)
        if (!parameterRows[i].module.empty() && parameterRows[i].module + "/" + parameterRows[i].name == name)
            matches.push_back(static_cast<int>(i));
    return matches.empty() ? PluginProxy::parametersCalled(name) : matches;
}

// Counts are of audio ports, not channels; each parameter line is read live through parameters(),
// so describing calls getValue and valueToText once per parameter.
std::string ClapProxy::describe() {
    const clap::PluginDescriptor& descriptor = library.descriptor();
    char counts[128];
    std::snprintf(counts, sizeof counts, "Inputs:     %zu, outputs: %zu (audio ports)\nParameters: %d\n",
                  ports.inputChannels.size(), ports.outputChannels.size(), parameterCount());
    std::string text = "Plug-in:    " + name() + "\nId:         " + clapText(descriptor.id) +
                       "\nVendor:     " + vendor() + "\nVersion:    " + clapText(descriptor.version) +
                       "\nFormat:     CLAP" + (instrument ? ", instrument\n" : "\n") + counts;
    for (const ParameterInfo& parameter : parameters()) {
        char line[512];
        // snprintf cuts a line longer than the buffer rather than writing past it.
        std::snprintf(line, sizeof line, "  %3d  %-24s %-28s %.6g%s%s  (%s)\n", parameter.index, parameter.name.c_str(),
                      parameter.symbol.c_str(), parameter.value, parameter.display.empty() ? "" : "  ",
                      parameter.display.c_str(), rangeText(parameter).c_str());
        text += line;
    }
    return text;
}

// Builds a value event at frame 0 of its block; the -1 note id, port, channel and key address the
// parameter as a whole rather than one note, and the cookie from getInfo goes back as the plug-in
// gave it.
void ClapProxy::addParameterEvent(ClapInputEvents& events, const Parameter& parameter, double value) {
    clap::EventParamValue event{};
    event.header = headerOf(sizeof event, 0, clap::kEventParamValue);
    event.paramId = parameter.id;
    event.cookie = parameter.cookie;
    event.noteId = -1;
    event.portIndex = event.channel = event.key = -1;
    event.value = value;
    events.add(event.header);
}

// Before the start the plug-in takes the value at once; later, with the next block.
void ClapProxy::setParameter(int index, float value) {
    const Parameter& parameter = parameterRows[static_cast<std::size_t>(index)];
    // While active, the value waits in pending and reaches the plug-in with the next process call;
    // before activation there is no process call to carry it, so flush delivers it now, with any
    // output events landing in pushed.
    if (made.active) {
        addParameterEvent(pending, parameter, value);
        return;
    }
    ClapInputEvents single;
    addParameterEvent(single, parameter, value);
    params->flush(made.plugin, single.list(), pushed.list());
}

// Hands out this object's private PresetState side only when the plug-in has the state extension,
// so chunk() and setChunk() can rely on state being set.
PresetState& ClapProxy::presetState() {
    if (state == nullptr)
        throw HostError("'" + path +
                        "' keeps no state a host can save (no clap.state): --load-fxp and --save-fxp "
                        "cannot reach it");
    return *this;
}

// A preset of a CLAP plug-in is known by its id; a VST 2 edition's preset,
// whose identifier is another, loads too when the plug-in takes its state.
std::uint32_t ClapProxy::presetIdentifier() {
    // The result depends only on the bytes of the raw id, so the same plug-in id gives the same
    // identifier on every run.
    std::uint32_t hash = 2166136261u;  // FNV-1a
    for (const unsigned char c : library.rawId()) hash = (hash ^ c) * 16777619u;
    return hash;
}

// "1.2.3" as 10203; what is no number counts 0.
std::uint32_t ClapProxy::presetVersion() {
    unsigned major = 0, minor = 0, revision = 0;
    // sscanf stops at the first part that is not a number, leaving the rest 0: "1.2" gives 10200
    // and "2" gives 20000.
    std::sscanf(rawClapText(library.descriptor().version).c_str(), "%u.%u.%u", &major, &minor, &revision);
    return major * 10000u + minor * 100u + revision;
}

std::vector<unsigned char> ClapProxy::chunk() {
    // The writer refuses writes past kMostStateBytes instead of growing.
    ClapStateWriter writer(kMostStateBytes);
    const bool saved = state->save(made.plugin, writer.stream());
    // A plug-in may ignore the failed write and say it saved: what it kept is cut short.
    if (writer.overflowed()) throw HostError("the plug-in's state is larger than a preset may be");
    if (!saved) throw HostError("the plug-in gave no state to save");
    return writer.bytes();
}

void ClapProxy::setChunk(std::vector<unsigned char>& bytes, const std::string& presetPath) {
    // The reader gives the plug-in these bytes from their start, as much as it asks for, up to
    // their end.
    ClapStateReader reader(bytes);
    if (!state->load(made.plugin, reader.stream()))
        throw HostError("'" + path + "' refused the state in '" + presetPath + "'");
}

// stop() first undoes any previous start; then every port's buffers are laid out for maxFrames
// before the instance is activated for blocks of 1 to maxFrames frames.
void ClapProxy::start(double sampleRate, int maxFrames) {
    stop();
    const auto frames = static_cast<std::size_t>(maxFrames);
    // Flattens all channels of all ports into samples, one zeroed vector each, and keeps per-port
    // pointer lists into them: ports of 2 and 6 channels give 8 sample vectors and pointer lists
    // of 2 and 6. The pointers stay valid as samples grows, because a moved vector keeps its
    // storage.
    const auto prepare = [&](const std::vector<std::uint32_t>& channels, std::vector<std::vector<float>>& samples,
                             std::vector<std::vector<float*>>& pointers, std::vector<clap::AudioBuffer>& buffers) {
        samples.clear();
        pointers.assign(channels.size(), {});
        for (std::size_t port = 0; port < channels.size(); ++port)
            for (std::uint32_t channel = 0; channel < channels[port]; ++channel) {
                samples.emplace_back(frames, 0.0f);
                pointers[port].push_back(samples.back().data());
            }
        // The AudioBuffer records are only sized here; render() fills them in before each block.
        buffers.assign(channels.size(), clap::AudioBuffer{});
    };
    prepare(ports.outputChannels, outputSamples, outputPointers, outputBuffers);
    prepare(ports.inputChannels, inputSamples, inputPointers, inputBuffers);
    if (!made.plugin->activate(made.plugin, sampleRate, 1, static_cast<std::uint32_t>(maxFrames)))
        throw HostError("'" + path + "' refused to start at " + numberText(sampleRate) + " Hz");
    made.active = true;
    if (latency != nullptr && latency->get(made.plugin) > 0)
        std::fprintf(stderr, "quorvel-render: warning: '%s' has a latency of %u frames; the render is not shifted\n",
                     path.c_str(), latency->get(made.plugin));
    if (!made.plugin->startProcessing(made.plugin)) throw HostError("'" + path + "' refused to start processing");
    made.processing = true;
    // Each start restarts the steady time at 0; render() advances it by every block's frames.
    steadyTime = 0;
}

void ClapProxy::stop() { made.stop(); }

// Rebuilds the whole transport event, which render() passes with the next block; only the playing
// flag depends on the position.
void ClapProxy::setPosition(const SongPosition& position) {
    transport = clap::EventTransport{};
    transport.header = headerOf(sizeof transport, 0, clap::kEventTransport);
    transport.flags = clap::kTransportHasTempo | clap::kTransportHasBeatsTimeline | clap::kTransportHasSecondsTimeline |
                      clap::kTransportHasTimeSignature | (position.playing ? clap::kTransportIsPlaying : 0u);
    transport.songPosBeats = fixedPoint(position.quarters);
    // Seconds are frame over sample rate before scaling: frame 96000 at 48000 Hz is 2 seconds.
    transport.songPosSeconds = fixedPoint(static_cast<double>(position.frame) / position.sampleRate);
    transport.tempo = position.beatsPerMinute;
    transport.barStart = fixedPoint(position.barStartQuarters);
    transport.barNumber = static_cast<std::int32_t>(position.bar);
    transport.tsigNum = static_cast<std::uint16_t>(position.numerator);
    transport.tsigDenom = static_cast<std::uint16_t>(position.denominator);
}

// Every event, note or not, goes through addNote into pending for the next block.
void ClapProxy::sendMidi(const std::vector<BlockEvent>& events) {
    for (const BlockEvent& event : events) addNote(event);
}

// Notes as note events where the port takes them; the rest as MIDI, or dropped if it takes none.
void ClapProxy::addNote(const BlockEvent& event) {
    // The event's frame within the block becomes its time; pending is sorted by time before
    // process.
    const auto time = static_cast<std::uint32_t>(event.frame);
    if (!event.sysex.empty()) {
        // Sysex needs a port that takes MIDI even when notes go as note events; it is addressed to
        // the note port and points at the event's own bytes.
        if (!ports.takesMidi) return;
        clap::EventMidiSysex sysex{};
        sysex.header = headerOf(sizeof sysex, time, clap::kEventMidiSysex);
        sysex.portIndex = ports.notePort;
        sysex.buffer = event.sysex.data();
        sysex.size = static_cast<std::uint32_t>(event.sysex.size());
        pending.addSysex(sysex);
        return;
    }
    // Only the high nibble of the status picks the kind; the low nibble is the channel.
    const int kind = event.status & 0xF0;
    if (ports.clapNotes && (kind == 0x80 || kind == 0x90)) {
        // A note-on with velocity 0 counts as a note-off, as in MIDI: status 0x93, key 60,
        // velocity 0 becomes a note-off on channel 3 for key 60.
        const bool on = kind == 0x90 && event.data2 > 0;
        clap::EventNote note{};
        note.header = headerOf(sizeof note, time, on ? clap::kEventNoteOn : clap::kEventNoteOff);
        note.noteId = -1;
        note.portIndex = static_cast<std::int16_t>(ports.notePort);
        note.channel = static_cast<std::int16_t>(event.status & 0x0F);
        note.key = static_cast<std::int16_t>(event.data1 & 0x7F);
        // Velocity 0 to 127 maps to 0 to 1: 64 gives about 0.504.
        note.velocity = (event.data2 & 0x7F) / 127.0;
        pending.add(note.header);
        return;
    }
    // Other messages, and notes when the port speaks MIDI, go as three raw MIDI bytes, or are
    // dropped when the port takes no MIDI.
    if (!ports.takesMidi) return;
    clap::EventMidi midi{};
    midi.header = headerOf(sizeof midi, time, clap::kEventMidi);
    midi.portIndex = ports.notePort;
    midi.data[0] = event.status;
    midi.data[1] = event.data1;
    midi.data[2] = event.data2;
    pending.add(midi.header);
}

// Runs one process call over the first frames of each buffer and returns pointers into the proxy's
// own main-output buffers, which the next render overwrites.
StereoBlock ClapProxy::render(int frames) {
    // The plug-in may have written anything into the records and inputs: both are laid anew.
    const auto fill = [&](std::vector<std::vector<float*>>& pointers, std::vector<clap::AudioBuffer>& buffers) {
        for (std::size_t port = 0; port < buffers.size(); ++port)
            buffers[port] = clap::AudioBuffer{pointers[port].data(), nullptr,
                                              static_cast<std::uint32_t>(pointers[port].size()), 0, 0};
    };
    fill(outputPointers, outputBuffers);
    fill(inputPointers, inputBuffers);
    // Only this block's frames of the inputs are zeroed.
    for (std::vector<float>& input : inputSamples) std::fill(input.begin(), input.begin() + frames, 0.0f);
    // Events were added in arrival order; process is handed them in time order.
    pending.sortByTime();
    const clap::Process block{steadyTime,
                              static_cast<std::uint32_t>(frames),
                              &transport,
                              inputBuffers.empty() ? nullptr : inputBuffers.data(),
                              outputBuffers.data(),
                              static_cast<std::uint32_t>(inputBuffers.size()),
                              static_cast<std::uint32_t>(outputBuffers.size()),
                              pending.list(),
                              pushed.list()};
    // The host object is told which thread calls process, just before the call.
    host.processOn(std::this_thread::get_id());
    const clap::ProcessStatus status = made.plugin->process(made.plugin, &block);
    // pending is emptied and steadyTime advanced before a failed status is thrown, so those events
    // are not sent again.
    pending.clear();
    steadyTime += frames;
    if (status == clap::kProcessError) throw HostError("'" + path + "' failed to process a block");
    const std::vector<float*>& main = outputPointers[ports.mainOutput];
    // A one-channel main output is sent to both sides.
    return {main[0], main.size() >= 2 ? main[1] : main[0]};
}

}  // namespace hosting
