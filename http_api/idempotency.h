// Answers kept for an Idempotency-Key, so a client that retries a POST (its connection broke
// before the answer came) gets the first answer instead of a second message. One file per key
// in the installation folder's HttpIdempotency/, named by a hash of the token's id and the
// key, written atomically and flushed before the answer goes out; kept 24 hours, across
// restarts.
#pragma once
#include <array>
#include <ctime>
#include <mutex>
#include <optional>
#include <string>

#include "common/result.h"

namespace tolvo::http_api {

struct StoredAnswer {
    int status = 0;
    std::string requestHash;  // of the body that made it: the same key with another body is a fault
    std::string body;
};

class IdempotencyStore {
  public:
    static constexpr time_t kKeepSeconds = 24 * 60 * 60;

    explicit IdempotencyStore(std::string installFolder);

    // Serialises the requests of one key: held around look-up, queuing and storing.
    std::unique_lock<std::mutex> Lock(const std::string& tokenId, const std::string& key);

    // The answer stored for the key within the last 24 hours.
    std::optional<StoredAnswer> Find(const std::string& tokenId, const std::string& key,
                                     time_t now) const;
    Status Store(const std::string& tokenId, const std::string& key, const StoredAnswer& answer,
                 time_t now) const;

    // Removes the answers older than 24 hours; how many went.
    size_t Sweep(time_t now) const;

    static std::string HashOf(const std::string& text);

  private:
    std::string PathOf(const std::string& tokenId, const std::string& key) const;

    std::string folder_;
    std::array<std::mutex, 64> stripes_;
};

}  // namespace tolvo::http_api
