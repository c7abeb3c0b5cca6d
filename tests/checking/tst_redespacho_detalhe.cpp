// "Conferir" on the workspace's redispatch list and the redispatch detail window it opens,
// on the demo data (orders 20 to 26 of company 1, one per redispatch situation).
#include "ConferenciaFisicaRedespacho.h"
#include "ConflitosConferencia.h"
#include "CuttingProxy.h"
#include "ConferenciaFisicaRedespachoDetalhe.h"
#include "DataModuleLibrary.h"
#include "Erro.h"
#include <QPlainTextEdit>
#include "FechamentoRedespacho.h"
#include "GridChecks.h"
#include "KeyBurst.h"
#include "ModalWatcher.h"
#include "Module.h"
#include "ScreenReader.h"
#include "TestDatabase.h"
#include "core/Exceptions.h"
#include "db/Database.h"
#include "db/Query.h"
#include "db/SqlRunner.h"
#include "ui/DataGrid.h"
#include "ui/GridModel.h"
#include "ui/Messages.h"

#include <QCheckBox>
#include <QLabel>
#include <QSqlQuery>
#include <QtTest>

using namespace platform;
using Detalhe = TF_ConferenciaFisicaRedespachoDetalhe;

namespace {
int year() { return QDate::currentDate().year(); }
} // namespace

class TestRedespachoDetalhe : public QObject
{
    Q_OBJECT
    std::unique_ptr<testsupport::TestDatabase> server;
    QSqlDatabase host;
    QStringList messages;

    TF_ConferenciaFisicaRedespacho& workspace() { return *F_ConferenciaFisicaRedespacho(); }
    Query& redespachos() { return *workspace().Q_Redespacho; }

    void openWorkspace(QSqlDatabase handle = {})
    {
        host = handle.isValid() ? handle : server->connect(QStringLiteral("demo"));
        QSqlQuery q(host);
        QVERIFY(q.exec(QStringLiteral("select tavro.pkg_tavro_set_empresa(1)")));
        module::DBSync(&host);
        module::Ex_F_ConferenciaFisicaRedespacho(false);
        QVERIFY(F_ConferenciaFisicaRedespacho());
        TF_ConferenciaFisicaRedespacho& w = workspace();
        w.PgC_Suprimentos->setCurrentWidget(w.TabS_Redespachos);
        for (QCheckBox* box : {w.CkB_Aguardando, w.CkB_ConferenciaFisica, w.CkB_Aceito, w.CkB_Recusado, w.CkB_Concluido})
            box->setChecked(true);
        w.B_LocalizaClick();
    }
    void goTo(int numero)
    {
        const int f = redespachos().fieldByName(QStringLiteral("NUMERO_ORDEM_COMPRA")).index();
        for (int r = 0; r < redespachos().recordCount(); ++r)
            if (redespachos().rowValue(r, f).toInt() == numero) {
                redespachos().setRecNo(r + 1);
                return;
            }
        QFAIL(qPrintable(QStringLiteral("order %1 not listed").arg(numero)));
    }
    QString listed(int numero)
    {
        goTo(numero);
        return redespachos().fieldByName(QStringLiteral("SITUACAO_REDESPACHO")).asString();
    }
    QVariant scalar(const QString& sql)
    {
        QSqlQuery q(host);
        if (!q.exec(sql) || !q.next())
            return {};
        return q.value(0);
    }
    QString order(int numero) const
    {
        return QStringLiteral("ano_ordem_compra = %1 and numero_ordem_compra = %2").arg(year()).arg(numero);
    }
    // The order's counted quantities, by material: "1006:7.0000 1008:" (empty: none).
    QString counted(int numero)
    {
        return scalar(QStringLiteral("select string_agg(codigo_material || ':' || coalesce(quantidade_conferida::text, ''), ' '"
                                     " order by codigo_material) from tavro_mat.ordem_compra_redespacho where ") +
                      order(numero))
            .toString();
    }
    // Types a quantity into every row of the grid as a checker does (value and Enter).
    static void typeQuantities(Detalhe& w, const QStringList& values)
    {
        DataGrid& grid = *w.View_ItensOrdemCompra;
        QVERIFY(QTest::qWaitForWindowActive(&w));
        grid.setFocus();
        grid.setFocusedCell(0, grid.columnIndex(QStringLiteral("View_ItensOrdemCompraQUANTIDADE_CONFERIDA")));
        for (const QString& value : values) {
            QTest::keyClicks(QApplication::focusWidget(), value);
            QTest::keyClick(QApplication::focusWidget(), Qt::Key_Return);
        }
    }

private Q_SLOTS:
    void initTestCase()
    {
        module::load();
        setMessageResponder([this](const QString& text, MsgType type, int) {
            messages << text;
            return type == MsgType::Confirmation ? int(mrYes) : int(mrOk);
        });
    }
    void cleanupTestCase()
    {
        setMessageResponder({});
        module::LibExit();
        module::unload();
    }
    void init()
    {
        messages.clear();
        server = std::make_unique<testsupport::TestDatabase>();
    }
    void cleanup()
    {
        SqlRunner::setStatementObserver({});
        if (F_ConferenciaFisicaRedespacho())
            delete F_ConferenciaFisicaRedespacho().data();
        module::globals().DataModule_Library->Database1->close();
        host = QSqlDatabase();
        server.reset();
    }

