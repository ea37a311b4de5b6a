#include "file_utility/my_dorvak.h"

#include <dirent.h>
#include <fcntl.h>
#include <stdio.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <memory>

#include "common/alert.h"
#include "common/atomic_file.h"
#include "common/text.h"
#include "common/unique_fd.h"

namespace tolvo {
namespace {

// Operations below give 0 or the errno of their failure.
using ErrorCode = int;

// A path holding a NUL would reach the system cut short, naming another file.
bool HasNul(std::string_view text) {
    return text.find('\0') != std::string_view::npos;
}

template <typename... Texts>
bool AnyHasNul(Texts... texts) {
    return (HasNul(texts) || ...);
}

// One entry name: not empty, no "/", not "." or "..".
bool IsOneName(std::string_view name) {
    return !name.empty() && name != "." && name != ".." && name.find('/') == std::string_view::npos;
}

std::string Join(std::string_view folder, std::string_view name) {
    std::string path(folder);
    if (!path.empty() && path.back() != '/') path += '/';
    return path + std::string(name);
}

std::string NameOf(const std::string& path) {
    const size_t slash = path.rfind('/');
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

std::string FolderOf(const std::string& path) {
    const size_t slash = path.rfind('/');
    if (slash == std::string::npos) return ".";
    return slash == 0 ? "/" : path.substr(0, slash);
}

// An existing entry that is not a folder: what "the file" means to every operation here.
ErrorCode CheckIsFile(const std::string& path) {
    struct stat info;
    if (stat(path.c_str(), &info) != 0) return errno;
    return S_ISDIR(info.st_mode) ? EISDIR : 0;
}

ErrorCode CheckIsFolder(const std::string& path) {
    struct stat info;
    if (lstat(path.c_str(), &info) != 0) return errno;
    return S_ISDIR(info.st_mode) ? 0 : ENOTDIR;
}

// "folder/" means "into that folder, under the source's name".
std::string Target(const std::string& source, const std::string& destination) {
    if (!destination.empty() && destination.back() == '/') return destination + NameOf(source);
    return destination;
}

ErrorCode WriteBytes(int fd, std::string_view bytes) {
    return WriteAll(fd, bytes) ? 0 : errno;
}

ErrorCode ReadAll(const std::string& path, std::string& bytes) {
    const UniqueFd fd(open(path.c_str(), O_RDONLY | O_CLOEXEC));
    if (fd.get() < 0) return errno;
    char buffer[65536];
    for (;;) {
        const ssize_t n = read(fd.get(), buffer, sizeof buffer);
        if (n < 0) {
            if (errno == EINTR) continue;
            return errno;
        }
        if (n == 0) break;
        bytes.append(buffer, static_cast<size_t>(n));
    }
    // Reading an empty file reads past its end.
    return bytes.empty() ? ENODATA : 0;
}

// The bytes before the first line end (CR or LF), reading no further than the block that holds
// it: one line of a file of hundreds of megabytes takes no more memory than the line.
ErrorCode ReadFirstLine(const std::string& path, std::string& line) {
    const UniqueFd fd(open(path.c_str(), O_RDONLY | O_CLOEXEC));
    if (fd.get() < 0) return errno;
    char buffer[65536];
    for (bool empty = true;;) {
        const ssize_t n = read(fd.get(), buffer, sizeof buffer);
        if (n < 0) {
            if (errno == EINTR) continue;
            return errno;
        }
        if (n == 0) return empty ? ENODATA : 0;  // as for the whole file
        empty = false;
        const std::string_view block(buffer, static_cast<size_t>(n));
        const size_t end = block.find_first_of("\r\n");
        line.append(block.substr(0, end));
        if (end != std::string_view::npos) return 0;
    }
}

ErrorCode WriteExisting(const std::string& path, int mode, std::string_view msg) {
    const UniqueFd fd(open(path.c_str(), O_WRONLY | O_CLOEXEC | mode));
    if (fd.get() < 0) return errno;
    std::string line(msg);
    line += "\r\n";
    return WriteBytes(fd.get(), line);
}

ErrorCode CopyBytes(int from, int to) {
    char buffer[65536];
    for (;;) {
        const ssize_t n = read(from, buffer, sizeof buffer);
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) return errno;
        if (n == 0) return 0;
        if (const ErrorCode code =
                WriteBytes(to, std::string_view(buffer, static_cast<size_t>(n)))) {
            return code;
        }
    }
}

// Copies into a hidden temporary beside the target and renames it into place, so nobody sees a
// half-copied file. Without `replace` an existing target stays and the copy fails.
ErrorCode CopyWhole(const std::string& source, const std::string& target, bool replace) {
    const UniqueFd in(open(source.c_str(), O_RDONLY | O_CLOEXEC));
    if (in.get() < 0) return errno;
    struct stat info;
    if (fstat(in.get(), &info) != 0) return errno;
    if (S_ISDIR(info.st_mode)) return EISDIR;
    std::string temp = Join(FolderOf(target), "." + NameOf(target) + ".XXXXXX");
    const UniqueFd out(mkostemp(temp.data(), O_CLOEXEC));
    if (out.get() < 0) return errno;
    fchmod(out.get(), info.st_mode & 07777);
    ErrorCode code = CopyBytes(in.get(), out.get());
    if (code == 0) {
        const int moved =
            replace ? rename(temp.c_str(), target.c_str())
                    : renameat2(AT_FDCWD, temp.c_str(), AT_FDCWD, target.c_str(), RENAME_NOREPLACE);
        if (moved != 0) code = errno;
    }
    if (code != 0) unlink(temp.c_str());
    return code;
}

// rename(2) that never replaces; where the file system cannot say so, link(2) and unlink(2).
ErrorCode RenameNoReplace(const std::string& from, const std::string& to) {
    if (renameat2(AT_FDCWD, from.c_str(), AT_FDCWD, to.c_str(), RENAME_NOREPLACE) == 0) return 0;
    if (errno != EINVAL && errno != ENOSYS) return errno;
    if (link(from.c_str(), to.c_str()) != 0) return errno;
    unlink(from.c_str());
    return 0;
}

ErrorCode Move(const std::string& source, const std::string& destination) {
    if (const ErrorCode code = CheckIsFile(source)) return code;
    const std::string target = Target(source, destination);
    const ErrorCode code = RenameNoReplace(source, target);
    if (code != EXDEV) return code;
    // Another file system: copy, then remove the original.
    if (const ErrorCode copied = CopyWhole(source, target, false)) return copied;
    return unlink(source.c_str()) == 0 ? 0 : errno;
}

ErrorCode Rename(const std::string& from, const std::string& to) {
    if (const ErrorCode code = CheckIsFile(from)) return code;
    if (rename(from.c_str(), to.c_str()) == 0) return 0;
    if (errno != EXDEV) return errno;
    if (const ErrorCode copied = CopyWhole(from, to, true)) return copied;
    return unlink(from.c_str()) == 0 ? 0 : errno;
}

ErrorCode FindIgnoringCase(const std::string& fileName, std::string& found) {
    const std::string folder = fileName.find('/') == std::string::npos ? "." : FolderOf(fileName);
    const std::string name = NameOf(fileName);
    if (!IsOneName(name)) return EINVAL;
    const UniqueDir dir(opendir(folder.c_str()));
    if (!dir) return errno == ENOENT ? 0 : errno;  // no folder: nothing found
    while (const dirent* entry = readdir(dir.get())) {
        const std::string path = Join(folder, entry->d_name);
        if (EqualsIgnoreCase(entry->d_name, name) && CheckIsFile(path) == 0) {
            std::error_code ignored;
            found = std::filesystem::absolute(path, ignored).lexically_normal().string();
            return 0;
        }
    }
    return 0;
}

}  // namespace

MyDorvak::MyDorvak(AlertSink alert) : alert_(std::move(alert)) {
    if (!alert_) alert_ = [](std::string_view message) { Alert("Dorvak", message); };
}

bool MyDorvak::Finish(int error, bool descriptionAlone) {
    if (error == 0) {
        lastError_.clear();
        return true;
    }
    const std::string description = std::strerror(error);
    lastError_ =
        descriptionAlone ? description : "Error : " + std::to_string(error) + "::" + description;
    alert_(lastError_);
    return false;
}

bool MyDorvak::MoveFile(std::string_view Source, std::string_view Destination) {
    if (AnyHasNul(Source, Destination)) return Finish(EINVAL);
    return Finish(Move(std::string(Source), std::string(Destination)));
}

bool MyDorvak::RenameFile(std::string_view OldStrPath, std::string_view NewStrPath) {
    if (AnyHasNul(OldStrPath, NewStrPath)) return Finish(EINVAL, true);
    return Finish(Rename(std::string(OldStrPath), std::string(NewStrPath)), true);
}

bool MyDorvak::RenameFolder(std::string_view StrPath, std::string_view OldName,
                            std::string_view NewName) {
    if (AnyHasNul(StrPath, OldName, NewName) || !IsOneName(OldName) || !IsOneName(NewName)) {
        return Finish(EINVAL);
    }
    const std::string from = Join(StrPath, OldName);
    if (const ErrorCode code = CheckIsFolder(from)) return Finish(code);
    return Finish(RenameNoReplace(from, Join(StrPath, NewName)));
}

bool MyDorvak::DeleteFolder(std::string_view StrPath, std::string_view FolderName) {
    if (AnyHasNul(StrPath, FolderName) || !IsOneName(FolderName)) return Finish(EINVAL);
    const std::string folder = Join(StrPath, FolderName);
    if (const ErrorCode code = CheckIsFolder(folder)) return Finish(code);
    std::error_code error;
    std::filesystem::remove_all(folder, error);
    return Finish(error.value());
}

bool MyDorvak::CreateFolder(std::string_view StrPath, std::string_view FolderName) {
    if (AnyHasNul(StrPath, FolderName) || !IsOneName(FolderName)) return Finish(EINVAL);
    return Finish(mkdir(Join(StrPath, FolderName).c_str(), 0755) == 0 ? 0 : errno);
}

bool MyDorvak::IsFileExist(std::string_view Path) {
    lastError_.clear();
    return !HasNul(Path) && !Path.empty() && CheckIsFile(std::string(Path)) == 0;
}

std::string MyDorvak::SearchFile(std::string_view FileName) {
    if (HasNul(FileName)) return Finish(EINVAL), std::string();
    std::string found;
    Finish(FindIgnoringCase(std::string(FileName), found));
    return found;
}

bool MyDorvak::CreateFile(std::string_view Path) {
    if (HasNul(Path)) return Finish(EINVAL);
    const UniqueFd fd(
        open(std::string(Path).c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644));
    if (fd.get() < 0) return Finish(errno);
    return Finish(WriteBytes(fd.get(), "\xFF\xFE"));
}

bool MyDorvak::DeleteFile(std::string_view Path) {
    if (HasNul(Path)) return Finish(EINVAL);
    const std::string path(Path);
    struct stat info;
    if (lstat(path.c_str(), &info) != 0) return Finish(errno);
    if (S_ISDIR(info.st_mode)) return Finish(EISDIR);
    return Finish(unlink(path.c_str()) == 0 ? 0 : errno);
}

std::string MyDorvak::ReadFileAll(std::string_view Path) {
    if (HasNul(Path)) return Finish(EINVAL), std::string();
    std::string bytes;
    if (!Finish(ReadAll(std::string(Path), bytes))) return {};
    return ToUtf8(bytes);
}

std::string MyDorvak::ReadFileFirstLine(std::string_view Path) {
    if (HasNul(Path)) return Finish(EINVAL), std::string();
    std::string line;
    if (!Finish(ReadFirstLine(std::string(Path), line))) return {};
    return ToUtf8(line);
}

bool MyDorvak::WriteFile(std::string_view Path, std::string_view Msg) {
    if (HasNul(Path)) return Finish(EINVAL);
    return Finish(WriteExisting(std::string(Path), O_TRUNC, Msg));
}

bool MyDorvak::AppendFile(std::string_view Path, std::string_view Msg) {
    if (HasNul(Path)) return Finish(EINVAL);
    return Finish(WriteExisting(std::string(Path), O_APPEND, Msg));
}

bool MyDorvak::CopyFile(std::string_view Source, std::string_view Destination) {
    if (AnyHasNul(Source, Destination)) return Finish(EINVAL);
    const std::string source(Source);
    return Finish(CopyWhole(source, Target(source, std::string(Destination)), true));
}

}  // namespace tolvo
