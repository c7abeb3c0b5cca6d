// The server's routines and connection-private tables, called as the module calls them.
#include "TestDatabase.h"
#include "core/Exceptions.h"
#include "db/Database.h"
#include "db/Query.h"
#include "db/SqlRunner.h"
#include "db/StoredProc.h"

#include <QSqlQuery>
#include <QtTest>

using namespace platform;

// The helpers find a connection by the name given to its Database object: "A" and "B" are two
// sessions of the same login, "S" is the superuser. They stay open for all slots, so session state
// such as the current company, the role, lock_timeout and rows in private tables lasts from one
// test to the next unless a test undoes it.
class TestServerRoutines : public QObject
{
    Q_OBJECT
    std::unique_ptr<testsupport::TestDatabase> server;
    // Both log in as "demo", so whatever one sees and the other does not is due to the connection
    // and not to the user.
    std::unique_ptr<Database> a, b; // two workstations
    std::unique_ptr<Database> s;    // the cluster's superuser, for what no warehouse login may write
    // Completes the year and number key of the demo orders used below.
    int year = QDate::currentDate().year();

    // Opens a query and returns the first column of its first row. No row gives an invalid
    // QVariant, for which isNull() is true, so a caller testing isNull() accepts an empty result
    // and a null value alike. Parameter names are given without the colon.
    static QVariant scalar(const QString& database, const QString& sql, const QVariantMap& params = {})
    {
        Query q(database, nullptr);
        q.setSql(sql);
        for (auto it = params.begin(); it != params.end(); ++it)
            q.paramByName(it.key()).setValue(it.value());
        q.open();
        return q.isEmpty() ? QVariant() : q.field(0).value();
    }
    // For statements whose result is not needed, which includes "select routine(...)" calls made
    // for their effect. An error leaves as an exception, ending the test unless the call went
    // through errorOf.
    static void exec(const QString& database, const QString& sql, const QVariantMap& params = {})
    {
        Query q(database, nullptr);
        q.setSql(sql);
        for (auto it = params.begin(); it != params.end(); ++it)
            q.paramByName(it.key()).setValue(it.value());
        q.execSql();
    }
    // The raw text of the error a statement raises.
    static QString errorOf(const QString& database, const QString& sql)
    {
        // An empty result means the statement ran, and then its effects are in place. Tests that
        // expect an error must therefore check the text, either for content or for not being
        // empty.
        try {
            exec(database, sql);
        } catch (const EDatabaseError& e) {
            return e.message();
        }
        return {};
    }
    // Passes a raw error through the server's own wording routine. The text travels as a
    // parameter, so quotes and line breaks in it cannot disturb the statement. It runs on "A",
    // which must not be inside a failed transaction at that moment, since PostgreSQL would refuse
    // the call.
    static QString worded(const QString& raw)
    {
        return scalar(QStringLiteral("A"), QStringLiteral("select tavro.pkg_erro_mensagem_erro(:1) mensagem"),
                      {{QStringLiteral("1"), raw}}).toString();
    }

private Q_SLOTS:
    void initTestCase()
    {
        server = std::make_unique<testsupport::TestDatabase>();
        // The name given here is the one that scalar, exec, Query and StoredProc look up; the
        // session itself is opened by the test server and handed over.
        a = std::make_unique<Database>(QStringLiteral("A"));
        a->adoptHandle(server->connect(QStringLiteral("demo")));
        b = std::make_unique<Database>(QStringLiteral("B"));
        b->adoptHandle(server->connect(QStringLiteral("demo")));
        s = std::make_unique<Database>(QStringLiteral("S"));
        s->adoptHandle(server->connect(QStringLiteral("tavro_admin")));
    }
    void cleanupTestCase()
    {
        // The three connections are let go before the server they are connected to.
        a.reset();
        b.reset();
        s.reset();
        server.reset();
    }

