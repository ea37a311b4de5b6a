// Test-only: SQLite tables filled by tests, and the text of a PDF through pdftotext.
#pragma once

#include <sqlite3.h>

#include <array>
#include <cstdio>
#include <memory>
#include <string>
#include <vector>

namespace tolvo::reports {

// Creates `table` with text columns and inserts `rows` through bound parameters.
inline bool FillTable(const std::string& databasePath, const std::string& table,
                      const std::vector<std::string>& columns,
                      const std::vector<std::vector<std::string>>& rows) {
    sqlite3* raw = nullptr;
    if (sqlite3_open(databasePath.c_str(), &raw) != SQLITE_OK) return false;
    std::unique_ptr<sqlite3, int (*)(sqlite3*)> database(raw, sqlite3_close);
    std::string create = "CREATE TABLE IF NOT EXISTS " + table + " (";
    std::string insert = "INSERT INTO " + table + " VALUES (";
    for (size_t i = 0; i < columns.size(); ++i) {
        create += (i ? ", " : "") + columns[i] + " TEXT";
        insert += i ? ", ?" : "?";
    }
    if (sqlite3_exec(raw, (create + ")").c_str(), nullptr, nullptr, nullptr) != SQLITE_OK) {
        return false;
    }
    sqlite3_exec(raw, "BEGIN", nullptr, nullptr, nullptr);
    sqlite3_stmt* statement = nullptr;
    if (sqlite3_prepare_v2(raw, (insert + ")").c_str(), -1, &statement, nullptr) != SQLITE_OK) {
        return false;
    }
    bool ok = true;
    for (const auto& row : rows) {
        for (size_t i = 0; i < row.size(); ++i) {
            sqlite3_bind_text(statement, static_cast<int>(i) + 1, row[i].c_str(), -1,
                              SQLITE_TRANSIENT);
        }
        ok = ok && sqlite3_step(statement) == SQLITE_DONE;
        sqlite3_reset(statement);
    }
    sqlite3_finalize(statement);
    sqlite3_exec(raw, "COMMIT", nullptr, nullptr, nullptr);
    return ok;
}

// The text of a PDF, pages separated by form feeds (poppler-utils' pdftotext).
inline std::string PdfText(const std::string& pdfPath) {
    std::string command = "pdftotext -layout '" + pdfPath + "' - 2>/dev/null";
    std::unique_ptr<FILE, int (*)(FILE*)> pipe(popen(command.c_str(), "r"), pclose);
    std::string text;
    if (!pipe) return text;
    std::array<char, 4096> buffer{};
    size_t n = 0;
    while ((n = fread(buffer.data(), 1, buffer.size(), pipe.get())) > 0)
        text.append(buffer.data(), n);
    return text;
}

}  // namespace tolvo::reports
