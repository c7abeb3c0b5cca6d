// Prints how long a 5,000-row report takes to reach its first preview page and to be
// written as PDF. Runs on the private database (scripts/db-start.sh).
#include "BenchSupport.h"
#include "TestDatabase.h"
#include "db/Database.h"
#include "db/Query.h"
#include "report/Report.h"

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFileInfo>
#include <cstdio>

using namespace platform;

// The rows come from generate_series, so no table has to be filled first. The exit code is 1 when
// the first page has no picture.
int main(int argc, char** argv)
{
    offscreenWithoutDisplay();
    QApplication app(argc, argv);
    // Text that is not a number becomes 0, and generate_series(1, 0) yields no rows.
    const int rows = argc > 1 ? std::atoi(argv[1]) : 5000;
    // Declared first and so destroyed last, after the database object and the query that depend on
    // it.
    testsupport::TestDatabase server;
    Database db(QStringLiteral("Data_Base"));
    db.adoptHandle(server.connect());

    Query query(QStringLiteral("Data_Base"), nullptr);
    // g % 4 appends the suffix 0 to 3 times, so names differ in length and the stretching memo has
    // rows of different heights to lay out. Row 3 gets three suffixes and the quantity 3.75.
    query.setSql(QStringLiteral("select g codigo, 'MATERIAL DE TESTE NUMERO ' || g || repeat(' COM DESCRICAO LONGA', g % 4) nome,"
                                " 'UN' unidade, g * 1.25 quantidade from generate_series(1, :N) g"));
    query.paramByName(QStringLiteral("N")).setAsInteger(rows);
    query.open();

    Report report;
    report.setPaper(Paper::Carta);
    report.pipeline = &query;
    report.pageHeader.height = 10;
    report.pageHeader.add({ReportElementKind::Label, {}, QRectF(0, 0, 200, 8), QStringLiteral("Relatório de teste")});
    report.detail.height = 5;
    const struct { const char* field; double x, w; bool memo; } cells[] = {
        {"CODIGO", 0, 20, false}, {"NOME", 22, 120, true}, {"UNIDADE", 145, 15, false}, {"QUANTIDADE", 162, 30, false}};
    for (const auto& c : cells) {
        ReportElement e{c.memo ? ReportElementKind::Memo : ReportElementKind::DBText, {}, QRectF(c.x, 0, c.w, 5)};
        e.field = QLatin1String(c.field);
        e.stretch = c.memo;
        // Comparing with a QLatin1String compares the characters; two plain char pointers would
        // compare addresses.
        e.displayFormat = c.field == QLatin1String("QUANTIDADE") ? QStringLiteral(",0.0000") : QString();
        report.detail.add(e);
    }
    report.pageFooter.height = 8;
    report.pageFooter.add({ReportElementKind::PageNumber, {}, QRectF(150, 1, 40, 6), QStringLiteral("Pag.: ")});

    QElapsedTimer timer;
    timer.start();
    report.generate();
    // 96 dots per inch over 25.4 mm is about 3.78 pixels per millimetre. The figure covers
    // generate() and this drawing.
    const QImage first = report.pageImage(0, 96 / 25.4);
    const double firstPage = timer.nsecsElapsed() / 1e6;

    const QString pdf = QDir(QDir::tempPath()).filePath(QStringLiteral("bench-report.pdf"));
    // Restarted after generation, so the PDF figure holds the export alone.
    timer.restart();
    report.exportPdf(pdf);
    const double pdfMs = timer.nsecsElapsed() / 1e6;
    const qint64 size = QFileInfo(pdf).size();
    QFile::remove(pdf);

    std::printf("rows:                     %d (%d pages)\n", rows, report.pageCount());
    std::printf("first preview page:       %8.1f ms\n", firstPage);
    std::printf("PDF written:              %8.1f ms (%lld KiB)\n", pdfMs, size / 1024);
    return first.isNull() ? 1 : 0;
}
