#include "console/sending/address_book_import.h"

#include "common/text.h"

namespace tolvo::console {

namespace {

bool AllDigits(std::string_view text) {
    if (text.empty()) return false;
    for (char c : text) {
        if (c < '0' || c > '9') return false;
    }
    return true;
}

const SheetCell& CellAt(const std::vector<SheetCell>& row, size_t column) {
    static const SheetCell empty;
    return column < row.size() ? row[column] : empty;
}

bool IsEmptyRow(const std::vector<SheetCell>& row) {
    for (const SheetCell& cell : row) {
        if (!Trim(cell.text).empty()) return false;
    }
    return true;
}

constexpr size_t kProgressStep = 500;

}  // namespace

std::optional<std::string> ImportedNumber(const SheetCell& cell) {
    std::string text = Trim(cell.text);
    if (!text.empty() && text[0] == '+') {
        if (cell.kind == SheetCell::Kind::Text && AllDigits(std::string_view(text).substr(1))) {
            return text;
        }
        return std::nullopt;
    }
    if (AllDigits(text)) return "+" + text;
    return std::nullopt;
}

ImportSummary ImportSheet(AddressBookStore& store, const Sheet& sheet, size_t numberColumn,
                          size_t nameColumn, const ImportProgress& progress) {
    ImportSummary summary;
    AddressBookStore::Batch batch(store);
    for (size_t r = 0; r < sheet.rows.size(); ++r) {
        if (progress && r % kProgressStep == 0) progress(r, sheet.rows.size());
        const std::vector<SheetCell>& row = sheet.rows[r];
        if (IsEmptyRow(row)) {
            ++summary.emptyRows;
            continue;
        }
        const SheetCell& numberCell = CellAt(row, numberColumn);
        std::string name = UpperCase(Trim(CellAt(row, nameColumn).text));
        if (Trim(numberCell.text).empty()) {
            ++summary.withoutNumber;
            continue;
        }
        std::optional<std::string> number = ImportedNumber(numberCell);
        if (!number) {
            summary.invalidRow = static_cast<int>(r) + 2;
            summary.invalidText = numberCell.text;
            break;
        }
        if (name.empty()) {
            ++summary.withoutName;
            continue;
        }
        AddressEntry entry{name, *number};
        Result<bool> known = store.HasEntry(entry);
        Status added = known && !*known ? store.Add(entry) : Ok();
        if (!known || !added) {
            summary.storeError = known ? added.error() : known.error();
            break;
        }
        ++(*known ? summary.alreadyKnown : summary.added);
    }
    if (Status committed = batch.Commit(); !committed && summary.storeError.empty()) {
        summary.storeError = committed.error();
    }
    if (progress) progress(sheet.rows.size(), sheet.rows.size());
    return summary;
}

}  // namespace tolvo::console
