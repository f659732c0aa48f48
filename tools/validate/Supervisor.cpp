#include "Supervisor.h"

#include <chrono>
#include <cstdio>
#include <cstring>
#include <optional>

#include "ChildProcess.h"
#include "CheckList.h"
#include "OutputLogs.h"
#include "PrintedOutput.h"
#include "ReadableText.h"
#include "Sandbox.h"
#include "SupervisorSignals.h"
#include "WorkerReport.h"

namespace validate {

namespace {

using Clock = std::chrono::steady_clock;

// A worker starts slowly where programs are emulated; its first check waits longer.
constexpr int kStartAllowanceSeconds = 600;

void print(const Verdict& verdict) {
    if (verdict.outcome == Outcome::Pass) {
        std::printf("PASS %s\n", verdict.check.c_str());
    } else {
        std::printf("%s %s: %s\n", outcomeName(verdict.outcome), verdict.check.c_str(),
                    readableText(verdict.detail).c_str());
    }
    if (verdict.outcome == Outcome::Fail) {
        for (const std::string& line : verdict.lastOutput) std::printf("    | %s\n", readableText(line).c_str());
        if (!verdict.log.empty()) std::printf("    (all it printed: %s)\n", readableText(verdict.log).c_str());
    }
    std::fflush(stdout);
}

// A finding added to a verdict makes it a failure.
void amend(Verdict& verdict, const std::string& finding) {
    verdict.outcome = Outcome::Fail;
    verdict.detail = verdict.detail.empty() ? finding : verdict.detail + "; " + finding;
}

std::string processes(int count) { return std::to_string(count) + (count == 1 ? " process" : " processes"); }

std::vector<std::string> namesOf(const std::vector<Check>& checks) {
    std::vector<std::string> names;
    for (const Check& check : checks) names.push_back(check.name);
    return names;
}

class Run {
public:
    explicit Run(const Options& options)
        : options(options), checks(selectedChecks(options.selection)), count(static_cast<int>(checks.size())) {
        if (options.selection.only.empty()) logs.emplace(options.logFolder, namesOf(checks));
        signals::watch();
        if (options.sandbox) sandbox::guardSupervisor();
    }

    std::vector<Verdict> all() {
        for (int next = 0; next < count;) {
            if (signals::stopAsked()) signals::endRun();
            next = fromWorker(next);
        }
        if (signals::stopAsked()) signals::endRun();
        if (endedInRun > 0)
            std::printf("The validator ended %s that the plug-in had left running outside its worker's process group\n",
                        processes(endedInRun).c_str());
        if (logs && !logs->folderUsed().empty())
            std::printf("The plug-in's output, a file for each check that printed: %s\n",
                        readableText(logs->folderUsed()).c_str());
        return verdicts;
    }

private:
    const Options& options;
    const std::vector<Check> checks;
    const int count;
    const std::string secret = newSecret();
    std::optional<OutputLogs> logs;  // none when reproducing: the output is shown as it comes
    std::vector<Verdict> verdicts;
    int leftRunning = 0;  // processes ended outside the worker's group since the last verdict
    int endedInRun = 0;
    // From the plug-in's processes to the validator; the worker was killed for it.
    std::optional<signals::FromPlugin> signalled;
    bool workerEnded = false;  // and waited for: the next verdict is the last of it

    long workerNumber = 0;  // the worker now running, or the last

    void noteSignals() {
        std::optional<signals::FromPlugin> from = signals::takeFromPlugin();
        if (!from || from->worker != workerNumber) return;  // late, from one failed already
        if (!signalled) signalled = from;
    }
    // Ends the worker (killed first if asked) and every process it left;
    // those that had left its group count toward the next verdict.
    tools::ChildEnd endWorker(tools::ChildProcess& worker, bool kill) {
        signals::workerEnding();
        if (kill) worker.kill();
        const tools::ChildEnd end = worker.wait();
        leftRunning += end.endedOutsideGroup;
        noteSignals();
        workerEnded = true;
        return end;
    }

    // Runs a worker from check `from` until it ends or has to be ended;
    // returns where the next worker starts (count when the run is over).
    int fromWorker(int from);
    // The verdict on a worker that ended, or hung, before its checks were
    // done; returns where the next worker starts. memory: what is said first
    // when the running check hit the memory limit.
    int stopped(tools::ChildProcess& worker, bool hung, const ReportSequence& sequence, const std::string& memory,
                double seconds);

