/*
 * Runs a batch of render jobs read from a JSON Lines file, each in a child process running this
 * same program with the job's arguments. Jobs are filtered by shard and weighed by song length for
 * the progress estimate. Worker threads take job indexes from a shared atomic counter. A job whose
 * output is already finished is kept without rerunning. Results go to stderr, to the progress line
 * and to an optional report, all under one mutex. A stop signal lets each worker kill its current
 * child, and then the signal is raised again once the workers have joined.
 */
#include "batch/Batch.h"

#include <CLI/CLI.hpp>
#include <nlohmann/json.hpp>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <optional>
#include <thread>

#include "audio/AudioSummary.h"
#include "batch/BatchJobs.h"
#include "ChildProcess.h"
#include "batch/FinishedOutput.h"
#include "midi/MidiFile.h"
#include "flow/ParseArguments.h"
#include "process/RenderError.h"
#include "batch/Shard.h"
#include "midi/TempoMap.h"

namespace render {

namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

const char kDescription[] = R"(Renders a batch of jobs, each in a worker process of its own. Example:

  quorvel-render batch demo/jobs.jsonl --out-dir renders --report renders/report.jsonl
)";

const char kExample[] = R"(Each line of JOBS.jsonl is one render, for example:
  {"plugin": "QuorvelMono.so", "midi": "bassline.mid", "output": "mono/bassline.wav",
   "set": {"Cut": 0.6, "8": 0.2}, "rate": 48000, "bits": 24, "tail": 4}
plugin, midi and output are needed. Every option of the single render is a key,
with the same meaning and name (a dash or an underscore alike; preset is load_fxp):
)";

const char kExampleEnd[] = R"(Flags take true or false; set maps parameters to values, automate to files.
Inputs are taken from the jobs file's folder (an LV2 plug-in URI is no file);
output, picture and save_fxp from --out-dir, which they may not leave. A job's
output is the file the single render with the same options writes. Outputs
finished by an earlier run are kept.)";

#if defined(_WIN32)
// These signals stop the batch. Workers and the child loop poll for them instead of being cut off.
const int kStopSignals[] = {SIGINT, SIGTERM, SIGBREAK};
#else
const int kStopSignals[] = {SIGINT, SIGTERM, SIGHUP};
#endif
// A handler may only write a `volatile sig_atomic_t`. A value of 0 means no stop was asked for.
volatile std::sig_atomic_t stopSignal = 0;
extern "C" void onStop(int signal) { stopSignal = signal; }

struct BatchOptions {
    std::string jobsPath, outDir, reportPath;
    std::optional<std::string> shard;  // given empty, it is refused, not "all"
    // `hardware_concurrency` may return 0, so at least one worker is kept.
    unsigned workers = std::max(1u, std::thread::hardware_concurrency());
    std::optional<int> shardCount;
    double jobTimeout = 1800.0;
    long jobMemory = 8192;  // MiB; 0 for no limit
};

// Returns nullopt when `parseArguments` reports nothing to run, and `runBatch` then exits with 0.
// The first argument is dropped before parsing.
std::optional<BatchOptions> parseBatchCommandLine(int argc, char** argv) {
    CLI::App app{kDescription, "quorvel-render batch"};
    // The footer is the example, then the job keys as `describeJobKeys` lists them, then the rules
    // about paths.
    app.footer(kExample + describeJobKeys() + kExampleEnd);
    BatchOptions options;
    app.add_option("jobs", options.jobsPath, "Jobs file (JSON Lines)")->required();
    app.add_option("--out-dir", options.outDir, "Folder the outputs are written under")->required();
    app.add_option("-j,--jobs", options.workers, "Renders at once (default: the number of cores)")
        ->check(CLI::Range(1u, 1024u));
    app.add_option("--report", options.reportPath,
                   "Write one JSON line per job: its files and settings, status, length, peak, samples clipped, "
                   "RMS, SHA-256 of the samples, time taken, error");
    app.add_option("--job-timeout", options.jobTimeout,
                   "A job still running after this many seconds counts as hanging and is killed")
        ->capture_default_str()
        ->check(CLI::Range(1.0, 7.0 * 86400.0));
    app.add_option("--job-memory", options.jobMemory,
                   "Each job may take this many MiB of memory (address space), 0 for no limit; a plug-in that "
                   "takes more fails its job alone")
        ->capture_default_str()
        ->check(CLI::Range(0L, 1L << 30));
    app.add_option("--shard", options.shard,
                   "Render only every N-th job from the K-th (from 0): K/N. Without it, Slurm job arrays "
                   "and Kubernetes indexed jobs (JOB_COMPLETION_INDEX with --shard-count) choose the share");
    app.add_option("--shard-count", options.shardCount,
                   "The number of shards when JOB_COMPLETION_INDEX gives the index")
        ->check(CLI::Range(1, 1000000));
    if (!parseArguments(app, argc - 1, argv + 1)) return std::nullopt;
    return options;
}

