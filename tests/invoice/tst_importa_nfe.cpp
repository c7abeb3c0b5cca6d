// The folder importer against the test database: each key stored once, with who, when
// and from where; bad files reported without stopping; the command's lines and exit status.
#include "DataBaseFixture.h"
#include "ImportacaoNFe.h"
#include "NFeAssinador.h"
#include "XmlNFeBuilder.h"
#include "db/Query.h"

#include <QProcess>
#include <QSqlQuery>
#include <QTemporaryDir>
#include <QtTest>

using testsupport::XmlNFeBuilder;

// Exercises the invoice importer in two ways against one test database: by calling
// importaArquivoXml directly, and by starting the command as a separate process and reading its
// output and exit status. initTestCase signs the documents and writes them into a temporary folder
// which the other slots read. The slots share that folder and the database rows, and Qt Test runs
// them in declaration order. This matters because command() expects the key of a_nota.xml to be
// stored already by storesEachKeyOnce(). requiredChain() makes its own folder, settings file and
// invoice number for each row, so it needs only the builder prepared at the start.
class TestImportaNFe : public QObject
{
    Q_OBJECT
    testsupport::DataBaseFixture fixture;
    // Removed with its contents when the test object is destroyed, so files and subfolders made by
    // one slot remain there for the later ones.
    QTemporaryDir dir;
    XmlNFeBuilder valida; // an authorised invoice of supplier 20 to company 1
    QByteArray assinada;  // ... signed by its certificate

    // Returns the first column of the first row as text. A failed statement and an empty result
    // both give an empty string, so a wrong query shows up as a failed comparison in the caller.
    QString valor(const QString& sql)
    {
        QSqlQuery q(fixture.db->connection());
        if (!q.exec(sql) || !q.next())
            return {};
        return q.value(0).toString();
    }
    // Writes a file under the temporary folder. A subfolder in the name must already exist,
    // because QFile does not create it. The file is flushed and closed when f goes out of scope,
    // so it can be read as soon as this returns. A failing QVERIFY leaves only this helper: the
    // test is marked as failed, but the caller goes on.
    void escreve(const QString& nome, const QByteArray& conteudo)
    {
        QFile f(dir.filePath(nome));
        QVERIFY(f.open(QIODevice::WriteOnly));
        f.write(conteudo);
    }

private Q_SLOTS:
    void initTestCase()
    {
        testsupport::certificadosTeste(); // before the documents, which are issued after them
        // The member was built together with the test object, before the certificates were
        // requested above. A new builder is taken so that the invoice comes after them.
        valida = XmlNFeBuilder();
        fixture.open();
        valida.cnpjEmitente = valor(QStringLiteral("select cgc from tavro_mat.fornecedor where codigo_fornecedor = 20"));
        valida.cnpjDestinatario = valor(QStringLiteral("select cnpj from tavro_fis.empresa where codigo_empresa = 1"));
        // valor() gives an empty string when the query finds nothing, so the length check stops
        // the setup here instead of letting each import fail later for an unrelated reason.
        QVERIFY(valida.cnpjDestinatario.size() == 14);
        XmlNFeBuilder outraEmpresa = valida;
        outraEmpresa.numero = QStringLiteral("1235"); // keys of their own
        // Must not belong to a company in the database, since the refusal of this file rests on
        // that.
        outraEmpresa.cnpjDestinatario = QStringLiteral("99888777000166");
        XmlNFeBuilder denegada = valida;
        denegada.numero = QStringLiteral("1236");
        denegada.situacao = QStringLiteral("302");
        denegada.motivo = QStringLiteral("Uso Denegado");
        assinada = testsupport::nfeAssinada(valida);
        // Changed after signing: the XML is still well formed, but the signed content no longer
        // matches its digest. If the builder stopped writing this exact quantity, replace would
        // change nothing and the file would be reported as already stored instead of refused.
        QByteArray alterada = assinada;
        alterada.replace("<qCom>1.0000</qCom>", "<qCom>2.0000</qCom>");
        // The prefixes a_ to g_ fix the order in which the files are expected, and the checks pick
        // results by position. The plain signed invoice must come first, because it is the one
        // that gets stored.
        escreve(QStringLiteral("a_nota.xml"), assinada);
        escreve(QStringLiteral("b_mesma_chave.xml"), assinada);
        escreve(QStringLiteral("c_outra_empresa.xml"), testsupport::nfeAssinada(outraEmpresa));
        escreve(QStringLiteral("d_denegada.xml"), testsupport::nfeAssinada(denegada));
        // Only the first 300 bytes, so the elements are never closed and the XML cannot be parsed.
        escreve(QStringLiteral("e_quebrado.xml"), assinada.left(300));
        escreve(QStringLiteral("f_alterada.xml"), alterada);
        // The same invoice downloaded again with another version of the authority's system
        // written in its protocol: another file of the same key.
        escreve(QStringLiteral("g_baixada_de_novo.xml"), QByteArray(assinada).replace("SP_NFE_PL009", "SP_NFE_PL010"));
        escreve(QStringLiteral("leia-me.txt"), "não é XML");
    }
    void cleanupTestCase() { fixture.close(); }

