// The routes of tolvoHTTP over one httplib server: authentication, rate, the message, inbox and
// port resources, and JSON errors with a stable code.
#pragma once
#include <httplib.h>

#include <atomic>
#include <map>
#include <memory>
#include <mutex>
#include <string>

#include "common/clock.h"
#include "http_api/http_config.h"
#include "http_api/idempotency.h"
#include "http_api/message_store.h"
#include "http_api/outbox_queue.h"
#include "http_api/tokens.h"

namespace tolvo::http_api {

// A token bucket per token: `perMinute` requests a minute, as many at once.
class RateLimiter {
  public:
    explicit RateLimiter(int perMinute) : perMinute_(perMinute) {}
    // True when the request may go; otherwise the seconds until one may.
    bool Take(const std::string& tokenId, int& retryAfterSeconds);

  private:
    struct Bucket {
        double tokens = 0;
        std::chrono::steady_clock::time_point at;
    };
    int perMinute_;
    std::mutex mutex_;
    std::map<std::string, Bucket> buckets_;
};

struct ApiContext {
    std::string installFolder;
    HttpConfig config;
    std::string openApiPath;       // the document GET /v1/openapi.json serves
    std::string outboxConnection;  // PGBridge.xml's connection when the queue is the database
};

class ApiServer {
  public:
    ApiServer(ApiContext context, const Clock& clock);

    // The server with every route; TLS when the settings name a certificate and a key.
    httplib::Server& server() { return *server_; }
    const std::string& error() const { return error_; }
    // Binds the address of the settings; false when it cannot.
    bool Bind();

    // Every route as "METHOD path" in the form of the OpenAPI document ("/v1/messages/{id}").
    static std::vector<std::string> Routes();

  private:
    void AddRoutes();
    struct Caller {
        TokenEntry token;
    };
    bool Authorise(const httplib::Request& request, httplib::Response& response, Caller& caller);

    void PostMessages(const httplib::Request& request, httplib::Response& response);
    void GetMessage(const httplib::Request& request, httplib::Response& response);
    void GetInbox(const httplib::Request& request, httplib::Response& response);
    void DeleteInbox(const httplib::Request& request, httplib::Response& response);
    void GetPorts(const httplib::Request& request, httplib::Response& response);
    void GetOpenApi(const httplib::Request& request, httplib::Response& response);

    void SweepHourly(time_t now);
    void GetOutboxRow(const Caller& caller, const std::string& idText, long long rowId,
                      httplib::Response& response);

    ApiContext context_;
    std::atomic<time_t> lastSweep_{0};
    const Clock& clock_;
    std::unique_ptr<httplib::Server> server_;
    std::string error_;
    TokenCache tokens_;
    RateLimiter rate_;
    IdempotencyStore idempotency_;
    MessageStore store_;
    std::unique_ptr<OutboxQueue> outbox_;  // set when messages go to the shared outbox
};

// The error body: {"error":{"code":"...","message":"..."}}.
std::string ErrorBody(const std::string& code, const std::string& message);

}  // namespace tolvo::http_api
