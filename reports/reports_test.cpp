#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>

#include "common/atomic_file.h"
#include "common/testing/temp_folder.h"
#include "reports/report_data.h"
#include "reports/report_definition.h"
#include "reports/report_preview.h"
#include "reports/report_render.h"
#include "reports/testing/report_test_support.h"

namespace tolvo::reports {
namespace {

int Occurrences(const std::string& text, const std::string& part) {
    int count = 0;
    for (size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1)) {
        ++count;
    }
    return count;
}

const char* const kBook =
    "<Report><Title>Address Book</Title><Table>ADDRESS_MASTER</Table>"
    "<Columns><Column Field=\"NAME\" Caption=\"Name\" Width=\"3\"/>"
    "<Column Field=\"MOBILE_NO\" Caption=\"Mobile No\"/></Columns>"
    "<Sort><Key Field=\"NAME\" Order=\"Descending\"/></Sort></Report>";

TEST(ReportDefinition, ReadsTitleTableColumnsAndSort) {
    Result<ReportDefinition> definition = ParseReportDefinition(kBook);
    ASSERT_TRUE(definition) << definition.error();
    EXPECT_EQ(definition->title, "Address Book");
    EXPECT_EQ(definition->table, "ADDRESS_MASTER");
    ASSERT_EQ(definition->columns.size(), 2u);
    EXPECT_EQ(definition->columns[0].width, 3);
    EXPECT_EQ(definition->columns[1].caption, "Mobile No");
    EXPECT_EQ(definition->columns[1].width, 1);
    ASSERT_EQ(definition->sort.size(), 1u);
    EXPECT_TRUE(definition->sort[0].descending);
    EXPECT_EQ(definition->orientation, Orientation::Portrait);
}

TEST(ReportDefinition, RefusesWhatWouldChangeTheQueryOrCannotPrint) {
    struct Case {
        const char* xml;
        const char* saying;
    };
    const Case cases[] = {
        {"<Other/>", "not \"Report\""},
        {"<Report><Table>A; DROP TABLE B</Table><Columns><Column Field=\"X\"/></Columns></Report>",
         "Table"},
        {"<Report><Table>T</Table><Columns><Column Field=\"X FROM Y--\"/></Columns></Report>",
         "Column"},
        {"<Report><Table>T</Table><Columns/></Report>", "no Column"},
        {"<Report><Table>T</Table><Columns><Column Field=\"X\" Width=\"0\"/></Columns></Report>",
         "Width"},
        {"<Report><Table>T</Table><Columns><Column Field=\"X\"/></Columns>"
         "<Sort><Key Field=\"X\" Order=\"Up\"/></Sort></Report>",
         "Order"},
        {"<Report><Table>T</Table><Orientation>Sideways</Orientation>"
         "<Columns><Column Field=\"X\"/></Columns></Report>",
         "Orientation"},
        {"<Report><Table>T</Table>", "report definition"},
    };
    for (const Case& c : cases) {
        Result<ReportDefinition> definition = ParseReportDefinition(c.xml);
        ASSERT_FALSE(definition) << c.xml;
        EXPECT_NE(definition.error().find(c.saying), std::string::npos)
            << c.xml << " gave " << definition.error();
    }
}

TEST(ReportData, ReadsTheColumnsInSortOrderAndKeepsQuotesAndLetters) {
    TempFolder folder;
    ASSERT_TRUE(FillTable(folder / "book.db", "ADDRESS_MASTER", {"NAME", "MOBILE_NO"},
                          {{"O'BRIEN, ANN", "+1"}, {"ЖАННА", "+2"}, {"BOB", "+3"}}));
    Result<ReportDefinition> definition = ParseReportDefinition(kBook);
    ASSERT_TRUE(definition);
    Result<std::vector<ReportRow>> rows = LoadReportRows(*definition, folder / "book.db");
    ASSERT_TRUE(rows) << rows.error();
    std::vector<ReportRow> expected = {{"ЖАННА", "+2"}, {"O'BRIEN, ANN", "+1"}, {"BOB", "+3"}};
    EXPECT_EQ(*rows, expected);
}

TEST(ReportData, AMissingDatabaseOrTableIsAnErrorAndNothingIsCreated) {
    TempFolder folder;
    Result<ReportDefinition> definition = ParseReportDefinition(kBook);
    ASSERT_TRUE(definition);
    Result<std::vector<ReportRow>> missing = LoadReportRows(*definition, folder / "none.db");
    EXPECT_FALSE(missing);
    EXPECT_FALSE(PathExists(folder / "none.db"));
    ASSERT_TRUE(FillTable(folder / "other.db", "OTHER", {"A"}, {{"x"}}));
    Result<std::vector<ReportRow>> noTable = LoadReportRows(*definition, folder / "other.db");
    ASSERT_FALSE(noTable);
    EXPECT_NE(noTable.error().find("ADDRESS_MASTER"), std::string::npos) << noTable.error();
}

TEST(ReportRender, WritesEveryRowWithHeaderAndPageNumbers) {
    TempFolder folder;
    std::vector<std::vector<std::string>> rows;
    for (int i = 0; i < 120; ++i) {
        rows.push_back({"NAME " + std::to_string(1000 + i), "+91" + std::to_string(i)});
    }
    rows.push_back({"D'SOUZA, ЖАННА", "+4477"});
    ASSERT_TRUE(FillTable(folder / "book.db", "ADDRESS_MASTER", {"NAME", "MOBILE_NO"}, rows));
    std::string shipped = std::string(TOLVO_SOURCE_DIR) + "/reports/AddressBook.rpt";
    Status written = RenderReportToPdf(shipped, folder / "book.db", folder / "book.pdf");
    ASSERT_TRUE(written) << written.error();
    std::string text = PdfText(folder / "book.pdf");
    ASSERT_FALSE(text.empty()) << "pdftotext gave nothing";
    int pages = static_cast<int>(std::count(text.begin(), text.end(), '\f'));
    ASSERT_GE(pages, 2);
    EXPECT_NE(text.find("Page 1 of " + std::to_string(pages)), std::string::npos) << text;
    EXPECT_NE(text.find("Page " + std::to_string(pages) + " of " + std::to_string(pages)),
              std::string::npos);
    EXPECT_EQ(Occurrences(text, "Address Book"), pages) << "the title heads every page";
    for (const char* expected :
         {"Mobile No", "NAME 1000", "NAME 1119", "+91119", "D'SOUZA, ЖАННА", "+4477"}) {
        EXPECT_NE(text.find(expected), std::string::npos) << expected;
    }
    EXPECT_LT(text.find("D'SOUZA"), text.find("NAME 1000")) << "sorted by name";
}

TEST(ReportRender, AFailedReportLeavesNoPdf) {
    TempFolder folder;
    std::string shipped = std::string(TOLVO_SOURCE_DIR) + "/reports/SwitchDetails.rpt";
    Status written = RenderReportToPdf(shipped, folder / "none.db", folder / "out.pdf");
    EXPECT_FALSE(written);
    EXPECT_FALSE(PathExists(folder / "out.pdf"));
    Status badDefinition =
        RenderReportToPdf(folder / "missing.rpt", folder / "none.db", folder / "out.pdf");
    EXPECT_FALSE(badDefinition);
    EXPECT_NE(badDefinition.error().find("missing.rpt"), std::string::npos);
}

TEST(ReportPreview, ExportsThePdfToTheChosenPath) {
    TempFolder folder;
    ASSERT_TRUE(FillTable(folder / "tags.db", "TAG_MASTER",
                          {"TAG_NAME", "TAG_DESC", "TAG_MSG", "TAG_PORT", "TAG_MNO"},
                          {{"PROMO", "line one|\nline two", "Hello", "COM3", "+1,+2"}}));
    std::string shipped = std::string(TOLVO_SOURCE_DIR) + "/reports/SwitchDetails.rpt";
    std::string pdf = folder / "export.pdf";
    auto preview = CreateReportPreview(shipped, folder / "tags.db", nullptr,
                                       [&](QWidget*, const QString& suggested) {
                                           EXPECT_EQ(suggested, "Parameter Details.pdf");
                                           return QString::fromStdString(pdf);
                                       });
    ASSERT_TRUE(preview) << preview.error();
    EXPECT_EQ((*preview)->windowTitle(), "Parameter Details");
    Status exported = (*preview)->ExportPdf();
    ASSERT_TRUE(exported) << exported.error();
    std::string text = PdfText(pdf);
    for (const char* expected :
         {"Parameter Details", "PROMO", "line one|", "line two", "COM3", "+1,+2", "Page 1 of 1"}) {
        EXPECT_NE(text.find(expected), std::string::npos) << expected << " in " << text;
    }
}

}  // namespace
}  // namespace tolvo::reports
