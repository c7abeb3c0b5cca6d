// What the server refuses a warehouse login, whatever statement it sends: rows of
// companies it may not use, the rights and parameters an administrator keeps, label
// layouts every workstation runs, stored invoices, versions, the print log, and the
// counts of a closed check or redispatch. The statements are sent as psql would send
// them, as the plain login and after the role the module enables.
#include "TestDatabase.h"

#include <QSqlError>
#include <QSqlQuery>
#include <QtTest>

namespace {

// Result of one statement as the server saw it. On failure only error is filled and rows keeps its
// initial value, so a caller checks ok before reading rows.
struct Outcome
{
    bool ok = false;
    // Starts at -1 so that a statement that failed is never taken for one that ran and reached no
    // row.
    int rows = -1;
    QString error;
};

// Runs one statement on the connection it is given; QSqlDatabase is a handle, so the copy still
// works on the same session and its current role.
Outcome run(QSqlDatabase db, const QString& sql)
{
    QSqlQuery q(db);
    Outcome o;
    o.ok = q.exec(sql);
    if (!o.ok) {
        // databaseText() is the server's own message, without the text the Qt driver adds.
        o.error = q.lastError().databaseText();
        return o;
    }
    // For a select, rows is the first column of the first row and not the number of rows: a
    // "select count(*)" that counts nothing gives 0. For an update, insert or delete it is the
    // number of rows touched. An attempt hidden by a row policy therefore ends in 0 either way,
    // which is what "none" compares with.
    o.rows = q.isSelect() ? (q.next() ? q.value(0).toInt() : 0) : q.numRowsAffected();
    return o;
}

} // namespace

// Qt Test runs the slots in the order they are declared, all against one database prepared in
// initTestCase. What a slot commits is seen by the slots after it, so a new test should use rows
// of its own or put back what it changes, as closerIsTheSessionsLogin does by re-opening check 1.
class TestDireitos : public QObject
{
    Q_OBJECT
    std::unique_ptr<testsupport::TestDatabase> server;
    // Orders are keyed by year and number; this year completes the key wherever a statement
    // inserts or generates rows for an order.
    int year = QDate::currentDate().year();

    // Reads one value as the administrator, to see what is really stored and not what the policies
    // let "demo" see. A statement that fails or finds no row gives an invalid QVariant, which
    // turns into an empty string or false and so fails the comparisons below.
    QVariant adminScalar(const QString& sql)
    {
        QSqlDatabase db = server->connect(QStringLiteral("tavro_admin"));
        QSqlQuery q(db);
        if (!q.exec(sql) || !q.next())
            return {};
        return q.value(0);
    }
    // Connects as "demo" in both cases. With an empty role the session stays the plain login;
    // otherwise "set role" changes the current user, whose rights are then checked, while the
    // session user is still "demo".
    QSqlDatabase login(const QString& role)
    {
        QSqlDatabase db = server->connect(QStringLiteral("demo"));
        if (!role.isEmpty())
            QSqlQuery(db).exec(QStringLiteral("set role %1").arg(role));
        return db;
    }

private Q_SLOTS:
    void initTestCase()
    {
        // The rows of order 60 must exist for the "none" attempts to prove something: with nothing
        // stored, a count or an update on another company's rows would give 0 even with no policy
        // at all. The release goes in first because the routine that generates the check is given
        // its id, 9001. arg() replaces each %1, so the year is passed once.
        server = std::make_unique<testsupport::TestDatabase>();
        // Company 3 is not open to "demo": an order of it with a release, an open check
        // and a print log row; and a closed check of company 1.
        server->admin(QStringLiteral(
            "insert into tavro_mat.liberacao_confere_fisica (id_liberacao_confere_fisica, ano_ordem_compra,"
            " numero_ordem_compra, usuario_liberacao, data_liberacao)"
            " values (9001, %1, 60, 'outro', localtimestamp(0));"
            "select tavro_mat.gera_conferencia_fisica_oc(%1, 60, 9001);"
            "insert into tavro_mat.registro_impressao_etiqueta (ano_ordem_compra, numero_ordem_compra,"
            " codigo_material, etiquetas_pedidas) values (%1, 60, 1001, 1);")
                          .arg(year));
    }
    void cleanupTestCase() { server.reset(); }

