// What a host feels of VST 2 instruments, beyond the average:
//   quorvel_hosttimings [--blocks N] [--runs R] [--scans N] NAME=PLUGIN.so ...
// - the scan: load the library, open and close one instance, unload it, in
//   a process as bare as a scanner's, then with Xlib loaded, as in a host
//   with a user interface;
// - the first block after switching on, in a library loaded just before;
// - every block of a hard scenario at 48 kHz in 64-frame blocks: bursts of 16
//   note-ons in one block (stealing voices), the chord released at once, the
//   cut-off moved every block, the filter envelope at its fastest and
//   "Harsh" at 1 (where a plug-in has parameters of those names). Each block
//   is timed on the thread's CPU clock around effProcessEvents and
//   processReplacing; the table gives its percentiles. With R runs, each of a
//   fresh instance, a block counts with its least time: a busy moment of the
//   machine seldom hits the same block in every run, the plug-in's own cost does;
// - every block of notes that come and go, as in music, at the same rate and
//   block, default parameters: a chord of eight struck every half second,
//   each note released 0.4 s after it starts; timed and counted the same way.
// A benchmark, not a test: run it on a quiet machine.
#include <dlfcn.h>
#include <sys/resource.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <memory>
#include <string>
#include <vector>

#include "hosting/vst2/HostAnswers.h"
#include "hosting/vst2/HostedPlugin.h"
#include "hosting/vst2/PluginLibrary.h"
#include "StruckChord.h"

namespace {

using namespace vst2;

constexpr double kSampleRate = 48000.0;
constexpr int kBlock = 64;
constexpr double kPeriodMicros = kBlock / kSampleRate * 1e6;
constexpr int kCycleBlocks = 375;  // half a second: a burst, held, released, silence
constexpr int kReleaseBlock = 250;
constexpr int kBurst = 16;

double threadMicros() {
    timespec now{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
    return static_cast<double>(now.tv_sec) * 1e6 + static_cast<double>(now.tv_nsec) * 1e-3;
}

long minorFaults() {
    rusage usage{};
    getrusage(RUSAGE_THREAD, &usage);
    return usage.ru_minflt;
}

double wallMillis(std::chrono::steady_clock::time_point since) {
    return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - since).count();
}

// One instance, switched on at the scenario's rate and block, with buffers for every channel.
class Host {
public:
    explicit Host(const PluginLibrary& library)
        : plugin(library.vstEntry(), fixedHost<static_cast<int>(kSampleRate), kBlock>) {
        AEffect* effect = plugin.record();
        if (effect == nullptr) return;
        plugin.dispatch(effOpen);
        plugin.switchOn(kSampleRate, kBlock);
        plugin.dispatch(effStartProcess);
        const int channels = std::max({effect->numInputs, effect->numOutputs, 2});
        buffers.assign(static_cast<std::size_t>(2 * channels), std::vector<float>(kBlock));
        for (int c = 0; c < channels; ++c) {
            inputs.push_back(buffers[static_cast<std::size_t>(c)].data());
            outputs.push_back(buffers[static_cast<std::size_t>(channels + c)].data());
        }
    }
    ~Host() {
        if (plugin.record() == nullptr) return;
        plugin.dispatch(effStopProcess);
        plugin.dispatch(effMainsChanged, 0, 0);
    }

    bool usable() const { return plugin.record() != nullptr; }
    HostedPlugin& instance() { return plugin; }
    // Micro-seconds of this thread's CPU time for the events (when any) and the block.
    double block(bool withEvents) {
        for (std::size_t c = 0; c < inputs.size(); ++c) std::fill_n(inputs[c], kBlock, 0.0f);
        const double start = threadMicros();
        if (withEvents) plugin.sendPreparedMidi();
        plugin.process(inputs.data(), outputs.data(), kBlock);
        return threadMicros() - start;
    }

