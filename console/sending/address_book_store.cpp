#include "console/sending/address_book_store.h"

#include "common/paths.h"

namespace tolvo::console {

namespace {

struct FinalizeStatement {
    void operator()(sqlite3_stmt* statement) const { sqlite3_finalize(statement); }
};

// A prepared statement with its values bound in order.
class Query {
  public:
    Query(sqlite3* database, const std::string& sql, const std::vector<std::string>& values)
        : database_(database) {
        sqlite3_stmt* raw = nullptr;
        if (sqlite3_prepare_v2(database, sql.c_str(), -1, &raw, nullptr) != SQLITE_OK) return;
        statement_.reset(raw);
        for (size_t i = 0; i < values.size(); ++i) {
            sqlite3_bind_text(raw, static_cast<int>(i) + 1, values[i].data(),
                              static_cast<int>(values[i].size()), SQLITE_TRANSIENT);
        }
    }
    bool ok() const { return statement_ != nullptr; }
    // SQLITE_ROW, SQLITE_DONE or an error code.
    int Step() { return statement_ ? sqlite3_step(statement_.get()) : SQLITE_ERROR; }
    std::string Text(int column) const {
        const unsigned char* text = sqlite3_column_text(statement_.get(), column);
        return text ? reinterpret_cast<const char*>(text) : "";
    }