    void stateTable_data()
    {
        QTest::addColumn<int>("numero");
        QTest::addColumn<QString>("situacao"); // the header's label
        QTest::addColumn<QString>("caption");
        QTest::addColumn<bool>("enabled");
        QTest::addColumn<bool>("editable");
        QTest::newRow("P") << 20 << "Aguardando" << "&Fechar" << true << true;
        QTest::newRow("none") << 21 << "Aguardando" << "&Fechar" << true << true;
        QTest::newRow("F") << 22 << "Conferência Física" << "&Reabrir" << true << false;
        QTest::newRow("A") << 24 << "Aceito" << "&Reabrir" << false << false;
        QTest::newRow("R") << 25 << "Recusado" << "&Reabrir" << false << false;
        QTest::newRow("C") << 26 << "Concluído" << "&Reabrir" << false << false;
    }
    void stateTable()
    {
        QFETCH(int, numero);
        QFETCH(QString, situacao);
        QFETCH(QString, caption);
        QFETCH(bool, enabled);
        QFETCH(bool, editable);
        openWorkspace();
        goTo(numero);
        const int materials = scalar(QStringLiteral("select count(distinct codigo_material) from tavro_mat.item_ordem_compra where ") +
                                     order(numero)).toInt();
        const auto watcher = testsupport::whenModal<Detalhe>([&](Detalhe& w) {
            QCOMPARE(w.windowTitle(), QStringLiteral("Detalhes Conferência Física de Suprimentos"));
            QVERIFY_SCREEN_READER_NAMES(&w);
            QCOMPARE(w.B_Conferir->text(), caption);
            QCOMPARE(w.B_Conferir->isEnabled(), enabled);
            QCOMPARE(w.texto(QStringLiteral("SITUACAOREDESPACHO"))->text(), situacao);
            QCOMPARE(w.lblSituacao->palette().color(QPalette::WindowText), QColor(255, 0, 0));
            QCOMPARE(w.texto(QStringLiteral("DOCUMENTO_OC"))->text(), QStringLiteral("%1/%2").arg(year()).arg(numero));
            QVERIFY(w.texto(QStringLiteral("EMPRESA_DESTINO"))->text().startsWith(QLatin1String("( 01) ")));
            const GridColumn& q = *w.View_ItensOrdemCompra->columnByField(QStringLiteral("QUANTIDADE_CONFERIDA"));
            QCOMPARE(q.editing, editable);
            QCOMPARE(*q.contentColor, editable ? w.palette().color(QPalette::ToolTipBase) : QColor(212, 208, 200));
            for (const char* field : {"CODIGO_MATERIAL", "MATERIAL", "CODIGO_UNIDADE_MEDIDA"})
                QVERIFY(!w.View_ItensOrdemCompra->columnByField(QLatin1String(field))->editing);
            // the count rows were made by Conferir, one per material, whatever the situation
            QCOMPARE(w.Q_ItemOrdemCompra->recordCount(), materials);
        });
        workspace().B_ConferirClick();
        QVERIFY(watcher.seen());
        QVERIFY(messages.isEmpty());
    }

    // Conferir makes missing count rows also for a closed redispatch and keeps the
    // quantities counted before; the list is not read again.
    void conferirMakesMissingRowsOfAClosedRedispatch()
    {
        openWorkspace();
        server->admin(QStringLiteral("delete from tavro_mat.ordem_compra_redespacho where codigo_material = 1004 and ") + order(22));
        server->admin(QStringLiteral("update tavro_mat.ordem_compra set documento_redespacho = 'OUTRO' where ") + order(22));
        goTo(22);
        const auto watcher = testsupport::whenModal<Detalhe>([&](Detalhe& w) {
            QCOMPARE(w.Q_ItemOrdemCompra->recordCount(), 2);
        });
        workspace().B_ConferirClick();
        QVERIFY(watcher.seen());
        QCOMPARE(counted(22), QStringLiteral("1001:10.0000 1004:"));
        QCOMPARE(redespachos().fieldByName(QStringLiteral("DOCUMENTO_REDESPACHO")).asString(), QStringLiteral("CTE 3321"));
    }

