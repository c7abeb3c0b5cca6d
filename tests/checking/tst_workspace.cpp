// The checking workspace on the demo data, driven as a user would: lists and situations,
// ticks, bulk selection, release and undo, the release window, and the receipt.
#include "ConferenciaFisicaRedespacho.h"
#include "ConferenciaFisicaRedespachoLiberar.h"
#include "DataModuleLibrary.h"
#include "GridChecks.h"
#include "Liberacao.h"
#include "ModalWatcher.h"
#include "Module.h"
#include "Preview.h"
#include "TestDatabase.h"
#include "TextRoutines.h"
#include "WorkspaceMessages.h"
#include "core/Exceptions.h"
#include "db/Database.h"
#include "db/Query.h"
#include "ui/DataGrid.h"
#include "ui/DateEdit.h"
#include "ui/GridModel.h"
#include "ui/MaskEdit.h"
#include "ui/Messages.h"

#include <QApplication>
#include <QCheckBox>
#include <QLabel>
#include <QLineEdit>
#include <QProcess>
#include <QScrollBar>
#include <QSignalSpy>
#include <QSqlQuery>
#include <QTabWidget>
#include <QThread>
#include <QComboBox>
#include <QtTest>

using namespace platform;

namespace {
// The orders these tests look up are keyed by year and number, so every statement and call that
// names an order takes its year from here and not from a fixed value.
int year() { return QDate::currentDate().year(); }

// Builds an access key for the current month whose last digit the program will accept. The number,
// padded with zeros to nine places, is what tells keys apart: 77 goes in as 000000077, and the
// test with three orders uses 100, 101 and 102 so that its rows get different keys.
QString validKey(int number)
{
    const QString first43 = QStringLiteral("43%1234567890001955500%2100003153")
                                .arg(QDate::currentDate().toString(QStringLiteral("yyMM")))
                                .arg(number, 9, 10, QLatin1Char('0'));
    // The last digit depends on all the digits before it, and the month among them changes with
    // the run date, so it is computed by the program's own routine instead of being written into
    // the template.
    return first43 + QString::number(data::DigitoChaveAcesso(first43));
}
} // namespace

// Each test gets its own TestDatabase in init(). It may shape the data with sql(), then calls
// openWorkspace(), which connects a user and creates the form. From there the helpers act through
// the form's widgets, and results are read back from the purchase query or by SQL over the host
// connection. Message texts go to a responder that records and answers them, and cleanup() takes
// everything down in reverse.
class TestWorkspace : public QObject
{
    Q_OBJECT
    std::unique_ptr<testsupport::TestDatabase> server;
    // openWorkspace() passes the address of this connection to the module, so it has to stay a
    // member that outlives the form. Tests also use it for their own queries.
    QSqlDatabase host;
    // Texts of the messages shown, in order. Comparing the whole list, and not just its last
    // entry, also proves that no other message appeared.
    QStringList messages;
    // What the user would answer to a message. While it is empty the responder gives mrOk, so a
    // test that must confirm something with "yes" has to set it first.
    std::function<int(const QString&, MsgType)> answer;

    // Dereferences the global form, so it can be used only after openWorkspace() has succeeded.
    TF_ConferenciaFisicaRedespacho& workspace() { return *F_ConferenciaFisicaRedespacho(); }
    Query& compras() { return *workspace().Qr_Compras; }

    // The order matters: the session connects, company 1 is set on that same session, the module
    // receives the connection, and only then is the form created, because creating it already
    // lists the purchases. Data the first list should show must therefore be changed before this
    // call.
    void openWorkspace(const QString& user = QStringLiteral("demo"))
    {
        host = server->connect(user);
        QSqlQuery q(host);
        QVERIFY(q.exec(QStringLiteral("select tavro.pkg_tavro_set_empresa(1)")));
        module::DBSync(&host);
        module::Ex_F_ConferenciaFisicaRedespacho(false);
        QVERIFY(F_ConferenciaFisicaRedespacho());
    }
    // Changes data behind the form's back. A list that is already open does not follow, so a test
    // that calls this after openWorkspace() has to search again.
    void sql(const QString& statement)
    {
        server->admin(statement);
    }
    // The purchase list's rows as "number:situation".
    QStringList rows()
    {
        // Keeps the order of the list and any repetition, so an order with two checks gives two
        // entries. Tests that compare the result therefore check sorting and duplicates too.
        QStringList out;
        for (int r = 0; r < compras().recordCount(); ++r)
            out << QStringLiteral("%1:%2").arg(compras().rowValue(r, compras().fieldByName(QStringLiteral("NUMERO_ORDEM_COMPRA")).index()).toInt())
                       .arg(compras().rowValue(r, compras().fieldByName(QStringLiteral("SITUACAO_COMPRA")).index()).toString());
        return out;
    }
    // Sets the five purchase filters and searches. The click replaces the rows, so row numbers
    // found before this call no longer hold, and rowOf() has to be asked again.
    void tickBoxes(bool aguardando, bool liberado, bool conferencia, bool conferido, bool concluido)
    {
        workspace().CkB_AguardandoCompra->setChecked(aguardando);
        workspace().CkB_LiberadoCompra->setChecked(liberado);
        workspace().CkB_ConferenciaFisicaCompra->setChecked(conferencia);
        workspace().CkB_ConferidoCompra->setChecked(conferido);
        workspace().CkB_ConcluidoCompra->setChecked(concluido);
        workspace().B_Localiza->click();
    }
    // Ticks a purchase row through the grid, as a click on its check box does.
    void tick(int row, bool on = true)
    {
        // Goes through the model with the check state role so that the form's own rules on ticking
        // run. A refusal is not reported here; callers see it in ticked() and in the recorded
        // messages.
        GridModel* model = workspace().View_Compras->gridModel();
        model->setData(model->index(row, 0), on ? Qt::Checked : Qt::Unchecked, Qt::CheckStateRole);
    }
    // Gives the first row with this number, counted from 0, or -1 when the order is not listed.
    // setRecNo() counts from 1, which is why callers pass rowOf(n) + 1. For order 7, listed twice,
    // this is the row of its newest check.
    int rowOf(int numero)
    {
        const int f = compras().fieldByName(QStringLiteral("NUMERO_ORDEM_COMPRA")).index();
        for (int r = 0; r < compras().recordCount(); ++r)
            if (compras().rowValue(r, f).toInt() == numero)
                return r;
        return -1;
    }
    // Returns order numbers and not row positions, in list order, so the result can be compared
    // with a literal list whatever rows the orders are on.
    QList<int> ticked()
    {
        QList<int> out;
        const int f = compras().fieldByName(QStringLiteral("SELECIONADO")).index();
        const int n = compras().fieldByName(QStringLiteral("NUMERO_ORDEM_COMPRA")).index();
        for (int r = 0; r < compras().recordCount(); ++r)
            if (compras().rowValue(r, f).toInt() == 1)
                out << compras().rowValue(r, n).toInt();
        return out;
    }
    // Counts the rows in the release table itself, independent of what the form shows. A result of
    // 1 proves both that the order was released and that it was not released twice.
    int releases(int numero)
    {
        QSqlQuery q(host);
        q.exec(QStringLiteral("select count(*) from tavro_mat.liberacao_confere_fisica where ano_ordem_compra = %1"
                              " and numero_ordem_compra = %2").arg(year()).arg(numero));
        q.next();
        return q.value(0).toInt();
    }
    // Sessions of this test's database waiting for a lock another session holds.
    int sessionsWaitingOnALock()
    {
        // PostgreSQL reports a session blocked on a row another transaction has locked with the
        // wait type 'Lock'. Limiting the count to the current database keeps sessions working in
        // other databases of the same server out of it.
        QSqlQuery q(host);
        q.exec(QStringLiteral("select count(*) from pg_stat_activity"
                              " where datname = current_database() and wait_event_type = 'Lock'"));
        q.next();
        return q.value(0).toInt();
    }
    // Commits a value as the grid's editor would, so the check of the key runs at once. The column
    // is found by field name, so the helper does not depend on the column order.
    void typeKey(TF_ConferenciaFisicaRedespachoLiberar& w, int row, const QString& key)
    {
        GridModel* model = w.view_LiberacaoConferenciaFisica->gridModel();
        model->setData(model->index(row, w.view_LiberacaoConferenciaFisica->columnIndex(QStringLiteral("CHAVE_ACESSO_NFE"))),
                       key, Qt::EditRole);
    }

private Q_SLOTS:
    void initTestCase()
    {
        module::load();
        // Installed once, before any form exists, so that no message waits for a person. It
        // records the text first and asks for the answer afterwards, so a text is kept whatever
        // the test replies.
        setMessageResponder([this](const QString& text, MsgType type, int) {
            messages << text;
            return answer ? answer(text, type) : int(mrOk);
        });
    }
    void cleanupTestCase()
    {
        // The responder captures this object, so it is removed before the library is shut down and
        // the object goes away.
        setMessageResponder({});
        module::LibExit();
        module::unload();
    }
    // Clears what the previous test recorded and answered, and makes another database, so that
    // releases or checks written by one test cannot change the rows another expects.
    void init()
    {
        messages.clear();
        answer = nullptr;
        server = std::make_unique<testsupport::TestDatabase>();
    }
    void cleanup()
    {
        // The form goes first because its queries still use the connection. A test that never
        // opened the workspace, such as the one on refusal texts, has no form to delete.
        if (F_ConferenciaFisicaRedespacho())
            delete F_ConferenciaFisicaRedespacho().data();
        // The library's database is closed and the host handle dropped before the server object is
        // destroyed, so that neither outlives the database it is connected to.
        module::globals().DataModule_Library->Database1->close();
        host = QSqlDatabase();
        server.reset();
    }

