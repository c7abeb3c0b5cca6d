#pragma once
// Shows a generated report page by page at a zoom: page width, whole page or a
// percentage of the paper's real size.

#include "Report.h"

#include <QScrollArea>

class QLabel;

namespace platform {

enum class ZoomSetting { PageWidth, WholePage, Percentage };

class ReportViewer : public QScrollArea
{
    Q_OBJECT
public:
    explicit ReportViewer(QWidget* parent = nullptr);

    void setReport(Report* report);
    Report* report() const { return report_; }
    // Lays the report out and shows its first page.
    void generate();

    int absolutePageNo() const { return page_ + 1; }
    int pageCount() const { return report_ && report_->generated() ? report_->pageCount() : 0; }
    void gotoPage(int pageNo);
    void firstPage() { gotoPage(1); }
    void priorPage() { gotoPage(absolutePageNo() - 1); }
    void nextPage() { gotoPage(absolutePageNo() + 1); }
    void lastPage() { gotoPage(pageCount()); }

    void setZoomSetting(ZoomSetting setting, int percentage = 100);
    ZoomSetting zoomSetting() const { return zoom_; }
    // Device pixels per paper millimetre shown now.
    double pixelsPerMm() const;
    const QString& status() const { return status_; }

    int deadSpace() const { return 30; }

Q_SIGNALS:
    void pageChanged(int pageNo);
    void statusChanged(const QString& status);

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    void render();
    void setStatus(const QString& status);

    Report* report_ = nullptr;
    QLabel* pageLabel_;
    int page_ = 0;
    ZoomSetting zoom_ = ZoomSetting::PageWidth;
    int percentage_ = 100;
    QString status_;
};

// How reports reach paper. By default the system's default printer (an error when the
// machine has none); tests and the preview's "save as PDF" may replace it.
using ReportPrintHandler = std::function<void(Report& report)>;
void setReportPrintHandler(ReportPrintHandler handler);
void printReport(Report& report);

// The usual print dialog first (printer or a PDF file, pages, copies), then prints what
// it says; nothing when the person cancels.
void choosePrinterAndPrint(Report& report, QWidget* parent);

} // namespace platform
