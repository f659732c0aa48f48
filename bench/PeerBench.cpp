// Real-time factor of VST 2 instruments on the same two patterns, notes held
// and notes that come and go as in music: seconds of audio per second of CPU
// the rendering thread spends inside processReplacing.
//   quorvel_peerbench [--rounds N] NAME=PLUGIN.so ...
// Runs are interleaved round by round, so a busy moment of a shared machine
// touches every plug-in alike; the table shows the median of the rounds.
#include <algorithm>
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

constexpr double kSampleRate = 44100.0;
constexpr int kBlock = 512;
constexpr double kSeconds = 10.0;
constexpr unsigned char kChord[] = {57, 60, 64, 67, 69, 72, 76, 79};

enum class Pattern { Held, ComeAndGo };

// Reads this thread's own CPU clock, so time spent descheduled while the machine is busy is not
// counted as the plug-in's.
double threadSeconds() {
    timespec now{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
    return static_cast<double>(now.tv_sec) + static_cast<double>(now.tv_nsec) * 1e-9;
}

// One fresh instance playing the pattern for kSeconds; 0 when the plug-in cannot run.
double realTimeFactor(const PluginLibrary& library, int notes, Pattern pattern) {
    // A new instance for every call, so voices or filter state left by an earlier run cannot carry
    // over into this one.
    HostedPlugin plugin(library.vstEntry(), fixedHost<static_cast<int>(kSampleRate), kBlock>);
    AEffect* effect = plugin.record();
    if (effect == nullptr) return 0.0;
    plugin.dispatch(effOpen);
    plugin.switchOn(kSampleRate, kBlock);
    plugin.dispatch(effStartProcess);

    // At least two channels, and as many as the plug-in declares on either side; inputs and
    // outputs get separate buffers of kBlock frames each.
    const int channels = std::max({effect->numInputs, effect->numOutputs, 2});
    std::vector<std::vector<float>> buffers(static_cast<std::size_t>(2 * channels), std::vector<float>(kBlock));
    std::vector<float*> inputs, outputs;
    for (int c = 0; c < channels; ++c) {
        inputs.push_back(buffers[static_cast<std::size_t>(c)].data());
        outputs.push_back(buffers[static_cast<std::size_t>(channels + c)].data());
    }
    // Held notes are sent once, before the timed loop, and never released, so every block renders
    // the same sustained voices; kChord is indexed only up to notes, which is 1 or 8.
    if (pattern == Pattern::Held) {
        std::vector<MidiMessage> chord;
        for (int n = 0; n < notes; ++n) chord.push_back(MidiMessage{0, 0x90, kChord[n], 100});
        plugin.sendMidi(chord);
    }

    double busy = 0.0;
    const int blocks = static_cast<int>(kSeconds * kSampleRate / kBlock);
    for (int block = 0; block < blocks; ++block) {
        if (pattern == Pattern::ComeAndGo) {
            // Events are worked out from the block's first frame and sent before the clock starts,
            // so only processReplacing is timed.
            const std::vector<MidiMessage> events = bench::struckChordIn(block * kBlock, kBlock, notes, kSampleRate);
            if (!events.empty()) plugin.sendMidi(events);
        }
        // Clears every buffer, inputs and outputs alike, so each block starts from silence
        // whatever the plug-in wrote before.
        for (auto& input : buffers) std::fill(input.begin(), input.begin() + kBlock, 0.0f);
        const double start = threadSeconds();
        plugin.process(inputs.data(), outputs.data(), kBlock);
        busy += threadSeconds() - start;
    }
    plugin.dispatch(effStopProcess);
    plugin.dispatch(effMainsChanged, 0, 0);
    // Seconds of audio over seconds busy: 861 blocks of 512 frames is about 9.996 s, so 0.1 s busy
    // gives a factor near 100. A zero busy time gives 0 instead of a division by zero.
    return busy > 0.0 ? blocks * kBlock / kSampleRate / busy : 0.0;
}

// The library is held through a pointer, so moving the Subject into the vector leaves the loaded
// library where it is.
struct Subject {
    std::string name;
    std::unique_ptr<PluginLibrary> library;
    // One factor per round: held, then come and go; 1 note, then 8.
    std::vector<double> factors[2][2];
};

// For an even count this takes the upper middle value (four values give index 2); empty gives 0.
double median(std::vector<double> values) {
    std::sort(values.begin(), values.end());
    return values.empty() ? 0.0 : values[values.size() / 2];
}

// The factors of one pattern, then ours (named Quorvel...) against every peer.
void printTables(const std::vector<Subject>& subjects, int pattern) {
    std::printf("| plug-in | 1 note | 8 notes |\n|---|---|---|\n");
    for (const Subject& subject : subjects)
        std::printf("| %s | %.0f | %.0f |\n", subject.name.c_str(), median(subject.factors[pattern][0]),
                    median(subject.factors[pattern][1]));
    std::printf("\n| ratio | 1 note | 8 notes |\n|---|---|---|\n");
    for (const Subject& ours : subjects) {
        // rfind with position 0 is a prefix test: only names starting with Quorvel count as ours.
        if (ours.name.rfind("Quorvel", 0) != 0) continue;
        for (const Subject& peer : subjects) {
            if (peer.name.rfind("Quorvel", 0) == 0) continue;
            double ratio[2];
            for (int notes = 0; notes < 2; ++notes) {
                const double theirs = median(peer.factors[pattern][notes]);
                // Above 1 means ours renders more audio per CPU second than the peer; a peer
                // median of 0 prints 0.
                ratio[notes] = theirs > 0 ? median(ours.factors[pattern][notes]) / theirs : 0.0;
            }
            std::printf("| %s / %s | %.2f | %.2f |\n", ours.name.c_str(), peer.name.c_str(), ratio[0], ratio[1]);
        }
    }
}

}  // namespace