    void sessionTablesArePrivateToTheConnection_data()
    {
        QTest::addColumn<QString>("role");
        QTest::newRow("login role") << QString();
        // a connection the module opens itself enables the application's role first
        QTest::newRow("after set role") << QStringLiteral("tavro_user");
    }
    // Runs once as the plain login and once under the application's role, because the private
    // tables must behave alike in both.
    void sessionTablesArePrivateToTheConnection()
    {
        QFETCH(QString, role);
        if (!role.isEmpty()) {
            SqlRunner::execDirect(*a, QStringLiteral("set role ") + role);
            SqlRunner::execDirect(*b, QStringLiteral("set role ") + role);
            // Makes sure the role was really taken; otherwise the second run would only repeat the
            // first.
            QCOMPARE(scalar(QStringLiteral("B"), QStringLiteral("select current_user::text")).toString(), role);
        }
        // QCOMPARE and QVERIFY leave the function at the first failure. The guard resets the role
        // on that path too, so the later tests, which share these connections, do not run under
        // the wrong role.
        auto resetRole = qScopeGuard([&] {
            a->connection().exec(QStringLiteral("reset role"));
            b->connection().exec(QStringLiteral("reset role"));
        });
        for (const QString& table : {QStringLiteral("tavro.tavro_session"), QStringLiteral("tavro.clausula_in")}) {
            // The two tables have different columns, so each gets its own insert; both take the
            // varying text as :N, which lets the same three calls serve either table.
            const QString insert = table.endsWith(QLatin1String("session"))
                ? QStringLiteral("insert into tavro.tavro_session (name, c_value, n_value) values (:N, 'x', 1)")
                : QStringLiteral("insert into tavro.clausula_in (chave, caracter) values (2, :N)");
            exec(QStringLiteral("A"), insert, {{QStringLiteral("N"), QStringLiteral("a1")}});
            exec(QStringLiteral("A"), insert, {{QStringLiteral("N"), QStringLiteral("a2")}});
            exec(QStringLiteral("B"), insert, {{QStringLiteral("N"), QStringLiteral("b1")}});
            const QString count = QStringLiteral("select count(*) from ") + table;
            // Two rows were written by "A" and one by "B" into the same name, and each counts only
            // its own: 2 and 1, not 3.
            QCOMPARE(scalar(QStringLiteral("A"), count).toInt(), 2);
            QCOMPARE(scalar(QStringLiteral("B"), count).toInt(), 1);
            // The delete has no condition, so it would empty the table for everybody if the rows
            // were shared; the next line shows that the two rows of "A" are still there.
            exec(QStringLiteral("B"), QStringLiteral("delete from ") + table); // deletes only its own
            QCOMPARE(scalar(QStringLiteral("A"), count).toInt(), 2);
            QCOMPARE(scalar(QStringLiteral("B"), count).toInt(), 0);
            // Leaves nothing behind for the next table, the second role or the tests that count
            // these rows.
            exec(QStringLiteral("A"), QStringLiteral("delete from ") + table);
        }
        // the rows behind the views are out of the application's reach
        QVERIFY(errorOf(QStringLiteral("A"), QStringLiteral("delete from tavro.clausula_in_data")).contains(QLatin1String("permission denied")));
    }

    void rowsOfEndedConnectionsArePurged()
    {
        // Only the administrator's view of the underlying table shows the rows of all connections
        // together, including those whose connection has ended.
        QSqlDatabase admin = server->connect(QStringLiteral("tavro_admin"));
        auto count = [&] {
            QSqlQuery q(admin);
            q.exec(QStringLiteral("select count(*) from tavro.clausula_in_data"));
            return q.next() ? q.value(0).toInt() : -1;
        };
        // Later counts are relative to this one. It works as long as no earlier test left rows of
        // an ended connection, which the purge would remove as well and so lower the final count.
        const int before = count();
        {
            // The query and the handle live in this block only, so nothing uses the connection
            // once it has been ended.
            QSqlDatabase gone = server->connect(QStringLiteral("demo"));
            QSqlQuery q(gone);
            QVERIFY(q.exec(QStringLiteral("insert into tavro.clausula_in (chave, caracter) values (2, 'left behind')")));
            // The session must tell its own process number while it is alive, as the administrator
            // ends it by that number.
            QVERIFY(q.exec(QStringLiteral("select pg_backend_pid()")) && q.next());
            // The second argument makes the server wait up to 5000 ms for the process to be gone.
            // Without the wait the purge below might still find it alive and rightly keep its row.
            server->admin(QStringLiteral("select pg_terminate_backend(%1, 5000)").arg(q.value(0).toInt()));
        }
        exec(QStringLiteral("A"), QStringLiteral("insert into tavro.clausula_in (chave, caracter) values (2, 'live')"));
        // The row left behind and the live one: ending a connection does not by itself remove what
        // it wrote.
        QCOMPARE(count(), before + 2);
        // a host writing its session parameters clears what ended connections left
        exec(QStringLiteral("A"), QStringLiteral("insert into tavro.tavro_session (name) values ('*BDE*X')"));
        // One of the two is gone, the one of the ended connection, while the row of "A" survives
        // because its session is still open.
        QCOMPARE(count(), before + 1);
        exec(QStringLiteral("A"), QStringLiteral("delete from tavro.tavro_session"));
        exec(QStringLiteral("A"), QStringLiteral("delete from tavro.clausula_in"));
    }

