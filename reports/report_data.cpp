#include "reports/report_data.h"

#include <sqlite3.h>

#include <memory>

namespace tolvo::reports {

namespace {

struct CloseDatabase {
    void operator()(sqlite3* database) const { sqlite3_close(database); }
};
struct FinalizeStatement {
    void operator()(sqlite3_stmt* statement) const { sqlite3_finalize(statement); }
};
using Database = std::unique_ptr<sqlite3, CloseDatabase>;
using Statement = std::unique_ptr<sqlite3_stmt, FinalizeStatement>;

// Identifiers were checked when the definition was read; quoting keeps keywords usable.
std::string Quoted(const std::string& identifier) {
    return "\"" + identifier + "\"";
}

std::string SelectText(const ReportDefinition& definition) {
    std::string sql = "SELECT ";
    for (size_t i = 0; i < definition.columns.size(); ++i) {
        sql += (i ? ", " : "") + Quoted(definition.columns[i].field);
    }
    sql += " FROM " + Quoted(definition.table);
    for (size_t i = 0; i < definition.sort.size(); ++i) {
        sql += (i ? ", " : " ORDER BY ") + Quoted(definition.sort[i].field) +
               (definition.sort[i].descending ? " DESC" : "");
    }
    // Rows of equal sort keys keep the order in which they were written.
    sql += definition.sort.empty() ? " ORDER BY rowid" : ", rowid";
    return sql;
}

Result<Database> OpenReadOnly(const std::string& path) {
    sqlite3* raw = nullptr;
    int rc = sqlite3_open_v2(path.c_str(), &raw, SQLITE_OPEN_READONLY, nullptr);
    Database database(raw);
    if (rc != SQLITE_OK) {
        return Error{"cannot open the report database " + path + ": " +
                     (raw ? sqlite3_errmsg(raw) : sqlite3_errstr(rc))};
    }
    sqlite3_busy_timeout(raw, 5000);
    return database;
}

}  // namespace

Result<std::vector<ReportRow>> LoadReportRows(const ReportDefinition& definition,
                                              const std::string& databasePath) {
    if (definition.columns.empty() || !IsReportIdentifier(definition.table)) {
        return Error{"report definition: no table or no columns"};
    }
    Result<Database> database = OpenReadOnly(databasePath);
    if (!database) return Error{database.error()};
    sqlite3_stmt* raw = nullptr;
    std::string sql = SelectText(definition);
    if (sqlite3_prepare_v2(database->get(), sql.c_str(), -1, &raw, nullptr) != SQLITE_OK) {
        return Error{"report \"" + definition.title + "\" over " + databasePath + ": " +
                     sqlite3_errmsg(database->get())};
    }
    Statement statement(raw);
    std::vector<ReportRow> rows;
    int rc = SQLITE_ROW;
    while ((rc = sqlite3_step(raw)) == SQLITE_ROW) {
        ReportRow row;
        row.reserve(definition.columns.size());
        for (int i = 0; i < static_cast<int>(definition.columns.size()); ++i) {
            const unsigned char* text = sqlite3_column_text(raw, i);
            row.emplace_back(text ? reinterpret_cast<const char*>(text) : "");
        }
        rows.push_back(std::move(row));
    }
    if (rc != SQLITE_DONE) {
        return Error{"reading the report rows of " + definition.table + ": " +
                     sqlite3_errmsg(database->get())};
    }
    return rows;
}

}  // namespace tolvo::reports
