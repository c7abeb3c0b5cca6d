// The global search dialogs over the demo data, opened offscreen and driven as a user.
#include "ScreenReader.h"
#include "PesquisaGlobal.h"
#include "PesquisaGlobal5Report.h"
#include "SearchDialog.h"
#include "core/Exceptions.h"
#include "DataBaseFixture.h"
#include "GridChecks.h"
#include "ModalWatcher.h"
#include "db/Database.h"
#include "db/Query.h"
#include "ui/DataGrid.h"
#include "ui/GridModel.h"
#include "ui/Messages.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QHeaderView>
#include <QLineEdit>
#include <QScrollBar>
#include <QSqlQuery>
#include <QStyleOptionComboBox>
#include <QTableView>
#include <QtTest>

using namespace platform;

namespace {
// Runs `drive` once the dialog is shown modally (after its first search), then makes
// sure it is closed.
testsupport::ModalWatcher whenShown(QDialog* dialog, std::function<void()> drive)
{
    // Compares addresses, so another modal window is not taken for the dialog. The caller has to
    // keep the returned watcher in a variable until Open has returned, and the dialog must live as
    // long.
    return testsupport::ModalWatcher([dialog](QWidget* w) { return w == dialog; },
                                     [drive](QWidget*) {
                                         // Lets pending events, such as layout and painting, run
                                         // before the steps look at the dialog.
                                         QApplication::processEvents();
                                         drive();
                                     });
}

// The column order matters to the tests: fields are counted from 1, so 1 is the name and 2 the
// code, while the returned lists count from 0.
const QString kMaterials = QStringLiteral("select nome, codigo_material, codigo_unidade_medida from tavro_mat.material");

// The shared search of the dialogs, on a statement the test loads itself.
class BareSearch : public SearchDialog
{
public:
    // The using lines below make these members of the base class callable from the tests.
    BareSearch() : SearchDialog(QStringLiteral("ToolBar1"), {QStringLiteral("Contendo")}, nullptr) {}
    using SearchDialog::loadStatement;
    using SearchDialog::replaceOrderBy;
    using SearchDialog::searchWithBar;
};
} // namespace

// Most tests give a dialog its statement and search text, set up steps with whenShown and call
// Open, which returns when a row is taken or the dialog is closed. The steps run inside Open, so
// they store what they see in locals that are compared afterwards. Row counts start at -1, which
// no search can give, so steps that never ran are noticed. The database is shared by all the tests
// and is not restored between them.
class TestSearch : public QObject
{
    Q_OBJECT
    testsupport::DataBaseFixture fixture;
    // The texts of the messages the dialogs raised in the current test.
    QStringList messages;

private Q_SLOTS:
    void initTestCase()
    {
        fixture.open();
        // Answers each message with OK and keeps its text, as nobody is there to close a message
        // box. The comma expression appends first and then yields the answer.
        setMessageResponder([this](const QString& text, MsgType, int) { return messages << text, int(mrOk); });
    }
    void cleanupTestCase()
    {
        // The responder holds `this`, so it is taken away before the test object ends.
        setMessageResponder({});
        fixture.close();
    }
    // Qt Test calls this before each test function and before each of its data rows, so no test
    // sees the messages of another.
    void init() { messages.clear(); }

    // No steps are set up, because a single match makes Open return without a list to act on.
    void oneMatchingRowClosesAtOnce()
    {
        TF_PesquisaGlobal5Report dialog;
        QCOMPARE(dialog.parametrosPesquisa.DefaultOperator.toInt(), 3);
        dialog.parametrosPesquisa.Sql = kMaterials;
        dialog.parametrosPesquisa.DefaultField = 1;
        dialog.Word_Search->setText(QStringLiteral("faca desossa")); // kept from an earlier use
        const std::optional<QStringList> chosen = dialog.Open();
        QVERIFY(chosen);
        // Text typed in lower case finds the name in capitals, and the result is the whole row, in
        // the order of the statement's columns.
        QCOMPARE(*chosen, (QStringList{"FACA DESOSSA LAMINA 6 POL", "1003", "UN"}));
        QVERIFY(dialog.parametrosPesquisa.Sql.isEmpty()); // reset after the call
    }