    void currentCompanyBelongsToTheSession()
    {
        // The module names the routine with dots and capitals; on the server it is the function
        // pkg_tavro_set_empresa, the one accountingInconsistencies calls directly. prepare() comes
        // before the parameters are filled.
        StoredProc set(QStringLiteral("A"), QStringLiteral("TAVRO.PKG_TAVRO.SET_EMPRESA"), nullptr);
        set.prepare();
        set.paramByName(QStringLiteral("P_EMPRESA")).setAsFloat(2);
        set.execProc();
        QCOMPARE(scalar(QStringLiteral("A"), QStringLiteral("select tavro.pkg_tavro_get_empresa()")).toInt(), 2);
        // "B" has not chosen a company, so it reads null: the choice made by "A" is not visible
        // outside its session.
        QVERIFY(scalar(QStringLiteral("B"), QStringLiteral("select tavro.pkg_tavro_get_empresa()")).isNull());
        // The answer is a number, 1 or 0. Company 1 is allowed although company 2 is the current
        // one, so the permission depends on the login and not on the current choice.
        QCOMPARE(scalar(QStringLiteral("A"), QStringLiteral("select tavro.permissao_empresa(1)")).toInt(), 1);
        QCOMPARE(scalar(QStringLiteral("A"), QStringLiteral("select tavro.permissao_empresa(3)")).toInt(), 0);
        exec(QStringLiteral("A"), QStringLiteral("select tavro.set_nls_parameters()"));
        // The date is chosen to tell the two readings apart: day first gives 7 March, month first
        // would give 3 July.
        QCOMPARE(scalar(QStringLiteral("A"), QStringLiteral("select '07/03/2026'::date")).toDate(), QDate(2026, 3, 7));
    }

    // The expected value is a QVariant because some rows compare text and one compares a boolean.
    void textFunctions_data()
    {
        QTest::addColumn<QString>("sql");
        QTest::addColumn<QVariant>("expected");
        QTest::newRow("cnpj") << "select tavro.formata_cnpj('12345678000199')" << QVariant("12.345.678/0001-99");
        // The dot is dropped, leaving 1234, which is filled with zeros on the left to 14 digits:
        // 00000000001234 becomes 00.000.000/0012-34.
        QTest::newRow("cnpj short") << "select tavro.formata_cnpj('12.34')" << QVariant("00.000.000/0012-34");
        QTest::newRow("cpf") << "select tavro.formata_cpf('12345678909')" << QVariant("123.456.789-09");
        QTest::newRow("digits") << "select tavro.so_numero('12.345.678/0001-99')" << QVariant("12345678000199");
        // Text without digits gives null and not an empty string. The test is made in SQL so that
        // the null itself is what gets checked.
        QTest::newRow("no digits") << "select tavro.so_numero('abc') is null" << QVariant(true);
        // numbers formatted with a comma as decimal and a dot as group separator
        QTest::newRow("decimal and group") << "select tavro.to_char_nls(1234.5, '999G990D00', 'NLS_NUMERIC_CHARACTERS='',.''')"
                                           << QVariant("   1.234,50");
        // FM drops the leading blanks seen in the row above: there, one blank stands for the sign
        // and two for unused digits. The third argument is left out and the comma is still used
        // for decimals, so it is the default here.
        QTest::newRow("fill mode") << "select tavro.to_char_nls(1234.5::float8, 'FM999G990D000')" << QVariant("1.234,500");
        QTest::newRow("negative") << "select trim(tavro.to_char_nls(-7.25, '999G990D00'))" << QVariant("-7,25");
        // A literal point in the model is kept as it is; only G and D stand for the separators
        // that are exchanged.
        QTest::newRow("no separators in the model") << "select tavro.to_char_nls(1234.5, 'FM99990.0')" << QVariant("1234.5");
        QTest::newRow("date") << "select tavro.to_char_nls(timestamp '2026-12-15 08:05:00', 'DD/MM/YYYY HH24:MI')"
                              << QVariant("15/12/2026 08:05");
        // Two bytes per character, low byte first: A is 0041 and becomes 4100, ç is 00E7 and
        // becomes E700.
        QTest::newRow("utf-16 hex") << "select tavro.texto_para_hex_utf16('Aç')" << QVariant("4100E700");
    }
    void textFunctions()
    {
        QFETCH(QString, sql);
        QFETCH(QVariant, expected);
        QCOMPARE(scalar(QStringLiteral("A"), sql), expected);
    }

