// What CLAP itself asks of a plug-in, beyond what the format-neutral checks
// see: the descriptor, the entry's init and deinit unpaired, the params extension's answers agreeing with each
// other, state saved twice, values flushed outside processing and given in a
// processed block, one instance
// through a session's life cycle, host functions called on the threads
// their rules allow, the editor embedded in a real window.
#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <cstring>
#include <map>
#include <memory>
#include <exception>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "Check.h"
#include "HostWindow.h"
#include "HostedAudio.h"
#include "OpenHosted.h"
#include "Subject.h"
#include "hosting/HostError.h"
#include "hosting/clap/ClapEvents.h"
#include "hosting/clap/ClapProxy.h"
#include "hosting/clap/ClapRecord.h"
#include "hosting/clap/ClapText.h"
#include "hosting/vst2/PluginLibrary.h"

namespace validate {

namespace {

// The main categories a host sorts plug-ins by; one of them is expected.
const char* const kMainFeatures[] = {"instrument", "audio-effect", "note-effect", "note-detector", "analyzer"};

// A missing id or name fails the check. A missing version, a null feature list or no main feature
// are only reported as beyond the standard.
void descriptor(CheckContext& context) {
    const std::unique_ptr<hosting::ClapProxy> proxy = openClap(context);
    const clap::PluginDescriptor& described = proxy->descriptor();
    require(!hosting::clapText(described.id).empty(), "the descriptor has no id");
    require(!hosting::clapText(described.name).empty(), "the descriptor has no name");
    if (hosting::clapText(described.version).empty()) context.beyondStandard("the descriptor has no version");
    if (described.features == nullptr) {
        context.beyondStandard("the descriptor's feature list is null, not an empty list");
        return;
    }
    bool mainFeature = false;
    int count = 0;
    // The walk stops at the null entry or after 256 entries, whichever comes first, so count is
    // the number of entries read.
    for (const char* const* feature = described.features; *feature != nullptr && count < 256; ++feature, ++count) {
        const std::string text = hosting::clapText(*feature);
        require(!text.empty(), "feature " + std::to_string(count) + " is empty");
        for (const char* main : kMainFeatures) mainFeature = mainFeature || text == main;
    }
    // Count reaches 256 only when none of the first 256 entries was the null end.
    require(count < 256, "the feature list has no end within 256 entries");
    if (!mainFeature)
        context.beyondStandard("no main feature (instrument, audio-effect, note-effect, note-detector or analyzer)");
}

void parameterAnswers(CheckContext& context) {
    const std::unique_ptr<hosting::ClapProxy> proxy = openClap(context);
    const clap::PluginParams* params = proxy->paramsExtension();
    if (params == nullptr) throw CheckSkipped("offers no params extension");
    const clap::Plugin& plugin = proxy->record();
    // Indices are walked from 0 up to count, capped at 100000, and the first bad answer fails the
    // check.
    const std::uint32_t count = params->count(&plugin);
    std::set<clap::Id> ids;
    for (std::uint32_t index = 0; index < count && index < 100000; ++index) {
        // The record is guarded, so a getInfo that writes beyond clap::ParamInfo's size shows as
        // an overrun.
        hosting::GuardedRecord<clap::ParamInfo> guarded;
        require(params->getInfo(&plugin, index, &guarded.record),
                "no description of parameter " + std::to_string(index));
        require(!guarded.overrun(), "wrote past the record of parameter " + std::to_string(index));
        const clap::ParamInfo& info = guarded.record;
        const std::string name =
            "parameter " + std::to_string(index) + " ('" + hosting::clapText(info.name, sizeof info.name) + "')";
        // Set insertion reports false for an id already seen, which catches two parameters sharing
        // one id.
        require(ids.insert(info.id).second, name + " has the id " + std::to_string(info.id) + " of another");
        // NaN or infinite bounds fail here, as does a minimum above the maximum.
        require(std::isfinite(info.minValue) && std::isfinite(info.maxValue) && info.minValue <= info.maxValue,
                name + " has the range " + hosting::numberText(info.minValue) + " to " +
                    hosting::numberText(info.maxValue));
        // The negated form also flags a NaN default; a default outside the range is only reported
        // as beyond the standard.
        if (!(info.defaultValue >= info.minValue && info.defaultValue <= info.maxValue))
            context.beyondStandard(name + " has the default " + hosting::numberText(info.defaultValue) +
                                   ", outside its range");
        double value = 0.0;
        require(params->getValue(&plugin, info.id, &value), name + ": get_value failed");
        require(value >= info.minValue && value <= info.maxValue,
                name + ": get_value gives " + hosting::numberText(value) + ", outside its range");
        // Its own text read back gives the value again, within what the text can show.
        char text[256] = {};
        double back = 0.0;
        // The round trip is judged only when both conversions succeed. Tolerance is 0.5 for
        // stepped parameters, else 1% of the range, e.g. 1.0 for 0 to 100, and a miss only warns.
        if (params->valueToText(&plugin, info.id, value, text, sizeof text) &&
            params->textToValue(&plugin, info.id, text, &back)) {
            const double tolerance =
                (info.flags & clap::kParamIsStepped) != 0 ? 0.5 : 0.01 * (info.maxValue - info.minValue);
            if (!(std::fabs(back - value) <= tolerance))
                context.warn(name + ": value_to_text gives \"" + hosting::clapText(text, sizeof text) + "\" for " +
                             hosting::numberText(value) + ", which text_to_value reads as " +
                             hosting::numberText(back));
        }
    }
}

// The two chunks must match byte for byte. A HostError while saving becomes the check's failure,
// with its message.
void stateTwice(CheckContext& context) {
    const std::unique_ptr<hosting::ClapProxy> proxy = openClap(context);
    try {
        const std::vector<unsigned char> first = proxy->presetState().chunk();
        const std::vector<unsigned char> second = proxy->presetState().chunk();
        require(first == second, "the state saved twice, with nothing changed between, differs");
    } catch (const hosting::HostError& error) {
        throw CheckFailed(std::string("its state cannot be saved: ") + error.what());
    }
}

// A value given through flush while the plug-in is not processing is its value at once.
void flushOutsideProcessing(CheckContext& context) {
    // The plug-in is never started here, so every value goes through flush alone.
    const std::unique_ptr<hosting::ClapProxy> proxy = openClap(context);
    const clap::PluginParams* params = proxy->paramsExtension();
    if (params == nullptr || params->count(&proxy->record()) == 0) throw CheckSkipped("has no parameters");
    const clap::Plugin& plugin = proxy->record();
    hosting::ClapInputEvents events;
    hosting::ClapOutputEvents out;
    std::vector<std::pair<clap::Id, double>> given;
    for (std::uint32_t index = 0; index < params->count(&plugin) && index < 100000; ++index) {
        clap::ParamInfo info{};
        // Read-only parameters and those whose info cannot be read get no event.
        if (!params->getInfo(&plugin, index, &info) || (info.flags & clap::kParamIsReadonly) != 0) continue;
        // Each value is the parameter's minimum or maximum, chosen at random.
        const double value = context.between(0, 1) == 0 ? info.minValue : info.maxValue;
        clap::EventParamValue event{};
        event.header = {sizeof event, 0, clap::kCoreEventSpace, clap::kEventParamValue, 0};
        event.paramId = info.id;
        event.cookie = info.cookie;
        // -1 in note id, port, channel and key applies the value to the parameter as a whole
        // rather than to one note.
        event.noteId = event.portIndex = event.channel = event.key = -1;
        event.value = value;
        events.add(event.header);
        given.emplace_back(info.id, value);
    }
    // One flush carries every event at once; get_value is asked only afterwards.
    params->flush(&plugin, events.list(), out.list());
    for (const auto& [id, value] : given) {
        double now = 0.0;
        require(params->getValue(&plugin, id, &now), "get_value of parameter id " + std::to_string(id) + " failed");
        // Tolerance is relative with a floor of 1. For example, a value of 0.5 allows 1e-6 and
        // 20000 allows 0.02.
        require(std::fabs(now - value) <= 1e-6 * std::max(1.0, std::fabs(value)),
                "parameter id " + std::to_string(id) + " was given " + hosting::numberText(value) +
                    " through flush outside processing, and get_value then says " + hosting::numberText(now));
    }
}

// Values given as events in a block are the plug-in's own once the block is
// processed: get_value says so (each at its minimum or maximum, which every
// kind of parameter holds exactly).
void valuesAfterProcessing(CheckContext& context) {
    const std::unique_ptr<hosting::ClapProxy> proxy = openClap(context);
    const clap::PluginParams* params = proxy->paramsExtension();
    const clap::Plugin& plugin = proxy->record();
    const std::vector<hosting::ParameterInfo> parameters = proxy->parameters();
    std::set<clap::Id> readOnly;
    // The loop is guarded by params being non-null, so a plug-in without the params extension has
    // an empty read-only set here.
    for (std::uint32_t index = 0; params != nullptr && index < params->count(&plugin) && index < 100000; ++index) {
        clap::ParamInfo info{};
        if (params->getInfo(&plugin, index, &info) && (info.flags & clap::kParamIsReadonly) != 0)
            readOnly.insert(info.id);
    }
    proxy->start(44100.0, 512);
    std::vector<std::pair<int, float>> given;
    for (const hosting::ParameterInfo& parameter : parameters) {
        // Read-only parameters are matched by the id behind the proxy's index and are not given
        // values.
        if (readOnly.count(proxy->parameterId(parameter.index)) != 0) continue;
        // The end farther from where it is, so a value not taken shows.
        const float value = parameter.value - parameter.minimum > parameter.maximum - parameter.value
                                ? parameter.minimum
                                : parameter.maximum;
        proxy->setParameter(parameter.index, value);
        given.emplace_back(parameter.index, value);
    }
    if (given.empty()) throw CheckSkipped("has no parameters a host may set");
    Heard heard;
    // A single 512-frame block carries all the values before parameters are read again.
    renderBlock(*proxy, 512, heard, "with every parameter given a value");
    const std::vector<hosting::ParameterInfo> now = proxy->parameters();
    for (const auto& [index, value] : given) {
        const float said = now[static_cast<std::size_t>(index)].value;
        require(std::fabs(said - value) <= 1e-6f * std::max(1.0f, std::fabs(value)),
                "parameter " + std::to_string(index) + " ('" + now[static_cast<std::size_t>(index)].name +
                    "') was given " + hosting::numberText(value) + " in a processed block, and get_value then says " +
                    hosting::numberText(said));
    }
}

// One instance through what a host does over a session: activated anew at
// other rates and block lengths, processing stopped and started, reset
// while it plays.
void lifecycle(CheckContext& context) {
    const std::unique_ptr<hosting::ClapProxy> proxy = openClap(context);
    const clap::Plugin& plugin = proxy->record();
    const struct {
        double rate;
        int block;
    } settings[] = {{44100.0, 512}, {96000.0, 64}, {22050.0, 2048}, {48000.0, 1}, {44100.0, 512}};
    std::string before;
    for (const auto& setting : settings) {
        const std::string at = hosting::numberText(setting.rate) + " Hz in blocks of " + std::to_string(setting.block);
        // A failed start becomes the check's failure, naming the setting active before when there
        // was one.
        try {
            proxy->start(setting.rate, setting.block);
        } catch (const hosting::HostError& error) {
            throw CheckFailed(before.empty() ? std::string(error.what())
                                             : error.what() + std::string(" after it was active at ") + before);
        }
        // This is set only after a successful start, so a later failure names the last setting
        // that started.
        before = at;
        // At least four blocks, and more for short ones. For example, a block of 1 gives 4096
        // blocks, and a block of 2048 gives max(4, 2) = 4.
        const int blocks = std::max(4, 4096 / setting.block);
        playChord(*proxy, setting.block, blocks, "at " + at);
        // Processing is stopped and started through the plug-in itself, without deactivating, and
        // must then sound again.
        plugin.stopProcessing(&plugin);
        require(plugin.startProcessing(&plugin), "it refused to start processing again at " + at);
        proxy->sendMidi(chord(true));
        Heard heard;
        renderBlock(*proxy, setting.block, heard, "after processing was stopped and started at " + at);
        // The reset comes right after a block with a chord held, so it lands while notes play.
        plugin.reset(&plugin);
        for (int b = 0; b < blocks; ++b) renderBlock(*proxy, setting.block, heard, "after a reset at " + at);
        // Each setting's activation is ended before the next start.
        proxy->stop();
    }
}

// Opened again while the file is loaded, its entry's init called once more.
std::unique_ptr<hosting::ClapProxy> openAgain(CheckContext& context, const std::string& when) {
    // Only CheckFailed gets the occasion added to its message; other exceptions pass through
    // unchanged.
    try {
        return openClap(context);
    } catch (const CheckFailed& failure) {
        throw CheckFailed(failure.what() + std::string(" (") + when + ")");
    }
}

// The entry's init and deinit called as wrappers and rescans call them, the
// file loaded throughout: a second init while one holds, then its deinit;
// init again after the last deinit. The instances must play on.
void entryCalls(CheckContext& context) {
    // This holds the file loaded for the whole check, so each init and deinit happens on the same
    // loaded file, not a fresh load.
    const vst2::PluginLibrary held(context.subject.file());
    std::unique_ptr<hosting::ClapProxy> first = openClap(context);
    first->start(44100.0, 512);
    {
        const std::unique_ptr<hosting::ClapProxy> second = openAgain(context, "a second init while the first held");
        second->start(44100.0, 512);
        playChord(*second, 512, 4, "from an instance made after a second init");
        second->stop();
    }
    playChord(*first, 512, 4, "after a second init and its deinit");
    // Destroying the first instance brings the last deinit before init is called again.
    first.reset();
    const std::unique_ptr<hosting::ClapProxy> again = openAgain(context, "init after the last deinit");
    again->start(44100.0, 512);
    playChord(*again, 512, 4, "after init, deinit and init again");
}

// Blocks rendered on a thread of their own, as hosts render, while the main
// thread reads every parameter: a host function called on a thread its
// rules forbid fails.
void threadRules(CheckContext& context) {
    const std::unique_ptr<hosting::ClapProxy> proxy = openClap(context);
    const clap::Plugin& plugin = proxy->record();
    const clap::PluginParams* params = proxy->paramsExtension();
    proxy->start(44100.0, 512);
    // The flag is cleared only after the render loop ends or fails, so the main thread keeps
    // reading until then.
    std::atomic<bool> rendering{true};
    std::exception_ptr failure;
    const int blocks = context.scaled(10);
    std::thread audio([&] {
        try {
            Heard heard;
            for (int b = 0; b < blocks; ++b) {
                // Each block turns on a note from 48 to 71 at frame 0 and turns off one twelve
                // keys away at frame 256.
                proxy->sendMidi({noteOn(0, 48 + b % 24), noteOff(256, 48 + (b + 12) % 24)});
                renderBlock(*proxy, 512, heard, "on an audio thread of the host's");
            }
        } catch (...) {
            // The exception is kept and rethrown on the main thread after join, since an exception
            // leaving a thread's function would end the program.
            failure = std::current_exception();
        }
        rendering = false;
    });
    // The do-while reads every parameter at least once, even when rendering has already finished.
    do {
        const std::uint32_t count = params != nullptr ? params->count(&plugin) : 0;
        for (std::uint32_t index = 0; index < count && index < 100000; ++index) {
            clap::ParamInfo info{};
            double value = 0.0;
            char text[256] = {};
            // A value is turned to text only when both its info and its value were read.
            if (params->getInfo(&plugin, index, &info) && params->getValue(&plugin, info.id, &value))
                params->valueToText(&plugin, info.id, value, text, sizeof text);
        }
        std::this_thread::yield();
    } while (rendering);
    audio.join();
    // A render failure is reported before any thread-rule finding.
    if (failure) std::rethrow_exception(failure);
    // The host records calls made on a thread their rules forbid; an empty answer means none were
    // made.
    const std::string wrong = proxy->clapHost().wrongThreadCall();
    require(wrong.empty(), "it " + wrong);
}

#if defined(_WIN32)
constexpr const char* kWindowApi = clap::kWindowApiWin32;
#else
constexpr const char* kWindowApi = clap::kWindowApiX11;
#endif

// The host's main loop for a while: the window's events, and each timer the
// plug-in registered fired as often as it asked.
void fireTimers(const hosting::ClapProxy& proxy, HostWindow& window, std::chrono::milliseconds lasting) {
    using Clock = std::chrono::steady_clock;
    const clap::Plugin& plugin = proxy.record();
    // Without the timer extension the window is still pumped for the whole time, but no timer
    // fires.
    const auto* timers =
        static_cast<const clap::PluginTimerSupport*>(plugin.getExtension(&plugin, clap::kExtTimerSupport));
    const Clock::time_point start = Clock::now();
    std::map<clap::Id, Clock::time_point> fired;
    while (Clock::now() - start < lasting) {
        window.pump();
        // A copy: a timer may register or unregister timers.
        const std::vector<hosting::ClapTimer> registered = proxy.clapHost().timers();
        for (const hosting::ClapTimer& timer : registered) {
            // A timer seen for the first time is counted as fired at the start, so its first call
            // comes one period after the loop began. For example, a 30 ms timer first fires at
            // about 30 ms.
            const auto last = fired.emplace(timer.id, start).first;
            if (timers == nullptr || Clock::now() - last->second < std::chrono::milliseconds(timer.periodMs)) continue;
            // The time is stored before onTimer, so a slow callback does not push its next firing
            // later.
            last->second = Clock::now();
            timers->onTimer(&plugin, timer.id);
        }
        // With 5 ms sleeps, a timer with a shorter period fires less often than it asked.
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
}

// Its editor embedded as a host embeds it: created, sized, given a real
// window as its parent, shown for a moment, hidden, destroyed.
void gui(CheckContext& context) {
    const std::unique_ptr<hosting::ClapProxy> proxy = openClap(context);
    const clap::Plugin& plugin = proxy->record();
    const auto* editor = static_cast<const clap::PluginGui*>(plugin.getExtension(&plugin, clap::kExtGui));
    if (editor == nullptr) throw CheckSkipped("offers no gui extension");
    if (!editor->isApiSupported(&plugin, kWindowApi, false))
        throw CheckSkipped(std::string("its editor does not embed in a window of the ") + kWindowApi + " kind");
    HostWindow window;
    require(editor->create(&plugin, kWindowApi, false),
            std::string("it refused to create its editor for ") + kWindowApi);
    std::uint32_t width = 0, height = 0;
    const bool sized = editor->getSize(&plugin, &width, &height);
    // Each side must be from 1 to 16384; a failed getSize leaves both at 0 and counts as not
    // sensible.
    const bool sensible = sized && width >= 1 && height >= 1 && width <= 16384 && height <= 16384;
    clap::Window parent{};
    parent.api = kWindowApi;
#if defined(_WIN32)
    parent.win32 = window.parent();
#else
    parent.x11 = reinterpret_cast<std::uintptr_t>(window.parent());
#endif
    // A parent is offered only to an editor with a sensible size.
    const bool embedded = sensible && editor->setParent(&plugin, &parent);
    // A refused show does not fail the check; the editor is then destroyed without timers or
    // hiding.
    if (embedded && editor->show(&plugin)) {
        fireTimers(*proxy, window, std::chrono::milliseconds(500));
        editor->hide(&plugin);
        window.pump();
    }
    // The editor is destroyed and the window pumped before any require, so a failing check still
    // tears the editor down. Failures are reported as no size first, then a bad size, then a
    // refused parent.
    editor->destroy(&plugin);
    window.pump();
    require(sized, "its editor gives no size");
    require(sensible, "its editor's size is " + std::to_string(width) + " by " + std::to_string(height));
    require(embedded, "its editor refused the host's window as its parent");
}

}  // namespace

// These checks are appended after any already in checks, in the order listed.
void addClapChecks(std::vector<Check>& checks) {
    checks.insert(checks.end(), {
                                    {"clap.descriptor", 1, descriptor},
                                    {"clap.entry-calls", 2, entryCalls},
                                    {"clap.parameter-answers", 2, parameterAnswers},
                                    {"clap.state-saved-twice", 2, stateTwice},
                                    {"clap.flush-outside-processing", 3, flushOutsideProcessing},
                                    {"clap.values-after-processing", 3, valuesAfterProcessing},
                                    {"clap.lifecycle", 3, lifecycle},
                                    {"clap.thread-rules", 4, threadRules},
                                    {"clap.gui", 4, gui},
                                });
}

}  // namespace validate
