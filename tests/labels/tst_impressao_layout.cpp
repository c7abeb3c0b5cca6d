// Printing with template layouts: placeholders, the layout checks and their messages, the
// printer's resolution, and the ports a label can go to (a raw TCP printer, a file, a
// print queue, the current printer, a port that answers nothing).
#include "DataBaseFixture.h"
#include "ImpressaoLayout.h"
#include "ParametrosEtiqueta.h"
#include "RawPrinter.h"
#include "SaidaImpressora.h"
#include "core/Exceptions.h"
#include "db/Query.h"

#include <QElapsedTimer>
#include <QSqlQuery>
#include <QTcpServer>
#include <QTemporaryDir>
#include <QtTest>

using namespace platform;

namespace {
// Checks label printing end to end: a template row is written to the database,
// labels::ImprimirLayout or EnviarParaImpressora sends it to a port, and the bytes that arrive are
// compared with an exact expectation. The database connection is opened before each test and
// closed after it, while one temporary directory lasts the whole run and holds both the settings
// file and the labels printed to files. Tests that need the 900 row call layout() first, which
// replaces whatever an earlier one left there. Tests that write a settings file delete it again,
// so the others run without one.
constexpr double kLayout = 900;
// The raw printer tests spell this template out with its placeholders filled, so a change here has
// to be repeated in their expected bytes. ^CI28 tells the printer that the text is UTF-8.
const QString kModelo = QStringLiteral("^XA^CI28^FO10,10^FD<<CODIGO>> <<NOME>>^FS^XZ");
} // namespace

// Qt Test runs the slots in declaration order and calls init() and cleanup() around each data row,
// not just once for each test function.
class TestImpressaoLayout : public QObject
{
    Q_OBJECT
    testsupport::DataBaseFixture fixture;
    QTemporaryDir dir;

    void admin(const QString& sql) { fixture.server->admin(sql); }
    // A template layout of two rows (materials 1001 and 1002 by default) with the same
    // template at the three resolutions; `set` changes it afterwards.
    void layout(const QString& set = {}, const QString& sql = {})
    {
        // The $q$ quoting lets the SQL and the template hold single quotes. Both values go in
        // through one arg() call, so a %1 inside the SQL would not be taken for a place to fill.
        // The suffixes " 300" and " 600" are what later shows which resolution's column was sent;
        // the 203 dpi one has none.
        admin(QStringLiteral("delete from tavro_ven.layout_exp where id_layout_exp = 900;"
                             "insert into tavro_ven.layout_exp (id_layout_exp, descricao, ativo, novo_layout, sql,"
                             " layout_etiqueta, layout_etiqueta_300dpi, layout_etiqueta_600dpi)"
                             " values (900, 'TESTE', 1, 1, $q$%1$q$, $q$%2$q$, $q$%2 300$q$, $q$%2 600$q$)")
                  .arg(sql.isEmpty() ? QStringLiteral("select m.codigo_material CODIGO, m.nome NOME from tavro_mat.material m"
                                                      " where m.codigo_material between :PRIMEIRO and :ULTIMO order by 1")
                                     : sql,
                       kModelo));
        // Runs after the insert, so it can override any column, even the key: "id_layout_exp =
        // 901" moves the row away and a search for 900 finds nothing.
        if (!set.isEmpty())
            admin(QStringLiteral("update tavro_ven.layout_exp set %1 where id_layout_exp = 900").arg(set));
    }
    // The first name is in mixed case while the SQL says :PRIMEIRO, so each test using this list
    // also relies on names being matched without regard to case.
    static void parametros(TParametrosEtiquetaList& list, double primeiro = 1001, double ultimo = 1002)
    {
        list.add(QStringLiteral("Primeiro"), primeiro, FieldType::Float);
        list.add(QStringLiteral("ULTIMO"), ultimo, FieldType::Float);
    }
    // Reads the expected name from the database, so the tests do not depend on the wording of the
    // sample data. Gives an empty string when the material does not exist.
    QString nome(int material)
    {
        QSqlQuery q(fixture.db->connection());
        q.exec(QStringLiteral("select nome from tavro_mat.material where codigo_material = %1").arg(material));
        return q.next() ? q.value(0).toString() : QString();
    }

private Q_SLOTS:
    void initTestCase()
    {
        // Only the path is set here; the file does not exist until a test writes it.
        qputenv("TAVRO_CONFIG", dir.filePath(QStringLiteral("conferencia.ini")).toLocal8Bit());
        // Selects the workstation whose 300 dpi setting applies when a test passes an empty
        // resolution.
        qputenv("ClientName", "BALANCA02");
        testsupport::usePrivatePrintServer();
    }
    void init()
    {
        fixture.open();
        QSqlQuery q(fixture.db->connection());
        // Has to follow fixture.open(), since it runs on the connection just opened. A failure
        // here makes Qt Test skip the test body.
        QVERIFY(q.exec(QStringLiteral("select tavro.pkg_tavro_set_empresa(1)")));
    }
    void cleanup() { fixture.close(); }

