#include "pg_bridge/pg_connection.h"

#include <cstdlib>

#include "common/text.h"

namespace tolvo::bridge {
namespace {

std::string OneLine(const char* message) {
    std::string text = message ? message : "";
    for (char& c : text)
        if (c == '\n' || c == '\r') c = ' ';
    return Trim(text);
}

}  // namespace

std::string Rows::Text(int row, int column) const {
    return IsNull(row, column) ? std::string() : PQgetvalue(result_.get(), row, column);
}

long long Rows::Number(int row, int column) const {
    return std::strtoll(PQgetvalue(result_.get(), row, column), nullptr, 10);
}

long long Rows::Affected() const {
    const char* tuples = result_ ? PQcmdTuples(result_.get()) : "";
    return *tuples ? std::strtoll(tuples, nullptr, 10) : 0;
}

Result<PgConnection> PgConnection::Connect(const std::string& conninfo,
                                           const std::string& applicationName) {
    // The connection string comes after the defaults, so what it names wins; the application
    // name comes last, since the release command looks sessions up by it.
    const char* keys[] = {
        "connect_timeout",  "keepalives", "keepalives_idle",  "keepalives_interval",
        "keepalives_count", "dbname",     "application_name", nullptr};
    const char* values[] = {"10",   "1", "30", "10", "3", conninfo.c_str(), applicationName.c_str(),
                            nullptr};
    PgConnection connection;
    connection.conn_.reset(PQconnectdbParams(keys, values, 1));
    if (!connection.conn_) return Error{"out of memory"};
    if (PQstatus(connection.conn_.get()) != CONNECTION_OK)
        return Error{OneLine(PQerrorMessage(connection.conn_.get()))};
    // The server's notices ("already exists, skipping") are no news to anyone.
    PQsetNoticeProcessor(
        connection.conn_.get(), [](void*, const char*) {}, nullptr);
    return connection;
}

bool PgConnection::connected() const {
    return conn_ && PQstatus(conn_.get()) == CONNECTION_OK;
}

Result<Rows> PgConnection::Exec(const std::string& sql, const std::vector<Param>& params) {
    if (!conn_) return Error{"not connected"};
    std::vector<const char*> values;
    values.reserve(params.size());
    for (const Param& p : params)
        values.push_back(p ? p->c_str() : nullptr);
    ++roundTrips_;
    PGresult* result = PQexecParams(conn_.get(), sql.c_str(), static_cast<int>(values.size()),
                                    nullptr, values.data(), nullptr, nullptr, 0);
    if (!result) return Error{OneLine(PQerrorMessage(conn_.get()))};
    Rows rows(result);
    const ExecStatusType status = PQresultStatus(result);
    if (status != PGRES_COMMAND_OK && status != PGRES_TUPLES_OK) {
        const char* message = PQresultErrorMessage(result);
        return Error{OneLine(*message ? message : PQerrorMessage(conn_.get()))};
    }
    return rows;
}

int PgConnection::Socket() const {
    return conn_ ? PQsocket(conn_.get()) : -1;
}

Result<int> PgConnection::TakeNotifications() {
    if (!conn_) return Error{"not connected"};
    if (!PQconsumeInput(conn_.get())) return Error{OneLine(PQerrorMessage(conn_.get()))};
    int count = 0;
    while (PGnotify* notify = PQnotifies(conn_.get())) {
        PQfreemem(notify);
        ++count;
    }
    if (PQstatus(conn_.get()) != CONNECTION_OK) return Error{OneLine(PQerrorMessage(conn_.get()))};
    return count;
}

std::string ArrayLiteral(const std::vector<std::string>& elements) {
    std::string literal = "{";
    for (size_t i = 0; i < elements.size(); ++i) {
        if (i) literal += ',';
        literal += '"';
        for (char c : elements[i]) {
            if (c == '"' || c == '\\') literal += '\\';
            literal += c;
        }
        literal += '"';
    }
    return literal + "}";
}

}  // namespace tolvo::bridge