    void output(int check, const char* bytes, std::size_t size) {
        if (logs) {
            logs->add(check, bytes, size);
        } else {
            std::fwrite(bytes, 1, size, stdout);
            std::fflush(stdout);
        }
    }
    bool loads(int check) const { return std::strcmp(checks[static_cast<std::size_t>(check)].name, kLoadCheck) == 0; }
    // Where a run goes on after check failed the way it did.
    int after(int check) const { return loads(check) ? count : check + 1; }
    void conclude(int check, Verdict verdict) {
        noteSignals();
        if (leftRunning > 0) {
            amend(verdict, "left " + processes(leftRunning) +
                               " running outside the worker's process group (setsid or setpgid) when the worker "
                               "ended; the validator ended " +
                               (leftRunning == 1 ? "it" : "them"));
            verdict.processesEnded += leftRunning;
            leftRunning = 0;
        }
        endedInRun += verdict.processesEnded;
        // The worker may have written reports of earlier checks before it was
        // killed for the signal: the check it was in at its end is the one.
        if (signalled && workerEnded) {
            amend(verdict, signalled->describe());
            signalled.reset();
        }
        verdict.check = checks[static_cast<std::size_t>(check)].name;
        if (logs) {
            verdict.lastOutput = logs->lastLines(check);
            verdict.log = logs->file(check);
        }
        print(verdict);
        verdicts.push_back(std::move(verdict));
    }
    void fail(int check, const std::string& detail, double seconds) {
        Verdict verdict;
        verdict.detail = detail;
        verdict.seconds = seconds;
        conclude(check, std::move(verdict));
    }
};

int Run::stopped(tools::ChildProcess& worker, bool hung, const ReportSequence& sequence, const std::string& memory,
                 double seconds) {
    const tools::ChildEnd end = endWorker(worker, hung);
    const int running = sequence.running();
    if (signalled) {
        // Ended by the validator for the signal: the check it was in then, or
        // between checks the next, fails with it.
        const int check = running >= 0 ? running : sequence.next();
        fail(check, "", seconds);
        return after(check);
    }
    if (running < 0) {
        fail(sequence.next(),
             hung ? "the validator's worker did not begin it in time"
                  : "the validator's worker ended before it: " + end.describe(),
             0.0);
        return count;
    }
    // A process that ends in the middle of a check has crashed, as hosts see it,
    // whether it exited (as the sanitizers make it) or was ended by a signal.
    if (hung)
        fail(running, memory + "hangs: no end within " + std::to_string(options.timeoutSeconds) + " s", seconds);
    else
        fail(running, memory + "crashed: the plug-in's process " + end.describe(), seconds);
    return after(running);
}

int Run::fromWorker(int from) {
    ReportSequence sequence(secret, from, count);
    PrintedOutput printed(secret, from,
                          [this](int check, const char* bytes, std::size_t size) { output(check, bytes, size); });
    // The worker's standard input stays open: it begins each check after the
    // first once the verdict before is taken (see WorkerReport.h).
    tools::ChildProcess worker(
        tools::runningProgram(), workerArguments(options, from),
        tools::ChildProcess::ReportChannel{
            kReportOption, secret + "\n", [&printed](const char* bytes, std::size_t size) { printed.add(bytes, size); },
            true});
    workerEnded = false;
    signalled.reset();
    workerNumber = worker.processId();
    signals::setWorker(workerNumber);
    // Whichever way this ends, no number of an ended worker stays with the handler.
    struct Forget {
        ~Forget() { signals::setWorker(0); }
    } forget;
    if (signals::stopAsked()) worker.kill();  // asked before the worker could be named
    const auto timeout = std::chrono::seconds(options.timeoutSeconds);
    Clock::time_point began = Clock::now();
    Clock::time_point deadline = began + timeout + std::chrono::seconds(kStartAllowanceSeconds);
    std::string memory;  // said when the running check hit the memory limit
    std::string line;
    for (;;) {
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count();
        const tools::ChildProcess::Read read = worker.readLine(line, static_cast<int>(left > 0 ? left : 0));
        const int running = sequence.running();
        const double seconds = std::chrono::duration<double>(Clock::now() - began).count();
        if (signals::stopAsked()) {
            endWorker(worker, true);
            signals::endRun();
        }
        noteSignals();
        if (read != tools::ChildProcess::Read::Line) {
            printed.finish();
            return stopped(worker, read == tools::ChildProcess::Read::Timeout, sequence, memory, seconds);
        }
        // A line is the worker's only while the channel is still its own: a
        // descriptor put in its place carries what another wrote.
        const std::string taken = worker.channelTakenOver();
        if (!taken.empty()) {
            endWorker(worker, true);
            printed.finish();
            const int check = running >= 0 ? running : sequence.next();
            fail(check,
                 "the validator's report channel was taken over in the plug-in's process (" + taken +
                     "), so no verdict of it can be trusted",
                 seconds);
            return after(check);
        }
        std::string why;
        const std::optional<Report> report = sequence.accept(line, why);
        if (!report) {
            endWorker(worker, true);
            printed.finish();
            const int check = running >= 0 ? running : sequence.next();
            fail(check,
                 "the validator's channel carried " + why +
                     ": something in the plug-in's process wrote there, so no verdict of it can be trusted",
                 seconds);
            return after(check);
        }
        switch (report->kind) {
        case Report::Kind::Begin:
            memory.clear();
            break;
        case Report::Kind::Memory:
            memory = "exceeded the memory limit of " + std::to_string(options.maxMemoryMegabytes) + " MB, then ";
            continue;
        case Report::Kind::End: {
            // The worker is ended with its last check: nothing it does after
            // counts. What it left running outside its group is found before
            // the verdict. A signal from the plug-in came in this check: the
            // worker has not begun the next.
            const bool over = sequence.finished() || (loads(report->index) && report->verdict.outcome == Outcome::Fail);
            if (over || signalled) endWorker(worker, true);
            conclude(report->index, report->verdict);
            if (over) return count;
            if (workerEnded) return after(report->index);
            worker.writeInput(kNextCheck);
            break;
        }
        }
        // Each check, and the wait for the next to begin, has the same time of its own.
        began = Clock::now();
        deadline = began + timeout;
    }
}

}  // namespace

std::vector<Verdict> supervise(const Options& options) { return Run(options).all(); }

}  // namespace validate
