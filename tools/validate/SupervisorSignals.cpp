#include "SupervisorSignals.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>

#if !defined(_WIN32)
#include <signal.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>

#include "ChildProcess.h"
#endif

namespace validate::signals {

std::string FromPlugin::describe() const {
#if defined(_WIN32)
    const char* name = "";
#else
    const char* name = strsignal(signal);
#endif
    return "the plug-in signalled the validator (signal " + std::to_string(signal) + ", " + (name ? name : "?") +
           ", from process " + std::to_string(sender) +
           "): a plug-in may not signal its host, and its worker was ended";
}

#if defined(_WIN32)

void watch() {}
void setWorker(long) {}
void workerEnding() {}
std::optional<FromPlugin> takeFromPlugin() { return std::nullopt; }
bool stopAsked() { return false; }
void endRun() { std::exit(1); }

#else

namespace {

std::atomic<long> worker{0};    // killed when a signal comes
std::atomic<long> countsTo{0};  // the worker whose processes' signals fail its check
std::atomic<int> pluginSignal{0};
std::atomic<long> pluginSender{0};
std::atomic<long> pluginWorker{0};
std::atomic<int> userSignal{0};
// From a child of this process no worker was named for yet: a worker starts
// before the supervisor learns its number, and its plug-in may signal at once.
std::atomic<int> unclaimedSignal{0};
std::atomic<long> unclaimedSender{0};

bool stops(int signal) { return signal == SIGTSTP || signal == SIGTTIN || signal == SIGTTOU; }

void killWorker() {
    const long pid = worker.load();
    if (pid > 0) {
        ::kill(static_cast<pid_t>(-pid), SIGKILL);
        ::kill(static_cast<pid_t>(pid), SIGKILL);
    }
}

extern "C" void onSignal(int signal, siginfo_t* info, void*);

void handle(int signal) {
    struct sigaction action {};
    action.sa_sigaction = onSignal;
    action.sa_flags = SA_SIGINFO | SA_RESTART;
    sigemptyset(&action.sa_mask);
    sigaction(signal, &action, nullptr);
}

// The signal's usual effect, now: the default action, unblocked.
void raiseAsUsual(int signal) {
    ::signal(signal, SIG_DFL);
    sigset_t only;
    sigemptyset(&only);
    sigaddset(&only, signal);
    sigprocmask(SIG_UNBLOCK, &only, nullptr);
    raise(signal);
}

// Sent by a process (not the kernel, a timer or the terminal), which the kernel names.
bool sentByProcess(const siginfo_t* info) {
    return info != nullptr && (info->si_code == SI_USER || info->si_code == SI_QUEUE || info->si_code == SI_TKILL) &&
           info->si_pid > 0;
}

extern "C" void onSignal(int signal, siginfo_t* info, void*) {
    const int saved = errno;
    const long current = countsTo.load();
    if (sentByProcess(info) && current != 0 && tools::descendsFrom(info->si_pid, current)) {
        int none = 0;
        if (pluginSignal.compare_exchange_strong(none, signal)) {
            pluginSender = info->si_pid;
            pluginWorker = current;
        }
        killWorker();
    } else if (sentByProcess(info) && (info->si_pid == current || tools::descendsFromThisProcess(info->si_pid))) {
        // Left from a worker that has ended (or it, reaped since): swept, and nothing to fail now;
        // or from one about to be named, which setWorker then fails.
        int none = 0;
        if (unclaimedSignal.compare_exchange_strong(none, signal)) unclaimedSender = info->si_pid;
    } else if (stops(signal)) {
        raiseAsUsual(signal);  // stopped here until continued
        handle(signal);
    } else if (signal == SIGABRT) {
        killWorker();
        raiseAsUsual(signal);
    } else {
        int none = 0;
        userSignal.compare_exchange_strong(none, signal);
        killWorker();
        ::signal(signal, SIG_DFL);  // a second one ends the run at once
    }
    errno = saved;
}

}  // namespace

void watch() {
    for (int signal : {SIGHUP, SIGINT, SIGQUIT, SIGTERM, SIGUSR1, SIGUSR2, SIGALRM, SIGPIPE, SIGVTALRM, SIGPROF,
                       SIGXCPU, SIGXFSZ, SIGIO, SIGPWR, SIGSTKFLT, SIGABRT, SIGTSTP, SIGTTIN, SIGTTOU})
        handle(signal);
    for (int signal = SIGRTMIN; signal <= SIGRTMAX; ++signal) handle(signal);
}

void setWorker(long pid) {
    // The handler stays out while a signal that came before is claimed.
    sigset_t all, before;
    sigfillset(&all);
    sigprocmask(SIG_BLOCK, &all, &before);
    pluginSignal = 0;  // one late from the worker before counts to no other
    worker = pid;
    countsTo = pid;
    const int early = unclaimedSignal.exchange(0);
    if (pid != 0 && early != 0 && tools::descendsFrom(unclaimedSender.load(), pid)) {
        pluginSignal = early;
        pluginSender = unclaimedSender.load();
        pluginWorker = pid;
        killWorker();
    }
    sigprocmask(SIG_SETMASK, &before, nullptr);
}

void workerEnding() { worker = 0; }

std::optional<FromPlugin> takeFromPlugin() {
    // The handler runs on this thread, never between these lines and its own.
    const int signal = pluginSignal.exchange(0);
    if (signal == 0) return std::nullopt;
    return FromPlugin{signal, pluginSender.load(), pluginWorker.load()};
}

bool stopAsked() { return userSignal.load() != 0; }

void endRun() {
    std::fflush(nullptr);
    raiseAsUsual(userSignal.load());
    std::_Exit(128 + userSignal.load());
}

#endif

}  // namespace validate::signals