    // An order gone since the list was read: the error reaches the caller, no window is
    // left behind.
    void conferirOnAnOrderGoneMeanwhile()
    {
        openWorkspace();
        goTo(21);
        server->admin(QStringLiteral("delete from tavro_mat.ordem_compra where ") + order(21));
        QVERIFY_THROWS_EXCEPTION(EDatabaseError, workspace().B_ConferirClick());
        for (QWidget* top : QApplication::topLevelWidgets())
            QVERIFY(!qobject_cast<Detalhe*>(top));
        QVERIFY(!QApplication::activeModalWidget());
    }

    // A double click on a redispatch row does what the Conferir button does.
    void doubleClickOnARedispatchRow()
    {
        openWorkspace();
        goTo(22);
        DataGrid& grid = *workspace().View_Redespacho;
        const QRect cell = grid.visualRect(grid.gridModel()->index(redespachos().recNo() - 1, 2));
        QVERIFY(cell.isValid());
        const auto watcher = testsupport::whenModal<Detalhe>([&](Detalhe& w) {
            QCOMPARE(w.numero_ordem_compra, 22.0);
            QCOMPARE(w.situacao_fechamento_redespacho, QStringLiteral("F"));
        });
        QTest::mousePress(grid.viewport(), Qt::LeftButton, {}, cell.center());
        QTest::mouseDClick(grid.viewport(), Qt::LeftButton, {}, cell.center());
        QVERIFY(watcher.seen());
    }

    // "&Fechar" writes the typed quantities, closes the count with the session's user and
    // the server's date (no time of day), reads the list again and closes the window.
    void fechar_data()
    {
        QTest::addColumn<bool>("items"); // the order has materials to count
        QTest::newRow("with items") << true;
        QTest::newRow("without items") << false;
    }
    void fechar()
    {
        QFETCH(bool, items);
        if (!items)
            server->admin(QStringLiteral("delete from tavro_mat.item_ordem_compra where ") + order(20));
        openWorkspace();
        goTo(20);
        bool open = true;
        const auto watcher = testsupport::whenModal<Detalhe>([&](Detalhe& w) {
            QCOMPARE(w.Q_ItemOrdemCompra->recordCount(), items ? 2 : 0);
            if (items)
                typeQuantities(w, {QStringLiteral("7"), QStringLiteral("3,5")});
            w.B_Conferir->click();
            open = w.isVisible();
        });
        workspace().B_ConferirClick();
        QVERIFY(watcher.seen());
        QVERIFY2(messages.isEmpty(), qPrintable(messages.join(u'|')));
        QVERIFY(!open);
        QCOMPARE(counted(20), items ? QStringLiteral("1006:7.0000 1008:3.5000") : QString());
        QSqlQuery q(host);
        QVERIFY(q.exec(QStringLiteral("select situacao_redespacho, usuario_fechamento_redespacho = session_user,"
                                      " data_fechamento_redespacho = current_date from tavro_mat.ordem_compra where ") + order(20)));
        QVERIFY(q.next());
        QCOMPARE(q.value(0).toString(), QStringLiteral("F"));
        QVERIFY(q.value(1).toBool());
        QVERIFY(q.value(2).toBool()); // midnight: the date without time of day
        QCOMPARE(listed(20), QStringLiteral("Conferência Física"));
    }

    // "&Reabrir" clears the closing user and date, reads the list again and leaves the
    // window open for new quantities, which "&Fechar" then writes.
    void reabrir()
    {
        openWorkspace();
        goTo(22);
        const auto watcher = testsupport::whenModal<Detalhe>([&](Detalhe& w) {
            w.B_Conferir->click();
            QVERIFY(w.isVisible());
            QCOMPARE(w.B_Conferir->text(), QStringLiteral("&Fechar"));
            QVERIFY(w.View_ItensOrdemCompra->columnByField(QStringLiteral("QUANTIDADE_CONFERIDA"))->editing);
            QCOMPARE(w.texto(QStringLiteral("SITUACAOREDESPACHO"))->text(), QStringLiteral("Aguardando"));
            QCOMPARE(scalar(QStringLiteral("select situacao_redespacho || coalesce(usuario_fechamento_redespacho, '-')"
                                           " || coalesce(data_fechamento_redespacho::text, '-') from tavro_mat.ordem_compra where ") +
                            order(22)).toString(),
                     QStringLiteral("P--"));
            QCOMPARE(listed(22), QStringLiteral("Aguardando"));
            typeQuantities(w, {QStringLiteral("4")});
            w.B_Conferir->click();
            QVERIFY(!w.isVisible());
        });
        workspace().B_ConferirClick();
        QVERIFY(watcher.seen());
        QVERIFY2(messages.isEmpty(), qPrintable(messages.join(u'|')));
        QVERIFY(counted(22).contains(QLatin1String(":4.0000")));
        QCOMPARE(listed(22), QStringLiteral("Conferência Física"));
    }

