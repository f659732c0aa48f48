/*
 * Runs a batch of renders, each as a child process of this same program started with one job's
 * arguments. runBatch parses the options and picks this process's shard of the jobs from
 * readBatchJobs. A pool of threads then takes job indices from a shared atomic counter and runs
 * each through runJob. Under one mutex, each result updates the counts, the progress line, the
 * failure messages on stderr and the optional report. A stop signal only sets stopSignal: runJob
 * kills its child and removes partial output, and workers start no new job. Once the workers are
 * joined, the signal is raised again with its default action. An existing output that can be
 * summarised is kept, so running the same command again resumes the batch.
 */
#include "Batch.h"

#include <CLI/CLI.hpp>
#include <nlohmann/json.hpp>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <optional>
#include <thread>

#include "AudioSummary.h"
#include "BatchJobs.h"
#include "ParseArguments.h"
#include "ChildProcess.h"
#include "RenderError.h"
#include "Shard.h"

namespace render {

namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

// Shown by --help after the options, as the batch's footer.
const char kExample[] = R"(Each line of JOBS.jsonl is one render, for example:
  {"plugin": "QuorvelMono.so", "midi": "bassline.mid", "output": "mono/bassline.wav",
   "preset": "warm.fxp", "set": {"Cut": 0.6, "8": 0.2}, "automate": {"Cut": "cut.csv"},
   "rate": 48000, "bits": 24}
plugin, midi and output are needed; paths are taken from the jobs file's folder,
outputs from --out-dir. A job's output is the file the single render with the same
options writes (without a spectrogram). Outputs already there are kept (resume).)";

#if defined(_WIN32)
// The signals that stop a batch cleanly; SIGBREAK exists only on Windows and SIGHUP only
// elsewhere.
const int kStopSignals[] = {SIGINT, SIGTERM, SIGBREAK};
#else
const int kStopSignals[] = {SIGINT, SIGTERM, SIGHUP};
#endif
// The number of the stop signal that arrived, or 0. It is written only by onStop and polled by
// every worker and by runJob's read loop; the number is kept so it can be raised again at the end.
volatile std::sig_atomic_t stopSignal = 0;
// It only stores the number, the least a signal handler can do; all the reacting happens in the
// threads that poll it.
extern "C" void onStop(int signal) { stopSignal = signal; }

struct BatchOptions {
    std::string jobsPath, outDir, reportPath;
    std::optional<std::string> shard;  // given empty, it is refused, not "all"
    // hardware_concurrency may report 0, so max keeps at least one worker.
    unsigned workers = std::max(1u, std::thread::hardware_concurrency());
    std::optional<int> shardCount;
};

// Returns nullopt when parseArguments says parsing should stop, and runBatch then exits with 0. It
// passes argc - 1 and argv + 1, so the list is shifted by one element compared with the single
// render's parser.
std::optional<BatchOptions> parseBatchCommandLine(int argc, char** argv) {
    CLI::App app{"Renders a batch of jobs, one JSON object a line, each in a worker process.", "quorvel-render batch"};
    app.footer(kExample);
    BatchOptions options;
    app.add_option("jobs", options.jobsPath, "Jobs file (JSON Lines)")->required();
    app.add_option("--out-dir", options.outDir, "Folder the outputs are written under")->required();
    // Accepted values run from 1 to 1024.
    app.add_option("-j,--jobs", options.workers, "Renders at once (default: the number of cores)")
        ->check(CLI::Range(1u, 1024u));
    app.add_option("--shard", options.shard,
                   "Render only every N-th job from the K-th (from 0): K/N. Without it, Slurm job arrays "
                   "(SLURM_ARRAY_TASK_ID, SLURM_ARRAY_TASK_COUNT) and Kubernetes indexed jobs (JOB_COMPLETION_INDEX "
                   "with --shard-count) choose the share");
    app.add_option("--shard-count", options.shardCount, "The number of shards when JOB_COMPLETION_INDEX gives the index")
        ->check(CLI::Range(1, 1000000));
    app.add_option("--report", options.reportPath,
                   "Write one JSON line per job: output, status, length, peak, RMS, SHA-256 of the samples, time taken, "
                   "error");
    if (!parseArguments(app, argc - 1, argv + 1)) return std::nullopt;
    return options;
}

