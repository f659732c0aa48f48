#include "Worker.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <exception>
#include <memory>
#include <stdexcept>
#include <thread>

#include "CheckList.h"
#include "ChildProcess.h"
#include "FloatingPointMode.h"
#include "MemoryLimit.h"
#include "PrintedOutput.h"
#include "ReportWriter.h"
#include "Sandbox.h"
#include "Subject.h"
#include "WorkerReport.h"
#include "hosting/HostError.h"

#if defined(_WIN32)
#include <windows.h>
#else
#include <signal.h>
#include <sys/prctl.h>
#include <unistd.h>
#endif

namespace validate {

namespace {

unsigned nameHash(const char* name) {
    unsigned hash = 2166136261u;
    for (; *name != '\0'; ++name) hash = (hash ^ static_cast<unsigned char>(*name)) * 16777619u;
    return hash;
}

Verdict run(const Check& check, Subject& subject, const Options& options) {
    CheckContext context{subject,
                         options.selection.level,
                         options.selection.strict,
                         std::mt19937(options.seed ^ nameHash(check.name)),
                         {}};
    Verdict verdict;
    verdict.check = check.name;
    const auto start = std::chrono::steady_clock::now();
    const long blocksBefore = host().blocksRendered;
    const auto ends = [&verdict](Outcome outcome, const std::string& detail) {
        verdict.outcome = outcome;
        verdict.detail = detail;
    };
    floatmode::take();  // a change in an earlier check was that check's failure
    try {
        check.run(context);
        if (const std::optional<std::string> change = floatmode::take()) throw CheckFailed(*change);
        ends(context.warnings.empty() ? Outcome::Pass : Outcome::Warn, context.warningSummary());
    } catch (const CheckFailed& failure) {
        ends(Outcome::Fail, failure.what());
    } catch (const CheckSkipped& reason) {
        ends(Outcome::Skip, reason.what());
    } catch (const hosting::NotHostable& reason) {
        ends(Outcome::Skip, reason.what());
    } catch (const hosting::HostError& refusal) {
        // The host's words for what the plug-in refused, not an exception of its own.
        ends(Outcome::Fail, refusal.what());
    } catch (const std::exception& error) {
        ends(Outcome::Fail, std::string("threw an exception: ") + error.what());
    } catch (...) {
        ends(Outcome::Fail, "threw an exception of unknown type");
    }
    verdict.seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    verdict.blocks = host().blocksRendered - blocksBefore;
    return verdict;
}

// The supervisor learns at once of the first failed allocation in a check:
// the plug-in may not live to the check's end. Made ready before the check,
// as the failing allocator may not allocate.
struct MemoryNote {
    const tools::ReportWriter* channel = nullptr;
    char line[128] = {};
    std::size_t size = 0;
    std::atomic<bool> armed{false};
    std::atomic<bool> hit{false};

