// What LV2 itself asks of a plug-in, beyond what the format-neutral checks
// see: a description that agrees with itself and with the library, extension
// data answered as declared, a start with only the features it says it
// requires, ports connected anew while it is active, and an instance freed
// that was never activated.
#include <dlfcn.h>
#include <lv2/core/lv2.h>
#include <lv2/options/options.h>

#include <algorithm>
#include <cctype>
#include <cmath>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "Check.h"
#include "HostedAudio.h"
#include "Lv2Described.h"
#include "Lv2Promises.h"
#include "Subject.h"
#include "hosting/HostError.h"
#include "hosting/OpenPlugin.h"
#include "hosting/lv2/Lv2Buffers.h"
#include "hosting/lv2/Lv2HostFeatures.h"
#include "hosting/lv2/Lv2Ports.h"
#include "hosting/lv2/Lv2Sequences.h"
#include "hosting/lv2/Lv2UridMap.h"
#include "hosting/lv2/Lv2World.h"

namespace validate {

namespace {

// One instance with the host's buffers; freed, deactivated first, when it goes.
class Started {
public:
    static constexpr int kBlock = 512;

    // With every feature the host gives, or with only those the plug-in requires.
    explicit Started(Described& described, bool onlyRequired = false)
        : described(described), controls(described.ports.size(), 0.0f), sequences(urids.mapInterface()) {
        for (const hosting::Lv2Port& port : described.ports)
            if (port.kind == hosting::Lv2Port::Kind::Control) controls[port.index] = port.defaultValue;
        hostFeatures = std::make_unique<hosting::Lv2HostFeatures>(urids, 44100.0, kBlock);
        const std::vector<std::string> required = described.requiredFeatures();
        std::vector<const LV2_Feature*> given;
        for (const LV2_Feature* const* feature = hostFeatures->list(); *feature != nullptr; ++feature) {
            if (!onlyRequired || std::find(required.begin(), required.end(), (*feature)->URI) != required.end())
                given.push_back(*feature);
            else
                withheld += std::string(withheld.empty() ? "" : ", ") + (*feature)->URI;
        }
        given.push_back(nullptr);
        instance = lilv_plugin_instantiate(described.plugin, 44100.0, given.data());
        if (instance == nullptr) return;
        try {
            buffers = connected();
        } catch (...) {
            lilv_instance_free(instance);
            throw;
        }
        hostFeatures->worker().attach(instance);
    }
    ~Started() {
        if (instance == nullptr) return;
        if (active) lilv_instance_deactivate(instance);
        lilv_instance_free(instance);
    }
    Started(const Started&) = delete;
    Started& operator=(const Started&) = delete;

    bool made() const { return instance != nullptr; }
    const LV2_Options_Option* hostOptions() const { return hostFeatures->givenOptions(); }
    // The features it was not given, by URI; empty when it was given all.
    const std::string& withheldFeatures() const { return withheld; }
    LilvInstance* get() const { return instance; }

    // Every port connected to new buffers; the old ones, which the plug-in must no longer touch.
    std::unique_ptr<hosting::Lv2Buffers> reconnect() {
        std::unique_ptr<hosting::Lv2Buffers> old = std::move(buffers);
        buffers = connected();
        return old;
    }

    void activate(bool on) {
        if (on == active) return;
        if (on)
            lilv_instance_activate(instance);
        else
            lilv_instance_deactivate(instance);
        active = on;
    }

