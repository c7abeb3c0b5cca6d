// "Conferir" on the workspace's purchase list and the purchase checking window it opens,
// on the demo data: a check generated for a released order, existing checks in each
// situation, the item grid, and what each post writes.
#include "ConferenciaFisicaRedespacho.h"
#include "ConferenciaFisicaRedespachoComprasDetalhe.h"
#include "DadosTresVias.h"
#include "RelatorioDivergencias.h"
#include "db/RowsDataSet.h"
#include "DataModuleLibrary.h"
#include "Divergencias.h"
#include "DatabaseRoutines.h"
#include "Erro.h"
#include "AnexoXmlNFe.h"
#include "ConflitosConferencia.h"
#include "CuttingProxy.h"
#include "FechamentoConferencia.h"
#include "GridChecks.h"
#include "KeyBurst.h"
#include "ModalWatcher.h"
#include "Module.h"
#include "PesquisaGlobal5Report.h"
#include "Preview.h"
#include "report/Report.h"
#include "report/ReportViewer.h"
#include "TextRoutines.h"
#include "ScreenReader.h"
#include "TestDatabase.h"
#include "NFeAssinador.h"
#include "XmlNFeBuilder.h"
#include "core/Exceptions.h"
#include "db/Database.h"
#include "db/Query.h"
#include "db/SqlRunner.h"
#include "ui/DataGrid.h"
#include "ui/GridModel.h"
#include "ui/MaskEdit.h"
#include "ui/Messages.h"

#include <QCheckBox>
#include <QLabel>
#include <QHeaderView>
#include <QScrollBar>
#include <QSqlError>
#include <QSqlQuery>
#include <QTableWidget>
#include <QTemporaryDir>
#include <QToolButton>
#include <QtTest>

using namespace platform;
using Detalhe = TF_ConferenciaFisicaRedespachoComprasDetalhe;

namespace {
int year() { return QDate::currentDate().year(); }
} // namespace

class TestComprasDetalhe : public QObject
{
    Q_OBJECT
    std::unique_ptr<testsupport::TestDatabase> server;
    QSqlDatabase host;
    QStringList messages;
    ModalResult confirm = mrYes; // the answer to confirmations

    TF_ConferenciaFisicaRedespacho& workspace() { return *F_ConferenciaFisicaRedespacho(); }
    Query& compras() { return *workspace().Qr_Compras; }

    // On `host` when it is open (with the launcher's renewal of its session, if given),
    // else on a new connection.
    void openWorkspace(std::function<bool()> renova = {})
    {
        if (!host.isOpen())
            host = server->connect(QStringLiteral("demo"));
        QSqlQuery q(host);
        QVERIFY(q.exec(QStringLiteral("select tavro.pkg_tavro_set_empresa(1)")));
        module::DBSync(&host, renova);
        module::Ex_F_ConferenciaFisicaRedespacho(false);
        QVERIFY(F_ConferenciaFisicaRedespacho());
        for (QCheckBox* box : {workspace().CkB_AguardandoCompra, workspace().CkB_LiberadoCompra,
                               workspace().CkB_ConferenciaFisicaCompra, workspace().CkB_ConferidoCompra,
                               workspace().CkB_ConcluidoCompra})
            box->setChecked(true);
        workspace().B_Localiza->click();
    }
    // Makes the first list row of the order the current one.
    void goTo(int numero)
    {
        const int f = compras().fieldByName(QStringLiteral("NUMERO_ORDEM_COMPRA")).index();
        for (int r = 0; r < compras().recordCount(); ++r)
            if (compras().rowValue(r, f).toInt() == numero) {
                compras().setRecNo(r + 1);
                return;
            }
        QFAIL(qPrintable(QStringLiteral("order %1 not listed").arg(numero)));
    }
    QString situacaoNaLista(int numero)
    {
        goTo(numero);
        return compras().fieldByName(QStringLiteral("SITUACAO_COMPRA")).asString();
    }
    QVariant scalar(const QString& sql)
    {
        QSqlQuery q(host);
        if (!q.exec(sql) || !q.next())
            return {};
        return q.value(0);
    }
    void sqlAdmin(const QString& statement) { server->admin(statement); }
    QString order(int numero) const
    {
        return QStringLiteral("ano_ordem_compra = %1 and numero_ordem_compra = %2").arg(year()).arg(numero);
    }
    // The item grid's rows as "material:name:unit:quantity" texts.
    static QStringList items(Detalhe& w)
    {
        QStringList out;
        Query& q = *w.Q_ItemConferenciaFisica;
        for (q.first(); !q.eof(); q.next())
            out << QStringLiteral("%1:%2:%3:%4")
                       .arg(q.fieldByName(QStringLiteral("CODIGO_MATERIAL")).asString(),
                            q.fieldByName(QStringLiteral("NOME_MATERIAL")).asString(),
                            q.fieldByName(QStringLiteral("CODIGO_UNIDADE_MEDIDA")).asString(),
                            q.fieldByName(QStringLiteral("QUANTIDADE_CONFERIDA")).asString());
        q.first();
        return out;
    }

