/*
 * A process-wide watch set by watchHostCode; each HostCode calls its enter hook when constructed
 * and its leave hook when destroyed, skipping a hook that is null.
 */
#include "hosting/HostCode.h"

namespace hosting {

namespace {

HostCodeWatch watcher;

}  // namespace

void watchHostCode(const HostCodeWatch& watch) { watcher = watch; }

HostCode::HostCode() {
    if (watcher.enter != nullptr) watcher.enter();
}

HostCode::~HostCode() {
    if (watcher.leave != nullptr) watcher.leave();
}

}  // namespace hosting