    // "&Sair" and Esc save what was typed (the close box does not). A closed count's list
    // is read-only, and a count that reaches it through its data anyway is refused by the
    // server: the window says so, stays open with it and stores nothing.
    void sair_data()
    {
        QTest::addColumn<int>("numero");
        QTest::addColumn<QString>("how"); // "Sair", "Esc" or "close box"
        QTest::addColumn<bool>("closed");
        QTest::newRow("P, Sair") << 20 << "Sair" << false;
        QTest::newRow("P, Esc") << 20 << "Esc" << false;
        QTest::newRow("F, Sair") << 22 << "Sair" << true;
        QTest::newRow("A, Esc") << 24 << "Esc" << true;
        QTest::newRow("P, close box") << 20 << "close box" << false;
    }
    void sair()
    {
        QFETCH(int, numero);
        QFETCH(QString, how);
        QFETCH(bool, closed);
        openWorkspace();
        goTo(numero);
        bool open = true;
        QString error;
        const auto watcher = testsupport::whenModal<Detalhe>([&](Detalhe& w) {
            QVERIFY(QTest::qWaitForWindowActive(&w));
            Query& q = *w.Q_ItemOrdemCompra;
            q.first();
            q.edit();
            q.fieldByName(QStringLiteral("QUANTIDADE_CONFERIDA")).setAsFloat(8);
            const auto errorWindow = testsupport::whenModal<TF_Erro>([&](TF_Erro& e) { error = e.Memo1->toPlainText(); });
            if (how == QLatin1String("Sair"))
                w.B_Sair->click();
            else if (how == QLatin1String("Esc"))
                QTest::keyClick(&w, Qt::Key_Escape);
            else
                w.close();
            QCOMPARE(errorWindow.seen(), closed);
            open = w.isVisible();
            if (open)
                w.close();
        });
        workspace().B_ConferirClick();
        QVERIFY(watcher.seen());
        QCOMPARE(open, closed);
        QVERIFY2(closed == error.contains(QStringLiteral("está fechado")), qPrintable(error));
        QVERIFY2(messages.isEmpty(), qPrintable(messages.join(u'|')));
        QCOMPARE(scalar(QStringLiteral("select count(*) from tavro_mat.ordem_compra_redespacho where quantidade_conferida = 8 and ") +
                        order(numero)).toInt(),
                 how == QLatin1String("close box") || closed ? 0 : 1);
    }

    // A count typed right after a click on the current cell replaces its value, and one
    // Esc with the editor still open leaves with the count saved.
    void countTypedAtOnceThenEsc()
    {
        server->admin(QStringLiteral("update tavro_mat.ordem_compra_redespacho set quantidade_conferida = 46 where ") + order(20));
        openWorkspace();
        goTo(20);
        bool open = true;
        const auto watcher = testsupport::whenModal<Detalhe>([&](Detalhe& w) {
            QVERIFY(QTest::qWaitForWindowActive(&w));
            DataGrid& grid = *w.View_ItensOrdemCompra;
            const QModelIndex cell = grid.gridModel()->index(0, grid.columnIndex(QStringLiteral("QUANTIDADE_CONFERIDA")));
            grid.setFocus();
            grid.setCurrentIndex(cell);
            QTest::mouseClick(grid.viewport(), Qt::LeftButton, {}, grid.visualRect(cell).center());
            testsupport::typeKeys(&w, QStringLiteral("41"));
            testsupport::pressKey(&w, Qt::Key_Escape);
            open = w.isVisible();
        });
        workspace().B_ConferirClick();
        QVERIFY(watcher.seen());
        QVERIFY(!open);
        QVERIFY2(messages.isEmpty(), qPrintable(messages.join(u'|')));
        QCOMPARE(scalar(QStringLiteral("select count(*) from tavro_mat.ordem_compra_redespacho where quantidade_conferida = 41 and ") +
                        order(20)).toInt(), 1);
    }

