// Both products as VST 2 effects: the instrument behind the effect record,
// with the identity, the single program and the host's calls of the format.
#pragma once

#include "formats/vst2/ExtendedEffectBase.h"
#include "instrument/Instrument.h"

namespace quorvel {

class SynthPlugin : public ExtendedEffectBase, private ParameterEditing {
public:
    static constexpr VstInt32 kUniqueId = vst2::fourCC('Q', 'v', 'r', 'l');

    // The editor shows its windows through windows; without one there is no editor.
    SynthPlugin(vst2::audioMasterCallback hostCallback, const Product& product, ui::WindowFactory* windows);
    ~SynthPlugin() override;

    // The instance for the plug-in entry, with the platform's windows, or null when memory runs out.
    static EffectBase* create(vst2::audioMasterCallback hostCallback, const Product& product);

    void setSampleRate(float rate) override;
    void processReplacing(float** inputs, float** outputs, VstInt32 sampleFrames) override;
    void setParameter(VstInt32 index, float value) override;
    float getParameter(VstInt32 index) override;
    void setProgram(VstInt32 /*program*/) override {}
    void setProgramName(char* name) override;
    void getProgramName(char* name) override;
    void getParamLabel(VstInt32 index, char* label) override;
    void getParamDisplay(VstInt32 /*index*/, char* /*text*/) override {}
    void getParamName(VstInt32 index, char* text) override;
    VstInt32 getChunk(void** data, bool isPreset) override;
    VstInt32 setChunk(void* data, VstInt32 byteSize, bool isPreset) override;
    bool canBeAutomated(VstInt32 /*index*/) override { return true; }
    VstInt32 processEvents(vst2::VstEvents* events) override;
    bool getEffectName(char* name) override;
    bool getVendorString(char* text) override;
    bool getProductString(char* text) override;
    VstInt32 getVendorVersion() override { return 1000; }
    VstInt32 canDo(char* text) override;

    const EngineBase& getEngine() const { return instrument.engine(); }
    SynthEditor* getPanel() { return instrument.editor(); }

private:
    // The editor's gestures. Hosts hear of them only as automation of each value.
    void beginEdit(int /*index*/) override {}
    void setFromEditor(int index, float value) override { automateParameter(index, value); }
    void endEdit(int /*index*/) override {}

    Instrument instrument;
    char programName[vst2::kVstMaxProgNameLen + 1];
};

}  // namespace quorvel
