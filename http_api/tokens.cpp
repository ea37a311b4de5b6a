#include "http_api/tokens.h"

#include <sodium.h>
#include <sys/stat.h>

#include <algorithm>

#include "common/atomic_file.h"
#include "common/paths.h"
#include "common/text.h"
#include "common/xml_file.h"
#include "http_api/http_config.h"

namespace tolvo::http_api {
namespace {

constexpr std::string_view kTokenPrefix = "tolvo_";
constexpr size_t kIdBytes = 8;
constexpr size_t kSecretBytes = 32;

std::string Hex(const unsigned char* bytes, size_t size) {
    std::string hex(size * 2 + 1, '\0');
    sodium_bin2hex(hex.data(), hex.size(), bytes, size);
    hex.pop_back();
    return hex;
}

std::string RandomHex(size_t bytes) {
    std::vector<unsigned char> buffer(bytes);
    randombytes_buf(buffer.data(), buffer.size());
    return Hex(buffer.data(), buffer.size());
}

std::string HashOf(const std::string& token) {
    unsigned char hash[crypto_generichash_BYTES];
    crypto_generichash(hash, sizeof hash, reinterpret_cast<const unsigned char*>(token.data()),
                       token.size(), nullptr, 0);
    return Hex(hash, sizeof hash);
}

std::string PortListText(const std::vector<int>& ports) {
    std::string text;
    for (const int port : ports)
        text += (text.empty() ? "COM" : " COM") + std::to_string(port);
    return text;
}

// The id part of a well-formed token; empty for any other text.
std::string IdOf(const std::string& token) {
    if (!token.starts_with(kTokenPrefix)) return {};
    const std::string rest = token.substr(kTokenPrefix.size());
    if (rest.size() != kIdBytes * 2 + 1 + kSecretBytes * 2 || rest[kIdBytes * 2] != '_') return {};
    return rest.substr(0, kIdBytes * 2);
}

Status WriteTokens(const std::string& path, const std::vector<TokenEntry>& tokens) {
    XmlDocument document = NewXmlDocument("HttpTokens");
    for (const TokenEntry& entry : tokens) {
        pugi::xml_node node = document.root().append_child("Token");
        node.append_child("Id").text().set(entry.id.c_str());
        node.append_child("Hash").text().set(entry.hash.c_str());
        node.append_child("Ports").text().set(PortListText(entry.ports).c_str());
        node.append_child("Made").text().set(entry.made.c_str());
        node.append_child("Note").text().set(entry.note.c_str());
    }
    const Result<WriteOutcome> written = WriteXmlFile(path, document.root(), Durability::Flushed,
                                                      Existing::Replace, FileAccess::OwnerOnly);
    if (!written) return Error{written.error()};
    return Ok();
}

}  // namespace

std::string TokenFilePath(const std::string& installFolder) {
    return ResolvePath(installFolder, kTokenFileName);
}

Result<std::vector<int>> ParsePortList(const std::string& text) {
    std::vector<int> ports;
    std::string word;
    const auto take = [&]() -> Status {
        const std::string trimmed = Trim(word);
        word.clear();
        if (trimmed.empty()) return Ok();
        const int port = PortNumberOfKey(trimmed);
        if (port == 0) return Error{"\"" + trimmed + "\" is no port COM1 to COM24"};
        if (std::find(ports.begin(), ports.end(), port) == ports.end()) ports.push_back(port);
        return Ok();
    };
    for (const char c : text) {
        if (c == ',' || c == ' ') {
            if (Status taken = take(); !taken) return Error{taken.error()};
        } else {
            word += c;
        }
    }
    if (Status taken = take(); !taken) return Error{taken.error()};
    std::sort(ports.begin(), ports.end());
    return ports;
}

Result<std::vector<TokenEntry>> ReadTokens(const std::string& installFolder) {
    const std::string path = TokenFilePath(installFolder);
    std::vector<TokenEntry> tokens;
    if (!PathExists(path)) return tokens;
    Result<XmlDocument> document = ReadXmlFile(path);
    if (!document) return Error{path + ": " + document.error()};
    for (const pugi::xml_node node : document->root().children("Token")) {
        TokenEntry entry;
        entry.id = Trim(node.child("Id").text().get());
        entry.hash = Trim(node.child("Hash").text().get());
        entry.made = node.child("Made").text().get();
        entry.note = node.child("Note").text().get();
        Result<std::vector<int>> ports = ParsePortList(node.child("Ports").text().get());
        if (!ports) return Error{path + ": token " + entry.id + ": " + ports.error()};
        entry.ports = *ports;
        if (entry.id.empty() || entry.hash.empty()) {
            return Error{path + ": a token without Id or Hash"};
        }
        tokens.push_back(std::move(entry));
    }
    return tokens;
}

Result<MadeToken> AddToken(const std::string& installFolder, const std::vector<int>& ports,
                           const std::string& note, const std::string& madeTime) {
    if (sodium_init() < 0) return Error{"libsodium cannot be started"};
    const std::string path = TokenFilePath(installFolder);
    const FileLock lock(path);
    if (!lock.ok()) return Error{lock.error()};
    Result<std::vector<TokenEntry>> tokens = ReadTokens(installFolder);
    if (!tokens) return Error{tokens.error()};
    MadeToken made;
    made.entry.id = RandomHex(kIdBytes);
    made.token = std::string(kTokenPrefix) + made.entry.id + "_" + RandomHex(kSecretBytes);
    made.entry.hash = HashOf(made.token);
    made.entry.ports = ports;
    made.entry.made = madeTime;
    made.entry.note = note;
    tokens->push_back(made.entry);
    if (Status written = WriteTokens(path, *tokens); !written) return Error{written.error()};
    return made;
}

Status RevokeToken(const std::string& installFolder, const std::string& id) {
    const std::string path = TokenFilePath(installFolder);
    const FileLock lock(path);
    if (!lock.ok()) return Error{lock.error()};
    Result<std::vector<TokenEntry>> tokens = ReadTokens(installFolder);
    if (!tokens) return Error{tokens.error()};
    const auto gone = std::remove_if(tokens->begin(), tokens->end(),
                                     [&](const TokenEntry& entry) { return entry.id == id; });
    if (gone == tokens->end()) return Error{"no token has the id \"" + id + "\""};
    tokens->erase(gone, tokens->end());
    return WriteTokens(path, *tokens);
}

std::optional<TokenEntry> MatchToken(const std::vector<TokenEntry>& tokens,
                                     const std::string& presented) {
    const std::string id = IdOf(presented);
    if (id.empty()) return std::nullopt;
    const std::string hash = HashOf(presented);
    for (const TokenEntry& entry : tokens) {
        if (entry.id != id || entry.hash.size() != hash.size()) continue;
        if (sodium_memcmp(entry.hash.data(), hash.data(), hash.size()) == 0) return entry;
    }
    return std::nullopt;
}

std::optional<TokenEntry> TokenCache::Match(const std::string& presented) {
    const std::lock_guard<std::mutex> guard(mutex_);
    struct stat info {};
    const std::string path = TokenFilePath(installFolder_);
    long long stamp = 0;
    if (stat(path.c_str(), &info) == 0) {
        stamp = static_cast<long long>(info.st_mtim.tv_sec) * 1000000000LL + info.st_mtim.tv_nsec +
                static_cast<long long>(info.st_ino) * 7 + info.st_size;
    }
    if (stamp != stamp_) {
        Result<std::vector<TokenEntry>> tokens = ReadTokens(installFolder_);
        tokens_ = tokens ? *tokens : std::vector<TokenEntry>{};
        stamp_ = stamp;
    }
    return MatchToken(tokens_, presented);
}

}  // namespace tolvo::http_api
