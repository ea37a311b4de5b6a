// A started program that its starter watches to its end without ever waiting for it. A small
// watcher (a copy of the starter that never execs, so a "clone child" that sends no SIGCHLD and
// that waitpid(-1) never collects) leads the program's process group, starts the program and
// tells through a pipe how it ended; the starter collects the watcher through a pidfd. So the
// reaping of ended children elsewhere (ReapEndedChildren) never takes the exit status, and a
// signal to the group can never reach another process that got a reused pid.
#pragma once

#include <sys/types.h>

#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "common/result.h"
#include "common/unique_fd.h"

namespace tolvo {

// How a program ended: its exit status, or the signal that ended it.
struct ProcessEnd {
    bool bySignal = false;
    int code = 0;  // exit status, or the signal number when bySignal

    bool Succeeded() const { return !bySignal && code == 0; }
    // "exit status 3", "signal 9 (Killed)".
    std::string Text() const;
};

using EnvironmentVariables = std::vector<std::pair<std::string, std::string>>;

class WatchedProcess {
  public:
    // Starts argv[0] directly (never through a shell) in a new session and process group, with
    // standard streams on /dev/null, the engine's environment with `environment` added (a name
    // given replaces an inherited one). argv[0] without a "/" is looked up on PATH. An error
    // says why it could not start (not found, not executable, ...), found before this returns.
    static Result<WatchedProcess> Start(const std::vector<std::string>& argv,
                                        const EnvironmentVariables& environment);

    WatchedProcess(WatchedProcess&&) noexcept = default;
    WatchedProcess& operator=(WatchedProcess&& other) noexcept;
    WatchedProcess(const WatchedProcess&) = delete;
    WatchedProcess& operator=(const WatchedProcess&) = delete;
    // One still running is killed with its process group and collected.
    ~WatchedProcess();

    // The watcher's pid, which is also the program's process group.
    pid_t pid() const { return pid_; }
    // How it ended, once it has; empty while it runs. Never waits.
    std::optional<ProcessEnd> Ended();
    // Sends `signal` to its process group (what it started too); nothing once it has ended.
    // The watcher outlives TERM, HUP, INT and QUIT to tell how the program took them.
    void Signal(int signal);

  private:
    WatchedProcess(pid_t pid, UniqueFd pidfd, UniqueFd notes)
        : pid_(pid), pidfd_(std::move(pidfd)), notes_(std::move(notes)) {}
    void KillAndCollect();

    pid_t pid_ = -1;
    UniqueFd pidfd_;
    UniqueFd notes_;  // the watcher's pipe
    std::optional<ProcessEnd> end_;
};

}  // namespace tolvo