    // Each row holds the statements that bring order 1 into a state, the situation expected from
    // the lookup, and the entries expected in the list. The numbers in the row names tell which
    // rule the row exercises.
    void situationRules_data()
    {
        QTest::addColumn<QStringList>("setup");
        QTest::addColumn<QString>("situation");
        QTest::addColumn<QStringList>("listed"); // order 1's rows in the purchase list
        const QString oc = QStringLiteral("%1, 1").arg(year());
        const QString release = QStringLiteral("insert into tavro_mat.liberacao_confere_fisica (id_liberacao_confere_fisica,"
                                               " ano_ordem_compra, numero_ordem_compra) values (900, %1)").arg(oc);
        // Builds a check for order 1 in the first state given and, when the second is not empty,
        // an invoice in that state. check("C", "F") gives two statements: invoice 900 with 'F',
        // then check 900 pointing to it. The invoice comes first because the check refers to it.
        // With an empty second argument the check's invoice is null.
        auto check = [&](const QString& situacao, const QString& nota) {
            QStringList s;
            if (!nota.isEmpty())
                s << QStringLiteral("insert into tavro_mat.nota_entrada (sequencial_nota_entrada, codigo_empresa,"
                                    " codigo_fornecedor, nota_entrada, serie, situacao) values (900, 1, 20, 1, '001', '%1')").arg(nota);
            s << QStringLiteral("insert into tavro_mat.conferencia_fisica_oc (id_conferencia_fisica_oc, ano_ordem_compra,"
                                " numero_ordem_compra, situacao, sequencial_nota_entrada) values (900, %1, '%2', %3)")
                     .arg(oc, situacao, nota.isEmpty() ? QStringLiteral("null") : QStringLiteral("900"));
            return s;
        };
        // An approved order is listed once, with the situation the lookup gives.
        auto listedRow = [](const char* name, const QStringList& setup, const QString& situation) {
            // Derives the expected list entry from the expected situation, for example
            // "1:Liberado", so in these rows the lookup and the list cannot be given different
            // expectations.
            QTest::newRow(name) << setup << situation << QStringList{QStringLiteral("1:") + situation};
        };
        listedRow("6: nothing yet", {}, QStringLiteral("Aguardando Chegada"));
        listedRow("1: released, no check", {release}, QStringLiteral("Liberado"));
        listedRow("2: closed check, closed invoice", QStringList{release} + check("C", "F"), QStringLiteral("Concluído"));
        listedRow("3: check being made", QStringList{release} + check("E", ""), QStringLiteral("Em Conferência"));
        // The check is closed as in the row for rule 2, and only the invoice differs: 'F' gives
        // "Concluído", while 'A' takes the order back to "Em Conferência".
        listedRow("3: closed check, open invoice", QStringList{release} + check("C", "A"), QStringLiteral("Em Conferência"));
        listedRow("4: checked, open invoice", QStringList{release} + check("F", "A"), QStringLiteral("Conferido"));
        listedRow("4: checked, no invoice", check("F", ""), QStringLiteral("Conferido"));
        // The same check and invoice as in the row for rule 2, but without a release. The result
        // stays "Concluído", so this situation does not depend on a release being there.
        listedRow("2 before 4: checked... closed invoice", check("C", "F"), QStringLiteral("Concluído"));
        // A check in state 'A' does not move the order on by itself: with no release it still
        // counts as awaiting arrival.
        listedRow("5: waiting check, no release", check("A", ""), QStringLiteral("Aguardando Chegada"));
        // Here the two results part. The lookup answers "Aguardando Chegada" although a release
        // exists, and the list leaves the order out, so this row cannot be built with listedRow.
        QTest::newRow("not approved") << QStringList{QStringLiteral("update tavro_mat.ordem_compra set aprovado = 'N'"
                                                                   " where numero_ordem_compra = 1"), release}
                                      << "Aguardando Chegada" << QStringList{};
    }
    void situationRules()
    {
        QFETCH(QStringList, setup);
        QFETCH(QString, situation);
        QFETCH(QStringList, listed);
        // The statements run before the workspace opens, so both the lookup and the first list see
        // the finished state.
        for (const QString& statement : setup)
            sql(statement);
        openWorkspace();
        QCOMPARE(workspace().SituacaoOC(1, year(), 1), situation);
        // An order that does not exist gives an empty text and not one of the situations.
        QCOMPARE(workspace().SituacaoOC(1, year(), 999), QString());
        // The list computes the same.
        tickBoxes(true, true, true, true, true);
        // The colon in the pattern matters: without it orders such as 11 or 24's neighbours in the
        // tens would pass the filter along with order 1.
        QCOMPARE(rows().filter(QRegularExpression(QStringLiteral("^1:"))), listed);
    }

