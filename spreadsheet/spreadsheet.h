// Workbooks for the address-book import: .xls (FreeXL), .xlsx (zip of XML parts) and .csv
// (RFC 4180, UTF-8 or Windows-1252). Every sheet's first row holds its column names, as the
// old desktop spreadsheet driver read them; the rows below are the data.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "common/result.h"

namespace tolvo {

struct SheetCell {
    enum class Kind { Empty, Number, Text };
    Kind kind = Kind::Empty;
    std::string text;  // a number as its shortest text: 919876543210, 12.5
};

struct Sheet {
    std::string name;
    std::vector<std::string> columns;
    std::vector<std::vector<SheetCell>> rows;  // rows may be shorter than `columns`
};

// Every sheet of the workbook, in workbook order. The kind is chosen by the file's extension
// in any case; a CSV file is one sheet named after the file without its extension.
Result<std::vector<Sheet>> ReadSpreadsheet(const std::string& path);

// The parts of ReadSpreadsheet, for tests and benches.
Result<std::vector<Sheet>> ReadXls(const std::string& path);
Result<std::vector<Sheet>> ReadXlsx(const std::string& path);
Result<Sheet> ParseCsv(std::string_view bytes, std::string sheetName);

}  // namespace tolvo
