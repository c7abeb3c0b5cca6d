// The launcher's login: which server it connects to when nothing is named, and the
// password dialog against a server that asks for a password.
#include "ConnectionChoice.h"
#include "HostSession.h"
#include "KeyBurst.h"
#include "LoginDialog.h"
#include "ModalWatcher.h"
#include "PrivateServer.h"
#include "ScreenReader.h"
#include "db/Database.h"

#include <QLabel>
#include <QLineEdit>
#include <QtTest>

// Tests a login in two halves. The choice of connection is run as a table of command line,
// environment and site values, with no server involved. The password dialog is driven by simulated
// keys, alone and then against a live PostgreSQL server. Each slot ending in _data fills the rows
// that the slot of the same name without the suffix runs on. The server is started in
// initTestCase, shared by the dialog's rows and dropped in cleanupTestCase, so its log grows from
// row to row. For each row, passwordDialog gives HostSession a callback that opens and answers the
// dialog, then checks the prompts, the log and the resulting error or connection.
class TestLogin : public QObject
{
    Q_OBJECT
    std::unique_ptr<testsupport::PrivateServer> server;

private Q_SLOTS:
    void initTestCase()
    {
        // libpq must have no password of its own: only the dialog gives one.
        qputenv("PGPASSFILE", "/nonexistent/pgpass");
        qunsetenv("PGPASSWORD");
        server = std::make_unique<testsupport::PrivateServer>();
        // Sets a password for maria alone; the tavro_probe row below relies on its login having
        // none.
        server->requirePassword(QStringLiteral("maria"), QStringLiteral("s3gredo"));
    }

    void chooseConnection_data()
    {
        // All four commas must be there even when nothing is named: the test indexes five fields
        // after the split.
        QTest::addColumn<QString>("commandLine"); // service,host,port,database,user
        QTest::addColumn<QString>("environment"); // VAR=value, separated by spaces
        QTest::addColumn<QString>("site");
        QTest::addColumn<QString>("service");
        // True when the service came from the site's setting, false when the command line or
        // PGSERVICE named it, even though a name is chosen in both cases.
        QTest::addColumn<bool>("siteService");
        QTest::addColumn<QString>("user");
        QTest::newRow("nothing named: the site's service") << ",,,," << "" << "conferencia" << "conferencia" << true << "";
        // A login says who connects, not where, so the site's service stays. The command line's
        // maria also wins over PGUSER's joao.
        QTest::newRow("a login alone keeps the site's service") << ",,,,maria" << "PGUSER=joao" << "matriz" << "matriz" << true
                                                                << "maria";
        QTest::newRow("PGUSER is the login, even beside a service")
            << ",,,," << "PGUSER=joao PGSERVICE=matriz" << "conferencia" << "matriz" << false << "joao";
        // Three sources compete here: the command line's filial beats PGSERVICE's matriz, which in
        // turn would beat the site's conferencia.
        QTest::newRow("--service") << "filial,,,," << "PGSERVICE=matriz" << "conferencia" << "filial" << false << "";
        QTest::newRow("PGSERVICE") << ",,,," << "PGSERVICE=matriz" << "conferencia" << "matriz" << false << "";
        // From here to PGDATABASE, naming any single part of a connection is enough to drop the
        // site's service, which would otherwise be mixed with the part named.
        QTest::newRow("--host") << ",db1,,," << "" << "conferencia" << "" << false << "";
        QTest::newRow("--dbname") << ",,,tavro," << "" << "conferencia" << "" << false << "";
        QTest::newRow("--port") << ",,5433,," << "" << "conferencia" << "" << false << "";
        QTest::newRow("PGHOSTADDR") << ",,,," << "PGHOSTADDR=127.0.0.1" << "conferencia" << "" << false << "";
        QTest::newRow("PGHOST") << ",,,," << "PGHOST=/tmp" << "conferencia" << "" << false << "";
        QTest::newRow("PGPORT") << ",,,," << "PGPORT=5433" << "conferencia" << "" << false << "";
        QTest::newRow("PGDATABASE") << ",,,," << "PGDATABASE=tavro" << "conferencia" << "" << false << "";
        // A site setting of nothing but blanks counts as none.
        QTest::newRow("no site service") << ",,,," << "" << "  " << "" << false << "";
    }
    void chooseConnection()
    {
        QFETCH(QString, commandLine);
        QFETCH(QString, environment);
        QFETCH(QString, site);
        const QStringList c = commandLine.split(u',');
        // Starts empty instead of copying the process environment, so PG variables set on the
        // machine running the tests cannot change a row.
        QProcessEnvironment env;
        // Skipping empty parts makes an empty column mean no variables at all. The value is
        // everything after the first equals sign.
        for (const QString& pair : environment.split(u' ', Qt::SkipEmptyParts))
            env.insert(pair.section(u'=', 0, 0), pair.section(u'=', 1));
        // The leading :: is needed: without it the name would resolve to this slot, which takes no
        // arguments.
        const HostOptions o = ::chooseConnection({c[0], c[1], c[2], c[3], c[4]}, env, site);
        QTEST(o.service, "service");
        QTEST(o.siteService, "siteService");
        QTEST(o.user, "user");
        QCOMPARE(o.host, c[1]);
        // Environment values are not copied into the options: the PGPORT=5433 row expects port 0,
        // which is what toInt gives for the empty field. The host and database follow the same
        // rule.
        QCOMPARE(o.port, c[2].toInt());
        QCOMPARE(o.database, c[3]);
    }

