#include "common/process.h"

#include <dirent.h>
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cctype>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <fstream>
#include <memory>
#include <set>
#include <sstream>

#include "common/atomic_file.h"
#include "common/unique_fd.h"

extern char** environ;

namespace tolvo {
namespace {

class SpawnSettings {
  public:
    // Standard streams on /dev/null.
    SpawnSettings() : SpawnSettings(-1, -1, -1) {}
    // Standard streams on the given descriptors; -1 for /dev/null.
    SpawnSettings(int in, int out, int err) {
        posix_spawn_file_actions_init(&actions_);
        posix_spawnattr_init(&attributes_);
        const int streams[] = {in, out, err};
        for (const int fd : {STDIN_FILENO, STDOUT_FILENO, STDERR_FILENO}) {
            if (streams[fd] >= 0) {
                posix_spawn_file_actions_adddup2(&actions_, streams[fd], fd);
            } else {
                posix_spawn_file_actions_addopen(&actions_, fd, "/dev/null",
                                                 fd == STDIN_FILENO ? O_RDONLY : O_WRONLY, 0);
            }
        }
        posix_spawnattr_setflags(
            &attributes_, POSIX_SPAWN_SETSID | POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF);
        sigset_t none;
        sigemptyset(&none);
        posix_spawnattr_setsigmask(&attributes_, &none);
        sigset_t all;
        sigfillset(&all);
        posix_spawnattr_setsigdefault(&attributes_, &all);
    }
    void EnterFolder(const std::string& folder) {
        posix_spawn_file_actions_addchdir_np(&actions_, folder.c_str());
    }
    ~SpawnSettings() {
        posix_spawnattr_destroy(&attributes_);
        posix_spawn_file_actions_destroy(&actions_);
    }
    SpawnSettings(const SpawnSettings&) = delete;
    SpawnSettings& operator=(const SpawnSettings&) = delete;

    const posix_spawn_file_actions_t* actions() const { return &actions_; }
    const posix_spawnattr_t* attributes() const { return &attributes_; }

