// The module's start-up, DBSync, the opening of the workspace and LibExit, in process.
#include "ConferenciaFisicaRedespacho.h"
#include "DataModuleLibrary.h"
#include "DatabaseRoutines.h"
#include "ModalWatcher.h"
#include "Module.h"
#include "TestDatabase.h"
#include "core/Exceptions.h"
#include "core/FormatSettings.h"
#include "core/TextLocalizer.h"
#include "db/Query.h"
#include "ui/Messages.h"

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QSqlQuery>
#include <QTemporaryDir>
#include <QtTest>

#include <csignal>
#include <sys/types.h>

using namespace platform;

namespace {
// Filled through references held by the message responder and the modal watcher, so each test
// declares it before the watcher, which is then destroyed first.
struct Shown
{
    QStringList messages;
    // Object name and window title joined by a bar, as in
    // "F_ConferenciaFisicaRedespacho|Conferência Física de Suprimentos". It stays empty when no
    // modal window was seen, which is how a test proves that none opened.
    QString modalTitle;
};

// Answers messages and closes the first modal window that opens, noting what it saw.
testsupport::ModalWatcher watch(Shown& shown)
{
    // Each message gets mrOk at once, so no box waits for a user. The responder stays installed
    // after the watcher is gone, until another call to setMessageResponder replaces it.
    setMessageResponder([&shown](const QString& text, MsgType, int) {
        shown.messages << text;
        return int(mrOk);
    });
    // The first function accepts whichever widget turns up. The second notes it in shown, so a
    // test can check later which window it was.
    return testsupport::ModalWatcher([](QWidget*) { return true; },
                                     [&shown](QWidget* w) { shown.modalTitle = w->objectName() + u'|' + w->windowTitle(); });
}
} // namespace

// Runs the module as a host program would: load it, hand it a connection through DBSync, open its
// window, and leave through LibExit and unload. The slots run in the order they are declared and
// share one server, one host connection and one loaded module. A test that shifts the clock,
// closes the database or adopts another connection therefore has to put things back, mostly with a
// last DBSync(&host), or the tests after it start from the wrong state.
class TestModule : public QObject
{
    Q_OBJECT
    std::unique_ptr<testsupport::TestDatabase> server;
    // Plays the host program's connection, which DBSync lends to the module. It has to stay open
    // after LibExit, and modelessStillReadsTheServerClock replaces it after ending the server
    // sessions.
    QSqlDatabase host;

    // Looked up again on each call, because LibExit clears the data module and load creates a new
    // one. Call it only while the module is loaded.
    Database& database1() { return *module::globals().DataModule_Library->Database1; }