    void arm(const std::string& text) {
        size = std::min(text.size(), sizeof line);
        std::memcpy(line, text.data(), size);
        hit = false;
        armed = true;
    }
    // Whether an allocation failed since arm().
    bool disarm() {
        armed = false;
        return hit.exchange(false);
    }
};
MemoryNote memoryNote;

void allocationFailed() {
    if (!memoryNote.armed.exchange(false)) return;
    memoryNote.hit = true;
    memoryNote.channel->write(memoryNote.line, memoryNote.size);
}

std::string readSecret() {
    char text[80] = {};
    if (std::fgets(text, sizeof text, stdin) == nullptr) return "";
    std::string secret(text);
    while (!secret.empty() && (secret.back() == '\n' || secret.back() == '\r')) secret.pop_back();
    return secret;
}

// Waits for the supervisor's word to begin the next check. Standard input
// closed or taken by the plug-in loses only the wait: the worker goes on.
void waitForNextCheck() {
    char line[16] = {};
    if (std::fgets(line, sizeof line, stdin) == nullptr) clearerr(stdin);
}

#if defined(_WIN32)
// A crash ends the process at once with the exception's code, which the
// supervisor reports; no debugger, no dialog.
LONG WINAPI endOnCrash(EXCEPTION_POINTERS* exception) {
    std::fflush(stdout);
    TerminateProcess(GetCurrentProcess(), exception->ExceptionRecord->ExceptionCode);
    return EXCEPTION_EXECUTE_HANDLER;
}
#endif

}  // namespace

int runWorker(const Options& options) {
#if defined(_WIN32)
    SetErrorMode(SEM_FAILCRITICALERRORS | SEM_NOGPFAULTERRORBOX);
    SetUnhandledExceptionFilter(endOnCrash);
#else
    // Ended with the supervisor, however it ends (a job object does this on Windows).
    const pid_t supervisor = getppid();
    prctl(PR_SET_PDEATHSIG, SIGKILL, 0, 0, 0);
    if (getppid() != supervisor) return 2;
#endif
    // What the plug-in's processes orphan comes here, so each check's end finds it.
    tools::adoptOrphans();
    // Line by line, so what the plug-in printed just before a crash is not lost with it.
    std::setvbuf(stdout, nullptr, _IOLBF, BUFSIZ);
    const std::string secret = readSecret();
    std::unique_ptr<tools::ReportWriter> channel;
    try {
        channel = std::make_unique<tools::ReportWriter>(options.reportChannel);
    } catch (const std::invalid_argument&) {
        std::fprintf(stderr, "quorvel-validate: --worker is for the validator's own use\n");
        return 2;
    }
    const auto send = [&channel](const std::string& line) {
        std::fflush(nullptr);  // what the plug-in printed comes first
        channel->write(line.data(), line.size());
    };
    const auto closeOutput = [&secret](int index) {
        std::fflush(nullptr);
        const std::string mark = printedMark(secret, index);
        std::fwrite(mark.data(), 1, mark.size(), stdout);
        std::fflush(stdout);
    };
    memoryNote.channel = channel.get();
    std::string why;
    if (options.maxMemoryMegabytes > 0 && memory::limitable(why)) {
        if (memory::limit(options.maxMemoryMegabytes, why))
            memory::watchFailures(allocationFailed);
        else
            std::fprintf(stderr, "quorvel-validate: no memory limit: %s\n", why.c_str());
    }
    if (options.sandbox) {
        try {
            sandbox::enter(std::stoi(options.reportChannel));
        } catch (const std::exception& error) {
            std::fprintf(stderr, "quorvel-validate: --sandbox: %s\n", error.what());
            return 2;
        }
    }

    const std::vector<Check> checks = selectedChecks(options.selection);
    const auto from = static_cast<std::size_t>(options.workerFrom);
    Subject subject(options.pluginPath, options.pluginId);
    // A hosted plug-in is opened by each check; a VST 2 library once per worker.
    if (!options.selection.hosted() && from < checks.size() && std::strcmp(checks[from].name, kLoadCheck) != 0) {
        try {
            subject.load();  // passed once already, in an earlier worker
        } catch (const CheckFailed& failure) {
            std::fprintf(stderr, "quorvel-validate: %s\n", failure.what());
            return 2;
        }
    }
    for (std::size_t i = from; i < checks.size(); ++i) {
        const int index = static_cast<int>(i);
        send(beginReport(secret, index));
        memoryNote.arm(memoryReport(secret, index));
        Verdict verdict = run(checks[i], subject, options);
        // Nothing the plug-in starts may outlive its host: a process that left
        // the worker's group would outlive the group's kill.
        if (const int left = tools::endProcessesOutsideGroup()) {
            verdict.processesEnded = left;
            verdict.outcome = Outcome::Fail;
            verdict.detail = "started " + std::to_string(left) + (left == 1 ? " process" : " processes") +
                             " that left the worker's process group (setsid or setpgid) and " +
                             (left == 1 ? "was" : "were") + " still running at the check's end; the validator ended " +
                             (left == 1 ? "it" : "them") + (verdict.detail.empty() ? "" : "; " + verdict.detail);
        }
        const std::string refused = options.sandbox ? sandbox::takeRefusals() : "";
        if (!refused.empty()) {
            verdict.outcome = Outcome::Fail;
            verdict.detail = "the plug-in tried what --sandbox refuses, and was refused: " + refused +
                             (verdict.detail.empty() ? "" : "; " + verdict.detail);
        }
        if (memoryNote.disarm()) {
            verdict.outcome = Outcome::Fail;
            verdict.detail = "exceeded the memory limit of " + std::to_string(options.maxMemoryMegabytes) + " MB" +
                             (verdict.detail.empty() ? "" : "; " + verdict.detail);
        }
        closeOutput(index);
        send(endReport(secret, index, verdict));
        if (std::strcmp(checks[i].name, kLoadCheck) == 0 && verdict.outcome == Outcome::Fail) break;
        if (i + 1 < checks.size()) waitForNextCheck();
    }
    // The supervisor ends this process once it has read the last report:
    // alive until then, its channel can still be looked at (see Supervisor).
    for (;;) std::this_thread::sleep_for(std::chrono::hours(1));
}

}  // namespace validate
