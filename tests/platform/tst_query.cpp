// Queries, datasets, stored procedures and the named database, against the real server.
#include "PrivateServer.h"
#include "TestDatabase.h"
#include "core/Exceptions.h"
#include "core/Logging.h"
#include "db/DataSetModel.h"
#include "db/Database.h"
#include "db/Query.h"
#include "db/SqlRunner.h"
#include "db/StoredProc.h"

#include <QAbstractItemModelTester>
#include <QSqlQuery>
#include <QTemporaryDir>
#include <QElapsedTimer>
#include <QScopeGuard>
#include <QTcpServer>
#include <QtTest>

#include <csignal>
#include <sys/types.h>

using namespace platform;

// Exercises the database layer against a live server. Most tests reach one shared session:
// initTestCase gives its handle to a Database named Data_Base, and the Query and StoredProc
// objects find that session by the name alone. Tests that set limits, lose a connection or close
// one build a Database under another name, so the shared session stays usable for the tests after
// them. The expected counts, names and dates come from the demo data, so a change there shows up
// here as a failure.
class TestQuery : public QObject
{
    Q_OBJECT
    std::unique_ptr<testsupport::TestDatabase> server;
    std::unique_ptr<Database> db;
    // The handle that db has adopted, kept so that a test can run a plain QSqlQuery on the very
    // same session, past the Query class.
    QSqlDatabase host;
    // The tests look up the demo purchase orders under the current year, so it is taken from the
    // clock instead of being written down.
    int year = QDate::currentDate().year();

    // A query on Data_Base over the demo purchase orders of company 1.
    std::unique_ptr<Query> orders(const QString& extraWhere = {})
    {
        auto q = std::make_unique<Query>(QStringLiteral("Data_Base"), nullptr);
        q->setObjectName(QStringLiteral("Q_Orders"));
        // The bound below 12 gives the 11 rows that navigationAndEventOrder and tableModel count
        // on, and the order by makes row positions predictable. extraWhere is joined straight onto
        // the where line, so a condition passed in has to begin with a space and "and".
        q->setSql(QStringList{
            QStringLiteral("select oc.ano_ordem_compra, oc.numero_ordem_compra, f.razao_social, oc.previsao_entrega"),
            QStringLiteral("  from tavro_mat.ordem_compra oc join tavro_mat.fornecedor f using (codigo_fornecedor)"),
            QStringLiteral(" where oc.codigo_empresa = 1 and oc.numero_ordem_compra < 12") + extraWhere,
            QStringLiteral(" order by oc.numero_ordem_compra")});
        return q;
    }

private Q_SLOTS:
    void initTestCase()
    {
        // The order matters: the server has to exist before it can hand out a connection, and db
        // needs that open connection to adopt.
        server = std::make_unique<testsupport::TestDatabase>();
        host = server->connect();
        db = std::make_unique<Database>(QStringLiteral("Data_Base"));
        db->adoptHandle(host);
    }
    void cleanupTestCase()
    {
        // Taken down in the reverse order of initTestCase: db lets go of the handle, the empty
        // QSqlDatabase drops this object's own reference to the connection, and only then does the
        // server go.
        db.reset();
        host = QSqlDatabase();
        server.reset();
    }

    // A server that accepts the connection and never answers: opening a connection of the
    // module's own ends with the client library's message within the time limit (plus a
    // second), never a hang.
    void connectTimeLimit()
    {
        // Listening is enough for the system to complete a TCP connection. Nothing here ever
        // accepts it or reads from it, so the client waits for an answer that does not come.
        QTcpServer silent;
        QVERIFY(silent.listen(QHostAddress::LocalHost));
        // The connect limit is static, shared by every Database in the process. The guard puts it
        // back even when a failed check returns early from the test.
        const int before = Database::connectTimeout();
        const auto restore = qScopeGuard([before] { Database::setConnectTimeout(before); });
        Database::setConnectTimeout(2);
        Database own(QStringLiteral("Silent_Base"));
        own.setParams({QStringLiteral("SERVER NAME=127.0.0.1"), QStringLiteral("PORT=%1").arg(silent.serverPort()),
                       QStringLiteral("DATABASE NAME=tavro"), QStringLiteral("USER NAME=demo")});
        QElapsedTimer t;
        t.start();
        QVERIFY_THROWS_EXCEPTION(EDatabaseError, own.open());
        QVERIFY2(t.elapsed() < 3000, qPrintable(QStringLiteral("%1 ms").arg(t.elapsed())));
        // The limit, not a refusal. The client library counts the limit in whole seconds
        // of the clock: a limit of 2 s ends between 1 and 2 s after the attempt began.
        QVERIFY2(t.elapsed() >= 900, qPrintable(QStringLiteral("%1 ms").arg(t.elapsed())));
    }

