// The built library as the host uses it: dlopen, DBSync, the workspace, LibExit, dlclose.
#include "ModalWatcher.h"
#include "TestDatabase.h"
#include "conferencia.h"

#include <QApplication>
#include <QComboBox>
#include <QMessageBox>
#include <QElapsedTimer>
#include <QProcess>
#include <QTcpServer>
#include <QSqlQuery>
#include <QTemporaryDir>
#include <QtTest>
#include <dlfcn.h>

class TestExports : public QObject
{
    Q_OBJECT
    std::unique_ptr<testsupport::TestDatabase> server;

    // Closes the first modal window and reports "objectName|title|text".
    static testsupport::ModalWatcher closeFirstModal(QString* seen)
    {
        return testsupport::ModalWatcher([](QWidget*) { return true; }, [seen](QWidget* w) {
            const auto* box = qobject_cast<QMessageBox*>(w);
            *seen = w->objectName() + u'|' + w->windowTitle() + u'|' + (box ? box->text() : QString());
        });
    }

    // The module's entry points, loaded as a host loads them.
    struct Library
    {
        void* handle = nullptr;
        conferencia::DBSyncFn DBSync = nullptr;
        conferencia::OpenFn Open = nullptr;
        conferencia::LibExitFn LibExit = nullptr;
    };
    static Library load()
    {
        Library l;
        l.handle = dlopen(MODULE_LIBRARY, RTLD_NOW | RTLD_LOCAL);
        if (!l.handle)
            return l;
        l.DBSync = reinterpret_cast<conferencia::DBSyncFn>(dlsym(l.handle, "DBSync"));
        l.Open = reinterpret_cast<conferencia::OpenFn>(dlsym(l.handle, "Ex_F_ConferenciaFisicaRedespacho"));
        l.LibExit = reinterpret_cast<conferencia::LibExitFn>(dlsym(l.handle, "LibExit"));
        return l;
    }
    // The message of what `call` throws, as a host catches it.
    template<typename Call>
    static QString failure(Call call)
    {
        try {
            call();
        } catch (const std::exception& e) {
            return QString::fromUtf8(e.what());
        }
        return {};
    }

private Q_SLOTS:
    void initTestCase() { server = std::make_unique<testsupport::TestDatabase>(); }
    void cleanupTestCase() { server.reset(); }

    void exportsExactlyTheThreeEntryPoints()
    {
        QProcess nm;
        nm.start(QStringLiteral("nm"), {QStringLiteral("-D"), QStringLiteral("--defined-only"), QStringLiteral(MODULE_LIBRARY)});
        QVERIFY(nm.waitForFinished());
        QStringList names;
        for (const QByteArray& line : nm.readAllStandardOutput().split('\n'))
            if (!line.trimmed().isEmpty())
                names << QString::fromLatin1(line.split(' ').last());
        names.sort();
        QCOMPARE(names, (QStringList{"DBSync", "Ex_F_ConferenciaFisicaRedespacho", "LibExit"}));
    }

    // The load constructor may run before any initialiser of the library's own globals,
    // so none may need one: the compiler names each translation unit's initialiser
    // _GLOBAL__sub_I_<file>.
    void noGlobalNeedsDynamicInitialisation()
    {
        QProcess nm;
        nm.start(QStringLiteral("nm"), {QStringLiteral(MODULE_LIBRARY)});
        QVERIFY(nm.waitForFinished());
        const QList<QByteArray> lines = nm.readAllStandardOutput().split('\n');
        if (lines.size() < 10)
            QSKIP("the library has no symbol table (stripped)");
        QStringList initialisers;
        for (const QByteArray& line : lines)
            if (line.contains("_GLOBAL__sub_I_"))
                initialisers << QString::fromLatin1(line.split(' ').last());
        QVERIFY2(initialisers.isEmpty(), qPrintable(initialisers.join(u' ')));
    }

