// Prints the time to import 100,000 address-book rows from .csv and from .xlsx into a new
// TagDtls.db, and to write the address-book report of 10,000 rows as PDF.
// Targets: under 3 s for each import, under 5 s for the report.
//   address_book_bench [ROWS] [REPORT_ROWS] [PDF_COPY]   (PDF_COPY: keep the report there)

#include <QApplication>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "common/atomic_file.h"
#include "common/testing/temp_folder.h"
#include "console/sending/address_book_import.h"
#include "console/sending/address_book_store.h"
#include "reports/report_render.h"
#include "spreadsheet/spreadsheet.h"
#include "spreadsheet/testing/zip_writer.h"

namespace {

using Clock = std::chrono::steady_clock;
using tolvo::console::AddressBookStore;

double Seconds(Clock::time_point since) {
    return std::chrono::duration<double>(Clock::now() - since).count();
}

std::string Name(int i) {
    return "Contact O'Name, " + std::to_string(i);
}

std::string Csv(int rows) {
    std::string csv = "Mobile,Name\r\n";
    for (int i = 0; i < rows; ++i) {
        csv += "+44770" + std::to_string(1000000 + i) + ",\"" + Name(i) + "\"\r\n";
    }
    return csv;
}

std::string SheetXml(int rows) {
    std::string xml =
        "<?xml version=\"1.0\" encoding=\"UTF-8\"?><worksheet><sheetData>"
        "<row r=\"1\"><c r=\"A1\" t=\"inlineStr\"><is><t>Mobile</t></is></c>"
        "<c r=\"B1\" t=\"inlineStr\"><is><t>Name</t></is></c></row>";
    for (int i = 0; i < rows; ++i) {
        std::string r = std::to_string(i + 2);
        xml += "<row r=\"" + r + "\"><c r=\"A" + r + "\"><v>44770" + std::to_string(1000000 + i) +
               "</v></c><c r=\"B" + r + "\" t=\"inlineStr\"><is><t>Contact O&apos;Name, " +
               std::to_string(i) + "</t></is></c></row>";
    }
    return xml + "</sheetData></worksheet>";
}

std::string Xlsx(int rows) {
    return tolvo::zip_writer::Zip(
        {{"xl/workbook.xml",
          "<?xml version=\"1.0\"?><workbook xmlns:r=\"r\"><sheets><sheet name=\"Book\" "
          "sheetId=\"1\" r:id=\"rId1\"/></sheets></workbook>"},
         {"xl/_rels/workbook.xml.rels",
          "<?xml version=\"1.0\"?><Relationships><Relationship Id=\"rId1\" "
          "Target=\"worksheets/sheet1.xml\"/></Relationships>"},
         {"xl/worksheets/sheet1.xml", SheetXml(rows)}});
}

bool Write(const std::string& path, const std::string& bytes) {
    return tolvo::WriteFileAtomic(path, bytes, tolvo::Durability::Unflushed,
                                  tolvo::Existing::Replace)
        .ok();
}

// Reads the file and imports its first sheet into a new database; false on any failure.
bool TimeImport(const char* label, const std::string& folder, const std::string& file, int rows) {
    std::remove(AddressBookStore::PathIn(folder).c_str());
    Clock::time_point start = Clock::now();
    auto sheets = tolvo::ReadSpreadsheet(file);
    if (!sheets || sheets->empty()) {
        std::fprintf(stderr, "%s: %s\n", file.c_str(), sheets.error().c_str());
        return false;
    }
    double read = Seconds(start);
    auto store = AddressBookStore::Open(folder);
    if (!store) return false;
    tolvo::console::ImportSummary summary =
        tolvo::console::ImportSheet(*store, sheets->front(), 0, 1);
    double total = Seconds(start);
    std::printf("import %-5s %d rows: %.2f s (read %.2f s), %d added   target < 3 s\n", label, rows,
                total, read, summary.added);
    return summary.added == rows && !summary.Stopped();
}

}  // namespace

int main(int argc, char** argv) {
    setenv("QT_QPA_PLATFORM", "offscreen", 0);
    QApplication app(argc, argv);
    int rows = argc > 1 ? std::atoi(argv[1]) : 100000;
    int reportRows = argc > 2 ? std::atoi(argv[2]) : 10000;
    tolvo::TempFolder folder;
    if (!Write(folder / "book.csv", Csv(rows)) || !Write(folder / "book.xlsx", Xlsx(rows))) {
        return 1;
    }
    bool ok = TimeImport("csv", folder.path(), folder / "book.csv", rows) &&
              TimeImport("xlsx", folder.path(), folder / "book.xlsx", rows);

    std::remove(AddressBookStore::PathIn(folder.path()).c_str());
    if (!Write(folder / "few.csv", Csv(reportRows))) return 1;
    ok = ok && TimeImport("csv", folder.path(), folder / "few.csv", reportRows);
    Clock::time_point start = Clock::now();
    tolvo::Status pdf = tolvo::reports::RenderReportToPdf(
        std::string(TOLVO_SOURCE_DIR) + "/reports/AddressBook.rpt",
        AddressBookStore::PathIn(folder.path()), folder / "book.pdf");
    if (!pdf) {
        std::fprintf(stderr, "%s\n", pdf.error().c_str());
        return 1;
    }
    std::printf("report of %d rows to PDF: %.2f s   target < 5 s\n", reportRows, Seconds(start));
    if (argc > 3) {
        auto bytes = tolvo::ReadWholeFile(folder / "book.pdf");
        if (!bytes || !Write(argv[3], *bytes)) return 1;
    }
    return ok ? 0 : 1;
}
