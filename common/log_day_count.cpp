#include "common/log_day_count.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

#include "common/atomic_file.h"
#include "common/paths.h"
#include "common/time_text.h"
#include "common/unique_fd.h"

namespace tolvo {
namespace {

constexpr const char* kLastName = "last";

std::string CountFolder(const std::string& logFolder) {
    return logFolder + "/" + kCountFolderName;
}

bool IsCountName(std::string_view name) {
    if (name.empty() || name.size() > 32) return false;
    for (const char c : name) {
        if (!((c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9')))
            return false;
    }
    return true;
}

// <yyyyMMdd>, or <yyyyMMdd>.<name>; empty for a name no count may have.
std::string CountFileName(const LocalTime& day, std::string_view name) {
    if (name.empty()) return DateDigits(day);
    if (!IsCountName(name)) return {};
    return DateDigits(day) + "." + std::string(name);
}

// The day of a count file: its first 8 characters, when it is one; else empty.
std::string_view CountFileDay(std::string_view file) {
    if (file.size() < 8) return {};
    for (size_t i = 0; i < 8; ++i) {
        if (file[i] < '0' || file[i] > '9') return {};
    }
    if (file.size() > 8 && (file[8] != '.' || !IsCountName(file.substr(9)))) return {};
    return file.substr(0, 8);
}

}  // namespace

void CountLogRecord(const std::string& logFolder, std::string_view name) {
    const std::string file = CountFileName(LocalTimeAt(time(nullptr)), name);
    if (file.empty()) return;
    const std::string folder = CountFolder(logFolder);
    const std::string path = folder + "/" + file;
    int fd = open(path.c_str(), O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0644);
    if (fd < 0 && errno == ENOENT && mkdir(folder.c_str(), 0755) == 0) {
        fd = open(path.c_str(), O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0644);
    }
    const UniqueFd count(fd);
    if (count.valid()) (void)!write(count.get(), "1", 1);
}

void NoteLastLogRecord(const std::string& logFolder, const std::string& name) {
    const std::string folder = CountFolder(logFolder);
    if (mkdir(folder.c_str(), 0755) != 0 && errno != EEXIST) return;
    (void)WriteFileAtomic(folder + "/" + kLastName, name, Durability::Unflushed, Existing::Replace);
}

std::string LastLogRecordName(const std::string& logFolder) {
    const Result<std::string> name =
        ReadRegularFile(CountFolder(logFolder) + "/" + kLastName, 4096);
    if (!name || name->empty() || name->find('/') != std::string::npos || (*name)[0] == '.') {
        return {};
    }
    return *name;
}

std::optional<size_t> LogRecordsOfDay(const std::string& logFolder, const LocalTime& day,
                                      std::string_view name) {
    const std::string file = CountFileName(day, name);
    if (file.empty()) return std::nullopt;
    const std::string folder = CountFolder(logFolder);
    struct stat info;
    if (lstat(folder.c_str(), &info) != 0 || !S_ISDIR(info.st_mode)) return std::nullopt;
    if (lstat((folder + "/" + file).c_str(), &info) != 0 || !S_ISREG(info.st_mode)) {
        return 0;
    }
    return static_cast<size_t>(info.st_size);
}

void ForgetLogCountsBefore(const std::string& logFolder, time_t moment) {
    const std::string folder = CountFolder(logFolder);
    const std::string keepFrom = moment == 0 ? "99999999" : DateDigits(LocalTimeAt(moment));
    const UniqueDir dir(opendir(folder.c_str()));
    if (!dir) return;
    while (const dirent* entry = readdir(dir.get())) {
        const std::string name = entry->d_name;
        const std::string_view day = CountFileDay(name);
        const bool forget =
            moment == 0 ? name == kLastName || !day.empty() : !day.empty() && day < keepFrom;
        if (!forget) continue;
        (void)unlink((folder + "/" + name).c_str());
    }
}

}  // namespace tolvo