    void generatingACheck()
    {
        // Order 3 is released and has no check yet.
        const QVariantMap oc{{QStringLiteral("ANO"), double(year)}, {QStringLiteral("NUM"), 3.0}};
        // The release is looked up because its id belongs to the demo data; it is needed for the
        // call and again for the comparisons.
        const double release = scalar(QStringLiteral("A"),
            QStringLiteral("select id_liberacao_confere_fisica from tavro_mat.liberacao_confere_fisica"
                           " where ano_ordem_compra = :ANO and numero_ordem_compra = :NUM"), oc).toDouble();
        StoredProc gera(QStringLiteral("A"), QStringLiteral("TAVRO_MAT.GERA_CONFERENCIA_FISICA_OC"), nullptr);
        gera.prepare();
        gera.paramByName(QStringLiteral("P_ANO_ORDEM_COMPRA")).setAsFloat(year);
        gera.paramByName(QStringLiteral("P_NUMERO_ORDEM_COMPRA")).setAsFloat(3);
        gera.paramByName(QStringLiteral("P_ID_LIBERACAO_CONFERE_FISICA")).setAsFloat(release);
        gera.execProc();

        // Joins the check to its release so that both directions of the link are read in one row:
        // the check names the release, and the release names the check.
        Query check(QStringLiteral("A"), nullptr);
        check.setSql(QStringLiteral("select c.id_conferencia_fisica_oc, c.situacao, c.usuario_criacao,"
                                    "       c.id_liberacao_confere_fisica, l.id_conferencia_fisica_oc liberacao_conferencia"
                                    "  from tavro_mat.conferencia_fisica_oc c"
                                    "  join tavro_mat.liberacao_confere_fisica l using (id_liberacao_confere_fisica)"
                                    " where c.ano_ordem_compra = :ANO and c.numero_ordem_compra = :NUM"));
        check.paramByName(QStringLiteral("ANO")).setAsFloat(year);
        check.paramByName(QStringLiteral("NUM")).setAsFloat(3);
        check.open();
        // One call makes exactly one check, and the values below come from that row.
        QCOMPARE(check.recordCount(), 1);
        QCOMPARE(check.fieldByName(QStringLiteral("SITUACAO")).asString(), QStringLiteral("E"));
        QCOMPARE(check.fieldByName(QStringLiteral("USUARIO_CRIACAO")).asString(), QStringLiteral("demo"));
        QCOMPARE(check.fieldByName(QStringLiteral("ID_LIBERACAO_CONFERE_FISICA")).asFloat(), release);
        // The routine also writes back into the release: its check id must be the id of the check
        // just made.
        QCOMPARE(check.fieldByName(QStringLiteral("LIBERACAO_CONFERENCIA")).asFloat(),
                 check.fieldByName(QStringLiteral("ID_CONFERENCIA_FISICA_OC")).asFloat());

        const QVariantMap id{{QStringLiteral("ID"), check.fieldByName(QStringLiteral("ID_CONFERENCIA_FISICA_OC")).asFloat()}};
        // Each item is written as material, origin and count, so "1007A-" is material 1007, origin
        // A, not counted yet. coalesce is needed because joining text with a null gives null, and
        // string_agg skips nulls: uncounted items would drop out of the list.
        QCOMPARE(scalar(QStringLiteral("A"), QStringLiteral(
                     "select string_agg(codigo_material || origem || coalesce(quantidade_conferida::text, '-'), ','"
                     " order by codigo_material) from tavro_mat.item_conferencia_fisica_oc"
                     " where id_conferencia_fisica_oc = :ID"), id).toString(),
                 QStringLiteral("1007A-,1012A-"));

        // a release of another order is refused with a clear message
        gera.paramByName(QStringLiteral("P_NUMERO_ORDEM_COMPRA")).setAsFloat(1);
        try {
            gera.execProc();
            QFAIL("accepted a release of another order");
        } catch (const EDatabaseError& e) {
            QCOMPARE(worded(e.message()), QStringLiteral("A liberação %1 não pertence à Ordem de Compra %2/1.")
                                              .arg(release).arg(year));
        }
    }

