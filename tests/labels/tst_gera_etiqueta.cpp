// Runs of the label thread against the demo data: box numbers, termination, the print
// lock, box records and their undo, and field-based layouts, with a raw TCP printer
// standing in for the label printer.
#include "DataBaseFixture.h"
#include "EspacoEnderecos.h"
#include "GeraEtiquetaTesteira.h"
#include "MensagemPadrao.h"
#include "RawPrinter.h"
#include "SaidaImpressora.h"
#include "TestDatabase.h"
#include "db/Query.h"
#include "db/SqlRunner.h"
#include "print/PrintChannel.h"
#include "ui/ErrorSound.h"
#include "zpl/ZplRenderer.h"

#include <QApplication>
#include <QLabel>
#include <QProcess>
#include <QPushButton>
#include <QSignalSpy>
#include <QSqlQuery>
#include <QStatusBar>
#include <QTcpServer>
#include <QTemporaryDir>
#include <QtTest>

#include <thread>
#include <sys/stat.h>
#include <unistd.h>

using namespace platform;

namespace {
struct Silent : ErrorSound
{
    void play(const QString&) override {}
    void beep() override {}
};

constexpr double kModelo = 910; // template layout: one label with the box number and product
constexpr double kCampos = 920; // field-based layout
} // namespace

class TestGeraEtiqueta : public QObject
{
    Q_OBJECT
    testsupport::DataBaseFixture fixture;
    QTemporaryDir tmp;
    QStringList messages;
    QTimer answer; // closes every standard message window, keeping its text

    void admin(const QString& sql) { fixture.server->admin(sql); }
    QVariant scalar(const QString& sql)
    {
        QSqlQuery q(fixture.db->connection());
        if (!q.exec(sql) || !q.next())
            return {};
        return q.value(0);
    }
    static QString closedPort()
    {
        QTcpServer probe;
        probe.listen(QHostAddress::LocalHost);
        return QStringLiteral("tcp://127.0.0.1:%1").arg(probe.serverPort());
    }
    TEtiqueta etiqueta(const QString& porta, double layout = kModelo)
    {
        TEtiqueta e;
        e.portaImpressora = porta;
        e.idLayoutImpressao = layout;
        e.imprimeTesteira = true;
        e.qtdEtiquetas = 1;
        e.codigoEmpresa = 1;
        e.idLinhaProducao = 1;
        e.codigoProduto = QStringLiteral("50101");
        e.sequencialProduto = 1;
        e.idParametroLote = 1;
        return e;
    }
    // Starts a run and waits for its end.
    ResultadoEtiqueta roda(const TEtiqueta& e, bool interna = false)
    {
        std::optional<ResultadoEtiqueta> r;
        TGeraEtiquetaTesteira::CriarEtq(e, interna, [&r](const ResultadoEtiqueta& x) { r = x; }, this);
        if (!QTest::qWaitFor([&r] { return r.has_value(); }, 60000))
            qFatal("the label run did not end");
        return *r;
    }
    // Starts a run whose result lands in `r`.
    void inicia(const TEtiqueta& e, std::optional<ResultadoEtiqueta>& r)
    {
        TGeraEtiquetaTesteira::CriarEtq(e, false, [&r](const ResultadoEtiqueta& x) { r = x; }, this);
    }

private Q_SLOTS:
    void initTestCase()
    {
        qputenv("TMPDIR", tmp.path().toLocal8Bit());
        ErrorSound::setInstance(std::make_unique<Silent>());
        answer.setInterval(10);
        connect(&answer, &QTimer::timeout, this, [this] {
            if (auto* w = qobject_cast<TF_MensagemPadrao*>(QApplication::activeModalWidget())) {
                messages << w->lblMsg->text();
                w->btnOk->click();
            }
        });
        answer.start();
    }
    void cleanupTestCase() { ErrorSound::setInstance(nullptr); }
    void init()
    {
        messages.clear();
        fixture.open();
        QSqlQuery q(fixture.db->connection());
        QVERIFY(q.exec(QStringLiteral("select tavro.pkg_tavro_set_empresa(1)")));
        admin(QStringLiteral("insert into tavro_ven.layout_exp (id_layout_exp, descricao, ativo, novo_layout, sql, layout_etiqueta)"
                             " values (910, 'TESTE', 1, 1, 'select :NUMERO_CAIXA CAIXA, :CODIGO_PRODUTO PRODUTO',"
                             " '^XA^FD<<PRODUTO>> <<CAIXA>>^FS^XZ')"));
    }
    void cleanup()
    {
        SqlRunner::setStatementObserver({});
        fixture.close();
    }

    // The box number: the one given for the first label, then generated from the line's
    // numbering parameters (company 1: eight digits and the factory code 7); "isento" in
    // any case generates none.
    void boxNumbers_data()
    {
        QTest::addColumn<QString>("setup");
        QTest::addColumn<QString>("numeroCaixa");
        QTest::addColumn<int>("quantidade");
        QTest::addColumn<QString>("pattern"); // of each label's box number, in order, '|' separated
        QTest::newRow("given, then generated") << QString() << "CX1" << 3 << "CX1|\\d{8}007|\\d{8}007";
        QTest::newRow("none given") << QString() << "" << 2 << "\\d{8}007|\\d{8}007";
        QTest::newRow("isento in lower case") << QString() << "isento" << 2 << "isento|isento";
        QTest::newRow("a count of 0 makes one label") << QString() << "" << 0 << "\\d{8}007";
        QTest::newRow("no numbering parameters") << "delete from tavro_pcp.parametro_numero_etiqueta where codigo_empresa = 1"
                                                 << "" << 1 << "\\d{8}";
        QTest::newRow("factory code not a number") << "update tavro_pcp.linha_producao set codigo_fabrica = 'X7' where id_linha_producao = 1"
                                                   << "" << 1 << "";
    }
    void boxNumbers()
    {
        QFETCH(QString, setup);
        QFETCH(QString, numeroCaixa);
        QFETCH(int, quantidade);
        QFETCH(QString, pattern);
        if (!setup.isEmpty())
            admin(setup);
        testsupport::RawPrinter printer;
        TEtiqueta e = etiqueta(printer.url());
        e.numeroCaixa = numeroCaixa;
        e.qtdEtiquetas = quantidade;
        QStatusBar status;
        e.BarraStatus = &status;
        const ResultadoEtiqueta r = roda(e);
        QVERIFY2(r.erro.isEmpty(), qPrintable(r.erro + messages.join(u'|')));
        const QStringList patterns = pattern.split(u'|');
        QCOMPARE(r.etiquetas, int(patterns.size()));
        QVERIFY(printer.waitForJobs(int(patterns.size())));
        QStringList numbers;
        for (const QByteArray& job : printer.jobs()) {
            const QString label = QString::fromUtf8(job);
            QVERIFY2(label.startsWith(QLatin1String("^XA^FD50101 ")) && label.endsWith(QLatin1String("^FS^XZ\r\n")), qPrintable(label));
            numbers << label.mid(12, label.size() - 12 - 8);
        }
        for (int i = 0; i < patterns.size(); ++i)
            QVERIFY2(QRegularExpression(QStringLiteral("^") + patterns[i] + QStringLiteral("$")).match(numbers[i]).hasMatch(),
                     qPrintable(numbers.join(u' ')));
        if (numbers.size() > 1 && numbers[0] != numbers[1])
            QVERIFY(numbers.size() == QSet<QString>(numbers.begin(), numbers.end()).size());
        QCOMPARE(status.currentMessage(), QStringLiteral("Etiquetas Impressas: %1 de %1").arg(patterns.size()));
        QVERIFY(messages.isEmpty());
    }

    // A run works on a connection of its own with the session of the caller's: the same
    // current company and application role. An internal label of five is one label
    // carrying the count, with the caller's extra layout parameters.
    void ownSessionAndInternalLabels()
    {
        QSqlQuery q(fixture.db->connection());
        QVERIFY(q.exec(QStringLiteral("select tavro.pkg_tavro_set_empresa(2)")));
        admin(QStringLiteral("update tavro_ven.layout_exp set sql = $q$select :QUANTIDADE_ETIQUETAS CAIXA, :LOTE || '/' ||"
                             " tavro.pkg_tavro_get_empresa() || '/' || current_user || '/' || (pg_backend_pid() <> %1)::text PRODUTO$q$"
                             " where id_layout_exp = 910")
                  .arg(scalar(QStringLiteral("select pg_backend_pid()")).toInt()));
        Query extras(QStringLiteral("Data_Base"), nullptr);
        extras.setSql(QStringLiteral("select 'LOTE' parametro, 'L-9' valor"));
        extras.open();
        testsupport::RawPrinter printer;
        TEtiqueta e = etiqueta(printer.url());
        e.qtdEtiquetas = 5;
        e.Q_ParametrosAdicionais = &extras;
        const ResultadoEtiqueta r = roda(e, true);
        QVERIFY2(r.erro.isEmpty(), qPrintable(r.erro));
        QCOMPARE(r.etiquetas, 1);
        QVERIFY(printer.waitForJobs(1));
        QCOMPARE(printer.jobs().constFirst(), QByteArray("^XA^FDL-9/2/tavro_user/true 5^FS^XZ\r\n"));
    }