    // A row whose invoice XML is stored (by the check's key, or before a check by the
    // release's) is written in the "XML Baixado" legend's blue and bold; the others keep
    // their situation's colour.
    void xmlBaixadoRows()
    {
        // Order 3 has only a release and order 5 has a check, so the two cover both ways of
        // finding a stored XML. The document's content is a mere 'x': having a row under the key
        // is enough for the colour.
        sql(QStringLiteral("insert into tavro_mat.xml_nfe (chave_acesso_nfe, documento, cnpj_destinatario)"
                           " select chave_acesso_nfe, 'x', '11222333000181' from tavro_mat.liberacao_confere_fisica"
                           "  where numero_ordem_compra in (3, 5)"));
        openWorkspace();
        tickBoxes(true, true, true, true, true);
        TF_ConferenciaFisicaRedespacho& w = workspace();
        const QColor blue = w.lbLegendaXmlBaixado->palette().color(QPalette::WindowText);
        QCOMPARE(blue, QColor(0, 0, 255));
        for (const int numero : {3, 5}) {
            QVERIFY(rowOf(numero) >= 0);
            const CellStyle style = w.View_Compras->cellStyle(rowOf(numero), 2, false);
            QCOMPARE(style.text, blue);
            QVERIFY(style.font.bold());
        }
        // Order 4 has no stored XML and is the counter-example: it keeps the colour of its
        // situation and the normal weight.
        const CellStyle emConferencia = w.View_Compras->cellStyle(rowOf(4), 2, false);
        QCOMPARE(emConferencia.text, w.corSituacao(QStringLiteral("Em Conferência")));
        QVERIFY(!emConferencia.font.bold());
    }

    // Two sets of ticks are involved. The first list is read with the form's initial ones, and
    // showing the form then sets the boxes from the user's parameters without searching again. So
    // the boxes and the rows disagree until "Localiza" is clicked.
    void opensWithTheInitialTicks()
    {
        openWorkspace();
        TF_ConferenciaFisicaRedespacho& w = workspace();
        QCOMPARE(w.windowTitle(), QStringLiteral("Conferência Física de Suprimentos"));
        QCOMPARE(w.edtDataInicial->date(), QDate::currentDate());
        QCOMPARE(w.edtDataFinal->date(), QDate::currentDate());
        QCOMPARE(w.empresaSelecionada(), 1.0);
        // The first list used the initial ticks: only orders awaiting arrival.
        QCOMPARE(rows(), (QStringList{"1:Aguardando Chegada", "2:Aguardando Chegada", "24:Aguardando Chegada"}));
        // Showing applied the user's parameters to the boxes for the next search.
        QVERIFY(w.CkB_AguardandoCompra->isChecked() && w.CkB_LiberadoCompra->isChecked() &&
                w.CkB_ConferenciaFisicaCompra->isChecked());
        QVERIFY(!w.CkB_ConferidoCompra->isChecked() && !w.CkB_ConcluidoCompra->isChecked());
        QVERIFY(w.CkB_Aguardando->isChecked() && w.CkB_ConferenciaFisica->isChecked() && !w.CkB_Aceito->isChecked());
        // Toolbar in Tag order.
        QList<QWidget*> order{w.B_Sair, w.B_Localiza, w.B_ImprimirEtiqueta, w.B_Liberar, w.B_Conferir, w.B_Recibo};
        // Each button has to start at or after the right edge of the one before it, which checks
        // the order and also that no two overlap.
        for (int i = 1; i < order.size(); ++i)
            QVERIFY(order[i]->x() >= order[i - 1]->x() + order[i - 1]->width());
        QCOMPARE(w.B_Liberar->text(), QStringLiteral("Li&berar"));
        QVERIFY(!w.B_Liberar->isEnabled() && !w.B_Conferir->isEnabled() && !w.B_Recibo->isEnabled());
        QVERIFY(w.B_ImprimirEtiqueta->isEnabled());
        QCOMPARE(w.corSituacao(QStringLiteral("Liberado")), QColor(0, 128, 0));
        QCOMPARE(w.View_Compras->cellStyle(0, 2, false).text, w.palette().color(QPalette::WindowText));

        // This search is the first to use the user's parameters, so orders 3, 4 and 7 join the
        // three that were awaiting arrival.
        w.B_Localiza->click();
        QCOMPARE(rows(), (QStringList{"1:Aguardando Chegada", "2:Aguardando Chegada", "3:Liberado", "4:Em Conferência",
                                      "7:Em Conferência", "24:Aguardando Chegada"}));
        QCOMPARE(w.View_Compras->cellStyle(rowOf(3), 2, false).text, QColor(0, 128, 0));
        // The release button follows the current row. On order 4, which already has a check, it
        // offers to undo the release, and the checking button becomes available.
        compras().setRecNo(rowOf(4) + 1);
        QCOMPARE(w.B_Liberar->text(), QStringLiteral("Desfazer Li&beração"));
        QVERIFY(w.B_Conferir->isEnabled() && !w.B_Recibo->isEnabled());
    }

