// The address-book import: the chosen number and name columns of one sheet added to
// ADDRESS_MASTER, rows already in the book skipped. Widget-free, so tests and benches run it.
#pragma once

#include <functional>
#include <optional>
#include <string>

#include "console/sending/address_book_store.h"
#include "spreadsheet/spreadsheet.h"

namespace tolvo::console {

struct ImportSummary {
    int added = 0;
    int alreadyKnown = 0;  // that name with that number was in the book
    int withoutNumber = 0;
    int withoutName = 0;
    int emptyRows = 0;
    // Set when a number cell holds something that is not a number: the import stopped at that
    // row (1-based, counting the sheet's first row of column names) and kept what it added.
    std::optional<int> invalidRow;
    std::string invalidText;
    std::string storeError;  // set when the database failed; the import stopped there

    bool Stopped() const { return invalidRow.has_value() || !storeError.empty(); }
};

// "+" followed by digits: a numeric cell or digits in a text cell get the "+" in front; a text
// that begins with "+" keeps it. Empty when the cell is not a mobile number.
std::optional<std::string> ImportedNumber(const SheetCell& cell);

// Called every few hundred rows with the rows done and the rows of the sheet.
using ImportProgress = std::function<void(size_t done, size_t total)>;

ImportSummary ImportSheet(AddressBookStore& store, const Sheet& sheet, size_t numberColumn,
                          size_t nameColumn, const ImportProgress& progress = {});

}  // namespace tolvo::console
