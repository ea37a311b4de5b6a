#include "spreadsheet/spreadsheet.h"

#include <freexl.h>
#include <zlib.h>

#include <charconv>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <map>
#include <memory>

#include "common/atomic_file.h"
#include "common/text.h"
#include "common/xml_file.h"  // pugixml

namespace tolvo {

namespace {

// A zip member may not inflate beyond this: a small file must not fill the memory.
constexpr size_t kMaxPartSize = size_t{256} << 20;

std::string NumberText(double value) {
    if (std::isfinite(value) && std::fabs(value) < 1e15 && value == std::floor(value)) {
        return std::to_string(static_cast<long long>(value));
    }
    char buffer[32];
    auto [end, ec] = std::to_chars(buffer, buffer + sizeof buffer, value);
    return ec == std::errc() ? std::string(buffer, end) : std::string();
}

SheetCell Number(double value) {
    return {SheetCell::Kind::Number, NumberText(value)};
}

SheetCell Text(std::string text) {
    if (text.empty()) return {};
    return {SheetCell::Kind::Text, std::move(text)};
}

// The first row names the columns; an empty name keeps its place so the indexes still match.
Sheet SplitHeader(std::string name, std::vector<std::vector<SheetCell>> rows) {
    Sheet sheet;
    sheet.name = std::move(name);
    if (rows.empty()) return sheet;
    for (SheetCell& cell : rows.front())
        sheet.columns.push_back(Trim(cell.text));
    while (!sheet.columns.empty() && sheet.columns.back().empty())
        sheet.columns.pop_back();
    rows.erase(rows.begin());
    sheet.rows = std::move(rows);
    return sheet;
}

// ---- .xls -----------------------------------------------------------------------------

struct CloseXls {
    void operator()(const void* handle) const { freexl_close(handle); }
};

SheetCell XlsCell(const FreeXL_CellValue& value) {
    switch (value.type) {
        case FREEXL_CELL_INT:
            return Number(value.value.int_value);
        case FREEXL_CELL_DOUBLE:
            return Number(value.value.double_value);
        case FREEXL_CELL_TEXT:
        case FREEXL_CELL_SST_TEXT:
        case FREEXL_CELL_DATE:
        case FREEXL_CELL_DATETIME:
        case FREEXL_CELL_TIME:
            return Text(value.value.text_value ? ToUtf8(value.value.text_value) : "");
        default:
            return {};
    }
}

Result<Sheet> ReadXlsSheet(const void* handle, unsigned short index) {
    const char* name = nullptr;
    unsigned int rowCount = 0;
    unsigned short columnCount = 0;
    if (freexl_get_worksheet_name(handle, index, &name) != FREEXL_OK ||
        freexl_select_active_worksheet(handle, index) != FREEXL_OK ||
        freexl_worksheet_dimensions(handle, &rowCount, &columnCount) != FREEXL_OK) {
        return Error{"cannot read sheet " + std::to_string(index + 1)};
    }
    std::vector<std::vector<SheetCell>> rows(rowCount);
    for (unsigned int r = 0; r < rowCount; ++r) {
        rows[r].resize(columnCount);
        for (unsigned short c = 0; c < columnCount; ++c) {
            FreeXL_CellValue value;
            if (freexl_get_cell_value(handle, r, c, &value) == FREEXL_OK)
                rows[r][c] = XlsCell(value);
        }
    }
    return SplitHeader(name ? ToUtf8(name) : "", std::move(rows));
}

// ---- .xlsx ----------------------------------------------------------------------------

uint32_t Le(std::string_view bytes, size_t at, int width) {
    uint32_t value = 0;
    for (int i = width - 1; i >= 0; --i) {
        value = (value << 8) | static_cast<unsigned char>(bytes[at + static_cast<size_t>(i)]);
    }
    return value;
}

struct ZipMember {
    uint16_t method = 0;
    uint32_t compressedSize = 0;
    uint32_t size = 0;
    uint32_t localHeader = 0;
};

Result<std::map<std::string, ZipMember>> ZipDirectory(std::string_view zip) {
    constexpr size_t kEndSize = 22;
    if (zip.size() < kEndSize) return Error{"not a zip file"};
    size_t end = zip.size() - kEndSize;
    size_t stop = zip.size() > kEndSize + 0xFFFF ? zip.size() - kEndSize - 0xFFFF : 0;
    while (Le(zip, end, 4) != 0x06054b50) {
        if (end == stop) return Error{"not a zip file (no central directory)"};
        --end;
    }
    size_t count = Le(zip, end + 10, 2);
    size_t at = Le(zip, end + 16, 4);
    std::map<std::string, ZipMember> members;
    for (size_t i = 0; i < count; ++i) {
        if (at + 46 > zip.size() || Le(zip, at, 4) != 0x02014b50)
            return Error{"damaged zip directory"};
        size_t nameLength = Le(zip, at + 28, 2);
        size_t skip = nameLength + Le(zip, at + 30, 2) + Le(zip, at + 32, 2);
        if (at + 46 + nameLength > zip.size()) return Error{"damaged zip directory"};
        ZipMember member{static_cast<uint16_t>(Le(zip, at + 10, 2)), Le(zip, at + 20, 4),
                         Le(zip, at + 24, 4), Le(zip, at + 42, 4)};
        members[std::string(zip.substr(at + 46, nameLength))] = member;
        at += 46 + skip;
    }
    return members;
}

Result<std::string> Inflate(std::string_view data, size_t size) {
    if (size > kMaxPartSize) return Error{"a part of the workbook is too large"};
    std::string out(size, '\0');
    z_stream stream{};
    if (inflateInit2(&stream, -MAX_WBITS) != Z_OK) return Error{"cannot inflate"};
    stream.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(data.data()));
    stream.avail_in = static_cast<uInt>(data.size());
    stream.next_out = reinterpret_cast<Bytef*>(out.data());
    stream.avail_out = static_cast<uInt>(out.size());
    int rc = inflate(&stream, Z_FINISH);
    inflateEnd(&stream);
    if (rc != Z_STREAM_END || stream.total_out != size) return Error{"damaged compressed part"};
    return out;
}

// The text of one member of the zip, or empty text when it is not there.
Result<std::string> ZipPart(std::string_view zip, const std::map<std::string, ZipMember>& members,
                            const std::string& name) {
    auto found = members.find(name);
    if (found == members.end()) return std::string();
    const ZipMember& member = found->second;
    size_t at = member.localHeader;
    if (at + 30 > zip.size() || Le(zip, at, 4) != 0x04034b50)
        return Error{"damaged zip member " + name};
    size_t data = at + 30 + Le(zip, at + 26, 2) + Le(zip, at + 28, 2);
    if (data > zip.size() || member.compressedSize > zip.size() - data) {
        return Error{"damaged zip member " + name};
    }
    std::string_view bytes = zip.substr(data, member.compressedSize);
    if (member.method == 0) return std::string(bytes);
    if (member.method == 8) {
        Result<std::string> text = Inflate(bytes, member.size);
        if (!text) return Error{name + ": " + text.error()};
        return text;
    }
    return Error{name + ": unsupported compression"};
}

// Workbook parts are someone else's XML: they begin with a declaration, which the system's own
// files never do, so they are parsed here rather than by ParseXml.
struct XmlPart {
    std::unique_ptr<pugi::xml_document> document = std::make_unique<pugi::xml_document>();
    pugi::xml_node root() const { return document->document_element(); }
};

Result<XmlPart> ZipXml(std::string_view zip, const std::map<std::string, ZipMember>& members,
                       const std::string& name) {
    Result<std::string> text = ZipPart(zip, members, name);
    if (!text) return Error{text.error()};
    if (text->empty()) return Error{"the workbook has no " + name};
    XmlPart part;
    pugi::xml_parse_result parsed = part.document->load_buffer(text->data(), text->size());
    if (!parsed) return Error{name + ": " + parsed.description()};
    return part;
}

// All text runs of a shared string or inline string (<t>, or <r><t> for rich text).
std::string RunsText(pugi::xml_node item) {
    std::string text;
    for (pugi::xml_node node : item.children()) {
        std::string_view name = node.name();
        if (name == "t") text += node.text().get();
        if (name == "r") text += node.child("t").text().get();
    }
    return text;
}

std::vector<std::string> SharedStrings(std::string_view zip,
                                       const std::map<std::string, ZipMember>& members) {
    std::vector<std::string> strings;
    Result<XmlPart> document = ZipXml(zip, members, "xl/sharedStrings.xml");
    if (!document) return strings;
    for (pugi::xml_node item : document->root().children("si"))
        strings.push_back(RunsText(item));
    return strings;
}

// "BC12" -> column 54 (zero-based); -1 when the reference has no letters.
int ColumnOf(std::string_view reference) {
    int column = 0;
    size_t i = 0;
    for (; i < reference.size() && reference[i] >= 'A' && reference[i] <= 'Z'; ++i) {
        column = column * 26 + (reference[i] - 'A' + 1);
        if (column > 16384) return -1;
    }
    return i == 0 ? -1 : column - 1;
}

SheetCell XlsxCell(pugi::xml_node c, const std::vector<std::string>& shared) {
    std::string_view type = c.attribute("t").value();
    if (type == "inlineStr") return Text(RunsText(c.child("is")));
    std::string value = c.child("v").text().get();
    if (type == "s") {
        size_t index = std::strtoul(value.c_str(), nullptr, 10);
        return Text(index < shared.size() ? shared[index] : "");
    }
    if (type == "str" || type == "e" || type == "b") return Text(value);
    if (value.empty()) return {};
    char* end = nullptr;
    double number = std::strtod(value.c_str(), &end);
    if (end == value.c_str() || *end != '\0') return Text(value);
    return Number(number);
}

std::vector<std::vector<SheetCell>> XlsxRows(pugi::xml_node worksheet,
                                             const std::vector<std::string>& shared) {
    std::vector<std::vector<SheetCell>> rows;
    for (pugi::xml_node row : worksheet.child("sheetData").children("row")) {
        // Rows left out of the file are empty rows; keep their places.
        long number = std::strtol(row.attribute("r").value(), nullptr, 10);
        if (number > static_cast<long>(rows.size()) + 1 && number <= 1048576) {
            rows.resize(static_cast<size_t>(number) - 1);
        }
        std::vector<SheetCell> cells;
        for (pugi::xml_node c : row.children("c")) {
            int column = ColumnOf(c.attribute("r").value());
            size_t at = column < 0 ? cells.size() : static_cast<size_t>(column);
            if (at >= cells.size()) cells.resize(at + 1);
            cells[at] = XlsxCell(c, shared);
        }
        rows.push_back(std::move(cells));
    }
    return rows;
}

// xl/workbook.xml names the sheets; its relationships name each sheet's part.
std::map<std::string, std::string> SheetTargets(std::string_view zip,
                                                const std::map<std::string, ZipMember>& members) {
    std::map<std::string, std::string> targets;
    Result<XmlPart> rels = ZipXml(zip, members, "xl/_rels/workbook.xml.rels");
    if (!rels) return targets;
    for (pugi::xml_node rel : rels->root().children("Relationship")) {
        std::string target = rel.attribute("Target").value();
        if (!target.empty() && target[0] == '/') {
            target.erase(0, 1);
        } else {
            target = "xl/" + target;
        }
        targets[rel.attribute("Id").value()] = target;
    }
    return targets;
}

// ---- .csv -----------------------------------------------------------------------------

struct CsvReader {
    std::string_view text;
    size_t at = 0;

