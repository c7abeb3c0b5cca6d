#include "PrintChannel.h"

#include "../core/Logging.h"

#include <QDeadlineTimer>
#include <QDir>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QMutex>
#include <QRegularExpression>
#include <QSaveFile>
#include <QTcpSocket>
#include <QThread>
#include <QUrl>

#include <cups/cups.h>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

namespace platform {

static SendResult sendRawTo(const PrintDestination& destination, const QByteArray& data, const PrintChannelSettings& settings);

namespace {

EPrintError naoResolve(const QString& port)
{
    return EPrintError(QStringLiteral("A porta \"%1\" da impressora não corresponde a nenhum arquivo, dispositivo, "
                                      "impressora de rede ou fila de impressão.")
                           .arg(port));
}

EPrintError falha(const PrintDestination& d, const QString& detail, EPrintError::Stage stage = EPrintError::Stage::Opening)
{
    return EPrintError(QStringLiteral("Porta \"%1\" da impressora: %2").arg(d.portName, detail), stage);
}
constexpr auto kSending = EPrintError::Stage::Sending;
constexpr auto kClosing = EPrintError::Stage::Closing;

// A Windows port name or share that only the alias table can give a meaning here.
bool isWindowsPort(const QString& upper)
{
    static const QRegularExpression ports(QStringLiteral("^(LPT\\d+|COM\\d+|PRN|TSPRN|NUL)(:)?$"));
    return upper.startsWith(QLatin1String("\\\\")) || ports.match(upper).hasMatch() ||
           (upper.size() >= 2 && upper.at(1) == u':' && upper.at(0).isLetter());
}

// Raw TCP printers that did not answer a status query lately, by "host:port": not asked
// again for a while, so a printer without the query costs its wait once.
struct SilentPrinters
{
    QMutex mutex;
    QHash<QString, QDeadlineTimer> until;
};
SilentPrinters& silentPrinters()
{
    static SilentPrinters silent;
    return silent;
}
QString printerKey(const PrintDestination& d)
{
    return d.target + u':' + QString::number(d.port);
}
bool knownSilent(const PrintDestination& d)
{
    SilentPrinters& s = silentPrinters();
    const QMutexLocker lock(&s.mutex);
    const auto it = s.until.constFind(printerKey(d));
    return it != s.until.cend() && !it->hasExpired();
}
void noteAnswer(const PrintDestination& d, bool answered)
{
    constexpr int kQuietMs = 5 * 60 * 1000;
    SilentPrinters& s = silentPrinters();
    const QMutexLocker lock(&s.mutex);
    if (answered)
        s.until.remove(printerKey(d));
    else
        s.until.insert(printerKey(d), QDeadlineTimer(kQuietMs));
}

const QByteArray& statusQuery()
{
    static const QByteArray query("~HS");
    return query;
}

// Reads a status answer until its second group has ended or the deadline passes.
QByteArray readStatusAnswer(QTcpSocket& socket, const QDeadlineTimer& deadline)
{
    QByteArray answer;
    while (answer.count('\x03') < 2) {
        if (socket.bytesAvailable() == 0 &&
            (deadline.hasExpired() || !socket.waitForReadyRead(int(std::max<qint64>(1, deadline.remainingTime())))))
            break;
        answer += socket.readAll();
    }
    return answer;
}

void writeAll(QTcpSocket& socket, const PrintDestination& d, const QByteArray& data, const QDeadlineTimer& deadline, int timeoutMs)
{
    qint64 written = 0;
    while (written < data.size()) {
        const qint64 n = socket.write(data.constData() + written, data.size() - written);
        if (n < 0)
            throw falha(d, socket.errorString(), kSending);
        written += n;
        while (socket.bytesToWrite() > 0)
            if (!socket.waitForBytesWritten(int(std::max<qint64>(1, deadline.remainingTime()))) || deadline.hasExpired())
                throw falha(d, QStringLiteral("a impressora não recebeu os dados em %1 ms.").arg(timeoutMs), kSending);
    }
}

// Bytes the system took from us may still lie unread in the printer's receive buffer (a
// printer that accepts connections and never reads). A raw printer reads its port until
// the end of the data and then closes its side: the data is taken only once that close
// arrives. Ends our side, reads whatever the printer says and waits for its close as long
// as a printer may take to accept data; a printer that never read the data, or that
// dropped the connection with data unread (a reset), did not take it.
void awaitPrinterRead(QTcpSocket& socket, const PrintDestination& d, int timeoutMs)
{
    const QDeadlineTimer deadline(timeoutMs); // from the end of the data and of the status answer
    const int fd = int(socket.socketDescriptor());
    if (fd < 0 || ::shutdown(fd, SHUT_WR) != 0)
        throw falha(d, QStringLiteral("a conexão com a impressora caiu antes do fim dos dados (%1).")
                           .arg(QString::fromLocal8Bit(std::strerror(errno))),
                    kSending);
    socket.readAll(); // what Qt already read is only the printer's talk
    for (;;) {
        pollfd p{fd, POLLIN, 0};
        const int left = int(std::max<qint64>(0, deadline.remainingTime()));
        const int ready = left > 0 ? ::poll(&p, 1, left) : 0;
        if (ready < 0 && errno == EINTR)
            continue;
        if (ready <= 0)
            throw falha(d, QStringLiteral("a impressora parou de receber os dados e não os leu em %1 ms.").arg(timeoutMs), kSending);
        char buffer[4096];
        const ssize_t n = ::recv(fd, buffer, sizeof buffer, 0);
        if (n > 0)
            continue; // the printer's talk on its way out
        if (n == 0)
            return; // the printer read to the end and closed
        if (errno == EINTR || errno == EAGAIN || errno == EWOULDBLOCK)
            continue;
        throw falha(d, QStringLiteral("a impressora encerrou a conexão sem ler todos os dados (%1).")
                           .arg(QString::fromLocal8Bit(std::strerror(errno))),
                    kSending);
    }
}

// The socket is closed on every way out (its destructor aborts a connection still open).
SendResult sendTcp(const PrintDestination& d, const QByteArray& data, const PrintChannelSettings& settings)
{
    const int timeoutMs = settings.timeoutMs;
    QTcpSocket socket;
    const QDeadlineTimer deadline(timeoutMs);
    socket.connectToHost(d.target, d.port);
    if (!socket.waitForConnected(int(deadline.remainingTime())))
        throw falha(d, QStringLiteral("não foi possível conectar a %1:%2 (%3).").arg(d.target).arg(d.port).arg(socket.errorString()));
    writeAll(socket, d, data, deadline, timeoutMs);
    SendResult result;
    // Only a printer being sent ZPL is asked: another kind would print the query as text.
    if (settings.statusTimeoutMs > 0 && data.contains("^XA") && !knownSilent(d)) {
        // The printer reads its input in order: its answer to the query sent after the
        // label says it has taken the label, and whether it can print it. Without an
        // answer the printer's close after reading tells whether it took the label.
        try {
            const QDeadlineTimer answerBy(settings.statusTimeoutMs);
            writeAll(socket, d, statusQuery(), answerBy, settings.statusTimeoutMs);
            const PrinterStatus status = parsePrinterStatus(readStatusAnswer(socket, answerBy));
            noteAnswer(d, status.answered);
            result.problems = status.answered ? status.problems() : QString();
            result.confirmed = status.answered && result.problems.isEmpty();
        } catch (const EPrintError&) {
            noteAnswer(d, false);
        }
    }
    if (!result.confirmed && result.problems.isEmpty())
        awaitPrinterRead(socket, d, timeoutMs);
    socket.disconnectFromHost();
    if (socket.state() != QAbstractSocket::UnconnectedState)
        socket.waitForDisconnected(int(std::max<qint64>(1, deadline.remainingTime())));
    return result;
}

// A device that may never take the data (a printer switched off) is written without
// blocking, waiting for it at most until the deadline.
void sendDevice(const PrintDestination& d, const QByteArray& data, int timeoutMs)
{
    const QDeadlineTimer deadline(timeoutMs);
    const QByteArray path = QFile::encodeName(d.target);
    int fd = -1;
    do {
        fd = ::open(path.constData(), O_WRONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
    } while (fd < 0 && errno == EINTR);
    if (fd < 0)
        throw falha(d, QStringLiteral("não foi possível abrir %1 (%2).").arg(d.target, QString::fromLocal8Bit(std::strerror(errno))));
    qint64 written = 0;
    QString error;
    while (written < data.size() && error.isEmpty()) {
        const ssize_t n = ::write(fd, data.constData() + written, size_t(data.size() - written));
        if (n > 0) {
            written += n;
            continue;
        }
        if (n < 0 && errno != EAGAIN && errno != EWOULDBLOCK && errno != EINTR) {
            error = QString::fromLocal8Bit(std::strerror(errno));
            break;
        }
        pollfd p{fd, POLLOUT, 0};
        const int left = int(std::max<qint64>(0, deadline.remainingTime()));
        if (left == 0 || ::poll(&p, 1, left) == 0)
            error = QStringLiteral("o dispositivo não recebeu os dados em %1 ms").arg(timeoutMs);
    }
    if (!error.isEmpty()) {
        ::close(fd);
        throw falha(d, error + u'.', kSending);
    }
    if (::close(fd) != 0)
        throw falha(d, QString::fromLocal8Bit(std::strerror(errno)) + u'.', kClosing);
}

void sendFile(const PrintDestination& d, const QByteArray& data)
{
    QSaveFile file(d.target);
    if (!file.open(QIODevice::WriteOnly))
        throw falha(d, QStringLiteral("não foi possível criar %1 (%2).").arg(d.target, file.errorString()));
    if (file.write(data) != data.size())
        throw falha(d, QStringLiteral("não foi possível gravar %1 (%2).").arg(d.target, file.errorString()), kSending);
    if (!file.commit())
        throw falha(d, QStringLiteral("não foi possível fechar %1 (%2).").arg(d.target, file.errorString()), kClosing);
}

// The state of a queue's printer (idle, processing, stopped); idle when it cannot be told.
ipp_pstate_t printerState(http_t* http, const QByteArray& queue)
{
    ipp_t* request = ippNewRequest(IPP_OP_GET_PRINTER_ATTRIBUTES);
    const QByteArray uri = "ipp://localhost/printers/" + queue;
    ippAddString(request, IPP_TAG_OPERATION, IPP_TAG_URI, "printer-uri", nullptr, uri.constData());
    ippAddString(request, IPP_TAG_OPERATION, IPP_TAG_KEYWORD, "requested-attributes", nullptr, "printer-state");
    ipp_pstate_t state = IPP_PSTATE_IDLE;
    if (ipp_t* response = cupsDoRequest(http, request, "/")) {
        if (ipp_attribute_t* a = ippFindAttribute(response, "printer-state", IPP_TAG_ENUM))
            state = ipp_pstate_t(ippGetInteger(a, 0));
        ippDelete(response);
    }
    return state;
}

// One raw job on a queue of the printing system, followed until the printer has taken it:
// a job that cannot reach its device is cancelled at the deadline.
void sendQueue(const PrintDestination& d, const QByteArray& data, const PrintChannelSettings& settings)
{
    const int timeoutMs = settings.timeoutMs;
    http_t* http = httpConnect2(cupsServer(), ippPort(), nullptr, AF_UNSPEC, cupsEncryption(), 1, timeoutMs, nullptr);
    if (!http)
        throw falha(d, QStringLiteral("o sistema de impressão não responde."));
    // Every request to the print server ends within the limit too.
    httpSetTimeout(http, timeoutMs / 1000.0, nullptr, nullptr);
    struct Close
    {
        http_t* h;
        ~Close() { httpClose(h); }
    } close{http};
    const QByteArray queue = d.target.toUtf8();
    const int job = cupsCreateJob(http, queue.constData(), "Etiqueta", 0, nullptr);
    if (job <= 0)
        throw falha(d, QString::fromUtf8(cupsLastErrorString()));
    if (cupsStartDocument(http, queue.constData(), job, "Etiqueta", CUPS_FORMAT_RAW, 1) != HTTP_STATUS_CONTINUE ||
        cupsWriteRequestData(http, data.constData(), size_t(data.size())) != HTTP_STATUS_CONTINUE ||
        cupsFinishDocument(http, queue.constData()) != IPP_STATUS_OK) {
        const QString why = QString::fromUtf8(cupsLastErrorString());
        cupsCancelJob2(http, queue.constData(), job, 0);
        throw falha(d, why, kSending);
    }
    if (!settings.waitForQueuedJobs)
        return;
    const QDeadlineTimer taken(settings.queueWaitMs);
    for (;;) {
        ipp_t* request = ippNewRequest(IPP_OP_GET_JOB_ATTRIBUTES);
        const QByteArray uri = QStringLiteral("ipp://localhost/jobs/%1").arg(job).toUtf8();
        ippAddString(request, IPP_TAG_OPERATION, IPP_TAG_URI, "job-uri", nullptr, uri.constData());
        ippAddString(request, IPP_TAG_OPERATION, IPP_TAG_NAME, "requesting-user-name", nullptr, cupsUser());
        ipp_t* response = cupsDoRequest(http, request, "/");
        int state = 0;
        QString message;
        if (response) {
            if (ipp_attribute_t* a = ippFindAttribute(response, "job-state", IPP_TAG_ENUM))
                state = ippGetInteger(a, 0);
            if (ipp_attribute_t* a = ippFindAttribute(response, "job-printer-state-message", IPP_TAG_TEXT))
                message = QString::fromUtf8(ippGetString(a, 0, nullptr));
            ippDelete(response);
        }
        const QString why = message.isEmpty() ? QString() : QStringLiteral(" (%1)").arg(message);
        if (state == IPP_JSTATE_COMPLETED)
            return;
        if (state == IPP_JSTATE_CANCELED || state == IPP_JSTATE_ABORTED)
            throw falha(d, QStringLiteral("o trabalho de impressão foi interrompido%1.").arg(why), kSending);
        if (state == IPP_JSTATE_HELD) {
            cupsCancelJob2(http, queue.constData(), job, 0);
            throw falha(d, QStringLiteral("o trabalho de impressão ficou retido na fila%1.").arg(why), kSending);
        }
        if (state == IPP_JSTATE_PENDING) {
            // Not started: behind other jobs on a printer that is printing them, the
            // queue has it and delivers it in turn; on a stopped printer it would wait for
            // someone to start the printer again.
            const ipp_pstate_t printer = printerState(http, queue);
            if (printer == IPP_PSTATE_STOPPED) {
                cupsCancelJob2(http, queue.constData(), job, 0);
                throw falha(d, QStringLiteral("a fila de impressão está parada%1.").arg(why), kSending);
            }
            if (printer == IPP_PSTATE_PROCESSING) {
                qCInfo(lcPrint).noquote() << "job" << job << "of" << d.target << "waits its turn behind other jobs";
                return;
            }
        }
        if (QThread::currentThread()->isInterruptionRequested()) {
            // The sender is asked to stop (the module is going away): the queue has the
            // job and delivers it; nobody is left to wait for it.
            qCInfo(lcPrint).noquote() << "job" << job << "of" << d.target << "left to its queue: the sender was asked to stop";
            return;
        }
        if (taken.hasExpired()) {
            cupsCancelJob2(http, queue.constData(), job, 0);
            throw falha(d, QStringLiteral("a impressora não recebeu o trabalho em %1 ms%2.").arg(settings.queueWaitMs).arg(why), kSending);
        }
        QThread::msleep(50);
    }
}

} // namespace

namespace {
// The print server's queues, asked again once they are a few seconds old.
struct QueueList
{
    QMutex mutex;
    QDeadlineTimer fresh;
    bool read = false;
    QStringList names;
    QString defaultName;
};
QueueList& queueList()
{
    static QueueList list;
    return list;
}
constexpr int kQueueListMs = 5000;

struct Queues
{
    bool ok = false; // the print server answered
    QStringList names;
    QString defaultName;
};

Queues readQueues()
{
    Queues q;
    http_t* http = httpConnect2(cupsServer(), ippPort(), nullptr, AF_UNSPEC, cupsEncryption(), 1, kQueueListMs, nullptr);
    if (!http) {
        qCWarning(lcPrint) << "the print server does not answer; no print queues";
        return q;
    }
    httpSetTimeout(http, kQueueListMs / 1000.0, nullptr, nullptr);
    cups_dest_t* dests = nullptr;
    const int n = cupsGetDests2(http, &dests);
    q.ok = n > 0 || cupsLastError() <= IPP_STATUS_OK_EVENTS_COMPLETE || cupsLastError() == IPP_STATUS_ERROR_NOT_FOUND;
    for (int i = 0; i < n; ++i)
        if (!dests[i].instance)
            q.names << QString::fromUtf8(dests[i].name);
    if (const cups_dest_t* d = cupsGetDest(nullptr, nullptr, n, dests))
        q.defaultName = QString::fromUtf8(d->name);
    cupsFreeDests(n, dests);
    httpClose(http);
    return q;
}

// The list as last read, read again (without holding the lock while the server is asked)
// once it is a few seconds old; a read that did not reach the server is not kept.
template <typename F>
auto withQueues(F&& take)
{
    QueueList& list = queueList();
    {
        const QMutexLocker lock(&list.mutex);
        if (list.read && !list.fresh.hasExpired())
            return take(list.names, list.defaultName);
    }
    const Queues q = readQueues();
    const QMutexLocker lock(&list.mutex);
    if (q.ok) {
        list.names = q.names;
        list.defaultName = q.defaultName;
        list.read = true;
        list.fresh = QDeadlineTimer(kQueueListMs);
    }
    return take(q.names, q.defaultName);
}
} // namespace

QStringList printQueues()
{
    return withQueues([](const QStringList& names, const QString&) { return names; });
}

QString defaultPrintQueue()
{
    return withQueues([](const QStringList&, const QString& name) { return name; });
}

void forgetPrintQueues()
{
    QueueList& list = queueList();
    const QMutexLocker lock(&list.mutex);
    list.read = false;
}

QString PrinterStatus::problems() const
{
    QStringList what;
    if (paperOut)
        what << QStringLiteral("sem papel");
    if (ribbonOut)
        what << QStringLiteral("sem fita");
    if (headOpen)
        what << QStringLiteral("com a cabeça de impressão aberta");
    if (paused)
        what << QStringLiteral("em pausa");
    if (bufferFull)
        what << QStringLiteral("com a memória de recepção cheia");
    if (temperatureOutOfRange)
        what << QStringLiteral("com a temperatura da cabeça fora da faixa");
    if (what.isEmpty())
        return {};
    const QString last = what.takeLast();
    return QStringLiteral("está ") + (what.isEmpty() ? last : what.join(QStringLiteral(", ")) + QStringLiteral(" e ") + last);
}

PrinterStatus parsePrinterStatus(const QByteArray& answer)
{
    // Each group is STX, comma-separated fields, ETX. The first carries paper out (2nd
    // field), pause (3rd), formats in the buffer (5th), buffer full (6th), temperature
    // under and over range (11th, 12th); the second head open (3rd) and ribbon out (4th).
    QList<QList<QByteArray>> groups;
    qsizetype from = 0;
    while (groups.size() < 2) {
        const qsizetype start = answer.indexOf('\x02', from);
        const qsizetype end = start < 0 ? -1 : answer.indexOf('\x03', start);
        if (end < 0)
            break;
        groups << answer.mid(start + 1, end - start - 1).split(',');
        from = end + 1;
    }
    PrinterStatus status;
    if (groups.size() < 2 || groups[0].size() < 6 || groups[1].size() < 4)
        return status;
    const auto flag = [](const QList<QByteArray>& g, int i) { return i < g.size() && g[i].trimmed() == "1"; };
    status.answered = true;
    status.paperOut = flag(groups[0], 1);
    status.paused = flag(groups[0], 2);
    status.formatsInBuffer = groups[0][4].trimmed().toInt();
    status.bufferFull = flag(groups[0], 5);
    status.temperatureOutOfRange = flag(groups[0], 10) || flag(groups[0], 11);
    status.headOpen = flag(groups[1], 2);
    status.ribbonOut = flag(groups[1], 3);
    return status;
}

PrinterStatus queryPrinterStatus(const PrintDestination& d, int timeoutMs)
{
    if (d.kind != PrintDestination::Kind::Tcp || timeoutMs <= 0)
        return {};
    QTcpSocket socket;
    const QDeadlineTimer deadline(timeoutMs);
    socket.connectToHost(d.target, d.port);
    if (!socket.waitForConnected(int(std::max<qint64>(1, deadline.remainingTime()))))
        return {};
    socket.write(statusQuery());
    if (!socket.waitForBytesWritten(int(std::max<qint64>(1, deadline.remainingTime()))))
        return {};
    const PrinterStatus status = parsePrinterStatus(readStatusAnswer(socket, deadline));
    noteAnswer(d, status.answered);
    qCInfo(lcPrint).noquote() << "status of" << d.portName << (status.answered ? status.problems() : QStringLiteral("(no answer)"));
    return status;
}

void checkPortText(const QString& port)
{
    for (const QChar c : port)
        if (c.unicode() < 0x20 || c.unicode() == 0x7f)
            throw EPrintError(QStringLiteral("A porta \"%1\" da impressora contém um caractere de controle (quebra de linha, "
                                             "tabulação).")
                                  .arg(port.trimmed()));
    // A password written into a port would show in every message and in the print log.
    static const QRegularExpression credenciais(QStringLiteral("^\\s*[a-z][a-z0-9+.-]*://[^/?#]*@"),
                                                QRegularExpression::CaseInsensitiveOption);
    if (credenciais.match(port).hasMatch())
        throw EPrintError(QStringLiteral("A porta da impressora não pode conter usuário nem senha."));
}

namespace {
// A path port names what it resolves to: no ".." on the way, a link under /dev ending
// under /dev, and the kind of what is there (a device or a FIFO is opened as one, a
// regular file replaced whole); a path that names nothing yet is a new file.
PrintDestination resolvePath(const QString& name, const QString& target)
{
    PrintDestination d;
    d.portName = name;
    if (target.split(u'/').contains(QLatin1String("..")))
        throw EPrintError(QStringLiteral("A porta \"%1\" da impressora não pode conter \"..\".").arg(name));
    const bool emDev = target.startsWith(QLatin1String("/dev/"));
    const QFileInfo info(target);
    if (!info.exists() && !info.isSymLink()) {
        if (emDev)
            throw EPrintError(QStringLiteral("A porta \"%1\" da impressora indica o dispositivo %2, que não existe.").arg(name, target));
        if (!info.absoluteDir().exists())
            throw EPrintError(QStringLiteral("A porta \"%1\" da impressora indica o arquivo %2, cuja pasta não existe.").arg(name, target));
        d.kind = PrintDestination::Kind::File;
        d.target = target;
        return d;
    }
    const QString real = info.canonicalFilePath();
    if (real.isEmpty())
        throw EPrintError(QStringLiteral("A porta \"%1\" da impressora indica %2, que não leva a nada.").arg(name, target));
    if (emDev && !real.startsWith(QLatin1String("/dev/")))
        throw EPrintError(QStringLiteral("A porta \"%1\" da impressora indica %2, que leva para fora de /dev.").arg(name, target));
    struct stat st;
    if (::stat(QFile::encodeName(real).constData(), &st) != 0)
        throw EPrintError(QStringLiteral("A porta \"%1\" da impressora indica %2, que não pode ser lido.").arg(name, target));
    if (S_ISCHR(st.st_mode) || S_ISFIFO(st.st_mode)) {
        d.kind = PrintDestination::Kind::Device;
        d.target = real;
        return d;
    }
    if (S_ISREG(st.st_mode)) {
        d.kind = PrintDestination::Kind::File;
        d.target = real;
        return d;
    }
    throw EPrintError(QStringLiteral("A porta \"%1\" da impressora indica %2, que não é arquivo nem dispositivo.").arg(name, target));
}
} // namespace

PrintDestination resolvePrintPort(const QString& port, const PrintChannelSettings& settings)
{
    checkPortText(port);
    const QString name = port.trimmed();
    PrintDestination d;
    d.portName = name;
    QString target = name;
    for (auto it = settings.aliases.cbegin(); it != settings.aliases.cend(); ++it)
        if (it.key().compare(name, Qt::CaseInsensitive) == 0) {
            target = it.value().trimmed();
            break;
        }
    if (target.isEmpty())
        throw naoResolve(name);
    if (target.startsWith(QLatin1String("tcp://"), Qt::CaseInsensitive)) {
        const QUrl url(target);
        if (!url.isValid() || url.host().isEmpty())
            throw naoResolve(name);
        d.kind = PrintDestination::Kind::Tcp;
        d.target = url.host();
        d.port = quint16(url.port(9100));
        return d;
    }
    checkPortText(target);
    if (target.startsWith(u'/'))
        return resolvePath(name, target);
    if (target.compare(QLatin1String("default"), Qt::CaseInsensitive) == 0) {
        d.kind = PrintDestination::Kind::DefaultPrinter;
        return d;
    }
    if (!isWindowsPort(target.toUpper()))
        for (const QString& queue : printQueues())
            if (queue.compare(target, Qt::CaseInsensitive) == 0) {
                d.kind = PrintDestination::Kind::Queue;
                d.target = queue;
                return d;
            }
    throw naoResolve(name);
}

namespace {
QString describe(const PrintDestination& d)
{
    static const char* const kinds[] = {"file", "device", "tcp", "queue", "default printer"};
    QString text = QString::fromLatin1(kinds[int(d.kind)]) + u' ' + d.target;
    if (d.kind == PrintDestination::Kind::Tcp)
        text += u':' + QString::number(d.port);
    return QStringLiteral("\"%1\" (%2)").arg(d.portName, text.trimmed());
}
} // namespace

SendResult sendRaw(const PrintDestination& destination, const QByteArray& data, const PrintChannelSettings& settings)
{
    QElapsedTimer time;
    time.start();
    SendResult result;
    try {
        result = sendRawTo(destination, data, settings);
    } catch (const std::exception& e) {
        qCWarning(lcPrint).noquote() << "sending" << data.size() << "bytes to" << describe(destination) << "failed:" << e.what();
        throw;
    }
    qCInfo(lcPrint).noquote() << "sent" << data.size() << "bytes to" << describe(destination) << "in"
                              << QString::number(time.nsecsElapsed() / 1e6, 'f', 1) << "ms" << (result.confirmed ? "(taken)" : "");
    return result;
}

static SendResult sendRawTo(const PrintDestination& destination, const QByteArray& data, const PrintChannelSettings& settings)
{
    switch (destination.kind) {
    case PrintDestination::Kind::Tcp:
        return sendTcp(destination, data, settings);
    case PrintDestination::Kind::Device:
        sendDevice(destination, data, settings.timeoutMs);
        return {};
    case PrintDestination::Kind::File:
        sendFile(destination, data);
        return {};
    case PrintDestination::Kind::Queue:
        sendQueue(destination, data, settings);
        return {};
    case PrintDestination::Kind::DefaultPrinter: {
        PrintDestination queue = destination;
        queue.kind = PrintDestination::Kind::Queue;
        queue.target = defaultPrintQueue();
        if (queue.target.isEmpty())
            throw falha(destination, QStringLiteral("não há impressora padrão."));
        sendQueue(queue, data, settings);
        return {};
    }
    }
    return {};
}

} // namespace platform