// Only the temporary names our own writers give (NAME.part-DIGITS, and
// NAME.part-DIGITS.scratch for a normalising render) are removed, never a
// file that merely looks like one.
void removeTemporaryFiles(const BatchJob& job) {
    for (const std::string& written : job.written) {
        const fs::path file(written);
        // For a written "out/a.wav", "a.wav.part-12" and "a.wav.part-12.scratch" are removed.
        // "a.wav.part-", "a.wav.part-x" and "a.wav.part-12.bak" are kept.
        const std::string prefix = file.filename().string() + ".part-";
        std::error_code error;
        // The error-code overload turns a missing folder into an empty listing instead of an
        // exception.
        for (const fs::directory_entry& entry : fs::directory_iterator(file.parent_path(), error)) {
            const std::string name = entry.path().filename().string();
            if (name.size() <= prefix.size() || name.compare(0, prefix.size(), prefix) != 0) continue;
            const std::size_t digitsEnd = name.find_first_not_of("0123456789", prefix.size());
            if (digitsEnd == prefix.size()) continue;
            if (digitsEnd == std::string::npos || name.compare(digitsEnd, std::string::npos, ".scratch") == 0)
                fs::remove(entry.path(), error);
        }
    }
}

struct Outcome {
    // Rendered, Kept and Failed index `kStatus` in `reportLine` by position. Interrupted outcomes
    // are never reported.
    enum class Status { Rendered, Kept, Failed, Interrupted } status;
    std::string error;
    AudioSummary summary;
};

// The last line a failed render printed is its one-line reason.
std::string reasonOf(const std::string& lastLine, const tools::ChildEnd& end) {
    const std::string prefix = "quorvel-render: ";
    if (lastLine.empty()) return "the render " + end.describe();
    return lastLine.rfind(prefix, 0) == 0 ? lastLine.substr(prefix.size()) : lastLine;
}

Outcome renderJob(const BatchJob& job, double timeoutSeconds, long memoryMegabytes) {
    // A finished output with its marker is kept as it is, and its summary is read back from it.
    if (const std::optional<AudioSummary> kept = finishedOutput(job.outputPath, job.markerPath))
        return {Outcome::Status::Kept, "", *kept};
    fs::create_directories(fs::path(job.outputPath).parent_path());
    // Leftovers and the marker from an earlier attempt go first, so that attempt is not taken as
    // finished.
    removeTemporaryFiles(job);
    std::error_code error;
    fs::remove(job.markerPath, error);
    std::string lastLine;
    tools::ChildEnd end;
    bool hung = false;
    {
        std::vector<std::string> arguments = job.arguments;
        if (memoryMegabytes > 0)
            arguments.insert(arguments.begin(), "--memory-limit=" + std::to_string(memoryMegabytes));
        // The child's stdout and stderr come back as lines, and the last non-empty line is kept as
        // the failure reason.
        tools::ChildProcess render(tools::runningProgram(), arguments, tools::ChildProcess::Capture::StdoutAndStderr);
        const Clock::time_point deadline =
            Clock::now() + std::chrono::milliseconds(static_cast<long long>(timeoutSeconds * 1000.0));
        std::string line;
        for (;;) {
            const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count();
            // Waiting at most 200 ms lets the loop check the stop signal and the deadline at least
            // that often. Past the deadline the wait is 0.
            const tools::ChildProcess::Read read =
                render.readLine(line, static_cast<int>(std::clamp<long long>(left, 0, 200)));
            if (read == tools::ChildProcess::Read::End) break;
            if (read == tools::ChildProcess::Read::Line && !line.empty()) lastLine = line;
            if (stopSignal != 0 || left <= 0) {
                // A kill counts as hanging only when no stop signal caused it.
                hung = stopSignal == 0;
                render.kill();
                break;
            }
        }
        // The inner scope ends the child object after `wait`, before any temporary files are
        // removed.
        end = render.wait();
    }
    // A killed child cannot clean up, so its partial files are removed here.
    if (stopSignal != 0 || hung) removeTemporaryFiles(job);
    if (stopSignal != 0) return {Outcome::Status::Interrupted, "", {}};
    if (hung)
        return {Outcome::Status::Failed,
                "hanging: the render did not end within " + numberText(timeoutSeconds) +
                    " seconds (--job-timeout); it was killed with every process it started",
                {}};
    if (!end.succeeded()) {
        removeTemporaryFiles(job);
        return {Outcome::Status::Failed, reasonOf(lastLine, end), {}};
    }
    // Writes the marker and returns the summary read from the new output.
    return {Outcome::Status::Rendered, "", recordFinishedOutput(job.outputPath, job.markerPath)};
}