    // A termination request is honoured between labels: label 2 of 5 finishes, no other
    // starts.
    void terminationBetweenLabels()
    {
        testsupport::RawPrinter printer;
        TEtiqueta e = etiqueta(printer.url());
        e.qtdEtiquetas = 5;
        e.numeroCaixa = QStringLiteral("ISENTO");
        std::atomic<int> labels{0};
        SqlRunner::setStatementObserver([&](Database&, const QString& sql) {
            // on the run's own thread
            if (sql.contains(QLatin1String("CAIXA, ")) && ++labels == 2)
                QThread::currentThread()->requestInterruption();
        });
        QCOMPARE(roda(e).etiquetas, 2);
        QVERIFY(printer.waitForJobs(2));
        QTest::qWait(200);
        QCOMPARE(printer.jobs().size(), 2);
    }

    // Runs that print straight to a port take the print lock for the whole run, so two
    // of them never interleave; a spooled run takes no lock.
    void printLock()
    {
        testsupport::RawPrinter printer;
        TEtiqueta a = etiqueta(printer.url());
        a.qtdEtiquetas = 25;
        a.numeroCaixa = QStringLiteral("ISENTO");
        TEtiqueta b = a;
        a.codigoProduto = QStringLiteral("AAAAA");
        b.codigoProduto = QStringLiteral("BBBBB");
        std::optional<ResultadoEtiqueta> ra, rb;
        inicia(a, ra);
        inicia(b, rb);
        QTRY_VERIFY_WITH_TIMEOUT(ra && rb, 60000);
        QVERIFY(printer.waitForJobs(50));
        QString order;
        for (const QByteArray& job : printer.jobs())
            order += QChar::fromLatin1(job.at(6)); // "^XA^FD" then the product
        QVERIFY2(order == QString(25, u'A') + QString(25, u'B') || order == QString(25, u'B') + QString(25, u'A'), qPrintable(order));

        // runs created one after the other print in that order
        testsupport::RawPrinter ordered;
        std::vector<std::optional<ResultadoEtiqueta>> results(20);
        for (int i = 0; i < 20; ++i) {
            TEtiqueta one = a;
            one.portaImpressora = ordered.url();
            one.qtdEtiquetas = 1;
            one.codigoProduto = QStringLiteral("P%1").arg(i, 2, 10, QLatin1Char('0'));
            inicia(one, results[size_t(i)]);
        }
        QVERIFY(ordered.waitForJobs(20, 60000));
        QStringList products;
        for (const QByteArray& job : ordered.jobs())
            products << QString::fromLatin1(job.mid(6, 3));
        QStringList expected;
        for (int i = 0; i < 20; ++i)
            expected << QStringLiteral("P%1").arg(i, 2, 10, QLatin1Char('0'));
        QCOMPARE(products, expected);
        QTRY_VERIFY(std::all_of(results.begin(), results.end(), [](const auto& r) { return r.has_value(); }));

        QMutexLocker held(&TGeraEtiquetaTesteira::SecaoImpressao());
        TEtiqueta spooled = a;
        spooled.qtdEtiquetas = 1;
        spooled.usaSpoolImpressora = true;
        QCOMPARE(roda(spooled).etiquetas, 1); // did not wait for the lock
        TEtiqueta direct = spooled;
        direct.usaSpoolImpressora = false;
        std::optional<ResultadoEtiqueta> rd;
        inicia(direct, rd);
        QTest::qWait(500);
        QVERIFY(!rd); // waits for the lock
        held.unlock();
        QTRY_VERIFY_WITH_TIMEOUT(rd.has_value(), 30000);
    }

    // A printed label leaves its box with the run's values (dates cut to the day); a label
    // that cannot be printed is reported, its box deleted and kept among the boxes not
    // printed with the reason "04-".
    void boxRecords()
    {
        testsupport::RawPrinter printer;
        TEtiqueta e = etiqueta(printer.url());
        e.geraLoteEntrada = true;
        e.numeroCaixa = QStringLiteral("CX-77");
        e.pesoLiquido = 12.345;
        e.qtdPC = 6;
        e.dataProducao = QDateTime(QDate(2026, 12, 14), QTime(15, 30));
        e.dataValidade = QDateTime(QDate(2027, 2, 12), QTime(9, 1));
        e.dataImpressa = QDateTime(QDate(2026, 12, 15), QTime(8, 0));
        e.nomeTerminal = QStringLiteral("BALANCA01");
        e.idProcesso = 0; // stored as null
        e.utilizaProcessoProducao = true;
        ResultadoEtiqueta r = roda(e);
        QVERIFY2(r.erro.isEmpty(), qPrintable(r.erro + messages.join(u'|')));
        QVERIFY(r.etiquetaImpressa);
        QVERIFY(printer.waitForJobs(1));
        QSqlQuery q(fixture.db->connection());
        QVERIFY(q.exec(QStringLiteral("select numero_caixa, peso, quantidade, data_producao, data_validade, data_impressa, producao,"
                                      " nome_terminal, id_processo is null, utiliza_processo_producao, id_linha_producao"
                                      " from tavro_pcp.lote_entrada where id_lote_entrada = %1").arg(r.idLoteEntradaGerado.toDouble())));
        QVERIFY(q.next());
        QCOMPARE(q.value(0).toString(), QStringLiteral("CX-77"));
        QCOMPARE(q.value(1).toDouble(), 12.345);
        QCOMPARE(q.value(2).toInt(), 6);
        QCOMPARE(q.value(3).toDateTime(), QDateTime(QDate(2026, 12, 14), QTime(0, 0)));
        QCOMPARE(q.value(4).toDateTime(), QDateTime(QDate(2027, 2, 12), QTime(0, 0)));
        QCOMPARE(q.value(5).toDateTime(), QDateTime(QDate(2026, 12, 15), QTime(0, 0)));
        QCOMPARE(q.value(6).toInt(), 1);
        QCOMPARE(q.value(7).toString(), QStringLiteral("BALANCA01"));
        QVERIFY(q.value(8).toBool());
        QCOMPARE(q.value(9).toInt(), 1);
        QCOMPARE(q.value(10).toInt(), 1);

        e.portaImpressora = closedPort();
        e.numeroCaixa = QStringLiteral("CX-78");
        r = roda(e);
        QVERIFY(!r.etiquetaImpressa);
        QCOMPARE(messages, QStringList{QStringLiteral("Problemas ao abrir conexão com a porta %1 da impressora !").arg(e.portaImpressora)});
        QCOMPARE(scalar(QStringLiteral("select count(*) from tavro_pcp.lote_entrada where numero_caixa = 'CX-78'")).toInt(), 0);
        QCOMPARE(scalar(QStringLiteral("select motivo from tavro_pcp.lote_entrada_nao_impresso where numero_caixa = 'CX-78'")).toString(),
                 QStringLiteral("04-Falha na impressão"));
    }

    // A box that cannot be written is reported, the run ends with nothing printed.
    void boxThatCannotBeWritten()
    {
        testsupport::RawPrinter printer;
        TEtiqueta e = etiqueta(printer.url());
        e.geraLoteEntrada = true;
        e.qtdEtiquetas = 2;
        e.sequencialProduto = 999; // no such product
        const ResultadoEtiqueta r = roda(e);
        QCOMPARE(r.etiquetas, 1);
        QCOMPARE(messages.size(), 1);
        QVERIFY2(messages.constFirst().startsWith(QLatin1String("Problemas ao gerar Etiqueta Testeira!")), qPrintable(messages.constFirst()));
        QTest::qWait(200);
        QVERIFY(printer.jobs().isEmpty());
    }

