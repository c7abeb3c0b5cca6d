#pragma once
// A site that fails over, for the failover test and its benchmark: a private primary and
// its synchronous standby on loopback ports (scripts/standby-start.sh), the module's
// schema and demo data, a service that names both servers; workstations (child processes
// of the caller) that release, count, close and print labels through the module's
// routines while the primary dies; and the check of what each workstation was told
// against what the new primary holds.

#include <QByteArray>
#include <QList>
#include <QString>
#include <QStringList>

namespace testsupport {

class FailoverSite
{
public:
    // Makes the pair under `folder` (reachable by the database system's user), applies the
    // schema with the demo data to database "site" and points PGSERVICEFILE at a service
    // "site" that names both servers with target_session_attrs=read-write.
    explicit FailoverSite(const QString& folder);
    ~FailoverSite(); // stops both servers
    FailoverSite(const FailoverSite&) = delete;
    FailoverSite& operator=(const FailoverSite&) = delete;

    bool ok() const { return primary_ > 0 && error_.isEmpty(); }
    const QString& error() const { return error_; }
    int primary() const { return primary_; }
    int standby() const { return standby_; }
    // The Unix socket of the server on `port` (both listen in one folder).
    QString socketOf(int port) const { return pair_ + QStringLiteral("/sock/.s.PGSQL.%1").arg(port); }

    // The primary dies at once (immediate stop).
    bool killPrimary();
    // The standby is promoted and the old primary comes back as its standby.
    bool promote();

    // Orders of the workstations' own (from 7000001 on), due today, five items each.
    bool addOrders(int count);

    // One statement as the server's administrator, on the primary; the first column of
    // each row, as texts (empty on an error, with a warning).
    QStringList admin(const QString& sql);

private:
    QString pair_;
    QString folder_;
    int primary_ = 0;
    int standby_ = 0;
    QString error_;
    int nextOrder_ = 7000001;
};

// A workstation: logs in through the service "site" (again while the site cannot take it,
// for half a minute), then releases, counts row by row, closes and prints labels to
// `labelPort` for `milliseconds` once started, telling each action on
// standard output ("<epoch ms> <kind> ..."). Returns the process's exit status.
int runFailoverWorkstation(int number, int milliseconds, const QString& labelPort);

// What the workstations' lines say against what the primary at `port` holds.
struct FailoverOutcome
{
    int acknowledged = 0; // actions reported done
    int failed = 0;       // actions reported failed
    int lost = 0;         // reported done, not on the primary
    int leftData = 0;     // reported failed with nothing written, written all the same
    QStringList problems; // the first few of either
    int serversWorkedOn = 0;
    int labelPrints = 0;
    // Per workstation, from `killedAtMs` (taken once the primary is down) to its first
    // action reported done after it (-1: none).
    QList<qint64> recoveryMs;
};
FailoverOutcome checkFailover(FailoverSite& site, const QList<QStringList>& linesPerWorkstation, qint64 killedAtMs);

} // namespace testsupport
