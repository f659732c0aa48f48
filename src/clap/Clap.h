// Our own declarations of the CLAP 1.2 records, ids and constants, written
// from the binary interface's documented layouts: only what an instrument and
// its hosts use. Shared by the plug-ins and by the hosts in tools/ and tests/.
#pragma once

#include <cstddef>
#include <cstdint>

#if defined(_WIN32)
// Every function pointer below must use the calling convention the other side uses; on 32-bit
// Windows __cdecl pins it, and elsewhere CLAP_CALL expands to nothing.
#define CLAP_CALL __cdecl
#define CLAP_EXPORT extern "C" __declspec(dllexport)
#else
#define CLAP_CALL
// C linkage keeps the entry symbol's plain name for the host to look up, and default visibility
// keeps it exported when a build hides symbols by default.
#define CLAP_EXPORT extern "C" __attribute__((visibility("default")))
#endif

namespace clap {

using Id = std::uint32_t;
// All bits set, the value an id takes when it names nothing.
constexpr Id kInvalidId = UINT32_MAX;
// Sizes of the fixed char arrays in the info records; a name written into one must fit with its
// terminating zero.
constexpr std::size_t kNameSize = 256;
constexpr std::size_t kPathSize = 1024;

struct Version {
    std::uint32_t major, minor, revision;
};
// The version this side writes into the records it fills in.
constexpr Version kVersion{1, 2, 10};
// Only the major number decides: 1.0 or any later 1.x is accepted, while 0.x and 2.x are refused.
constexpr bool compatible(const Version& version) { return version.major == 1; }

struct Host;
struct Plugin;
struct Process;

// The one table a plug-in library exports. A host checks clapVersion with compatible and calls
// init with the library's path before getFactory, and deinit after its last use.
struct PluginEntry {
    Version clapVersion;
    bool(CLAP_CALL* init)(const char* pluginPath);
    void(CLAP_CALL* deinit)();
    const void*(CLAP_CALL* getFactory)(const char* factoryId);
};

constexpr char kPluginFactoryId[] = "clap.plugin-factory";

// The strings point into storage the plug-in owns; features is an array of strings ended by a null
// pointer.
struct PluginDescriptor {
    Version clapVersion;
    const char* id;
    const char* name;
    const char* vendor;
    const char* url;
    const char* manualUrl;
    const char* supportUrl;
    const char* version;
    const char* description;
    const char* const* features;
};

// createPlugin takes a descriptor's id, and the host it is given is the table the new instance
// calls back through.
struct PluginFactory {
    std::uint32_t(CLAP_CALL* getPluginCount)(const PluginFactory* factory);
    const PluginDescriptor*(CLAP_CALL* getPluginDescriptor)(const PluginFactory* factory, std::uint32_t index);
    const Plugin*(CLAP_CALL* createPlugin)(const PluginFactory* factory, const Host* host, const char* pluginId);
};

// hostData is the host's own pointer for its callbacks; getExtension returns one of the host
// tables below for an extension id, or null.
struct Host {
    Version clapVersion;
    void* hostData;
    const char* name;
    const char* vendor;
    const char* url;
    const char* version;
    const void*(CLAP_CALL* getExtension)(const Host* host, const char* extensionId);
    void(CLAP_CALL* requestRestart)(const Host* host);
    void(CLAP_CALL* requestProcess)(const Host* host);
    void(CLAP_CALL* requestCallback)(const Host* host);
};

using ProcessStatus = std::int32_t;
// What process returns for a block: kProcessError reports a failure, and the other values tell the
// host whether further blocks are needed.
enum : ProcessStatus {
    kProcessError = 0,
    kProcessContinue = 1,
    kProcessContinueIfNotQuiet = 2,
    kProcessTail = 3,
    kProcessSleep = 4,
};

// An instance runs init, then activate with the sample rate and the range of block sizes, then
// startProcessing and one process call per block, and the reverse steps on the way out; destroy
// frees it. pluginData is the plug-in's own pointer.
struct Plugin {
    const PluginDescriptor* desc;
    void* pluginData;
    bool(CLAP_CALL* init)(const Plugin* plugin);
    void(CLAP_CALL* destroy)(const Plugin* plugin);
    bool(CLAP_CALL* activate)(const Plugin* plugin, double sampleRate, std::uint32_t minFrames,
                              std::uint32_t maxFrames);
    void(CLAP_CALL* deactivate)(const Plugin* plugin);
    bool(CLAP_CALL* startProcessing)(const Plugin* plugin);
    void(CLAP_CALL* stopProcessing)(const Plugin* plugin);
    void(CLAP_CALL* reset)(const Plugin* plugin);
    ProcessStatus(CLAP_CALL* process)(const Plugin* plugin, const Process* process);
    const void*(CLAP_CALL* getExtension)(const Plugin* plugin, const char* id);
    void(CLAP_CALL* onMainThread)(const Plugin* plugin);
};

// Events.

struct EventHeader {
    std::uint32_t size;  // of the whole event on this target
    std::uint32_t time;  // frame within the block
    // The types listed below apply only to events in kCoreEventSpace.
    std::uint16_t spaceId;
    std::uint16_t type;
    // A mask of kEventIsLive and kEventDontRecord.
    std::uint32_t flags;
};
constexpr std::uint16_t kCoreEventSpace = 0;
enum : std::uint32_t { kEventIsLive = 1, kEventDontRecord = 2 };
enum : std::uint16_t {
    // Values of EventHeader::type in the core space, each naming the record its header begins:
    // EventNote for the four note types, EventParamValue for kEventParamValue, and so on.
    kEventNoteOn = 0,
    kEventNoteOff = 1,
    kEventNoteChoke = 2,
    kEventNoteEnd = 3,
    kEventNoteExpression = 4,
    kEventParamValue = 5,
    kEventParamMod = 6,
    kEventParamGestureBegin = 7,
    kEventParamGestureEnd = 8,
    kEventTransport = 9,
    kEventMidi = 10,
    kEventMidiSysex = 11,
    kEventMidi2 = 12,
};

// Begins with its header, so a pointer to the header can be cast back to this record once type has
// been checked.
struct EventNote {
    EventHeader header;
    std::int32_t noteId;
    std::int16_t portIndex;
    std::int16_t channel;
    std::int16_t key;
    double velocity;
};

struct EventParamValue {
    EventHeader header;
    Id paramId;
    // The opaque pointer ParamInfo gave for this parameter, passed back with each value.
    void* cookie;
    std::int32_t noteId;
    std::int16_t portIndex;
    std::int16_t channel;
    std::int16_t key;
    double value;
};

struct EventParamGesture {
    EventHeader header;
    Id paramId;
};

using BeatTime = std::int64_t;
using SecTime = std::int64_t;
// Fixed point with 31 fractional bits: 1.5 beats is 1.5 × 2147483648 = 3221225472 as a BeatTime,
// and dividing by the factor converts back.
constexpr double kTimeFactor = 2147483648.0;  // beats and seconds in fixed point
// Bits of EventTransport::flags; a field carries meaning only when its bit is set, tempo with
// kTransportHasTempo for instance.
enum : std::uint32_t {
    kTransportHasTempo = 1,
    kTransportHasBeatsTimeline = 2,
    kTransportHasSecondsTimeline = 4,
    kTransportHasTimeSignature = 8,
    kTransportIsPlaying = 16,
    kTransportIsRecording = 32,
    kTransportIsLoopActive = 64,
    kTransportIsWithinPreRoll = 128,
};

struct EventTransport {
    EventHeader header;
    // The transport bits above, apart from header.flags.
    std::uint32_t flags;
    BeatTime songPosBeats;
    SecTime songPosSeconds;
    double tempo;
    double tempoInc;
    BeatTime loopStartBeats;
    BeatTime loopEndBeats;
    SecTime loopStartSeconds;
    SecTime loopEndSeconds;
    BeatTime barStart;
    std::int32_t barNumber;
    std::uint16_t tsigNum;
    std::uint16_t tsigDenom;
};

struct EventMidi {
    EventHeader header;
    std::uint16_t portIndex;
    // One short MIDI message: the status byte, then up to two data bytes.
    std::uint8_t data[3];
};

struct EventMidiSysex {
    EventHeader header;
    std::uint16_t portIndex;
    const std::uint8_t* buffer;  // valid until the call it came with returns
    std::uint32_t size;
};

// An event list the host hands to process or flush: get takes an index below size, and ctx belongs
// to the list's own functions.
struct InputEvents {
    void* ctx;
    std::uint32_t(CLAP_CALL* size)(const InputEvents* list);
    const EventHeader*(CLAP_CALL* get)(const InputEvents* list, std::uint32_t index);
};

struct OutputEvents {
    void* ctx;
    // Returns whether the list accepted the event.
    bool(CLAP_CALL* tryPush)(const OutputEvents* list, const EventHeader* event);
};

// One port's channels: data32 or data64 holds one pointer per channel, and bit i of constantMask
// marks channel i as holding a single value for the whole block.
struct AudioBuffer {
    float** data32;
    double** data64;
    std::uint32_t channelCount;
    std::uint32_t latency;
    std::uint64_t constantMask;
};

// Everything one block gets: framesCount frames in each buffer, with event times counted in frames
// within the block.
struct Process {
    std::int64_t steadyTime;
    std::uint32_t framesCount;
    const EventTransport* transport;
    const AudioBuffer* audioInputs;
    AudioBuffer* audioOutputs;
    std::uint32_t audioInputsCount;
    std::uint32_t audioOutputsCount;
    const InputEvents* inEvents;
    const OutputEvents* outEvents;
};

// Extensions: the id strings and the tables of each side.

constexpr char kExtAudioPorts[] = "clap.audio-ports";
constexpr char kExtNotePorts[] = "clap.note-ports";
constexpr char kExtParams[] = "clap.params";
constexpr char kExtState[] = "clap.state";
constexpr char kExtGui[] = "clap.gui";
constexpr char kExtTimerSupport[] = "clap.timer-support";
constexpr char kExtPosixFdSupport[] = "clap.posix-fd-support";
constexpr char kExtLatency[] = "clap.latency";
constexpr char kExtTail[] = "clap.tail";
constexpr char kExtRender[] = "clap.render";
constexpr char kExtThreadCheck[] = "clap.thread-check";
constexpr char kExtLog[] = "clap.log";
constexpr char kExtVoiceInfo[] = "clap.voice-info";

constexpr char kPortMono[] = "mono";
constexpr char kPortStereo[] = "stereo";
// Bits of AudioPortInfo::flags: the port a simple host should use, and support for 64-bit samples.
enum : std::uint32_t { kAudioPortIsMain = 1, kAudioPortSupports64Bits = 2 };

// portType names the layout, kPortMono, kPortStereo or another type; inPlacePair is kInvalidId
// when the port has no partner.
struct AudioPortInfo {
    Id id;
    char name[kNameSize];
    std::uint32_t flags;
    std::uint32_t channelCount;
    const char* portType;
    Id inPlacePair;
};

struct PluginAudioPorts {
    std::uint32_t(CLAP_CALL* count)(const Plugin* plugin, bool isInput);
    bool(CLAP_CALL* get)(const Plugin* plugin, std::uint32_t index, bool isInput, AudioPortInfo* info);
};

// Dialect bits: supportedDialects combines them, and preferredDialect holds one of them.
enum : std::uint32_t { kNoteDialectClap = 1, kNoteDialectMidi = 2, kNoteDialectMidiMpe = 4, kNoteDialectMidi2 = 8 };

struct NotePortInfo {
    Id id;
    std::uint32_t supportedDialects;
    std::uint32_t preferredDialect;
    char name[kNameSize];
};

struct PluginNotePorts {
    std::uint32_t(CLAP_CALL* count)(const Plugin* plugin, bool isInput);
    bool(CLAP_CALL* get)(const Plugin* plugin, std::uint32_t index, bool isInput, NotePortInfo* info);
};

// Bits of ParamInfo::flags; the gaps are bits this header leaves out.
enum : std::uint32_t {
    kParamIsStepped = 1u << 0,
    kParamIsPeriodic = 1u << 1,
    kParamIsHidden = 1u << 2,
    kParamIsReadonly = 1u << 3,
    kParamIsBypass = 1u << 4,
    kParamIsAutomatable = 1u << 5,
    kParamIsModulatable = 1u << 10,
    kParamRequiresProcess = 1u << 15,
    kParamIsEnum = 1u << 16,
};

// minValue, maxValue and defaultValue bound and start the double the parameter takes; name and
// module are fixed-size char arrays.
struct ParamInfo {
    Id id;
    std::uint32_t flags;
    void* cookie;
    char name[kNameSize];
    char module[kPathSize];
    double minValue;
    double maxValue;
    double defaultValue;
};

// getValue and the text conversions take a parameter's id, not its index into getInfo; flush
// passes parameter events to the plug-in outside process.
struct PluginParams {
    std::uint32_t(CLAP_CALL* count)(const Plugin* plugin);
    bool(CLAP_CALL* getInfo)(const Plugin* plugin, std::uint32_t paramIndex, ParamInfo* info);
    bool(CLAP_CALL* getValue)(const Plugin* plugin, Id paramId, double* value);
    bool(CLAP_CALL* valueToText)(const Plugin* plugin, Id paramId, double value, char* buffer, std::uint32_t capacity);
    bool(CLAP_CALL* textToValue)(const Plugin* plugin, Id paramId, const char* text, double* value);
    void(CLAP_CALL* flush)(const Plugin* plugin, const InputEvents* in, const OutputEvents* out);
};

// Flags for HostParams::rescan, saying what about the parameters has changed.
enum : std::uint32_t { kParamRescanValues = 1, kParamRescanText = 2, kParamRescanInfo = 4, kParamRescanAll = 8 };

struct HostParams {
    void(CLAP_CALL* rescan)(const Host* host, std::uint32_t flags);
    void(CLAP_CALL* clear)(const Host* host, Id paramId, std::uint32_t flags);
    void(CLAP_CALL* requestFlush)(const Host* host);
};

struct InputStream {
    void* ctx;
    // read returns the number of bytes read, 0 at the end of the stream and a negative number on
    // error.
    std::int64_t(CLAP_CALL* read)(const InputStream* stream, void* buffer, std::uint64_t size);
};

struct OutputStream {
    void* ctx;
    // write returns the number of bytes taken, which may be fewer than size, or a negative number
    // on error.
    std::int64_t(CLAP_CALL* write)(const OutputStream* stream, const void* buffer, std::uint64_t size);
};

struct PluginState {
    // save writes and load reads the whole state through the stream, and each returns whether it
    // succeeded.
    bool(CLAP_CALL* save)(const Plugin* plugin, const OutputStream* stream);
    bool(CLAP_CALL* load)(const Plugin* plugin, const InputStream* stream);
};

struct HostState {
    void(CLAP_CALL* markDirty)(const Host* host);
};

constexpr char kWindowApiWin32[] = "win32";
constexpr char kWindowApiX11[] = "x11";

// api says which member of the union holds the window: x11 is a window number, and the others are
// pointers or handles.
struct Window {
    const char* api;
    union {
        void* cocoa;
        void* uikit;
        unsigned long x11;
        void* win32;
        void* ptr;
    };
};

struct GuiResizeHints {
    bool canResizeHorizontally;
    bool canResizeVertically;
    bool preserveAspectRatio;
    std::uint32_t aspectRatioWidth;
    std::uint32_t aspectRatioHeight;
};

struct PluginGui {
    bool(CLAP_CALL* isApiSupported)(const Plugin* plugin, const char* api, bool isFloating);
    bool(CLAP_CALL* getPreferredApi)(const Plugin* plugin, const char** api, bool* isFloating);
    bool(CLAP_CALL* create)(const Plugin* plugin, const char* api, bool isFloating);
    void(CLAP_CALL* destroy)(const Plugin* plugin);
    bool(CLAP_CALL* setScale)(const Plugin* plugin, double scale);
    bool(CLAP_CALL* getSize)(const Plugin* plugin, std::uint32_t* width, std::uint32_t* height);
    bool(CLAP_CALL* canResize)(const Plugin* plugin);
    bool(CLAP_CALL* getResizeHints)(const Plugin* plugin, GuiResizeHints* hints);
    bool(CLAP_CALL* adjustSize)(const Plugin* plugin, std::uint32_t* width, std::uint32_t* height);
    bool(CLAP_CALL* setSize)(const Plugin* plugin, std::uint32_t width, std::uint32_t height);
    bool(CLAP_CALL* setParent)(const Plugin* plugin, const Window* window);
    bool(CLAP_CALL* setTransient)(const Plugin* plugin, const Window* window);
    void(CLAP_CALL* suggestTitle)(const Plugin* plugin, const char* title);
    bool(CLAP_CALL* show)(const Plugin* plugin);
    bool(CLAP_CALL* hide)(const Plugin* plugin);
};

struct HostGui {
    void(CLAP_CALL* resizeHintsChanged)(const Host* host);
    bool(CLAP_CALL* requestResize)(const Host* host, std::uint32_t width, std::uint32_t height);
    bool(CLAP_CALL* requestShow)(const Host* host);
    bool(CLAP_CALL* requestHide)(const Host* host);
    void(CLAP_CALL* closed)(const Host* host, bool wasDestroyed);
};

struct PluginTimerSupport {
    void(CLAP_CALL* onTimer)(const Plugin* plugin, Id timerId);
};

struct HostTimerSupport {
    // registerTimer writes the new timer's id into timerId, and onTimer later receives that id.
    bool(CLAP_CALL* registerTimer)(const Host* host, std::uint32_t periodMs, Id* timerId);
    bool(CLAP_CALL* unregisterTimer)(const Host* host, Id timerId);
};

enum : std::uint32_t { kPosixFdRead = 1, kPosixFdWrite = 2, kPosixFdError = 4 };

struct PluginPosixFdSupport {
    void(CLAP_CALL* onFd)(const Plugin* plugin, int fd, std::uint32_t flags);
};

struct HostPosixFdSupport {
    bool(CLAP_CALL* registerFd)(const Host* host, int fd, std::uint32_t flags);
    bool(CLAP_CALL* modifyFd)(const Host* host, int fd, std::uint32_t flags);
    bool(CLAP_CALL* unregisterFd)(const Host* host, int fd);
};

struct PluginLatency {
    std::uint32_t(CLAP_CALL* get)(const Plugin* plugin);
};

struct PluginTail {
    std::uint32_t(CLAP_CALL* get)(const Plugin* plugin);
};

using RenderMode = std::int32_t;
// Offline lets the plug-in run slower than real time, as a render to a file can.
enum : RenderMode { kRenderRealtime = 0, kRenderOffline = 1 };

struct PluginRender {
    bool(CLAP_CALL* hasHardRealtimeRequirement)(const Plugin* plugin);
    bool(CLAP_CALL* set)(const Plugin* plugin, RenderMode mode);
};

struct HostThreadCheck {
    bool(CLAP_CALL* isMainThread)(const Host* host);
    bool(CLAP_CALL* isAudioThread)(const Host* host);
};

using LogSeverity = std::int32_t;
enum : LogSeverity {
    kLogDebug = 0,
    kLogInfo = 1,
    kLogWarning = 2,
    kLogError = 3,
    kLogFatal = 4,
    kLogHostMisbehaving = 5,
    kLogPluginMisbehaving = 6,
};

struct HostLog {
    void(CLAP_CALL* log)(const Host* host, LogSeverity severity, const char* message);
};

// A bit of VoiceInfo::flags.
enum : std::uint64_t { kVoiceInfoSupportsOverlappingNotes = 1 };

struct VoiceInfo {
    std::uint32_t voiceCount;
    std::uint32_t voiceCapacity;
    std::uint64_t flags;
};

struct PluginVoiceInfo {
    bool(CLAP_CALL* get)(const Plugin* plugin, VoiceInfo* info);
};

// The layouts every target must have: x86_64 and 64-bit Windows, 32-bit
// Windows, and 32-bit Linux, where 8-byte scalars align to 4.
namespace layout {
// pick takes a record's expected size for this target: the first column on any 64-bit target,
// otherwise the third when 8-byte scalars align to 4 and the second when they do not.
constexpr bool k64 = sizeof(void*) == 8;
#if defined(_WIN32)
constexpr bool kDoubleAlign4 = false;
#else
// Outside Windows, a 32-bit target is assumed to align 8-byte scalars to 4.
constexpr bool kDoubleAlign4 = !k64;
#endif
constexpr std::size_t pick(std::size_t x64, std::size_t w32, std::size_t l32) {
    return k64 ? x64 : (kDoubleAlign4 ? l32 : w32);
}
}  // namespace layout

// Each check fails the build when a record's layout differs from the one the other side of the
// interface expects.
static_assert(sizeof(Version) == 12);
static_assert(sizeof(PluginEntry) == layout::pick(40, 24, 24));
static_assert(sizeof(PluginDescriptor) == layout::pick(88, 48, 48));
static_assert(sizeof(PluginFactory) == layout::pick(24, 12, 12));
static_assert(sizeof(Host) == layout::pick(88, 48, 48));
static_assert(sizeof(Plugin) == layout::pick(96, 48, 48));
static_assert(sizeof(EventHeader) == 16);
// The header and the fields before velocity take 26 bytes: velocity then moves to 32 where doubles
// align to 8 and to 28 where they align to 4, giving sizes 40 and 36.
static_assert(sizeof(EventNote) == layout::pick(40, 40, 36));
static_assert(offsetof(EventNote, velocity) == layout::pick(32, 32, 28));
// On 64-bit the cookie pointer aligns to 24, and the fields before value end at 42, so value sits
// at 48 and the size is 56; with 4-byte pointers they end at 34, so value sits at 40, or at 36
// where doubles align to 4.
static_assert(sizeof(EventParamValue) == layout::pick(56, 48, 44));
static_assert(offsetof(EventParamValue, value) == layout::pick(48, 40, 36));
static_assert(sizeof(EventParamGesture) == 20);
// The header and flags take 20 bytes: songPosBeats goes to 24 where 64-bit integers align to 8 and
// to 20 where they align to 4, and nine 8-byte fields, barNumber and tsigNum then place tsigDenom
// at 102 or 98.
static_assert(sizeof(EventTransport) == layout::pick(104, 104, 100));
static_assert(offsetof(EventTransport, songPosBeats) == layout::pick(24, 24, 20));
static_assert(offsetof(EventTransport, tsigDenom) == layout::pick(102, 102, 98));
static_assert(sizeof(EventMidi) == 24);
static_assert(sizeof(EventMidiSysex) == layout::pick(40, 28, 28));
static_assert(offsetof(EventMidiSysex, size) == layout::pick(32, 24, 24));
static_assert(sizeof(InputEvents) == layout::pick(24, 12, 12));
static_assert(sizeof(OutputEvents) == layout::pick(16, 8, 8));
static_assert(sizeof(AudioBuffer) == layout::pick(32, 24, 24));
static_assert(offsetof(AudioBuffer, constantMask) == layout::pick(24, 16, 16));
// With 8-byte pointers, seven pointers and two counts after 12 bytes of time and frame count land
// outEvents at 56 in 64 bytes; with 4-byte pointers no padding is needed, putting it at 36 in 40
// bytes.
static_assert(sizeof(Process) == layout::pick(64, 40, 40));
static_assert(offsetof(Process, outEvents) == layout::pick(56, 36, 36));
// id, name, flags and channelCount take 268 bytes: the portType pointer goes to 272 on 64-bit, and
// the size is padded from 284 to 288; with 4-byte pointers the record ends at 276.
static_assert(sizeof(AudioPortInfo) == layout::pick(288, 276, 276));
static_assert(sizeof(NotePortInfo) == 268);
// id, flags, cookie, name and module end at 1296 with an 8-byte cookie and at 1292 with a 4-byte
// one, where 32-bit Windows pads to 1296 to align the double.
static_assert(sizeof(ParamInfo) == layout::pick(1320, 1320, 1316));
static_assert(offsetof(ParamInfo, minValue) == layout::pick(1296, 1296, 1292));
static_assert(sizeof(PluginParams) == layout::pick(48, 24, 24));
static_assert(sizeof(HostParams) == layout::pick(24, 12, 12));
static_assert(sizeof(InputStream) == layout::pick(16, 8, 8));
static_assert(sizeof(Window) == layout::pick(16, 8, 8));
static_assert(sizeof(GuiResizeHints) == 12);
static_assert(sizeof(PluginGui) == layout::pick(120, 60, 60));
static_assert(sizeof(HostGui) == layout::pick(40, 20, 20));
static_assert(sizeof(HostPosixFdSupport) == layout::pick(24, 12, 12));
static_assert(sizeof(VoiceInfo) == 16);
// The records use bool as one byte, and C++ leaves that size to the implementation.
static_assert(sizeof(bool) == 1);

}  // namespace clap
