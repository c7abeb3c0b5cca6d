/*
 * Shows one page of a generated report as a picture in a scroll area and sends reports to paper.
 * Generating, paging and zooming all lead to render(), which gets the page image at the scale from
 * pixelsPerMm() and then updates the status text. The viewer holds a bare report pointer, so the
 * report must outlive its use here. Printing is separate, in free functions that never touch the
 * viewer.
 */
#include "ReportViewer.h"

#include "core/Exceptions.h"

#include <QLabel>
#include <QPrintDialog>
#include <QPrinter>
#include <QPrinterInfo>
#include <QScrollBar>

namespace platform {

ReportViewer::ReportViewer(QWidget* parent) : QScrollArea(parent)
{
    setObjectName(QStringLiteral("ppViewer1"));
    pageLabel_ = new QLabel;
    pageLabel_->setAlignment(Qt::AlignCenter);
    pageLabel_->setMargin(deadSpace());
    setWidget(pageLabel_);
    setWidgetResizable(false);
    setAlignment(Qt::AlignHCenter | Qt::AlignTop);
    setBackgroundRole(QPalette::Dark);
    status_ = QStringLiteral("...");
}

// Neither lays out nor repaints: the old picture stays until something calls render().
void ReportViewer::setReport(Report* report)
{
    report_ = report;
    page_ = 0;
}

void ReportViewer::generate()
{
    if (!report_)
        return;
    setStatus(QStringLiteral("Gerando o relatório..."));
    report_->generate();
    page_ = 0;
    render();
    Q_EMIT pageChanged(absolutePageNo());
}

void ReportViewer::gotoPage(int pageNo)
{
    // Must precede the clamp, whose upper bound may not fall below 1.
    if (!pageCount())
        return;
    const int target = std::clamp(pageNo, 1, pageCount()) - 1;
    // With no picture yet the page is drawn even if it is already current, as page 1 is at first.
    if (target == page_ && !pageLabel_->pixmap().isNull())
        return;
    page_ = target;
    render();
    Q_EMIT pageChanged(absolutePageNo());
}

void ReportViewer::setZoomSetting(ZoomSetting setting, int percentage)
{
    zoom_ = setting;
    percentage_ = percentage;
    render();
}

// A viewport 900 by 654 leaves 840 by 594 inside the margins; on A4, page width gives 840 / 210 =
// 4, whole page min(4, 594 / 297) = 2.
double ReportViewer::pixelsPerMm() const
{
    const double real = logicalDpiX() / 25.4; // the paper's real size on this screen
    if (!report_)
        return real;
    // The floor of 50 keeps the scale positive in a tiny viewport.
    const double width = std::max(50, viewport()->width() - 2 * deadSpace());
    const double height = std::max(50, viewport()->height() - 2 * deadSpace());
    switch (zoom_) {
    case ZoomSetting::PageWidth:
        return width / report_->paperSize.width();
    case ZoomSetting::WholePage:
        return std::min(width / report_->paperSize.width(), height / report_->paperSize.height());
    case ZoomSetting::Percentage:
    default:
        return real * percentage_ / 100.0;
    }
}

void ReportViewer::render()
{
    if (!pageCount()) {
        pageLabel_->clear();
        return;
    }
    const QImage image = report_->pageImage(page_, pixelsPerMm());
    pageLabel_->setPixmap(QPixmap::fromImage(image));
    // The scroll area does not resize its widget, so the label must take the new picture's size
    // itself.
    pageLabel_->adjustSize();
    setStatus(QStringLiteral("Página %1 de %2").arg(absolutePageNo()).arg(pageCount()));
}

void ReportViewer::setStatus(const QString& status)
{
    if (status_ == status)
        return;
    status_ = status;
    Q_EMIT statusChanged(status_);
}

void ReportViewer::resizeEvent(QResizeEvent* event)
{
    QScrollArea::resizeEvent(event);
    // A percentage scale does not depend on the viewport.
    if (zoom_ != ZoomSetting::Percentage)
        render();
}

namespace {
ReportPrintHandler& handler()
{
    static ReportPrintHandler h;
    return h;
}
} // namespace

void setReportPrintHandler(ReportPrintHandler h)
{
    // An empty handler restores printing to the default printer.
    handler() = std::move(h);
}

void printReport(Report& report)
{
    if (handler()) {
        handler()(report);
        return;
    }
    if (QPrinterInfo::defaultPrinter().isNull())
        throw Exception(QStringLiteral("Nenhuma impressora está instalada ou disponível."));
    QPrinter printer(QPrinterInfo::defaultPrinter(), QPrinter::HighResolution);
    report.print(printer);
}

void choosePrinterAndPrint(Report& report, QWidget* parent)
{
    if (!report.generated())
        report.generate(); // the dialog offers the pages there are
    QPrinter printer(QPrinter::HighResolution); // the default printer, else a PDF file
    QPrintDialog dialog(&printer, parent);
    dialog.setObjectName(QStringLiteral("DialogoImpressao"));
    dialog.setWindowTitle(QStringLiteral("Imprimir"));
    dialog.setOptions(QAbstractPrintDialog::PrintToFile | QAbstractPrintDialog::PrintPageRange |
                      QAbstractPrintDialog::PrintCollateCopies);
    dialog.setMinMax(1, std::max(1, report.pageCount()));
    if (dialog.exec() != QDialog::Accepted)
        return;
    // The dialog has stored its choices in this printer; the replaceable handler is not consulted.
    report.print(printer);
}

} // namespace platform