// One job's trouble, whatever it is, stays with that job.
Outcome runJob(const BatchJob& job, double timeoutSeconds, long memoryMegabytes) {
    // A job that could not be parsed fails with that reason and runs nothing.
    if (!job.error.empty()) return {Outcome::Status::Failed, job.error, {}};
    try {
        return renderJob(job, timeoutSeconds, memoryMegabytes);
    } catch (const std::exception& failure) {
        removeTemporaryFiles(job);
        return {Outcome::Status::Failed, failure.what(), {}};
    } catch (...) {
        removeTemporaryFiles(job);
        return {Outcome::Status::Failed, "an unknown failure", {}};
    }
}

// How long a job's song plays, to weigh it in the time left; a file that
// cannot be read counts as short, and its job soon tells why.
double songSeconds(const BatchJob& job) {
    if (!job.error.empty()) return 0.0;
    try {
        // The song length is the largest end tick over all tracks, turned into seconds through its
        // tempo map.
        const MidiFile midi = loadMidiFile(job.midiPath);
        const TempoMap tempo(midi, 60.0e6 / job.tempo);
        std::int64_t last = 0;
        for (const MidiTrack& track : midi.tracks) last = std::max(last, track.endTick);
        return tempo.seconds(last);
    } catch (const std::exception&) {
        return 0.0;
    }
}

std::string duration(double seconds) {
    // The value is rounded to whole seconds, so 3725.4 prints as "1:02:05".
    const long whole = static_cast<long>(seconds + 0.5);
    char text[32];
    std::snprintf(text, sizeof text, "%ld:%02ld:%02ld", whole / 3600, whole / 60 % 60, whole % 60);
    return text;
}

// Jobs done and the time left, on one line of a terminal. The time left
// comes from the audio rendered so far, not the count of jobs: songs differ
// in length, and kept outputs cost nothing.
class BatchProgress {
public:
    // The bar is drawn only when stderr is a terminal, but `update` still counts rendered seconds.
    explicit BatchProgress(std::size_t total) : enabled(isatty(STDERR_FILENO) != 0), total(total) {}

    void clear() {
        // Blanks 78 columns, then returns to the start of the line so other text can follow.
        if (shown) std::fprintf(stderr, "\r%*s\r", 78, "");
        shown = false;
    }
    // seconds: the song's length; rendered: whether it took work.
    void update(std::size_t done, std::size_t failed, double seconds, bool rendered, double secondsLeft) {
        // Failed jobs count here, since they took time. Kept jobs are left out because they cost
        // nothing.
        if (rendered) renderedSeconds += seconds + kJobSeconds;
        if (!enabled || total == 0) return;
        const double elapsed = std::chrono::duration<double>(Clock::now() - started).count();
        // Fills 30 columns in proportion to the jobs done.
        const std::size_t filled = done * 30 / total;
        std::string left;
        // For example, two rendered 48-second songs make 100 weighted seconds. After 50 s elapsed,
        // with 200 song seconds and 3 jobs left, the estimate is 0.5 × 206 = 103 s. There is no
        // estimate until some job has rendered.
        if (renderedSeconds > 0.0 && done < total)
            left = ", " + duration(elapsed / renderedSeconds * (secondsLeft + kJobSeconds * double(total - done))) +
                   " left";
        std::fprintf(stderr, "\r[%s%s] %zu/%zu jobs%s%s   ", std::string(filled, '#').c_str(),
                     std::string(30 - filled, ' ').c_str(), done, total,
                     failed > 0 ? (", " + std::to_string(failed) + " failed").c_str() : "", left.c_str());
        std::fflush(stderr);
        shown = true;
    }

private:
    // What a job costs beside its song: starting, loading the plug-in, the tail.
    static constexpr double kJobSeconds = 2.0;
    bool enabled;
    std::size_t total;
    bool shown = false;
    double renderedSeconds = 0.0;
    Clock::time_point started = Clock::now();
};

// Every key is always present. Fields that cannot be known are null: settings, rate and bits for a
// job that failed to parse, audio fields for a failure, and the error otherwise.
nlohmann::json reportLine(const BatchJob& job, const Outcome& outcome, double seconds) {
    static const char* const kStatus[] = {"rendered", "kept", "failed"};
    using nlohmann::json;
    json line = {{"line", job.line}, {"output", job.output}, {"status", kStatus[static_cast<int>(outcome.status)]}};
    line["plugin"] = job.plugin.empty() ? json() : json(job.plugin);
    line["midi"] = job.midi.empty() ? json() : json(job.midi);
    line["settings"] = job.error.empty() ? job.settings : json();
    line["rate"] = job.error.empty() ? json(job.sampleRate) : json();
    line["bits"] = job.error.empty() ? json(job.bits) : json();
    const bool done = outcome.status != Outcome::Status::Failed;
    const AudioSummary& audio = outcome.summary;
    line["frames"] = done ? json(audio.frames) : json();
    line["seconds"] = done ? json(audio.sampleRate > 0 ? double(audio.frames) / audio.sampleRate : 0.0) : json();
    line["peak"] = done ? json(audio.peak) : json();
    line["clipped"] = done ? json(audio.clipped) : json();
    line["faded"] = done ? json(audio.faded) : json();
    line["rms"] = done ? json(audio.rms) : json();
    line["sha256"] = done ? json(audio.sha256) : json();
    line["time"] = seconds;
    line["error"] = done ? json() : json(outcome.error);
    return line;
}

