/*
 * Gives each test a database of its own by cloning a template, and removes it when the object is
 * destroyed. The constructor makes sure the template exists, building it with the server's scripts
 * if needed, then copies it under a unique name. Creating and dropping run as the administrator
 * from the "postgres" database, since PostgreSQL cannot drop the database a session is connected
 * to. Test connections are recorded by name so that the destructor can close them before the drop.
 */
#include "TestDatabase.h"

#include <QCoreApplication>
#include <QFile>
#include <QProcess>
#include <QProcessEnvironment>
#include <QSqlError>
#include <QSqlQuery>
#include <QUuid>
#include <stdexcept>

namespace testsupport {

namespace {
// The environment wins over the db.env file, where the first line starting with the key and "="
// counts: for PGPORT, "PGPORT=5433" gives the text from index 7, "5433". An empty variable counts
// as unset; a key found nowhere gives an empty string.
QString stateValue(const QString& key)
{
    const QString env = qEnvironmentVariable(key.toLatin1().constData());
    if (!env.isEmpty())
        return env;
    QFile file(QStringLiteral(TAVRO_SOURCE_DIR "/.local/db.env"));
    if (file.open(QIODevice::ReadOnly)) {
        while (!file.atEnd()) {
            const QString line = QString::fromUtf8(file.readLine()).trimmed();
            if (line.startsWith(key + u'='))
                return line.mid(key.size() + 1);
        }
    }
    return {};
}

QString templateName()
{
    const QString name = qEnvironmentVariable("TAVRO_TEST_TEMPLATE");
    return name.isEmpty() ? QStringLiteral("tavro_test_template") : name;
}

QSqlDatabase openAs(const QString& connection, const QString& user, const QString& database)
{
    QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QPSQL"), connection);
    db.setHostName(TestDatabase::host());
    db.setPort(TestDatabase::port());
    db.setUserName(user);
    db.setDatabaseName(database);
    if (!db.open())
        throw std::runtime_error(("cannot connect to the private database: " + db.lastError().text() +
                                  " (run scripts/test.sh, which starts it)").toStdString());
    return db;
}

// Each call uses a connection name of its own, so calls cannot replace one another's connection.
// The inner block destroys the query and the handle first, because Qt requires that none is left
// when removeDatabase runs.
void runAdmin(const QString& database, const QString& sql)
{
    const QString connection = QStringLiteral("admin-%1").arg(QUuid::createUuid().toString(QUuid::Id128));
    {
        QSqlDatabase db = openAs(connection, QStringLiteral("tavro_admin"), database);
        QSqlQuery q(db);
        if (!q.exec(sql))
            throw std::runtime_error(("admin statement failed: " + q.lastError().text()).toStdString());
    }
    QSqlDatabase::removeDatabase(connection);
}
} // namespace

QString TestDatabase::host()
{
    return stateValue(QStringLiteral("PGHOST"));
}

int TestDatabase::port()
{
    // A missing or non-numeric value gives 0.
    return stateValue(QStringLiteral("PGPORT")).toInt();
}

namespace {
// The template of schema and demo data, built here when nothing built it yet (a benchmark
// run before any test): the server's scripts apply the migrations and load the demo.
void ensureTemplate()
{
    // One check per process: later test databases skip the query.
    static bool checked = false;
    if (checked)
        return;
    const QString connection = QStringLiteral("admin-template");
    bool exists = false;
    {
        QSqlDatabase db = openAs(connection, QStringLiteral("tavro_admin"), QStringLiteral("postgres"));
        QSqlQuery q(db);
        q.prepare(QStringLiteral("select 1 from pg_database where datname = ?"));
        q.addBindValue(templateName());
        exists = q.exec() && q.next();
    }
    QSqlDatabase::removeDatabase(connection);
    if (!exists) {
        runAdmin(QStringLiteral("postgres"), QStringLiteral("create database %1").arg(templateName()));
        for (const char* script : {"/server/apply.sh", "/server/demo/load.sh"}) {
            QProcess p;
            p.setProcessChannelMode(QProcess::ForwardedErrorChannel);
            p.start(QStringLiteral(TAVRO_SOURCE_DIR) + QLatin1String(script), {templateName()});
            // Each script gets up to ten minutes (600000 ms).
            if (!p.waitForFinished(600000) || p.exitCode() != 0)
                throw std::runtime_error("cannot build the template database " + templateName().toStdString() + " with " + script);
        }
    }
    checked = true;
}
} // namespace

// Process id 4242 gives a name like t_4242_1a2b3c4d: letters, digits and underscores only, so the
// SQL can use it unquoted.
TestDatabase::TestDatabase()
    : name_(QStringLiteral("t_%1_%2").arg(QCoreApplication::applicationPid()).arg(QUuid::createUuid().toString(QUuid::Id128).left(8)))
{
    ensureTemplate();
    runAdmin(QStringLiteral("postgres"), QStringLiteral("create database %1 template %2").arg(name_, templateName()));
}

TestDatabase::~TestDatabase()
{
    for (const QString& c : std::as_const(connections_)) {
        {
            // The false keeps Qt from reopening a closed connection just to close it again.
            QSqlDatabase db = QSqlDatabase::database(c, false);
            db.close();
        }
        QSqlDatabase::removeDatabase(c);
    }
    // An exception must not leave a destructor, so a failed drop only warns. The force option ends
    // sessions still connected, such as those opened from connectionParams.
    try {
        runAdmin(QStringLiteral("postgres"), QStringLiteral("drop database if exists %1 with (force)").arg(name_));
    } catch (const std::exception& e) {
        qWarning("%s", e.what());
    }
}

QSqlDatabase TestDatabase::connect(const QString& user)
{
    const QString connection = QStringLiteral("%1-%2-%3").arg(name_, user).arg(connections_.size());
    // Recorded before opening, so that the destructor also unregisters a connection whose opening
    // failed.
    connections_ << connection;
    return openAs(connection, user, name_);
}

void TestDatabase::admin(const QString& sql)
{
    runAdmin(name_, sql);
}

QStringList TestDatabase::connectionParams(const QString& user) const
{
    return {QStringLiteral("SERVER NAME=%1").arg(host()), QStringLiteral("PORT=%1").arg(port()),
            QStringLiteral("DATABASE NAME=%1").arg(name_), QStringLiteral("USER NAME=%1").arg(user)};
}

} // namespace testsupport
