#include "http_api/webhooks.h"

#include <httplib.h>
#include <json/json.h>
#include <poll.h>
#include <sodium.h>
#include <sys/inotify.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <ctime>
#include <sstream>

#include "common/alert.h"
#include "common/atomic_file.h"
#include "common/failure_note.h"
#include "common/paths.h"
#include "common/records.h"
#include "common/text.h"
#include "engine/status_report.h"
#include "message_api/message_rules.h"
#include "sms_modem/pdu/json.h"

namespace tolvo::http_api {
namespace {

// Names handled this close to the cursor are kept with it: files written in the same clock
// tick, or listed out of order, are neither lost nor taken twice.
constexpr long long kRecentNs = 5LL * 1000000000LL;
constexpr long long kFirstPauseMs = 1000;
constexpr long long kLastPauseMs = 5 * 60 * 1000;

long long NowNs() {
    timespec now{};
    clock_gettime(CLOCK_REALTIME, &now);
    return static_cast<long long>(now.tv_sec) * 1000000000LL + now.tv_nsec;
}

long long ModifiedNs(const std::string& path) {
    struct stat info {};
    if (lstat(path.c_str(), &info) != 0 || !S_ISREG(info.st_mode)) return -1;
    return static_cast<long long>(info.st_mtim.tv_sec) * 1000000000LL + info.st_mtim.tv_nsec;
}

// The first pause and the longest; a test may shorten both (never set in service).
void RetryPauses(long long& first, long long& last) {
    first = kFirstPauseMs;
    last = kLastPauseMs;
    if (const char* test = std::getenv("TOLVOHTTP_TEST_RETRY_MS")) {
        long value = 0;
        if (ParseWholeNumber(test, value) && value > 0) first = last = value;
    }
}

std::string Quote(std::string_view text) {
    return pdu::JsonQuote(text);
}

std::string Stem(const std::string& name) {
    const size_t dot = name.rfind('.');
    return dot == std::string::npos ? name : name.substr(0, dot);
}

bool IsRecordName(const std::string& name) {
    return !name.empty() && name[0] != '.' && name.size() > 4 &&
           CompareIgnoreCase(name.substr(name.size() - 4), ".xml") == 0;
}

struct UrlParts {
    std::string origin;  // scheme://host[:port]
    std::string path;
};

UrlParts SplitUrl(const std::string& url) {
    const size_t scheme = url.find("://");
    const size_t slash = url.find('/', scheme == std::string::npos ? 0 : scheme + 3);
    if (slash == std::string::npos) return {url, "/"};
    return {url.substr(0, slash), url.substr(slash)};
}

}  // namespace

Result<std::string> MakeWebhookSecret(const std::string& installFolder) {
    if (sodium_init() < 0) return Error{"libsodium cannot be started"};
    unsigned char bytes[32];
    randombytes_buf(bytes, sizeof bytes);
    char hex[sizeof bytes * 2 + 1];
    sodium_bin2hex(hex, sizeof hex, bytes, sizeof bytes);
    const Result<WriteOutcome> written =
        WriteFileAtomic(ResolvePath(installFolder, kSecretFileName), std::string(hex) + "\n",
                        Durability::Flushed, Existing::Replace, FileAccess::OwnerOnly);
    if (!written) return Error{written.error()};
    return std::string(hex);
}

std::string WebhookSignature(const std::string& secret, const std::string& timestamp,
                             const std::string& body) {
    crypto_auth_hmacsha256_state state;
    crypto_auth_hmacsha256_init(&state, reinterpret_cast<const unsigned char*>(secret.data()),
                                secret.size());
    const std::string signed_ = timestamp + "." + body;
    crypto_auth_hmacsha256_update(&state, reinterpret_cast<const unsigned char*>(signed_.data()),
                                  signed_.size());
    unsigned char mac[crypto_auth_hmacsha256_BYTES];
    crypto_auth_hmacsha256_final(&state, mac);
    char hex[sizeof mac * 2 + 1];
    sodium_bin2hex(hex, sizeof hex, mac, sizeof mac);
    return std::string("v1=") + hex;
}

WebhookService::WebhookService(std::string installFolder, HttpConfig config)
    : installFolder_(std::move(installFolder)), config_(std::move(config)) {}

WebhookService::~WebhookService() {
    Stop();
}

std::string WebhookService::OutboxFolder(int port) const {
    return ResolvePath(installFolder_, "HttpOutbox/Port" + PortKey(port));
}

Status WebhookService::Start() {
    if (config_.webhooks.empty()) return Ok();
    const Result<std::string> secret =
        ReadRegularFile(ResolvePath(installFolder_, kSecretFileName), 4096);
    if (!secret || secret->find_first_not_of(" \r\n") == std::string::npos) {
        return Error{"webhooks are configured but " + std::string(kSecretFileName) +
                     " is missing or empty (make one with tolvoHTTP make-secret)"};
    }
    secret_ = *secret;
    while (!secret_.empty() && (secret_.back() == '\n' || secret_.back() == '\r'))
        secret_.pop_back();
    secret_ = Trim(secret_);
    dataFolder_ = LoadDataFolder(installFolder_, IOPathChoice::Last).folder;
    if (dataFolder_.empty()) return Error{"SetPath.xml names no data folder"};
    for (const int port : engine::ConfiguredPorts(installFolder_)) {
        if (WebhookUrlFor(config_, port).empty()) continue;
        const std::string key = PortKey(port);
        if (Status made = CreateFolders(installFolder_, {"HttpOutbox", "HttpOutbox/Port" + key});
            !made) {
            return made;
        }
        if (Status made = CreatePortFolders(
                dataFolder_, key,
                {PortFolder::Received, PortFolder::SentLog, PortFolder::FailedLog});
            !made) {
            return made;
        }
        watched_.push_back({port, "received", PortReceivedFolder(dataFolder_, port), 0, {}});
        watched_.push_back({port, "sent", PortLogFolder(dataFolder_, port, LogKind::Sent), 0, {}});
        watched_.push_back(
            {port, "failed", PortLogFolder(dataFolder_, port, LogKind::Failed), 0, {}});
        queues_.emplace(port, std::make_unique<PortQueue>());
    }
    if (pipe2(wakePipe_, O_CLOEXEC) != 0) return Error{"cannot make a pipe"};
    // Files already waiting in the outboxes go first, in order, before anything new.
    for (auto& [port, queue] : queues_) {
        for (const std::string& name : ListFilesEnding(OutboxFolder(port), ".json")) {
            queue->files.push_back(OutboxFolder(port) + "/" + name);
        }
    }
    // An event kept but whose cursor was not (a kill between the two) is not taken again.
    for (Watched& watched : watched_) {
        for (const std::string& file : queues_.at(watched.port)->files) {
            const Result<std::string> body = ReadRegularFile(file, 1024 * 1024);
            Json::Value event;
            std::istringstream stream(body ? *body : std::string());
            if (!body ||
                !Json::parseFromStream(Json::CharReaderBuilder(), stream, &event, nullptr) ||
                !event.isObject()) {
                continue;
            }
            if (event["event"].isString() && event["event"].asString() == watched.kind &&
                event["record"].isString()) {
                watched.recent[event["record"].asString()] = NowNs();
            }
        }
    }
    watcher_ = std::thread([this] { Watch(); });
    for (auto& [port, queue] : queues_) {
        const int each = port;
        queue->sender = std::thread([this, each] { Send(each); });
    }
    return Ok();
}

void WebhookService::Stop() {
    if (stopping_.exchange(true)) return;
    if (wakePipe_[1] >= 0) (void)!write(wakePipe_[1], "x", 1);
    for (auto& [port, queue] : queues_) {
        { const std::lock_guard<std::mutex> guard(queue->mutex); }
        queue->wake.notify_all();
    }
    if (watcher_.joinable()) watcher_.join();
    for (auto& [port, queue] : queues_) {
        if (queue->sender.joinable()) queue->sender.join();
    }
    for (int& fd : wakePipe_) {
        if (fd >= 0) close(fd);
        fd = -1;
    }
}

void WebhookService::LoadCursor(Watched& watched) const {
    const std::string path = OutboxFolder(watched.port) + "/." + watched.kind + ".cursor";
    const Result<std::string> text = ReadRegularFile(path, 1024 * 1024);
    if (!text) {
        // First start: what happened before the webhooks were set up is not posted.
        watched.cursor = NowNs();
        return;
    }
    size_t at = 0;
    bool first = true;
    while (at < text->size()) {
        size_t end = text->find('\n', at);
        if (end == std::string::npos) end = text->size();
        const std::string line = text->substr(at, end - at);
        at = end + 1;
        if (first) {
            watched.cursor = std::atoll(line.c_str());
            first = false;
            continue;
        }
        const size_t tab = line.find('\t');
        if (tab == std::string::npos) continue;
        watched.recent[line.substr(tab + 1)] = std::atoll(line.substr(0, tab).c_str());
    }
}

void WebhookService::SaveCursor(const Watched& watched) const {
    std::string text = std::to_string(watched.cursor) + "\n";
    for (const auto& [name, modified] : watched.recent) {
        text += std::to_string(modified) + "\t" + name + "\n";
    }
    const std::string path = OutboxFolder(watched.port) + "/." + watched.kind + ".cursor";
    const Result<WriteOutcome> written =
        WriteFileAtomic(path, text, Durability::Flushed, Existing::Replace);
    if (!written)
        Alert("tolvoHTTP", "cannot keep the webhook cursor " + path + ": " + written.error());
}

std::string WebhookService::NextEventName() {
    lastEvent_ = std::max(lastEvent_ + 1, NowNs());
    char name[32];
    std::snprintf(name, sizeof name, "%020lld.json", lastEvent_);
    return name;
}

bool WebhookService::TakeRecord(Watched& watched, const std::string& name, long long modified,
                                std::vector<std::pair<int, std::string>>& offered) {
    if (watched.recent.count(name) != 0) return true;
    const std::string path = watched.folder + "/" + name;
    const Result<MessageRecord> record = ReadMessageRecord(path);
    const std::string key = PortKey(watched.port);
    std::string body = "{\"event\":" + Quote(watched.kind) + ",\"port\":" + Quote(key);
    if (watched.kind == "received") {
        body += ",\"id\":" + Quote(message_api::MessageHandle(key, name));
        if (record) {
            body += ",\"from\":" + Quote(record->dest) + ",\"text\":" + Quote(record->text) +
                    ",\"time\":" + Quote(record->msgTime);
        }
    } else {
        body += ",\"id\":" + Quote(key + "-" + Stem(name));
        if (record) body += ",\"to\":" + Quote(record->dest) + ",\"text\":" + Quote(record->text);
        if (record && watched.kind == "sent") body += ",\"sentAt\":" + Quote(record->logTime);
        if (watched.kind == "failed") {
            body +=
                ",\"reason\":" + Quote(ReadFailureReason(watched.folder, name)
                                           .value_or("not noted; the port's system log says why"));
        }
    }
    body += ",\"record\":" + Quote(name) + "}";
    const std::string file = OutboxFolder(watched.port) + "/" + NextEventName();
    const Result<WriteOutcome> written =
        WriteFileAtomic(file, body, Durability::Flushed, Existing::Keep);
    if (!written) {
        Alert("tolvoHTTP", "cannot keep a webhook event in " + file + ": " + written.error());
        return false;
    }
    watched.recent[name] = modified;
    watched.cursor = std::max(watched.cursor, modified);
    offered.emplace_back(watched.port, file);
    return true;
}

void WebhookService::ScanAtStart(Watched& watched) {
    LoadCursor(watched);
    struct Found {
        long long modified;
        std::string name;
    };
    std::vector<Found> found;
    for (const std::string& name : ListXmlFiles(watched.folder)) {
        const long long modified = ModifiedNs(watched.folder + "/" + name);
        if (modified >= watched.cursor - kRecentNs) found.push_back({modified, name});
    }
    std::sort(found.begin(), found.end(), [](const Found& a, const Found& b) {
        return a.modified != b.modified ? a.modified < b.modified : a.name < b.name;
    });
    std::vector<std::pair<int, std::string>> offered;
    for (const Found& each : found)
        TakeRecord(watched, each.name, each.modified, offered);
    SaveCursor(watched);
    Offer(offered);
}

void WebhookService::Offer(const std::vector<std::pair<int, std::string>>& offered) {
    for (const auto& [port, file] : offered) {
        PortQueue& queue = *queues_.at(port);
        {
            const std::lock_guard<std::mutex> guard(queue.mutex);
            queue.files.push_back(file);
        }
        queue.wake.notify_all();
    }
}

void WebhookService::Watch() {
    const int inotify = inotify_init1(IN_CLOEXEC | IN_NONBLOCK);
    std::map<int, size_t> byWatch;
    // Watches first, then the scan: a file made between the two is seen twice, and taken once.
    for (size_t i = 0; i < watched_.size(); ++i) {
        const int watch = inotify_add_watch(inotify, watched_[i].folder.c_str(),
                                            IN_CREATE | IN_MOVED_TO | IN_CLOSE_WRITE);
        if (watch < 0) {
            Alert("tolvoHTTP", "cannot watch " + watched_[i].folder + " for webhook events");
            continue;
        }
        byWatch[watch] = i;
    }
    for (Watched& watched : watched_)
        ScanAtStart(watched);
    alignas(inotify_event) char buffer[64 * 1024];
    std::vector<AwaitedNote> awaited;
    while (!stopping_) {
        pollfd fds[2] = {{inotify, POLLIN, 0}, {wakePipe_[0], POLLIN, 0}};
        const int ready = poll(fds, 2, awaited.empty() ? 1000 : 10);
        if (ready > 0 && fds[1].revents != 0) break;
        std::vector<std::pair<int, std::string>> offered;
        std::set<size_t> touched;
        while (ready > 0) {
            const ssize_t got = read(inotify, buffer, sizeof buffer);
            if (got <= 0) break;
            for (ssize_t at = 0; at < got;) {
                const auto* event = reinterpret_cast<const inotify_event*>(buffer + at);
                at += static_cast<ssize_t>(sizeof(inotify_event) + event->len);
                const auto found = byWatch.find(event->wd);
                if (found == byWatch.end() || event->len == 0) continue;
                const std::string name = event->name;
                if (!IsRecordName(name)) continue;
                Watched& watched = watched_[found->second];
                const long long modified = ModifiedNs(watched.folder + "/" + name);
                if (watched.kind == "failed") {
                    awaited.push_back(
                        {found->second, name, modified < 0 ? NowNs() : modified, NowNs()});
                    continue;
                }
                // A received record taken at once by a reader is still an event.
                TakeRecord(watched, name, modified < 0 ? NowNs() : modified, offered);
                touched.insert(found->second);
            }
        }
        TakeNotedFailures(awaited, false, offered, touched);
        for (const size_t i : touched) {
            Watched& watched = watched_[i];
            std::erase_if(watched.recent, [&](const auto& entry) {
                return entry.second < watched.cursor - kRecentNs;
            });
            SaveCursor(watched);
        }
        Offer(offered);
    }
    std::vector<std::pair<int, std::string>> offered;
    std::set<size_t> touched;
    TakeNotedFailures(awaited, true, offered, touched);
    for (const size_t i : touched)
        SaveCursor(watched_[i]);
    Offer(offered);
    if (inotify >= 0) close(inotify);
}

// The engine writes a failed copy and then the note of its reason: the event waits for the
// note, a second at most (an engine killed between the two never writes it), or for `all`.
void WebhookService::TakeNotedFailures(std::vector<AwaitedNote>& awaited, bool all,
                                       std::vector<std::pair<int, std::string>>& offered,
                                       std::set<size_t>& touched) {
    constexpr long long kNoteWaitNs = 1000000000LL;
    std::erase_if(awaited, [&](const AwaitedNote& each) {
        Watched& watched = watched_[each.watched];
        if (!all && NowNs() - each.seen < kNoteWaitNs &&
            !PathExists(FailureNotePath(watched.folder, each.name))) {
            return false;
        }
        TakeRecord(watched, each.name, each.modified, offered);
        touched.insert(each.watched);
        return true;
    });
}

bool WebhookService::Post(const std::string& url, const std::string& eventName,
                          const std::string& body) {
    const UrlParts parts = SplitUrl(url);
    httplib::Client client(parts.origin);
    client.set_connection_timeout(5, 0);
    client.set_tcp_nodelay(true);
    client.set_read_timeout(15, 0);
    client.set_write_timeout(15, 0);
    const std::string timestamp = std::to_string(static_cast<long long>(std::time(nullptr)));
    const httplib::Headers headers = {
        {"X-Tolvo-Event", Stem(eventName)},
        {"X-Tolvo-Timestamp", timestamp},
        {"X-Tolvo-Signature", WebhookSignature(secret_, timestamp, body)},
    };
    const httplib::Result result = client.Post(parts.path, headers, body, "application/json");
    return result && result->status >= 200 && result->status < 300;
}

void WebhookService::Send(int port) {
    PortQueue& queue = *queues_.at(port);
    const std::string url = WebhookUrlFor(config_, port);
    long long firstPause = 0, lastPause = 0;
    RetryPauses(firstPause, lastPause);
    long long pause = firstPause;
    const long long keepNs =
        static_cast<long long>(config_.webhookRetryHours) * 3600LL * 1000000000LL;
    bool failedBefore = false;
    while (!stopping_) {
        std::string file;
        {
            std::unique_lock<std::mutex> lock(queue.mutex);
            queue.wake.wait(lock, [&] { return stopping_ || !queue.files.empty(); });
            if (stopping_) break;
            file = queue.files.front();
        }
        const Result<std::string> body = ReadRegularFile(file, 1024 * 1024);
        const std::string name = NameOf(file);
        bool done = !body;  // a file gone or unreadable cannot be posted
        bool keepFile = false;
        if (body) done = Post(url, name, *body);
        if (!done && NowNs() - std::atoll(name.c_str()) > keepNs) {
            const std::string expired = OutboxFolder(port) + "/Expired";
            const std::string late = "webhook event " + name + " of " + PortKey(port) +
                                     " not taken by " + url + " within " +
                                     std::to_string(config_.webhookRetryHours) + " hours";
            Status moved = CreateFolders(OutboxFolder(port), {"Expired"});
            if (moved) moved = MoveFileNoReplace(file, expired + "/" + name);
            if (moved) {
                Alert("tolvoHTTP", late + "; kept in " + expired);
            } else {
                // Never deleted unposted: it stays, out of the way until the next start.
                Alert("tolvoHTTP", late + "; it cannot go to " + expired + " (" + moved.error() +
                                       ") and stays in " + OutboxFolder(port));
                keepFile = true;
            }
            done = true;
        }
        if (done) {
            if (!keepFile && PathExists(file)) unlink(file.c_str());
            const std::lock_guard<std::mutex> guard(queue.mutex);
            queue.files.pop_front();
            pause = firstPause;
            if (failedBefore) Alert("tolvoHTTP", "webhook " + url + " takes events again");
            failedBefore = false;
            continue;
        }
        if (!failedBefore) {
            Alert("tolvoHTTP", "webhook " + url + " does not take events of " + PortKey(port) +
                                   "; they wait in " + OutboxFolder(port) + " and are tried again");
        }
        failedBefore = true;
        std::unique_lock<std::mutex> lock(queue.mutex);
        queue.wake.wait_for(lock, std::chrono::milliseconds(pause),
                            [&] { return stopping_.load(); });
        pause = std::min(pause * 2, lastPause);
    }
}

}  // namespace tolvo::http_api
