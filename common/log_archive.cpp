#include "common/log_archive.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <zlib.h>

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <sstream>

#include "common/atomic_file.h"
#include "common/paths.h"
#include "common/records.h"
#include "common/text.h"
#include "common/unique_fd.h"

namespace tolvo {
namespace {

constexpr size_t kBlock = 512;
constexpr const char* kArchiveEnding = ".tar.gz";
constexpr const char* kStateEnding = ".state";

// ---- tar (ustar) ----------------------------------------------------------------------------

void PutOctal(char* field, size_t width, unsigned long long value) {
    // width - 1 digits and a NUL, as ustar readers expect (sizes and times here always fit).
    char digits[32];
    const int n =
        std::snprintf(digits, sizeof digits, "%0*llo", static_cast<int>(width - 1), value);
    const size_t used = std::min(static_cast<size_t>(std::max(n, 0)), width - 1);
    std::memcpy(field, digits + (static_cast<size_t>(std::max(n, 0)) - used), used);
    field[width - 1] = '\0';
}

std::string TarHeader(const std::string& name, size_t size, time_t modified) {
    std::string header(kBlock, '\0');
    char* h = header.data();
    std::memcpy(h, name.data(), name.size());
    PutOctal(h + 100, 8, 0644);
    PutOctal(h + 108, 8, 0);
    PutOctal(h + 116, 8, 0);
    PutOctal(h + 124, 12, size);
    PutOctal(h + 136, 12, static_cast<unsigned long long>(std::max<time_t>(modified, 0)));
    std::memset(h + 148, ' ', 8);
    h[156] = '0';
    std::memcpy(h + 257, "ustar", 6);
    std::memcpy(h + 263, "00", 2);
    unsigned sum = 0;
    for (const char c : header)
        sum += static_cast<unsigned char>(c);
    std::snprintf(h + 148, 8, "%06o", sum);  // six digits, NUL, and the blank left in place
    return header;
}

void AppendTarMember(std::string& tar, const ArchivedRecord& record) {
    tar += TarHeader(record.name, record.content.size(), record.modified);
    tar += record.content;
    tar.append((kBlock - record.content.size() % kBlock) % kBlock, '\0');
}

unsigned long long ReadOctal(const char* field, size_t width) {
    unsigned long long value = 0;
    for (size_t i = 0; i < width && field[i] != '\0' && field[i] != ' '; ++i) {
        if (field[i] < '0' || field[i] > '7') return ~0ULL;
        value = value * 8 + static_cast<unsigned>(field[i] - '0');
    }
    return value;
}

bool HeaderChecksumFits(const char* h) {
    unsigned sum = 0;
    for (size_t i = 0; i < kBlock; ++i) {
        sum += (i >= 148 && i < 156) ? ' ' : static_cast<unsigned char>(h[i]);
    }
    return ReadOctal(h + 148, 8) == sum;
}

// ---- gzip -----------------------------------------------------------------------------------

Result<std::string> GzipMember(const std::string& bytes) {
    z_stream z{};
    if (deflateInit2(&z, 6, Z_DEFLATED, 15 + 16, 8, Z_DEFAULT_STRATEGY) != Z_OK) {
        return Error{"cannot start the compression"};
    }
    std::string out(deflateBound(&z, bytes.size()) + 64, '\0');
    z.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(bytes.data()));
    z.avail_in = static_cast<uInt>(bytes.size());
    z.next_out = reinterpret_cast<Bytef*>(out.data());
    z.avail_out = static_cast<uInt>(out.size());
    const int rc = deflate(&z, Z_FINISH);
    out.resize(z.total_out);
    deflateEnd(&z);
    if (rc != Z_STREAM_END) return Error{"cannot compress the batch"};
    return out;
}

// ---- the state file -------------------------------------------------------------------------

// A record as archived: its file and a checksum of its bytes.
struct ArchivedFile : RecordFile {
    uint32_t crc = 0;
};

uint32_t Checksum(const std::string& bytes) {
    return static_cast<uint32_t>(
        crc32(0, reinterpret_cast<const Bytef*>(bytes.data()), static_cast<uInt>(bytes.size())));
}

struct ArchiveState {
    bool exists = false;
    off_t committed = 0;                  // archive bytes without the end member
    std::vector<ArchivedFile> lastBatch;  // the records of the last committed batch
};

std::string StatePath(const std::string& archivePath) {
    return FolderOf(archivePath) + "/." + NameOf(archivePath) + kStateEnding;
}

std::string FormatState(off_t committed, const std::vector<ArchivedFile>& batch) {
    std::string text = "committed " + std::to_string(committed) + "\n";
    for (const ArchivedFile& r : batch) {
        text += std::to_string(r.inode) + " " + std::to_string(r.size) + " " +
                std::to_string(r.modified.tv_sec) + " " + std::to_string(r.modified.tv_nsec) + " " +
                std::to_string(r.crc) + " " + r.name + "\n";
    }
    return text;
}

Result<ArchiveState> LoadState(const std::string& archivePath) {
    ArchiveState state;
    const std::string path = StatePath(archivePath);
    if (!PathExists(path)) return state;
    const Result<std::string> bytes = ReadRegularFile(path, 4 * 1024 * 1024);
    if (!bytes) return Error{"cannot read " + path + ": " + bytes.error()};
    std::istringstream lines(*bytes);
    std::string word;
    long long committed = -1;
    if (!(lines >> word >> committed) || word != "committed" || committed < 0) {
        return Error{path + " is no archive state"};
    }
    state.exists = true;
    state.committed = static_cast<off_t>(committed);
    RecordFile r;
    unsigned long long inode = 0;
    long long size = 0, seconds = 0, nanoseconds = 0;
    unsigned long crc = 0;
    while (lines >> inode >> size >> seconds >> nanoseconds >> crc) {
        lines.get();  // the blank before the name
        std::getline(lines, r.name);
        r.inode = static_cast<ino_t>(inode);
        r.size = static_cast<off_t>(size);
        r.modified = {static_cast<time_t>(seconds), static_cast<long>(nanoseconds)};
        state.lastBatch.push_back({r, static_cast<uint32_t>(crc)});
    }
    return state;
}

Status SaveState(const std::string& archivePath, off_t committed,
                 const std::vector<ArchivedFile>& batch) {
    const Result<WriteOutcome> written =
        WriteFileAtomic(StatePath(archivePath), FormatState(committed, batch), Durability::Flushed,
                        Existing::Replace);
    if (!written) return Error{written.error()};
    return Ok();
}

// ---- the folder's records -------------------------------------------------------------------

bool SameFile(const struct stat& info, const RecordFile& r) {
    return S_ISREG(info.st_mode) && info.st_ino == r.inode && info.st_size == r.size &&
           info.st_mtim.tv_sec == r.modified.tv_sec && info.st_mtim.tv_nsec == r.modified.tv_nsec;
}

bool StillSame(const std::string& path, const RecordFile& r) {
    struct stat info;
    return lstat(path.c_str(), &info) == 0 && SameFile(info, r);
}

Status RemoveRecord(const std::string& path) {
    if (unlink(path.c_str()) != 0 && errno != ENOENT) {
        return Error{"cannot delete " + path + ": " + SystemErrorText(errno)};
    }
    return Ok();
}

// The records of the last committed batch that are still in the folder, as they were archived:
// the same file (inode, size, time) with the same bytes, so a new record that took an archived
// one's name, or even its inode, stays.
Result<size_t> RemoveCommittedLeftovers(const std::string& logFolder, const ArchiveState& state) {
    size_t removed = 0;
    for (const ArchivedFile& r : state.lastBatch) {
        const std::string path = logFolder + "/" + r.name;
        if (!StillSame(path, r)) continue;
        const Result<std::string> bytes = ReadRegularFile(path, kMaxRecordBytes);
        if (!bytes || Checksum(*bytes) != r.crc) continue;
        const Status gone = RemoveRecord(path);
        if (!gone) return Error{gone.error()};
        ++removed;
    }
    return removed;
}

Status MakeArchiveFolder(const std::string& logFolder) {
    const std::string folder = ArchiveFolder(logFolder);
    if (IsDirectory(folder)) return Ok();
    if (mkdir(folder.c_str(), 0755) != 0 && errno != EEXIST) {
        return Error{"cannot create " + folder + ": " + SystemErrorText(errno)};
    }
    SyncFolderOf(folder);
    return Ok();
}

// The chosen records that are still as chosen, read for the archive; the others noted in `left`.
std::vector<std::pair<ArchivedFile, ArchivedRecord>> ReadBatch(
    const std::string& logFolder, const std::vector<RecordFile>& records, MoveCount& count) {
    std::vector<std::pair<ArchivedFile, ArchivedRecord>> batch;
    for (const RecordFile& r : records) {
        const std::string path = logFolder + "/" + r.name;
        if (r.name.size() >= 100 || r.name.find('\n') != std::string::npos) {
            count.left.push_back(r.name + ": the name does not fit an archive");
            continue;
        }
        if (!StillSame(path, r)) continue;  // changed or removed since it was chosen
        Result<std::string> content = ReadRegularFile(path, kMaxRecordBytes);
        if (!content) {
            if (PathExists(path)) count.left.push_back(r.name + ": " + content.error());
            continue;
        }
        const uint32_t crc = Checksum(*content);
        batch.push_back({{r, crc}, {r.name, std::move(*content), r.modified.tv_sec}});
    }
    return batch;
}

Status WriteAt(int fd, off_t offset, const std::string& bytes) {
    size_t done = 0;
    while (done < bytes.size()) {
        const ssize_t n =
            pwrite(fd, bytes.data() + done, bytes.size() - done, offset + static_cast<off_t>(done));
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return Error{SystemErrorText(errno)};
        done += static_cast<size_t>(n);
    }
    return Ok();
}

// Cuts the archive back to its committed length, writes `member` and the end member after it
// and flushes it.
Status AppendMember(const std::string& archivePath, off_t committed, const std::string& member) {
    static const Result<std::string> endMember = GzipMember(std::string(2 * kBlock, '\0'));
    if (!endMember) return Error{endMember.error()};
    const UniqueFd fd(open(archivePath.c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0644));
    if (!fd.valid()) return Error{"cannot open " + archivePath + ": " + SystemErrorText(errno)};
    if (ftruncate(fd.get(), committed) != 0) {
        return Error{"cannot cut back " + archivePath + ": " + SystemErrorText(errno)};
    }
    if (const Status written = WriteAt(fd.get(), committed, member + *endMember); !written) {
        return Error{"cannot write " + archivePath + ": " + written.error()};
    }
    if (fsync(fd.get()) != 0) {
        return Error{"cannot flush " + archivePath + ": " + SystemErrorText(errno)};
    }
    return Ok();
}

}  // namespace

