#include "http_api/idempotency.h"

#include <sodium.h>
#include <sys/stat.h>
#include <unistd.h>

#include "common/atomic_file.h"
#include "common/paths.h"
#include "common/text.h"

namespace tolvo::http_api {
namespace {

// Line 1: the time stored (seconds since the epoch); line 2: the status; line 3: the hash of
// the request body; the rest: the answer's body.
std::string Serialise(const StoredAnswer& answer, time_t now) {
    return std::to_string(static_cast<long long>(now)) + "\n" + std::to_string(answer.status) +
           "\n" + answer.requestHash + "\n" + answer.body;
}

std::optional<std::pair<time_t, StoredAnswer>> Parse(const std::string& text) {
    const size_t first = text.find('\n');
    const size_t second = first == std::string::npos ? first : text.find('\n', first + 1);
    const size_t third = second == std::string::npos ? second : text.find('\n', second + 1);
    if (third == std::string::npos) return std::nullopt;
    long stored = 0, status = 0;
    if (!ParseWholeNumber(text.substr(0, first), stored) ||
        !ParseWholeNumber(text.substr(first + 1, second - first - 1), status)) {
        return std::nullopt;
    }
    StoredAnswer answer;
    answer.status = static_cast<int>(status);
    answer.requestHash = text.substr(second + 1, third - second - 1);
    answer.body = text.substr(third + 1);
    return std::make_pair(static_cast<time_t>(stored), answer);
}

}  // namespace

IdempotencyStore::IdempotencyStore(std::string installFolder)
    : folder_(ResolvePath(installFolder, "HttpIdempotency")) {}

std::string IdempotencyStore::HashOf(const std::string& text) {
    unsigned char hash[crypto_generichash_BYTES];
    crypto_generichash(hash, sizeof hash, reinterpret_cast<const unsigned char*>(text.data()),
                       text.size(), nullptr, 0);
    char hex[sizeof hash * 2 + 1];
    sodium_bin2hex(hex, sizeof hex, hash, sizeof hash);
    return hex;
}

std::string IdempotencyStore::PathOf(const std::string& tokenId, const std::string& key) const {
    return folder_ + "/" + HashOf(tokenId + "\n" + key);
}

std::unique_lock<std::mutex> IdempotencyStore::Lock(const std::string& tokenId,
                                                    const std::string& key) {
    const std::string hash = HashOf(tokenId + "\n" + key);
    const size_t stripe = std::stoul(hash.substr(0, 4), nullptr, 16) % stripes_.size();
    return std::unique_lock<std::mutex>(stripes_[stripe]);
}

std::optional<StoredAnswer> IdempotencyStore::Find(const std::string& tokenId,
                                                   const std::string& key, time_t now) const {
    const Result<std::string> text = ReadRegularFile(PathOf(tokenId, key), 1024 * 1024);
    if (!text) return std::nullopt;
    const auto parsed = Parse(*text);
    if (!parsed || now - parsed->first >= kKeepSeconds) return std::nullopt;
    return parsed->second;
}

Status IdempotencyStore::Store(const std::string& tokenId, const std::string& key,
                               const StoredAnswer& answer, time_t now) const {
    if (Status made = CreateFolders(FolderOf(folder_), {NameOf(folder_)}); !made) return made;
    const Result<WriteOutcome> written =
        WriteFileAtomic(PathOf(tokenId, key), Serialise(answer, now), Durability::Flushed,
                        Existing::Replace, FileAccess::OwnerOnly);
    if (!written) return Error{written.error()};
    return Ok();
}

size_t IdempotencyStore::Sweep(time_t now) const {
    size_t removed = 0;
    for (const std::string& name : ListFilesEnding(folder_, "")) {
        const std::string path = folder_ + "/" + name;
        const Result<std::string> text = ReadRegularFile(path, 1024 * 1024);
        const auto parsed = text ? Parse(*text) : std::nullopt;
        if (parsed && now - parsed->first < kKeepSeconds) continue;
        if (unlink(path.c_str()) == 0) ++removed;
    }
    return removed;
}

}  // namespace tolvo::http_api
