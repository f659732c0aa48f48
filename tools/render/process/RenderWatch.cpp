#include "process/RenderWatch.h"

#if !defined(_WIN32)
#include <fcntl.h>
#include <poll.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstring>

#include "ChildProcess.h"
#endif

namespace render {

#if defined(_WIN32)

std::optional<int> watchRender(const std::vector<std::string>&, RenderGroup) { return std::nullopt; }

void renderEnded(int) {}

#else

namespace {

constexpr int kStopSignals[] = {SIGINT, SIGTERM, SIGHUP};

int endedChannel = -1;          // the rendering process's end of the pipe
pid_t watcherId = 0;            // in the rendering process
volatile pid_t stopTarget = 0;  // for kill(): the render, or its group
volatile std::sig_atomic_t forwardedSignal = 0;

// The user's Ctrl-C reaches the watcher alone (the render has a process
// group of its own); the render hears it from here and cleans up itself.
extern "C" void forwardStop(int signal) {
    forwardedSignal = signal;
    if (stopTarget != 0) kill(stopTarget, signal);
}

// Temporary names our writers give: NAME.part-PID and NAME.part-PID.scratch.
void removePartialFiles(const std::vector<std::string>& writtenPaths, pid_t tool) {
    for (const std::string& path : writtenPaths) {
        if (path.empty()) continue;
        const std::string partial = path + ".part-" + std::to_string(tool);
        unlink(partial.c_str());
        unlink((partial + ".scratch").c_str());
    }
}

// The status the render reported, if it reported one before it ended.
std::optional<int> reportedStatus(int readEnd) {
    unsigned char status = 0;
    for (;;) {
        const ssize_t got = read(readEnd, &status, 1);
        if (got == 1) return status;
        if (got < 0 && errno == EINTR) continue;
        return std::nullopt;  // nothing there (the pipe does not block) or its end
    }
}

int waitForRender(pid_t pid, int readEnd, const std::vector<std::string>& writtenPaths) {
    int how = 0;
    while (waitpid(pid, &how, 0) < 0)
        if (errno != EINTR) {
            std::fprintf(stderr, "quorvel-render: cannot wait for the render: %s\n", std::strerror(errno));
            return 1;
        }
    const std::optional<int> reported = reportedStatus(readEnd);
    close(readEnd);
    // What the plug-in started goes with the render, wherever it moved to.
    if (const int left = tools::endProcessesOutsideGroup(); left > 0)
        std::fprintf(stderr, "quorvel-render: warning: the plug-in left %d process%s running; %s ended\n", left,
                     left == 1 ? "" : "es", left == 1 ? "it was" : "they were");
    if (reported) {
        if (*reported == 0 && !(WIFEXITED(how) && WEXITSTATUS(how) == 0))
            std::fprintf(stderr,
                         "quorvel-render: warning: the plug-in ended the process (%s %d) while it was closed, after "
                         "the work was done; what was written is complete\n",
                         WIFEXITED(how) ? "exit status" : "signal", WIFEXITED(how) ? WEXITSTATUS(how) : WTERMSIG(how));
        return *reported;
    }
    removePartialFiles(writtenPaths, getpid());
    if (forwardedSignal != 0) {  // the render said so itself
        std::signal(forwardedSignal, SIG_DFL);
        raise(forwardedSignal);
    }
    if (WIFEXITED(how))
        std::fprintf(stderr,
                     "quorvel-render: the plug-in ended the process (exit status %d) before the render finished; "
                     "the partial output is removed\n",
                     WEXITSTATUS(how));
    else
        std::fprintf(stderr,
                     "quorvel-render: the render's process was killed by signal %d (%s) before the render finished, "
                     "by the plug-in or from outside; the partial output is removed\n",
                     WTERMSIG(how), strsignal(WTERMSIG(how)));
    return 1;
}

}  // namespace

std::optional<int> watchRender(const std::vector<std::string>& writtenPaths, RenderGroup group) {
    int channel[2];
    if (pipe2(channel, O_CLOEXEC) != 0) return std::nullopt;  // then the render runs here, unwatched
    const pid_t watcher = getpid();
    tools::adoptOrphans();
    std::fflush(nullptr);
    // A stop signal that comes before the watcher forwards them waits for it:
    // handled as the tool's own it would end the watcher at once, leaving the
    // render to remove its files after the tool's end.
    sigset_t stops, before;
    sigemptyset(&stops);
    for (int signal : kStopSignals) sigaddset(&stops, signal);
    sigprocmask(SIG_BLOCK, &stops, &before);
    const pid_t pid = fork();
    if (pid < 0) {
        sigprocmask(SIG_SETMASK, &before, nullptr);
        close(channel[0]);
        close(channel[1]);
        return std::nullopt;
    }
    if (pid == 0) {
        sigprocmask(SIG_SETMASK, &before, nullptr);
        close(channel[0]);
        endedChannel = channel[1];
        watcherId = watcher;
        if (group == RenderGroup::Own) setpgid(0, 0);
        // A watcher killed outright takes its render with it.
        prctl(PR_SET_PDEATHSIG, SIGTERM);
        if (getppid() != watcher) raise(SIGTERM);
        return std::nullopt;
    }
    close(channel[1]);
    fcntl(channel[0], F_SETFL, O_NONBLOCK);
    if (group == RenderGroup::Own) setpgid(pid, pid);  // either side may get there first
    stopTarget = group == RenderGroup::Own ? -pid : pid;
    struct sigaction action {};
    action.sa_handler = forwardStop;
    sigemptyset(&action.sa_mask);
    for (int signal : kStopSignals) {
        struct sigaction current {};
        sigaction(signal, nullptr, &current);
        if (current.sa_handler != SIG_IGN) sigaction(signal, &action, nullptr);
    }
    sigprocmask(SIG_SETMASK, &before, nullptr);
    std::signal(SIGPIPE, SIG_IGN);
    return waitForRender(pid, channel[0], writtenPaths);
}

int toolProcessId() { return watcherId != 0 ? watcherId : getpid(); }

void renderEnded(int status) {
    if (endedChannel < 0) return;
    const unsigned char byte = static_cast<unsigned char>(status);
    while (write(endedChannel, &byte, 1) < 0 && errno == EINTR) {
    }
    close(endedChannel);
    endedChannel = -1;
}

#endif

}  // namespace render