    // Each row is name, c_value and n_value, all as text; the cast in the statement turns the
    // third into a number. A failed insert marks the test as failed but returns from this helper
    // only, so the caller goes on.
    void writeSessionRows(QSqlDatabase& db, const QList<QStringList>& rows)
    {
        for (const QStringList& row : rows) {
            QSqlQuery q(db);
            q.prepare(QStringLiteral("insert into tavro.tavro_session (name, c_value, n_value) values ($1, $2, $3::numeric)"));
            q.bindValue(0, row[0]);
            q.bindValue(1, row[1]);
            q.bindValue(2, row[2]);
            QVERIFY2(q.exec(), qPrintable(q.lastError().text()));
        }
    }
    // Counts the parameter rows still waiting in the session table. The asterisks are plain
    // characters to LIKE and only the percent sign is a wildcard, so "*BDE*LANGUAGE" is counted.
    int sessionRows(QSqlDatabase& db)
    {
        QSqlQuery q(db);
        q.exec(QStringLiteral("select count(*) from tavro.tavro_session where name like '*BDE*%'"));
        q.next();
        return q.value(0).toInt();
    }
    // Shifts the server's clock as the session sees it, relative to this workstation.
    void shiftServerClock(QSqlDatabase& db, int hours)
    {
        // Changing the session's time zone moves the local time it reports without touching the
        // real clock. On a workstation at UTC-3, hours = 5 gives -3 + 5 = 2, so the session reads
        // five hours ahead. Dividing by 3600.0 keeps half-hour zones exact.
        const double offset = QDateTime::currentDateTime().offsetFromUtc() / 3600.0 + hours;
        QSqlQuery q(db);
        QVERIFY2(q.exec(QStringLiteral("set time zone %1").arg(offset)), qPrintable(q.lastError().text()));
    }

private Q_SLOTS:
    void initTestCase()
    {
        // A file left by an interrupted run would be picked up by load and break the check that no
        // translation is active.
        QFile::remove(TDataModule_Library::translationFilePath());
        server = std::make_unique<testsupport::TestDatabase>();
        host = server->connect();
        // Deliberately different from the module's own format, so that finding dd/mm/yyyy later
        // proves that load set it.
        moduleFormatSettings().shortDateFormat = QStringLiteral("d/m/yy");
        module::load();
    }
    void cleanupTestCase()
    {
        // Drops the last test's responder, which refers to local variables of a function that has
        // already returned.
        setMessageResponder({});
        // LibExit destroys the module's objects and comes before unload. The checks after it show
        // that the data module is gone while the borrowed connection is still open.
        module::LibExit();
        QVERIFY(module::globals().DataModule_Library == nullptr);
        QVERIFY(host.isOpen()); // the host's connection survives the module
        module::unload();
        // The handle is released before the server object that created it.
        host = QSqlDatabase();
        server.reset();
    }

    void loadCreatesTheObjectsWithoutConnecting()
    {
        TDataModule_Library* dm = module::globals().DataModule_Library;
        QVERIFY(dm);
        QCOMPARE(database1().databaseName(), QStringLiteral("Data_Base"));
        // Loading only creates the objects. The connection comes later, from DBSync or from the
        // first statement that needs one.
        QVERIFY(!database1().connected());
        QCOMPARE(database1().paramValue(QStringLiteral("DEFAULT COMPANY")), QStringLiteral("1"));
        QCOMPARE(dm->siLangDispatcher_Main.activeLanguage(), 1);
        QCOMPARE(dm->siLangDispatcher_Main.languageName(), QStringLiteral("Portuguese"));
        QCOMPARE(moduleFormatSettings().shortDateFormat, QStringLiteral("dd/mm/yyyy"));
        QVERIFY(!TextLocalizer::instance().active()); // no translation file beside the executable
        // Qt's own button texts are translated even though no translation file is active, so the
        // two mechanisms are independent.
        QCOMPARE(QCoreApplication::translate("QPlatformTheme", "&Yes"), QStringLiteral("&Sim"));
    }

    void dbSync_data()
    {
        QTest::addColumn<QList<QStringList>>("rows");
        QTest::addColumn<QStringList>("params");
        QTest::addColumn<int>("language");
        // The rows are inserted out of order on purpose: the expected list follows n_value (1, 2,
        // 3), not insertion. The marker is removed wherever it stands in the name, so
        // "*BDE*SERVER*BDE* NAME" becomes "SERVER NAME".
        QTest::newRow("host parameters") << QList<QStringList>{{"*BDE*USER NAME", "demo", "2"},
                                                               {"*BDE*SERVER*BDE* NAME", "srv", "1"},
                                                               {"*BDE*LANGUAGE", "3", "3"}}
                                         << QStringList{"SERVER NAME=srv", "USER NAME=demo", "LANGUAGE=3"} << 3;
        // Runs after a row that selected language 3, so it also shows that DBSync goes back to
        // language 1 and empties the parameters instead of keeping the previous ones.
        QTest::newRow("no rows") << QList<QStringList>{} << QStringList{} << 1;
        // The text is kept as a parameter exactly as received; only the choice of language falls
        // back to 1.
        QTest::newRow("language not a number") << QList<QStringList>{{"*BDE*LANGUAGE", "x", "1"}}
                                               << QStringList{"LANGUAGE=x"} << 1;
        QTest::newRow("language empty") << QList<QStringList>{{"*BDE*LANGUAGE", "", "1"}}
                                        << QStringList{"LANGUAGE="} << 1;
        QTest::newRow("spanish") << QList<QStringList>{{"*BDE*LANGUAGE", "2", "1"}} << QStringList{"LANGUAGE=2"} << 2;
    }
    void dbSync()
    {
        QFETCH(QList<QStringList>, rows);
        QFETCH(QStringList, params);
        QFETCH(int, language);
        writeSessionRows(host, rows);
        module::DBSync(&host);
        QCOMPARE(database1().params(), params);
        QCOMPARE(module::globals().DataModule_Library->siLangDispatcher_Main.activeLanguage(), language);
        // DBSync consumes the rows it reads. Without that, one data row's parameters would leak
        // into the next.
        QCOMPARE(sessionRows(host), 0);
        QVERIFY(database1().hasAdoptedHandle());
        // Expected even for the rows that carry no USER NAME, so the user comes from the adopted
        // session and not from the parameters.
        QCOMPARE(data::UsuarioBanco(), QStringLiteral("demo"));
    }

