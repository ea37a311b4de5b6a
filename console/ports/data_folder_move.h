// Moving the data folder's Msgs, EMsg and gLogs to a new place, across file systems too.
// Everything is copied first and checked, and only then is the old copy removed; a failure
// on the way removes what was copied, so the old folders stay whole and in use.
#pragma once

#include <functional>
#include <string>
#include <vector>

#include "common/result.h"

namespace tolvo::console {

// The folders of the data folder that move with it.
std::vector<std::string> MovedDataFolders();  // Msgs, EMsg, gLogs

// Told after each file or folder copied, with the count so far and the total; false cancels
// the move (which then fails and leaves everything where it was).
using MoveProgress = std::function<bool(size_t done, size_t total)>;

struct MoveOutcome {
    // Old folders that could not be removed after the copy was complete, in words; the new
    // place holds everything all the same.
    std::string leftBehind;
};

// Moves each of `names` that exists in `from` into `to` (both data folders, ending in "/" or
// not). Fails, moving nothing, when `to` already holds one of them or lies inside one of
// them. The same folder in both is no move at all. `commit` runs once the copy is complete and
// checked, before the old folders go (the place to name the new folder in SetPath.xml); when it
// fails, the copy is removed and the move fails with its error.
Result<MoveOutcome> MoveDataFolder(const std::string& from, const std::string& to,
                                   const std::vector<std::string>& names,
                                   const MoveProgress& progress,
                                   const std::function<Status()>& commit = {});

}  // namespace tolvo::console