    void userWithoutParameters()
    {
        openWorkspace(QStringLiteral("demo2"));
        // The warning may arrive only once events are handled after opening, so the comparison is
        // repeated until it matches or times out.
        QTRY_COMPARE(messages, QStringList{QStringLiteral(
                                   "O cadastro do usuário demo2 está incompleto: faltam os parâmetros de conferência da empresa 1 "
                                   "(tavro_mat.parametro_mat_conf_cega). Sem eles nenhuma ordem de compra é mostrada; peça ao "
                                   "administrador do sistema que os inclua.")});
        TF_ConferenciaFisicaRedespacho& w = workspace();
        for (QCheckBox* box : {w.CkB_AguardandoCompra, w.CkB_LiberadoCompra, w.CkB_ConferenciaFisicaCompra,
                               w.CkB_ConferidoCompra, w.CkB_ConcluidoCompra})
            QVERIFY(!box->isChecked());
        QVERIFY(!w.B_Liberar->isEnabled() && !w.B_Recibo->isEnabled() && !w.B_Conferir->isEnabled());
        // Tries to tick a row although nothing should be listed for this user. The release button
        // must stay disabled.
        tick(0);
        QVERIFY(!w.B_Liberar->isEnabled());
    }

    // A login the site has not set up at all: the companies it may use are said to be
    // missing (its checking parameters belong to one of them).
    void userNotSetUp()
    {
        // Roles belong to the whole PostgreSQL server and not to one database, so this one may
        // remain from an earlier run. "create role" has no "if not exists" form, hence the block
        // that looks first.
        sql(QStringLiteral("do $$ begin if not exists (select 1 from pg_roles where rolname = 'demo_novo') then"
                           " create role demo_novo login in role tavro_user; end if; end $$"));
        openWorkspace(QStringLiteral("demo_novo"));
        QTRY_COMPARE(messages, QStringList{QStringLiteral(
                                   "O cadastro do usuário demo_novo está incompleto: faltam as empresas que pode usar "
                                   "(tavro.usuario_empresa). Sem eles nenhuma ordem de compra é mostrada; peça ao "
                                   "administrador do sistema que os inclua.")});
        QCOMPARE(workspace().cmbEmpresa->count(), 0);
    }

    void datesAndTabs()
    {
        openWorkspace();
        TF_ConferenciaFisicaRedespacho& w = workspace();
        // Order 11 is due today at 15:00: after midnight of the final date, so not listed.
        tickBoxes(true, true, true, true, true);
        // The final date counts as midnight at its start. An order due today at 15:00 is already
        // past it, while with tomorrow as the final date both 15:00 today and 00:00 tomorrow fall
        // inside.
        QCOMPARE(rowOf(11), -1);
        w.edtDataFinal->setDate(QDate::currentDate().addDays(1));
        w.B_Localiza->click();
        QVERIFY(rowOf(11) >= 0);
        QVERIFY(rowOf(9) >= 0); // due tomorrow at midnight

        // The order with two checks is listed twice, the newest check first.
        const int first = rowOf(7);
        QCOMPARE(rows().mid(first, 2), (QStringList{"7:Em Conferência", "7:Conferido"}));

        w.edtDataFinal->setDate(QDate::currentDate().addDays(-1));
        // The handler is called directly so that the exception reaches this check and does not
        // have to pass through Qt's signal delivery, as it would after a click.
        QVERIFY_THROWS_EXCEPTION(EAbort, w.B_LocalizaClick());
        QCOMPARE(messages.last(), QStringLiteral("Data Final deve ser maior que a Data Inicial!"));
        // Puts back a valid range, since the searches further down would otherwise be refused for
        // the same reason.
        w.edtDataFinal->setDate(QDate::currentDate());

        w.PgC_Suprimentos->setCurrentWidget(w.TabS_Redespachos);
        Query& r = *w.Q_Redespacho;
        QStringList redispatches;
        for (int i = 0; i < r.recordCount(); ++i)
            redispatches << r.rowValue(i, r.fieldByName(QStringLiteral("NUMERO_ORDEM_COMPRA")).index()).toString() + u':' +
                                r.rowValue(i, r.fieldByName(QStringLiteral("SITUACAO_REDESPACHO")).index()).toString();
        // 'F' without closing user and date (23) matches no filter.
        QCOMPARE(redispatches, (QStringList{"20:Aguardando", "21:Aguardando", "22:Conferência Física"}));
        QVERIFY(w.B_Conferir->isEnabled());
        for (QCheckBox* box : {w.CkB_Aguardando, w.CkB_ConferenciaFisica})
            box->setChecked(false);
        // "Aceito" was not ticked to begin with, so with these two cleared no situation is left to
        // match. The list becomes empty, and the buttons that need a row are disabled, label
        // printing included.
        w.B_Localiza->click();
        QVERIFY(r.isEmpty());
        QVERIFY(!w.B_Conferir->isEnabled());
        QVERIFY(!w.B_ImprimirEtiqueta->isEnabled());

        // Returning to the purchases searches again and clears the ticks.
        w.PgC_Suprimentos->setCurrentWidget(w.TabS_Compra);
        QVERIFY(ticked().isEmpty());
    }

    void tickingUnderTheOneSituationRule()
    {
        openWorkspace();
        TF_ConferenciaFisicaRedespacho& w = workspace();
        w.B_Localiza->click(); // aguardando, liberado, em conferência
        // The first tick decides the situation that later ticks have to share. Order 1 is awaiting
        // arrival, so the button offers a release.
        tick(rowOf(1));
        QCOMPARE(ticked(), QList<int>{1});
        QCOMPARE(w.B_Liberar->text(), QStringLiteral("Li&berar"));
        QVERIFY(w.B_Liberar->isEnabled());
        // The refused tick must leave everything as it was: one message, order 1 still ticked and
        // a count of 1.
        tick(rowOf(3)); // "Liberado" with an "Aguardando Chegada" ticked
        QCOMPARE(messages, QStringList{QStringLiteral("Não é permitido selecionar Ordens de Compra com situações diferentes!")});
        QCOMPARE(ticked(), QList<int>{1});
        QCOMPARE(w.QuantidadeSelecionada(), 1);
    }

    void bulkSelection()
    {
        openWorkspace();
        TF_ConferenciaFisicaRedespacho& w = workspace();
        tickBoxes(true, true, true, true, true);
        // "Select all" takes the situation of the current row and not the whole list, so the row
        // made current here decides which orders are ticked.
        compras().setRecNo(rowOf(5) + 1); // a "Conferido" row
        w.b_SelecionarTodos->click();
        // Order 7 is listed twice; the search by year and number always finds its first
        // row ("Em Conferência"), so its "Conferido" row stays unticked.
        QCOMPARE(ticked(), QList<int>{5});
        QVERIFY(!w.B_Liberar->isEnabled());
        w.b_DesmarcarTodos->click();
        QVERIFY(ticked().isEmpty());
        compras().setRecNo(rowOf(1) + 1);
        tick(rowOf(1));
        // Inverting also stays within the current row's situation. Orders 1, 2 and 24 await
        // arrival and 1 was ticked, so 2 and 24 remain, and orders in other situations are not
        // touched.
        w.b_InverterSelecao->click();
        QCOMPARE(ticked(), (QList<int>{2, 24}));
    }