int main(int argc, char** argv) {
    int rounds = 3;
    std::vector<Subject> subjects;
    for (int i = 1; i < argc; ++i) {
        // A trailing --rounds without a value falls through to the NAME=PLUGIN check and prints
        // usage.
        if (std::strcmp(argv[i], "--rounds") == 0 && i + 1 < argc) {
            rounds = std::max(1, std::atoi(argv[++i]));
            continue;
        }
        const char* equals = std::strchr(argv[i], '=');
        if (equals == nullptr) {
            std::fprintf(stderr, "usage: quorvel_peerbench [--rounds N] NAME=PLUGIN.so ...\n");
            return 2;
        }
        Subject subject{std::string(argv[i], static_cast<std::size_t>(equals - argv[i])),
                        std::make_unique<PluginLibrary>(equals + 1),
                        {}};
        // Every library is loaded before any timing starts, so one bad path stops the run without
        // any table.
        if (!subject.library->isLoaded()) {
            std::fprintf(stderr, "quorvel_peerbench: %s: %s\n", equals + 1, subject.library->error().c_str());
            return 1;
        }
        subjects.push_back(std::move(subject));
    }
    // Rounds are outermost, so each round measures every plug-in, pattern and note count before
    // the next one begins; notes index 0 plays 1 note and index 1 plays 8.
    for (int round = 0; round < rounds; ++round)
        for (Subject& subject : subjects)
            for (int pattern = 0; pattern < 2; ++pattern)
                for (int notes = 0; notes < 2; ++notes)
                    subject.factors[pattern][notes].push_back(realTimeFactor(
                        *subject.library, notes == 0 ? 1 : 8, pattern == 0 ? Pattern::Held : Pattern::ComeAndGo));

    std::printf(
        "Real-time factor (seconds of audio per CPU second of the rendering thread in processReplacing),\n"
        "44.1 kHz, block %d, %.0f s, median of %d interleaved rounds; higher is better.\n\n"
        "Notes held:\n\n",
        kBlock, kSeconds, rounds);
    printTables(subjects, 0);
    std::printf(
        "\nNotes that come and go: the chord (MIDI notes 48 + 0, 4, 7, 12, 16, 19, 24, 28) struck every\n"
        "0.5 s, each note released 0.4 s after it starts:\n\n");
    printTables(subjects, 1);
    return 0;
}
