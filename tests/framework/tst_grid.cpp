// The grid layer over a real dataset: model consistency, check boxes posted at once,
// navigation over focusable cells, run-time flags, footer, styles and editors (the
// button editor included).
#include "DataBaseFixture.h"
#include "GridChecks.h"
#include "KeyBurst.h"
#include "db/Database.h"
#include "db/Query.h"
#include "ui/DataGrid.h"
#include "ui/GridModel.h"
#include "ui/MaskEdit.h"

#include <QAbstractItemModelTester>
#include <QApplication>
#include <QHeaderView>
#include <QToolButton>
#include <QtTest>

using namespace platform;

// QtTest calls init() and cleanup() around each test and each data row, so every one starts with a
// new grid and a query not yet opened. Grid rows count from 0 but recNo() counts from 1: grid row
// 2 is record 3.
class TestGrid : public QObject
{
    Q_OBJECT
    testsupport::DataBaseFixture fixture;
    std::unique_ptr<Query> query;
    // The grid works on the query through a plain pointer. Being declared after it, the grid is
    // also destroyed first.
    std::unique_ptr<DataGrid> grid;

private Q_SLOTS:
    void initTestCase()
    {
        fixture.open();
    }
    void cleanupTestCase()
    {
        fixture.close();
    }

    // Builds the five grid columns in the same order as the query's fields, so one number serves
    // both: 0 tick, 1 code, 2 name, 3 quantity, 4 unit. The query stays closed, and each test
    // opens it when its own preparations are done.
    void init()
    {
        query = std::make_unique<Query>(QStringLiteral("Data_Base"), nullptr);
        // The constants 0 and 1.5 give tick and quantity known starting values, and sorting by the
        // second field, the code, fixes the rows: row 0 is 1001 and row 4 is 1005.
        query->setSql(QStringList{
            QStringLiteral("select 0 selecionado, codigo_material, nome, 1.5::numeric quantidade, codigo_unidade_medida"),
            QStringLiteral("  from tavro_mat.material where codigo_material between 1001 and 1005 order by 2")});
        // Posted changes stay in the query's cache, where rowUpdateStatus() can report them. No
        // test here applies them, so the table's rows remain the same for the next test.
        query->setCachedUpdates(true);
        grid = std::make_unique<DataGrid>();
        // Columns refer to a band by its index, so the order of these two calls matters: band = 1
        // below means "Contagem".
        grid->addBand({QStringLiteral("Material"), 0});
        grid->addBand({QStringLiteral("Contagem"), 0});
        GridColumn tick{QStringLiteral("colSel"), QString(), QStringLiteral("SELECIONADO")};
        tick.editor = EditorKind::CheckBox;
        // These are the values written to the field when the box is ticked or cleared;
        // checkBoxPostsAtOnce() reads them back as 1 and 0.
        tick.checkedValue = 1;
        tick.uncheckedValue = 0;
        grid->addColumn(tick);
        GridColumn code{QStringLiteral("colCodigo"), QStringLiteral("Material"), QStringLiteral("CODIGO_MATERIAL")};
        // Not editable but still focusable, so the cursor can stop here, unlike on the name column
        // below, which gives up both.
        code.editing = false;
        grid->addColumn(code);
        GridColumn name{QStringLiteral("colNome"), QStringLiteral("Nome"), QStringLiteral("NOME")};
        name.editing = false;
        name.focusing = false;
        grid->addColumn(name);
        GridColumn qty{QStringLiteral("colQtd"), QStringLiteral("Quantidade"), QStringLiteral("QUANTIDADE")};
        qty.band = 1;
        qty.editor = EditorKind::Currency;
        qty.decimals = 4;
        // Four fixed decimals, so 1.5 is shown as "1,5000", with a comma as the decimal separator
        // on screen.
        qty.displayFormat = QStringLiteral(",0.0000;-,0.0000");
        grid->addColumn(qty);
        GridColumn unit{QStringLiteral("colUnidade"), QStringLiteral("Unidade"), QStringLiteral("CODIGO_UNIDADE_MEDIDA")};
        unit.band = 1;
        unit.editor = EditorKind::Mask;
        // The ">" turns letters into capitals and each L takes one letter, so a unit is two
        // letters and digits are refused.
        unit.mask = QStringLiteral(">LL;0;_");
        grid->addColumn(unit);
        grid->setDataSet(query.get());
        grid->resize(700, 300);
    }
    // The grid goes first because it still points to the query.
    void cleanup()
    {
        grid.reset();
        query.reset();
    }

