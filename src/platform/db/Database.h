#pragma once
// A named database, the stand-in for the original database component: every query of
// the module names its database ("Data_Base") and runs on the connection that database
// holds at that moment. The connection is either a handle adopted from the host (a
// QSqlDatabase that shares the host's server session; adopting or releasing it never
// opens or closes that session) or a connection of its own, opened on first use from
// the parameter list ("NAME=VALUE" lines), after which the after-connect hook runs.
//
// A lost connection is never replaced behind the caller's back. The statement that meets
// the loss fails with the server's error; after it:
// - an adopted handle stays lost: every statement fails with kConnectionLost until the
//   host hands over a new one (the host owns that session and its set-up), or, when
//   renewAdopted is set, the next statement asks the host through it for a new session
//   (after a failover, on whichever server now takes writes) and runs on that;
// - a transaction that was open stays failed: every statement, and commit(), fails with
//   kTransactionLost until rollback() ends it (the server has undone it already), so a
//   save never goes on in autocommit on another connection;
// - otherwise a connection of its own is opened anew on the next statement, with the
//   whole session set-up (the after-connect hook) run again.

#include <QList>
#include <QObject>
#include <QSqlDatabase>
#include <QStringList>
#include <functional>

#include "../core/Exceptions.h"

class QTimer;

namespace platform {

class DataSet;

class Database : public QObject
{
    Q_OBJECT
public:
    explicit Database(QString databaseName, QObject* parent = nullptr);
    ~Database() override;

    // The registry of named databases.
    // How long opening a connection of its own may take before it fails with the client
    // library's message (libpq's connect_timeout, per host tried), in seconds; 0: no limit.
    // Process-wide, 10 s unless set.
    static void setConnectTimeout(int seconds);
    static int connectTimeout();
    static Database* find(const QString& databaseName);

    static Database& byName(const QString& databaseName); // throws EDatabaseError

    const QString& databaseName() const { return name_; }

    // Parameter list ("SERVER NAME=...", "DATABASE NAME=...", "USER NAME=...", "PORT=...").
    // Only changeable while no connection is held.
    const QStringList& params() const { return params_; }
    void setParams(const QStringList& lines);
    QString paramValue(const QString& name) const;
    // The parameters of the connection held now (an adopted handle's server, port,
    // database and user, or the list), for a second connection to the same session kind
    // (label threads open their own). The password travels apart, in memory only.
    QStringList connectionParams();
    QString connectionPassword() const;
    void setPassword(const QString& password) { password_ = password; }

    // Adopts an open connection of the host. Throws EDatabaseError for an invalid or
    // closed handle.
    void adoptHandle(const QSqlDatabase& handle);
    // Lets go of an adopted handle without closing it.
    void releaseHandle();
    bool hasAdoptedHandle() const { return adopted_; }

    // Holds a live connection (an adopted one or its own).
    bool connected() const;
    // Opens a connection of its own when none is held; runs afterConnect. An error of
    // the hook closes the new connection again and propagates.
    void open();
    // Closes the datasets, then closes an own connection or releases an adopted handle.
    void close();
    // The connection to run statements on, opened when needed.
    QSqlDatabase connection();
    // Changes whenever the connection held changes, so prepared statements can tell.
    // Unique across all databases of the process.
    quint64 connectionSerial() const { return serial_; }

    // Refuses to go on when the session's settings would let a bound text change what a
    // statement does: the client writes bound values into the statement text, and its
    // quoting is sound only with standard_conforming_strings on. Throws EDatabaseError.
    void requireSafeQuoting();

    // SQLSTATEs of the two lost-connection errors raised here.
    static constexpr QLatin1StringView kConnectionLost{"08003"};
    static constexpr QLatin1StringView kTransactionLost{"08007"};

