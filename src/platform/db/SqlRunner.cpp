#include "SqlRunner.h"

#include "Database.h"
#include "StatementDeadline.h"
#include "../core/Logging.h"

#include <QDateTime>
#include <QElapsedTimer>
#include <QLocale>
#include <QSqlDriver>

namespace platform {

namespace {
SqlRunner::StatementObserver& observer()
{
    static SqlRunner::StatementObserver hook;
    return hook;
}

void notify(Database& db, const QString& text)
{
    if (const SqlRunner::StatementObserver& hook = observer())
        hook(db, text);
}

// A NUL character cannot travel inside a statement's text (the client library ends the
// text there), so a value holding one is refused with a clear message.
void requireNoNul(const QString& name, const QVariant& value)
{
    if (value.typeId() == QMetaType::QString && value.toString().contains(QChar(u'\0')))
        throw EConvertError(QStringLiteral("O valor de %1 contém um caractere nulo (código 0), que não pode ser "
                                           "enviado ao banco de dados.")
                                .arg(name));
}
// A statement ended by the database's time limit (by the server, or cut off by the
// client when the server stopped answering) reports the limit, not the way it ended.
EDatabaseError failure(Database& db, const QSqlError& error, bool cutOff)
{
    if (cutOff || (db.statementTimeout() > 0 && error.nativeErrorCode() == Database::kStatementTimeout)) {
        db.noteStatementTimeout();
        return db.statementTimeoutError();
    }
    return SqlRunner::toException(error);
}
} // namespace

void SqlRunner::setStatementObserver(StatementObserver hook)
{
    observer() = std::move(hook);
}

QVariant SqlRunner::wireValue(const QVariant& value)
{
    if (value.isNull() || !value.isValid())
        return QVariant();
    switch (value.typeId()) {
    case QMetaType::Double:
    case QMetaType::Float:
        return QString::number(value.toDouble(), 'g', QLocale::FloatingPointShortest);
    case QMetaType::QDateTime:
        return value.toDateTime().toString(QStringLiteral("yyyy-MM-dd HH:mm:ss.zzz"));
    case QMetaType::QDate:
        return value.toDate().toString(QStringLiteral("yyyy-MM-dd"));
    case QMetaType::Bool:
        return value.toBool() ? QStringLiteral("true") : QStringLiteral("false");
    case QMetaType::QByteArray:
        return value;
    case QMetaType::QString: {
        const QString s = value.toString();
        return s.isEmpty() ? QVariant() : QVariant(s); // empty text is null
    }
    default:
        return value.toString();
    }
}

EDatabaseError SqlRunner::toException(const QSqlError& error)
{
    QString text = error.databaseText().trimmed();
    if (text.isEmpty())
        text = error.driverText().trimmed();
    if (text.isEmpty())
        text = QStringLiteral("Database error");
    return EDatabaseError(text, error.nativeErrorCode());
}

QString SqlRunner::serverType(FieldType type)
{
    switch (type) {
    case FieldType::Float:
        return QStringLiteral("numeric");
    case FieldType::Integer:
        return QStringLiteral("integer");
    case FieldType::LargeInt:
        return QStringLiteral("bigint");
    case FieldType::DateTime:
        return QStringLiteral("timestamp");
    case FieldType::Date:
        return QStringLiteral("date");
    case FieldType::Boolean:
        return QStringLiteral("boolean");
    case FieldType::Blob:
        return QStringLiteral("bytea");
    default:
        return QStringLiteral("text");
    }
}

namespace {
// A statement prepared on a connection that has since been replaced (a session renewed):
// letting it go makes the driver free it by name on the connection it holds now, where
// the name is unknown. Outside a transaction that error is harmless; inside one it would
// abort the transaction, so there it happens within a savepoint that undoes it.
void discardStale(Database& db, PreparedStatement& statement)
{
    if (!db.inTransaction()) {
        statement.query = QSqlQuery();
        return;
    }
    SqlRunner::execDirect(db, QStringLiteral("savepoint tavro_statement_of_a_former_session"));
    statement.query = QSqlQuery();
    SqlRunner::execDirect(db, QStringLiteral("rollback to savepoint tavro_statement_of_a_former_session"));
    SqlRunner::execDirect(db, QStringLiteral("release savepoint tavro_statement_of_a_former_session"));
}
} // namespace

void SqlRunner::run(Database& db, const ParsedSql& sql, const Params& params, PreparedStatement& statement)
{
    QSqlDatabase conn = db.connection();
    QStringList casts;
    for (int i = 0; i < sql.markers.size(); ++i) {
        const Param* p = params.find(sql.markers[i]);
        casts << (sql.needsType.value(i) ? serverType(p ? p->dataType() : FieldType::Unknown) : QString());
    }
    const QString text = sql.withCasts(casts);
    if (statement.serial != db.connectionSerial() || statement.source != text) {
        if (statement.serial != 0 && statement.serial != db.connectionSerial())
            discardStale(db, statement);
        statement.query = QSqlQuery(conn);
        statement.query.setNumericalPrecisionPolicy(QSql::LowPrecisionDouble);
        statement.source.clear();
        // Preparing reads the tables' definitions on the server, so it may wait too.
        StatementDeadline deadline(db.statementSocket(), db.clientDeadlineMs(), db.statementCancel(), Database::kCancelGraceMs);
        const bool prepared = statement.query.prepare(text);
        const bool cutOff = deadline.expired();
        if (!prepared) {
            db.statementDone();
            throw failure(db, statement.query.lastError(), cutOff);
        }
        statement.serial = db.connectionSerial();
        statement.source = text;
    }
    for (int i = 0; i < sql.markers.size(); ++i) {
        const Param* p = params.find(sql.markers[i]);
        const QVariant value = p ? wireValue(p->value()) : QVariant();
        requireNoNul(sql.markers[i], value);
        statement.query.bindValue(i, value);
    }
    if (!sql.markers.isEmpty())
        db.requireSafeQuoting();
    notify(db, text);
    const bool logging = lcSql().isDebugEnabled();
    QElapsedTimer time;
    if (logging)
        time.start();
    StatementDeadline deadline(db.statementSocket(), db.clientDeadlineMs(), db.statementCancel(), Database::kCancelGraceMs);
    const bool ok = statement.query.exec();
    const bool cutOff = deadline.expired();
    db.statementDone();
    if (logging) {
        QStringList values;
        for (const QString& marker : sql.markers)
            if (const Param* p = params.find(marker))
                values << marker + u'=' + loggedValue(marker, p->value());
        qCDebug(lcSql).noquote() << db.databaseName() << QString::number(time.nsecsElapsed() / 1e6, 'f', 3) + QStringLiteral(" ms")
                                 << (ok ? QStringLiteral("ok") : QStringLiteral("error: ") + statement.query.lastError().databaseText().trimmed())
                                 << text.simplified() << values.join(QStringLiteral(", "));
    }
    if (!ok)
        throw failure(db, statement.query.lastError(), cutOff);
}

QSqlQuery SqlRunner::run(Database& db, const QString& sql, const Params& params)
{
    PreparedStatement statement;
    run(db, parseNamedParameters(sql), params, statement);
    return std::move(statement.query);
}

void SqlRunner::execDirect(Database& db, const QString& sql)
{
    QSqlQuery query(db.connection());
    notify(db, sql);
    // Logged as prepared statements are: a commit's time (its flush) belongs to the work.
    const bool logging = lcSql().isDebugEnabled();
    QElapsedTimer time;
    if (logging)
        time.start();
    StatementDeadline deadline(db.statementSocket(), db.clientDeadlineMs(), db.statementCancel(), Database::kCancelGraceMs);
    const bool ok = query.exec(sql);
    const bool cutOff = deadline.expired();
    db.statementDone();
    if (logging)
        qCDebug(lcSql).noquote() << db.databaseName() << QString::number(time.nsecsElapsed() / 1e6, 'f', 3) + QStringLiteral(" ms")
                                 << (ok ? QStringLiteral("ok") : QStringLiteral("error: ") + query.lastError().databaseText().trimmed())
                                 << sql.simplified();
    if (!ok)
        throw failure(db, query.lastError(), cutOff);
}

} // namespace platform