    void modelStaysConsistent()
    {
        // Attached before the query opens, the tester watches every change the model announces
        // from the first row on, and reports a broken model rule as a test failure.
        QAbstractItemModelTester tester(grid->gridModel(), QAbstractItemModelTester::FailureReportingMode::QtTest);
        query->open();
        QCOMPARE(grid->gridModel()->rowCount(), 5);
        QCOMPARE(grid->gridModel()->columnCount(), 5);
        QCOMPARE(grid->gridModel()->index(0, 3).data().toString(), QStringLiteral("1,5000"));
        // The appended record is cancelled, so the count goes back to 5; deleting the last record
        // then leaves 4, and closing empties the model. The tester checks the signals of each step
        // along the way.
        query->append();
        query->cancel();
        query->last();
        query->deleteRecord();
        QCOMPARE(grid->gridModel()->rowCount(), 4);
        query->close();
        QCOMPARE(grid->gridModel()->rowCount(), 0);
    }

    void checkBoxPostsAtOnce()
    {
        query->open();
        QList<int> changed;
        grid->onEditValueChanged = [&](int column) { changed << column; };
        QAbstractItemModel* model = grid->gridModel();
        QVERIFY(model->flags(model->index(2, 0)) & Qt::ItemIsUserCheckable);
        // The dataset stands on record 1 while the box belongs to row 2. Setting it has to move
        // the dataset to record 3, write the value and post it, which is why the state is already
        // Browse on the next line.
        QVERIFY(model->setData(model->index(2, 0), Qt::Checked, Qt::CheckStateRole));
        QCOMPARE(query->state(), DataSetState::Browse);
        QCOMPARE(query->recNo(), 3);
        QCOMPARE(query->fieldByName(QStringLiteral("SELECIONADO")).asInteger(), 1);
        QCOMPARE(model->index(2, 0).data(Qt::CheckStateRole).toInt(), int(Qt::Checked));
        // One tick gives one notification, with the column's index and not the row's.
        QCOMPARE(changed, QList<int>{0});
        QVERIFY(model->setData(model->index(2, 0), Qt::Unchecked, Qt::CheckStateRole));
        QCOMPARE(query->fieldByName(QStringLiteral("SELECIONADO")).asInteger(), 0);
    }

    void enterAndTabSkipCellsThatTakeNoFocus()
    {
        query->open();
        grid->show();
        QVERIFY(QTest::qWaitForWindowExposed(grid.get()));
        grid->setFocus();
        // From column 1, Return passes column 2 and stops at 3, Tab goes on to 4, and Return in
        // the last column continues at column 0 of row 1.
        grid->setCurrentIndex(grid->gridModel()->index(0, 1));
        QTest::keyClick(grid.get(), Qt::Key_Return);
        QCOMPARE(grid->focusedColumn(), 3); // "Nome" takes no focus
        QTest::keyClick(grid.get(), Qt::Key_Tab);
        QCOMPARE(grid->focusedColumn(), 4);
        QTest::keyClick(grid.get(), Qt::Key_Return);
        QCOMPARE(grid->currentIndex().row(), 1); // on to the next row
        QCOMPARE(grid->focusedColumn(), 0);
        QCOMPARE(query->recNo(), 2); // the dataset follows the grid
        // The link works both ways: before this the dataset followed the cursor, and now moving
        // the dataset to record 5 must bring the grid to row 4.
        query->last();
        QCOMPARE(grid->currentIndex().row(), 4); // and the grid the dataset
    }

    void flagsChangeAtRunTime()
    {
        query->open();
        QAbstractItemModel* model = grid->gridModel();
        QVERIFY(!(model->flags(model->index(0, 1)) & Qt::ItemIsEditable));
        // The model reads this flag from the column each time flags() is asked, so the change
        // shows without a refresh. Visibility is handled by the view, hence the refreshColumns()
        // call after it.
        grid->columnByName(QStringLiteral("colCodigo"))->editing = true;
        QVERIFY(model->flags(model->index(0, 1)) & Qt::ItemIsEditable);
        grid->columnByName(QStringLiteral("colNome"))->visible = false;
        grid->refreshColumns();
        QVERIFY(grid->isColumnHidden(2));
    }