    // Qt Test calls this before the slot of the same name without "_data", then runs that slot
    // once for each row added here.
    void refusedToAWarehouseLogin_data()
    {
        // Empty for the plain login, otherwise the role to enable before the statement runs.
        QTest::addColumn<QString>("role");
        QTest::addColumn<QString>("sql");
        // "denied": the server refuses the statement; "none": it runs and reaches no row
        QTest::addColumn<QString>("expected");
        // Needed only by the two inserts that name an order by its full key.
        const QString y = QString::number(year);
        // Each entry is a title, a statement and the expected outcome. A write is "denied" when
        // the server raises an error, but "none" when a policy hides the target rows: the update
        // then succeeds on nothing. An insert has no existing row to hide, so releasing order 60
        // is expected to be denied, while deleting its release is expected to reach none.
        const QList<std::array<QString, 3>> attempts = {
            {QStringLiteral("a company given to oneself"),
             QStringLiteral("insert into tavro.usuario_empresa (usuario, codigo_empresa) values ('demo', 3)"),
             QStringLiteral("denied")},
            {QStringLiteral("a company taken from another"),
             QStringLiteral("delete from tavro.usuario_empresa where usuario = 'demo2'"), QStringLiteral("denied")},
            {QStringLiteral("checking parameters"),
             QStringLiteral("insert into tavro_mat.parametro_mat_conf_cega (codigo_empresa, usuario, liberar, conferir)"
                            " values (3, 'demo', 1, 1)"),
             QStringLiteral("denied")},
            {QStringLiteral("another login's parameters read"),
             QStringLiteral("select count(*) from tavro_mat.parametro_mat_conf_cega where usuario <> 'demo'"),
             QStringLiteral("none")},
            {QStringLiteral("layout SQL rewritten"),
             QStringLiteral("update tavro_ven.layout_exp set sql = 'select pg_sleep(1)'"), QStringLiteral("denied")},
            {QStringLiteral("layout ZPL rewritten"), QStringLiteral("update tavro_ven.layout_exp set layout = '^XA^XZ'"),
             QStringLiteral("denied")},
            {QStringLiteral("layout added"),
             QStringLiteral("insert into tavro_ven.layout_exp (id_layout_exp, descricao, sql) values (999, 'x', 'select 1')"),
             QStringLiteral("denied")},
            {QStringLiteral("layout fields"), QStringLiteral("delete from tavro_ven.layout_exp_campo"),
             QStringLiteral("denied")},
            {QStringLiteral("numbering parameters"),
             QStringLiteral("update tavro_pcp.parametro_numero_etiqueta set codigo_empresa = codigo_empresa"),
             QStringLiteral("denied")},
            {QStringLiteral("unit conversions"),
             QStringLiteral("insert into tavro_mat.conversao_unidade_medida (unidade_origem, unidade_destino, fator)"
                            " values ('UN', 'KG', 2)"),
             QStringLiteral("denied")},
            {QStringLiteral("supplier codes rewritten"),
             QStringLiteral("update tavro_mat.material_fornecedor_nfe set codigo_material = 1001"),
             QStringLiteral("denied")},
            {QStringLiteral("printer settings"), QStringLiteral("update tavro_pcp.parametro_balanca set porta_impressora = 'x'"),
             QStringLiteral("denied")},
            {QStringLiteral("raw invoice bytes"),
             QStringLiteral("insert into tavro_mat.xml_nfe (chave_acesso_nfe, documento, cnpj_destinatario)"
                            " values (repeat('1', 44), 'qualquer coisa', '11222333000181')"),
             QStringLiteral("denied")},
            {QStringLiteral("a stored invoice removed"), QStringLiteral("delete from tavro_mat.xml_nfe"),
             QStringLiteral("denied")},
            {QStringLiteral("a version set by hand"),
             QStringLiteral("update tavro_mat.conferencia_fisica_oc set versao = 1"), QStringLiteral("denied")},
            {QStringLiteral("print log rewritten"),
             QStringLiteral("update tavro_mat.registro_impressao_etiqueta set etiquetas_pedidas = 0"),
             QStringLiteral("denied")},
            {QStringLiteral("another workstation's save token removed"),
             QStringLiteral("delete from tavro.gravacao_confirmada"), QStringLiteral("denied")},
            {QStringLiteral("another company's orders read"),
             QStringLiteral("select count(*) from tavro_mat.ordem_compra where codigo_empresa = 3"),
             QStringLiteral("none")},
            {QStringLiteral("another company's check read"),
             QStringLiteral("select count(*) from tavro_mat.item_conferencia_fisica_oc where numero_ordem_compra = 60"),
             QStringLiteral("none")},
            {QStringLiteral("another company's print log read"),
             QStringLiteral("select count(*) from tavro_mat.registro_impressao_etiqueta where numero_ordem_compra = 60"),
             QStringLiteral("none")},
            {QStringLiteral("another company's counts written"),
             QStringLiteral("update tavro_mat.item_conferencia_fisica_oc set quantidade_conferida = 1"
                            " where numero_ordem_compra = 60"),
             QStringLiteral("none")},
            {QStringLiteral("another company's release undone"),
             QStringLiteral("delete from tavro_mat.liberacao_confere_fisica where numero_ordem_compra = 60"),
             QStringLiteral("none")},
            {QStringLiteral("another company's order released"),
             QStringLiteral("insert into tavro_mat.liberacao_confere_fisica (id_liberacao_confere_fisica,"
                            " ano_ordem_compra, numero_ordem_compra) values (9002, %1, 60)")
                 .arg(y),
             QStringLiteral("denied")},
            {QStringLiteral("an order moved to another company"),
             QStringLiteral("update tavro_mat.ordem_compra set codigo_empresa = 3 where numero_ordem_compra = 1"),
             QStringLiteral("denied")},
            {QStringLiteral("counts of a closed check"),
             QStringLiteral("update tavro_mat.item_conferencia_fisica_oc set quantidade_conferida = 1"
                            " where id_conferencia_fisica_oc = 2"),
             QStringLiteral("denied")},
            {QStringLiteral("a count added to a closed check"),
             QStringLiteral("insert into tavro_mat.item_conferencia_fisica_oc (id_item_conferencia_fisica_oc,"
                            " id_conferencia_fisica_oc, ano_ordem_compra, numero_ordem_compra, codigo_material,"
                            " quantidade_conferida, origem) values (9100, 2, %1, 5, 1010, 3, 'M')")
                 .arg(y),
             QStringLiteral("denied")},
            {QStringLiteral("a count removed from a closed check"),
             QStringLiteral("delete from tavro_mat.item_conferencia_fisica_oc where id_conferencia_fisica_oc = 2"),
             QStringLiteral("denied")},
            {QStringLiteral("counts of a closed redispatch"),
             QStringLiteral("update tavro_mat.ordem_compra_redespacho set quantidade_conferida = 1"
                            " where numero_ordem_compra = 22"),
             QStringLiteral("denied")},
        };
        // The whole list runs twice, because the rights of the login and those of the role it
        // enables are granted separately in PostgreSQL: a grant given to one of them by mistake
        // shows up in one half only.
        for (const QString& role : {QString(), QStringLiteral("tavro_user")}) {
            // The suffix keeps the row names distinct: "layout fields" and "layout fields (set
            // role)" tell at once under which role a statement got through.
            for (const auto& a : attempts)
                QTest::newRow(qPrintable(a[0] + (role.isEmpty() ? QString() : QStringLiteral(" (set role)"))))
                    << role << a[1] << a[2];
        }
    }
    // Runs one attempt. login() is called for each data row, so the role of one row is not carried
    // into the next.
    void refusedToAWarehouseLogin()
    {
        QFETCH(QString, role);
        QFETCH(QString, sql);
        QFETCH(QString, expected);
        const Outcome o = run(login(role), sql);
        // Any server error counts as a refusal and its text is not compared, so a statement added
        // to the list must be well formed and name existing columns for its row to mean something.
        if (expected == QLatin1String("denied")) {
            // When the statement ran after all, the message tells how many rows it reached, which
            // separates a missing policy from a missing right.
            QVERIFY2(!o.ok, qPrintable(QStringLiteral("ran, %1 row(s)").arg(o.rows)));
        } else {
            // Checked before the row count so that an unexpected error is reported with the
            // server's text, not as a mere -1 against 0.
            QVERIFY2(o.ok, qPrintable(o.error));
            QCOMPARE(o.rows, 0);
        }
    }