// A worker killed outright leaves its temporary output behind.
void removePartialOutputs(const std::string& outputPath) {
    // Deletes every file beside the output whose name begins with the output's file name plus
    // ".part-". For example, mono/bassline.wav clears mono/bassline.wav.part-anything. Errors are
    // swallowed through error, and a folder that is missing gives an empty iteration.
    const fs::path output(outputPath);
    std::error_code error;
    for (const fs::directory_entry& entry : fs::directory_iterator(output.parent_path(), error))
        if (entry.path().filename().string().rfind(output.filename().string() + ".part-", 0) == 0)
            fs::remove(entry.path(), error);
}

// The order of Status matters: reportLine indexes its status names by the enum's value.
struct Outcome {
    enum class Status { Rendered, Kept, Failed, Interrupted } status;
    std::string error;
    AudioSummary summary;
};

// The last line a failed render printed is its one-line reason.
std::string reasonOf(const std::string& lastLine, const tools::ChildEnd& end) {
    const std::string prefix = "quorvel-render: ";
    // When the child printed nothing, the reason is how it ended, as end.describe() puts it.
    if (lastLine.empty()) return "the render " + end.describe();
    // The prefix is cut off so the batch's own failure message does not repeat it.
    return lastLine.rfind(prefix, 0) == 0 ? lastLine.substr(prefix.size()) : lastLine;
}

// It fails at once for a line that could not be parsed and keeps a readable existing output.
// Otherwise it clears partial files, runs the child while remembering its last non-empty output
// line, and judges the result by stopSignal, then the exit, then whether the output can be
// summarised.
Outcome runJob(const BatchJob& job) {
    if (!job.error.empty()) return {Outcome::Status::Failed, job.error, {}};
    // An existing output counts as done only if summariseAudioFile accepts it; if that throws, the
    // job is rendered again.
    if (fs::exists(job.outputPath)) {
        try {
            return {Outcome::Status::Kept, "", summariseAudioFile(job.outputPath)};
        } catch (const RenderError&) {
            // Not a finished render: made again.
        }
    }
    std::error_code error;
    // A failure here is ignored.
    fs::create_directories(fs::path(job.outputPath).parent_path(), error);
    // Removes temporaries left by a worker killed in an earlier run before a new render starts.
    removePartialOutputs(job.outputPath);
    std::string lastLine;
    tools::ChildEnd end;
    try {
        tools::ChildProcess render(tools::runningProgram(), job.arguments, tools::ChildProcess::Capture::StdoutAndStderr);
        std::string line;
        for (;;) {
            // The limit of 200 makes readLine return even when the child is silent, so the loop
            // notices stopSignal promptly.
            const tools::ChildProcess::Read read = render.readLine(line, 200);
            if (read == tools::ChildProcess::Read::End) break;
            if (read == tools::ChildProcess::Read::Line && !line.empty()) lastLine = line;
            // kill is repeated on every pass after a stop until the child's output ends.
            if (stopSignal != 0) render.kill();
        }
        end = render.wait();
    } catch (const std::runtime_error& failure) {
        return {Outcome::Status::Failed, failure.what(), {}};
    }
    // This is checked before the exit status, so a stopped job is reported as Interrupted even if
    // its child had already finished.
    if (stopSignal != 0) {
        removePartialOutputs(job.outputPath);
        return {Outcome::Status::Interrupted, "", {}};
    }
    if (!end.succeeded()) {
        removePartialOutputs(job.outputPath);
        return {Outcome::Status::Failed, reasonOf(lastLine, end), {}};
    }
    try {
        // A render whose output cannot then be summarised still fails.
        return {Outcome::Status::Rendered, "", summariseAudioFile(job.outputPath)};
    } catch (const RenderError& failure) {
        return {Outcome::Status::Failed, failure.what(), {}};
    }
}

