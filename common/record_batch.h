// Queued records written in batches: each record is an unnamed file (O_TMPFILE) until its
// content is on disk, then linked in under a name that is not taken, and the folder is flushed
// once per batch. A record is never visible half-written or unflushed, as with the shared record
// writer, but a batch of many records costs two flushes instead of two per record.
#pragma once

#include <functional>
#include <string>
#include <string_view>
#include <unordered_set>
#include <utility>
#include <vector>

#include "common/result.h"
#include "common/unique_fd.h"

namespace tolvo {

class RecordBatch {
  public:
    // Gives the next name to try; called again while the name is taken.
    using NextName = std::function<std::string()>;

    // `size`: records held unnamed before they are flushed and linked in together (fewer when
    // the process may not open that many files). Larger batches pass over the file system less
    // often: 10,000 records take about 0.85 s in batches of 2048, 1.1 s in batches of 256.
    explicit RecordBatch(std::string folder, NextName nextName, size_t size = 2048);
    // Records not yet committed vanish with their descriptors.
    RecordBatch(const RecordBatch&) = delete;
    RecordBatch& operator=(const RecordBatch&) = delete;

    // Writes the content of one record; commits when the batch is full.
    Status Add(std::string_view content);
    // Flushes the pending records, links each in under a free name and flushes the folder.
    // Every record added before is queued when this returns Ok.
    Status Commit();

  private:
    Status Link(int fd);
    bool OtherSpellingTaken(const std::string& name);
    Status WriteNamed(std::string_view content);  // where the file system has no O_TMPFILE

    std::string folder_;
    NextName nextName_;
    size_t size_;
    UniqueFd dir_;
    int dirError_ = 0;
    bool unnamed_ = true;  // unnamed files can be linked in
    std::vector<UniqueFd> pending_;
    bool inBatch_ = false;  // linking more than one record
    bool listed_ = false;
    std::unordered_set<std::string> takenLower_;  // names in the folder, lower case
};

}  // namespace tolvo