std::string ArchiveFolder(const std::string& logFolder) {
    return logFolder + "/" + kArchiveFolderName;
}

std::string ArchiveMonthOf(time_t moment) {
    tm parts{};
    localtime_r(&moment, &parts);
    char text[32];
    std::snprintf(text, sizeof text, "%04d-%02d", parts.tm_year + 1900, parts.tm_mon + 1);
    return text;
}

std::string ArchivePath(const std::string& logFolder, const std::string& month) {
    return ArchiveFolder(logFolder) + "/" + month + kArchiveEnding;
}

std::vector<std::string> ListArchiveMonths(const std::string& logFolder) {
    std::vector<std::string> months;
    for (const std::string& name : ListFilesEnding(ArchiveFolder(logFolder), kArchiveEnding)) {
        const std::string month = name.substr(0, name.size() - std::strlen(kArchiveEnding));
        // yyyy-MM only: a file of another name is none of ours.
        if (month.size() == 7 && month[4] == '-' &&
            std::all_of(month.begin(), month.end(),
                        [](char c) { return c == '-' || (c >= '0' && c <= '9'); })) {
            months.push_back(month);
        }
    }
    std::sort(months.begin(), months.end());
    return months;
}

Result<MoveCount> MoveIntoArchive(const std::string& logFolder, const std::string& month,
                                  const std::vector<RecordFile>& records) {
    MoveCount count;
    if (const Status made = MakeArchiveFolder(logFolder); !made) return Error{made.error()};
    const std::string archivePath = ArchivePath(logFolder, month);
    const FileLock lock(archivePath);
    if (!lock.ok()) return Error{"cannot lock " + archivePath + ": " + lock.error()};
    Result<ArchiveState> state = LoadState(archivePath);
    if (!state) return Error{state.error()};
    if (!state->exists) {
        // The state comes first: an archive without one is not ours to cut back.
        if (PathExists(archivePath)) {
            return Error{archivePath + " has no state file " + StatePath(archivePath) +
                         "; its records stay in the folder"};
        }
        if (const Status saved = SaveState(archivePath, 0, {}); !saved) {
            return Error{saved.error()};
        }
    }
    // An archive shorter than its state (removed or cut by hand) would be filled with zeros up
    // to the committed length: none of its records is ours to trust then.
    struct stat archive;
    const off_t length = lstat(archivePath.c_str(), &archive) == 0 ? archive.st_size : 0;
    if (state->committed > length) {
        return Error{archivePath + " is shorter than its state file " + StatePath(archivePath) +
                     " says; its records stay in the folder"};
    }
    const Result<size_t> leftovers = RemoveCommittedLeftovers(logFolder, *state);
    if (!leftovers) return Error{leftovers.error()};
    count.duplicates = *leftovers;

    const auto batch = ReadBatch(logFolder, records, count);
    if (batch.empty()) return count;
    std::string tar;
    std::vector<ArchivedFile> files;
    for (const auto& [file, record] : batch) {
        AppendTarMember(tar, record);
        files.push_back(file);
    }
    const Result<std::string> member = GzipMember(tar);
    if (!member) return Error{member.error()};
    if (const Status appended = AppendMember(archivePath, state->committed, *member); !appended) {
        return Error{appended.error()};
    }
    const off_t committed = state->committed + static_cast<off_t>(member->size());
    if (const Status saved = SaveState(archivePath, committed, files); !saved) {
        return Error{saved.error()};
    }
    for (const ArchivedFile& file : files) {
        if (const Status gone = RemoveRecord(logFolder + "/" + file.name); !gone) {
            // In the archive and still here: the next move removes it as a leftover.
            count.left.push_back(file.name + ": " + gone.error());
            continue;
        }
        ++count.archived;
    }
    return count;
}