// Rounds to the nearest second and prints H:MM:SS. For example, 3725.6 becomes 3726, which prints
// as 1:02:06.
std::string duration(double seconds) {
    const long whole = static_cast<long>(seconds + 0.5);
    char text[32];
    std::snprintf(text, sizeof text, "%ld:%02ld:%02ld", whole / 3600, whole / 60 % 60, whole % 60);
    return text;
}

// Jobs done and the time left, on one line of a terminal.
class BatchProgress {
public:
    // The line is drawn only when stderr is a terminal, so redirected logs get no carriage
    // returns.
    BatchProgress(std::size_t total) : enabled(isatty(STDERR_FILENO) != 0), total(total) {}

    void clear() {
        // Blanks 78 columns and returns to the start of the line, so that a message can be printed
        // on a clean line.
        if (shown) std::fprintf(stderr, "\r%*s\r", 78, "");
        shown = false;
    }
    void update(std::size_t done, std::size_t failed, std::size_t rendered) {
        // total == 0 also guards the division below.
        if (!enabled || total == 0) return;
        const double elapsed = std::chrono::duration<double>(Clock::now() - started).count();
        // For example, 7 done of 20 fills 7*30/20 = 10 of the 30 cells.
        const std::size_t filled = done * 30 / total;
        std::string left = "";
        // The time left is the mean time per rendered job over the jobs still to do. Kept jobs are
        // left out of the rate because they take almost no time. For example, 120 s elapsed with 4
        // rendered and 16 to do gives 0:08:00.
        if (rendered > 0 && done < total)
            left = ", " + duration(elapsed / static_cast<double>(rendered) * static_cast<double>(total - done)) + " left";
        // The trailing spaces cover what is left of a longer earlier line.
        std::fprintf(stderr, "\r[%s%s] %zu/%zu jobs%s%s   ", std::string(filled, '#').c_str(),
                     std::string(30 - filled, ' ').c_str(), done, total,
                     failed > 0 ? (", " + std::to_string(failed) + " failed").c_str() : "", left.c_str());
        std::fflush(stderr);
        shown = true;
    }

private:
    bool enabled;
    std::size_t total;
    bool shown = false;
    Clock::time_point started = Clock::now();
};

// Builds one report line. Interrupted jobs never reach here, because the workers skip them, so
// three status names are enough.
nlohmann::json reportLine(const BatchJob& job, const Outcome& outcome, double seconds) {
    static const char* const kStatus[] = {"rendered", "kept", "failed"};
    nlohmann::json line = {{"line", job.line}, {"output", job.output}, {"status", kStatus[static_cast<int>(outcome.status)]}};
    const bool done = outcome.status != Outcome::Status::Failed;
    const AudioSummary& audio = outcome.summary;
    // A failed job gets null in every audio field, so every line has the same keys.
    line["frames"] = done ? nlohmann::json(audio.frames) : nlohmann::json();
    // For example, 96000 frames at 48000 Hz give 2.0 seconds; an unknown rate gives 0 rather than
    // a division by zero.
    line["seconds"] = done ? nlohmann::json(audio.sampleRate > 0 ? double(audio.frames) / audio.sampleRate : 0.0)
                           : nlohmann::json();
    line["peak"] = done ? nlohmann::json(audio.peak) : nlohmann::json();
    line["rms"] = done ? nlohmann::json(audio.rms) : nlohmann::json();
    line["sha256"] = done ? nlohmann::json(audio.sha256) : nlohmann::json();
    line["time"] = seconds;
    line["error"] = done ? nlohmann::json() : nlohmann::json(outcome.error);
    return line;
}

}  // namespace