// Text from a jobs file or a plug-in need not be UTF-8; the report stays JSON.
std::string jsonText(const nlohmann::json& value) {
    // The replace handler puts U+FFFD in place of invalid UTF-8 instead of throwing.
    return value.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
}

}  // namespace

int runBatch(int argc, char** argv) {
    const std::optional<BatchOptions> parsed = parseBatchCommandLine(argc, argv);
    if (!parsed) return 0;
    const BatchOptions& options = *parsed;
    // The shard is chosen before any folder or file is touched.
    const Shard shard = chooseShard(options.shard, options.shardCount);
    std::error_code madeFolder;
    fs::create_directories(options.outDir, madeFolder);
    if (madeFolder)
        throw RenderError("cannot make the output folder '" + options.outDir + "': " + madeFolder.message());
    const std::vector<BatchJob> all = readBatchJobs(options.jobsPath, options.outDir);
    std::vector<const BatchJob*> jobs;
    std::vector<double> lengths;
    double secondsLeft = 0.0;
    // Shards take jobs by their 0-based index in the file. All song lengths are read here, one
    // after another, before any worker starts.
    for (std::size_t i = 0; i < all.size(); ++i)
        if (shard.takes(static_cast<int>(i))) {
            jobs.push_back(&all[i]);
            lengths.push_back(songSeconds(all[i]));
            secondsLeft += lengths.back();
        }

    std::ofstream report;
    if (!options.reportPath.empty()) {
        // The report is rewritten from scratch each run. Kept jobs are described again from their
        // files.
        report.open(options.reportPath, std::ios::trunc);
        if (!report) throw RenderError("cannot write the report '" + options.reportPath + "'");
    }
    // Handlers go in only after setup, so a signal during setup ends the program at once in the
    // usual way.
    for (int signal : kStopSignals) std::signal(signal, onStop);

    std::mutex lock;  // the report, stderr, the counts
    std::size_t done = 0, failed = 0;
    BatchProgress progress(jobs.size());
    // Each increment hands out one index, so every job goes to exactly one worker.
    std::atomic<std::size_t> next{0};
    const auto work = [&] {
        // The stop signal is checked before each new job, so workers only finish what they already
        // hold.
        for (std::size_t i = next++; i < jobs.size() && stopSignal == 0; i = next++) {
            const Clock::time_point started = Clock::now();
            const Outcome outcome = runJob(*jobs[i], options.jobTimeout, options.jobMemory);
            const double seconds = std::chrono::duration<double>(Clock::now() - started).count();
            // An interrupted job is neither counted nor reported, and a rerun will render it.
            if (outcome.status == Outcome::Status::Interrupted) continue;
            const std::lock_guard<std::mutex> guard(lock);
            ++done;
            secondsLeft -= lengths[i];
            if (outcome.status == Outcome::Status::Failed) {
                ++failed;
                progress.clear();
                std::fprintf(stderr, "quorvel-render: job on line %d of '%s' failed: %s\n", jobs[i]->line,
                             options.jobsPath.c_str(), outcome.error.c_str());
            }
            if (report.is_open()) report << jsonText(reportLine(*jobs[i], outcome, seconds)) << '\n' << std::flush;
            progress.update(done, failed, lengths[i], outcome.status != Outcome::Status::Kept, secondsLeft);
        }
    };
    std::vector<std::thread> workers;
    // There are never more threads than jobs, and with no jobs none start.
    for (unsigned w = 0; w < std::min<std::size_t>(options.workers, jobs.size()); ++w) workers.emplace_back(work);
    for (std::thread& worker : workers) worker.join();
    progress.clear();

    if (stopSignal != 0) {
        std::fprintf(stderr, "quorvel-render: interrupted after %zu of %zu jobs; the same command resumes the batch\n",
                     done, jobs.size());
        // The default action is restored and the signal raised again, so the process ends by that
        // signal.
        std::signal(stopSignal, SIG_DFL);
        std::raise(stopSignal);
    }
    // Any failed job makes the exit status 1.
    if (failed > 0) {
        std::fprintf(stderr, "quorvel-render: %zu of %zu jobs failed\n", failed, jobs.size());
        return 1;
    }
    return 0;
}

}  // namespace render