    // One record; false at the end of the text.
    bool Next(std::vector<SheetCell>& cells) {
        cells.clear();
        if (at >= text.size()) return false;
        std::string field;
        bool quoted = false;
        while (at < text.size()) {
            char c = text[at++];
            if (quoted) {
                if (c != '"') {
                    field += c;
                } else if (at < text.size() && text[at] == '"') {
                    field += '"';
                    ++at;
                } else {
                    quoted = false;
                }
            } else if (c == '"') {
                quoted = true;
            } else if (c == ',') {
                cells.push_back(Text(std::move(field)));
                field.clear();
            } else if (c == '\n' || c == '\r') {
                if (c == '\r' && at < text.size() && text[at] == '\n') ++at;
                break;
            } else {
                field += c;
            }
        }
        cells.push_back(Text(std::move(field)));
        if (cells.size() == 1 && cells[0].kind == SheetCell::Kind::Empty) cells.clear();
        return true;
    }
};

std::string StemOf(const std::string& path) {
    std::string name = NameOf(path);
    size_t dot = name.rfind('.');
    return dot == std::string::npos || dot == 0 ? name : name.substr(0, dot);
}

}  // namespace

Result<std::vector<Sheet>> ReadXls(const std::string& path) {
    const void* raw = nullptr;
    int rc = freexl_open(path.c_str(), &raw);
    std::unique_ptr<const void, CloseXls> handle(raw);
    if (rc != FREEXL_OK) {
        return Error{"cannot read " + path + " as an Excel workbook (FreeXL error " +
                     std::to_string(rc) + ")"};
    }
    unsigned int count = 0;
    if (freexl_get_info(raw, FREEXL_BIFF_SHEET_COUNT, &count) != FREEXL_OK) {
        return Error{"cannot count the sheets of " + path};
    }
    std::vector<Sheet> sheets;
    for (unsigned int i = 0; i < count && i < 0xFFFF; ++i) {
        Result<Sheet> sheet = ReadXlsSheet(raw, static_cast<unsigned short>(i));
        if (!sheet) return Error{path + ": " + sheet.error()};
        sheets.push_back(std::move(*sheet));
    }
    return sheets;
}

