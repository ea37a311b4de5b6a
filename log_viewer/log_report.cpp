#include "log_viewer/log_report.h"

#include <QFile>
#include <QFontMetrics>
#include <QPageLayout>
#include <QPagedPaintDevice>
#include <QPainter>
#include <QPdfWriter>
#include <QPrintPreviewDialog>
#include <QPrinter>
#include <algorithm>

#include "common/xml_file.h"
#include "log_viewer/log_database.h"

namespace tolvo::log_viewer {

namespace {

struct PageGeometry {
    QRect area;
    int lineHeight = 0;
    int rowsPerPage = 1;
};

PageGeometry MeasurePage(QPainter& painter) {
    PageGeometry page;
    page.area = painter.viewport();
    const QFontMetrics metrics(painter.font(), painter.device());
    page.lineHeight = metrics.height() + metrics.height() / 4;
    // Title, headings and footer take four lines.
    page.rowsPerPage = std::max(1, page.area.height() / page.lineHeight - 4);
    return page;
}

std::vector<int> ColumnLefts(const ReportDefinition& definition, const QRect& area) {
    int total = 0;
    for (const ReportColumn& column : definition.columns)
        total += column.width;
    std::vector<int> lefts;
    int share = 0;
    for (const ReportColumn& column : definition.columns) {
        lefts.push_back(area.left() + area.width() * share / std::max(1, total));
        share += column.width;
    }
    lefts.push_back(area.right());
    return lefts;
}

void PaintLine(QPainter& painter, const std::vector<int>& lefts, int top, int height,
               const QStringList& cells) {
    for (int i = 0; i + 1 < static_cast<int>(lefts.size()) && i < cells.size(); ++i) {
        const QRect cell(lefts[i], top, lefts[i + 1] - lefts[i] - height / 2, height);
        const QString text =
            painter.fontMetrics().elidedText(cells[i], Qt::ElideRight, cell.width());
        painter.drawText(cell, Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine, text);
    }
}

void PaintPage(QPainter& painter, const PageGeometry& page, const ReportDefinition& definition,
               const std::vector<QStringList>& rows, int first, int pageNumber, int pages) {
    const std::vector<int> lefts = ColumnLefts(definition, page.area);
    int top = page.area.top();
    QFont bold = painter.font();
    bold.setBold(true);
    const QFont plain = painter.font();
    painter.setFont(bold);
    painter.drawText(QRect(page.area.left(), top, page.area.width(), page.lineHeight),
                     Qt::AlignLeft | Qt::AlignVCenter, definition.title);
    top += page.lineHeight;
    QStringList headings;
    for (const ReportColumn& column : definition.columns)
        headings << column.caption;
    PaintLine(painter, lefts, top, page.lineHeight, headings);
    top += page.lineHeight;
    painter.drawLine(page.area.left(), top, page.area.right(), top);
    painter.setFont(plain);
    const int last = std::min<int>(rows.size(), first + page.rowsPerPage);
    for (int i = first; i < last; ++i, top += page.lineHeight)
        PaintLine(painter, lefts, top, page.lineHeight, rows[i]);
    painter.drawText(QRect(page.area.left(), page.area.bottom() - page.lineHeight,
                           page.area.width(), page.lineHeight),
                     Qt::AlignRight | Qt::AlignVCenter,
                     QStringLiteral("Page %1 of %2").arg(pageNumber).arg(pages));
}

}  // namespace

const char* ReportFileName(LogType type) {
    switch (type) {
        case LogType::Incoming:
            return "InLog.rpt";
        case LogType::Outgoing:
            return "OutLog.rpt";
        case LogType::Error:
            return "ErrLog.rpt";
        case LogType::System:
            return "SysLog.rpt";
    }
    return "";
}

Result<ReportDefinition> ReadReportDefinition(const std::string& path, LogType type) {
    const Result<XmlDocument> document = ReadXmlFile(path);
    if (!document) return Error{document.error()};
    const pugi::xml_node root = document->root();
    ReportDefinition definition;
    definition.title = QString::fromUtf8(root.child("Title").text().get()).trimmed();
    definition.table = QString::fromUtf8(root.child("Table").text().get()).trimmed();
    if (definition.table != QLatin1String(LogTableName(type)))
        return Error{path + ": the report is not over " + LogTableName(type)};
    const QStringList known = LogTableColumns(type);
    for (const pugi::xml_node column : root.children("Column")) {
        ReportColumn entry{QString::fromUtf8(column.attribute("Field").value()),
                           QString::fromUtf8(column.text().get()).trimmed(),
                           std::clamp(column.attribute("Width").as_int(1), 1, 100)};
        if (!known.contains(entry.field))
            return Error{path + ": " + LogTableName(type) + " has no column \"" +
                         entry.field.toStdString() + "\""};
        definition.columns.push_back(entry);
    }
    if (definition.columns.empty()) return Error{path + ": the report has no columns"};
    return definition;
}

void PaintReport(QPagedPaintDevice& device, const ReportDefinition& definition,
                 const std::vector<QStringList>& rows) {
    QPainter painter(&device);
    const PageGeometry page = MeasurePage(painter);
    const int count = static_cast<int>(rows.size());
    const int pages = std::max(1, (count + page.rowsPerPage - 1) / page.rowsPerPage);
    for (int number = 1; number <= pages; ++number) {
        if (number > 1) device.newPage();
        PaintPage(painter, page, definition, rows, (number - 1) * page.rowsPerPage, number, pages);
    }
}

Status RenderReportToPdf(const ReportDefinition& definition, const std::vector<QStringList>& rows,
                         const QString& pdfPath) {
    QPdfWriter writer(pdfPath);
    writer.setTitle(definition.title);
    writer.setPageSize(QPageSize(QPageSize::A4));
    writer.setPageMargins(QMarginsF(15, 15, 15, 15), QPageLayout::Millimeter);
    PaintReport(writer, definition, rows);
    QFile written(pdfPath);
    if (!written.exists() || written.size() == 0)
        return Error{"cannot write " + pdfPath.toStdString()};
    return Ok();
}

void ShowReportPreview(QWidget* parent, const ReportDefinition& definition,
                       const std::vector<QStringList>& rows) {
    QPrinter printer(QPrinter::HighResolution);
    printer.setDocName(definition.title);
    QPrintPreviewDialog preview(&printer, parent);
    preview.setObjectName("frmReportPreview");
    preview.setWindowTitle(definition.title);
    QObject::connect(&preview, &QPrintPreviewDialog::paintRequested, &preview,
                     [&](QPrinter* target) { PaintReport(*target, definition, rows); });
    preview.exec();
}

}  // namespace tolvo::log_viewer
