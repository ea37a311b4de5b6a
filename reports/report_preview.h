// The print-preview window of every report: the pages as they will print, with the preview's
// own print button and an "Export PDF" action. The caller shows it (exec, or a console
// DialogRunner), maximised as the preview window always is.
#pragma once

#include <QPrintPreviewDialog>
#include <QString>
#include <functional>
#include <memory>

#include "common/result.h"
#include "reports/report_render.h"

namespace tolvo::reports {

// Asks where to save the PDF; an empty answer cancels. Tests pass their own.
using PdfPathChooser = std::function<QString(QWidget* parent, const QString& suggestedName)>;

class ReportPreview : public QPrintPreviewDialog {
    Q_OBJECT
  public:
    ReportPreview(ReportContent content, QWidget* parent, PdfPathChooser chooser = {});

    const ReportContent& content() const { return content_; }
    // Asks for a file name and writes the PDF there (the toolbar action shows a failure).
    Status ExportPdf();
    // The text of the last failure of painting or export (empty when none).
    const QString& lastError() const { return lastError_; }

  private:
    void Paint(QPrinter* printer);

    ReportContent content_;
    PdfPathChooser chooser_;
    QString lastError_;
};

// The preview of a report file over a database, or the reason it cannot be made.
Result<std::unique_ptr<ReportPreview>> CreateReportPreview(const std::string& definitionPath,
                                                           const std::string& databasePath,
                                                           QWidget* parent,
                                                           PdfPathChooser chooser = {});

}  // namespace tolvo::reports
