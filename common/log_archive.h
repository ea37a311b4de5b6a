// The monthly archives of a log folder: <log folder>/.archive/2026-11.tar.gz holds the records
// of that folder last modified in November 2026, as members named as the records were, with
// their modification times. `tar xzf` or any gzip-and-tar reader opens one.
//
// An archive is a series of gzip members, one per batch moved, and ends in a member holding the
// tar end blocks. A batch is appended in place rather than by rewriting the archive, so a move
// costs the batch, not the month. The commit record is the hidden state file beside it
// (.2026-11.tar.gz.state, replaced atomically and flushed): the archive's length without its
// end member and the records of the last batch. A batch is written and flushed after that
// length, then the state is replaced, and only then are the records removed from the folder.
// A kill before the state is replaced leaves bytes after the committed length, which the next
// batch cuts off (its records are still in the folder); a kill after it leaves records both in
// the archive and in the folder, which the next move finds by their file identity in the state
// and just removes. So every record is in the folder or in an archive, once.
//
// The folder ".archive" is hidden: no reader of records lists it.
#pragma once

#include <sys/types.h>
#include <time.h>

#include <functional>
#include <string>
#include <vector>

#include "common/result.h"

namespace tolvo {

inline constexpr const char* kArchiveFolderName = ".archive";

// <log folder>/.archive
std::string ArchiveFolder(const std::string& logFolder);
// "2026-11": the local month of a moment.
std::string ArchiveMonthOf(time_t moment);
// <log folder>/.archive/2026-11.tar.gz
std::string ArchivePath(const std::string& logFolder, const std::string& month);
// The months that have an archive in the log folder, oldest first ("2026-10", "2026-11").
std::vector<std::string> ListArchiveMonths(const std::string& logFolder);

// A record file of a log folder as it was when it was chosen for the archive.
struct RecordFile {
    std::string name;
    ino_t inode = 0;
    off_t size = 0;
    timespec modified{};
};

struct MoveCount {
    size_t archived = 0;    // records appended to the archive and removed from the folder
    size_t duplicates = 0;  // records found already archived by an interrupted move: removed
    std::vector<std::string> left;  // records left in the folder, each with why
};

// Moves `records` of `logFolder` (all of `month`) into that month's archive: appended, flushed,
// committed, then removed. A record that changed or went since it was chosen stays as it is.
Result<MoveCount> MoveIntoArchive(const std::string& logFolder, const std::string& month,
                                  const std::vector<RecordFile>& records);

// Removes the records that an interrupted move left in the folder after committing them to an
// archive (every month's); how many.
Result<size_t> FinishInterruptedMoves(const std::string& logFolder);

struct ArchivedRecord {
    std::string name;
    std::string content;
    time_t modified = 0;
};

// Calls `each` for every record of an archive in the order they were archived, up to its
// committed length (bytes of an interrupted batch are not read). Fails on bytes that are no
// gzip-compressed tar, after the records before them.
Status ReadArchive(const std::string& archivePath,
                   const std::function<void(const ArchivedRecord&)>& each);

}  // namespace tolvo