    // However the checker reaches a filled count (testsupport::waysIntoACell), at once or
    // after a pause, the typed count replaces it whole; a count typed above with Enter or
    // Tab stays there, and Esc saves both.
    void typedCountReplacesTheCell_data()
    {
        QTest::addColumn<QString>("way");
        QTest::addColumn<int>("pauseMs");
        for (const QString& way : testsupport::waysIntoACell())
            for (int pause : {0, 300})
                QTest::addRow("%s, pause %d ms", qPrintable(way), pause) << way << pause;
    }
    void typedCountReplacesTheCell()
    {
        QFETCH(QString, way);
        QFETCH(int, pauseMs);
        // the count rows as an earlier session left them (Conferir makes only missing ones)
        server->admin(QStringLiteral("insert into tavro_mat.ordem_compra_redespacho (ano_ordem_compra, numero_ordem_compra,"
                                     " codigo_material, quantidade_conferida) values (%1, 20, 1006, 46), (%1, 20, 1008, 46)")
                          .arg(year()));
        openWorkspace();
        goTo(20);
        const auto watcher = testsupport::whenModal<Detalhe>([&](Detalhe& w) {
            QVERIFY(QTest::qWaitForWindowActive(&w));
            DataGrid& grid = *w.View_ItensOrdemCompra;
            Query& q = *w.Q_ItemOrdemCompra;
            QCOMPARE(q.recordCount(), 2);
            const int f = q.fieldByName(QStringLiteral("QUANTIDADE_CONFERIDA")).index();
            testsupport::reachCell(grid, 1, grid.columnIndex(QStringLiteral("QUANTIDADE_CONFERIDA")), way, pauseMs,
                                   QStringLiteral("45"));
            if (QTest::currentTestFailed())
                return;
            testsupport::typeKeys(&w, QStringLiteral("41"));
            testsupport::pressKey(&w, Qt::Key_Return);
            QCOMPARE(q.rowValue(1, f).toDouble(), 41.0);
            testsupport::pressKey(&w, Qt::Key_Escape);
        });
        workspace().B_ConferirClick();
        QVERIFY(watcher.seen());
        QVERIFY2(messages.isEmpty(), qPrintable(messages.join(u'|')));
        QCOMPARE(counted(20), way.startsWith(QLatin1String("typed")) ? QStringLiteral("1006:45.0000 1008:41.0000")
                                                                    : QStringLiteral("1006:46.0000 1008:41.0000"));
    }

    // Two workstations change the same count: B, asked, keeps its own over A's. A is told
    // at its next save, with both counts, the material, who replaced it and when, and only
    // once; B, which saw both, is not.
    void replacedCountIsToldToItsCounter()
    {
        server->admin(QStringLiteral("insert into tavro_mat.parametro_mat_conf_cega (codigo_empresa, usuario, liberar, conferir)"
                                     " values (1, 'demo2', 1, 1)"));
        const QSqlDatabase a = server->connect(QStringLiteral("demo2")); // workstation A's session
        openWorkspace(); // workstation B (demo)
        goTo(20);
        const auto atB = testsupport::whenModal<Detalhe>([&](Detalhe& w) {
            QVERIFY(QTest::qWaitForWindowActive(&w));
            Query& q = *w.Q_ItemOrdemCompra;
            DataGrid& grid = *w.View_ItensOrdemCompra;
            const qlonglong row = q.rowValue(0, q.fieldByName(QStringLiteral("ID_ORDEM_COMPRA_REDESPACHO")).index()).toLongLong();
            QCOMPARE(q.rowValue(0, q.fieldByName(QStringLiteral("CODIGO_MATERIAL")).index()).toInt(), 1006);
            // A counts the material after B read it
            QSqlQuery countA(a);
            QVERIFY(countA.exec(QStringLiteral("update tavro_mat.ordem_compra_redespacho set quantidade_conferida = 5"
                                               " where id_ordem_compra_redespacho = %1").arg(row)));
            grid.setFocus();
            grid.setFocusedCell(0, grid.columnIndex(QStringLiteral("QUANTIDADE_CONFERIDA")));
            testsupport::typeKeys(&w, QStringLiteral("9"));
            testsupport::pressKey(&w, Qt::Key_Return); // written: asked, B's count stands
            QTest::mouseClick(w.B_Sair, Qt::LeftButton);
            QVERIFY(!w.isVisible());
        });
        workspace().B_ConferirClick();
        QVERIFY(atB.seen());
        QCOMPARE(messages.size(), 1); // the question only
        QVERIFY2(messages.constFirst().contains(QStringLiteral("lá: 5,0000; digitada aqui: 9,0000.")),
                 qPrintable(messages.constFirst()));

        // A's next save
        messages.clear();
        delete F_ConferenciaFisicaRedespacho().data();
        openWorkspace(a);
        goTo(20);
        const auto atA = testsupport::whenModal<Detalhe>([&](Detalhe& w) {
            QVERIFY(QTest::qWaitForWindowActive(&w));
            DataGrid& grid = *w.View_ItensOrdemCompra;
            grid.setFocus();
            grid.setFocusedCell(1, grid.columnIndex(QStringLiteral("QUANTIDADE_CONFERIDA")));
            testsupport::typeKeys(&w, QStringLiteral("3"));
            testsupport::pressKey(&w, Qt::Key_Return);
            QTest::mouseClick(w.B_Sair, Qt::LeftButton); // the save
            QVERIFY(!w.isVisible());
        });
        workspace().B_ConferirClick();
        QVERIFY(atA.seen());
        QCOMPARE(messages.size(), 1);
        const QString& notice = messages.constFirst();
        QVERIFY2(notice.startsWith(QStringLiteral("Uma quantidade conferida por você foi substituída em outra estação de "
                                                  "trabalho:\n- 1006 - ")),
                 qPrintable(notice));
        QVERIFY2(notice.contains(QStringLiteral(": sua quantidade 5,0000, substituída por 9,0000 (demo, ") +
                                 QDate::currentDate().toString(QStringLiteral("dd/MM/yyyy"))),
                 qPrintable(notice));
        // A saves again: nothing more to tell
        goTo(20);
        const auto again = testsupport::whenModal<Detalhe>([&](Detalhe& w) {
            QVERIFY(QTest::qWaitForWindowActive(&w));
            QTest::mouseClick(w.B_Sair, Qt::LeftButton);
        });
        workspace().B_ConferirClick();
        QVERIFY(again.seen());
        QCOMPARE(messages.size(), 1); // once
        QCOMPARE(counted(20), QStringLiteral("1006:9.0000 1008:3.0000"));
        QCOMPARE(scalar(QStringLiteral("select count(*) || ' ' || count(data_ciencia) || ' ' || min(usuario_substituido)"
                                       "  from tavro_mat.aviso_contagem_substituida")).toString(),
                 QStringLiteral("1 1 demo2")); // one notice, shown
    }