    // The who-columns are the session's login, whatever the statement names.
    void closerIsTheSessionsLogin()
    {
        // One connection serves the whole test: the same login closes the check, is refused,
        // re-opens it and writes again.
        QSqlDatabase db = login(QString());
        // The statement names 'outro' as the closer on purpose. It must succeed, and the server
        // must put the session's login in place of that name.
        QVERIFY(run(db, QStringLiteral("update tavro_mat.conferencia_fisica_oc set situacao = 'F',"
                                       " usuario_fechamento = 'outro', data_fechamento = localtimestamp(0)"
                                       " where id_conferencia_fisica_oc = 1"))
                    .ok);
        // Read back through the administrator's connection, so the value compared is the one
        // committed to the table.
        QCOMPARE(adminScalar(QStringLiteral("select usuario_fechamento from tavro_mat.conferencia_fisica_oc"
                                            " where id_conferencia_fisica_oc = 1"))
                     .toString(),
                 QStringLiteral("demo"));
        // a closed check's counts refused, re-opened they are written again
        QVERIFY(!run(db, QStringLiteral("update tavro_mat.item_conferencia_fisica_oc set quantidade_conferida = 2"
                                        " where id_conferencia_fisica_oc = 1"))
                     .ok);
        // Going back to state 'E' also clears who closed the check and when. This is what makes
        // the last update of the test possible, and it leaves check 1 open for later slots.
        QVERIFY(run(db, QStringLiteral("update tavro_mat.conferencia_fisica_oc set situacao = 'E',"
                                       " usuario_fechamento = null, data_fechamento = null"
                                       " where id_conferencia_fisica_oc = 1"))
                    .ok);
        QVERIFY(run(db, QStringLiteral("update tavro_mat.item_conferencia_fisica_oc set quantidade_conferida = 2"
                                       " where id_conferencia_fisica_oc = 1"))
                    .ok);
    }