    // A database behind the program (a migration not applied) is refused when the module
    // connects, with what to do; brought up to date, it is taken.
    void schemaVersion()
    {
        const int programa = data::VersaoEsquemaPrograma();
        QVERIFY(programa >= 9);
        // The migration before it (numbers may skip one taken on another branch).
        QSqlQuery anterior(host);
        // Takes the highest version below the program's instead of subtracting one. If the program
        // needs 9 and 8 was skipped, this gives 7, the number the message must show.
        QVERIFY(anterior.exec(QStringLiteral("select max(version) from public.schema_migration where version < %1").arg(programa)) &&
                anterior.next());
        const int versaoAnterior = anterior.value(0).toInt();
        // Sets the newest migration row aside in a helper table and deletes it, so the database
        // looks one migration old while its real structure stays unchanged.
        server->admin(QStringLiteral("create table public.migracao_guardada as select * from public.schema_migration where version = %1;"
                                     "delete from public.schema_migration where version = %1")
                          .arg(programa));
        try {
            module::DBSync(&host);
            QFAIL("a database behind the program was taken");
        } catch (const EDatabaseError& e) {
            QCOMPARE(e.message(), QStringLiteral("O banco de dados está na versão %1; esta versão do programa precisa da versão %2. "
                                                 "Execute a atualização do servidor.")
                                      .arg(versaoAnterior)
                                      .arg(programa));
        }
        // Puts the row back before anything else connects, since each later DBSync makes the same
        // version check.
        server->admin(QStringLiteral("insert into public.schema_migration select * from public.migracao_guardada;"
                                     "drop table public.migracao_guardada"));
        module::DBSync(&host);
        QVERIFY(database1().hasAdoptedHandle());
    }

    // DBSync may be called again while the module is in use. It closes the datasets open on the
    // old connection but leaves the host's connection open, and it refuses a null pointer or a
    // closed connection with EDatabaseError.
    void secondDbSyncClosesOpenDatasets()
    {
        Query open(QStringLiteral("Data_Base"), nullptr);
        open.setSql(QStringLiteral("select 1 x"));
        open.open();
        module::DBSync(&host);
        QVERIFY(!open.active());
        QVERIFY(host.isOpen());
        QVERIFY_THROWS_EXCEPTION(EDatabaseError, module::DBSync(nullptr));
        QSqlDatabase closed;
        QVERIFY_THROWS_EXCEPTION(EDatabaseError, module::DBSync(&closed));
        // Adopts the host again after the refused calls, so the following tests have a working
        // connection.
        module::DBSync(&host);
    }