    void typedValuesGoThroughTheEditors()
    {
        query->open();
        grid->show();
        QVERIFY(QTest::qWaitForWindowExposed(grid.get()));
        const QModelIndex qty = grid->gridModel()->index(1, 3);
        grid->setCurrentIndex(qty);
        grid->edit(qty);
        // An open editor takes the focus, so it is fetched from there. The cast gives null if no
        // editor opened, which the check after it catches.
        auto* editor = qobject_cast<QLineEdit*>(QApplication::focusWidget());
        QVERIFY(editor);
        editor->selectAll();
        // The comma typed here is the decimal separator: the field gets 2.25 and the cell shows
        // "2,2500".
        QTest::keyClicks(editor, QStringLiteral("2,25"));
        QTest::keyClick(editor, Qt::Key_Return);
        // Column 4 follows in the same row, so Return saves the value without leaving record 2.
        QCOMPARE(query->recNo(), 2);
        QCOMPARE(query->fieldByName(QStringLiteral("QUANTIDADE")).asFloat(), 2.25);
        QCOMPARE(grid->gridModel()->index(1, 3).data().toString(), QStringLiteral("2,2500"));
        QCOMPARE(grid->focusedColumn(), 4); // Enter moved on

        const QModelIndex unit = grid->gridModel()->index(1, 4);
        grid->edit(unit);
        auto* mask = qobject_cast<MaskEdit*>(QApplication::focusWidget());
        QVERIFY(mask);
        QCOMPARE(mask->editMask().text(), QStringLiteral(">LL;0;_"));
        mask->selectAll();
        // Setting the caret also drops the selection, so typing begins at the mask's first place
        // and overwrites what is there.
        mask->setCursorPosition(0);
        // The "1" is refused by the letter place, "k" and "g" fill both places in capitals, and
        // the result is "KG".
        QTest::keyClicks(mask, QStringLiteral("k1g"));
        QTest::keyClick(mask, Qt::Key_Return);
        // Enter in the last cell posted the row and moved on to the next one.
        QCOMPARE(query->recNo(), 3);
        // The current record is already the third, so the edited one is read by its row index, 1.
        // Its Modified status shows that the row was posted to the cache.
        QCOMPARE(query->rowValue(1, 4).toString(), QStringLiteral("KG"));
        QCOMPARE(query->rowUpdateStatus(1), UpdateStatus::Modified);
    }