    // Imports the seven files one after another in this process, then looks at the single row they
    // leave. That row stays in the database for command().
    void storesEachKeyOnce()
    {
        const QStringList arquivos = nfe::arquivosXml({dir.path()});
        QCOMPARE(arquivos.size(), 7); // the text file is not an XML file
        QStringList linhas;
        QList<nfe::ArquivoImportado::Situacao> situacoes;
        for (const QString& arquivo : arquivos) {
            const nfe::ArquivoImportado r =
                nfe::importaArquivoXml(QStringLiteral("Data_Base"), arquivo, testsupport::certificadosTeste().pastaRaizes);
            situacoes << r.situacao;
            linhas << r.linha();
        }
        using S = nfe::ArquivoImportado::Situacao;
        // By position: a is stored, b repeats its bytes, c to f are refused for four different
        // reasons, and g has the key of a with other bytes. Both b and g count as already stored;
        // only the text of the line tells them apart.
        QCOMPARE(situacoes,
                 (QList<S>{S::Armazenado, S::JaArmazenado, S::Recusado, S::Recusado, S::Recusado, S::Recusado, S::JaArmazenado}));
        QVERIFY2(!linhas[1].contains(QStringLiteral("diferente")) && linhas[6].contains(QStringLiteral("com um conteúdo diferente")),
                 qPrintable(linhas[6]));
        QVERIFY2(linhas[2].contains(QStringLiteral("não é uma empresa cadastrada")), qPrintable(linhas[2]));
        QVERIFY2(linhas[3].contains(QStringLiteral("situação 302 (Uso Denegado)")), qPrintable(linhas[3]));
        QVERIFY2(linhas[4].contains(QStringLiteral("não pôde ser lido")), qPrintable(linhas[4]));
        QVERIFY2(linhas[5].contains(QStringLiteral("A assinatura digital do XML da NF-e não confere")), qPrintable(linhas[5]));
        QVERIFY2(linhas[1].contains(QStringLiteral("por demo")), qPrintable(linhas[1]));

        // Three of the files carry the same key and four were refused, so one row also proves that
        // a refused file leaves nothing behind.
        QCOMPARE(valor(QStringLiteral("select count(*) from tavro_mat.xml_nfe")), QStringLiteral("1"));
        QSqlQuery q(fixture.db->connection());
        QVERIFY(q.exec(QStringLiteral("select documento, usuario, origem, numero_nota, cnpj_emitente, cadeia_verificada, veredito"
                                      "  from tavro_mat.xml_nfe")));
        QVERIFY(q.next());
        // Comparing bytes rather than parsed XML shows that nothing was re-encoded on the way in,
        // and that the later import of g did not overwrite the first document.
        QCOMPARE(q.value(0).toByteArray(), assinada); // the bytes as received
        QCOMPARE(q.value(1).toString(), QStringLiteral("demo"));
        // Still the path of the first file, although b and g were imported after it with the same
        // key.
        QCOMPARE(q.value(2).toString(), QFileInfo(arquivos[0]).absoluteFilePath());
        QCOMPARE(q.value(3).toInt(), 1234);
        QCOMPARE(q.value(4).toString(), valida.cnpjEmitente);
        // With the chain's verdict, as the importer said it.
        QVERIFY(q.value(5).toBool());
        QVERIFY2(q.value(6).toString().contains(QStringLiteral("verificada contra as raízes instaladas")), qPrintable(q.value(6).toString()));
        // What is stored is kept as it came: the application may not rewrite it.
        QVERIFY(!q.exec(QStringLiteral("update tavro_mat.xml_nfe set documento = 'x'")));
        // ... nor write who stored it.
        QVERIFY(!q.exec(QStringLiteral("insert into tavro_mat.xml_nfe (chave_acesso_nfe, documento, usuario)"
                                       " values ('%1', 'x', 'outro')").arg(QString(44, u'9'))));
    }

