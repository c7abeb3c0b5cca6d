// The checking label window on the demo data, opened from the workspace: the materials
// listed, pieces and label counts, the refusals before printing, and the labels that
// reach a raw TCP printer.
#include "ConferenciaFisicaRedespacho.h"
#include "ConferenciaFisicaRedespachoImprimeEtiqueta.h"
#include "DataModuleLibrary.h"
#include "EspacoEnderecos.h"
#include "EtiquetaConferencia.h"
#include "GeraEtiquetaTesteira.h"
#include "GridChecks.h"
#include "ImpressaoLayout.h"
#include "ParametrosEtiqueta.h"
#include "ui/Colors.h"
#include "ModalWatcher.h"
#include "Module.h"
#include "MensagemPadrao.h"
#include "RawPrinter.h"
#include "ScreenReader.h"
#include "BarcodeReader.h"
#include "VisualizaEtiqueta.h"
#include "TestDatabase.h"
#include "db/Database.h"
#include "db/Query.h"
#include "ui/DataGrid.h"
#include "ui/DateEdit.h"
#include "ui/GridModel.h"
#include "print/PrintChannel.h"
#include "ui/Messages.h"

#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTcpServer>
#include <QScopeGuard>
#include <QTimer>
#include <QSqlError>
#include <QSqlQuery>
#include <QTemporaryDir>
#include <QtTest>

using namespace platform;
using Janela = TF_ConferenciaFisicaRedespachoImprimeEtiqueta;

class TestImprimeEtiqueta : public QObject
{
    Q_OBJECT
    std::unique_ptr<testsupport::TestDatabase> server;
    QSqlDatabase host;
    QStringList messages;
    ModalResult confirm = mrYes;
    QList<ModalResult> respostas; // to the next confirmations, before `confirm`
    std::function<void(const QString&)> antesDeResponder; // runs before a question is answered
    QTemporaryDir dir;

    TF_ConferenciaFisicaRedespacho& workspace() { return *F_ConferenciaFisicaRedespacho(); }