    // The dialogs created at load keep what their constructors put in them, whatever the
    // order in which the library's parts are initialised.
    void searchDialogsCreatedAtLoad()
    {
        const QStringList classic2{"Contendo", "Iniciado", "Finalizado", "=", "<", "<=", ">", ">=", "<>"};
        const QStringList classic5{"Iniciado", "Finalizado", "Contendo", "=", "<", "<=", ">", ">=", "<>"};
        const QList<std::pair<QString, QStringList>> expected{
            {"F_PesquisaGlobal", {}}, // searches by its own mode buttons
            {"F_PesquisaGlobal2", classic2},
            {"F_PesquisaGlobal5", classic5},
            {"F_PesquisaGlobal5Report", classic5}};

        Library library = load();
        QVERIFY2(library.handle, dlerror());
        auto unload = qScopeGuard([&] {
            library.LibExit();
            dlclose(library.handle);
        });
        for (const auto& [name, comparisons] : expected) {
            QWidget* dialog = nullptr;
            for (QWidget* w : QApplication::topLevelWidgets())
                if (w->objectName() == name)
                    dialog = w;
            QVERIFY2(dialog, qPrintable(name));
            QVERIFY(!dialog->isVisible());
            const auto* box = dialog->findChild<QComboBox*>(QStringLiteral("ComboBox2"));
            QVERIFY(box);
            QStringList items;
            for (int i = 0; i < box->count(); ++i)
                items << box->itemText(i);
            QCOMPARE(items, comparisons);
            if (!comparisons.isEmpty())
                QCOMPARE(box->currentIndex(), 0);
        }
        unload.dismiss();
        library.LibExit();
        QCOMPARE(dlclose(library.handle), 0);
        // Unloaded for real: the next load runs the load constructor again.
        QVERIFY(!dlopen(MODULE_LIBRARY, RTLD_NOW | RTLD_NOLOAD));
    }

    void hostLifeCycle()
    {
        QSqlDatabase host = server->connect();
        QSqlQuery rows(host);
        QVERIFY(rows.exec(QStringLiteral("insert into tavro.tavro_session (name, c_value, n_value) values"
                                         " ('*BDE*LANGUAGE', '3', 2), ('*BDE*USER NAME', 'demo', 1)")));

        const Library library = load();
        QVERIFY2(library.handle, dlerror());
        const conferencia::DBSyncFn dbSync = library.DBSync;
        const conferencia::OpenFn open = library.Open;
        const conferencia::LibExitFn libExit = library.LibExit;
        QVERIFY(dbSync && open && libExit);

        // A null handle is refused with a message, as an exception the host can catch.
        QCOMPARE(failure([&] { dbSync(nullptr, nullptr, nullptr); }), QStringLiteral("Invalid database handle"));

        dbSync(nullptr, &host, nullptr);
        QVERIFY(rows.exec(QStringLiteral("select count(*) from tavro.tavro_session")) && rows.next());
        QCOMPARE(rows.value(0).toInt(), 0);
        // Refused after a good one too, keeping the session adopted: the clock check below
        // sees the time zone set on the host's connection, not on one the module would
        // open for itself.
        QCOMPARE(failure([&] { dbSync(nullptr, nullptr, nullptr); }), QStringLiteral("Invalid database handle"));
        QSqlDatabase closed = QSqlDatabase::addDatabase(QStringLiteral("QPSQL"), QStringLiteral("never-opened"));
        QCOMPARE(failure([&] { dbSync(nullptr, &closed, nullptr); }), QStringLiteral("Invalid database handle"));
        closed = QSqlDatabase();
        QSqlDatabase::removeDatabase(QStringLiteral("never-opened"));

        QString seen;
        {
            const auto watcher = closeFirstModal(&seen);
            open(nullptr, true);
        }
        QCOMPARE(seen, QStringLiteral("F_ConferenciaFisicaRedespacho|Conferência Física de Suprimentos|"));

        // Five hours apart: the warning instead of the window.
        const int offset = QDateTime::currentDateTime().offsetFromUtc() / 3600 + 5;
        QVERIFY(rows.exec(QStringLiteral("set time zone %1").arg(offset)));
        seen.clear();
        {
            const auto watcher = closeFirstModal(&seen);
            open(nullptr, true);
        }
        QVERIFY2(seen.endsWith(QStringLiteral("|Data/hora do servidor é muito diferente do computador local.")), qPrintable(seen));

        // Modeless: shown at once, never the warning; unloading releases it.
        open(nullptr, false);
        QWidget* modeless = nullptr;
        for (QWidget* w : QApplication::topLevelWidgets())
            if (w->isVisible() && w->objectName() == QLatin1String("F_ConferenciaFisicaRedespacho"))
                modeless = w;
        QVERIFY(modeless);
        QVERIFY(!QApplication::activeModalWidget());

        libExit();
        // Released: the entry points refuse with a message, a second LibExit does nothing.
        QVERIFY(failure([&] { dbSync(nullptr, &host, nullptr); }).contains(QLatin1String("LibExit")));
        QVERIFY(failure([&] { open(nullptr, true); }).contains(QLatin1String("LibExit")));
        libExit();
        QVERIFY(modeless->isVisible()); // still released at unload only
        QCOMPARE(dlclose(library.handle), 0);
        QVERIFY(host.isOpen());
        QVERIFY(rows.exec(QStringLiteral("select 1")));
        for (QWidget* w : QApplication::topLevelWidgets())
            QVERIFY(w->objectName() != QLatin1String("F_ConferenciaFisicaRedespacho"));
    }

