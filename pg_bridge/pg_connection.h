// One libpq connection: every statement goes with its values bound apart from its text
// (PQexecParams), so nothing a producer or a record holds ever changes what a statement does.
#pragma once

#include <libpq-fe.h>

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "common/result.h"

namespace tolvo::bridge {

// The rows of one statement, as texts (NULL as nullopt).
class Rows {
  public:
    Rows() = default;
    explicit Rows(PGresult* result) : result_(result, &PQclear) {}

    int count() const { return result_ ? PQntuples(result_.get()) : 0; }
    bool IsNull(int row, int column) const { return PQgetisnull(result_.get(), row, column); }
    std::string Text(int row, int column) const;
    long long Number(int row, int column) const;
    // Rows changed by an UPDATE, INSERT or DELETE.
    long long Affected() const;

  private:
    std::shared_ptr<PGresult> result_;
};

using Param = std::optional<std::string>;

class PgConnection {
  public:
    PgConnection() = default;
    // Connects with `conninfo` (a connection string, a URI or "service=name"), a time-out of 10
    // s unless it names its own, TCP keep-alives, and `applicationName`.
    static Result<PgConnection> Connect(const std::string& conninfo,
                                        const std::string& applicationName);

    bool connected() const;
    // One statement with bound parameters (texts; nullopt is NULL).
    Result<Rows> Exec(const std::string& sql, const std::vector<Param>& params = {});
    // The socket to wait on for notifications; -1 when there is none.
    int Socket() const;
    // Reads what arrived and takes the notifications out: how many there were. An error means
    // the connection is gone.
    Result<int> TakeNotifications();
    long roundTrips() const { return roundTrips_; }

  private:
    std::unique_ptr<PGconn, void (*)(PGconn*)> conn_{nullptr, &PQfinish};
    long roundTrips_ = 0;
};

// A text array literal ({"a","b"}) for one bound parameter, each element quoted.
std::string ArrayLiteral(const std::vector<std::string>& elements);

}  // namespace tolvo::bridge
