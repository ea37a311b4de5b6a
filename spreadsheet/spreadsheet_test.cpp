#include "spreadsheet/spreadsheet.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "common/testing/temp_folder.h"
#include "spreadsheet/testing/zip_writer.h"

namespace tolvo {
namespace {

using zip_writer::Zip;
using zip_writer::ZipEntry;

const char* const kWorkbook =
    R"(<?xml version="1.0"?><workbook xmlns:r="r"><sheets>)"
    R"(<sheet name="Friends" r:id="rId2"/><sheet name="Second" r:id="rId1"/></sheets></workbook>)";
const char* const kRelationships =
    R"(<?xml version="1.0"?><Relationships>)"
    R"(<Relationship Id="rId1" Target="worksheets/sheet2.xml"/>)"
    R"(<Relationship Id="rId2" Target="/xl/worksheets/sheet1.xml"/></Relationships>)";
const char* const kShared =
    R"(<?xml version="1.0"?><sst><si><t>Mobile</t></si><si><t>Name</t></si>)"
    R"(<si><r><t>O'Brien, </t></r><r><t>Ann</t></r></si></sst>)";
// Row 3 is left out of the file; B4 is a number, A4 an inline string, C2 a formula's text.
const char* const kSheet1 =
    R"(<?xml version="1.0"?><worksheet><sheetData>)"
    R"(<row r="1"><c r="A1" t="s"><v>0</v></c><c r="B1" t="s"><v>1</v></c></row>)"
    R"(<row r="2"><c r="A2"><v>919876543210</v></c><c r="B2" t="s"><v>2</v></c>)"
    R"(<c r="C2" t="str"><v>x</v></c></row>)"
    R"(<row r="4"><c r="A4" t="inlineStr"><is><t>+4477</t></is></c><c r="B4"><v>12.5</v></c>)"
    R"(</row></sheetData></worksheet>)";
const char* const kSheet2 =
    R"(<?xml version="1.0"?><worksheet><sheetData><row r="1"><c r="A1" t="inlineStr">)"
    R"(<is><t>Phone</t></is></c></row></sheetData></worksheet>)";

std::vector<ZipEntry> Workbook(bool deflate) {
    return {{"xl/workbook.xml", kWorkbook, deflate},
            {"xl/_rels/workbook.xml.rels", kRelationships, deflate},
            {"xl/sharedStrings.xml", kShared, deflate},
            {"xl/worksheets/sheet1.xml", kSheet1, deflate},
            {"xl/worksheets/sheet2.xml", kSheet2, false}};
}

TEST(Spreadsheet, CsvFollowsRfc4180AndReadsWindows1252) {
    std::string csv =
        "\xEF\xBB\xBF"
        "Mobile,Name\r\n"
        "919876543210,\"O'Brien, Ann\"\r\n"
        "\r\n"
        "+4477,\"say \"\"hi\"\"\nthere\"\n"
        "+33,Ren\xC3\xA9\n";
    Result<Sheet> sheet = ParseCsv(csv, "book");
    ASSERT_TRUE(sheet);
    EXPECT_EQ(sheet->columns, (std::vector<std::string>{"Mobile", "Name"}));
    ASSERT_EQ(sheet->rows.size(), 4u);
    EXPECT_EQ(sheet->rows[0][1].text, "O'Brien, Ann");
    EXPECT_TRUE(sheet->rows[1].empty());
    EXPECT_EQ(sheet->rows[2][1].text, "say \"hi\"\nthere");
    EXPECT_EQ(sheet->rows[3][1].text, "René");
    Result<Sheet> cp1252 = ParseCsv("N,M\n+1,Ren\xE9\n", "old");
    ASSERT_TRUE(cp1252);
    EXPECT_EQ(cp1252->rows[0][1].text, "René");
}

TEST(Spreadsheet, XlsxSheetsComeInWorkbookOrderWithEveryKindOfCell) {
    using K = SheetCell::Kind;
    for (bool deflate : {false, true}) {
        TempFolder folder;
        const std::string path = folder.Write("book.XLSX", Zip(Workbook(deflate)));
        Result<std::vector<Sheet>> sheets = ReadSpreadsheet(path);
        ASSERT_TRUE(sheets) << sheets.error();
        ASSERT_EQ(sheets->size(), 2u);
        const Sheet& friends = (*sheets)[0];
        EXPECT_EQ(friends.name, "Friends");
        EXPECT_EQ(friends.columns, (std::vector<std::string>{"Mobile", "Name"}));
        ASSERT_EQ(friends.rows.size(), 3u);  // rows 2, 3 (left out: empty) and 4
        EXPECT_EQ(friends.rows[0][0].kind, K::Number);
        EXPECT_EQ(friends.rows[0][0].text, "919876543210");
        EXPECT_EQ(friends.rows[0][1].text, "O'Brien, Ann");
        EXPECT_EQ(friends.rows[0][2].text, "x");
        EXPECT_TRUE(friends.rows[1].empty());
        EXPECT_EQ(friends.rows[2][0].kind, K::Text);
        EXPECT_EQ(friends.rows[2][0].text, "+4477");
        EXPECT_EQ(friends.rows[2][1].text, "12.5");
        EXPECT_EQ((*sheets)[1].name, "Second");
        EXPECT_EQ((*sheets)[1].columns, std::vector<std::string>{"Phone"});
    }
}

TEST(Spreadsheet, ADamagedWorkbookIsAnErrorNeverACrash) {
    const std::string good = Zip(Workbook(true));
    std::vector<ZipEntry> noSheetPart = Workbook(false);
    noSheetPart.pop_back();
    std::vector<ZipEntry> badXml = Workbook(false);
    badXml[0].data = "<workbook><sheets>";
    std::string lyingSize = good;
    // The last member's compressed size, in the directory at the end, claims far more bytes.
    lyingSize[lyingSize.rfind("PK\x01\x02", std::string::npos) + 23] = '\x7F';
    std::string otherMethod = Zip(Workbook(false));
    otherMethod[8] = 12;                                    // bzip2, in the local header ...
    otherMethod[otherMethod.find("PK\x01\x02") + 10] = 12;  // ... and in the directory

    const struct {
        const char* what;
        std::string bytes;
    } cases[] = {
        {"not a zip", "Mobile,Name\n+1,ann\n"},
        {"empty", ""},
        {"cut short", good.substr(0, good.size() / 2)},
        {"no workbook part", Zip({{"xl/other.xml", "<x/>"}})},
        {"a sheet without its part", Zip(noSheetPart)},
        {"a part that is not XML", Zip(badXml)},
        {"a member larger than the file", lyingSize},
        {"an unknown compression", otherMethod},
    };
    for (const auto& c : cases) {
        TempFolder folder;
        Result<std::vector<Sheet>> sheets = ReadXlsx(folder.Write("book.xlsx", c.bytes));
        EXPECT_FALSE(sheets) << c.what;
    }
}

TEST(Spreadsheet, TheKindComesFromTheExtensionInAnyCase) {
    TempFolder folder;
    Result<std::vector<Sheet>> csv = ReadSpreadsheet(folder.Write("Phone Book.CSV", "N\n+1\n"));
    ASSERT_TRUE(csv) << csv.error();
    ASSERT_EQ(csv->size(), 1u);
    EXPECT_EQ((*csv)[0].name, "Phone Book");
    EXPECT_EQ((*csv)[0].rows.size(), 1u);

    EXPECT_FALSE(ReadSpreadsheet(folder.Write("book.ods", "N\n+1\n")));
    EXPECT_FALSE(ReadSpreadsheet(folder / "missing.csv"));
    // An .xls that is no workbook at all is refused by the reader, not guessed at.
    EXPECT_FALSE(ReadSpreadsheet(folder.Write("book.xls", "N\n+1\n")));
}

}  // namespace
}  // namespace tolvo
