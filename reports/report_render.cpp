#include "reports/report_render.h"

#include <QBuffer>
#include <QFont>
#include <QFontMetrics>
#include <QPageLayout>
#include <QPageSize>
#include <QPainter>
#include <QPdfWriter>
#include <QTextLayout>
#include <algorithm>
#include <cmath>

#include "common/atomic_file.h"
#include "common/clock.h"
#include "common/time_text.h"

namespace tolvo::reports {

namespace {

// Layout in device pixels, computed once so the page count is known before painting.
struct PageGeometry {
    QRect body;            // the printable area
    int headerHeight = 0;  // title line and printed-at line
    int captionHeight = 0;
    int footerHeight = 0;
    int padding = 0;
    std::vector<int> columnLeft;
    std::vector<int> columnWidth;
};

struct Fonts {
    QFont title;
    QFont caption;
    QFont cell;
};

Fonts ReportFonts() {
    Fonts fonts;
    fonts.title = QFont("DejaVu Sans", 14, QFont::Bold);
    fonts.caption = QFont("DejaVu Sans", 9, QFont::Bold);
    fonts.cell = QFont("DejaVu Sans", 9);
    return fonts;
}

QString Text(const std::string& text) {
    return QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size()));
}

PageGeometry MeasurePage(QPainter& painter, const ReportDefinition& definition,
                         const Fonts& fonts) {
    PageGeometry geometry;
    geometry.body = painter.viewport();
    geometry.padding =
        std::max(2, QFontMetrics(fonts.cell, painter.device()).averageCharWidth() / 2);
    QFontMetrics title(fonts.title, painter.device());
    QFontMetrics cell(fonts.cell, painter.device());
    QFontMetrics caption(fonts.caption, painter.device());
    geometry.headerHeight = title.height() + cell.height() + 2 * geometry.padding;
    geometry.captionHeight = caption.height() + 2 * geometry.padding;
    geometry.footerHeight = cell.height() + 2 * geometry.padding;
    int shares = 0;
    for (const ReportColumn& column : definition.columns)
        shares += column.width;
    int left = geometry.body.left();
    int used = 0;
    for (const ReportColumn& column : definition.columns) {
        used += column.width;
        int right = geometry.body.left() +
                    static_cast<int>(static_cast<long long>(geometry.body.width()) * used / shares);
        geometry.columnLeft.push_back(left);
        geometry.columnWidth.push_back(right - left);
        left = right;
    }
    return geometry;
}

int RowsTop(const PageGeometry& geometry) {
    return geometry.body.top() + geometry.headerHeight + geometry.captionHeight;
}

int RowsBottom(const PageGeometry& geometry) {
    return geometry.body.bottom() - geometry.footerHeight;
}

QRect CellRect(const PageGeometry& geometry, size_t column, int top, int height) {
    return QRect(geometry.columnLeft[column] + geometry.padding, top + geometry.padding,
                 geometry.columnWidth[column] - 2 * geometry.padding,
                 height - 2 * geometry.padding);
}

// Lays out a cell's text in `width`, wrapping at word boundaries and inside words too long
// for the column (a list of numbers joined by commas); draws it when a painter is given.
// Returns the height taken.
int LayOutText(const std::string& text, const QFont& font, QPaintDevice* device, int width,
               QPainter* painter = nullptr, QPointF origin = {}) {
    QTextOption option;
    option.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
    qreal y = 0;
    QString all = Text(text);
    all.remove('\r');
    for (const QString& paragraph : all.split('\n')) {
        QTextLayout layout(paragraph, font, device);
        layout.setTextOption(option);
        layout.beginLayout();
        for (QTextLine line = layout.createLine(); line.isValid(); line = layout.createLine()) {
            line.setLineWidth(width);
            line.setPosition(QPointF(0, y));
            y += line.height();
        }
        layout.endLayout();
        if (painter) layout.draw(painter, origin);
    }
    return static_cast<int>(std::ceil(y));
}

int RowHeight(const QFont& font, QPaintDevice* device, const PageGeometry& geometry,
              const ReportRow& row) {
    int height = QFontMetrics(font, device).height();
    for (size_t i = 0; i < row.size(); ++i) {
        if (row[i].empty()) continue;
        int width = std::max(1, geometry.columnWidth[i] - 2 * geometry.padding);
        height = std::max(height, LayOutText(row[i], font, device, width));
    }
    return std::min(height + 2 * geometry.padding, RowsBottom(geometry) - RowsTop(geometry));
}

// The first row index of every page, and each row's height.
struct Pagination {
    std::vector<size_t> pageStarts{0};
    std::vector<int> heights;
};

Pagination Paginate(const QFont& font, QPaintDevice* device, const PageGeometry& geometry,
                    const std::vector<ReportRow>& rows) {
    Pagination pagination;
    pagination.heights.reserve(rows.size());
    int y = RowsTop(geometry);
    for (size_t i = 0; i < rows.size(); ++i) {
        int height = RowHeight(font, device, geometry, rows[i]);
        pagination.heights.push_back(height);
        if (y + height > RowsBottom(geometry) && y > RowsTop(geometry)) {
            pagination.pageStarts.push_back(i);
            y = RowsTop(geometry);
        }
        y += height;
    }
    return pagination;
}