    // A statement limit: a server that still answers ends the statement itself and the
    // connection goes on; a server whose processes are frozen is cut off by the client.
    // Both end with the limit's message within the limit plus a second; a frozen server
    // also ends a new connection within the connect limit.
    void statementTimeLimit()
    {
        // The clock is read once, so the text shown on a failure is the same value that was
        // judged. The range is half open: with 900 and 2000, a time of 900 ms passes and 2000 ms
        // fails.
        const auto elapsedWithin = [](QElapsedTimer& t, qint64 from, qint64 to) {
            const qint64 ms = t.elapsed();
            return std::pair{ms >= from && ms < to, QStringLiteral("%1 ms").arg(ms)};
        };
        // Both halves of the test compare against this one text, so a limit enforced by the server
        // and one enforced by the client must look the same to the user. The limit of 1000 ms
        // appears in it as 1 s.
        const QString message = QStringLiteral("O banco de dados não respondeu dentro do tempo limite (1 s); o comando foi interrompido.");
        {
            Database own(QStringLiteral("Slow_Base"));
            own.setParams(server->connectionParams());
            // Set before the first use. Nothing has opened the connection yet; execDirect does so,
            // and the limit has to be in force from that first statement.
            own.setStatementTimeout(1000);
            QElapsedTimer t;
            t.start();
            try {
                // Five seconds is well past the limit of one. Without a limit the call would
                // return normally and reach the QFAIL.
                SqlRunner::execDirect(own, QStringLiteral("select pg_sleep(5)"));
                QFAIL("no limit");
            } catch (const EDatabaseError& e) {
                QCOMPARE(e.message(), message);
                QCOMPARE(e.sqlState(), QString(Database::kStatementTimeout));
            }
            // The lower bound rules out an error that came at once for some other reason; the
            // upper one is the limit of 1 s plus a second of slack.
            const auto [inTime, took] = elapsedWithin(t, 900, 2000);
            QVERIFY2(inTime, qPrintable(took));
            // Only the statement was ended, so the session survives and the query below runs on
            // it.
            QVERIFY(own.connected());
            Query q(QStringLiteral("Slow_Base"), nullptr);
            q.setSql(QStringLiteral("select current_setting('statement_timeout') as limite"));
            q.open();
            // The server reports its own setting of 1000 ms as "1s", which shows that on a
            // connection the module opened itself the limit is also set in the server session.
            QCOMPARE(q.fieldByName(QStringLiteral("LIMITE")).asString(), QStringLiteral("1s"));
        }

        // A server of its own, because freezing the shared one would stall the sessions that the
        // other tests use.
        testsupport::PrivateServer frozen;
        const QStringList params{QStringLiteral("SERVER NAME=127.0.0.1"), QStringLiteral("PORT=%1").arg(frozen.port()),
                                 QStringLiteral("DATABASE NAME=postgres"), QStringLiteral("USER NAME=") + frozen.user()};
        Database own(QStringLiteral("Frozen_Base"));
        own.setParams(params);
        own.setStatementTimeout(1000);
        // Opens the connection while the server still answers. Without this the statement after
        // the freeze would meet the connect limit instead of the statement limit.
        SqlRunner::execDirect(own, QStringLiteral("select 1"));
        frozen.freeze();
        QElapsedTimer t;
        t.start();
        try {
            // Even a trivial statement gets no reply now, and a frozen server cannot apply its own
            // time limit, so the client has to give up by itself.
            SqlRunner::execDirect(own, QStringLiteral("select 1"));
            QFAIL("no limit");
        } catch (const EDatabaseError& e) {
            QCOMPARE(e.message(), message);
        }
        const auto [inTime, took] = elapsedWithin(t, 900, 2000);
        QVERIFY2(inTime, qPrintable(took));

        const int before = Database::connectTimeout();
        const auto restore = qScopeGuard([before] { Database::setConnectTimeout(before); });
        Database::setConnectTimeout(2);
        // A second Database, because open() must start a new connection here; the first one
        // already had its connection when the server froze.
        Database another(QStringLiteral("Frozen_Base2"));
        another.setParams(params);
        // Restarted so that the second waited for above does not count towards the connect
        // attempt.
        t.restart();
        QVERIFY_THROWS_EXCEPTION(EDatabaseError, another.open());
        const auto [connectInTime, connectTook] = elapsedWithin(t, 900, 3000); // whole seconds of the clock, as above
        QVERIFY2(connectInTime, qPrintable(connectTook));

        // Once the server answers again, the lost connection is opened anew with its limit.
        frozen.thaw();
        // The name still resolves to own, whose connection was given up. The value "1s" below
        // proves that the statement limit was set again on the new session and did not stay behind
        // with the old one.
        Query q(QStringLiteral("Frozen_Base"), nullptr);
        q.setSql(QStringLiteral("select current_setting('statement_timeout') as limite"));
        q.open();
        QCOMPARE(q.fieldByName(QStringLiteral("LIMITE")).asString(), QStringLiteral("1s"));
    }