    void placeholders_data()
    {
        QTest::addColumn<QString>("select"); // the row's columns
        QTest::addColumn<QString>("modelo");
        QTest::addColumn<QString>("filled");
        // PostgreSQL folds the unquoted alias to "peso", yet the template's <<PESO>> finds it. The
        // number comes out with a decimal comma.
        QTest::newRow("both cases replaced when the upper form is there")
            << "select 12.5::float8 PESO" << "P <<PESO>> p <<peso>>" << "P 12,5 p 12,5";
        QTest::newRow("only the lower form: left as it is") << "select 12.5::float8 PESO" << "p <<peso>>" << "p <<peso>>";
        // The bytes 14 04 read low byte first give U+0414 and 30 04 give U+0430, the two Cyrillic
        // letters expected.
        QTest::newRow("two letters in UTF-16 hex, low byte first")
            << "select '14043004' NOME_HEX" << "<<UNICODE NOME_HEX>>" << QStringLiteral("Да");
        QTest::newRow("accented letters, both cases") << "select 'E700E300' NOME_HEX" << "<<UNICODE NOME_HEX>>/<<unicode nome_hex>>"
                                                      << QStringLiteral("çã/çã");
        QTest::newRow("column not returned") << "select 1 A" << "<<B>>" << "<<B>>";
        // The quotes stop PostgreSQL from folding the alias, so the column really is named "Lote";
        // both spellings in the template must still find it.
        QTest::newRow("quoted alias keeps its case") << "select 'x' \"Lote\"" << "<<Lote>> <<LOTE>>" << "x x";
        QTest::newRow("null") << "select null::text NADA" << "[<<NADA>>]" << "[]";
        // values are text, never placeholders, whatever the order of the columns
        QTest::newRow("a name holding placeholders")
            << "select 'NOME <<UNIDADE>> <<CODIGO_BARRAS>>' NOME, 'KG' UNIDADE, '789' CODIGO_BARRAS"
            << "<<NOME>>|<<UNIDADE>>" << "NOME <<UNIDADE>> <<CODIGO_BARRAS>>|KG";
        // Replacing column after column over the whole text would turn <<A>> into <<B>> and then
        // into x. The expected <<B>> shows that inserted text is not scanned again.
        QTest::newRow("a value naming a later column") << "select '<<B>>' A, 'x' B" << "<<A>>" << "<<B>>";
        // The innermost pair is the placeholder; the outer brackets remain as plain text.
        QTest::newRow("brackets around a placeholder") << "select 'x' A" << "<<<<A>>>>" << "<<x>>";
    }
    void placeholders()
    {
        QFETCH(QString, select);
        QFETCH(QString, modelo);
        QFETCH(QString, filled);
        Query q(QStringLiteral("Data_Base"), nullptr);
        q.setSql(select);
        // The query must be open before filling, because the names and values come from its
        // current row.
        q.open();
        QCOMPARE(labels::preencheModelo(modelo, q), filled);
    }

