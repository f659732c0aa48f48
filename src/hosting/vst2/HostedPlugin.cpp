/*
 * Wraps one VST2 plug-in instance behind its AEffect record. Construction calls the entry, later
 * calls go through the dispatcher, processReplacing and the parameter functions, and close or the
 * destructor ends the instance. MIDI is built by prepareMidi into event arrays this object keeps,
 * then sent with effProcessEvents.
 */
#include "hosting/vst2/HostedPlugin.h"

#include <cstring>

namespace vst2 {

HostedPlugin::HostedPlugin(PluginEntryProc entry, audioMasterCallback hostCallback)
    : effect(entry != nullptr ? entry(hostCallback) : nullptr) {}

HostedPlugin::~HostedPlugin() {
    // A record that was already closed or abandoned is null, so effClose is sent at most once.
    if (effect != nullptr) close();
}

VstIntPtr HostedPlugin::dispatch(VstInt32 opcode, VstInt32 index, VstIntPtr value, void* ptr, float opt) {
    // Calls straight through the record, which must not be null.
    return effect->dispatcher(effect, opcode, index, value, ptr, opt);
}

void HostedPlugin::switchOn(double sampleRate, int blockSize) {
    dispatch(effSetSampleRate, 0, 0, nullptr, static_cast<float>(sampleRate));
    dispatch(effSetBlockSize, 0, blockSize);
    dispatch(effMainsChanged, 0, 1);
}

VstIntPtr HostedPlugin::close() {
    const VstIntPtr answer = dispatch(effClose);
    effect = nullptr;
    return answer;
}

void HostedPlugin::sendMidi(const std::vector<MidiMessage>& messages) {
    prepareMidi(messages);
    sendPreparedMidi();
}

void HostedPlugin::prepareMidi(const std::vector<MidiMessage>& messages) {
    // Records only for the kind each message is: a song may send millions of notes in one block.
    std::size_t sysexCount = 0;
    for (const MidiMessage& message : messages) sysexCount += message.sysex.empty() ? 0 : 1;
    // Each array is sized once, before any pointer into it is taken, so the addresses put into the
    // list stay where they are until the next prepareMidi.
    midiEvents.assign(messages.size() - sysexCount, VstMidiEvent{});
    sysexEvents.assign(sysexCount, VstMidiSysexEvent{});
    sysexDumps.resize(sysexCount);
    // VstEvents ends in a two-entry array; the host allocates as many entries as it sends.
    eventList.assign(sizeof(VstEvents) + messages.size() * sizeof(VstEvent*), 0);
    auto* list = reinterpret_cast<VstEvents*>(eventList.data());
    list->numEvents = static_cast<VstInt32>(messages.size());
    VstEvent** slots = list->events;
    std::size_t midiAt = 0, sysexAt = 0;
    // The slots keep the messages' order across both kinds. For a note, a sysex and a note, the
    // slots are midiEvents[0], sysexEvents[0] and midiEvents[1].
    for (std::size_t i = 0; i < messages.size(); ++i) {
        const MidiMessage& message = messages[i];
        if (!message.sysex.empty()) {
            // The dump points at this copy rather than at the caller's message, so the messages
            // may be dropped once prepared.
            sysexDumps[sysexAt] = message.sysex;
            VstMidiSysexEvent& event = sysexEvents[sysexAt];
            event.type = kVstSysExType;
            event.byteSize = sizeof event;
            event.deltaFrames = message.frame;
            event.dumpBytes = static_cast<VstInt32>(message.sysex.size());
            event.sysexDump = reinterpret_cast<char*>(sysexDumps[sysexAt].data());
            slots[i] = reinterpret_cast<VstEvent*>(&event);
            ++sysexAt;
            continue;
        }
        VstMidiEvent& event = midiEvents[midiAt++];
        event.type = kVstMidiType;
        event.byteSize = sizeof event;
        event.deltaFrames = message.frame;
        event.midiData[0] = static_cast<char>(message.status);
        event.midiData[1] = static_cast<char>(message.data1);
        event.midiData[2] = static_cast<char>(message.data2);
        slots[i] = reinterpret_cast<VstEvent*>(&event);
    }
}

void HostedPlugin::render(float* left, float* right, int frames) {
    float* outputs[2] = {left, right};
    float* inputs[2] = {nullptr, nullptr};
    process(inputs, outputs, frames);
}

void HostedPlugin::process(float** inputs, float** outputs, int frames) {
    effect->processReplacing(effect, inputs, outputs, frames);
}

std::string HostedPlugin::text(VstInt32 opcode, VstInt32 index) {
    char buffer[256] = {};
    dispatch(opcode, index, 0, buffer);
    // Forced to zero so the result ends inside the buffer even when the plug-in wrote no end mark
    // in it.
    buffer[sizeof buffer - 1] = '\0';
    return buffer;
}

}  // namespace vst2
