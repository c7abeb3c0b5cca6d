/*
 * Runs a PostgreSQL server in a temporary folder through a shell script and controls it from
 * outside. The constructor starts it and reads its port, which requirePassword() uses to connect
 * as superuser and change the login rules. Freezing and thawing send signals to the server's
 * processes, found through postmaster.pid and /proc, so this needs Linux. The destructor thaws the
 * server before asking the script to stop it.
 */
#include "PrivateServer.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>
#include <QThread>
#include <QUuid>
#include <signal.h>
#include <stdexcept>

namespace testsupport {

namespace {
QString script()
{
    return QStringLiteral(TAVRO_SOURCE_DIR "/tests/support/private-server.sh");
}

// Finds direct children by reading the parent's number in each /proc/<pid>/status. A process that
// ends between the listing and the opening is skipped.
QList<qint64> childrenOf(qint64 parent)
{
    QList<qint64> pids;
    const QStringList entries = QDir(QStringLiteral("/proc")).entryList(QDir::Dirs);
    for (const QString& entry : entries) {
        bool numeric = false;
        const qint64 pid = entry.toLongLong(&numeric);
        // /proc also holds folders that are no processes, such as "sys".
        if (!numeric)
            continue;
        QFile status(QStringLiteral("/proc/%1/status").arg(pid));
        if (!status.open(QIODevice::ReadOnly))
            continue;
        // The line reads like "PPid:", a tab and 1234: mid(5) drops the label and trimmed() the
        // tab.
        for (const QByteArray& line : status.readAll().split('\n'))
            if (line.startsWith("PPid:") && line.mid(5).trimmed().toLongLong() == parent)
                pids << pid;
    }
    return pids;
}
} // namespace

PrivateServer::PrivateServer()
{
    if (!dir_.isValid())
        throw std::runtime_error("no temporary folder for the private server");
    // QTemporaryDir gives access to the owner alone; the execute bits let other users pass through
    // the folder without listing it.
    QFile::setPermissions(dir_.path(), QFile::permissions(dir_.path()) | QFile::ExeOther | QFile::ExeGroup);
    QProcess start;
    start.start(script(), {QStringLiteral("start"), dir_.path()});
    if (!start.waitForFinished(120000) || start.exitCode() != 0)
        throw std::runtime_error("the private server did not start: " + start.readAllStandardError().toStdString());
    // The script's standard output is taken to be the port number and nothing else.
    port_ = start.readAllStandardOutput().trimmed().toInt();
}

PrivateServer::~PrivateServer()
{
    // A stopped process does not act on an ordinary termination signal until it is continued. On a
    // server that was not frozen this has no effect.
    thaw();
    QProcess::execute(script(), {QStringLiteral("stop"), dir_.path()});
}

void PrivateServer::requirePassword(const QString& role, const QString& password)
{
    // A unique name keeps this connection apart from those of the test and of other calls.
    const QString name = QStringLiteral("private-") + QUuid::createUuid().toString(QUuid::Id128);
    {
        QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QPSQL"), name);
        db.setHostName(QStringLiteral("127.0.0.1"));
        db.setPort(port_);
        db.setUserName(user());
        db.setDatabaseName(QStringLiteral("postgres"));
        if (!db.open())
            throw std::runtime_error("private server: " + db.lastError().text().toStdString());
        QSqlQuery q(db);
        // `create role` takes no bound values, so the server itself builds the statement with its
        // quoting: role ana with password a'b gives create role ana login password 'a''b'.
        q.prepare(QStringLiteral("select format('create role %I login password %L', ?::text, ?::text)"));
        q.addBindValue(role);
        q.addBindValue(password);
        QString file;
        if (!q.exec() || !q.next() || !QSqlQuery(db).exec(q.value(0).toString()) || !q.exec(QStringLiteral("show hba_file")) ||
            !q.next())
            throw std::runtime_error("private server: " + q.lastError().text().toStdString());
        file = q.value(0).toString();
        QFile hba(file);
        if (!hba.open(QIODevice::ReadOnly))
            throw std::runtime_error("private server: cannot read " + file.toStdString());
        const QByteArray rules = hba.readAll();
        hba.close();
        if (!hba.open(QIODevice::WriteOnly | QIODevice::Truncate))
            throw std::runtime_error("private server: cannot write " + file.toStdString());
        // PostgreSQL applies the first rule that matches, so the new one goes in front; behind a
        // rule that trusts loopback it would have no effect. Other roles still meet the old rules.
        hba.write(QStringLiteral("host all %1 127.0.0.1/32 scram-sha-256\n").arg(role).toUtf8() + rules);
        hba.close();
        q.exec(QStringLiteral("select pg_reload_conf()"));
        // The query has to let go of the connection, and `db` has to leave its block, before
        // removeDatabase() may be called.
        q = QSqlQuery();
        db.close();
    }
    QSqlDatabase::removeDatabase(name);
    // The reload is signalled, not awaited: wait until a login without password is refused.
    for (int i = 0; i < 100; ++i) {
        // Up to 100 attempts with 50 ms between them, so about 5 seconds plus the time of the
        // attempts.
        bool refused = false;
        {
            QSqlDatabase probe = QSqlDatabase::addDatabase(QStringLiteral("QPSQL"), name);
            probe.setHostName(QStringLiteral("127.0.0.1"));
            probe.setPort(port_);
            probe.setUserName(role);
            probe.setDatabaseName(QStringLiteral("postgres"));
            // No password is set: the login succeeds for as long as the old rules are in force.
            refused = !probe.open();
            probe.close();
        }
        QSqlDatabase::removeDatabase(name);
        if (refused)
            return;
        QThread::msleep(50);
    }
    throw std::runtime_error("private server: the password rule was not loaded");
}

QString PrivateServer::log() const
{
    QFile file(dir_.filePath(QStringLiteral("server.log")));
    // An empty text when the log cannot be opened.
    return file.open(QIODevice::ReadOnly) ? QString::fromUtf8(file.readAll()) : QString();
}

void PrivateServer::signalAll(int signal)
{
    QFile pidFile(dir_.filePath(QStringLiteral("data/postmaster.pid")));
    if (!pidFile.open(QIODevice::ReadOnly))
        return;
    // The first line of postmaster.pid is the number of the main process.
    const qint64 postmaster = pidFile.readLine().trimmed().toLongLong();
    // kill() with 0 or a negative number would address whole process groups, the test's own among
    // them.
    if (postmaster <= 0)
        return;
    ::kill(static_cast<pid_t>(postmaster), signal);
    // Listed after the main process has been signalled: once stopped, it cannot fork another child
    // that the list would miss.
    for (const qint64 child : childrenOf(postmaster))
        ::kill(static_cast<pid_t>(child), signal);
}

void PrivateServer::freeze()
{
    signalAll(SIGSTOP);
}

void PrivateServer::thaw()
{
    signalAll(SIGCONT);
}

} // namespace testsupport