    // Hosts that get the life cycle wrong get a message or nothing, never a crash. Each
    // case runs in a child process (module_probe), since a crash would end this one.
    void hostGettingTheLifeCycleWrong_data()
    {
        QTest::addColumn<QString>("scenario");
        QTest::addColumn<QStringList>("expected"); // lines of its output, in order
        QTest::addColumn<QString>("warning");      // a part of its warnings
        const QString windows = QStringLiteral("windows: F_Erro F_PesquisaGlobal F_PesquisaGlobal2 F_PesquisaGlobal5 "
                                               "F_PesquisaGlobal5Report");
        QTest::newRow("load before the application object")
            << "load-before-application"
            << QStringList{"loaded",
                           "DBSync failed: DBSync: there is no QApplication; the host creates it before calling the module",
                           "Ex_F_ConferenciaFisicaRedespacho failed: Ex_F_ConferenciaFisicaRedespacho: there is no "
                           "QApplication; the host creates it before calling the module",
                           "windows: ", "DBSync failed: Invalid database handle", windows, "unloaded"}
            << "";
        QTest::newRow("unload after the application object")
            << "unload-after-application" << QStringList{"loaded", windows, "unloaded"}
            << "unloaded after the QApplication was destroyed";
        QTest::newRow("LibExit after the application object")
            << "libexit-after-application" << QStringList{"loaded", windows, "released", "unloaded"}
            << "LibExit after the QApplication was destroyed";
        QTest::newRow("exit after the application object")
            << "exit-after-application" << QStringList{"loaded", windows} << "";
        QTest::newRow("exit with the application object")
            << "exit-with-application" << QStringList{"loaded", windows} << "";
    }
    void hostGettingTheLifeCycleWrong()
    {
        QFETCH(QString, scenario);
        QFETCH(QStringList, expected);
        QFETCH(QString, warning);
        QProcess probe;
        probe.start(QStringLiteral(MODULE_PROBE), {scenario});
        QVERIFY(probe.waitForFinished(60000));
        const QString out = QString::fromUtf8(probe.readAllStandardOutput());
        const QString err = QString::fromUtf8(probe.readAllStandardError());
        QVERIFY2(probe.exitStatus() == QProcess::NormalExit && probe.exitCode() == 0,
                 qPrintable(QStringLiteral("exit %1\n%2\n%3").arg(probe.exitCode()).arg(out, err)));
        QCOMPARE(out.split(u'\n', Qt::SkipEmptyParts), expected);
        QVERIFY2(err.contains(warning), qPrintable(err));
    }

