// State: chunks and programs taken and given back, and chunks no plug-in wrote.
#include <cmath>
#include <cstring>
#include <string>

#include "Check.h"
#include "GuardedText.h"
#include "Notes.h"
#include "Subject.h"

namespace validate {

using namespace vst2;

namespace {

// Index 0 of effGetChunk/effSetChunk is the whole bank, 1 the current program.
const char* chunkKind(int preset) { return preset ? "program chunk" : "bank chunk"; }

// The returned pointer stays the plug-in's, so the bytes are copied before any further call. The
// size must be positive, with non-null data, and under 2^30 bytes. Every later comparison works on
// these copies.
std::vector<unsigned char> takeChunk(Instance& instance, int preset) {
    void* data = nullptr;
    const VstIntPtr size = instance.dispatch(effGetChunk, preset, 0, &data);
    require(size > 0 && data != nullptr, std::string("no ") + chunkKind(preset) + " given");
    require(size < (VstIntPtr(1) << 30), std::string(chunkKind(preset)) + " of " + std::to_string(size) + " bytes");
    const auto* bytes = static_cast<const unsigned char*>(data);
    return std::vector<unsigned char>(bytes, bytes + size);
}

// A parameter as the host sees it: the value and the text shown for it.
struct Setting {
    float value;
    std::string display;
};

// Reads each parameter's value and display text. A display that GuardedText reports a problem with
// becomes an empty string, which same() never matches on text.
std::vector<Setting> settings(Instance& instance) {
    std::vector<Setting> all;
    for (int i = 0; i < instance.parameterCount(); ++i) {
        GuardedText display(kVstMaxParamStrLen);
        instance.dispatch(effGetParamDisplay, i, 0, display.data());
        all.push_back({instance.getParameter(i), display.problem().empty() ? display.text() : ""});
    }
    return all;
}

// The same value, or, for a value the plug-in rounds to a step of its own
// (a switch, a choice), the same text shown.
bool same(const Setting& a, const Setting& b) {
    // Values are compared by their bytes, so 0.0 and -0.0 differ, while a NaN matches one with the
    // same bit pattern. Text counts only when it is not empty, so two unreadable displays never
    // match.
    return std::memcmp(&a.value, &b.value, sizeof(float)) == 0 || (!a.display.empty() && a.display == b.display);
}

void requireChunks(Instance& instance) {
    if (!instance.hasChunks()) throw CheckSkipped("keeps its state in parameters, not chunks");
}

void scramble(CheckContext& context, Instance& instance) {
    for (int i = 0; i < instance.parameterCount(); ++i) instance.setParameter(i, context.unit());
}

// The settings after the chunk comes back over others.
std::vector<Setting> restore(CheckContext& context, Instance& instance, int preset, std::vector<unsigned char> chunk) {
    // Scrambling first makes the returned settings come from the chunk, not from values that
    // happened to be there already.
    scramble(context, instance);
    instance.dispatch(effSetChunk, preset, static_cast<VstIntPtr>(chunk.size()), chunk.data());
    return settings(instance);
}

// A chunk must hold the state, and bring back the same state whatever came
// before it. It need not bring back each value as set: a plug-in may round a
// value to its own steps or derive one parameter from others.
void chunkRoundTrip(CheckContext& context) {
    Instance instance(context.subject);
    requireChunks(instance);
    // Runs the round trip for the bank chunk, then for the program chunk.
    for (int preset : {0, 1}) {
        scramble(context, instance);
        const std::vector<Setting> first = settings(instance);
        const std::vector<unsigned char> chunk = takeChunk(instance, preset);
        scramble(context, instance);
        const std::vector<Setting> second = settings(instance);
        bool changed = false;
        // The chunk must change only if some setting changed. A plug-in whose scramble left every
        // setting the same, or that has no parameters, may return the same chunk.
        for (std::size_t i = 0; i < first.size(); ++i) changed = changed || !same(first[i], second[i]);
        require(!changed || takeChunk(instance, preset) != chunk,
                std::string("the ") + chunkKind(preset) + " stays the same whatever the parameters are");
        // The same chunk is given back over two different scrambles. Both sets of settings must
        // match, which shows the chunk, not leftovers, set them.
        const std::vector<Setting> once = restore(context, instance, preset, chunk);
        const std::vector<unsigned char> onceChunk = takeChunk(instance, preset);
        const std::vector<Setting> again = restore(context, instance, preset, chunk);
        for (std::size_t i = 0; i < once.size(); ++i)
            require(same(once[i], again[i]),
                    instance.describeParameter(static_cast<int>(i)) + " came back as " + std::to_string(once[i].value) +
                        " (\"" + once[i].display + "\") from the " + chunkKind(preset) + ", then as " +
                        std::to_string(again[i].value) + " (\"" + again[i].display +
                        "\") from the same chunk over other values: the chunk does not hold it");
        // The chunk read after the second restore must equal the one read after the first.
        require(takeChunk(instance, preset) == onceChunk,
                std::string("the ") + chunkKind(preset) + " read after giving the same chunk back twice differs");
    }
}

// A host that saves twice, or compares to see whether a project changed,
// must get the same bytes from an unchanged plug-in.
void chunkReadTwice(CheckContext& context) {
    Instance instance(context.subject);
    requireChunks(instance);
    // Random values, so the chunk holds more than defaults.
    for (int i = 0; i < instance.parameterCount(); ++i) instance.setParameter(i, context.unit());
    for (int preset : {0, 1}) {
        const std::vector<unsigned char> first = takeChunk(instance, preset);
        const std::vector<unsigned char> second = takeChunk(instance, preset);
        if (first == second) continue;
        // Finds the first byte that differs. If one chunk is a prefix of the other, at is the
        // shorter length: 100 and 104 bytes equal for 100 gives byte 100.
        std::size_t at = 0;
        while (at < first.size() && at < second.size() && first[at] == second[at]) ++at;
        throw CheckFailed(std::string("the ") + chunkKind(preset) +
                          " read twice differs: " + std::to_string(first.size()) + " then " +
                          std::to_string(second.size()) + " bytes, first at byte " + std::to_string(at));
    }
}

void programs(CheckContext& context) {
    Instance instance(context.subject);
    instance.start(44100.0, 512);
    // At most 128 programs are tried, each played for two blocks.
    const int count = instance.programCount() < 128 ? instance.programCount() : 128;
    for (int program = 0; program < count; ++program) {
        // The program number goes in the value argument; index stays 0.
        instance.dispatch(effSetProgram, 0, program);
        const VstIntPtr now = instance.dispatch(effGetProgram);
        require(now == program,
                "after choosing program " + std::to_string(program) + " the current one is " + std::to_string(now));
        playNotes(instance, context.random, 2, 512, ("in program " + std::to_string(program)).c_str());
    }
    // With no programs there is nothing to name.
    if (count == 0) return;
    // kVstMaxProgNameLen 'n' characters plus a terminator, the longest name a plug-in must take.
    // GuardedText then judges what is read back.
    char name[kVstMaxProgNameLen + 1];
    std::memset(name, 'n', kVstMaxProgNameLen);
    name[kVstMaxProgNameLen] = '\0';
    instance.dispatch(effSetProgramName, 0, 0, name);
    GuardedText back(kVstMaxProgNameLen);
    instance.dispatch(effGetProgramName, 0, 0, back.data());
    back.judge(context, "program name after naming it with the longest name");
}

// Every parameter must be finite, and then four blocks of notes must render.
void requireSaneAfter(Instance& instance, CheckContext& context, const std::string& what) {
    for (int i = 0; i < instance.parameterCount(); ++i) {
        const float value = instance.getParameter(i);
        require(std::isfinite(value),
                instance.describeParameter(i) + " is " + std::to_string(value) + " after " + what);
    }
    playNotes(instance, context.random, 4, 512, ("after " + what).c_str());
}

void badChunks(CheckContext& context) {
    Instance instance(context.subject);
    requireChunks(instance);
    instance.start(44100.0, 512);
    for (int preset : {0, 1}) {
        const std::vector<unsigned char> good = takeChunk(instance, preset);
        // takeChunk guarantees at least 1 byte, so good.size() - 1 cannot wrap. For a 10-byte
        // chunk the sizes are 0, 1, 2, 3, 5, 9, 11 and 27.
        const std::size_t sizes[] = {
            0, 1, 2, 3, good.size() / 2, good.size() - 1, good.size() + 1, good.size() * 2 + 7};
        for (std::size_t size : sizes) {
            // The extra byte keeps bytes.data() a real pointer even at size 0.
            std::vector<unsigned char> bytes(size + 1);  // an empty chunk still points somewhere
            // Each test chunk starts with the good chunk's bytes as far as they go, then fills the
            // rest with 0xA5.
            for (std::size_t i = 0; i <= size; ++i) bytes[i] = i < good.size() ? good[i] : 0xA5;
            instance.dispatch(effSetChunk, preset, static_cast<VstIntPtr>(size), bytes.data());
            requireSaneAfter(instance, context,
                             std::string("a ") + chunkKind(preset) + " of " + std::to_string(size) + " bytes");
        }
        for (int round = 0; round < context.scaled(3); ++round) {
            std::vector<unsigned char> bytes(static_cast<std::size_t>(context.between(1, 4096)));
            for (unsigned char& byte : bytes) byte = static_cast<unsigned char>(context.between(0, 255));
            // Half the time the random bytes are cut or zero-padded to the good chunk's size.
            if (context.between(0, 1) == 0) bytes.resize(good.size());  // right size, wrong content
            instance.dispatch(effSetChunk, preset, static_cast<VstIntPtr>(bytes.size()), bytes.data());
            requireSaneAfter(instance, context, std::string("a ") + chunkKind(preset) + " of random bytes");
        }
    }
}

void badPrograms(CheckContext& context) {
    Instance instance(context.subject);
    instance.start(44100.0, 512);
    // -1, one past the last program, and 2^30.
    for (VstIntPtr program : {VstIntPtr(-1), VstIntPtr(instance.programCount()), VstIntPtr(1) << 30}) {
        instance.dispatch(effSetProgram, 0, program);
        const VstIntPtr now = instance.dispatch(effGetProgram);
        // The current program must be in range afterwards. With no programs, it need only be
        // non-negative.
        require(
            now >= 0 && (now < instance.programCount() || instance.programCount() == 0),
            "after asking for program " + std::to_string(program) + " the current program is " + std::to_string(now));
        GuardedText name(kVstMaxProgNameLen);
        instance.dispatch(effGetProgramName, 0, 0, name.data());
        name.judge(context, "current program name");
        requireSaneAfter(instance, context, "asking for program " + std::to_string(program));
    }
}

}  // namespace

void addStateChecks(std::vector<Check>& checks) {
    checks.insert(checks.end(), {
                                    {"state.chunk-round-trip", 4, chunkRoundTrip},
                                    {"state.chunk-read-twice", 4, chunkReadTwice},
                                    {"state.programs", 4, programs},
                                    {"state.bad-chunks", 7, badChunks},
                                    {"state.programs-out-of-range", 7, badPrograms},
                                });
}

}  // namespace validate
