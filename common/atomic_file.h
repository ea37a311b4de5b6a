// Files are replaced whole: written under a temporary name that no *.xml listing shows, then
// renamed into place, so no reader ever meets a half-written file.
#pragma once

#include <functional>
#include <string>
#include <string_view>

#include "common/result.h"

namespace tolvo {

enum class Durability {
    Flushed,    // traffic and configuration: on disk before the rename (survives a power cut)
    Unflushed,  // logs: a lost log record costs less than an fsync per record
};

enum class Existing {
    Replace,  // the new text replaces a file of that name
    Keep,     // a file of that name stays and the new text is not written (atomic no-replace)
};

enum class WriteOutcome { Written, NameTaken };

enum class FileAccess {
    Shared,     // 0644: records and configuration every program reads
    OwnerOnly,  // 0600: secrets (the console's Security.xml), kept so by every rewrite
};

// A flushed file is on disk before its name appears: written, synced, linked (or renamed) in,
// then its folder synced. A power cut never leaves a visible empty record.
Result<WriteOutcome> WriteFileAtomic(const std::string& path, std::string_view content,
                                     Durability durability, Existing existing,
                                     FileAccess access = FileAccess::Shared);

// Test-only: WriteFileAtomic with every flush done by `flush` (the descriptor and what it
// flushes; 0 or an errno), so a test sees the flushes in order against the file's name.
enum class FlushTarget { File, Folder };
using FlushStep = std::function<int(int fd, FlushTarget target)>;
Result<WriteOutcome> WriteFileAtomicFlushedBy(const std::string& path, std::string_view content,
                                              Durability durability, Existing existing,
                                              const FlushStep& flush,
                                              FileAccess access = FileAccess::Shared);

// The folder part of a path ("." when it has none, "/" for a file at the root) and its last
// name.
std::string FolderOf(const std::string& path);
std::string NameOf(const std::string& path);

// Flushes the folder that holds `path`, so a new name there (a file or a folder just made)
// survives a power cut. A file system that cannot sync folders is left as it is.
void SyncFolderOf(const std::string& path);

// A small note file (a program's own state, a line per entry) replaced whole and flushed; an
// empty text removes the file. Returns what went wrong, or nothing.
std::string SaveNoteFile(const std::string& path, const std::string& text);

// Moves a file to a new path on the same file system, never replacing a file there (the move
// fails with "exists"). Readers see the file in one place or the other, whole.
Status MoveFileNoReplace(const std::string& from, const std::string& to);

// Whole file as bytes.
Result<std::string> ReadWholeFile(const std::string& path);
// Whole file as bytes, from a regular file only: a symbolic link is not followed and a FIFO or
// device is not read (either fails), so a link dropped into a folder cannot hand out a file
// from elsewhere and a FIFO cannot block the reader. A file of more than `maxBytes` is not
// read: it fails without taking the memory.
Result<std::string> ReadRegularFile(const std::string& path, size_t maxBytes = std::string::npos);

bool PathExists(const std::string& path);
bool IsDirectory(const std::string& path);

// An exclusive advisory lock beside `path` (a hidden ".<name>.lock" in the same folder), held
// for the life of the object. Writers of one file take it around read-change-write.
class FileLock {
  public:
    // Waits up to `timeoutMs` for the lock; ok() is false when it was not taken.
    FileLock(const std::string& path, int timeoutMs = 10000);
    ~FileLock();
    FileLock(const FileLock&) = delete;
    FileLock& operator=(const FileLock&) = delete;

    bool ok() const { return fd_ >= 0; }
    const std::string& error() const { return error_; }

  private:
    int fd_ = -1;
    std::string error_;
};

// The message of errno, for error texts.
std::string SystemErrorText(int code);

// Writes all of content, retrying short writes and EINTR; false with errno set on failure.
bool WriteAll(int fd, std::string_view content);

}  // namespace tolvo