    // The index of the n-th parameter (from 0) of that name, or -1.
    int parameter(const char* name, int occurrence) {
        for (int i = 0; i < plugin.record()->numParams; ++i)
            if (plugin.text(effGetParamName, i) == name && occurrence-- == 0) return i;
        return -1;
    }

private:
    HostedPlugin plugin;
    std::vector<std::vector<float>> buffers;
    std::vector<float*> inputs, outputs;
};

// Of values sorted.
double percentile(const std::vector<double>& sorted, double share) {
    return sorted.empty() ? 0.0 : sorted[std::min(sorted.size() - 1, static_cast<std::size_t>(share * sorted.size()))];
}

double median(std::vector<double> values) {
    std::sort(values.begin(), values.end());
    return percentile(values, 0.5);
}

struct Scan {
    double median = 0, most = 0;  // ms
};

struct Figures {
    Scan bare, withX11;
    double firstBlock = 0;                                       // µs
    long firstBlockFaults = 0;                                   // pages the first block touched for the first time
    std::vector<double> blocks;                                  // µs, sorted
    std::vector<double> musicalBlocks;                           // µs, sorted: notes that come and go
    double burstMedian = 0, releaseMedian = 0, quietMedian = 0;  // µs: blocks with the burst, the release, no events
    double at(double share) const { return percentile(blocks, share); }
};

Scan scan(const std::string& path, int scans) {
    std::vector<double> times;
    for (int i = 0; i < scans; ++i) {
        const auto start = std::chrono::steady_clock::now();
        {
            PluginLibrary library(path);
            HostedPlugin plugin(library.vstEntry(), fixedHost<static_cast<int>(kSampleRate), kBlock>);
            if (plugin.record() != nullptr) plugin.dispatch(effOpen);
        }
        times.push_back(wallMillis(start));
    }
    std::sort(times.begin(), times.end());
    return {times[times.size() / 2], times.back()};
}

// A library loaded afresh (once nothing else holds it), switched on, one note, one block.
void firstBlock(const std::string& path, Figures& figures) {
    PluginLibrary library(path);
    Host first(library);
    if (!first.usable()) return;
    first.instance().prepareMidi({MidiMessage{0, 0x90, 60, 100}});
    const long faults = minorFaults();
    figures.firstBlock = first.block(true);
    figures.firstBlockFaults = minorFaults() - faults;
}

enum class Workload { Hard, ComeAndGo };

// One run of the chord struck and released as in music: each block's time.
std::vector<double> comeAndGo(Host& host, long blocks) {
    std::vector<double> times(static_cast<std::size_t>(blocks));
    for (long b = 0; b < blocks; ++b) {
        const std::vector<MidiMessage> events = bench::struckChordIn(b * kBlock, kBlock, 8, kSampleRate);
        if (!events.empty()) host.instance().prepareMidi(events);
        times[static_cast<std::size_t>(b)] = host.block(!events.empty());
    }
    return times;
}

// One run of the workload: each block's time.
std::vector<double> scenario(const PluginLibrary& library, long blocks, Workload workload) {
    Host host(library);
    if (!host.usable()) return {};
    if (workload == Workload::ComeAndGo) return comeAndGo(host, blocks);
    HostedPlugin& plugin = host.instance();
    const struct {
        const char* name;
        int occurrence;
        float value;
    } kHard[] = {{"Harsh", 0, 1.0f}, {"Attack", 1, 0.0f}, {"Decay", 1, 0.0f}, {"Env Dpth", 0, 1.0f}};
    for (const auto& setting : kHard)
        if (const int index = host.parameter(setting.name, setting.occurrence); index >= 0)
            plugin.setParameter(index, setting.value);
    const int cut = host.parameter("Cut", 0);

    std::vector<MidiMessage> burst, release;
    for (int n = 0; n < kBurst; ++n) {
        const auto key = static_cast<unsigned char>(36 + 3 * n);
        burst.push_back(MidiMessage{(n * 4) % kBlock, 0x90, key, static_cast<unsigned char>(60 + 4 * n)});
        release.push_back(MidiMessage{0, 0x80, key, 0});
    }
    std::vector<double> times(static_cast<std::size_t>(blocks));
    for (long b = 0; b < blocks; ++b) {
        const long phase = b % kCycleBlocks;
        if (cut >= 0) plugin.setParameter(cut, static_cast<float>(0.5 + 0.5 * std::sin(static_cast<double>(b) * 0.01)));
        const bool events = phase == 0 || phase == kReleaseBlock;
        if (events) plugin.prepareMidi(phase == 0 ? burst : release);
        times[static_cast<std::size_t>(b)] = host.block(events);
    }
    return times;
}

// Each block's least time over the runs, in the order played.
std::vector<double> leastTimes(const PluginLibrary& library, long blocks, int runs, Workload workload) {
    std::vector<double> least;
    for (int run = 0; run < runs; ++run) {
        const std::vector<double> times = scenario(library, blocks, workload);
        if (times.empty()) return {};
        if (least.empty()) least = times;
        for (std::size_t b = 0; b < times.size(); ++b) least[b] = std::min(least[b], times[b]);
    }
    return least;
}

void worstBlocks(const PluginLibrary& library, long blocks, int runs, Figures& figures) {
    figures.musicalBlocks = leastTimes(library, blocks, runs, Workload::ComeAndGo);
    std::sort(figures.musicalBlocks.begin(), figures.musicalBlocks.end());
    figures.blocks = leastTimes(library, blocks, runs, Workload::Hard);
    std::vector<double> bursts, releases, quiet;
    for (std::size_t b = 0; b < figures.blocks.size(); ++b) {
        const std::size_t phase = b % kCycleBlocks;
        (phase == 0 ? bursts : phase == kReleaseBlock ? releases : quiet).push_back(figures.blocks[b]);
    }
    figures.burstMedian = median(bursts);
    figures.releaseMedian = median(releases);
    figures.quietMedian = median(quiet);
    std::sort(figures.blocks.begin(), figures.blocks.end());
}

void cell(double micros) { std::printf(" %.1f µs (%.1f %%) |", micros, micros / kPeriodMicros * 100.0); }

}  // namespace

