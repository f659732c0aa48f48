/*
 * Decides which share of a batch this run renders. An explicit --shard K/N wins, then a Slurm job
 * array, then an indexed job's JOB_COMPLETION_INDEX with a count from --shard-count, and otherwise
 * a default Shard. Each of the three sources goes through checked, which demands an index from 0
 * to the count less one.
 */
#include "Shard.h"

#include <cstdlib>

#include "RenderError.h"

namespace render {

namespace {

// Digits only, and fewer than nine of them, so the value fits an int when cast; signs and spaces
// are refused.
bool readCount(const std::string& text, long& value) {
    char* end = nullptr;
    value = std::strtol(text.c_str(), &end, 10);
    return !text.empty() && *end == '\0' && text.find_first_not_of("0123456789") == std::string::npos &&
           text.size() < 9;
}

Shard checked(long index, long count, const std::string& source) {
    if (count < 1 || index < 0 || index >= count)
        throw RenderError(source + " is not a share of the batch (the index runs from 0 to the count less 1)");
    return Shard{static_cast<int>(index), static_cast<int>(count)};
}

const char* environment(const char* name) {
    const char* value = std::getenv(name);
    // An empty variable counts as unset.
    return value != nullptr && *value != '\0' ? value : nullptr;
}

long environmentNumber(const char* name) {
    long value = 0;
    if (!readCount(environment(name), value))
        throw RenderError(std::string(name) + "='" + environment(name) + "' is not a whole number");
    return value;
}

}  // namespace

Shard chooseShard(const std::string& option, std::optional<int> completionCount) {
    if (!option.empty()) {
        const std::size_t slash = option.find('/');
        long index = 0, count = 0;
        if (slash == std::string::npos || !readCount(option.substr(0, slash), index) ||
            !readCount(option.substr(slash + 1), count))
            throw RenderError("--shard '" + option + "' is not K/N, as in --shard 0/4");
        return checked(index, count, "--shard " + option);
    }
    if (environment("SLURM_ARRAY_TASK_ID") != nullptr && environment("SLURM_ARRAY_TASK_COUNT") != nullptr) {
        // Array task ids need not start at 0: ID 5 with MIN 4 and COUNT 3 gives share 1 of 3.
        const long first = environment("SLURM_ARRAY_TASK_MIN") != nullptr ? environmentNumber("SLURM_ARRAY_TASK_MIN") : 0;
        return checked(environmentNumber("SLURM_ARRAY_TASK_ID") - first, environmentNumber("SLURM_ARRAY_TASK_COUNT"),
                       "the Slurm array task " + std::string(environment("SLURM_ARRAY_TASK_ID")));
    }
    if (environment("JOB_COMPLETION_INDEX") != nullptr) {
        // The index alone gives no count, so without --shard-count the run stops rather than guess
        // one.
        if (!completionCount)
            throw RenderError("JOB_COMPLETION_INDEX is set: give the job's number of completions with --shard-count "
                              "(or the share with --shard K/N)");
        return checked(environmentNumber("JOB_COMPLETION_INDEX"), *completionCount,
                       "JOB_COMPLETION_INDEX=" + std::string(environment("JOB_COMPLETION_INDEX")));
    }
    return Shard{};
}

}  // namespace render
