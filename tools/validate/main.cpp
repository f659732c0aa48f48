// quorvel-validate: puts a VST 2 plug-in through what hosts do to it and
// reports each check; the plug-in runs in worker processes of this program.
#include <cstdio>
#include <stdexcept>

#include "JUnitReport.h"
#include "MemoryLimit.h"
#include "Options.h"
#include "ReadableText.h"
#include "Supervisor.h"
#include "Worker.h"

namespace {

std::string memoryLimit(const validate::Options& options) {
    std::string why;
    // 0 megabytes means that no limit was asked for.
    if (options.maxMemoryMegabytes == 0) return "no memory limit";
    // limitable fills why with the reason the limit cannot be applied.
    if (!memory::limitable(why)) return "no memory limit: " + why;
    return "memory limit " + std::to_string(options.maxMemoryMegabytes) + " MB";
}

void printHeader(const validate::Options& options) {
    const std::string plugin = validate::readableText(options.pluginPath);
    if (options.selection.only.empty())
        std::printf("Validating %s at level %d, seed %u, %s\n", plugin.c_str(), options.selection.level, options.seed,
                    memoryLimit(options).c_str());
    else
        std::printf("Reproducing %s on %s at level %d, seed %u, %s; what the plug-in prints follows\n",
                    options.selection.only.c_str(), plugin.c_str(), options.selection.level, options.seed,
                    memoryLimit(options).c_str());
    // Flushed so the header comes before anything printed later, including the plug-in output that
    // the reproduce header announces.
    std::fflush(stdout);
}

}  // namespace

// Exit codes are 2 for bad options, a supervisor error or an unwritable report, 1 when any check
// failed, and 0 otherwise.
int main(int argc, char** argv) {
    std::optional<validate::Options> options;
    try {
        options = validate::parseOptions(argc, argv);
    } catch (const std::invalid_argument& error) {
        std::fprintf(stderr, "quorvel-validate: %s\n", error.what());
        return 2;
    }
    // When parseOptions returns no options, the program ends with 0 and runs nothing.
    if (!options) return 0;
    // A process started as a worker runs checks itself and prints no header.
    if (options->workerFrom >= 0) return validate::runWorker(*options);

    printHeader(*options);
    std::vector<validate::Verdict> verdicts;
    try {
        verdicts = validate::supervise(*options);
    } catch (const std::runtime_error& error) {
        std::fprintf(stderr, "quorvel-validate: %s\n", error.what());
        return 2;
    }
    int passed = 0, failed = 0;
    long blocks = 0;
    double seconds = 0.0;
    for (const validate::Verdict& verdict : verdicts) {
        // Warn counts as passed. Outcomes other than Pass, Warn and Fail count as neither, so the
        // two totals can add up to fewer than the verdicts.
        passed += verdict.outcome == validate::Outcome::Pass || verdict.outcome == validate::Outcome::Warn;
        failed += verdict.outcome == validate::Outcome::Fail;
        blocks += verdict.blocks;
        seconds += verdict.seconds;
    }
    std::printf("%zu checks rendered %ld blocks in %.1f s\n", verdicts.size(), blocks, seconds);
    // The hint repeats this run's level and seed, and is shown only for a full run, not a
    // reproduction.
    if (failed > 0 && options->selection.only.empty())
        std::printf("To run a failed check alone: quorvel-validate --reproduce CHECK --level %d --seed %u PLUGIN\n",
                    options->selection.level, options->seed);
    std::printf("%d passed, %d failed\n", passed, failed);
    // A report that cannot be written makes the exit code 2, even when every check passed.
    if (!options->junitPath.empty() && !validate::writeJUnit(options->junitPath, options->pluginPath, verdicts)) {
        std::fprintf(stderr, "quorvel-validate: cannot write '%s'\n", options->junitPath.c_str());
        return 2;
    }
    return failed == 0 ? 0 : 1;
}