    // A second copy marks the box and records why; a copy that fails to print takes the
    // mark back (the record of the reason stays).
    void secondCopies()
    {
        admin(QStringLiteral("insert into tavro_pcp.lote_entrada (id_lote_entrada, numero_caixa, sequencial_produto, peso)"
                             " values (5001, 'CX-2V', 1, 10)"));
        testsupport::RawPrinter printer;
        TEtiqueta e = etiqueta(printer.url());
        e.seta2ViaImpressa = true;
        e.numeroCaixa = QStringLiteral("CX-2V");
        e.idLoteEntrada = 5001;
        e.idMotivoSegundaVia = 2;
        e.nomeTerminal = QStringLiteral("BALANCA02");
        QVERIFY(roda(e).etiquetaImpressa);
        QCOMPARE(scalar(QStringLiteral("select segunda_via from tavro_pcp.lote_entrada where id_lote_entrada = 5001")).toInt(), 1);
        e.portaImpressora = closedPort();
        QVERIFY(!roda(e).etiquetaImpressa);
        QCOMPARE(scalar(QStringLiteral("select segunda_via from tavro_pcp.lote_entrada where id_lote_entrada = 5001")).toInt(), 0);
        QCOMPARE(scalar(QStringLiteral("select count(*) || ' ' || min(estacao) || ' ' || min(id_motivo_segunda_via)"
                                       " from tavro_pcp.segunda_via where id_lote_entrada = 5001")).toString(),
                 QStringLiteral("2 BALANCA02 2"));
    }

    // Pieces per slaughter lot: a lot that has a row for the box gets the pieces added;
    // a sequence value is drawn for every lot all the same; the list is used once.
    void slaughterLots()
    {
        admin(QStringLiteral("insert into tavro_pec.lote_abate (id_lote_abate, codigo_empresa, data_abate) values"
                             " (61, 1, current_date), (62, 1, current_date)"));
        testsupport::RawPrinter printer;
        TEtiqueta e = etiqueta(printer.url());
        e.geraLoteEntrada = true;
        e.atualizaLoteAbate = 1;
        e.qtdEtiquetas = 2;
        e.listaLoteAbate = std::make_shared<QList<TLoteAbate>>(QList<TLoteAbate>{{61, 3}, {62, 4}, {61, 2}});
        const QString drawn = QStringLiteral("select case when is_called then last_value else 0 end from tavro_pcp.sq_lote_entrada_lote_abate");
        const double before = scalar(drawn).toDouble();
        const ResultadoEtiqueta r = roda(e);
        QVERIFY2(r.erro.isEmpty(), qPrintable(r.erro + messages.join(u'|')));
        QCOMPARE(scalar(QStringLiteral("select string_agg(id_lote_abate || ':' || quantidade_peca, ' ' order by id_lote_abate)"
                                       " from tavro_pcp.lote_entrada_lote_abate")).toString(),
                 QStringLiteral("61:5 62:4"));
        QCOMPARE(scalar(drawn).toDouble(), before + 3);
        QCOMPARE(scalar(QStringLiteral("select count(distinct id_lote_entrada) from tavro_pcp.lote_entrada_lote_abate")).toInt(), 1);

        // a lot that cannot be recorded: reported, the box undone with "06-", the run ended
        e.qtdEtiquetas = 1;
        e.numeroCaixa = QStringLiteral("CX-LA");
        e.listaLoteAbate = std::make_shared<QList<TLoteAbate>>(QList<TLoteAbate>{{99, 1}});
        const ResultadoEtiqueta falha = roda(e);
        QVERIFY(!falha.erro.isEmpty());
        QCOMPARE(messages.size(), 1);
        QVERIFY(scalar(QStringLiteral("select motivo from tavro_pcp.lote_entrada_nao_impresso where numero_caixa = 'CX-LA'"))
                    .toString()
                    .startsWith(QLatin1String("06-Problemas ao gerar Etiqueta Testeira!")));
    }

    // A field-based layout of two lines over a record source of two rows: the server
    // formats every field (comma decimals), a fixed line fills its fields to their width,
    // each row gives its own two lines; the print file goes to the port as one text.
    void fieldBasedLayouts_data()
    {
        QTest::addColumn<QString>("setup");
        QTest::addColumn<QString>("printed");  // what the printer got; empty: nothing
        QTest::addColumn<QString>("message");  // the first message shown, if any
        QTest::addColumn<QString>("motivo");   // the reason the box was undone, if it was
        QTest::newRow("two lines, two rows") << QString()
                                             << "AB        |1.234,50Nome: LINHA ACD        |7,25Nome: LINHA B\r\n" << QString()
                                             << QString();
        QTest::newRow("Unicode field: sent straight, no file")
            << "update tavro_ven.layout_exp_campo set tipo = 'U', conteudo = 'HEX' where id_layout_exp_campo = 9213"
            << QStringLiteral("AB        |ДаNome: LINHA ACD        |žžNome: LINHA B\r\n")
            << QString() << QString();
        QTest::newRow("lower-case v: literal text")
            << "update tavro_ven.layout_exp_campo set tipo = 'v' where id_layout_exp_campo = 9211"
            << "CODIGO    |1.234,50Nome: LINHA ACODIGO    |7,25Nome: LINHA B\r\n" << QString() << QString();
        QTest::newRow("no row") << "update tavro_ven.layout_exp set sql = sql || ' where false' where id_layout_exp = 920" << QString()
                                << "Etiqueta não impressa, faça a pesagem novamente.Layout (920) ! Parametros: Total parametros: 0"
                                << "02-Etiqueta não impressa";
        QTest::newRow("inactive") << "update tavro_ven.layout_exp set ativo = 0 where id_layout_exp = 920" << QString()
                                  << "O Layout Informado(920) encontra-se inativo! Por favor, verifique!" << "03-Erro ao Imprimir Etiqueta";
        QTest::newRow("printer that does not answer") << "port" << QString()
                                                      << "Problemas ao abrir a porta %1 da impressora !" << "04-Falha na impressão";
    }
    void fieldBasedLayouts()
    {
        QFETCH(QString, setup);
        QFETCH(QString, printed);
        QFETCH(QString, message);
        QFETCH(QString, motivo);
        admin(QStringLiteral(
            "insert into tavro_ven.layout_exp (id_layout_exp, descricao, ativo, novo_layout, sql) values (920, 'CAMPOS', 1, 0,"
            " $q$select v.codigo CODIGO, v.peso PESO, v.nome NOME, v.hex HEX from (values ('AB', 1234.5::numeric, 'LINHA A', '14043004'),"
            " ('CD', 7.25, 'LINHA B', '7E017E01')) v(codigo, peso, nome, hex)$q$);"
            "insert into tavro_ven.layout_exp_registro (id_layout_exp_registro, id_layout_exp, ordem, fixo) values (921, 920, 1, 1), (922, 920, 2, 0);"
            "insert into tavro_ven.layout_exp_campo (id_layout_exp_campo, id_layout_exp_registro, ordem, tipo, formato, tamanho, conteudo,"
            " elimina_espaco_vazio) values"
            " (9211, 921, 1, 'V', null, 10, 'CODIGO', 0), (9212, 921, 2, 'L', null, 1, '|', 0), (9213, 921, 3, 'V', '999G990D00', 10, 'PESO', 0),"
            " (9221, 922, 1, 'L', null, 0, 'Nome: ', 0), (9222, 922, 2, 'V', null, 30, 'NOME', 1)"));
        QString port;
        testsupport::RawPrinter printer;
        if (setup == QLatin1String("port"))
            port = closedPort();
        else if (!setup.isEmpty())
            admin(setup);
        TEtiqueta e = etiqueta(port.isEmpty() ? printer.url() : port, kCampos);
        e.geraLoteEntrada = true;
        e.numeroCaixa = QStringLiteral("CX-F1");
        const ResultadoEtiqueta r = roda(e);
        QVERIFY2(r.erro.isEmpty() || !motivo.isEmpty(), qPrintable(r.erro));
        if (!printed.isEmpty()) {
            QVERIFY2(messages.isEmpty(), qPrintable(messages.join(u'|')));
            QVERIFY(r.etiquetaImpressa);
            QVERIFY(printer.waitForJobs(1));
            QCOMPARE(QString::fromUtf8(printer.jobs().constFirst()), printed);
        } else {
            QVERIFY(!r.etiquetaImpressa);
            QVERIFY(!messages.isEmpty());
            QCOMPARE(messages.constFirst(), message.contains(u'%') ? message.arg(port) : message);
            QVERIFY2(scalar(QStringLiteral("select motivo from tavro_pcp.lote_entrada_nao_impresso where numero_caixa = 'CX-F1'"))
                         .toString()
                         .startsWith(motivo),
                     qPrintable(motivo));
        }
        // no print file is left behind
        QCOMPARE(QDir(tmp.filePath(QStringLiteral("TAVRO"))).entryList(QDir::Files), QStringList());
    }

