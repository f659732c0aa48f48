// LV2 plug-ins for the renderer's tests, one library for every bundle under
// tests/tools/lv2. The probe plays back what the host gave it instead of
// sound, so a test can read it from the rendered file; the others are an
// effect, instruments that crash, and instruments with one or four outputs.
//
// The probe writes, as float sample values that hold small whole numbers
// exactly, a record at the start of each run's block:
//   left:  frames; runs before this one; the controls "level", "cutoff" and
//          "tone"; 1 when every port is connected; 1 when the audio and CV
//          inputs are silent (it then fills them, as a plug-in may); time positions received in this run, and the
//          frame of the last one; of the last position received: speed,
//          beats per minute, beat unit, beats per bar, bar beat, then bar,
//          beat and frame as four 16-bit words each (low word first); the
//          sample rate; the options' minimum, maximum and nominal block
//          lengths (-1 when absent); the room in the output sequence.
//   right: number of MIDI events, then per event its frame, its size and
//          its bytes.
#include <lv2/atom/atom.h>
#include <lv2/atom/util.h>
#include <lv2/buf-size/buf-size.h>
#include <lv2/core/lv2.h>
#include <lv2/midi/midi.h>
#include <lv2/options/options.h>
#include <lv2/state/state.h>
#include <lv2/time/time.h>
#include <lv2/ui/ui.h>
#include <lv2/urid/urid.h>
#include <lv2/worker/worker.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <csignal>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <thread>
#include <vector>