    void releaseOneOrder()
    {
        openWorkspace();
        TF_ConferenciaFisicaRedespacho& w = workspace();
        tick(rowOf(2));
        answer = [](const QString&, MsgType) { return int(mrYes); };
        const QString key = validKey(77);
        // The dialog is modal, so the click that opens it does not return until it closes. What is
        // to be done inside it has to be arranged beforehand.
        const auto watcher = testsupport::whenModal<TF_ConferenciaFisicaRedespachoLiberar>([&](TF_ConferenciaFisicaRedespachoLiberar& r) {
            QCOMPARE(r.windowTitle(), QStringLiteral("Liberar Conferência Física"));
            QCOMPARE(r.Q_LiberacaoConferenciaFisica->recordCount(), 1);
            r.edtPlaca->setFocus();
            // Typed in lower case without a space. The query below expects "ABC 1D23", so the edit
            // puts in both the capitals and the gap.
            QTest::keyClicks(r.edtPlaca, QStringLiteral("abc1d23"));
            QTest::keyClicks(r.edtMotorista, QStringLiteral("joao silva "));
            typeKey(r, 0, key);
            r.B_Liberar->click();
        });
        w.B_Liberar->click();
        QVERIFY(watcher.seen());
        QSqlQuery q(host);
        // The release time is compared with the database's own clock, within 60 seconds, so a
        // difference between the clocks of the two machines does not matter.
        QVERIFY(q.exec(QStringLiteral("select placa_veiculo, nome_motorista, chave_acesso_nfe, usuario_liberacao,"
                                      " abs(extract(epoch from data_liberacao - localtimestamp(0))) < 60"
                                      "  from tavro_mat.liberacao_confere_fisica where numero_ordem_compra = 2")));
        QVERIFY(q.next());
        QCOMPARE(q.value(0).toString(), QStringLiteral("ABC 1D23"));
        QCOMPARE(q.value(1).toString(), QStringLiteral("JOAO SILVA ")); // upper case, not trimmed
        QCOMPARE(q.value(2).toString(), key);
        QCOMPARE(q.value(3).toString(), QStringLiteral("demo"));
        QVERIFY(q.value(4).toBool());
        tickBoxes(true, true, true, false, false);
        QVERIFY(rows().contains(QStringLiteral("2:Liberado")));
    }

    void releaseThreeOrdersOneTakenMeanwhile()
    {
        openWorkspace();
        TF_ConferenciaFisicaRedespacho& w = workspace();
        // Order 9 is due tomorrow and would not be listed. Moving its date to today gives a third
        // order awaiting arrival, and the search that follows picks it up.
        sql(QStringLiteral("update tavro_mat.ordem_compra set previsao_entrega = current_date where numero_ordem_compra = 9"));
        w.B_Localiza->click();
        for (int n : {1, 2, 9})
            tick(rowOf(n));
        QCOMPARE(w.QuantidadeSelecionada(), 3);
        answer = [](const QString&, MsgType) { return int(mrYes); };
        QString keyError;
        const auto watcher = testsupport::whenModal<TF_ConferenciaFisicaRedespachoLiberar>([&](TF_ConferenciaFisicaRedespachoLiberar& r) {
            QCOMPARE(r.Q_LiberacaoConferenciaFisica->recordCount(), 3);
            // A 43-digit key is refused with its message; the value stays.
            typeKey(r, 0, validKey(1).left(43));
            // Kept at once because later steps add messages. value() gives an empty text when
            // nothing was recorded, so a missing message fails the comparison below and does not
            // stop the program.
            keyError = messages.value(messages.size() - 1);
            r.B_Liberar->click(); // keys missing: the warning, nothing written
            QTest::keyClicks(r.edtPlaca, QStringLiteral("XYZ9A88"));
            QTest::keyClicks(r.edtMotorista, QStringLiteral("ANA"));
            for (int row = 0; row < 3; ++row)
                typeKey(r, row, validKey(100 + row));
            // Another workstation releases order 9 in the meantime.
            QSqlDatabase other = server->connect(QStringLiteral("demo2"));
            QSqlQuery q(other);
            q.exec(QStringLiteral("insert into tavro_mat.liberacao_confere_fisica (id_liberacao_confere_fisica,"
                                  " ano_ordem_compra, numero_ordem_compra) values (nextval('tavro_mat.sq_liberacao_confere_fisica'), %1, 9)")
                       .arg(year()));
            r.B_Liberar->click();
            // One refused order does not keep the dialog open: the other two are released and the
            // refusal is told in a message.
            QVERIFY(!r.isVisible());
        });
        w.B_Liberar->click();
        QCOMPARE(keyError, QStringLiteral("Atenção! Chave de Acesso deve possuir 44 dígitos\r\n Por favor, verifique!"));
        QVERIFY(messages.contains(QStringLiteral("Para Confirmar a Liberação é necessário informar os campos Placa Veículo, "
                                                 "Motorista e preencher a Chave de Acesso em todas as Ordens de Compra!")));
        QCOMPARE(messages.last(), QStringLiteral("A Ordem de compra: \r%1/9\r\nnão foi liberada porque a situação (no momento "
                                                 "da liberação) encontra-se diferente de \"Aguardando Chegada\".").arg(year()));
        QCOMPARE(releases(1), 1);
        QCOMPARE(releases(2), 1);
        // The single row is the one the other workstation wrote. A count of 2 would mean that the
        // dialog released the order a second time.
        QCOMPARE(releases(9), 1);
        QVERIFY(ticked().isEmpty()); // searched again
    }

    // Takes the release text with two orders and the undo text with one. The opposite forms are
    // covered by the tests that release three orders and undo three releases. The line breaks are
    // part of the comparison.
    void refusalTextsInThePlural()
    {
        QCOMPARE(checking::mensagemLiberacaoRecusada({QStringLiteral("2026/1"), QStringLiteral("2026/2")}),
                 QStringLiteral("As Ordens de compra: \r2026/1\r\n2026/2\r\nnão foram liberadas porque a situação (no momento"
                                " da liberação) encontra-se diferente de \"Aguardando Chegada\"."));
        QCOMPARE(checking::mensagemDesfazerRecusado({QStringLiteral("2026/4")}),
                 QStringLiteral("Processamento concluído!\rNão foi possível desfazer a Liberação da Ordem de compra: \r2026/4\r\n"
                                "porque já passou pela Conferência Física!"));
    }

