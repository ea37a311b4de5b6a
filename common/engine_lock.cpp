#include "common/engine_lock.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <sstream>

#include "common/atomic_file.h"
#include "common/paths.h"
#include "common/text.h"
#include "common/time_text.h"

namespace tolvo {
namespace {

// The whole file, as every engine and probe describe it.
struct flock WholeFile(short type) {
    struct flock lock {};
    lock.l_type = type;
    lock.l_whence = SEEK_SET;
    lock.l_start = 0;
    lock.l_len = 0;
    return lock;
}

std::string Failure(const char* what, const std::string& path, int code) {
    return std::string(what) + " " + path + ": " + SystemErrorText(code);
}

// The holder's pid as it wrote it; believed only while that process exists.
EngineProcess ReadHolder(int fd) {
    char text[32] = {};
    const ssize_t n = pread(fd, text, sizeof text - 1, 0);
    if (n <= 0) return {};
    long pid = 0;
    const std::string digits = Trim(std::string_view(text, static_cast<size_t>(n)));
    if (!ParseWholeNumber(digits.substr(0, digits.find('\n')), pid) || pid <= 0) return {};
    std::string started = ProcessStartTime(static_cast<pid_t>(pid));
    if (started.empty()) return {};  // a pid of an engine before it, not yet overwritten
    return {static_cast<pid_t>(pid), std::move(started)};
}

// Seconds since the epoch at which the system booted; 0 when /proc/stat does not say.
long long ReadBootTime() {
    const Result<std::string> stat = ReadWholeFile("/proc/stat");
    if (!stat) return 0;
    std::istringstream lines(*stat);
    std::string line;
    while (std::getline(lines, line)) {
        if (line.rfind("btime ", 0) == 0) return std::atoll(line.c_str() + 6);
    }
    return 0;
}

long long BootTime() {
    static const long long boot = ReadBootTime();  // the boot does not move while a program runs
    return boot;
}

// The engines of one port may run as different users of the installation folder's group (the
// service user under a unit, an operator from the console): a new lock file is made writable
// for the group whatever the creator's umask, or the other user could never lock it.
UniqueFd OpenLockFile(const std::string& path) {
    constexpr int kFlags = O_RDWR | O_NOFOLLOW | O_CLOEXEC;
    UniqueFd fd(open(path.c_str(), kFlags | O_CREAT | O_EXCL, 0664));
    if (fd.valid()) {
        [[maybe_unused]] const int changed = fchmod(fd.get(), 0664);
        return fd;
    }
    if (errno != EEXIST) return fd;
    return UniqueFd(open(path.c_str(), kFlags));
}

}  // namespace

std::string EngineLockPath(const std::string& installFolder, std::string_view portArgument) {
    std::string name = AsciiUpper(Trim(portArgument));
    std::replace(name.begin(), name.end(), '/', '_');  // a name, never a path
    std::string path = installFolder;
    if (!path.empty() && path.back() != '/') path += '/';
    return path + "tolvoGSM-" + name + ".lock";
}

std::string EngineLockPathForPort(const std::string& installFolder, int port) {
    return EngineLockPath(installFolder, "port" + PortKey(port));
}

EngineLiveness ProbeEngine(const std::string& installFolder, std::string_view portArgument) {
    const std::string path = EngineLockPath(installFolder, portArgument);
    const UniqueFd fd(open(path.c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC));
    if (!fd.valid()) {
        if (errno == ENOENT) return {};  // no engine of this port ever ran here
        return {Liveness::Unknown, {}, Failure("cannot open", path, errno)};
    }
    struct flock lock = WholeFile(F_WRLCK);
    if (fcntl(fd.get(), F_OFD_GETLK, &lock) != 0) {
        return {Liveness::Unknown, {}, Failure("cannot ask the lock of", path, errno)};
    }
    if (lock.l_type == F_UNLCK) return {};
    return {Liveness::Running, ReadHolder(fd.get()), {}};
}

EngineLiveness ProbeEngineOfPort(const std::string& installFolder, int port) {
    return ProbeEngine(installFolder, "port" + PortKey(port));
}

EngineLock EngineLock::Take(const std::string& installFolder, std::string_view portArgument) {
    EngineLock taken;
    const std::string path = EngineLockPath(installFolder, portArgument);
    taken.fd_ = OpenLockFile(path);
    if (!taken.fd_.valid()) {
        taken.error_ = Failure("cannot open the lock file", path, errno);
        return taken;
    }
    struct flock lock = WholeFile(F_WRLCK);
    if (fcntl(taken.fd_.get(), F_OFD_SETLK, &lock) != 0) {
        if (errno == EAGAIN || errno == EACCES) {
            taken.outcome_ = Outcome::Held;
            taken.holder_ = ReadHolder(taken.fd_.get());
        } else {
            taken.error_ = Failure("cannot lock", path, errno);
        }
        taken.fd_.Reset();
        return taken;
    }
    taken.outcome_ = Outcome::Taken;
    // Who holds it, for probes; the lock stands without it.
    const std::string pid = std::to_string(getpid()) + "\n";
    // Written over the old one, then cut to it: a probe never finds the file empty.
    if (pwrite(taken.fd_.get(), pid.data(), pid.size(), 0) == static_cast<ssize_t>(pid.size())) {
        [[maybe_unused]] const int cut = ftruncate(taken.fd_.get(), static_cast<off_t>(pid.size()));
    }
    return taken;
}

std::string ProcessStartTime(pid_t pid) {
    if (pid <= 0) return {};
    const Result<std::string> stat = ReadWholeFile("/proc/" + std::to_string(pid) + "/stat");
    if (!stat) return {};
    // "pid (name) state ..." : the name may hold blanks and ")", so fields count from the last
    // ")". The start time is field 22, in clock ticks since boot.
    const size_t close = stat->rfind(')');
    if (close == std::string::npos) return {};
    std::istringstream fields(stat->substr(close + 1));
    std::string field;
    int number = 2;
    while (number < 22 && fields >> field)
        ++number;
    long ticks = 0;
    const long long boot = BootTime();
    const long perSecond = sysconf(_SC_CLK_TCK);
    if (number != 22 || !ParseWholeNumber(field, ticks) || boot == 0 || perSecond <= 0) return {};
    return GeneralDateTime(LocalTimeAt(static_cast<time_t>(boot + ticks / perSecond)));
}

}  // namespace tolvo
