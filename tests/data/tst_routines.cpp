// The shared routines: text helpers as tables of cases, database routines on the server.
#include "DatabaseRoutines.h"
#include "ModuleSettings.h"
#include "TestDatabase.h"
#include "TextRoutines.h"
#include "core/Exceptions.h"
#include "core/Logging.h"
#include "core/SettingsFiles.h"
#include "db/Database.h"
#include "db/Query.h"

#include <QDir>
#include <QFileInfo>
#include <QScopeGuard>
#include <QTemporaryDir>
#include <QtTest>

using namespace data;
using platform::EConvertError;
using platform::Exception;

namespace {
// A valid key: 43 digits and their check digit.
QString withDigit(const QString& first43)
{
    return first43 + QString::number(DigitoChaveAcesso(first43));
}
const QString kBase = QStringLiteral("4326121234567800019555001000004501100003153");
} // namespace

class TestRoutines : public QObject
{
    Q_OBJECT
    std::unique_ptr<testsupport::TestDatabase> server;
    std::unique_ptr<platform::Database> db;

    int count(const QString& sql)
    {
        platform::Query q(kDataBase, nullptr);
        q.setSql(sql);
        q.open();
        return q.field(0).asInteger();
    }

private Q_SLOTS:
    void initTestCase()
    {
        server = std::make_unique<testsupport::TestDatabase>();
        db = std::make_unique<platform::Database>(kDataBase);
        db->adoptHandle(server->connect());
    }
    void cleanupTestCase()
    {
        db.reset();
        server.reset();
    }

    // The [log] section read from the settings file: rules between quotes keep their ';'
    // separators (and take effect), rules separated by commas are put back together; an
    // unquoted ';' ends the value, as the settings reader has it.
    void logSection_data()
    {
        QTest::addColumn<QString>("linha");
        QTest::addColumn<QString>("regras");
        QTest::newRow("quoted") << "regras=\"tavro.sql.debug=true;tavro.print.info=true;tavro.labels.info=true\""
                                << "tavro.sql.debug=true;tavro.print.info=true;tavro.labels.info=true";
        QTest::newRow("commas") << "regras=tavro.sql.debug=true,tavro.print.info=true" << "tavro.sql.debug=true,tavro.print.info=true";
        QTest::newRow("unquoted ;") << "regras=tavro.sql.debug=true;tavro.print.info=true" << "tavro.sql.debug=true";
    }
    void logSection()
    {
        QFETCH(QString, linha);
        QFETCH(QString, regras);
        QTemporaryDir dir;
        const QString ini = dir.filePath(QStringLiteral("conferencia.ini"));
        QFile file(ini);
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write(("[database]\nrole=tavro_user\n[log]\n" + linha + "\narquivo=" + dir.filePath(QStringLiteral("c.log")) + "\n").toUtf8());
        file.close();
        qputenv("TAVRO_CONFIG", QFile::encodeName(ini));
        const auto volta = qScopeGuard([] { qunsetenv("TAVRO_CONFIG"); });
        const ModuleSettings::Log log = ModuleSettings::log();
        QCOMPARE(log.rules, regras);
        QCOMPARE(log.file, dir.filePath(QStringLiteral("c.log")));
        if (QTest::currentDataTag() == QLatin1String("quoted")) {
            platform::configureLogging(log.rules, QString());
            const auto para = qScopeGuard([] { platform::stopLogging(); });
            QVERIFY(platform::lcSql().isDebugEnabled());
            QVERIFY(platform::lcPrint().isInfoEnabled());
            QVERIFY(platform::lcLabels().isInfoEnabled());
        }
    }