int main(int argc, char** argv) {
    long blocks = 1000000;
    int runs = 1, scans = 20;
    std::vector<std::pair<std::string, std::string>> subjects;
    for (int i = 1; i < argc; ++i) {
        if (std::strcmp(argv[i], "--blocks") == 0 && i + 1 < argc) {
            blocks = std::max(1L, std::atol(argv[++i]));
            continue;
        }
        if (std::strcmp(argv[i], "--runs") == 0 && i + 1 < argc) {
            runs = std::max(1, std::atoi(argv[++i]));
            continue;
        }
        if (std::strcmp(argv[i], "--scans") == 0 && i + 1 < argc) {
            scans = std::max(1, std::atoi(argv[++i]));
            continue;
        }
        const char* equals = std::strchr(argv[i], '=');
        if (equals == nullptr) {
            std::fprintf(stderr, "usage: quorvel_hosttimings [--blocks N] [--runs R] [--scans N] NAME=PLUGIN.so ...\n");
            return 2;
        }
        subjects.emplace_back(std::string(argv[i], static_cast<std::size_t>(equals - argv[i])), equals + 1);
    }

    std::printf(
        "48 kHz, %d-frame blocks (period %.0f µs), %ld blocks of bursts of %d note-ons, releases at once,\n"
        "the cut-off moved every block, the filter envelope at its fastest, Harsh at 1.\n"
        "Scan: load, open, close, unload (wall clock, median and most of %d). First block: after\n"
        "switching on a library loaded just before. Blocks: the thread's CPU time, the least of %d run(s).\n\n",
        kBlock, kPeriodMicros, blocks, kBurst, scans, runs);
    std::vector<Figures> all(subjects.size());
    for (std::size_t i = 0; i < subjects.size(); ++i) {
        const PluginLibrary library(subjects[i].second);
        if (!library.isLoaded()) {
            std::fprintf(stderr, "quorvel_hosttimings: %s: %s\n", subjects[i].second.c_str(), library.error().c_str());
            return 1;
        }
    }
    for (std::size_t i = 0; i < subjects.size(); ++i) {
        firstBlock(subjects[i].second, all[i]);
        all[i].bare = scan(subjects[i].second, scans);
    }
    if (dlopen("libX11.so.6", RTLD_NOW | RTLD_GLOBAL) == nullptr)
        std::fprintf(stderr, "quorvel_hosttimings: no Xlib\n");
    for (std::size_t i = 0; i < subjects.size(); ++i) all[i].withX11 = scan(subjects[i].second, scans);

    std::printf(
        "| plug-in | scan, bare | scan, Xlib loaded | first block | median block | 99th | 99.9th | 99.99th | most | "
        "99.99th / median |\n|---|---|---|---|---|---|---|---|---|---|\n");
    for (std::size_t i = 0; i < subjects.size(); ++i) {
        const std::string& name = subjects[i].first;
        Figures& figures = all[i];
        worstBlocks(PluginLibrary(subjects[i].second), blocks, runs, figures);
        std::printf("| %s | %.2f ms (most %.2f) | %.2f ms (most %.2f) |", name.c_str(), figures.bare.median,
                    figures.bare.most, figures.withX11.median, figures.withX11.most);
        for (double micros : {figures.firstBlock, figures.at(0.5), figures.at(0.99), figures.at(0.999),
                              figures.at(0.9999), figures.blocks.empty() ? 0.0 : figures.blocks.back()})
            cell(micros);
        std::printf(" %.1f× |\n", figures.at(0.5) > 0 ? figures.at(0.9999) / figures.at(0.5) : 0.0);
        std::fflush(stdout);
    }
    std::printf(
        "\nNotes that come and go: a chord of eight struck every 0.5 s, each note released 0.4 s after it starts,\n"
        "default parameters, the same rate, blocks and runs.\n\n"
        "| plug-in | median block | 99th | 99.9th | 99.99th | most | 99.99th / median "
        "|\n|---|---|---|---|---|---|---|\n");
    for (std::size_t i = 0; i < subjects.size(); ++i) {
        const std::vector<double>& musical = all[i].musicalBlocks;
        const double middle = percentile(musical, 0.5);
        std::printf("| %s |", subjects[i].first.c_str());
        for (double micros : {middle, percentile(musical, 0.99), percentile(musical, 0.999),
                              percentile(musical, 0.9999), musical.empty() ? 0.0 : musical.back()})
            cell(micros);
        std::printf(" %.1f× |\n", middle > 0 ? percentile(musical, 0.9999) / middle : 0.0);
    }
    // Where the events' own cost shows, apart from what a busy machine adds to any block.
    std::printf(
        "\n| plug-in | median block with the burst | with the release | without events | page faults of the first "
        "block |\n"
        "|---|---|---|---|---|\n");
    for (std::size_t i = 0; i < subjects.size(); ++i)
        std::printf("| %s | %.1f µs | %.1f µs | %.1f µs | %ld |\n", subjects[i].first.c_str(), all[i].burstMedian,
                    all[i].releaseMedian, all[i].quietMedian, all[i].firstBlockFaults);
    return 0;
}
