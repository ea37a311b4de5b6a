#include "common/record_batch.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>

#include "common/atomic_file.h"
#include "common/text.h"

namespace tolvo {
namespace {

constexpr int kMaxTries = 100000;

Error Failure(std::string_view what, const std::string& path, int code) {
    return Error{std::string(what) + " " + path + ": " + SystemErrorText(code)};
}

// The consumers match names without regard to case: "1x_.xml" takes the name "1x_.XML".
bool OtherSpellingExists(int dir, const std::string& name) {
    struct stat info;
    for (const std::string& spelling : {AsciiLower(name), AsciiUpper(name)}) {
        if (spelling != name && fstatat(dir, spelling.c_str(), &info, AT_SYMLINK_NOFOLLOW) == 0) {
            return true;
        }
    }
    return false;
}

// Each record of a batch holds a descriptor until it is linked in; half of what the process may
// open leaves room for everything else.
size_t FittingSize(size_t wanted) {
    rlimit limit{};
    if (getrlimit(RLIMIT_NOFILE, &limit) != 0 || limit.rlim_cur == RLIM_INFINITY) return wanted;
    const rlim_t room = limit.rlim_cur > 64 ? (limit.rlim_cur - 64) / 2 : 1;
    return std::clamp<size_t>(static_cast<size_t>(room), 1, wanted);
}

}  // namespace

RecordBatch::RecordBatch(std::string folder, NextName nextName, size_t size)
    : folder_(std::move(folder)),
      nextName_(std::move(nextName)),
      size_(FittingSize(size < 1 ? 1 : size)) {
    while (folder_.size() > 1 && folder_.back() == '/')
        folder_.pop_back();
    // Every file of the batch is made and named relative to the folder's descriptor.
    dir_ = UniqueFd(open(folder_.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    dirError_ = errno;
    // Linking an unnamed file in goes through /proc/self/fd.
    unnamed_ = PathExists("/proc/self/fd");
}

Status RecordBatch::Add(std::string_view content) {
    if (dir_.get() < 0) return Failure("cannot open", folder_, dirError_);
    if (!unnamed_) return WriteNamed(content);
    UniqueFd fd(openat(dir_.get(), ".", O_TMPFILE | O_WRONLY | O_CLOEXEC, 0644));
    if (fd.get() < 0) {
        if (errno == EOPNOTSUPP || errno == EISDIR || errno == EINVAL) return WriteNamed(content);
        return Failure("cannot create a file in", folder_, errno);
    }
    if (!WriteAll(fd.get(), content)) return Failure("cannot write a record in", folder_, errno);
    pending_.push_back(std::move(fd));
    if (pending_.size() >= size_) return Commit();
    return Ok();
}

Status RecordBatch::Commit() {
    if (pending_.empty()) return Ok();
    // Content before name: a name never shows a record that a power cut could empty. One record
    // needs only its own flush; many are flushed with one pass over the file system.
    const int first = pending_.front().get();
    const int flushed = pending_.size() == 1 ? fsync(first) : syncfs(first);
    if (flushed != 0) return Failure("cannot flush the records in", folder_, errno);
    std::vector<UniqueFd> records = std::move(pending_);
    pending_.clear();
    inBatch_ = records.size() > 1;
    for (const UniqueFd& record : records) {
        // The records linked so far stay queued; the others vanish with their descriptors.
        if (Status linked = Link(record.get()); !linked) return linked;
    }
    if (fsync(dir_.get()) != 0) return Failure("cannot flush", folder_, errno);
    return Ok();
}

// One record looks its name up; a batch lists the folder once, which costs less than a lookup
// per record. The exact name needs no look: linking fails when it is taken.
bool RecordBatch::OtherSpellingTaken(const std::string& name) {
    if (!listed_ && !inBatch_) return OtherSpellingExists(dir_.get(), name);
    if (!listed_) {
        listed_ = true;
        const int copy = dup(dir_.get());
        DIR* folder = copy < 0 ? nullptr : fdopendir(copy);
        if (folder == nullptr) {
            if (copy >= 0) close(copy);
            listed_ = false;
            return OtherSpellingExists(dir_.get(), name);
        }
        while (const dirent* entry = readdir(folder))
            takenLower_.insert(AsciiLower(entry->d_name));
        closedir(folder);
    }
    return takenLower_.contains(AsciiLower(name));
}

Status RecordBatch::Link(int fd) {
    const std::string self = "/proc/self/fd/" + std::to_string(fd);
    for (int tries = 0; tries < kMaxTries; ++tries) {
        const std::string name = nextName_();
        if (OtherSpellingTaken(name)) continue;
        if (linkat(AT_FDCWD, self.c_str(), dir_.get(), name.c_str(), AT_SYMLINK_FOLLOW) == 0)
            return Ok();
        if (errno != EEXIST) return Failure("cannot create", folder_ + "/" + name, errno);
    }
    return Error{"no free record name in " + folder_};
}

Status RecordBatch::WriteNamed(std::string_view content) {
    for (int tries = 0; tries < kMaxTries; ++tries) {
        const std::string name = nextName_();
        if (OtherSpellingExists(dir_.get(), name)) continue;
        const Result<WriteOutcome> written =
            WriteFileAtomic(folder_ + "/" + name, content, Durability::Flushed, Existing::Keep);
        if (!written) return Error{written.error()};
        if (*written == WriteOutcome::Written) return Ok();
    }
    return Error{"no free record name in " + folder_};
}

}  // namespace tolvo