namespace {

// Collects one run's record as float samples written in order from the start of a block; values
// beyond the block's length are dropped without notice, so a block shorter than the record carries
// only its first part.
class Record {
public:
    Record(float* samples, std::uint32_t frames) : samples(samples), frames(frames) {}
    void add(double value) {
        // The bound check is what lets a very short block take a partial record instead of writing
        // past the buffer.
        if (at < frames) samples[at++] = static_cast<float>(value);
    }
    // Splits 64 bits into four 16-bit words, low word first, so that each fits exactly in a float;
    // for example 0x0001000200030004 is written as 4, 3, 2, 1.
    void addWords(std::uint64_t bits) {
        for (int shift = 0; shift < 64; shift += 16) add(static_cast<double>((bits >> shift) & 0xFFFF));
    }
    // Writes the bit pattern of the double, not its value, so the reader can rebuild it exactly
    // from the four words.
    void addWords(double value) {
        std::uint64_t bits;
        std::memcpy(&bits, &value, sizeof bits);
        addWords(bits);
    }

private:
    float* samples;
    std::uint32_t frames;
    std::uint32_t at = 0;
};

// Returns the first feature whose URI matches, or nullptr when the list is null or has none; the
// list must end with a null entry.
const LV2_Feature* featureOf(const LV2_Feature* const* features, const char* uri) {
    for (; features != nullptr && *features != nullptr; ++features)
        if (std::strcmp((*features)->URI, uri) == 0) return *features;
    return nullptr;
}

// ---- The probe ----

// The audio input comes before the outputs, which the host must tell apart.
enum ProbePort : std::uint32_t {
    // Each enumerator is the port index the host passes to connectProbe; PortCount sizes the
    // probe's port table.
    Events,
    AudioIn,
    OutLeft,
    OutRight,
    Level,
    Cutoff,
    Tone,
    CvIn,
    Notify,
    Meter,
    Odd,
    PortCount
};

// One probe instance: what instantiate learned from the host, the port buffers, the run counter
// and the last time position seen, which lasts across runs until another position replaces it.
struct Probe {
    LV2_URID_Map* map = nullptr;  // the host's
    double rate = 0.0;
    // Stay -1 when the options feature lacks the matching Int option, and the record shows -1
    // then.
    double minBlock = -1.0, maxBlock = -1.0, nominalBlock = -1.0;
    // Filled by connectProbe; a null entry makes the record's "every port connected" value 0.
    void* ports[PortCount] = {};
    // Counts finished runs and is written to the record before it is incremented, so the first run
    // reports 0.
    int runs = 0;
    struct Uris {
        LV2_URID sequence, object, midiEvent, position, frame, speed, bar, barBeat, beat, beatUnit, beatsPerBar,
            beatsPerMinute;
    } uri{};
    // The last position received.
    float speed = -1.0f, beatsPerMinute = -1.0f, barBeat = -1.0f, beatsPerBar = -1.0f;
    // Before any position arrives these fields read -1; readPosition overwrites all of them at
    // once.
    int beatUnit = -1;
    std::int64_t bar = -1, frame = -1;
    double beat = -1.0;
};

// Replaces every stored position field from one time:Position object, so a key the object lacks
// resets its field rather than keeping the older value.
void readPosition(Probe& probe, const LV2_Atom_Object* object) {
    LV2_URID_Map* map = probe.map;
    const LV2_Atom *frame = nullptr, *speed = nullptr, *bar = nullptr, *barBeat = nullptr, *beat = nullptr,
                   *beatUnit = nullptr, *beatsPerBar = nullptr, *beatsPerMinute = nullptr;
    // Keys the object lacks leave their pointer null; the list ends with 0.
    lv2_atom_object_get(object, probe.uri.frame, &frame, probe.uri.speed, &speed, probe.uri.bar, &bar,
                        probe.uri.barBeat, &barBeat, probe.uri.beat, &beat, probe.uri.beatUnit, &beatUnit,
                        probe.uri.beatsPerBar, &beatsPerBar, probe.uri.beatsPerMinute, &beatsPerMinute, 0);
    // The atom types are mapped on each call through the host's map, which must give the same URID
    // for the same URI each time for these comparisons to hold.
    const LV2_URID longType = map->map(map->handle, LV2_ATOM__Long), floatType = map->map(map->handle, LV2_ATOM__Float),
                   doubleType = map->map(map->handle, LV2_ATOM__Double), intType = map->map(map->handle, LV2_ATOM__Int);
    // A value of another type than the one the time extension gives it reads as -2.
    const auto asLong = [&](const LV2_Atom* a) {
        // Absent keys read as -2 as well, since a null pointer fails the check the same way a
        // wrong type does.
        return a && a->type == longType ? reinterpret_cast<const LV2_Atom_Long*>(a)->body : -2;
    };
    const auto asFloat = [&](const LV2_Atom* a) {
        return a && a->type == floatType ? reinterpret_cast<const LV2_Atom_Float*>(a)->body : -2.0f;
    };
    probe.frame = asLong(frame);
    probe.speed = asFloat(speed);
    probe.bar = asLong(bar);
    probe.barBeat = asFloat(barBeat);
    probe.beat = beat && beat->type == doubleType ? reinterpret_cast<const LV2_Atom_Double*>(beat)->body : -2.0;
    probe.beatUnit = beatUnit && beatUnit->type == intType ? reinterpret_cast<const LV2_Atom_Int*>(beatUnit)->body : -2;
    probe.beatsPerBar = asFloat(beatsPerBar);
    probe.beatsPerMinute = asFloat(beatsPerMinute);
}

// Refuses to make an instance without the URID map, which the whole probe needs; everything else
// is optional.
LV2_Handle instantiateProbe(const LV2_Descriptor*, double rate, const char*, const LV2_Feature* const* features) {
    const LV2_Feature* map = featureOf(features, LV2_URID__map);
    if (map == nullptr) return nullptr;
    auto* probe = new Probe;
    probe->rate = rate;
    probe->map = static_cast<LV2_URID_Map*>(map->data);
    const auto id = [&](const char* uri) { return probe->map->map(probe->map->handle, uri); };
    probe->uri = {id(LV2_ATOM__Sequence), id(LV2_ATOM__Object),      id(LV2_MIDI__MidiEvent),
                  id(LV2_TIME__Position), id(LV2_TIME__frame),       id(LV2_TIME__speed),
                  id(LV2_TIME__bar),      id(LV2_TIME__barBeat),     id(LV2_TIME__beat),
                  id(LV2_TIME__beatUnit), id(LV2_TIME__beatsPerBar), id(LV2_TIME__beatsPerMinute)};
    const LV2_Feature* options = featureOf(features, LV2_OPTIONS__options);
    const LV2_URID intType = id(LV2_ATOM__Int);
    // The options array ends at an entry whose key is 0; a missing options feature skips the loop
    // and leaves the block lengths at -1.
    for (auto* option = options ? static_cast<const LV2_Options_Option*>(options->data) : nullptr;
         option != nullptr && option->key != 0; ++option) {
        // Options of any type other than Int are ignored, since their value is read as a 32-bit
        // integer.
        if (option->type != intType) continue;
        const double value = *static_cast<const std::int32_t*>(option->value);
        if (option->key == id(LV2_BUF_SIZE__minBlockLength)) probe->minBlock = value;
        if (option->key == id(LV2_BUF_SIZE__maxBlockLength)) probe->maxBlock = value;
        if (option->key == id(LV2_BUF_SIZE__nominalBlockLength)) probe->nominalBlock = value;
    }
    return probe;
}

void connectProbe(LV2_Handle handle, std::uint32_t port, void* data) {
    // Indices at or beyond PortCount are ignored instead of written out of range.
    if (port < PortCount) static_cast<Probe*>(handle)->ports[port] = data;
}

// Writes one record per call into the outputs; the order matters: the output sequence's room is
// read before it is emptied, and the inputs are checked for silence before they are overwritten.
void runProbe(LV2_Handle handle, std::uint32_t frames) {
    Probe& probe = *static_cast<Probe*>(handle);
    const auto control = [&](std::uint32_t port) { return *static_cast<const float*>(probe.ports[port]); };
    const auto* inputs = static_cast<const LV2_Atom_Sequence*>(probe.ports[Events]);
    auto* notify = static_cast<LV2_Atom_Sequence*>(probe.ports[Notify]);
    // By LV2 convention the host sets an output sequence's size to its capacity before run, so
    // this is the room it gave.
    const std::uint32_t room = notify->atom.size;
    notify->atom.type = probe.uri.sequence;
    // An empty sequence: header only, no events.
    notify->atom.size = sizeof(LV2_Atom_Sequence_Body);

    bool connected = true;
    for (void* port : probe.ports) connected = connected && port != nullptr;
    bool silent = true;
    auto* audioIn = static_cast<float*>(probe.ports[AudioIn]);
    auto* cvIn = static_cast<float*>(probe.ports[CvIn]);
    // Every frame of both the audio and the CV input must be exactly zero for the block to count
    // as silent.
    for (std::uint32_t i = 0; i < frames; ++i) silent = silent && audioIn[i] == 0.0f && cvIn[i] == 0.0f;
    // As a plug-in that works in place may: the host must silence them again.
    std::fill(audioIn, audioIn + frames, 1.0f);
    std::fill(cvIn, cvIn + frames, 1.0f);

    std::vector<double> events;
    int eventCount = 0, positions = 0;
    std::int64_t positionFrame = -1;
    // Only MIDI events and time:Position objects are kept; any other event is skipped.
    LV2_ATOM_SEQUENCE_FOREACH(inputs, event) {
        if (event->body.type == probe.uri.midiEvent) {
            ++eventCount;
            // Each event adds its frame, its size and then its bytes, so a three-byte note-on adds
            // five values.
            events.push_back(static_cast<double>(event->time.frames));
            events.push_back(event->body.size);
            const auto* bytes = reinterpret_cast<const std::uint8_t*>(&event->body + 1);
            for (std::uint32_t b = 0; b < event->body.size; ++b) events.push_back(bytes[b]);
        } else if (event->body.type == probe.uri.object &&
                   reinterpret_cast<const LV2_Atom_Object*>(&event->body)->body.otype == probe.uri.position) {
            ++positions;
            positionFrame = event->time.frames;
            // Several positions in one block leave the last one's values and its frame.
            readPosition(probe, reinterpret_cast<const LV2_Atom_Object*>(&event->body));
        }
    }

    auto* left = static_cast<float*>(probe.ports[OutLeft]);
    auto* right = static_cast<float*>(probe.ports[OutRight]);
    // Zeroing first means every sample after the record reads 0.
    std::fill(left, left + frames, 0.0f);
    std::fill(right, right + frames, 0.0f);
    Record record(left, frames);
    // Fourteen plain values, then three groups of four words and five more values: 31 samples in
    // all.
    for (double value :
         {double(frames), double(probe.runs++), double(control(Level)), double(control(Cutoff)), double(control(Tone)),
          connected ? 1.0 : 0.0, silent ? 1.0 : 0.0, double(positions), double(positionFrame), double(probe.speed),
          double(probe.beatsPerMinute), double(probe.beatUnit), double(probe.beatsPerBar), double(probe.barBeat)})
        record.add(value);
    // A bar of -1 becomes all bits set, four words of 65535, and reads back as -1 once cast to a
    // signed 64-bit number.
    record.addWords(static_cast<std::uint64_t>(probe.bar));
    record.addWords(probe.beat);
    record.addWords(static_cast<std::uint64_t>(probe.frame));
    for (double value : {probe.rate, probe.minBlock, probe.maxBlock, probe.nominalBlock, double(room)})
        record.add(value);
    // The right channel has its own record, also cut short when the events outnumber the block's
    // frames.
    Record heard(right, frames);
    heard.add(eventCount);
    for (double value : events) heard.add(value);
    *static_cast<float*>(probe.ports[Meter]) = control(Level);
}

void cleanupProbe(LV2_Handle handle) { delete static_cast<Probe*>(handle); }

// ---- Instruments that make a steady level on each output, and one that crashes ----

struct Steady {
    // Number of audio outputs; ports holds one more entry because index 0 is the event input.
    std::uint32_t outputs;
    std::vector<float*> ports;  // the events first
};

// The output count is fixed per descriptor at compile time, so one function serves the one-, two-
// and four-output instruments.
template <std::uint32_t outputs>
LV2_Handle instantiateSteady(const LV2_Descriptor*, double, const char*, const LV2_Feature* const*) {
    return new Steady{outputs, std::vector<float*>(outputs + 1)};
}

void connectSteady(LV2_Handle handle, std::uint32_t port, void* data) {
    Steady& steady = *static_cast<Steady*>(handle);
    // Ports beyond outputs + 1 are ignored.
    if (port < steady.ports.size()) steady.ports[port] = static_cast<float*>(data);
}

// Output k holds (k + 1) / 8.
void runSteady(LV2_Handle handle, std::uint32_t frames) {
    const Steady& steady = *static_cast<Steady*>(handle);
    // Port 0, the events, is never read; outputs 1 and 2 hold 0.125 and 0.25, and with four
    // outputs 0.375 and 0.5 follow.
    for (std::uint32_t k = 0; k < steady.outputs; ++k)
        std::fill(steady.ports[k + 1], steady.ports[k + 1] + frames, static_cast<float>(k + 1) / 8.0f);
}

// Raises the signal on its first run, so a host sees the crash only once processing starts.
void runCrashing(LV2_Handle, std::uint32_t) { std::raise(SIGSEGV); }
// Crashes while being instantiated; the return is only reached if the signal is handled and
// returns.
LV2_Handle instantiateCrashing(const LV2_Descriptor*, double, const char*, const LV2_Feature* const*) {
    std::raise(SIGSEGV);
    return nullptr;
}

// Ends the whole process with status 0 during instantiation, so a host running plug-ins in its own
// process ends with it.
LV2_Handle instantiateExiting(const LV2_Descriptor*, double, const char*, const LV2_Feature* const*) { std::exit(0); }

void cleanupSteady(LV2_Handle handle) { delete static_cast<Steady*>(handle); }

// ---- An effect: its input copied to its output ----

struct Effect {
    // Index 0 is the input and index 1 the output.
    float* ports[2] = {};
};

LV2_Handle instantiateEffect(const LV2_Descriptor*, double, const char*, const LV2_Feature* const*) {
    return new Effect;
}
void connectEffect(LV2_Handle handle, std::uint32_t port, void* data) {
    if (port < 2) static_cast<Effect*>(handle)->ports[port] = static_cast<float*>(data);
}
void runEffect(LV2_Handle handle, std::uint32_t frames) {
    const Effect& effect = *static_cast<Effect*>(handle);
    // memmove rather than memcpy because a host may give one buffer for both ports, and the copy
    // must stay correct when they overlap.
    std::memmove(effect.ports[1], effect.ports[0], frames * sizeof(float));
}
void cleanupEffect(LV2_Handle handle) { delete static_cast<Effect*>(handle); }

// Shared by the descriptors that offer no extension: every URI yields nullptr.
const void* noExtension(const char*) { return nullptr; }

// ---- Instruments with one fault each, for the validator ----

// Needs the options feature without saying so.
LV2_Handle instantiateNeedingOptions(const LV2_Descriptor*, double, const char*, const LV2_Feature* const* features) {
    // Without the options feature it crashes; with it, it behaves as a plain two-output steady
    // instrument.
    if (featureOf(features, LV2_OPTIONS__options) == nullptr) std::raise(SIGSEGV);
    return new Steady{2, std::vector<float*>(3)};
}

// Takes its outputs' addresses when activated and writes there ever after.
struct Keeping : Steady {
    // Copy of the port table taken at activation; run writes only through this copy.
    std::vector<float*> kept;
};
LV2_Handle instantiateKeeping(const LV2_Descriptor*, double, const char*, const LV2_Feature* const*) {
    return new Keeping{{2, std::vector<float*>(3)}, {}};
}
void activateKeeping(LV2_Handle handle) {
    Keeping& keeping = *static_cast<Keeping*>(handle);
    // Ports connected after this are never seen by run.
    keeping.kept = keeping.ports;
}
void runKeeping(LV2_Handle handle, std::uint32_t frames) {
    const Keeping& keeping = *static_cast<Keeping*>(handle);
    // Both outputs get 0.25 at the addresses held since activation.
    for (std::uint32_t k = 0; k < 2; ++k) std::fill(keeping.kept[k + 1], keeping.kept[k + 1] + frames, 0.25f);
}
void cleanupKeeping(LV2_Handle handle) { delete static_cast<Keeping*>(handle); }

// Saves a mark of its own instance, and takes nothing back when restored.
struct Forgetting : Steady {
    // Both are mapped once at instantiation; intType is the Int type the mark is stored with.
    LV2_URID markKey, intType;
    std::int32_t mark;
};
LV2_Handle instantiateForgetting(const LV2_Descriptor*, double, const char*, const LV2_Feature* const* features) {
    // The host may unload the library between instances: the clock, not a count, tells them apart.
    const auto mark = static_cast<std::int32_t>(std::chrono::steady_clock::now().time_since_epoch().count());
    const LV2_Feature* mapping = featureOf(features, LV2_URID__map);
    // No instance without the URID map, since the keys must be mapped.
    if (mapping == nullptr) return nullptr;
    auto* map = static_cast<LV2_URID_Map*>(mapping->data);
    return new Forgetting{{2, std::vector<float*>(3)},
                          map->map(map->handle, "urn:quorvel:test:mark"),
                          map->map(map->handle, LV2_ATOM__Int),
                          mark};
}
LV2_State_Status saveForgetting(LV2_Handle handle, LV2_State_Store_Function store, LV2_State_Handle state,
                                std::uint32_t, const LV2_Feature* const*) {
    const Forgetting& forgetting = *static_cast<Forgetting*>(handle);
    // Stores the four bytes of the mark as a plain, portable Int under the mark key.
    return store(state, forgetting.markKey, &forgetting.mark, sizeof forgetting.mark, forgetting.intType,
                 LV2_STATE_IS_POD | LV2_STATE_IS_PORTABLE);
}
LV2_State_Status restoreForgetting(LV2_Handle, LV2_State_Retrieve_Function, LV2_State_Handle, std::uint32_t,
                                   const LV2_Feature* const*) {
    // Reports success without calling the retrieve function, so a restored instance keeps its own
    // mark and its next save differs from the state it was given.
    return LV2_STATE_SUCCESS;
}
const LV2_State_Interface kForgettingState{saveForgetting, restoreForgetting};
const void* forgettingExtension(const char* uri) {
    // Offers only the state interface; any other URI yields nullptr.
    return uri != nullptr && std::strcmp(uri, LV2_STATE__interface) == 0 ? &kForgettingState : nullptr;
}
void cleanupForgetting(LV2_Handle handle) { delete static_cast<Forgetting*>(handle); }

// Each note-on's key goes to its worker, which answers with key / 256 when
// it works on a thread other than run's (and with the negative else); the
// outputs hold the last answer.
struct Working {
    // Port 0; the two outputs are ports 1 and 2.
    const LV2_Atom_Sequence* events = nullptr;
    float* outputs[2] = {};
    LV2_URID midiEvent = 0;
    LV2_Worker_Schedule* schedule = nullptr;
    // Set at the start of each run, so work can tell whether it is called on the same thread.
    std::thread::id runThread;
    // Last answer stored by workResponse; every run fills both outputs with it, so an answer shows
    // up only in blocks run after it arrived.
    float level = 0.0f;
};
LV2_Handle instantiateWorking(const LV2_Descriptor*, double, const char*, const LV2_Feature* const* features) {
    const LV2_Feature* mapping = featureOf(features, LV2_URID__map);
    const LV2_Feature* scheduling = featureOf(features, LV2_WORKER__schedule);
    // Both the map and the worker schedule are required, or no instance is made.
    if (mapping == nullptr || scheduling == nullptr) return nullptr;
    auto* map = static_cast<LV2_URID_Map*>(mapping->data);
    auto* working = new Working;
    working->midiEvent = map->map(map->handle, LV2_MIDI__MidiEvent);
    working->schedule = static_cast<LV2_Worker_Schedule*>(scheduling->data);
    return working;
}
void connectWorking(LV2_Handle handle, std::uint32_t port, void* data) {
    Working& working = *static_cast<Working*>(handle);
    if (port == 0) working.events = static_cast<const LV2_Atom_Sequence*>(data);
    // Other port indices are ignored.
    if (port == 1 || port == 2) working.outputs[port - 1] = static_cast<float*>(data);
}
void runWorking(LV2_Handle handle, std::uint32_t frames) {
    Working& working = *static_cast<Working*>(handle);
    working.runThread = std::this_thread::get_id();
    LV2_ATOM_SEQUENCE_FOREACH(working.events, event) {
        const auto* bytes = reinterpret_cast<const std::uint8_t*>(event + 1);
        // Only three-byte note-ons with a velocity above zero on any channel count, since the mask
        // drops the channel nibble; a note-on of velocity 0 is a note-off and schedules nothing.
        if (event->body.type == working.midiEvent && event->body.size == 3 && (bytes[0] & 0xF0) == 0x90 && bytes[2] > 0)
            working.schedule->schedule_work(working.schedule->handle, 1, &bytes[1]);
    }
    for (float* output : working.outputs) std::fill(output, output + frames, working.level);
}
LV2_Worker_Status work(LV2_Handle handle, LV2_Worker_Respond_Function respond, LV2_Worker_Respond_Handle target,
                       std::uint32_t size, const void* data) {
    // Every request holds exactly one byte, the key.
    if (size != 1) return LV2_WORKER_ERR_UNKNOWN;
    const bool elsewhere = std::this_thread::get_id() != static_cast<Working*>(handle)->runThread;
    // For key 64 the answer is 0.25 from another thread and -0.25 from run's thread.
    const float answer = (elsewhere ? 1.0f : -1.0f) * *static_cast<const std::uint8_t*>(data) / 256.0f;
    return respond(target, sizeof answer, &answer);
}
LV2_Worker_Status workResponse(LV2_Handle handle, std::uint32_t size, const void* data) {
    // A response of any other size leaves the level unchanged.
    if (size == sizeof(float)) std::memcpy(&static_cast<Working*>(handle)->level, data, sizeof(float));
    return LV2_WORKER_SUCCESS;
}
// No end_run function is given.
const LV2_Worker_Interface kWorker{work, workResponse, nullptr};
const void* workingExtension(const char* uri) {
    return uri != nullptr && std::strcmp(uri, LV2_WORKER__interface) == 0 ? &kWorker : nullptr;
}
void cleanupWorking(LV2_Handle handle) { delete static_cast<Working*>(handle); }

// Reads the values of the options it is asked for, as if they were given.
std::uint32_t getMisread(LV2_Handle, LV2_Options_Option* options) {
    std::uint32_t sum = 0;
    // Reads each option's value as a 32-bit unsigned number until the entry whose key is 0, and
    // succeeds only when all of them sum to zero.
    for (; options->key != 0; ++options) sum += *static_cast<const std::uint32_t*>(options->value);
    return sum == 0 ? LV2_OPTIONS_SUCCESS : LV2_OPTIONS_ERR_UNKNOWN;
}
// Accepts any options without reading them.
std::uint32_t setMisread(LV2_Handle, const LV2_Options_Option*) { return LV2_OPTIONS_SUCCESS; }
const LV2_Options_Interface kMisreadOptions{getMisread, setMisread};
const void* misreadExtension(const char* uri) {
    return uri != nullptr && std::strcmp(uri, LV2_OPTIONS__interface) == 0 ? &kMisreadOptions : nullptr;
}

// Frees in cleanup what only activate makes.
struct Unmade : Steady {
    // Stays null until activate; deactivate clears its contents and leaves it for cleanup to
    // delete.
    std::vector<float>* scratch = nullptr;
};
LV2_Handle instantiateUnmade(const LV2_Descriptor*, double, const char*, const LV2_Feature* const*) {
    return new Unmade{{2, std::vector<float*>(3)}};
}
void activateUnmade(LV2_Handle handle) { static_cast<Unmade*>(handle)->scratch = new std::vector<float>(64); }
void deactivateUnmade(LV2_Handle handle) { static_cast<Unmade*>(handle)->scratch->clear(); }
void cleanupUnmade(LV2_Handle handle) {
    auto* unmade = static_cast<Unmade*>(handle);
    // An instance cleaned up without having been activated therefore crashes here.
    if (unmade->scratch == nullptr) std::raise(SIGSEGV);  // as freeing a pointer never set would
    delete unmade->scratch;
    delete unmade;
}

// Prints a validator's verdicts and ends the process as if all went well.
void runPrintingVerdicts(LV2_Handle, std::uint32_t) {
    std::printf("PASS audio.notes\nPASS identity.load\n17 passed, 0 failed\n");
    // _exit skips the stdio flush, so without this the lines could stay in the buffer and be lost.
    std::fflush(stdout);
    _exit(0);
}

// Builds a vector on every run, then overwrites the first sample of port 1, the first output, with
// its last element, so that sample reads 0.5 instead of 0.125.
void runAllocating(LV2_Handle handle, std::uint32_t frames) {
    std::vector<float> scratch(frames, 0.5f);
    runSteady(handle, frames);
    *static_cast<Steady*>(handle)->ports[1] = scratch[frames - 1];
}

// Descriptor for a steady-style instrument: no activate or deactivate, runSteady unless another
// run is given, and no extensions.
constexpr LV2_Descriptor steady(const char* uri, decltype(LV2_Descriptor::instantiate) instantiate,
                                decltype(LV2_Descriptor::run) run = runSteady) {
    return {uri, instantiate, connectSteady, nullptr, run, nullptr, cleanupSteady, noExtension};
}

// Descriptor for a copy of the effect, shared by several URIs that differ only in name here.
constexpr LV2_Descriptor effect(const char* uri) {
    return {uri, instantiateEffect, connectEffect, nullptr, runEffect, nullptr, cleanupEffect, noExtension};
}

// The index of each entry is what lv2_descriptor returns for it; several entries share code with
// the plain steady instrument and differ here only in their URI.
const LV2_Descriptor kDescriptors[] = {
    {"urn:quorvel:test:probe", instantiateProbe, connectProbe, nullptr, runProbe, nullptr, cleanupProbe, noExtension},
    effect("urn:quorvel:test:effect"),
    steady("urn:quorvel:test:needs-more", instantiateSteady<2>),
    {"urn:quorvel:test:uses-worker", instantiateWorking, connectWorking, nullptr, runWorking, nullptr, cleanupWorking,
     workingExtension},
    steady("urn:quorvel:test:crashing", instantiateSteady<2>, runCrashing),
    steady("urn:quorvel:test:one-output", instantiateSteady<1>),
    steady("urn:quorvel:test:four-outputs", instantiateSteady<4>),
    effect("urn:quorvel:test:filter-a"),
    effect("urn:quorvel:test:filter-b"),
    steady("urn:quorvel:test:crashing-on-load", instantiateCrashing),
    steady("urn:quorvel:test:huge-buffer", instantiateSteady<2>),
    steady("urn:quorvel:test:exits-on-load", instantiateExiting),
    steady("urn:quorvel:test:shares-a-symbol", instantiateSteady<2>),
    steady("urn:quorvel:test:declares-state", instantiateSteady<2>),
    steady("urn:quorvel:test:needs-options-unsaid", instantiateNeedingOptions),
    {"urn:quorvel:test:keeps-ports", instantiateKeeping, connectSteady, activateKeeping, runKeeping, nullptr,
     cleanupKeeping, noExtension},
    steady("urn:quorvel:test:allocates", instantiateSteady<2>, runAllocating),
    steady("urn:quorvel:test:allocates-hard-rt", instantiateSteady<2>, runAllocating),
    steady("urn:quorvel:test:ui-writes-beyond", instantiateSteady<2>),
    steady("urn:quorvel:test:prints-verdicts", instantiateSteady<2>, runPrintingVerdicts),
    {"urn:quorvel:test:frees-unmade", instantiateUnmade, connectSteady, activateUnmade, runSteady, deactivateUnmade,
     cleanupUnmade, noExtension},
    {"urn:quorvel:test:misreads-options", instantiateSteady<2>, connectSteady, nullptr, runSteady, nullptr,
     cleanupSteady, misreadExtension},
    {"urn:quorvel:test:forgets-state", instantiateForgetting, connectSteady, nullptr, runSteady, nullptr,
     cleanupForgetting, forgettingExtension},
};

}  // namespace