    // The command reports one line per file and a summary, and says by its exit status
    // that a file was refused, or that a file held another document for a stored key.
    void command()
    {
        // One process object serves all the runs below and keeps its environment between them.
        // Each run has to finish before the next start.
        QProcess tool;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        // The PG variables are read by libpq, so the command reaches the test server as demo and
        // only the database name has to be given as an argument.
        env.insert(QStringLiteral("PGHOST"), testsupport::TestDatabase::host());
        env.insert(QStringLiteral("PGPORT"), QString::number(testsupport::TestDatabase::port()));
        env.insert(QStringLiteral("PGUSER"), QStringLiteral("demo"));
        // The site's roots, as the settings name them; without roots a stored line says
        // that the chain was not checked.
        QFile ini(dir.filePath(QStringLiteral("conferencia.ini")));
        QVERIFY(ini.open(QIODevice::WriteOnly));
        ini.write("[nfe]\nraizes=" + QFile::encodeName(testsupport::certificadosTeste().pastaRaizes) + "\n");
        // Closed before the command starts, so that the settings are on disk when it reads them.
        ini.close();
        env.insert(QStringLiteral("TAVRO_CONFIG"), ini.fileName());
        tool.setProcessEnvironment(env);
        tool.start(QStringLiteral(IMPORTA_NFE), {QStringLiteral("--dbname"), fixture.server->name(), dir.path()});
        QVERIFY(tool.waitForFinished(60000));
        const QString out = QString::fromUtf8(tool.readAllStandardOutput());
        // This folder holds refused files and also g, a different document for a stored key. The
        // refusals decide the status: 1, not 3.
        QCOMPARE(tool.exitCode(), 1);
        // The three already stored are a, b and g, whose key storesEachKeyOnce() put in the
        // database; with the four refused they make up the seven files.
        QVERIFY2(out.contains(QStringLiteral("a_nota.xml: já estava armazenado")) &&
                     out.contains(QStringLiteral("0 armazenados, 3 já estavam armazenados, 4 recusados")),
                 qPrintable(out));

        // Nothing refused: the same document again is done (0); another document for a key
        // already stored is kept out and told by its own status (3), for the timer.
        const auto pasta = [this](const QString& nome, const QStringList& arquivos) {
            // The folder has to exist before the copies are made, because QFile::copy does not
            // create it.
            QDir(dir.path()).mkdir(nome);
            for (const QString& arquivo : arquivos)
                QFile::copy(dir.filePath(arquivo), dir.filePath(nome + u'/' + arquivo));
            return dir.filePath(nome);
        };
        // The initialisers call pasta(), so both folders are filled before the loop starts its
        // first run.
        const struct
        {
            QString pasta;
            int status;
            QString resumo;
        } casos[] = {{pasta(QStringLiteral("iguais"), {QStringLiteral("a_nota.xml"), QStringLiteral("b_mesma_chave.xml")}), 0,
                      QStringLiteral("0 armazenados, 2 já estavam armazenados, 0 recusados\n")},
                     {pasta(QStringLiteral("outro_documento"), {QStringLiteral("a_nota.xml"), QStringLiteral("g_baixada_de_novo.xml")}),
                      3,
                      QStringLiteral("0 armazenados, 2 já estavam armazenados, 0 recusados; 1 com um documento diferente do "
                                     "armazenado (mantido o primeiro)\n")}};
        for (const auto& caso : casos) {
            tool.start(QStringLiteral(IMPORTA_NFE), {QStringLiteral("--dbname"), fixture.server->name(), caso.pasta});
            QVERIFY(tool.waitForFinished(60000));
            const QString saida = QString::fromUtf8(tool.readAllStandardOutput());
            QCOMPARE(tool.exitCode(), caso.status);
            // The summary must be the last thing printed. Its expected text includes the line end,
            // so the first case also proves that nothing about different documents is added after
            // the counts.
            QVERIFY2(saida.endsWith(caso.resumo), qPrintable(saida));
            // Checked both ways: the line about different content must appear with status 3 and
            // must be missing with status 0.
            QCOMPARE(saida.contains(QStringLiteral("com um conteúdo diferente deste arquivo; mantido o primeiro")), caso.status == 3);
        }

        // A document stored before the roots were installed gives way to a different one
        // of its key whose chain is verified: "substituído", status 0; the first is kept
        // apart. The verified one stays: an unverified copy does not take its place (3).
        XmlNFeBuilder nova = valida;
        // A number not used so far gives a key with nothing stored under it, so the replacement
        // starts from a clean state.
        nova.numero = QStringLiteral("1240");
        const QByteArray primeira = testsupport::nfeAssinada(nova);
        QDir(dir.path()).mkdir(QStringLiteral("substituicao"));
        QDir(dir.path()).mkdir(QStringLiteral("sem_cadeia"));
        const QString semCadeia = dir.filePath(QStringLiteral("sem_cadeia/primeira.xml"));
        QFile f(semCadeia);
        QVERIFY(f.open(QIODevice::WriteOnly));
        f.write(primeira);
        // The importer opens this file by name while f is still in scope, so it has to be closed
        // explicitly first.
        f.close();
        // A folder without roots leaves the chain unverified. The document is stored all the same,
        // with that verdict beside it, which makes it replaceable later.
        const nfe::ArquivoImportado antes = nfe::importaArquivoXml(QStringLiteral("Data_Base"), semCadeia, QStringLiteral("/nonexistent"));
        QCOMPARE(antes.situacao, nfe::ArquivoImportado::Situacao::Armazenado);
        QVERIFY(!antes.armazenado.cadeiaVerificada);
        QVERIFY2(antes.armazenado.veredito.contains(QStringLiteral("A cadeia do certificado não foi verificada")),
                 qPrintable(antes.armazenado.veredito));
        // The edit falls in the authority's protocol and leaves the issuer's signature valid, as
        // with g_baixada_de_novo.xml. It is therefore a different document of the same key and not
        // a refused one.
        escreve(QStringLiteral("substituicao/primeira.xml"), QByteArray(primeira).replace("SP_NFE_PL009", "SP_NFE_PL010"));
        const QString chaveNova = nova.chaveEfetiva();
        // The same folder is imported twice. The first run replaces the unverified document; the
        // second finds its own bytes stored and changes nothing. The second text leaves the
        // parenthesis open, so whatever follows the key does not matter.
        for (const QString& esperado : {QStringLiteral("primeira.xml: substituído (chave %1)").arg(chaveNova),
                                        QStringLiteral("primeira.xml: já estava armazenado (chave %1").arg(chaveNova)}) {
            tool.start(QStringLiteral(IMPORTA_NFE),
                       {QStringLiteral("--dbname"), fixture.server->name(), dir.filePath(QStringLiteral("substituicao"))});
            QVERIFY(tool.waitForFinished(60000));
            const QString saida = QString::fromUtf8(tool.readAllStandardOutput());
            QCOMPARE(tool.exitCode(), 0);
            QVERIFY2(saida.contains(esperado), qPrintable(saida));
        }
        QCOMPARE(valor(QStringLiteral("select cadeia_verificada::text from tavro_mat.xml_nfe where chave_acesso_nfe = '%1'").arg(chaveNova)),
                 QStringLiteral("true"));
        // One row after two runs: the repeated import did not set aside another copy.
        QCOMPARE(valor(QStringLiteral("select count(*) from tavro_mat.xml_nfe_substituido where chave_acesso_nfe = '%1'").arg(chaveNova)),
                 QStringLiteral("1"));
        const nfe::ArquivoImportado depois = nfe::importaArquivoXml(QStringLiteral("Data_Base"), semCadeia, QStringLiteral("/nonexistent"));
        QCOMPARE(depois.situacao, nfe::ArquivoImportado::Situacao::JaArmazenado);
        // armazenado describes the row kept in the database, not the file just offered. That is
        // why the chain counts as verified here although this import was given no roots.
        QVERIFY(!depois.armazenado.igual && depois.armazenado.cadeiaVerificada);

        // No folder is given. A wrong call and an unreachable database both end with 2, apart from
        // the 1 and 3 that concern the files themselves.
        tool.start(QStringLiteral(IMPORTA_NFE), {QStringLiteral("--dbname"), fixture.server->name()});
        QVERIFY(tool.waitForFinished(60000));
        QCOMPARE(tool.exitCode(), 2);
        tool.start(QStringLiteral(IMPORTA_NFE), {QStringLiteral("--dbname"), QStringLiteral("sem_banco"), dir.path()});
        QVERIFY(tool.waitForFinished(60000));
        QCOMPARE(tool.exitCode(), 2);
        QVERIFY(tool.readAllStandardError().contains("sem conexão com o banco de dados"));
    }

