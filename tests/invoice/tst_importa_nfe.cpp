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

class TestImportaNFe : public QObject
{
    Q_OBJECT
    testsupport::DataBaseFixture fixture;
    QTemporaryDir dir;
    XmlNFeBuilder valida; // an authorised invoice of supplier 20 to company 1
    QByteArray assinada;  // ... signed by its certificate

    QString valor(const QString& sql)
    {
        QSqlQuery q(fixture.db->connection());
        if (!q.exec(sql) || !q.next())
            return {};
        return q.value(0).toString();
    }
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
        valida = XmlNFeBuilder();
        fixture.open();
        valida.cnpjEmitente = valor(QStringLiteral("select cgc from tavro_mat.fornecedor where codigo_fornecedor = 20"));
        valida.cnpjDestinatario = valor(QStringLiteral("select cnpj from tavro_fis.empresa where codigo_empresa = 1"));
        QVERIFY(valida.cnpjDestinatario.size() == 14);
        XmlNFeBuilder outraEmpresa = valida;
        outraEmpresa.numero = QStringLiteral("1235"); // keys of their own
        outraEmpresa.cnpjDestinatario = QStringLiteral("99888777000166");
        XmlNFeBuilder denegada = valida;
        denegada.numero = QStringLiteral("1236");
        denegada.situacao = QStringLiteral("302");
        denegada.motivo = QStringLiteral("Uso Denegado");
        assinada = testsupport::nfeAssinada(valida);
        QByteArray alterada = assinada;
        alterada.replace("<qCom>1.0000</qCom>", "<qCom>2.0000</qCom>");
        escreve(QStringLiteral("a_nota.xml"), assinada);
        escreve(QStringLiteral("b_mesma_chave.xml"), assinada);
        escreve(QStringLiteral("c_outra_empresa.xml"), testsupport::nfeAssinada(outraEmpresa));
        escreve(QStringLiteral("d_denegada.xml"), testsupport::nfeAssinada(denegada));
        escreve(QStringLiteral("e_quebrado.xml"), assinada.left(300));
        escreve(QStringLiteral("f_alterada.xml"), alterada);
        // The same invoice downloaded again with another version of the authority's system
        // written in its protocol: another file of the same key.
        escreve(QStringLiteral("g_baixada_de_novo.xml"), QByteArray(assinada).replace("SP_NFE_PL009", "SP_NFE_PL010"));
        escreve(QStringLiteral("leia-me.txt"), "não é XML");
    }
    void cleanupTestCase() { fixture.close(); }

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
        QCOMPARE(situacoes,
                 (QList<S>{S::Armazenado, S::JaArmazenado, S::Recusado, S::Recusado, S::Recusado, S::Recusado, S::JaArmazenado}));
        QVERIFY2(!linhas[1].contains(QStringLiteral("diferente")) && linhas[6].contains(QStringLiteral("com um conteúdo diferente")),
                 qPrintable(linhas[6]));
        QVERIFY2(linhas[2].contains(QStringLiteral("não é uma empresa cadastrada")), qPrintable(linhas[2]));
        QVERIFY2(linhas[3].contains(QStringLiteral("situação 302 (Uso Denegado)")), qPrintable(linhas[3]));
        QVERIFY2(linhas[4].contains(QStringLiteral("não pôde ser lido")), qPrintable(linhas[4]));
        QVERIFY2(linhas[5].contains(QStringLiteral("A assinatura digital do XML da NF-e não confere")), qPrintable(linhas[5]));
        QVERIFY2(linhas[1].contains(QStringLiteral("por demo")), qPrintable(linhas[1]));

        QCOMPARE(valor(QStringLiteral("select count(*) from tavro_mat.xml_nfe")), QStringLiteral("1"));
        QSqlQuery q(fixture.db->connection());
        QVERIFY(q.exec(QStringLiteral("select documento, usuario, origem, numero_nota, cnpj_emitente from tavro_mat.xml_nfe")));
        QVERIFY(q.next());
        QCOMPARE(q.value(0).toByteArray(), assinada); // the bytes as received
        QCOMPARE(q.value(1).toString(), QStringLiteral("demo"));
        QCOMPARE(q.value(2).toString(), QFileInfo(arquivos[0]).absoluteFilePath());
        QCOMPARE(q.value(3).toInt(), 1234);
        QCOMPARE(q.value(4).toString(), valida.cnpjEmitente);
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
        QProcess tool;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("PGHOST"), testsupport::TestDatabase::host());
        env.insert(QStringLiteral("PGPORT"), QString::number(testsupport::TestDatabase::port()));
        env.insert(QStringLiteral("PGUSER"), QStringLiteral("demo"));
        // The site's roots, as the settings name them; without roots a stored line says
        // that the chain was not checked.
        QFile ini(dir.filePath(QStringLiteral("conferencia.ini")));
        QVERIFY(ini.open(QIODevice::WriteOnly));
        ini.write("[nfe]\nraizes=" + QFile::encodeName(testsupport::certificadosTeste().pastaRaizes) + "\n");
        ini.close();
        env.insert(QStringLiteral("TAVRO_CONFIG"), ini.fileName());
        tool.setProcessEnvironment(env);
        tool.start(QStringLiteral(IMPORTA_NFE), {QStringLiteral("--dbname"), fixture.server->name(), dir.path()});
        QVERIFY(tool.waitForFinished(60000));
        const QString out = QString::fromUtf8(tool.readAllStandardOutput());
        QCOMPARE(tool.exitCode(), 1);
        QVERIFY2(out.contains(QStringLiteral("a_nota.xml: já estava armazenado")) &&
                     out.contains(QStringLiteral("0 armazenados, 3 já estavam armazenados, 4 recusados")),
                 qPrintable(out));

        // Nothing refused: the same document again is done (0); another document for a key
        // already stored is kept out and told by its own status (3), for the timer.
        const auto pasta = [this](const QString& nome, const QStringList& arquivos) {
            QDir(dir.path()).mkdir(nome);
            for (const QString& arquivo : arquivos)
                QFile::copy(dir.filePath(arquivo), dir.filePath(nome + u'/' + arquivo));
            return dir.filePath(nome);
        };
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
            QVERIFY2(saida.endsWith(caso.resumo), qPrintable(saida));
            QCOMPARE(saida.contains(QStringLiteral("com um conteúdo diferente deste arquivo; mantido o primeiro")), caso.status == 3);
        }

        tool.start(QStringLiteral(IMPORTA_NFE), {QStringLiteral("--dbname"), fixture.server->name()});
        QVERIFY(tool.waitForFinished(60000));
        QCOMPARE(tool.exitCode(), 2);
        tool.start(QStringLiteral(IMPORTA_NFE), {QStringLiteral("--dbname"), QStringLiteral("sem_banco"), dir.path()});
        QVERIFY(tool.waitForFinished(60000));
        QCOMPARE(tool.exitCode(), 2);
        QVERIFY(tool.readAllStandardError().contains("sem conexão com o banco de dados"));
    }
};

QTEST_GUILESS_MAIN(TestImportaNFe)
#include "tst_importa_nfe.moc"