    // The policies are on, and a login's statements by key still reach their rows
    // through the indexes (a policy over operators the server does not trust would make
    // each save and list read whole tables).
    void policiesKeepTheIndexes_data()
    {
        // The statements are only explained, never executed, so their values do not matter; their
        // tables and conditions do. Together they touch the four tables whose plans are examined
        // below. A new statement should filter on a column that has an index, or the test will
        // report a sequential scan.
        QTest::addColumn<QString>("sql");
        QTest::newRow("a count saved") << QStringLiteral(
            "update tavro_mat.item_conferencia_fisica_oc set quantidade_conferida = 1 where id_item_conferencia_fisica_oc = 1");
        // Locking a row brings in the update policies besides the select ones, so this plan may
        // carry more conditions than a plain read of the same key.
        QTest::newRow("a check locked") << QStringLiteral(
            "select situacao from tavro_mat.conferencia_fisica_oc where id_conferencia_fisica_oc = 1 for update");
        // Reads two protected tables at once: the orders by company and delivery date, then their
        // checks through the year and number of the order.
        QTest::newRow("an order's checks") << QStringLiteral(
            "select 1 from tavro_mat.ordem_compra oc join tavro_mat.conferencia_fisica_oc c"
            " on c.ano_ordem_compra = oc.ano_ordem_compra and c.numero_ordem_compra = oc.numero_ordem_compra"
            " where oc.codigo_empresa = 1 and oc.previsao_entrega between current_date and current_date + 1");
        QTest::newRow("a redispatch row counted") << QStringLiteral(
            "update tavro_mat.ordem_compra_redespacho set quantidade_conferida = 1 where id_ordem_compra_redespacho = 1");
    }
    void policiesKeepTheIndexes()
    {
        QFETCH(QString, sql);
        // Asserted first because the plans would prove nothing otherwise: with row security off no
        // policy is added to the query and the indexes would be used anyway.
        QCOMPARE(adminScalar(QStringLiteral("select bool_and(relrowsecurity) from pg_class where oid in"
                                            " ('tavro_mat.ordem_compra'::regclass, 'tavro_mat.conferencia_fisica_oc'::regclass,"
                                            "  'tavro_mat.item_conferencia_fisica_oc'::regclass)"))
                     .toBool(),
                 true);
        QSqlDatabase db = login(QString());
        // The setting below belongs to the session, so the same connection must also run the
        // explain.
        QSqlQuery q(db);
        // the demo tables are small enough to read whole: ask for an index wherever one may serve
        QVERIFY(q.exec(QStringLiteral("set enable_seqscan = off")));
        // Without "analyze" the server plans the update but does not carry it out, so no count
        // changes here.
        QVERIFY2(q.exec(QStringLiteral("explain (costs off) ") + sql), qPrintable(q.lastError().text()));
        QString plan;
        // The server returns the plan one line per row; the lines are joined so the whole plan can
        // be searched, and printed if the test fails.
        while (q.next())
            plan += q.value(0).toString() + u'\n';
        // Turning sequential scans off only makes them very costly, so one still appears where no
        // index can serve, and that is what is looked for. The space after "ordem_compra" keeps
        // that name from matching ordem_compra_redespacho, which has its own test; it finds the
        // table because the join gives it an alias, as in "Seq Scan on ordem_compra oc".
        QVERIFY2(!plan.contains(QLatin1String("Seq Scan on ordem_compra ")) &&
                     !plan.contains(QLatin1String("Seq Scan on conferencia_fisica_oc")) &&
                     !plan.contains(QLatin1String("Seq Scan on item_conferencia_fisica_oc")) &&
                     !plan.contains(QLatin1String("Seq Scan on ordem_compra_redespacho")),
                 qPrintable(plan));
    }

