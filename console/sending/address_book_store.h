// The address book and the parameters' report table: the SQLite database TagDtls.db in the
// installation folder, created with its tables when missing. Every statement binds its values
// as parameters, so names and numbers with apostrophes, commas or any letters are stored and
// found as they are.
//
//   ADDRESS_MASTER (NAME, MOBILE_NO)   names upper case and trimmed, numbers trimmed, "+..."
//   TAG_MASTER (TAG_NAME, TAG_DESC, TAG_MSG, TAG_PORT, TAG_MNO)   scratch rows for the report
//
// ADDRESS_MASTER has no key: the dialog keeps hand-added names unique, an import may add a
// second number to a name. "Table order" below is the order rows were written (rowid).
#pragma once

#include <sqlite3.h>

#include <memory>
#include <string>
#include <vector>

#include "common/result.h"

namespace tolvo::console {

inline constexpr const char* kAddressBookFile = "TagDtls.db";

struct AddressEntry {
    std::string name;
    std::string number;
    bool operator==(const AddressEntry&) const = default;
};

struct TagRow {
    std::string name, description, message, port, numbers;
};

class AddressBookStore {
  public:
    // The database of the installation folder (its name matched in any case), made with its
    // tables when missing. The error text reads "Error :<code> <description>".
    static Result<AddressBookStore> Open(const std::string& installFolder);
    static std::string PathIn(const std::string& installFolder);

    AddressBookStore(AddressBookStore&&) = default;
    AddressBookStore& operator=(AddressBookStore&&) = default;

    Result<std::vector<AddressEntry>> EntriesByName() const;  // ORDER BY NAME, then table order
    Result<std::vector<AddressEntry>> Entries() const;        // table order
    Result<bool> HasName(const std::string& name) const;      // exact: names are stored upper case
    Result<bool> HasEntry(const AddressEntry& entry) const;
    Status Add(const AddressEntry& entry);
    // The first entry of the name (in table order) gets the number; false when there is none.
    Result<bool> ChangeFirstNumber(const std::string& name, const std::string& number);
    // Removes every entry of the name; returns how many went.
    Result<int> DeleteName(const std::string& name);

    // The numbers of the entries whose names are among `names`, in table order.
    Result<std::vector<std::string>> NumbersOf(const std::vector<std::string>& names) const;
    // The entries whose numbers are (or, with `among` false, are not) among `numbers`.
    Result<std::vector<AddressEntry>> EntriesWithNumbers(const std::vector<std::string>& numbers,
                                                         bool among) const;

    // TAG_MASTER emptied and filled with `rows` in one transaction.
    Status ReplaceTagRows(const std::vector<TagRow>& rows);

    // Many writes in one transaction (an import); Commit ends it, the destructor of an
    // uncommitted one keeps what was written too, as an import keeps the rows before a fault.
    class Batch {
      public:
        explicit Batch(AddressBookStore& store);
        ~Batch();
        Batch(const Batch&) = delete;
        Batch& operator=(const Batch&) = delete;
        Status Commit();

      private:
        AddressBookStore* store_;
        bool open_ = false;
    };

  private:
    struct CloseDatabase {
        void operator()(sqlite3* database) const { sqlite3_close(database); }
    };
    explicit AddressBookStore(sqlite3* database) : database_(database) {}
    Status Execute(const char* sql);
    Error Failure(const std::string& doing) const;

    std::unique_ptr<sqlite3, CloseDatabase> database_;
};

}  // namespace tolvo::console