    std::function<void(Database&)> afterConnect;
    // Asked, at the first statement after an adopted handle was lost outside a
    // transaction, to adopt a live one (the host opens its session anew and sets it up).
    // An exception of it fails that statement and the next one asks again. Unset: the
    // handle stays lost.
    std::function<void(Database&)> renewAdopted;
    // Gives an adopted session back after `ms` without a statement (0: never), so a
    // pooler can lend its server connection to another workstation: when renewAdopted is
    // set, no transaction is open and `mayRelease` (if given) agrees, `release` lets the
    // host close its connection; the next statement then asks renewAdopted for a new one.
    void setIdleRelease(int ms, std::function<bool()> mayRelease, std::function<void()> release);

    // How long one statement may take, in milliseconds (0: no limit, the default). On a
    // connection of its own the server ends a statement that runs or waits longer
    // (statement_timeout, set on each connection opened), and a server that stops
    // answering altogether is cut off by the client half a second later, the connection
    // then being lost. An adopted handle belongs to the host's session, whose server-side
    // settings are left as the host set them: the client asks the server to cancel a
    // statement still running at the limit (a cancel request, which ends that statement
    // only) and cuts the connection off half a second later if it has not returned. Either
    // way the statement fails with statementTimeoutError().
    void setStatementTimeout(int ms);
    int statementTimeout() const { return statementTimeoutMs_; }
    // The limit as the client enforces it and the socket it watches (-1: none); for an
    // adopted handle, the cancel request sent at the limit and the grace after it.
    int clientDeadlineMs() const;
    int statementSocket() const;
    std::function<void()> statementCancel() const;
    static constexpr int kCancelGraceMs = 500;
    EDatabaseError statementTimeoutError() const;
    // How many statements have met the limit on this database; counted by the statement
    // runner, so work that swallows a statement's error can still tell it waited in vain.
    int statementTimeouts() const { return statementTimeouts_; }
    void noteStatementTimeout() { ++statementTimeouts_; }
    // SQLSTATE of a statement ended by a limit (the server's query_canceled).
    static constexpr QLatin1StringView kStatementTimeout{"57014"};

    // Called by the statement runner after each statement, so the transaction state
    // seen last is the one after it (a lost connection then knows whether a transaction
    // was open).
    void statementDone();

    // Transactions on the current connection. inTransaction asks the client library,
    // so a transaction opened by the host is seen too.
    bool inTransaction();
    void startTransaction();
    void commit();
    void rollback();

    // Datasets bound to this database, so they can all be closed at once.
    void registerDataSet(DataSet* dataSet);
    void unregisterDataSet(DataSet* dataSet);
    const QList<DataSet*>& dataSets() const { return dataSets_; }
    void closeDataSets();

    // Applies the cached updates of the datasets in one transaction (started here unless
    // one is open) and commits; on success the caches are committed. On error the
    // transaction is rolled back, every cache keeps its edits and the error propagates.
    void applyUpdates(const QList<DataSet*>& dataSets);

Q_SIGNALS:
    // A lost connection was replaced (a new session, perhaps on another server): lists read
    // before it may be stale, and what the old session held (locks, temporary rows) is gone.
    // Not for a session given back while idle. Emitted inside the statement that renewed
    // the session: slots that run statements connect queued.
    void reconnected();

private:
    void openOwnConnection();
    void closeOwnConnection();
    void applyStatementTimeout();
    bool alive() const;
    [[noreturn]] void throwLost();
    void noteTransactionState();

    QString name_;
    QStringList params_;
    QString password_;
    QSqlDatabase db_;
    QString ownConnectionName_;
    bool adopted_ = false;
    // The transaction state as last seen on the live connection, and whether a
    // transaction was open when the connection was lost (kept until rollback()).
    bool sawTransaction_ = false;
    bool transactionLost_ = false;
    quint64 serial_ = 0;
    int statementTimeoutMs_ = 0;
    int statementTimeouts_ = 0;
    QList<DataSet*> dataSets_;
    QTimer* idleTimer_ = nullptr;
    bool renewPending_ = false; // a renewal has not set its session up yet
    bool renewing_ = false;     // renewAdopted is running (its set-up's statements pass)
    bool releasedIdle_ = false; // the session was given back while idle, not lost
    std::function<bool()> mayRelease_;
    std::function<void()> release_;
};

} // namespace platform