    // An invoice's XML reaches the table only through the routine that reads it: for the
    // key it names, addressed to a company of the login; an unverified document gives
    // way to a verified one of the same key, and both are kept.
    void invoiceStoredOnlyAsTheDocumentSays()
    {
        // The companies' numbers are read from the database, so the documents below match whatever
        // the demo data holds: company 1 is open to "demo", company 3 is not.
        const QString cnpj1 = adminScalar(QStringLiteral("select cnpj from tavro_fis.empresa where codigo_empresa = 1")).toString();
        const QString cnpj3 = adminScalar(QStringLiteral("select cnpj from tavro_fis.empresa where codigo_empresa = 3")).toString();
        // 4 + 39 + 1 characters make the 44 of an access key.
        const QString key = QStringLiteral("3526") + QString(39, u'0') + u'9';
        // Builds a small document for a key and a recipient. extra goes inside infNFe, so two
        // documents can share key, recipient, number and issuer and still differ in content.
        auto xml = [&](const QString& id, const QString& dest, const QString& extra = {}) {
            return QStringLiteral("<nfeProc xmlns=\"http://www.portalfiscal.inf.br/nfe\"><NFe><infNFe Id=\"NFe%1\">"
                                  "<ide><nNF>77</nNF><serie>1</serie></ide><emit><CNPJ>99888777000166</CNPJ></emit>"
                                  "<dest><CNPJ>%2</CNPJ></dest>%3</infNFe></NFe></nfeProc>")
                .arg(id, dest, extra);
        };
        QSqlDatabase db = login(QString());
        // Offers a document under the one fixed key and sums up the answer as a line of words, so
        // each step below is a single comparison. The Id inside the document may differ from that
        // key, which is how the mismatch is tested.
        auto store = [&](const QString& doc, bool verified) {
            QSqlQuery q(db);
            q.prepare(QStringLiteral("select novo, igual, cadeia_verificada, substituiu, usuario"
                                     "  from tavro_mat.armazena_xml_nfe(?, convert_to(?, 'UTF8'), 'teste', ?, 'veredito')"));
            q.addBindValue(key);
            q.addBindValue(doc);
            q.addBindValue(verified);
            // A raised error and an empty result both come back with the "refused: " prefix.
            if (!q.exec() || !q.next())
                return QStringLiteral("refused: ") + q.lastError().databaseText();
            // In order: stored now or an earlier one kept, offered document equal to the stored
            // one or not, verified or not, whether it replaced another, and the login recorded.
            return QStringLiteral("%1 %2 %3 %4 %5")
                .arg(q.value(0).toBool() ? "novo" : "mantido", q.value(1).toBool() ? "igual" : "outro",
                     q.value(2).toBool() ? "verificado" : "nao-verificado", q.value(3).toBool() ? "substituiu" : "-",
                     q.value(4).toString());
        };
        QVERIFY(store(xml(key, cnpj3), false).startsWith(QLatin1String("refused: ")));           // not its company
        QVERIFY(store(xml(key.left(43) + u'8', cnpj1), false).startsWith(QLatin1String("refused: "))); // another key
        QVERIFY(store(QStringLiteral("<!DOCTYPE x>") + xml(key, cnpj1), false).startsWith(QLatin1String("refused: ")));
        // From here on the order of the calls matters, as each one meets what the last one stored.
        // This is the document refused just above without its DOCTYPE line, which shows that the
        // line was the reason for the refusal.
        QCOMPARE(store(xml(key, cnpj1), false), QStringLiteral("novo igual nao-verificado - demo"));
        // Other content under the same key, now verified: it takes the place of the unverified
        // document.
        QCOMPARE(store(xml(key, cnpj1, QStringLiteral("<infAdic/>")), true), QStringLiteral("novo igual verificado substituiu demo"));
        // Verified as well, but a verified document is already stored: that one stays, and "outro"
        // says the offered one differs from it.
        QCOMPARE(store(xml(key, cnpj1, QStringLiteral("<x/>")), true), QStringLiteral("mantido outro verificado - demo"));
        // Exactly one document was replaced, and its number and issuer are those written in the
        // XML. count(*) needs the other columns aggregated too, hence min(); with no row min() is
        // null, the joined text is null and the comparison fails.
        QCOMPARE(adminScalar(QStringLiteral("select count(*) || ' ' || min(numero_nota) || ' ' || min(cnpj_emitente)"
                                            " from tavro_mat.xml_nfe_substituido where chave_acesso_nfe = '%1'").arg(key))
                     .toString(),
                 QStringLiteral("1 77 99888777000166"));
    }