    // The computed column marks material 1011 as the only inactive one. Open lists the active
    // rows, the first click leaves neither box checked and brings a message, and the second leaves
    // the inactive box alone, which matches one row and ends the dialog.
    void statusFilter()
    {
        TF_PesquisaGlobal5Report dialog;
        dialog.parametrosPesquisa.Sql =
            QStringLiteral("select nome, codigo_material, case when codigo_material = 1011 then 0 else 1 end ativo"
                           "  from tavro_mat.material");
        // With no search text, only the status limits the rows.
        dialog.Word_Search->clear();
        int active = -1, kept = -1;
        const auto watcher = whenShown(&dialog, [&] {
            QVERIFY_SCREEN_READER_NAMES(&dialog);
            // The field and comparison boxes keep their names whatever they show; the
            // title has no trailing blank.
            for (int i : {0, dialog.ComboBox1->count() - 1}) {
                dialog.ComboBox1->setCurrentIndex(i);
                // The two boxes differ in length; the smaller index keeps the last field from
                // pointing past the last comparison.
                dialog.ComboBox2->setCurrentIndex(std::min(i, dialog.ComboBox2->count() - 1));
                QCOMPARE(dialog.ComboBox1->accessibleName(), QStringLiteral("Campo da pesquisa"));
                QCOMPARE(dialog.ComboBox2->accessibleName(), QStringLiteral("Comparação"));
            }
            // Back to the first entries, so that the searches started by the check boxes below do
            // not run with the last field and comparison.
            dialog.ComboBox1->setCurrentIndex(0);
            dialog.ComboBox2->setCurrentIndex(0);
            QCOMPARE(dialog.windowTitle(), dialog.windowTitle().trimmed());
            QVERIFY(dialog.pnlAtivo->isVisible());
            // The status column brings up its own panel and is not offered as a field to search
            // in.
            QCOMPARE(dialog.ComboBox1->findText(QStringLiteral("ATIVO")), -1);
            active = dialog.Query->recordCount();
            dialog.chkAtivos->click(); // neither box checked now
            kept = dialog.Query->recordCount();
            dialog.chkInativos->click(); // only the inactive one: a single row, taken at once
        });
        const std::optional<QStringList> chosen = dialog.Open();
        // Counts the demo materials other than 1011. typedValuesAreSearchedLiterally, further
        // down, adds material 1099 and leaves it there, so this test has to run before it.
        QCOMPARE(active, 14);
        QCOMPARE(messages, QStringList{QStringLiteral("Informe uma das situações, \"Ativo\" ou \"Inativo\" !")});
        // The refused click left the list as it was, all 14 rows still in it.
        QCOMPARE(kept, 14);
        QVERIFY(chosen);
        QCOMPARE(chosen->value(1), QStringLiteral("1011"));
    }

    void multiSelection()
    {
        TF_PesquisaGlobal5Report dialog;
        // The leading `sel` column carries the check marks. Ordering by the code puts 1001, 1002
        // and 1003 in rows 0, 1 and 2, so the rows checked below are known.
        dialog.parametrosPesquisa.Sql = QStringLiteral("select 0 sel, codigo_material, nome from tavro_mat.material"
                                                       " where codigo_material in (1001, 1002, 1003) order by 2");
        dialog.parametrosPesquisa.utilizaMultiplasSelecao = true;
        dialog.Word_Search->clear();
        const auto watcher = whenShown(&dialog, [&] {
            QVERIFY(dialog.pnlMultiplasSelecao->isVisible());
            QCOMPARE(dialog.ComboBox1->findText(QStringLiteral("SEL")), -1);
            GridModel* model = dialog.cxGrid1DBTableView1->gridModel();
            // Sets the check mark through the model, on column 0, which is `sel`.
            model->setData(model->index(0, 0), Qt::Checked, Qt::CheckStateRole);
            model->setData(model->index(2, 0), Qt::Checked, Qt::CheckStateRole);
            dialog.B_OK->click();
        });
        std::optional<QStringList> chosen = dialog.Open();
        QVERIFY(chosen);
        // Several marks give one code per checked row, taken from the column behind `sel`, and not
        // whole rows.
        QCOMPARE(*chosen, (QStringList{"1001", "1003"}));

        // A one-row result returns every column of that row.
        dialog.parametrosPesquisa.Sql = QStringLiteral("select 0 sel, codigo_material, nome from tavro_mat.material"
                                                       " where codigo_material = 1002");
        // Set again because Open resets the parameters when it ends.
        dialog.parametrosPesquisa.utilizaMultiplasSelecao = true;
        chosen = dialog.Open();
        QVERIFY(chosen);
        // The single row is taken without a list, so nothing was checked and `sel` comes back as
        // its plain 0.
        QCOMPARE(*chosen, (QStringList{"0", "1002", "BOTA DE BORRACHA BRANCA CANO LONGO N 41"}));
    }