    // Calls the routine twice for one order with a count written in between, to show that
    // repeating the call neither adds rows nor loses counts.
    void generatingRedispatchRowsOnce()
    {
        StoredProc gera(QStringLiteral("A"), QStringLiteral("TAVRO_MAT.GERA_ORDEM_COMPRA_REDESPACHO"), nullptr);
        gera.prepare();
        gera.paramByName(QStringLiteral("P_ANO_ORDEM_COMPRA")).setAsFloat(year);
        gera.paramByName(QStringLiteral("P_NUMERO_ORDEM_COMPRA")).setAsFloat(20);
        gera.execProc();
        const QVariantMap oc{{QStringLiteral("ANO"), double(year)}, {QStringLiteral("NUM"), 20.0}};
        const QString rows = QStringLiteral(
            "select string_agg(codigo_material || ':' || coalesce(quantidade_conferida::text, '-'), ','"
            " order by codigo_material) from tavro_mat.ordem_compra_redespacho"
            " where ano_ordem_compra = :ANO and numero_ordem_compra = :NUM");
        // One row per material, both still uncounted.
        QCOMPARE(scalar(QStringLiteral("A"), rows, oc).toString(), QStringLiteral("1006:-,1008:-"));
        // A value that the routine itself would not put there, so a row made anew or reset by the
        // second call would show up as '-'.
        exec(QStringLiteral("A"), QStringLiteral("update tavro_mat.ordem_compra_redespacho set quantidade_conferida = 7"
                                                 " where ano_ordem_compra = :ANO and numero_ordem_compra = :NUM"), oc);
        gera.execProc();
        // Still two rows, each with its 7; the decimals come from the scale of the column.
        QCOMPARE(scalar(QStringLiteral("A"), rows, oc).toString(), QStringLiteral("1006:7.0000,1008:7.0000"));
    }

    // Each statement breaks one kind of rule, and the expected text shows what the user reads.
    // Names of tables, columns and values in it are taken from the server's message, so renaming a
    // column or constraint in the schema may change these texts.
    void errorWording_data()
    {
        QTest::addColumn<QString>("statement");
        QTest::addColumn<QString>("expected");
        QTest::newRow("duplicate key")
            << "insert into tavro_mat.unidade_medida values ('UN', 'OUTRA')"
            << "Registro duplicado: já existe um registro com estes dados.\nChave: codigo_unidade_medida = UN";
        QTest::newRow("missing reference")
            << "insert into tavro_mat.material (codigo_material, nome, codigo_unidade_medida) values (9, 'X', 'ZZ')"
            << "O registro informado não existe: codigo_unidade_medida = ZZ não encontrado em unidade_medida.";
        // Depends on at least one material that uses the unit UN; without one the delete would
        // succeed and take the unit away.
        QTest::newRow("still referenced")
            << "delete from tavro_mat.unidade_medida where codigo_unidade_medida = 'UN'"
            << "Não é possível excluir ou alterar este registro: ele ainda é utilizado em material.";
        QTest::newRow("required value")
            << "insert into tavro_mat.unidade_medida values ('XX', null)"
            << "Campo obrigatório não informado: descricao (unidade_medida).";
        // Eight characters into a column that holds six. The type name in brackets is the one
        // PostgreSQL reports; its message does not name the column.
        QTest::newRow("value too large")
            << "insert into tavro_mat.unidade_medida values ('ABCDEFGH', 'X')"
            << "Valor maior que o tamanho permitido para o campo (character varying(6)).";
        // Raised by the routine itself and not by a constraint, so the text reaches the user as it
        // was written there.
        QTest::newRow("business error")
            << "select tavro_mat.gera_ordem_compra_redespacho(1900, 1)"
            << "Ordem de Compra 1900/1 não encontrada.";
    }
    void errorWording()
    {
        QFETCH(QString, statement);
        QFETCH(QString, expected);
        // master data an administrator keeps: written as the superuser
        const QString raw = errorOf(QStringLiteral("S"), statement);
        // An empty text would mean that the statement ran, and the demo data would then be changed
        // for the tests that follow.
        QVERIFY(!raw.isEmpty());
        QCOMPARE(worded(raw), expected);
    }