    // The launcher's session, adopted, with a statement limit: the client keeps it alone.
    // A server that still answers has the statement cancelled at the limit and the session
    // goes on, with its own settings as the launcher left them; a backend that stopped
    // (SIGSTOP) is cut off half a second later. Both end with the limit's message.
    void adoptedSessionTimeLimit_data()
    {
        QTest::addColumn<bool>("stopped");
        QTest::newRow("server answers") << false;
        QTest::newRow("backend stopped") << true;
    }
    void adoptedSessionTimeLimit()
    {
        QFETCH(bool, stopped);
        const QString name = QStringLiteral("Adopted_Base");
        Database adopted(name);
        // A fresh session rather than host, since the stopped case loses its connection and the
        // other tests need host intact.
        adopted.adoptHandle(server->connect());
        adopted.setStatementTimeout(1000);
        Query pid(name, nullptr);
        pid.setSql(QStringLiteral("select pg_backend_pid() as pid"));
        pid.open();
        // Read through the adopted session itself, so this is the server process that serves
        // exactly this connection. Signalling it requires the server to run on the same machine
        // under a user this process may signal.
        const pid_t backend = pid_t(pid.fieldByName(QStringLiteral("PID")).asInteger());
        // Has to hold before any signal is sent: kill() with 0 addresses the caller's whole
        // process group, and a negative number addresses other groups of processes.
        QVERIFY(backend > 0);
        // Set up before the process is stopped, so that it is resumed on every way out, failed
        // checks and the early return included. It is declared after adopted and therefore runs
        // before adopted is destroyed.
        const auto resume = qScopeGuard([&] {
            if (stopped)
                ::kill(backend, SIGCONT);
        });
        if (stopped)
            QCOMPARE(::kill(backend, SIGSTOP), 0);
        QElapsedTimer t;
        t.start();
        try {
            // A stopped backend never answers, so a trivial statement will do. One that still runs
            // needs a statement that outlasts the limit, here 5 s against 1 s.
            SqlRunner::execDirect(adopted, stopped ? QStringLiteral("select 1") : QStringLiteral("select pg_sleep(5)"));
            QFAIL("no limit");
        } catch (const EDatabaseError& e) {
            QCOMPARE(e.message(), QStringLiteral("O banco de dados não respondeu dentro do tempo limite (1 s); o comando foi interrompido."));
            QCOMPARE(e.sqlState(), QString(Database::kStatementTimeout));
        }
        const qint64 took = t.elapsed();
        // The window covers both rows: the cancelled statement ends at about 1000 ms, the stopped
        // backend is cut off half a second later, at about 1500 ms.
        QVERIFY2(took >= 900 && took < 2000, qPrintable(QStringLiteral("%1 ms").arg(took)));
        // The session is gone in this case, so there is nothing left on which to check the
        // settings.
        if (stopped) {
            QVERIFY(!adopted.connected());
            return;
        }
        QVERIFY(adopted.connected());
        Query q(name, nullptr);
        // The short sleep keeps this statement running for 0.3 s, long enough for a cancel request
        // that arrives late to hit it and fail the test.
        q.setSql(QStringLiteral("select current_setting('statement_timeout') as limite, pg_sleep(0.3) is null as dormiu"));
        q.open(); // no cancel left over for the next statement
        // Zero means no limit on the server side. The client timed the statement itself and left
        // the setting of a session it does not own alone.
        QCOMPARE(q.fieldByName(QStringLiteral("LIMITE")).asString(), QStringLiteral("0"));
    }

    void namedParameterUsedTwice()
    {
        Query q(QStringLiteral("Data_Base"), nullptr);
        q.setSql(QStringList{QStringLiteral("select count(*) as n, :ANO as ano_texto from tavro_mat.ordem_compra"),
                             QStringLiteral(" where ano_ordem_compra = :ano"),
                             QStringLiteral("   and (numero_ordem_compra = :NUM or numero_ordem_compra = :num + 1)")});
        // Parameter names ignore case: the four places :ANO, :ano, :NUM and :num share two
        // parameters, and one assignment to each fills them all.
        QCOMPARE(q.params().count(), 2);
        q.paramByName(QStringLiteral("ANO")).setAsFloat(year);
        q.paramByName(QStringLiteral("Num")).setAsFloat(4);
        q.open();
        // With the number set to 4 the condition matches orders 4 and 5, hence two rows.
        QCOMPARE(q.fieldByName(QStringLiteral("N")).asInteger(), 2);
        // The year went in as a floating-point value and comes back as a plain whole number, with
        // no fraction added.
        QCOMPARE(q.fieldByName(QStringLiteral("ano_texto")).asString(), QString::number(year));
        // a new text keeps the values of the names it still has
        q.setSql(QStringLiteral("select :NUM * 10 as x"));
        // ANO is not in the new text and is dropped. NUM stays with its value 4, so the result
        // below is 4 * 10 = 40 without a new assignment.
        QCOMPARE(q.params().count(), 1);
        q.open();
        QCOMPARE(q.fieldByName(QStringLiteral("X")).asFloat(), 40.0);
    }

    void fieldNamesTypesAndNulls()
    {
        Query q(QStringLiteral("Data_Base"), nullptr);
        q.setSql(QStringLiteral("select localtimestamp(0) \"Data\", 1.5::numeric(5,2) quantidade, 'x'::varchar texto,"
                                " null::numeric vazio, count(*) over () total, :T is null as nulo"));
        q.paramByName(QStringLiteral("T")).setAsString(QString()); // an empty text is null
        q.open();
        // The server folds unquoted names to lower case and the dataset presents them in upper
        // case; the quoted "Data" keeps its own spelling. Lookups by fieldByName ignore case
        // either way.
        QCOMPARE(q.fieldNames(), (QStringList{"Data", "QUANTIDADE", "TEXTO", "VAZIO", "TOTAL", "NULO"}));
        QCOMPARE(q.fieldByName(QStringLiteral("data")).dataType(), FieldType::DateTime);
        QCOMPARE(q.fieldByName(QStringLiteral("Quantidade")).dataType(), FieldType::Float);
        // The column is numeric(5,2), yet the text is 1,5 and not 1,50: trailing zeros are dropped
        // and the decimal sign is a comma.
        QCOMPARE(q.fieldByName(QStringLiteral("QUANTIDADE")).asString(), QStringLiteral("1,5"));
        QVERIFY(q.fieldByName(QStringLiteral("VAZIO")).isNull());
        // A null reads as zero, so code that must tell the two apart has to ask isNull() first.
        QCOMPARE(q.fieldByName(QStringLiteral("VAZIO")).asFloat(), 0.0);
        QCOMPARE(q.fieldByName(QStringLiteral("TOTAL")).asInteger(), 1);
        QVERIFY(q.fieldByName(QStringLiteral("NULO")).asBoolean());
        // An unknown name raises an exception at the lookup, so the result of fieldByName needs no
        // null check.
        QVERIFY_THROWS_EXCEPTION(EDatabaseError, q.fieldByName(QStringLiteral("NOPE")));
        q.fieldByName(QStringLiteral("QUANTIDADE")).setDisplayFormat(QStringLiteral(",0.0000"));
        // The format acts on the displayed text: four fixed decimals turn 1.5 into 1,5000. The 0
        // in the pattern demands a digit, so the missing ones are filled with zeros.
        QCOMPARE(q.fieldByName(QStringLiteral("QUANTIDADE")).displayText(), QStringLiteral("1,5000"));
    }