    void hostLauncherScreenshot()
    {
        const QString png = QDir(QDir::tempPath()).filePath(QStringLiteral("workspace-%1.png").arg(QCoreApplication::applicationPid()));
        QProcess launcher;
        launcher.setProcessChannelMode(QProcess::MergedChannels);
        launcher.start(QStringLiteral(HOST_LAUNCHER),
                       {QStringLiteral("--host"), testsupport::TestDatabase::host(), QStringLiteral("--port"),
                        QString::number(testsupport::TestDatabase::port()), QStringLiteral("--dbname"), server->name(),
                        QStringLiteral("--user"), QStringLiteral("demo"), QStringLiteral("--screenshot"), png});
        QVERIFY(launcher.waitForFinished(60000));
        QVERIFY2(launcher.exitCode() == 0, launcher.readAll().constData());
        QImage image(png);
        QVERIFY(!image.isNull());
        QVERIFY(image.width() > 100);
        QFile::remove(png);

        // A database that cannot be reached is a clear message, not a crash.
        launcher.start(QStringLiteral(HOST_LAUNCHER), {QStringLiteral("--host"), QStringLiteral("/nonexistent"),
                                                       QStringLiteral("--screenshot"), png});
        QVERIFY(launcher.waitForFinished(60000));
        QCOMPARE(launcher.exitCode(), 2);
        QVERIFY(launcher.readAll().contains("Não foi possível conectar ao banco de dados"));
        // A server that never answers: the same message within the time limit (plus a second).
        QTcpServer silent;
        QVERIFY(silent.listen(QHostAddress::LocalHost));
        QElapsedTimer waited;
        waited.start();
        launcher.start(QStringLiteral(HOST_LAUNCHER),
                       {QStringLiteral("--host"), QStringLiteral("127.0.0.1"), QStringLiteral("--port"),
                        QString::number(silent.serverPort()), QStringLiteral("--connect-timeout"), QStringLiteral("2"),
                        QStringLiteral("--screenshot"), png});
        QVERIFY(launcher.waitForFinished(60000));
        QVERIFY2(waited.elapsed() < 3000 + 1500, qPrintable(QStringLiteral("%1 ms").arg(waited.elapsed()))); // and the start-up
        QCOMPARE(launcher.exitCode(), 2);
        QVERIFY(launcher.readAll().contains("Não foi possível conectar ao banco de dados"));
        // A database the server scripts were never run on: what to do, not the server's
        // words about a statement.
        const QString empty = server->name() + QStringLiteral("_vazio");
        server->admin(QStringLiteral("create database %1").arg(empty));
        const auto dropEmpty = qScopeGuard([&] { server->admin(QStringLiteral("drop database %1 with (force)").arg(empty)); });
        launcher.start(QStringLiteral(HOST_LAUNCHER),
                       {QStringLiteral("--host"), testsupport::TestDatabase::host(), QStringLiteral("--port"),
                        QString::number(testsupport::TestDatabase::port()), QStringLiteral("--dbname"), empty,
                        QStringLiteral("--user"), QStringLiteral("demo"), QStringLiteral("--screenshot"), png});
        QVERIFY(launcher.waitForFinished(60000));
        QCOMPARE(launcher.exitCode(), 2);
        const QString missing = QString::fromUtf8(launcher.readAll());
        QVERIFY2(missing.contains(QStringLiteral("Não foi possível preparar a sessão: as rotinas do módulo não estão no banco de "
                                                 "dados %1 — execute os scripts do servidor (server/apply.sh %1).")
                                      .arg(empty)) &&
                     !missing.contains(QLatin1String("EXECUTE")),
                 qPrintable(missing));
        launcher.start(QStringLiteral(HOST_LAUNCHER),
                       {QStringLiteral("--host"), testsupport::TestDatabase::host(), QStringLiteral("--port"),
                        QString::number(testsupport::TestDatabase::port()), QStringLiteral("--dbname"), server->name(),
                        QStringLiteral("--user"), QStringLiteral("demo"), QStringLiteral("--library"),
                        QStringLiteral("/nonexistent.so")});
        QVERIFY(launcher.waitForFinished(60000));
        QCOMPARE(launcher.exitCode(), 3);
        QVERIFY(launcher.readAll().contains("Não foi possível carregar o módulo"));
    }