    void errorWordingWithoutAState()
    {
        // Only the message text is given here, so the deadlock has to be recognised by its
        // wording.
        QCOMPARE(worded(QStringLiteral("ERROR:  deadlock detected")),
                 QStringLiteral("Conflito com a operação de outro usuário (deadlock). A operação foi desfeita; tente novamente."));
        // Text the routine does not recognise comes back unchanged, so no information is lost.
        QCOMPARE(worded(QStringLiteral("Sequence X não existe!")), QStringLiteral("Sequence X não existe!"));
    }

    void lockTimeoutIsWorded()
    {
        // The last argument, false, sets the value for the session and not just for one
        // transaction. "B" then gives up after 200 ms instead of waiting for as long as "A" holds
        // the row.
        exec(QStringLiteral("B"), QStringLiteral("select set_config('lock_timeout', '200ms', false)"));
        // A row lock lasts until its transaction ends. Without an open transaction it would be
        // released as soon as the select finished, and "B" would get the row at once.
        a->startTransaction();
        const QString lock = QStringLiteral("select 1 from tavro_mat.ordem_compra where ano_ordem_compra = %1"
                                            " and numero_ordem_compra = 1 for update").arg(year);
        exec(QStringLiteral("A"), lock);
        // The same statement on the other connection: it waits for the row, reaches the limit and
        // fails.
        const QString raw = errorOf(QStringLiteral("B"), lock);
        // Done before the comparison, which may leave the function early: the lock must not
        // outlast this test.
        a->rollback();
        QCOMPARE(worded(raw), QStringLiteral("O registro está bloqueado por outro usuário. Aguarde alguns instantes e tente novamente."));
    }

    void accountingInconsistencies()
    {
        // The company chosen by an earlier test is still set in this session, so it is set again
        // here; the expected text below names company 1.
        exec(QStringLiteral("A"), QStringLiteral("select tavro.pkg_tavro_set_empresa(1)"));
        const QString raw = errorOf(QStringLiteral("A"), QStringLiteral("select tavro_fis.pkg_contabilizacao_online_contabiliza()"));
        QVERIFY2(raw.contains(QLatin1String("CTB_ONLINE")), qPrintable(raw));
        // A failing statement undoes whatever it wrote, so the list is stored by a separate call
        // after the error.
        exec(QStringLiteral("A"), QStringLiteral("select tavro_fis.pkg_inconsistencia_contabil_grava_inconsistencia()"));
        // Puts the whole list into one ordered text. string_agg over no rows gives null, which is
        // how the empty list is recognised further down.
        const QString list = QStringLiteral("select string_agg(especie || ': ' || descricao_erro, ' | ' order by especie)"
                                            "  from tavro_fis.inconsistencia_contabilizacao");
        QCOMPARE(scalar(QStringLiteral("A"), list).toString(),
                 QStringLiteral("CT-E: Conta crédito não informada na regra contábil da espécie CT-E. | "
                                "RPA: Não existe regra contábil para a espécie RPA na empresa 1."));
        QVERIFY(scalar(QStringLiteral("B"), list).isNull()); // another workstation sees none
        exec(QStringLiteral("A"), QStringLiteral("select tavro_fis.pkg_inconsistencia_contabil_zera_inconsistencia()"));
        // Null again for the session that wrote the list, so clearing leaves no row visible to it.
        QVERIFY(scalar(QStringLiteral("A"), list).isNull());
    }

