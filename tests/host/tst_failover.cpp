// A primary and its synchronous standby on loopback ports (scripts/standby-start.sh); the
// launcher's session through a service that names both, as a site configures it. When the
// primary dies the statement that meets it fails; after the standby is promoted the next
// statement finds the new primary by itself, with the session set up again, and nothing
// reported done before the loss is missing there.
#include "DatabaseRoutines.h"
#include "HostSession.h"
#include "Liberacao.h"
#include "Module.h"
#include "core/Exceptions.h"
#include "db/Database.h"
#include "db/Query.h"

#include <QApplication>
#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QtTest>

#include <unistd.h>

namespace {

QString script(const QString& name)
{
    return QStringLiteral(TAVRO_SOURCE_DIR "/") + name;
}

// Runs a script of the project; its standard output, or a failure with what it said.
QByteArray run(const QString& program, const QStringList& args, const QProcessEnvironment& env = QProcessEnvironment::systemEnvironment())
{
    QProcess p;
    p.setProcessEnvironment(env);
    p.start(program, args);
    if (!p.waitForFinished(180000) || p.exitStatus() != QProcess::NormalExit || p.exitCode() != 0) {
        qWarning().noquote() << program << args << p.readAllStandardError();
        return QByteArray("FAILED");
    }
    return p.readAllStandardOutput();
}

int portFrom(const QByteArray& out, const char* role)
{
    const QRegularExpression re(QStringLiteral("%1=(\\d+)").arg(QLatin1String(role)));
    return re.match(QString::fromLatin1(out)).captured(1).toInt();
}

double scalar(const QString& sql)
{
    platform::Query q(data::kDataBase, nullptr);
    q.setSql(sql);
    q.open();
    return q.isEmpty() ? -1 : q.field(0).asFloat();
}

} // namespace

class TestFailover : public QObject
{
    Q_OBJECT
    QTemporaryDir dir{QStringLiteral("/tmp/tavro-failover-XXXXXX")};
    QString pair;
    int primary = 0;
    int standby = 0;
    HostSession session;

    void killPrimary()
    {
        const QString pgCtl = QStringLiteral("/usr/lib/postgresql/15/bin/pg_ctl");
        const QStringList args{QStringLiteral("-D"), pair + QStringLiteral("/a"), QStringLiteral("-m"), QStringLiteral("immediate"),
                               QStringLiteral("-w"), QStringLiteral("stop")};
        if (geteuid() == 0)
            QVERIFY(run(QStringLiteral("runuser"), QStringList{QStringLiteral("-u"), QStringLiteral("postgres"), QStringLiteral("--"), pgCtl} + args) != "FAILED");
        else
            QVERIFY(run(pgCtl, args) != "FAILED");
    }

private Q_SLOTS:
    void initTestCase()
    {
        QVERIFY(dir.isValid());
        // The servers run as the database system's user, which must reach the folder.
        QFile::setPermissions(dir.path(), QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner |
                                              QFileDevice::ReadGroup | QFileDevice::ExeGroup | QFileDevice::ReadOther |
                                              QFileDevice::ExeOther);
        pair = dir.path() + QStringLiteral("/pair");
        const QByteArray out = run(script(QStringLiteral("scripts/standby-start.sh")), {pair});
        primary = portFrom(out, "PRIMARY");
        standby = portFrom(out, "STANDBY");
        QVERIFY2(primary > 0 && standby > 0, out.constData());

        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("PGHOST"), QStringLiteral("127.0.0.1"));
        env.insert(QStringLiteral("PGPORT"), QString::number(primary));
        env.insert(QStringLiteral("PGUSER"), QStringLiteral("tavro_probe"));
        env.remove(QStringLiteral("PGSERVICE"));
        env.remove(QStringLiteral("PGDATABASE"));
        QVERIFY(run(script(QStringLiteral("server/apply.sh")), {QStringLiteral("--create"), QStringLiteral("--demo"), QStringLiteral("site")},
                    env) != "FAILED");

