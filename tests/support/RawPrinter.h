#pragma once
// A raw TCP printer for tests: listens on a loopback port in a thread of its own and keeps
// what each connection sent, one entry per connection (a print job), until the peer
// closes. Stands in for a label printer's port 9100: it answers the host status query
// (~HS, not kept in the job) with the state it is given, or stays silent.

#include <QByteArray>
#include <QList>
#include <QString>
#include <atomic>
#include <mutex>
#include <thread>

namespace testsupport {

class RawPrinter
{
public:
    RawPrinter();
    ~RawPrinter();
    RawPrinter(const RawPrinter&) = delete;
    RawPrinter& operator=(const RawPrinter&) = delete;

    quint16 port() const { return port_; }
    QString url() const { return QStringLiteral("tcp://127.0.0.1:%1").arg(port_); }
    // The jobs received so far (connections that have closed).
    QList<QByteArray> jobs() const;
    // Waits up to `ms` for at least `count` jobs.
    bool waitForJobs(int count, int ms = 10000) const;

    struct Status
    {
        bool answers = true; // false: the query is read and never answered
        bool paperOut = false;
        bool paused = false;
        bool headOpen = false;
        bool ribbonOut = false;
    };
    void setStatus(const Status& status);
    // Status queries received so far.
    int statusQueries() const;

private:
    void run(int listener);
    // Takes every complete status query out of a connection's data and answers it.
    void answerStatusQueries(int fd, QByteArray& data, qsizetype& scanned);

    std::atomic<bool> stop_{false};
    quint16 port_ = 0;
    int listener_ = -1;
    mutable std::mutex mutex_;
    QList<QByteArray> jobs_;
    Status status_;
    int statusQueries_ = 0;
    std::thread thread_;
};

// A printer port that takes connections and never reads them: the system completes each
// connection and buffers what is sent, nobody ever takes it (no event loop reads it either).
class DeafPrinter
{
public:
    DeafPrinter();
    ~DeafPrinter();
    DeafPrinter(const DeafPrinter&) = delete;
    DeafPrinter& operator=(const DeafPrinter&) = delete;
    QString url() const { return QStringLiteral("tcp://127.0.0.1:%1").arg(port_); }

private:
    int listener_ = -1;
    quint16 port_ = 0;
};

// The private print server's socket (CUPS_SERVER of scripts/cups-start.sh), empty when it
// does not run. Sets CUPS_SERVER for this process so the printing library uses it.
QString usePrivatePrintServer();

// Adds (or replaces) a raw queue of the private print server sending to `deviceUri`
// ("socket://127.0.0.1:9100"); false with the reason in `error` when it cannot.
bool addRawQueue(const QString& name, const QString& deviceUri, QString* error = nullptr);
// Makes the queue the private print server's default.
bool setDefaultQueue(const QString& name);

} // namespace testsupport