// Returns 0 when every job of the shard was rendered or kept and 1 when any failed. After a stop,
// it ends by raising that signal.
int runBatch(int argc, char** argv) {
    const std::optional<BatchOptions> parsed = parseBatchCommandLine(argc, argv);
    if (!parsed) return 0;
    const BatchOptions& options = *parsed;
    const Shard shard = chooseShard(options.shard, options.shardCount);
    std::error_code madeFolder;
    fs::create_directories(options.outDir, madeFolder);
    if (madeFolder) throw RenderError("cannot make the output folder '" + options.outDir + "': " + madeFolder.message());
    const std::vector<BatchJob> all = readBatchJobs(options.jobsPath, options.outDir);
    std::vector<const BatchJob*> jobs;
    // Shard membership follows each job's position among all non-blank lines, failing lines
    // included, so every shard numbers the jobs alike.
    for (std::size_t i = 0; i < all.size(); ++i)
        if (shard.takes(static_cast<int>(i))) jobs.push_back(&all[i]);

    std::ofstream report;
    if (!options.reportPath.empty()) {
        // The report is rewritten on every run; jobs kept from an earlier run show up in it as
        // "kept".
        report.open(options.reportPath, std::ios::trunc);
        if (!report) throw RenderError("cannot write the report '" + options.reportPath + "'");
    }
    // From here on, a stop signal no longer ends the process outright; it only sets stopSignal.
    for (int signal : kStopSignals) std::signal(signal, onStop);

    std::mutex lock;  // the report, stderr, the counts
    std::size_t done = 0, failed = 0, rendered = 0;
    BatchProgress progress(jobs.size());
    // Each post-increment hands out a distinct index, so no job is run twice.
    std::atomic<std::size_t> next{0};
    const auto work = [&] {
        // A worker ends when its claimed index is past the end or a stop arrived.
        for (std::size_t i = next++; i < jobs.size() && stopSignal == 0; i = next++) {
            const Clock::time_point started = Clock::now();
            const Outcome outcome = runJob(*jobs[i]);
            const double seconds = std::chrono::duration<double>(Clock::now() - started).count();
            // Interrupted jobs are not counted or reported; their outputs are gone, so a resumed
            // run renders them.
            if (outcome.status == Outcome::Status::Interrupted) continue;
            const std::lock_guard<std::mutex> guard(lock);
            ++done;
            if (outcome.status == Outcome::Status::Rendered) ++rendered;
            if (outcome.status == Outcome::Status::Failed) {
                ++failed;
                progress.clear();
                std::fprintf(stderr, "quorvel-render: job on line %d of '%s' failed: %s\n", jobs[i]->line,
                             options.jobsPath.c_str(), outcome.error.c_str());
            }
            // Flushing after every line keeps the report whole up to the last finished job, even
            // if the process is killed.
            if (report.is_open()) report << reportLine(*jobs[i], outcome, seconds).dump() << '\n' << std::flush;
            progress.update(done, failed, rendered);
        }
    };
    std::vector<std::thread> workers;
    // No more threads than jobs, so an empty shard starts none.
    for (unsigned w = 0; w < std::min<std::size_t>(options.workers, jobs.size()); ++w) workers.emplace_back(work);
    for (std::thread& worker : workers) worker.join();
    progress.clear();

    if (stopSignal != 0) {
        std::fprintf(stderr, "quorvel-render: interrupted after %zu of %zu jobs; the same command resumes the batch\n",
                     done, jobs.size());
        // The default action is restored before raising, so the process ends as that signal would
        // have ended it.
        std::signal(stopSignal, SIG_DFL);
        std::raise(stopSignal);
    }
    if (failed > 0) {
        std::fprintf(stderr, "quorvel-render: %zu of %zu jobs failed\n", failed, jobs.size());
        return 1;
    }
    return 0;
}

}  // namespace render