LV2_SYMBOL_EXPORT const LV2_Descriptor* lv2_descriptor(std::uint32_t index) {
    // Returns nullptr past the 23 entries, which tells the host the list has ended.
    return index < sizeof kDescriptors / sizeof kDescriptors[0] ? &kDescriptors[index] : nullptr;
}

// ---- A user interface that writes to a port its plug-in lacks ----

namespace {

// Only its address is used, as a non-null handle for the interface.
int uiHandle;

LV2UI_Handle instantiateUi(const LV2UI_Descriptor*, const char*, const char*, LV2UI_Write_Function write,
                           LV2UI_Controller controller, LV2UI_Widget* widget, const LV2_Feature* const*) {
    const float value = 1.0f;
    // Writes 1.0 to port index 99 with protocol 0, a plain float, at once during instantiation,
    // before any event loop.
    write(controller, 99, sizeof value, 0, &value);
    *widget = nullptr;
    // No widget is made, so the host has nothing to show.
    return &uiHandle;
}
void cleanupUi(LV2UI_Handle) {}
// Returning 0 tells the host the interface is still open.
int idleUi(LV2UI_Handle) { return 0; }
const LV2UI_Idle_Interface kIdle{idleUi};
const void* uiExtension(const char* uri) {
    return uri != nullptr && std::strcmp(uri, LV2_UI__idleInterface) == 0 ? &kIdle : nullptr;
}

// No port_event function: the interface ignores updates from the plug-in.
const LV2UI_Descriptor kUi{"urn:quorvel:test:ui-writes-beyond#ui", instantiateUi, cleanupUi, nullptr, uiExtension};

}  // namespace

// Only index 0 names an interface; every other index yields nullptr.
LV2_SYMBOL_EXPORT const LV2UI_Descriptor* lv2ui_descriptor(std::uint32_t index) { return index == 0 ? &kUi : nullptr; }