    void layoutUseIsRecorded()
    {
        // Created by the superuser, as a warehouse login may not add layouts.
        exec(QStringLiteral("S"), QStringLiteral("insert into tavro_ven.layout_exp (id_layout_exp, descricao) values (90, 'TESTE')"));
        // "demo" has no right to update a layout directly, yet through this routine it can record
        // that one was used.
        exec(QStringLiteral("A"), QStringLiteral("select tavro_ven.pkg_layout_exp_setar_data_utilizacao(:ID_LAYOUT_EXP)"),
             {{QStringLiteral("ID_LAYOUT_EXP"), 90.0}});
        // The date is part of the condition: were it missing, no row would be found and the
        // comparison with "demo" would fail too.
        QCOMPARE(scalar(QStringLiteral("A"), QStringLiteral("select usuario_utilizacao from tavro_ven.layout_exp"
                                                            " where id_layout_exp = 90 and data_utilizacao is not null")).toString(),
                 QStringLiteral("demo"));
        QCOMPARE(worded(errorOf(QStringLiteral("A"), QStringLiteral("select tavro_ven.pkg_layout_exp_setar_data_utilizacao(91)"))),
                 QStringLiteral("Layout 91 não encontrado."));
    }

    // The production totals of the orders follow every change of the boxes, whatever the
    // statement, and only the boxes' triggers write them.
    void productionTotalsFollowTheBoxes()
    {
        // Compares the stored totals with totals counted afresh from the boxes, in both
        // directions, so 0 means equal sets. Rows that are zero throughout are left out because an
        // order whose boxes have all gone keeps its row but has no group on the other side.
        // "except" treats two nulls as equal, so boxes without an item are compared as well.
        const QString diferencas = QStringLiteral(
            "with totais as (select id_tabela_pcp, sequencial_produto, id_item_tabela_pcp, caixas, quantidade, peso"
            "                  from tavro_pcp.producao_tabela_pcp where caixas <> 0 or quantidade <> 0 or peso <> 0),"
            "     caixas as (select id_tabela_pcp, sequencial_produto, id_item_tabela_pcp, count(*) caixas,"
            "                       coalesce(sum(quantidade), 0) quantidade, coalesce(sum(peso), 0) peso"
            "                  from tavro_pcp.lote_entrada where id_tabela_pcp is not null group by 1, 2, 3)"
            "select count(*) from ((table totais except table caixas) union all (table caixas except table totais)) d");
        // The steps build on each other: twenty boxes in one statement; one box without weight or
        // quantity and one without an order; changed amounts; box 506 moved from item 1 to item 2;
        // box 507 taken out of the order; box 601 brought in without an item; a column that plays
        // no part in the totals; and a delete of several rows.
        const QStringList passos{
            QStringLiteral("insert into tavro_pcp.lote_entrada (id_lote_entrada, sequencial_produto, peso, quantidade, id_tabela_pcp,"
                           " id_item_tabela_pcp) select 500 + g, 1 + g % 2, 10.5, g, 1, 1 + g % 2 from generate_series(1, 20) g"),
            QStringLiteral("insert into tavro_pcp.lote_entrada (id_lote_entrada, sequencial_produto, peso, quantidade, id_tabela_pcp)"
                           " values (600, 3, null, null, 1), (601, 3, 2, 1, null)"),
            QStringLiteral("update tavro_pcp.lote_entrada set quantidade = quantidade + 1, peso = 11 where id_lote_entrada between 501 and 505"),
            QStringLiteral("update tavro_pcp.lote_entrada set id_item_tabela_pcp = 2, sequencial_produto = 2 where id_lote_entrada = 506"),
            QStringLiteral("update tavro_pcp.lote_entrada set id_tabela_pcp = null where id_lote_entrada = 507"),
            QStringLiteral("update tavro_pcp.lote_entrada set id_tabela_pcp = 1, id_item_tabela_pcp = null where id_lote_entrada = 601"),
            QStringLiteral("update tavro_pcp.lote_entrada set segunda_via = 1 where id_lote_entrada > 500"),
            QStringLiteral("delete from tavro_pcp.lote_entrada where id_lote_entrada in (508, 509, 600)"),
        };
        // the boxes are written as the superuser: the steps change columns the label runs never do
        for (const QString& passo : passos) {
            exec(QStringLiteral("S"), passo);
            // Checked after each step, so a failure names the statement that broke the totals and
            // not just the end result.
            QVERIFY2(scalar(QStringLiteral("A"), diferencas).toInt() == 0, qPrintable(passo));
        }
        // Guards against two empty sides agreeing. The steps leave 20 + 1 (box 600) - 1 (507) + 1
        // (601) - 3 (deleted) = 18 boxes; the demo data may add its own, hence "at least".
        QVERIFY(scalar(QStringLiteral("A"), QStringLiteral("select sum(caixas) from tavro_pcp.producao_tabela_pcp where id_tabela_pcp = 1"))
                    .toInt() >= 18);
        // A direct change is refused for lack of rights, which leaves the triggers as the way the
        // application's writes reach the totals.
        QVERIFY(errorOf(QStringLiteral("A"), QStringLiteral("update tavro_pcp.producao_tabela_pcp set caixas = 0"))
                    .contains(QLatin1String("permission denied")));
        // Removes every box the steps added, 601 included, and spares those up to 500.
        exec(QStringLiteral("S"), QStringLiteral("delete from tavro_pcp.lote_entrada where id_lote_entrada > 500"));
    }