    // Two workstations: A saves a count while B has typed one into another row (its editor
    // still open, never posted) and presses "&Fechar": the close is refused, the window is
    // read again with B's count in its row, in the same order and on the same row, and
    // "&Sair" then saves it.
    void countInAnOpenEditorSurvivesARefusedFechar()
    {
        openWorkspace();
        QVERIFY(testsupport::planInTableOrder(host));
        goTo(20);
        const auto watcher = testsupport::whenModal<Detalhe>([&](Detalhe& w) {
            QVERIFY(QTest::qWaitForWindowActive(&w));
            DataGrid& grid = *w.View_ItensOrdemCompra;
            Query& q = *w.Q_ItemOrdemCompra;
            const int f = q.fieldByName(QStringLiteral("QUANTIDADE_CONFERIDA")).index();
            const int quantidade = grid.columnIndex(QStringLiteral("QUANTIDADE_CONFERIDA"));
            testsupport::reachCell(grid, 1, quantidade, QStringLiteral("click"), 0, {});
            testsupport::typeKeys(&w, QStringLiteral("47"));
            QVERIFY(qobject_cast<QLineEdit*>(QApplication::focusWidget())); // typed, never posted
            // workstation A counts the first material (its row moves in the table)
            server->admin(QStringLiteral("update tavro_mat.ordem_compra_redespacho set quantidade_conferida = 5"
                                         " where codigo_material = 1006 and ") + order(20));
            QTest::mouseClick(w.B_Conferir, Qt::LeftButton);
            QVERIFY(w.isVisible());
            QCOMPARE(messages, QStringList{checking::mensagemVersaoAlterada()});
            QCOMPARE(q.rowValue(0, q.fieldByName(QStringLiteral("CODIGO_MATERIAL")).index()).toInt(), 1006);
            QCOMPARE(q.rowValue(0, f).toDouble(), 5.0);
            QCOMPARE(q.rowValue(1, f).toDouble(), 47.0);
            QCOMPARE(grid.currentIndex(), grid.gridModel()->index(1, quantidade));
            messages.clear();
            QTest::mouseClick(w.B_Sair, Qt::LeftButton);
            QVERIFY(!w.isVisible());
        });
        workspace().B_ConferirClick();
        QVERIFY(watcher.seen());
        QVERIFY2(messages.isEmpty(), qPrintable(messages.join(u'|')));
        QCOMPARE(counted(20), QStringLiteral("1006:5.0000 1008:47.0000"));
        QCOMPARE(listed(20), QStringLiteral("Aguardando")); // not closed
    }