    // A print file of the box's number left over from earlier: the new one takes the time
    // of day in its name; when that name is taken too the label fails with code 03. Print
    // files live in a folder of this user's alone and are created new, never through a
    // link planted under their name.
    void printFileNames()
    {
        admin(QStringLiteral("insert into tavro_ven.layout_exp (id_layout_exp, descricao, ativo, novo_layout, sql) values"
                             " (920, 'CAMPOS', 1, 0, 'select 1 UM');"
                             "insert into tavro_ven.layout_exp_registro (id_layout_exp_registro, id_layout_exp, ordem, fixo) values (921, 920, 1, 0);"
                             "insert into tavro_ven.layout_exp_campo (id_layout_exp_campo, id_layout_exp_registro, ordem, tipo, conteudo)"
                             " values (9211, 921, 1, 'L', 'LINHA')"));
        const QString pasta = labels::pastaArquivosImpressao();
        QCOMPARE(QFileInfo(pasta).permissions() & (QFile::ReadGroup | QFile::ReadOther | QFile::WriteOther | QFile::ExeOther),
                 QFile::Permissions());
        auto touch = [&](const QString& name) {
            QFile f(pasta + u'/' + name);
            return f.open(QIODevice::WriteOnly);
        };
        QVERIFY(touch(QStringLiteral("etiqueta_CX-F2")));
        testsupport::RawPrinter printer;
        TEtiqueta e = etiqueta(printer.url(), kCampos);
        e.geraLoteEntrada = true;
        e.numeroCaixa = QStringLiteral("CX-F2");
        QVERIFY(roda(e).etiquetaImpressa);
        QVERIFY(printer.waitForJobs(1));
        QCOMPARE(printer.jobs().constFirst(), QByteArray("LINHA\r\n"));

        const QDateTime now = QDateTime::currentDateTime();
        for (int s = 0; s < 5; ++s)
            QVERIFY(touch(QStringLiteral("etiqueta_CX-F2") + now.addSecs(s).toString(QStringLiteral("ddMMyy_HH_mm_ss"))));
        e.numeroCaixa = QStringLiteral("CX-F2");
        QVERIFY(!roda(e).etiquetaImpressa);
        QVERIFY(!messages.isEmpty());
        QVERIFY2(messages.constFirst().startsWith(QStringLiteral("Erro ao Imprimir Etiqueta. Verifique Lay-Out de Impressão !")),
                 qPrintable(messages.constFirst()));
        QVERIFY(scalar(QStringLiteral("select motivo from tavro_pcp.lote_entrada_nao_impresso where numero_caixa = 'CX-F2'"))
                    .toString()
                    .startsWith(QLatin1String("03-")));

        // a link planted under the file's name is not followed
        const QString alvo = tmp.filePath(QStringLiteral("alvo-plantado"));
        QVERIFY(QFile::link(alvo, pasta + QStringLiteral("etiqueta_CX-L1")));
        messages.clear();
        e.numeroCaixa = QStringLiteral("CX-L1");
        QVERIFY(!roda(e).etiquetaImpressa);
        QVERIFY(!QFile::exists(alvo));
        // nor is a folder others can write to used
        QVERIFY(QFile::setPermissions(pasta, QFile::permissions(pasta) | QFile::WriteOther | QFile::ExeOther));
        QVERIFY_THROWS_EXCEPTION(platform::Exception, labels::pastaArquivosImpressao());
        QVERIFY(QFile::setPermissions(pasta, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner));
    }

    // Two users of one workstation print field-based labels: each writes its print files
    // in a folder of its own, whoever came first. The other user is "nobody" (so root runs
    // this), the temporary folder a shared one of the test's own.
    void printFilesOfTwoUsers()
    {
        if (::getuid() != 0)
            QSKIP("acting as another user needs root");
        QTemporaryDir temporaria(QStringLiteral("/tmp/tavro-usuarios-XXXXXX"));
        QVERIFY(::chmod(QFile::encodeName(temporaria.path()).constData(), 01777) == 0);
        const auto escreve = [&temporaria](const QStringList& comoOutro) {
            QProcess p;
            QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
            env.insert(QStringLiteral("TMPDIR"), temporaria.path());
            p.setProcessEnvironment(env);
            if (comoOutro.isEmpty())
                p.start(QStringLiteral(PASTA_IMPRESSAO_USUARIO), {});
            else
                p.start(QStringLiteral("setpriv"), comoOutro + QStringList{QStringLiteral(PASTA_IMPRESSAO_USUARIO)});
            if (!p.waitForFinished(30000) || p.exitStatus() != QProcess::NormalExit || p.exitCode() != 0)
                return QStringLiteral("FAILED: ") + QString::fromLocal8Bit(p.readAllStandardError());
            return QString::fromLocal8Bit(p.readAllStandardOutput()).trimmed();
        };
        const QStringList nobody{QStringLiteral("--reuid=65534"), QStringLiteral("--regid=65534"), QStringLiteral("--clear-groups")};
        const QString outra = escreve(nobody); // the other user prints first
        const QString minha = escreve({});
        QVERIFY2(outra.startsWith(temporaria.path()), qPrintable(outra));
        QVERIFY2(minha.startsWith(temporaria.path()), qPrintable(minha));
        QVERIFY(minha != outra);
        for (const auto& [pasta, dono] : {std::pair{outra, 65534u}, std::pair{minha, 0u}}) {
            const QFileInfo info(pasta);
            QCOMPARE(info.ownerId(), dono);
            QCOMPARE(info.permissions() & (QFile::ReadGroup | QFile::WriteGroup | QFile::ExeGroup | QFile::ReadOther |
                                           QFile::WriteOther | QFile::ExeOther),
                     QFile::Permissions());
            QVERIFY(QFile::exists(pasta + QStringLiteral("etiqueta_CX-USUARIO")));
        }
    }

    // The side records of a box: internal labels linked to it (their list read again), an
    // automatic-production record, the earlier box of a reprocessed one cancelled and out
    // of stock; a label that fails restores the earlier box and removes only today's
    // latest stock entry of it.
    void sideRecords()
    {
        admin(QStringLiteral(
            "update tavro_ven.produto set codigo_material = 1001 where sequencial_produto = 1;"
            "insert into tavro_pcp.lote_entrada (id_lote_entrada, numero_caixa, sequencial_produto, peso, tipo_movimento, especie_movimento)"
            " values (6001, 'CX-ANT', 1, 9.5, 1, 'PRD');"
            "insert into tavro_pcp.conta_corrente_lote (id_lote_entrada, sequencial_produto, numero_caixa, entrada_saida, em_estoque,"
            " data_criacao) values (6001, 1, 'CX-ANT', 'E', 1, localtimestamp(0) - interval '1 day');"
            "insert into tavro_pcp.etiqueta_interna (id_etiqueta_interna, sequencial_produto, quantidade) values (7001, 1, 3), (7002, 1, 3)"));
        Query internas(QStringLiteral("Data_Base"), nullptr);
        internas.setSql(QStringLiteral("select id_etiqueta_interna ID from tavro_pcp.etiqueta_interna where id_lote_entrada is null order by 1"));
        internas.open();
        QCOMPARE(internas.recordCount(), 2);
        testsupport::RawPrinter printer;
        TEtiqueta e = etiqueta(printer.url());
        e.geraLoteEntrada = true;
        e.Q_EtiquetaInterna = &internas;
        e.geraProducaoAutomatica = true;
        e.PreEtiquetasLeitura = QStringLiteral("PRE123");
        e.PreEtiquetaQtdePecas = 3;
        e.PreEtiquetaID = 44;
        e.pesoLiquido = 12.345;
        e.reprocessamento = 1;
        e.idLoteAnteriorRep = 6001;
        const ResultadoEtiqueta r = roda(e);
        QVERIFY2(r.erro.isEmpty(), qPrintable(r.erro + messages.join(u'|')));
        const double box = r.idLoteEntradaGerado.toDouble();
        QCOMPARE(scalar(QStringLiteral("select count(*) from tavro_pcp.etiqueta_interna where id_lote_entrada = %1").arg(box)).toInt(), 2);
        QCOMPARE(internas.recordCount(), 0); // read again
        QCOMPARE(scalar(QStringLiteral("select string_plc || ' ' || id_pre_etiqueta || ' ' || mensagem_erro from tavro_pcp.producao_automatica"
                                       " where id_lote_entrada = %1").arg(box)).toString(),
                 QStringLiteral("PRE123%03%12345g 44 Gerado Lote Entrada (Saída de Produção)"));
        QCOMPARE(scalar(QStringLiteral("select reprocessamento::text || cancelado::text from tavro_pcp.lote_entrada where id_lote_entrada = 6001")).toString(),
                 QStringLiteral("11"));
        QCOMPARE(scalar(QStringLiteral("select string_agg(entrada_saida, '' order by id_conta_corrente_lote) from tavro_pcp.conta_corrente_lote"
                                       " where id_lote_entrada = 6001")).toString(),
                 QStringLiteral("ES"));

        e.portaImpressora = closedPort();
        e.Q_EtiquetaInterna = nullptr;
        e.geraProducaoAutomatica = false;
        roda(e);
        QCOMPARE(scalar(QStringLiteral("select reprocessamento::text || cancelado::text from tavro_pcp.lote_entrada where id_lote_entrada = 6001")).toString(),
                 QStringLiteral("00"));
        // the second reprocessing's exit was removed, the first one's (and the entry) stay
        QCOMPARE(scalar(QStringLiteral("select string_agg(entrada_saida, '' order by id_conta_corrente_lote) from tavro_pcp.conta_corrente_lote"
                                       " where id_lote_entrada = 6001")).toString(),
                 QStringLiteral("ES"));
    }