    // The checks of the layout, in their order, with their exact messages.
    void layoutChecks_data()
    {
        QTest::addColumn<QString>("set");
        QTest::addColumn<QString>("resolucao");
        QTest::addColumn<QString>("message");
        QTest::newRow("missing") << "id_layout_exp = 901" << "1" << "Layout Etiqueta (900) não localizado. Por favor verifique.";
        // A row that exists but is not a template layout gets the same message as one that is
        // missing.
        QTest::newRow("field-based layout") << "novo_layout = 0" << "1" << "Layout Etiqueta (900) não localizado. Por favor verifique.";
        QTest::newRow("blank SQL") << "sql = '  '" << "1" << "O campo Comando SQL do Layout Etiqueta (900) está vazio. Por favor verifique.";
        QTest::newRow("blank 203") << "layout_etiqueta = ' '" << "1"
                                   << "O campo Código ZPL 203 dpi do Layout Etiqueta (900) está vazio. Por favor verifique.";
        QTest::newRow("blank 300") << "layout_etiqueta_300dpi = null" << "2"
                                   << "O campo Código ZPL 300 dpi do Layout Etiqueta (900) está vazio. Por favor verifique.";
        QTest::newRow("blank 600") << "layout_etiqueta_600dpi = ''" << "3"
                                   << "O campo Código ZPL 600 dpi do Layout Etiqueta (900) está vazio. Por favor verifique.";
        // Only the template of the requested resolution is checked. The empty message means that
        // printing must succeed.
        QTest::newRow("blank 600 is no matter at 203") << "layout_etiqueta_600dpi = ''" << "1" << QString();
        // checked before the SQL is opened (it names a table that does not exist)
        QTest::newRow("parameter not in the list")
            << "sql = 'select * from nao_existe where a = :PRIMEIRO and b = :TERCEIRO'" << "1"
            << "Parâmetro (TERCEIRO) informado no SQL do Layout de Etiqueta (900) não previsto na Rotina de Impressão";
        // Converting "12a" to an integer fails. The final 3 in the message is the number it shows
        // for FieldType::Integer.
        QTest::newRow("value not of its type")
            << "sql = 'select 1 A where 1 = :PRIMEIRO and 2 = :ULTIMO and 3 = :QUANTIDADE'" << "1"
            << "Atenção Problemas no parâmetro QUANTIDADE com valor 12a e tipo de dados 3";
    }
    void layoutChecks()
    {
        QFETCH(QString, set);
        QFETCH(QString, resolucao);
        QFETCH(QString, message);
        layout(set);
        TParametrosEtiquetaList list;
        parametros(list);
        // This bad value is in the list for each row, but only the SQL of the last row names
        // QUANTIDADE. The "blank 600" row at 203 dpi succeeds despite it, so a parameter's value
        // matters only when the SQL uses it.
        list.add(QStringLiteral("QUANTIDADE"), QStringLiteral("12a"), FieldType::Integer);
        const QString file = dir.filePath(QStringLiteral("checks.zpl"));
        // Reaching the QVERIFY2 means nothing was thrown, which is right only for an empty
        // message. An exception in a row that should succeed fails in the catch, where its text is
        // compared with the empty string.
        try {
            QVERIFY(labels::ImprimirLayout(list, file, QString(), resolucao, kLayout));
            QVERIFY2(message.isEmpty(), "no error");
        } catch (const Exception& e) {
            QCOMPARE(e.message(), message);
        }
    }