    // Three ways to get no result, on the same dialog: Esc, the cancel button and a statement that
    // fails. Using one dialog also shows that nothing of an earlier call is carried into the next.
    void cancelReturnsNoneAndResets()
    {
        TF_PesquisaGlobal5Report dialog;
        dialog.parametrosPesquisa.Sql = kMaterials;
        dialog.parametrosPesquisa.utilizaMultiplasSelecao = true;
        dialog.parametrosPesquisa.Sql = QStringLiteral("select 0 sel, nome from tavro_mat.material");
        dialog.Word_Search->clear();
        // The key goes to the grid, not the dialog, so Esc has to work from inside the list as
        // well.
        const auto escape = whenShown(&dialog, [&] { QTest::keyClick(dialog.cxGrid1DBTableView1, Qt::Key_Escape); });
        QVERIFY(!dialog.Open());
        // The parameters are reset after a cancelled search too; otherwise the next opening would
        // still show the selection bar, which the second call checks.
        QVERIFY(!dialog.parametrosPesquisa.utilizaMultiplasSelecao);
        dialog.parametrosPesquisa.Sql = kMaterials;
        // Starts as true, so the check below also fails if the steps never run.
        bool multiBar = true;
        const auto cancel = whenShown(&dialog, [&] {
            multiBar = dialog.pnlMultiplasSelecao->isVisible();
            dialog.B_Cancela->click();
        });
        QVERIFY(!dialog.Open());
        QVERIFY(!multiBar);
        // A statement the server refuses gives no list and no message.
        dialog.parametrosPesquisa.Sql = QStringLiteral("select nada from tavro_mat.nao_existe");
        // No steps are set up here either: Open has to come back by itself.
        QVERIFY(!dialog.Open());
        QVERIFY(messages.isEmpty());
    }

    void typedValuesAreSearchedLiterally_data()
    {
        QTest::addColumn<QString>("typed");
        QTest::addColumn<int>("shownRows"); // -1: a single match is taken without showing the list
        QTest::addColumn<QString>("chosen"); // the chosen row's name, empty when none
        QTest::newRow("single quote") << "D'AGUA" << -1 << "CAIXA D'AGUA 500 L";
        // The whole text is looked for as a name. Nothing matches it, so an empty list is shown
        // and nothing is chosen.
        QTest::newRow("injection") << "'; drop table tavro_mat.unidade_medida; --" << 0 << "";
    }
    void typedValuesAreSearchedLiterally()
    {
        QFETCH(QString, typed);
        QFETCH(int, shownRows);
        QFETCH(QString, chosen);
        // The doubled quote is SQL's way to write one quote inside a text. The insert runs once
        // per data row, so the second time it meets its own material and does nothing.
        fixture.server->admin(QStringLiteral("insert into tavro_mat.material (codigo_material, nome, codigo_unidade_medida)"
                                     " values (1099, 'CAIXA D''AGUA 500 L', 'UN') on conflict do nothing"));
        TF_PesquisaGlobal5Report dialog;
        dialog.parametrosPesquisa.Sql = kMaterials;
        dialog.parametrosPesquisa.DefaultField = 1;
        dialog.Word_Search->setText(typed);
        // Stays at -1 when the dialog takes a single match without showing its list, which is what
        // the first data row expects.
        int seen = -1;
        // Only counts; closing the dialog is left to the watcher.
        const auto watcher = whenShown(&dialog, [&] { seen = dialog.Query->recordCount(); });
        const std::optional<QStringList> result = dialog.Open();
        QCOMPARE(seen, shownRows);
        // No result and an empty result both turn into an empty string, to match the empty
        // `chosen` of the second row.
        QCOMPARE(result.value_or(QStringList{}).value(0), chosen);
        // Asks the server directly whether the table named in the typed text still exists and has
        // rows.
        QSqlQuery check(fixture.db->connection());
        QVERIFY(check.exec(QStringLiteral("select count(*) from tavro_mat.unidade_medida")) && check.next());
        QVERIFY(check.value(0).toInt() > 0);
    }

