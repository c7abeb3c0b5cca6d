// The band report engine: pagination of stretching rows, bands, formats, PDF output.
#include "DataBaseFixture.h"
#include "db/Database.h"
#include "db/Query.h"
#include "report/Report.h"

#include <QProcess>
#include <QStandardPaths>
#include <QtTest>

using namespace platform;

namespace {
// Text of a PDF file, through pdftotext.
QString pdfText(const QString& path)
{
    QProcess p;
    // The final "-" sends the text to standard output instead of a file, and -layout keeps it
    // arranged as on the page.
    p.start(QStringLiteral("pdftotext"), {QStringLiteral("-layout"), path, QStringLiteral("-")});
    // If the tool is not installed or does not finish within 30 s, the result is empty or
    // incomplete and the caller's check on the text fails.
    p.waitForFinished(30000);
    return QString::fromUtf8(p.readAllStandardOutput());
}
} // namespace

// Builds reports in code, feeds them from queries on the live database and checks the pages that
// come out. rowsReport supplies a shared layout with all bands; generate() turns it into pages
// whose items, texts and images are examined directly, while exportPdf() is checked by reading the
// file back with an outside tool. The queries find their connection by the name Data_Base, so the
// fixture has to be open first.
class TestReport : public QObject
{
    Q_OBJECT
    testsupport::DataBaseFixture fixture;

    // Builds the layout used by the two tests that print rows. The report keeps only a pointer to
    // the dataset, so rows must outlive it. Sizes are in millimetres: masksFormatsAndImages gets a
    // 420 by 594 pixel image from an A4 page at 2 pixels per unit.
    static Report rowsReport(DataSet* rows)
    {
        Report r;
        r.name = QStringLiteral("Linhas");
        r.pipeline = rows;
        r.title.height = 12;
        r.title.add({ReportElementKind::Label, QStringLiteral("lbTitulo"), QRectF(0, 0, 190, 8), QStringLiteral("Relatório de Linhas")});
        r.pageHeader.height = 8;
        r.pageHeader.add({ReportElementKind::Label, QStringLiteral("lbCab"), QRectF(0, 0, 100, 6), QStringLiteral("Linha / Descrição")});
        r.detail.height = 5;
        ReportElement id{ReportElementKind::DBText, QStringLiteral("dbId"), QRectF(0, 0, 20, 5)};
        id.field = QStringLiteral("ID");
        id.alignment = Qt::AlignRight;
        // Pads with zeros to four digits, so the first row prints 0001.
        id.displayFormat = QStringLiteral("0000");
        r.detail.add(id);
        ReportElement memo{ReportElementKind::Memo, QStringLiteral("memo"), QRectF(25, 0, 150, 5)};
        memo.field = QStringLiteral("DESCRICAO");
        // The 5 mm height is only a minimum: a memo that wraps grows, and its row with it, so the
        // number of rows on a page depends on the data.
        memo.stretch = true;
        r.detail.add(memo);
        r.summary.height = 10;
        r.summary.add({ReportElementKind::Label, QStringLiteral("lbFim"), QRectF(0, 2, 60, 6), QStringLiteral("Fim do relatório")});
        r.pageFooter.height = 8;
        // The text is a prefix to which the page number is added, giving "Pag.: 1" on the first
        // page.
        ReportElement page{ReportElementKind::PageNumber, QStringLiteral("pag"), QRectF(150, 1, 40, 6), QStringLiteral("Pag.: ")};
        r.pageFooter.add(page);
        return r;
    }

private Q_SLOTS:
    void initTestCase()
    {
        fixture.open();
    }
    void cleanupTestCase()
    {
        fixture.close();
    }

    void thousandStretchingRowsPaginateWhole()
    {
        Query rows(QStringLiteral("Data_Base"), nullptr);
        // Descriptions from one short line up to several wrapped lines.
        rows.setSql(QStringLiteral("select g id, repeat('palavra ', (g * 7) % 60 + 1) || 'fim' || g descricao"
                                   "  from generate_series(1, 1000) g"));
        // Word counts run from 1 to 60: row 1 has 7 % 60 + 1 = 8, row 60 has 420 % 60 + 1 = 1.
        // Each text ends in "fim" and its row number, so a text that was cut off can be
        // recognised.
        rows.open();
        Report report = rowsReport(&rows);
        int hookRuns = 0;
        report.beforePrint = [&hookRuns](Report&) { ++hookRuns; };
        report.generate();
        // The hook runs once for each generate(), not once for each page.
        QCOMPARE(hookRuns, 1);
        QVERIFY(report.pageCount() > 10);

        // The detail area ends where the footer band begins, measured from the top of the page
        // like the item rectangles.
        const double footerTop = report.paperSize.height() - report.margins.bottom() - report.pageFooter.height;
        QList<int> seen;
        for (int p = 0; p < report.pageCount(); ++p) {
            const ReportPage& page = report.page(p);
            // Holds the numbers, from 0, of the rows placed on this page. Joined over the pages
            // they must be exactly 0 to 999, which shows a row that was lost, printed twice or out
            // of order.
            seen << page.detailRows;
            for (const ReportPageItem& item : page.items)
                if (item.kind == ReportElementKind::Memo)
                    QVERIFY2(item.rect.bottom() <= footerTop + 1e-6, qPrintable(QStringLiteral("page %1 cut a row").arg(p + 1)));
            QVERIFY(report.pageText(p).contains(QStringLiteral("Pag.: %1").arg(p + 1)));
            // The title band belongs to the first page alone, while the page header and footer
            // appear on each one.
            QCOMPARE(report.pageText(p).contains(QStringLiteral("Relatório de Linhas")), p == 0);
            QVERIFY(report.pageText(p).contains(QStringLiteral("Linha / Descrição")));
        }
        QCOMPARE(seen.size(), 1000);
        for (int i = 0; i < 1000; ++i)
            QCOMPARE(seen[i], i);
        QVERIFY(report.pageText(report.pageCount() - 1).contains(QStringLiteral("Fim do relatório")));
        // the memo shows the whole text: its last word is on the page
        const QStringList first = report.pageText(0);
        // The page text is a list of pieces and a wrapped memo can fill several, so they are
        // joined before the search.
        QVERIFY(first.join(u' ').contains(QStringLiteral("fim1")));
        QVERIFY(first.contains(QStringLiteral("0001")));
    }

