// Loading, the record's identity, and every text the plug-in writes for the host.
#include <cstring>
#include <stdexcept>
#include <string>

#include "Check.h"
#include "ExportedNames.h"
#include "FloatingPointMode.h"
#include "GuardedText.h"
#include "Subject.h"

namespace validate {

using namespace vst2;

namespace {

void load(CheckContext& context) {
    // The subject is loaded before any instance is made, so a load failure surfaces in this check.
    context.subject.load();
    Instance instance(context.subject);
    instance.close();
    // Every later check makes an instance and reports a mode left changed;
    // a failure here would end the run.
    floatmode::take();
}

void record(CheckContext& context) {
    Instance instance(context.subject);
    const AEffect& effect = *instance.record();
    // A host calls these three functions through the record itself, so each must be present.
    require(effect.dispatcher != nullptr && effect.setParameter != nullptr && effect.getParameter != nullptr,
            "the record lacks a dispatcher or parameter functions");
    // Both the pointer and the flag are required: a plug-in with processReplacing but without
    // effFlagsCanReplacing fails as well.
    require(effect.processReplacing != nullptr && (effect.flags & effFlagsCanReplacing) != 0,
            "no processReplacing, or the flag that promises it is not set");
    // Negative counts fail, as do counts above 10000 parameters or 100000 programs.
    require(effect.numParams >= 0 && effect.numParams <= 10000,
            "parameter count out of reason: " + std::to_string(effect.numParams));
    require(effect.numPrograms >= 0 && effect.numPrograms <= 100000,
            "program count out of reason: " + std::to_string(effect.numPrograms));
    // 0 fails, since hosts tell plug-ins apart by this identifier.
    require(effect.uniqueID != 0, "the unique identifier is 0, so hosts cannot tell it from others");
    require(effect.initialDelay >= 0, "negative initial delay");
}

// Asks for one text through a guarded buffer; the name says which in a failure.
void guardedAnswer(CheckContext& context, Instance& instance, VstInt32 opcode, VstInt32 index, int limit,
                   const std::string& what) {
    // The buffer is sized to the opcode's limit, and judge reports what the plug-in wrote into it,
    // named by what.
    GuardedText buffer(limit);
    instance.dispatch(opcode, index, 0, buffer.data());
    buffer.judge(context, what);
}

void identityStrings(CheckContext& context) {
    Instance instance(context.subject);
    guardedAnswer(context, instance, effGetEffectName, 0, kVstMaxEffectNameLen, "effect name");
    guardedAnswer(context, instance, effGetVendorString, 0, kVstMaxVendorStrLen, "vendor");
    guardedAnswer(context, instance, effGetProductString, 0, kVstMaxProductStrLen, "product");
}

void parameterStrings(CheckContext& context) {
    Instance instance(context.subject);
    for (int i = 0; i < instance.parameterCount(); ++i) {
        guardedAnswer(context, instance, effGetParamName, i, kVstMaxParamStrLen,
                      "name of parameter " + std::to_string(i));
        // describeParameter names the parameter in the label and display messages. The display
        // message also carries the value that getParameter returned.
        const std::string where = "of " + instance.describeParameter(i);
        guardedAnswer(context, instance, effGetParamLabel, i, kVstMaxParamStrLen, "label " + where);
        guardedAnswer(context, instance, effGetParamDisplay, i, kVstMaxParamStrLen,
                      "display " + where + " at " + std::to_string(instance.getParameter(i)));
    }
}

void programStrings(CheckContext& context) {
    Instance instance(context.subject);
    // The current program's name is asked once even when programCount is 0.
    guardedAnswer(context, instance, effGetProgramName, 0, kVstMaxProgNameLen, "current program name");
    for (int i = 0; i < instance.programCount(); ++i)
        guardedAnswer(context, instance, effGetProgramNameIndexed, i, kVstMaxProgNameLen,
                      "name of program " + std::to_string(i));
}

void unknownCanDo(CheckContext& context) {
    Instance instance(context.subject);
    const std::string longText(300, 'q');
    // The questions are an empty one, two invented names (the second close to a real capability)
    // and 300 letters. Each is copied into a writable string, because dispatch gets a plain
    // pointer that some plug-ins write through.
    for (const char* question : {"", "quorvelNoSuchCapability", "receiveVstMidiEventButNotQuite", longText.c_str()}) {
        std::string copy(question);  // a plug-in may not write to it, but some do
        const VstIntPtr answer = instance.dispatch(effCanDo, 0, 0, &copy[0]);
        // An answer outside -1, 0 and 1 fails, and then 1 fails as claiming the unknown. Messages
        // quote at most the first 40 characters of the question.
        require(answer >= -1 && answer <= 1, "effCanDo answered " + std::to_string(answer) + " to \"" +
                                                 std::string(question).substr(0, 40) + "\", not -1, 0 or 1");
        require(answer != 1, "claims to do the unknown \"" + std::string(question).substr(0, 40) + "\"");
    }
}

void consistentFlags(CheckContext& context) {
    Instance instance(context.subject);
    const VstIntPtr category = instance.dispatch(effGetPlugCategory);
    if (instance.isSynth()) {
        // An instrument may report the synth category or unknown; any other category fails.
        require(category == kPlugCategSynth || category == kPlugCategUnknown,
                "flagged as an instrument but its category is " + std::to_string(category));
        // A writable array, because effCanDo takes a non-const pointer. An answer other than 1
        // only warns.
        char canDo[] = "receiveVstMidiEvent";
        if (instance.dispatch(effCanDo, 0, 0, canDo) != 1)
            context.warn("an instrument that does not say it takes MIDI");
    } else {
        // A plug-in not flagged as an instrument fails only on the synth category.
        require(category != kPlugCategSynth, "category says instrument but the instrument flag is not set");
    }
    if (instance.hasChunks()) {
        // With chunks flagged, effGetChunk must fill in the pointer and return a positive size.
        void* chunk = nullptr;
        const VstIntPtr size = instance.dispatch(effGetChunk, 0, 0, &chunk);
        require(size > 0 && chunk != nullptr, "flagged as keeping state in chunks but gives no chunk");
    }
    const VstIntPtr version = instance.dispatch(effGetVstVersion);
    // 0 is taken as no answer and is not warned of; any other answer below 2000 warns.
    if (version != 0 && version < 2000) context.warn("answers version " + std::to_string(version) + " of the standard");
}

// A host needs the entry alone; any other name a library exports may bind
// to the host's or another plug-in's code of the same name.
void exports(CheckContext& context) {
    std::vector<std::string> names;
    try {
        // A runtime_error while reading the export names skips the check with its message.
        names = exportedNames(context.subject.file(), context.subject.module());
    } catch (const std::runtime_error& error) {
        throw CheckSkipped(error.what());
    }
    std::vector<std::string> others;
    for (const std::string& name : names)
        if (name != "VSTPluginMain" && name != "main") others.push_back(name);
    if (others.empty()) return;
    std::string some;
    // At most three names are quoted: with five others, the warning says 5 names and lists the
    // first three, separated by commas.
    for (std::size_t i = 0; i < others.size() && i < 3; ++i) some += (i ? ", " : "") + others[i];
    context.warn("exports " + std::to_string(others.size()) + " names besides its entry, such as " + some +
                 ": they may bind to the host's or another plug-in's code of the same name");
}

}  // namespace

void addIdentityChecks(std::vector<Check>& checks) {
    checks.insert(checks.end(), {
                                    {"identity.load", 1, load},
                                    {"identity.record", 1, record},
                                    {"strings.identity", 1, identityStrings},
                                    {"strings.parameters", 1, parameterStrings},
                                    {"strings.programs", 1, programStrings},
                                    {"identity.unknown-can-do", 1, unknownCanDo},
                                    {"identity.flags", 1, consistentFlags},
                                    {"identity.exports", 1, exports},
                                });
}

}  // namespace validate