  private:
    sqlite3* database_;
    std::unique_ptr<sqlite3_stmt, FinalizeStatement> statement_;
};

std::string Placeholders(size_t count) {
    std::string text;
    for (size_t i = 0; i < count; ++i)
        text += i ? ",?" : "?";
    return text;
}

const char* const kCreateTables =
    "CREATE TABLE IF NOT EXISTS ADDRESS_MASTER (NAME TEXT, MOBILE_NO TEXT);"
    "CREATE INDEX IF NOT EXISTS ADDRESS_MASTER_NAME ON ADDRESS_MASTER (NAME, MOBILE_NO);"
    "CREATE TABLE IF NOT EXISTS TAG_MASTER (TAG_NAME TEXT, TAG_DESC TEXT, TAG_MSG TEXT,"
    " TAG_PORT TEXT, TAG_MNO TEXT);";

}  // namespace

std::string AddressBookStore::PathIn(const std::string& installFolder) {
    return ResolvePath(installFolder, kAddressBookFile);
}

Result<AddressBookStore> AddressBookStore::Open(const std::string& installFolder) {
    sqlite3* raw = nullptr;
    int rc = sqlite3_open_v2(PathIn(installFolder).c_str(), &raw,
                             SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE, nullptr);
    AddressBookStore store(raw);
    if (rc != SQLITE_OK) {
        return Error{"Error :" + std::to_string(rc) + " " +
                     (raw ? sqlite3_errmsg(raw) : sqlite3_errstr(rc))};
    }
    sqlite3_busy_timeout(raw, 5000);
    if (sqlite3_exec(raw, kCreateTables, nullptr, nullptr, nullptr) != SQLITE_OK) {
        return store.Failure("creating the tables");
    }
    return store;
}

Error AddressBookStore::Failure(const std::string& doing) const {
    return Error{"Error :" + std::to_string(sqlite3_extended_errcode(database_.get())) + " " +
                 sqlite3_errmsg(database_.get()) + " (" + doing + ")"};
}

Status AddressBookStore::Execute(const char* sql) {
    if (sqlite3_exec(database_.get(), sql, nullptr, nullptr, nullptr) != SQLITE_OK) {
        return Failure(sql);
    }
    return Ok();
}

namespace {

Result<std::vector<AddressEntry>> ReadEntries(Query& query) {
    std::vector<AddressEntry> entries;
    int rc = SQLITE_ROW;
    while ((rc = query.Step()) == SQLITE_ROW)
        entries.push_back({query.Text(0), query.Text(1)});
    if (rc != SQLITE_DONE) return Error{""};
    return entries;
}

}  // namespace

Result<std::vector<AddressEntry>> AddressBookStore::EntriesByName() const {
    Query query(database_.get(), "SELECT NAME, MOBILE_NO FROM ADDRESS_MASTER ORDER BY NAME, rowid",
                {});
    Result<std::vector<AddressEntry>> entries = ReadEntries(query);
    if (!entries) return Failure("reading the address book");
    return entries;
}

Result<std::vector<AddressEntry>> AddressBookStore::Entries() const {
    Query query(database_.get(), "SELECT NAME, MOBILE_NO FROM ADDRESS_MASTER ORDER BY rowid", {});
    Result<std::vector<AddressEntry>> entries = ReadEntries(query);
    if (!entries) return Failure("reading the address book");
    return entries;
}

Result<bool> AddressBookStore::HasName(const std::string& name) const {
    Query query(database_.get(), "SELECT 1 FROM ADDRESS_MASTER WHERE NAME = ? LIMIT 1", {name});
    int rc = query.Step();
    if (rc != SQLITE_ROW && rc != SQLITE_DONE) return Failure("looking up a name");
    return rc == SQLITE_ROW;
}

Result<bool> AddressBookStore::HasEntry(const AddressEntry& entry) const {
    Query query(database_.get(),
                "SELECT 1 FROM ADDRESS_MASTER WHERE NAME = ? AND MOBILE_NO = ? LIMIT 1",
                {entry.name, entry.number});
    int rc = query.Step();
    if (rc != SQLITE_ROW && rc != SQLITE_DONE) return Failure("looking up an entry");
    return rc == SQLITE_ROW;
}

Status AddressBookStore::Add(const AddressEntry& entry) {
    Query query(database_.get(), "INSERT INTO ADDRESS_MASTER (NAME, MOBILE_NO) VALUES (?, ?)",
                {entry.name, entry.number});
    if (query.Step() != SQLITE_DONE) return Failure("adding an entry");
    return Ok();
}

Result<bool> AddressBookStore::ChangeFirstNumber(const std::string& name,
                                                 const std::string& number) {
    Query query(database_.get(),
                "UPDATE ADDRESS_MASTER SET MOBILE_NO = ? WHERE rowid ="
                " (SELECT MIN(rowid) FROM ADDRESS_MASTER WHERE NAME = ?)",
                {number, name});
    if (query.Step() != SQLITE_DONE) return Failure("changing a number");
    return sqlite3_changes(database_.get()) > 0;
}

Result<int> AddressBookStore::DeleteName(const std::string& name) {
    Query query(database_.get(), "DELETE FROM ADDRESS_MASTER WHERE NAME = ?", {name});
    if (query.Step() != SQLITE_DONE) return Failure("deleting a name");
    return sqlite3_changes(database_.get());
}

Result<std::vector<std::string>> AddressBookStore::NumbersOf(
    const std::vector<std::string>& names) const {
    std::vector<std::string> numbers;
    if (names.empty()) return numbers;
    Query query(database_.get(),
                "SELECT MOBILE_NO FROM ADDRESS_MASTER WHERE NAME IN (" +
                    Placeholders(names.size()) + ") ORDER BY rowid",
                names);
    int rc = SQLITE_ROW;
    while ((rc = query.Step()) == SQLITE_ROW)
        numbers.push_back(query.Text(0));
    if (rc != SQLITE_DONE) return Failure("looking up numbers");
    return numbers;
}

Result<std::vector<AddressEntry>> AddressBookStore::EntriesWithNumbers(
    const std::vector<std::string>& numbers, bool among) const {
    if (numbers.empty()) {
        if (among) return std::vector<AddressEntry>{};
        return Entries();
    }
    Query query(database_.get(),
                std::string("SELECT NAME, MOBILE_NO FROM ADDRESS_MASTER WHERE MOBILE_NO ") +
                    (among ? "IN (" : "NOT IN (") + Placeholders(numbers.size()) +
                    ") ORDER BY rowid",
                numbers);
    Result<std::vector<AddressEntry>> entries = ReadEntries(query);
    if (!entries) return Failure("looking up names by number");
    return entries;
}

Status AddressBookStore::ReplaceTagRows(const std::vector<TagRow>& rows) {
    Batch batch(*this);
    if (Status emptied = Execute("DELETE FROM TAG_MASTER"); !emptied) return emptied;
    for (const TagRow& row : rows) {
        Query query(database_.get(), "INSERT INTO TAG_MASTER VALUES (?, ?, ?, ?, ?)",
                    {row.name, row.description, row.message, row.port, row.numbers});
        if (query.Step() != SQLITE_DONE) return Failure("adding a report row");
    }
    return batch.Commit();
}

AddressBookStore::Batch::Batch(AddressBookStore& store) : store_(&store) {
    open_ = store_->Execute("BEGIN IMMEDIATE").ok();
}

AddressBookStore::Batch::~Batch() {
    if (open_) (void)store_->Execute("COMMIT");
}

Status AddressBookStore::Batch::Commit() {
    if (!open_) return Ok();
    open_ = false;
    return store_->Execute("COMMIT");
}

}  // namespace tolvo::console