Result<std::vector<Sheet>> ReadXlsx(const std::string& path) {
    Result<std::string> zip = ReadRegularFile(path);
    if (!zip) return Error{zip.error()};
    Result<std::map<std::string, ZipMember>> members = ZipDirectory(*zip);
    if (!members) return Error{path + ": " + members.error()};
    Result<XmlPart> workbook = ZipXml(*zip, *members, "xl/workbook.xml");
    if (!workbook) return Error{path + ": " + workbook.error()};
    std::vector<std::string> shared = SharedStrings(*zip, *members);
    std::map<std::string, std::string> targets = SheetTargets(*zip, *members);
    std::vector<Sheet> sheets;
    for (pugi::xml_node node : workbook->root().child("sheets").children("sheet")) {
        auto target = targets.find(node.attribute("r:id").value());
        if (target == targets.end()) return Error{path + ": a sheet without its part"};
        Result<XmlPart> part = ZipXml(*zip, *members, target->second);
        if (!part) return Error{path + ": " + part.error()};
        sheets.push_back(
            SplitHeader(node.attribute("name").value(), XlsxRows(part->root(), shared)));
    }
    return sheets;
}

Result<Sheet> ParseCsv(std::string_view bytes, std::string sheetName) {
    if (bytes.substr(0, 3) == "\xEF\xBB\xBF") bytes.remove_prefix(3);
    std::string text = ToUtf8(bytes);
    CsvReader reader{text};
    std::vector<std::vector<SheetCell>> rows;
    std::vector<SheetCell> cells;
    while (reader.Next(cells))
        rows.push_back(cells);
    return SplitHeader(std::move(sheetName), std::move(rows));
}

Result<std::vector<Sheet>> ReadSpreadsheet(const std::string& path) {
    if (EndsWithIgnoreCase(path, ".xls")) return ReadXls(path);
    if (EndsWithIgnoreCase(path, ".xlsx")) return ReadXlsx(path);
    if (EndsWithIgnoreCase(path, ".csv")) {
        Result<std::string> bytes = ReadRegularFile(path);
        if (!bytes) return Error{bytes.error()};
        Result<Sheet> sheet = ParseCsv(*bytes, StemOf(path));
        if (!sheet) return Error{sheet.error()};
        return std::vector<Sheet>{std::move(*sheet)};
    }
    return Error{path + " is not a spreadsheet this import reads (.xls, .xlsx or .csv)"};
}

}  // namespace tolvo