    // Installed into a prefix as a package would be, the launcher finds its module and
    // shows the workspace; the server scripts and the desktop entry are in place.
    void installedLauncher()
    {
        // Staged as a package is: the site's files go under /etc, so under DESTDIR here.
        QTemporaryDir stage;
        QProcess install;
        install.setProcessChannelMode(QProcess::MergedChannels);
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("DESTDIR"), stage.path());
        install.setProcessEnvironment(env);
        install.start(QStringLiteral(CMAKE_COMMAND_PATH),
                      {QStringLiteral("--install"), QStringLiteral(BUILD_DIR), QStringLiteral("--prefix"), QStringLiteral("/usr")});
        QVERIFY(install.waitForFinished(120000));
        QVERIFY2(install.exitCode() == 0, install.readAll().constData());
        const QDir root(stage.filePath(QStringLiteral("usr")));
        QVERIFY(root.exists(QStringLiteral("bin/conferencia-host")) && root.exists(QStringLiteral("bin/zpl2png")));
        QVERIFY(root.exists(QStringLiteral("share/applications/conferencia-host.desktop")));
        QVERIFY(root.exists(QStringLiteral("share/conferencia/server/migrations/001_base_schema.sql")));
        QVERIFY(root.exists(QStringLiteral("share/conferencia/server/apply.sh")) &&
                root.exists(QStringLiteral("share/conferencia/scripts/common.sh"))); // what apply.sh reads
        QVERIFY(root.exists(QStringLiteral("share/man/man1/conferencia-host.1.gz")) &&
                root.exists(QStringLiteral("share/man/man1/zpl2png.1.gz")));
        const QDir etc(stage.filePath(QStringLiteral("etc")));
        QVERIFY(etc.exists(QStringLiteral("conferencia/conferencia.ini")) && etc.exists(QStringLiteral("logrotate.d/conferencia")));