    // The log's folder is made when it is missing; a folder that cannot be made leaves
    // the log on standard error.
    void logFolder()
    {
        QTemporaryDir dir;
        const QString file = dir.filePath(QStringLiteral("var/log/conferencia/conferencia.log"));
        platform::configureLogging(QStringLiteral("tavro.labels.info=true"), file);
        qCInfo(platform::lcLabels) << "primeira linha";
        platform::stopLogging();
        QFile log(file);
        QVERIFY(log.open(QIODevice::ReadOnly));
        QVERIFY(log.readAll().contains("primeira linha"));

        QFile plain(dir.filePath(QStringLiteral("arquivo")));
        QVERIFY(plain.open(QIODevice::WriteOnly));
        plain.close();
        const QString blocked = dir.filePath(QStringLiteral("arquivo/conferencia.log")); // under a file
        platform::configureLogging(QStringLiteral("tavro.labels.info=true"), blocked);
        qCInfo(platform::lcLabels) << "para a saída de erros";
        platform::stopLogging();
        QVERIFY(!QFile::exists(blocked));
    }

    // The site's file and the user's are both read, the user's winning key by key; a
    // list read whole comes from the last file that has one; TAVRO_CONFIG alone replaces them.
    void settingsFiles()
    {
        QTemporaryDir dir;
        const auto escreve = [](const QString& path, const QByteArray& text) {
            QDir().mkpath(QFileInfo(path).absolutePath());
            QFile f(path);
            return f.open(QIODevice::WriteOnly) && f.write(text) == text.size();
        };
        const QString site = dir.filePath(QStringLiteral("etc/conferencia/conferencia.ini"));
        const QString user = dir.filePath(QStringLiteral("home/.config/conferencia/conferencia.ini"));
        QVERIFY(escreve(site, "[database]\nrole=papel_site\ntempo_limite_conexao=20\n"
                              "[impressao]\nportas\\size=1\nportas\\1\\nome=LPT1\nportas\\1\\destino=/dev/null\n"));
        QVERIFY(escreve(user, "[database]\ntempo_limite_conexao=7\n"));
        qputenv("TAVRO_SYSCONFDIR", QFile::encodeName(dir.filePath(QStringLiteral("etc"))));
        qputenv("XDG_CONFIG_HOME", QFile::encodeName(dir.filePath(QStringLiteral("home/.config"))));
        qunsetenv("TAVRO_CONFIG");
        const auto volta = qScopeGuard([] {
            qunsetenv("TAVRO_SYSCONFDIR");
            qunsetenv("XDG_CONFIG_HOME");
        });
        QCOMPARE(platform::settingsFiles().constFirst(), site);
        QCOMPARE(platform::settingsFiles().constLast(), user);
        QCOMPARE(ModuleSettings::connectTimeoutSeconds(), 7);
        QCOMPARE(ModuleSettings::databaseRole(), QStringLiteral("papel_site"));
        QCOMPARE(platform::settingsFileWith(QStringLiteral("impressao/portas/size")), site);
        QCOMPARE(ModuleSettings::labelStatementTimeoutSeconds(), 30); // in neither: the default

        const QString only = dir.filePath(QStringLiteral("outro.ini"));
        QVERIFY(escreve(only, "[database]\ntempo_limite_conexao=3\n"));
        qputenv("TAVRO_CONFIG", QFile::encodeName(only));
        const auto sem = qScopeGuard([] { qunsetenv("TAVRO_CONFIG"); });
        QCOMPARE(ModuleSettings::connectTimeoutSeconds(), 3);
        QCOMPARE(ModuleSettings::databaseRole(), QStringLiteral("tavro_user"));
    }

