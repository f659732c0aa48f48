/*
 * Parses the validator's command line into Options and, for the supervisor, turns them back into a
 * worker's arguments. parseOptions reads the arguments in order; each option that takes a value
 * consumes the next argument, and number accepts only a whole integer in a range. After the loop
 * it requires a plug-in path and derives the plug-in kind from it. Only then does it judge --id
 * and the --skip and --reproduce names, because which checks exist depends on that kind.
 * workerArguments writes out what a worker needs, with --worker giving its first check.
 */
#include "Options.h"

#include <cstdio>
#include <stdexcept>
#include <vector>

#include "Sandbox.h"
#include "hosting/OpenPlugin.h"
#include "Version.h"

namespace validate {

namespace {

// Printed for --help or -h, after which parseOptions returns nothing.
const char* const kUsage =
    "Usage: quorvel-validate [--version] [--level 1..10] [--seed N] [--junit FILE] [--skip PREFIX]... [--strict]\n"
    "                        [--timeout SECONDS] [--max-memory MB] [--log-dir DIR] [--reproduce CHECK] [--sandbox]\n"
    "                        [--id ID] PLUGIN\n"
    "\n"
    "Runs a plug-in through the situations hosts put it in and prints one line a check\n"
    "(PASS, FAIL, WARN or SKIP with the check's name), then \"N passed, M failed\".\n"
    "The plug-in runs in a separate process: a crash or a hang fails the check it happened in\n"
    "and the run goes on with the next. The exit status is 0 only when nothing failed.\n"
    "What the plug-in prints goes to a file for each check, in DIR/CHECK.log; a failure shows\n"
    "its last lines.\n"
    "\n"
    "PLUGIN is a VST 2 library, a CLAP file (.clap) or an LV2 bundle folder or URI.\n"
    "\n"
    "  --id ID           the plug-in to check in a CLAP file that holds several\n"
    "  --level N         strictness, 1 (identity and strings) to 10 (everything, longest); default 5\n"
    "  --seed N          seed of the random notes, values and sizes; default 1\n"
    "  --junit FILE      also write the results as JUnit XML\n"
    "  --skip PREFIX     leave out the checks whose names start with PREFIX (repeatable;\n"
    "                    identity.load always runs)\n"
    "  --timeout SEC     time one check may take before it counts as hanging; default 300\n"
    "  --max-memory MB   memory the plug-in's process may take; default 4096, 0 for no limit\n"
    "                    (none in sanitizer builds)\n"
    "  --log-dir DIR     folder for the plug-in's output; default a new folder\n"
    "                    quorvel-validate-XXXXXXXX in the system's temporary folder\n"
    "  --reproduce CHECK run that check alone with the inputs it had in a run of the same\n"
    "                    --seed and --level, and show what the plug-in prints\n"
    "  --strict          fail what the standard forbids but hosts cope with (texts longer than\n"
    "                    its lengths; a warning otherwise), and add checks with what it forbids\n"
    "                    hosts to do (blocks longer than announced, events beyond the block)\n"
    "  --sandbox         (Linux on x86_64) the plug-in's process may not start a process, run a\n"
    "                    program, leave its process group or session, put a descriptor over the\n"
    "                    validator's report channel or close it, signal another process, reach\n"
    "                    into one (ptrace), or use io_uring: a seccomp filter refuses such a call\n"
    "                    with EPERM, and the check it came in fails, naming it\n"
    "\n"
    "A plug-in's processes that left the worker's process group are ended after each check\n"
    "and fail it; a signal they send the validator fails the running check, not the run.\n";

// The whole text must be a base-10 number in [low, high], or invalid_argument names the option;
// "12x" fails because used stops before the x, and "--level 11" gives "--level wants a whole
// number from 1 to 10, not '11'".
long long number(const std::string& option, const std::string& text, long long low, long long high) {
    std::size_t used = 0;
    long long value = 0;
    try {
        value = std::stoll(text, &used);
    } catch (const std::exception&) {
        // stoll throws invalid_argument when there are no digits and out_of_range beyond long
        // long; both end in the message below.
        used = 0;
    }
    // text.empty() is tested on its own because for "" used is 0, which equals the size.
    if (used != text.size() || text.empty() || value < low || value > high)
        throw std::invalid_argument(option + " wants a whole number from " + std::to_string(low) + " to " +
                                    std::to_string(high) + ", not '" + text + "'");
    return value;
}

// Names that pick nothing are refused: a typing error would otherwise pass
// for a run that checked what was asked.
void checkNames(const Selection& selection) {
    // At level 10 with strict on, the list holds every check for this kind, so a name is judged
    // against all checks and not only those this run selects.
    Selection everything;
    everything.kind = selection.kind;
    everything.level = 10;
    everything.strict = true;
    const std::vector<Check> all = selectedChecks(everything);
    std::string groups;
    for (const Check& check : all) {
        // For a name with no dot, find gives npos and npos + 1 wraps to 0, so the group is empty;
        // "audio.silence" gives "audio.".
        const std::string group = std::string(check.name).substr(0, std::string(check.name).find('.') + 1);
        // groups is built as " a., b.,", so a group is looked up by its leading space and trailing
        // comma and listed once; pop_back then drops the last comma for the message.
        if (groups.find(" " + group + ",") == std::string::npos) groups += " " + group + ",";
    }
    groups.pop_back();
    for (const std::string& prefix : selection.skipped) {
        if (prefix.empty()) throw std::invalid_argument("--skip wants the start of a check's name, not an empty text");
        bool starts = false;
        for (const Check& check : all)
            starts = starts || std::string(check.name).compare(0, prefix.size(), prefix) == 0;
        if (!starts)
            throw std::invalid_argument("--skip '" + prefix + "' is the start of no check's name; they begin with" +
                                        groups);
    }
    if (selection.only.empty()) return;
    for (const Check& check : all) {
        // --reproduce must match a whole name, not a prefix.
        if (selection.only != check.name) continue;
        // The run's --level has to reach the check's own level, or the reproduced run would not
        // contain it.
        if (check.level > selection.level)
            throw std::invalid_argument("--reproduce " + selection.only + " runs from level " +
                                        std::to_string(check.level) + ": give the --level of the run");
        return;
    }
    throw std::invalid_argument("--reproduce: no check is named '" + selection.only + "'");
}

}  // namespace

std::optional<Options> parseOptions(int argc, char** argv) {
    Options options;
    for (int i = 1; i < argc; ++i) {
        const std::string argument = argv[i];
        // value advances i, so the loop skips the argument it consumed; when the option is last on
        // the line it throws instead.
        const auto value = [&]() -> std::string {
            if (i + 1 >= argc) throw std::invalid_argument(argument + " wants a value");
            return argv[++i];
        };
        if (argument == "--help" || argument == "-h") {
            std::fputs(kUsage, stdout);
            return std::nullopt;
        } else if (argument == "--version") {
            std::puts("quorvel-validate " QUORVEL_VERSION);
            return std::nullopt;
        } else if (argument == "--level") {
            // A repeated option overrides the earlier one, so "--level 3 --level 7" gives 7; only
            // --skip collects every value.
            options.selection.level = static_cast<int>(number(argument, value(), 1, 10));
        } else if (argument == "--seed") {
            // The upper bound is 2^32 − 1, the largest value an unsigned of 32 bits holds.
            options.seed = static_cast<unsigned>(number(argument, value(), 0, 4294967295LL));
        } else if (argument == "--junit") {
            options.junitPath = value();
        } else if (argument == "--skip") {
            options.selection.skipped.push_back(value());
        } else if (argument == "--timeout") {
            options.timeoutSeconds = static_cast<int>(number(argument, value(), 1, 86400));
        } else if (argument == "--max-memory") {
            // 1 << 24 megabytes, 16777216 MB, is the highest limit accepted; 0 means no limit.
            options.maxMemoryMegabytes = static_cast<long>(number(argument, value(), 0, 1 << 24));
        } else if (argument == "--log-dir") {
            options.logFolder = value();
        } else if (argument == "--reproduce") {
            options.selection.only = value();
        } else if (argument == "--id") {
            options.pluginId = value();
        } else if (argument == "--strict") {
            options.selection.strict = true;
        } else if (argument == "--sandbox") {
            std::string why;
            // available fills why when the filter cannot be used here, and that text becomes the
            // error.
            if (!sandbox::available(why)) throw std::invalid_argument(why);
            options.sandbox = true;
        } else if (argument == "--worker") {
            // --worker and the report option are not in the usage text; Options marks both as set
            // in a worker.
            options.workerFrom = static_cast<int>(number(argument, value(), 0, 1000000));
        } else if (argument == kReportOption) {
            options.reportChannel = value();
        } else if (!argument.empty() && argument[0] == '-') {
            throw std::invalid_argument("unknown option '" + argument + "' (see --help)");
        } else if (options.pluginPath.empty()) {
            options.pluginPath = argument;
        } else {
            throw std::invalid_argument("one plug-in at a time, not also '" + argument + "'");
        }
    }
    if (options.pluginPath.empty()) throw std::invalid_argument("no plug-in given (see --help)");
    // The kind comes from the path alone, before anything is loaded.
    options.selection.kind = hosting::pluginKind(options.pluginPath);
    if (!options.pluginId.empty() && options.selection.kind != hosting::PluginKind::Clap)
        throw std::invalid_argument("--id chooses a plug-in in a CLAP file (.clap); '" + options.pluginPath +
                                    "' is none");
    // Run last, because selectedChecks needs the kind and the level, and --level may come after
    // --skip on the line.
    checkNames(options.selection);
    return options;
}

// Leaves out --junit, --timeout, --log-dir and the report channel: the worker gets the check
// selection, the seed, the memory limit, the sandbox setting and the plug-in.
std::vector<std::string> workerArguments(const Options& options, int from) {
    std::vector<std::string> arguments{
        "--worker", std::to_string(from),         "--level",      std::to_string(options.selection.level),
        "--seed",   std::to_string(options.seed), "--max-memory", std::to_string(options.maxMemoryMegabytes)};
    if (!options.selection.only.empty()) {
        arguments.push_back("--reproduce");
        arguments.push_back(options.selection.only);
    }
    if (options.selection.strict) arguments.push_back("--strict");
    if (options.sandbox) arguments.push_back("--sandbox");
    if (!options.pluginId.empty()) {
        arguments.push_back("--id");
        arguments.push_back(options.pluginId);
    }
    for (const std::string& prefix : options.selection.skipped) {
        arguments.push_back("--skip");
        arguments.push_back(prefix);
    }
    // The path goes after every option, where the worker's parseOptions takes it as the one
    // positional argument.
    arguments.push_back(options.pluginPath);
    return arguments;
}

}  // namespace validate
