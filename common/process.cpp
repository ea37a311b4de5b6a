#include "common/process.h"

#include <dirent.h>
#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cctype>
#include <memory>

#include "common/atomic_file.h"
#include "common/unique_fd.h"

extern char** environ;

namespace tolvo {
namespace {

class SpawnSettings {
  public:
    SpawnSettings() {
        posix_spawn_file_actions_init(&actions_);
        posix_spawnattr_init(&attributes_);
        for (const int fd : {STDIN_FILENO, STDOUT_FILENO, STDERR_FILENO}) {
            posix_spawn_file_actions_addopen(&actions_, fd, "/dev/null",
                                             fd == STDIN_FILENO ? O_RDONLY : O_WRONLY, 0);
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

}  // namespace

Result<pid_t> StartProcess(const std::vector<std::string>& argv, ReapChildren reap) {
    if (reap == ReapChildren::Yes) ReapEndedChildren();
    if (argv.empty() || argv[0].empty()) return Error{"no program to start"};
    std::vector<char*> args;
    args.reserve(argv.size() + 1);
    for (const std::string& arg : argv)
        args.push_back(const_cast<char*>(arg.c_str()));
    args.push_back(nullptr);
    const SpawnSettings settings;
    pid_t pid = 0;
    const bool searchPath = argv[0].find('/') == std::string::npos;
    const int code = searchPath ? posix_spawnp(&pid, args[0], settings.actions(),
                                               settings.attributes(), args.data(), environ)
                                : posix_spawn(&pid, args[0], settings.actions(),
                                              settings.attributes(), args.data(), environ);
    if (code != 0) return Error{"cannot start " + argv[0] + ": " + SystemErrorText(code)};
    return pid;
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

}  // namespace tolvo