    // Blocks of a chord struck in the first and released halfway; a NaN or
    // an infinity fails.
    void playChord(int blocks, const std::string& when) {
        activate(true);
        const std::vector<hosting::BlockEvent> on = chord(true), off = chord(false);
        static const std::vector<hosting::BlockEvent> kNone;
        for (int b = 0; b < blocks; ++b) {
            buffers->prepare(instance, sequences, kBlock, nullptr, b == 0 ? on : b == blocks / 2 ? off : kNone);
            lilv_instance_run(instance, kBlock);
            hostFeatures->worker().finishCycle();
            ++host().blocksRendered;
            if (!described.hasAudioOutput()) continue;
            Heard heard;
            hear(buffers->stereo(), kBlock, heard, when);
        }
    }

private:
    // A new set of buffers, every port connected to it.
    std::unique_ptr<hosting::Lv2Buffers> connected() {
        try {
            auto made = std::make_unique<hosting::Lv2Buffers>(described.ports, controls, kBlock);
            made->connect(instance);
            return made;
        } catch (const hosting::HostError& error) {
            throw CheckSkipped(error.what());
        }
    }
    Described& described;
    std::vector<float> controls;
    hosting::Lv2UridMap urids;
    hosting::Lv2Sequences sequences;
    std::unique_ptr<hosting::Lv2HostFeatures> hostFeatures;
    LilvInstance* instance = nullptr;
    std::unique_ptr<hosting::Lv2Buffers> buffers;
    bool active = false;
    std::string withheld;
};

bool isSymbol(const std::string& text) {
    if (text.empty() || std::isdigit(static_cast<unsigned char>(text[0]))) return false;
    for (char c : text)
        if (!std::isalnum(static_cast<unsigned char>(c)) && c != '_') return false;
    return true;
}

// Hosts key stored state and automation on symbols, and trust a control's range.
void checkPorts(CheckContext& context, const Described& described) {
    constexpr float kRate = 44100.0f;
    const hosting::Lv2Node sampleRate = described.world.uri(LV2_CORE__sampleRate);
    std::map<std::string, std::uint32_t> bySymbol;
    for (const hosting::Lv2Port& port : described.ports) {
        const std::string name = "port " + std::to_string(port.index) + " ('" + port.symbol + "')";
        require(isSymbol(port.symbol), name + " has a symbol that is no C identifier");
        const auto [other, added] = bySymbol.emplace(port.symbol, port.index);
        require(added, name + " has the symbol of port " + std::to_string(other->second));
        if (port.kind != hosting::Lv2Port::Kind::Control) continue;
        const LilvPort* lilvPort = lilv_plugin_get_port_by_index(described.plugin, port.index);
        LilvNode *deflt = nullptr, *minimum = nullptr, *maximum = nullptr;
        lilv_port_get_range(described.plugin, lilvPort, &deflt, &minimum, &maximum);
        const hosting::Lv2Node heldDefault(deflt), heldMinimum(minimum), heldMaximum(maximum);
        // Bounds of an lv2:sampleRate port are fractions of the rate; its default is not.
        const float scale = lilv_port_has_property(described.plugin, lilvPort, sampleRate.get()) ? kRate : 1.0f;
        const float low = minimum != nullptr ? scale * lilv_node_as_float(minimum) : -INFINITY;
        const float high = maximum != nullptr ? scale * lilv_node_as_float(maximum) : INFINITY;
        const std::string range =
            nodeText(minimum) + " to " + nodeText(maximum) + (scale != 1.0f ? " of the rate" : "");
        require(!(low > high), name + " has the range " + range);
        if (deflt != nullptr && !(lilv_node_as_float(deflt) >= low && lilv_node_as_float(deflt) <= high))
            context.beyondStandard(name + " has the default " + nodeText(deflt) + ", outside its range " + range);
    }
}

// The library lists the plug-in's URI, with the calls every host makes.
void checkLibrary(const Described& described) {
    char* path = lilv_file_uri_parse(lilv_node_as_uri(lilv_plugin_get_library_uri(described.plugin)), nullptr);
    const std::string file = path != nullptr ? path : "";
    lilv_free(path);
    void* library = dlopen(file.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (library == nullptr) throw CheckFailed("its library cannot be loaded: " + std::string(dlerror()));
    const std::unique_ptr<void, int (*)(void*)> held(library, dlclose);
    const auto entry = reinterpret_cast<LV2_Descriptor_Function>(dlsym(library, "lv2_descriptor"));
    if (entry == nullptr) return;  // the other entry, lv2_lib_descriptor, lilv checks when it loads
    const std::string uri = lilv_node_as_uri(lilv_plugin_get_uri(described.plugin));
    for (std::uint32_t index = 0; index < 100000; ++index) {
        const LV2_Descriptor* descriptor = entry(index);
        if (descriptor == nullptr) break;
        if (descriptor->URI == nullptr || uri != descriptor->URI) continue;
        require(descriptor->instantiate != nullptr && descriptor->connect_port != nullptr &&
                    descriptor->run != nullptr && descriptor->cleanup != nullptr,
                "its library's descriptor for " + uri + " lacks instantiate, connect_port, run or cleanup");
        return;
    }
    throw CheckFailed("its library '" + file + "' does not list the URI " + uri + " its description gives");
}

void description(CheckContext& context) {
    const Described described(context.subject.file());
    require(lilv_plugin_verify(described.plugin),
            "lilv finds the description incomplete (a type, a name, the binary, or a port's index, symbol or name "
            "missing)");
    const hosting::Lv2Node name(lilv_plugin_get_name(described.plugin));
    if (name == nullptr || nodeText(name.get()).empty()) context.warn("the plug-in has no name");
    checkPorts(context, described);
    checkLibrary(described);
}

constexpr const char* kUnknownExtension = "urn:quorvel:validate:no-such-extension";

// As hosts do with an options interface: what it holds asked for, then the
// block lengths and rate told again. Its answers are its own; it must not crash.
void askOptions(Started& started) {
    const auto* options = static_cast<const LV2_Options_Interface*>(
        lilv_instance_get_extension_data(started.get(), LV2_OPTIONS__interface));
    if (options == nullptr) return;
    LV2_Handle handle = lilv_instance_get_handle(started.get());
    std::vector<LV2_Options_Option> asked;
    for (const LV2_Options_Option* given = started.hostOptions(); given->key != 0; ++given)
        asked.push_back({given->context, given->subject, given->key, 0, 0, nullptr});
    asked.push_back({LV2_OPTIONS_INSTANCE, 0, 0, 0, 0, nullptr});
    if (options->get != nullptr) options->get(handle, asked.data());
    if (options->set != nullptr) options->set(handle, started.hostOptions());
}

void extensionData(CheckContext& context) {
    Described described(context.subject.file());
    described.skipUnlessHostable();
    Started started(described);
    require(started.made(), "it refused to start at 44100 Hz with every feature the host gives");
    const std::vector<std::string> declared = described.extensionData();
    for (const std::string& uri : declared)
        require(lilv_instance_get_extension_data(started.get(), uri.c_str()) != nullptr,
                "its description declares the extension data " + uri + ", and it answers nothing for it");
    if (lilv_instance_get_extension_data(started.get(), kUnknownExtension) != nullptr)
        context.beyondStandard(std::string("it answers extension data for ") + kUnknownExtension +
                               ", a URI nobody defines");
    askOptions(started);
    started.playChord(10, "after its extension data were asked for");
}

// A host may give only what the plug-in requires: without the rest it
// refuses to start or starts, but does not crash.
void requiredFeaturesOnly(CheckContext& context) {
    Described described(context.subject.file());
    described.skipUnlessHostable();
    Started started(described, true);
    const std::string withheld = started.withheldFeatures();
    if (withheld.empty()) throw CheckSkipped("requires every feature the host gives");
    if (!started.made()) {
        require(Started(described).made(), "it refused to start at 44100 Hz with every feature the host gives");
        context.beyondStandard("it refuses to start without " + withheld +
                               ", which its description does not say it requires");
        return;
    }
    started.playChord(20, "when started without " + withheld);
}

// Instantiated and freed without ever being activated, as hosts that scan
// plug-ins do: legal, and it must not crash.
void freeUnactivated(CheckContext& context) {
    Described described(context.subject.file());
    described.skipUnlessHostable();
    for (int round = 0; round < 2; ++round) {
        const Started started(described);
        require(started.made(), "it refused to start at 44100 Hz with every feature the host gives");
    }
}

bool stillMarked(const hosting::Lv2Buffers& buffers, float mark) {
    const hosting::StereoBlock block = buffers.stereo();
    for (const float* channel : {block.left, block.right})
        for (int i = 0; i < Started::kBlock; ++i)
            if (channel[i] != mark) return false;
    return true;
}

// Audio outputs connected to new buffers while active, and again while
// inactive: each run writes where the last connection points.
void portConnection(CheckContext& context) {
    Described described(context.subject.file());
    described.skipUnlessHostable();
    if (!described.hasAudioOutput()) throw CheckSkipped("has no audio output to watch");
    Started started(described);
    require(started.made(), "it refused to start at 44100 Hz with every feature the host gives");
    started.playChord(4, "with its ports connected once");
    constexpr float kMark = 12345.0f;
    for (bool active : {true, false}) {
        const std::string when = active ? "while it was active" : "while it was inactive";
        started.activate(active);
        const std::unique_ptr<hosting::Lv2Buffers> old = started.reconnect();
        old->fillAudioOutputs(kMark);
        started.playChord(4, "after its ports were connected anew " + when);
        require(
            stillMarked(*old, kMark),
            "it wrote into the audio outputs it was connected to before, after the host connected them anew " + when);
    }
}

}  // namespace

bool promisesHardRealtime(const std::string& argument) {
    hosting::Lv2World world;
    try {
        const LilvPlugin* plugin = hosting::pluginKind(argument) == hosting::PluginKind::Lv2Bundle
                                       ? world.pluginInBundle(argument)
                                       : world.pluginWithUri(argument);
        const hosting::Lv2Node hardRealtime = world.uri(LV2_CORE__hardRTCapable);
        return lilv_plugin_has_feature(plugin, hardRealtime.get());
    } catch (const hosting::HostError&) {
        return true;
    }
}

void addLv2Checks(std::vector<Check>& checks) {
    checks.insert(checks.end(), {
                                    {"lv2.description", 1, description},
                                    {"lv2.extension-data", 2, extensionData},
                                    {"lv2.required-features-only", 3, requiredFeaturesOnly},
                                    {"lv2.port-connection", 3, portConnection},
                                    {"lv2.free-without-activating", 3, freeUnactivated},
                                });
}

}  // namespace validate
