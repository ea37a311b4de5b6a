// Test-only: runs a program to its end and collects what it wrote, its standard output and
// error each to a file or to a pseudo-terminal of its own (so isatty() says yes).
#pragma once

#include <fcntl.h>
#include <poll.h>
#include <pty.h>
#include <signal.h>
#include <spawn.h>
#include <sys/mman.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <string>
#include <vector>

#include "common/unique_fd.h"

namespace tolvo {

enum class OutputTo { File, Terminal };

struct ProgramRun {
    int status = -1;  // exit status; -1 when it did not start, exit or end in time
    std::string out;
    std::string err;
};

namespace program_run_detail {

// One stream of the child: a memory file, or the master side of a pseudo-terminal.
struct Capture {
    UniqueFd reader;  // memory file or pty master
    UniqueFd childEnd;
    bool terminal = false;
    bool open = true;  // a pty master still delivers bytes
    std::string text;
};

inline Capture OpenCapture(OutputTo to) {
    Capture capture;
    capture.terminal = to == OutputTo::Terminal;
    if (capture.terminal) {
        int master = -1;
        int slave = -1;
        if (openpty(&master, &slave, nullptr, nullptr, nullptr) != 0) return capture;
        capture.reader = UniqueFd(master);
        capture.childEnd = UniqueFd(slave);
        fcntl(master, F_SETFD, FD_CLOEXEC);
        fcntl(slave, F_SETFD, FD_CLOEXEC);  // the child gets it as 1 or 2 only (dup2)
    } else {
        capture.reader = UniqueFd(memfd_create("program-output", MFD_CLOEXEC));
        capture.childEnd = UniqueFd(fcntl(capture.reader.get(), F_DUPFD_CLOEXEC, 0));
    }
    return capture;
}

// Reads what a pty holds now; `open` goes false once the child's side is closed (EIO).
inline void Drain(Capture& capture) {
    char buffer[4096];
    for (;;) {
        const ssize_t n = read(capture.reader.get(), buffer, sizeof buffer);
        if (n > 0) {
            capture.text.append(buffer, static_cast<size_t>(n));
            continue;
        }
        if (n < 0 && errno == EINTR) continue;
        if (n < 0 && errno == EAGAIN) return;
        capture.open = false;
        return;
    }
}

inline void ReadMemoryFile(Capture& capture) {
    lseek(capture.reader.get(), 0, SEEK_SET);
    char buffer[4096];
    ssize_t n = 0;
    while ((n = read(capture.reader.get(), buffer, sizeof buffer)) > 0)
        capture.text.append(buffer, static_cast<size_t>(n));
}

}  // namespace program_run_detail

// `argv[0]` is the program's path; `environment` its whole environment ("NAME=value").
inline ProgramRun RunProgram(const std::vector<std::string>& argv,
                             const std::vector<std::string>& environment,
                             OutputTo out = OutputTo::File, OutputTo err = OutputTo::File,
                             std::chrono::seconds limit = std::chrono::seconds(120)) {
    using namespace program_run_detail;
    ProgramRun run;
    Capture captures[2] = {OpenCapture(out), OpenCapture(err)};
    for (const Capture& capture : captures) {
        if (!capture.reader.valid() || !capture.childEnd.valid()) return run;
    }
    std::vector<char*> args;
    for (const std::string& arg : argv)
        args.push_back(const_cast<char*>(arg.c_str()));
    args.push_back(nullptr);
    std::vector<char*> env;
    for (const std::string& entry : environment)
        env.push_back(const_cast<char*>(entry.c_str()));
    env.push_back(nullptr);

    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, STDIN_FILENO, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_adddup2(&actions, captures[0].childEnd.get(), STDOUT_FILENO);
    posix_spawn_file_actions_adddup2(&actions, captures[1].childEnd.get(), STDERR_FILENO);
    pid_t pid = -1;
    const int spawned = posix_spawn(&pid, args[0], &actions, nullptr, args.data(), env.data());
    posix_spawn_file_actions_destroy(&actions);
    for (Capture& capture : captures)
        capture.childEnd.Reset();  // a pty master reports EIO once the child's side is gone
    if (spawned != 0) return run;

    // A pty holds only a few kilobytes: read while the program runs, or it would block.
    const auto deadline = std::chrono::steady_clock::now() + limit;
    for (Capture& capture : captures) {
        if (capture.terminal) fcntl(capture.reader.get(), F_SETFL, O_NONBLOCK);
    }
    int status = 0;
    bool exited = false;
    while (!exited) {
        std::vector<pollfd> fds;
        for (Capture& capture : captures) {
            if (capture.terminal && capture.open) fds.push_back({capture.reader.get(), POLLIN, 0});
        }
        if (!fds.empty()) poll(fds.data(), fds.size(), 50);
        for (Capture& capture : captures) {
            if (capture.terminal && capture.open) Drain(capture);
        }
        if (fds.empty()) usleep(10000);
        exited = waitpid(pid, &status, WNOHANG) == pid;
        if (!exited && std::chrono::steady_clock::now() > deadline) {
            kill(pid, SIGKILL);
            waitpid(pid, nullptr, 0);
            return run;
        }
    }
    for (Capture& capture : captures) {
        if (capture.terminal) {
            Drain(capture);
        } else {
            ReadMemoryFile(capture);
        }
    }
    run.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    run.out = std::move(captures[0].text);
    run.err = std::move(captures[1].text);
    return run;
}

}  // namespace tolvo