    // Every row is filled and sent, the template of the printer's resolution: the
    // workstation's (BALANCA02 prints at 300 dpi) unless one is given; an unknown code
    // sends nothing and still succeeds; the layout's use is recorded.
    void rowsGoToARawPrinter_data()
    {
        QTest::addColumn<QString>("resolucao");
        QTest::addColumn<QString>("suffix"); // of the template used; "none": nothing sent
        QTest::newRow("the workstation's") << QString() << " 300";
        QTest::newRow("1") << "1" << "";
        QTest::newRow("3") << "3" << " 600";
        QTest::newRow("other") << "4" << "none";
    }
    void rowsGoToARawPrinter()
    {
        QFETCH(QString, resolucao);
        QFETCH(QString, suffix);
        layout();
        testsupport::RawPrinter printer;
        TParametrosEtiquetaList list;
        parametros(list);
        QVERIFY(labels::ImprimirLayout(list, printer.url(), QString(), resolucao, kLayout));
        if (suffix == QLatin1String("none")) {
            // The absence of a job cannot be waited for, so a late one gets 200 ms to show up
            // before the list is checked.
            QTest::qWait(200);
            QVERIFY(printer.jobs().isEmpty());
            return;
        }
        QVERIFY(printer.waitForJobs(2));
        // Each row arrives as a job of its own, in the order of the SQL. The suffix stands after
        // ^XZ because it ends the template, and the line break is added on sending.
        QCOMPARE(printer.jobs(),
                 (QList<QByteArray>{(QStringLiteral("^XA^CI28^FO10,10^FD1001 %1^FS^XZ").arg(nome(1001)) + suffix + QStringLiteral("\r\n")).toUtf8(),
                                    (QStringLiteral("^XA^CI28^FO10,10^FD1002 %1^FS^XZ").arg(nome(1002)) + suffix + QStringLiteral("\r\n")).toUtf8()}));
        QSqlQuery used(fixture.db->connection());
        // The insert in layout() leaves this column out, so a value here comes from the printing.
        QVERIFY(used.exec(QStringLiteral("select data_utilizacao is not null from tavro_ven.layout_exp where id_layout_exp = 900")));
        QVERIFY(used.next() && used.value(0).toBool());
    }

    // A fixed SQL replaces the layout's; no row prints nothing; the first of two entries
    // differing only in case is bound.
    void fixedSqlAndParameters()
    {
        layout();
        testsupport::RawPrinter printer;
        TParametrosEtiquetaList list;
        // Both entries match :PRIMEIRO. Label 1005 below shows that the earlier one wins; 1001
        // would mean the later one did.
        list.add(QStringLiteral("primeiro"), 1005, FieldType::Float);
        list.add(QStringLiteral("PRIMEIRO"), 1001, FieldType::Float);
        const QString fixa = QStringLiteral("select codigo_material CODIGO, 'FIXA' NOME from tavro_mat.material where codigo_material = :PRIMEIRO");
        QVERIFY(labels::ImprimirLayout(list, printer.url(), fixa, QStringLiteral("1"), kLayout));
        QVERIFY(printer.waitForJobs(1));
        QCOMPARE(printer.jobs().constFirst(), QByteArray("^XA^CI28^FO10,10^FD1005 FIXA^FS^XZ\r\n"));
        // With 1005 bound the condition is 1 = 2005, so the query returns no row. The call still
        // reports success and the printer keeps its single job.
        const QString nenhuma = QStringLiteral("select 1 CODIGO where 1 = :PRIMEIRO + 1000");
        QVERIFY(labels::ImprimirLayout(list, printer.url(), nenhuma, QStringLiteral("1"), kLayout));
        QTest::qWait(200);
        QCOMPARE(printer.jobs().size(), 1);
    }

