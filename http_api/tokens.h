// Bearer tokens of tolvoHTTP: HttpTokens.xml in the installation folder (owner-only), one
// `Token` per token with its `Id`, the `Hash` of the whole token, the `Ports` it may use
// (blank-separated keys; empty for every port), when it was `Made` and a `Note`.
//
// The token itself is never stored: it is "tolvo_" + the id (16 hex digits) + "_" + 32 random
// bytes (64 hex digits), shown once when made. 256 random bits cannot be guessed, so an
// unkeyed BLAKE2b hash (crypto_generichash) is as safe as a slow password hash would be and
// costs microseconds per request; a slow hash only helps secrets of low entropy.
#pragma once
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "common/result.h"

namespace tolvo::http_api {

struct TokenEntry {
    std::string id;
    std::string hash;        // hex
    std::vector<int> ports;  // empty: every port
    std::string made;
    std::string note;
};

inline constexpr const char* kTokenFileName = "HttpTokens.xml";

std::string TokenFilePath(const std::string& installFolder);

// Every token of the file; none when the file is missing.
Result<std::vector<TokenEntry>> ReadTokens(const std::string& installFolder);

struct MadeToken {
    std::string token;  // to be shown once
    TokenEntry entry;
};

// Makes a token for `ports` (empty: every port) and adds its hash to the file.
Result<MadeToken> AddToken(const std::string& installFolder, const std::vector<int>& ports,
                           const std::string& note, const std::string& madeTime);

// Removes the token with `id`; an error when there is none.
Status RevokeToken(const std::string& installFolder, const std::string& id);

// The entry a presented token belongs to; none for a token that is unknown, revoked or forged.
std::optional<TokenEntry> MatchToken(const std::vector<TokenEntry>& tokens,
                                     const std::string& presented);

// "COM1,COM3" or "COM1 COM3" to {1, 3}; an error names a word that is no port.
Result<std::vector<int>> ParsePortList(const std::string& text);

// The server's view of the file: read again when it changes, so a revoked token is refused at
// once without a restart.
class TokenCache {
  public:
    explicit TokenCache(std::string installFolder) : installFolder_(std::move(installFolder)) {}
    // The entry, or none; a file that cannot be read refuses every token.
    std::optional<TokenEntry> Match(const std::string& presented);

  private:
    std::string installFolder_;
    std::mutex mutex_;
    long long stamp_ = -1;  // modification time and size of the file read, -1 before
    std::vector<TokenEntry> tokens_;
};

}  // namespace tolvo::http_api