    // A field-based label printed for a carcass flags its slaughter registry rows (the
    // tag's first four characters, the day, the company) as printed; a second copy flags
    // the rows printed already as second copies.
    void slaughterRegistry()
    {
        admin(QStringLiteral(
            "insert into tavro_pec.registro_abate (id_registro_abate, codigo_empresa, data_abate, cracha) values"
            " (1, 1, current_date, '1234A'), (2, 1, current_date, '1234B'), (3, 1, current_date, '9999A'), (4, 1, current_date - 1, '1234C');"
            "insert into tavro_ven.layout_exp (id_layout_exp, descricao, ativo, novo_layout, sql) values (920, 'CAMPOS', 1, 0, 'select 1 UM');"
            "insert into tavro_ven.layout_exp_registro (id_layout_exp_registro, id_layout_exp, ordem, fixo) values (921, 920, 1, 0);"
            "insert into tavro_ven.layout_exp_campo (id_layout_exp_campo, id_layout_exp_registro, ordem, tipo, conteudo)"
            " values (9211, 921, 1, 'L', 'CARCACA')"));
        testsupport::RawPrinter printer;
        TEtiqueta e = etiqueta(printer.url(), kCampos);
        e.setaImpressaoClassificacaoFinalRastreabilidade = true;
        e.cracha = QStringLiteral("1234Z");
        e.dataAbate = QDateTime(QDate::currentDate(), QTime(0, 0));
        QVERIFY(roda(e).etiquetaImpressa);
        auto flags = [this] {
            return scalar(QStringLiteral("select string_agg(id_registro_abate || ':' || imprimiu || segunda_via, ' ' order by id_registro_abate)"
                                         " from tavro_pec.registro_abate")).toString();
        };
        QCOMPARE(flags(), QStringLiteral("1:10 2:10 3:00 4:00"));
        e.seta2ViaImpressa = true;
        QVERIFY(roda(e).etiquetaImpressa);
        QCOMPARE(flags(), QStringLiteral("1:11 2:11 3:00 4:00"));
    }

    // A field-based label printed through the print queue: with no current or default
    // printer the label is refused with its message and undone; with a default queue its
    // print file goes there as a job.
    void spooledPrintFile()
    {
        if (testsupport::usePrivatePrintServer().isEmpty())
            QSKIP("the private print server does not run (scripts/cups-start.sh)");
        admin(QStringLiteral(
            "insert into tavro_ven.layout_exp (id_layout_exp, descricao, ativo, novo_layout, sql) values (920, 'CAMPOS', 1, 0, 'select 1 UM');"
            "insert into tavro_ven.layout_exp_registro (id_layout_exp_registro, id_layout_exp, ordem, fixo) values (921, 920, 1, 0);"
            "insert into tavro_ven.layout_exp_campo (id_layout_exp_campo, id_layout_exp_registro, ordem, tipo, conteudo)"
            " values (9211, 921, 1, 'L', 'FILA')"));
        testsupport::RawPrinter printer;
        TEtiqueta e = etiqueta(QStringLiteral("LPT1"), kCampos);
        e.usaSpoolImpressora = true;
        e.geraLoteEntrada = true;
        e.numeroCaixa = QStringLiteral("CX-S1");
        if (platform::defaultPrintQueue().isEmpty()) {
            QVERIFY(!roda(e).etiquetaImpressa);
            QCOMPARE(messages.value(0), QStringLiteral("Impressora Padrão não localizada !\rCaso não exista impressora Padrão Instale uma ou use "
                                                       "impressão diretamente para porta da Impressora selecionando por exemplo a porta \"LPT1\"!"));
            QCOMPARE(scalar(QStringLiteral("select motivo from tavro_pcp.lote_entrada_nao_impresso where numero_caixa = 'CX-S1'")).toString(),
                     QStringLiteral("04-Falha na impressão"));
        }
        QString error;
        QVERIFY2(testsupport::addRawQueue(QStringLiteral("Fila_Etiquetas"), QStringLiteral("socket://127.0.0.1:%1").arg(printer.port()), &error),
                 qPrintable(error));
        QVERIFY(testsupport::setDefaultQueue(QStringLiteral("Fila_Etiquetas")));
        messages.clear();
        e.numeroCaixa = QStringLiteral("CX-S2");
        QVERIFY2(roda(e).etiquetaImpressa, qPrintable(messages.join(u'|')));
        QVERIFY(printer.waitForJobs(1));
        QCOMPARE(printer.jobs().constFirst(), QByteArray("FILA\r\n"));

        // a spooled label is done once the queue has it, whatever is ahead of it there
        QVERIFY2(testsupport::addRawQueue(QStringLiteral("Fila_Parada"), QStringLiteral("socket://127.0.0.1:%1").arg(closedPort().section(u':', -1)), &error),
                 qPrintable(error));
        QVERIFY(testsupport::setDefaultQueue(QStringLiteral("Fila_Parada")));
        e.numeroCaixa = QStringLiteral("CX-S3");
        QVERIFY2(roda(e).etiquetaImpressa, qPrintable(messages.join(u'|')));
        QVERIFY(testsupport::setDefaultQueue(QStringLiteral("Fila_Etiquetas")));
    }

    // The secondary layout prints only after the primary one did; a layout id whose whole
    // part is 0 means none; a secondary label that fails undoes the box.
    void secondaryLayout_data()
    {
        QTest::addColumn<double>("secundaria");
        QTest::addColumn<QString>("porta"); // of the secondary's own SQL: "" the same printer
        QTest::addColumn<int>("jobs");
        QTest::addColumn<bool>("printed");
        QTest::newRow("none (0.4)") << 0.4 << QString() << 1 << true;
        QTest::newRow("printed after the primary") << 911.0 << QString() << 2 << true;
        QTest::newRow("secondary missing: told, the run ends") << 912.0 << QString() << 1 << true;
    }
    void secondaryLayout()
    {
        QFETCH(double, secundaria);
        QFETCH(int, jobs);
        QFETCH(bool, printed);
        admin(QStringLiteral("insert into tavro_ven.layout_exp (id_layout_exp, descricao, ativo, novo_layout, sql, layout_etiqueta)"
                             " values (911, 'SEGUNDA', 1, 1, 'select :NUMERO_CAIXA CAIXA', '^XA^FDSEGUNDA <<CAIXA>>^FS^XZ')"));
        testsupport::RawPrinter printer;
        TEtiqueta e = etiqueta(printer.url());
        e.idLayoutImpressaoSecundaria = secundaria;
        e.geraLoteEntrada = true;
        e.numeroCaixa = QStringLiteral("CX-SEC");
        const ResultadoEtiqueta r = roda(e);
        QCOMPARE(r.etiquetaImpressa, printed);
        QVERIFY(printer.waitForJobs(jobs));
        QTest::qWait(100);
        QCOMPARE(printer.jobs().size(), jobs);
        if (jobs == 2)
            QCOMPARE(printer.jobs().at(1), QByteArray("^XA^FDSEGUNDA CX-SEC^FS^XZ\r\n"));
        QCOMPARE(scalar(QStringLiteral("select count(*) from tavro_pcp.lote_entrada where numero_caixa = 'CX-SEC'")).toInt(), printed ? 1 : 0);
        // the primary label is on the box: the box stays
        QCOMPARE(messages.isEmpty(), secundaria != 912.0);
        if (secundaria == 912.0) {
            QCOMPARE(messages, QStringList{QStringLiteral("Verifique a existência do Layout Informado(912)!")});
            QVERIFY(!r.erro.isEmpty());
        }
    }

