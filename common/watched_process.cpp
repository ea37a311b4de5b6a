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

// A child that sends its parent no signal when it ends ("clone child"): waitpid(-1) without
// __WALL never collects it. The pidfd comes back in `pidfd`.
pid_t CloneWithoutSignal(int& pidfd) {
    clone_args args{};
    args.flags = CLONE_PIDFD;
    args.pidfd = reinterpret_cast<std::uintptr_t>(&pidfd);
    args.exit_signal = 0;
    long pid = syscall(SYS_clone3, &args, sizeof args);
    if (pid < 0 && (errno == ENOSYS || errno == EPERM)) {
        // Without clone3 (an old kernel or a filter): the pidfd comes in the parent-tid place.
        pid = syscall(SYS_clone, CLONE_PIDFD, nullptr, &pidfd, nullptr, nullptr);
    }
    return static_cast<pid_t>(pid);
}

// In the child: only calls that are safe after a fork.
[[noreturn]] void ExecuteInChild(const char* file, char* const* argv, char* const* envp,
                                 int errorPipe) {
    struct sigaction standard {};
    standard.sa_handler = SIG_DFL;
    for (int signal = 1; signal < NSIG; ++signal)
        sigaction(signal, &standard, nullptr);
    sigset_t none;
    sigemptyset(&none);
    sigprocmask(SIG_SETMASK, &none, nullptr);
    setsid();
    const int null = open("/dev/null", O_RDWR);
    if (null >= 0) {
        dup2(null, STDIN_FILENO);
        dup2(null, STDOUT_FILENO);
        dup2(null, STDERR_FILENO);
        if (null > STDERR_FILENO) close(null);
    }
    execve(file, argv, envp);
    const int error = errno;
    ssize_t ignored = write(errorPipe, &error, sizeof error);
    (void)ignored;
    _exit(127);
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
    const pid_t pid = CloneWithoutSignal(pidfd);
    if (pid == 0) ExecuteInChild(file.c_str(), argp.data(), envp.data(), writer.get());
    if (pid < 0) return Error{"cannot start " + argv[0] + ": " + SystemErrorText(errno)};
    WatchedProcess process(pid, UniqueFd(pidfd));
    writer.Reset();
    // The pipe closes at a successful exec; otherwise it brings the reason.
    int error = 0;
    ssize_t n = 0;
    do {
        n = read(reader.get(), &error, sizeof error);
    } while (n < 0 && errno == EINTR);
    if (n == static_cast<ssize_t>(sizeof error)) {
        process.KillAndCollect();
        return Error{"cannot start " + argv[0] + ": " + SystemErrorText(error)};
    }
    return process;
}

WatchedProcess& WatchedProcess::operator=(WatchedProcess&& other) noexcept {
    if (this != &other) {
        KillAndCollect();
        pid_ = std::exchange(other.pid_, -1);
        pidfd_ = std::move(other.pidfd_);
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
    ProcessEnd end;
    end.bySignal = info.si_code == CLD_KILLED || info.si_code == CLD_DUMPED;
    end.code = info.si_status;
    end_ = end;
    return end_;
}

void WatchedProcess::Signal(int signal) {
    // Until it is collected its pid, and so its group's, is nobody else's.
    if (end_ || pid_ <= 0) return;
    kill(-pid_, signal);
    if (pidfd_.valid()) syscall(SYS_pidfd_send_signal, pidfd_.get(), signal, nullptr, 0);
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
}

}  // namespace tolvo
