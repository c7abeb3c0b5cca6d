#pragma once
// Raw printer data on its way out: a port name as the stored settings hold it is resolved
// to a destination (a file, a device, a raw TCP printer, a printing-system queue or the
// default printer) and the bytes are sent there unchanged. Every send ends within a
// bounded time: a destination that does not answer is an error that names the port,
// never a hang and never a file created somewhere unexpected.

#include "../core/Exceptions.h"

#include <QByteArray>
#include <QHash>
#include <QString>

namespace platform {

// A port that cannot be used: resolves to nothing, refuses, does not answer in time.
// The stage tells whether the destination could not be reached at all or stopped taking
// the data on the way.
class EPrintError : public Exception
{
public:
    enum class Stage { Opening, Sending, Closing };
    explicit EPrintError(QString message, Stage stage = Stage::Opening) : Exception(std::move(message)), stage_(stage) {}
    Stage stage() const { return stage_; }

private:
    Stage stage_;
};

struct PrintDestination
{
    enum class Kind { File, Device, Tcp, Queue, DefaultPrinter };
    Kind kind = Kind::File;
    QString target; // file or device path, host name, queue name
    quint16 port = 9100;
    QString portName; // the port as it was asked for, for messages
};

struct PrintChannelSettings
{
    // Upper-cased port names of the original workstations ("LPT1", "COM1",
    // "\\SERVIDOR\ZEBRA") and what they stand for here ("/dev/usb/lp0",
    // "tcp://10.0.0.5:9100", a queue name).
    QHash<QString, QString> aliases;
    int timeoutMs = 5000;
    // A job of a print queue counts as delivered once the printer has taken it (within
    // timeoutMs, else it is cancelled); off, once the queue has accepted it.
    bool waitForQueuedJobs = true;
};

// Refuses a port text that holds a control character, or a user or password
// ("tcp://user:secret@host"; the message does not repeat it). Throws EPrintError.
void checkPortText(const QString& port);

// Resolves a port: an alias first (without regard to case), then "tcp://host[:port]", an
// absolute path (a device or FIFO, opened as one; an existing regular file or a new file
// in an existing folder, replaced whole; no ".." and no link from /dev out of it), or the
// name of a queue of the printing system. Throws EPrintError naming the port when it
// resolves to nothing.
PrintDestination resolvePrintPort(const QString& port, const PrintChannelSettings& settings);

// Sends the bytes to the destination within settings.timeoutMs (files are written whole,
// replacing what they held). Throws EPrintError naming the port on any failure.
void sendRaw(const PrintDestination& destination, const QByteArray& data, const PrintChannelSettings& settings);

// The names of the printing system's queues, in its order (empty when it has none or
// does not run).
QStringList printQueues();
// The printing system's default queue, empty when there is none.
QString defaultPrintQueue();

} // namespace platform
