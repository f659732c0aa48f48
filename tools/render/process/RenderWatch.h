// The render runs in a child process that the tool's own process watches,
// so nothing a plug-in does to the process it runs in (exit(0), _exit, abort,
// a signal, a kill of its process group) can end the tool with a status that
// looks like success, or leave a partial file behind; and nothing the plug-in
// started outlives the render. Linux only; on Windows the render runs in the
// tool's process.
#pragma once

#include <optional>
#include <string>
#include <vector>

namespace render {

// Called once the files to be written are known and before any plug-in is
// loaded. In the watching process it waits for the render and returns the
// tool's exit status (after removing what an unfinished render left of the
// files named, and saying why it did not finish). In the rendering process,
// or where nothing is split off, it returns nothing: the caller renders.
// The render gets a process group of its own, which a plug-in may kill
// without reaching the watcher, unless the tool is a batch's worker: the
// batch ends a job by its process group, which must then hold the render.
enum class RenderGroup { Own, Watchers };
std::optional<int> watchRender(const std::vector<std::string>& writtenPaths, RenderGroup group);

#if !defined(_WIN32)
// The process id of the tool as the user started it: the watcher's, in the
// process that renders for it.
int toolProcessId();
#endif

// The rendering process's word that its work ended with this status: the
// render finished, successfully or with its own message. Said before the
// plug-in is closed, so a crash while closing cannot undo it; only the first
// call counts. Async-signal-safe; nothing happens outside a watched render.
void renderEnded(int status);

}  // namespace render