    // The label print log takes what the label runs write (a row, then its counts) and
    // nothing else: its rows are neither rewritten nor removed by the application.
    void printLogIsWrittenOnlyAsTheLabelRunsDo()
    {
        // The id is fixed so that the statements below can find the row. The port is only stored
        // as text; no printer is contacted. The sent and failed counts are not given.
        exec(QStringLiteral("A"), QStringLiteral("insert into tavro_mat.registro_impressao_etiqueta (id_registro_impressao_etiqueta,"
                                                 " ano_ordem_compra, numero_ordem_compra, codigo_material, porta, etiquetas_pedidas)"
                                                 " values (990001, 2026, 1, 1001, 'tcp://127.0.0.1:9100', 5)"));
        // Counts are raised in place, and coalesce keeps the first failure message when later
        // labels fail too.
        exec(QStringLiteral("A"), QStringLiteral("update tavro_mat.registro_impressao_etiqueta set etiquetas_enviadas = etiquetas_enviadas + 1,"
                                                 " etiquetas_com_falha = etiquetas_com_falha + 1, falha = coalesce(falha, 'sem papel')"
                                                 " where id_registro_impressao_etiqueta = 990001"));
        // 1/1 also shows that both counts start at 0: a null start would have stayed null after
        // adding 1, and so would the joined text.
        QCOMPARE(scalar(QStringLiteral("A"), QStringLiteral("select etiquetas_enviadas || '/' || etiquetas_com_falha || ' ' || falha"
                                                            " from tavro_mat.registro_impressao_etiqueta where id_registro_impressao_etiqueta = 990001"))
                     .toString(),
                 QStringLiteral("1/1 sem papel"));
        // The same table, but other columns: the right to update covers the counts and the failure
        // text, not the port or the user. PostgreSQL checks rights before it looks at rows, so no
        // condition is needed to provoke the refusal.
        for (const QString& sql : {QStringLiteral("update tavro_mat.registro_impressao_etiqueta set porta = 'outra'"),
                                   QStringLiteral("update tavro_mat.registro_impressao_etiqueta set usuario = 'outro'"),
                                   QStringLiteral("delete from tavro_mat.registro_impressao_etiqueta")})
            QVERIFY2(errorOf(QStringLiteral("A"), sql).contains(QLatin1String("permission denied")), qPrintable(sql));
    }
};

QTEST_GUILESS_MAIN(TestServerRoutines)
#include "tst_server_routines.moc"
