// The host's time information: missing, as in hosts without a transport, and
// changing at random every block, as when a user drags the play position,
// loops and changes tempo and metre.
#include <cstdio>
#include <string>

#include "Check.h"
#include "Notes.h"
#include "Subject.h"

namespace validate {

using namespace vst2;

namespace {

// Restores the answer for the checks after this one, also after a failure.
class NoTimeInformation {
public:
    NoTimeInformation() { host().answersTime = false; }
    ~NoTimeInformation() { host().answersTime = true; }
    NoTimeInformation(const NoTimeInformation&) = delete;
    NoTimeInformation& operator=(const NoTimeInformation&) = delete;
};

void noTimeInformation(CheckContext& context) {
    NoTimeInformation refused;
    Instance instance(context.subject);
    instance.start(44100.0, 512);
    instance.feedSignal();
    playNotes(instance, context.random, context.scaled(20), 512, "with the host answering 0 to audioMasterGetTime");
}

// What a host could say about one block: tempo, metre, position (before the
// song's start too, in a pre-roll), loop, and the transport's state.
void shuffleTime(CheckContext& context, VstTimeInfo& time) {
    static const int kDenominators[] = {1, 2, 4, 8, 16};
    time.tempo = context.between(0, 9) == 0 ? context.between(1, 999) : 20.0 + 280.0 * context.unit();
    time.timeSigNumerator = context.between(1, 16);
    time.timeSigDenominator = kDenominators[context.between(0, 4)];
    time.ppqPos = context.between(0, 7) == 0 ? -4.0 * context.unit() : 10000.0 * context.unit();
    time.samplePos = time.ppqPos < 0.0 ? 0.0 : time.ppqPos * 60.0 / time.tempo * time.sampleRate;
    const double bar = 4.0 * time.timeSigNumerator / time.timeSigDenominator;
    time.barStartPos = static_cast<long long>(time.ppqPos / bar) * bar;
    time.cycleStartPos = 4.0 * context.between(0, 64);
    time.cycleEndPos = time.cycleStartPos + 4.0 * context.between(1, 16);
    time.nanoSeconds = 1e9 * context.unit() * 3600.0;
    time.samplesToNextClock = context.between(0, 1000);
    time.flags = kVstTransportChanged * context.between(0, 1) | kVstTransportPlaying * context.between(0, 1) |
                 kVstTransportCycleActive * context.between(0, 1) | kVstTransportRecording * context.between(0, 1) |
                 kVstNanosValid | kVstPpqPosValid | kVstTempoValid | kVstBarsValid * context.between(0, 1) |
                 kVstCyclePosValid * context.between(0, 1) | kVstTimeSigValid | kVstClockValid * context.between(0, 1);
}

void changingTime(CheckContext& context) {
    Instance instance(context.subject);
    instance.start(44100.0, 256);
    instance.feedSignal();
    NotePlayer notes(500);
    for (int block = 0; block < context.scaled(60); ++block) {
        shuffleTime(context, host().time);
        char where[160];
        std::snprintf(where, sizeof where, "at tempo %g, %d/%d, quarter %g, flags 0x%X", host().time.tempo,
                      host().time.timeSigNumerator, host().time.timeSigDenominator, host().time.ppqPos,
                      static_cast<unsigned>(host().time.flags));
        instance.sendMidi(notes.next(context.random, 256));
        instance.render(256, where);
    }
    instance.sendMidi(notes.releaseAll());
    instance.render(256, "after the time information changed every block");
}

}  // namespace

void addTransportChecks(std::vector<Check>& checks) {
    checks.insert(checks.end(), {
                                    {"transport.no-time-information", 3, noTimeInformation},
                                    {"transport.changing-every-block", 6, changingTime},
                                });
}

}  // namespace validate