    void accessKey_data()
    {
        QTest::addColumn<QString>("key");
        QTest::addColumn<QString>("cnpj");
        QTest::addColumn<QString>("expected");
        const QString valid = withDigit(kBase);
        QString wrong = valid;
        wrong[43] = QChar(u'0' + (valid[43].digitValue() + 1) % 10);
        QTest::newRow("43 digits") << valid.left(43) << "" << "Chave de Acesso deve possuir 44 dígitos\r\n";
        QTest::newRow("45 digits") << valid + u'1' << "" << "Chave de Acesso deve possuir 44 dígitos\r\n";
        QTest::newRow("wrong check digit") << wrong << "" << "Chave de Acesso Inválida!\r\n";
        QTest::newRow("valid, no CNPJ") << valid << "" << "";
        QTest::newRow("fields differ")
            << valid << "12345678000195"
            << "Divergencia entre Chave de Acesso e Informação Digitada na Nota: \r\n   Estado inválido\r\n"
               "   Mês Inválido\r\n   Ano Inválido\r\n   Série inválida\r\n   Número inválido\r\n"
               "Por Favor Corrija a Informação e Tente Novamente!";
    }
    void accessKey()
    {
        QFETCH(QString, key);
        QFETCH(QString, cnpj);
        QFETCH(QString, expected);
        QCOMPARE(ValidaChaveAcesso(key, 0, cnpj, QDate(2025, 1, 10), 55, 0, 0, QString()), expected);
    }

    void accessKeyMatchingFields()
    {
        const QString key = withDigit(kBase);
        QCOMPARE(ValidaChaveAcesso(key, 43, QStringLiteral("12345678000195"), QDate(2026, 12, 1), 55, 1, 4501,
                                   QStringLiteral("99999999000199")), QString());
        // a different issuer counts only with an alternative CNPJ that also differs
        QVERIFY(ValidaChaveAcesso(key, 43, QStringLiteral("1"), QDate(2026, 12, 1), 55, 1, 4501,
                                  QStringLiteral("99999999000199")).contains(QStringLiteral("   CNPJ/CPF inválido\r\n")));
        QCOMPARE(ValidaChaveAcesso(key, 43, QStringLiteral("1"), QDate(2026, 12, 1), 55, 1, 4501, QString()), QString());
        QVERIFY_THROWS_EXCEPTION(EConvertError, ValidaChaveAcesso(QString(44, u'A'), 0, {}, {}, 55, 0, 0, {}));
    }

    void checkDigitRemainders_data()
    {
        QTest::addColumn<QString>("first43");
        QTest::addColumn<int>("digit");
        QTest::newRow("remainder 0") << QString(43, u'0') << 0;
        QTest::newRow("remainder 1") << QString(42, u'0') + u'6' << 0; // 6 * 2 = 12, r = 1
        QTest::newRow("remainder 2") << QString(42, u'0') + u'1' << 9;  // 1 * 2 = 2 -> 11 - 2
    }
    void checkDigitRemainders()
    {
        QFETCH(QString, first43);
        QFETCH(int, digit);
        QCOMPARE(DigitoChaveAcesso(first43), digit);
    }

