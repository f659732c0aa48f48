/*
 * Gives the tests a CLAP host and a driver for one plug-in. A library wrapper opens the product's
 * .clap, and TestHost answers the plug-in's host callbacks by writing logs, rescans, flush
 * requests, timers and descriptors into its own public fields. EventList and OutputList put
 * vectors behind the CLAP event callbacks, and small builders make note, parameter and MIDI events
 * for them. ClapInstance owns one plug-in from creation to destruction and tracks whether it is
 * active and processing, so teardown calls only what is needed. Every callback finds its C++
 * object through a ctx or hostData pointer, so those objects must stay at their address while the
 * plug-in may call back.
 */
#include "clap/ClapTestHost.h"

#include <algorithm>
#include <cstring>
#include <stdexcept>

#include "support/RecordingHost.h"

namespace claphost {

// Opens the product's .clap from the directory of the test executable.
ClapLibrary::ClapLibrary(const std::string& product)
    : hosting::ClapLibrary(vst2::besideExecutable(product + ".clap"), "") {}

namespace {

// A no-op that serves as the host's three request callbacks and as the state extension's only
// callback.
void CLAP_CALL nothing(const clap::Host*) {}

// Stores a copy of each message; the severity is dropped.
void CLAP_CALL log(const clap::Host* host, clap::LogSeverity, const char* message) {
    static_cast<TestHost*>(host->hostData)->logs.emplace_back(message);
}
const clap::HostLog kLog{log};

// The main-thread answer comes from the host's onMainThread flag. The audio-thread answer is
// always true, so the plug-in's audio-thread checks pass on any thread.
bool CLAP_CALL isMainThread(const clap::Host* host) { return static_cast<TestHost*>(host->hostData)->onMainThread; }
bool CLAP_CALL isAudioThread(const clap::Host*) { return true; }
const clap::HostThreadCheck kThreadCheck{isMainThread, isAudioThread};

// Only rescans that include the values flag are counted; other flags are ignored.
void CLAP_CALL rescan(const clap::Host* host, std::uint32_t flags) {
    if ((flags & clap::kParamRescanValues) != 0) ++static_cast<TestHost*>(host->hostData)->valueRescans;
}
void CLAP_CALL clear(const clap::Host*, clap::Id, std::uint32_t) {}
void CLAP_CALL requestFlush(const clap::Host* host) { ++static_cast<TestHost*>(host->hostData)->flushRequests; }
const clap::HostParams kParams{rescan, clear, requestFlush};

const clap::HostState kState{nothing};

}  // namespace

// The record keeps this object as its hostData, so every static callback reaches it. Each callback
// pointer is either a named function in this file or the static extension member.
TestHost::TestHost(bool offerExtensions) : offerExtensions(offerExtensions) {
    host = clap::Host{clap::kVersion, this, "quorvel test host", "", "", "1.0", extension, nothing, nothing, nothing};
}

// Returns null when extensions are off or the id is null. The static tables are shared by all
// hosts, but their callbacks reach each host's own maps through of(h).
const void* CLAP_CALL TestHost::extension(const clap::Host* host, const char* id) {
    TestHost& self = of(host);
    if (!self.offerExtensions || id == nullptr) return nullptr;
    static const clap::HostTimerSupport kTimers{
        [](const clap::Host* h, std::uint32_t period, clap::Id* timer) {
            TestHost& me = of(h);
            *timer = me.nextTimer++;
            me.timers[*timer] = period;
            return true;
        },
        [](const clap::Host* h, clap::Id timer) { return of(h).timers.erase(timer) == 1; }};
    static const clap::HostPosixFdSupport kDescriptors{
        [](const clap::Host* h, int fd, std::uint32_t flags) {
            of(h).descriptors[fd] = flags;
            return true;
        },
        [](const clap::Host* h, int fd, std::uint32_t flags) {
            of(h).descriptors[fd] = flags;
            return true;
        },
        [](const clap::Host* h, int fd) { return of(h).descriptors.erase(fd) == 1; }};
    const std::string name(id);
    if (name == clap::kExtLog) return &kLog;
    if (name == clap::kExtThreadCheck) return &kThreadCheck;
    if (name == clap::kExtParams) return &kParams;
    if (name == clap::kExtState) return &kState;
    if (name == clap::kExtTimerSupport) return &kTimers;
    if (name == clap::kExtPosixFdSupport) return &kDescriptors;
    return nullptr;
}

// Each stored event is a byte buffer that begins with its header. get returns null for an index
// past the end, and size reports the current count.
EventList::EventList() {
    list.ctx = this;
    list.size = [](const clap::InputEvents* l) {
        return static_cast<std::uint32_t>(static_cast<EventList*>(l->ctx)->events.size());
    };
    list.get = [](const clap::InputEvents* l, std::uint32_t index) {
        auto& events = static_cast<EventList*>(l->ctx)->events;
        return index < events.size() ? reinterpret_cast<const clap::EventHeader*>(events[index].data()) : nullptr;
    };
}

OutputList::OutputList() {
    list.ctx = this;
    // Keeps the type, and for parameter values the id and value, for gestures only the id. Other
    // events keep kInvalidId and 0, and every push is accepted.
    list.tryPush = [](const clap::OutputEvents* l, const clap::EventHeader* event) {
        OutEvent out{event->type, clap::kInvalidId, 0.0};
        if (event->type == clap::kEventParamValue) {
            const auto* value = reinterpret_cast<const clap::EventParamValue*>(event);
            out.paramId = value->paramId;
            out.value = value->value;
        } else if (event->type == clap::kEventParamGestureBegin || event->type == clap::kEventParamGestureEnd) {
            out.paramId = reinterpret_cast<const clap::EventParamGesture*>(event)->paramId;
        }
        static_cast<OutputList*>(l->ctx)->events.push_back(out);
        return true;
    };
}

// The header declares the struct's full size in the core space with no flags, and noteId is -1.
// Key, port and channel are narrowed to 16 bits, so the test's key 300 and -1 pass through
// unchanged.
clap::EventNote note(std::uint16_t type, std::uint32_t time, int key, double velocity, int port, int channel) {
    clap::EventNote event{};
    event.header = {sizeof event, time, clap::kCoreEventSpace, type, 0};
    event.noteId = -1;
    event.portIndex = static_cast<std::int16_t>(port);
    event.channel = static_cast<std::int16_t>(channel);
    event.key = static_cast<std::int16_t>(key);
    event.velocity = velocity;
    return event;
}

clap::EventParamValue parameter(std::uint32_t time, clap::Id id, double value) {
    clap::EventParamValue event{};
    event.header = {sizeof event, time, clap::kCoreEventSpace, clap::kEventParamValue, 0};
    event.paramId = id;
    event.noteId = -1;
    // Port, channel, key and note id are all -1, so the change addresses the parameter as a whole
    // rather than one note.
    event.portIndex = event.channel = event.key = -1;
    event.value = value;
    return event;
}

clap::EventMidi midi(std::uint32_t time, std::uint8_t status, std::uint8_t data1, std::uint8_t data2) {
    clap::EventMidi event{};
    event.header = {sizeof event, time, clap::kCoreEventSpace, clap::kEventMidi, 0};
    event.portIndex = 0;
    event.data[0] = status;
    event.data[1] = data1;
    event.data[2] = data2;
    return event;
}

// Creates the plug-in of the first descriptor. If init fails it is destroyed before the throw,
// because a destructor does not run for a constructor that throws.
ClapInstance::ClapInstance(const ClapLibrary& library, TestHost& host) {
    const clap::PluginDescriptor* descriptor = library.factory().getPluginDescriptor(&library.factory(), 0);
    if (descriptor == nullptr) throw std::runtime_error("no descriptor");
    record = library.factory().createPlugin(&library.factory(), host.record(), descriptor->id);
    if (record == nullptr) throw std::runtime_error("create_plugin failed");
    if (!record->init(record)) {
        record->destroy(record);
        throw std::runtime_error("init failed");
    }
}

// The flags make stop and deactivate call the plug-in only if it is processing or active.
ClapInstance::~ClapInstance() {
    stop();
    deactivate();
    record->destroy(record);
}

bool ClapInstance::activate(double sampleRate, std::uint32_t maxFrames) {
    // The minimum frame count is always 1, and the result is kept so the destructor knows whether
    // to deactivate.
    active = record->activate(record, sampleRate, 1, maxFrames);
    return active;
}

bool ClapInstance::start() {
    processing = record->startProcessing(record);
    return processing;
}

void ClapInstance::stop() {
    if (processing) record->stopProcessing(record);
    processing = false;
}

void ClapInstance::deactivate() {
    if (active) record->deactivate(record);
    active = false;
}

// Sends no transport and no audio input, and one two-channel float output. Without a caller's
// list, a local one takes the output events and is discarded.
clap::ProcessStatus ClapInstance::process(std::uint32_t frames, const EventList& events, float* left, float* right,
                                          OutputList* out) {
    float* channels[2] = {left, right};
    clap::AudioBuffer output{channels, nullptr, 2, 0, 0};
    OutputList ignored;
    clap::Process block{steadyTime, frames,          nullptr,
                        nullptr,    &output,         0,
                        1,          events.record(), (out != nullptr ? out : &ignored)->record()};
    // steadyTime advances by each block's frames, so successive calls form one continuous
    // timeline.
    steadyTime += frames;
    return record->process(record, &block);
}

namespace {

// State shared by the save and load callbacks: position counts bytes delivered so far, chunk caps
// each transfer, failAfter is the read position at which reads fail, and failing makes every write
// fail.
struct Stream {
    const std::vector<unsigned char>* source;
    std::vector<unsigned char>* target;
    std::uint64_t position, chunk, failAfter;
    bool failing;
};

}  // namespace

// Each write is cut to chunk bytes and reports how many it took. With chunk 1, a four-byte value
// needs four writes.
bool ClapInstance::save(std::vector<unsigned char>& bytes, std::uint64_t chunk, bool failing) {
    Stream stream{nullptr, &bytes, 0, chunk, UINT64_MAX, failing};
    clap::OutputStream out{&stream, [](const clap::OutputStream* s, const void* buffer, std::uint64_t size) {
                               auto& state = *static_cast<Stream*>(s->ctx);
                               if (state.failing) return std::int64_t{-1};
                               const std::uint64_t taken = std::min(size, state.chunk);
                               const auto* data = static_cast<const unsigned char*>(buffer);
                               state.target->insert(state.target->end(), data, data + taken);
                               return static_cast<std::int64_t>(taken);
                           }};
    // Clearing first keeps only this save's bytes in the result.
    bytes.clear();
    return extension<clap::PluginState>(clap::kExtState)->save(record, &out);
}

bool ClapInstance::load(const std::vector<unsigned char>& bytes, std::uint64_t chunk, std::uint64_t failAfter) {
    Stream stream{&bytes, nullptr, 0, chunk, failAfter, false};
    // Once the position reaches failAfter every read returns -1. Otherwise a read returns the
    // least of the request, chunk and the bytes left, and returns 0 at the end.
    clap::InputStream in{&stream, [](const clap::InputStream* s, void* buffer, std::uint64_t size) {
                             auto& state = *static_cast<Stream*>(s->ctx);
                             if (state.position >= state.failAfter) return std::int64_t{-1};
                             const std::uint64_t left = state.source->size() - state.position;
                             const std::uint64_t taken = std::min({size, state.chunk, left});
                             if (taken > 0) std::memcpy(buffer, state.source->data() + state.position, taken);
                             state.position += taken;
                             return static_cast<std::int64_t>(taken);
                         }};
    return extension<clap::PluginState>(clap::kExtState)->load(record, &in);
}

double ClapInstance::value(clap::Id id) const {
    double value = -1.0;
    // The call's result is ignored, so an unknown id leaves the preset -1 as the answer.
    extension<clap::PluginParams>(clap::kExtParams)->getValue(record, id, &value);
    return value;
}

testhost::Rendered renderScript(ClapInstance& instance, float sampleRate, const testhost::Script& script,
                                bool notesAsMidi) {
    // The largest block in the script sets the activated maximum frame count.
    const int largestBlock = *std::max_element(script.blockSizes.begin(), script.blockSizes.end());
    if (!instance.activate(sampleRate, static_cast<std::uint32_t>(largestBlock)) || !instance.start())
        throw std::runtime_error("cannot start the plug-in");
    testhost::Rendered out;
    out.left.resize(static_cast<std::size_t>(script.totalFrames));
    out.right.resize(static_cast<std::size_t>(script.totalFrames));
    std::size_t next = 0;
    std::size_t blockIndex = 0;
    EventList events;
    // Block sizes repeat in turn and the last block is cut to the frames left. Sizes {100, 300}
    // over 450 frames give 100, 300, 50.
    for (int start = 0; start < script.totalFrames; ++blockIndex) {
        const int frames =
            std::min(script.blockSizes[blockIndex % script.blockSizes.size()], script.totalFrames - start);
        events.clear();
        // Parameter changes first, at the block's start, as the VST 2 twin receives them.
        for (std::size_t i = next; i < script.events.size() && script.events[i].frame < start + frames; ++i)
            if (script.events[i].status == 0)
                events.add(
                    parameter(0, static_cast<clap::Id>(script.events[i].paramIndex), script.events[i].paramValue));
        // The second pass walks the same events, skips parameter rows, and moves next past the
        // block. It takes events in list order and stops at the first one at or beyond the block's
        // end.
        for (; next < script.events.size() && script.events[next].frame < start + frames; ++next) {
            const testhost::ScriptEvent& event = script.events[next];
            if (event.status == 0) continue;
            const auto time = static_cast<std::uint32_t>(event.frame - start);
            const int type = event.status & 0xF0;
            const bool isNote = type == 0x80 || type == 0x90;
            // A 0x90 with velocity 0 becomes a note-off. Velocity is scaled from 0..127 to 0..1,
            // e.g. 64 gives about 0.504, and the channel comes from the status's low four bits.
            if (notesAsMidi || !isNote) {
                events.add(midi(time, event.status, event.data1, event.data2));
            } else {
                const bool on = type == 0x90 && event.data2 != 0;
                events.add(note(on ? clap::kEventNoteOn : clap::kEventNoteOff, time, event.data1, event.data2 / 127.0,
                                0, event.status & 0x0F));
            }
        }
        if (instance.process(static_cast<std::uint32_t>(frames), events, &out.left[static_cast<std::size_t>(start)],
                             &out.right[static_cast<std::size_t>(start)]) != clap::kProcessContinue)
            throw std::runtime_error("process failed");
        start += frames;
    }
    // The instance is stopped and deactivated before the render is returned.
    instance.stop();
    instance.deactivate();
    return out;
}

// Each call opens its own library and host, so renders never share plug-in state.
testhost::Rendered renderClap(const quorvel::Product& product, float sampleRate, const testhost::Script& script,
                              bool notesAsMidi) {
    const ClapLibrary library(product.name);
    TestHost host;
    ClapInstance instance(library, host);
    return renderScript(instance, sampleRate, script, notesAsMidi);
}

}  // namespace claphost
