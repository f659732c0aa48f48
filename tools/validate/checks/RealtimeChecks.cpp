// The audio thread must never wait: not for the memory allocator, and, the
// strictest check, not for a lock, a file, a socket or a sleep.
#include <string>

#include "AllocationWatch.h"
#include "BlockingWatch.h"
#include "Check.h"
#include "Notes.h"
#include "Subject.h"

namespace validate {

namespace {

// Notes and parameter changes, as a song with automation plays.
void playAndAutomate(CheckContext& context, Instance& instance, NotePlayer& notes, int blocks) {
    // Every block, each parameter has a one-in-eight chance (between(0,7) == 0) of getting a new
    // random value. Then the block's notes are sent and 512 frames are rendered.
    for (int block = 0; block < blocks; ++block) {
        for (int i = 0; i < instance.parameterCount(); ++i)
            if (context.between(0, 7) == 0) instance.setParameter(i, context.unit());
        instance.sendMidi(notes.next(context.random, 512));
        instance.render(512);
    }
}

// Skips, with the reason given, when allocations::prepare cannot watch the module. Watching begins
// after start, so allocations made while starting do not count. The final block that releases held
// notes makes blocks + 1 rendered blocks, the count the failure message reports.
void noAllocation(CheckContext& context) {
    std::string why;
    if (!allocations::prepare(context.subject.module(), why)) throw CheckSkipped(why);
    Instance instance(context.subject);
    instance.start(44100.0, 512);
    instance.watchAllocations();
    // About one change every 300 frames, so roughly one or two note events reach each 512-frame
    // block.
    NotePlayer notes(300);
    const int blocks = context.scaled(20);
    playAndAutomate(context, instance, notes, blocks);
    instance.sendMidi(notes.releaseAll());
    instance.render(512);
    require(instance.allocationsInRender() == 0 && instance.allocationsInEvents() == 0,
            std::to_string(instance.allocationsInRender()) + " allocations in processReplacing and " +
                std::to_string(instance.allocationsInEvents()) + " in effProcessEvents over " +
                std::to_string(blocks + 1) + " blocks");
}

// A signal is fed before watching begins. The first take's result is dropped, and only the second
// take, made after the automated blocks, is judged. Held notes are not released here, so the
// message counts exactly blocks.
void noBlockingCalls(CheckContext& context) {
    std::string why;
    if (!blocking::prepare(context.subject.module(), why)) throw CheckSkipped(why);
    Instance instance(context.subject);
    instance.start(44100.0, 512);
    instance.feedSignal();
    instance.watchBlockingCalls();
    blocking::take();
    NotePlayer notes(300);
    const int blocks = context.scaled(20);
    playAndAutomate(context, instance, notes, blocks);
    const std::string seen = blocking::take();
    require(seen.empty(), "called " + seen + " inside processReplacing and effProcessEvents over " +
                              std::to_string(blocks) + " blocks");
}

}  // namespace

void addRealtimeChecks(std::vector<Check>& checks) {
    checks.insert(checks.end(), {
                                    {"realtime.no-allocation-while-rendering", 9, noAllocation},
                                    {"realtime.no-waiting-while-rendering", 10, noBlockingCalls},
                                });
}

}  // namespace validate
