#include "Report.h"

#include "core/EditMask.h"
#include "core/Exceptions.h"
#include "core/FormatSettings.h"
#include "db/DataSet.h"

#include <QDateTime>
#include <QFontMetricsF>
#include <QPageLayout>
#include <QPageSize>
#include <QPainter>
#include <QPdfWriter>
#include <QPrinter>
#include <QTextLayout>
#include <algorithm>

namespace platform {

namespace {
// Text is measured on a fixed 720 dpi device, so the layout does not depend on the
// screen or printer it is shown on.
constexpr double kMeasureDpi = 720.0;
constexpr double kMmPerInch = 25.4;

const QImage& measureDevice()
{
    static QImage image = [] {
        QImage i(1, 1, QImage::Format_ARGB32);
        const int dotsPerMeter = static_cast<int>(kMeasureDpi / kMmPerInch * 1000.0 + 0.5);
        i.setDotsPerMeterX(dotsPerMeter);
        i.setDotsPerMeterY(dotsPerMeter);
        return i;
    }();
    return image;
}

double pxToMm(double px) { return px / kMeasureDpi * kMmPerInch; }
double mmToPx(double mm) { return mm / kMmPerInch * kMeasureDpi; }

bool isText(ReportElementKind kind)
{
    return kind != ReportElementKind::Line && kind != ReportElementKind::Image;
}
} // namespace

ReportElement& ReportBand::label(const QString& name, const QRectF& rect, const QString& text, const QFont& font,
                                 Qt::Alignment alignment)
{
    ReportElement e{ReportElementKind::Label, name, rect, text};
    e.font = font;
    e.alignment = alignment;
    return add(e);
}

ReportElement& ReportBand::dbText(const QString& field, const QRectF& rect, const QFont& font, Qt::Alignment alignment)
{
    ReportElement e{ReportElementKind::DBText, QStringLiteral("ppDB") + field, rect};
    e.field = field;
    e.font = font;
    e.alignment = alignment;
    return add(e);
}

void ReportBand::rule(double y, double width)
{
    add(ReportElement{ReportElementKind::Line, QString(), QRectF(0, y, width, 0.5)});
}

ReportElement& ReportBand::pageNumber(const QString& name, const QRectF& rect, const QString& caption, const QFont& font,
                                      Qt::Alignment alignment)
{
    ReportElement e{ReportElementKind::PageNumber, name, rect, caption};
    e.font = font;
    e.alignment = alignment;
    return add(e);
}

ReportElement& ReportBand::printDate(const QString& name, const QRectF& rect, const QString& caption, const QFont& font,
                                     const QString& format)
{
    ReportElement e{ReportElementKind::PrintDate, name, rect, caption};
    e.font = font;
    e.displayFormat = format;
    return add(e);
}

QFont reportFont(double pointSize, bool bold, bool italic, const QString& family)
{
    QFont f(family);
    f.setPointSizeF(pointSize);
    f.setBold(bold);
    f.setItalic(italic);
    return f;
}

void Report::setPaper(Paper paper)
{
    paperSize = paper == Paper::A4 ? QSizeF(210, 297) : QSizeF(215.9, 279.4);
}

ReportElement* Report::element(const QString& elementName)
{
    for (ReportBand* band : {&title, &pageHeader, &detail, &summary, &pageFooter})
        for (ReportElement& e : band->elements)
            if (e.name == elementName)
                return &e;
    return nullptr;
}

QStringList Report::wrap(const QString& text, const QFont& font, double widthMm, double* lineHeightMm) const
{
    const QFontMetricsF metrics(font, &measureDevice());
    *lineHeightMm = pxToMm(metrics.lineSpacing());
    QStringList lines;
    const QStringList paragraphs = QString(text).replace(QLatin1String("\r\n"), QLatin1String("\n")).split(u'\n');
    for (const QString& paragraph : paragraphs) {
        if (paragraph.isEmpty()) {
            lines << QString();
            continue;
        }
        QTextLayout layout(paragraph, font, const_cast<QImage*>(&measureDevice()));
        QTextOption option;
        option.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
        layout.setTextOption(option);
        layout.beginLayout();
        for (QTextLine line = layout.createLine(); line.isValid(); line = layout.createLine()) {
            line.setLineWidth(mmToPx(widthMm));
            lines << paragraph.mid(line.textStart(), line.textLength()).trimmed();
        }
        layout.endLayout();
    }
    return lines;
}

QString Report::valueText(const ReportElement& element, int row) const
{
    if (element.field.isEmpty() || !pipeline || row < 0)
        return element.text;
    Field* field = pipeline->findField(element.field);
    if (!field)
        return {};
    const QVariant value = pipeline->rowValue(row, field->index());
    if (value.isNull())
        return {};
    if (!element.editMask.isEmpty())
        return EditMask(element.editMask).format(Field::variantToString(value));
    if (!element.displayFormat.isEmpty()) {
        if (value.typeId() == QMetaType::QDateTime || value.typeId() == QMetaType::QDate)
            return formatDateTime(element.displayFormat, Field::variantToDateTime(value));
        bool ok = false;
        const double number = value.toDouble(&ok);
        if (ok && value.typeId() != QMetaType::QString)
            return formatFloat(element.displayFormat, number);
    }
    return field->displayTextOf(value);
}

double Report::bandHeight(const ReportBand& band, int row) const
{
    double height = band.height;
    for (const ReportElement& e : band.elements) {
        if (!e.visible || e.kind != ReportElementKind::Memo || !e.stretch)
            continue;
        double lineHeight = 0;
        const QStringList lines = wrap(valueText(e, row), e.font, e.rect.width(), &lineHeight);
        height = std::max(height, e.rect.top() + lines.size() * lineHeight + (band.height - e.rect.bottom()));
    }
    return height;
}

double Report::placeBand(const ReportBand& band, double top, int row, int pageNumber, ReportPage& page) const
{
    if (!band.visible)
        return 0;
    const double height = bandHeight(band, row);
    const double left = margins.left();
    for (const ReportElement& e : band.elements) {
        if (!e.visible)
            continue;
        ReportPageItem item;
        item.kind = e.kind;
        item.rect = e.rect.translated(left, top);
        item.font = e.font;
        item.alignment = e.alignment;
        item.color = e.color;
        item.lineWidth = e.lineWidth;
        switch (e.kind) {
        case ReportElementKind::Line:
            break;
        case ReportElementKind::Image:
            if (e.image.isNull())
                continue;
            item.image = e.image;
            break;
        case ReportElementKind::Memo: {
            item.lines = wrap(valueText(e, row), e.font, e.rect.width(), &item.lineHeight);
            if (e.stretch)
                item.rect.setHeight(std::max(e.rect.height(), item.lines.size() * item.lineHeight));
            break;
        }
        default: {
            QString text;
            if (e.kind == ReportElementKind::PageNumber)
                text = e.text + QString::number(pageNumber);
            else if (e.kind == ReportElementKind::PrintDate)
                text = e.text + formatDateTime(e.displayFormat.isEmpty() ? QStringLiteral("dd/mm/yyyy hh:nn") : e.displayFormat,
                                               printTime_);
            else
                text = valueText(e, e.kind == ReportElementKind::DBText ? row : -1);
            const QFontMetricsF metrics(e.font, &measureDevice());
            item.lineHeight = pxToMm(metrics.lineSpacing());
            item.lines = QStringList{text};
            break;
        }
        }
        page.items.append(item);
    }
    return height;
}

void Report::generate()
{
    pages_.clear();
    generated_ = false;
    if (beforePrint)
        beforePrint(*this);
    printTime_ = QDateTime::currentDateTime();

    const double top = margins.top();
    const double footerTop = paperSize.height() - margins.bottom() - (pageFooter.visible ? pageFooter.height : 0);
    const int rows = pipeline && pipeline->active() ? pipeline->recordCount() : 0;

    // Bands outside the detail show the values of the row that starts their page (the
    // last row for the summary), as the current record of the pipeline would.
    auto startPage = [&](bool first, int row) {
        pages_.append(ReportPage());
        const int shown = rows > 0 ? std::min(row, rows - 1) : -1;
        double y = top;
        if (first)
            y += placeBand(title, y, shown, pageCount(), pages_.last());
        y += placeBand(pageHeader, y, shown, pageCount(), pages_.last());
        return y;
    };

    double y = startPage(true, 0);
    const double freshSpace = footerTop - top - (pageHeader.visible ? bandHeight(pageHeader, -1) : 0);
    for (int row = 0; row < rows && detail.visible; ++row) {
        const double height = bandHeight(detail, row);
        // A row that does not fit goes whole to the next page. One taller than a whole
        // page stays where it starts (cut at the footer) rather than being lost.
        if (y + height > footerTop + 1e-9 && (!pages_.last().detailRows.isEmpty() || height <= freshSpace))
            y = startPage(false, row);
        placeBand(detail, y, row, pageCount(), pages_.last());
        pages_.last().detailRows.append(row);
        y += height;
    }
    if (summary.visible && (summary.height > 0 || !summary.elements.isEmpty())) {
        const double height = bandHeight(summary, rows - 1);
        if (y + height > footerTop + 1e-9)
            y = startPage(false, rows - 1);
        y += placeBand(summary, y, rows - 1, pageCount(), pages_.last());
    }
    for (int p = 0; p < pages_.size(); ++p) {
        const QList<int>& printed = pages_[p].detailRows;
        placeBand(pageFooter, footerTop, printed.isEmpty() ? rows - 1 : printed.first(), p + 1, pages_[p]);
    }
    generated_ = true;
}

void Report::paintPage(QPainter& painter, int index, double pixelsPerMm) const
{
    if (index < 0 || index >= pages_.size())
        return;
    painter.save();
    painter.setRenderHint(QPainter::TextAntialiasing);
    const double deviceDpi = painter.device() ? painter.device()->logicalDpiY() : 96;
    auto px = [pixelsPerMm](const QRectF& r) {
        return QRectF(r.x() * pixelsPerMm, r.y() * pixelsPerMm, r.width() * pixelsPerMm, r.height() * pixelsPerMm);
    };
    for (const ReportPageItem& item : pages_[index].items) {
        const QRectF rect = px(item.rect);
        switch (item.kind) {
        case ReportElementKind::Line: {
            QPen pen(item.color);
            pen.setWidthF(std::max(1.0, item.lineWidth * pixelsPerMm));
            painter.setPen(pen);
            if (item.rect.height() > item.rect.width())
                painter.drawLine(QPointF(rect.center().x(), rect.top()), QPointF(rect.center().x(), rect.bottom()));
            else
                painter.drawLine(QPointF(rect.left(), rect.center().y()), QPointF(rect.right(), rect.center().y()));
            break;
        }
        case ReportElementKind::Image:
            painter.drawImage(rect, item.image);
            break;
        default: {
            QFont font = item.font;
            // Points scaled so that the text keeps its size relative to the paper.
            font.setPointSizeF(item.font.pointSizeF() * pixelsPerMm * kMmPerInch / deviceDpi);
            painter.setFont(font);
            painter.setPen(item.color);
            const double lineHeight = item.lineHeight * pixelsPerMm;
            const Qt::Alignment horizontal = item.alignment & Qt::AlignHorizontal_Mask;
            for (int i = 0; i < item.lines.size(); ++i) {
                const QRectF lineRect(rect.left(), rect.top() + i * lineHeight, rect.width(), lineHeight);
                painter.drawText(lineRect, int(horizontal | Qt::AlignVCenter | Qt::TextSingleLine), item.lines[i]);
            }
            break;
        }
        }
    }
    painter.restore();
}

QImage Report::pageImage(int index, double pixelsPerMm) const
{
    QImage image(QSize(qCeil(paperSize.width() * pixelsPerMm), qCeil(paperSize.height() * pixelsPerMm)),
                 QImage::Format_RGB32);
    image.fill(Qt::white);
    QPainter painter(&image);
    paintPage(painter, index, pixelsPerMm);
    return image;
}

void Report::print(QPrinter& printer)
{
    if (!generated_)
        generate();
    printer.setFullPage(true);
    printer.setPageLayout(QPageLayout(QPageSize(paperSize, QPageSize::Millimeter), QPageLayout::Portrait, QMarginsF()));
    printer.setDocName(name);
    QPainter painter;
    if (!painter.begin(&printer))
        throw Exception(QStringLiteral("Não foi possível iniciar a impressão em %1.").arg(printer.printerName()));
    const double pixelsPerMm = printer.resolution() / kMmPerInch;
    // The pages and copies a print dialog chose. A printer that makes copies itself is
    // handed the count; otherwise (a PDF file) the pages are repeated here.
    int first = 0, last = pageCount() - 1;
    if (printer.printRange() == QPrinter::PageRange && printer.fromPage() > 0 && last >= 0) {
        first = std::clamp(printer.fromPage() - 1, 0, last);
        last = std::clamp(printer.toPage() > 0 ? printer.toPage() - 1 : last, first, last);
    }
    const int copies = printer.supportsMultipleCopies() ? 1 : std::max(1, printer.copyCount());
    const bool collate = printer.collateCopies();
    bool firstSheet = true;
    auto sheet = [&](int p) {
        if (!firstSheet)
            printer.newPage();
        firstSheet = false;
        paintPage(painter, p, pixelsPerMm);
    };
    for (int c = 0; c < (collate ? copies : 1); ++c)
        for (int p = first; p <= last; ++p)
            for (int r = 0; r < (collate ? 1 : copies); ++r)
                sheet(p);
    painter.end();
}

void Report::exportPdf(const QString& path)
{
    if (!generated_)
        generate();
    QPdfWriter writer(path);
    writer.setTitle(name);
    writer.setCreator(QStringLiteral("Conferência Física de Suprimentos"));
    writer.setPageLayout(QPageLayout(QPageSize(paperSize, QPageSize::Millimeter), QPageLayout::Portrait, QMarginsF()));
    QPainter painter;
    if (!painter.begin(&writer))
        throw Exception(QStringLiteral("Não foi possível gravar o arquivo %1.").arg(path));
    const double pixelsPerMm = writer.resolution() / kMmPerInch;
    for (int p = 0; p < pageCount(); ++p) {
        if (p > 0)
            writer.newPage();
        paintPage(painter, p, pixelsPerMm);
    }
    if (!painter.end())
        throw Exception(QStringLiteral("Não foi possível gravar o arquivo %1.").arg(path));
}

QStringList Report::pageText(int index) const
{
    if (index < 0 || index >= pages_.size())
        return {};
    QList<const ReportPageItem*> items;
    for (const ReportPageItem& item : pages_[index].items)
        if (isText(item.kind))
            items << &item;
    std::stable_sort(items.begin(), items.end(), [](const ReportPageItem* a, const ReportPageItem* b) {
        return a->rect.top() < b->rect.top() || (a->rect.top() == b->rect.top() && a->rect.left() < b->rect.left());
    });
    QStringList text;
    for (const ReportPageItem* item : items)
        text << item->lines;
    return text;
}

} // namespace platform
