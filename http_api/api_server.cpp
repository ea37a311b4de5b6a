#include "http_api/api_server.h"

#include <json/json.h>

#include <algorithm>
#include <cmath>
#include <ctime>

#include "common/atomic_file.h"
#include "common/paths.h"
#include "common/text.h"
#include "engine/status_report.h"
#include "http_api/guarded_server.h"
#include "message_api/message_rules.h"
#include "sms_modem/pdu/json.h"

namespace tolvo::http_api {
namespace {

using httplib::Request;
using httplib::Response;

constexpr size_t kMaxDestinations = 1000;
constexpr size_t kMaxIdempotencyKey = 200;
constexpr size_t kDefaultInboxLimit = 100;
constexpr size_t kMaxInboxLimit = 1000;
constexpr size_t kRequestsPerConnection = 10000;
constexpr int kIdleSeconds = 5;

std::string Quote(std::string_view text) {
    return pdu::JsonQuote(text);
}

void SendJson(Response& response, int status, const std::string& body) {
    response.status = status;
    response.set_content(body + "\n", "application/json");
}

void SendError(Response& response, int status, const std::string& code,
               const std::string& message) {
    SendJson(response, status, ErrorBody(code, message));
}

bool PortAllowed(const TokenEntry& token, int port) {
    return token.ports.empty() ||
           std::find(token.ports.begin(), token.ports.end(), port) != token.ports.end();
}

bool PortConfigured(const std::string& installFolder, int port) {
    const std::vector<int> ports = engine::ConfiguredPorts(installFolder);
    return std::find(ports.begin(), ports.end(), port) != ports.end();
}

// The body as one JSON value; an error text for anything that is not strict JSON.
Result<Json::Value> ParseBody(const std::string& body) {
    Json::CharReaderBuilder builder;
    Json::CharReaderBuilder::strictMode(&builder.settings_);
    builder.settings_["stackLimit"] = 20;
    const std::unique_ptr<Json::CharReader> reader(builder.newCharReader());
    Json::Value value;
    std::string errors;
    if (!reader->parse(body.data(), body.data() + body.size(), &value, &errors)) {
        std::string message = Trim(errors);
        std::replace(message.begin(), message.end(), '\n', ' ');
        return Error{message.empty() ? "not JSON" : message};
    }
    return value;
}

struct MessageRequest {
    int port = 0;
    std::vector<std::string> destinations;
    std::string text;
};

// The request's fields, or the status, code and message of the refusal.
struct Refusal {
    int status;
    std::string code;
    std::string message;
};

std::variant<MessageRequest, Refusal> ReadMessageRequest(const std::string& body) {
    const Result<Json::Value> parsed = ParseBody(body);
    if (!parsed) return Refusal{400, "bad_json", "the body is not JSON: " + parsed.error()};
    const Json::Value& value = *parsed;
    if (!value.isObject()) return Refusal{400, "bad_request", "the body is no JSON object"};
    for (const std::string& member : value.getMemberNames()) {
        if (member != "to" && member != "text" && member != "port") {
            return Refusal{400, "unknown_field", "unknown field \"" + member + "\""};
        }
    }
    MessageRequest request;
    const Json::Value& to = value["to"];
    if (to.isString()) {
        request.destinations.push_back(to.asString());
    } else if (to.isArray() && !to.empty() && to.size() <= kMaxDestinations) {
        for (const Json::Value& each : to) {
            if (!each.isString()) {
                return Refusal{400, "bad_to", "\"to\" holds something that is no string"};
            }
            request.destinations.push_back(each.asString());
        }
    } else {
        return Refusal{400, "bad_to",
                       "\"to\" must be a number as a string or a list of 1 to " +
                           std::to_string(kMaxDestinations) + " of them"};
    }
    for (std::string& destination : request.destinations) {
        destination = Trim(destination);
        if (!message_api::IsValidDestination(destination)) {
            return Refusal{400, "bad_destination",
                           "\"" + destination + "\" is no phone number (digits, perhaps after +)"};
        }
    }
    const Json::Value& text = value["text"];
    if (!text.isString()) return Refusal{400, "bad_text", "\"text\" must be a string"};
    request.text = text.asString();
    if (request.text.find('\0') != std::string::npos) {
        return Refusal{400, "bad_text", "\"text\" holds a NUL character"};
    }
    if (Trim(request.text).empty()) return Refusal{400, "empty_text", "\"text\" is empty"};
    if (value.isMember("port")) {
        const Json::Value& port = value["port"];
        if (!port.isString())
            return Refusal{400, "bad_port", "\"port\" must be a string: \"COM3\""};
        request.port = PortNumberOfKey(port.asString());
        if (request.port == 0) {
            return Refusal{400, "bad_port", "\"" + port.asString() + "\" is no port COM1 to COM24"};
        }
    }
    return request;
}

std::string QueuedBody(const std::vector<std::string>& ids,
                       const std::vector<std::string>& destinations) {
    std::string body = "{\"messages\":[";
    for (size_t i = 0; i < ids.size(); ++i) {
        if (i > 0) body += ",";
        body += "{\"id\":" + Quote(ids[i]) + ",\"to\":" + Quote(destinations[i]) + "}";
    }
    return body + "]}";
}

std::string StateBody(const std::string& id, const MessageState& state) {
    std::string body =
        "{\"id\":" + Quote(id) + ",\"state\":" + Quote(PlacementName(state.placement));
    if (state.port != 0) body += ",\"port\":" + Quote(PortKey(state.port));
    if (!state.dest.empty()) body += ",\"to\":" + Quote(state.dest);
    if (state.placement == Placement::Sent) body += ",\"sentAt\":" + Quote(state.time);
    if (!state.machine.empty()) body += ",\"machine\":" + Quote(state.machine);
    if (state.placement == Placement::Failed || state.placement == Placement::Expired)
        body += ",\"reason\":" + Quote(state.reason);
    if (state.delivery) body += ",\"delivery\":" + Quote(*state.delivery);
    return body + "}";
}

std::string InboxBody(const std::vector<ReceivedEntry>& entries, const std::string& since) {
    std::string body = "{\"messages\":[";
    for (size_t i = 0; i < entries.size(); ++i) {
        const ReceivedEntry& entry = entries[i];
        if (i > 0) body += ",";
        body += "{\"id\":" + Quote(entry.handle) + ",\"port\":" + Quote(PortKey(entry.port)) +
                ",\"from\":" + Quote(entry.from) + ",\"text\":" + Quote(entry.text) +
                ",\"time\":" + Quote(entry.time);
        if (entry.originalText) body += ",\"originalText\":" + Quote(*entry.originalText);
        if (!entry.smscTime.empty()) body += ",\"smscTime\":" + Quote(entry.smscTime);
        body += "}";
    }
    const std::string next = entries.empty() ? since : entries.back().handle;
    return body + "],\"next\":" + Quote(next) + "}";
}

}  // namespace

std::string ErrorBody(const std::string& code, const std::string& message) {
    return "{\"error\":{\"code\":" + Quote(code) + ",\"message\":" + Quote(message) + "}}";
}

bool RateLimiter::Take(const std::string& tokenId, int& retryAfterSeconds) {
    const auto now = std::chrono::steady_clock::now();
    const std::lock_guard<std::mutex> guard(mutex_);
    auto [bucket, made] = buckets_.try_emplace(tokenId);
    if (made) {
        bucket->second.tokens = perMinute_;
        bucket->second.at = now;
    }
    const double seconds = std::chrono::duration<double>(now - bucket->second.at).count();
    bucket->second.tokens =
        std::min<double>(perMinute_, bucket->second.tokens + seconds * perMinute_ / 60.0);
    bucket->second.at = now;
    if (bucket->second.tokens >= 1.0) {
        bucket->second.tokens -= 1.0;
        return true;
    }
    retryAfterSeconds =
        std::max(1, static_cast<int>(std::ceil((1.0 - bucket->second.tokens) * 60.0 / perMinute_)));
    return false;
}

ApiServer::ApiServer(ApiContext context, const Clock& clock)
    : context_(std::move(context)),
      clock_(clock),
      tokens_(context_.installFolder),
      rate_(context_.config.ratePerMinute),
      idempotency_(context_.installFolder),
      store_(context_.installFolder, clock) {
    if (!context_.outboxConnection.empty())
        outbox_ = std::make_unique<OutboxQueue>(context_.outboxConnection);
    const HttpConfig& config = context_.config;
    if (!config.tlsCertificate.empty()) {
        // TLS through the library's OpenSSL support; each read has a time limit, the header
        // section as a whole has none here (a reverse proxy in front gives both).
        auto tls = std::make_unique<httplib::SSLServer>(config.tlsCertificate.c_str(),
                                                        config.tlsKey.c_str());
        if (!tls->is_valid()) {
            error_ = "cannot use the TLS certificate " + config.tlsCertificate + " with key " +
                     config.tlsKey;
        }
        tls->set_read_timeout(config.headerSeconds, 0);
        tls->set_keep_alive_max_count(kRequestsPerConnection);
        server_ = std::move(tls);
    } else {
        server_ = std::make_unique<GuardedServer>(config.headerSeconds, kIdleSeconds,
                                                  kRequestsPerConnection);
    }
    const size_t threads = static_cast<size_t>(config.threads);
    server_->new_task_queue = [threads] { return new httplib::ThreadPool(threads); };
    server_->set_payload_max_length(config.maxBodyBytes);
    server_->set_keep_alive_timeout(kIdleSeconds);
    AddRoutes();
}

bool ApiServer::Bind() {
    if (!server_->bind_to_port(context_.config.address, context_.config.port)) return false;
    if (auto* guarded = dynamic_cast<GuardedServer*>(server_.get())) guarded->WidenBacklog(1024);
    return true;
}

std::vector<std::string> ApiServer::Routes() {
    return {"GET /healthz",          "GET /v1/openapi.json", "POST /v1/messages",
            "GET /v1/messages/{id}", "GET /v1/inbox",        "DELETE /v1/inbox/{port}/{name}",
            "GET /v1/ports"};
}

void ApiServer::AddRoutes() {
    httplib::Server& server = *server_;
    server.Get("/healthz", [](const Request&, Response& response) {
        SendJson(response, 200, "{\"status\":\"ok\"}");
    });
    server.Get("/v1/openapi.json", [this](const Request& q, Response& r) { GetOpenApi(q, r); });
    server.Post("/v1/messages", [this](const Request& q, Response& r) { PostMessages(q, r); });
    server.Get(R"(/v1/messages/([^/]+))",
               [this](const Request& q, Response& r) { GetMessage(q, r); });
    server.Get("/v1/inbox", [this](const Request& q, Response& r) { GetInbox(q, r); });
    server.Delete(R"(/v1/inbox/([0-9]+)/([^/]+))",
                  [this](const Request& q, Response& r) { DeleteInbox(q, r); });
    server.Get("/v1/ports", [this](const Request& q, Response& r) { GetPorts(q, r); });
    server.set_error_handler([](const Request&, Response& response) {
        if (!response.body.empty()) return;
        switch (response.status) {
            case 404:
                SendError(response, 404, "not_found", "no such resource");
                break;
            case 405:
                SendError(response, 405, "method_not_allowed",
                          "this resource takes no such method");
                break;
            case 413:
                SendError(response, 413, "body_too_large", "the request body is too large");
                break;
            case 400:
                SendError(response, 400, "bad_request", "the request cannot be read");
                break;
            default:
                SendError(response, response.status, "error",
                          "HTTP status " + std::to_string(response.status));
                break;
        }
    });
    server.set_exception_handler([](const Request&, Response& response, std::exception_ptr) {
        SendError(response, 500, "internal_error", "the request could not be handled");
    });
}

bool ApiServer::Authorise(const Request& request, Response& response, Caller& caller) {
    const std::string header = request.get_header_value("Authorization");
    if (header.empty()) {
        response.set_header("WWW-Authenticate", "Bearer");
        SendError(response, 401, "unauthorized",
                  "a bearer token is needed (Authorization: Bearer ...)");
        return false;
    }
    constexpr std::string_view kBearer = "Bearer ";
    std::optional<TokenEntry> token;
    if (header.size() > kBearer.size() &&
        CompareIgnoreCase(header.substr(0, kBearer.size()), kBearer) == 0) {
        token = tokens_.Match(Trim(header.substr(kBearer.size())));
    }
    if (!token) {
        response.set_header("WWW-Authenticate", "Bearer error=\"invalid_token\"");
        SendError(response, 401, "invalid_token", "the token is unknown or was revoked");
        return false;
    }
    int retryAfter = 0;
    if (!rate_.Take(token->id, retryAfter)) {
        response.set_header("Retry-After", std::to_string(retryAfter));
        SendError(response, 429, "rate_limited",
                  "more than " + std::to_string(context_.config.ratePerMinute) +
                      " requests a minute with this token");
        return false;
    }
    caller.token = std::move(*token);
    return true;
}

void ApiServer::PostMessages(const Request& request, Response& response) {
    Caller caller;
    if (!Authorise(request, response, caller)) return;
    const std::string key = request.get_header_value("Idempotency-Key");
    const bool keyed = request.has_header("Idempotency-Key");
    if (keyed &&
        (key.empty() || key.size() > kMaxIdempotencyKey ||
         !std::all_of(key.begin(), key.end(), [](char c) { return c > ' ' && c < 127; }))) {
        SendError(response, 400, "bad_idempotency_key",
                  "an Idempotency-Key is 1 to 200 visible ASCII characters");
        return;
    }
    std::variant<MessageRequest, Refusal> read = ReadMessageRequest(request.body);
    if (const Refusal* refusal = std::get_if<Refusal>(&read)) {
        SendError(response, refusal->status, refusal->code, refusal->message);
        return;
    }
    const MessageRequest& message = std::get<MessageRequest>(read);
    if (message.port == 0 && !caller.token.ports.empty()) {
        SendError(response, 403, "port_required",
                  "this token is limited to some ports: name one as \"port\"");
        return;
    }
    if (!PortAllowed(caller.token, message.port)) {
        SendError(response, 403, "port_forbidden",
                  "this token may not use " + PortKey(message.port));
        return;
    }
    // A row of the shared outbox goes to that port of any machine, configured here or not.
    if (!outbox_ && message.port != 0 && !PortConfigured(context_.installFolder, message.port)) {
        SendError(response, 422, "unknown_port", PortKey(message.port) + " is not configured");
        return;
    }
    std::unique_lock<std::mutex> keyLock;
    const std::string requestHash = IdempotencyStore::HashOf(request.body);
    const time_t now = std::time(nullptr);
    if (keyed) {
        SweepHourly(now);
        keyLock = idempotency_.Lock(caller.token.id, key);
        if (const auto stored = idempotency_.Find(caller.token.id, key, now)) {
            if (stored->requestHash != requestHash) {
                SendError(response, 422, "idempotency_key_reused",
                          "this Idempotency-Key was used with another request");
                return;
            }
            response.set_header("Idempotent-Replayed", "true");
            SendJson(response, stored->status, stored->body);
            return;
        }
    }
    MessageStore::Queued queued;
    if (outbox_) {
        Result<std::vector<std::string>> rows =
            outbox_->Queue(message.port, message.destinations, message.text);
        if (!rows) {
            SendError(response, 503, "database_unavailable", rows.error());
            return;
        }
        queued.ids = std::move(*rows);
    } else {
        queued = store_.Queue(message.port, message.destinations, message.text);
    }
    if (!queued.error.empty()) {
        // The records written stay queued; the client learns which.
        std::string body = ErrorBody("queue_failed", queued.error);
        body.insert(body.size() - 1, ",\"queued\":" + QueuedBody(queued.ids, message.destinations));
        SendJson(response, 503, body);
        return;
    }
    const std::string body = QueuedBody(queued.ids, message.destinations);
    if (keyed) {
        if (Status stored = idempotency_.Store(caller.token.id, key, {202, requestHash, body}, now);
            !stored) {
            response.set_header("Warning", "199 - \"the answer could not be kept for retries\"");
        }
    }
    SendJson(response, 202, body);
}

// Answers older than a day go, at most once an hour, in the request that finds them due.
void ApiServer::SweepHourly(time_t now) {
    time_t last = lastSweep_.load();
    if (now - last < 3600 || !lastSweep_.compare_exchange_strong(last, now)) return;
    idempotency_.Sweep(now);
}

void ApiServer::GetMessage(const Request& request, Response& response) {
    Caller caller;
    if (!Authorise(request, response, caller)) return;
    const std::string idText = request.matches[1];
    if (const std::optional<long long> rowId = ParseOutboxId(idText)) {
        GetOutboxRow(caller, idText, *rowId, response);
        return;
    }
    const std::optional<MessageId> id = ParseMessageId(idText);
    if (!id) {
        SendError(response, 404, "not_found", "\"" + idText + "\" is no message id");
        return;
    }
    if ((id->port == 0 && !caller.token.ports.empty()) || !PortAllowed(caller.token, id->port)) {
        SendError(response, 403, "port_forbidden", "this token may not use " + PortKey(id->port));
        return;
    }
    const MessageState state = store_.StateOf(*id);
    if (state.placement == Placement::Unknown) {
        SendError(response, 404, "not_found",
                  "no queued record, sent log or failed copy has this id (a port whose Log is off "
                  "keeps no trace of a sent message)");
        return;
    }
    SendJson(response, 200, StateBody(idText, state));
}

void ApiServer::GetOutboxRow(const Caller& caller, const std::string& idText, long long rowId,
                             Response& response) {
    if (!outbox_) {
        SendError(response, 404, "not_found",
                  "\"" + idText +
                      "\" names a row of the shared outbox, and this server queues "
                      "into its folders");
        return;
    }
    const Result<OutboxQueue::RowState> row = outbox_->StateOf(rowId);
    if (!row) {
        SendError(response, 503, "database_unavailable", row.error());
        return;
    }
    if (row->state.placement == Placement::Unknown) {
        SendError(response, 404, "not_found", "the outbox has no row " + idText);
        return;
    }
    if ((row->namedPort == 0 && !caller.token.ports.empty()) ||
        !PortAllowed(caller.token, row->namedPort)) {
        SendError(response, 403, "port_forbidden",
                  "this token may not use " + PortKey(row->namedPort));
        return;
    }
    SendJson(response, 200, StateBody(idText, row->state));
}

void ApiServer::GetInbox(const Request& request, Response& response) {
    Caller caller;
    if (!Authorise(request, response, caller)) return;
    std::vector<int> ports;
    if (request.has_param("port")) {
        const int port = PortNumberOfKey(request.get_param_value("port"));
        if (port == 0) {
            SendError(response, 400, "bad_port", "\"port\" is no port COM1 to COM24");
            return;
        }
        if (!PortAllowed(caller.token, port)) {
            SendError(response, 403, "port_forbidden", "this token may not use " + PortKey(port));
            return;
        }
        ports.push_back(port);
    } else {
        for (const int port : engine::ConfiguredPorts(context_.installFolder)) {
            if (PortAllowed(caller.token, port)) ports.push_back(port);
        }
    }
    size_t limit = kDefaultInboxLimit;
    if (request.has_param("limit")) {
        long value = 0;
        if (!ParseWholeNumber(request.get_param_value("limit"), value) || value < 1 ||
            value > static_cast<long>(kMaxInboxLimit)) {
            SendError(response, 400, "bad_limit", "\"limit\" is a number from 1 to 1000");
            return;
        }
        limit = static_cast<size_t>(value);
    }
    const std::string since = request.get_param_value("since");
    SendJson(response, 200, InboxBody(store_.Inbox(ports, since, limit), since));
}

void ApiServer::DeleteInbox(const Request& request, Response& response) {
    Caller caller;
    if (!Authorise(request, response, caller)) return;
    long port = 0;
    if (!ParseWholeNumber(std::string(request.matches[1]), port) || port < 1 || port > 24 ||
        !PortAllowed(caller.token, static_cast<int>(port))) {
        SendError(response, 403, "port_forbidden", "this token may not use that port");
        return;
    }
    const std::string handle =
        std::string(request.matches[1]) + "/" + std::string(request.matches[2]);
    switch (store_.DeleteReceived(handle)) {
        case MessageStore::Deleted::Done:
            response.status = 204;
            return;
        case MessageStore::Deleted::Gone:
            SendError(response, 404, "not_found", "no received message has the id " + handle);
            return;
        case MessageStore::Deleted::BadHandle:
            SendError(response, 400, "bad_id", "\"" + handle + "\" is no received message's id");
            return;
    }
}

void ApiServer::GetPorts(const Request& request, Response& response) {
    Caller caller;
    if (!Authorise(request, response, caller)) return;
    Result<engine::StatusReport> report =
        engine::ReadStatusReport(context_.installFolder, clock_.Now());
    if (!report) {
        SendError(response, 503, "no_data_folder", report.error());
        return;
    }
    if (!caller.token.ports.empty()) {
        std::erase_if(report->ports, [&](const engine::PortReport& port) {
            return !PortAllowed(caller.token, port.port);
        });
    }
    SendJson(response, 200, engine::FormatStatusJson(*report));
}

void ApiServer::GetOpenApi(const Request& request, Response& response) {
    Caller caller;
    if (!Authorise(request, response, caller)) return;
    const Result<std::string> document = ReadRegularFile(context_.openApiPath, 1024 * 1024);
    if (!document) {
        SendError(response, 503, "no_document", context_.openApiPath + ": " + document.error());
        return;
    }
    response.status = 200;
    response.set_content(*document, "application/json");
}

}  // namespace tolvo::http_api
