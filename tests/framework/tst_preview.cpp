// The preview window over a real report, and the page box's numeric edit.
#include "ScreenReader.h"
#include "Preview.h"
#include "DataBaseFixture.h"
#include "KeyBurst.h"
#include "ModalWatcher.h"
#include "db/Database.h"
#include "db/Query.h"
#include "report/Report.h"
#include "report/ReportViewer.h"
#include "ui/NumEdit.h"

#include <QApplication>
#include <QComboBox>
#include <QCheckBox>
#include <QLabel>
#include <QProcess>
#include <QLineEdit>
#include <QPrintDialog>
#include <QRadioButton>
#include <QSpinBox>
#include <QTemporaryDir>
#include <QScrollBar>
#include <QToolButton>
#include <QComboBox>
#include <QStyleOptionComboBox>
#include <QtTest>

using namespace platform;

// Drives the print preview over reports fed by generated rows, and a numeric edit alone in a bare
// window. The preview tests share one shape: a query and a report are built, a ModalWatcher gets
// the window to wait for and the steps to run, and Execute is called last, so the steps run while
// Execute is still waiting. What the steps see goes into a string list, compared once Execute has
// returned. The database fixture is opened once for the whole class. The numeric edit tests use
// keys, focus changes and bounds instead.
class TestPreview : public QObject
{
    Q_OBJECT
    testsupport::DataBaseFixture fixture;