    // Blank labels are not sent; a file port gets the label as one UTF-8 line; a port
    // that resolves to nothing, refuses or never answers ends in time with the message
    // naming the port.
    void ports()
    {
        const QString file = dir.filePath(QStringLiteral("etiqueta.zpl"));
        // The path does not exist, so this passes only if blank text is dropped before the port
        // matters; an exception would fail the test.
        labels::EnviarParaImpressora(QStringLiteral("  \r\n "), QStringLiteral("/nao/existe"));
        labels::EnviarParaImpressora(QStringLiteral("^XA^FDCoração^FS^XZ"), file);
        QFile written(file);
        QVERIFY(written.open(QIODevice::ReadOnly));
        QCOMPARE(written.readAll(), QStringLiteral("^XA^FDCoração^FS^XZ\r\n").toUtf8());

        // The system completes the connection although the server never takes it up, so connecting
        // works and the data then piles up unread.
        QTcpServer silent; // takes connections, reads nothing
        QVERIFY(silent.listen(QHostAddress::LocalHost));
        QFile ini(qEnvironmentVariable("TAVRO_CONFIG"));
        QVERIFY(ini.open(QIODevice::WriteOnly));
        // The port number is known only once the server listens, so the file is written here. The
        // keys follow the QSettings array form: a size, then numbered entries.
        ini.write(QStringLiteral("[impressao]\ntempo_limite_ms=500\nportas\\size=1\nportas\\1\\nome=LPT1\n"
                                 "portas\\1\\destino=tcp://127.0.0.1:%1\n").arg(silent.serverPort()).toUtf8());
        ini.close();
        // 64 MiB is meant to exceed what the socket buffers hold. A short label would fit in them
        // and count as sent, and the 500 ms limit would never be reached.
        const QByteArray big(64 * 1024 * 1024, 'x');
        // A port that leads nowhere could not be opened; the printer behind "lpt1" took the
        // connection and then stopped taking the data.
        const QString abrir = QStringLiteral("Problemas ao abrir conexão com a porta %1 da impressora !");
        const QString parou = QStringLiteral("A impressora da porta %1 parou de receber os dados !");
        // COM3 and tsprn have no alias in this file. The test that makes a queue the current
        // printer is declared further down, so it has not run yet when tsprn is tried.
        for (const auto& [port, texto] : {std::pair{QStringLiteral("COM3"), abrir}, std::pair{QStringLiteral("tsprn"), abrir},
                                          std::pair{QStringLiteral("lpt1"), parou}}) {
            QElapsedTimer t;
            t.start();
            try {
                labels::EnviarParaImpressora(QString::fromLatin1(big), port);
                QFAIL(qPrintable(port));
            } catch (const Exception& e) {
                // The message names the port as the caller wrote it: "lpt1", not the "LPT1" of the
                // settings file.
                QCOMPARE(e.message(), texto.arg(port));
            }
            // Ten times the configured limit, so a slow machine passes while a send that hangs
            // does not.
            QVERIFY2(t.elapsed() < 5000, qPrintable(QString::number(t.elapsed())));
        }
        QFile::remove(qEnvironmentVariable("TAVRO_CONFIG"));
    }

    // The port aliases of the settings file, a share among them (backslashes doubled).
    void portAliasesFromTheSettingsFile()
    {
        QFile ini(qEnvironmentVariable("TAVRO_CONFIG"));
        QVERIFY(ini.open(QIODevice::WriteOnly));
        // Two levels of escaping apply: the eight backslashes in the C++ text are four in the file
        // and two once the settings are read. The comment after 1500 must not end up in the value.
        ini.write("[impressao]\ntempo_limite_ms=1500   ; a comment\nportas\\size=2\nportas\\1\\nome=lpt1\n"
                  "portas\\1\\destino=tcp://192.0.2.5:9100\nportas\\2\\nome=\\\\\\\\EXPEDICAO\\\\ZEBRA\n"
                  "portas\\2\\destino=/dev/null\n");
        ini.close();
        // A failing QCOMPARE returns from the function at once; the guard removes the file even
        // then, so later tests do not pick up these aliases.
        const auto remove = qScopeGuard([] { QFile::remove(qEnvironmentVariable("TAVRO_CONFIG")); });
        const PrintChannelSettings s = labels::configuracaoImpressao();
        QCOMPARE(s.timeoutMs, 1500);
        // The file says lpt1 but the lookup uses LPT1, as alias names are stored in upper case.
        QCOMPARE(s.aliases.value(QStringLiteral("LPT1")), QStringLiteral("tcp://192.0.2.5:9100"));
        QCOMPARE(s.aliases.value(QStringLiteral("\\\\EXPEDICAO\\ZEBRA")), QStringLiteral("/dev/null"));
        // The lower case share name must still find its alias. The label goes to /dev/null, so the
        // check is simply that nothing is thrown.
        labels::EnviarParaImpressora(QStringLiteral("^XA^XZ"), QStringLiteral("\\\\expedicao\\zebra"));
    }