    void navigationAndEventOrder()
    {
        auto q = orders();
        QStringList log;
        // Builds one handler per event. The log is captured by reference, so all handlers write to
        // the same list and their relative order can be compared; the name is a string literal and
        // outlives them.
        auto record = [&log](const char* name) { return [&log, name](DataSet&) { log << QLatin1String(name); }; };
        q->events.beforeOpen = record("beforeOpen");
        q->events.afterOpen = record("afterOpen");
        q->events.beforeScroll = record("beforeScroll");
        q->events.afterScroll = record("afterScroll");
        q->events.beforeEdit = record("beforeEdit");
        q->events.afterEdit = record("afterEdit");
        q->events.beforePost = record("beforePost");
        q->events.afterPost = record("afterPost");
        q->events.beforeInsert = record("beforeInsert");
        q->events.onNewRecord = record("onNewRecord");
        q->events.afterInsert = record("afterInsert");
        q->events.beforeCancel = record("beforeCancel");
        q->events.afterCancel = record("afterCancel");
        q->events.beforeDelete = record("beforeDelete");
        q->events.afterDelete = record("afterDelete");
        q->events.beforeClose = record("beforeClose");
        q->events.afterClose = record("afterClose");
        // Logged as the number of the enumerator. The sequences below show 0 for closed, 1 for
        // browsing, 2 for editing and 3 for inserting.
        q->events.onStateChange = [&log](DataSet& ds) { log << QStringLiteral("state:%1").arg(int(ds.state())); };
        q->setCachedUpdates(true); // edits stay local

        q->open();
        // Opening lands on the first row, so there is an after-scroll step, but no before-scroll
        // step because no row is being left.
        QCOMPARE(log, (QStringList{"beforeOpen", "state:1", "afterOpen", "afterScroll"}));
        QVERIFY(q->bof());
        QCOMPARE(q->recNo(), 1);
        const int count = q->recordCount();
        QCOMPARE(count, 11);

        log.clear();
        q->next();
        q->prior();
        q->prior(); // already first: no scroll, BOF
        QVERIFY(q->bof());
        // Three calls but only two pairs: next() and the first prior() move, while the second
        // prior() finds no earlier row and only sets bof.
        QCOMPARE(log, (QStringList{"beforeScroll", "afterScroll", "beforeScroll", "afterScroll"}));

        log.clear();
        q->last();
        // last() already reports the end. The next() that follows has nowhere to go, so it stays
        // on row 11 and adds no events to the log.
        QVERIFY(q->eof());
        q->next();
        QVERIFY(q->eof());
        QCOMPARE(q->recNo(), count);
        QCOMPARE(log, (QStringList{"beforeScroll", "afterScroll"}));

        int visited = 0;
        // eof turns true only when next() finds no further row, so the loop body also runs for the
        // last one.
        for (q->first(); !q->eof(); q->next())
            ++visited;
        QCOMPARE(visited, count);

        log.clear();
        q->first();
        q->edit();
        q->fieldByName(QStringLiteral("RAZAO_SOCIAL")).setAsString(QStringLiteral("OUTRO"));
        q->post();
        // The first pair comes from first(), since the loop above ended on the last row. After
        // that, beforeEdit and beforePost each run ahead of the state change, which is what lets a
        // handler still refuse the step.
        QCOMPARE(log, (QStringList{"beforeScroll", "afterScroll", "beforeEdit", "state:2", "afterEdit",
                                   "beforePost", "state:1", "afterPost"}));
        QCOMPARE(q->fieldByName(QStringLiteral("RAZAO_SOCIAL")).asString(), QStringLiteral("OUTRO"));
        // With cached updates the post changes only the local row and marks it as modified;
        // nothing is sent to the server.
        QCOMPARE(q->updateStatus(), UpdateStatus::Modified);

        log.clear();
        q->insert();
        QCOMPARE(q->state(), DataSetState::Insert);
        // The new row counts as soon as insert() returns, before any post: 11 becomes 12, and
        // cancel() brings it back to 11.
        QCOMPARE(q->recordCount(), count + 1);
        q->cancel();
        QCOMPARE(q->recordCount(), count);
        // onNewRecord runs after the switch to the insert state, so a handler can already write
        // default values there. Cancelling logs no scroll events.
        QCOMPARE(log, (QStringList{"beforeInsert", "beforeScroll", "state:3", "onNewRecord", "afterInsert",
                                   "afterScroll", "beforeCancel", "state:1", "afterCancel"}));

        // scrolling away from a modified edit posts it; from an untouched one cancels it
        q->edit();
        q->fieldByName(QStringLiteral("RAZAO_SOCIAL")).setAsString(QStringLiteral("DE NOVO"));
        q->next();
        QCOMPARE(q->state(), DataSetState::Browse);
        q->prior();
        // OUTRO was the last posted value, so a scroll that had dropped the edit would show it
        // again here.
        QCOMPARE(q->fieldByName(QStringLiteral("RAZAO_SOCIAL")).asString(), QStringLiteral("DE NOVO"));

        log.clear();
        q->deleteRecord();
        QCOMPARE(q->recordCount(), count - 1);
        // Deleting puts another row under the cursor, so the scroll events run around it, but the
        // state stays at browse and no state entry is logged.
        QCOMPARE(log, (QStringList{"beforeDelete", "beforeScroll", "afterDelete", "afterScroll"}));

        log.clear();
        q->close();
        QCOMPARE(log, (QStringList{"beforeClose", "state:0", "afterClose"}));
        // Moving in a closed dataset is an error and not a silent no-op.
        QVERIFY_THROWS_EXCEPTION(EDatabaseError, q->next());
    }

