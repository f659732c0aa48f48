#include "Supervisor.h"

#include <chrono>
#include <cstdio>

#include "ChildProcess.h"
#include "CheckList.h"
#include "Worker.h"

namespace validate {

namespace {

void print(const Verdict& verdict) {
    if (verdict.outcome == Outcome::Pass)
        std::printf("PASS %s\n", verdict.check.c_str());
    else
        std::printf("%s %s: %s\n", outcomeName(verdict.outcome), verdict.check.c_str(), verdict.detail.c_str());
    std::fflush(stdout);
}

// A worker starts slowly where programs are emulated; its first check waits longer.
constexpr int kStartAllowanceSeconds = 600;

}  // namespace

std::vector<Verdict> supervise(const Options& options) {
    const std::vector<Check> checks = selectedChecks(options.selection);
    std::vector<Verdict> verdicts;
    const std::string self = tools::runningProgram();
    std::size_t next = 0;
    while (next < checks.size()) {
        tools::ChildProcess worker(self, workerArguments(options, static_cast<int>(next)));
        int current = -1;
        auto started = std::chrono::steady_clock::now();
        std::string line;
        bool ended = false;
        while (!ended) {
            const int allowance = options.timeoutSeconds + (current < 0 ? kStartAllowanceSeconds : 0);
            switch (worker.readLine(line, allowance * 1000)) {
            case tools::ChildProcess::Read::Line: {
                const std::optional<WorkerLine> parsed = parseWorkerLine(line);
                if (!parsed || parsed->index < 0 || static_cast<std::size_t>(parsed->index) >= checks.size()) break;
                if (parsed->begins) {
                    current = parsed->index;
                    started = std::chrono::steady_clock::now();
                    break;
                }
                Verdict verdict = parsed->verdict;
                verdict.check = checks[static_cast<std::size_t>(parsed->index)].name;
                print(verdict);
                verdicts.push_back(verdict);
                next = static_cast<std::size_t>(parsed->index) + 1;
                current = -1;
                if (parsed->index == 0 && verdict.outcome != Outcome::Pass) return verdicts;
                break;
            }
            case tools::ChildProcess::Read::Timeout: {
                worker.kill();
                worker.wait();
                if (current < 0) {
                    verdicts.push_back({checks[next].name, Outcome::Fail, "the validator's worker did not start", 0.0});
                    print(verdicts.back());
                    return verdicts;
                }
                verdicts.push_back({checks[static_cast<std::size_t>(current)].name, Outcome::Fail,
                                    "hangs: no end within " + std::to_string(options.timeoutSeconds) + " s",
                                    static_cast<double>(options.timeoutSeconds)});
                print(verdicts.back());
                next = static_cast<std::size_t>(current) + 1;
                ended = true;
                break;
            }
            case tools::ChildProcess::Read::End: {
                const tools::ChildEnd end = worker.wait();
                ended = true;
                if (current >= 0) {
                    const double seconds =
                        std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();
                    verdicts.push_back({checks[static_cast<std::size_t>(current)].name, Outcome::Fail,
                                        "crashed: the plug-in's process " + end.describe(), seconds});
                    print(verdicts.back());
                    if (current == 0) return verdicts;
                    next = static_cast<std::size_t>(current) + 1;
                } else if (next < checks.size()) {
                    verdicts.push_back({checks[next].name, Outcome::Fail,
                                        "the validator's worker ended before it: " + end.describe(), 0.0});
                    print(verdicts.back());
                    return verdicts;
                }
                break;
            }
            }
        }
    }
    return verdicts;
}

}  // namespace validate