    // An administrator maintains what a warehouse login may not.
    void administratorMaintainsRightsAndLayouts()
    {
        // The counterpart of the refusals: the unit conversion inserted here is the very statement
        // refused to "demo", so the difference lies in the login and not in the statement.
        QSqlDatabase db = server->connect(QStringLiteral("demo_gestor"));
        for (const QString& sql :
             {QStringLiteral("insert into tavro.usuario_empresa (usuario, codigo_empresa) values ('demo2', 2)"),
              QStringLiteral("insert into tavro_mat.parametro_mat_conf_cega (codigo_empresa, usuario, liberar, conferir)"
                             " values (1, 'demo2', 1, 0)"),
              QStringLiteral("update tavro_ven.layout_exp set descricao = descricao"),
              QStringLiteral("insert into tavro_mat.conversao_unidade_medida (unidade_origem, unidade_destino, fator)"
                             " values ('UN', 'KG', 2)")}) {
            // Setting descricao to itself changes no data but still needs the right to update the
            // table.
            const Outcome o = run(db, sql);
            QVERIFY2(o.ok, qPrintable(sql + QStringLiteral(": ") + o.error));
        }
    }
};

// Runs under a QCoreApplication, so no display is needed on the machine that runs the tests.
QTEST_GUILESS_MAIN(TestDireitos)
#include "tst_direitos.moc"