    void fieldWritesNeedEditState()
    {
        auto q = orders();
        q->open();
        // An open dataset is in browse state, and a write there is refused instead of starting an
        // edit by itself.
        QVERIFY_THROWS_EXCEPTION(EDatabaseError, q->fieldByName(QStringLiteral("RAZAO_SOCIAL")).setAsString(QStringLiteral("X")));
        q->fieldByName(QStringLiteral("RAZAO_SOCIAL")).setReadOnly(true);
        q->edit();
        // The edit state alone is not enough: a read-only field refuses the write even now.
        QVERIFY_THROWS_EXCEPTION(EDatabaseError, q->fieldByName(QStringLiteral("RAZAO_SOCIAL")).setAsString(QStringLiteral("X")));
        q->cancel();
        // a before-post refusal keeps the row in edit
        q->fieldByName(QStringLiteral("RAZAO_SOCIAL")).setReadOnly(false);
        // EAbort travels through post() unchanged to the caller. The hook runs before anything is
        // stored, so the refusal leaves the typed value in place to be corrected.
        q->events.beforePost = [](DataSet&) { throw EAbort(); };
        q->edit();
        q->fieldByName(QStringLiteral("RAZAO_SOCIAL")).setAsString(QStringLiteral("X"));
        QVERIFY_THROWS_EXCEPTION(EAbort, q->post());
        QCOMPARE(q->state(), DataSetState::Edit);
    }

    void locate()
    {
        auto q = orders();
        q->open();
        int scrolls = 0;
        q->events.afterScroll = [&scrolls](DataSet&) { ++scrolls; };
        // Field names are separated by semicolons and ignore case, with one value for each in the
        // same order. The 7.0 also shows that numbers are compared by value, not by type.
        QVERIFY(q->locate(QStringLiteral("ano_ordem_compra;numero_ordem_Compra"), QVariantList{year, 7.0}));
        QCOMPARE(q->fieldByName(QStringLiteral("NUMERO_ORDEM_COMPRA")).asInteger(), 7);
        QCOMPARE(scrolls, 1);
        QVERIFY(q->locate(QStringLiteral("ano_ordem_compra;numero_ordem_Compra"), QVariantList{year, 7.0}));
        QCOMPARE(scrolls, 2); // found again on the current row: the after-scroll step still runs
        QVERIFY(!q->locate(QStringLiteral("NUMERO_ORDEM_COMPRA"), 999));
        // A search without a match leaves the cursor on the row where it was and runs no scroll
        // event.
        QCOMPARE(q->fieldByName(QStringLiteral("NUMERO_ORDEM_COMPRA")).asInteger(), 7);
        QCOMPARE(scrolls, 2);
        // Without options the comparison respects case, so the lower-case name is not found.
        QVERIFY(!q->locate(QStringLiteral("RAZAO_SOCIAL"), QStringLiteral("epi sul equipamentos de protecao ltda")));
        QVERIFY(q->locate(QStringLiteral("RAZAO_SOCIAL"), QStringLiteral("epi sul"), LocateCaseInsensitive | LocatePartialKey));
        // The search began on order 7 and found order 1, so it covers the whole dataset and not
        // just the rows after the cursor.
        QCOMPARE(q->fieldByName(QStringLiteral("NUMERO_ORDEM_COMPRA")).asInteger(), 1);
        // A wrong field name raises an exception, which keeps it apart from the plain false of a
        // value that is not there.
        QVERIFY_THROWS_EXCEPTION(EDatabaseError, q->locate(QStringLiteral("NOPE"), 1));
    }

    void serverErrorsAreExceptions()
    {
        Query q(QStringLiteral("Data_Base"), nullptr);
        q.setSql(QStringLiteral("select * from tavro_mat.nao_existe"));
        try {
            q.open();
            QFAIL("no error");
        } catch (const EDatabaseError& e) {
            // 42P01 is the standard PostgreSQL code for an undefined table. Callers can test this
            // code, whereas the message text checked next depends on the server's language.
            QCOMPARE(e.sqlState(), QStringLiteral("42P01"));
            QVERIFY2(e.message().contains(QLatin1String("does not exist")), qPrintable(e.message()));
        }
        // A failed open leaves the query closed, so the same object can take a new text and be
        // opened again.
        QVERIFY(!q.active());
        // the connection is still usable afterwards
        q.setSql(QStringLiteral("select 1 as um"));
        q.open();
        QCOMPARE(q.fieldByName(QStringLiteral("UM")).asInteger(), 1);
        Query unknown(QStringLiteral("Outra_Base"), nullptr);
        unknown.setSql(QStringLiteral("select 1"));
        // The constructor and setSql() accept a name that no Database carries; the name is
        // resolved, and refused, only at open().
        QVERIFY_THROWS_EXCEPTION(EDatabaseError, unknown.open());
    }