    // A button editor on the rows its hook chooses: a click keeps the typed text, closes
    // the editor (which must not write its text over the hook's value) and calls the hook
    // with the row; other rows get the plain text editor.
    void buttonEditorOnChosenRows()
    {
        query->open();
        grid->show();
        QVERIFY(QTest::qWaitForWindowExposed(grid.get()));
        GridColumn& nome = grid->column(2);
        nome.editing = true;
        nome.focusing = true;
        nome.upperCase = true;
        nome.buttonHint = QStringLiteral("Localizar Nome");
        // The hook decides per row and takes the place of the column's fixed editor kind. A column
        // without a hook, such as the quantity, keeps its own kind.
        nome.editorForRow = [](int row) { return row == 0 ? EditorKind::Button : EditorKind::Text; };
        QList<int> clickedRows;
        QString typedBeforeClick;
        // The hook first notes what the field holds on entry, which shows whether the typed text
        // was saved before the call. It then replaces the value and moves on, as a search dialog's
        // result would.
        nome.onButtonClick = [&](int row) {
            clickedRows << row;
            typedBeforeClick = query->fieldByName(QStringLiteral("NOME")).asString();
            query->fieldByName(QStringLiteral("NOME")).setAsString(QStringLiteral("ESCOLHIDO"));
            grid->focusNextCell();
        };
        QCOMPARE(grid->editorKind(0, 2), EditorKind::Button);
        QCOMPARE(grid->editorKind(1, 2), EditorKind::Text);
        QCOMPARE(grid->editorKind(0, 3), EditorKind::Currency);

        // a plain row: no button
        grid->setCurrentIndex(grid->gridModel()->index(1, 2));
        grid->edit(grid->gridModel()->index(1, 2));
        // The text editor is a MaskEdit as well, so the type alone does not tell the two kinds
        // apart; the missing tool button does.
        auto* plain = qobject_cast<MaskEdit*>(QApplication::focusWidget());
        QVERIFY(plain);
        QVERIFY(plain->findChildren<QToolButton*>().isEmpty());
        QTest::keyClick(plain, Qt::Key_Escape);

        const QModelIndex cell = grid->gridModel()->index(0, 2);
        grid->setCurrentIndex(cell);
        grid->edit(cell);
        auto* editor = qobject_cast<MaskEdit*>(QApplication::focusWidget());
        QVERIFY(editor);
        const QList<QToolButton*> buttons = editor->findChildren<QToolButton*>();
        QCOMPARE(buttons.size(), 1);
        QCOMPARE(buttons.first()->toolTip(), QStringLiteral("Localizar Nome"));
        QVERIFY(buttons.first()->geometry().left() > editor->width() / 2); // at the right
        editor->selectAll();
        QTest::keyClicks(editor, QStringLiteral("abc"));
        // click() runs the connected code before it returns, so the results can be checked on the
        // next line without waiting for events.
        buttons.first()->click();
        QCOMPARE(clickedRows, QList<int>{0});
        // "abc" reached the field as "ABC": the column's upperCase applied while typing, and the
        // text was saved before the hook ran.
        QCOMPARE(typedBeforeClick, QStringLiteral("ABC"));
        QVERIFY(!editor->isVisible()); // closed
        QCOMPARE(query->fieldByName(QStringLiteral("NOME")).asString(), QStringLiteral("ESCOLHIDO"));
        QCOMPARE(grid->focusedColumn(), 3);
        // Closing an editor only schedules its deletion. Carrying that out here shows that the
        // editor does not write "ABC" back at the end of its life, over the value the hook chose.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        QCOMPARE(query->rowValue(0, 2).toString(), QStringLiteral("ESCOLHIDO"));
    }

    // However a cell editor opens, of whatever kind, its whole text is selected and the
    // first key typed replaces the cell's value (every way of testsupport::waysIntoACell,
    // at once and with a pause); once a key went into the editor, a click places the
    // caret as usual. Every event goes through the window.
    void editorsOpenWithTheWholeTextSelected_data()
    {
        QTest::addColumn<int>("column");
        QTest::addColumn<int>("kind");
        QTest::addColumn<QString>("way");
        QTest::addColumn<int>("pauseMs");
        QTest::addColumn<QString>("keys");
        QTest::addColumn<QString>("stored");
        // The two keys of a kind differ from each other, so their order can be checked, and its
        // editor accepts both: digits for numbers, two letters for the two-place mask.
        struct Kind { const char* name; int column; EditorKind kind; const char* keys; };
        const Kind kinds[] = {
            {"currency", 3, EditorKind::Currency, "41"},
            {"integer", 1, EditorKind::Integer, "41"},
            {"mask", 4, EditorKind::Mask, "CX"},
            {"text", 2, EditorKind::Text, "AB"},
            {"button", 2, EditorKind::Button, "AB"},
        };
        // Each kind is crossed with every way into a cell and both pauses. The keys serve as the
        // expected value too, since they should replace the old text completely.
        for (const Kind& k : kinds) {
            const QString keys = QString::fromLatin1(k.keys);
            for (const QString& way : testsupport::waysIntoACell())
                for (int pause : {0, 150})
                    QTest::addRow("%s: %s, pause %d ms", k.name, qPrintable(way), pause)
                        << k.column << int(k.kind) << way << pause << keys << keys;
            if (k.kind != EditorKind::Mask) // (a mask's places are overwritten, not shifted)
                QTest::addRow("%s: typed, then a click places the caret", k.name)
                    << k.column << int(k.kind) << QStringLiteral("typed, click") << 0 << keys << QString(keys[1]) + keys[0];
        }
    }
    void editorsOpenWithTheWholeTextSelected()
    {
        QFETCH(int, column);
        QFETCH(int, kind);
        QFETCH(QString, way);
        QFETCH(int, pauseMs);
        QFETCH(QString, keys);
        QFETCH(QString, stored);
        query->open();
        // Only the column under test takes the focus: Enter and Tab go down its rows.
        for (int c = 0; c < grid->columnCount(); ++c)
            grid->column(c).focusing = c == column;
        // init() leaves the code and name columns read-only, so editing is switched on for
        // whichever column the data row names, and its editor kind is replaced.
        grid->column(column).editing = true;
        grid->column(column).editor = EditorKind(kind);
        grid->refreshColumns();
        grid->show();
        grid->activateWindow();
        // Keys sent through the window reach its focus widget, so the window has to be active
        // before the first one.
        QVERIFY(QTest::qWaitForWindowActive(grid.get()));
        // An empty cell would pass without anything having been selected, so the old value must
        // have some text.
        QVERIFY(!query->rowValue(1, column).toString().isEmpty());
        if (way == QLatin1String("typed, click")) {
            grid->setFocus();
            grid->setFocusedCell(1, column);
            // F2 opens the editor and the first key then replaces the old value. From here on a
            // click should just place the caret.
            testsupport::pressKey(grid.get(), Qt::Key_F2);
            testsupport::typeKeys(grid.get(), keys.left(1));
            auto* editor = qobject_cast<QLineEdit*>(QApplication::focusWidget());
            QVERIFY(editor);
            testsupport::clickAt(*editor, QPoint(1, editor->height() / 2)); // before the key typed
            // The first key is already in the editor; the shared code below types what is left.
            keys = keys.mid(1);
        } else {
            testsupport::reachCell(*grid, 1, column, way, pauseMs, keys); // (a mask takes Tab only when complete)
            // A failed check inside a helper returns only from that helper, so the test has to
            // stop itself here.
            if (QTest::currentTestFailed())
                return;
        }
        testsupport::typeKeys(grid.get(), keys);
        testsupport::pressKey(grid.get(), Qt::Key_Return);
        QCOMPARE(query->rowValue(1, column).toString(), stored);
        // These ways type the same keys into the row above on the way down, so row 0 must hold
        // them too, unchanged by what was typed in row 1.
        if (way.startsWith(QLatin1String("typed, ")) && way != QLatin1String("typed, click"))
            QCOMPARE(query->rowValue(0, column).toString(), keys); // the row above kept its own
    }