        const QString png = root.filePath(QStringLiteral("workspace.png"));
        QProcess launcher;
        launcher.setProcessChannelMode(QProcess::MergedChannels);
        launcher.start(root.filePath(QStringLiteral("bin/conferencia-host")),
                       {QStringLiteral("--host"), testsupport::TestDatabase::host(), QStringLiteral("--port"),
                        QString::number(testsupport::TestDatabase::port()), QStringLiteral("--dbname"), server->name(),
                        QStringLiteral("--user"), QStringLiteral("demo"), QStringLiteral("--screenshot"), png});
        QVERIFY(launcher.waitForFinished(60000));
        QVERIFY2(launcher.exitCode() == 0, launcher.readAll().constData());
        QVERIFY(!QImage(png).isNull());
    }

    // A site names its server once, in the PostgreSQL service file: the launcher connects
    // through the service and the module's own connections (label runs) follow it.
    void hostLauncherThroughAService()
    {
        QTemporaryDir dir;
        const QString file = dir.filePath(QStringLiteral("pg_service.conf"));
        QFile conf(file);
        QVERIFY(conf.open(QIODevice::WriteOnly));
        conf.write(QStringLiteral("[conferencia_teste]\nhost=%1\nport=%2\ndbname=%3\nuser=demo\n")
                       .arg(testsupport::TestDatabase::host())
                       .arg(testsupport::TestDatabase::port())
                       .arg(server->name())
                       .toUtf8());
        conf.close();
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("PGSERVICEFILE"), file);
        // Only this service file: not a system one this machine may have.
        env.insert(QStringLiteral("PGSYSCONFDIR"), dir.filePath(QStringLiteral("sem-servicos")));
        for (const char* name : {"PGHOST", "PGHOSTADDR", "PGPORT", "PGDATABASE", "PGUSER"})
            env.remove(QString::fromLatin1(name));
        const QString png = dir.filePath(QStringLiteral("workspace.png"));
        QProcess launcher;
        launcher.setProcessEnvironment(env);
        launcher.setProcessChannelMode(QProcess::MergedChannels);
        launcher.start(QStringLiteral(HOST_LAUNCHER), {QStringLiteral("--service"), QStringLiteral("conferencia_teste"),
                                                       QStringLiteral("--screenshot"), png});
        QVERIFY(launcher.waitForFinished(60000));
        QVERIFY2(launcher.exitCode() == 0, launcher.readAll().constData());
        QVERIFY(!QImage(png).isNull());

        launcher.start(QStringLiteral(HOST_LAUNCHER), {QStringLiteral("--service"), QStringLiteral("sem_servico"),
                                                       QStringLiteral("--screenshot"), png});
        QVERIFY(launcher.waitForFinished(60000));
        QCOMPARE(launcher.exitCode(), 2);
        QVERIFY(launcher.readAll().contains("Não foi possível conectar ao banco de dados do serviço sem_servico"));

        // Started as the menu entry starts it, naming nothing: the site's service from the
        // site's settings file, else "conferencia" and what to do when it is not defined.
        env.remove(QStringLiteral("PGSERVICE"));
        env.remove(QStringLiteral("TAVRO_CONFIG"));
        env.insert(QStringLiteral("XDG_CONFIG_HOME"), dir.filePath(QStringLiteral("home")));
        env.insert(QStringLiteral("TAVRO_SYSCONFDIR"), dir.filePath(QStringLiteral("etc")));
        QVERIFY(QDir(dir.path()).mkpath(QStringLiteral("etc/conferencia")));
        QFile site(dir.filePath(QStringLiteral("etc/conferencia/conferencia.ini")));
        QVERIFY(site.open(QIODevice::WriteOnly));
        site.write("[database]\nservico=conferencia_teste\n");
        site.close();
        launcher.setProcessEnvironment(env);
        QFile::remove(png);
        launcher.start(QStringLiteral(HOST_LAUNCHER), {QStringLiteral("--screenshot"), png});
        QVERIFY(launcher.waitForFinished(60000));
        QVERIFY2(launcher.exitCode() == 0, launcher.readAll().constData());
        QVERIFY(!QImage(png).isNull());

        QVERIFY(site.remove());
        launcher.start(QStringLiteral(HOST_LAUNCHER), {QStringLiteral("--screenshot"), png});
        QVERIFY(launcher.waitForFinished(60000));
        QCOMPARE(launcher.exitCode(), 2);
        const QString undefined = QString::fromUtf8(launcher.readAll());
        QVERIFY2(undefined.contains(QStringLiteral("Não foi possível conectar ao banco de dados do serviço conferencia:")) &&
                     undefined.contains(QStringLiteral("[database] servico")),
                 qPrintable(undefined));
    }

    // The help text and the version are printed where there is no display at all.
    void hostHelpWithoutDisplay_data()
    {
        QTest::addColumn<QString>("option");
        QTest::newRow("--help") << "--help";
        QTest::newRow("-h") << "-h";
        QTest::newRow("--version") << "--version";
    }
    void hostHelpWithoutDisplay()
    {
        QFETCH(QString, option);
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        for (const char* name : {"QT_QPA_PLATFORM", "DISPLAY", "WAYLAND_DISPLAY"})
            env.remove(QString::fromLatin1(name));
        QProcess launcher;
        launcher.setProcessEnvironment(env);
        launcher.setProcessChannelMode(QProcess::MergedChannels);
        launcher.start(QStringLiteral(HOST_LAUNCHER), {option});
        QVERIFY(launcher.waitForFinished(60000));
        const QString out = QString::fromUtf8(launcher.readAll());
        QCOMPARE(launcher.exitStatus(), QProcess::NormalExit);
        QVERIFY2(launcher.exitCode() == 0, qPrintable(out));
        if (option == QLatin1String("--version")) {
            QVERIFY2(out.startsWith(QLatin1String("conferencia-host 0.")), qPrintable(out));
            return;
        }
        QVERIFY2(out.contains(QStringLiteral("Abre a Conferência Física de Suprimentos como o ERP faria.")), qPrintable(out));
        QVERIFY(out.contains(QLatin1String("--screenshot")) && out.contains(QLatin1String("--modeless")) &&
                out.contains(QLatin1String("--service")));
    }

    // "-h" as the value of another option is no request for help: the launcher goes on,
    // fails to log in as that user and says so instead of crashing.
    void hostHelpLikeValue()
    {
        QProcess launcher;
        launcher.setProcessChannelMode(QProcess::MergedChannels);
        launcher.start(QStringLiteral(HOST_LAUNCHER), {QStringLiteral("--user"), QStringLiteral("-h")});
        QVERIFY(launcher.waitForFinished(60000));
        const QString out = QString::fromUtf8(launcher.readAll());
        QCOMPARE(launcher.exitStatus(), QProcess::NormalExit);
        QVERIFY2(launcher.exitCode() == 2, qPrintable(out));
        QVERIFY2(out.contains(QStringLiteral("Não foi possível conectar")), qPrintable(out));
    }
};

QTEST_MAIN(TestExports)
#include "tst_exports.moc"