    void cnpj_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("expected");
        QTest::newRow("fourteen digits") << "12345678000199" << "12.345.678/0001-99";
        QTest::newRow("short with dot") << "12.34" << "00.000.000/0012-34";
        QTest::newRow("formatted already") << "12.345.678/0001-99" << "12.345.678/0001-99";
    }
    void cnpj()
    {
        QFETCH(QString, text);
        QFETCH(QString, expected);
        QCOMPARE(FormataCNPJ(text), expected);
        QCOMPARE(text, expected);
        QString none = QStringLiteral("abc");
        QVERIFY_THROWS_EXCEPTION(EConvertError, FormataCNPJ(none));
    }

    void hexText_data()
    {
        QTest::addColumn<QByteArray>("hex");
        QTest::addColumn<QString>("expected");
        QTest::newRow("AB") << QByteArray("41004200") << "AB";
        QTest::newRow("odd digit ignored") << QByteArray("410042001") << "AB";
        QTest::newRow("three bytes") << QByteArray("410042") << "A";
        QTest::newRow("accent") << QByteArray("E700") << QString(QChar(0xE7));
        QTest::newRow("not hex") << QByteArray("4100ZZ00") << QString(QChar(u'A')) + QChar(0);
    }
    void hexText()
    {
        QFETCH(QByteArray, hex);
        QFETCH(QString, expected);
        QCOMPARE(HexParaTexto(hex), expected);
    }

    void workstation_data()
    {
        QTest::addColumn<QString>("client");
        QTest::addColumn<bool>("isClient");
        QTest::newRow("two letters") << "ab" << false;
        QTest::newRow("eight letters") << "estacao1" << true;
        QTest::newRow("console") << "Console" << false;
        QTest::newRow("question mark") << "pc?xyz" << false;
        QTest::newRow("absent") << QString() << false;
    }
    void workstation()
    {
        QFETCH(QString, client);
        QFETCH(bool, isClient);
        if (client.isNull())
            qunsetenv("ClientName");
        else
            qputenv("ClientName", client.toUtf8());
        const QString computer = QSysInfo::machineHostName().section(u'.', 0, 0).left(15).toUpper();
        QCOMPARE(NomeEstacao(), isClient ? client.toUpper() : computer);
        qunsetenv("ClientName");
    }

    void companyAndUser()
    {
        QCOMPARE(NomeEmpresa(0), QStringLiteral("<Todas>"));
        QCOMPARE(NomeEmpresa(-3), QStringLiteral("<Todas>"));
        QCOMPARE(NomeEmpresa(1), QStringLiteral("FRIGORIFICO VALE VERDE LTDA"));
        QCOMPARE(NomeEmpresa(999), QString());
        platform::Query set(kDataBase, nullptr);
        set.setSql(QStringLiteral("select tavro.pkg_tavro_set_empresa(2)"));
        set.execSql();
        QCOMPARE(EmpresaAtual().value().toInt(), 2);
        QCOMPARE(EmpresaAtual().tag(), Variant::Tag::Integer);
        QCOMPARE(UsuarioBanco(), QStringLiteral("demo"));
        QVERIFY(LogotipoEmpresa().isNull()); // the demo companies have no logo
        QVERIFY(qAbs(DataHoraServidor().secsTo(QDateTime::currentDateTime())) < 5);
    }

    void lookupsAndSequences()
    {
        const auto busca = [](const QString& campo, const QString& chave, const FiltroCampos& filtro, const Variant& valor) {
            return BuscaCampo(QStringLiteral("TAVRO_MAT.MATERIAL"), campo, chave, filtro, valor);
        };
        QCOMPARE(busca(QStringLiteral("CODIGO_UNIDADE_MEDIDA"), QStringLiteral("CODIGO_MATERIAL"), {}, Variant::integer(1001))
                     .value().toString(),
                 QStringLiteral("CX"));
        // the filter's conditions hold together; a null value asks for a null column
        const QString tipo = busca(QStringLiteral("TIPO_MATERIAL"), QStringLiteral("CODIGO_MATERIAL"), {}, Variant::integer(1001))
                                 .value().toString();
        QVERIFY(!busca(QStringLiteral("NOME"), QStringLiteral("CODIGO_MATERIAL"), {{QStringLiteral("TIPO_MATERIAL"), tipo}},
                       Variant::integer(1001)).isNull());
        QVERIFY(busca(QStringLiteral("NOME"), QStringLiteral("CODIGO_MATERIAL"),
                      {{QStringLiteral("TIPO_MATERIAL"), tipo}, {QStringLiteral("CODIGO_UNIDADE_MEDIDA"), QStringLiteral("KG")}},
                      Variant::integer(1001)).isNull());
        QVERIFY(busca(QStringLiteral("NOME"), QStringLiteral("CODIGO_MATERIAL"), {{QStringLiteral("TIPO_MATERIAL"), QVariant()}},
                      Variant::integer(1001)).isNull());
        // outside values, in the key or the filter, travel bound
        QCOMPARE(busca(QStringLiteral("NOME"), QStringLiteral("NOME"), {}, Variant::ustring(QStringLiteral("x' or '1'='1"))).tag(),
                 Variant::Tag::Null);
        QVERIFY(busca(QStringLiteral("NOME"), QStringLiteral("CODIGO_MATERIAL"),
                      {{QStringLiteral("TIPO_MATERIAL"), QStringLiteral("x' or '1'='1")}}, Variant::integer(1001)).isNull());
        // names are names
        QVERIFY_THROWS_EXCEPTION(Exception, BuscaCampo(QStringLiteral("TAVRO_MAT.MATERIAL; drop table x"), QStringLiteral("NOME"),
                                                      QStringLiteral("NOME"), {}, Variant::integer(1)));
        QVERIFY_THROWS_EXCEPTION(Exception, busca(QStringLiteral("NOME"), QStringLiteral("NOME"),
                                                  {{QStringLiteral("1=1 or NOME"), 1}}, Variant::integer(1)));

        const double a = ProximoSequencial(QStringLiteral(" TAVRO_MAT.SQ_ITEM_CONFERENCIA_FISICA_OC "));
        QCOMPARE(ProximoSequencial(QStringLiteral("TAVRO_MAT.SQ_ITEM_CONFERENCIA_FISICA_OC")), a + 1);
        try {
            ProximoSequencial(QStringLiteral(" TAVRO.NAO_EXISTE "));
            QFAIL("no error");
        } catch (const Exception& e) {
            QCOMPARE(e.message(), QStringLiteral("Sequence TAVRO.NAO_EXISTE não existe!"));
        }
    }

    void inList()
    {
        ExcluiClausulaIn(9);
        InsereClausulaIn(9, Variant::byte(7));
        InsereClausulaIn(9, Variant::floating(2.5));
        InsereClausulaIn(9, Variant::date(QDateTime(QDate(2026, 3, 7), QTime(0, 0))));
        InsereClausulaIn(9, Variant::string(QStringLiteral("2026/4")));
        QCOMPARE(count(QStringLiteral("select count(*) from tavro.clausula_in where chave = 9 and numero in (7, 2.5)")), 2);
        QCOMPARE(count(QStringLiteral("select count(*) from tavro.clausula_in where chave = 9 and data = '2026-03-07'")), 1);
        QCOMPARE(count(QStringLiteral("select count(*) from tavro.clausula_in where chave = 9 and caracter = '2026/4'")), 1);
        for (const Variant& v : {Variant::boolean(true), Variant::null(), Variant(), Variant(Variant::Tag::Int64, 5)})
            QVERIFY_THROWS_EXCEPTION(Exception, InsereClausulaIn(9, v));
        QCOMPARE(count(QStringLiteral("select count(*) from tavro.clausula_in where chave = 9")), 4);
        ExcluiClausulaIn(9);
        ExcluiClausulaIn(9); // nothing left: not an error
        QCOMPARE(count(QStringLiteral("select count(*) from tavro.clausula_in where chave = 9")), 0);
    }

    void sessionParameters()
    {
        platform::Query rows(kDataBase, nullptr);
        rows.setSql(QStringLiteral("insert into tavro.tavro_session (name, c_value, n_value) values"
                                   " ('*BDE*USER NAME', 'demo', 2), ('*BDE*SERVER*BDE* NAME', 'srv', 1),"
                                   " ('*BDE*LANGUAGE', '3', 3), ('OUTRO', 'x', 0)"));
        rows.execSql();
        QCOMPARE(ParametrosSessaoBDE(), QStringLiteral("SERVER NAME=srv\r\nUSER NAME=demo\r\nLANGUAGE=3\r\n"));
        QCOMPARE(ParametrosSessaoBDE(), QString());
        QCOMPARE(count(QStringLiteral("select count(*) from tavro.tavro_session")), 1);
    }

    void layoutUse()
    {
        // layouts are the administrators': made as the superuser, used by the login
        server->admin(QStringLiteral("insert into tavro_ven.layout_exp (id_layout_exp, descricao) values (5, 'L')"));
        SetarDataUtilizacaoLayout(kDataBase, 5);
        QCOMPARE(count(QStringLiteral("select count(*) from tavro_ven.layout_exp where data_utilizacao is not null")), 1);
        QVERIFY_THROWS_EXCEPTION(platform::EDatabaseError, SetarDataUtilizacaoLayout(kDataBase, 6));
    }
};

QTEST_MAIN(TestRoutines)
#include "tst_routines.moc"
