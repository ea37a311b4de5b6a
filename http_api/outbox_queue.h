// tolvoHTTP's queue when HttpApi.xml says <Queue>database</Queue>: rows of the shared outbox in
// PostgreSQL, which the machines' bridges claim and send, instead of records in local folders.
#pragma once
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "common/result.h"
#include "http_api/message_store.h"
#include "pg_bridge/pg_connection.h"

namespace tolvo::http_api {

// A row's id as the API names it: "db-" and the row's id, db-1234.
std::string OutboxIdText(long long rowId);
// The row id of "db-<digits>"; none for anything else (a folder record's id among them).
std::optional<long long> ParseOutboxId(const std::string& text);

class OutboxQueue {
  public:
    // `conninfo` as PGBridge.xml names it.
    explicit OutboxQueue(std::string conninfo);

    // One row per destination, all in one transaction: to port `port` of any machine, or routed
    // by each machine's rules when `port` is 0. The ids in the order of `destinations`; an error
    // means no row was inserted, unless it says the commit's answer was lost.
    Result<std::vector<std::string>> Queue(int port, const std::vector<std::string>& destinations,
                                           const std::string& text);

    // The row's state (Unknown when there is no such row) and the port its producer named (0:
    // routed). An error: the database cannot be asked now.
    struct RowState {
        MessageState state;
        int namedPort = 0;
    };
    Result<RowState> StateOf(long long rowId);

  private:
    using Connection = std::unique_ptr<bridge::PgConnection>;
    Result<Connection> Take();
    void Give(Connection connection);

    std::string conninfo_;
    std::mutex mutex_;
    std::vector<Connection> idle_;
};

}  // namespace tolvo::http_api