    // A field-based record source gets the label's values with their types (the box
    // number as text, the expiry date as a date, the company of the line); with no row
    // the message lists every parameter with its value.
    void fieldBasedParameters()
    {
        admin(QStringLiteral(
            "insert into tavro_ven.layout_exp (id_layout_exp, descricao, ativo, novo_layout, sql) values (920, 'CAMPOS', 1, 0,"
            " $q$select :NUMERO_CAIXA CAIXA, CAST(:DATA_VALIDADE AS DATE) VALIDADE, CAST(:CODIGO_EMPRESA AS NUMERIC) EMPRESA where :NUMERO_CAIXA <> 'NADA'$q$);"
            "insert into tavro_ven.layout_exp_registro (id_layout_exp_registro, id_layout_exp, ordem, fixo) values (921, 920, 1, 0);"
            "insert into tavro_ven.layout_exp_campo (id_layout_exp_campo, id_layout_exp_registro, ordem, tipo, formato, conteudo) values"
            " (9211, 921, 1, 'V', null, 'CAIXA'), (9212, 921, 2, 'L', null, ' '), (9213, 921, 3, 'V', 'DD/MM/YYYY', 'VALIDADE'),"
            " (9214, 921, 4, 'L', null, ' '), (9215, 921, 5, 'V', 'FM0', 'EMPRESA')"));
        testsupport::RawPrinter printer;
        TEtiqueta e = etiqueta(printer.url(), kCampos);
        e.numeroCaixa = QStringLiteral("CX-P1");
        e.dataValidade = QDateTime(QDate(2027, 3, 1), QTime(13, 45));
        e.idLinhaProducao = 3; // a line of company 2
        QVERIFY(roda(e).etiquetaImpressa);
        QVERIFY(printer.waitForJobs(1));
        QCOMPARE(printer.jobs().constFirst(), QByteArray("CX-P1 01/03/2027 2\r\n"));

        e.numeroCaixa = QStringLiteral("NADA");
        e.idLinhaProducao = 0; // no line: the label's company
        QVERIFY(!roda(e).etiquetaImpressa);
        QCOMPARE(messages, QStringList{QStringLiteral("Etiqueta não impressa, faça a pesagem novamente.Layout (920) ! Parametros: "
                                                      "NUMERO_CAIXA = NADA\rDATA_VALIDADE = 01/03/2027\rCODIGO_EMPRESA = 1\r"
                                                      "Total parametros: 3")
                                           .trimmed()});
    }

    // The steps on the user-interface thread: the caller's lists are read again (the
    // production balance back on its product), the confirmation panel is shown and
    // hidden, a pallet list that cannot be read again is reported; an error of such a
    // step ends the run instead of reaching the event loop.
    void userInterfaceSteps()
    {
        testsupport::RawPrinter printer;
        Query saldo(QStringLiteral("Data_Base"), nullptr);
        saldo.setSql(QStringLiteral("select codigo_produto CODIGO_PRODUTO from tavro_ven.produto order by 1"));
        saldo.open();
        QVERIFY(saldo.locate(QStringLiteral("CODIGO_PRODUTO"), QStringLiteral("50201")));
        Query pallet(QStringLiteral("Data_Base"), nullptr);
        pallet.setSql(QStringLiteral("select * from tabela_que_nao_existe"));
        QWidget panel;
        bool shown = false;
        QObject::connect(qApp, &QApplication::focusChanged, &panel, [] {});
        QTimer watch;
        watch.setInterval(5);
        QObject::connect(&watch, &QTimer::timeout, &panel, [&] { shown = shown || panel.isVisible(); });
        watch.start();
        TEtiqueta e = etiqueta(printer.url());
        e.Q_SaldoProducao = &saldo;
        e.Q_BuscaPallet = &pallet;
        e.pnlConfirmaPesagem = &panel;
        const ResultadoEtiqueta r = roda(e);
        QVERIFY2(r.erro.isEmpty(), qPrintable(r.erro));
        QCOMPARE(saldo.fieldByName(QStringLiteral("CODIGO_PRODUTO")).asString(), QStringLiteral("50201"));
        QCOMPARE(messages, QStringList{QStringLiteral("Problemas com a impressão da Etiqueta Pallet!")});
        QVERIFY(shown);
        QVERIFY(!panel.isVisible());

        Query closed(QStringLiteral("Data_Base"), nullptr); // no columns "parametro" and "valor"
        closed.setSql(QStringLiteral("select 1 outra"));
        closed.open();
        e = etiqueta(printer.url());
        e.Q_ParametrosAdicionais = &closed;
        const ResultadoEtiqueta falha = roda(e, true);
        QVERIFY(!falha.erro.isEmpty());
    }

    // A run whose thread cannot start (no memory left for its stack) ends with its error
    // and gives its turn back: the next direct run prints at once.
    void runThatCannotStartGivesItsTurnBack()
    {
        if (const QString porque = testsupport::EspacoEnderecosApertado::impedimento(); !porque.isEmpty())
            QSKIP(qPrintable(porque));
        testsupport::RawPrinter printer;
        std::optional<ResultadoEtiqueta> falhou;
        {
            testsupport::EspacoEnderecosApertado limite;
            QVERIFY(limite.apertado());
            inicia(etiqueta(printer.url()), falhou);
        }
        QTRY_VERIFY(falhou.has_value());
        QCOMPARE(falhou->erro, QStringLiteral("Não foi possível iniciar a impressão das etiquetas."));
        QVERIFY(!falhou->etiquetaImpressa);
        const ResultadoEtiqueta seguinte = roda(etiqueta(printer.url()));
        QVERIFY2(seguinte.etiquetaImpressa && seguinte.erro.isEmpty(), qPrintable(seguinte.erro));
        QVERIFY(printer.waitForJobs(1));
    }

    // Unloading the module: the runs under way stop after their current label.
    void runsEndedOnRequest()
    {
        testsupport::RawPrinter printer;
        TEtiqueta e = etiqueta(printer.url());
        e.qtdEtiquetas = 200;
        e.numeroCaixa = QStringLiteral("ISENTO");
        std::optional<ResultadoEtiqueta> r;
        inicia(e, r);
        QVERIFY(printer.waitForJobs(1));
        QVERIFY(TGeraEtiquetaTesteira::EncerraExecucoes(30000));
        QTRY_VERIFY(r.has_value());
        QVERIFY(r->etiquetas < 200);
    }

    // Unloading the module while a run waits on its statement: the run ends at the limit
    // without a message (nobody may be there to close it; its result says what happened).
    void noMessageOnceAskedToStop()
    {
        const int before = TGeraEtiquetaTesteira::tempoLimiteComando();
        const auto restore = qScopeGuard([before] { TGeraEtiquetaTesteira::setTempoLimiteComando(before); });
        TGeraEtiquetaTesteira::setTempoLimiteComando(1000);
        admin(QStringLiteral("update tavro_ven.layout_exp set sql = 'select :NUMERO_CAIXA CAIXA, :CODIGO_PRODUTO PRODUTO"
                             " from pg_sleep(5)' where id_layout_exp = 910"));
        testsupport::RawPrinter printer;
        std::optional<ResultadoEtiqueta> r;
        inicia(etiqueta(printer.url()), r);
        // the run is in its statement
        QTRY_VERIFY_WITH_TIMEOUT(scalar(QStringLiteral("select count(*) from pg_stat_activity where application_name = 'conferencia_fisica'"
                                                       " and wait_event = 'PgSleep'"))
                                         .toInt() == 1,
                                 20000);
        QVERIFY(TGeraEtiquetaTesteira::EncerraExecucoes(30000));
        QTRY_VERIFY(r.has_value());
        QVERIFY2(r->erro.startsWith(QStringLiteral("O banco de dados não respondeu dentro do tempo limite")), qPrintable(r->erro));
        QTest::qWait(100);
        QVERIFY2(messages.isEmpty(), qPrintable(messages.join(u'|')));
    }

