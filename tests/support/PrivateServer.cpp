#include "PrivateServer.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <signal.h>
#include <stdexcept>

namespace testsupport {

namespace {
QString script()
{
    return QStringLiteral(TAVRO_SOURCE_DIR "/tests/support/private-server.sh");
}

QList<qint64> childrenOf(qint64 parent)
{
    QList<qint64> pids;
    const QStringList entries = QDir(QStringLiteral("/proc")).entryList(QDir::Dirs);
    for (const QString& entry : entries) {
        bool numeric = false;
        const qint64 pid = entry.toLongLong(&numeric);
        if (!numeric)
            continue;
        QFile status(QStringLiteral("/proc/%1/status").arg(pid));
        if (!status.open(QIODevice::ReadOnly))
            continue;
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
    QFile::setPermissions(dir_.path(), QFile::permissions(dir_.path()) | QFile::ExeOther | QFile::ExeGroup);
    QProcess start;
    start.start(script(), {QStringLiteral("start"), dir_.path()});
    if (!start.waitForFinished(120000) || start.exitCode() != 0)
        throw std::runtime_error("the private server did not start: " + start.readAllStandardError().toStdString());
    port_ = start.readAllStandardOutput().trimmed().toInt();
}

PrivateServer::~PrivateServer()
{
    thaw();
    QProcess::execute(script(), {QStringLiteral("stop"), dir_.path()});
}

void PrivateServer::signalAll(int signal)
{
    QFile pidFile(dir_.filePath(QStringLiteral("data/postmaster.pid")));
    if (!pidFile.open(QIODevice::ReadOnly))
        return;
    const qint64 postmaster = pidFile.readLine().trimmed().toLongLong();
    if (postmaster <= 0)
        return;
    ::kill(static_cast<pid_t>(postmaster), signal);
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