    void clocks_data()
    {
        QTest::addColumn<qint64>("serverAheadMs");
        QTest::addColumn<bool>("disagree");
        // Three hours are 3/24 = 0.125 day, or 10,800,000 ms. The limit itself still counts as
        // agreement, in both directions; one second beyond it does not.
        const qint64 threeHours = 3LL * 3600 * 1000;
        QTest::newRow("same") << qint64(0) << false;
        QTest::newRow("exactly 0.125 day ahead") << threeHours << false;
        QTest::newRow("one second more ahead") << threeHours + 1000 << true;
        QTest::newRow("exactly 0.125 day behind") << -threeHours << false;
        QTest::newRow("one second more behind") << -threeHours - 1000 << true;
    }
    void clocks()
    {
        QFETCH(qint64, serverAheadMs);
        QFETCH(bool, disagree);
        // The odd 250 ms make sure the comparison at the limit also holds for times that are not
        // whole seconds.
        const QDateTime local(QDate(2026, 12, 15), QTime(10, 0, 0, 250));
        QCOMPARE(module::clocksDisagree(local.addMSecs(serverAheadMs), local), disagree);
    }

    void modalOpensTheWorkspace()
    {
        // Needed even for a shift of zero, because the server session may start in another time
        // zone than this workstation.
        shiftServerClock(host, 0);
        Shown shown;
        const auto watcher = watch(shown);
        // Returns only when the modal window has closed, which the watcher sees to; without the
        // watcher the test would hang here.
        module::Ex_F_ConferenciaFisicaRedespacho(true);
        QCOMPARE(shown.modalTitle, QStringLiteral("F_ConferenciaFisicaRedespacho|Conferência Física de Suprimentos"));
        QVERIFY(shown.messages.isEmpty());
        QVERIFY(F_ConferenciaFisicaRedespacho().isNull());
    }

    void modalWarnsWhenTheClocksDisagree()
    {
        // Five hours exceed the three that are tolerated. The warning then takes the place of the
        // window: one message, no modal title and no form left.
        shiftServerClock(host, 5);
        Shown shown;
        const auto watcher = watch(shown);
        module::Ex_F_ConferenciaFisicaRedespacho(true);
        QCOMPARE(shown.messages, QStringList{module::clockWarning()});
        QVERIFY(shown.modalTitle.isEmpty());
        QVERIFY(F_ConferenciaFisicaRedespacho().isNull());
    }

    void modelessNeverWarns()
    {
        shiftServerClock(host, -7);
        int messages = 0;
        // The comma expression counts the message and then returns mrOk.
        setMessageResponder([&messages](const QString&, MsgType, int) { return ++messages, int(mrOk); });
        module::Ex_F_ConferenciaFisicaRedespacho(false);
        QPointer<TF_ConferenciaFisicaRedespacho> window = F_ConferenciaFisicaRedespacho();
        QVERIFY(window);
        QVERIFY(window->isVisible());
        // The window belongs to a library inside another program. With this attribute set, closing
        // it as the last visible window could end the host application.
        QVERIFY(!window->testAttribute(Qt::WA_QuitOnClose));
        QCOMPARE(messages, 0);
        window->close();
        // The form may be destroyed only when the event loop runs again, so the check is repeated
        // for a while instead of being made once.
        QTRY_VERIFY(window.isNull());
        shiftServerClock(host, 0);
    }

    void modelessStillReadsTheServerClock()
    {
        // With a connection that has died, opening fails and leaves no window behind.
        QSqlDatabase doomed = server->connect();
        module::DBSync(&doomed);
        // Ends the other sessions of this database that gave no application name. That reaches
        // beyond the doomed connection, which is why host is connected afresh below.
        server->admin(QStringLiteral("select pg_terminate_backend(pid) from pg_stat_activity"
                                     " where datname = current_database() and pid <> pg_backend_pid()"
                                     " and application_name = ''"));
        QVERIFY_THROWS_EXCEPTION(EDatabaseError, module::Ex_F_ConferenciaFisicaRedespacho(false));
        QVERIFY(F_ConferenciaFisicaRedespacho().isNull());
        host = server->connect();
        module::DBSync(&host);
    }

