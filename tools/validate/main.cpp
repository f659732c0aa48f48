// quorvel-validate: puts a VST 2 plug-in through what hosts do to it and
// reports each check; the plug-in runs in worker processes of this program.
#include <cstdio>
#include <stdexcept>

#include "JUnitReport.h"
#include "Options.h"
#include "Supervisor.h"
#include "Worker.h"

int main(int argc, char** argv) {
    std::optional<validate::Options> options;
    try {
        options = validate::parseOptions(argc, argv);
    } catch (const std::invalid_argument& error) {
        std::fprintf(stderr, "quorvel-validate: %s\n", error.what());
        return 2;
    }
    if (!options) return 0;
    if (options->workerFrom >= 0) return validate::runWorker(*options);

    std::printf("Validating %s at level %d, seed %u\n", options->pluginPath.c_str(), options->selection.level,
                options->seed);
    std::fflush(stdout);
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
        passed += verdict.outcome == validate::Outcome::Pass || verdict.outcome == validate::Outcome::Warn;
        failed += verdict.outcome == validate::Outcome::Fail;
        blocks += verdict.blocks;
        seconds += verdict.seconds;
    }
    std::printf("%zu checks rendered %ld blocks in %.1f s\n", verdicts.size(), blocks, seconds);
    std::printf("%d passed, %d failed\n", passed, failed);
    if (!options->junitPath.empty() && !validate::writeJUnit(options->junitPath, options->pluginPath, verdicts)) {
        std::fprintf(stderr, "quorvel-validate: cannot write '%s'\n", options->junitPath.c_str());
        return 2;
    }
    return failed == 0 ? 0 : 1;
}
