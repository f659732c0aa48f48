// Which share of a batch this machine renders: every count-th job from index
// on, so machines split a batch with no coordination.
#pragma once

#include <optional>
#include <string>

namespace render {

struct Shard {
    int index = 0;  // from 0
    int count = 1;
    bool takes(int jobNumber) const { return jobNumber % count == index; }  // jobs numbered from 0
};

// From "--shard K/N" when given; else from a Slurm job array (the task's
// place on SLURM_ARRAY_TASK_MIN..MAX in steps of SLURM_ARRAY_TASK_STEP, or
// of SLURM_ARRAY_TASK_COUNT tasks from the minimum); else from a Kubernetes
// indexed job (JOB_COMPLETION_INDEX, of the count given); else the whole
// batch. Throws RenderError, naming the source, for anything that is not a
// share, or an array that is not one range with one step.
Shard chooseShard(const std::optional<std::string>& option, std::optional<int> completionCount);

}  // namespace render