    // The connection dies between two of the save's statements: nothing is written, the
    // error is shown, and the window stays open with every typed quantity.
    void connectionLostWhileSaving_data()
    {
        QTest::addColumn<QString>("how");
        QTest::newRow("Fechar") << "Fechar";
        QTest::newRow("Sair") << "Sair";
    }
    void connectionLostWhileSaving()
    {
        QFETCH(QString, how);
        openWorkspace();
        goTo(20);
        const qint64 backend = scalar(QStringLiteral("select pg_backend_pid()")).toLongLong();
        QVERIFY(backend > 0);
        int updates = 0;
        SqlRunner::setStatementObserver([&](Database&, const QString& sql) {
            if (sql.startsWith(QLatin1String("update TAVRO_MAT.ORDEM_COMPRA_REDESPACHO")) && ++updates == 2)
                server->admin(QStringLiteral("select pg_terminate_backend(%1, 5000)").arg(backend));
        });
        QString error;
        const auto watcher = testsupport::whenModal<Detalhe>([&](Detalhe& w) {
            typeQuantities(w, {QStringLiteral("7"), QStringLiteral("9")});
            const auto errorWindow = testsupport::whenModal<TF_Erro>([&](TF_Erro& e) { error = e.sMensagemTecnica; });
            (how == QLatin1String("Fechar") ? w.B_Conferir : w.B_Sair)->click();
            QVERIFY(errorWindow.seen());
            QVERIFY(!error.isEmpty());
            QVERIFY(w.isVisible());
            QCOMPARE(w.B_Conferir->text(), QStringLiteral("&Fechar"));
            Query& q = *w.Q_ItemOrdemCompra;
            QStringList kept;
            for (int r = 0; r < q.recordCount(); ++r)
                kept << Field::variantToString(q.rowValue(r, q.fieldByName(QStringLiteral("QUANTIDADE_CONFERIDA")).index()));
            kept.sort();
            QCOMPARE(kept, (QStringList{QStringLiteral("7"), QStringLiteral("9")}));
            w.close(); // the close box: no further save
        });
        workspace().B_ConferirClick();
        QVERIFY(watcher.seen());
        QCOMPARE(updates, 2);
        SqlRunner::setStatementObserver({});
        host = server->connect(QStringLiteral("demo"));
        QCOMPARE(counted(20), QStringLiteral("1006: 1008:"));
        QCOMPARE(scalar(QStringLiteral("select coalesce(situacao_redespacho, '-') from tavro_mat.ordem_compra where ") + order(20)).toString(),
                 QStringLiteral("P"));
    }

    // "&Fechar" whose connection is lost as it commits: the error is shown and the window
    // keeps "&Fechar". The host hands over a new connection (its list is closed), and the
    // next "&Fechar" writes nothing over a list the user no longer sees: it asks the
    // server, and a close that was carried out (its answer lost) is told, the window
    // showing the closed count; a close that never arrived leaves the window read again
    // with the typed counts kept, and the next "&Fechar" writes them.
    void fecharWhoseCommitWasLost_data()
    {
        QTest::addColumn<bool>("carriedOut");
        QTest::newRow("answer lost") << true;
        QTest::newRow("commit lost") << false;
    }
    void fecharWhoseCommitWasLost()
    {
        QFETCH(bool, carriedOut);
        testsupport::CuttingProxy proxy(
            QStringLiteral("%1/.s.PGSQL.%2").arg(testsupport::TestDatabase::host()).arg(testsupport::TestDatabase::port()));
        const auto removeProxy = qScopeGuard([] { QSqlDatabase::removeDatabase(QStringLiteral("via-proxy")); });
        QSqlDatabase viaProxy = QSqlDatabase::addDatabase(QStringLiteral("QPSQL"), QStringLiteral("via-proxy"));
        viaProxy.setHostName(QStringLiteral("127.0.0.1"));
        viaProxy.setPort(proxy.port());
        viaProxy.setDatabaseName(server->name());
        viaProxy.setUserName(QStringLiteral("demo"));
        viaProxy.setConnectOptions(QStringLiteral("sslmode=disable"));
        QVERIFY2(viaProxy.open(), qPrintable(viaProxy.lastError().text()));
        openWorkspace(viaProxy);
        const qint64 backend = scalar(QStringLiteral("select pg_backend_pid()")).toLongLong();
        goTo(20);
        QString error;
        bool open = true;
        const auto watcher = testsupport::whenModal<Detalhe>([&](Detalhe& w) {
            typeQuantities(w, {QStringLiteral("7"), QStringLiteral("3,5")});
            {
                const auto errorWindow = testsupport::whenModal<TF_Erro>([&](TF_Erro& e) { error = e.sMensagemTecnica; });
                proxy.cutAnswerTo("commit", carriedOut);
                w.B_Conferir->click();
                QVERIFY(errorWindow.seen());
            }
            QCOMPARE(proxy.cuts(), 1);
            QVERIFY(!error.isEmpty());
            QCOMPARE(w.B_Conferir->text(), QStringLiteral("&Fechar"));
            QVERIFY(messages.isEmpty());

            // The host connects again, once the server has ended the lost session.
            host = server->connect(QStringLiteral("demo"));
            QSqlQuery q(host);
            QVERIFY(q.exec(QStringLiteral("select tavro.pkg_tavro_set_empresa(1)")));
            QTRY_COMPARE(scalar(QStringLiteral("select count(*) from pg_stat_activity where pid = %1").arg(backend)).toInt(), 0);
            QCOMPARE(scalar(QStringLiteral("select situacao_redespacho from tavro_mat.ordem_compra where ") + order(20)).toString(),
                     carriedOut ? QStringLiteral("F") : QStringLiteral("P"));
            const qlonglong version =
                scalar(QStringLiteral("select versao_redespacho from tavro_mat.ordem_compra where ") + order(20)).toLongLong();
            module::DBSync(&host);

            const auto noError = testsupport::whenModal<TF_Erro>([&](TF_Erro& e) { error = e.sMensagemTecnica; });
            error.clear();
            w.B_Conferir->click();
            QVERIFY2(!noError.seen(), qPrintable(error));
            open = w.isVisible();
            if (carriedOut) {
                QCOMPARE(messages, QStringList{checking::mensagemGravacaoConcluida()});
                QCOMPARE(w.B_Conferir->text(), QStringLiteral("&Reabrir"));
                QCOMPARE(scalar(QStringLiteral("select versao_redespacho from tavro_mat.ordem_compra where ") + order(20)).toLongLong(),
                         version); // nothing written again
                w.close();
            } else {
                QCOMPARE(messages, QStringList{checking::mensagemTelaRecarregada()});
                QCOMPARE(w.B_Conferir->text(), QStringLiteral("&Fechar"));
                QCOMPARE(counted(20), QStringLiteral("1006: 1008:"));
                const Query& lista = *w.Q_ItemOrdemCompra;
                QStringList kept;
                for (int r = 0; r < lista.recordCount(); ++r)
                    kept << Field::variantToString(lista.rowValue(r, lista.fieldByName(QStringLiteral("QUANTIDADE_CONFERIDA")).index()));
                kept.sort();
                QCOMPARE(kept, (QStringList{QStringLiteral("3,5"), QStringLiteral("7")}));
                messages.clear();
                w.B_Conferir->click();
                QVERIFY(messages.isEmpty());
                open = w.isVisible();
            }
        });
        workspace().B_ConferirClick();
        QVERIFY(watcher.seen());
        QCOMPARE(open, carriedOut); // a close written now ends the window, as always
        QCOMPARE(counted(20), QStringLiteral("1006:7.0000 1008:3.5000"));
        QCOMPARE(scalar(QStringLiteral("select situacao_redespacho from tavro_mat.ordem_compra where ") + order(20)).toString(),
                 QStringLiteral("F"));
        QCOMPARE(listed(20), QStringLiteral("Conferência Física"));
    }