  private:
    posix_spawn_file_actions_t actions_;
    posix_spawnattr_t attributes_;
};

std::string ReadLink(const std::string& path) {
    char target[4096];
    const ssize_t n = readlink(path.c_str(), target, sizeof target - 1);
    return n > 0 ? std::string(target, static_cast<size_t>(n)) : std::string();
}

std::string BaseName(std::string_view path) {
    const size_t slash = path.rfind('/');
    return std::string(slash == std::string_view::npos ? path : path.substr(slash + 1));
}

// The executable's name; argv[0] where /proc/<pid>/exe is not ours to read.
std::string ExecutableName(const std::string& procEntry) {
    std::string exe = ReadLink(procEntry + "/exe");
    if (constexpr std::string_view deleted = " (deleted)";
        exe.size() > deleted.size() && exe.ends_with(deleted)) {
        exe.resize(exe.size() - deleted.size());
    }
    if (!exe.empty()) return BaseName(exe);
    const Result<std::string> cmdline = ReadWholeFile(procEntry + "/cmdline");
    if (!cmdline || cmdline->empty()) return {};
    return BaseName(cmdline->c_str());
}

Result<pid_t> Spawn(const std::vector<std::string>& argv, const SpawnSettings& settings) {
    if (argv.empty() || argv[0].empty()) return Error{"no program to start"};
    std::vector<char*> args;
    args.reserve(argv.size() + 1);
    for (const std::string& arg : argv)
        args.push_back(const_cast<char*>(arg.c_str()));
    args.push_back(nullptr);
    pid_t pid = 0;
    const bool searchPath = argv[0].find('/') == std::string::npos;
    const int code = searchPath ? posix_spawnp(&pid, args[0], settings.actions(),
                                               settings.attributes(), args.data(), environ)
                                : posix_spawn(&pid, args[0], settings.actions(),
                                              settings.attributes(), args.data(), environ);
    if (code != 0) return Error{"cannot start " + argv[0] + ": " + SystemErrorText(code)};
    return pid;
}

struct Pipe {
    UniqueFd reader;
    UniqueFd writer;
};

Result<Pipe> MakePipe() {
    int fds[2];
    if (pipe2(fds, O_CLOEXEC) != 0) return Error{"cannot make a pipe: " + SystemErrorText(errno)};
    return Pipe{UniqueFd(fds[0]), UniqueFd(fds[1])};
}

// Feeds `input` to the child and collects both its outputs until they close or time runs out.
bool ExchangeWith(UniqueFd& in, UniqueFd& out, UniqueFd& err, std::string_view input,
                  ProgramOutput& output, std::chrono::steady_clock::time_point deadline) {
    size_t written = 0;
    if (input.empty()) in.Reset();
    while (out.valid() || err.valid()) {
        pollfd fds[3] = {{in.get(), POLLOUT, 0}, {out.get(), POLLIN, 0}, {err.get(), POLLIN, 0}};
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
            deadline - std::chrono::steady_clock::now());
        if (left.count() <= 0) return false;
        if (poll(fds, 3, static_cast<int>(left.count())) < 0 && errno != EINTR) return false;
        if (in.valid() && (fds[0].revents & (POLLOUT | POLLERR | POLLHUP))) {
            const ssize_t n = write(in.get(), input.data() + written, input.size() - written);
            if (n > 0) written += static_cast<size_t>(n);
            if ((n < 0 && errno != EAGAIN && errno != EINTR) || written == input.size()) {
                in.Reset();
            }
        }
        UniqueFd* readers[2] = {&out, &err};
        std::string* texts[2] = {&output.out, &output.err};
        for (int k = 0; k < 2; ++k) {
            if (!readers[k]->valid() || !(fds[k + 1].revents & (POLLIN | POLLERR | POLLHUP))) {
                continue;
            }
            char buffer[4096];
            const ssize_t n = read(readers[k]->get(), buffer, sizeof buffer);
            if (n > 0) texts[k]->append(buffer, static_cast<size_t>(n));
            if (n == 0 || (n < 0 && errno != EINTR && errno != EAGAIN)) readers[k]->Reset();
        }
    }
    return true;
}

bool WaitUntil(pid_t pid, int& status, std::chrono::steady_clock::time_point deadline) {
    while (true) {
        const pid_t ended = waitpid(pid, &status, WNOHANG);
        if (ended == pid) return true;
        if (ended < 0 && errno != EINTR) return false;
        if (std::chrono::steady_clock::now() >= deadline) return false;
        usleep(10000);
    }
}

}  // namespace

Result<pid_t> StartProcess(const std::vector<std::string>& argv, ReapChildren reap) {
    if (reap == ReapChildren::Yes) ReapEndedChildren();
    return Spawn(argv, SpawnSettings());
}

Result<pid_t> StartProcessIn(const std::vector<std::string>& argv, const std::string& folder) {
    ReapEndedChildren();
    // posix_spawn reports a failed chdir as a failed start, but only after the fork; say so
    // plainly first.
    if (!IsDirectory(folder))
        return Error{"cannot start " + (argv.empty() ? std::string() : argv[0]) + ": the folder " +
                     folder + " does not exist"};
    SpawnSettings settings;
    settings.EnterFolder(folder);
    return Spawn(argv, settings);
}

Result<ProgramOutput> RunProgram(const std::vector<std::string>& argv, std::string_view input,
                                 int timeoutMs) {
    Result<Pipe> in = MakePipe();
    Result<Pipe> out = MakePipe();
    Result<Pipe> err = MakePipe();
    if (!in || !out || !err) return Error{!in ? in.error() : !out ? out.error() : err.error()};
    Result<pid_t> pid =
        Spawn(argv, SpawnSettings(in->reader.get(), out->writer.get(), err->writer.get()));
    in->reader.Reset();
    out->writer.Reset();
    err->writer.Reset();
    if (!pid) return Error{pid.error()};
    // A blocking write of more than the pipe holds would wait for a child that waits for us.
    for (const UniqueFd* end : {&in->writer, &out->reader, &err->reader})
        fcntl(end->get(), F_SETFL, fcntl(end->get(), F_GETFL) | O_NONBLOCK);
    // A reader gone early must not end this process.
    const sighandler_t previous = signal(SIGPIPE, SIG_IGN);
    ProgramOutput output;
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
    const bool exchanged =
        ExchangeWith(in->writer, out->reader, err->reader, input, output, deadline);
    signal(SIGPIPE, previous);
    int status = 0;
    if (!exchanged || !WaitUntil(*pid, status, deadline)) {
        kill(*pid, SIGKILL);
        waitpid(*pid, &status, 0);
        const std::string limit = timeoutMs % 1000 == 0 ? std::to_string(timeoutMs / 1000) + " s"
                                                        : std::to_string(timeoutMs) + " ms";
        return Error{argv[0] + " did not end within " + limit + " and was stopped"};
    }
    if (!WIFEXITED(status))
        return Error{argv[0] + " ended by signal " + std::to_string(WTERMSIG(status))};
    output.exitStatus = WEXITSTATUS(status);
    return output;
}

