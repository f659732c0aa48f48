// A small CLAP host for the tests: a .clap library loaded afresh, a host
// object that records what the plug-in asks of it, one instance driven in
// the order the format allows, event lists and state streams.
#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "clap/Clap.h"
#include "instrument/Product.h"
#include "support/ScriptRender.h"
#include "hosting/clap/ClapLibrary.h"

namespace claphost {

// A product's .clap beside the test program, loaded and checked as the tools
// load one; deinitialised and unloaded with the object.
class ClapLibrary : public hosting::ClapLibrary {
public:
    explicit ClapLibrary(const std::string& product);
    const clap::PluginEntry& entry() const { return entryRecord(); }
};

// The host's answers. Every extension can be withheld; what the plug-in asks is recorded.
class TestHost {
public:
    explicit TestHost(bool offerExtensions = true);
    const clap::Host* record() const { return &host; }

    bool offerExtensions;
    bool onMainThread = true;  // what the thread check answers
    std::vector<std::string> logs;
    int flushRequests = 0;
    int valueRescans = 0;
    std::map<clap::Id, std::uint32_t> timers;  // id to period
    std::map<int, std::uint32_t> descriptors;  // fd to flags

private:
    static TestHost& of(const clap::Host* host) { return *static_cast<TestHost*>(host->hostData); }
    static const void* CLAP_CALL extension(const clap::Host* host, const char* id);

    clap::Host host;
    clap::Id nextTimer = 1;
};

// Events of one block, copied as the plug-in will read them.
class EventList {
public:
    EventList();
    EventList(const EventList&) = delete;
    EventList& operator=(const EventList&) = delete;
    template <typename Event>
    void add(const Event& event) {
        const auto* bytes = reinterpret_cast<const unsigned char*>(&event);
        events.emplace_back(bytes, bytes + sizeof event);
    }
    // A header whose size claims less than its type needs, or another space's event.
    void addRaw(std::vector<unsigned char> bytes) { events.push_back(std::move(bytes)); }
    const clap::InputEvents* record() const { return &list; }
    void clear() { events.clear(); }

private:
    std::vector<std::vector<unsigned char>> events;
    clap::InputEvents list;
};

// What the plug-in pushes, with its type and parameter.
struct OutEvent {
    std::uint16_t type;
    clap::Id paramId;
    double value;
};

class OutputList {
public:
    OutputList();
    OutputList(const OutputList&) = delete;
    OutputList& operator=(const OutputList&) = delete;
    const clap::OutputEvents* record() const { return &list; }
    std::vector<OutEvent> events;

private:
    clap::OutputEvents list;
};

clap::EventNote note(std::uint16_t type, std::uint32_t time, int key, double velocity, int port = 0, int channel = 0);
clap::EventParamValue parameter(std::uint32_t time, clap::Id id, double value);
clap::EventMidi midi(std::uint32_t time, std::uint8_t status, std::uint8_t data1, std::uint8_t data2);

// One instance of the library's plug-in, initialised; stopped, deactivated
// and destroyed with the object.
class ClapInstance {
public:
    ClapInstance(const ClapLibrary& library, TestHost& host);
    ~ClapInstance();
    ClapInstance(const ClapInstance&) = delete;
    ClapInstance& operator=(const ClapInstance&) = delete;

    const clap::Plugin& plugin() const { return *record; }
    template <typename Table>
    const Table* extension(const char* id) const {
        return static_cast<const Table*>(record->getExtension(record, id));
    }

    bool activate(double sampleRate, std::uint32_t maxFrames);
    bool start();
    void stop();
    void deactivate();
    // One block into left and right (either may be null: no buffer given).
    clap::ProcessStatus process(std::uint32_t frames, const EventList& events, float* left, float* right,
                                OutputList* out = nullptr);

    // Through the state extension, with at most chunk bytes per stream call.
    bool save(std::vector<unsigned char>& bytes, std::uint64_t chunk = UINT64_MAX, bool failing = false);
    // failAfter: the stream reports an error once that many bytes are read.
    bool load(const std::vector<unsigned char>& bytes, std::uint64_t chunk = UINT64_MAX,
              std::uint64_t failAfter = UINT64_MAX);
    double value(clap::Id id) const;

private:
    const clap::Plugin* record = nullptr;
    bool active = false, processing = false;
    std::int64_t steadyTime = 0;
};

// The script as a sequencer plays it through a CLAP host: notes as note
// events (or MIDI events), parameter changes at the start of their block.
testhost::Rendered renderScript(ClapInstance& instance, float sampleRate, const testhost::Script& script,
                                bool notesAsMidi = false);

// A whole render from a freshly loaded library, as the VST 2 twin's starts.
testhost::Rendered renderClap(const quorvel::Product& product, float sampleRate, const testhost::Script& script,
                              bool notesAsMidi = false);

}  // namespace claphost