void PaintHeader(QPainter& painter, const PageGeometry& geometry, const ReportContent& content,
                 const Fonts& fonts) {
    const QRect& body = geometry.body;
    painter.setFont(fonts.title);
    int titleHeight = QFontMetrics(fonts.title, painter.device()).height();
    painter.drawText(QRect(body.left(), body.top(), body.width(), titleHeight),
                     Qt::AlignLeft | Qt::AlignVCenter, Text(content.definition.title));
    painter.setFont(fonts.cell);
    painter.drawText(QRect(body.left(), body.top() + titleHeight, body.width(),
                           geometry.headerHeight - titleHeight - geometry.padding),
                     Qt::AlignLeft | Qt::AlignVCenter, "Printed " + Text(content.printedAt));
    int top = body.top() + geometry.headerHeight;
    painter.setFont(fonts.caption);
    for (size_t i = 0; i < content.definition.columns.size(); ++i) {
        painter.drawText(CellRect(geometry, i, top, geometry.captionHeight),
                         Qt::AlignLeft | Qt::AlignVCenter,
                         Text(content.definition.columns[i].caption));
    }
    int line = top + geometry.captionHeight - 1;
    painter.drawLine(body.left(), line, body.right(), line);
}

void PaintFooter(QPainter& painter, const PageGeometry& geometry, int page, int pages,
                 const Fonts& fonts) {
    painter.setFont(fonts.cell);
    QRect footer(geometry.body.left(), RowsBottom(geometry), geometry.body.width(),
                 geometry.footerHeight);
    painter.drawLine(footer.left(), footer.top(), footer.right(), footer.top());
    painter.drawText(footer, Qt::AlignHCenter | Qt::AlignVCenter,
                     QString("Page %1 of %2").arg(page).arg(pages));
}

void PaintRows(QPainter& painter, const PageGeometry& geometry, const ReportContent& content,
               const Pagination& pagination, size_t first, size_t end, const Fonts& fonts) {
    painter.setFont(fonts.cell);
    int y = RowsTop(geometry);
    for (size_t r = first; r < end; ++r) {
        int height = pagination.heights[r];
        painter.save();
        painter.setClipRect(QRect(geometry.body.left(), y, geometry.body.width(), height));
        for (size_t c = 0; c < content.rows[r].size(); ++c) {
            QRect cell = CellRect(geometry, c, y, height);
            LayOutText(content.rows[r][c], fonts.cell, painter.device(), cell.width(), &painter,
                       cell.topLeft());
        }
        painter.restore();
        y += height;
    }
}

}  // namespace

Result<ReportContent> LoadReport(const std::string& definitionPath,
                                 const std::string& databasePath) {
    Result<ReportDefinition> definition = ReadReportDefinition(definitionPath);
    if (!definition) return Error{definition.error()};
    Result<std::vector<ReportRow>> rows = LoadReportRows(*definition, databasePath);
    if (!rows) return Error{rows.error()};
    return ReportContent{std::move(*definition), std::move(*rows),
                         GeneralDateTime(SystemClock().Now())};
}

Result<int> PaintReport(QPagedPaintDevice& device, const ReportContent& content) {
    if (content.definition.columns.empty()) return Error{"report definition: no columns"};
    device.setPageOrientation(content.definition.orientation == Orientation::Landscape
                                  ? QPageLayout::Landscape
                                  : QPageLayout::Portrait);
    QPainter painter;
    if (!painter.begin(&device)) return Error{"cannot start painting the report"};
    Fonts fonts = ReportFonts();
    PageGeometry geometry = MeasurePage(painter, content.definition, fonts);
    Pagination pagination = Paginate(fonts.cell, painter.device(), geometry, content.rows);
    int pages = static_cast<int>(pagination.pageStarts.size());
    for (int page = 0; page < pages; ++page) {
        if (page > 0 && !device.newPage()) return Error{"cannot start a new report page"};
        size_t first = pagination.pageStarts[static_cast<size_t>(page)];
        size_t end = page + 1 < pages ? pagination.pageStarts[static_cast<size_t>(page) + 1]
                                      : content.rows.size();
        PaintHeader(painter, geometry, content, fonts);
        PaintRows(painter, geometry, content, pagination, first, end, fonts);
        PaintFooter(painter, geometry, page + 1, pages, fonts);
    }
    painter.end();
    return pages;
}

Result<QByteArray> ReportPdf(const ReportContent& content) {
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    {
        QPdfWriter writer(&buffer);
        writer.setTitle(Text(content.definition.title));
        writer.setCreator("tolvoSMS");
        writer.setPageSize(QPageSize(QPageSize::A4));
        writer.setPageMargins(QMarginsF(15, 15, 15, 15), QPageLayout::Millimeter);
        writer.setResolution(300);
        Result<int> pages = PaintReport(writer, content);
        if (!pages) return Error{pages.error()};
    }
    return bytes;
}

Status WriteReportPdf(const ReportContent& content, const std::string& pdfPath) {
    Result<QByteArray> pdf = ReportPdf(content);
    if (!pdf) return Error{pdf.error()};
    Result<WriteOutcome> written = WriteFileAtomic(
        pdfPath, std::string_view(pdf->constData(), static_cast<size_t>(pdf->size())),
        Durability::Flushed, Existing::Replace);
    if (!written) return Error{"cannot write " + pdfPath + ": " + written.error()};
    return Ok();
}

Status RenderReportToPdf(const std::string& definitionPath, const std::string& databasePath,
                         const std::string& pdfPath) {
    Result<ReportContent> content = LoadReport(definitionPath, databasePath);
    if (!content) return Error{content.error()};
    return WriteReportPdf(*content, pdfPath);
}

}  // namespace tolvo::reports
