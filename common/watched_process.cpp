#include "common/watched_process.h"

#include <fcntl.h>
#include <linux/sched.h>
#include <signal.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "common/atomic_file.h"

extern char** environ;

namespace tolvo {
namespace {

#ifndef P_PIDFD
constexpr idtype_t P_PIDFD = static_cast<idtype_t>(3);
#endif

// The program's file: argv[0] itself when it names a path, else the first executable of PATH.
std::string ProgramFile(const std::string& name) {
    if (name.find('/') != std::string::npos) return name;
    const char* path = getenv("PATH");
    std::string folders = path != nullptr ? path : "/usr/local/bin:/usr/bin:/bin";
    size_t start = 0;
    while (start <= folders.size()) {
        size_t end = folders.find(':', start);
        if (end == std::string::npos) end = folders.size();
        const std::string folder = end == start ? "." : folders.substr(start, end - start);
        const std::string candidate = folder + "/" + name;
        if (access(candidate.c_str(), X_OK) == 0) return candidate;
        start = end + 1;
    }
    return name;  // not found: the start says so
}

std::vector<std::string> EnvironmentWith(const EnvironmentVariables& added) {
    std::vector<std::string> result;
    for (char** entry = environ; entry != nullptr && *entry != nullptr; ++entry) {
        const std::string_view text = *entry;
        const std::string_view name = text.substr(0, text.find('='));
        bool replaced = false;
        for (const auto& [addedName, value] : added)
            replaced = replaced || addedName == name;
        if (!replaced) result.emplace_back(text);
    }
    for (const auto& [name, value] : added)
        result.push_back(name + "=" + value);
    return result;
}

std::vector<char*> PointersOf(std::vector<std::string>& texts) {
    std::vector<char*> pointers;
    pointers.reserve(texts.size() + 1);
    for (std::string& text : texts)
        pointers.push_back(text.data());
    pointers.push_back(nullptr);
    return pointers;
}

// What the watcher tells through its pipe.
struct Note {
    enum Kind : int { Started, NotStarted, Exited, Signalled };
    int kind = Started;
    int value = 0;  // errno, exit status or signal number
};

constexpr int kNoteFd = 3;  // the watcher's end of the note pipe

void Tell(const Note& note) {
    ssize_t ignored = write(kNoteFd, &note, sizeof note);
    (void)ignored;
}

// A fork by the system call itself: in the copy only calls that are safe after a fork follow.
// `exitSignal` 0 makes a "clone child", which waitpid(-1) without __WALL never collects, as
// long as it does not exec (an exec makes it report with SIGCHLD again).
pid_t ForkWithSignal(int exitSignal, int* pidfd) {
    if (pidfd != nullptr) {
        clone_args args{};
        args.flags = CLONE_PIDFD;
        args.pidfd = reinterpret_cast<std::uintptr_t>(pidfd);
        args.exit_signal = static_cast<std::uint64_t>(exitSignal);
        long pid = syscall(SYS_clone3, &args, sizeof args);
        if (pid < 0 && (errno == ENOSYS || errno == EPERM)) {
            // Without clone3: the pidfd comes in the parent-tid place.
            pid = syscall(SYS_clone, CLONE_PIDFD | exitSignal, nullptr, pidfd, nullptr, nullptr);
        }
        return static_cast<pid_t>(pid);
    }
    return static_cast<pid_t>(syscall(SYS_clone, exitSignal, nullptr, nullptr, nullptr, nullptr));
}

void SetAllSignals(void (*handler)(int)) {
    struct sigaction action {};
    action.sa_handler = handler;
    for (int signal = 1; signal < NSIG; ++signal)
        sigaction(signal, &action, nullptr);
    sigset_t none;
    sigemptyset(&none);
    sigprocmask(SIG_SETMASK, &none, nullptr);
}

[[noreturn]] void ExecuteProgram(const char* file, char* const* argv, char* const* envp,
                                 int execPipe) {
    SetAllSignals(SIG_DFL);
    const int null = open("/dev/null", O_RDWR);
    if (null >= 0) {
        dup2(null, STDIN_FILENO);
        dup2(null, STDOUT_FILENO);
        dup2(null, STDERR_FILENO);
        if (null > STDERR_FILENO) close(null);
    }
    execve(file, argv, envp);
    const int error = errno;
    ssize_t ignored = write(execPipe, &error, sizeof error);
    (void)ignored;
    _exit(127);
}

// The watcher: leads the program's session and process group, starts the program, waits for
// it and tells how it ended. It is the starter's clone child, so only its starter collects it,
// and holds no descriptor of the starter's (a serial line, a lock) while the program runs.
[[noreturn]] void Watch(const char* file, char* const* argv, char* const* envp, int noteFd) {
    if (noteFd != kNoteFd) {
        dup2(noteFd, kNoteFd);
        close(noteFd);
    }
    syscall(SYS_close_range, kNoteFd + 1, ~0U, 0);
    SetAllSignals(SIG_DFL);
    // A stop asked of the group is the program's: the watcher outlives a TERM to tell it.
    struct sigaction ignore {};
    ignore.sa_handler = SIG_IGN;
    for (int signal : {SIGTERM, SIGHUP, SIGINT, SIGQUIT, SIGPIPE})
        sigaction(signal, &ignore, nullptr);
    setsid();
    int execPipe[2];
    if (pipe2(execPipe, O_CLOEXEC) != 0) {
        Tell({Note::NotStarted, errno});
        _exit(0);
    }
    const pid_t program = ForkWithSignal(SIGCHLD, nullptr);
    if (program == 0) {
        close(execPipe[0]);
        close(kNoteFd);
        ExecuteProgram(file, argv, envp, execPipe[1]);
    }
    close(execPipe[1]);
    if (program < 0) {
        Tell({Note::NotStarted, errno});
        _exit(0);
    }
    int error = 0;
    ssize_t n = 0;
    do {
        n = read(execPipe[0], &error, sizeof error);
    } while (n < 0 && errno == EINTR);
    close(execPipe[0]);
    int status = 0;
    if (n == static_cast<ssize_t>(sizeof error)) {
        while (waitpid(program, &status, 0) < 0 && errno == EINTR) {
        }
        Tell({Note::NotStarted, error});
        _exit(0);
    }
    Tell({Note::Started, 0});
    while (waitpid(program, &status, 0) < 0 && errno == EINTR) {
    }
    if (WIFSIGNALED(status)) {
        Tell({Note::Signalled, WTERMSIG(status)});
    } else {
        Tell({Note::Exited, WEXITSTATUS(status)});
    }
    _exit(0);
}

std::optional<Note> ReadNote(int fd) {
    Note note;
    ssize_t n = 0;
    do {
        n = read(fd, &note, sizeof note);
    } while (n < 0 && errno == EINTR);
    if (n != static_cast<ssize_t>(sizeof note)) return std::nullopt;
    return note;
}

}  // namespace

std::string ProcessEnd::Text() const {
    if (!bySignal) return "exit status " + std::to_string(code);
    const char* name = strsignal(code);
    return "signal " + std::to_string(code) +
           (name != nullptr ? " (" + std::string(name) + ")" : "");
}

Result<WatchedProcess> WatchedProcess::Start(const std::vector<std::string>& argv,
                                             const EnvironmentVariables& environment) {
    if (argv.empty() || argv[0].empty()) return Error{"no program to start"};
    // Everything the child needs is made before it exists.
    const std::string file = ProgramFile(argv[0]);
    std::vector<std::string> arguments = argv;
    std::vector<std::string> variables = EnvironmentWith(environment);
    const std::vector<char*> argp = PointersOf(arguments);
    const std::vector<char*> envp = PointersOf(variables);
    int pipeFds[2];
    if (pipe2(pipeFds, O_CLOEXEC) != 0)
        return Error{"cannot start " + argv[0] + ": " + SystemErrorText(errno)};
    UniqueFd reader(pipeFds[0]);
    UniqueFd writer(pipeFds[1]);
    int pidfd = -1;
    const pid_t pid = ForkWithSignal(0, &pidfd);
    if (pid == 0) Watch(file.c_str(), argp.data(), envp.data(), writer.get());
    if (pid < 0) return Error{"cannot start " + argv[0] + ": " + SystemErrorText(errno)};
    WatchedProcess process(pid, UniqueFd(pidfd), std::move(reader));
    writer.Reset();
    // The first note comes once the program runs or could not.
    const std::optional<Note> first = ReadNote(process.notes_.get());
    if (!first || first->kind != Note::Started) {
        process.KillAndCollect();
        const std::string why = first ? SystemErrorText(first->value) : "the start was lost";
        return Error{"cannot start " + argv[0] + ": " + why};
    }
    return process;
}

WatchedProcess& WatchedProcess::operator=(WatchedProcess&& other) noexcept {
    if (this != &other) {
        KillAndCollect();
        pid_ = std::exchange(other.pid_, -1);
        pidfd_ = std::move(other.pidfd_);
        notes_ = std::move(other.notes_);
        end_ = std::move(other.end_);
    }
    return *this;
}

WatchedProcess::~WatchedProcess() {
    KillAndCollect();
}

std::optional<ProcessEnd> WatchedProcess::Ended() {
    if (end_ || !pidfd_.valid()) return end_;
    siginfo_t info{};
    if (waitid(P_PIDFD, static_cast<id_t>(pidfd_.get()), &info, WEXITED | WNOHANG | __WALL) != 0)
        return std::nullopt;
    if (info.si_pid == 0) return std::nullopt;  // still running
    // The watcher's note says how the program ended; a watcher killed with its group (KILL)
    // had no time to tell, and the program got the same signal.
    ProcessEnd end;
    const std::optional<Note> note = ReadNote(notes_.get());
    if (note && (note->kind == Note::Exited || note->kind == Note::Signalled)) {
        end.bySignal = note->kind == Note::Signalled;
        end.code = note->value;
    } else {
        end.bySignal = info.si_code == CLD_KILLED || info.si_code == CLD_DUMPED;
        end.code = info.si_status;
    }
    end_ = end;
    notes_.Reset();
    return end_;
}

void WatchedProcess::Signal(int signal) {
    // Until it is collected its pid, and so its group's, is nobody else's.
    if (end_ || pid_ <= 0) return;
    kill(-pid_, signal);
}

void WatchedProcess::KillAndCollect() {
    if (!pidfd_.valid() || pid_ <= 0) return;
    if (!Ended()) {
        Signal(SIGKILL);
        siginfo_t info{};
        while (waitid(P_PIDFD, static_cast<id_t>(pidfd_.get()), &info, WEXITED | __WALL) != 0 &&
               errno == EINTR) {
        }
        end_ = ProcessEnd{true, SIGKILL};
    }
    pidfd_.Reset();
    notes_.Reset();
}

}  // namespace tolvo