    void storedProcedureByName()
    {
        StoredProc sp(QStringLiteral("Data_Base"), QStringLiteral("TAVRO.PKG_TAVRO.SET_EMPRESA"), nullptr);
        // No parameter is declared by hand: prepare() looks the procedure up and creates
        // P_EMPRESA, so it has to come before paramByName(). It is also the call that fails for an
        // unknown procedure.
        sp.prepare();
        sp.paramByName(QStringLiteral("P_EMPRESA")).setAsFloat(7);
        sp.execProc();
        Query q(QStringLiteral("Data_Base"), nullptr);
        q.setSql(QStringLiteral("select tavro.pkg_tavro_get_empresa() empresa"));
        q.open();
        // The company number lives in the server session. The query sees the 7 because it shares
        // Data_Base, and so the session, with the procedure call.
        QCOMPARE(q.fieldByName(QStringLiteral("EMPRESA")).asInteger(), 7);
        StoredProc missing(QStringLiteral("Data_Base"), QStringLiteral("TAVRO.NAO_EXISTE"), nullptr);
        QVERIFY_THROWS_EXCEPTION(EDatabaseError, missing.prepare());
        StoredProc injected(QStringLiteral("Data_Base"), QStringLiteral("tavro.x(); drop table y; --"), nullptr);
        // A procedure name becomes part of the statement text and cannot be bound like a value, so
        // prepare() refuses this one.
        QVERIFY_THROWS_EXCEPTION(EDatabaseError, injected.prepare());
    }

    void ownConnectionRunsAfterConnect()
    {
        Database own(QStringLiteral("Own_Base"));
        own.setParams(server->connectionParams());
        int hookRuns = 0;
        // The hook uses a Query on the very database that is being opened. That statement has to
        // run on the new connection without starting another open, which is why the count of runs
        // is checked to be 1.
        own.afterConnect = [&hookRuns](Database& d) {
            ++hookRuns;
            Query set(d.databaseName(), nullptr);
            set.setSql(QStringLiteral("select tavro.pkg_tavro_set_empresa(:empresa)"));
            set.paramByName(QStringLiteral("empresa")).setAsFloat(2);
            set.execSql();
        };
        Query q(QStringLiteral("Own_Base"), nullptr);
        q.setSql(QStringLiteral("select tavro.pkg_tavro_get_empresa() empresa, session_user usuario"));
        q.open(); // opens the connection on first use
        QCOMPARE(hookRuns, 1);
        // The hook had set 2 before the query's own statement ran, so set-up work is complete by
        // the time the first caller gets the connection.
        QCOMPARE(q.fieldByName(QStringLiteral("EMPRESA")).asInteger(), 2);
        QCOMPARE(q.fieldByName(QStringLiteral("USUARIO")).asString(), QStringLiteral("demo"));
        QVERIFY_THROWS_EXCEPTION(EDatabaseError, own.setParams({}));

        own.close();
        // Closing a database closes the datasets that work on it.
        QVERIFY(!q.active());
        own.afterConnect = [](Database&) { throw EDatabaseError(QStringLiteral("role refused")); };
        QVERIFY_THROWS_EXCEPTION(EDatabaseError, q.open());
        // When the hook fails, the half set-up connection is closed again and the error reaches
        // whoever triggered the open, so no statement runs on a session that was not prepared.
        QVERIFY(!own.connected());
    }

    void lostOwnConnection()
    {
        Database own(QStringLiteral("Own_Base"));
        own.setParams(server->connectionParams());
        int setUps = 0;
        // Counts connections: the hook runs once for each one that is opened, so the totals below
        // show when a reconnect took place.
        own.afterConnect = [&setUps](Database&) { ++setUps; };
        Query who(QStringLiteral("Own_Base"), nullptr);
        who.setSql(QStringLiteral("select pg_backend_pid() pid, current_setting('standard_conforming_strings') aspas"));
        // Closing first forces a new statement to the server. Reading the field of a query that is
        // still open would return the old process number and miss the loss.
        auto backend = [&who] {
            who.close();
            who.open();
            return who.fieldByName(QStringLiteral("PID")).asInteger();
        };
        // Ends the session from outside, through the server's own admin connection. The second
        // argument lets the call wait up to 5000 ms for the process to be gone, so the next
        // statement is certain to meet the loss.
        auto kill = [this](int pid) { server->admin(QStringLiteral("select pg_terminate_backend(%1, 5000)").arg(pid)); };

        // outside a transaction: the statement that meets the loss fails, the next one
        // runs on a new connection set up like the first
        const int first = backend();
        QCOMPARE(who.fieldByName(QStringLiteral("ASPAS")).asString(), QStringLiteral("on"));
        kill(first);
        // The statement is not repeated behind the caller's back, since the client cannot know in
        // general whether the server had already carried it out.
        QVERIFY_THROWS_EXCEPTION(EDatabaseError, backend());
        const int second = backend();
        QVERIFY(second != first);
        QCOMPARE(setUps, 2);

        // inside one: nothing runs until the transaction is rolled back
        own.startTransaction();
        kill(second);
        QVERIFY_THROWS_EXCEPTION(EDatabaseError, backend());
        // Once the loss is known, a further query and a commit are both refused with their own
        // code. Running them on a new connection would keep only the later part of the
        // transaction. std::function gives the two lambdas one common type for the list.
        for (auto step : {std::function<void()>([&] { backend(); }), std::function<void()>([&] { own.commit(); })}) {
            try {
                step();
                QFAIL("ran on a new connection in the middle of a lost transaction");
            } catch (const EDatabaseError& e) {
                QCOMPARE(e.sqlState(), QString(Database::kTransactionLost));
            }
        }
        // The transaction counts as open until the caller rolls back, which is how the caller
        // acknowledges that its work is gone.
        QVERIFY(own.inTransaction());
        own.rollback();
        QVERIFY(!own.inTransaction());
        const int third = backend();
        QVERIFY(third != second);
        // Only one more than before: the refused steps did not open a connection, the first query
        // after the rollback did.
        QCOMPARE(setUps, 3);

        // a transaction that ended before the loss does not hold the next one up
        own.startTransaction();
        own.commit();
        kill(third);
        // The failure is that of a loss outside a transaction: one statement fails and the next
        // reconnects, with no rollback needed.
        QVERIFY_THROWS_EXCEPTION(EDatabaseError, backend());
        const int fourth = backend();
        QCOMPARE(setUps, 4);

        // the rollback itself meets the loss: the server has undone the transaction
        own.startTransaction();
        kill(fourth);
        // Does not throw, although the session is dead. A caller that rolls back in an error
        // handler is therefore not hit by a second error.
        own.rollback();
        QVERIFY(!own.inTransaction());
        QVERIFY(backend() != fourth);
        QCOMPARE(setUps, 5);
    }

