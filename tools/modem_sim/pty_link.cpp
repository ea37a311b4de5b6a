#include "tools/modem_sim/pty_link.h"

#include <fcntl.h>
#include <poll.h>
#include <stdlib.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <termios.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

namespace tolvo::modem_sim {
namespace {

std::string SystemError(const std::string& what) {
    return what + ": " + std::strerror(errno);
}

std::string ReadLink(const std::string& path) {
    char target[4096];
    ssize_t length = readlink(path.c_str(), target, sizeof target - 1);
    if (length < 0) return {};
    return std::string(target, static_cast<std::size_t>(length));
}

// Cooked mode would echo and translate line ends inside the kernel, which no modem does.
Status MakeRaw(const std::string& slavePath) {
    UniqueFd slave(open(slavePath.c_str(), O_RDWR | O_NOCTTY | O_CLOEXEC));
    if (!slave.valid()) return Error{SystemError("cannot open " + slavePath)};
    termios settings{};
    if (tcgetattr(slave.get(), &settings) != 0) {
        return Error{SystemError("cannot read the settings of " + slavePath)};
    }
    cfmakeraw(&settings);
    cfsetispeed(&settings, B115200);
    cfsetospeed(&settings, B115200);
    if (tcsetattr(slave.get(), TCSANOW, &settings) != 0) {
        return Error{SystemError("cannot set raw mode on " + slavePath)};
    }
    return Ok();
}

Status PlaceLink(const std::string& linkPath, const std::string& slavePath) {
    struct stat existing {};
    if (lstat(linkPath.c_str(), &existing) == 0) {
        if (!S_ISLNK(existing.st_mode) || !ReadLink(linkPath).starts_with("/dev/pts/")) {
            return Error{linkPath + " exists and is not a link to a pseudo-terminal"};
        }
    }
    // A new link under a temporary name renamed into place: clients never see a half state.
    std::string temporary = linkPath + ".tmp" + std::to_string(getpid());
    unlink(temporary.c_str());
    if (symlink(slavePath.c_str(), temporary.c_str()) != 0) {
        return Error{SystemError("cannot create link " + temporary)};
    }
    if (rename(temporary.c_str(), linkPath.c_str()) != 0) {
        std::string error = SystemError("cannot create link " + linkPath);
        unlink(temporary.c_str());
        return Error{error};
    }
    return Ok();
}

}  // namespace

Result<std::unique_ptr<PtyLink>> PtyLink::Create(const std::string& linkPath) {
    UniqueFd master(posix_openpt(O_RDWR | O_NOCTTY | O_CLOEXEC | O_NONBLOCK));
    if (!master.valid()) return Error{SystemError("cannot open a pseudo-terminal")};
    int fd = master.get();
    std::unique_ptr<PtyLink> link(new PtyLink(std::move(master), linkPath, ""));
    if (grantpt(fd) != 0 || unlockpt(fd) != 0) {
        return Error{SystemError("cannot unlock the pseudo-terminal")};
    }
    char name[256];
    if (ptsname_r(fd, name, sizeof name) != 0) {
        return Error{SystemError("cannot name the pseudo-terminal")};
    }
    std::string slavePath = name;
    Status raw = MakeRaw(slavePath);
    if (!raw) return Error{raw.error()};
    Status placed = PlaceLink(linkPath, slavePath);
    if (!placed) return Error{placed.error()};
    link->slavePath_ = slavePath;
    return link;
}

PtyLink::PtyLink(UniqueFd master, std::string linkPath, std::string slavePath)
    : master_(std::move(master)),
      linkPath_(std::move(linkPath)),
      slavePath_(std::move(slavePath)) {}

PtyLink::~PtyLink() {
    Close();
}

bool PtyLink::ClientConnected() const {
    if (!master_.valid()) return false;
    pollfd entry{master_.get(), POLLIN, 0};
    if (poll(&entry, 1, 0) < 0) return true;
    return (entry.revents & POLLHUP) == 0;
}

int PtyLink::UnreadByClient() const {
    if (!master_.valid()) return 0;
    UniqueFd slave(open(slavePath_.c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC));
    int waiting = 0;
    if (!slave.valid() || ioctl(slave.get(), FIONREAD, &waiting) != 0) return 0;
    return waiting;
}

// The bytes wait in the slave's input queue, which survives the client's close; only a flush
// from the slave side empties it. Only that direction: a new client may already be typing.
void PtyLink::DropQueuedOutput() {
    if (!master_.valid()) return;
    tcflush(master_.get(), TCOFLUSH);
    UniqueFd slave(open(slavePath_.c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC));
    if (slave.valid()) tcflush(slave.get(), TCIFLUSH);
}

void PtyLink::Close() {
    if (!master_.valid()) return;
    // The link goes first, so a client that sees the hang-up finds no link either.
    RemoveLink();
    master_.Reset();
}

// Only our own link: another run may have taken the path meanwhile.
void PtyLink::RemoveLink() {
    if (!slavePath_.empty() && ReadLink(linkPath_) == slavePath_) unlink(linkPath_.c_str());
}

}  // namespace tolvo::modem_sim
