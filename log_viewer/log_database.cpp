#include "log_viewer/log_database.h"

#include <QDateTime>
#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>
#include <QUuid>

#include "common/text.h"

namespace tolvo::log_viewer {

namespace {

constexpr const char* kTimeFormat = "yyyy-MM-dd HH:mm:ss";

const char* const kCreateTables[] = {
    "CREATE TABLE IF NOT EXISTS INLOG (mno TEXT, msgdate TEXT, msg TEXT)",
    "CREATE TABLE IF NOT EXISTS OUTLOG (mno TEXT, msgdate TEXT, msg TEXT)",
    "CREATE TABLE IF NOT EXISTS ErrLOG (mno TEXT, msgdate TEXT, msg TEXT)",
    "CREATE TABLE IF NOT EXISTS SYSLOG (msgdate TEXT, msg TEXT)",
    "CREATE TABLE IF NOT EXISTS DLVLOG (mno TEXT, msgdate TEXT, msg TEXT)",
};

Error SqlError(const QString& what, const QSqlError& error) {
    return Error{(what + ": " + error.text()).toStdString()};
}

QString Trimmed(const std::string& text) {
    return QString::fromStdString(Trim(text));
}

}  // namespace

const char* LogTableName(LogType type) {
    switch (type) {
        case LogType::Incoming:
            return "INLOG";
        case LogType::Outgoing:
            return "OUTLOG";
        case LogType::Error:
            return "ErrLOG";
        case LogType::System:
            return "SYSLOG";
        case LogType::DeliveryReport:
            return "DLVLOG";
    }
    return "";
}

const char* ReportFileName(LogType type) {
    switch (type) {
        case LogType::Incoming:
            return "InLog.rpt";
        case LogType::Outgoing:
            return "OutLog.rpt";
        case LogType::Error:
            return "ErrLog.rpt";
        case LogType::System:
            return "SysLog.rpt";
        case LogType::DeliveryReport:
            return "DlvLog.rpt";
    }
    return "";
}

QStringList LogTableColumns(LogType type) {
    if (type == LogType::System) return {"msgdate", "msg"};
    return {"mno", "msgdate", "msg"};
}

namespace {

// The writers' own form "yyyy-MM-dd HH:mm:ss", read by hand: QDateTime::fromString costs more
// than the rest of a 100,000-row report together.
std::optional<QString> ParseGeneralDateTime(const QString& text) {
    static constexpr char kPattern[] = "dddd-dd-dd dd:dd:dd";
    if (text.size() != static_cast<int>(sizeof kPattern) - 1) return std::nullopt;
    for (int i = 0; i < text.size(); ++i) {
        const bool digit = text[i].isDigit() && text[i].unicode() < 128;
        if (kPattern[i] == 'd' ? !digit : text[i] != QLatin1Char(kPattern[i])) return std::nullopt;
    }
    const auto number = [&text](int from, int length) { return text.mid(from, length).toInt(); };
    const QDate date(number(0, 4), number(5, 2), number(8, 2));
    const QTime time(number(11, 2), number(14, 2), number(17, 2));
    if (!date.isValid() || !time.isValid()) return std::nullopt;
    return text;
}

}  // namespace

std::optional<QString> ParseLogTime(const QString& text) {
    if (std::optional<QString> general = ParseGeneralDateTime(text)) return general;
    for (const char* format : {"yyyy-MM-ddTHH:mm:ss", "yyyy-MM-dd"}) {
        const QDateTime time = QDateTime::fromString(text, QString::fromLatin1(format));
        if (time.isValid()) return time.toString(QString::fromLatin1(kTimeFormat));
    }
    return std::nullopt;
}

Result<LogDatabase> LogDatabase::Open(const std::string& path) {
    const QString name = "gLogTable-" + QUuid::createUuid().toString(QUuid::WithoutBraces);
    LogDatabase database(name);
    QSqlDatabase db = QSqlDatabase::addDatabase("QSQLITE", name);
    db.setDatabaseName(QString::fromStdString(path));
    if (!db.open()) return SqlError("cannot open " + QString::fromStdString(path), db.lastError());
    QSqlQuery query(db);
    for (const char* statement : kCreateTables) {
        if (!query.exec(QString::fromLatin1(statement)))
            return SqlError("cannot create the tables of " + QString::fromStdString(path),
                            query.lastError());
    }
    return database;
}

LogDatabase::LogDatabase(LogDatabase&& other) noexcept : name_(std::move(other.name_)) {
    other.name_.clear();
}

LogDatabase::~LogDatabase() {
    if (name_.isEmpty()) return;
    {
        QSqlDatabase db = QSqlDatabase::database(name_, false);
        if (db.isOpen()) db.close();
    }
    QSqlDatabase::removeDatabase(name_);
}

Result<int> LogDatabase::Fill(LogType type, const std::vector<LogRow>& rows) {
    QSqlDatabase db = QSqlDatabase::database(name_, false);
    const QString table = QString::fromLatin1(LogTableName(type));
    const bool system = type == LogType::System;
    // One transaction for the whole list: 100,000 rows in well under a second. A bad date ends
    // it committed, so the rows before it stay as they would row by row.
    db.transaction();
    QSqlQuery query(db);
    if (!query.exec("DELETE FROM " + table)) {
        db.rollback();
        return SqlError("cannot empty " + table, query.lastError());
    }
    query.prepare(system ? "INSERT INTO SYSLOG (msgdate, msg) VALUES (?, ?)"
                         : "INSERT INTO " + table + " (mno, msgdate, msg) VALUES (?, ?, ?)");
    int written = 0;
    for (const LogRow& row : rows) {
        // The system list's first column is its time; the others' is the number.
        const QString first = Trimmed(system ? row.time : row.number);
        if (first.isEmpty()) continue;
        const QString second = Trimmed(system ? row.message : row.time);
        const QString third = system ? QString() : Trimmed(row.message);
        QVariant date;  // null: no msgdate
        if (system || !second.isEmpty()) {
            const std::optional<QString> parsed = ParseLogTime(system ? first : second);
            if (!parsed) {
                db.commit();
                return Error{"the log time \"" + (system ? first : second).toStdString() +
                             "\" is no date and time"};
            }
            date = *parsed;
        }
        if (system) {
            query.addBindValue(date);
            query.addBindValue(second.isEmpty() ? QVariant() : QVariant(second));
        } else {
            query.addBindValue(first);
            query.addBindValue(date);
            query.addBindValue(third.isEmpty() ? QVariant() : QVariant(third));
        }
        if (!query.exec()) {
            db.commit();
            return SqlError("cannot add a row to " + table, query.lastError());
        }
        ++written;
    }
    if (!db.commit()) return SqlError("cannot write " + table, db.lastError());
    return written;
}

Result<std::vector<QStringList>> LogDatabase::Rows(LogType type, const QStringList& columns) const {
    const QStringList known = LogTableColumns(type);
    for (const QString& column : columns) {
        // Column names come from report files: only the table's own are ever put into SQL.
        if (!known.contains(column)) return Error{"no column " + column.toStdString()};
    }
    QSqlQuery query(QSqlDatabase::database(name_, false));
    query.setForwardOnly(true);
    if (!query.exec("SELECT " + columns.join(", ") + " FROM " + LogTableName(type) +
                    " ORDER BY rowid"))
        return SqlError("cannot read the report's rows", query.lastError());
    std::vector<QStringList> rows;
    while (query.next()) {
        QStringList row;
        for (int i = 0; i < columns.size(); ++i)
            row << query.value(i).toString();
        rows.push_back(std::move(row));
    }
    return rows;
}

}  // namespace tolvo::log_viewer