    void undoThreeReleasesTwoChecked()
    {
        openWorkspace();
        TF_ConferenciaFisicaRedespacho& w = workspace();
        w.B_Localiza->click();
        compras().setRecNo(rowOf(4) + 1);
        // The field is set through the query and not with tick(), because order 3 is "Liberado"
        // while 4 and 7 are "Em Conferência", and the grid would refuse to mix them.
        for (int n : {3, 4, 7}) { // 4 and 7 have checks
            compras().setRecNo(rowOf(n) + 1);
            compras().edit();
            compras().fieldByName(QStringLiteral("SELECIONADO")).setAsInteger(1);
            compras().post();
        }
        // The loop ended on order 7. The button's action depends on the current row, so it is
        // placed explicitly on one that offers the undo.
        compras().setRecNo(rowOf(4) + 1);
        QCOMPARE(w.B_Liberar->text(), QStringLiteral("Desfazer Li&beração"));
        // Only the exact plural question gets a "yes"; any other text gets mrOk. The wording is
        // thus tested as well: if it changed, the releases would not be confirmed.
        answer = [](const QString& text, MsgType type) {
            return type == MsgType::Confirmation && text == QStringLiteral("Deseja desfazer a liberação das Ordens de Compra selecionadas?")
                       ? int(mrYes) : int(mrOk);
        };
        w.B_LiberarClick();
        // Both %1 marks are filled by the one year, so the text lists 4 and 7. Order 3 is absent
        // because its release was undone.
        QCOMPARE(messages.last(), QStringLiteral("Processamento concluído!\rNão foi possível desfazer a Liberação das Ordens de"
                                                 " compra: \r%1/4\r\n%1/7\r\nporque já passaram pela Conferência Física!").arg(year()));
        QCOMPARE(releases(3), 0);
        QCOMPARE(releases(4), 1);
        QCOMPARE(releases(7), 1);
        QVERIFY(ticked().isEmpty());
        messages.clear();
        // The undo read the list again and cleared the ticks, so the position is set anew. With
        // nothing ticked the handler has to stop with a message and change nothing.
        compras().setRecNo(rowOf(4) + 1);
        QVERIFY_THROWS_EXCEPTION(EAbort, w.B_LiberarClick()); // nothing ticked
        QCOMPARE(messages, QStringList{QStringLiteral("É necessário selecionar as Ordens de Compra que deseja desfazer a liberação!")});
    }

    void concurrentReleasesReleaseOnce()
    {
        openWorkspace();
        // A third session holds order 1's row, as a release in progress does.
        QSqlDatabase holder = server->connect(QStringLiteral("demo"));
        QVERIFY(holder.transaction());
        // Tells the scope guard below whether the holder's transaction is still open and has to be
        // rolled back.
        bool held = true;
        QSqlQuery lock(holder);
        // "for update" locks the order's row until the holder's transaction ends, so a release
        // that needs this row has to wait. Without it one thread could finish before the other
        // began, and the race would go untested.
        QVERIFY2(lock.exec(QStringLiteral("select 1 from tavro_mat.ordem_compra where ano_ordem_compra = %1"
                                          " and numero_ordem_compra = 1 for update").arg(year())),
                 qPrintable(lock.lastError().text()));

        // Two workstations, each with a connection of its own, release the order meanwhile.
        const QStringList params = server->connectionParams();
        // The release routine is given a connection name, so each thread finds its own Database by
        // name. Both objects are declared before the threads and so are destroyed after them.
        Database a(QStringLiteral("Posto_A")), b(QStringLiteral("Posto_B"));
        a.setParams(params);
        b.setParams(params);
        std::atomic<int> released{0};
        // Returns a thread that is not started yet. It adds 1 to the shared counter only if its
        // call really released the order, so the final value is the number of winners.
        auto release = [&released](const QString& name) {
            return std::unique_ptr<QThread>(QThread::create([&released, name] {
                try {
                    released += checking::liberaOrdem(name, 1, year(), 1, QStringLiteral("AAA 1A11"), QStringLiteral("X"),
                                                      validKey(1)) ? 1 : 0;
                } catch (const std::exception& e) {
                    // An exception must not leave the thread function, since that would end the
                    // whole program. It is logged and the thread counts as not having released.
                    qWarning("%s", e.what());
                }
                // Qt allows a SQL connection to be used only from the thread that opened it, so it
                // is closed here and not by the test afterwards.
                Database::byName(name).close(); // the connection belongs to this thread
            }));
        };
        const std::unique_ptr<QThread> first = release(QStringLiteral("Posto_A"));
        const std::unique_ptr<QThread> second = release(QStringLiteral("Posto_B"));
        first->start();
        second->start();
        // A failed check returns from the test early, and destroying a QThread that still runs
        // aborts the program. The guard is declared after the threads, so it runs before they are
        // destroyed. It rolls back first, because the threads wait for that row and waiting for
        // them while it is locked would never end.
        const auto finish = qScopeGuard([&] {
            if (held)
                holder.rollback();
            first->wait();
            second->wait();
        });

        // Both wait for the row while it is held, and nothing is written yet.
        QTRY_COMPARE_WITH_TIMEOUT(sessionsWaitingOnALock(), 2, 10000);
        QVERIFY(!first->isFinished() && !second->isFinished());
        QCOMPARE(releases(1), 0);

        // Only a successful commit clears the flag, so after a failed one the guard still rolls
        // back.
        held = !holder.commit();
        QVERIFY(!held);
        QVERIFY(first->wait(10000) && second->wait(10000));
        // Both threads have ended, yet only one reports a release and one row exists: the second,
        // once it had the row, saw that the order was already released.
        QCOMPARE(released.load(), 1);
        QCOMPARE(releases(1), 1);
    }