    // The first search finds many rows and so shows the list; the second is typed by the user into
    // the open dialog and finds one.
    void enterSearchesInTheTextAndAcceptsElsewhere()
    {
        TF_PesquisaGlobal5Report dialog;
        dialog.parametrosPesquisa.Sql = kMaterials;
        dialog.parametrosPesquisa.DefaultField = 1;
        dialog.Word_Search->setText(QStringLiteral("A")); // many rows
        int afterSearch = -1;
        const auto watcher = whenShown(&dialog, [&] {
            (void)QTest::qWaitForWindowActive(&dialog, 5000);
            // Key events reach the text as a user's would only when the dialog is active and the
            // text has the focus.
            dialog.Word_Search->setFocus();
            dialog.Word_Search->setText(QStringLiteral("SACO"));
            QTest::keyClick(dialog.Word_Search, Qt::Key_Return); // one row: accepted at once
            // Accepting the row does not empty the query: its one record can still be counted
            // here, before Open returns.
            afterSearch = dialog.Query->recordCount();
        });
        const std::optional<QStringList> chosen = dialog.Open();
        QCOMPARE(afterSearch, 1);
        QVERIFY(chosen);
        QCOMPARE(chosen->value(1), QStringLiteral("1009"));
    }

    // The material search as the windows write it: three columns under their own
    // captions share the grid's width, each at least as wide as its caption and values,
    // so that no name is cut and nothing scrolls sideways.
    void materialSearchShowsWholeNames()
    {
        TF_PesquisaGlobal5Report dialog;
        // The quoted aliases keep their capitals and accents, which PostgreSQL would otherwise
        // fold to lower case, and the grid shows them as captions.
        dialog.parametrosPesquisa.Sql = QStringLiteral("SELECT nome \"Nome\", codigo_material \"Código\","
                                                       " codigo_unidade_medida \"Unidade\""
                                                       "  FROM tavro_mat.material");
        dialog.parametrosPesquisa.DefaultField = 1;
        dialog.Word_Search->clear();
        int rows = -1;
        const auto watcher = whenShown(&dialog, [&] {
            DataGrid& grid = *dialog.cxGrid1DBTableView1;
            rows = dialog.Query->recordCount();
            testsupport::verifyColumnsShowWholeValues(grid);
            QVERIFY(!grid.horizontalScrollBar()->isVisible());
            const int name = grid.columnIndex(QStringLiteral("Nome"));
            int total = 0;
            for (int c = 0; c < grid.columnCount(); ++c)
                if (!grid.isColumnHidden(c)) {
                    total += grid.columnWidth(c);
                    // The name column has to be strictly the widest; a column that breaks this is
                    // named by its caption in the failure.
                    QVERIFY2(c == name || grid.columnWidth(c) < grid.columnWidth(name),
                             qPrintable(grid.column(c).caption));
                }
            QCOMPARE(total, grid.viewport()->width()); // the columns fill the grid
            dialog.B_Cancela->click();
        });
        QVERIFY(!dialog.Open());
        // Shows that the widths were measured on a filled list and that the steps ran at all.
        QVERIFY(rows > 10);
    }

    // The comparison box is wide enough for its widest comparison, in every dialog.
    void comparisonsShowWhole()
    {
        TF_PesquisaGlobal classic;
        TF_PesquisaGlobal2 two;
        TF_PesquisaGlobal5 five;
        TF_PesquisaGlobal5Report report;
        // The four dialogs are of different types, so they are handled through pointers to their
        // common base.
        for (SearchDialog* dialog : std::initializer_list<SearchDialog*>{&classic, &two, &five, &report}) {
            QComboBox* box = dialog->ComboBox2;
            QStyleOptionComboBox option;
            // The dialogs are never shown: the room for the text is worked out from the box's own
            // geometry and the style.
            option.initFrom(box);
            const QRect text =
                box->style()->subControlRect(QStyle::CC_ComboBox, &option, QStyle::SC_ComboBoxEditField, box);
            for (int i = 0; i < box->count(); ++i) {
                const QString item = box->itemText(i);
                // the label is drawn a pixel in from each side of the text field
                QVERIFY2(text.width() >= box->fontMetrics().horizontalAdvance(item) + 2,
                         qPrintable(QStringLiteral("%1: \"%2\" in %3 px").arg(dialog->objectName(), item).arg(text.width())));
            }
        }
    }

