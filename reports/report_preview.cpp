#include "reports/report_preview.h"

#include <QAction>
#include <QFileDialog>
#include <QMessageBox>
#include <QPrinter>
#include <QToolBar>

namespace tolvo::reports {

namespace {

QString DefaultChooser(QWidget* parent, const QString& suggestedName) {
    return QFileDialog::getSaveFileName(parent, "Export PDF", suggestedName, "PDF files (*.pdf)");
}

QString SuggestedName(const ReportDefinition& definition) {
    QString name = QString::fromStdString(definition.title).simplified();
    name.replace('/', '-');
    return (name.isEmpty() ? QString("Report") : name) + ".pdf";
}

}  // namespace

ReportPreview::ReportPreview(ReportContent content, QWidget* parent, PdfPathChooser chooser)
    : QPrintPreviewDialog(parent),
      content_(std::move(content)),
      chooser_(chooser ? std::move(chooser) : PdfPathChooser(DefaultChooser)) {
    setObjectName("ReportPreview");
    setWindowTitle(QString::fromStdString(content_.definition.title));
    setWindowState(windowState() | Qt::WindowMaximized);
    printer()->setPageOrientation(content_.definition.orientation == Orientation::Landscape
                                      ? QPageLayout::Landscape
                                      : QPageLayout::Portrait);
    connect(this, &QPrintPreviewDialog::paintRequested, this, &ReportPreview::Paint);
    auto* exportPdf = new QAction("Export PDF", this);
    exportPdf->setObjectName("actExportPdf");
    connect(exportPdf, &QAction::triggered, this, [this] {
        if (Status written = ExportPdf(); !written) {
            QMessageBox::warning(this, "tolvoSMS", QString::fromStdString(written.error()));
        }
    });
    if (auto* toolBar = findChild<QToolBar*>()) toolBar->addAction(exportPdf);
    addAction(exportPdf);
}

void ReportPreview::Paint(QPrinter* printer) {
    Result<int> pages = PaintReport(*printer, content_);
    lastError_ = pages ? QString() : QString::fromStdString(pages.error());
}

Status ReportPreview::ExportPdf() {
    QString path = chooser_(this, SuggestedName(content_.definition));
    if (path.isEmpty()) return Ok();
    Status written = WriteReportPdf(content_, path.toStdString());
    if (!written) lastError_ = QString::fromStdString(written.error());
    return written;
}

Result<std::unique_ptr<ReportPreview>> CreateReportPreview(const std::string& definitionPath,
                                                           const std::string& databasePath,
                                                           QWidget* parent,
                                                           PdfPathChooser chooser) {
    Result<ReportContent> content = LoadReport(definitionPath, databasePath);
    if (!content) return Error{content.error()};
    return std::make_unique<ReportPreview>(std::move(*content), parent, std::move(chooser));
}

}  // namespace tolvo::reports
