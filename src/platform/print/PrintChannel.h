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
    // "tcp://192.0.2.5:9100", a queue name).
    QHash<QString, QString> aliases;
    int timeoutMs = 5000;
    // A job of a print queue is delivered once the queue has accepted it. On, the send
    // also waits up to queueWaitMs for the printer to take it, so labels sent straight
    // one after another come out in order: a job the printer is working on and has not
    // taken by then, or one the queue stopped or cancelled, is an error (the job is
    // cancelled); a job still waiting its turn behind other jobs stays queued and is
    // delivered.
    bool waitForQueuedJobs = true;
    int queueWaitMs = 60000;
    // Raw TCP printers that speak ZPL answer a host status query (~HS). Above zero, each
    // send asks it after the data and waits this long for the answer: an answer means the
    // printer took the data (SendResult::confirmed). A printer that does not answer is
    // not asked again for a few minutes. Zero: no query is sent.
    int statusTimeoutMs = 0;
};

// What a send could learn of its data's fate.
struct SendResult
{
    bool confirmed = false; // the printer said it took the data
    // What the printer's answer after the data says keeps it from printing ("está sem
    // papel"); empty when it answered without a problem or did not answer.
    QString problems;
};

// A label printer's state as its answer to a host status query tells it.
struct PrinterStatus
{
    bool answered = false; // nothing else is known without an answer
    bool paperOut = false;
    bool paused = false;
    bool headOpen = false;
    bool ribbonOut = false;
    bool bufferFull = false;
    bool temperatureOutOfRange = false;
    int formatsInBuffer = 0;
    // What keeps the printer from printing, in plain Portuguese ("está sem papel e em
    // pausa"); empty when nothing does.
    QString problems() const;
};

// Reads a host status answer (two or three STX … ETX groups of comma-separated flags).
PrinterStatus parsePrinterStatus(const QByteArray& answer);

// Asks a raw TCP printer for its status within timeoutMs. Any other destination, or a
// printer that does not answer in time, gives a status that was not answered: that is no
// error.
PrinterStatus queryPrinterStatus(const PrintDestination& destination, int timeoutMs);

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
// replacing what they held). A raw TCP printer has taken the data when it answered the
// status query, or else once it read to the end and closed its side (within timeoutMs
// more): one that never reads is a failure of stage Sending, not data sent. Throws
// EPrintError naming the port on any failure; the connection of a failed send is closed.
SendResult sendRaw(const PrintDestination& destination, const QByteArray& data, const PrintChannelSettings& settings);

// The names of the printing system's queues, in its order (empty when it has none, does
// not run or does not answer within a few seconds). The list is asked of the print server
// at most once every few seconds: a print of many labels asks it once.
QStringList printQueues();
// The printing system's default queue, empty when there is none; asked like the list.
QString defaultPrintQueue();
// Makes the next question ask the print server again (after queues were added).
void forgetPrintQueues();

} // namespace platform