    // With the search bar off, the statement needs no :WordSearch parameter and runs as written.
    void classicWithoutSearchBarShowsEverything()
    {
        TF_PesquisaGlobal dialog;
        dialog.Query->setSql(QStringLiteral("select nome, codigo_material from tavro_mat.material"));
        dialog.WordSearch = false;
        // Counted from 1, so 2 is the code; GetResults below counts the same way.
        dialog.ResultField = 2;
        int rows = -1;
        bool bar = true;
        const auto watcher = whenShown(&dialog, [&] {
            rows = dialog.Query->recordCount();
            bar = dialog.Panel1->isVisible();
            // Moves off the first row, so the result has to come from the current row when OK is
            // clicked.
            dialog.Query->last();
            dialog.B_OK->click();
        });
        const QVariant value = dialog.Open();
        QSqlQuery count(fixture.db->connection());
        QVERIFY(count.exec(QStringLiteral("select count(*) from tavro_mat.material")) && count.next());
        // Compared with the table's own count and not a fixed number, because an earlier test may
        // have added a material.
        QCOMPARE(rows, count.value(0).toInt());
        QVERIFY(!bar);
        QVERIFY(!value.isNull());
        QCOMPARE(dialog.GetResults(2), value);
    }

    void classicTitleClicksAlternate()
    {
        TF_PesquisaGlobal dialog;
        dialog.Query->setSql(QStringLiteral("select nome, codigo_material from tavro_mat.material where upper(nome) like :WordSearch"));
        QStringList firstNames, statements;
        const auto watcher = whenShown(&dialog, [&] {
            for (int i = 0; i < 2; ++i) {
                // Stands for a click on the title of the first column. The first click sorts
                // upwards, the second on the same title downwards.
                Q_EMIT dialog.DBGrid1->horizontalHeader()->sectionClicked(0);
                // Each click puts the rows in a new order, so the first one is read again.
                dialog.Query->first();
                firstNames << dialog.Query->fieldByName(QStringLiteral("NOME")).asString();
                statements << dialog.Query->sqlText();
            }
            dialog.B_Cancela->click();
        });
        QVERIFY(dialog.Open().isNull());
        QCOMPARE(firstNames, (QStringList{"AVENTAL PVC BRANCO 1,20 M", "TOUCA DESCARTAVEL TNT BRANCA"}));
        // The direction stands twice at the end of the statement, in the clause and in a comment
        // behind it.
        QVERIFY(statements[0].endsWith(QLatin1String("order by \"nome\" ASC /* ORDER ASC */")));
        QVERIFY(statements[1].endsWith(QLatin1String("order by \"nome\" DESC /* ORDER DESC */")));
        // Sorting leaves the search condition and its parameter in place.
        QVERIFY(statements[1].contains(QLatin1String(" where upper(nome) like :WordSearch")));
    }

    void classicTitleClickKeepsInnerClauses()
    {
        // "somewhere" holds "where", and the window function has an ORDER BY of its own:
        // only the statement's own WHERE and ORDER BY are rebuilt.
        TF_PesquisaGlobal dialog;
        // The final "order by 2" is the part to be replaced: after the click the statement ends in
        // the order by "somewhere", while the one inside over (...) stays.
        dialog.Query->setSql(QStringLiteral("select nome somewhere, row_number() over (order by codigo_material desc) n"
                                            "  from tavro_mat.material where upper(nome) like :WordSearch order by 2"));
        QString firstName, statement;
        const auto watcher = whenShown(&dialog, [&] {
            Q_EMIT dialog.DBGrid1->horizontalHeader()->sectionClicked(0);
            dialog.Query->first();
            firstName = dialog.Query->fieldByName(QStringLiteral("SOMEWHERE")).asString();
            statement = dialog.Query->sqlText();
            dialog.B_Cancela->click();
        });
        QVERIFY(dialog.Open().isNull());
        // Checked before the texts, so that a message raised by a broken statement appears in the
        // test's log.
        QVERIFY2(messages.isEmpty(), qPrintable(messages.join(u'|')));
        QCOMPARE(firstName, QStringLiteral("AVENTAL PVC BRANCO 1,20 M"));
        QVERIFY2(statement.contains(QLatin1String("over (order by codigo_material desc) n")), qPrintable(statement));
        QVERIFY(statement.contains(
            QLatin1String(" where upper(nome) like :WordSearch order by \"somewhere\" ASC /* ORDER ASC */")));
    }

