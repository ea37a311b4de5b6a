// Webhooks: a POST to the configured URL for each message received, sent or failed.
//
// The server learns of events from the folders themselves (inotify on Msgs/PortCOM<n>/IN,
// gLogs/PortCOM<n>/OUT and gLogs/PortCOM<n>/Err), so the engines need no change and events
// of every producer's messages are seen. What happened while the server was down is found at
// start by the files' modification times after the last one handled (a cursor per folder in
// HttpOutbox/, with the names handled in its last seconds, so none is taken twice).
//
// Each event is first written, flushed, into the port's outbox HttpOutbox/PortCOM<n>/ under a
// name that grows with time, and only then is the cursor moved and the event offered; the
// port's sender posts the oldest first and deletes it when the receiver answers 2xx, so the
// events of a port arrive in order and none is lost across a kill. A receiver that is down is
// tried again after a pause that doubles from 1 s to 5 min; an event not taken within
// WebhookRetryHours is moved to HttpOutbox/PortCOM<n>/Expired and said on the alert channel.
//
// Each POST carries X-Tolvo-Event (its outbox name, the same at every try),
// X-Tolvo-Timestamp (seconds since the epoch) and X-Tolvo-Signature: "v1=" and the hex
// HMAC-SHA-256, under the secret of HttpWebhookSecret, of the time stamp, ".", and the body.
#pragma once
#include <atomic>
#include <condition_variable>
#include <deque>
#include <map>
#include <mutex>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "common/result.h"
#include "http_api/http_config.h"

namespace tolvo::http_api {

inline constexpr const char* kSecretFileName = "HttpWebhookSecret";

// Makes a new secret (32 random bytes as hex), kept owner-only in the installation folder.
Result<std::string> MakeWebhookSecret(const std::string& installFolder);

// "v1=<hex>" of HMAC-SHA-256 under `secret` of timestamp + "." + body.
std::string WebhookSignature(const std::string& secret, const std::string& timestamp,
                             const std::string& body);

class WebhookService {
  public:
    WebhookService(std::string installFolder, HttpConfig config);
    ~WebhookService();
    WebhookService(const WebhookService&) = delete;
    WebhookService& operator=(const WebhookService&) = delete;

    // Nothing when no webhook is configured; else the secret must be there.
    Status Start();
    void Stop();

  private:
    struct Watched {
        int port = 0;
        std::string kind;  // received, sent, failed
        std::string folder;
        long long cursor = 0;                     // newest modification time handled (ns)
        std::map<std::string, long long> recent;  // names handled near the cursor
    };
    // A failed copy seen before the engine's reason note beside it (written just after).
    struct AwaitedNote {
        size_t watched = 0;
        std::string name;
        long long modified = 0;
        long long seen = 0;  // ns
    };
    struct PortQueue {
        std::mutex mutex;
        std::condition_variable wake;
        std::deque<std::string> files;  // outbox files in order
        std::thread sender;
    };

    void Watch();
    void ScanAtStart(Watched& watched);
    bool TakeRecord(Watched& watched, const std::string& name, long long modified,
                    std::vector<std::pair<int, std::string>>& offered);
    void TakeNotedFailures(std::vector<AwaitedNote>& awaited, bool all,
                           std::vector<std::pair<int, std::string>>& offered,
                           std::set<size_t>& touched);
    void SaveCursor(const Watched& watched) const;
    void LoadCursor(Watched& watched) const;
    void Offer(const std::vector<std::pair<int, std::string>>& offered);
    void Send(int port);
    bool Post(const std::string& url, const std::string& eventName, const std::string& body);
    std::string NextEventName();
    std::string OutboxFolder(int port) const;

    std::string installFolder_;
    HttpConfig config_;
    std::string secret_;
    std::string dataFolder_;
    std::vector<Watched> watched_;
    std::map<int, std::unique_ptr<PortQueue>> queues_;
    std::thread watcher_;
    std::atomic<bool> stopping_{false};
    int wakePipe_[2] = {-1, -1};
    long long lastEvent_ = 0;
};

}  // namespace tolvo::http_api