    void valuesReachTheServerSafely_data()
    {
        QTest::addColumn<QString>("value");
        QTest::newRow("quotes") << QStringLiteral("O'Brien''; drop table tavro_mat.material; --");
        // A backslash is an ordinary character only while standard_conforming_strings is on;
        // otherwise it would escape the quote that follows it.
        QTest::newRow("backslash quote") << QStringLiteral("\\' or 1=1 --");
        QTest::newRow("trailing backslash") << QStringLiteral("C:\\work\\");
        // Looks like a dollar quote and like three styles of placeholder. None of them may be
        // replaced inside a value.
        QTest::newRow("dollars") << QStringLiteral("$$ $1 :ANO ?");
    }
    void valuesReachTheServerSafely()
    {
        QFETCH(QString, value);
        Query echo(QStringLiteral("Data_Base"), nullptr);
        // The scanner has to tell :V from the cast that follows: the double colon does not begin a
        // parameter called text.
        echo.setSql(QStringLiteral("select :V::text as v"));
        echo.paramByName(QStringLiteral("V")).setAsString(value);
        echo.open();
        QCOMPARE(echo.fieldByName(QStringLiteral("V")).asString(), value);

        echo.close();
        // PostgreSQL text cannot hold a NUL character. The value is refused with a conversion
        // error before the statement is sent, rather than being cut down to "abc".
        echo.paramByName(QStringLiteral("V")).setAsString(QStringLiteral("abc") + QChar(0) + QStringLiteral("def"));
        try {
            echo.open();
            QFAIL("a NUL character reached the statement");
        } catch (const EConvertError& e) {
            QVERIFY2(e.message().contains(QLatin1String("caractere nulo")), qPrintable(e.message()));
        }

        // quoting of bound values relies on this setting: nothing runs with it off
        QSqlQuery off(host);
        QVERIFY(off.exec(QStringLiteral("set standard_conforming_strings = off")));
        echo.paramByName(QStringLiteral("V")).setAsString(value);
        QVERIFY_THROWS_EXCEPTION(EDatabaseError, echo.open());
        // Puts the shared session back as it was. The open() below and the later tests depend on
        // it.
        QVERIFY(off.exec(QStringLiteral("reset standard_conforming_strings")));
        echo.open();
        QCOMPARE(echo.fieldByName(QStringLiteral("V")).asString(), value);
    }

    void twoDatabasesOfOneName()
    {
        auto q = std::make_unique<Query>(QStringLiteral("Data_Base"), nullptr); // registers with db
        q->setSql(QStringLiteral("select pg_backend_pid() pid"));
        q->open();
        const int first = q->fieldByName(QStringLiteral("PID")).asInteger();
        {
            Database newer(QStringLiteral("Data_Base")); // the name now resolves to this one
            newer.adoptHandle(server->connect());
            q->close();
            q->open(); // prepared again on the newer database's connection
            // Another process number means another session: the name is resolved again at open()
            // and does not stay tied to the first database.
            QVERIFY(q->fieldByName(QStringLiteral("PID")).asInteger() != first);
            // Kept only to compare addresses after the query is deleted; it is never dereferenced.
            const DataSet* gone = q.get();
            q.reset(); // leaves every database it registered with
            QVERIFY(!newer.dataSets().contains(gone));
            // The query had registered with both databases in turn, so leaving only the current
            // one would keep a stale pointer in this list.
            QVERIFY(!db->dataSets().contains(gone));
        }
        // Walks the list of the database that remains. An entry left over from the deleted query
        // would be used here.
        db->closeDataSets();
    }

    void adoptedHandleIsNeverClosed()
    {
        Database other(QStringLiteral("Adopting"));
        // A default-constructed handle has no connection behind it and is refused at once, not at
        // the first statement.
        QVERIFY_THROWS_EXCEPTION(EDatabaseError, other.adoptHandle(QSqlDatabase()));
        // host now serves two Database objects, db and this one. That works only because neither
        // of them closes it.
        other.adoptHandle(host);
        Query a(QStringLiteral("Adopting"), nullptr), b(QStringLiteral("Adopting"), nullptr);
        a.setSql(QStringLiteral("select 1 x"));
        b.setSql(QStringLiteral("select 2 x"));
        a.open();
        b.open();
        other.closeDataSets();
        QVERIFY(!a.active() && !b.active());
        other.close();
        // close() only lets go of the handle: this Database counts as disconnected, while the
        // session stays open for its owner and for db.
        QVERIFY(!other.connected());
        QVERIFY(host.isOpen());
        QSqlQuery check(host);
        QVERIFY(check.exec(QStringLiteral("select 1")));
    }

