// Printing a report: the rows of a definition laid out on pages of a QPrinter or QPdfWriter.
// Every page shows the title and the time of printing at the top, the column captions above
// the rows, and "Page n of m" at the bottom; long texts wrap inside their column and a row never
// splits across pages (a row taller than a page is cut at the page's end).
// Needs a QGuiApplication (fonts); QT_QPA_PLATFORM=offscreen is enough.
#pragma once

#include <QByteArray>
#include <string>
#include <vector>

#include "common/result.h"
#include "reports/report_data.h"
#include "reports/report_definition.h"

class QPagedPaintDevice;

namespace tolvo::reports {

struct ReportContent {
    ReportDefinition definition;
    std::vector<ReportRow> rows;
    std::string printedAt;  // the general date-time text shown in every page header
};

// The definition's file and its rows from the database, stamped with the time now.
Result<ReportContent> LoadReport(const std::string& definitionPath,
                                 const std::string& databasePath);

// Paints `content` on `device`, which must not have begun painting yet; returns the page count.
Result<int> PaintReport(QPagedPaintDevice& device, const ReportContent& content);

// The report as PDF bytes.
Result<QByteArray> ReportPdf(const ReportContent& content);

// Writes the PDF of the report under a temporary name and renames it into place, so a reader
// never sees half a file; an existing file of that name is replaced.
Status WriteReportPdf(const ReportContent& content, const std::string& pdfPath);

// LoadReport, then WriteReportPdf: the headless report for tests, benches and tools.
Status RenderReportToPdf(const std::string& definitionPath, const std::string& databasePath,
                         const std::string& pdfPath);

}  // namespace tolvo::reports
