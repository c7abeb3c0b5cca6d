#pragma once
// A band report on QPainter: paper and margins in millimetres, a title band (first page),
// a page header and a page footer on every page, one detail band per row of a dataset
// pipeline and a summary band after the last row. Elements are text labels, data-bound
// texts (display formats and edit masks), memos that stretch to show their whole text,
// rules, images stretched to their frame, the page number and the print date and time.
//
// generate() lays the pages out once (running the before-print hook first); the pages
// then paint on any device: preview images, a printer, a PDF file. A detail row never
// breaks across pages and none is lost.

#include <QColor>
#include <QDateTime>
#include <QFont>
#include <QImage>
#include <QList>
#include <QMarginsF>
#include <QPointer>
#include <QRectF>
#include <QSizeF>
#include <QStringList>
#include <functional>

class QPainter;
class QPrinter;

namespace platform {

class DataSet;

enum class ReportElementKind { Label, DBText, Memo, Line, Image, PageNumber, PrintDate };

struct ReportElement
{
    ReportElementKind kind = ReportElementKind::Label;
    QString name;
    QRectF rect;                 // millimetres, relative to the band (x from the left margin)
    QString text;                // label text; memo text when no field; prefix of page number / date
    QString field;               // data-bound texts and memos
    QFont font = QFont(QStringLiteral("Arial"), 9);
    Qt::Alignment alignment = Qt::AlignLeft | Qt::AlignTop;
    QString displayFormat;       // numbers and dates; for the print date its format
    QString editMask;            // texts shown through an edit mask
    bool stretch = false;        // memos: grow to show the whole text
    QImage image;
    QColor color = Qt::black;
    double lineWidth = 0.3;      // rules, millimetres
    bool visible = true;
    int tag = 0;
};

struct ReportBand
{
    double height = 0;           // millimetres
    bool visible = true;
    QList<ReportElement> elements;
    ReportElement& add(const ReportElement& element)
    {
        elements.append(element);
        return elements.last();
    }
    ReportElement& label(const QString& name, const QRectF& rect, const QString& text, const QFont& font,
                         Qt::Alignment alignment = Qt::AlignLeft);
    ReportElement& dbText(const QString& field, const QRectF& rect, const QFont& font, Qt::Alignment alignment = Qt::AlignLeft);
    // A horizontal rule across `width` millimetres at height y.
    void rule(double y, double width);
    // The page number or the print date and time, after a caption such as "Pag.: ".
    ReportElement& pageNumber(const QString& name, const QRectF& rect, const QString& caption, const QFont& font,
                              Qt::Alignment alignment = Qt::AlignRight);
    ReportElement& printDate(const QString& name, const QRectF& rect, const QString& caption, const QFont& font,
                             const QString& format = QStringLiteral("dd/mm/yyyy hh:nn"));
};

// A report font: family and size in points, bold or italic.
QFont reportFont(double pointSize, bool bold = false, bool italic = false,
                 const QString& family = QStringLiteral("Arial"));

// What lands on a page, in millimetres from the paper's top-left corner.
struct ReportPageItem
{
    ReportElementKind kind;
    QRectF rect;
    QStringList lines;           // text, already broken into lines
    double lineHeight = 0;       // millimetres
    QFont font;
    Qt::Alignment alignment;
    QImage image;
    QColor color;
    double lineWidth = 0;
};

struct ReportPage
{
    QList<ReportPageItem> items;
    QList<int> detailRows;       // pipeline rows printed on the page
};

enum class Paper { A4, Carta };

class Report
{
public:
    QString name;
    QSizeF paperSize{210, 297};
    QMarginsF margins{6.35, 6.35, 6.35, 6.35};
    ReportBand title, pageHeader, detail, summary, pageFooter;
    QPointer<DataSet> pipeline;
    std::function<void(Report&)> beforePrint;

    void setPaper(Paper paper);
    // An element of any band by name; null when none.
    ReportElement* element(const QString& elementName);

    // Lays the pages out (the hook first). Throws what the hook or the pipeline throw.
    void generate();
    bool generated() const { return generated_; }
    int pageCount() const { return static_cast<int>(pages_.size()); }
    const ReportPage& page(int index) const { return pages_[index]; }
    // The printable width between the margins, millimetres.
    double contentWidth() const { return paperSize.width() - margins.left() - margins.right(); }

    // Paints one page with the given scale (device pixels per millimetre); the paper's
    // top-left corner is the painter's origin.
    void paintPage(QPainter& painter, int index, double pixelsPerMm) const;
    // A picture of one page at a scale, white paper.
    QImage pageImage(int index, double pixelsPerMm) const;
    // Every page to a printer (generates first when needed).
    void print(QPrinter& printer);
    // Every page to a PDF file. Throws Exception when the file cannot be written.
    void exportPdf(const QString& path);
    // The text lines of a page, top to bottom (tests, search).
    QStringList pageText(int index) const;

private:
    double placeBand(const ReportBand& band, double top, int row, int pageNumber, ReportPage& page) const;
    double bandHeight(const ReportBand& band, int row) const;
    QString valueText(const ReportElement& element, int row) const;
    QStringList wrap(const QString& text, const QFont& font, double widthMm, double* lineHeightMm) const;

    QList<ReportPage> pages_;
    bool generated_ = false;
    QDateTime printTime_;
};

} // namespace platform