    void tableModel()
    {
        auto q = orders();
        q->setCachedUpdates(true);
        DataSetModel model(q.get());
        // Watches the model's signals for the rest of the test and reports a failure when they do
        // not match its rows, for example a row added without the begin and end calls.
        QAbstractItemModelTester tester(&model, QAbstractItemModelTester::FailureReportingMode::QtTest);
        QCOMPARE(model.rowCount(), 0);
        q->open();
        QCOMPARE(model.rowCount(), 11);
        QCOMPARE(model.columnCount(), 4);
        QCOMPARE(model.headerData(1, Qt::Horizontal).toString(), QStringLiteral("NUMERO_ORDEM_COMPRA"));
        q->fieldByName(QStringLiteral("PREVISAO_ENTREGA")).setDisplayFormat(QStringLiteral("dd/mm/yyyy"));
        // The two patterns differ on purpose: the display format writes the month as mm, Qt writes
        // it as MM. The first demo order is due today.
        QCOMPARE(model.data(model.index(0, 3)).toString(), QDate::currentDate().toString(QStringLiteral("dd/MM/yyyy")));
        QVERIFY(model.setData(model.index(2, 2), QStringLiteral("EDITADO")));
        // Model rows count from 0 and record numbers from 1, so writing to model row 2 moves the
        // dataset to record 3. The edit is still open at this point, yet the model already shows
        // the new text.
        QCOMPARE(q->recNo(), 3);
        QCOMPARE(model.data(model.index(2, 2)).toString(), QStringLiteral("EDITADO"));
        q->post();
        q->append();
        // The appended row shows up in the model before it is posted, and cancel() removes it
        // again.
        QCOMPARE(model.rowCount(), 12);
        q->cancel();
        q->first();
        q->deleteRecord();
        QCOMPARE(model.rowCount(), 10);
        // While controls are disabled the model is not told of the close and the reopen; it
        // catches up on enableControls(). The count returns to 11 because the deletion was cached
        // locally and the rows are read afresh.
        q->disableControls();
        q->close();
        q->open();
        q->enableControls();
        QCOMPARE(model.rowCount(), 11);
        q->close();
        QCOMPARE(model.rowCount(), 0);
    }

    // With the statement log switched on, each statement goes to the log file with its
    // time and parameters, a secret-looking parameter masked; switched off, nothing. The
    // host's own rules and message handler keep working meanwhile and are back after.
    void statementLog()
    {
        // Static because the handler below has to be a plain function pointer, so its lambda
        // cannot capture a local list.
        static QStringList handled; // by the host's handler
        handled.clear();
        const QtMessageHandler original = qInstallMessageHandler(
            [](QtMsgType, const QMessageLogContext& context, const QString&) { handled << QString::fromLatin1(context.category); });
        // Both settings are global to the process, so they are put back on every way out of the
        // test.
        const auto restore = qScopeGuard([original] {
            qInstallMessageHandler(original);
            QLoggingCategory::setFilterRules(QString());
        });
        QLoggingCategory::setFilterRules(QStringLiteral("host.test.debug=true"));
        const QLoggingCategory hostCategory("host.test");
        QTemporaryDir dir;
        const QString file = dir.filePath(QStringLiteral("conferencia.log"));
        platform::configureLogging(QStringLiteral("tavro.sql.debug=true;host.test.debug=false"), file);
        // The configuration above also tried to switch host.test off; that the category is still
        // on shows the rule was ignored.
        QVERIFY(hostCategory.isDebugEnabled()); // the module's rules are for its categories only
        qCDebug(hostCategory) << "from the host";
        Query q(QStringLiteral("Data_Base"), nullptr);
        q.setSql(QStringLiteral("select cast(:CODIGO as integer) + 1 valor, length(cast(:SENHA as text)) tamanho"));
        q.paramByName(QStringLiteral("CODIGO")).setAsInteger(41);
        q.paramByName(QStringLiteral("SENHA")).setAsString(QStringLiteral("segredo-de-teste"));
        q.open();
        QCOMPARE(q.fieldByName(QStringLiteral("VALOR")).asInteger(), 42);
        // Only the category is switched off, with the same file. The close and reopen below run
        // the statement once more and must leave no second line.
        platform::configureLogging(QStringLiteral("tavro.sql.debug=false"), file);
        q.close();
        q.open();
        platform::stopLogging();
        QVERIFY(hostCategory.isDebugEnabled());
        QVERIFY(!lcSql().isDebugEnabled());
        QCOMPARE(handled, (QStringList{"host.test", "tavro.sql"})); // passed on to the host's handler
        qCDebug(hostCategory) << "the host's again";
        // The third entry shows that the host's handler is installed again after stopLogging().
        QCOMPARE(handled.size(), 3);
        QFile log(file);
        QVERIFY(log.open(QIODevice::ReadOnly));
        const QString text = QString::fromUtf8(log.readAll());
        QCOMPARE(text.count(QLatin1String("tavro.sql")), 1);
        // The message sent after stopLogging() reached the host's handler but not the file, so
        // only the first one is found.
        QCOMPARE(text.count(QLatin1String("debug host.test")), 1);
        QVERIFY2(text.contains(QLatin1String("debug tavro.sql")) && text.contains(QLatin1String(" ms ok select cast(")) &&
                     text.contains(QLatin1String("CODIGO=41")) && text.contains(QLatin1String("SENHA=****")),
                 qPrintable(text));
        QVERIFY(!text.contains(QLatin1String("segredo-de-teste")));
    }
};

// The guiless variant creates only a QCoreApplication, so the tests run without a display.
QTEST_GUILESS_MAIN(TestQuery)
#include "tst_query.moc"