void ReapEndedChildren() {
    while (waitpid(-1, nullptr, WNOHANG) > 0) {
    }
}

std::vector<RunningProgram> ListRunningPrograms(std::string_view nameContains) {
    std::vector<RunningProgram> found;
    const UniqueDir proc(opendir("/proc"));
    if (!proc) return found;
    while (const dirent* entry = readdir(proc.get())) {
        if (!std::isdigit(static_cast<unsigned char>(entry->d_name[0]))) continue;
        std::string name = ExecutableName(std::string("/proc/") + entry->d_name);
        if (name.find(nameContains) == std::string::npos) continue;
        found.push_back({static_cast<pid_t>(std::stol(entry->d_name)), std::move(name)});
    }
    return found;
}

namespace {

// "MAJOR:MINOR:INODE" as /proc/locks names a file (major and minor in hexadecimal).
bool SameFile(const std::string& field, const struct stat& info) {
    unsigned major = 0;
    unsigned minor = 0;
    unsigned long long inode = 0;
    if (std::sscanf(field.c_str(), "%x:%x:%llu", &major, &minor, &inode) != 3) return false;
    return major == ::major(info.st_dev) && minor == ::minor(info.st_dev) && inode == info.st_ino;
}

std::set<pid_t> FlockHolders(const struct stat& info) {
    std::set<pid_t> pids;
    std::ifstream locks("/proc/locks");
    for (std::string line; std::getline(locks, line);) {
        // "1: FLOCK  ADVISORY  WRITE 1234 00:05:123 0 EOF"; a blocked waiter has "->".
        std::istringstream fields(line);
        std::string number, kind, mode, access, file;
        long pid = 0;
        if (!(fields >> number >> kind)) continue;
        if (kind == "->" || kind != "FLOCK") continue;
        if (!(fields >> mode >> access >> pid >> file)) continue;
        if (pid > 0 && SameFile(file, info)) pids.insert(static_cast<pid_t>(pid));
    }
    return pids;
}

bool HasDescriptorOn(const std::string& procEntry, const struct stat& info) {
    const std::string folder = procEntry + "/fd";
    const UniqueDir fds(opendir(folder.c_str()));
    if (!fds) return false;
    while (const dirent* entry = readdir(fds.get())) {
        if (entry->d_name[0] == '.') continue;
        struct stat target;
        if (stat((folder + "/" + entry->d_name).c_str(), &target) != 0) continue;
        if (target.st_rdev == info.st_rdev && target.st_ino == info.st_ino &&
            target.st_dev == info.st_dev) {
            return true;
        }
    }
    return false;
}

std::string ProgramName(pid_t pid) {
    std::ifstream comm("/proc/" + std::to_string(pid) + "/comm");
    std::string name;
    std::getline(comm, name);
    return name.empty() ? ExecutableName("/proc/" + std::to_string(pid)) : name;
}

}  // namespace

std::vector<RunningProgram> ProgramsHoldingFile(const std::string& path) {
    std::vector<RunningProgram> found;
    struct stat info;
    if (stat(path.c_str(), &info) != 0) return found;
    std::set<pid_t> pids = FlockHolders(info);
    if (pids.empty()) {
        const UniqueDir proc(opendir("/proc"));
        if (!proc) return found;
        while (const dirent* entry = readdir(proc.get())) {
            if (!std::isdigit(static_cast<unsigned char>(entry->d_name[0]))) continue;
            if (HasDescriptorOn(std::string("/proc/") + entry->d_name, info))
                pids.insert(static_cast<pid_t>(std::stol(entry->d_name)));
        }
    }
    for (const pid_t pid : pids)
        found.push_back({pid, ProgramName(pid)});
    return found;
}

}  // namespace tolvo