    void receiptWithManualItemAndOtherInvoiceSupplier()
    {
        // Order 5: a manual item without a name of its own and an invoice from supplier 21.
        sql(QStringLiteral("update tavro_mat.conferencia_fisica_oc set codigo_fornecedor_nota = 21 where numero_ordem_compra = 5;"
                           "insert into tavro_mat.item_conferencia_fisica_oc (id_item_conferencia_fisica_oc,"
                           " id_conferencia_fisica_oc, ano_ordem_compra, numero_ordem_compra, codigo_material,"
                           " quantidade_conferida, origem)"
                           " select 990, id_conferencia_fisica_oc, ano_ordem_compra, numero_ordem_compra, 1013, 12.5, 'M'"
                           "   from tavro_mat.conferencia_fisica_oc where numero_ordem_compra = 5"));
        openWorkspace();
        TF_ConferenciaFisicaRedespacho& w = workspace();
        tickBoxes(false, false, false, true, false);
        compras().setRecNo(rowOf(5) + 1);
        QVERIFY(w.B_Recibo->isEnabled());
        // Lists only concluded orders, whose current row must offer the receipt as well. The next
        // search goes back to the checked ones, where order 5 has to be found again.
        tickBoxes(false, false, false, false, true);
        QVERIFY(w.B_Recibo->isEnabled()); // "Concluído" too
        tickBoxes(false, false, false, true, false);
        compras().setRecNo(rowOf(5) + 1);
        // The process id in the name keeps test runs going on at the same time from writing over
        // each other's file.
        const QString pdf = QDir(QDir::tempPath()).filePath(QStringLiteral("recibo-%1.pdf").arg(QCoreApplication::applicationPid()));
        const auto watcher = testsupport::whenModal<TF_Preview>([&pdf](TF_Preview& p) { p.savePdf(pdf); });
        w.B_Recibo->click();
        QVERIFY(watcher.seen());
        QProcess text;
        // Needs the pdftotext program on the machine. "-layout" keeps the texts in their printed
        // arrangement, and the last "-" sends them to standard output, where they are read.
        text.start(QStringLiteral("pdftotext"), {QStringLiteral("-layout"), pdf, QStringLiteral("-")});
        QVERIFY(text.waitForFinished(30000));
        const QString printed = QString::fromUtf8(text.readAllStandardOutput());
        QFile::remove(pdf);
        QVERIFY2(printed.contains(QStringLiteral("Recibo Conferência Física Suprimentos")), qPrintable(printed));
        QVERIFY(printed.contains(QStringLiteral("FITA ADESIVA TRANSPARENTE 48 MM"))); // the manual item, by its material's name
        // The quantity 12.5 in its printed form, with a decimal comma and four places.
        QVERIFY(printed.contains(QStringLiteral("12,5000")));
        // The two suppliers share the first eight digits and differ in the branch, 0002 against
        // 0001, so the branch part is what tells them apart here.
        QVERIFY(printed.contains(QStringLiteral("23.456.789/0002-"))); // the purchase supplier (22)
        QVERIFY(printed.contains(QStringLiteral("23.456.789/0001-"))); // the invoice supplier (21)
        QVERIFY(printed.contains(QStringLiteral("Portaria")) && printed.contains(QStringLiteral("Almoxarifado")));
        QVERIFY(printed.contains(QStringLiteral("LUMIVEND - Software")));
        QVERIFY(printed.contains(QStringLiteral("Usuário: demo")));
        QVERIFY(printed.contains(QStringLiteral("Pag.: 1")));
        QVERIFY(printed.contains(QRegularExpression(QStringLiteral("43-\\d{4}-\\d{2}\\.\\d{3}\\.\\d{3}/\\d{4}-\\d{2}-55-001-"))));
        // The receipt's query must be closed again once the preview is gone.
        QVERIFY(!w.Q_Recibo->active());
    }

    // The date filters take typed digits as masked edits do: wherever the caret lands,
    // the digits fill the places; Enter and Tab move on with the typed date.
    void datesTakeTypedDigits()
    {
        openWorkspace();
        TF_ConferenciaFisicaRedespacho& w = workspace();
        w.activateWindow();
        // Keyboard focus is reported only for an active window, so the focus checks below would
        // fail without this wait.
        QVERIFY(QTest::qWaitForWindowActive(&w));
        QDateEdit* initial = w.edtDataInicial;
        auto* text = initial->findChild<QLineEdit*>();
        QVERIFY(text);
        QTest::mouseClick(text, Qt::LeftButton, {}, QPoint(3, text->height() / 2));
        QCOMPARE(QApplication::focusWidget(), initial);
        // The caret is put at the start so that the eight digits fill day, month and year in turn:
        // 01, 02 and 2025.
        text->setCursorPosition(0);
        QTest::keyClicks(initial, QStringLiteral("01022025"));
        QCOMPARE(initial->date(), QDate(2025, 2, 1));
        // Into the middle of the text: the month's places, the separator skipped.
        text->setCursorPosition(2);
        QTest::keyClicks(initial, QStringLiteral("11"));
        QCOMPARE(initial->date(), QDate(2025, 11, 1));
        QTest::keyClick(initial, Qt::Key_Return);
        QVERIFY(QApplication::focusWidget() != initial);
        QCOMPARE(initial->date(), QDate(2025, 11, 1));

        // Tab leaves the final date at once (not its next part), with the typed date.
        QDateEdit* final = w.edtDataFinal;
        final->setDate(QDate(2026, 3, 10));
        final->setFocus();
        // Place 6 is where the year of "10/03/2026" begins, so only the year is typed over and the
        // day and month stay.
        final->findChild<QLineEdit*>()->setCursorPosition(6);
        QTest::keyClicks(final, QStringLiteral("2030"));
        QTest::keyClick(final, Qt::Key_Tab);
        QVERIFY(QApplication::focusWidget() != final);
        QCOMPARE(final->date(), QDate(2030, 3, 10));
        // From 1 November 2025 to 10 March 2030 is a valid range, so the search must raise no
        // message.
        w.B_Localiza->click();
        QVERIFY(messages.isEmpty());
    }

