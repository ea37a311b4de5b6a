// The log reports: a definition file (*.rpt, XML: title, source table, columns) painted over
// the rows of its table into pages, for the preview window, a printer or a PDF file.
// Kept apart from the window so that the shared report module can take its place.
#pragma once

#include <QString>
#include <QStringList>
#include <vector>

#include "common/result.h"
#include "log_viewer/log_records.h"

class QPagedPaintDevice;
class QWidget;

namespace tolvo::log_viewer {

struct ReportColumn {
    QString field;    // a column of the table
    QString caption;  // its heading
    int width = 1;    // share of the page width
};

struct ReportDefinition {
    QString title;
    QString table;
    std::vector<ReportColumn> columns;
};

// InLog.rpt, OutLog.rpt, ErrLog.rpt, SysLog.rpt.
const char* ReportFileName(LogType type);

// Reads <Report><Title/><Table/><Column Field="" Width="">caption</Column>...</Report>. The
// table must be the one of `type` and every field one of its columns.
Result<ReportDefinition> ReadReportDefinition(const std::string& path, LogType type);

// Paints the title, the column headings on every page, the rows and "Page n of m".
void PaintReport(QPagedPaintDevice& device, const ReportDefinition& definition,
                 const std::vector<QStringList>& rows);

Status RenderReportToPdf(const ReportDefinition& definition, const std::vector<QStringList>& rows,
                         const QString& pdfPath);

// The preview window (print, page set-up, zoom), modal.
void ShowReportPreview(QWidget* parent, const ReportDefinition& definition,
                       const std::vector<QStringList>& rows);

}  // namespace tolvo::log_viewer
