#include "console/ports/data_folder_move.h"

#include <unistd.h>

#include <filesystem>
#include <map>
#include <system_error>

#include "common/paths.h"

namespace fs = std::filesystem;

namespace tolvo::console {

namespace {

struct FolderPair {
    fs::path from, to;
};

// What a tree holds, by relative path: a size for a file, -1 for a folder, -2 for a link.
using TreeListing = std::map<std::string, std::uintmax_t>;
constexpr std::uintmax_t kFolder = static_cast<std::uintmax_t>(-1);
constexpr std::uintmax_t kLink = static_cast<std::uintmax_t>(-2);

std::string Reason(const std::error_code& error) {
    return error.message();
}

Result<TreeListing> ListTree(const fs::path& root) {
    TreeListing listing;
    std::error_code error;
    fs::recursive_directory_iterator it(root, error), end;
    if (error) return Error{"cannot read " + root.string() + ": " + Reason(error)};
    for (; it != end; it.increment(error)) {
        if (error) return Error{"cannot read " + root.string() + ": " + Reason(error)};
        const fs::file_status status = it->symlink_status(error);
        // Lexical: fs::relative would follow a link to wherever it points.
        const std::string relative = it->path().lexically_relative(root).string();
        if (fs::is_symlink(status)) {
            listing[relative] = kLink;
        } else if (fs::is_directory(status)) {
            listing[relative] = kFolder;
        } else if (fs::is_regular_file(status)) {
            listing[relative] = it->file_size(error);
        } else {
            return Error{"cannot move " + it->path().string() +
                         ": it is neither a file nor a folder"};
        }
        if (error) return Error{"cannot read " + it->path().string() + ": " + Reason(error)};
    }
    return listing;
}

Status CopyEntry(const fs::path& from, const fs::path& to, std::uintmax_t kind) {
    std::error_code error;
    if (kind == kFolder) {
        fs::create_directory(to, from, error);
    } else if (kind == kLink) {
        fs::copy_symlink(from, to, error);
    } else {
        fs::copy_file(from, to, fs::copy_options::none, error);
    }
    if (error)
        return Error{"cannot copy " + from.string() + " to " + to.string() + ": " + Reason(error)};
    return Ok();
}

void RemoveCopies(const std::vector<FolderPair>& pairs) {
    for (const FolderPair& pair : pairs) {
        std::error_code ignored;
        fs::remove_all(pair.to, ignored);
    }
}

Status CheckTargets(const std::vector<FolderPair>& pairs) {
    for (const FolderPair& pair : pairs) {
        std::error_code error;
        if (fs::symlink_status(pair.to, error).type() != fs::file_type::not_found) {
            return Error{pair.to.string() + " already exists"};
        }
        const fs::path source = fs::weakly_canonical(pair.from, error);
        const fs::path target = fs::weakly_canonical(pair.to, error);
        const auto [end, ignored] =
            std::mismatch(source.begin(), source.end(), target.begin(), target.end());
        if (end == source.end()) {
            return Error{pair.to.string() + " lies inside " + pair.from.string()};
        }
    }
    return Ok();
}

}  // namespace

std::vector<std::string> MovedDataFolders() {
    return {"Msgs", "EMsg", "gLogs"};
}

Result<MoveOutcome> MoveDataFolder(const std::string& from, const std::string& to,
                                   const std::vector<std::string>& names,
                                   const MoveProgress& progress,
                                   const std::function<Status()>& commit) {
    std::error_code error;
    if (fs::exists(to, error) && fs::equivalent(from, to, error)) {
        const Status committed = commit ? commit() : Ok();
        if (!committed) return Error{committed.error()};
        return MoveOutcome{};
    }
    std::vector<FolderPair> pairs;
    std::vector<TreeListing> listings;
    size_t total = 0;
    for (const std::string& name : names) {
        const fs::path source = ResolvePath(from, name);
        if (!fs::is_directory(fs::symlink_status(source, error))) continue;
        Result<TreeListing> listing = ListTree(source);
        if (!listing) return Error{listing.error()};
        total += listing->size() + 1;
        pairs.push_back({source, fs::path(to) / source.filename()});
        listings.push_back(std::move(*listing));
    }
    if (const Status free = CheckTargets(pairs); !free) return Error{free.error()};
    fs::create_directories(to, error);
    if (error) return Error{"cannot create " + to + ": " + Reason(error)};

    size_t done = 0;
    std::vector<FolderPair> copied;
    for (size_t i = 0; i < pairs.size(); ++i) {
        copied.push_back(pairs[i]);
        Status step = CopyEntry(pairs[i].from, pairs[i].to, kFolder);
        if (step && progress && !progress(++done, total)) step = Error{"the move was cancelled"};
        for (auto it = listings[i].begin(); step && it != listings[i].end(); ++it) {
            step = CopyEntry(pairs[i].from / it->first, pairs[i].to / it->first, it->second);
            if (step && progress && !progress(++done, total)) {
                step = Error{"the move was cancelled"};
            }
        }
        if (!step) {
            RemoveCopies(copied);
            return Error{step.error()};
        }
    }

    // Whatever reached the old folders meanwhile would be lost with them: compare again.
    for (size_t i = 0; i < pairs.size(); ++i) {
        const Result<TreeListing> now = ListTree(pairs[i].from);
        const Result<TreeListing> copy = ListTree(pairs[i].to);
        if (!now || !copy || *now != listings[i] || *copy != listings[i]) {
            RemoveCopies(pairs);
            return Error{pairs[i].from.string() + " changed while it was copied"};
        }
    }
    ::sync();  // the copies are on disk before the only other copy goes
    if (commit) {
        if (const Status committed = commit(); !committed) {
            RemoveCopies(pairs);
            return Error{committed.error()};
        }
    }

    MoveOutcome outcome;
    for (const FolderPair& pair : pairs) {
        fs::remove_all(pair.from, error);
        if (error) outcome.leftBehind += pair.from.string() + ": " + Reason(error) + "\n";
    }
    return outcome;
}

}  // namespace tolvo::console