    void footerStylesAndBands()
    {
        query->open();
        // Text before the number format is kept: five rows give "Total:5". The sum is 5 * 1.5 =
        // 7.5, shown with two decimals as "7,50".
        grid->setFooterSummary(1, SummaryKind::Count, QStringLiteral("Total:,0"));
        grid->setFooterSummary(3, SummaryKind::Sum, QStringLiteral(",0.00"));
        QCOMPARE(grid->footerText(1), QStringLiteral("Total:5"));
        QCOMPARE(grid->footerText(3), QStringLiteral("7,50"));

        grid->evenRowColor = QColor(240, 240, 240);
        grid->oddRowColor = Qt::white;
        // Rows count from 0, so the first row on screen is an even one.
        QCOMPARE(grid->cellStyle(0, 1, false).background, QColor(240, 240, 240));
        QCOMPARE(grid->cellStyle(1, 1, false).background, QColor(Qt::white));
        // The hook receives the finished style by reference and may change any part of it. Code
        // 1002 is row 1, so that row turns red in whatever column is asked, while row 0 keeps its
        // colour.
        grid->onCustomDrawCell = [this](int row, int, CellStyle& style) {
            if (query->rowValue(row, 1).toInt() == 1002)
                style.text = Qt::red;
        };
        QCOMPARE(grid->cellStyle(1, 2, false).text, QColor(Qt::red));
        QVERIFY(grid->cellStyle(0, 2, false).text != QColor(Qt::red));

        // The height is taken while the bands are still shown, so that hiding them can be seen to
        // make the header lower.
        const int withBands = grid->horizontalHeader()->sizeHint().height();
        grid->setBandHeadersVisible(false);
        QVERIFY(grid->horizontalHeader()->sizeHint().height() < withBands);

        // The calls nest: after two begins, one end leaves the grid still updating, and only the
        // second releases it.
        grid->beginUpdate();
        grid->beginUpdate();
        grid->endUpdate();
        QVERIFY(grid->updating());
        grid->endUpdate();
        QVERIFY(!grid->updating());
    }
};

// As the tests open real editors and send key events, the main() supplied here creates a full
// QApplication before running them.
QTEST_MAIN(TestGrid)
#include "tst_grid.moc"
