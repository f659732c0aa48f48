// The instrument as a CLAP plug-in: the life cycle, timed events, parameters,
// state and the embedded editor of the format turned into the instrument's calls.
#pragma once

#include <cstdint>

#include "clap/Clap.h"
#include "formats/clap/EditQueue.h"
#include "instrument/Instrument.h"

namespace quorvel::clapformat {

class ClapPlugin final : private ParameterEditing {
public:
    // Null when memory runs out. Calls nothing of the host's: that begins with init.
    static const clap::Plugin* create(const Product& product, const clap::PluginDescriptor* descriptor,
                                      const clap::Host* host, void* module);
    static ClapPlugin& of(const clap::Plugin* plugin) { return *static_cast<ClapPlugin*>(plugin->pluginData); }
    ~ClapPlugin();

    // The life cycle. Each call out of its state is refused (or ignored), and the host told through its log.
    bool init();
    bool activate(double sampleRate, std::uint32_t minFrames, std::uint32_t maxFrames);
    void deactivate();
    bool startProcessing();
    void stopProcessing();
    void reset();
    // Events at their frames (the block split at each parameter change), then
    // the frames; allocates, locks and calls the system for none of it.
    clap::ProcessStatus process(const clap::Process& process);
    bool active() const { return isActive; }

    const Product& product() const { return instrument.product(); }
    std::uint32_t parameterCount() const { return static_cast<std::uint32_t>(product().parameters.count()); }
    bool parameterInfo(std::uint32_t index, clap::ParamInfo& info) const;
    bool parameterValue(clap::Id id, double& value) const;
    bool valueToText(clap::Id id, double value, char* buffer, std::uint32_t capacity) const;
    bool textToValue(clap::Id id, const char* text, double& value) const;
    // Parameter events without audio; the editor's gestures go out.
    void flush(const clap::InputEvents* in, const clap::OutputEvents* out);

    // The same bytes as the VST 2 chunk. Short transfers are continued; a
    // failed stream or bytes of another length change nothing.
    bool save(const clap::OutputStream& stream);
    bool load(const clap::InputStream& stream);

    // The editor, embedded in the host's window (X11 or Win32), 320 x 260.
    static const char* windowApi();
    bool guiCreate(const char* api, bool floating);
    void guiDestroy();
    bool guiSetParent(const clap::Window& window);
    bool guiShow();
    bool guiHide();
    // The host's timer and the X connection's descriptor both run the editor's idle.
    void guiIdle();
    std::uint32_t voiceCount() const { return static_cast<std::uint32_t>(product().polyphony); }

    const clap::Plugin* record() const { return &plugin; }

private:
    ClapPlugin(const Product& product, const clap::PluginDescriptor* descriptor, const clap::Host* host, void* module);

    template <typename Table>
    const Table* hostExtension(const char* id) const;
    void log(clap::LogSeverity severity, const char* message) const;
    // Once per instance: a call the host made on the wrong thread, as its thread check tells.
    void checkThread(bool mainThread, const char* call);

    const ParameterRow* row(clap::Id id) const;
    void setFromHost(clap::Id id, double value);
    void deliverNotes(const clap::InputEvents& in, std::uint32_t from, std::uint32_t to, int frame);
    void note(const clap::EventHeader& event, int frame);
    void sendEdits(const clap::OutputEvents* out);
    void openEditor();
    void closeEditor();

    void beginEdit(int index) override;
    void setFromEditor(int index, float value) override;
    void endEdit(int index) override;

    clap::Plugin plugin;
    const clap::Host* host;
    Instrument instrument;
    EditQueue edits;
    bool initialised = false;
    bool isActive = false;
    bool processing = false;
    bool threadWarned = false;

    const clap::HostLog* hostLog = nullptr;
    const clap::HostThreadCheck* threadCheck = nullptr;
    const clap::HostParams* hostParams = nullptr;
    const clap::HostTimerSupport* timers = nullptr;
    const clap::HostPosixFdSupport* descriptors = nullptr;

    bool guiCreated = false;
    bool guiShown = false;
    void* parentWindow = nullptr;
    clap::Id timerId = clap::kInvalidId;
    int watchedDescriptor = -1;
};

}  // namespace quorvel::clapformat