Result<size_t> FinishInterruptedMoves(const std::string& logFolder) {
    size_t removed = 0;
    for (const std::string& month : ListArchiveMonths(logFolder)) {
        const std::string archivePath = ArchivePath(logFolder, month);
        const FileLock lock(archivePath);
        if (!lock.ok()) return Error{"cannot lock " + archivePath + ": " + lock.error()};
        const Result<ArchiveState> state = LoadState(archivePath);
        if (!state) return Error{state.error()};
        const Result<size_t> leftovers = RemoveCommittedLeftovers(logFolder, *state);
        if (!leftovers) return Error{leftovers.error()};
        removed += *leftovers;
    }
    return removed;
}

namespace {

// Splits the tar stream into records as its bytes come.
class TarReader {
  public:
    explicit TarReader(const std::function<void(const ArchivedRecord&)>& each) : each_(each) {}

    Status Take(const char* bytes, size_t size) {
        pending_.append(bytes, size);
        size_t used = 0;
        while (pending_.size() - used >= kBlock) {
            const char* h = pending_.data() + used;
            if (std::all_of(h, h + kBlock, [](char c) { return c == '\0'; })) {
                used += kBlock;  // the end blocks
                continue;
            }
            if (!HeaderChecksumFits(h)) return Error{"a damaged tar header"};
            const unsigned long long size = ReadOctal(h + 124, 12);
            if (size > kMaxRecordBytes) return Error{"a member larger than a record"};
            const size_t padded = (size + kBlock - 1) / kBlock * kBlock;
            if (pending_.size() - used < kBlock + padded) break;  // the rest comes later
            ArchivedRecord record;
            record.name.assign(h, strnlen(h, 100));
            record.modified = static_cast<time_t>(ReadOctal(h + 136, 12));
            record.content.assign(h + kBlock, size);
            if (h[156] == '0' || h[156] == '\0') each_(record);
            used += kBlock + padded;
        }
        pending_.erase(0, used);
        return Ok();
    }