    // Each answer is typed into the dialog as a person would ("" cancels it); the server
    // takes only "s3gredo", and each typed password reaches it once.
    // The dialog hands the password over once and its field keeps nothing after.
    void passwordFieldIsEmptiedWhenRead()
    {
        LoginDialog dialog(LoginRequest{QStringLiteral("tavro em 127.0.0.1:5432"), QStringLiteral("maria"), {}});
        auto* field = dialog.findChild<QLineEdit*>(QStringLiteral("E_Senha"));
        QVERIFY(field);
        QTest::keyClicks(field, QStringLiteral("segredo"));
        // This call is what empties the field, so it must come before the check on the field's
        // text.
        QCOMPARE(dialog.credentials().password, QStringLiteral("segredo"));
        QVERIFY(field->text().isEmpty());
    }

    void passwordDialog_data()
    {
        QTest::addColumn<QString>("user");
        QTest::addColumn<QString>("database");
        // One entry for each time the dialog is expected to open, in order; the test compares the
        // two counts.
        QTest::addColumn<QStringList>("answers");
        QTest::addColumn<bool>("connects");
        // The message, then optionally a bar and the text expected in the details.
        QTest::addColumn<QString>("error");
        QTest::newRow("right at once") << "maria" << "postgres" << QStringList{"s3gredo"} << true << "";
        QTest::newRow("wrong, then right") << "maria" << "postgres" << QStringList{"errada-1", "s3gredo"} << true << "";
        QTest::newRow("cancelled") << "maria" << "postgres" << QStringList{""} << false << "a senha não foi informada.";
        // The refusal in Portuguese; the server's words in the details.
        QTest::newRow("three wrong") << "maria" << "postgres" << QStringList{"errada-1", "errada-2", "errada-3"} << false
                                     << "o servidor recusou a senha do usuário.|password authentication failed for user \"maria\"";
        // Any refusal other than the password's ends the login: it is not asked again.
        QTest::newRow("right, but no such database") << "maria" << "nao_existe" << QStringList{"s3gredo"} << false
                                                     << "o banco de dados não existe no servidor.|database \"nao_existe\" does not exist";
        // The empty list means the callback must not run even once.
        QTest::newRow("a server that trusts the login never asks") << "tavro_probe" << "postgres" << QStringList{} << true << "";
    }
    void passwordDialog()
    {
        QFETCH(QString, user);
        QFETCH(QString, database);
        QFETCH(QStringList, answers);
        QFETCH(bool, connects);
        QFETCH(QString, error);
        HostOptions options;
        options.host = QStringLiteral("127.0.0.1");
        options.port = server->port();
        options.database = database;
        options.user = user;
        QList<LoginRequest> asked;
        int answered = 0;
        const PasswordPrompt prompt = [&](const LoginRequest& request) -> std::optional<Credentials> {
            asked << request;
            // A prompt beyond the listed answers gets an empty one and is cancelled, so an
            // unexpected extra request ends in a failed count and not in a dialog left waiting.
            const QString answer = answered < answers.size() ? answers[answered++] : QString();
            // Set up before askLogin, since the dialog has to be answered while that call is still
            // running.
            testsupport::ModalWatcher watcher([](QWidget* w) { return qobject_cast<LoginDialog*>(w) != nullptr; },
                                              [&](QWidget* dialog) {
                                                  QVERIFY_SCREEN_READER_NAMES(dialog);
                                                  auto* reason = dialog->findChild<QLabel*>(QStringLiteral("L_Motivo"));
                                                  // The current request is already in the list, so the
                                                  // first dialog sees a size of 1 and must have no
                                                  // reason label; later ones must have it.
                                                  QCOMPARE(reason != nullptr, asked.size() > 1);
                                                  if (answer.isEmpty()) {
                                                      testsupport::pressKey(dialog, Qt::Key_Escape);
                                                      return;
                                                  }
                                                  testsupport::typeKeys(dialog, answer);
                                                  testsupport::pressKey(dialog, Qt::Key_Return);
                                              });
            return askLogin(request);
        };
        static const QString refused = QStringLiteral("password authentication failed for user \"maria\"");
        // Earlier rows leave their refusals in the shared log, so only the increase during this
        // login counts.
        const int refusedBefore = server->log().count(refused);
        HostSession session;
        const bool opened = session.login(options, prompt);
        QCOMPARE(opened, connects);
        QCOMPARE(asked.size(), answers.size());
        for (int i = 0; i < asked.size(); ++i) {
            QCOMPARE(asked[i].user, user);
            QVERIFY2(asked[i].where.contains(QStringLiteral(":%1").arg(server->port())), qPrintable(asked[i].where));
            // After a refused password, the reason in Portuguese; the server's words, without
            // its code and source location, in the details.
            QCOMPARE(asked[i].reason.isEmpty(), i == 0);
            // The reason is compared whole and has no full stop, unlike the final error, which
            // ends with one.
            QVERIFY2(i == 0 || asked[i].reason == QStringLiteral("o servidor recusou a senha do usuário"), qPrintable(asked[i].reason));
            QVERIFY2(i == 0 || (asked[i].details.contains(refused) && !asked[i].details.contains(QLatin1String("28P01")) &&
                                !asked[i].details.contains(QLatin1String("LOCATION"))),
                     qPrintable(asked[i].details));
        }
        // One refusal in the server's log per wrong password typed, none more.
        QCOMPARE(server->log().count(refused) - refusedBefore, answers.filter(QStringLiteral("errada")).size());
        if (!connects) {
            // With no bar in the column, as in the cancelled row, the details part is empty and
            // the check on it passes with whatever details there are.
            const QString mensagem = error.section(u'|', 0, 0), detalhes = error.section(u'|', 1);
            QVERIFY2(session.error().endsWith(mensagem), qPrintable(session.error()));
            QVERIFY2(session.errorDetails().contains(detalhes), qPrintable(session.errorDetails()));
            // The server's English belongs in the details only, not in the message shown first.
            for (const char* ingles : {"FATAL", "failed", "does not exist"})
                QVERIFY2(!session.error().contains(QLatin1String(ingles)), qPrintable(session.error()));
            // A typed password must not be echoed in the error. The empty answer is skipped
            // because every string contains the empty one.
            for (const QString& typed : answers)
                QVERIFY2(typed.isEmpty() || !session.error().contains(typed), qPrintable(session.error()));
            session.logout();
            return;
        }
        QCOMPARE(session.user(), user);
        // The module's own connections reach the server with the password handed over in
        // memory; it is in none of the parameters written down.
        platform::Database adopted(QStringLiteral("Adotada"));
        adopted.adoptHandle(session.connection());
        const QStringList params = adopted.connectionParams();
        QVERIFY(!params.join(u' ').contains(QLatin1String("s3gredo")));
        QVERIFY(!session.connection().connectOptions().contains(QLatin1String("s3gredo")));
        platform::Database copy(QStringLiteral("Copia"));
        copy.setParams(params);
        // The parameters carry no password, so it is passed on separately. For maria the copy
        // could not open without it, as libpq was left with no other source.
        copy.setPassword(adopted.connectionPassword());
        copy.open();
        QVERIFY(copy.connected());
        copy.close();
        // The session's connection is only borrowed here, so it is given back before logout ends
        // it.
        adopted.releaseHandle();
        session.logout();
    }

    void cleanupTestCase() { server.reset(); }
};

// The dialog is a widget and needs a full QApplication, which this macro creates.
QTEST_MAIN(TestLogin)
#include "tst_login.moc"
