/*
 * Decides which share of the batch this process runs, as an index and a count. An explicit --shard
 * K/N wins. Otherwise a Slurm array task derives its share from the array's environment variables,
 * and JOB_COMPLETION_INDEX needs its count from --shard-count. Each route keeps the index from 0
 * to the count less one. With none of them set, the default Shard is returned.
 */
#include "batch/Shard.h"

#include <cstdlib>

#include "process/RenderError.h"

namespace render {

namespace {

// Only plain digits are accepted, with no sign or spaces and fewer than 9 of them, so the value
// fits an int: "12" reads 12, while "-1", "+3" and "" are refused.
bool readCount(const std::string& text, long long& value) {
    char* end = nullptr;
    value = std::strtoll(text.c_str(), &end, 10);
    return !text.empty() && *end == '\0' && text.find_first_not_of("0123456789") == std::string::npos &&
           text.size() < 9;
}

// source names where the numbers came from, for the message; index 0 of count 1 is the smallest
// valid share.
Shard checked(long long index, long long count, const std::string& source) {
    if (count < 1 || index < 0 || index >= count)
        throw RenderError(source + " is not a share of the batch (the index runs from 0 to the count less 1)");
    return Shard{static_cast<int>(index), static_cast<int>(count)};
}

const char* environment(const char* name) {
    const char* value = std::getenv(name);
    // An empty variable is treated as unset.
    return value != nullptr && *value != '\0' ? value : nullptr;
}

long long environmentNumber(const char* name) {
    long long value = 0;
    if (!readCount(environment(name), value))
        throw RenderError(std::string(name) + "='" + environment(name) + "' is not a whole number");
    return value;
}

std::optional<long long> optionalNumber(const char* name) {
    if (environment(name) == nullptr) return std::nullopt;
    return environmentNumber(name);
}

Shard fromOption(const std::string& option) {
    // Example: "1/4" splits at the slash into index 1 and count 4; "1/" and "4" are refused.
    const std::size_t slash = option.find('/');
    long long index = 0, count = 0;
    if (slash == std::string::npos || !readCount(option.substr(0, slash), index) ||
        !readCount(option.substr(slash + 1), count))
        throw RenderError("--shard '" + option + "' is not K/N, as in --shard 0/4");
    return checked(index, count, "--shard " + option);
}

// A task's share is its place on the array's grid, so --array=0-4:2 gives
// tasks 0, 2 and 4 the shares 0/3, 1/3 and 2/3. An array given as a list
// (--array=1,4,9) has no one step: its count disagrees with its range.
Shard fromSlurmArray() {
    const long long id = environmentNumber("SLURM_ARRAY_TASK_ID");
    const long long first = optionalNumber("SLURM_ARRAY_TASK_MIN").value_or(0);
    const long long step = optionalNumber("SLURM_ARRAY_TASK_STEP").value_or(1);
    const std::optional<long long> last = optionalNumber("SLURM_ARRAY_TASK_MAX");
    const std::optional<long long> count = optionalNumber("SLURM_ARRAY_TASK_COUNT");
    const std::string byOption = " (give each task its share with --shard K/N)";
    if (!last && !count)
        throw RenderError(
            "SLURM_ARRAY_TASK_ID is set without SLURM_ARRAY_TASK_MAX or SLURM_ARRAY_TASK_COUNT, so "
            "the array's size is unknown" +
            byOption);
    if (step < 1) throw RenderError("SLURM_ARRAY_TASK_STEP=" + std::to_string(step) + " is not a step" + byOption);
    if (last && *last < first)
        throw RenderError("the Slurm array ends (SLURM_ARRAY_TASK_MAX=" + std::to_string(*last) +
                          ") before it starts (SLURM_ARRAY_TASK_MIN=" + std::to_string(first) + ")" + byOption);
    // Example: MIN 0, MAX 4 and STEP 2 give (4-0)/2+1 = 3 tasks. Without a MAX, the COUNT is taken
    // as it is.
    const long long tasks = last ? (*last - first) / step + 1 : *count;
    if (tasks < 1) throw RenderError("SLURM_ARRAY_TASK_COUNT=0 is not a number of tasks" + byOption);
    const std::string array =
        std::to_string(first) + "-" + std::to_string(first + (tasks - 1) * step) + ":" + std::to_string(step);
    // A list such as 1,4,9 has MIN 1 and MAX 9 and no step, so its range gives 9 tasks against a
    // COUNT of 3, and it is refused here.
    if (count && *count != tasks)
        throw RenderError("SLURM_ARRAY_TASK_COUNT=" + std::to_string(*count) + " does not match the array " + array +
                          " of " + std::to_string(tasks) + " tasks, which is not one range with one step" + byOption);
    const long long offset = id - first;
    // The task must sit on the grid: with MIN 0 and STEP 2, task 3 falls between two tasks and is
    // refused, while task 4 has offset 4 and gets share 4/2 = 2 of 3.
    if (offset < 0 || offset % step != 0 || offset / step >= tasks)
        throw RenderError("the Slurm array task " + std::to_string(id) + " is not one of the array " + array +
                          " (SLURM_ARRAY_TASK_MIN, _MAX and _STEP)");
    return Shard{static_cast<int>(offset / step), static_cast<int>(tasks)};
}

}  // namespace

// The environment is used only when no --shard is given, and the Slurm variables are tried before
// JOB_COMPLETION_INDEX.
Shard chooseShard(const std::optional<std::string>& option, std::optional<int> completionCount) {
    if (option) return fromOption(*option);
    if (environment("SLURM_ARRAY_TASK_ID") != nullptr) return fromSlurmArray();
    if (environment("JOB_COMPLETION_INDEX") != nullptr) {
        if (!completionCount)
            throw RenderError(
                "JOB_COMPLETION_INDEX is set: give the job's number of completions with --shard-count "
                "(or the share with --shard K/N)");
        // completionCount serves as the count, and the index is checked against it as --shard is.
        return checked(environmentNumber("JOB_COMPLETION_INDEX"), *completionCount,
                       "JOB_COMPLETION_INDEX=" + std::string(environment("JOB_COMPLETION_INDEX")));
    }
    return Shard{};
}

}  // namespace render