    // A report of one numbered row per detail band over `rows` ("select g id ...").
    static void numberedRows(Report& report, Query& rows)
    {
        // The report keeps the address of the caller's query, so the query has to outlive it; the
        // tests declare `rows` before `report` for that reason.
        report.pipeline = &rows;
        // As high as its one element, so the rows follow each other closely and a few hundred of
        // them fill several pages.
        report.detail.height = 6;
        ReportElement id{ReportElementKind::DBText, QStringLiteral("id"), QRectF(0, 0, 30, 6)};
        id.field = QStringLiteral("ID");
        report.detail.add(id);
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

    // One walk through the window from opening to Esc. The order matters, as each step starts from
    // the page the one before left: 3 typed, 4 by the button, back to 1, 2 by Page Down, then the
    // last.
    void previewNavigatesAndZooms()
    {
        Query rows(QStringLiteral("Data_Base"), nullptr);
        // Enough rows for at least four pages: the steps type page 3 and then move on to page 4.
        rows.setSql(QStringLiteral("select g id from generate_series(1, 400) g"));
        rows.open();
        Report report;
        numberedRows(report, rows);
        int generations = 0;
        report.beforePrint = [&generations](Report&) { ++generations; };

        TF_Preview preview;
        QStringList checks;
        // Set up before Execute, which does not return until the window is closed. A QVERIFY that
        // fails in here leaves only the lambda; `checks` then stays short and the comparison at
        // the end fails as well.
        const testsupport::ModalWatcher watcher([&preview](QWidget* w) { return w == &preview; }, [&](QWidget*) {
            (void)QTest::qWaitForWindowActive(&preview, 5000); // short-cut keys need the active window
            QVERIFY_SCREEN_READER_NAMES(&preview);
            // Every zoom item shows whole in the box's text room.
            {
                QComboBox& zoom = *preview.AdrockComboBox1;
                QStyleOptionComboBox option;
                option.initFrom(&zoom);
                // initFrom copies only the general widget state. Whether the box is editable must
                // be set by hand, since a style may lay out the text field differently for it.
                option.editable = zoom.isEditable();
                const QRect texto = zoom.style()->subControlRect(QStyle::CC_ComboBox, &option, QStyle::SC_ComboBoxEditField, &zoom);
                for (int i = 0; i < zoom.count(); ++i)
                    QVERIFY2(zoom.fontMetrics().horizontalAdvance(zoom.itemText(i)) <= texto.width(),
                             qPrintable(QStringLiteral("%1 in %2 px").arg(zoom.itemText(i)).arg(texto.width())));
            }
            checks << QStringLiteral("executed=%1 generations=%2 pages=%3")
                          .arg(preview.Executed).arg(generations).arg(preview.ppViewer1->pageCount());
            // Leaving and re-entering the page box does not generate again.
            preview.AdrockComboBox1->setFocus();
            // The focus went to the zoom box first, because setFocus on a widget that already has
            // it brings no new focus event.
            preview.NumEdit1->setFocus();
            QApplication::processEvents();
            checks << QStringLiteral("generations=%1").arg(generations);

            // With the old number selected, the typed 3 replaces it; otherwise it would be joined
            // to the digits already there.
            preview.NumEdit1->selectAll();
            QTest::keyClicks(preview.NumEdit1, QStringLiteral("3"));
            QTest::keyClick(preview.NumEdit1, Qt::Key_Return);
            checks << QStringLiteral("page=%1").arg(preview.ppViewer1->absolutePageNo());
            preview.SpeedButton5->click();
            // Read from the box, not the viewer: after page 3 the button leads to 4, and the box
            // has to follow.
            checks << QStringLiteral("box=%1").arg(preview.NumEdit1->text());

            // "Tamanho Normal" and "100%" give the same zoom.
            preview.AdrockComboBox1->setCurrentIndex(2);
            // Qt emits `activated` only for a user's choice, not for setCurrentIndex, so the test
            // emits it itself.
            Q_EMIT preview.AdrockComboBox1->activated(2);
            const double normal = preview.ppViewer1->pixelsPerMm();
            Q_EMIT preview.AdrockComboBox1->activated(7);
            // Compared with a tolerance, as two ways of computing a zoom may differ in the last
            // bits. A bool given to arg prints as 0 or 1, hence the "=1" in the expected list.
            checks << QStringLiteral("same zoom=%1").arg(qFuzzyCompare(normal, preview.ppViewer1->pixelsPerMm()));

            // Page Down at the bottom of page 1 shows the top of page 2.
            QTest::keyClick(preview.NumEdit1, Qt::Key_Home, Qt::ControlModifier);
            QScrollBar* v = preview.ppViewer1->verticalScrollBar();
            // With nothing left to scroll on page 1, Page Down has to turn the page.
            v->setValue(v->maximum());
            QTest::keyClick(preview.NumEdit1, Qt::Key_PageDown);
            checks << QStringLiteral("page=%1 top=%2").arg(preview.ppViewer1->absolutePageNo()).arg(v->value() == v->minimum());
            QTest::keyClick(preview.NumEdit1, Qt::Key_End, Qt::ControlModifier);
            checks << QStringLiteral("last=%1").arg(preview.ppViewer1->absolutePageNo() == preview.ppViewer1->pageCount());
            checks << QStringLiteral("status=%1").arg(preview.L_Status->text());
            QTest::keyClick(preview.NumEdit1, Qt::Key_Escape);
            checks << QStringLiteral("closed by Esc=%1").arg(!preview.isVisible());
        });
        preview.Execute(&report);
        // The number of pages depends on the layout, so it is read from the report rather than
        // written into the expected texts.
        const int pages = report.pageCount();
        // The extra parentheses keep the commas inside the braces from splitting the macro's
        // arguments.
        QCOMPARE(checks, (QStringList{QStringLiteral("executed=1 generations=1 pages=%1").arg(pages), "generations=1", "page=3",
                                      "box=4", "same zoom=1", "page=2 top=1", "last=1",
                                      QStringLiteral("status=Página %1 de %1").arg(pages), "closed by Esc=1"}));
        QVERIFY(!preview.isVisible());
    }

    // "Imprime" asks where, which pages and how many copies, as a print does in any program:
    // cancelled, nothing is printed; to a PDF file, pages 2 to 3 twice, in the order the
    // collate box says.
    void printAsksWhereWhichPagesAndCopies_data()
    {
        QTest::addColumn<bool>("collate");
        QTest::addColumn<QList<int>>("pages");
        // Two pages in two copies make four sheets: whole sets one after the other here, each page
        // twice in a row in the next case.
        QTest::newRow("collated") << true << QList<int>{2, 3, 2, 3};
        QTest::newRow("not collated") << false << QList<int>{2, 2, 3, 3};
    }
    void printAsksWhereWhichPagesAndCopies()
    {
        QFETCH(bool, collate);
        QFETCH(QList<int>, pages);
        Query rows(QStringLiteral("Data_Base"), nullptr);
        rows.setSql(QStringLiteral("select g id from generate_series(1, 200) g"));
        rows.open();
        Report report;
        numberedRows(report, rows);
        QTemporaryDir dir;
        // A fresh directory holds no such file, so "pdf=0" after the cancelled round shows that
        // nothing was written.
        const QString pdf = dir.filePath(QStringLiteral("recibo.pdf"));
        TF_Preview preview;
        QStringList seen;
        const testsupport::ModalWatcher watcher([&preview](QWidget* w) { return w == &preview; }, [&](QWidget*) {
            // Cancel comes first: after a real print the file would exist and the check for
            // "pdf=0" would mean nothing.
            for (const bool cancel : {true, false}) {
                // Made anew for each round and before the click, because the click does not return
                // until the print dialog is closed.
                const testsupport::ModalWatcher dialog(
                    [](QWidget* w) { return qobject_cast<QPrintDialog*>(w) != nullptr; }, [&](QWidget* d) {
                        seen << d->windowTitle();
                        if (cancel) {
                            testsupport::pressKey(d, Qt::Key_Escape);
                            return;
                        }
                        // The controls are found by the object names they have inside Qt's own
                        // print dialog. These are not public interface; findChild gives null if a
                        // Qt release changes one.
                        auto* printers = d->findChild<QComboBox*>(QStringLiteral("printers"));
                        QVERIFY(printers);
                        printers->setCurrentIndex(printers->count() - 1); // the PDF file, always last
                        d->findChild<QLineEdit*>(QStringLiteral("filename"))->setText(pdf);
                        d->findChild<QSpinBox*>(QStringLiteral("copies"))->setValue(2);
                        d->findChild<QCheckBox*>(QStringLiteral("collate"))->setChecked(collate);
                        QTest::mouseClick(d->findChild<QRadioButton*>(QStringLiteral("printRange")), Qt::LeftButton);
                        d->findChild<QSpinBox*>(QStringLiteral("from"))->setValue(2);
                        d->findChild<QSpinBox*>(QStringLiteral("to"))->setValue(3);
                        testsupport::pressKey(d, Qt::Key_Return);
                    });
                QTest::mouseClick(preview.B_Imprime, Qt::LeftButton);
                seen << QStringLiteral("pdf=%1").arg(QFile::exists(pdf));
            }
        });
        preview.Execute(&report);
        // Pages 2 to 3 can only be asked for if the report has them.
        QVERIFY(report.pageCount() >= 3);
        QCOMPARE(seen, (QStringList{"Imprimir", "pdf=0", "Imprimir", "pdf=1"}));
        // Each sheet of the file, by the first row the report put on its page.
        QStringList printed, expected;
        // Asks for one sheet more than expected, 1 to 5 for four pages: a fifth sheet with text
        // would be added to `printed` and break the comparison.
        for (int sheet = 1; sheet <= pages.size() + 1; ++sheet) {
            QProcess text;
            // The same number as first and last page extracts a single sheet, and "-" sends its
            // text to standard output. The pdftotext program has to be on the path.
            text.start(QStringLiteral("pdftotext"), {QStringLiteral("-f"), QString::number(sheet), QStringLiteral("-l"),
                                                     QString::number(sheet), pdf, QStringLiteral("-")});
            QVERIFY(text.waitForFinished(30000));
            // trimmed also takes off the form feed that pdftotext puts after a page, so a sheet
            // without text gives an empty string and is left out.
            const QString first = QString::fromUtf8(text.readAllStandardOutput()).trimmed().section(u'\n', 0, 0);
            if (!first.isEmpty())
                printed << first;
        }
        // Page numbers start at 1 and pageText counts from 0: page 2 is index 1.
        for (const int page : pages)
            expected << report.pageText(page - 1).first();
        QCOMPARE(printed, expected);
    }

    void numEditTyping_data()
    {
        QTest::addColumn<int>("decimals");
        QTest::addColumn<QString>("keys");
        QTest::addColumn<double>("value");
        QTest::newRow("comma") << 2 << "1,5" << 1.5;
        QTest::newRow("full stop") << 2 << "1.5" << 1.5;
        // The minus is typed behind the digits and still turns the whole value, 1.5 to -1.5; a
        // second one turns it back.
        QTest::newRow("minus flips") << 2 << "1,5-" << -1.5;
        QTest::newRow("minus twice") << 2 << "1,5--" << 1.5;
        // With both decimals taken, the 9 typed at the end is refused and 1,25 stays.
        QTest::newRow("decimals full") << 2 << "1,259" << 1.25;
        QTest::newRow("letters refused") << 2 << "1a2" << 12.0;
        // Without decimals the separator is dropped, so 3 and 7 join to 37.
        QTest::newRow("no decimals") << 0 << "3,7" << 37.0;
        // The second comma only moves the cursor behind the first one, so the 3 lands before the
        // 2: 1,32.
        QTest::newRow("second separator jumps behind the first") << 2 << "1,2,3" << 1.32;
    }
    void numEditTyping()
    {
        QFETCH(int, decimals);
        QFETCH(QString, keys);
        QFETCH(double, value);
        QWidget window;
        auto* edit = new TNumEdit(&window);
        // Somewhere for the focus to go, so that the numeric edit can lose it.
        auto* other = new QLineEdit(&window);
        other->move(0, 40);
        edit->setDecimals(decimals);
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        edit->setFocus();
        QApplication::processEvents();
        // Whatever text the edit showed on getting the focus must not mix with the typed keys.
        edit->clear();
        QTest::keyClicks(edit, keys);
        QCOMPARE(edit->value(), value);
        other->setFocus();
        // Leaving the edit may change how the number is written, but not its value.
        QCOMPARE(edit->value(), value);
    }

    void numEditDisplayAndBounds()
    {
        QWidget window;
        auto* edit = new TNumEdit(&window);
        auto* other = new QLineEdit(&window);
        other->move(0, 40);
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        other->setFocus();
        QApplication::processEvents();
        edit->setValue(1234.5);
        QCOMPARE(edit->text(), QStringLiteral("1.234,50")); // not focused: grouped
        edit->setFocus();
        QApplication::processEvents();
        QCOMPARE(edit->text(), QStringLiteral("1234,50")); // focused: plain
        // a digit typed inside full decimals drops the last one
        edit->setCursorPosition(5);
        // Position 5 is just behind the comma of "1234,50": the 9 goes in before the 5, and the 0
        // at the end falls away.
        QTest::keyClick(edit, Qt::Key_9);
        QCOMPARE(edit->text(), QStringLiteral("1234,95"));

        int outOfRange = 0;
        // The value is already outside these bounds when they are set; the callback is counted
        // once the focus leaves.
        edit->setBounds(1, 100);
        edit->onOutOfRange = [&outOfRange](TNumEdit&) { ++outOfRange; };
        other->setFocus();
        QApplication::processEvents();
        QCOMPARE(outOfRange, 1);
        // The focus returns to the edit through the event loop, so the check waits for it. The
        // text is left as typed, not cut down to the bound of 100.
        QTRY_VERIFY(edit->hasFocus());
        QCOMPARE(edit->text(), QStringLiteral("1234,95"));
    }
};

QTEST_MAIN(TestPreview)
#include "tst_preview.moc"
