// Host side: one plug-in instance, driven only through its AEffect record.
#pragma once

#include <string>
#include <vector>

#include "vst2/Vst2.h"

namespace vst2 {

struct MidiMessage {
    int frame;  // delta frame inside the block it is sent with
    unsigned char status, data1, data2;
    // A whole system-exclusive message (F0 to F7) in place of status and data, when not empty.
    std::vector<unsigned char> sysex{};
};

class HostedPlugin {
public:
    // Calls the entry with the host's callback; record() is null when the entry refuses.
    HostedPlugin(PluginEntryProc entry, audioMasterCallback hostCallback);
    ~HostedPlugin();
    HostedPlugin(const HostedPlugin&) = delete;
    HostedPlugin& operator=(const HostedPlugin&) = delete;

    AEffect* record() const { return effect; }
    VstIntPtr dispatch(VstInt32 opcode, VstInt32 index = 0, VstIntPtr value = 0, void* ptr = nullptr, float opt = 0.0f);
    // The rate and the largest block, then switched on (effMainsChanged 1):
    // ready for processReplacing. Hosts that also start processing say so next.
    void switchOn(double sampleRate, int blockSize);
    // effClose through the record; the instance is gone afterwards.
    VstIntPtr close();
    // Lets go of a record that must not be called, such as one with a wrong magic.
    void abandon() { effect = nullptr; }
    void sendMidi(const std::vector<MidiMessage>& messages);
    // sendMidi in two steps, so the sending alone can be watched.
    void prepareMidi(const std::vector<MidiMessage>& messages);
    void sendPreparedMidi() { dispatch(effProcessEvents, 0, 0, eventList.data()); }
    // Renders frames into two output buffers through processReplacing.
    void render(float* left, float* right, int frames);
    // processReplacing with the host's own buffers, one per input and output.
    void process(float** inputs, float** outputs, int frames);
    float getParameter(VstInt32 index) const { return effect->getParameter(effect, index); }
    void setParameter(VstInt32 index, float value) { effect->setParameter(effect, index, value); }
    // A text answer of opcode, such as a parameter name, read into a generous buffer.
    std::string text(VstInt32 opcode, VstInt32 index = 0);

private:
    AEffect* effect;
    // Kept until the next list: hosts own the events.
    std::vector<VstMidiEvent> midiEvents;
    std::vector<VstMidiSysexEvent> sysexEvents;
    std::vector<std::vector<unsigned char>> sysexDumps;
    std::vector<char> eventList;
};

}  // namespace vst2