    // "GENERIC" (any case) prints through the first queue whose name contains it, which
    // becomes the current printer that "TSPRN" prints to.
    void genericQueueAndTheCurrentPrinter()
    {
        if (testsupport::usePrivatePrintServer().isEmpty())
            QSKIP("the private print server does not run (scripts/cups-start.sh)");
        testsupport::RawPrinter printer;
        QString error;
        // The queue forwards to the test's own listening socket, which lets the bytes be compared
        // after they have passed through the print server.
        QVERIFY2(testsupport::addRawQueue(QStringLiteral("Zebra_Generic_Expedicao"),
                                          QStringLiteral("socket://127.0.0.1:%1").arg(printer.port()), &error),
                 qPrintable(error));
        labels::EnviarParaImpressora(QStringLiteral("^XA^FDum^FS^XZ"), QStringLiteral("generic"));
        QVERIFY(printer.waitForJobs(1));
        QCOMPARE(labels::impressoraAtual(), QStringLiteral("Zebra_Generic_Expedicao"));
        labels::EnviarParaImpressora(QStringLiteral("^XA^FDdois^FS^XZ"), QStringLiteral("TSPRN"));
        QVERIFY(printer.waitForJobs(2));
        // The two routes differ: the label sent to "generic" arrives exactly as given, while the
        // one sent to TSPRN has a line break added.
        QCOMPARE(printer.jobs(), (QList<QByteArray>{"^XA^FDum^FS^XZ", "^XA^FDdois^FS^XZ\r\n"}));
    }

    // The demo template layouts fill into whole ZPL labels at every resolution: every
    // placeholder replaced, UTF-8 declared, the product's barcode, its name also through
    // the Unicode field.
    void demoTemplatesAreValidZpl_data()
    {
        QTest::addColumn<double>("layout");
        QTest::addColumn<QString>("resolucao");
        for (double layout : {1.0, 2.0})
            for (const char* r : {"1", "2", "3"})
                QTest::newRow(qPrintable(QStringLiteral("layout %1 at %2").arg(layout).arg(QLatin1String(r)))) << layout << QString::fromLatin1(r);
    }
    void demoTemplatesAreValidZpl()
    {
        QFETCH(double, layout);
        QFETCH(QString, resolucao);
        TParametrosEtiquetaList list;
        list.add(QStringLiteral("QUANTIDADE"), 12, FieldType::Float);
        list.add(QStringLiteral("CODIGO_PRODUTO"), QStringLiteral("1001"), FieldType::String);
        // The company code takes the layout's number, so layout 1 prints for company 1 and layout
        // 2 for company 2.
        list.add(QStringLiteral("CODIGO_EMPRESA"), layout, FieldType::Float);
        const QString file = dir.filePath(QStringLiteral("demo.zpl"));
        QVERIFY(labels::ImprimirLayout(list, file, QString(), resolucao, layout));
        QFile zpl(file);
        QVERIFY(zpl.open(QIODevice::ReadOnly));
        const QString label = QString::fromUtf8(zpl.readAll());
        QVERIFY2(label.startsWith(QLatin1String("^XA")) && label.endsWith(QLatin1String("^XZ\r\n")), qPrintable(label));
        // The data rows all write to the same demo.zpl, so a single ^XA also shows that a file
        // port replaces the old content and does not append to it.
        QCOMPARE(label.count(QLatin1String("^XA")), 1);
        QVERIFY(label.contains(QLatin1String("^CI28")));
        QVERIFY(label.contains(QLatin1String("^FD1001^FS")));
        // A Code 128 field: ^BC, an orientation letter, then a height in digits.
        QVERIFY(label.contains(QRegularExpression(QStringLiteral("\\^BC[NRIB],\\d+"))));
        QVERIFY2(!label.contains(QLatin1String("<<")) && !label.contains(QLatin1String(">>")), qPrintable(label));
        // Once as plain text and once decoded from the hex column. A broken Unicode field would
        // leave a count of 1.
        QCOMPARE(label.count(nome(1001)), 2);
        // every field is opened and closed
        QCOMPARE(label.count(QLatin1String("^FD")), label.count(QLatin1String("^FS")));
    }
};

// Runs on a QCoreApplication, so no display is needed. The class is declared in a source file,
// which is why its moc output is included below.
QTEST_GUILESS_MAIN(TestImpressaoLayout)
#include "tst_impressao_layout.moc"