    void pdfHoldsTheText()
    {
        Query rows(QStringLiteral("Data_Base"), nullptr);
        rows.setSql(QStringLiteral("select 1 id, 'Descrição com acentuação' descricao"));
        rows.open();
        Report report = rowsReport(&rows);
        report.setPaper(Paper::Carta);
        // The process number in the name keeps test runs at the same time from overwriting each
        // other's file.
        const QString path = QDir(QDir::tempPath()).filePath(QStringLiteral("report-%1.pdf").arg(QCoreApplication::applicationPid()));
        report.exportPdf(path);
        const QString text = pdfText(path);
        // Removed before the checks, so that a failing one leaves no file behind.
        QFile::remove(path);
        QVERIFY2(text.contains(QStringLiteral("Descrição com acentuação")), qPrintable(text));
        QVERIFY(text.contains(QStringLiteral("Pag.: 1")));
        // A file that cannot be written raises an exception, so the caller never takes a missing
        // PDF for a finished one.
        QVERIFY_THROWS_EXCEPTION(Exception, report.exportPdf(QStringLiteral("/nonexistent/folder/x.pdf")));
    }

    void masksFormatsAndImages()
    {
        Query rows(QStringLiteral("Data_Base"), nullptr);
        rows.setSql(QStringLiteral("select '43261212345678000195550010000045011000031534' chave, 1234.5::numeric valor,"
                                   " timestamp '2026-03-07 14:05:00' quando"));
        rows.open();
        Report report;
        report.pipeline = &rows;
        report.detail.height = 6;
        ReportElement key{ReportElementKind::DBText, QStringLiteral("k"), QRectF(0, 0, 120, 5)};
        key.field = QStringLiteral("CHAVE");
        // The field holds bare digits and the mask only inserts the separators: its 44 places of 9
        // take the 44 digits in order.
        key.editMask = QStringLiteral("99-9999-99.999.999/9999-99-99-999-999999999-999999999-9;0;_");
        report.detail.add(key);
        ReportElement value{ReportElementKind::DBText, QStringLiteral("v"), QRectF(120, 0, 30, 5)};
        value.field = QStringLiteral("VALOR");
        value.displayFormat = QStringLiteral(",0.0000");
        report.detail.add(value);
        ReportElement when{ReportElementKind::DBText, QStringLiteral("w"), QRectF(150, 0, 40, 5)};
        when.field = QStringLiteral("QUANDO");
        // mm has two meanings by position: the month after dd, the minutes after hh. The value
        // prints as 07/03/2026 14:05.
        when.displayFormat = QStringLiteral("dd/mm/yyyy hh:mm");
        report.detail.add(when);
        QImage logo(20, 10, QImage::Format_RGB32);
        logo.fill(Qt::red);
        ReportElement image{ReportElementKind::Image, QStringLiteral("logo"), QRectF(0, 0, 40, 20)};
        image.image = logo;
        report.title.height = 20;
        report.title.add(image);
        report.generate();
        // Only the three fields give text; the image in the title band adds no entry. 1234.5 shows
        // a point for thousands and a comma before the four decimals.
        QCOMPARE(report.pageText(0), (QStringList{"43-2612-12.345.678/0001-95-55-001-000004501-100003153-4", "1.234,5000",
                                                  "07/03/2026 14:05"}));
        const QImage page = report.pageImage(0, 2.0);
        QCOMPARE(page.size(), QSize(420, 594));
        // Samples the middle of the 40 by 20 frame: half its size, plus the margin of 6.35, times
        // 2 pixels per unit, which is pixel 52, 32.
        QCOMPARE(QColor(page.pixel(int((6.35 + 20) * 2), int((6.35 + 10) * 2))), QColor(Qt::red)); // stretched to its frame
    }
};

// Laying out text and painting pages needs fonts, so this test takes the full application and not
// the guiless one.
QTEST_MAIN(TestReport)
#include "tst_report.moc"