    // A site that requires verified chains ([nfe] exige_cadeia_verificada) refuses a
    // document whose chain could not be verified, saying how to install the roots; off,
    // it is stored with the warning.
    void requiredChain_data()
    {
        QTest::addColumn<bool>("exige");
        QTest::addColumn<bool>("roots");
        QTest::addColumn<int>("status");
        QTest::addColumn<QString>("line");
        // The four rows combine both settings. Only a required chain without roots ends in a
        // refusal; the last row is stored, and its line carries the warning.
        QTest::newRow("required, roots installed") << true << true << 0 << ": armazenado (chave";
        QTest::newRow("required, no roots") << true << false << 1
                                            << ": recusado: A cadeia do certificado que assinou o XML da NF-e não pôde ser verificada";
        QTest::newRow("not required, roots installed") << false << true << 0 << ": armazenado (chave";
        QTest::newRow("not required, no roots") << false << false << 0 << "A cadeia do certificado não foi verificada";
    }
    void requiredChain()
    {
        QFETCH(bool, exige);
        QFETCH(bool, roots);
        QFETCH(int, status);
        QFETCH(QString, line);
        // Static, because Qt Test calls this function once per row. The rows get 1301 to 1304, so
        // each has a key not stored before; a repeated number would be reported as already stored.
        static int numero = 1300;
        XmlNFeBuilder nota = valida;
        nota.numero = QString::number(++numero);
        // A folder for each row, so that the command finds exactly one invoice in it.
        const QString pasta = dir.filePath(QStringLiteral("exige%1").arg(numero));
        QVERIFY(QDir().mkpath(pasta));
        QFile xml(pasta + QStringLiteral("/nota.xml"));
        QVERIFY(xml.open(QIODevice::WriteOnly));
        xml.write(testsupport::nfeAssinada(nota));
        xml.close();
        // The sem-raizes folder is never created, which stands for a site that has not installed
        // its roots.
        const QString raizes = roots ? testsupport::certificadosTeste().pastaRaizes : pasta + QStringLiteral("/sem-raizes");
        // Placed beside the invoice folder, for example exige1301.ini next to exige1301, and so
        // outside what the command imports.
        QFile ini(pasta + QStringLiteral(".ini"));
        QVERIFY(ini.open(QIODevice::WriteOnly));
        ini.write("[nfe]\nraizes=" + QFile::encodeName(raizes) + "\nexige_cadeia_verificada=" + (exige ? "true" : "false") + "\n");
        ini.close();
        QProcess tool;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("PGHOST"), testsupport::TestDatabase::host());
        env.insert(QStringLiteral("PGPORT"), QString::number(testsupport::TestDatabase::port()));
        env.insert(QStringLiteral("PGUSER"), QStringLiteral("demo"));
        env.insert(QStringLiteral("TAVRO_CONFIG"), ini.fileName());
        tool.setProcessEnvironment(env);
        tool.start(QStringLiteral(IMPORTA_NFE), {QStringLiteral("--dbname"), fixture.server->name(), pasta});
        QVERIFY(tool.waitForFinished(60000));
        const QString out = QString::fromUtf8(tool.readAllStandardOutput());
        QCOMPARE(tool.exitCode(), status);
        QVERIFY2(out.contains(line), qPrintable(out));
        // A refusal has to tell the user what to install and name the configured folder.
        if (status != 0)
            QVERIFY2(out.contains(QStringLiteral("instalar as raízes e as autoridades intermediárias da ICP-Brasil")) &&
                         out.contains(raizes),
                     qPrintable(out));
        // Looks the invoice up by its own key, because rows from the other slots are in the table
        // too. A refused document must not leave a row.
        QCOMPARE(valor(QStringLiteral("select count(*) from tavro_mat.xml_nfe where chave_acesso_nfe = '%1'").arg(nota.chaveEfetiva())),
                 status == 0 ? QStringLiteral("1") : QStringLiteral("0"));
    }
};

// No window is needed: a QCoreApplication is enough for the processes and the database.
QTEST_GUILESS_MAIN(TestImportaNFe)
#include "tst_importa_nfe.moc"
