/*
 * Plays network printers on loopback ports and sets up queues on a private CUPS server. One kind
 * of printer only listens; the other has a thread that collects what each connection sends,
 * answers "~HS" status queries and keeps the rest as a job when the connection closes. The thread
 * and the test share the jobs, the status and the query count under one mutex. The queue helpers
 * first settle which print server to use, then run lpadmin against it.
 */
#include "RawPrinter.h"

#include "print/PrintChannel.h"

#include <QDeadlineTimer>
#include <QFile>
#include <QProcess>
#include <QThread>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

namespace testsupport {

namespace {
// A socket listening on a free loopback port; its port in `port`.
int listenOnLoopback(quint16& port)
{
    const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    // Port 0 lets the system choose a free one; getsockname() below tells which, in network byte
    // order.
    addr.sin_port = 0;
    socklen_t len = sizeof addr;
    if (fd < 0 || ::bind(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0 || ::listen(fd, 16) != 0 ||
        ::getsockname(fd, reinterpret_cast<sockaddr*>(&addr), &len) != 0)
        qFatal("cannot listen on the loopback");
    port = ntohs(addr.sin_port);
    return fd;
}
} // namespace

// Nothing accepts on this socket. The system still completes connections into the backlog of 16,
// so a client connects and sends, but gets no answer.
DeafPrinter::DeafPrinter()
{
    listener_ = listenOnLoopback(port_);
}

DeafPrinter::~DeafPrinter()
{
    ::close(listener_);
}

// The socket listens before the thread starts, so clients may connect as soon as the constructor
// returns.
RawPrinter::RawPrinter()
{
    listener_ = listenOnLoopback(port_);
    thread_ = std::thread([this] { run(listener_); });
}

RawPrinter::~RawPrinter()
{
    // The thread looks at the flag at least every 50 ms while idle. The listener is closed after
    // the join, since the thread polls it until then.
    stop_ = true;
    thread_.join();
    ::close(listener_);
}

void RawPrinter::run(int listener)
{
    // Plain sockets and poll: no event loop needed, and several connections may be open
    // at once (a job is kept when its connection closes).
    struct Peer
    {
        int fd;
        QByteArray data;
        // Where the next search for a query starts in `data`.
        qsizetype scanned = 0;
    };
    QList<Peer> peers;
    while (!stop_) {
        // Rebuilt in each round: entry 0 is the listener and entry i belongs to peers[i - 1].
        QList<pollfd> fds{pollfd{listener, POLLIN, 0}};
        for (const Peer& p : peers)
            fds.append(pollfd{p.fd, POLLIN, 0});
        // A timeout or an interrupted poll just leads back to the check of stop_.
        if (::poll(fds.data(), nfds_t(fds.size()), 50) <= 0)
            continue;
        if (fds[0].revents & POLLIN) {
            const int fd = ::accept4(listener, nullptr, nullptr, SOCK_CLOEXEC);
            // Appended at the end, so the pairing with `fds` holds; the new peer is polled from
            // the next round on.
            if (fd >= 0)
                peers.append(Peer{fd, {}});
        }
        // Backwards, so that removing a peer does not shift those still to be visited.
        for (int i = int(fds.size()) - 1; i >= 1; --i) {
            // A hang-up or error is taken too: read() then returns 0 or -1, which leads to the
            // closing below.
            if (!(fds[i].revents & (POLLIN | POLLHUP | POLLERR)))
                continue;
            Peer& p = peers[i - 1];
            char buffer[65536];
            const ssize_t n = ::read(p.fd, buffer, sizeof buffer);
            if (n > 0) {
                p.data.append(buffer, n);
                answerStatusQueries(p.fd, p.data, p.scanned);
                continue;
            }
            ::close(p.fd);
            if (!p.data.isEmpty()) { // a connection that only asked the status is no job
                const std::lock_guard lock(mutex_);
                jobs_.append(p.data);
            }
            peers.removeAt(i - 1);
        }
    }
    // Connections still open at the end are closed without their data becoming jobs.
    for (const Peer& p : peers)
        ::close(p.fd);
}

// Cuts the queries out of the data, so a job holds only what was to be printed: "^XA~HS^XZ" is
// kept as "^XA^XZ".
void RawPrinter::answerStatusQueries(int fd, QByteArray& data, qsizetype& scanned)
{
    for (qsizetype at; (at = data.indexOf("~HS", scanned)) >= 0;) {
        data.remove(at, 3);
        // Going on from the cut keeps bytes joined by it from passing for a query: "~H~HSS"
        // becomes "~HS", which is not answered.
        scanned = at;
        Status s;
        {
            // Counts and copies under the lock, which is released before the sending so that a
            // slow client does not hold up the test.
            const std::lock_guard lock(mutex_);
            ++statusQueries_;
            s = status_;
        }
        // A silent printer still counts the query.
        if (!s.answers)
            continue;
        // Three groups as a label printer sends them: communication, paper out, pause,
        // label length, formats in the buffer, buffer full, ...; function settings, unused,
        // head up, ribbon out, ...; password and memory.
        const QByteArray answer = QByteArray("\x02" "030,") + (s.paperOut ? "1" : "0") + ',' + (s.paused ? "1" : "0") +
                                  ",1245,000,0,0,0,000,0,0,0\x03\r\n"
                                  "\x02" "001,0," + (s.headOpen ? "1" : "0") + ',' + (s.ribbonOut ? "1" : "0") +
                                  ",1,2,6,0,00000000,1,000\x03\r\n"
                                  "\x02" "1234,0\x03\r\n";
        (void)::send(fd, answer.constData(), size_t(answer.size()), MSG_NOSIGNAL);
    }
    // A query may be split between two reads, with at most two of its three bytes here. After 10
    // bytes the next search starts at 8.
    scanned = std::max<qsizetype>(0, data.size() - 2);
}

void RawPrinter::setStatus(const Status& status)
{
    const std::lock_guard lock(mutex_);
    status_ = status;
}

int RawPrinter::statusQueries() const
{
    const std::lock_guard lock(mutex_);
    return statusQueries_;
}

QList<QByteArray> RawPrinter::jobs() const
{
    const std::lock_guard lock(mutex_);
    return jobs_;
}

// Looks every 10 ms and returns at once when enough jobs are there. A job counts only after its
// connection has closed.
bool RawPrinter::waitForJobs(int count, int ms) const
{
    const QDeadlineTimer deadline(ms);
    while (jobs().size() < count) {
        if (deadline.hasExpired())
            return false;
        QThread::msleep(10);
    }
    return true;
}

// Takes the server from the environment, or else from .local/cups.env, where the last matching
// line wins. Returns an empty text when there is none, leaving the environment as it was.
QString usePrivatePrintServer()
{
    QString server = qEnvironmentVariable("CUPS_SERVER");
    if (server.isEmpty()) {
        QFile file(QStringLiteral(TAVRO_SOURCE_DIR "/.local/cups.env"));
        if (file.open(QIODevice::ReadOnly))
            while (!file.atEnd()) {
                const QString line = QString::fromUtf8(file.readLine()).trimmed();
                // "CUPS_SERVER=" has 12 characters, hence the mid(12) below.
                if (line.startsWith(QLatin1String("CUPS_SERVER=")))
                    server = line.mid(12);
            }
    }
    // The value must be an existing path, such as a socket file; a host name does not pass.
    if (server.isEmpty() || !QFile::exists(server))
        return {};
    // Set for the whole process, so programs started from it inherit the server too.
    qputenv("CUPS_SERVER", server.toLocal8Bit());
    return server;
}

bool addRawQueue(const QString& name, const QString& deviceUri, QString* error)
{
    const QString server = usePrivatePrintServer();
    if (server.isEmpty()) {
        if (error)
            *error = QStringLiteral("the private print server does not run (scripts/cups-start.sh)");
        return false;
    }
    QProcess lpadmin;
    // -E has to follow -p: there it enables the queue and lets it accept jobs, while in front it
    // would ask for encryption.
    lpadmin.start(QStringLiteral("lpadmin"), {QStringLiteral("-h"), server, QStringLiteral("-p"), name, QStringLiteral("-E"),
                                              QStringLiteral("-v"), deviceUri});
    const bool ok = lpadmin.waitForFinished(10000) && lpadmin.exitStatus() == QProcess::NormalExit && lpadmin.exitCode() == 0;
    platform::forgetPrintQueues();
    // errorString() covers an lpadmin that could not be started, which leaves no error output.
    if (!ok && error)
        *error = QString::fromLocal8Bit(lpadmin.readAllStandardError()) + lpadmin.errorString();
    return ok;
}

// Returns false without a private server before running lpadmin, so the machine's own default
// printer is not changed.
bool setDefaultQueue(const QString& name)
{
    const QString server = usePrivatePrintServer();
    if (server.isEmpty())
        return false;
    QProcess lpadmin;
    lpadmin.start(QStringLiteral("lpadmin"), {QStringLiteral("-h"), server, QStringLiteral("-d"), name});
    const bool ok = lpadmin.waitForFinished(10000) && lpadmin.exitStatus() == QProcess::NormalExit && lpadmin.exitCode() == 0;
    platform::forgetPrintQueues();
    return ok;
}

} // namespace testsupport