    // A statement that gets no answer within the run's limit ends the run with the limit's
    // message (shown once: by the print step that met it, or by the run when a step
    // swallowed the error) and lets the next direct run print.
    void statementTimeLimit_data()
    {
        QTest::addColumn<bool>("naImpressao"); // the layout's statement waits, else the validation's
        QTest::newRow("layout statement") << true;
        QTest::newRow("validation step that swallows errors") << false;
    }
    void statementTimeLimit()
    {
        QFETCH(bool, naImpressao);
        const int before = TGeraEtiquetaTesteira::tempoLimiteComando();
        const auto restore = qScopeGuard([before] { TGeraEtiquetaTesteira::setTempoLimiteComando(before); });
        TGeraEtiquetaTesteira::setTempoLimiteComando(1000);
        const QString limite = QStringLiteral("O banco de dados não respondeu dentro do tempo limite (1 s); o comando foi interrompido.");

        // The validation waits on a table that another session holds locked.
        const QString bloqueio = QStringLiteral("lock-holder");
        const auto solta = qScopeGuard([&bloqueio] { QSqlDatabase::removeDatabase(bloqueio); });
        QSqlDatabase dono = QSqlDatabase::addDatabase(QStringLiteral("QPSQL"), bloqueio);
        dono.setHostName(testsupport::TestDatabase::host());
        dono.setPort(testsupport::TestDatabase::port());
        dono.setUserName(QStringLiteral("tavro_admin"));
        dono.setDatabaseName(fixture.server->name());
        QVERIFY(dono.open());
        if (naImpressao) {
            admin(QStringLiteral("update tavro_ven.layout_exp set sql = 'select :NUMERO_CAIXA CAIXA, :CODIGO_PRODUTO PRODUTO"
                                 " from pg_sleep(5)' where id_layout_exp = 910"));
        } else {
            QSqlQuery lock(dono);
            QVERIFY(lock.exec(QStringLiteral("begin")));
            QVERIFY(lock.exec(QStringLiteral("lock table tavro_pcp.item_tabela_pcp in access exclusive mode")));
        }

        testsupport::RawPrinter printer;
        TEtiqueta e = etiqueta(printer.url());
        e.qtdEtiquetas = 3;
        e.validaTesteira = !naImpressao;
        e.validaPcPrdRastreabilidade = !naImpressao;
        QElapsedTimer t;
        t.start();
        const ResultadoEtiqueta r = roda(e);
        const qint64 ms = t.elapsed();
        QVERIFY2(ms >= 1000 && ms < 2500, qPrintable(QStringLiteral("%1 ms").arg(ms)));
        dono.close();
        QCOMPARE(r.erro, limite);
        QCOMPARE(r.etiquetas, 1);
        QCOMPARE(messages.size(), 1);
        QVERIFY2(messages.constFirst().contains(limite), qPrintable(messages.constFirst()));
        QVERIFY(TGeraEtiquetaTesteira::SecaoImpressao().tryLock());
        TGeraEtiquetaTesteira::SecaoImpressao().unlock();
        QCOMPARE(printer.jobs().size(), 0);

        admin(QStringLiteral("update tavro_ven.layout_exp set sql = 'select :NUMERO_CAIXA CAIXA, :CODIGO_PRODUTO PRODUTO'"
                             " where id_layout_exp = 910"));
        e.qtdEtiquetas = 1;
        e.validaTesteira = false;
        QVERIFY(roda(e).erro.isEmpty());
        QVERIFY(printer.waitForJobs(1));
    }

    // The demo field-based box label prints a whole ZPL label: the server formats the
    // weight with a decimal comma and the dates, the fixed line pads the product's fields.
    void demoFieldBasedLayout()
    {
        testsupport::RawPrinter printer;
        TEtiqueta e = etiqueta(printer.url(), 3);
        e.numeroCaixa = QStringLiteral("00001234007");
        e.pesoLiquido = 1234.5;
        e.qtdPC = 6;
        e.idIdioma = 1;
        e.dataProducao = QDateTime(QDate(2026, 12, 15), QTime(8, 30));
        e.dataValidade = QDateTime(QDate(2027, 2, 13), QTime(0, 0));
        QVERIFY2(roda(e).etiquetaImpressa, qPrintable(messages.join(u'|')));
        QVERIFY(printer.waitForJobs(1));
        const QString label = QString::fromUtf8(printer.jobs().constFirst());
        QVERIFY2(label.startsWith(QLatin1String("^XA^CI27")) && label.endsWith(QLatin1String("^XZ\r\n")), qPrintable(label));
        QVERIFY2(label.contains(QLatin1String("^FD50101    - PICANHA BOVINA RESFRIADA")), qPrintable(label));
        QVERIFY2(label.contains(QLatin1String("Peso liquido: 1.234,500 kg   Pecas: 6^FS")), qPrintable(label));
        QVERIFY2(label.contains(QLatin1String("Producao: 15/12/2026   Validade: 13/02/2027^FS")), qPrintable(label));
        QVERIFY2(label.contains(QLatin1String("^BCN,110,Y,N,N^FD00001234007^FS")), qPrintable(label));
        QVERIFY(messages.isEmpty());
    }

    // However many runs are under way, they hold at most kConexoes connections at once
    // (asked of the server): the others wait for one, and every label prints.
    void connectionsBounded()
    {
        admin(QStringLiteral("update tavro_ven.layout_exp set sql = 'select :NUMERO_CAIXA CAIXA, :CODIGO_PRODUTO PRODUTO"
                             " from pg_sleep(0.3)' where id_layout_exp = 910"));
        testsupport::RawPrinter printer;
        int ended = 0, most = 0;
        QSqlQuery count(fixture.db->connection());
        QTimer sample;
        connect(&sample, &QTimer::timeout, this, [&] {
            if (count.exec(QStringLiteral("select count(*) from pg_stat_activity where application_name = 'conferencia_fisica'"
                                          " and datname = current_database() and pid <> pg_backend_pid()")) &&
                count.next())
                most = std::max(most, count.value(0).toInt());
        });
        sample.start(10);
        for (int i = 0; i < 9; ++i) {
            TEtiqueta e = etiqueta(printer.url());
            e.usaSpoolImpressora = true; // no print lock: the runs go on side by side
            e.numeroCaixa = QStringLiteral("CX-P%1").arg(i);
            TGeraEtiquetaTesteira::CriarEtq(e, false, [&ended](const ResultadoEtiqueta& r) {
                QVERIFY2(r.erro.isEmpty(), qPrintable(r.erro));
                ++ended;
            }, this);
        }
        QTRY_COMPARE_WITH_TIMEOUT(ended, 9, 30000);
        sample.stop();
        QVERIFY(printer.waitForJobs(9));
        // A backend whose client has just closed stays listed for a moment while the next
        // run's connects: one more than the bound may be seen, never the nine unbounded.
        QVERIFY2(most >= 2 && most <= TGeraEtiquetaTesteira::kConexoes + 1, qPrintable(QString::number(most)));
    }

