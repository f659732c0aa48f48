// The checks of a plug-in in a format other than VST 2 (an LV2 bundle or URI,
// a CLAP file), through the hosting library's proxy: the same calls for every
// format, so one implementation serves them all.
#include <algorithm>
#include <clocale>
#include <cstdint>
#include <initializer_list>
#include <cmath>
#include <memory>
#include <string>
#include <vector>

#include "AllocationWatch.h"
#include "BlockingWatch.h"
#include "Check.h"
#include "FloatingPointMode.h"
#include "HostedAudio.h"
#include "Lv2Promises.h"
#include "OpenHosted.h"
#include "Subject.h"
#include "hosting/HostCode.h"
#include "hosting/HostError.h"
#include "hosting/OpenPlugin.h"

namespace validate {

namespace {

using Proxy = std::unique_ptr<hosting::PluginProxy>;

// MXCSR's flush-to-zero and denormals-are-zero bits.
constexpr unsigned kFlushBits = 0x8040;

// The mode and the locale are the host's: whatever the plug-in does inside
// the check, both must be as they were when it ends. Only setting the
// flush bits, which hosts commonly render with anyway, is beyond the
// standard rather than a fault.
class HostSettingsKept {
public:
    // Takes a snapshot of the floating-point mode and the locale at construction. Each check
    // builds one before opening the plug-in and calls check at its end.
    HostSettingsKept() : mode(floatmode::current()), locale(currentLocale()) {}
    void check(CheckContext& context) const {
        const floatmode::Mode now = floatmode::current();
        if (now != mode) {
            const std::string change = floatmode::describeChange(mode, now);
            // The mode is put back before deciding, so the host runs on with its own settings
            // whether the check fails or only reports.
            floatmode::set(mode);
            // changed holds the SSE bits that differ. Example: mode.sse 0x1F80 and now 0x9FC0 give
            // changed 0x8040, all inside kFlushBits and all set now, so it is only beyond the
            // standard. Clearing those bits, or any x87 change, fails.
            const unsigned changed = now.sse ^ mode.sse;
            const bool onlySetsFlushBits =
                now.x87 == mode.x87 && (changed & ~kFlushBits) == 0 && (now.sse & changed) == changed;
            if (!onlySetsFlushBits) throw CheckFailed("the plug-in left the floating-point mode changed: " + change);
            context.beyondStandard("the plug-in left the floating-point mode changed: " + change +
                                   "; hosts that render with these set do not notice");
        }
        const std::string localeNow = currentLocale();
        if (localeNow != locale) {
            // The locale is restored before the failure is thrown, for the same reason as the
            // mode.
            std::setlocale(LC_ALL, locale.c_str());
            throw CheckFailed("the plug-in left the locale changed from '" + locale + "' to '" + localeNow + "'");
        }
    }

private:
    static std::string currentLocale() {
        const char* name = std::setlocale(LC_ALL, nullptr);
        // A null name from setlocale becomes an empty string, so the comparison in check still has
        // a string to compare.
        return name != nullptr ? name : "";
    }
    floatmode::Mode mode;
    std::string locale;
};

void load(CheckContext& context) {
    HostSettingsKept kept;
    const Proxy proxy = openHosted(context, true);
    // Some formats load the plug-in's code only when it starts.
    proxy->start(44100.0, 512);
    proxy->stop();
    if (proxy->name().empty()) context.warn("the plug-in has no name");
    for (const hosting::ParameterInfo& parameter : proxy->parameters()) {
        // Written as a negation so that a NaN bound fails too, since every comparison with NaN is
        // false.
        if (!(parameter.minimum <= parameter.maximum))
            throw CheckFailed("parameter " + std::to_string(parameter.index) + " has the range " +
                              hosting::rangeText(parameter));
        // A starting value outside its range, or a NaN value, is reported as beyond the standard
        // rather than failing.
        if (!(parameter.value >= parameter.minimum && parameter.value <= parameter.maximum))
            context.beyondStandard("parameter " + std::to_string(parameter.index) + " ('" + parameter.name +
                                   "') starts at " + hosting::numberText(parameter.value) + ", outside " +
                                   hosting::rangeText(parameter));
    }
    kept.check(context);
}

void loadMany(CheckContext& context) {
    HostSettingsKept kept;
    // Five instances per level, each opened, started, stopped and destroyed at the end of its
    // iteration. At level 2, ten come and go before the settings are compared.
    for (int i = 0; i < 5 * context.level; ++i) {
        Proxy proxy = openHosted(context);
        proxy->start(44100.0, 512);
        proxy->stop();
    }
    kept.check(context);
}

void notes(CheckContext& context) {
    HostSettingsKept kept;
    const Proxy proxy = openHosted(context);
    proxy->start(44100.0, 512);
    // 40 blocks of 512 with the chord held and 40 of release: 40960 frames, about 0.93 s at 44100
    // Hz.
    const Heard heard = playChord(*proxy, 512, 40, "while a chord plays at 44100 Hz in blocks of 512");
    // Silence is warned of only for an instrument, and only below a peak of 1e-5.
    if (proxy->isInstrument() && heard.peak < 1e-5f) warnOfSilence(context, "at 44100 Hz");
    warnOfSubnormals(context, heard);
    kept.check(context);
}

void silence(CheckContext& context) {
    HostSettingsKept kept;
    const Proxy proxy = openHosted(context);
    if (!proxy->isInstrument()) throw CheckSkipped("an effect; it is fed silence anyway");
    proxy->start(44100.0, 512);
    Heard heard;
    // 40 blocks of 512, about 0.46 s, with no note sent; a peak above 1e-4 is treated as sound.
    for (int b = 0; b < 40; ++b) renderBlock(*proxy, 512, heard, "without any note");
    if (heard.peak > 1e-4f) context.warn("sounds without any note (peak " + hosting::numberText(heard.peak) + ")");
    kept.check(context);
}

void blockLengths(CheckContext& context) {
    HostSettingsKept kept;
    constexpr int kMaximum = 4096;
    const Proxy proxy = openHosted(context);
    proxy->start(48000.0, kMaximum);
    Heard heard;
    for (int b = 0; b < context.scaled(20); ++b) {
        // The first block is one frame and the second is the largest the start allowed, so both
        // extremes are rendered whatever the random draws. Later blocks take random lengths in
        // between.
        const int frames = b == 0 ? 1 : b == 1 ? kMaximum : context.between(1, kMaximum);
        // One event per block, at a random frame inside it, chosen as note on or off by between(0,
        // 1). So offs can arrive for keys never struck, and ons may never be released.
        const int frame = context.between(0, frames - 1);
        const int key = context.between(36, 96);
        proxy->sendMidi({context.between(0, 1) == 0 ? noteOn(frame, key) : noteOff(frame, key)});
        renderBlock(*proxy, frames, heard, "in a block of " + std::to_string(frames) + " frames");
    }
    warnOfSubnormals(context, heard);
    kept.check(context);
}

void playAtRates(CheckContext& context, std::initializer_list<double> rates) {
    HostSettingsKept kept;
    for (double rate : rates) {
        // A new instance for each rate, started at that rate with blocks of 256; each plays 20
        // blocks held and 20 of release.
        const Proxy proxy = openHosted(context);
        proxy->start(rate, 256);
        const std::string at = hosting::numberText(rate) + " Hz";
        const Heard heard = playChord(*proxy, 256, 20, "at " + at);
        if (proxy->isInstrument() && heard.peak < 1e-5f) warnOfSilence(context, "at " + at);
    }
    kept.check(context);
}

// The rates hosts run at, and a fractional one.
void rates(CheckContext& context) { playAtRates(context, {22050.0, 44100.5, 48000.0, 96000.0, 192000.0}); }

// Rates few hosts use, where filters tuned past half the rate show.
void extremeRates(CheckContext& context) { playAtRates(context, {8000.0, 11025.0, 384000.0}); }

void everyFrame(CheckContext& context) {
    HostSettingsKept kept;
    constexpr int kBlock = 64;
    const Proxy proxy = openHosted(context);
    proxy->start(44100.0, kBlock);
    Heard heard;
    for (int frame = 0; frame < kBlock; ++frame) {
        // Keys run from 40 to 87 and then wrap, so frames 48 to 63 reuse keys 40 to 55. The note
        // off always sits at frame 63, which in the last block is the same frame as its note on.
        const int key = 40 + frame % 48;
        proxy->sendMidi({noteOn(frame, key), noteOff(kBlock - 1, key)});
        renderBlock(*proxy, kBlock, heard, "with a note at frame " + std::to_string(frame));
    }
    kept.check(context);
}

void tempoChanges(CheckContext& context) {
    HostSettingsKept kept;
    const Proxy proxy = openHosted(context);
    proxy->start(44100.0, 512);
    proxy->sendMidi({noteOn(0, 60)});
    Heard heard;
    double quarters = 0.0;
    for (int b = 0; b < context.scaled(20); ++b) {
        hosting::SongPosition position{};
        // The frame advances 512 per block, in step with the blocks rendered.
        position.frame = 512 * static_cast<std::int64_t>(b);
        position.sampleRate = 44100.0;
        position.quarters = quarters;
        position.beatsPerMinute = 20.0 + 280.0 * context.unit();
        position.numerator = context.between(1, 16);
        position.denominator = 4;
        // With the denominator fixed at 4, a bar is numerator quarters long. At quarters 10.5 and
        // numerator 4, fmod gives 2.5, so the bar starts at 8 and bar is 2.
        position.barStartQuarters = quarters - std::fmod(quarters, position.numerator);
        position.bar = static_cast<std::int64_t>(quarters / position.numerator);
        // Stopped when between(0, 3) gives 0, playing otherwise; justStarted is set only on the
        // first block.
        position.playing = context.between(0, 3) != 0;
        position.justStarted = b == 0;
        proxy->setPosition(position);
        renderBlock(*proxy, 512, heard, "with the tempo changing every block");
        // Quarters advance by the block's length in seconds times beats per second. At 120 bpm, a
        // 512-frame block adds 512 / 44100 × 2 ≈ 0.0232.
        quarters += 512.0 / 44100.0 * position.beatsPerMinute / 60.0;
    }
    kept.check(context);
}

// The value at a fraction of the parameter's range. An LV2 control may leave
// a bound out: it keeps the value it had, as no host draws from no range.
float within(const hosting::ParameterInfo& parameter, float fraction) {
    // Example: a range of -1 to 1 at fraction 0.25 gives -0.5. An infinite or NaN bound returns
    // the current value unchanged.
    if (!std::isfinite(parameter.minimum) || !std::isfinite(parameter.maximum)) return parameter.value;
    return parameter.minimum + fraction * (parameter.maximum - parameter.minimum);
}

void parameterLimits(CheckContext& context) {
    HostSettingsKept kept;
    const Proxy proxy = openHosted(context);
    const std::vector<hosting::ParameterInfo> parameters = proxy->parameters();
    if (parameters.empty()) throw CheckSkipped("has no parameters");
    proxy->start(44100.0, 256);
    // Two notes are struck once and never released, so every parameter setting below is rendered
    // while they are held.
    proxy->sendMidi({noteOn(0, 48), noteOn(0, 60)});
    Heard heard;
    // Minimum first, then maximum. Each is applied to every parameter together and held for 20
    // blocks before the random stage.
    for (bool highest : {false, true}) {
        for (const hosting::ParameterInfo& parameter : parameters)
            proxy->setParameter(parameter.index, within(parameter, highest ? 1.0f : 0.0f));
        for (int b = 0; b < 20; ++b)
            renderBlock(*proxy, 256, heard,
                        highest ? "with every parameter at its maximum" : "with every parameter at its minimum");
    }
    for (int b = 0; b < context.scaled(20); ++b) {
        for (const hosting::ParameterInfo& parameter : parameters)
            proxy->setParameter(parameter.index, within(parameter, context.unit()));
        renderBlock(*proxy, 256, heard, "with every parameter set at random each block");
    }
    kept.check(context);
}

std::vector<unsigned char> stateOf(hosting::PluginProxy& proxy) {
    try {
        // A HostError while saving becomes a check failure that carries its message, so saving the
        // first and the second instance fail alike.
        return proxy.sessionState();
    } catch (const hosting::HostError& error) {
        throw CheckFailed(std::string("its state cannot be saved: ") + error.what());
    }
}

void stateRoundTrip(CheckContext& context) {
    HostSettingsKept kept;
    const Proxy first = openHosted(context);
    // Random values before saving, so the state carries values other than the starting ones as far
    // as the draws differ from them.
    for (const hosting::ParameterInfo& parameter : first->parameters())
        first->setParameter(parameter.index, within(parameter, context.unit()));
    std::vector<unsigned char> saved = stateOf(*first);
    const Proxy second = openHosted(context);
    try {
        second->restoreSessionState(saved, "the state of another instance");
    } catch (const hosting::HostError& error) {
        throw CheckFailed(std::string("its own state refused: ") + error.what());
    }
    // The restored instance must save exactly the bytes it was given; any difference, in length or
    // content, fails.
    if (stateOf(*second) != saved) throw CheckFailed("a fresh instance given a state saves other bytes");
    kept.check(context);
}

void stateGarbled(CheckContext& context) {
    HostSettingsKept kept;
    const Proxy proxy = openHosted(context);
    // Between 1 and 4096 random bytes, so this state is never empty and never repeats the empty
    // case tried first.
    std::vector<unsigned char> garbled(static_cast<std::size_t>(context.between(1, 4096)));
    for (unsigned char& byte : garbled) byte = static_cast<unsigned char>(context.between(0, 255));
    // given is a fresh copy each iteration. Refusal comes as a HostError; accepting either state
    // is only warned of.
    for (std::vector<unsigned char> given : {std::vector<unsigned char>(), garbled}) {
        const char* what = given.empty() ? "an empty state" : "a state of random bytes";
        try {
            proxy->restoreSessionState(given, what);
            context.warn(std::string("took ") + what + " without refusing it");
        } catch (const hosting::HostError&) {
            // Refused, as it should be.
        }
    }
    // Rendering afterwards requires the instance to still render finite samples in whatever state
    // it ended in.
    proxy->start(44100.0, 512);
    Heard heard;
    for (int b = 0; b < 20; ++b) renderBlock(*proxy, 512, heard, "after a garbled state");
    kept.check(context);
}

#if !defined(_WIN32)
bool isLv2(CheckContext& context) {
    // Either LV2 kind, a bundle or a URI, counts; any other kind does not.
    const hosting::PluginKind kind = hosting::pluginKind(context.subject.file());
    return kind == hosting::PluginKind::Lv2Bundle || kind == hosting::PluginKind::Lv2Uri;
}

// The host's own code on the render's thread (an LV2 worker's queue) is not
// the plug-in's: the watches pause while it runs.
thread_local bool allocationsWatched = false, blockingWatched = false;

// Records whether each watch was on before pausing both, so leaveHostCode restores exactly that.
// thread_local keeps this record per thread.
void enterHostCode() {
    allocationsWatched = allocations::watching();
    blockingWatched = blocking::watching();
    allocations::watch(false);
    blocking::watch(false);
}

void leaveHostCode() {
    allocations::watch(allocationsWatched);
    blocking::watch(blockingWatched);
}
#endif

// Blocks with notes coming and going and parameters moving, each block's
// render watched: the host's own part of it allocates and blocks nothing
// once its buffers have grown, which the first block lets them do.
void realtime(CheckContext& context) {
#if defined(_WIN32)
    static_cast<void>(context);
    throw CheckSkipped("the watches need the plug-in's module, which the hosting library keeps to itself here");
#else
    std::string why;
    // If either watch cannot be prepared, the check is skipped with that watch's reason.
    if (!allocations::prepare(nullptr, why) || !blocking::prepare(nullptr, why)) throw CheckSkipped(why);
    // Registers the pause and resume pair that the hosting library runs around its own code on the
    // render thread.
    hosting::watchHostCode({enterHostCode, leaveHostCode});
    HostSettingsKept kept;
    const Proxy proxy = openHosted(context);
    const std::vector<hosting::ParameterInfo> parameters = proxy->parameters();
    proxy->start(44100.0, 512);
    long allocated = 0;
    std::string blocked;
    const int blocks = context.scaled(20);
    // b runs from 0 to blocks inclusive. Block 0 is unwatched so the host's buffers can grow,
    // which leaves exactly blocks watched renders, the count the failure names.
    for (int b = 0; b <= blocks; ++b) {
        const int key = context.between(36, 96);
        // The note off goes to 127 - key, so 31 to 91 for keys 36 to 96, and it may release a key
        // that was never struck.
        proxy->sendMidi({noteOn(context.between(0, 511), key), noteOff(context.between(0, 511), 127 - key)});
        if (!parameters.empty()) {
            const hosting::ParameterInfo& parameter =
                parameters[static_cast<std::size_t>(context.between(0, static_cast<int>(parameters.size()) - 1))];
            proxy->setParameter(parameter.index, within(parameter, context.unit()));
        }
        const bool watched = b > 0;
        const long before = allocations::counted();
        // Taking before the render clears anything recorded earlier, so the take after it holds
        // only this render's calls.
        blocking::take();
        // The watches are on only around render, so sending MIDI and setting parameters above are
        // not counted.
        allocations::watch(watched);
        blocking::watch(watched);
        const hosting::StereoBlock block = proxy->render(512);
        blocking::watch(false);
        allocations::watch(false);
        if (watched) {
            // Allocations are summed over every watched block, but only the first blocking call
            // seen is kept for the message.
            allocated += allocations::counted() - before;
            const std::string seen = blocking::take();
            if (blocked.empty()) blocked = seen;
        }
        static_cast<void>(block);
        ++host().blocksRendered;
    }
    std::string fault;
    // When both happen, only the allocation count is reported.
    if (allocated != 0)
        fault = std::to_string(allocated) + " allocations while rendering " + std::to_string(blocks) + " blocks";
    else if (!blocked.empty())
        fault = "called " + blocked + " while rendering";
    if (!fault.empty()) {
        // An LV2 plug-in that does not declare lv2:hardRTCapable may; hosts run it off the audio thread.
        if (!isLv2(context)) throw CheckFailed(fault);
        // For LV2, the fault fails only when the description declares lv2:hardRTCapable; otherwise
        // it is reported as beyond the standard.
        if (promisesHardRealtime(context.subject.file()))
            throw CheckFailed(fault + ", though its description declares lv2:hardRTCapable");
        context.beyondStandard(fault + ", and its description does not declare lv2:hardRTCapable");
    }
    kept.check(context);
#endif
}

}  // namespace

void addHostedChecks(std::vector<Check>& checks) {
    checks.insert(checks.end(), {
                                    {"identity.load", 1, load},
                                    {"audio.notes", 1, notes},
                                    {"audio.silence", 2, silence},
                                    {"automation.limits-and-random", 2, parameterLimits},
                                    {"state.round-trip", 2, stateRoundTrip},
                                    {"audio.block-lengths", 3, blockLengths},
                                    {"audio.rates", 3, rates},
                                    {"audio.extreme-rates", 7, extremeRates},
                                    {"midi.every-frame", 3, everyFrame},
                                    {"state.garbled", 3, stateGarbled},
                                    {"transport.tempo-changes", 6, tempoChanges},
                                    {"lifecycle.load-unload-many", 8, loadMany},
                                    {"realtime.no-allocation-or-blocking", 9, realtime},
                                });
}

}  // namespace validate