        // The site's service names both servers; libpq takes the one that accepts writes.
        QFile services(dir.path() + QStringLiteral("/pg_service.conf"));
        QVERIFY(services.open(QIODevice::WriteOnly));
        services.write(QStringLiteral("[site]\nhost=127.0.0.1,127.0.0.1\nport=%1,%2\ndbname=site\nuser=demo\n"
                                      "target_session_attrs=read-write\n")
                           .arg(primary)
                           .arg(standby)
                           .toUtf8());
        services.close();
        qputenv("PGSERVICEFILE", services.fileName().toUtf8());
        for (const char* name : {"PGHOST", "PGHOSTADDR", "PGPORT", "PGDATABASE", "PGUSER", "PGSERVICE"})
            qunsetenv(name);

        HostOptions options;
        options.service = QStringLiteral("site");
        options.connectTimeout = 5;
        QVERIFY2(session.login(options), qPrintable(session.error()));
        QVERIFY2(session.prepareForModule(), qPrintable(session.error()));
        module::DBSync(&session.connection(), [this] { return session.renew(); });
    }

    void cleanupTestCase()
    {
        module::LibExit();
        session.logout();
        run(script(QStringLiteral("scripts/standby-start.sh")), {QStringLiteral("--stop"), pair});
    }

    void newPrimaryFoundAfterPromotion()
    {
        platform::Database& db = platform::Database::byName(QString(data::kDataBase));
        int reconnections = 0;
        connect(&db, &platform::Database::reconnected, this, [&reconnections] { ++reconnections; });
        QCOMPARE(scalar(QStringLiteral("select inet_server_port()")), double(primary));

        // Released before the loss: reported done, so it must be on the new primary.
        const QString awaiting = QStringLiteral(
            "select %1 from tavro_mat.ordem_compra o where o.codigo_empresa = 1 and o.aprovado = 'S'"
            "   and o.previsao_entrega = current_date and not exists (select 1 from tavro_mat.liberacao_confere_fisica l"
            "   where l.ano_ordem_compra = o.ano_ordem_compra and l.numero_ordem_compra = o.numero_ordem_compra)"
            " order by o.numero_ordem_compra limit 1");
        const double ano = scalar(awaiting.arg(QStringLiteral("o.ano_ordem_compra")));
        const double numero = scalar(awaiting.arg(QStringLiteral("o.numero_ordem_compra")));
        QVERIFY2(numero > 0, "the demo data has an order awaiting arrival today");
        QVERIFY(checking::liberaOrdem(QString(data::kDataBase), 1, ano, numero, QStringLiteral("ABC1D23"),
                                      QStringLiteral("MOTORISTA"), QString()));

        killPrimary();
        // The statement that meets the loss fails, with the loss's message.
        QVERIFY_THROWS_EXCEPTION(platform::EDatabaseError, scalar(QStringLiteral("select 1")));
        const QByteArray out = run(script(QStringLiteral("scripts/standby-promote.sh")), {pair});
        QCOMPARE(portFrom(out, "PRIMARY"), standby);

        // The next one runs on the promoted standby, in a session set up as the first.
        QCOMPARE(scalar(QStringLiteral("select inet_server_port()")), double(standby));
        QCOMPARE(reconnections, 1);
        QCOMPARE(scalar(QStringLiteral("select tavro.pkg_tavro_get_empresa()")), 1.0);
        QCOMPARE(scalar(QStringLiteral("select count(*) from tavro_mat.liberacao_confere_fisica"
                                       " where ano_ordem_compra = %1 and numero_ordem_compra = %2")
                            .arg(ano)
                            .arg(numero)),
                 1.0);
        // Writing goes on there: its commit returns once the old primary, now its
        // synchronous standby, has it.
        const double proximo = scalar(awaiting.arg(QStringLiteral("o.numero_ordem_compra")));
        QVERIFY(proximo > 0);
        QVERIFY(checking::liberaOrdem(QString(data::kDataBase), 1, ano, proximo, QStringLiteral("ABC1D23"),
                                      QStringLiteral("MOTORISTA"), QString()));
    }
};

int main(int argc, char** argv)
{
    QApplication app(argc, argv);
    TestFailover test;
    return QTest::qExec(&test, argc, argv);
}

#include "tst_failover.moc"