    // The dialog is never opened: the two members are called directly, and their exception has to
    // reach the caller.
    void statementWithoutMarkersIsRefused()
    {
        BareSearch dialog;
        dialog.loadStatement({QStringLiteral("select nome, codigo_material from tavro_mat.material")});
        // Field and text are filled in by hand, so that the missing marker lines are the only
        // thing left to object to.
        dialog.ComboBox1->addItem(QStringLiteral("NOME"));
        dialog.Word_Search->setText(QStringLiteral("LUVA"));
        const QString refusal = QStringLiteral("A instrução da pesquisa precisa das linhas \"/* Clausula WHERE */\" e "
                                               "\"/* Clausula ORDER BY */\", nesta ordem, para receber a condição e a ordenação.");
        // Each action gets its own try block, so both have to refuse; a single block would stop at
        // the first.
        for (const std::function<void()>& action : std::initializer_list<std::function<void()>>{
                 [&] { dialog.searchWithBar(); }, [&] { dialog.replaceOrderBy(QStringLiteral("ORDER BY \"nome\"")); }}) {
            try {
                action();
                QFAIL("a statement without its marker lines was run");
            } catch (const platform::Exception& e) {
                // The whole text is compared, as it tells which lines are needed and in which
                // order.
                QCOMPARE(e.message(), refusal);
            }
        }
        // Markers in the wrong order are refused too.
        dialog.loadStatement({QStringLiteral("select nome from tavro_mat.material"), SearchDialog::orderByMarker,
                              SearchDialog::whereMarker});
        QVERIFY_THROWS_EXCEPTION(platform::Exception, dialog.searchWithBar());
    }

    // These dialogs take their settings as arguments of Open and return one value instead of a
    // row.
    void classicVariantsOpen()
    {
        TF_PesquisaGlobal2 two;
        QString preselected2;
        const auto twoWatcher = whenShown(&two, [&] {
            preselected2 = two.ComboBox2->currentText();
            two.Query->first();
            two.B_OK->click();
        });
        // The 2 picks the second column of the statement, the code, from the row the steps moved
        // to.
        QCOMPARE(two.Open(kMaterials, 2, 1, 1, pgStyle::pgWordSearch).toString(), QStringLiteral("1001"));
        QCOMPARE(preselected2, QStringLiteral("Contendo"));

        TF_PesquisaGlobal5 five;
        QString preselected5;
        QStringList columns;
        bool rowIdHidden = false;
        const auto fiveWatcher = whenShown(&five, [&] {
            preselected5 = five.ComboBox2->currentText();
            for (int i = 0; i < five.ComboBox1->count(); ++i)
                columns << five.ComboBox1->itemText(i);
            // Column 0 is `rowid`: it is hidden in the grid and, as the list of fields below
            // shows, not offered for searching.
            rowIdHidden = five.DBGrid1->isColumnHidden(0);
            five.Word_Search->setText(QStringLiteral("LUVA"));
            // Calls the search directly instead of clicking its button.
            five.B_LocalizaClick(); // one row: accepted at once
        });
        // The hidden `rowid` still counts as column 1, so the 2 returns the name here and not the
        // unit.
        const QVariant value = five.Open(QStringLiteral("select codigo_material rowid, nome, codigo_unidade_medida"
                                                        "  from tavro_mat.material"),
                                         2, 1, 1, pgStyle::pgWordSearch, QStringLiteral("NOME"));
        QCOMPARE(preselected5, QStringLiteral("Iniciado"));
        QCOMPARE(columns, (QStringList{"NOME", "CODIGO_UNIDADE_MEDIDA"}));
        QVERIFY(rowIdHidden);
        QCOMPARE(value.toString(), QStringLiteral("LUVA NITRILICA DESCARTAVEL TAM M"));
    }
};

QTEST_MAIN(TestSearch)
#include "tst_search.moc"