    // A click anywhere in a date filter selects the whole date, so eight digits typed
    // next give the typed date (a click in the month of "15/12/2026" and "16122026" gave
    // "15/11/6122"). An impossible date stays as typed, also after the focus left the
    // edit, and "Localiza" refuses it without reading the list; typed again, it searches.
    void typedDateAfterAClick_data()
    {
        QTest::addColumn<int>("place"); // the caret place under the click
        QTest::addColumn<QString>("digits");
        QTest::addColumn<QDate>("date"); // invalid: an impossible date
        // Caret places within "15/12/2026", which has ten characters: 0 is before the day, 4 is
        // between the digits of the month and 10 is after the year. Each is combined with three
        // typed dates, one valid and two impossible.
        const std::pair<const char*, int> places[] = {
            {"start of day", 0}, {"middle of month", 4}, {"end of year", 10}};
        for (const auto& [name, place] : places) {
            QTest::addRow("%s, valid", name) << place << QStringLiteral("16122026") << QDate(2026, 12, 16);
            QTest::addRow("%s, 31 February", name) << place << QStringLiteral("31022026") << QDate();
            QTest::addRow("%s, month 13", name) << place << QStringLiteral("00132026") << QDate();
        }
    }
    void typedDateAfterAClick()
    {
        QFETCH(int, place);
        QFETCH(QString, digits);
        QFETCH(QDate, date);
        openWorkspace();
        TF_ConferenciaFisicaRedespacho& w = workspace();
        w.activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(&w));
        DateEdit* edit = w.edtDataInicial;
        // Later than the typed 16/12/2026, so that a refusal can only come from the date typed and
        // not from the order of the two dates.
        w.edtDataFinal->setDate(QDate(2026, 12, 31));
        edit->setDate(QDate(2026, 12, 15));
        auto* text = edit->findChild<QLineEdit*>();
        QPoint at(-1, text->height() / 2);
        // Tries each pixel from the left until one puts the caret at the wanted place, so the
        // click does not depend on font or margins. x stays at -1 if no pixel does, and the check
        // after the loop catches that.
        for (int x = 0; x < text->width() && at.x() < 0; ++x)
            if (text->cursorPositionAt(QPoint(x, at.y())) == place)
                at.setX(x);
        QVERIFY(at.x() >= 0);
        // Created after the workspace opened, so the first listing is not counted. From here on a
        // reset of the query means that the list was read.
        QSignalSpy reads(w.Qr_Compras, &DataSet::reset);
        // Takes the start date from the query's parameter, which shows what the search really used
        // and not just what the edit displays.
        auto searchedFrom = [this] { return compras().paramByName(QStringLiteral("DATA_INICIO")).value().toDate(); };

        QTest::mouseClick(text, Qt::LeftButton, {}, at);
        QTest::keyClicks(edit, digits);
        const QString typed = digits.left(2) + u'/' + digits.mid(2, 2) + u'/' + digits.mid(4);
        QCOMPARE(text->text(), typed);
        if (date.isValid()) {
            QCOMPARE(edit->date(), date);
            QTest::mouseClick(w.B_Localiza, Qt::LeftButton);
            QVERIFY2(messages.isEmpty(), qPrintable(messages.join(u'|')));
            QVERIFY(reads.count() > 0);
            QCOMPARE(searchedFrom(), date);
            return;
        }
        // A click into the list takes the focus away, which is where an edit might put back its
        // old date. The impossible text has to survive it.
        QTest::mouseClick(w.View_Compras->viewport(), Qt::LeftButton);
        QVERIFY(QApplication::focusWidget() != edit);
        QCOMPARE(text->text(), typed);
        QTest::mouseClick(w.B_Localiza, Qt::LeftButton);
        QCOMPARE(messages, QStringList{QStringLiteral("Data inválida: ") + typed});
        QCOMPARE(reads.count(), 0);
        // After the refusal the focus is back in the edit with the whole text selected, so the
        // next eight digits replace it without another click.
        QCOMPARE(QApplication::focusWidget(), edit);
        QCOMPARE(text->selectedText(), typed);
        QTest::keyClicks(edit, QStringLiteral("16122026"));
        QTest::mouseClick(w.B_Localiza, Qt::LeftButton);
        // The count is still the one from the refusal, so the corrected date was accepted without
        // a new message.
        QCOMPARE(messages.size(), 1);
        QCOMPARE(searchedFrom(), QDate(2026, 12, 16));
    }

    // Both lists show whole values: dates with their time, situations, names.
    void columnsShowWholeValues()
    {
        openWorkspace();
        TF_ConferenciaFisicaRedespacho& w = workspace();
        w.edtDataFinal->setDate(QDate::currentDate().addDays(1));
        tickBoxes(true, true, true, true, true);
        // Makes sure there are enough rows for the column check to mean something; it would pass
        // too easily on an almost empty list.
        QVERIFY(compras().recordCount() > 5);
        testsupport::verifyColumnsShowWholeValues(*w.View_Compras);
        // A failed check inside a helper returns only from that helper. Without this test the
        // function would go on to the second list after the first had failed.
        if (QTest::currentTestFailed())
            return;
        w.PgC_Suprimentos->setCurrentWidget(w.TabS_Redespachos);
        QVERIFY(w.Q_Redespacho->recordCount() >= 3);
        testsupport::verifyColumnsShowWholeValues(*w.View_Redespacho);
    }

    // At the workspace's normal size the redispatch list fits its width: no sideways
    // scrolling, every caption and value whole ("Chegada" and "Documento" included).
    void redispatchListFitsTheDefaultSize()
    {
        // Every redispatch arrived, with a document number of a usual length.
        sql(QStringLiteral("update tavro_mat.ordem_compra set data_chegada_redespacho = localtimestamp(0),"
                           " documento_redespacho = 'CTE 000123456-1' where redespacho = 1"));
        openWorkspace();
        TF_ConferenciaFisicaRedespacho& w = workspace();
        // The fit is promised only for the normal size, so the window is shown unmaximised and its
        // size is checked before the columns are measured.
        w.showNormal();
        QVERIFY(QTest::qWaitForWindowExposed(&w));
        QCOMPARE(w.size(), QSize(1024, 700));
        w.PgC_Suprimentos->setCurrentWidget(w.TabS_Redespachos);
        QVERIFY(w.Q_Redespacho->recordCount() >= 3);
        DataGrid& grid = *w.View_Redespacho;
        QVERIFY(!grid.horizontalScrollBar()->isVisible());
        testsupport::verifyColumnsShowWholeValues(grid);
        // every column is on screen, the names too (cut if need be, whole in their tooltips)
        for (int c = 0; c < grid.columnCount(); ++c) {
            QVERIFY(!grid.isColumnHidden(c));
            // The right edge of the column, counted from the left of the visible area, must not
            // lie beyond its width.
            QVERIFY(grid.columnViewportPosition(c) + grid.columnWidth(c) <= grid.viewport()->width());
        }
        const QModelIndex name = grid.gridModel()->index(0, grid.columnIndex(QStringLiteral("RAZAO_SOCIAL_EMPRESA")));
        // The tooltip must carry the same full text as the cell, since a long name may be cut on
        // screen. The next check rules out that both are equal merely because they are empty.
        QCOMPARE(name.data(Qt::ToolTipRole).toString(), name.data(Qt::DisplayRole).toString());
        QVERIFY(!name.data(Qt::DisplayRole).toString().isEmpty());
    }
};

// Supplies main() with a QApplication, which the widgets need. The moc output is included after it
// because the class with Q_OBJECT is declared in this source file and not in a header.
QTEST_MAIN(TestWorkspace)
#include "tst_workspace.moc"
