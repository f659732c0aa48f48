#include "Worker.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <exception>
#include <memory>
#include <stdexcept>

#include "CheckList.h"
#include "FloatingPointMode.h"
#include "MemoryLimit.h"
#include "PrintedOutput.h"
#include "ReportWriter.h"
#include "Subject.h"
#include "WorkerReport.h"

#if defined(_WIN32)
#include <windows.h>
#endif

namespace validate {

namespace {

unsigned nameHash(const char* name) {
    unsigned hash = 2166136261u;
    for (; *name != '\0'; ++name) hash = (hash ^ static_cast<unsigned char>(*name)) * 16777619u;
    return hash;
}

Verdict run(const Check& check, Subject& subject, const Options& options) {
    CheckContext context{subject, options.selection.level, options.selection.strict,
                         std::mt19937(options.seed ^ nameHash(check.name)), {}};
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
#endif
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

    const std::vector<Check> checks = selectedChecks(options.selection);
    const auto from = static_cast<std::size_t>(options.workerFrom);
    Subject subject(options.pluginPath);
    if (from < checks.size() && std::strcmp(checks[from].name, kLoadCheck) != 0) {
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
        if (memoryNote.disarm()) {
            verdict.outcome = Outcome::Fail;
            verdict.detail = "exceeded the memory limit of " + std::to_string(options.maxMemoryMegabytes) + " MB" +
                             (verdict.detail.empty() ? "" : "; " + verdict.detail);
        }
        closeOutput(index);
        send(endReport(secret, index, verdict));
        if (std::strcmp(checks[i].name, kLoadCheck) == 0 && verdict.outcome == Outcome::Fail) break;
    }
    return 0;
}

}  // namespace validate