    // Another workstation changed the redispatch after this window was set up: neither
    // the typed quantities nor the situation change are written, the user is told, and
    // the window and the list show the situation of the database.
    void situationChangedElsewhere_data()
    {
        QTest::addColumn<int>("numero");
        QTest::addColumn<QString>("elsewhere"); // set by the other workstation
        QTest::addColumn<QString>("button");    // pressed here
        QTest::addColumn<QString>("caption");   // B_Conferir afterwards
        QTest::addColumn<bool>("enabled");
        QTest::newRow("accepted, then Fechar") << 20 << "A" << "Conferir" << "&Reabrir" << false;
        QTest::newRow("closed, then Sair") << 20 << "F" << "Sair" << "&Reabrir" << true;
        QTest::newRow("concluded, then Reabrir") << 22 << "C" << "Conferir" << "&Reabrir" << false;
        QTest::newRow("re-opened, then Reabrir") << 22 << "P" << "Conferir" << "&Fechar" << true;
    }
    void situationChangedElsewhere()
    {
        QFETCH(int, numero);
        QFETCH(QString, elsewhere);
        QFETCH(QString, button);
        QFETCH(QString, caption);
        QFETCH(bool, enabled);
        openWorkspace();
        goTo(numero);
        QString before; // once Conferir made the count rows
        const QSqlDatabase other = server->connect(QStringLiteral("demo2"));
        const auto watcher = testsupport::whenModal<Detalhe>([&](Detalhe& w) {
            before = counted(numero);
            QSqlQuery change(other);
            QVERIFY2(change.exec(QStringLiteral("update tavro_mat.ordem_compra set situacao_redespacho = '%1' where ").arg(elsewhere) +
                                 order(numero)),
                     qPrintable(change.lastError().text()));
            Query& q = *w.Q_ItemOrdemCompra;
            q.first();
            q.edit();
            q.fieldByName(QStringLiteral("QUANTIDADE_CONFERIDA")).setAsFloat(99);
            (button == QLatin1String("Sair") ? w.B_Sair : w.B_Conferir)->click();
            QCOMPARE(messages, QStringList{checking::mensagemRedespachoAlterado()});
            QVERIFY(w.isVisible());
            QCOMPARE(w.B_Conferir->text(), caption);
            QCOMPARE(w.B_Conferir->isEnabled(), enabled);
            QCOMPARE(w.Q_ItemOrdemCompra->fieldByName(QStringLiteral("QUANTIDADE_CONFERIDA")).asFloat() == 99, false);
            w.close();
        });
        workspace().B_ConferirClick();
        QVERIFY(watcher.seen());
        QCOMPARE(scalar(QStringLiteral("select situacao_redespacho from tavro_mat.ordem_compra where ") + order(numero)).toString(),
                 elsewhere);
        QCOMPARE(counted(numero), before);
    }
};

QTEST_MAIN(TestRedespachoDetalhe)
#include "tst_redespacho_detalhe.moc"