    // An issue time in the year and month an access key holds.
    static QString emitidaNoMesDa(const QString& chave)
    {
        return QDateTime(QDate(2000 + chave.mid(2, 2).toInt(), chave.mid(4, 2).toInt(), 1), QTime(12, 0), Qt::OffsetFromUTC,
                         -3 * 3600)
            .toString(Qt::ISODate);
    }

private Q_SLOTS:
    void initTestCase()
    {
        testsupport::certificadosTeste(); // before the invoices, which are issued after them
        module::load();
        setMessageResponder([this](const QString& text, MsgType type, int) {
            messages << text;
            return type == MsgType::Confirmation ? int(confirm) : int(mrOk);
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
        confirm = mrYes;
        server = std::make_unique<testsupport::TestDatabase>();
    }
    void cleanup()
    {
        if (F_ConferenciaFisicaRedespacho())
            delete F_ConferenciaFisicaRedespacho().data();
        module::globals().DataModule_Library->Database1->close();
        host = QSqlDatabase();
        server.reset();
    }

    // Order 3 is released without a check: Conferir generates its check and the window
    // opens that one, in situation "E", with one row per material of the order.
    void conferirGeneratesTheCheckOfAReleasedOrder()
    {
        openWorkspace();
        QCOMPARE(situacaoNaLista(3), QStringLiteral("Liberado"));
        QVERIFY(workspace().B_Conferir->isEnabled());
        // a leftover of an earlier action under key 1 must not hide the new check
        data::InsereClausulaIn(1, data::Variant::floating(999999));
        bool seen = false;
        const auto watcher = testsupport::whenModal<Detalhe>([&](Detalhe& w) {
            seen = true;
            QCOMPARE(w.windowTitle(), QStringLiteral("Detalhes Conferência Física de Suprimentos"));
            QVERIFY_SCREEN_READER_NAMES(&w);
            Query& h = *w.Q_CabecalhoDetalhes;
            QCOMPARE(h.recordCount(), 1);
            QCOMPARE(h.fieldByName(QStringLiteral("ID_CONFERENCIA_FISICA_OC")).asFloat(),
                     scalar(QStringLiteral("select id_conferencia_fisica_oc from tavro_mat.conferencia_fisica_oc where ") + order(3))
                         .toDouble());
            QCOMPARE(h.state(), DataSetState::Edit);
            QCOMPARE(w.texto(QStringLiteral("DOCUMENTO_OC"))->text(), QStringLiteral("%1/3").arg(year()));
            QCOMPARE(w.texto(QStringLiteral("SITUACAO_COMPRA"))->text(), QStringLiteral("Em Conferência"));
            QCOMPARE(w.texto(QStringLiteral("EMPRESA_DESTINO"))->text(),
                     scalar(QStringLiteral("select '(' || to_char(1,'09') || ') ' || razao_social from tavro_fis.empresa"
                                           " where codigo_empresa = 1")).toString());
            QCOMPARE(w.texto(QStringLiteral("FORNECEDOR_COMPRA"))->text(), QStringLiteral("QUIMICA LIMPA INDUSTRIAL LTDA"));
            // no invoice supplier of its own yet: the purchase supplier
            QCOMPARE(h.fieldByName(QStringLiteral("CODIGO_FORNECEDOR_NOTA")).asInteger(), 23);
            QCOMPARE(w.texto(QStringLiteral("FORNECEDOR_CNPJ_NOTA"))->text(), w.texto(QStringLiteral("FORNECEDOR_CNPJ_COMPRA"))->text());
            QVERIFY(!w.texto(QStringLiteral("FORNECEDOR_CNPJ_COMPRA"))->text().isEmpty());
            QCOMPARE(w.texto(QStringLiteral("PLACA_VEICULO"))->text(), QStringLiteral("IJK 4A21"));
            QCOMPARE(items(w), (QStringList{QStringLiteral("1007:%1:%2:").arg(
                                                scalar(QStringLiteral("select nome from tavro_mat.material where codigo_material = 1007")).toString(),
                                                scalar(QStringLiteral("select codigo_unidade_medida from tavro_mat.material where codigo_material = 1007")).toString()),
                                            QStringLiteral("1012:%1:%2:").arg(
                                                scalar(QStringLiteral("select nome from tavro_mat.material where codigo_material = 1012")).toString(),
                                                scalar(QStringLiteral("select codigo_unidade_medida from tavro_mat.material where codigo_material = 1012")).toString())}));
            // the purchase row's invoice values were handed over: none yet
            QCOMPARE(w.Numero_Nota_Entrada, 0.0);
            QCOMPARE(w.Serie, QString());
            QCOMPARE(w.Codigo_Fornecedor_Nota, 0.0);
        });
        workspace().B_Conferir->click();
        QVERIFY(watcher.seen());
        QVERIFY(seen);
        QVERIFY(messages.isEmpty());
        QCOMPARE(scalar(QStringLiteral("select count(*) from tavro_mat.conferencia_fisica_oc where ") + order(3)).toInt(), 1);
        // the list was read again
        QCOMPARE(situacaoNaLista(3), QStringLiteral("Em Conferência"));
    }

    // Another workstation pressed Conferir on the same order after this list was read:
    // the release keeps its one check, and this window opens it.
    void conferirOnACheckGeneratedElsewhereMeanwhile()
    {
        openWorkspace();
        goTo(3);
        const double release = compras().fieldByName(QStringLiteral("ID_LIBERACAO_CONFERE_FISICA")).asFloat();
        server->admin(QStringLiteral("select tavro_mat.gera_conferencia_fisica_oc(%1, 3, %2)").arg(year()).arg(release));
        const double generated = scalar(QStringLiteral("select id_conferencia_fisica_oc from tavro_mat.conferencia_fisica_oc"
                                                       " where id_liberacao_confere_fisica = %1").arg(release)).toDouble();
        QVERIFY(generated > 0);
        QCOMPARE(compras().fieldByName(QStringLiteral("SITUACAO_COMPRA")).asString(), QStringLiteral("Liberado"));
        const auto watcher = testsupport::whenModal<Detalhe>([&](Detalhe& w) {
            QCOMPARE(w.Q_CabecalhoDetalhes->recordCount(), 1);
            QCOMPARE(w.Q_CabecalhoDetalhes->fieldByName(QStringLiteral("ID_CONFERENCIA_FISICA_OC")).asFloat(), generated);
            QCOMPARE(w.Q_ItemConferenciaFisica->recordCount(), 2);
        });
        workspace().B_Conferir->click();
        QVERIFY(watcher.seen());
        QCOMPARE(scalar(QStringLiteral("select count(*) from tavro_mat.conferencia_fisica_oc where ") + order(3)).toInt(), 1);
    }

    // The window's set-up follows the check's situation as the server has it now.
    void stateTable_data()
    {
        QTest::addColumn<int>("numero");
        QTest::addColumn<QString>("setup");
        QTest::addColumn<QString>("situacao");
        QTest::addColumn<QString>("caption");
        QTest::addColumn<bool>("enabled");  // B_Conferir, B_Gravar and the three edits
        QTest::addColumn<bool>("checking"); // quantities editable, add button
        QTest::addColumn<QString>("legend"); // the workspace's check box giving the colour
        QTest::newRow("E") << 4 << QString() << "Em Conferência" << "&Conferido" << true << true << "CkB_ConferenciaFisicaCompra";
        QTest::newRow("F") << 5 << QString() << "Conferido" << "&Reabrir" << true << false << "CkB_ConferidoCompra";
        QTest::newRow("C, closed invoice") << 6 << QString() << "Concluído" << "&Reabrir" << false << false << "CkB_ConcluidoCompra";
        QTest::newRow("A") << 4 << "update tavro_mat.conferencia_fisica_oc set situacao = 'A' where numero_ordem_compra = 4"
                           << "Aguardando Chegada" << "&Reabrir" << true << false << "CkB_AguardandoCompra";
        // listed as "Em Conferência" by the workspace, but checked meanwhile elsewhere
        QTest::newRow("F since the list was read") << 4 << "!update tavro_mat.conferencia_fisica_oc set situacao = 'F' where numero_ordem_compra = 4"
                                                   << "Conferido" << "&Reabrir" << true << false << "CkB_ConferidoCompra";
    }
    void stateTable()
    {
        QFETCH(int, numero);
        QFETCH(QString, setup);
        QFETCH(QString, situacao);
        QFETCH(QString, caption);
        QFETCH(bool, enabled);
        QFETCH(bool, checking);
        QFETCH(QString, legend);
        const bool afterListing = setup.startsWith(u'!');
        if (!setup.isEmpty() && !afterListing)
            server->admin(setup);
        openWorkspace();
        goTo(numero);
        if (afterListing)
            server->admin(setup.mid(1));
        const int checksBefore = scalar(QStringLiteral("select count(*) from tavro_mat.conferencia_fisica_oc")).toInt();
        const auto watcher = testsupport::whenModal<Detalhe>([&](Detalhe& w) {
            QCOMPARE(w.texto(QStringLiteral("SITUACAO_COMPRA"))->text(), situacao);
            QCOMPARE(w.B_Conferir->text(), caption);
            QCOMPARE(w.B_Conferir->isEnabled(), enabled);
            QCOMPARE(w.B_Gravar->isEnabled(), enabled);
            for (QWidget* e : {static_cast<QWidget*>(w.Edit_ChaveNFE), static_cast<QWidget*>(w.Edt_Documento),
                               static_cast<QWidget*>(w.Edt_Serie)})
                QCOMPARE(e->isEnabled(), enabled);
            const GridColumn& q = *w.View_ItensOrdemCompra->columnByField(QStringLiteral("QUANTIDADE_CONFERIDA"));
            QCOMPARE(q.editing, checking);
            QCOMPARE(q.contentColor.value(), checking ? w.palette().color(QPalette::ToolTipBase) : QColor(212, 208, 200));
            QCOMPARE(w.B_IncluirItemOC->isEnabled(), checking);
            QCOMPARE(w.B_ExcluirItemOC->isEnabled(), checking);
            QVERIFY(w.Q_ItemConferenciaFisica->recordCount() > 0);
            auto* box = workspace().findChild<QCheckBox*>(legend);
            QCOMPARE(w.lblSituacao->palette().color(QPalette::WindowText), box->palette().color(QPalette::WindowText));
            // the check's own invoice data
            QCOMPARE(w.Edt_Documento->text(), w.Q_CabecalhoDetalhes->fieldByName(QStringLiteral("NUMERO_NOTA_ENTRADA")).asString());
            QVERIFY(!w.Edt_Documento->text().isEmpty());
            QCOMPARE(w.Edit_ChaveNFE->storedText(), w.Q_CabecalhoDetalhes->fieldByName(QStringLiteral("CHAVE_ACESSO_NFE")).asString());
            QCOMPARE(w.Edit_ChaveNFE->storedText().size(), 44);
        });
        // the workspace's Conferir is enabled for every situation but "Aguardando Chegada":
        // the window is opened the way the workspace does it
        workspace().B_ConferirClick();
        QVERIFY(watcher.seen());
        // an existing check is opened as it is
        QCOMPARE(scalar(QStringLiteral("select count(*) from tavro_mat.conferencia_fisica_oc")).toInt(), checksBefore);
    }

    // Order 7 is listed twice, once per check: each row opens its own check. Rows added
    // by hand show their own name and unit, in the legend's blue.
    void gridRowsOfAnExistingCheck()
    {
        server->admin(QStringLiteral(
            "insert into tavro_mat.item_conferencia_fisica_oc (id_item_conferencia_fisica_oc, id_conferencia_fisica_oc,"
            " ano_ordem_compra, numero_ordem_compra, codigo_material, quantidade_conferida, origem, nome_material, unidade_medida)"
            " select nextval('tavro_mat.sq_item_conferencia_fisica_oc'), max(id_conferencia_fisica_oc), %1, 7, 1001, 2.5, 'M',"
            " 'LUVA AVULSA', 'PR' from tavro_mat.conferencia_fisica_oc where ano_ordem_compra = %1 and numero_ordem_compra = 7")
                          .arg(year()));
        openWorkspace();
        goTo(7);
        const double newest = compras().fieldByName(QStringLiteral("ID_CONFERENCIA_FISICA_OC")).asFloat();
        const auto watcher = testsupport::whenModal<Detalhe>([&](Detalhe& w) {
            QCOMPARE(w.Q_CabecalhoDetalhes->fieldByName(QStringLiteral("ID_CONFERENCIA_FISICA_OC")).asFloat(), newest);
            DataGrid& grid = *w.View_ItensOrdemCompra;
            QStringList captions, visible;
            for (int c = 0; c < grid.columnCount(); ++c)
                if (grid.column(c).visible)
                    captions << grid.column(c).caption + u':' + QString::number(grid.column(c).width);
            QCOMPARE(captions, (QStringList{QStringLiteral("Material:90"), QStringLiteral("Nome:565"), QStringLiteral("Unidade:63"),
                                            QStringLiteral("Quantidade Conferida:139")}));
            QVERIFY(grid.isColumnHidden(grid.columnIndex(QStringLiteral("View_ItensOrdemCompraORIGEM"))));
            const QStringList rows = items(w);
            QCOMPARE(rows.size(), 3);
            QVERIFY(rows.contains(QStringLiteral("1001:LUVA AVULSA:PR:2,5")) || rows.contains(QStringLiteral("1001:LUVA AVULSA:PR:2.5")));
            Query& q = *w.Q_ItemConferenciaFisica;
            const int origem = q.fieldByName(QStringLiteral("ORIGEM")).index();
            const int quantidade = grid.columnIndex(QStringLiteral("View_ItensOrdemCompraQUANTIDADE_CONFERIDA"));
            for (int r = 0; r < q.recordCount(); ++r) {
                const bool manual = q.rowValue(r, origem).toString() == QLatin1String("M");
                const QColor text = grid.cellStyle(r, 0, false).text;
                QCOMPARE(text == QColor(0, 0, 255), manual);
                QCOMPARE(grid.cellStyle(r, quantidade, false).background, w.palette().color(QPalette::ToolTipBase));
                if (manual)
                    QCOMPARE(grid.gridModel()->data(grid.gridModel()->index(r, quantidade)).toString(), QStringLiteral("2,5000"));
            }
            // the first three columns are never editable on rows from the order; a manual
            // row with its material chosen neither
            for (q.first(); !q.eof(); q.next())
                for (const char* f : {"CODIGO_MATERIAL", "NOME_MATERIAL", "CODIGO_UNIDADE_MEDIDA"})
                    QVERIFY(!grid.columnByField(QString::fromLatin1(f))->editing);
        });
        workspace().B_ConferirClick();
        QVERIFY(watcher.seen());
    }

    // Each post writes its row at once: the header's invoice data (the purchase supplier
    // stored as the invoice supplier by the first post) and an item's quantity.
    void everyPostWritesItsRow()
    {
        openWorkspace();
        goTo(4);
        const auto watcher = testsupport::whenModal<Detalhe>([&](Detalhe& w) {
            w.Edt_Documento->setFocus();
            w.Edt_Documento->selectAll();
            QTest::keyClicks(w.Edt_Documento, QStringLiteral("123"));
            w.Edt_Serie->selectAll();
            QTest::keyClicks(w.Edt_Serie, QStringLiteral("2"));
            w.Q_CabecalhoDetalhes->post();
            Query& q = *w.Q_ItemConferenciaFisica;
            q.first();
            q.edit();
            q.fieldByName(QStringLiteral("QUANTIDADE_CONFERIDA")).setAsFloat(7.125);
            QVERIFY(!w.B_Recibo->isEnabled());
            q.post();
            QVERIFY(w.B_Recibo->isEnabled());
        });
        server->admin(QStringLiteral("update tavro_mat.conferencia_fisica_oc set codigo_fornecedor_nota = null where ") + order(4));
        workspace().B_ConferirClick();
        QVERIFY(watcher.seen());
        QSqlQuery q(host);
        QVERIFY(q.exec(QStringLiteral("select numero_nota_entrada, serie, codigo_fornecedor_nota from tavro_mat.conferencia_fisica_oc"
                                      " where situacao = 'E' and ") + order(4)));
        QVERIFY(q.next());
        QCOMPARE(q.value(0).toInt(), 123);
        QCOMPARE(q.value(1).toString(), QStringLiteral("2"));
        QCOMPARE(q.value(2).toInt(), 24);
        QCOMPARE(scalar(QStringLiteral("select count(*) from tavro_mat.item_conferencia_fisica_oc where quantidade_conferida = 7.125 and ") +
                        order(4)).toInt(),
                 1);
    }

    // Leaving the access key field: the key's issuer becomes the invoice supplier and its
    // number and series the invoice's; a wrong key or an unknown issuer is refused.
    void accessKey_data()
    {
        QTest::addColumn<QString>("issuer"); // the key's tax id; "22": supplier 22's; the others as told
        QTest::addColumn<QString>("message");
        QTest::addColumn<int>("supplier");   // the invoice supplier afterwards
        QTest::addColumn<QString>("numero"); // number, series and link afterwards ("" = null)
        QTest::addColumn<QString>("serie");
        QTest::addColumn<bool>("linked");
        QTest::addColumn<bool>("typed");     // number and series may still be typed
        QTest::newRow("supplier of the network") << "22" << QString() << 22 << "12345" << "002" << true << false;
        QTest::newRow("unknown issuer") << "11222333000181"
                                        << "Atenção! Não localizado uma entidade para o CNPJ/CPF da Chave de Acesso NFe"
                                           " (11.222.333/0001-81). Por favor, verifique!"
                                        << 0 << "" << "" << false << true;
        QTest::newRow("wrong check digit") << "wrong digit" << "Atenção! Chave de Acesso Inválida!\r\n. Por favor, verifique!"
                                           << 22 << "15020" << "001" << true << true;
        QTest::newRow("43 digits") << "43 digits" << "Atenção! Chave de Acesso deve possuir 44 dígitos\r\n. Por favor, verifique!"
                                   << 22 << "15020" << "001" << true << true;
        // a second supplier registered under the same tax id: the one with the lowest code
        QTest::newRow("tax id of two suppliers") << "22 twice" << QString() << 22 << "12345" << "002" << true << false;
        QTest::newRow("emptied") << "empty" << QString() << 22 << "" << "" << false << true;
    }
    void accessKey()
    {
        QFETCH(QString, issuer);
        QFETCH(QString, message);
        QFETCH(int, supplier);
        QFETCH(QString, numero);
        QFETCH(QString, serie);
        QFETCH(bool, linked);
        QFETCH(bool, typed);
        if (issuer == QLatin1String("22 twice"))
            server->admin(QStringLiteral("insert into tavro_mat.fornecedor (codigo_fornecedor, cgc, razao_social)"
                                         " select 29, cgc, 'CADASTRO REPETIDO' from tavro_mat.fornecedor where codigo_fornecedor = 22"));
        openWorkspace();
        goTo(5); // checked: invoice 15020/001 of supplier 22, linked
        QString key;
        if (issuer != QLatin1String("empty")) {
            const QString cnpj = issuer.size() == 14 ? issuer
                                                     : scalar(QStringLiteral("select cgc from tavro_mat.fornecedor where codigo_fornecedor = 22")).toString();
            const QString first43 = QStringLiteral("43") + QDate::currentDate().toString(QStringLiteral("yyMM")) + cnpj +
                                    QStringLiteral("55002000012345100003153");
            const int digit = data::DigitoChaveAcesso(first43);
            key = first43 + QString::number(issuer == QLatin1String("wrong digit") ? (digit + 1) % 10 : digit);
            if (issuer == QLatin1String("43 digits"))
                key.chop(1);
        }
        const auto watcher = testsupport::whenModal<Detalhe>([&](Detalhe& w) {
            Query& h = *w.Q_CabecalhoDetalhes;
            w.Edit_ChaveNFE->setStoredText(key);
            QCOMPARE(h.fieldByName(QStringLiteral("CHAVE_ACESSO_NFE")).asString(), key);
            QFocusEvent leave(QEvent::FocusOut, Qt::TabFocusReason); // Tab to the next field
            QApplication::sendEvent(w.Edit_ChaveNFE, &leave);
            QCOMPARE(messages, message.isEmpty() ? QStringList() : QStringList{message});
            QCOMPARE(h.fieldByName(QStringLiteral("CODIGO_FORNECEDOR_NOTA")).asInteger(), supplier);
            QCOMPARE(h.fieldByName(QStringLiteral("NUMERO_NOTA_ENTRADA")).asString(), numero);
            QCOMPARE(h.fieldByName(QStringLiteral("SERIE")).asString(), serie);
            QCOMPARE(!h.fieldByName(QStringLiteral("SEQUENCIAL_NOTA_ENTRADA")).isNull(), linked);
            QCOMPARE(w.Edt_Documento->isEnabled(), typed);
            QCOMPARE(w.Edt_Serie->isEnabled(), typed);
            QCOMPARE(w.Edt_Documento->text(), numero);
            if (supplier == 22 && issuer != QLatin1String("empty") && message.isEmpty()) {
                QCOMPARE(w.texto(QStringLiteral("FORNECEDOR_COMPRA_NOTA"))->text(), QStringLiteral("EMBALAGENS PAMPA S.A. - FILIAL SC"));
                QCOMPARE(h.fieldByName(QStringLiteral("CGC_MATRIZ_NOTA")).asString(),
                         scalar(QStringLiteral("select cgc_matriz from tavro_mat.fornecedor where codigo_fornecedor = 22")).toString());
            }
        });
        workspace().B_ConferirClick();
        QVERIFY(watcher.seen());
    }

    // "XML NF-e": the file picked in the dialog is the check's invoice, stored once by its
    // key; another key, supplier or company is refused with what differs, nothing stored.
    void attachInvoiceXml_data()
    {
        QTest::addColumn<QString>("change");
        QTest::addColumn<QString>("message");
        QTest::addColumn<int>("stored");
        QTest::newRow("its invoice") << "" << "XML da NF-e %1 (número 15020, série 1) armazenado." << 1;
        QTest::newRow("twice") << "twice" << "O XML desta NF-e já estava armazenado (em " << 1;
        QTest::newRow("another key") << "key" << "A chave de acesso do XML (%2) é diferente da chave de acesso da conferência (%1)."
                                     << 0;
        QTest::newRow("another supplier") << "supplier" << "não é o fornecedor da nota (EPI SUL EQUIPAMENTOS DE PROTECAO LTDA" << 0;
        QTest::newRow("another company") << "company" << "não é a empresa da conferência (FRIGORIFICO VALE VERDE LTDA," << 0;
        QTest::newRow("not authorised") << "denied" << "não está autorizada: o protocolo tem a situação 302" << 0;
        // The site requires verified chains and has no roots installed.
        QTest::newRow("verified chain required") << "required"
                                                 << "A cadeia do certificado que assinou o XML da NF-e não pôde ser verificada" << 0;
    }
    void attachInvoiceXml()
    {
        QFETCH(QString, change);
        QFETCH(QString, message);
        QFETCH(int, stored);
        openWorkspace();
        goTo(5); // checked: invoice 15020/001 of supplier 22, with its access key
        const QString key = scalar(QStringLiteral("select chave_acesso_nfe from tavro_mat.conferencia_fisica_oc where ") + order(5))
                                .toString();
        QCOMPARE(key.size(), 44);
        testsupport::XmlNFeBuilder nota;
        // Issued in the month the demo's key holds (the key's year and month are the issue's).
        nota.dataEmissao = emitidaNoMesDa(key);
        // Another key: the invoice of another number of the same supplier (its own key).
        nota.numero = change == QLatin1String("key") ? QStringLiteral("15021") : QStringLiteral("15020");
        if (change != QLatin1String("key"))
            nota.chave = key;
        nota.cnpjEmitente = scalar(QStringLiteral("select cgc from tavro_mat.fornecedor where codigo_fornecedor = 22")).toString();
        // Another supplier: the check's invoice supplier was changed to supplier 20.
        if (change == QLatin1String("supplier"))
            server->admin(QStringLiteral("update tavro_mat.conferencia_fisica_oc set codigo_fornecedor_nota = 20 where ") + order(5));
        nota.cnpjDestinatario = scalar(QStringLiteral("select cnpj from tavro_fis.empresa where codigo_empresa = %1")
                                           .arg(change == QLatin1String("company") ? 2 : 1))
                                    .toString();
        if (change == QLatin1String("denied"))
            nota.situacao = QStringLiteral("302");
        QTemporaryDir dir;
        if (change == QLatin1String("required")) {
            QFile ini(dir.filePath(QStringLiteral("conferencia.ini")));
            QVERIFY(ini.open(QIODevice::WriteOnly));
            ini.write("[nfe]\nraizes=/nonexistent/raizes\nexige_cadeia_verificada=true\n");
            ini.close();
            qputenv("TAVRO_CONFIG", QFile::encodeName(ini.fileName()));
        }
        const auto semConfiguracao = qScopeGuard([] { qunsetenv("TAVRO_CONFIG"); });
        const QString file = dir.filePath(QStringLiteral("nota.xml"));
        QFile out(file);
        QVERIFY(out.open(QIODevice::WriteOnly));
        out.write(testsupport::nfeAssinada(nota));
        out.close();
        const int clicks = change == QLatin1String("twice") ? 2 : 1;
        // The file the person picks in the file dialog (Qt's own).
        const checking::EscolhaArquivoXml dialogo = checking::escolhaArquivoXml();
        checking::escolhaArquivoXml() = [&](QWidget*) { return file; };
        const auto restore = qScopeGuard([&] { checking::escolhaArquivoXml() = dialogo; });
        const auto watcher = testsupport::whenModal<Detalhe>([&](Detalhe& w) {
            QVERIFY(w.B_XmlNFe->isEnabled());
            for (int i = 0; i < clicks; ++i) {
                messages.clear();
                QTest::mouseClick(w.B_XmlNFe, Qt::LeftButton);
            }
        });
        workspace().B_ConferirClick();
        QVERIFY(watcher.seen());
        QCOMPARE(messages.size(), 1);
        QVERIFY2(messages[0].contains(message.arg(key, nota.chaveEfetiva())), qPrintable(messages[0]));
        QCOMPARE(messages[0].endsWith(QStringLiteral("O XML não foi armazenado.")), stored == 0);
        // Signed and stored: with no national roots installed here, the message says the
        // certificate's chain was not checked.
        if (change.isEmpty())
            QVERIFY2(messages[0].contains(QStringLiteral("A cadeia do certificado não foi verificada")), qPrintable(messages[0]));
        QCOMPARE(scalar(QStringLiteral("select count(*) from tavro_mat.xml_nfe")).toInt(), stored);
    }

    // A closed check's "Divergências": the order's lines, the stored invoice and the count
    // side by side, differing lines first; an invoice item no line matches is taught a
    // material and then matches by its code.
    // The divergence report prints each situation whole in its column, the longest
    // ("Unidade sem conversão") included.
    void divergenceReportShowsWholeSituations()
    {
        nfe::LinhaTresVias linha;
        linha.material = 1001;
        linha.nome = QStringLiteral("MATERIAL");
        linha.situacao = nfe::LinhaTresVias::Situacao::SemConversao;
        platform::Report report;
        platform::RowsDataSet dados;
        checking::montaRelatorioDivergencias(report, dados, nfe::DadosTresVias{}, {linha});
        const platform::ReportElement* situacao = nullptr;
        for (const platform::ReportElement& e : report.detail.elements)
            if (e.field == QLatin1String("SITUACAO"))
                situacao = &e;
        QVERIFY(situacao);
        // Its width in millimetres at the printer's scale (the report measures at 720 dpi).
        QImage medida(1, 1, QImage::Format_RGB32);
        medida.setDotsPerMeterX(qRound(720 / 0.0254));
        medida.setDotsPerMeterY(qRound(720 / 0.0254));
        const double mm = QFontMetricsF(situacao->font, &medida).horizontalAdvance(linha.situacaoTexto()) * 25.4 / 720;
        QVERIFY2(mm <= situacao->rect.width(), qPrintable(QStringLiteral("%1 mm in %2 mm").arg(mm).arg(situacao->rect.width())));
        double total = 0;
        for (const platform::ReportElement& e : report.pageHeader.elements)
            total = std::max(total, e.rect.right());
        QVERIFY(total <= report.contentWidth());
    }

    void divergencesOfAClosedCheck()
    {
        openWorkspace();
        goTo(5); // checked (closed), invoice 15020/001 of supplier 22, with its access key
        const QString where = QStringLiteral(" where ano_ordem_compra = %1 and numero_ordem_compra = 5").arg(year());
        testsupport::XmlNFeBuilder nota;
        nota.chave = scalar(QStringLiteral("select chave_acesso_nfe from tavro_mat.conferencia_fisica_oc") + where).toString();
        nota.numero = QStringLiteral("15020"); // the number its key holds
        nota.dataEmissao = emitidaNoMesDa(nota.chave);
        nota.cnpjEmitente = scalar(QStringLiteral("select cgc from tavro_mat.fornecedor where codigo_fornecedor = 22")).toString();
        nota.cnpjDestinatario = scalar(QStringLiteral("select cnpj from tavro_fis.empresa where codigo_empresa = 1")).toString();
        // Every order line invoiced as ordered and quoted by order and line, but the first
        // one short by 1; and an item of the supplier's own code.
        nota.itens.clear();
        QSqlQuery linhas(host);
        QVERIFY(linhas.exec(QStringLiteral("select i.sequencia, i.quantidade::text, i.codigo_unidade_medida, i.codigo_material"
                                           "  from tavro_mat.item_ordem_compra i") + where + QStringLiteral(" order by 1")));
        qint64 primeiro = 0;
        while (linhas.next()) {
            const bool first = nota.itens.isEmpty();
            if (first)
                primeiro = linhas.value(3).toLongLong();
            const double quantidade = linhas.value(1).toDouble() - (first ? 1 : 0);
            nota.itens << testsupport::XmlNFeItem{QStringLiteral("P%1").arg(linhas.value(0).toInt()), QStringLiteral("ITEM"),
                                                  linhas.value(2).toString(), QString::number(quantidade, 'f', 4),
                                                  QStringLiteral("%1/5").arg(year()), linhas.value(0).toString()};
        }
        QVERIFY(nota.itens.size() >= 2);
        nota.itens << testsupport::XmlNFeItem{QStringLiteral("BRINDE-7"), QStringLiteral("CANETA BRINDE"), QStringLiteral("UN"),
                                              QStringLiteral("3"), QString(), QString()};
        // Stored with its chain verified, as the importer says it.
        sqlAdmin(QStringLiteral("insert into tavro_mat.xml_nfe (chave_acesso_nfe, documento, cnpj_destinatario, cadeia_verificada,"
                                " veredito) values ('%1', decode('%2', 'base64'), '11222333000181', true, 'verificada pelo teste')")
                     .arg(nota.chave, QString::fromLatin1(nota.xml().toBase64())));
        QStringList seen;
        const auto watcher = testsupport::whenModal<Detalhe>([&](Detalhe& w) {
            QVERIFY(w.B_Divergencias->isEnabled());
            const auto view = testsupport::whenModal<TF_Divergencias>([&](TF_Divergencias& d) {
                QVERIFY_SCREEN_READER_NAMES(&d);
                // The stored document's verdict.
                QCOMPARE(d.L_Veredito->text(), QStringLiteral("XML: cadeia verificada (verificada pelo teste)"));
                // At its own size every column is in view with its whole caption: no
                // sideways scrolling; long texts are cut, whole in their tool tips.
                {
                    QTableWidget& t = *d.View_Divergencias;
                    QTest::qWait(20);
                    QCOMPARE(t.horizontalScrollBar()->maximum(), 0);
                    const QFontMetrics titulo = t.horizontalHeader()->fontMetrics();
                    for (int c = 0; c < t.columnCount(); ++c) {
                        const QString caption = t.horizontalHeaderItem(c)->text();
                        QVERIFY2(t.columnViewportPosition(c) + t.columnWidth(c) <= t.viewport()->width(), qPrintable(caption));
                        QVERIFY2(t.columnWidth(c) >= titulo.horizontalAdvance(caption), qPrintable(caption));
                    }
                    QCOMPARE(t.item(0, 1)->toolTip(), t.item(0, 1)->text());
                }
                auto linha = [&](int r) {
                    QStringList cells;
                    for (const int c : {0, 3, 4, 5, 8, 10})
                        cells << d.View_Divergencias->item(r, c)->text();
                    return cells.join(u'|');
                };
                const int n = d.View_Divergencias->rowCount();
                QCOMPARE(n, nota.itens.size()); // every order line and the unmatched item
                // The lines that differ first, then those that agree.
                int unmatched = -1, firstAgreeing = n;
                for (int r = 0; r < n; ++r) {
                    const QString situacao = d.View_Divergencias->item(r, 8)->text();
                    if (situacao == QLatin1String("Confere"))
                        firstAgreeing = std::min(firstAgreeing, r);
                    else
                        QVERIFY2(r < firstAgreeing, qPrintable(linha(r)));
                    if (situacao == QStringLiteral("Sem correspondência"))
                        unmatched = r;
                    if (d.View_Divergencias->item(r, 0)->text() == QString::number(primeiro))
                        seen << linha(r);
                }
                QVERIFY(unmatched >= 0);
                seen << linha(unmatched);
                // Teaching the unmatched item: it becomes a line of its material, out of the
                // order, matched by the supplier's code.
                d.View_Divergencias->setCurrentCell(unmatched, 0);
                QVERIFY(d.B_EnsinarCodigo->isEnabled());
                d.perguntaMaterial = [&](const nfe::LinhaTresVias& l) {
                    seen << l.codigoProdutoNota;
                    return qint64(999);
                };
                QTest::mouseClick(d.B_EnsinarCodigo, Qt::LeftButton);
                seen << messages.value(0);
                messages.clear();
                const qint64 ensinado = primeiro == 1003 ? 1002 : 1003;
                d.perguntaMaterial = [&](const nfe::LinhaTresVias&) { return ensinado; };
                QTest::mouseClick(d.B_EnsinarCodigo, Qt::LeftButton);
                bool ensinou = false;
                for (const nfe::LinhaTresVias& l : d.linhas())
                    ensinou = ensinou || (l.material == ensinado && l.casamento == QStringLiteral("código do fornecedor"));
                QVERIFY(ensinou);
                // The report: the check's header, the invoice's number, series, key and
                // supplier, one row per line of the window.
                const auto preview = testsupport::whenModal<TF_Preview>([&](TF_Preview& p) {
                    platform::Report& r = *p.ppViewer1->report();
                    QStringList text;
                    int rows = 0;
                    for (int i = 0; i < r.pageCount(); ++i) {
                        text << r.pageText(i);
                        rows += static_cast<int>(r.page(i).detailRows.size());
                    }
                    QCOMPARE(rows, static_cast<int>(d.linhas().size()));
                    const QString all = text.join(u'\n');
                    for (const QString& expected :
                         {QStringLiteral("Ordem de compra %1/5").arg(year()),
                          QStringLiteral("Nota 15020   Série 001   Chave de acesso %1").arg(nota.chave),
                          QStringLiteral("Fornecedor da nota 22 - EMBALAGENS PAMPA S.A. - FILIAL SC"), QStringLiteral("Divergente"),
                          QStringLiteral("XML: cadeia verificada (verificada pelo teste)"),
                          QStringLiteral("Fora do pedido"), QStringLiteral("código do fornecedor")})
                        QVERIFY2(all.contains(expected), qPrintable(expected + QStringLiteral(" not in:\n") + all));
                });
                QTest::mouseClick(d.B_Imprime, Qt::LeftButton);
                QVERIFY(preview.seen());
            });
            QTest::mouseClick(w.B_Divergencias, Qt::LeftButton);
            QVERIFY(view.seen());
        });
        workspace().B_ConferirClick();
        QVERIFY(watcher.seen());
        QCOMPARE(seen.size(), 4);
        QVERIFY2(seen[0].contains(QStringLiteral("|Divergente|pedido e item")), qPrintable(seen[0]));
        QCOMPARE(seen[1], QStringLiteral("||||Sem correspondência|")); // its quantity is shown as the invoice writes it
        QCOMPARE(seen[2], QStringLiteral("BRINDE-7"));
        QCOMPARE(seen[3], QStringLiteral("O material 999 não existe."));
        QCOMPARE(scalar(QStringLiteral("select count(*) from tavro_mat.material_fornecedor_nfe where codigo_fornecedor = 22"
                                       " and codigo_produto = 'BRINDE-7'")).toInt(), 1);
        // A document stored without its chain verified says so, with what was said then; one
        // stored before verdicts were kept, without them.
        const double id = scalar(QStringLiteral("select id_conferencia_fisica_oc from tavro_mat.conferencia_fisica_oc") + where).toDouble();
        sqlAdmin(QStringLiteral("update tavro_mat.xml_nfe set cadeia_verificada = false, veredito = 'sem as raízes'"));
        QCOMPARE(nfe::carregaTresVias(QStringLiteral("Data_Base"), id).vereditoNota,
                 QStringLiteral("XML: assinatura conferida, cadeia não verificada (sem as raízes)"));
        sqlAdmin(QStringLiteral("update tavro_mat.xml_nfe set veredito = null"));
        QCOMPARE(nfe::carregaTresVias(QStringLiteral("Data_Base"), id).vereditoNota,
                 QStringLiteral("XML: assinatura conferida, cadeia não verificada"));
    }

    // The count stays blind while the check is open: "Divergências" is off, and nothing
    // the window runs reads the ordered quantities or the invoice's XML.
    void blindWhileOpen()
    {
        openWorkspace();
        goTo(4); // being checked
        QStringList statements;
        SqlRunner::setStatementObserver([&](Database&, const QString& sql) { statements << sql.toUpper(); });
        const auto restore = qScopeGuard([] { SqlRunner::setStatementObserver({}); });
        const auto watcher = testsupport::whenModal<Detalhe>([&](Detalhe& w) {
            QVERIFY(!w.B_Divergencias->isEnabled());
            w.B_Gravar->click();
        });
        workspace().B_ConferirClick();
        QVERIFY(watcher.seen());
        QVERIFY(statements.size() > 3);
        // (The workspace's list only asks whether an XML is stored.)
        static const QRegularExpression conteudo(QStringLiteral("\\bDOCUMENTO\\b"));
        for (const QString& sql : std::as_const(statements))
            QVERIFY2(!sql.contains(QLatin1String("ITEM_ORDEM_COMPRA")) && !sql.contains(conteudo), qPrintable(sql));
        const double id =
            scalar(QStringLiteral("select id_conferencia_fisica_oc from tavro_mat.conferencia_fisica_oc where ") + order(4)).toDouble();
        try {
            nfe::carregaTresVias(QStringLiteral("Data_Base"), id);
            QFAIL("an open check's divergences were read");
        } catch (const platform::Exception& e) {
            QVERIFY2(e.message().contains(QStringLiteral("só são mostradas depois que a conferência é fechada")), qPrintable(e.message()));
        }
    }

    // The invoice data fails to be written once (another workstation holds the check's row
    // past the lock time limit): nothing is lost, the next "&Gravar" or "&Conferido" writes
    // it, and a check is never closed on invoice data that was not written.
    void headerWrittenByTheNextSave_data()
    {
        QTest::addColumn<QString>("next");
        QTest::newRow("Gravar") << "Gravar";
        QTest::newRow("Conferido") << "Conferido";
    }
    void headerWrittenByTheNextSave()
    {
        QFETCH(QString, next);
        server->admin(QStringLiteral("update tavro_mat.item_conferencia_fisica_oc set quantidade_conferida = 5 where ") + order(4));
        openWorkspace();
        goTo(4);
        QSqlQuery timeLimit(host);
        QVERIFY(timeLimit.exec(QStringLiteral("set lock_timeout = '300ms'")));
        QSqlDatabase other = server->connect(QStringLiteral("demo"));
        QVERIFY(other.transaction());
        QSqlQuery holder(other);
        QVERIFY(holder.exec(QStringLiteral("select 1 from tavro_mat.conferencia_fisica_oc where ") + order(4) + QStringLiteral(" for update")));
        bool stillOpen = true;
        int errors = 0;
        const auto watcher = testsupport::whenModal<Detalhe>([&](Detalhe& w) {
            QVERIFY(QTest::qWaitForWindowActive(&w));
            w.View_ItensOrdemCompra->setFocus();
            w.Edt_Serie->setEnabled(true);
            w.Edt_Serie->setText(QStringLiteral("002"));
            const auto errorWindow = testsupport::whenModal<TF_Erro>([&](TF_Erro&) { ++errors; });
            w.B_Gravar->click();
            QVERIFY(errorWindow.seen());
            QVERIFY(w.isVisible());
            QCOMPARE(w.Edt_Serie->text(), QStringLiteral("002"));
            QCOMPARE(scalar(QStringLiteral("select serie from tavro_mat.conferencia_fisica_oc where ") + order(4)).toString(),
                     QStringLiteral("001"));
            other.rollback(); // the other workstation lets go
            (next == QLatin1String("Gravar") ? w.B_Gravar : w.B_Conferir)->click();
            stillOpen = w.isVisible();
        });
        workspace().B_ConferirClick();
        QVERIFY(watcher.seen());
        QCOMPARE(errors, 1);
        QVERIFY(!stillOpen);
        QVERIFY2(messages.isEmpty(), qPrintable(messages.join(u'|')));
        QCOMPARE(scalar(QStringLiteral("select serie || ' ' || situacao from tavro_mat.conferencia_fisica_oc where ") + order(4)).toString(),
                 QStringLiteral("002 ") + (next == QLatin1String("Gravar") ? u'E' : u'F'));
    }

    // The answer to the commit of "&Gravar" is lost with the connection after the invoice
    // data landed. The next save, on the session the launcher opens anew, is told that the
    // previous one was concluded; the window, read again, takes what that save wrote as
    // its own: nothing to ask about another workstation, and what was typed since stays
    // typed, for the next save to write.
    void invoiceDataOfALandedLostCommitIsTheWindowsOwn_data()
    {
        QTest::addColumn<QString>("typedSince");
        QTest::newRow("nothing typed since") << "";
        QTest::newRow("series typed since") << "003";
    }
    void invoiceDataOfALandedLostCommitIsTheWindowsOwn()
    {
        QFETCH(QString, typedSince);
        testsupport::CuttingProxy proxy(
            QStringLiteral("%1/.s.PGSQL.%2").arg(testsupport::TestDatabase::host()).arg(testsupport::TestDatabase::port()));
        const QString viaProxy = QStringLiteral("via-proxy");
        const auto removeProxy = qScopeGuard([&] {
            if (F_ConferenciaFisicaRedespacho())
                delete F_ConferenciaFisicaRedespacho().data();
            module::globals().DataModule_Library->Database1->close();
            module::globals().DataModule_Library->Database1->renewAdopted = nullptr; // holds the handle
            host = QSqlDatabase();
            QSqlDatabase::removeDatabase(viaProxy);
        });
        host = QSqlDatabase::addDatabase(QStringLiteral("QPSQL"), viaProxy);
        host.setHostName(QStringLiteral("127.0.0.1"));
        host.setPort(proxy.port());
        host.setDatabaseName(server->name());
        host.setUserName(QStringLiteral("demo"));
        host.setConnectOptions(QStringLiteral("sslmode=disable"));
        QVERIFY2(host.open(), qPrintable(host.lastError().text()));
        // The launcher opens its session anew after the loss, set up as before.
        openWorkspace([this] {
            host.close();
            QSqlQuery q(host);
            return host.open() && q.exec(QStringLiteral("select tavro.pkg_tavro_set_empresa(1)"));
        });
        goTo(4);
        QSqlDatabase observer = server->connect(QStringLiteral("demo2"));
        const auto serie = [&] {
            QSqlQuery q(observer);
            return q.exec(QStringLiteral("select serie from tavro_mat.conferencia_fisica_oc where ") + order(4)) && q.next()
                       ? q.value(0).toString()
                       : QString();
        };
        bool stillOpen = true;
        const auto watcher = testsupport::whenModal<Detalhe>([&](Detalhe& w) {
            QVERIFY(QTest::qWaitForWindowActive(&w));
            w.View_ItensOrdemCompra->setFocus();
            w.Edt_Serie->setEnabled(true);
            w.Edt_Serie->setText(QStringLiteral("002"));
            {
                const auto errorWindow = testsupport::whenModal<TF_Erro>([](TF_Erro&) {});
                proxy.cutAnswerTo("commit", true);
                w.B_Gravar->click();
                QVERIFY(errorWindow.seen());
            }
            QCOMPARE(proxy.cuts(), 1);
            QVERIFY(w.isVisible());
            QCOMPARE(serie(), QStringLiteral("002")); // it landed
            if (!typedSince.isEmpty())
                w.Edt_Serie->setText(typedSince);
            messages.clear();
            w.B_Gravar->click();
            QCOMPARE(messages, QStringList{checking::mensagemGravacaoConcluida()});
            QVERIFY(w.isVisible());
            QCOMPARE(w.Edt_Serie->text(), typedSince.isEmpty() ? QStringLiteral("002") : typedSince);
            QCOMPARE(serie(), QStringLiteral("002"));
            messages.clear();
            w.B_Gravar->click();
            stillOpen = w.isVisible();
        });
        workspace().B_ConferirClick();
        QVERIFY(watcher.seen());
        QVERIFY2(messages.isEmpty(), qPrintable(messages.join(u'|')));
        QVERIFY(!stillOpen);
        QCOMPARE(serie(), typedSince.isEmpty() ? QStringLiteral("002") : typedSince);
    }

    // A key whose tax id belongs to no supplier takes the whole invoice supplier away (its
    // head office's tax id too): the check cannot then be closed with number and series
    // typed by hand, since it has no invoice supplier.
    void keyOfNoSupplierCannotBeClosed_data()
    {
        QTest::addColumn<bool>("tab"); // leaving the key by Tab, or straight to "&Conferido" (no focus change)
        QTest::newRow("Tab, number and series typed, Conferido") << true;
        QTest::newRow("Conferido right after the key") << false;
    }
    void keyOfNoSupplierCannotBeClosed()
    {
        QFETCH(bool, tab);
        openWorkspace();
        goTo(4); // invoice of the purchase supplier itself
        const QString first43 = QStringLiteral("43") + QDate::currentDate().toString(QStringLiteral("yyMM")) +
                                QStringLiteral("11222333000181") + QStringLiteral("55001000012345100003153");
        const QString key = first43 + QString::number(data::DigitoChaveAcesso(first43));
        const auto watcher = testsupport::whenModal<Detalhe>([&](Detalhe& w) {
            QVERIFY(QTest::qWaitForWindowActive(&w));
            Query& h = *w.Q_CabecalhoDetalhes;
            w.Edit_ChaveNFE->setFocus();
            w.Edit_ChaveNFE->setStoredText(key);
            if (!tab) {
                // the toolbar's button takes no focus: the key is checked all the same
                w.B_Conferir->click();
                QCOMPARE(messages.size(), 1);
                QVERIFY(messages.constFirst().startsWith(QStringLiteral("Atenção! Não localizado uma entidade")));
                return;
            }
            testsupport::pressKey(&w, Qt::Key_Tab); // leaving the key
            QCOMPARE(messages.size(), 1);
            QVERIFY(h.fieldByName(QStringLiteral("CODIGO_FORNECEDOR_NOTA")).isNull());
            QVERIFY(h.fieldByName(QStringLiteral("CGC_MATRIZ_NOTA")).isNull());
            messages.clear();
            QVERIFY(w.Edt_Documento->isEnabled());
            w.Edt_Documento->setText(QStringLiteral("555"));
            w.Edt_Serie->setText(QStringLiteral("3"));
            w.B_Conferir->click();
            QCOMPARE(messages, QStringList{QStringLiteral("Não foi possível Fechar porque o Fornecedor da Nota não é o mesmo da"
                                                          " Ordem de Compra ou não pertence a mesma Rede!")});
        });
        workspace().B_ConferirClick();
        QVERIFY(watcher.seen());
        QCOMPARE(scalar(QStringLiteral("select situacao || ' ' || codigo_fornecedor_nota from tavro_mat.conferencia_fisica_oc where ") +
                        order(4)).toString(),
                 QStringLiteral("E 24"));
    }

    // A key scanned into the key field (44 digits and Enter in one burst) is taken as a
    // typed one: the field holds it whole, the focus moves on and the invoice's supplier,
    // number and series come from it.
    void scannedKey()
    {
        openWorkspace();
        goTo(5);
        const QString first43 = QStringLiteral("43") + QDate::currentDate().toString(QStringLiteral("yyMM")) +
                                scalar(QStringLiteral("select cgc from tavro_mat.fornecedor where codigo_fornecedor = 22")).toString() +
                                QStringLiteral("55002000012345100003153");
        const QString key = first43 + QString::number(data::DigitoChaveAcesso(first43));
        const auto watcher = testsupport::whenModal<Detalhe>([&](Detalhe& w) {
            QVERIFY(QTest::qWaitForWindowActive(&w));
            w.Edit_ChaveNFE->setFocus();
            w.Edit_ChaveNFE->selectAll();
            testsupport::scannerBurst(&w, key);
            Query& h = *w.Q_CabecalhoDetalhes;
            QVERIFY2(messages.isEmpty(), qPrintable(messages.join(u'|')));
            QCOMPARE(w.Edit_ChaveNFE->storedText(), key);
            QVERIFY(!w.Edit_ChaveNFE->hasFocus());
            QCOMPARE(h.fieldByName(QStringLiteral("CHAVE_ACESSO_NFE")).asString(), key);
            QCOMPARE(h.fieldByName(QStringLiteral("CODIGO_FORNECEDOR_NOTA")).asInteger(), 22);
            QCOMPARE(h.fieldByName(QStringLiteral("NUMERO_NOTA_ENTRADA")).asString(), QStringLiteral("12345"));
            QCOMPARE(h.fieldByName(QStringLiteral("SERIE")).asString(), QStringLiteral("002"));
        });
        workspace().B_ConferirClick();
        QVERIFY(watcher.seen());
    }

    // Quantities typed into the grid as a checker does: a value and Enter for each row;
    // each row is written when the next one is reached, the last one by its Enter, which
    // goes back to the first row.
    void typingQuantitiesRowByRow()
    {
        openWorkspace();
        goTo(4); // three materials, being checked
        auto quantities = [this] {
            return scalar(QStringLiteral("select string_agg(quantidade_conferida::text, ' ' order by codigo_material)"
                                         "  from tavro_mat.item_conferencia_fisica_oc where ") + order(4)).toString();
        };
        const auto watcher = testsupport::whenModal<Detalhe>([&](Detalhe& w) {
            DataGrid& grid = *w.View_ItensOrdemCompra;
            QVERIFY(QTest::qWaitForWindowActive(&w));
            grid.setFocus();
            grid.setFocusedCell(0, grid.columnIndex(QStringLiteral("View_ItensOrdemCompraQUANTIDADE_CONFERIDA")));
            for (const char* value : {"1", "2,5", "3"}) {
                QTest::keyClicks(QApplication::focusWidget(), QString::fromLatin1(value));
                QTest::keyClick(QApplication::focusWidget(), Qt::Key_Return);
            }
            // Enter on the last row posts it too, and the focus goes back to the first row
            QCOMPARE(w.Q_ItemConferenciaFisica->state(), DataSetState::Browse);
            QCOMPARE(quantities(), QStringLiteral("1.0000 2.5000 3.0000"));
            QCOMPARE(w.Q_ItemConferenciaFisica->recNo(), 1);
            QCOMPARE(grid.currentIndex().row(), 0);
        });
        workspace().B_ConferirClick();
        QVERIFY(watcher.seen());
    }

    // A checker reaches a filled count however people do (testsupport::waysIntoACell: a
    // click, a second click a moment later, Enter or Tab from the count above and a click,
    // F2, typing, a double click), at once or after a pause: the typed count replaces the
    // cell's value whole and no keystroke is lost (also right after "&Reabrir"); a count
    // typed above with Enter or Tab stays there.
    void typedCountReplacesTheCell_data()
    {
        QTest::addColumn<QString>("way");
        QTest::addColumn<int>("pauseMs"); // where the checker pauses
        QTest::addColumn<int>("numero");  // 5 is checked ("F") and is re-opened first
        for (const QString& way : testsupport::waysIntoACell())
            for (int pause : {0, 300})
                QTest::addRow("%s, pause %d ms", qPrintable(way), pause) << way << pause << 4;
        QTest::newRow("right after Reabrir, click") << QStringLiteral("click") << 0 << 5;
    }
    void typedCountReplacesTheCell()
    {
        QFETCH(QString, way);
        QFETCH(int, pauseMs);
        QFETCH(int, numero);
        server->admin(QStringLiteral("update tavro_mat.item_conferencia_fisica_oc set quantidade_conferida = 46 where ") + order(numero));
        openWorkspace();
        goTo(numero);
        QVariant written;
        const auto watcher = testsupport::whenModal<Detalhe>([&](Detalhe& w) {
            QVERIFY(QTest::qWaitForWindowActive(&w));
            if (numero == 5) {
                w.B_Conferir->click();
                QCOMPARE(w.B_Conferir->text(), QStringLiteral("&Conferido"));
            }
            DataGrid& grid = *w.View_ItensOrdemCompra;
            Query& q = *w.Q_ItemConferenciaFisica;
            QVERIFY(q.recordCount() >= 2);
            const int quantidade = grid.columnIndex(QStringLiteral("View_ItensOrdemCompraQUANTIDADE_CONFERIDA"));
            const int f = q.fieldByName(QStringLiteral("QUANTIDADE_CONFERIDA")).index();
            testsupport::reachCell(grid, 1, quantidade, way, pauseMs, QStringLiteral("45"));
            if (QTest::currentTestFailed())
                return;
            testsupport::typeKeys(&w, QStringLiteral("41"));
            testsupport::pressKey(&w, Qt::Key_Return);
            QCOMPARE(q.rowValue(1, f).toDouble(), 41.0);
            QCOMPARE(q.rowValue(0, f).toDouble(), way.startsWith(QLatin1String("typed")) ? 45.0 : 46.0);
            QCOMPARE(grid.currentIndex().row(), 2 % q.recordCount());
            written = scalar(QStringLiteral("select quantidade_conferida from tavro_mat.item_conferencia_fisica_oc"
                                            " where id_item_conferencia_fisica_oc = %1")
                                 .arg(q.rowValue(1, q.fieldByName(QStringLiteral("ID_ITEM_CONFERENCIA_FISICA_OC")).index()).toLongLong()));
            QVERIFY2(messages.isEmpty(), qPrintable(messages.join(u'|')));
        });
        workspace().B_ConferirClick();
        QVERIFY(watcher.seen());
        QCOMPARE(written.toDouble(), 41.0); // the row was written when the next one was reached
    }

    // On a row of the order only the count takes the focus: Left and Home keep it there,
    // Shift+Tab goes to the count of the row before, a click on the material's name puts
    // it on the count, and a count typed then lands there.
    void onlyTheCountTakesTheFocusOnARowOfTheOrder_data()
    {
        QTest::addColumn<QString>("move");
        QTest::newRow("Left") << "left";
        QTest::newRow("Home") << "home";
        QTest::newRow("Shift+Tab from the next row") << "backtab";
        QTest::newRow("click on the name") << "click";
    }
    void onlyTheCountTakesTheFocusOnARowOfTheOrder()
    {
        QFETCH(QString, move);
        openWorkspace();
        goTo(4);
        const auto watcher = testsupport::whenModal<Detalhe>([&](Detalhe& w) {
            QVERIFY(QTest::qWaitForWindowActive(&w));
            DataGrid& grid = *w.View_ItensOrdemCompra;
            Query& q = *w.Q_ItemConferenciaFisica;
            const int quantidade = grid.columnIndex(QStringLiteral("View_ItensOrdemCompraQUANTIDADE_CONFERIDA"));
            const int nome = grid.columnIndex(QStringLiteral("View_ItensOrdemCompraNOME_MATERIAL"));
            grid.setFocus();
            grid.setFocusedCell(move == QLatin1String("backtab") ? 1 : 0, quantidade);
            if (move == QLatin1String("left"))
                testsupport::pressKey(&w, Qt::Key_Left);
            else if (move == QLatin1String("home"))
                testsupport::pressKey(&w, Qt::Key_Home);
            else if (move == QLatin1String("backtab"))
                testsupport::pressKey(&w, Qt::Key_Backtab, Qt::ShiftModifier);
            else
                QTest::mouseClick(grid.viewport(), Qt::LeftButton, {}, grid.visualRect(grid.gridModel()->index(0, nome)).center());
            QCOMPARE(grid.currentIndex(), grid.gridModel()->index(0, quantidade));
            QVERIFY(grid.selectionModel()->isSelected(grid.currentIndex())); // what is highlighted takes the keys
            testsupport::typeKeys(&w, QStringLiteral("7"));
            testsupport::pressKey(&w, Qt::Key_Return);
            QCOMPARE(q.rowValue(0, q.fieldByName(QStringLiteral("QUANTIDADE_CONFERIDA")).index()).toDouble(), 7.0);
        });
        workspace().B_ConferirClick();
        QVERIFY(watcher.seen());
    }

    // A count typed, then a click on another row's material name: the first row is
    // written, and the next count goes into the clicked row, not the one after the first.
    void countThenClickOnAnotherRow()
    {
        openWorkspace();
        goTo(4);
        const auto watcher = testsupport::whenModal<Detalhe>([&](Detalhe& w) {
            QVERIFY(QTest::qWaitForWindowActive(&w));
            DataGrid& grid = *w.View_ItensOrdemCompra;
            Query& q = *w.Q_ItemConferenciaFisica;
            const int quantidade = grid.columnIndex(QStringLiteral("View_ItensOrdemCompraQUANTIDADE_CONFERIDA"));
            const int nome = grid.columnIndex(QStringLiteral("View_ItensOrdemCompraNOME_MATERIAL"));
            grid.setFocus();
            grid.setFocusedCell(0, quantidade);
            testsupport::typeKeys(&w, QStringLiteral("3"));
            QTest::mouseClick(grid.viewport(), Qt::LeftButton, {}, grid.visualRect(grid.gridModel()->index(2, nome)).center());
            QCOMPARE(grid.currentIndex(), grid.gridModel()->index(2, quantidade));
            testsupport::typeKeys(&w, QStringLiteral("4"));
            testsupport::pressKey(&w, Qt::Key_Return);
            const int f = q.fieldByName(QStringLiteral("QUANTIDADE_CONFERIDA")).index();
            QCOMPARE(q.rowValue(0, f).toDouble(), 3.0);
            QVERIFY(q.rowValue(1, f).isNull());
            QCOMPARE(q.rowValue(2, f).toDouble(), 4.0);
        });
        workspace().B_ConferirClick();
        QVERIFY(watcher.seen());
        QCOMPARE(scalar(QStringLiteral("select string_agg(quantidade_conferida::int::text, ',' order by quantidade_conferida)"
                                       " from tavro_mat.item_conferencia_fisica_oc where ") + order(4)).toString(),
                 QStringLiteral("3,4"));
    }

    // A material added by hand, typed from the keyboard: code, Tab through name and unit,
    // the count and Enter write the row and put the focus on the next row's count.
    void rowAddedByHandFromTheKeyboard()
    {
        openWorkspace();
        goTo(4);
        const auto watcher = testsupport::whenModal<Detalhe>([&](Detalhe& w) {
            QVERIFY(QTest::qWaitForWindowActive(&w));
            DataGrid& grid = *w.View_ItensOrdemCompra;
            Query& q = *w.Q_ItemConferenciaFisica;
            QTest::mouseClick(w.B_IncluirItemOC, Qt::LeftButton);
            const int manual = q.recNo() - 1;
            testsupport::typeKeys(&w, QStringLiteral("1001"));
            testsupport::pressKey(&w, Qt::Key_Tab);
            testsupport::pressKey(&w, Qt::Key_Tab);
            testsupport::typeKeys(&w, QStringLiteral("CX"));
            testsupport::pressKey(&w, Qt::Key_Tab);
            QCOMPARE(grid.currentIndex().column(), grid.columnIndex(QStringLiteral("View_ItensOrdemCompraQUANTIDADE_CONFERIDA")));
            testsupport::typeKeys(&w, QStringLiteral("4"));
            testsupport::pressKey(&w, Qt::Key_Return);
            QVERIFY2(messages.isEmpty(), qPrintable(messages.join(u'|')));
            QCOMPARE(grid.currentIndex(), grid.gridModel()->index((manual + 1) % q.recordCount(),
                                                                  grid.columnIndex(QStringLiteral("View_ItensOrdemCompraQUANTIDADE_CONFERIDA"))));
            QCOMPARE(scalar(QStringLiteral("select origem || ' ' || unidade_medida || ' ' || quantidade_conferida"
                                           "  from tavro_mat.item_conferencia_fisica_oc where codigo_material = 1001 and ") + order(4)).toString(),
                     QStringLiteral("M CX 4.0000"));
            // a count typed now lands in that row
            testsupport::typeKeys(&w, QStringLiteral("3"));
            testsupport::pressKey(&w, Qt::Key_Return);
            QCOMPARE(q.rowValue((manual + 1) % q.recordCount(), q.fieldByName(QStringLiteral("QUANTIDADE_CONFERIDA")).index()).toDouble(), 3.0);
        });
        workspace().B_ConferirClick();
        QVERIFY(watcher.seen());
    }

    // "+" and then leaving (Esc, "&Sair", "&Gravar") or closing ("&Conferido") never
    // stores a row without a material: one the user never filled goes away; one holding a
    // count stops the close with a message naming its row; empty rows added by hand stored
    // earlier are removed by the close.
    void manualRowWithoutMaterialIsNeverStored_data()
    {
        QTest::addColumn<QString>("how");    // Esc, Sair, Gravar, Conferido
        QTest::addColumn<QString>("typed");  // into the new row's count (empty: nothing)
        QTest::addColumn<int>("storedEmpty"); // empty rows added by hand stored before
        QTest::addColumn<QString>("situacao"); // the check's afterwards
        for (const char* how : {"Esc", "Sair", "Gravar"})
            QTest::addRow("+ then %s", how) << QString::fromLatin1(how) << QString() << 0 << QStringLiteral("E");
        QTest::newRow("+ then Conferido") << QStringLiteral("Conferido") << QString() << 0 << QStringLiteral("F");
        QTest::newRow("three stored before, + then Conferido") << QStringLiteral("Conferido") << QString() << 3 << QStringLiteral("F");
        QTest::newRow("+, a count without material, Conferido") << QStringLiteral("Conferido") << QStringLiteral("5") << 0 << QStringLiteral("E");
    }
    void manualRowWithoutMaterialIsNeverStored()
    {
        QFETCH(QString, how);
        QFETCH(QString, typed);
        QFETCH(int, storedEmpty);
        QFETCH(QString, situacao);
        server->admin(QStringLiteral("update tavro_mat.item_conferencia_fisica_oc set quantidade_conferida = 1 where ") + order(4));
        for (int i = 0; i < storedEmpty; ++i)
            server->admin(QStringLiteral("insert into tavro_mat.item_conferencia_fisica_oc (id_item_conferencia_fisica_oc,"
                                         " id_conferencia_fisica_oc, ano_ordem_compra, numero_ordem_compra, origem)"
                                         " select nextval('tavro_mat.sq_item_conferencia_fisica_oc'), id_conferencia_fisica_oc,"
                                         " ano_ordem_compra, numero_ordem_compra, 'M' from tavro_mat.conferencia_fisica_oc where ") +
                          order(4));
        openWorkspace();
        goTo(4);
        bool open = true;
        const auto watcher = testsupport::whenModal<Detalhe>([&](Detalhe& w) {
            QVERIFY(QTest::qWaitForWindowActive(&w));
            DataGrid& grid = *w.View_ItensOrdemCompra;
            Query& q = *w.Q_ItemConferenciaFisica;
            QCOMPARE(q.recordCount(), 3 + storedEmpty);
            QTest::mouseClick(w.B_IncluirItemOC, Qt::LeftButton);
            const int linha = q.recNo();
            if (!typed.isEmpty()) {
                testsupport::clickCell(grid, linha - 1, grid.columnIndex(QStringLiteral("View_ItensOrdemCompraQUANTIDADE_CONFERIDA")));
                testsupport::typeKeys(&w, typed); // the editor stays open
            }
            if (how == QLatin1String("Esc"))
                testsupport::pressKey(&w, Qt::Key_Escape);
            else
                QTest::mouseClick(how == QLatin1String("Sair")     ? static_cast<QWidget*>(w.B_Sair)
                                  : how == QLatin1String("Gravar") ? static_cast<QWidget*>(w.B_Gravar)
                                                                   : static_cast<QWidget*>(w.B_Conferir),
                                  Qt::LeftButton);
            open = w.isVisible();
            if (!typed.isEmpty()) {
                QVERIFY(open);
                QCOMPARE(messages, QStringList{QStringLiteral("Atenção! A linha %1 foi incluída manualmente e não tem Material. "
                                                              "Informe o Material da linha %1 ou exclua-a.").arg(linha)});
                QCOMPARE(q.recordCount(), 4); // the row stays, with its count, for its material
                QCOMPARE(q.fieldByName(QStringLiteral("QUANTIDADE_CONFERIDA")).asFloat(), 5.0);
                w.close();
            }
        });
        workspace().B_ConferirClick();
        QVERIFY(watcher.seen());
        if (typed.isEmpty()) {
            QVERIFY2(messages.isEmpty(), qPrintable(messages.join(u'|')));
            QVERIFY(!open);
        }
        QCOMPARE(scalar(QStringLiteral("select count(*) from tavro_mat.item_conferencia_fisica_oc where codigo_material is null and ") +
                        order(4)).toInt(),
                 situacao == QLatin1String("F") ? 0 : storedEmpty);
        QCOMPARE(scalar(QStringLiteral("select situacao from tavro_mat.conferencia_fisica_oc where ") + order(4)).toString(), situacao);
    }

    // A row added by hand: its material is checked when the focus leaves the "Material"
    // cell, its unit when it leaves "Unidade"; the row is written with its own name and
    // unit and origin "M". Only such a row can be removed.
    void materialAndUnitOfARowAddedByHand()
    {
        openWorkspace();
        goTo(4); // materials 1003, 1004 and 1011
        const auto watcher = testsupport::whenModal<Detalhe>([&](Detalhe& w) {
            DataGrid& grid = *w.View_ItensOrdemCompra;
            Query& q = *w.Q_ItemConferenciaFisica;
            w.B_IncluirItemOC->click();
            QCOMPARE(q.state(), DataSetState::Insert);
            QCOMPARE(grid.currentIndex().column(), grid.columnIndex(QStringLiteral("View_ItensOrdemCompraCODIGO_MATERIAL")));
            QCOMPARE(q.fieldByName(QStringLiteral("ORIGEM")).asString(), QStringLiteral("M"));
            QVERIFY(q.fieldByName(QStringLiteral("ID_ITEM_CONFERENCIA_FISICA_OC")).asFloat() > 0);
            QVERIFY(grid.columnByField(QStringLiteral("CODIGO_MATERIAL"))->editing);
            const int row = q.recNo() - 1;
            const int material = grid.columnIndex(QStringLiteral("View_ItensOrdemCompraCODIGO_MATERIAL"));
            const int nome = grid.columnIndex(QStringLiteral("View_ItensOrdemCompraNOME_MATERIAL"));
            const int unidade = grid.columnIndex(QStringLiteral("View_ItensOrdemCompraCODIGO_UNIDADE_MEDIDA"));
            const int quantidade = grid.columnIndex(QStringLiteral("View_ItensOrdemCompraQUANTIDADE_CONFERIDA"));
            auto typeAndLeave = [&](int column, const QString& value, int next) {
                const int current = q.recNo() - 1;
                grid.setFocusedCell(current, column);
                grid.gridModel()->setData(grid.gridModel()->index(current, column), value, Qt::EditRole);
                grid.setFocusedCell(current, next);
            };
            const QString nome1003 = scalar(QStringLiteral("select nome from tavro_mat.material where codigo_material = 1003")).toString();
            typeAndLeave(material, QStringLiteral("1003"), nome);
            QCOMPARE(messages, QStringList{QStringLiteral("O material 1003 - %1 já existe nesta conferência.").arg(nome1003)});
            QVERIFY(q.fieldByName(QStringLiteral("CODIGO_MATERIAL")).isNull());
            messages.clear();
            typeAndLeave(material, QStringLiteral("999999"), nome);
            QCOMPARE(messages, QStringList{QStringLiteral("Material não encontrado.")});
            QVERIFY(q.fieldByName(QStringLiteral("CODIGO_MATERIAL")).isNull());
            messages.clear();
            typeAndLeave(material, QStringLiteral("1001"), nome);
            QVERIFY(messages.isEmpty());
            QCOMPARE(q.fieldByName(QStringLiteral("NOME_MATERIAL")).asString(),
                     scalar(QStringLiteral("select nome from tavro_mat.material where codigo_material = 1001")).toString());
            typeAndLeave(unidade, QStringLiteral("XX"), quantidade);
            QCOMPARE(messages, QStringList{QStringLiteral("Unidade de Medida não encontrada.")});
            QVERIFY(q.fieldByName(QStringLiteral("UNIDADE_MEDIDA")).isNull());
            messages.clear();
            typeAndLeave(unidade, QStringLiteral("CX"), quantidade);
            QVERIFY(messages.isEmpty());
            QCOMPARE(q.fieldByName(QStringLiteral("UNIDADE_MEDIDA")).asString(), QStringLiteral("CX"));
            q.fieldByName(QStringLiteral("QUANTIDADE_CONFERIDA")).setAsFloat(4);
            q.post();
            // once it has its material the row's material, name and unit are fixed
            q.setRecNo(row + 1);
            QVERIFY(!grid.columnByField(QStringLiteral("CODIGO_MATERIAL"))->editing);
            QCOMPARE(grid.cellStyle(row, 0, false).text, QColor(0, 0, 255));

            // removing: never a material of the order; a manual one after a Yes
            const int manual = row;
            q.setRecNo(manual == 0 ? 2 : 1);
            messages.clear();
            w.B_ExcluirItemOC->click();
            QCOMPARE(messages, QStringList{QStringLiteral("Não é permitido excluir materiais originados da Ordem de Compra")});
            QCOMPARE(q.recordCount(), 4);
            q.setRecNo(manual + 1);
            confirm = mrNo;
            w.B_ExcluirItemOC->click();
            QCOMPARE(q.recordCount(), 4);
            QCOMPARE(scalar(QStringLiteral("select count(*) from tavro_mat.item_conferencia_fisica_oc where origem = 'M' and ") + order(4)).toInt(), 1);
            confirm = mrYes;
            w.B_ExcluirItemOC->click();
            QCOMPARE(messages.last(), QStringLiteral("Confirma a exclusão do registro?"));
            QCOMPARE(q.recordCount(), 3);
            QCOMPARE(scalar(QStringLiteral("select count(*) from tavro_mat.item_conferencia_fisica_oc where ") + order(4)).toInt(), 3);
            // added again, to be kept
            w.B_IncluirItemOC->click();
            typeAndLeave(material, QStringLiteral("1001"), nome);
            typeAndLeave(unidade, QStringLiteral("CX"), quantidade);
            q.fieldByName(QStringLiteral("QUANTIDADE_CONFERIDA")).setAsFloat(4);
            q.post();
        });
        workspace().B_ConferirClick();
        QVERIFY(watcher.seen());
        QCOMPARE(scalar(QStringLiteral("select origem || ' ' || nome_material || ' ' || unidade_medida || ' ' || quantidade_conferida"
                                       "  from tavro_mat.item_conferencia_fisica_oc where codigo_material = 1001 and ") + order(4)).toString(),
                 QStringLiteral("M %1 CX 4.0000").arg(scalar(QStringLiteral("select nome from tavro_mat.material where codigo_material = 1001")).toString()));
    }

    // The search buttons of a row added by hand (rows of the order have none): the unit
    // search (cancelled, then chosen) and the material search, which lists unblocked
    // materials the check does not hold and fills code, name and the material's unit.
    void searchButtonsOfARowAddedByHand()
    {
        openWorkspace();
        goTo(4); // materials 1003, 1004 and 1011 (1011 blocked)
        QStringList searches;
        QStringList codesOffered;
        const auto watcher = testsupport::whenModal<Detalhe>([&](Detalhe& w) {
            DataGrid& grid = *w.View_ItensOrdemCompra;
            Query& q = *w.Q_ItemConferenciaFisica;
            const int material = grid.columnIndex(QStringLiteral("View_ItensOrdemCompraCODIGO_MATERIAL"));
            const int nome = grid.columnIndex(QStringLiteral("View_ItensOrdemCompraNOME_MATERIAL"));
            const int unidade = grid.columnIndex(QStringLiteral("View_ItensOrdemCompraCODIGO_UNIDADE_MEDIDA"));
            const int quantidade = grid.columnIndex(QStringLiteral("View_ItensOrdemCompraQUANTIDADE_CONFERIDA"));
            QCOMPARE(grid.editorKind(0, material), EditorKind::Text);
            QCOMPARE(grid.editorKind(0, unidade), EditorKind::Text);
            w.B_IncluirItemOC->click();
            const int row = q.recNo() - 1;
            QCOMPARE(grid.editorKind(row, material), EditorKind::Button);
            QCOMPARE(grid.editorKind(row, unidade), EditorKind::Button);
            QCOMPARE(grid.editorKind(row, nome), EditorKind::Text);

            // Opens the cell's editor and clicks its search button; the dialog that opens
            // gets `choose`, which returns the code of column `codeColumn` to pick, or
            // nothing to cancel.
            auto search = [&](int column, const QString& hint, int codeColumn, const QString& code) {
                const QModelIndex cell = grid.gridModel()->index(row, column);
                grid.setFocusedCell(row, column);
                grid.edit(cell);
                QToolButton* button = nullptr;
                for (QToolButton* b : grid.viewport()->findChildren<QToolButton*>())
                    if (b->isVisible())
                        button = b;
                QVERIFY(button);
                QCOMPARE(button->toolTip(), hint);
                const auto dialog = testsupport::whenModal<TF_PesquisaGlobal5Report>([&](TF_PesquisaGlobal5Report& d) {
                    searches << d.parametrosPesquisa.Sql;
                    QVERIFY(!d.parametrosPesquisa.utilizaMultiplasSelecao);
                    codesOffered.clear();
                    int chosen = -1;
                    for (int r = 0; r < d.Query->recordCount(); ++r) {
                        codesOffered << Field::variantToString(d.Query->rowValue(r, codeColumn));
                        if (codesOffered.last() == code)
                            chosen = r;
                    }
                    if (code.isEmpty())
                        return; // closed by the watcher: cancelled
                    QVERIFY(chosen >= 0);
                    d.Query->setRecNo(chosen + 1);
                    d.B_OK->click();
                });
                button->click();
                QVERIFY(dialog.seen());
            };

            search(unidade, QStringLiteral("Localizar Unidade de Medida"), 1, QString());
            QVERIFY(q.fieldByName(QStringLiteral("CODIGO_UNIDADE_MEDIDA")).isNull());
            QVERIFY(q.fieldByName(QStringLiteral("UNIDADE_MEDIDA")).isNull());
            QVERIFY(codesOffered.contains(QStringLiteral("CX")));
            search(unidade, QStringLiteral("Localizar Unidade de Medida"), 1, QStringLiteral("CX"));
            QCOMPARE(q.fieldByName(QStringLiteral("CODIGO_UNIDADE_MEDIDA")).asString(), QStringLiteral("CX"));
            QCOMPARE(q.fieldByName(QStringLiteral("UNIDADE_MEDIDA")).asString(), QStringLiteral("CX"));
            QCOMPARE(grid.focusedColumn(), quantidade);
            QVERIFY(messages.isEmpty());

            search(material, QStringLiteral("Localizar Material"), 1, QString()); // cancelled: the row stays open
            QVERIFY(q.fieldByName(QStringLiteral("CODIGO_MATERIAL")).isNull());
            QVERIFY(q.fieldByName(QStringLiteral("NOME_MATERIAL")).isNull());
            QVERIFY(grid.column(nome).editing && grid.column(nome).focusing);
            search(material, QStringLiteral("Localizar Material"), 1, QStringLiteral("1001"));
            for (const char* absent : {"1003", "1004", "1011", "1015"}) // in the check, blocked, a service
                QVERIFY2(!codesOffered.contains(QLatin1String(absent)), absent);
            for (const char* present : {"1001", "1012"}) // 1012 was blocked and released again
                QVERIFY2(codesOffered.contains(QLatin1String(present)), present);
            QVERIFY(messages.isEmpty());
            QCOMPARE(q.state(), DataSetState::Insert);
            QCOMPARE(q.fieldByName(QStringLiteral("CODIGO_MATERIAL")).asString(), QStringLiteral("1001"));
            QCOMPARE(q.fieldByName(QStringLiteral("NOME_MATERIAL")).asString(),
                     scalar(QStringLiteral("select nome from tavro_mat.material where codigo_material = 1001")).toString());
            QCOMPARE(q.fieldByName(QStringLiteral("CODIGO_UNIDADE_MEDIDA")).asString(),
                     scalar(QStringLiteral("select codigo_unidade_medida from tavro_mat.material where codigo_material = 1001")).toString());
            QVERIFY(!grid.column(nome).editing && !grid.column(nome).focusing);
            QVERIFY(!grid.column(unidade).editing && !grid.column(unidade).focusing);
            QCOMPARE(grid.focusedColumn(), quantidade);
            q.fieldByName(QStringLiteral("QUANTIDADE_CONFERIDA")).setAsFloat(2);
            q.post();
        });
        workspace().B_ConferirClick();
        QVERIFY(watcher.seen());
        QCOMPARE(searches.size(), 4);
        QVERIFY(searches[0].contains(QLatin1String("unidade_medida")));
        QVERIFY(searches[3].startsWith(QLatin1String("SELECT /*PRG# 1706*/")));
        QCOMPARE(scalar(QStringLiteral("select origem || ' ' || quantidade_conferida from tavro_mat.item_conferencia_fisica_oc"
                                       " where codigo_material = 1001 and ") + order(4)).toString(),
                 QStringLiteral("M 2.0000"));
    }

    // "&Conferido" (order 4, "E") and "&Reabrir" (order 5, "F") both need a header that
    // passes the closing rules; a refused post writes nothing and keeps the header in edit.
    void closingRules_data()
    {
        QTest::addColumn<int>("numero");
        QTest::addColumn<QString>("setup");   // SQL before the window opens
        QTest::addColumn<QString>("message"); // empty: passes
        // The edit that gets the focus; not checked for number and series: the focus starts
        // in the key field, and leaving a valid key takes number and series from the key
        // again and disables their edits.
        QTest::addColumn<QString>("focus");
        QTest::addColumn<QString>("after");   // the check's situation afterwards
        const QString quantities = QStringLiteral("update tavro_mat.item_conferencia_fisica_oc set quantidade_conferida = 1"
                                                  " where numero_ordem_compra = 4;");
        const QString chave = QStringLiteral("Atenção! Não foi possível Fechar a Conferência porque a Chave de Acesso não foi informada!");
        const QString rede = QStringLiteral("Não foi possível Fechar porque o Fornecedor da Nota não é o mesmo da Ordem de Compra ou não pertence a mesma Rede!");
        QTest::newRow("close") << 4 << quantities << QString() << QString() << "F";
        QTest::newRow("close, no key") << 4 << quantities + "update tavro_mat.conferencia_fisica_oc set chave_acesso_nfe = null where numero_ordem_compra = 4"
                                       << chave << "Edit_ChaveNFE" << "E";
        QTest::newRow("close, no number") << 4 << quantities + "update tavro_mat.conferencia_fisica_oc set numero_nota_entrada = null where numero_ordem_compra = 4"
                                          << "Atenção! O Número do Documento deve ser informado!" << QString() << "E";
        QTest::newRow("close, blank series") << 4 << quantities + "update tavro_mat.conferencia_fisica_oc set serie = ' ' where numero_ordem_compra = 4"
                                             << "Atenção! A Série deve ser informada!" << QString() << "E";
        QTest::newRow("close, other supplier") << 4 << quantities + "update tavro_mat.conferencia_fisica_oc set codigo_fornecedor_nota = 22 where numero_ordem_compra = 4"
                                               << rede << "Edit_ChaveNFE" << "E";
        // 21 is the head office of 22
        QTest::newRow("close, supplier of the network") << 4 << quantities + "update tavro_mat.ordem_compra set codigo_fornecedor = 21 where numero_ordem_compra = 4;"
                                                           "update tavro_mat.conferencia_fisica_oc set codigo_fornecedor_nota = 22 where numero_ordem_compra = 4"
                                                        << QString() << QString() << "F";
        QTest::newRow("reopen") << 5 << QString() << QString() << QString() << "E";
        QTest::newRow("reopen, no key") << 5 << "update tavro_mat.conferencia_fisica_oc set chave_acesso_nfe = null where numero_ordem_compra = 5"
                                        << chave << "Edit_ChaveNFE" << "F";
        QTest::newRow("reopen, other supplier") << 5 << "update tavro_mat.conferencia_fisica_oc set codigo_fornecedor_nota = 24 where numero_ordem_compra = 5"
                                                << rede << "Edit_ChaveNFE" << "F";
    }
    void closingRules()
    {
        QFETCH(int, numero);
        QFETCH(QString, setup);
        QFETCH(QString, message);
        QFETCH(QString, focus);
        QFETCH(QString, after);
        if (!setup.isEmpty())
            server->admin(setup);
        openWorkspace();
        goTo(numero);
        const QString before = scalar(QStringLiteral("select coalesce(numero_nota_entrada::text,'') || '/' || coalesce(serie,'')"
                                                     " from tavro_mat.conferencia_fisica_oc where ") + order(numero)).toString();
        bool stillOpen = false;
        const auto watcher = testsupport::whenModal<Detalhe>([&](Detalhe& w) {
            QVERIFY(QTest::qWaitForWindowActive(&w));
            w.B_Conferir->click();
            QCOMPARE(messages, message.isEmpty() ? QStringList() : QStringList{message});
            stillOpen = w.isVisible();
            if (!message.isEmpty()) {
                QCOMPARE(w.Q_CabecalhoDetalhes->state(), DataSetState::Edit);
                if (!focus.isEmpty())
                    QCOMPARE(QApplication::focusWidget() ? QApplication::focusWidget()->objectName() : QString(), focus);
            } else if (after == QLatin1String("E")) {
                // re-opened: set up again for checking
                QCOMPARE(w.B_Conferir->text(), QStringLiteral("&Conferido"));
                QVERIFY(w.B_IncluirItemOC->isEnabled());
                QVERIFY(w.View_ItensOrdemCompra->columnByField(QStringLiteral("QUANTIDADE_CONFERIDA"))->editing);
                QCOMPARE(w.texto(QStringLiteral("SITUACAO_COMPRA"))->text(), QStringLiteral("Em Conferência"));
            }
        });
        workspace().B_ConferirClick();
        QVERIFY(watcher.seen());
        QCOMPARE(stillOpen, !(message.isEmpty() && after == QLatin1String("F")));
        QSqlQuery q(host);
        QVERIFY(q.exec(QStringLiteral("select situacao, usuario_fechamento, data_fechamento, session_user,"
                                      " coalesce(numero_nota_entrada::text,'') || '/' || coalesce(serie,'')"
                                      "  from tavro_mat.conferencia_fisica_oc where ") + order(numero)));
        QVERIFY(q.next());
        QCOMPARE(q.value(0).toString(), after);
        if (message.isEmpty()) {
            QCOMPARE(q.value(1).toString(), after == QLatin1String("F") ? q.value(3).toString() : QString());
            QCOMPARE(q.value(2).isNull(), after != QLatin1String("F"));
            if (after == QLatin1String("F"))
                QVERIFY(qAbs(q.value(2).toDateTime().secsTo(QDateTime::currentDateTime())) < 60);
        } else {
            QCOMPARE(q.value(4).toString(), before); // nothing written
        }
    }

    // A redispatched order is closed only while its redispatch is accepted ("A").
    void redispatch_data()
    {
        QTest::addColumn<QString>("situacao"); // the redispatch situation when the button is pressed
        QTest::addColumn<QString>("message");
        QTest::newRow("accepted") << "A" << QString();
        QTest::newRow("refused") << "R" << "Operação não permitida! O Redespacho desta Ordem de Compra foi Recusado! ";
        QTest::newRow("concluded") << "C"
                                   << "Operação não permitida! Esta Ordem de Compra é de Redespacho e não passou pela Tela de Controle para o Aceite!";
        QTest::newRow("awaiting") << "P"
                                  << "Operação não permitida! Esta Ordem de Compra é de Redespacho e não passou pela Tela de Controle para o Aceite!";
    }
    void redispatch()
    {
        QFETCH(QString, situacao);
        QFETCH(QString, message);
        server->admin(QStringLiteral("update tavro_mat.ordem_compra set redespacho = 1, situacao_redespacho = 'A' where ") + order(4));
        server->admin(QStringLiteral("update tavro_mat.item_conferencia_fisica_oc set quantidade_conferida = 2 where ") + order(4));
        openWorkspace();
        goTo(4);
        const auto watcher = testsupport::whenModal<Detalhe>([&](Detalhe& w) {
            QCOMPARE(w.Q_CabecalhoDetalhes->recordCount(), 1);
            server->admin(QStringLiteral("update tavro_mat.ordem_compra set situacao_redespacho = '%1' where ").arg(situacao) + order(4));
            w.Edt_Serie->setText(QStringLiteral("9"));
            w.B_Conferir->click();
            QCOMPARE(messages, message.isEmpty() ? QStringList() : QStringList{message});
        });
        workspace().B_ConferirClick();
        QVERIFY(watcher.seen());
        QCOMPARE(scalar(QStringLiteral("select situacao || serie from tavro_mat.conferencia_fisica_oc where ") + order(4)).toString(),
                 message.isEmpty() ? QStringLiteral("F9") : QStringLiteral("E001"));
        QCOMPARE(checking::buscaSituacaoRedespacho(year(), 4), situacao);
        QCOMPARE(checking::buscaSituacaoRedespacho(year(), 999), QString());
    }

    // With every quantity empty or zero the invoice data and the items are written, the
    // situation stays and the window stays open.
    void zeroTotalIsWrittenButNotClosed()
    {
        openWorkspace();
        goTo(4);
        const auto watcher = testsupport::whenModal<Detalhe>([&](Detalhe& w) {
            Query& q = *w.Q_ItemConferenciaFisica;
            q.setRecNo(2);
            q.edit();
            q.fieldByName(QStringLiteral("QUANTIDADE_CONFERIDA")).setAsFloat(0);
            w.Edt_Serie->setText(QStringLiteral("7"));
            w.B_Conferir->click();
            QCOMPARE(messages, QStringList{QStringLiteral("Atenção! Nenhuma \"Quantidade Conferida\" foi informada!")});
            QVERIFY(w.isVisible());
            QCOMPARE(w.B_Conferir->text(), QStringLiteral("&Conferido"));
        });
        workspace().B_ConferirClick();
        QVERIFY(watcher.seen());
        QCOMPARE(scalar(QStringLiteral("select situacao || serie || ' ' || coalesce(sequencial_nota_entrada::text, 'none')"
                                       " from tavro_mat.conferencia_fisica_oc where ") + order(4)).toString(),
                 QStringLiteral("E7 none"));
        QCOMPARE(scalar(QStringLiteral("select string_agg(coalesce(quantidade_conferida::text,'-'), ' ' order by quantidade_conferida)"
                                       "  from tavro_mat.item_conferencia_fisica_oc where ") + order(4)).toString(),
                 QStringLiteral("0.0000 - -"));
    }

    // "&Gravar" writes the invoice data as typed, with no closing rule, and recomputes the
    // invoice link only when number, series or supplier changed since the window opened.
    void gravar_data()
    {
        QTest::addColumn<QString>("setup");  // order 5: invoice 15020/001 of supplier 22
        QTest::addColumn<QString>("serie");  // typed; empty: untouched
        QTest::addColumn<QString>("link");   // afterwards: "none", "kept" or "invoice"
        QTest::newRow("unchanged keeps a missing link")
            << "update tavro_mat.conferencia_fisica_oc set sequencial_nota_entrada = null where numero_ordem_compra = 5"
            << QString() << "none";
        QTest::newRow("unchanged keeps the link") << QString() << QString() << "kept";
        QTest::newRow("series of no invoice") << QString() << "9" << "none";
        QTest::newRow("series of the invoice")
            << "update tavro_mat.conferencia_fisica_oc set sequencial_nota_entrada = null, serie = '002' where numero_ordem_compra = 5"
            << "001" << "invoice";
    }
    void gravar()
    {
        QFETCH(QString, setup);
        QFETCH(QString, serie);
        QFETCH(QString, link);
        if (!setup.isEmpty())
            server->admin(setup);
        openWorkspace();
        const QVariant linkedBefore = scalar(QStringLiteral("select sequencial_nota_entrada from tavro_mat.conferencia_fisica_oc where ") + order(5));
        const QVariant invoice = scalar(QStringLiteral("select sequencial_nota_entrada from tavro_mat.nota_entrada"
                                                       " where nota_entrada = 15020 and serie = '001' and codigo_fornecedor = 22"));
        QVERIFY(invoice.toLongLong() > 0);
        goTo(5);
        bool stillOpen = true;
        const auto watcher = testsupport::whenModal<Detalhe>([&](Detalhe& w) {
            if (!serie.isEmpty())
                w.Edt_Serie->setText(serie);
            w.B_Gravar->click();
            stillOpen = w.isVisible();
        });
        workspace().B_ConferirClick();
        QVERIFY(watcher.seen());
        QVERIFY(!stillOpen);
        QVERIFY(messages.isEmpty());
        QSqlQuery q(host);
        QVERIFY(q.exec(QStringLiteral("select situacao, serie, sequencial_nota_entrada from tavro_mat.conferencia_fisica_oc where ") + order(5)));
        QVERIFY(q.next());
        QCOMPARE(q.value(0).toString(), QStringLiteral("F"));
        if (!serie.isEmpty())
            QCOMPARE(q.value(1).toString(), serie);
        if (link == QLatin1String("none"))
            QVERIFY(q.value(2).isNull());
        else
            QCOMPARE(q.value(2).toLongLong(), (link == QLatin1String("kept") ? linkedBefore : invoice).toLongLong());
    }

    // An invoice link that cannot be written keeps the window open with the error.
    void gravarWithAFailingLink()
    {
        openWorkspace();
        goTo(5);
        SqlRunner::setStatementObserver([](Database&, const QString& sql) {
            if (sql.contains(QLatin1String("SET SEQUENCIAL_NOTA_ENTRADA")))
                throw EDatabaseError(QStringLiteral("sem vínculo"));
        });
        const auto restore = qScopeGuard([] { SqlRunner::setStatementObserver({}); });
        const auto watcher = testsupport::whenModal<Detalhe>([&](Detalhe& w) {
            w.Edt_Serie->setText(QStringLiteral("9"));
            w.B_Gravar->click();
            QVERIFY(w.isVisible());
            QCOMPARE(messages, QStringList{QStringLiteral("Erro:sem vínculo")});
        });
        workspace().B_ConferirClick();
        QVERIFY(watcher.seen());
        QCOMPARE(scalar(QStringLiteral("select serie from tavro_mat.conferencia_fisica_oc where ") + order(5)).toString(),
                 QStringLiteral("9"));
    }

    // "&Sair" saves the items only when an invoice number is typed; the header is not posted.
    // A count typed into a cell whose editor is still open, then one Esc: the window's
    // exit runs at once with the count posted first. With an invoice number the count is
    // saved; without one nothing is saved and the user is asked before it is dropped.
    void sair_data()
    {
        QTest::addColumn<QString>("documento");
        QTest::addColumn<int>("answer");   // to the question about unsaved counts
        QTest::addColumn<bool>("asked");
        QTest::addColumn<bool>("closed");
        QTest::addColumn<int>("written"); // rows with the typed quantity afterwards
        QTest::newRow("with a number") << "7788" << int(mrYes) << false << true << 1;
        QTest::newRow("empty number, leave without saving") << "" << int(mrYes) << true << true << 0;
        QTest::newRow("empty number, stay") << "" << int(mrNo) << true << false << 0;
    }
    void sair()
    {
        QFETCH(QString, documento);
        QFETCH(int, answer);
        QFETCH(bool, asked);
        QFETCH(bool, closed);
        QFETCH(int, written);
        openWorkspace();
        goTo(4);
        confirm = ModalResult(answer);
        bool stillOpen = true;
        const auto watcher = testsupport::whenModal<Detalhe>([&](Detalhe& w) {
            QVERIFY(QTest::qWaitForWindowActive(&w));
            DataGrid& grid = *w.View_ItensOrdemCompra;
            const int quantidade = grid.columnIndex(QStringLiteral("View_ItensOrdemCompraQUANTIDADE_CONFERIDA"));
            grid.setFocus(); // (leaving the key field fills the number from the key)
            w.Edt_Documento->setText(documento);
            QTest::mouseClick(grid.viewport(), Qt::LeftButton, {}, grid.visualRect(grid.gridModel()->index(1, quantidade)).center());
            testsupport::typeKeys(&w, QStringLiteral("6"));
            QVERIFY(qobject_cast<QLineEdit*>(QApplication::focusWidget())); // the editor is still open
            testsupport::pressKey(&w, Qt::Key_Escape);
            stillOpen = w.isVisible();
            if (stillOpen) // the count stays on screen
                QCOMPARE(w.Q_ItemConferenciaFisica->fieldByName(QStringLiteral("QUANTIDADE_CONFERIDA")).asFloat(), 6.0);
        });
        workspace().B_ConferirClick();
        QVERIFY(watcher.seen());
        QCOMPARE(!stillOpen, closed);
        QCOMPARE(messages, asked ? QStringList{QStringLiteral("As quantidades digitadas não foram gravadas. Deseja sair sem gravar?")}
                                 : QStringList());
        QCOMPARE(scalar(QStringLiteral("select count(*) from tavro_mat.item_conferencia_fisica_oc"
                                       " where quantidade_conferida = 6 and ") + order(4)).toInt(),
                 written);
        // the header is never posted by leaving
        QCOMPARE(scalar(QStringLiteral("select numero_nota_entrada from tavro_mat.conferencia_fisica_oc where ") + order(4)).toInt(), 7788);
    }

    // A count typed with Enter into the last row leaves no editor open: one Esc closes the
    // window (and the count is saved, an invoice number being there).
    void escAfterTheLastRow()
    {
        openWorkspace();
        goTo(4);
        bool stillOpen = true;
        const auto watcher = testsupport::whenModal<Detalhe>([&](Detalhe& w) {
            QVERIFY(QTest::qWaitForWindowActive(&w));
            DataGrid& grid = *w.View_ItensOrdemCompra;
            const int last = w.Q_ItemConferenciaFisica->recordCount() - 1;
            grid.setFocus();
            grid.setFocusedCell(last, grid.columnIndex(QStringLiteral("View_ItensOrdemCompraQUANTIDADE_CONFERIDA")));
            testsupport::typeKeys(&w, QStringLiteral("8"));
            testsupport::pressKey(&w, Qt::Key_Return);
            QVERIFY(!qobject_cast<QLineEdit*>(QApplication::focusWidget()));
            testsupport::pressKey(&w, Qt::Key_Escape);
            stillOpen = w.isVisible();
        });
        workspace().B_ConferirClick();
        QVERIFY(watcher.seen());
        QVERIFY(!stillOpen);
        QVERIFY(messages.isEmpty());
        QCOMPARE(scalar(QStringLiteral("select count(*) from tavro_mat.item_conferencia_fisica_oc"
                                       " where quantidade_conferida = 8 and ") + order(4)).toInt(), 1);
    }

    // The server connection dies while "&Gravar" writes the items: nothing of the items
    // is written, the window stays open and the typed quantities stay on screen.
    void connectionLostWhileSaving()
    {
        openWorkspace();
        goTo(4);
        const qint64 backend = scalar(QStringLiteral("select pg_backend_pid()")).toLongLong();
        QVERIFY(backend > 0);
        SqlRunner::setStatementObserver([this, backend](Database&, const QString& sql) {
            if (sql.startsWith(QLatin1String("update TAVRO_MAT.ITEM_CONFERENCIA_FISICA_OC")))
                server->admin(QStringLiteral("select pg_terminate_backend(%1)").arg(backend));
        });
        const auto restore = qScopeGuard([] { SqlRunner::setStatementObserver({}); });
        QString error;
        const auto watcher = testsupport::whenModal<Detalhe>([&](Detalhe& w) {
            Query& q = *w.Q_ItemConferenciaFisica;
            q.setRecNo(3);
            q.edit();
            q.fieldByName(QStringLiteral("QUANTIDADE_CONFERIDA")).setAsFloat(11);
            const auto errorWindow = testsupport::whenModal<TF_Erro>([&](TF_Erro& e) { error = e.sMensagemTecnica; });
            w.B_Gravar->click();
            QVERIFY(errorWindow.seen());
            QVERIFY(!error.isEmpty());
            QVERIFY(w.isVisible());
            QCOMPARE(q.recNo(), 3);
            QCOMPARE(q.state(), DataSetState::Edit);
            QCOMPARE(q.fieldByName(QStringLiteral("QUANTIDADE_CONFERIDA")).asFloat(), 11.0);
        });
        try {
            workspace().B_ConferirClick(); // the list cannot be read again afterwards
        } catch (const EDatabaseError&) {
        }
        QVERIFY(watcher.seen());
        SqlRunner::setStatementObserver({});
        host = server->connect(QStringLiteral("demo"));
        QCOMPARE(scalar(QStringLiteral("select count(*) from tavro_mat.item_conferencia_fisica_oc"
                                       " where quantidade_conferida is not null and ") + order(4)).toInt(), 0);
    }

    // Another workstation closed or re-opened the check after this window was set up:
    // nothing of this window is written, the user is told, and the window is set up again
    // from the database.
    void situationChangedElsewhere_data()
    {
        QTest::addColumn<int>("numero");
        QTest::addColumn<QString>("elsewhere"); // the situation the other workstation set
        QTest::addColumn<QString>("caption");   // B_Conferir afterwards
        QTest::newRow("closed elsewhere") << 4 << "F" << "&Reabrir";
        QTest::newRow("re-opened elsewhere") << 5 << "E" << "&Conferido";
    }
    void situationChangedElsewhere()
    {
        QFETCH(int, numero);
        QFETCH(QString, elsewhere);
        QFETCH(QString, caption);
        server->admin(QStringLiteral("update tavro_mat.item_conferencia_fisica_oc set quantidade_conferida = 1 where ") + order(numero));
        openWorkspace();
        goTo(numero);
        const QString change = QStringLiteral("update tavro_mat.conferencia_fisica_oc set situacao = '%1', usuario_fechamento = 'outro'"
                                              " where ").arg(elsewhere) + order(numero);
        const auto watcher = testsupport::whenModal<Detalhe>([&](Detalhe& w) {
            server->admin(change);
            Query& q = *w.Q_ItemConferenciaFisica;
            q.setRecNo(2);
            q.edit();
            q.fieldByName(QStringLiteral("QUANTIDADE_CONFERIDA")).setAsFloat(9);
            w.Edt_Serie->setText(QStringLiteral("77"));
            w.B_Conferir->click();
            QCOMPARE(messages, QStringList{checking::mensagemSituacaoAlterada()});
            QVERIFY(w.isVisible());
            QCOMPARE(w.B_Conferir->text(), caption);
            QCOMPARE(w.Q_ItemConferenciaFisica->state(), DataSetState::Browse);
        });
        workspace().B_ConferirClick();
        QVERIFY(watcher.seen());
        QCOMPARE(scalar(QStringLiteral("select situacao || ' ' || usuario_fechamento from tavro_mat.conferencia_fisica_oc where ") +
                        order(numero)).toString(),
                 elsewhere + QStringLiteral(" outro"));
        // "discarded" is the truth: neither the invoice data nor the items were written
        QCOMPARE(scalar(QStringLiteral("select count(*) from tavro_mat.item_conferencia_fisica_oc where quantidade_conferida = 9 and ") +
                        order(numero)).toInt(), 0);
        QCOMPARE(scalar(QStringLiteral("select count(*) from tavro_mat.conferencia_fisica_oc where serie = '77' and ") + order(numero)).toInt(), 0);
    }

    // Another workstation counted a material after this window read the check: "&Conferido"
    // writes nothing and says so, the window shows the other count and keeps what was typed
    // here (the count of another material written, the invoice data in the header); the
    // next "&Conferido" closes what this checker now sees.
    void closeAfterACountElsewhere()
    {
        server->admin(QStringLiteral("update tavro_mat.item_conferencia_fisica_oc set quantidade_conferida = 1 where ") + order(4));
        openWorkspace();
        goTo(4);
        QString situacaoAntes, situacaoDepois;
        const auto watcher = testsupport::whenModal<Detalhe>([&](Detalhe& w) {
            QVERIFY(QTest::qWaitForWindowActive(&w));
            Query& q = *w.Q_ItemConferenciaFisica;
            const int id = q.fieldByName(QStringLiteral("ID_ITEM_CONFERENCIA_FISICA_OC")).index();
            const int quantidade = q.fieldByName(QStringLiteral("QUANTIDADE_CONFERIDA")).index();
            const QVariant outro = q.rowValue(0, id), meu = q.rowValue(1, id);
            server->admin(QStringLiteral("update tavro_mat.item_conferencia_fisica_oc set quantidade_conferida = 5"
                                         " where id_item_conferencia_fisica_oc = %1").arg(outro.toLongLong()));
            w.View_ItensOrdemCompra->setFocus();
            w.Edt_Serie->setEnabled(true);
            w.Edt_Serie->setText(QStringLiteral("77"));
            q.setRecNo(2);
            q.edit();
            q.fieldByName(QStringLiteral("QUANTIDADE_CONFERIDA")).setAsFloat(9);
            w.B_Conferir->click();
            QCOMPARE(messages, QStringList{checking::mensagemVersaoAlterada()});
            situacaoAntes = scalar(QStringLiteral("select situacao || ' ' || serie from tavro_mat.conferencia_fisica_oc where ") + order(4)).toString();
            QVERIFY(w.isVisible());
            auto linha = [&](const QVariant& item) {
                for (int r = 0; r < q.recordCount(); ++r)
                    if (q.rowValue(r, id) == item)
                        return r;
                return -1;
            };
            QCOMPARE(q.rowValue(linha(outro), quantidade).toDouble(), 5.0); // the other checker's count is shown
            QCOMPARE(q.rowValue(linha(meu), quantidade).toDouble(), 9.0);   // this one's is kept
            QCOMPARE(w.Edt_Serie->text(), QStringLiteral("77"));
            messages.clear();
            w.B_Conferir->click();
            QVERIFY2(messages.isEmpty(), qPrintable(messages.join(u'|')));
            QVERIFY(!w.isVisible());
        });
        workspace().B_ConferirClick();
        QVERIFY(watcher.seen());
        QCOMPARE(situacaoAntes, QStringLiteral("E 001")); // nothing of the first close was written
        QCOMPARE(scalar(QStringLiteral("select situacao || ' ' || serie || ' ' || (select string_agg(coalesce(quantidade_conferida, 0)::int::text, ',' order by quantidade_conferida)"
                                       " from tavro_mat.item_conferencia_fisica_oc where ") + order(4) +
                        QStringLiteral(") from tavro_mat.conferencia_fisica_oc where ") + order(4)).toString(),
                 QStringLiteral("F 77 1,5,9"));
    }

    // Two workstations: A saves a count while B has typed one into a cell (its editor still
    // open, never posted) and presses "&Conferido". The close is refused and the window
    // read again, and what B typed is there and written: a count in another row; a count
    // in A's row, where B is asked which count stands; a material B was adding by hand.
    void typedInAnOpenEditorSurvivesARefusedClose_data()
    {
        QTest::addColumn<QString>("what");
        QTest::addColumn<int>("answer"); // to "keep the count typed here?"
        QTest::addColumn<double>("kept"); // B's count afterwards
        QTest::newRow("a count in another row") << "another row" << int(mrYes) << 47.0;
        QTest::newRow("a count in A's row, B's stands") << "same row" << int(mrYes) << 47.0;
        QTest::newRow("a count in A's row, A's stands") << "same row" << int(mrNo) << 5.0;
        QTest::newRow("a material added by hand") << "by hand" << int(mrYes) << 47.0;
    }
    void typedInAnOpenEditorSurvivesARefusedClose()
    {
        QFETCH(QString, what);
        QFETCH(int, answer);
        QFETCH(double, kept);
        server->admin(QStringLiteral("update tavro_mat.item_conferencia_fisica_oc set quantidade_conferida = 1 where ") + order(4));
        openWorkspace();
        goTo(4);
        confirm = ModalResult(answer);
        const bool sameRow = what == QLatin1String("same row"), byHand = what == QLatin1String("by hand");
        QString rowB; // B's row: "id = ..." or "codigo_material = 1001"
        const auto watcher = testsupport::whenModal<Detalhe>([&](Detalhe& w) {
            QVERIFY(QTest::qWaitForWindowActive(&w));
            DataGrid& grid = *w.View_ItensOrdemCompra;
            Query& q = *w.Q_ItemConferenciaFisica;
            const int id = q.fieldByName(QStringLiteral("ID_ITEM_CONFERENCIA_FISICA_OC")).index();
            const int quantidade = q.fieldByName(QStringLiteral("QUANTIDADE_CONFERIDA")).index();
            const QVariant idA = q.rowValue(sameRow ? 1 : 0, id);
            if (byHand) {
                QTest::mouseClick(w.B_IncluirItemOC, Qt::LeftButton);
                testsupport::typeKeys(&w, QStringLiteral("1001"));
                testsupport::pressKey(&w, Qt::Key_Tab);
                testsupport::pressKey(&w, Qt::Key_Tab);
                testsupport::typeKeys(&w, QStringLiteral("CX"));
                testsupport::pressKey(&w, Qt::Key_Tab);
                rowB = QStringLiteral("codigo_material = 1001");
            } else {
                testsupport::reachCell(grid, 1, grid.columnIndex(QStringLiteral("View_ItensOrdemCompraQUANTIDADE_CONFERIDA")),
                                       QStringLiteral("click"), 0, {});
                rowB = QStringLiteral("id_item_conferencia_fisica_oc = %1").arg(q.rowValue(1, id).toLongLong());
            }
            testsupport::typeKeys(&w, QStringLiteral("47"));
            QVERIFY(qobject_cast<QLineEdit*>(QApplication::focusWidget())); // typed, never posted
            // workstation A saves its count between B's keys and B's click
            server->admin(QStringLiteral("update tavro_mat.item_conferencia_fisica_oc set quantidade_conferida = 5"
                                         " where id_item_conferencia_fisica_oc = %1").arg(idA.toLongLong()));
            QTest::mouseClick(w.B_Conferir, Qt::LeftButton);
            QVERIFY(w.isVisible());
            QCOMPARE(messages.value(0), checking::mensagemVersaoAlterada());
            QCOMPARE(messages.size(), sameRow ? 2 : 1); // and the question which count stands
            const int campo = byHand ? q.fieldByName(QStringLiteral("CODIGO_MATERIAL")).index() : id;
            const QVariant chave = byHand ? QVariant(1001) : QVariant(rowB.section(u' ', -1).toLongLong());
            int linha = -1;
            for (int r = 0; r < q.recordCount(); ++r)
                if (q.rowValue(r, campo).toLongLong() == chave.toLongLong())
                    linha = r;
            QVERIFY(linha >= 0);
            QCOMPARE(q.rowValue(linha, quantidade).toDouble(), kept);
            if (!sameRow)
                QCOMPARE(q.rowValue(0, quantidade).toDouble(), 5.0); // A's count is shown
            w.close();
        });
        workspace().B_ConferirClick();
        QVERIFY(watcher.seen());
        QCOMPARE(scalar(QStringLiteral("select quantidade_conferida from tavro_mat.item_conferencia_fisica_oc where ") + rowB +
                        QStringLiteral(" and ") + order(4)).toDouble(),
                 kept);
        QCOMPARE(scalar(QStringLiteral("select situacao from tavro_mat.conferencia_fisica_oc where ") + order(4)).toString(),
                 QStringLiteral("E")); // nothing of the refused close
    }

    // The window read again (a close refused because another workstation wrote, whose
    // write moves its row in the table) shows its rows in the same order and stays on the
    // row the user was on.
    void rowsKeepTheirOrderAndTheCurrentRowAcrossAReload()
    {
        server->admin(QStringLiteral("update tavro_mat.item_conferencia_fisica_oc set quantidade_conferida = 1 where ") + order(4));
        openWorkspace();
        QVERIFY(testsupport::planInTableOrder(host));
        goTo(4);
        const auto watcher = testsupport::whenModal<Detalhe>([&](Detalhe& w) {
            QVERIFY(QTest::qWaitForWindowActive(&w));
            DataGrid& grid = *w.View_ItensOrdemCompra;
            Query& q = *w.Q_ItemConferenciaFisica;
            const auto materiais = [&] {
                QStringList out;
                for (int r = 0; r < q.recordCount(); ++r)
                    out << q.rowValue(r, q.fieldByName(QStringLiteral("CODIGO_MATERIAL")).index()).toString();
                return out;
            };
            const QStringList antes = materiais();
            QCOMPARE(antes, (QStringList{"1003", "1004", "1011"}));
            const int quantidade = grid.columnIndex(QStringLiteral("View_ItensOrdemCompraQUANTIDADE_CONFERIDA"));
            testsupport::reachCell(grid, 1, quantidade, QStringLiteral("click from the row above"), 0, {});
            for (int round = 0; round < 3; ++round) {
                // another workstation counts the first material (its row moves in the table)
                server->admin(QStringLiteral("update tavro_mat.item_conferencia_fisica_oc set quantidade_conferida = %1"
                                             " where codigo_material = 1003 and ").arg(10 + round) + order(4));
                messages.clear();
                QTest::mouseClick(w.B_Conferir, Qt::LeftButton);
                QCOMPARE(messages, QStringList{checking::mensagemVersaoAlterada()});
                QCOMPARE(materiais(), antes);
                QCOMPARE(grid.currentIndex(), grid.gridModel()->index(1, quantidade));
                QCOMPARE(q.recNo(), 2);
            }
            w.close();
        });
        workspace().B_ConferirClick();
        QVERIFY(watcher.seen());
    }

    // A count typed here for a material another workstation counted since it was read:
    // the user sees both and says which stands; the other is never overwritten unasked.
    void countChangedElsewhereAsksWhichStands_data()
    {
        QTest::addColumn<int>("answer");
        QTest::addColumn<double>("stored");
        QTest::newRow("keep the one typed here") << int(mrYes) << 9.0;
        QTest::newRow("keep the other") << int(mrNo) << 5.0;
    }
    void countChangedElsewhereAsksWhichStands()
    {
        QFETCH(int, answer);
        QFETCH(double, stored);
        server->admin(QStringLiteral("update tavro_mat.item_conferencia_fisica_oc set quantidade_conferida = 1 where ") + order(4));
        openWorkspace();
        goTo(4);
        confirm = ModalResult(answer);
        qlonglong item = 0;
        const auto watcher = testsupport::whenModal<Detalhe>([&](Detalhe& w) {
            QVERIFY(QTest::qWaitForWindowActive(&w));
            Query& q = *w.Q_ItemConferenciaFisica;
            DataGrid& grid = *w.View_ItensOrdemCompra;
            item = q.rowValue(0, q.fieldByName(QStringLiteral("ID_ITEM_CONFERENCIA_FISICA_OC")).index()).toLongLong();
            server->admin(QStringLiteral("update tavro_mat.item_conferencia_fisica_oc set quantidade_conferida = 5"
                                         " where id_item_conferencia_fisica_oc = %1").arg(item));
            grid.setFocus();
            grid.setFocusedCell(0, grid.columnIndex(QStringLiteral("View_ItensOrdemCompraQUANTIDADE_CONFERIDA")));
            testsupport::typeKeys(&w, QStringLiteral("9"));
            testsupport::pressKey(&w, Qt::Key_Return); // on to the next row: this one is written
            QCOMPARE(messages.size(), 1);
            QVERIFY2(messages.constFirst().contains(QStringLiteral("Quantidade conferida lá: 5,0000; digitada aqui: 9,0000.")),
                     qPrintable(messages.constFirst()));
            QCOMPARE(q.rowValue(0, q.fieldByName(QStringLiteral("QUANTIDADE_CONFERIDA")).index()).toDouble(), stored);
            QVERIFY(!q.updatesPending());
        });
        workspace().B_ConferirClick();
        QVERIFY(watcher.seen());
        QCOMPARE(scalar(QStringLiteral("select quantidade_conferida from tavro_mat.item_conferencia_fisica_oc"
                                       " where id_item_conferencia_fisica_oc = %1").arg(item)).toDouble(), stored);
    }

    // Two workstations change the same count: B, asked, keeps its own over A's. A is told
    // at its next save, with both counts, the material, who replaced it and when, and only
    // once; B, which saw both, is not.
    void replacedCountIsToldToItsCounter()
    {
        server->admin(QStringLiteral("insert into tavro_mat.parametro_mat_conf_cega (codigo_empresa, usuario, liberar, conferir)"
                                     " values (1, 'demo2', 1, 1)"));
        const QSqlDatabase a = server->connect(QStringLiteral("demo2")); // workstation A's session
        const QString countColumn = QStringLiteral("View_ItensOrdemCompraQUANTIDADE_CONFERIDA");
        openWorkspace(); // workstation B (demo)
        goTo(4);
        confirm = mrYes; // keep the count typed here
        QString material;
        const auto atB = testsupport::whenModal<Detalhe>([&](Detalhe& w) {
            QVERIFY(QTest::qWaitForWindowActive(&w));
            Query& q = *w.Q_ItemConferenciaFisica;
            DataGrid& grid = *w.View_ItensOrdemCompra;
            const qlonglong item = q.rowValue(0, q.fieldByName(QStringLiteral("ID_ITEM_CONFERENCIA_FISICA_OC")).index()).toLongLong();
            material = platform::Field::variantToString(q.rowValue(0, q.fieldByName(QStringLiteral("CODIGO_MATERIAL")).index()));
            // A counts the material after B read it
            QSqlQuery countA(a);
            QVERIFY(countA.exec(QStringLiteral("update tavro_mat.item_conferencia_fisica_oc set quantidade_conferida = 5"
                                               " where id_item_conferencia_fisica_oc = %1").arg(item)));
            grid.setFocus();
            grid.setFocusedCell(0, grid.columnIndex(countColumn));
            testsupport::typeKeys(&w, QStringLiteral("9"));
            testsupport::pressKey(&w, Qt::Key_Return); // written: asked, B's count stands
            QTest::mouseClick(w.B_Sair, Qt::LeftButton);
            QVERIFY(!w.isVisible());
        });
        workspace().B_ConferirClick();
        QVERIFY(atB.seen());
        QCOMPARE(messages.size(), 1); // the question only
        QVERIFY(messages.constFirst().contains(QStringLiteral("lá: 5,0000; digitada aqui: 9,0000.")));

        // A's next save
        messages.clear();
        delete F_ConferenciaFisicaRedespacho().data();
        host = a;
        openWorkspace();
        goTo(4);
        const auto atA = testsupport::whenModal<Detalhe>([&](Detalhe& w) {
            QVERIFY(QTest::qWaitForWindowActive(&w));
            DataGrid& grid = *w.View_ItensOrdemCompra;
            grid.setFocus();
            grid.setFocusedCell(1, grid.columnIndex(countColumn));
            testsupport::typeKeys(&w, QStringLiteral("3"));
            testsupport::pressKey(&w, Qt::Key_Return);
            QCOMPARE(messages.size(), 1);
            const QString& notice = messages.constFirst();
            QVERIFY2(notice.startsWith(QStringLiteral("Uma quantidade conferida por você foi substituída em outra estação de "
                                                      "trabalho:\n- ") + material + QStringLiteral(" - ")),
                     qPrintable(notice));
            QVERIFY2(notice.contains(QStringLiteral(": sua quantidade 5,0000, substituída por 9,0000 (demo, ") +
                                     QDate::currentDate().toString(QStringLiteral("dd/MM/yyyy"))),
                     qPrintable(notice));
            grid.setFocusedCell(2, grid.columnIndex(countColumn));
            testsupport::typeKeys(&w, QStringLiteral("4"));
            testsupport::pressKey(&w, Qt::Key_Return);
            QTest::mouseClick(w.B_Sair, Qt::LeftButton);
            QVERIFY(!w.isVisible());
        });
        workspace().B_ConferirClick();
        QVERIFY(atA.seen());
        QCOMPARE(messages.size(), 1); // once
        QCOMPARE(scalar(QStringLiteral("select count(*) || ' ' || count(data_ciencia) || ' ' || min(usuario_substituido)"
                                       "  from tavro_mat.aviso_contagem_substituida")).toString(),
                 QStringLiteral("1 1 demo2")); // one notice, shown
    }

    // A quantity typed after another workstation closed the check is not written by
    // the row's post either.
    void rowPostAfterTheCheckWasClosedElsewhere()
    {
        openWorkspace();
        goTo(4);
        const auto watcher = testsupport::whenModal<Detalhe>([&](Detalhe& w) {
            DataGrid& grid = *w.View_ItensOrdemCompra;
            QVERIFY(QTest::qWaitForWindowActive(&w));
            server->admin(QStringLiteral("update tavro_mat.conferencia_fisica_oc set situacao = 'F' where ") + order(4));
            grid.setFocus();
            grid.setFocusedCell(0, grid.columnIndex(QStringLiteral("View_ItensOrdemCompraQUANTIDADE_CONFERIDA")));
            QTest::keyClicks(QApplication::focusWidget(), QStringLiteral("5"));
            QTest::keyClick(QApplication::focusWidget(), Qt::Key_Return);
            QTRY_COMPARE(w.B_Conferir->text(), QStringLiteral("&Reabrir"));
            QCOMPARE(messages, QStringList{checking::mensagemSituacaoAlterada()});
            QVERIFY(!w.View_ItensOrdemCompra->columnByField(QStringLiteral("QUANTIDADE_CONFERIDA"))->editing);
        });
        workspace().B_ConferirClick();
        QVERIFY(watcher.seen());
        QCOMPARE(scalar(QStringLiteral("select count(*) from tavro_mat.item_conferencia_fisica_oc"
                                       " where quantidade_conferida is not null and ") + order(4)).toInt(), 0);
    }

    // Changes a failed save kept are written together with the next ones, in one
    // transaction: a failure on the second row leaves the first unwritten too, and the
    // next save writes both.
    void keptChangesAreWrittenTogether()
    {
        openWorkspace();
        goTo(4);
        int failAt = 1; // the item update that fails (counted from 1); 0: none
        int updates = 0;
        SqlRunner::setStatementObserver([&](Database&, const QString& sql) {
            if (sql.startsWith(QLatin1String("update TAVRO_MAT.ITEM_CONFERENCIA_FISICA_OC")) && ++updates == failAt)
                throw EDatabaseError(QStringLiteral("falha simulada"));
        });
        const auto restore = qScopeGuard([] { SqlRunner::setStatementObserver({}); });
        auto written = [this] {
            return scalar(QStringLiteral("select coalesce(string_agg(quantidade_conferida::text, ' ' order by quantidade_conferida), '')"
                                         "  from tavro_mat.item_conferencia_fisica_oc where ") + order(4)).toString();
        };
        bool closed = false;
        const auto watcher = testsupport::whenModal<Detalhe>([&](Detalhe& w) {
            Query& q = *w.Q_ItemConferenciaFisica;
            q.setRecNo(3);
            q.edit();
            q.fieldByName(QStringLiteral("QUANTIDADE_CONFERIDA")).setAsFloat(11);
            {
                const auto errorWindow = testsupport::whenModal<TF_Erro>([](TF_Erro&) {});
                w.B_Gravar->click();
                QVERIFY(errorWindow.seen());
            }
            QVERIFY(w.isVisible());
            QCOMPARE(written(), QString());
            q.cancel(); // the failed save's change stays in the cache
            QCOMPARE(q.fieldByName(QStringLiteral("QUANTIDADE_CONFERIDA")).asFloat(), 11.0);
            updates = 0;
            failAt = 2;
            q.setRecNo(1);
            q.edit();
            q.fieldByName(QStringLiteral("QUANTIDADE_CONFERIDA")).setAsFloat(7);
            QVERIFY_THROWS_EXCEPTION(EDatabaseError, q.post());
            QCOMPARE(updates, 2);
            QCOMPARE(written(), QString());
            failAt = 0;
            w.B_Gravar->click();
            closed = !w.isVisible();
        });
        workspace().B_ConferirClick();
        QVERIFY(watcher.seen());
        QVERIFY(closed);
        QCOMPARE(written(), QStringLiteral("7.0000 11.0000"));
    }

    // A check closed with a material added by hand and an invoice of another supplier of
    // the network: its receipt, from the window, shows both.
    void recibo()
    {
        openWorkspace();
        // purchase of the head office, invoice of its branch (the key's issuer)
        const QString first43 = QStringLiteral("43") + QDate::currentDate().toString(QStringLiteral("yyMM")) +
                                scalar(QStringLiteral("select cgc from tavro_mat.fornecedor where codigo_fornecedor = 22")).toString() +
                                QStringLiteral("55002000012345100003153");
        server->admin(QStringLiteral("update tavro_mat.ordem_compra set codigo_fornecedor = 21 where ") + order(4) +
                      QStringLiteral("; update tavro_mat.conferencia_fisica_oc set codigo_fornecedor_nota = 22, chave_acesso_nfe = '%1%2' where ")
                          .arg(first43)
                          .arg(data::DigitoChaveAcesso(first43)) +
                      order(4));
        const QString manual = scalar(QStringLiteral("select nome from tavro_mat.material where codigo_material = 1001")).toString();
        QVERIFY(!manual.isEmpty());
        goTo(4);
        const auto closing = testsupport::whenModal<Detalhe>([&](Detalhe& w) {
            Query& q = *w.Q_ItemConferenciaFisica;
            w.B_IncluirItemOC->click();
            q.fieldByName(QStringLiteral("CODIGO_MATERIAL")).setAsString(QStringLiteral("1001"));
            q.fieldByName(QStringLiteral("NOME_MATERIAL")).setAsString(manual);
            q.fieldByName(QStringLiteral("QUANTIDADE_CONFERIDA")).setAsFloat(2);
            q.post();
            w.B_Conferir->click();
            QVERIFY2(messages.isEmpty(), qPrintable(messages.join(u'|')));
        });
        workspace().B_ConferirClick();
        QVERIFY(closing.seen());
        QCOMPARE(scalar(QStringLiteral("select situacao from tavro_mat.conferencia_fisica_oc where ") + order(4)).toString(),
                 QStringLiteral("F"));

        goTo(4);
        QStringList page;
        const auto watcher = testsupport::whenModal<Detalhe>([&](Detalhe& w) {
            const auto preview = testsupport::whenModal<TF_Preview>([&](TF_Preview&) { page = workspace().ppRecibo.pageText(0); });
            w.B_Recibo->click();
            QVERIFY(preview.seen());
        });
        workspace().B_ConferirClick();
        QVERIFY(watcher.seen());
        const QString text = page.join(u'\n');
        QVERIFY2(text.contains(manual), qPrintable(text));
        QVERIFY2(text.contains(QStringLiteral("EMBALAGENS PAMPA S.A. - FILIAL SC")), qPrintable(text));
        QVERIFY2(text.contains(QStringLiteral("2,0000")), qPrintable(text));
    }

    // A double click on a purchase row does what the Conferir button does.
    void doubleClickOnAPurchaseRow()
    {
        openWorkspace();
        goTo(4);
        const double check = compras().fieldByName(QStringLiteral("ID_CONFERENCIA_FISICA_OC")).asFloat();
        DataGrid& grid = *workspace().View_Compras;
        const QRect cell = grid.visualRect(grid.gridModel()->index(compras().recNo() - 1, 2));
        QVERIFY(cell.isValid());
        const auto watcher = testsupport::whenModal<Detalhe>([&](Detalhe& w) {
            QCOMPARE(w.Q_CabecalhoDetalhes->fieldByName(QStringLiteral("ID_CONFERENCIA_FISICA_OC")).asFloat(), check);
        });
        QTest::mousePress(grid.viewport(), Qt::LeftButton, {}, cell.center());
        QTest::mouseDClick(grid.viewport(), Qt::LeftButton, {}, cell.center());
        QVERIFY(watcher.seen());
    }

    // The row's check was deleted elsewhere after the list was read: the window opens
    // empty, with nothing to change.
    void checkGoneMeanwhile()
    {
        openWorkspace();
        goTo(4);
        server->admin(QStringLiteral("delete from tavro_mat.conferencia_fisica_oc where ") + order(4));
        const auto watcher = testsupport::whenModal<Detalhe>([&](Detalhe& w) {
            QVERIFY(w.Q_CabecalhoDetalhes->isEmpty());
            QVERIFY(w.Q_ItemConferenciaFisica->isEmpty());
            QVERIFY(!w.B_IncluirItemOC->isEnabled());
            QVERIFY(!w.B_ExcluirItemOC->isEnabled());
            QCOMPARE(w.texto(QStringLiteral("SITUACAO_COMPRA"))->text(), QString());
            w.Edt_Serie->setText(QStringLiteral("1")); // nothing to write it to
        });
        workspace().B_ConferirClick();
        QVERIFY(watcher.seen());
        QVERIFY(messages.isEmpty());
    }

    // A failing generation still reads the list again and leaves no window behind.
    void failingGenerationReopensTheList()
    {
        openWorkspace();
        goTo(3);
        server->admin(QStringLiteral("delete from tavro_mat.liberacao_confere_fisica where ") + order(3));
        QVERIFY_THROWS_EXCEPTION(EDatabaseError, workspace().B_ConferirClick());
        QVERIFY(!QApplication::activeModalWidget());
        QVERIFY(!workspace().findChild<Detalhe*>());
        QCOMPARE(situacaoNaLista(3), QStringLiteral("Aguardando Chegada"));
        QCOMPARE(scalar(QStringLiteral("select count(*) from tavro_mat.conferencia_fisica_oc where ") + order(3)).toInt(), 0);
    }
};

QTEST_MAIN(TestComprasDetalhe)
#include "tst_compras_detalhe.moc"