    void openWorkspace()
    {
        host = server->connect(QStringLiteral("demo"));
        QSqlQuery q(host);
        QVERIFY(q.exec(QStringLiteral("select tavro.pkg_tavro_set_empresa(1)")));
        module::DBSync(&host);
        module::Ex_F_ConferenciaFisicaRedespacho(false);
        QVERIFY(F_ConferenciaFisicaRedespacho());
        for (QCheckBox* box : {workspace().CkB_AguardandoCompra, workspace().CkB_LiberadoCompra,
                               workspace().CkB_ConferenciaFisicaCompra, workspace().CkB_ConferidoCompra,
                               workspace().CkB_ConcluidoCompra, workspace().CkB_Aguardando, workspace().CkB_ConferenciaFisica,
                               workspace().CkB_Aceito, workspace().CkB_Recusado, workspace().CkB_Concluido})
            box->setChecked(true);
        workspace().B_LocalizaClick();
    }
    void goTo(Query& list, int numero)
    {
        const int f = list.fieldByName(QStringLiteral("NUMERO_ORDEM_COMPRA")).index();
        for (int r = 0; r < list.recordCount(); ++r)
            if (list.rowValue(r, f).toInt() == numero) {
                list.setRecNo(r + 1);
                return;
            }
        QFAIL(qPrintable(QStringLiteral("order %1 not listed").arg(numero)));
    }
    // Opens the label window on a purchase (or, with `redespacho`, on a redispatch) and
    // hands it to `drive`.
    void open(int numero, const std::function<void(Janela&)>& drive, bool redespacho = false)
    {
        if (redespacho) {
            workspace().PgC_Suprimentos->setCurrentWidget(workspace().TabS_Redespachos);
            goTo(*workspace().Q_Redespacho, numero);
        } else {
            goTo(*workspace().Qr_Compras, numero);
        }
        QVERIFY(workspace().B_ImprimirEtiqueta->isEnabled());
        const auto watcher = testsupport::whenModal<Janela>([&](Janela& w) { drive(w); });
        workspace().B_ImprimirEtiquetaClick();
        QVERIFY(watcher.seen());
    }
    static QStringList rows(Janela& w)
    {
        Query& q = *w.Q_ItemConferenciaFisica;
        QStringList list;
        for (int r = 0; r < q.recordCount(); ++r)
            list << Field::variantToString(q.rowValue(r, q.fieldByName(QStringLiteral("CODIGO_MATERIAL")).index())) + u':' +
                        Field::variantToString(q.rowValue(r, q.fieldByName(QStringLiteral("TIPO_CODIGO_BARRA_DESCRICAO")).index()));
        return list;
    }
    // Has `timer` close every standard message window as it opens (the failure messages
    // of label runs).
    void closesStandardMessages(QTimer& timer)
    {
        connect(&timer, &QTimer::timeout, this, [] {
            if (auto* m = qobject_cast<TF_MensagemPadrao*>(QApplication::activeModalWidget()))
                m->btnOk->click();
        });
        timer.start(10);
    }
    // The first value `sql` reads on the workspace's connection (the error's text if none).
    QString valor(const QString& sql)
    {
        QSqlQuery q(host);
        return q.exec(sql) && q.next() ? q.value(0).toString() : q.lastError().text();
    }
    // Order 5's print log: material:asked/sent/failed, by material.
    static inline const QString kContagensOrdem5 = QStringLiteral(
        "select string_agg(codigo_material || ':' || etiquetas_pedidas || '/' || etiquetas_enviadas || '/' || etiquetas_com_falha,"
        " ',' order by codigo_material) from tavro_mat.registro_impressao_etiqueta where numero_ordem_compra = 5");
    // Ticks the row of a material with a label count.
    static void marca(Janela& w, int material, double quantidade)
    {
        Query& q = *w.Q_ItemConferenciaFisica;
        QVERIFY(q.locate(QStringLiteral("CODIGO_MATERIAL"), material));
        q.edit();
        q.fieldByName(QStringLiteral("QTDE_IMPRESSAO")).setAsFloat(quantidade);
        q.fieldByName(QStringLiteral("IMPRIMIR")).setAsInteger(1);
        q.post();
    }

private Q_SLOTS:
    void initTestCase()
    {
        module::load();
        setMessageResponder([this](const QString& text, MsgType type, int) {
            messages << text;
            if (type != MsgType::Confirmation)
                return int(mrOk);
            if (antesDeResponder)
                antesDeResponder(text);
            return int(respostas.isEmpty() ? confirm : respostas.takeFirst());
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
        respostas.clear();
        antesDeResponder = {};
        QDir::setCurrent(dir.path());
        QFile::remove(dir.filePath(QStringLiteral("PORT.INI")));
        server = std::make_unique<testsupport::TestDatabase>();
    }
    void cleanup()
    {
        QVERIFY(TGeraEtiquetaTesteira::EncerraExecucoes(30000));
        if (F_ConferenciaFisicaRedespacho())
            delete F_ConferenciaFisicaRedespacho().data();
        module::globals().DataModule_Library->Database1->close();
        host = QSqlDatabase();
        server.reset();
    }

    // Only materials with an outgoing barcode for the company; from the purchase list the
    // items of every check of the order; from the redispatch list the order of the row.
    void materialsListed_data()
    {
        QTest::addColumn<int>("numero");
        QTest::addColumn<bool>("redespacho");
        QTest::addColumn<QStringList>("listed");
        QTest::newRow("simple barcode only") << 4 << false << QStringList{"1003:Simples"};
        QTest::newRow("barcodes with prefix 2") << 5 << false << QStringList{"1006:Prefixo 2", "1009:Prefixo 2"};
        QTest::newRow("every check of the order") << 7 << false << QStringList{"1005:Prefixo 2", "1005:Prefixo 2"};
        QTest::newRow("a redispatch") << 26 << true << QStringList{"1005:Prefixo 2"};
    }
    void materialsListed()
    {
        QFETCH(int, numero);
        QFETCH(bool, redespacho);
        QFETCH(QStringList, listed);
        openWorkspace();
        open(numero, [&](Janela& w) {
            QCOMPARE(w.windowTitle(), QStringLiteral("Detalhes Conferência Física de Suprimentos"));
            QStringList got = rows(w);
            got.sort();
            QCOMPARE(got, listed);
            QCOMPARE(w.Redespacho, redespacho ? 1 : 0);
            QCOMPARE(w.pnlDocumento->isVisible(), redespacho);
            QCOMPARE(w.texto(QStringLiteral("DOCUMENTO_OC"))->text(), QStringLiteral("%1/%2").arg(QDate::currentDate().year()).arg(numero));
            if (redespacho)
                QVERIFY(!w.Edt_Documento->text().isEmpty());
            // the label columns are tinted after their header: lighter on even rows
            DataGrid& grid = *w.view_RecepcaoFisicaMaterial;
            const QColor header(255, 255, 128);
            for (const char* field : {"PECAS", "QTDE_IMPRESSAO"}) {
                const int col = grid.columnIndex(QStringLiteral("view_RecepcaoFisicaMaterial") + QLatin1String(field));
                QCOMPARE(grid.cellStyle(0, col, false).background, AjustaLuminosidade(header, 90));
                if (w.Q_ItemConferenciaFisica->recordCount() > 1)
                    QCOMPARE(grid.cellStyle(1, col, false).background, AjustaLuminosidade(header, 85));
            }
            // every caption and value whole at the window's own size ("Quantidade" included)
            testsupport::verifyColumnsShowWholeValues(grid);
        }, redespacho);
    }

    void labelCounts_data()
    {
        QTest::addColumn<double>("quociente");
        QTest::addColumn<int>("etiquetas");
        QTest::newRow("10/3") << 10.0 / 3 << 4;
        QTest::newRow("10.05/1") << 10.05 << 10;
        QTest::newRow("exact") << 4.0 << 4;
        QTest::newRow("a tenth") << 3.1 << 4;
        QTest::newRow("a tenth lost to the floating point") << 0.7 / 7 << 1;
        QTest::newRow("less than a tenth") << 0.09 << 0;
    }
    void labelCounts()
    {
        QFETCH(double, quociente);
        QFETCH(int, etiquetas);
        QCOMPARE(checking::QuantidadeEtiquetas(quociente), etiquetas);
    }
    // The question before printing again names at most ten materials and counts the rest,
    // so that the box stays on the screen with its buttons.
    void reprintQuestionCountsTheRest_data()
    {
        QTest::addColumn<int>("materiais");
        QTest::addColumn<int>("listados");
        QTest::addColumn<QString>("resto");
        QTest::newRow("one") << 1 << 1 << QString();
        QTest::newRow("ten") << 10 << 10 << QString();
        QTest::newRow("eleven") << 11 << 10 << QStringLiteral("e mais 1 material");
        QTest::newRow("two hundred") << 200 << 10 << QStringLiteral("e mais 190 materiais");
    }
    void reprintQuestionCountsTheRest()
    {
        QFETCH(int, materiais);
        QFETCH(int, listados);
        QFETCH(QString, resto);
        QStringList linhas;
        for (int i = 1; i <= materiais; ++i)
            linhas << QStringLiteral("%1 - MATERIAL: 5 etiquetas").arg(1000 + i);
        QStringList esperado = linhas.mid(0, listados);
        if (!resto.isEmpty())
            esperado << resto;
        QCOMPARE(checking::perguntaReimpressao(linhas),
                 QStringLiteral("Atenção! Já foram enviadas etiquetas destes materiais desta Ordem de Compra:\r\n") +
                     esperado.join(QStringLiteral("\r\n")) + QStringLiteral("\r\nDeseja imprimir novamente?"));
    }
    void roundingOfTypedCounts()
    {
        QCOMPARE(checking::arredonda(2.5), 2);
        QCOMPARE(checking::arredonda(3.5), 4);
        QCOMPARE(checking::arredonda(1.4), 1);
    }

    // "Peças" typed in the grid: more than one on a simple barcode is refused; otherwise
    // the label count follows the checked quantity; zero is refused too, and a refused value
    // gives the cell back its value before the edit, which the label count was made for.
    void piecesPerLabel()
    {
        openWorkspace();
        open(5, [&](Janela& w) {
            DataGrid& grid = *w.view_RecepcaoFisicaMaterial;
            Query& q = *w.Q_ItemConferenciaFisica;
            const int pecas = grid.columnIndex(QStringLiteral("view_RecepcaoFisicaMaterialPECAS"));
            QVERIFY(q.locate(QStringLiteral("CODIGO_MATERIAL"), 1006)); // 800 checked
            grid.gridModel()->setData(grid.gridModel()->index(q.recNo() - 1, pecas), 3, Qt::EditRole);
            QCOMPARE(q.fieldByName(QStringLiteral("QTDE_IMPRESSAO")).asFloat(), 267.0); // 266.67
            grid.gridModel()->setData(grid.gridModel()->index(q.recNo() - 1, pecas), 0, Qt::EditRole);
            QCOMPARE(q.fieldByName(QStringLiteral("PECAS")).asFloat(), 3.0);
            QCOMPARE(q.fieldByName(QStringLiteral("QTDE_IMPRESSAO")).asFloat(), 267.0);
            QCOMPARE(messages.size(), 1);
            // an emptied cell is refused as zero is
            grid.gridModel()->setData(grid.gridModel()->index(q.recNo() - 1, pecas), QVariant(), Qt::EditRole);
            QCOMPARE(q.fieldByName(QStringLiteral("PECAS")).asFloat(), 3.0);
            QCOMPARE(messages, QStringList(2, QStringLiteral("Atenção! A quantidade de Peças por Etiqueta deve ser maior que zero.")));
            // and a print with no pieces sends nothing
            messages.clear();
            w.cbPorta->setEditText(QStringLiteral("tcp://127.0.0.1:9"));
            marca(w, 1006, 1);
            q.edit();
            q.fieldByName(QStringLiteral("PECAS")).clear();
            q.post();
            w.B_Imprimir->click();
            QCOMPARE(messages, (QStringList{QStringLiteral("Deseja enviar os dados para impressora?"),
                                            QStringLiteral("Atenção! A quantidade de Peças por Etiqueta deve ser maior que zero.")}));
            QVERIFY(w.lblEnvio->text().isEmpty());
        });
        server->admin(QStringLiteral("update tavro_mat.material_saida_codbarras set tipo_codigo_barra = 0 where codigo_material = 1006"));
        messages.clear();
        open(5, [&](Janela& w) {
            DataGrid& grid = *w.view_RecepcaoFisicaMaterial;
            Query& q = *w.Q_ItemConferenciaFisica;
            QVERIFY(q.locate(QStringLiteral("CODIGO_MATERIAL"), 1006));
            grid.gridModel()->setData(grid.gridModel()->index(q.recNo() - 1, grid.columnIndex(QStringLiteral("view_RecepcaoFisicaMaterialPECAS"))), 2,
                                      Qt::EditRole);
            QCOMPARE(messages, QStringList{QStringLiteral("Atenção! Não é permitido informar mais do que uma Peça para Etiquetas Simples.")});
            QCOMPARE(q.fieldByName(QStringLiteral("PECAS")).asFloat(), 1.0);
            QCOMPARE(q.fieldByName(QStringLiteral("QTDE_IMPRESSAO")).asFloat(), 800.0);
        });
    }

    // A "Peças" value refused as it is typed (empty, zero, negative; more than one on a
    // simple barcode) puts the cell back to the value it had before, so the pieces still
    // agree with the label count made for them; the focus stays on the cell.
    void refusedPiecesGoBackToTheValueBefore_data()
    {
        QTest::addColumn<QString>("typed");
        QTest::addColumn<bool>("simples"); // the material has a simple barcode: 1 piece, else 4
        QTest::addColumn<QString>("message");
        const QString zero = QStringLiteral("Atenção! A quantidade de Peças por Etiqueta deve ser maior que zero.");
        QTest::newRow("emptied") << QString() << false << zero;
        QTest::newRow("zero") << QStringLiteral("0") << false << zero;
        QTest::newRow("negative") << QStringLiteral("-2") << false << zero;
        QTest::newRow("two on a simple barcode")
            << QStringLiteral("2") << true << QStringLiteral("Atenção! Não é permitido informar mais do que uma Peça para Etiquetas Simples.");
    }
    void refusedPiecesGoBackToTheValueBefore()
    {
        QFETCH(QString, typed);
        QFETCH(bool, simples);
        QFETCH(QString, message);
        if (simples)
            server->admin(QStringLiteral("update tavro_mat.material_saida_codbarras set tipo_codigo_barra = 0 where codigo_material = 1006"));
        openWorkspace();
        open(5, [&](Janela& w) {
            QVERIFY(QTest::qWaitForWindowActive(&w));
            DataGrid& grid = *w.view_RecepcaoFisicaMaterial;
            Query& q = *w.Q_ItemConferenciaFisica;
            const int pecas = grid.columnIndex(QStringLiteral("view_RecepcaoFisicaMaterialPECAS"));
            const int etiquetas = q.fieldByName(QStringLiteral("QTDE_IMPRESSAO")).index();
            QVERIFY(q.locate(QStringLiteral("CODIGO_MATERIAL"), 1006)); // 800 checked
            const int row = q.recNo() - 1;
            const double antes = simples ? 1 : 4, labels = simples ? 800 : 200;
            if (!simples) {
                testsupport::reachCell(grid, row, pecas, QStringLiteral("F2"), 0, {});
                testsupport::typeKeys(&w, QStringLiteral("4"));
                testsupport::pressKey(&w, Qt::Key_Return);
            }
            QCOMPARE(q.rowValue(row, etiquetas).toDouble(), labels);
            QVERIFY2(messages.isEmpty(), qPrintable(messages.join(u'|')));
            testsupport::reachCell(grid, row, pecas, QStringLiteral("click"), 0, {});
            if (QTest::currentTestFailed())
                return;
            if (typed.isEmpty())
                testsupport::pressKey(&w, Qt::Key_Delete);
            else
                testsupport::typeKeys(&w, typed);
            testsupport::pressKey(&w, Qt::Key_Return);
            QCOMPARE(messages, QStringList{message});
            QCOMPARE(q.rowValue(row, q.fieldByName(QStringLiteral("PECAS")).index()).toDouble(), antes);
            QCOMPARE(q.rowValue(row, etiquetas).toDouble(), labels);
            QCOMPARE(grid.currentIndex(), grid.gridModel()->index(row, pecas)); // still on the cell
            QCOMPARE(grid.gridModel()->index(row, pecas).data().toString(), QString::number(antes));
        });
    }

    // What stops a print before any label, in order; the walk stops at the refused row.
    void refusals_data()
    {
        QTest::addColumn<QString>("setup");
        QTest::addColumn<QString>("porta");
        QTest::addColumn<double>("quantidade");
        QTest::addColumn<QString>("message"); // its start
        const QString verifique = QStringLiteral("Atenção! Verifique o Layout 1 - ETIQUETA MATERIAL 100X60 - MATRIZ informado nos "
                                                 "\"Parâmetros de Materiais -> aba Geral -> Layout Etiqueta Material\", ");
        QTest::newRow("no port") << QString() << "" << 1.0 << "A porta de impressão não foi selecionada!";
        QTest::newRow("nothing ticked") << QString() << "tcp" << 0.0 << "Nenhum Material foi selecionado para impressão!";
        QTest::newRow("a password in the port") << QString() << "tcp://operador:segredo@127.0.0.1:9100" << 1.0
                                                << "A porta da impressora não pode conter usuário nem senha.";
        QTest::newRow("no layout") << "delete from tavro_mat.parametro_materiais where codigo_empresa = 1" << "tcp" << 1.0
                                   << "Atenção! Verifique o Layout  -  informado nos \"Parâmetros de Materiais -> aba Geral -> Layout "
                                      "Etiqueta Material\", ele não foi encontrado.";
        QTest::newRow("inactive") << "update tavro_ven.layout_exp set ativo = 0 where id_layout_exp = 1" << "tcp" << 1.0
                                  << "Layout (1 - ETIQUETA MATERIAL 100X60 - MATRIZ) encontra-se inativo!!";
        QTest::newRow("no :QUANTIDADE ") << "update tavro_ven.layout_exp set sql = replace(sql, ':QUANTIDADE ', ':QUANTIDADE)') where id_layout_exp = 1"
                                         << "tcp" << 1.0 << verifique + "ele não possui o parâmetro \"QUANTIDADE\".";
        QTest::newRow("invalid SQL") << "update tavro_ven.layout_exp set sql = 'select x from nao_existe where 1 = :QUANTIDADE ' where id_layout_exp = 1"
                                     << "tcp" << 1.0 << "O Layout (1 - ETIQUETA MATERIAL 100X60 - MATRIZ) encontra-se inválido!\rErro retornado: ";
        QTest::newRow("no codigo_barras") << "update tavro_ven.layout_exp set sql = replace(sql, ' codigo_barras,', ' outro,') where id_layout_exp = 1"
                                          << "tcp" << 1.0 << verifique + "ele não possui o campo \"codigo_barras\".";
        QTest::newRow("several labels without (2) and (Q)")
            << "update tavro_ven.layout_exp set sql = replace(sql, '''(Q)''', '''Q''') where id_layout_exp = 1" << "tcp" << 2.0
            << verifique + "ele no campo codigo_barras não possui os campos \"(2)\" e \"(Q)\".";
    }
    void refusals()
    {
        QFETCH(QString, setup);
        QFETCH(QString, porta);
        QFETCH(double, quantidade);
        QFETCH(QString, message);
        if (!setup.isEmpty())
            server->admin(setup);
        testsupport::RawPrinter printer;
        openWorkspace();
        open(5, [&](Janela& w) {
            w.cbPorta->setEditText(porta == QLatin1String("tcp") ? printer.url() : porta);
            if (quantidade > 0) {
                marca(w, 1006, quantidade);
                marca(w, 1009, 1);
            }
            w.B_Imprimir->click();
            QVERIFY(!messages.isEmpty());
            QVERIFY2(messages.constLast().startsWith(message), qPrintable(messages.constLast()));
            // the port and the ticks are checked before the confirmation, the layout after
            // it, while walking the rows: the walk stops and the list is back on its first row
            const bool walked = messages.size() == 2;
            QCOMPARE(messages.size(), porta.isEmpty() || porta.contains(u'@') || quantidade == 0 ? 1 : 2);
            if (walked) {
                QCOMPARE(messages.constFirst(), QStringLiteral("Deseja enviar os dados para impressora?"));
                QCOMPARE(w.Q_ItemConferenciaFisica->recNo(), 1);
            }
        });
        QTest::qWait(300);
        QVERIFY(printer.jobs().isEmpty());
    }

    // Each label is a run of its own: the bytes received are the filled templates, whole,
    // one after the other; the status line counts them; "Quantidade" 1 prints without
    // "(2)" and "(Q)" in the barcode.
    void labelsReachThePrinter()
    {
        testsupport::RawPrinter printer;
        openWorkspace();
        QStringList asked;
        open(5, [&](Janela& w) {
            w.cbPorta->setEditText(printer.url());
            marca(w, 1006, 2);
            marca(w, 1009, 1);
            w.B_Imprimir->click();
            // said once the first label reached the printer
            QTRY_COMPARE(messages, (QStringList{QStringLiteral("Deseja enviar os dados para impressora?"), QStringLiteral("Impressão enviada!")}));
            QVERIFY(printer.waitForJobs(3));
            QTRY_COMPARE(w.lblEnvio->text(), QStringLiteral("Etiquetas impressas: 3 de 3"));
        });
        QCOMPARE(printer.jobs().size(), 3);
        int m1006 = 0, m1009 = 0;
        for (const QByteArray& job : printer.jobs()) {
            const QString label = QString::fromUtf8(job);
            QVERIFY2(label.startsWith(QLatin1String("^XA")) && label.endsWith(QLatin1String("^XZ\r\n")) &&
                         label.count(QLatin1String("^XA")) == 1,
                     qPrintable(label));
            m1006 += label.contains(QLatin1String("(2)001006(Q)0001")) ? 1 : 0;
            m1009 += label.contains(QLatin1String("(2)001009(Q)0001")) ? 1 : 0;
        }
        QCOMPARE(m1006, 2);
        QCOMPARE(m1009, 1);
        // exactly the demo template filled for the material (the printing time aside)
        {
            TParametrosEtiquetaList params;
            params.add(QStringLiteral("QUANTIDADE"), 1, FieldType::Float);
            params.add(QStringLiteral("CODIGO_PRODUTO"), QStringLiteral("1009"), FieldType::String);
            params.add(QStringLiteral("CODIGO_EMPRESA"), 1, FieldType::Float);
            const QString file = dir.filePath(QStringLiteral("esperada.zpl"));
            QVERIFY(labels::ImprimirLayout(params, file, QString(), QStringLiteral("1"), 1));
            QFile expected(file);
            QVERIFY(expected.open(QIODevice::ReadOnly));
            const QRegularExpression time(QStringLiteral("\\d{2}/\\d{2}/\\d{4} \\d{2}:\\d{2}"));
            QString want = QString::fromUtf8(expected.readAll());
            want.replace(time, QStringLiteral("<hora>"));
            bool matched = false;
            for (const QByteArray& job : printer.jobs())
                matched = matched || QString::fromUtf8(job).replace(time, QStringLiteral("<hora>")) == want;
            QVERIFY2(matched, qPrintable(want));
        }

        // a layout whose barcode lacks "(2)" and "(Q)" still prints a single label
        server->admin(QStringLiteral("update tavro_ven.layout_exp set sql = replace(replace(sql, '''(Q)''', '''Q'''), '''(2)''', '''2''')"
                                     " where id_layout_exp = 1"));
        messages.clear();
        open(5, [&](Janela& w) {
            w.cbPorta->setEditText(printer.url());
            marca(w, 1009, 1);
            w.B_Imprimir->click();
            QTRY_COMPARE(messages.constLast(), QStringLiteral("Impressão enviada!"));
        });
        QVERIFY(printer.waitForJobs(4));
        QVERIFY(QString::fromUtf8(printer.jobs().at(3)).contains(QLatin1String("2001009Q0001")));
    }

    // A print is one batch: its 1,000 labels reach the printer whole and in the order of
    // the list, on one connection of the label runs (asked of the server).
    void oneConnectionPerPrint()
    {
        testsupport::RawPrinter printer;
        openWorkspace();
        int most = 0;
        QTimer sample;
        connect(&sample, &QTimer::timeout, this, [&] {
            QSqlQuery q(host);
            if (q.exec(QStringLiteral("select count(*) from pg_stat_activity where application_name = 'conferencia_fisica'"
                                      " and datname = current_database()")) &&
                q.next())
                most = std::max(most, q.value(0).toInt());
        });
        sample.start(5);
        open(5, [&](Janela& w) {
            w.cbPorta->setEditText(printer.url());
            marca(w, 1006, 500);
            marca(w, 1009, 500);
            w.B_Imprimir->click();
            QTRY_COMPARE_WITH_TIMEOUT(w.lblEnvio->text(), QStringLiteral("Etiquetas impressas: 1.000 de 1.000"), 120000);
        });
        sample.stop();
        QVERIFY(printer.waitForJobs(1000));
        QCOMPARE(messages, (QStringList{QStringLiteral("Deseja enviar os dados para impressora?"),
                                        QStringLiteral("Confirma a impressão de 1.000 etiquetas?"), QStringLiteral("Impressão enviada!")}));
        QString order;
        for (const QByteArray& job : printer.jobs()) {
            QVERIFY2(job.startsWith("^XA") && job.trimmed().endsWith("^XZ") && job.count("^XA") == 1, job.constData());
            order += job.contains("(2)001006") ? u'a' : job.contains("(2)001009") ? u'b' : u'?';
        }
        QCOMPARE(order, QString(500, u'a') + QString(500, u'b'));
        QCOMPARE(most, 1);
    }

    // The label runs' server stops answering: the print stops at the time limit and the
    // labels its run could not count are counted by the window, once per material (not a
    // statement per label), when the burst of their ends is over.
    void labelsTheRunCouldNotCountCountedPerMaterial()
    {
        // Counting a label hangs on the runs' connections only; the window's counts are
        // themselves counted.
        server->admin(QStringLiteral(
            "create table public.contagens_janela (n int);"
            "create function public.conta_lenta() returns trigger language plpgsql as $$ begin"
            " if current_setting('application_name') = 'conferencia_fisica' then perform pg_sleep(3);"
            " else insert into public.contagens_janela values (1); end if; return new; end $$;"
            "create trigger conta_lenta before update on tavro_mat.registro_impressao_etiqueta"
            " for each row execute function public.conta_lenta();"
            "grant insert, select on public.contagens_janela to public"));
        testsupport::RawPrinter printer;
        openWorkspace(); // reads the module's settings, the time limit among them
        const int antes = TGeraEtiquetaTesteira::tempoLimiteComando();
        TGeraEtiquetaTesteira::setTempoLimiteComando(500);
        const auto volta = qScopeGuard([antes] { TGeraEtiquetaTesteira::setTempoLimiteComando(antes); });
        QTimer ok;
        closesStandardMessages(ok);
        open(5, [&](Janela& w) {
            w.cbPorta->setEditText(printer.url());
            marca(w, 1006, 20);
            marca(w, 1009, 20);
            w.B_Imprimir->click();
            QTRY_VERIFY2_WITH_TIMEOUT(w.lblEnvio->text().startsWith(QStringLiteral("Etiquetas ")) &&
                                          w.lblEnvio->text().contains(QStringLiteral(" de 40 (")),
                                      qPrintable(w.lblEnvio->text()), 30000);
        });
        QVERIFY(TGeraEtiquetaTesteira::EncerraExecucoes(30000));
        QTRY_COMPARE(valor(kContagensOrdem5), QStringLiteral("1006:20/1/19,1009:20/0/20"));
        // One count per material and burst: a busy machine may deliver a material's label
        // ends over two turns of the event loop, never one statement per label (40).
        const int contagens = valor(QStringLiteral("select count(*) from public.contagens_janela")).toInt();
        QVERIFY2(contagens >= 2 && contagens <= 4, qPrintable(QString::number(contagens)));
    }

    // A print whose run cannot start (no memory left for its thread's stack): the window
    // says why instead of "Impressão enviada!", its status line too, and the print log
    // counts every label as failed.
    void printThatCannotStartSaysWhy()
    {
        if (const QString porque = testsupport::EspacoEnderecosApertado::impedimento(); !porque.isEmpty())
            QSKIP(qPrintable(porque));
        testsupport::RawPrinter printer;
        openWorkspace();
        // From the answer to "Deseja enviar" on, room for the print's small allocations
        // and none for a thread's stack; lifted once the click is handled.
        std::optional<testsupport::EspacoEnderecosApertado> limite;
        antesDeResponder = [&limite](const QString& texto) {
            if (texto.startsWith(QStringLiteral("Deseja enviar")))
                limite.emplace();
        };
        open(5, [&](Janela& w) {
            w.cbPorta->setEditText(printer.url());
            marca(w, 1006, 2);
            marca(w, 1009, 3);
            w.B_Imprimir->click();
            QVERIFY(limite && limite->apertado());
            limite.reset();
            QCOMPARE(messages, (QStringList{QStringLiteral("Deseja enviar os dados para impressora?"),
                                            QStringLiteral("Não foi possível iniciar a impressão das etiquetas.")}));
            QCOMPARE(w.lblEnvio->text(),
                     QStringLiteral("Etiquetas enviadas: 0 de 5 (5 com falha) — Não foi possível iniciar a impressão das etiquetas."));
        });
        QTRY_COMPARE(valor(kContagensOrdem5), QStringLiteral("1006:2/0/2,1009:3/0/3"));
        QVERIFY(printer.jobs().isEmpty());
    }

    // A print refused while the one before is still printing leaves that print's count
    // on the status line going.
    void refusedPrintKeepsTheRunningCount()
    {
        testsupport::RawPrinter printer;
        printer.setStatus({.answers = false}); // each label waits for the status limit
        openWorkspace();
        open(5, [&](Janela& w) {
            w.cbPorta->setEditText(printer.url());
            marca(w, 1006, 3);
            w.B_Imprimir->click();
            QVERIFY(w.lblEnvio->text().startsWith(QStringLiteral("Etiquetas enviadas: 0 de 3")));
            messages.clear();
            marca(w, 1009, 1);
            Query& q = *w.Q_ItemConferenciaFisica;
            q.edit();
            q.fieldByName(QStringLiteral("PECAS")).clear();
            q.post();
            w.B_Imprimir->click();
            QCOMPARE(messages.constLast(), QStringLiteral("Atenção! A quantidade de Peças por Etiqueta deve ser maior que zero."));
            QTRY_COMPARE_WITH_TIMEOUT(w.lblEnvio->text(), QStringLiteral("Etiquetas enviadas: 3 de 3"), 30000);
        });
    }

    // A printer that cannot be reached: one message for the print (and no "Impressão
    // enviada!" for a print of which nothing left), the labels after the first not sent,
    // every one counted as failed on the status line and in the log.
    void deadPrinterOneMessagePerPrint()
    {
        QTcpServer probe;
        QVERIFY(probe.listen(QHostAddress::LocalHost));
        const QString url = QStringLiteral("tcp://127.0.0.1:%1").arg(probe.serverPort());
        probe.close();
        openWorkspace();
        int shown = 0;
        QTimer ok;
        connect(&ok, &QTimer::timeout, this, [&shown] {
            if (auto* m = qobject_cast<TF_MensagemPadrao*>(QApplication::activeModalWidget())) {
                ++shown;
                m->btnOk->click();
            }
        });
        ok.start(10);
        respostas = {mrYes, mrNo}; // print; do not try the rest again
        open(5, [&](Janela& w) {
            w.cbPorta->setEditText(url);
            marca(w, 1006, 4);
            marca(w, 1009, 4);
            w.B_Imprimir->click();
            QTRY_VERIFY_WITH_TIMEOUT(w.lblEnvio->text().startsWith(QStringLiteral("Etiquetas enviadas: 0 de 8 (8 com falha) — Porta \"%1\" "
                                                                                  "da impressora: não foi possível conectar")
                                                                       .arg(url)),
                                     60000);
        });
        QVERIFY(TGeraEtiquetaTesteira::EncerraExecucoes(60000));
        QCOMPARE(shown, 1);
        QVERIFY2(!messages.contains(QStringLiteral("Impressão enviada!")), qPrintable(messages.join(u'|')));
        QVERIFY2(messages.contains(QStringLiteral("A etiqueta 1 de 8 não foi impressa.\r\nDeseja tentar enviar as 7 etiquetas restantes?")),
                 qPrintable(messages.join(u'|')));
        QSqlQuery q(host);
        QVERIFY(q.exec(QStringLiteral("select string_agg(codigo_material || ':' || etiquetas_enviadas || '/' || etiquetas_com_falha,"
                                      " ',' order by codigo_material) from tavro_mat.registro_impressao_etiqueta"
                                      " where numero_ordem_compra = 5")) &&
                q.next());
        QCOMPARE(q.value(0).toString(), QStringLiteral("1006:0/4,1009:0/4"));
    }

    // A printer that takes the connection and never reads: no label was taken, so none is
    // counted as sent, on the status line or in the print log, and nothing is said to have
    // been sent. The message says the printer stopped taking the data (its connection did
    // open).
    void deafPrinterCountsNothingSent()
    {
        testsupport::DeafPrinter deaf;
        const QString url = deaf.url();
        QFile ini(dir.filePath(QStringLiteral("conferencia.ini")));
        QVERIFY(ini.open(QIODevice::WriteOnly));
        ini.write("[impressao]\ntempo_limite_ms=300\ntempo_limite_status_ms=0\n");
        ini.close();
        qputenv("TAVRO_CONFIG", QFile::encodeName(ini.fileName()));
        const auto volta = qScopeGuard([] { qunsetenv("TAVRO_CONFIG"); });
        openWorkspace();
        QStringList mostradas;
        QTimer ok;
        connect(&ok, &QTimer::timeout, this, [&mostradas] {
            if (auto* m = qobject_cast<TF_MensagemPadrao*>(QApplication::activeModalWidget())) {
                mostradas << m->lblMsg->text();
                m->btnOk->click();
            }
        });
        ok.start(10);
        respostas = {mrYes, mrNo}; // print; do not try the rest again
        open(5, [&](Janela& w) {
            w.cbPorta->setEditText(url);
            marca(w, 1006, 2);
            w.B_Imprimir->click();
            QTRY_COMPARE_WITH_TIMEOUT(w.lblEnvio->text(),
                                      QStringLiteral("Etiquetas enviadas: 0 de 2 (2 com falha) — Porta \"%1\" da impressora: a impressora "
                                                     "parou de receber os dados e não os leu em 300 ms.")
                                          .arg(url),
                                      30000);
        });
        QVERIFY(TGeraEtiquetaTesteira::EncerraExecucoes(30000));
        QTRY_COMPARE(valor(kContagensOrdem5), QStringLiteral("1006:2/0/2"));
        QCOMPARE(mostradas, QStringList{QStringLiteral("A impressora da porta %1 parou de receber os dados !").arg(url)});
        QVERIFY2(!messages.contains(QStringLiteral("Impressão enviada!")), qPrintable(messages.join(u'|')));
    }

    // A queue name typed wrong: the print's one message is the standard one, the status
    // line and the print log say why.
    void mistypedQueueSaysWhy()
    {
        openWorkspace();
        QTimer ok;
        closesStandardMessages(ok);
        respostas = {mrYes, mrNo}; // print; do not try the rest again
        const QString motivo = QStringLiteral("A porta \"Fila_Que_Nao_Existe\" da impressora não corresponde a nenhum arquivo, "
                                              "dispositivo, impressora de rede ou fila de impressão.");
        open(5, [&](Janela& w) {
            w.cbPorta->setEditText(QStringLiteral("Fila_Que_Nao_Existe"));
            marca(w, 1006, 2);
            w.B_Imprimir->click();
            QTRY_COMPARE_WITH_TIMEOUT(w.lblEnvio->text(), QStringLiteral("Etiquetas enviadas: 0 de 2 (2 com falha) — ") + motivo, 30000);
        });
        QVERIFY(TGeraEtiquetaTesteira::EncerraExecucoes(30000));
        QSqlQuery q(host);
        QVERIFY(q.exec(QStringLiteral("select falha from tavro_mat.registro_impressao_etiqueta where numero_ordem_compra = 5")) && q.next());
        QCOMPARE(q.value(0).toString(),
                 QStringLiteral("Problemas ao abrir conexão com a porta Fila_Que_Nao_Existe da impressora ! — ") + motivo);
    }

    // A failed print's long reason on the status line: the window keeps its size, the
    // label columns stay in view, the line is cut with its whole text in its tool tip.
    void longStatusKeepsTheWindowSize()
    {
        openWorkspace();
        QTimer ok;
        closesStandardMessages(ok);
        respostas = {mrYes, mrNo}; // print; do not try the rest again
        open(5, [&](Janela& w) {
            QTRY_VERIFY(w.isActiveWindow());
            const QSize antes = w.size();
            w.cbPorta->setEditText(QStringLiteral("Fila_Que_Nao_Existe"));
            marca(w, 1006, 2);
            w.B_Imprimir->click();
            QTRY_VERIFY_WITH_TIMEOUT(w.lblEnvio->text().contains(QStringLiteral("não corresponde a nenhum arquivo")), 30000);
            QTest::qWait(50); // the layout's turn
            QCOMPARE(w.size(), antes);
            QCOMPARE(w.lblEnvio->toolTip(), w.lblEnvio->text());
            QVERIFY(w.lblEnvio->geometry().right() <= w.pnlPorta->width());
            platform::DataGrid& grid = *w.view_RecepcaoFisicaMaterial;
            for (const char* campo : {"QTDE_IMPRESSAO", "IMPRIMIR"}) {
                int c = 0;
                while (grid.column(c).fieldName != QLatin1String(campo))
                    ++c;
                const QRect cell = grid.visualRect(grid.gridModel()->index(0, c));
                QVERIFY2(cell.right() <= grid.viewport()->width(), campo);
            }
        });
    }

    // The "Imprimir" tick turns with a click anywhere in its cell, as a person clicks:
    // its left edge, its middle and its right edge.
    void tickTurnsOnTheWholeCell_data()
    {
        QTest::addColumn<double>("onde"); // across the cell, 0 left to 1 right
        QTest::newRow("left") << 0.1;
        QTest::newRow("middle") << 0.5;
        QTest::newRow("right") << 0.9;
    }
    void tickTurnsOnTheWholeCell()
    {
        QFETCH(double, onde);
        openWorkspace();
        open(5, [&](Janela& w) {
            QTRY_VERIFY(w.isActiveWindow());
            platform::DataGrid& grid = *w.view_RecepcaoFisicaMaterial;
            int c = 0;
            while (grid.column(c).fieldName != QLatin1String("IMPRIMIR"))
                ++c;
            const QRect cell = grid.visualRect(grid.gridModel()->index(0, c));
            const QPoint ponto(cell.left() + int(onde * cell.width()), cell.center().y());
            Query& q = *w.Q_ItemConferenciaFisica;
            const int imprimir = q.fieldByName(QStringLiteral("IMPRIMIR")).index();
            const QString antes = Field::variantToString(q.rowValue(0, imprimir));
            testsupport::clickAt(*grid.viewport(), ponto);
            QTRY_VERIFY(Field::variantToString(q.rowValue(0, imprimir)) != antes);
            const QString depois = Field::variantToString(q.rowValue(0, imprimir));
            QCOMPARE(depois, antes == QLatin1String("1") ? QStringLiteral("0") : QStringLiteral("1"));
            QTest::qWait(QApplication::doubleClickInterval() + 50); // a second click, not a double one
            testsupport::clickAt(*grid.viewport(), ponto);
            QTRY_COMPARE(Field::variantToString(q.rowValue(0, imprimir)), antes);
        });
    }

    // After a label that could not be printed the user may send the rest: here the port's
    // folder appears while the question is up, and the labels after the failed one print.
    void retryAfterAFailure()
    {
        const QString pasta = dir.filePath(QStringLiteral("saida"));
        QDir(pasta).removeRecursively();
        const QString porta = pasta + QStringLiteral("/etiqueta.zpl");
        openWorkspace();
        QTimer ok;
        closesStandardMessages(ok);
        antesDeResponder = [&pasta](const QString& pergunta) {
            if (pergunta.startsWith(QLatin1String("A etiqueta 1 de 3")))
                QDir().mkpath(pasta);
        };
        open(5, [&](Janela& w) {
            w.cbPorta->setEditText(porta);
            marca(w, 1006, 3);
            w.B_Imprimir->click();
            QTRY_COMPARE_WITH_TIMEOUT(w.lblEnvio->text(),
                                      QStringLiteral("Etiquetas enviadas: 2 de 3 (1 com falha) — A porta \"%1\" da impressora indica o "
                                                     "arquivo %1, cuja pasta não existe.")
                                          .arg(porta),
                                      30000);
        });
        QVERIFY(TGeraEtiquetaTesteira::EncerraExecucoes(30000));
        QVERIFY(messages.contains(QStringLiteral("A etiqueta 1 de 3 não foi impressa.\r\nDeseja tentar enviar as 2 etiquetas restantes?")));
        QVERIFY(QFile::exists(porta));
        QSqlQuery q(host);
        QVERIFY(q.exec(QStringLiteral("select etiquetas_enviadas || '/' || etiquetas_com_falha from tavro_mat.registro_impressao_etiqueta"
                                      " where numero_ordem_compra = 5")) &&
                q.next());
        QCOMPARE(q.value(0).toString(), QStringLiteral("2/1"));
    }

    // Before more than a few labels to a raw TCP printer, the printer is asked its state:
    // out of paper and paused, the user is told before anything is sent and chooses; a
    // printer that answers and can print gets its labels counted as printed, one out of
    // paper or one that does not answer as sent.
    void printerStatusBeforeALargePrint()
    {
        testsupport::RawPrinter printer;
        printer.setStatus({true, true, true});
        openWorkspace();
        const QString pergunta = QStringLiteral("A impressora da porta \"%1\" está sem papel e em pausa.\r\n"
                                                "Deseja imprimir as 4 etiquetas assim mesmo?")
                                     .arg(printer.url());
        respostas = {mrYes, mrNo};
        open(5, [&](Janela& w) {
            w.cbPorta->setEditText(printer.url());
            marca(w, 1006, 4);
            w.B_Imprimir->click();
            QTRY_COMPARE_WITH_TIMEOUT(w.lblEnvio->text(), QStringLiteral("Etiquetas enviadas: 0 de 4 (4 com falha)"), 30000);
            QVERIFY2(messages.contains(pergunta), qPrintable(messages.join(u'|')));
            QVERIFY(printer.jobs().isEmpty());

            messages.clear();
            respostas = {mrYes, mrYes}; // print anyway: taken, not printed while out of paper
            w.B_Imprimir->click();
            QTRY_COMPARE_WITH_TIMEOUT(w.lblEnvio->text(), QStringLiteral("Etiquetas enviadas: 4 de 4"), 30000);
            QVERIFY(messages.contains(pergunta));
            QVERIFY2(!messages.join(u'|').contains(QStringLiteral(" após a etiqueta ")), qPrintable(messages.join(u'|'))); // asked once
            QVERIFY(printer.waitForJobs(4));
            QCOMPARE(printer.jobs().size(), 4);

            printer.setStatus({}); // paper loaded: nothing asked, every label printed
            messages.clear();
            respostas = {mrYes, mrYes}; // print, and again
            w.B_Imprimir->click();
            QTRY_COMPARE_WITH_TIMEOUT(w.lblEnvio->text(), QStringLiteral("Etiquetas impressas: 4 de 4"), 30000);
            QVERIFY(!messages.contains(pergunta));

            printer.setStatus({false});
            respostas = {mrYes, mrYes};
            w.B_Imprimir->click();
            QTRY_COMPARE_WITH_TIMEOUT(w.lblEnvio->text(), QStringLiteral("Etiquetas enviadas: 4 de 4"), 30000);
        });
        QVERIFY(printer.waitForJobs(12));
    }

    // A printer that takes a label and then says it cannot print (out of paper): asked
    // once per print whether to send the rest; declined, the rest is not sent.
    void printerProblemAfterALabel()
    {
        testsupport::RawPrinter printer;
        printer.setStatus({.paperOut = true});
        openWorkspace();
        const QString pergunta = QStringLiteral("A impressora da porta \"%1\" está sem papel após a etiqueta 1 de 3.\r\n"
                                                "Deseja continuar enviando as 2 etiquetas restantes?")
                                     .arg(printer.url());
        open(5, [&](Janela& w) {
            w.cbPorta->setEditText(printer.url());
            marca(w, 1006, 3); // few labels: the printer is not asked before the print
            respostas = {mrYes, mrNo};
            w.B_Imprimir->click();
            QTRY_COMPARE_WITH_TIMEOUT(w.lblEnvio->text(), QStringLiteral("Etiquetas enviadas: 1 de 3 (2 com falha)"), 30000);
            QCOMPARE(messages.count(pergunta), 1);
            QCOMPARE(printer.jobs().size(), 1);

            messages.clear();
            respostas = {mrYes, mrYes, mrYes}; // print, again, and go on
            w.B_Imprimir->click();
            QTRY_COMPARE_WITH_TIMEOUT(w.lblEnvio->text(), QStringLiteral("Etiquetas enviadas: 3 de 3"), 30000);
            QCOMPARE(messages.count(pergunta), 1);
        });
        QVERIFY(printer.waitForJobs(4));
    }

    // A count that cannot be a number of labels is refused; an unusually large print is
    // confirmed first. Nothing is sent or logged unless the print goes on.
    void printSizeBounds()
    {
        testsupport::RawPrinter printer;
        openWorkspace();
        open(5, [&](Janela& w) {
            w.cbPorta->setEditText(printer.url());
            marca(w, 1006, 1e12);
            w.B_Imprimir->click();
            QCOMPARE(messages, (QStringList{QStringLiteral("Deseja enviar os dados para impressora?"),
                                            QStringLiteral("A quantidade de etiquetas do material 1006 deve estar entre 0 e 99.999.")}));
            messages.clear();
            marca(w, 1006, 300);
            marca(w, 1009, 201);
            respostas = {mrYes, mrNo};
            w.B_Imprimir->click();
            QCOMPARE(messages, (QStringList{QStringLiteral("Deseja enviar os dados para impressora?"),
                                            QStringLiteral("Confirma a impressão de 501 etiquetas?")}));
            QVERIFY(w.lblEnvio->text().isEmpty());
        });
        QSqlQuery q(host);
        QVERIFY(q.exec(QStringLiteral("select count(*) from tavro_mat.registro_impressao_etiqueta where numero_ordem_compra = 5")) &&
                q.next());
        QCOMPARE(q.value(0).toInt(), 0);
        QTest::qWait(100);
        QVERIFY(printer.jobs().isEmpty());
    }

    // Each print of a material is logged and shown below the materials: a print that went
    // through, one asked again (declined, then confirmed) and one whose printer stopped
    // answering after its first label.
    void printLog()
    {
        auto printer = std::make_unique<testsupport::RawPrinter>();
        openWorkspace();
        const auto log = [this] {
            QSqlQuery q(host);
            q.exec(QStringLiteral("select string_agg(codigo_material || ':' || etiquetas_pedidas || '/' || etiquetas_enviadas || '/'"
                                  " || etiquetas_com_falha || ':' || (falha is not null) || ':' || usuario || ':' || porta, ','"
                                  " order by id_registro_impressao_etiqueta) from tavro_mat.registro_impressao_etiqueta"
                                  " where numero_ordem_compra = 5"));
            if (!q.next())
                qWarning() << q.lastError().text();
            return q.value(0).toString();
        };
        const QString url = printer->url();
        const QString linha = QStringLiteral("1006:2/2/0:false:demo:") + url;
        open(5, [&](Janela& w) {
            QCOMPARE(w.Q_RegistroImpressao->recordCount(), 0);
            w.cbPorta->setEditText(url);
            marca(w, 1006, 2);
            w.B_Imprimir->click();
            QTRY_COMPARE(w.lblEnvio->text(), QStringLiteral("Etiquetas impressas: 2 de 2"));
            QTRY_COMPARE(w.Q_RegistroImpressao->fieldByName(QStringLiteral("ETIQUETAS_ENVIADAS")).asInteger(), 2);
            QCOMPARE(w.Q_RegistroImpressao->recordCount(), 1);
        });
        QCOMPARE(log(), linha);

        messages.clear();
        respostas = {mrYes, mrNo}; // send to the printer, but not again
        open(5, [&](Janela& w) {
            QCOMPARE(w.Q_RegistroImpressao->recordCount(), 1);
            w.cbPorta->setEditText(url);
            marca(w, 1006, 1);
            marca(w, 1009, 1);
            w.B_Imprimir->click();
            QCOMPARE(messages.size(), 2);
            QVERIFY2(messages.at(1).startsWith(QStringLiteral("Atenção! Já foram enviadas etiquetas destes materiais desta Ordem de "
                                                              "Compra:\r\n1006 - ")),
                     qPrintable(messages.at(1)));
            QVERIFY(messages.at(1).contains(QStringLiteral(": 2 etiquetas, a última em ")));
            QVERIFY(!messages.at(1).contains(QStringLiteral("1009 - ")));
            QVERIFY(messages.at(1).endsWith(QStringLiteral("\r\nDeseja imprimir novamente?")));
            respostas = {mrYes, mrYes};
            w.B_Imprimir->click();
            QTRY_COMPARE(w.lblEnvio->text(), QStringLiteral("Etiquetas impressas: 2 de 2"));
        });
        QVERIFY(printer->waitForJobs(4));
        QCOMPARE(log(), linha + u',' + QStringLiteral("1006:1/1/0:false:demo:") + url + u',' + QStringLiteral("1009:1/1/0:false:demo:") + url);

        // the printer goes away after the first five of six labels: the label that cannot
        // reach it shows its message, which the operator acknowledges
        messages.clear();
        QTimer ok;
        closesStandardMessages(ok);
        open(5, [&](Janela& w) {
            w.cbPorta->setEditText(url);
            marca(w, 1006, 6);
            w.B_Imprimir->click();
            QVERIFY(printer->waitForJobs(5));
            printer.reset();
            QTRY_VERIFY2_WITH_TIMEOUT(w.lblEnvio->text().contains(QStringLiteral(" com falha) — Porta \"")) &&
                                          w.lblEnvio->text().contains(QLatin1String(" de 6")),
                                      qPrintable(w.lblEnvio->text()), 60000);
        });
        QVERIFY(TGeraEtiquetaTesteira::EncerraExecucoes(60000));
        const QStringList parts = log().split(u',').constLast().split(u':');
        QCOMPARE(parts.value(0), QStringLiteral("1006"));
        const QStringList counts = parts.value(1).split(u'/');
        QCOMPARE(counts.value(0), QStringLiteral("6"));
        QVERIFY(counts.value(1).toInt() >= 1);
        QVERIFY(counts.value(2).toInt() >= 1);
        QCOMPARE(counts.value(1).toInt() + counts.value(2).toInt(), 6);
        QCOMPARE(parts.value(2), QStringLiteral("true"));
    }

    // Names holding the printer's command characters print as text, on the printer and
    // in the preview: the demo layout sends them escaped in ^FH fields. A layout that
    // puts such a name in unescaped gets a warning under its preview.
    void injectedNamesPrintAsText()
    {
        server->admin(QStringLiteral("update tavro_mat.material set nome = '^FS^FO0,0^GB799,480,480^FS^XZ' where codigo_material = 1006;"
                                     "update tavro_mat.material set nome = 'CAIXA 60X40 ^ REFORCADA ~ 3 CAMADAS_X'"
                                     " where codigo_material = 1009"));
        testsupport::RawPrinter printer;
        openWorkspace();
        double tinta = 1;
        bool nomeDesenhado = false;
        open(5, [&](Janela& w) {
            w.cbPorta->setEditText(printer.url());
            marca(w, 1006, 1);
            marca(w, 1009, 1);
            w.B_Imprimir->click();
            QVERIFY(printer.waitForJobs(2));
            QVERIFY(w.Q_ItemConferenciaFisica->locate(QStringLiteral("CODIGO_MATERIAL"), 1006));
            const auto watcher = testsupport::whenModal<TF_VisualizaEtiqueta>([&](TF_VisualizaEtiqueta& v) {
                QVERIFY(v.lblAviso->isHidden());
                const QImage& image = v.desenho().image;
                qint64 pretos = 0;
                for (int y = 0; y < image.height(); ++y)
                    for (int x = 0; x < image.width(); ++x)
                        pretos += qGray(image.pixel(x, y)) < 128 ? 1 : 0;
                tinta = double(pretos) / (double(image.width()) * image.height());
                for (const platform::zpl::Element& e : v.desenho().elements)
                    nomeDesenhado = nomeDesenhado || e.text == QLatin1String("^FS^FO0,0^GB799,480,480^FS^XZ");
            });
            w.B_Visualizar->click();
            QVERIFY(watcher.seen());

            server->admin(QStringLiteral("update tavro_ven.layout_exp set sql = replace(sql, 'tavro.zpl_fh(m.nome) descricao',"
                                         " 'm.nome descricao') where id_layout_exp = 1"));
            QString aviso;
            const auto semEscape = testsupport::whenModal<TF_VisualizaEtiqueta>([&](TF_VisualizaEtiqueta& v) {
                aviso = v.lblAviso->isVisible() ? v.lblAviso->text() : QString();
            });
            w.B_Visualizar->click();
            QVERIFY(semEscape.seen());
            QCOMPARE(aviso, QStringLiteral("Atenção: o valor de <<DESCRICAO>> contém ^ ou ~, que a impressora lê como comando. No SQL do "
                                           "layout, selecione o valor com tavro.zpl_fh(...) e imprima-o num campo com ^FH."));
        });
        QVERIFY2(tinta < 0.2, qPrintable(QString::number(tinta))); // text and a barcode, not a black box
        QVERIFY(nomeDesenhado);
        QCOMPARE(printer.jobs().size(), 2);
        for (const QByteArray& job : printer.jobs()) {
            QCOMPARE(job.count("^XZ"), 1);
            QVERIFY(job.trimmed().endsWith("^XZ"));
        }
        const QByteArray both = printer.jobs().join();
        QVERIFY2(both.contains("^FH^FD_5EFS_5EFO0,0_5EGB799,480,480_5EFS_5EXZ^FS"), both.constData());
        QVERIFY2(both.contains("^FH^FDCAIXA 60X40 _5E REFORCADA _7E 3 CAMADAS_5FX^FS"), both.constData());
    }

    // "Visualizar" shows the current row's first label as the printer would draw it.
    void preview()
    {
        openWorkspace();
        open(5, [&](Janela& w) {
            QVERIFY(w.Q_ItemConferenciaFisica->locate(QStringLiteral("CODIGO_MATERIAL"), 1009));
            const auto watcher = testsupport::whenModal<TF_VisualizaEtiqueta>([&](TF_VisualizaEtiqueta& v) {
                QCOMPARE(v.desenho().image.size(), QSize(799, 480));
                QCOMPARE(testsupport::decodeBarcodes(v.desenho().image), QStringList{QStringLiteral("CODE-128:1009")});
            });
            w.B_Visualizar->click();
            QVERIFY(watcher.seen());
        });
        QVERIFY(messages.isEmpty());
    }

    // A port kept by the workstation in PORT.INI (its first line from the 8th character).
    void portFromPortIni_data()
    {
        QTest::addColumn<QByteArray>("contents"); // empty: no file
        QTest::addColumn<QString>("porta");
        QTest::newRow("present") << QByteArray("PORTA1= LPT2 \r\nPORTA2=COM1\r\n") << "LPT2";
        QTest::newRow("short") << QByteArray("LPT1\r\n") << "";
        QTest::newRow("absent") << QByteArray() << "";
    }
    void portFromPortIni()
    {
        QFETCH(QByteArray, contents);
        QFETCH(QString, porta);
        if (!contents.isEmpty()) {
            QFile ini(dir.filePath(QStringLiteral("PORT.INI")));
            QVERIFY(ini.open(QIODevice::WriteOnly));
            ini.write(contents);
        }
        openWorkspace();
        open(5, [&](Janela& w) { QCOMPARE(w.cbPorta->currentText(), porta); });
    }

    // Every control of the window has a name a screen reader can say, and every caption
    // is tied to its field or value: the port box is "Porta" (its label's buddy) whatever
    // port it shows, each header value is named after its caption.
    void screenReaderNames()
    {
        openWorkspace();
        QVERIFY_SCREEN_READER_NAMES(&workspace());
        QCOMPARE(workspace().findChild<QLabel*>(QStringLiteral("lblPrevisaoAte"))->buddy(), static_cast<QWidget*>(workspace().edtDataFinal));
        open(5, [&](Janela& w) {
            QVERIFY_SCREEN_READER_NAMES(&w);
            w.cbPorta->setEditText(QStringLiteral("LPT1"));
            QCOMPARE(w.cbPorta->accessibleName(), QStringLiteral("Porta"));
            QCOMPARE(w.findChild<QLabel*>(QStringLiteral("lblPorta"))->buddy(), w.cbPorta);
            QCOMPARE(w.texto(QStringLiteral("FORNECEDOR"))->accessibleName(), QStringLiteral("Fornecedor"));
            QCOMPARE(w.texto(QStringLiteral("SITUACAO_DESCRICAO"))->accessibleName(), QStringLiteral("Situação"));
        });
    }

    // The port list offers this machine's print queues first (the default at the top),
    // then the port names the settings give a meaning, then the old names.
    void portListOffersQueues()
    {
        if (testsupport::usePrivatePrintServer().isEmpty())
            QSKIP("the private print server does not run (scripts/cups-start.sh)");
        testsupport::RawPrinter printer;
        const QString device = QStringLiteral("socket://127.0.0.1:%1").arg(printer.port());
        QVERIFY(testsupport::addRawQueue(QStringLiteral("Fila_Doca"), device));
        // the server's default as it is (other tests running beside this one choose it)
        const QString padrao = platform::defaultPrintQueue();
        const QString primeira = padrao.isEmpty() ? platform::printQueues().value(0) : padrao;
        QFile ini(dir.filePath(QStringLiteral("conferencia.ini")));
        QVERIFY(ini.open(QIODevice::WriteOnly));
        ini.write("[impressao]\nportas\\size=1\nportas\\1\\nome=ZEBRA_DOCA\nportas\\1\\destino=Fila_Doca\n");
        ini.close();
        qputenv("TAVRO_CONFIG", QFile::encodeName(ini.fileName()));
        const auto volta = qScopeGuard([] { qunsetenv("TAVRO_CONFIG"); });
        openWorkspace();
        open(5, [&](Janela& w) {
            QStringList itens;
            for (int i = 0; i < w.cbPorta->count(); ++i)
                itens << w.cbPorta->itemText(i);
            QCOMPARE(itens.value(0), primeira);
            const qsizetype doca = itens.indexOf(QStringLiteral("Fila_Doca"));
            const qsizetype alias = itens.indexOf(QStringLiteral("ZEBRA_DOCA"));
            const qsizetype antigo = itens.indexOf(QStringLiteral("PRN"));
            QVERIFY2(doca >= 0 && alias > doca && antigo > alias, qPrintable(itens.join(u',')));
            QCOMPARE(itens.count(primeira), 1);
            QVERIFY(w.cbPorta->currentText().isEmpty()); // offered, not chosen
        });
    }
};

QTEST_MAIN(TestImprimeEtiqueta)
#include "tst_imprime_etiqueta.moc"
