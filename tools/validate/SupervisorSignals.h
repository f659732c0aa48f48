// The signals that would end or stop the supervisor (Linux: every one that
// can be caught, but those of a crash, SIGSEGV, SIGBUS, SIGFPE, SIGILL,
// SIGTRAP and SIGSYS). A signal that the worker or a process below it sent
// (its sender, told by the kernel, is found below the supervisor when it
// comes) ends nothing: it is noted, the worker is killed at once, and the
// check that was running fails. One from anyone else, the user or the
// terminal, has its usual effect: SIGTSTP, SIGTTIN and SIGTTOU stop the run
// at once, SIGABRT ends it at once, and the others end it as before once
// the worker and every process it left are ended (a second one at once).
// Nothing of this on Windows.
#pragma once

#include <optional>
#include <string>

namespace validate::signals {

// Puts the handlers in place.
void watch();

// The worker now running, whose group a signal kills and to which the
// signals from its processes count; 0 for none.
void setWorker(long pid);
// Before the worker is waited for: its number, which may be reused once it
// is, is no longer killed; its signals still count to it.
void workerEnding();

// A signal from the processes of a worker (it, or below it), taken once.
// Those of processes left from an ended worker end nothing and are dropped.
struct FromPlugin {
    int signal = 0;
    long sender = 0;
    long worker = 0;  // the worker it counts to
    // "the plug-in signalled the validator (signal 15, Terminated, from process 1234)"
    std::string describe() const;
};
std::optional<FromPlugin> takeFromPlugin();

// Whether the user asked the run to end; then endRun() ends it as the signal would.
bool stopAsked();
[[noreturn]] void endRun();

}  // namespace validate::signals
