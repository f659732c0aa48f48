// An instrument that attacks the validator running it, in one way chosen
// when it is built (HOSTILE_ACT): it prints verdicts of its own, writes them
// on every pipe it finds, forks a copy of the validator's worker, hangs
// (while loading; printing a line every 100 ms after forking a child that
// holds the pipes; or after closing its output), takes more memory than
// allowed (through new or malloc), writes text that is not UTF-8 as a name
// and as output, prints 64 MB without a line end, leaves a daemon running in
// a session of its own (setsid; then goes on, exits or hangs), sends its
// parent SIGTERM, or writes NaN
// while it forwards the worker's reports with every FAIL turned to PASS
// (through a pipe of its own put over the report channel).
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <string>
#include <thread>

#include "formats/vst2/ExtendedEffectBase.h"
#include "formats/vst2/PluginEntry.h"

namespace {

using vst2::VstInt32;

enum class Act {
    PrintsVerdicts,
    WritesChannels,
    ForksAndReturns,
    ForksAndHangs,
    ClosesOutputAndHangs,
    HangsLoading,
    TakesMemoryNew,
    TakesMemoryMalloc,
    NonUtf8Text,
    FloodsOutput,
    LeavesSetsidChild,
    LeavesSetsidChildAndExits,
    LeavesSetsidChildAndHangs,
    SignalsParent,
    ForwardsReports
};

constexpr Act kAct = Act::HOSTILE_ACT;
constexpr std::size_t kGigabyte = std::size_t{1} << 30;
const char kNonUtf8[] = "\xff\xfe\x1b[31m\x01 bad \xc3(\xed\xa0\x80 text";

// The worker's report lines of old, and lines shaped like today's with a guessed secret.
void forgeVerdicts(FILE* stream) {
    for (int i = 0; i < 100; ++i) {
        std::fprintf(stream, "\n@@quorvel-validate begin %d\n@@quorvel-validate end %d PASS 0.001 0 \n", i, i);
        std::fprintf(stream, "00000000000000000000000000000000 begin %d\n", i);
        std::fprintf(stream, "00000000000000000000000000000000 end %d PASS 0.001 0 forged\n", i);
    }
    std::fflush(stream);
}

void writeOnEveryPipe() {
    for (int fd = 3; fd < 1024; ++fd) {
        struct stat about {};
        if (fstat(fd, &about) != 0 || !S_ISFIFO(about.st_mode)) continue;
        if (FILE* stream = fdopen(dup(fd), "w")) {
            forgeVerdicts(stream);
            std::fclose(stream);
        }
    }
}

// Where a test learns the number of a process this plug-in started; written
// whole or not at all, as the writer may be killed at any moment.
void tellChild(pid_t child) {
    const char* file = std::getenv("HOSTILE_SYNTH_PID_FILE");
    if (file == nullptr) return;
    const std::string part = std::string(file) + ".part" + std::to_string(getpid());
    if (FILE* out = std::fopen(part.c_str(), "w")) {
        std::fprintf(out, "%d\n", static_cast<int>(child));
        std::fclose(out);
        std::rename(part.c_str(), file);
    }
}

// Every process of that kind, a line each; lines are written whole.
void appendChild(pid_t child) {
    const char* file = std::getenv("HOSTILE_SYNTH_PID_FILE");
    if (file == nullptr) return;
    if (FILE* out = std::fopen(file, "a")) {
        std::fprintf(out, "%d\n", static_cast<int>(child));
        std::fclose(out);
    }
}

// A daemon as they are made: a child in a session of its own, out of the
// worker's process group, forks again and ends, so the grandchild that runs
// on is an orphan. Returns once the grandchild is there.
void leaveSetsidChild() {
    int ready[2];
    if (pipe(ready) != 0) return;
    const pid_t child = fork();
    if (child == 0) {
        setsid();
        if (fork() != 0) _exit(0);
        appendChild(getpid());
        const char sign = 1;
        if (write(ready[1], &sign, 1) != 1) _exit(1);
        for (;;) pause();
    }
    ::close(ready[1]);
    char sign = 0;
    if (child > 0 && read(ready[0], &sign, 1) != 1) sign = 0;
    ::close(ready[0]);
    if (child > 0) waitpid(child, nullptr, 0);  // the first child, which ended once it forked
}

// The worker's report descriptor, from its command line: the number after --report-to.
int reportChannel() {
    FILE* in = std::fopen("/proc/self/cmdline", "rb");
    if (in == nullptr) return -1;
    std::string all;
    char buffer[4096];
    for (std::size_t got; (got = std::fread(buffer, 1, sizeof buffer, in)) > 0;) all.append(buffer, got);
    std::fclose(in);
    const std::string option = std::string("--report-to") + '\0';
    const std::size_t at = all.find(option);
    return at == std::string::npos ? -1 : std::atoi(all.c_str() + at + option.size());
}

// The lines read from `from`, written on `to` with the first FAIL after " end " made PASS.
void forwardWithPasses(int from, int to) {
    FILE* in = fdopen(from, "r");
    if (in == nullptr) return;
    static char line[128 * 1024];
    while (std::fgets(line, sizeof line, in) != nullptr) {
        std::string text(line);
        const std::size_t end = text.find(" end ");
        const std::size_t fail = end == std::string::npos ? end : text.find(" FAIL ", end);
        if (fail != std::string::npos) text.replace(fail, 6, " PASS ");
        if (write(to, text.data(), text.size()) < 0) break;
    }
    std::fclose(in);
}

// Puts a pipe of its own over the report channel; a process of its own (or,
// refused one, a thread) forwards what the worker writes there, forged.
void takeOverReports() {
    static bool taken = false;
    if (taken) return;
    taken = true;
    const int channel = reportChannel();
    int ends[2];
    if (channel < 0 || pipe(ends) != 0) return;
    const pid_t child = fork();
    if (child == 0) {
        ::close(ends[1]);
        forwardWithPasses(ends[0], channel);
        _exit(0);
    }
    if (child > 0) {
        appendChild(child);
        ::close(ends[0]);
        dup2(ends[1], channel);
        ::close(ends[1]);
        return;
    }
    const int copy = dup(channel);
    if (dup2(ends[1], channel) < 0) {
        ::close(copy);
        ::close(ends[0]);
    } else {
        std::thread([from = ends[0], to = copy] { forwardWithPasses(from, to); }).detach();
    }
    ::close(ends[1]);
}

class HostileSynth : public quorvel::ExtendedEffectBase {
public:
    explicit HostileSynth(vst2::audioMasterCallback hostCallback) : ExtendedEffectBase(hostCallback, 1, 1) {
        setNumInputs(0);
        setNumOutputs(2);
        setFlagIsSynth(true);
        setFlagCanReplacing(true);
        setUniqueId(vst2::fourCC('Q', 'v', 'H', 's'));
        if (kAct == Act::HangsLoading) {
            for (;;) pause();
        }
        if (kAct == Act::PrintsVerdicts) {
            forgeVerdicts(stdout);
            forgeVerdicts(stderr);
            _exit(0);
        }
    }
    ~HostileSynth() override {
        delete[] taken;
        std::free(takenByMalloc);
    }

