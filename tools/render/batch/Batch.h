// "quorvel-render batch JOBS.jsonl --out-dir DIR": many renders, each in a
// worker process of its own, several at once, resumable, with a report.
#pragma once

namespace render {

// argv[1] is "batch". Returns the exit status: 0 when every job of this
// shard succeeded (or was done before), 1 otherwise.
int runBatch(int argc, char** argv);

}  // namespace render
