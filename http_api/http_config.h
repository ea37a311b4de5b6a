// tolvoHTTP's settings: HttpApi.xml in the installation folder, a file of its own that no
// other program writes. A missing file means every default; a value that cannot be read is an
// error that names it, so a typing mistake never silently opens the server wider.
#pragma once
#include <optional>
#include <string>
#include <vector>

#include "common/result.h"

namespace tolvo::http_api {

struct WebhookTarget {
    std::string url;  // http://host[:port]/path or https://...
    int port = 0;     // 0: every port without a target of its own
};

// Where POST /v1/messages queues: the local folders, or the shared outbox in PostgreSQL that
// PGBridge.xml names (for gateways that share one queue through their bridges).
enum class QueueKind { Folders, Database };

struct HttpConfig {
    std::string address = "127.0.0.1";
    int port = 8086;
    int threads = 64;  // each kept connection holds one
    size_t maxBodyBytes = 64 * 1024;
    int headerSeconds = 10;      // the whole header section of a connection's first request
    int ratePerMinute = 6000;    // per token; the burst is as large
    std::string tlsCertificate;  // both set: TLS directly
    std::string tlsKey;
    std::vector<WebhookTarget> webhooks;
    int webhookRetryHours = 24;  // how long an event is offered before it is set aside
    QueueKind queue = QueueKind::Folders;
};

inline constexpr const char* kConfigFileName = "HttpApi.xml";

// The settings of `installFolder`.
Result<HttpConfig> LoadHttpConfig(const std::string& installFolder);

// "COM3" (any case) to 3; 0 for anything that is no port COM1 to COM24.
int PortNumberOfKey(const std::string& key);

// The webhook URL for events of `port`: the port's own, else the installation's; empty for none.
std::string WebhookUrlFor(const HttpConfig& config, int port);

}  // namespace tolvo::http_api
