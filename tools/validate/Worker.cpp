#include "Worker.h"

#include <chrono>
#include <cstdio>
#include <exception>

#include "CheckList.h"
#include "FloatingPointMode.h"
#include "Subject.h"

#if defined(_WIN32)
#include <windows.h>
#endif

namespace validate {

namespace {

const char kMark[] = "@@quorvel-validate ";

const char* const kOutcomeNames[] = {"PASS", "FAIL", "WARN", "SKIP"};

unsigned nameHash(const char* name) {
    unsigned hash = 2166136261u;
    for (; *name != '\0'; ++name) hash = (hash ^ static_cast<unsigned char>(*name)) * 16777619u;
    return hash;
}

std::string oneLine(std::string text) {
    for (char& c : text)
        if (c == '\n' || c == '\r') c = ' ';
    return text;
}

void report(const std::string& line) {
    std::printf("\n%s%s\n", kMark, line.c_str());  // a fresh line: the plug-in may have left one open
    std::fflush(stdout);
}

Verdict run(const Check& check, Subject& subject, const Options& options) {
    CheckContext context{subject, options.selection.level, options.selection.strict,
                         std::mt19937(options.seed ^ nameHash(check.name)), {}};
    Verdict verdict{check.name, Outcome::Pass, "", 0.0};
    const auto start = std::chrono::steady_clock::now();
    const long blocksBefore = host().blocksRendered;
    floatmode::take();  // a change in an earlier check was that check's failure
    try {
        check.run(context);
        if (const std::optional<std::string> change = floatmode::take()) throw CheckFailed(*change);
        if (!context.warnings.empty()) {
            verdict.outcome = Outcome::Warn;
            verdict.detail = context.warningSummary();
        }
    } catch (const CheckFailed& failure) {
        verdict = {check.name, Outcome::Fail, failure.what(), 0.0};
    } catch (const CheckSkipped& reason) {
        verdict = {check.name, Outcome::Skip, reason.what(), 0.0};
    } catch (const std::exception& error) {
        verdict = {check.name, Outcome::Fail, std::string("threw an exception: ") + error.what(), 0.0};
    } catch (...) {
        verdict = {check.name, Outcome::Fail, "threw an exception of unknown type", 0.0};
    }
    verdict.seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    verdict.blocks = host().blocksRendered - blocksBefore;
    return verdict;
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

const char* outcomeName(Outcome outcome) { return kOutcomeNames[static_cast<int>(outcome)]; }

int runWorker(const Options& options) {
#if defined(_WIN32)
    SetErrorMode(SEM_FAILCRITICALERRORS | SEM_NOGPFAULTERRORBOX);
    SetUnhandledExceptionFilter(endOnCrash);
#endif
    const std::vector<Check> checks = selectedChecks(options.selection);
    Subject subject(options.pluginPath);
    if (options.workerFrom > 0) {
        try {
            subject.load();  // passed once already, in an earlier worker
        } catch (const CheckFailed& failure) {
            std::fprintf(stderr, "quorvel-validate: %s\n", failure.what());
            return 2;
        }
    }
    for (std::size_t i = static_cast<std::size_t>(options.workerFrom); i < checks.size(); ++i) {
        report("begin " + std::to_string(i));
        const Verdict verdict = run(checks[i], subject, options);
        char seconds[32];
        std::snprintf(seconds, sizeof seconds, "%.3f", verdict.seconds);
        report("end " + std::to_string(i) + " " + outcomeName(verdict.outcome) + " " + seconds + " " +
               std::to_string(verdict.blocks) + " " + oneLine(verdict.detail));
        if (i == 0 && verdict.outcome != Outcome::Pass) break;  // nothing runs without loading
    }
    return 0;
}

std::optional<WorkerLine> parseWorkerLine(const std::string& line) {
    const std::size_t at = line.find(kMark);
    if (at == std::string::npos) return std::nullopt;
    char kind[8] = {}, outcome[8] = {};
    int index = 0, used = 0;
    double seconds = 0.0;
    const char* rest = line.c_str() + at + sizeof kMark - 1;
    WorkerLine parsed;
    if (std::sscanf(rest, "begin %d", &index) == 1) {
        parsed.begins = true;
        parsed.index = index;
        return parsed;
    }
    long blocks = 0;
    if (std::sscanf(rest, "%7s %d %7s %lf %ld %n", kind, &index, outcome, &seconds, &blocks, &used) < 5 ||
        std::string(kind) != "end")
        return std::nullopt;
    parsed.index = index;
    parsed.verdict.seconds = seconds;
    parsed.verdict.blocks = blocks;
    parsed.verdict.detail = rest + used;
    for (int i = 0; i < 4; ++i)
        if (std::string(outcome) == kOutcomeNames[i]) {
            parsed.verdict.outcome = static_cast<Outcome>(i);
            return parsed;
        }
    return std::nullopt;
}

}  // namespace validate