    void ownConnectionSetsRoleAndCompany_data()
    {
        QTest::addColumn<QString>("company");
        QTest::addColumn<int>("expected");
        QTest::newRow("seven") << "DEFAULT COMPANY=7" << 7;
        QTest::newRow("not a number") << "DEFAULT COMPANY=abc" << 1;
        // An empty text means that the parameter is left out altogether, not that it is sent
        // empty.
        QTest::newRow("missing") << "" << 1;
    }
    void ownConnectionSetsRoleAndCompany()
    {
        QFETCH(QString, company);
        QFETCH(int, expected);
        Database& db = database1();
        // The adopted connection has to be closed first; only then does the module log in by
        // itself with the parameters set below.
        db.close();
        QStringList params = server->connectionParams();
        if (!company.isEmpty())
            params << company;
        db.setParams(params);
        QCOMPARE(data::EmpresaAtual().value().toInt(), expected); // opens the connection itself
        Query who(QStringLiteral("Data_Base"), nullptr);
        // The session logs in as demo and then switches role, so session_user and current_user
        // differ. Comparing both shows that the switch happened.
        who.setSql(QStringLiteral("select current_user papel, session_user usuario, current_setting('DateStyle') datas"));
        who.open();
        QCOMPARE(who.fieldByName(QStringLiteral("PAPEL")).asString(), QStringLiteral("tavro_user"));
        QCOMPARE(who.fieldByName(QStringLiteral("USUARIO")).asString(), QStringLiteral("demo"));
        QCOMPARE(who.fieldByName(QStringLiteral("DATAS")).asString(), QStringLiteral("ISO, DMY"));
        // a connection lost between two actions comes back with the same set-up
        server->admin(QStringLiteral("select pg_terminate_backend(pid, 5000) from pg_stat_activity"
                                     " where application_name = 'conferencia_fisica' and datname = current_database()"));
        // Closing the dataset makes the next open send its statement again, to a session that has
        // already ended.
        who.close();
        QVERIFY_THROWS_EXCEPTION(platform::EDatabaseError, who.open()); // the action that meets the loss
        data::InsereClausulaIn(2, data::Variant::string(QStringLiteral("2026/1"))); // private rows after SET ROLE
        data::ExcluiClausulaIn(2);
        who.close();
        // The connection is a new one by now. Role, date style and company are all read again,
        // because each belongs to the session and would be lost if only the login were repeated.
        who.open();
        QCOMPARE(who.fieldByName(QStringLiteral("PAPEL")).asString(), QStringLiteral("tavro_user"));
        QCOMPARE(who.fieldByName(QStringLiteral("DATAS")).asString(), QStringLiteral("ISO, DMY"));
        QCOMPARE(data::EmpresaAtual().value().toInt(), expected);
        who.close();
        // Returns from the module's own connection to the host's for the tests that follow.
        module::DBSync(&host);
    }

    void setEmpresa()
    {
        module::globals().DataModule_Library->SetEmpresa(2);
        QCOMPARE(data::EmpresaAtual().value().toInt(), 2);
    }

