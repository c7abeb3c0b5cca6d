#include "Database.h"

#include "DataSet.h"
#include "SqlRunner.h"
#include "../core/Exceptions.h"

#include <QMutex>
#include <QRegularExpression>
#include <QSqlDriver>
#include <QSqlQuery>
#include <QTimer>
#include <atomic>
#include <memory>
#include <libpq-fe.h>

namespace platform {

namespace {
// Live databases, newest last: a name resolves to the newest database of that name.
// Label threads create databases of their own, so the list is guarded.
QList<Database*>& registry()
{
    static QList<Database*> list;
    return list;
}
QMutex& registryMutex()
{
    static QMutex mutex;
    return mutex;
}

// Serial numbers of connections, unique in the process: a statement prepared on one
// database's connection is never taken for another's.
quint64 nextSerial()
{
    static std::atomic<quint64> serial{0};
    return ++serial;
}

PGconn* pgConnection(const QSqlDatabase& db)
{
    if (!db.isValid() || !db.driver())
        return nullptr;
    const QVariant handle = db.driver()->handle();
    // The driver hands out its libpq connection; the type is registered as "pg_conn*"
    // (the struct behind the PGconn typedef).
    if (handle.isValid() && (qstrcmp(handle.typeName(), "pg_conn*") == 0 || qstrcmp(handle.typeName(), "PGconn*") == 0))
        return *static_cast<PGconn* const*>(handle.constData());
    return nullptr;
}
} // namespace

Database::Database(QString databaseName, QObject* parent) : QObject(parent), name_(std::move(databaseName))
{
    setObjectName(name_);
    const QMutexLocker lock(&registryMutex());
    registry().append(this);
}

Database::~Database()
{
    for (DataSet* ds : std::as_const(dataSets_))
        ds->detachDatabase();
    dataSets_.clear();
    if (adopted_)
        releaseHandle();
    else
        closeOwnConnection();
    const QMutexLocker lock(&registryMutex());
    registry().removeAll(this);
}

Database* Database::find(const QString& databaseName)
{
    const QMutexLocker lock(&registryMutex());
    const QList<Database*>& list = registry();
    for (auto it = list.rbegin(); it != list.rend(); ++it)
        if ((*it)->name_.compare(databaseName, Qt::CaseInsensitive) == 0)
            return *it;
    return nullptr;
}

Database& Database::byName(const QString& databaseName)
{
    if (Database* db = find(databaseName))
        return *db;
    throw EDatabaseError(QStringLiteral("Unknown database: %1").arg(databaseName));
}

QStringList Database::connectionParams()
{
    if (!adopted_)
        return params_;
    QStringList lines{QStringLiteral("SERVER NAME=") + db_.hostName(), QStringLiteral("DATABASE NAME=") + db_.databaseName(),
                      QStringLiteral("USER NAME=") + db_.userName()};
    if (db_.port() > 0)
        lines << QStringLiteral("PORT=%1").arg(db_.port());
    // A connection service of the host's connection names what the lines above leave out.
    static const QRegularExpression service(QStringLiteral("(?:^|;)\\s*service=([^;]+)"));
    const QRegularExpressionMatch m = service.match(db_.connectOptions());
    if (m.hasMatch())
        lines << QStringLiteral("SERVICE NAME=") + m.captured(1).trimmed();
    return lines;
}

QString Database::connectionPassword() const
{
    return adopted_ ? db_.password() : password_;
}

void Database::setParams(const QStringList& lines)
{
    if (connected())
        throw EDatabaseError(QStringLiteral("Cannot perform this operation on an open database"));
    params_ = lines;
}

QString Database::paramValue(const QString& name) const
{
    for (const QString& line : params_) {
        const int eq = line.indexOf(u'=');
        if (eq > 0 && line.left(eq).trimmed().compare(name, Qt::CaseInsensitive) == 0)
            return line.mid(eq + 1);
    }
    return {};
}

void Database::adoptHandle(const QSqlDatabase& handle)
{
    if (!handle.isValid() || !handle.isOpen())
        throw EDatabaseError(QStringLiteral("Invalid database handle"));
    if (!adopted_)
        closeOwnConnection();
    db_ = handle;
    adopted_ = true;
    sawTransaction_ = false;
    transactionLost_ = false;
    serial_ = nextSerial();
}

void Database::releaseHandle()
{
    if (!adopted_)
        return;
    db_ = QSqlDatabase();
    adopted_ = false;
    sawTransaction_ = false;
    transactionLost_ = false;
    serial_ = nextSerial();
}

bool Database::alive() const
{
    return db_.isValid() && db_.isOpen();
}

bool Database::connected() const
{
    return alive();
}

void Database::throwLost()
{
    if (transactionLost_)
        throw EDatabaseError(QStringLiteral("A conexão com o banco de dados foi perdida durante uma transação: "
                                            "nada dela foi gravado."),
                             QString(kTransactionLost));
    throw EDatabaseError(QStringLiteral("A conexão com o banco de dados foi perdida."), QString(kConnectionLost));
}

void Database::open()
{
    if (alive() && (!renewPending_ || renewing_))
        return; // the renewal's own set-up runs on the session it is setting up
    bool reopened = false;
    if (adopted_ || !ownConnectionName_.isEmpty()) {
        // The connection held was lost (the client library closed it when a statement
        // met the loss).
        if (sawTransaction_)
            transactionLost_ = true;
        if (transactionLost_ || (adopted_ && !renewAdopted))
            throwLost();
        if (adopted_) {
            // Until a renewal has set the new session up, no statement runs on it: one that
            // failed half way (the host's connection open, its set-up not done) is tried
            // again by the next statement, and statements prepared before are prepared anew.
            renewPending_ = true;
            serial_ = nextSerial();
            renewing_ = true;
            try {
                renewAdopted(*this);
            } catch (...) {
                renewing_ = false;
                throw;
            }
            renewing_ = false;
            if (!alive())
                throwLost();
            renewPending_ = false;
            const bool lost = !releasedIdle_;
            releasedIdle_ = false;
            // A session given back while idle changed nothing the windows show.
            if (lost)
                Q_EMIT reconnected();
            return;
        }
        closeOwnConnection(); // and open a new one, set up like the first
        reopened = true;
    }
    openOwnConnection();
    if (afterConnect) {
        try {
            afterConnect(*this);
        } catch (...) {
            closeOwnConnection();
            throw;
        }
    }
    if (reopened)
        Q_EMIT reconnected();
}

void Database::close()
{
    closeDataSets();
    if (adopted_)
        releaseHandle();
    else
        closeOwnConnection();
}

QSqlDatabase Database::connection()
{
    open();
    noteTransactionState();
    return db_;
}

void Database::noteTransactionState()
{
    PGconn* conn = pgConnection(db_);
    if (!conn)
        return;
    const PGTransactionStatusType status = PQtransactionStatus(conn);
    if (status == PQTRANS_UNKNOWN)
        return; // the connection is gone: what was seen last still holds
    sawTransaction_ = status == PQTRANS_INTRANS || status == PQTRANS_INERROR || status == PQTRANS_ACTIVE;
}

void Database::statementDone()
{
    if (alive())
        noteTransactionState();
    if (idleTimer_)
        idleTimer_->start();
}

void Database::setIdleRelease(int ms, std::function<bool()> mayRelease, std::function<void()> release)
{
    mayRelease_ = std::move(mayRelease);
    release_ = std::move(release);
    if (ms <= 0 || !release_) {
        delete idleTimer_;
        idleTimer_ = nullptr;
        return;
    }
    if (!idleTimer_) {
        idleTimer_ = new QTimer(this);
        idleTimer_->setSingleShot(true);
        connect(idleTimer_, &QTimer::timeout, this, [this] {
            if (!adopted_ || !alive() || !renewAdopted || inTransaction())
                return;
            if (mayRelease_ && !mayRelease_()) {
                idleTimer_->start(); // asked again after another idle stretch
                return;
            }
            release_();
            sawTransaction_ = false;
            releasedIdle_ = true;
        });
    }
    idleTimer_->setInterval(ms);
    idleTimer_->start();
}

void Database::requireSafeQuoting()
{
    PGconn* conn = pgConnection(db_);
    const char* value = conn ? PQparameterStatus(conn, "standard_conforming_strings") : nullptr;
    if (!value || qstrcmp(value, "on") != 0)
        throw EDatabaseError(QStringLiteral("A sessão do banco de dados está com standard_conforming_strings "
                                            "desligado; nenhum comando com valores é enviado assim."));
}

namespace {
std::atomic<int> connectTimeoutSeconds{10};
} // namespace

void Database::setConnectTimeout(int seconds)
{
    connectTimeoutSeconds = std::max(0, seconds);
}

int Database::connectTimeout()
{
    return connectTimeoutSeconds;
}

void Database::openOwnConnection()
{
    static std::atomic<int> counter{0};
    closeOwnConnection();
    ownConnectionName_ = QStringLiteral("%1#%2").arg(name_).arg(++counter);
    QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QPSQL"), ownConnectionName_);
    const QString server = paramValue(QStringLiteral("SERVER NAME"));
    if (!server.isEmpty()) {
        // A host name or socket folder, optionally followed by ":port".
        const int colon = server.lastIndexOf(u':');
        bool hasPort = false;
        const int port = colon > 0 ? server.mid(colon + 1).toInt(&hasPort) : 0;
        db.setHostName(hasPort ? server.left(colon) : server);
        if (hasPort)
            db.setPort(port);
    }
    const QString port = paramValue(QStringLiteral("PORT"));
    if (!port.isEmpty())
        db.setPort(port.toInt());
    db.setDatabaseName(paramValue(QStringLiteral("DATABASE NAME")));
    db.setUserName(paramValue(QStringLiteral("USER NAME")));
    // Passwords are never kept in the parameter list: the client library takes them from
    // its own sources (PGPASSWORD, the password file) when the server asks for one, or
    // from the one handed over in memory for a copy of the host's session.
    if (!password_.isEmpty())
        db.setPassword(password_);
    // Quoting of bound values relies on standard_conforming_strings: set from the start.
    QString options = QStringLiteral("application_name=conferencia_fisica;options='-c standard_conforming_strings=on'");
    const QString service = paramValue(QStringLiteral("SERVICE NAME"));
    if (!service.isEmpty())
        options.prepend(QStringLiteral("service=") + service + u';');
    // A server that never answers ends the attempt with a message, never a hang.
    if (connectTimeoutSeconds > 0)
        options += QStringLiteral(";connect_timeout=%1").arg(connectTimeoutSeconds.load());
    db.setConnectOptions(options);
    if (!db.open()) {
        const QSqlError error = db.lastError();
        db = QSqlDatabase();
        QSqlDatabase::removeDatabase(ownConnectionName_);
        ownConnectionName_.clear();
        throw SqlRunner::toException(error);
    }
    db_ = db;
    sawTransaction_ = false;
    transactionLost_ = false;
    serial_ = nextSerial();
    if (statementTimeoutMs_ > 0)
        applyStatementTimeout();
}

void Database::applyStatementTimeout()
{
    QSqlQuery set(db_);
    if (!set.exec(QStringLiteral("set statement_timeout = %1").arg(statementTimeoutMs_))) {
        const QSqlError error = set.lastError();
        closeOwnConnection();
        throw SqlRunner::toException(error);
    }
}

void Database::setStatementTimeout(int ms)
{
    statementTimeoutMs_ = std::max(0, ms);
    if (!adopted_ && alive())
        applyStatementTimeout();
}

int Database::clientDeadlineMs() const
{
    if (statementTimeoutMs_ <= 0)
        return 0;
    // An adopted session has no server-side limit of ours: the client's deadline is the
    // limit, and it cancels first. On a connection of its own the deadline is past the
    // server's own limit, so a server that still answers ends the statement itself; the
    // connection stays usable either way.
    return adopted_ ? statementTimeoutMs_ : statementTimeoutMs_ + 500;
}

std::function<void()> Database::statementCancel() const
{
    if (!adopted_ || statementTimeoutMs_ <= 0)
        return {};
    PGconn* conn = pgConnection(db_);
    PGcancel* cancel = conn ? PQgetCancel(conn) : nullptr;
    if (!cancel)
        return {};
    return [cancel = std::shared_ptr<PGcancel>(cancel, PQfreeCancel)] {
        char error[256];
        PQcancel(cancel.get(), error, sizeof error); // a failed request leaves the cut-off to end it
    };
}

int Database::statementSocket() const
{
    PGconn* conn = pgConnection(db_);
    return conn ? PQsocket(conn) : -1;
}

EDatabaseError Database::statementTimeoutError() const
{
    const QString seconds = statementTimeoutMs_ % 1000 == 0
                                ? QString::number(statementTimeoutMs_ / 1000)
                                : QString::number(statementTimeoutMs_ / 1000.0, 'f', 1).replace(u'.', u',');
    return EDatabaseError(QStringLiteral("O banco de dados não respondeu dentro do tempo limite (%1 s); "
                                         "o comando foi interrompido.")
                              .arg(seconds),
                          QString(kStatementTimeout));
}

void Database::closeOwnConnection()
{
    if (ownConnectionName_.isEmpty())
        return;
    if (db_.isValid())
        db_.close();
    db_ = QSqlDatabase();
    QSqlDatabase::removeDatabase(ownConnectionName_);
    ownConnectionName_.clear();
    sawTransaction_ = false;
    transactionLost_ = false;
    serial_ = nextSerial();
}

bool Database::inTransaction()
{
    if (!alive())
        return transactionLost_ || sawTransaction_; // a lost transaction lasts until rollback()
    noteTransactionState();
    return sawTransaction_;
}

void Database::startTransaction()
{
    if (inTransaction())
        throw EDatabaseError(QStringLiteral("A transaction is already active"));
    SqlRunner::execDirect(*this, QStringLiteral("begin"));
}

void Database::commit()
{
    SqlRunner::execDirect(*this, QStringLiteral("commit"));
}

void Database::rollback()
{
    if (!alive()) {
        // The server undid the transaction of a lost connection by itself.
        sawTransaction_ = false;
        transactionLost_ = false;
        return;
    }
    if (!inTransaction())
        return;
    try {
        SqlRunner::execDirect(*this, QStringLiteral("rollback"));
    } catch (const EDatabaseError&) {
        if (alive())
            throw;
        // Lost while rolling back: the server undoes the transaction by itself.
        sawTransaction_ = false;
        transactionLost_ = false;
    }
}

void Database::registerDataSet(DataSet* dataSet)
{
    if (!dataSets_.contains(dataSet))
        dataSets_.append(dataSet);
}

void Database::unregisterDataSet(DataSet* dataSet)
{
    dataSets_.removeAll(dataSet);
}

void Database::closeDataSets()
{
    const QList<DataSet*> copy = dataSets_;
    for (DataSet* ds : copy)
        ds->close();
}

void Database::applyUpdates(const QList<DataSet*>& sets)
{
    const bool started = !inTransaction();
    if (started)
        startTransaction();
    try {
        for (DataSet* ds : sets)
            ds->applyUpdates();
        if (started)
            commit();
    } catch (...) {
        try {
            if (started)
                rollback();
        } catch (const Exception&) {
            // The connection may be gone; the server rolls back on its own then.
        }
        throw;
    }
    for (DataSet* ds : sets)
        ds->commitUpdates();
}

} // namespace platform
