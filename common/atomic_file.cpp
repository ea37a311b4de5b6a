#include "common/atomic_file.h"

#include <fcntl.h>
#include <stdio.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <optional>

#include "common/unique_fd.h"

namespace tolvo {

std::string FolderOf(const std::string& path) {
    const size_t slash = path.rfind('/');
    if (slash == std::string::npos) return ".";
    return slash == 0 ? "/" : path.substr(0, slash);
}

std::string NameOf(const std::string& path) {
    const size_t slash = path.rfind('/');
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

namespace {

Error Failure(std::string_view what, const std::string& path, int code) {
    return Error{std::string(what) + " " + path + ": " + SystemErrorText(code)};
}

int FlushBySync(int fd, FlushTarget) {
    return fsync(fd) == 0 ? 0 : errno;
}

// The new name is on disk too. A file system that cannot sync folders still has the file.
void SyncFolder(const std::string& folder, const FlushStep& flush) {
    const UniqueFd dir(open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (dir.get() >= 0) (void)flush(dir.get(), FlushTarget::Folder);
}

}  // namespace

void SyncFolderOf(const std::string& path) {
    SyncFolder(FolderOf(path), FlushBySync);
}

namespace {

// rename(2) that never replaces; link(2) where the file system lacks RENAME_NOREPLACE.
int RenameNoReplace(const std::string& from, const std::string& to) {
    if (renameat2(AT_FDCWD, from.c_str(), AT_FDCWD, to.c_str(), RENAME_NOREPLACE) == 0) return 0;
    if (errno != EINVAL && errno != ENOSYS) return errno;
    if (link(from.c_str(), to.c_str()) != 0) return errno;
    unlink(from.c_str());
    return 0;
}

}  // namespace

bool WriteAll(int fd, std::string_view content) {
    while (!content.empty()) {
        const ssize_t n = write(fd, content.data(), content.size());
        if (n < 0) {
            if (errno == EINTR) continue;
            return false;
        }
        content.remove_prefix(static_cast<size_t>(n));
    }
    return true;
}

std::string SystemErrorText(int code) {
    char buffer[256];
    return strerror_r(code, buffer, sizeof buffer);
}

namespace {

mode_t ModeOf(FileAccess access) {
    switch (access) {
        case FileAccess::Shared:
            return 0644;
        case FileAccess::OwnerOnly:
            return 0600;
    }
    return 0600;
}

// Writes and, when asked, flushes.
Status FillFile(int fd, const std::string& path, std::string_view content, Durability durability,
                const FlushStep& flush) {
    if (!WriteAll(fd, content)) return Failure("cannot write", path, errno);
    if (durability == Durability::Flushed) {
        if (const int code = flush(fd, FlushTarget::File); code != 0) {
            return Failure("cannot flush", path, code);
        }
    }
    return Ok();
}

// An unnamed file linked in under its final name: readers never see it before it is whole, and
// link(2) never replaces. Empty when the file system has no unnamed files.
//
// A flushed record is synced before the link and its folder after it: a file system may commit
// the new name before the content (ext4 with data=writeback, XFS), and a power cut must not
// leave a visible empty record.
std::optional<Result<WriteOutcome>> WriteUnnamedThenLink(const std::string& path,
                                                         std::string_view content,
                                                         Durability durability,
                                                         const FlushStep& flush,
                                                         FileAccess access) {
    const std::string folder = FolderOf(path);
    const UniqueFd fd(open(folder.c_str(), O_TMPFILE | O_WRONLY | O_CLOEXEC, ModeOf(access)));
    if (fd.get() < 0) {
        if (errno == EOPNOTSUPP || errno == EISDIR || errno == EINVAL) return std::nullopt;
        return Failure("cannot create a file in", folder, errno);
    }
    if (Status filled = FillFile(fd.get(), path, content, durability, flush); !filled) {
        return Result<WriteOutcome>(Error{filled.error()});
    }
    const std::string self = "/proc/self/fd/" + std::to_string(fd.get());
    if (linkat(AT_FDCWD, self.c_str(), AT_FDCWD, path.c_str(), AT_SYMLINK_FOLLOW) != 0) {
        if (errno == EEXIST) return Result<WriteOutcome>(WriteOutcome::NameTaken);
        if (errno == ENOENT && !PathExists("/proc/self/fd")) return std::nullopt;
        return Failure("cannot create", path, errno);
    }
    if (durability == Durability::Flushed) SyncFolder(folder, flush);
    return Result<WriteOutcome>(WriteOutcome::Written);
}

}  // namespace

Result<WriteOutcome> WriteFileAtomic(const std::string& path, std::string_view content,
                                     Durability durability, Existing existing, FileAccess access) {
    return WriteFileAtomicFlushedBy(path, content, durability, existing, FlushBySync, access);
}

Result<WriteOutcome> WriteFileAtomicFlushedBy(const std::string& path, std::string_view content,
                                              Durability durability, Existing existing,
                                              const FlushStep& flush, FileAccess access) {
    if (existing == Existing::Keep) {
        if (auto linked = WriteUnnamedThenLink(path, content, durability, flush, access)) {
            return *linked;
        }
    }
    const std::string folder = FolderOf(path);
    // Hidden and ending in ".tmp": no listing for *.xml ever shows it.
    std::string temp = folder + "/." + NameOf(path) + ".XXXXXX.tmp";
    const UniqueFd fd(mkostemps(temp.data(), 4, O_CLOEXEC));
    if (fd.get() < 0) return Failure("cannot create a file in", folder, errno);
    fchmod(fd.get(), ModeOf(access));
    if (Status filled = FillFile(fd.get(), path, content, durability, flush); !filled) {
        unlink(temp.c_str());
        return Error{filled.error()};
    }
    if (existing == Existing::Replace) {
        if (rename(temp.c_str(), path.c_str()) != 0) {
            const int code = errno;
            unlink(temp.c_str());
            return Failure("cannot replace", path, code);
        }
    } else if (const int code = RenameNoReplace(temp, path); code != 0) {
        unlink(temp.c_str());
        if (code == EEXIST) return WriteOutcome::NameTaken;
        return Failure("cannot create", path, code);
    }
    if (durability == Durability::Flushed) SyncFolder(folder, flush);
    return WriteOutcome::Written;
}

std::string SaveNoteFile(const std::string& path, const std::string& text) {
    if (text.empty()) {
        if (unlink(path.c_str()) == 0 || errno == ENOENT) return {};
        return "cannot delete " + path + ": " + SystemErrorText(errno);
    }
    return WriteFileAtomic(path, text, Durability::Flushed, Existing::Replace).error();
}

Status MoveFileNoReplace(const std::string& from, const std::string& to) {
    if (const int code = RenameNoReplace(from, to); code != 0) {
        return Error{"cannot move " + from + " to " + to + ": " + SystemErrorText(code)};
    }
    return Ok();
}

namespace {

Error TooLarge(const std::string& path, unsigned long long size, size_t maxBytes) {
    return Error{"cannot read " + path + ": it holds " + std::to_string(size) +
                 " bytes, more than the " + std::to_string(maxBytes) + " bytes allowed"};
}

Result<std::string> ReadOpenFile(const UniqueFd& fd, const std::string& path,
                                 size_t maxBytes = std::string::npos) {
    std::string content;
    char buffer[8192];
    for (;;) {
        const ssize_t n = read(fd.get(), buffer, sizeof buffer);
        if (n < 0) {
            if (errno == EINTR) continue;
            return Failure("cannot read", path, errno);
        }
        if (n == 0) break;
        content.append(buffer, static_cast<size_t>(n));
        // A file that grows while it is read is held to the limit too.
        if (content.size() > maxBytes) return TooLarge(path, content.size(), maxBytes);
    }
    return content;
}

}  // namespace

Result<std::string> ReadWholeFile(const std::string& path) {
    const UniqueFd fd(open(path.c_str(), O_RDONLY | O_CLOEXEC));
    if (fd.get() < 0) return Failure("cannot open", path, errno);
    return ReadOpenFile(fd, path);
}

Result<std::string> ReadRegularFile(const std::string& path, size_t maxBytes) {
    // O_NONBLOCK: opening a FIFO would otherwise wait for a writer.
    const UniqueFd fd(open(path.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC));
    if (fd.get() < 0) return Failure("cannot open", path, errno);
    struct stat info;
    if (fstat(fd.get(), &info) != 0) return Failure("cannot read", path, errno);
    if (!S_ISREG(info.st_mode)) return Error{"cannot read " + path + ": not a regular file"};
    if (static_cast<unsigned long long>(info.st_size) > maxBytes) {
        return TooLarge(path, static_cast<unsigned long long>(info.st_size), maxBytes);
    }
    return ReadOpenFile(fd, path, maxBytes);
}

bool PathExists(const std::string& path) {
    struct stat info;
    return stat(path.c_str(), &info) == 0;
}

bool IsDirectory(const std::string& path) {
    struct stat info;
    return stat(path.c_str(), &info) == 0 && S_ISDIR(info.st_mode);
}

FileLock::FileLock(const std::string& path, int timeoutMs) {
    const std::string lockPath = FolderOf(path) + "/." + NameOf(path) + ".lock";
    fd_ = open(lockPath.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0644);
    if (fd_ < 0) {
        error_ = Failure("cannot open the lock file", lockPath, errno).message;
        return;
    }
    // Bounded wait: a stopped process holding the lock must not hang its peers for ever.
    for (int waited = 0;; ++waited) {
        if (flock(fd_, LOCK_EX | LOCK_NB) == 0) return;
        if (errno != EWOULDBLOCK && errno != EINTR) break;
        if (waited >= timeoutMs) {
            errno = ETIMEDOUT;
            break;
        }
        usleep(1000);
    }
    error_ = Failure("cannot lock", path, errno).message;
    close(fd_);
    fd_ = -1;
}

FileLock::~FileLock() {
    if (fd_ >= 0) close(fd_);  // closing releases the lock
}

}  // namespace tolvo