    // An accented name arrives in the bytes the label declares, on every path a label
    // takes: a template (UTF-8, ^CI28, its Unicode placeholder too), a field-based print
    // file (Latin-1, ^CI27) straight to the port or through a print queue, a field-based
    // layout with a Unicode field (UTF-8, ^CI28). The printer's reading of the bytes (the
    // preview's) gives the name back.
    void accentedNames_data()
    {
        QTest::addColumn<double>("layout");
        QTest::addColumn<QString>("produto");
        QTest::addColumn<bool>("fila");
        QTest::addColumn<QByteArray>("bytes"); // the accented letter as it must travel
        QTest::addColumn<int>("campos");       // text fields that carry the name
        QTest::newRow("template") << 1.0 << "1001" << false << QByteArray("CONTRAFIL\xC3\x89") << 2;
        QTest::newRow("field-based print file") << 3.0 << "50102" << false << QByteArray("CONTRAFIL\xC9") << 1;
        QTest::newRow("field-based print file, queued") << 3.0 << "50102" << true << QByteArray("CONTRAFIL\xC9") << 1;
        QTest::newRow("field-based Unicode field") << kCampos << "50102" << false << QByteArray("CONTRAFIL\xC3\x89") << 1;
    }
    void accentedNames()
    {
        QFETCH(double, layout);
        QFETCH(QString, produto);
        QFETCH(bool, fila);
        QFETCH(QByteArray, bytes);
        QFETCH(int, campos);
        admin(QStringLiteral(
            "update tavro_mat.material set nome = 'CONTRAFILÉ BOVINO RESFRIADO' where codigo_material = 1001;"
            "insert into tavro_ven.layout_exp (id_layout_exp, descricao, ativo, novo_layout, sql) values (920, 'UNICODE', 1, 0,"
            " $q$select tavro.texto_para_hex_utf16(tavro.zpl_fh(descricao)) HEX from tavro_ven.produto_pcp"
            " where sequencial_produto = 2 and id_idioma = 1$q$);"
            "insert into tavro_ven.layout_exp_registro (id_layout_exp_registro, id_layout_exp, ordem, fixo) values (921, 920, 1, 0);"
            "insert into tavro_ven.layout_exp_campo (id_layout_exp_campo, id_layout_exp_registro, ordem, tipo, conteudo) values"
            " (9211, 921, 1, 'L', '^XA^CI28^FO10,10^A0N,30,30^FH^FD'), (9212, 921, 2, 'U', 'HEX'), (9213, 921, 3, 'L', '^FS^XZ')"));
        testsupport::RawPrinter printer;
        TEtiqueta e = etiqueta(printer.url(), layout);
        e.codigoProduto = produto;
        e.sequencialProduto = 2;
        e.idIdioma = 1;
        e.qtdPC = 1;
        e.numeroCaixa = QStringLiteral("00001234007");
        if (fila) {
            if (testsupport::usePrivatePrintServer().isEmpty())
                QSKIP("the private print server does not run (scripts/cups-start.sh)");
            QString error;
            QVERIFY2(testsupport::addRawQueue(QStringLiteral("Fila_Acentos"), QStringLiteral("socket://127.0.0.1:%1").arg(printer.port()), &error),
                     qPrintable(error));
            QVERIFY(testsupport::setDefaultQueue(QStringLiteral("Fila_Acentos")));
            e.usaSpoolImpressora = true;
        }
        QVERIFY2(roda(e).etiquetaImpressa, qPrintable(messages.join(u'|')));
        QVERIFY(printer.waitForJobs(1));
        const QByteArray job = printer.jobs().constFirst();
        QVERIFY2(job.contains(bytes), job.constData());
        int comNome = 0;
        for (const zpl::Element& element : zpl::render(job).elements)
            comNome += element.kind == zpl::Element::Text && element.text.contains(QStringLiteral("CONTRAFILÉ BOVINO RESFRIADO")) ? 1 : 0;
        QCOMPARE(comNome, campos);
    }

    // Shelf placement: the first box to position order 1 of the first shelf by aisle and
    // number; then the next order; once some shelf's last position is taken, the lowest
    // free position of the first shelf that has one; nothing to place or no free position
    // changes nothing; a placement that fails undoes the box with "01-" and prints nothing.
    void shelfPlacement_data()
    {
        QTest::addColumn<QString>("tipo");
        QTest::addColumn<QString>("occupied"); // positions taken beforehand, "shelf:order" comma separated
        QTest::addColumn<QString>("placed");   // where the box went, "" nowhere
        QTest::addColumn<bool>("printed");
        QTest::newRow("empty product shelves") << "P" << "" << "81:1" << true;
        QTest::newRow("next in order") << "P" << "81:1" << "81:2" << true;
        QTest::newRow("next in order on any shelf") << "P" << "82:1,82:2" << "81:3" << true;
        QTest::newRow("after a last position taken: first gap") << "P" << "82:3" << "81:1" << true;
        QTest::newRow("no free position") << "P" << "81:1,81:2,81:3,82:1,82:2,82:3" << "" << true;
        QTest::newRow("loose shelves") << "A" << "" << "83:1" << true;
        QTest::newRow("no kind: nothing placed") << "" << "" << "" << true;
        QTest::newRow("two boxes of the number") << "P" << "dup" << "" << false;
    }
    void shelfPlacement()
    {
        QFETCH(QString, tipo);
        QFETCH(QString, occupied);
        QFETCH(QString, placed);
        QFETCH(bool, printed);
        admin(QStringLiteral(
            "update tavro_pcp.item_prateleira set id_lote_entrada = null;"
            "delete from tavro_pcp.item_prateleira; delete from tavro_pcp.prateleira;"
            "insert into tavro_pcp.prateleira (id_prateleira, numero_prateleira, sequencial_produto, corredor) values"
            " (81, 2, 3, 'A'), (82, 1, 3, 'B'), (83, 5, null, 'C');"
            "insert into tavro_pcp.item_prateleira (id_item_prateleira, id_prateleira, ordem)"
            " select p * 10 + o, p, o from generate_series(81, 83) p, generate_series(1, 3) o;"
            "insert into tavro_pcp.lote_entrada (id_lote_entrada, numero_caixa, sequencial_produto, peso)"
            " select 8000 + g, 'OCUPADA' || g, 3, 1 from generate_series(1, 6) g"));
        if (occupied == QLatin1String("dup")) {
            admin(QStringLiteral("insert into tavro_pcp.lote_entrada (id_lote_entrada, numero_caixa, sequencial_produto, peso)"
                                 " values (8100, 'CX-PR', 3, 1)"));
        } else {
            int n = 0;
            for (const QString& at : occupied.split(u',', Qt::SkipEmptyParts))
                admin(QStringLiteral("update tavro_pcp.item_prateleira set id_lote_entrada = %1 where id_prateleira = %2 and ordem = %3")
                          .arg(8001 + n++)
                          .arg(at.section(u':', 0, 0), at.section(u':', 1, 1)));
        }
        testsupport::RawPrinter printer;
        TEtiqueta e = etiqueta(printer.url());
        e.geraLoteEntrada = true;
        e.atualizaPrateleira = true;
        e.tipoPrateleira = tipo;
        e.sequencialProduto = 3;
        e.numeroCaixa = QStringLiteral("CX-PR");
        const ResultadoEtiqueta r = roda(e);
        QVERIFY2(r.erro.isEmpty(), qPrintable(r.erro));
        QCOMPARE(r.etiquetaImpressa, printed);
        QCOMPARE(scalar(QStringLiteral("select coalesce(string_agg(id_prateleira || ':' || ordem, ','), '') from tavro_pcp.item_prateleira i"
                                       " where id_lote_entrada = %1").arg(r.idLoteEntradaGerado.toDouble())).toString(),
                 placed);
        if (!printed) {
            QVERIFY(scalar(QStringLiteral("select motivo from tavro_pcp.lote_entrada_nao_impresso where id_lote_entrada = %1")
                               .arg(r.idLoteEntradaGerado.toDouble()))
                        .toString()
                        .startsWith(QLatin1String("01-")));
            QTest::qWait(200);
            QVERIFY(printer.jobs().isEmpty());
        }
    }

    // Placements from several connections at once: every box on one position, every
    // position holding at most one box, the positions filled in order.
    void concurrentPlacements()
    {
        admin(QStringLiteral(
            "insert into tavro_pcp.prateleira (id_prateleira, numero_prateleira, sequencial_produto, corredor)"
            " select 900 + s, s, 4, 'Z' from generate_series(1, 10) s;"
            "insert into tavro_pcp.item_prateleira (id_prateleira, ordem) select 900 + s, o"
            " from generate_series(1, 10) s, generate_series(1, 100) o;"
            "insert into tavro_pcp.lote_entrada (id_lote_entrada, numero_caixa, sequencial_produto, peso)"
            " select 90000 + g, 'BX' || g, 4, 1 from generate_series(1, 1000) g"));
        constexpr int kConnections = 4;
        std::vector<std::thread> threads;
        std::atomic<int> failures{0};
        for (int c = 0; c < kConnections; ++c)
            threads.emplace_back([&, c] {
                const QString name = QStringLiteral("placement%1").arg(c);
                {
                    QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QPSQL"), name);
                    db.setHostName(testsupport::TestDatabase::host());
                    db.setPort(testsupport::TestDatabase::port());
                    db.setDatabaseName(fixture.server->name());
                    db.setUserName(QStringLiteral("demo"));
                    if (!db.open()) {
                        ++failures;
                    } else {
                        QSqlQuery q(db);
                        q.prepare(QStringLiteral("select tavro_pcp.alocar_prateleira('P', 4, ?)"));
                        for (int g = c + 1; g <= 1000; g += kConnections) {
                            q.bindValue(0, QStringLiteral("BX%1").arg(g));
                            if (!q.exec())
                                ++failures;
                        }
                    }
                }
                QSqlDatabase::removeDatabase(name);
            });
        for (std::thread& t : threads)
            t.join();
        QCOMPARE(failures.load(), 0);
        QCOMPARE(scalar(QStringLiteral("select count(*) || ' ' || count(distinct id_lote_entrada) || ' ' || max(ordem)"
                                       " from tavro_pcp.item_prateleira where id_lote_entrada between 90001 and 91000")).toString(),
                 QStringLiteral("1000 1000 100"));
    }
};

QTEST_MAIN(TestGeraEtiqueta)
#include "tst_gera_etiqueta.moc"