    // The launcher's session, adopted, has the module's statement limit ([database]
    // tempo_limite_comando) kept by the client: the session's own statement_timeout stays
    // as the launcher set it, and a statement whose server process stopped (SIGSTOP) ends
    // with the limit's message within the limit and half a second.
    void launcherSessionHasAStatementLimit()
    {
        QTemporaryDir dir;
        QVERIFY(dir.isValid());
        QFile settings(dir.filePath(QStringLiteral("conferencia.ini")));
        QVERIFY(settings.open(QIODevice::WriteOnly));
        settings.write("[database]\ntempo_limite_comando=1\n");
        settings.close();
        // Set before DBSync adopts the launcher's connection, so the one-second limit is in force
        // for it.
        qputenv("TAVRO_CONFIG", settings.fileName().toUtf8());
        QSqlDatabase launcher = server->connect();
        // Guards run in reverse order of declaration: the stopped server process is resumed first,
        // and only then is the variable removed and the host adopted again.
        const auto restore = qScopeGuard([this] {
            qunsetenv("TAVRO_CONFIG");
            module::DBSync(&host);
        });
        module::DBSync(&launcher);
        Query q(QStringLiteral("Data_Base"), nullptr);
        q.setSql(QStringLiteral("select pg_backend_pid() as pid, current_setting('statement_timeout') as limite"));
        q.open();
        // Zero means no limit in PostgreSQL, so the interruption tested below cannot come from the
        // server.
        QCOMPARE(q.fieldByName(QStringLiteral("LIMITE")).asString(), QStringLiteral("0"));
        const pid_t backend = pid_t(q.fieldByName(QStringLiteral("PID")).asInteger());
        QVERIFY(backend > 0);
        // Signals the process directly, so the database server must run on this machine and under
        // a user this test may signal.
        QCOMPARE(::kill(backend, SIGSTOP), 0);
        const auto resume = qScopeGuard([backend] { ::kill(backend, SIGCONT); });
        QElapsedTimer t;
        t.start();
        try {
            data::DataHoraServidor();
            QFAIL("no limit");
        } catch (const EDatabaseError& e) {
            QCOMPARE(e.message(), QStringLiteral("O banco de dados não respondeu dentro do tempo limite (1 s); o comando foi interrompido."));
        }
        const qint64 took = t.elapsed();
        // The lower bound rules out an error raised at once instead of after the wait; the upper
        // one rules out a second full wait.
        QVERIFY2(took >= 900 && took < 2000, qPrintable(QStringLiteral("%1 ms").arg(took)));
    }

    void translationFileBesideTheHost()
    {
        const QString path = TDataModule_Library::translationFilePath();
        QFile file(path);
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write("[Languages]\n0=English\n1=Portugues\n[Portugues]\nNoDataToDisplay=<Nenhum registro>\n");
        file.close();
        {
            // A second data module beside the loaded one. It lives only in this block, and after
            // it the name Data_Base must lead to the module's database again.
            TDataModule_Library second; // creation loads the file
            QVERIFY(TextLocalizer::instance().active());
            QCOMPARE(TextLocalizer::instance().languageName(), QStringLiteral("Portugues"));
            QCOMPARE(TextLocalizer::instance().text(QStringLiteral("NoDataToDisplay"), QStringLiteral("<No data>")),
                     QStringLiteral("<Nenhum registro>"));
            // A text with no entry in the file comes back as the default passed in.
            QCOMPARE(TextLocalizer::instance().text(QStringLiteral("Other"), QStringLiteral("Other")), QStringLiteral("Other"));
        }
        // The next test creates a folder at this same path, which would fail if the file were
        // still there.
        QFile::remove(path);
        QCOMPARE(&Database::byName(QStringLiteral("Data_Base")), &database1()); // the module's database again
    }

    void unreadableTranslationFileIsReportedByTheFirstEntryPoint()
    {
        // A folder where the file belongs: it exists but cannot be read.
        const QString path = TDataModule_Library::translationFilePath();
        QVERIFY(QDir().mkpath(path));
        const auto removeFolder = qScopeGuard([&path] { QDir().rmdir(path); });
        // The translation file is read when the data module is created, so the module has to be
        // taken down and loaded again to meet the folder.
        module::LibExit();
        module::unload();
        QStringList shown;
        setMessageResponder([&shown](const QString& text, MsgType, int) { return shown << text, int(mrOk); });
        module::load();
        QVERIFY(shown.isEmpty()); // no message box while the library is being loaded
        QVERIFY(module::globals().DataModule_Library); // created anyway
        // The failure noted during load is shown by this first call from the host; the second call
        // below adds no message.
        module::DBSync(&host);
        QCOMPARE(shown.size(), 1);
        QVERIFY2(shown[0].startsWith(QStringLiteral("Não foi possível ler o arquivo ") + path), qPrintable(shown[0]));
        module::DBSync(&host);
        QCOMPARE(shown.size(), 1); // once
    }
};

// Creates a QApplication, which the windows opened by these tests need.
QTEST_MAIN(TestModule)
#include "tst_module.moc"
