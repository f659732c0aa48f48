/*
 * Adapts the instrument to the calls a CLAP host makes: lifecycle, audio blocks, parameters, saved
 * state and the embedded editor. init must come first: it reads and checks the host's extension
 * tables, and every later call tests only the table pointers it kept. activate needs init and sets
 * the sample rate, startProcessing needs activate, and process does nothing until then. process
 * cuts each block at parameter changes and renders the stretches between them, handing notes to
 * the instrument grouped by time. Editor edits wait in a queue that sendEdits empties into the
 * host's output events, from either process or flush.
 */
#include "formats/clap/ClapPlugin.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <new>

#include "formats/clap/ClapTables.h"
#include "instrument/MidiMessage.h"
#include "params/ParameterText.h"

namespace quorvel::clapformat {

namespace {

// Maps a panel column to the module label hosts show. A column outside the switch gets an empty
// string.
const char* moduleName(PanelColumn column) {
    switch (column) {
    case PanelColumn::Oscillator:
        return "Oscillator";
    case PanelColumn::Filter:
        return "Filter";
    case PanelColumn::Amplifier:
        return "Amplifier";
    }
    return "";
}

// Truncates text to capacity - 1 characters and always terminates it, so capacity must be at least
// 1.
void copyText(char* target, std::size_t capacity, const char* text) {
    std::strncpy(target, text, capacity - 1);
    target[capacity - 1] = '\0';
}

}  // namespace

// The plug-in record carries this pointer so each host call can find its instance. The module
// handle becomes the instrument's native window factory.
ClapPlugin::ClapPlugin(const Product& product, const clap::PluginDescriptor* descriptor, const clap::Host* host,
                       void* module)
    : plugin(pluginRecord(descriptor, this)), host(host), instrument(product, ui::nativeWindowFactory(module), *this) {}

// Closing the editor here also drops any host timer or descriptor watch that it registered.
ClapPlugin::~ClapPlugin() { closeEditor(); }

// The host works with the returned record, not with the object. An allocation failure becomes a
// null plug-in instead of an exception crossing into the host.
const clap::Plugin* ClapPlugin::create(const Product& product, const clap::PluginDescriptor* descriptor,
                                       const clap::Host* host, void* module) {
    if (host == nullptr) return nullptr;
    try {
        return (new ClapPlugin(product, descriptor, host, module))->record();
    } catch (const std::bad_alloc&) {
        return nullptr;
    }
}

// Returns null when the host offers no getExtension at all; otherwise the host's answer, cast to
// the table type asked for.
template <typename Table>
const Table* ClapPlugin::hostExtension(const char* id) const {
    return host->getExtension != nullptr ? static_cast<const Table*>(host->getExtension(host, id)) : nullptr;
}

// A repeated init succeeds without reading the host's tables again.
bool ClapPlugin::init() {
    if (initialised) return true;
    hostLog = hostExtension<clap::HostLog>(clap::kExtLog);
    threadCheck = hostExtension<clap::HostThreadCheck>(clap::kExtThreadCheck);
    hostParams = hostExtension<clap::HostParams>(clap::kExtParams);
    timers = hostExtension<clap::HostTimerSupport>(clap::kExtTimerSupport);
#if !defined(_WIN32)
    descriptors = hostExtension<clap::HostPosixFdSupport>(clap::kExtPosixFdSupport);
#endif
    // A table with a missing function counts as no table.
    if (hostLog != nullptr && hostLog->log == nullptr) hostLog = nullptr;
    if (threadCheck != nullptr && (threadCheck->isMainThread == nullptr || threadCheck->isAudioThread == nullptr))
        threadCheck = nullptr;
    if (hostParams != nullptr && (hostParams->rescan == nullptr || hostParams->requestFlush == nullptr))
        hostParams = nullptr;
    if (timers != nullptr && (timers->registerTimer == nullptr || timers->unregisterTimer == nullptr)) timers = nullptr;
    if (descriptors != nullptr && (descriptors->registerFd == nullptr || descriptors->unregisterFd == nullptr))
        descriptors = nullptr;
    initialised = true;
    // This check runs only after threadCheck has been read, so it can test this call too.
    checkThread(true, "init");
    return true;
}

void ClapPlugin::log(clap::LogSeverity severity, const char* message) const {
    if (hostLog != nullptr) hostLog->log(host, severity, message);
}

// Warns at most once per instance, and only if the host can say which thread is current. A long
// message is cut at 160 characters.
void ClapPlugin::checkThread(bool mainThread, const char* call) {
    if (threadCheck == nullptr || threadWarned) return;
    const bool right = mainThread ? threadCheck->isMainThread(host) : threadCheck->isAudioThread(host);
    if (right) return;
    threadWarned = true;
    char message[160];
    std::snprintf(message, sizeof message, "%s: %s was called off the %s thread", product().name, call,
                  mainThread ? "main" : "audio");
    log(clap::kLogHostMisbehaving, message);
}

bool ClapPlugin::activate(double sampleRate, std::uint32_t minFrames, std::uint32_t maxFrames) {
    checkThread(true, "activate");
    // Refuses when init has not run, when the plug-in is already active, when the frame bounds are
    // reversed, or when the maximum is zero.
    if (!initialised || isActive || minFrames > maxFrames || maxFrames == 0) return false;
    // A NaN rate fails the <= test, so this check turns away NaN as well as rates above 1e9. The
    // instrument can still refuse any other rate.
    if (!(sampleRate <= 1e9) || !instrument.setSampleRate(static_cast<float>(sampleRate))) {
        char message[160];
        std::snprintf(message, sizeof message, "%s: cannot run at a sample rate of %g Hz", product().name, sampleRate);
        log(clap::kLogError, message);
        return false;
    }
    isActive = true;
    return true;
}

// Processing is cleared too, so process reports an error until the host starts processing again.
void ClapPlugin::deactivate() {
    checkThread(true, "deactivate");
    if (processing) log(clap::kLogHostMisbehaving, "deactivate was called while processing");
    isActive = false;
    processing = false;
}

bool ClapPlugin::startProcessing() {
    if (!isActive) return false;
    processing = true;
    return true;
}

void ClapPlugin::stopProcessing() { processing = false; }

// Voices release as they do for an all-notes-off; the values stay.
void ClapPlugin::reset() {
    if (!isActive) return;
    instrument.beginEvents();
    const std::uint8_t allNotesOff[3] = {midi::kControlChange, midi::kAllNotesOff, 0};
    instrument.midiMessage(allNotesOff, 0);
}

// A parameter's id is its row index; an id past the table's end has no row.
const ParameterRow* ClapPlugin::row(clap::Id id) const {
    const ParameterTable& table = product().parameters;
    return id < static_cast<clap::Id>(table.count()) ? &table[static_cast<int>(id)] : nullptr;
}

// Stepped parameters take the whole part, as the format defines; the store
// clamps and ignores values that are not finite.
void ClapPlugin::setFromHost(clap::Id id, double value) {
    const ParameterRow* parameter = row(id);
    if (parameter == nullptr) return;
    // A row with toggle text counts as stepped. Example: 2.9 becomes 2, while NaN or infinity
    // passes through unchanged.
    if (parameter->place.toggleText != nullptr && std::isfinite(value)) value = std::trunc(value);
    instrument.setParameter(parameter->index, static_cast<float>(value));
}

// Note events for the one note port (or any port) and short MIDI messages on it.
void ClapPlugin::note(const clap::EventHeader& event, int frame) {
    std::uint8_t message[3] = {0, 0, 0};
    if (event.type == clap::kEventMidi) {
        // The size is checked before the header is read as the larger event.
        if (event.size < sizeof(clap::EventMidi)) return;
        const auto& midiEvent = reinterpret_cast<const clap::EventMidi&>(event);
        if (midiEvent.portIndex != 0) return;
        std::memcpy(message, midiEvent.data, sizeof message);
        // A status byte whose message length is zero is dropped. Only the first three bytes are
        // copied.
        if (midi::messageLength(message[0]) == 0) return;
        instrument.midiMessage(message, frame);
        return;
    }
    if (event.size < sizeof(clap::EventNote)) return;
    const auto& noteEvent = reinterpret_cast<const clap::EventNote&>(event);
    if (noteEvent.portIndex != 0 && noteEvent.portIndex != -1) return;
    // A negative channel, which means any channel, maps to 0. Otherwise only the low four bits are
    // kept, so channel 17 sends on channel 1.
    const std::uint8_t channel = static_cast<std::uint8_t>(noteEvent.channel >= 0 ? noteEvent.channel & 0x0F : 0);
    if (noteEvent.key < 0 || noteEvent.key > 127) {
        // A note-off or choke for every key releases every voice; a note-on needs its key.
        if (event.type == clap::kEventNoteOn) return;
        message[0] = static_cast<std::uint8_t>(midi::kControlChange | channel);
        message[1] = midi::kAllNotesOff;
        instrument.midiMessage(message, frame);
        return;
    }
    message[1] = static_cast<std::uint8_t>(noteEvent.key);
    if (event.type == clap::kEventNoteOn) {
        // Velocity 0 is a real note here, the quietest one MIDI can carry.
        const double velocity = std::clamp(std::isnan(noteEvent.velocity) ? 0.0 : noteEvent.velocity, 0.0, 1.0);
        message[0] = static_cast<std::uint8_t>(midi::kNoteOn | channel);
        // Example: velocity 0.5 gives lround(63.5) = 64. Velocity 0, or NaN, gives 0 and is raised
        // to 1.
        message[2] = static_cast<std::uint8_t>(std::max(1L, std::lround(velocity * 127.0)));
    } else {
        // A choke becomes a plain note-off with velocity byte 0.
        message[0] = static_cast<std::uint8_t>(midi::kNoteOff | channel);
    }
    instrument.midiMessage(message, frame);
}

// Sends the note and MIDI events in [from, to) at one frame. Parameter events in the range are
// skipped, because process has already applied them.
void ClapPlugin::deliverNotes(const clap::InputEvents& in, std::uint32_t from, std::uint32_t to, int frame) {
    for (std::uint32_t i = from; i < to; ++i) {
        const clap::EventHeader* event = in.get(&in, i);
        if (event == nullptr || event->spaceId != clap::kCoreEventSpace) continue;
        switch (event->type) {
        case clap::kEventNoteOn:
        case clap::kEventNoteOff:
        case clap::kEventNoteChoke:
        case clap::kEventMidi:
            note(*event, frame);
            break;
        default:
            break;
        }
    }
}

clap::ProcessStatus ClapPlugin::process(const clap::Process& block) {
    if (!processing) return clap::kProcessError;
    // Audio is written only when the first port has at least two channels and both channel
    // pointers are set.
    const bool outputs = block.audioOutputsCount >= 1 && block.audioOutputs != nullptr &&
                         block.audioOutputs[0].channelCount >= 2 && block.audioOutputs[0].data32 != nullptr &&
                         block.audioOutputs[0].data32[0] != nullptr && block.audioOutputs[0].data32[1] != nullptr;
    float* left = outputs ? block.audioOutputs[0].data32[0] : nullptr;
    float* right = outputs ? block.audioOutputs[0].data32[1] : nullptr;
    // render takes an int frame count, so the block is capped at INT32_MAX.
    const std::uint32_t frames = std::min<std::uint32_t>(block.framesCount, INT32_MAX);
    const std::uint32_t lastFrame = frames > 0 ? frames - 1 : 0;
    auto renderUpTo = [&](std::uint32_t from, std::uint32_t to) {
        if (outputs && to > from) instrument.render(left + from, right + from, static_cast<int>(to - from));
    };

    // Events are taken in time order, each kept inside the block and never
    // before the one before it. Notes wait until their time is passed, so a
    // parameter change at the same time reaches them first.
    instrument.beginEvents();
    const clap::InputEvents* in = block.inEvents;
    const std::uint32_t count = in != nullptr && in->size != nullptr && in->get != nullptr ? in->size(in) : 0;
    std::uint32_t segmentStart = 0;
    std::uint32_t groupTime = 0;
    std::uint32_t groupStart = 0;
    for (std::uint32_t i = 0; i < count; ++i) {
        const clap::EventHeader* event = in->get(in, i);
        if (event == nullptr || event->spaceId != clap::kCoreEventSpace) continue;
        // Clamping keeps event times in order and inside the block. Example: with 256 frames,
        // times 10, 5, 300 become 10, 10, 255. groupTime never exceeds lastFrame, so the clamp's
        // bounds stay ordered.
        const std::uint32_t time = std::clamp(event->time, groupTime, lastFrame);
        // The notes of the finished group go out at their offset within the current segment,
        // because each render starts at segmentStart.
        if (time != groupTime) {
            deliverNotes(*in, groupStart, i, static_cast<int>(groupTime - segmentStart));
            groupStart = i;
            groupTime = time;
        }
        // Only parameter values cut the block. The audio up to the change is rendered with the old
        // values, the new value is set, and a fresh batch starts. Example: a note at 64 queued
        // before a change at 64 still waits in its group. It is sent after the change, at frame 0
        // of the segment that starts at 64, so it hears the new value.
        if (event->type != clap::kEventParamValue || event->size < sizeof(clap::EventParamValue)) continue;
        renderUpTo(segmentStart, time);
        segmentStart = time;
        const auto& change = reinterpret_cast<const clap::EventParamValue&>(*event);
        setFromHost(change.paramId, change.value);
        instrument.beginEvents();
    }
    // The last group still waits at this point and goes out before the tail is rendered.
    if (count > 0) deliverNotes(*in, groupStart, count, static_cast<int>(groupTime - segmentStart));
    renderUpTo(segmentStart, frames);
    // Edits go out even when there are no outputs. In that case the events are taken and the error
    // comes after.
    sendEdits(block.outEvents);
    if (!outputs) return clap::kProcessError;
    // No channel is marked constant, since the voices wrote every frame.
    block.audioOutputs[0].constantMask = 0;
    return clap::kProcessContinue;
}

// Only parameter values are applied; notes have no block to sound in here. Queued editor edits
// then go out.
void ClapPlugin::flush(const clap::InputEvents* in, const clap::OutputEvents* out) {
    if (processing) log(clap::kLogHostMisbehaving, "params.flush was called while processing");
    const std::uint32_t count = in != nullptr && in->size != nullptr && in->get != nullptr ? in->size(in) : 0;
    for (std::uint32_t i = 0; i < count; ++i) {
        const clap::EventHeader* event = in->get(in, i);
        if (event == nullptr || event->spaceId != clap::kCoreEventSpace || event->type != clap::kEventParamValue ||
            event->size < sizeof(clap::EventParamValue))
            continue;
        const auto& change = reinterpret_cast<const clap::EventParamValue&>(*event);
        setFromHost(change.paramId, change.value);
    }
    sendEdits(out);
}

// The editor's gestures, in order, at the block's first frame. What the host
// cannot take is lost to its automation only: the store has the value.
void ClapPlugin::sendEdits(const clap::OutputEvents* out) {
    const bool canSend = out != nullptr && out->tryPush != nullptr;
    // The queue is emptied even when out cannot take events. Edits drained that way are dropped,
    // not kept for later.
    edits.drain([&](const Edit& edit) {
        if (!canSend) return;
        if (edit.kind == Edit::Value) {
            clap::EventParamValue event{};
            // Time 0 places the event at the first frame of the block.
            event.header = {sizeof event, 0, clap::kCoreEventSpace, clap::kEventParamValue, clap::kEventIsLive};
            event.paramId = static_cast<clap::Id>(edit.index);
            event.noteId = -1;
            // -1 marks the event as applying to every port, channel and key.
            event.portIndex = event.channel = event.key = -1;
            event.value = edit.value;
            out->tryPush(out, &event.header);
        } else {
            clap::EventParamGesture event{};
            const std::uint16_t type =
                edit.kind == Edit::Begin ? clap::kEventParamGestureBegin : clap::kEventParamGestureEnd;
            event.header = {sizeof event, 0, clap::kCoreEventSpace, type, clap::kEventIsLive};
            event.paramId = static_cast<clap::Id>(edit.index);
            out->tryPush(out, &event.header);
        }
    });
}

// Every parameter reports the normalised range 0 to 1. Rows with toggle text are marked stepped.
bool ClapPlugin::parameterInfo(std::uint32_t index, clap::ParamInfo& info) const {
    const ParameterRow* parameter = row(index);
    if (parameter == nullptr) return false;
    info = clap::ParamInfo{};
    info.id = index;
    info.flags = clap::kParamIsAutomatable | (parameter->place.toggleText != nullptr ? clap::kParamIsStepped : 0u);
    info.cookie = nullptr;
    // The name every format gives it, so a setting by name means the same everywhere.
    copyText(info.name, sizeof info.name, parameter->name);
    copyText(info.module, sizeof info.module, moduleName(parameter->place.column));
    info.minValue = 0.0;
    info.maxValue = 1.0;
    info.defaultValue = parameter->defaultValue;
    return true;
}

bool ClapPlugin::parameterValue(clap::Id id, double& value) const {
    const ParameterRow* parameter = row(id);
    if (parameter == nullptr) return false;
    value = instrument.parameter(parameter->index);
    return true;
}

bool ClapPlugin::valueToText(clap::Id id, double value, char* buffer, std::uint32_t capacity) const {
    const ParameterRow* parameter = row(id);
    // A null buffer or a capacity of zero is refused before any text is written.
    if (parameter == nullptr || buffer == nullptr || capacity == 0) return false;
    quorvel::valueText(*parameter, static_cast<float>(value), buffer, capacity);
    return true;
}

bool ClapPlugin::textToValue(clap::Id id, const char* text, double& value) const {
    const ParameterRow* parameter = row(id);
    float parsed = 0.0f;
    // On a failed parse, value is left as it was.
    if (parameter == nullptr || !parseValueText(*parameter, text, parsed)) return false;
    value = parsed;
    return true;
}

// A copy, so a value set meanwhile cannot change the bytes on their way out.
bool ClapPlugin::save(const clap::OutputStream& stream) {
    checkThread(true, "state.save");
    if (stream.write == nullptr) return false;
    float values[param::kMaxCount];
    const int count = product().parameters.count();
    for (int i = 0; i < count; ++i) values[i] = instrument.parameter(i);
    const auto* bytes = reinterpret_cast<const unsigned char*>(values);
    const std::uint64_t size = sizeof(float) * static_cast<std::uint64_t>(count);
    for (std::uint64_t done = 0; done < size;) {
        const std::int64_t written = stream.write(&stream, bytes + done, size - done);
        // Nothing taken is no progress: a stream that never takes more has failed.
        if (written <= 0 || static_cast<std::uint64_t>(written) > size - done) return false;
        done += static_cast<std::uint64_t>(written);
    }
    return true;
}

// One byte more than a state holds is read, so a longer stream is refused unread to its end.
bool ClapPlugin::load(const clap::InputStream& stream) {
    checkThread(true, "state.load");
    if (stream.read == nullptr) return false;
    unsigned char bytes[param::kMaxCount * sizeof(float) + 1];
    const std::uint64_t wanted = static_cast<std::uint64_t>(instrument.stateSize()) + 1;
    std::uint64_t done = 0;
    while (done < wanted) {
        const std::int64_t got = stream.read(&stream, bytes + done, wanted - done);
        if (got < 0 || static_cast<std::uint64_t>(got) > wanted - done) return false;
        // Zero bytes read means the stream has ended; what was read so far is handed on.
        if (got == 0) break;
        done += static_cast<std::uint64_t>(got);
    }
    // A refused state leaves every value as it was.
    if (!instrument.setState(bytes, static_cast<std::int64_t>(done))) {
        log(clap::kLogError, "the state is not one of this plug-in's: nothing was changed");
        return false;
    }
    // The host is told that values changed, so it reads them again.
    if (hostParams != nullptr) hostParams->rescan(host, clap::kParamRescanValues);
    return true;
}

// The editor's edits: the value into the store at once, the gesture to the
// host with the next block, or a flush it is asked for.
void ClapPlugin::beginEdit(int index) { edits.push({Edit::Begin, index, 0.0f}); }

void ClapPlugin::setFromEditor(int index, float value) {
    instrument.setParameter(index, value);
    // The value queued is the one read back from the store after setting it, so the host gets what
    // the store holds.
    edits.push({Edit::Value, index, instrument.parameter(index)});
    // The flush request lets the host collect the edit when no block is running.
    if (hostParams != nullptr) hostParams->requestFlush(host);
}

void ClapPlugin::endEdit(int index) {
    edits.push({Edit::End, index, 0.0f});
    if (hostParams != nullptr) hostParams->requestFlush(host);
}

}  // namespace quorvel::clapformat
