// The effect object behind the AEffect record: owns the record, turns the
// record's plain entry points into virtual operations and gives each a default.
#pragma once

#include "vst2/Vst2.h"

namespace quorvel {

class EditorBase;

using vst2::VstInt32;
using vst2::VstIntPtr;

// dispatchEntry deletes the object on effClose, so every effect must be created with new. The host
// reaches the object only through effectRecord, so the object must stay at one address while the
// host holds the record.
class EffectBase {
public:
    EffectBase(vst2::audioMasterCallback hostCallback, VstInt32 numPrograms, VstInt32 numParams);
    virtual ~EffectBase();
    EffectBase(const EffectBase&) = delete;
    EffectBase& operator=(const EffectBase&) = delete;

    // Virtual, so a subclass can take more opcodes and pass the rest down, as ExtendedEffectBase
    // does.
    virtual VstIntPtr dispatcher(VstInt32 opcode, VstInt32 index, VstIntPtr value, void* ptr, float opt);

    virtual void open() {}
    virtual void close() {}
    virtual void mainsOff() {}
    virtual void mainsOn() {}
    // The defaults only cache the value, which getSampleRate and the sample-to-text helpers read.
    virtual void setSampleRate(float rate) { sampleRate = rate; }
    virtual void setBlockSize(VstInt32 frames) { blockSize = frames; }
    // processReplacing is the one operation every effect must supply; the record sets the
    // replacing flag by default.
    virtual void processReplacing(float** inputs, float** outputs, VstInt32 sampleFrames) = 0;
    // The default leaves the outputs untouched; the double-replacing flag is off unless set.
    virtual void processDoubleReplacing(double** /*inputs*/, double** /*outputs*/, VstInt32 /*sampleFrames*/) {}
    virtual void setParameter(VstInt32 /*index*/, float /*value*/) {}
    virtual float getParameter(VstInt32 /*index*/) { return 0.0f; }
    virtual void automateParameter(VstInt32 index, float value);
    virtual VstInt32 getProgram() { return curProgram; }
    virtual void setProgram(VstInt32 program) { curProgram = program; }
    virtual void setProgramName(char* /*name*/) {}
    // These defaults write an empty string, so the buffer must not be null; dispatcher refuses
    // null buffers from the host.
    virtual void getProgramName(char* name) { name[0] = '\0'; }
    virtual void getParamLabel(VstInt32 /*index*/, char* label) { label[0] = '\0'; }
    virtual void getParamDisplay(VstInt32 /*index*/, char* text) { text[0] = '\0'; }
    virtual void getParamName(VstInt32 /*index*/, char* text) { text[0] = '\0'; }
    // Returning 0 bytes means there is no chunk.
    virtual VstInt32 getChunk(void** /*data*/, bool /*isPreset*/) { return 0; }
    virtual VstInt32 setChunk(void* /*data*/, VstInt32 /*byteSize*/, bool /*isPreset*/) { return 0; }
    virtual void setUniqueId(VstInt32 id) { effectRecord.uniqueID = id; }
    virtual void setNumInputs(VstInt32 inputs) { effectRecord.numInputs = inputs; }
    virtual void setNumOutputs(VstInt32 outputs) { effectRecord.numOutputs = outputs; }
    virtual void setFlagCanReplacing(bool on) { setFlag(vst2::effFlagsCanReplacing, on); }
    virtual void setFlagCanDoubleReplacing(bool on) { setFlag(vst2::effFlagsCanDoubleReplacing, on); }
    virtual void setFlagProgramChunks(bool on) { setFlag(vst2::effFlagsProgramChunks, on); }
    virtual void setInitialDelay(VstInt32 delay) { effectRecord.initialDelay = delay; }
    // Returns null until a subclass assigns the editor.
    virtual EditorBase* getEditor() { return editor; }
    virtual vst2::AEffect* getEffectRecord() { return &effectRecord; }
    virtual float getSampleRate() { return sampleRate; }
    virtual VstInt32 getBlockSize() { return blockSize; }
    virtual VstInt32 hostVersion();
    virtual VstInt32 hostCurrentId();
    virtual void hostIdle();
    virtual void decibelsToText(float gain, char* text, int maxLen);
    virtual void samplesToHertzText(float samples, char* text, int maxLen);
    virtual void samplesToMillisecondsText(float samples, char* text, int maxLen);
    virtual void floatToText(float value, char* text, int maxLen);
    virtual void intToText(VstInt32 value, char* text, int maxLen);
    // The accumulating process call does nothing by default.
    virtual void process(float** /*inputs*/, float** /*outputs*/, VstInt32 /*sampleFrames*/) {}
    virtual float getMeterLevel() { return 0.0f; }
    virtual void setFlagHasVu(bool on) { setFlag(vst2::effFlagsHasVu, on); }
    virtual void setFlagHasClip(bool on) { setFlag(vst2::effFlagsHasClip, on); }
    virtual void setFlagCanMono(bool on) { setFlag(vst2::effFlagsCanMono, on); }
    virtual void setRealQualities(VstInt32 qualities) { effectRecord.realQualities = qualities; }
    virtual void setOffQualities(VstInt32 qualities) { effectRecord.offQualities = qualities; }
    virtual bool hostInputConnected(VstInt32 index);
    virtual bool hostOutputConnected(VstInt32 index);

protected:
    void setFlag(VstInt32 bit, bool on);
    // One call to the host, or the fixed answer when there is no callback.
    VstIntPtr callHost(VstInt32 opcode, VstInt32 index, VstIntPtr value, void* ptr, float opt, VstIntPtr withoutHost);
    // effEditGetRect: the editor's size, in a record that lives as long as the effect.
    bool editorRect(vst2::ERect** rect);

    vst2::audioMasterCallback hostCallback;
    // Owned by this object and deleted in the destructor; subclasses assign it.
    EditorBase* editor = nullptr;
    // Storage whose address effEditGetRect hands to the host.
    vst2::ERect editorSize{};
    // Defaults used until the host sets a sample rate or block size.
    float sampleRate = 44100.0f;
    VstInt32 blockSize = 1024;
    // Upper bound for effSetProgram.
    VstInt32 numPrograms;
    VstInt32 numParams;
    VstInt32 curProgram = 0;
    // The host holds a pointer to this member, so its lifetime is the object's.
    vst2::AEffect effectRecord;
};

}  // namespace quorvel
