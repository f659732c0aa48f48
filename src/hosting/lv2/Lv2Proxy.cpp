/*
 * Wraps one LV2 plug-in behind the PluginProxy interface. The constructor finds the plug-in and
 * describes its ports. It refuses the plug-in when a required feature or option is unmet or there
 * is no audio output, notes other bundles declaring the same URI, and sets each control to its
 * default. start makes the host features, buffers and instance in that order, and each render
 * sends the position and MIDI events given since the last one, runs one cycle and returns the
 * first two outputs. State saved or restored before start uses a short-lived instance, and
 * restored bytes are kept and applied to every instance made later.
 */
#include "hosting/lv2/Lv2Proxy.h"

#include <lv2/options/options.h>

#include <cstdio>

#include "hosting/lv2/Lv2Duplicates.h"
#include "hosting/HostError.h"

namespace hosting {

namespace {

// A new position is sent when the transport starts or the tempo or signature changes.
bool sameTime(const SongPosition& a, const SongPosition& b) {
    // Only tempo, signature and playing are compared, so moving through the song alone sends no
    // new position.
    return a.beatsPerMinute == b.beatsPerMinute && a.numerator == b.numerator && a.denominator == b.denominator &&
           a.playing == b.playing;
}

std::string textOf(LilvNode* node) {
    const Lv2Node held(node);
    // A null node from lilv gives empty text.
    return held != nullptr ? lilv_node_as_string(held.get()) : "";
}

}  // namespace

// Members initialise in their declared order, which this list follows: world before plugin, ports
// before controls, and urids before sequences and state.
Lv2Proxy::Lv2Proxy(const std::string& argument, bool bundle, const HostOptions& options)
    : argument(argument),
      options(options),
      plugin(bundle ? world.pluginInBundle(argument) : world.pluginWithUri(argument)),
      instrument(world.isInstrument(plugin)),
      ports(describePorts(world, plugin, argument)),
      controls(ports.size(), 0.0f),
      sequences(urids.mapInterface()),
      state(world.get(), plugin, urids, ports, controls) {
    // Checked before the duplicate search and the output count, so an unmet need is the first
    // reason given.
    refuseMissingNeeds();
    // Only a load by URI can have chosen among several bundles; a bundle folder names its own.
    if (!bundle) {
        std::string others;
        // Two others read "'a', 'b'".
        for (const std::string& other : otherBundlesDeclaring(plugin))
            others += (others.empty() ? "'" : ", '") + other + "'";
        if (!others.empty())
            warnings.push_back("the URI '" + argument +
                               "' is declared by more than one bundle on the LV2 path; the one in '" +
                               bundleFolderOf(plugin) + "' is rendered (the first on the path), not " + others);
    }
    if (audioOutputCount() == 0) throw NotHostable("'" + argument + "' has no audio output");
    for (const Lv2Port& port : ports) {
        if (port.kind != Lv2Port::Kind::Control) continue;
        // controls has one slot per port, by port index; slots of non-control ports stay 0.
        controls[port.index] = port.defaultValue;
        // Parameter i is the i-th control input in port order, not its port index.
        if (port.input) parameterPorts.push_back(port.index);
    }
}

Lv2Proxy::~Lv2Proxy() { stop(); }

void Lv2Proxy::refuseMissingNeeds() const {
    // Only the first unmet URI is named; needs is freed before throwing.
    const auto refuse = [&](LilvNodes* needs, const char* what, bool (*met)(const std::string&)) {
        std::string missing;
        LILV_FOREACH(nodes, i, needs) {
            const std::string uri = lilv_node_as_string(lilv_nodes_get(needs, i));
            if (missing.empty() && !met(uri)) missing = uri;
        }
        lilv_nodes_free(needs);
        if (!missing.empty())
            throw NotHostable("'" + argument + "' needs the LV2 " + what + " " + missing + ", which " +
                              options.hostName + " does not provide");
    };
    refuse(lilv_plugin_get_required_features(plugin), "feature", Lv2HostFeatures::meets);
    const Lv2Node requiredOption = world.uri(LV2_OPTIONS__requiredOption);
    refuse(lilv_plugin_get_value(plugin, requiredOption.get()), "option", Lv2HostFeatures::gives);
}

int Lv2Proxy::audioOutputCount() const {
    int count = 0;
    for (const Lv2Port& port : ports) count += port.kind == Lv2Port::Kind::Audio && !port.input ? 1 : 0;
    return count;
}

std::string Lv2Proxy::name() { return textOf(lilv_plugin_get_name(plugin)); }
std::string Lv2Proxy::vendor() { return textOf(lilv_plugin_get_author_name(plugin)); }

std::string Lv2Proxy::describe() {
    int audioInputs = 0;
    for (const Lv2Port& port : ports) audioInputs += port.kind == Lv2Port::Kind::Audio && port.input ? 1 : 0;
    char counts[96];
    std::snprintf(counts, sizeof counts, "Inputs:     %d, outputs: %d\nParameters: %d\n", audioInputs,
                  audioOutputCount(), parameterCount());
    std::string text = "Plug-in:    " + name() + "\nURI:        " + lilv_node_as_uri(lilv_plugin_get_uri(plugin)) +
                       "\nFormat:     LV2" + (instrument ? ", instrument\n" : "\n") + counts;
    for (const ParameterInfo& parameter : parameters()) {
        char line[512];
        std::snprintf(line, sizeof line, "  %3d  %-16s %-24s %.6g  (%s)\n", parameter.index, parameter.symbol.c_str(),
                      parameter.name.c_str(), parameter.value, rangeText(parameter).c_str());
        text += line;
    }
    return text;
}

std::vector<std::string> Lv2Proxy::renderWarnings() const {
    std::vector<std::string> all = warnings;
    const int outputs = audioOutputCount();
    // Matches Lv2Buffers::stereo, which takes only the first two audio outputs.
    if (outputs > 2)
        all.push_back("'" + argument + "' has " + std::to_string(outputs) +
                      " audio outputs; only the first two are rendered");
    return all;
}

std::vector<ParameterInfo> Lv2Proxy::parameters() {
    std::vector<ParameterInfo> all;
    for (std::size_t i = 0; i < parameterPorts.size(); ++i) {
        const Lv2Port& port = ports[parameterPorts[i]];
        // The value is read from controls, so a setParameter shows here at once.
        all.push_back(ParameterInfo{static_cast<int>(i), port.name, "", "", controls[port.index], port.minimum,
                                    port.maximum, port.symbol});
    }
    return all;
}

void Lv2Proxy::setParameter(int index, float value) {
    // index must be below parameterCount(); the value is stored unclamped in the port's slot,
    // where the connected control port reads it.
    controls[parameterPorts[static_cast<std::size_t>(index)]] = value;
}

std::vector<int> Lv2Proxy::parametersCalled(const std::string& name) {
    for (std::size_t i = 0; i < parameterPorts.size(); ++i)
        if (ports[parameterPorts[i]].symbol == name) return {static_cast<int>(i)};
    return PluginProxy::parametersCalled(name);
}

PresetState& Lv2Proxy::presetState() {
    throw HostError("'" + argument +
                    "' is an LV2 plug-in: presets are VST 2 program presets (or CLAP state), and "
                    "LV2 state is not supported");
}

LilvInstance* Lv2Proxy::instantiate(double sampleRate, Lv2HostFeatures& given, Lv2Buffers& connectTo) {
    LilvInstance* made;
    {
        // The library is opened only now, and its code first runs here.
        const std::unique_ptr<LoadGuard> loading = options.guard("plug-in '" + argument + "' crashed while loading");
        // The guard is held only while instantiate runs, so later calls fall outside it.
        made = lilv_plugin_instantiate(plugin, sampleRate, given.list());
    }
    if (made == nullptr) throw HostError("'" + argument + "' refused to start: lilv could not load or instantiate it");
    // Ports are connected and the worker attached before state is restored or the instance is
    // activated.
    connectTo.connect(made);
    given.worker().attach(made);
    if (givenState) {
        try {
            // If restoring fails, the new instance is freed before the exception passes on.
            state.restore(made, given.list(), *givenState, "the state given");
        } catch (...) {
            lilv_instance_free(made);
            throw;
        }
    }
    return made;
}

template <typename Work>
auto Lv2Proxy::withInstance(Work work) {
    // A running instance is used as it is, with the features it was made with.
    if (instance != nullptr) return work(instance, features->list());
    constexpr int kFrames = 4096;
    // The fixed rate and block length serve only this passing instance, which is not run.
    Lv2HostFeatures given(urids, 44100.0, kFrames);
    Lv2Buffers passingBuffers(ports, controls, kFrames);
    // Active, as hosts keep the instances whose state they save.
    const std::unique_ptr<LilvInstance, void (*)(LilvInstance*)> passing(instantiate(44100.0, given, passingBuffers),
                                                                         [](LilvInstance* made) {
                                                                             lilv_instance_deactivate(made);
                                                                             lilv_instance_free(made);
                                                                         });
    // Activated before the work; the deleter deactivates and then frees, in reverse order.
    lilv_instance_activate(passing.get());
    return work(passing.get(), given.list());
}

std::vector<unsigned char> Lv2Proxy::sessionState() {
    return withInstance([&](LilvInstance* into, const LV2_Feature* const* list) { return state.save(into, list); });
}

void Lv2Proxy::restoreSessionState(std::vector<unsigned char>& bytes, const std::string& what) {
    withInstance([&](LilvInstance* into, const LV2_Feature* const* list) { state.restore(into, list, bytes, what); });
    // Kept only after the restore succeeded, so bytes that fail are not applied to later
    // instances.
    givenState = bytes;
}

void Lv2Proxy::start(double sampleRate, int maxFrames) {
    // The old instance is freed before the features and buffers it points into are replaced.
    stop();
    features = std::make_unique<Lv2HostFeatures>(urids, sampleRate, maxFrames);
    buffers = std::make_unique<Lv2Buffers>(ports, controls, maxFrames);
    instance = instantiate(sampleRate, *features, *buffers);
    lilv_instance_activate(instance);
    // A fresh instance has heard no position, so the first render sends one.
    heardPosition.reset();
    pendingEvents.clear();
}

void Lv2Proxy::stop() {
    if (instance == nullptr) return;
    lilv_instance_deactivate(instance);
    lilv_instance_free(instance);
    instance = nullptr;
}

StereoBlock Lv2Proxy::render(int frames) {
    // start must have run, since buffers, features and instance are used unchecked.
    const bool newTime = !heardPosition || !sameTime(*heardPosition, nextPosition);
    buffers->prepare(instance, sequences, frames, newTime ? &nextPosition : nullptr, pendingEvents);
    // Remembered only once it has been written, so the comparison is against what the plug-in last
    // got.
    if (newTime) heardPosition = nextPosition;
    // Events are for one block; without clearing, a render with no sendMidi before it would send
    // them again.
    pendingEvents.clear();
    lilv_instance_run(instance, static_cast<std::uint32_t>(frames));
    features->worker().finishCycle();
    return buffers->stereo();
}

}  // namespace hosting