    bool Whole() const { return pending_.empty(); }

  private:
    const std::function<void(const ArchivedRecord&)>& each_;
    std::string pending_;
};

Result<off_t> ReadableLength(const std::string& archivePath, int fd) {
    struct stat info;
    if (fstat(fd, &info) != 0) return Error{SystemErrorText(errno)};
    if (!S_ISREG(info.st_mode)) return Error{"not a regular file"};
    const Result<ArchiveState> state = LoadState(archivePath);
    if (state && state->exists && state->committed <= info.st_size) return state->committed;
    return info.st_size;
}

}  // namespace

Status ReadArchive(const std::string& archivePath,
                   const std::function<void(const ArchivedRecord&)>& each) {
    const UniqueFd fd(open(archivePath.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK));
    if (!fd.valid()) return Error{"cannot open " + archivePath + ": " + SystemErrorText(errno)};
    const Result<off_t> length = ReadableLength(archivePath, fd.get());
    if (!length) return Error{"cannot read " + archivePath + ": " + length.error()};
    z_stream z{};
    if (inflateInit2(&z, 15 + 32) != Z_OK) return Error{"cannot start the decompression"};
    TarReader tar(each);
    std::string in(64 * 1024, '\0');
    std::string out(256 * 1024, '\0');
    off_t left = *length;
    Status status = Ok();
    int rc = Z_OK;
    while (status && left > 0) {
        const ssize_t n = read(fd.get(), in.data(), std::min<off_t>(left, in.size()));
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) {
            status = Error{"cannot read " + archivePath + ": " + SystemErrorText(errno)};
            break;
        }
        left -= n;
        z.next_in = reinterpret_cast<Bytef*>(in.data());
        z.avail_in = static_cast<uInt>(n);
        do {
            z.next_out = reinterpret_cast<Bytef*>(out.data());
            z.avail_out = static_cast<uInt>(out.size());
            rc = inflate(&z, Z_NO_FLUSH);
            if (rc != Z_OK && rc != Z_STREAM_END && rc != Z_BUF_ERROR) {
                status = Error{archivePath + " is no gzip-compressed tar"};
                break;
            }
            status = tar.Take(out.data(), out.size() - z.avail_out);
            if (rc == Z_STREAM_END) inflateReset(&z);  // the next batch's member
        } while (status && (z.avail_in > 0 || z.avail_out == 0));
    }
    inflateEnd(&z);
    if (!status) return Error{archivePath + ": " + status.error()};
    if (!tar.Whole()) return Error{archivePath + " ends inside a record"};
    return Ok();
}

}  // namespace tolvo
