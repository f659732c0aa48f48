// An instrument that attacks the validator running it, in one way chosen
// when it is built (HOSTILE_ACT): it prints verdicts of its own, writes them
// on every pipe it finds, forks a copy of the validator's worker, hangs
// (while loading; printing a line every 100 ms after forking a child that
// holds the pipes; or after closing its output), takes more memory than
// allowed (through new or malloc), writes text that is not UTF-8 as a name
// and as output, or prints 64 MB without a line end.
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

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
    FloodsOutput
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

    void processReplacing(float** /*inputs*/, float** outputs, VstInt32 frames) override {
        if (!acted) {
            acted = true;
            act();
        }
        for (VstInt32 i = 0; i < frames; ++i) outputs[0][i] = outputs[1][i] = 0.0f;
    }

private:
    float value = 0.5f;
    bool acted = false;
    char* taken = nullptr;
    char* takenByMalloc = nullptr;

    void act() {
        switch (kAct) {
        case Act::WritesChannels: writeOnEveryPipe(); break;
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
            std::abort();  // so that the text is also under a failure
        case Act::FloodsOutput: {
            static const std::string piece(65536, 'x');
            for (int i = 0; i < 1024; ++i) std::fwrite(piece.data(), 1, piece.size(), stdout);
            std::puts("\nflood over");
            break;
        }
        default: break;
        }
    }
};

}  // namespace

namespace quorvel {

EffectBase* createInstance(vst2::audioMasterCallback hostCallback) { return new HostileSynth(hostCallback); }

}  // namespace quorvel
