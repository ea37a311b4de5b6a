#include "http_api/outbox_queue.h"

#include <algorithm>

#include "common/paths.h"
#include "common/text.h"
#include "http_api/http_config.h"
#include "pg_bridge/schema.h"

namespace tolvo::http_api {
namespace {

constexpr std::string_view kIdPrefix = "db-";
// Connections kept open between requests; a burst beyond them connects and closes again.
constexpr size_t kIdleConnections = 8;
constexpr const char* kApplicationName = "tolvoHTTP";

// The tables as this program knows them: made when the database has none yet (the first
// producer may come before the first bridge), refused when a newer bridge has changed them.
Status CheckSchema(bridge::PgConnection& db) {
    const Result<bridge::Rows> present =
        db.Exec("SELECT to_regclass('tolvo_schema_version') IS NOT NULL");
    if (!present) return Error{present.error()};
    if (present->Text(0, 0) == "t") {
        const Result<bridge::Rows> version =
            db.Exec("SELECT coalesce(max(version), 0) FROM tolvo_schema_version");
        if (!version) return Error{version.error()};
        if (version->Number(0, 0) == bridge::LatestSchemaVersion()) return Ok();
    }
    const Result<int> upgraded = bridge::UpgradeSchema(db);
    if (!upgraded) return Error{"the outbox tables: " + upgraded.error()};
    return Ok();
}

Placement PlacementOfRow(const std::string& state) {
    if (state == "queued") return Placement::Queued;
    if (state == "claimed") return Placement::Claimed;
    if (state == "sent") return Placement::Sent;
    if (state == "failed") return Placement::Failed;
    if (state == "expired") return Placement::Expired;
    return Placement::Unknown;
}

}  // namespace

std::string OutboxIdText(long long rowId) {
    return std::string(kIdPrefix) + std::to_string(rowId);
}

std::optional<long long> ParseOutboxId(const std::string& text) {
    if (text.size() <= kIdPrefix.size() ||
        AsciiLower(text.substr(0, kIdPrefix.size())) != kIdPrefix)
        return std::nullopt;
    const std::string digits = text.substr(kIdPrefix.size());
    long value = 0;
    // One spelling per row: no sign, no leading zero.
    if (!ParseWholeNumber(digits, value) || value < 1 || std::to_string(value) != digits)
        return std::nullopt;
    return value;
}

OutboxQueue::OutboxQueue(std::string conninfo) : conninfo_(std::move(conninfo)) {}

Result<OutboxQueue::Connection> OutboxQueue::Take() {
    {
        const std::lock_guard<std::mutex> guard(mutex_);
        while (!idle_.empty()) {
            Connection connection = std::move(idle_.back());
            idle_.pop_back();
            if (connection->connected()) return connection;
        }
    }
    // Outside the lock: a database that does not answer holds only this request, for the
    // connection's time-out (10 s unless the connection string names its own).
    Result<bridge::PgConnection> made = bridge::PgConnection::Connect(conninfo_, kApplicationName);
    if (!made) return Error{"cannot reach the database: " + made.error()};
    auto connection = std::make_unique<bridge::PgConnection>(std::move(*made));
    // A statement that waits (a lock, a server too busy) ends with an error rather than holding
    // the client beyond what it would wait for a connection.
    if (Result<bridge::Rows> limited = connection->Exec("SET statement_timeout = '10s'"); !limited)
        return Error{"cannot reach the database: " + limited.error()};
    if (Status schema = CheckSchema(*connection); !schema) return Error{schema.error()};
    return connection;
}

void OutboxQueue::Give(Connection connection) {
    if (!connection->connected()) return;
    const std::lock_guard<std::mutex> guard(mutex_);
    if (idle_.size() < kIdleConnections) idle_.push_back(std::move(connection));
}

Result<std::vector<std::string>> OutboxQueue::Queue(int port,
                                                    const std::vector<std::string>& destinations,
                                                    const std::string& text) {
    Result<Connection> taken = Take();
    if (!taken) return Error{taken.error()};
    Connection db = std::move(*taken);
    // A kept connection that the server has closed since (a restart) fails at BEGIN, before
    // anything was asked of it: then once more on a new one.
    if (Result<bridge::Rows> begun = db->Exec("BEGIN"); !begun) {
        if (db->connected()) return Error{begun.error()};
        taken = Take();
        if (!taken) return Error{taken.error()};
        db = std::move(*taken);
        if (Result<bridge::Rows> again = db->Exec("BEGIN"); !again) return Error{again.error()};
    }
    const bridge::Param portKey = port == 0 ? bridge::Param() : bridge::Param(PortKey(port));
    const Result<bridge::Rows> inserted = db->Exec(
        "INSERT INTO tolvo_outbox (dest, text, port, routed)"
        " SELECT d, $2, $3, $4::boolean FROM unnest($1::text[]) WITH ORDINALITY AS t(d, n)"
        " ORDER BY n RETURNING id",
        {bridge::ArrayLiteral(destinations), text, portKey, port == 0 ? "true" : "false"});
    if (!inserted) {
        (void)db->Exec("ROLLBACK");
        Give(std::move(db));
        return Error{"the outbox refused the rows: " + inserted.error()};
    }
    if (Result<bridge::Rows> committed = db->Exec("COMMIT"); !committed) {
        const bool lost = !db->connected();
        Give(std::move(db));
        return Error{lost ? "the connection broke at the commit, so the messages may be queued "
                            "or not: look for them before sending them again (" +
                                committed.error() + ")"
                          : "the commit failed, nothing was queued: " + committed.error()};
    }
    Give(std::move(db));
    // The rows take their ids in the order they were inserted, which is the order of the list.
    std::vector<long long> rowIds;
    for (int row = 0; row < inserted->count(); ++row)
        rowIds.push_back(inserted->Number(row, 0));
    std::sort(rowIds.begin(), rowIds.end());
    std::vector<std::string> ids;
    for (const long long rowId : rowIds)
        ids.push_back(OutboxIdText(rowId));
    return ids;
}

Result<OutboxQueue::RowState> OutboxQueue::StateOf(long long rowId) {
    const std::string sql =
        "SELECT state, dest, coalesce(claimed_port, port), machine,"
        " to_char(sent_at AT TIME ZONE 'UTC', 'YYYY-MM-DD\"T\"HH24:MI:SS\"Z\"'), reason, delivery,"
        " port FROM tolvo_outbox WHERE id = $1::bigint";
    const std::vector<bridge::Param> params = {std::to_string(rowId)};
    Result<Connection> taken = Take();
    if (!taken) return Error{taken.error()};
    Connection db = std::move(*taken);
    Result<bridge::Rows> rows = db->Exec(sql, params);
    if (!rows && !db->connected()) {
        // Only a read: asked again on a new connection.
        taken = Take();
        if (!taken) return Error{taken.error()};
        db = std::move(*taken);
        rows = db->Exec(sql, params);
    }
    Give(std::move(db));
    if (!rows) return Error{"the outbox cannot be read: " + rows.error()};
    RowState row;
    if (rows->count() == 0) return row;
    MessageState& state = row.state;
    state.placement = PlacementOfRow(rows->Text(0, 0));
    state.dest = rows->Text(0, 1);
    state.port = PortNumberOfKey(rows->Text(0, 2));
    state.machine = rows->Text(0, 3);
    state.time = rows->Text(0, 4);
    state.reason = rows->Text(0, 5);
    if (!rows->IsNull(0, 6)) state.delivery = rows->Text(0, 6);
    row.namedPort = PortNumberOfKey(rows->Text(0, 7));
    return row;
}

}  // namespace tolvo::http_api
