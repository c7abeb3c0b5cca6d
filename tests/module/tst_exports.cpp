// The built library as the host uses it: dlopen, DBSync, the workspace, LibExit, dlclose.
#include "TestDatabase.h"

#include <QApplication>
#include <QMessageBox>
#include <QProcess>
#include <QSqlQuery>
#include <QtTest>
#include <dlfcn.h>

class TestExports : public QObject
{
    Q_OBJECT
    std::unique_ptr<testsupport::TestDatabase> server;

    // Closes the first modal window and reports "objectName|title|text".
    static void closeFirstModal(QString* seen)
    {
        auto* timer = new QTimer(qApp);
        QObject::connect(timer, &QTimer::timeout, timer, [timer, seen] {
            if (QWidget* w = QApplication::activeModalWidget()) {
                const auto* box = qobject_cast<QMessageBox*>(w);
                *seen = w->objectName() + u'|' + w->windowTitle() + u'|' + (box ? box->text() : QString());
                w->close();
                timer->deleteLater();
            }
        });
        timer->start(20);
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

    void hostLifeCycle()
    {
        QSqlDatabase host = server->connect();
        QSqlQuery rows(host);
        QVERIFY(rows.exec(QStringLiteral("insert into tavro.tavro_session (name, c_value, n_value) values"
                                         " ('*BDE*LANGUAGE', '3', 2), ('*BDE*USER NAME', 'demo', 1)")));

        void* library = dlopen(MODULE_LIBRARY, RTLD_NOW | RTLD_LOCAL);
        QVERIFY2(library, dlerror());
        auto dbSync = reinterpret_cast<void (*)(void*, void*, void*)>(dlsym(library, "DBSync"));
        auto open = reinterpret_cast<void (*)(void*, bool)>(dlsym(library, "Ex_F_ConferenciaFisicaRedespacho"));
        auto libExit = reinterpret_cast<void (*)()>(dlsym(library, "LibExit"));
        QVERIFY(dbSync && open && libExit);

        dbSync(nullptr, &host, nullptr);
        QVERIFY(rows.exec(QStringLiteral("select count(*) from tavro.tavro_session")) && rows.next());
        QCOMPARE(rows.value(0).toInt(), 0);

        QString seen;
        closeFirstModal(&seen);
        open(nullptr, true);
        QCOMPARE(seen, QStringLiteral("F_ConferenciaFisicaRedespacho|Conferência Física de Suprimentos|"));

        // Five hours apart: the warning instead of the window.
        const int offset = QDateTime::currentDateTime().offsetFromUtc() / 3600 + 5;
        QVERIFY(rows.exec(QStringLiteral("set time zone %1").arg(offset)));
        seen.clear();
        closeFirstModal(&seen);
        open(nullptr, true);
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
        QCOMPARE(dlclose(library), 0);
        QVERIFY(host.isOpen());
        QVERIFY(rows.exec(QStringLiteral("select 1")));
        for (QWidget* w : QApplication::topLevelWidgets())
            QVERIFY(w->objectName() != QLatin1String("F_ConferenciaFisicaRedespacho"));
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
        launcher.start(QStringLiteral(HOST_LAUNCHER),
                       {QStringLiteral("--host"), testsupport::TestDatabase::host(), QStringLiteral("--port"),
                        QString::number(testsupport::TestDatabase::port()), QStringLiteral("--dbname"), server->name(),
                        QStringLiteral("--library"), QStringLiteral("/nonexistent.so")});
        QVERIFY(launcher.waitForFinished(60000));
        QCOMPARE(launcher.exitCode(), 3);
        QVERIFY(launcher.readAll().contains("Não foi possível carregar o módulo"));
    }

    // The help text is printed where there is no display at all.
    void hostHelpWithoutDisplay_data()
    {
        QTest::addColumn<QString>("option");
        QTest::newRow("--help") << "--help";
        QTest::newRow("-h") << "-h";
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
        QVERIFY2(out.contains(QStringLiteral("Abre a Conferência Física de Suprimentos como o ERP faria.")), qPrintable(out));
        QVERIFY(out.contains(QLatin1String("--screenshot")) && out.contains(QLatin1String("--modeless")));
    }
};

QTEST_MAIN(TestExports)
#include "tst_exports.moc"