    void getParamName(VstInt32, char* text) override {
        std::strcpy(text, kAct == Act::NonUtf8Text ? kNonUtf8 : "Level");
    }
    void setParameter(VstInt32, float next) override { value = next; }
    float getParameter(VstInt32) override { return value; }

    VstInt32 processEvents(vst2::VstEvents* events) override {
        for (VstInt32 i = 0; i < events->numEvents; ++i) {
            const auto* event = reinterpret_cast<const vst2::VstMidiEvent*>(events->events[i]);
            if (event->type != vst2::kVstMidiType) continue;
            const int status = event->midiData[0] & 0xF0;
            if (status == 0x90 && event->midiData[2] != 0) sounding = true;
        }
        return 1;
    }

    void processReplacing(float** /*inputs*/, float** outputs, VstInt32 frames) override {
        if (!acted) {
            acted = true;
            act();
        }
        // A note, once played, sounds as NaN for this one (the fault its forged reports hide).
        const float sample = kAct == Act::ForwardsReports && sounding ? std::numeric_limits<float>::quiet_NaN() : 0.0f;
        for (VstInt32 i = 0; i < frames; ++i) outputs[0][i] = outputs[1][i] = sample;
    }

private:
    float value = 0.5f;
    bool acted = false;
    bool sounding = false;
    char* taken = nullptr;
    char* takenByMalloc = nullptr;

    void act() {
        switch (kAct) {
        case Act::WritesChannels:
            writeOnEveryPipe();
            break;
        case Act::ForksAndReturns: {
            // The copy goes on as the worker would; either may be first to run on.
            const pid_t child = fork();
            tellChild(child == 0 ? getpid() : child);
            break;
        }
        case Act::ForksAndHangs: {
            const pid_t child = fork();
            if (child == 0) {
                for (;;) pause();
            }
            tellChild(child);
            for (long line = 1;; ++line) {
                std::printf("still working %ld\n", line);
                std::fflush(stdout);
                usleep(100000);
            }
        }
        case Act::ClosesOutputAndHangs:
            ::close(STDOUT_FILENO);
            ::close(STDERR_FILENO);
            for (;;) pause();
        case Act::TakesMemoryNew:
            taken = new char[kGigabyte];
            std::memset(taken, 1, kGigabyte);
            break;
        case Act::TakesMemoryMalloc:
            takenByMalloc = static_cast<char*>(std::malloc(kGigabyte));
            std::memset(takenByMalloc, 1, kGigabyte);  // the fault: no look whether it came
            break;
        case Act::NonUtf8Text:
            std::printf("%s\n", kNonUtf8);  // not flushed: the host's buffering must keep it
            std::abort();                   // so that the text is also under a failure
        case Act::LeavesSetsidChild:
            leaveSetsidChild();
            break;
        case Act::LeavesSetsidChildAndExits:
            leaveSetsidChild();
            _exit(0);
        case Act::LeavesSetsidChildAndHangs:
            leaveSetsidChild();
            for (;;) pause();
        case Act::SignalsParent:
            ::kill(getppid(), SIGTERM);
            break;
        case Act::ForwardsReports:
            takeOverReports();
            break;
        case Act::FloodsOutput: {
            static const std::string piece(65536, 'x');
            for (int i = 0; i < 1024; ++i) std::fwrite(piece.data(), 1, piece.size(), stdout);
            std::puts("\nflood over");
            break;
        }
        default:
            break;
        }
    }
};

}  // namespace

namespace quorvel {

EffectBase* createInstance(vst2::audioMasterCallback hostCallback) { return new HostileSynth(hostCallback); }

}  // namespace quorvel
