#include "SqlRunner.h"

#include "Database.h"

#include <QDateTime>
#include <QLocale>
#include <QSqlDriver>

namespace platform {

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

void SqlRunner::run(Database& db, const ParsedSql& sql, const Params& params, QSqlQuery& prepared,
                    quint64& preparedSerial)
{
    QSqlDatabase conn = db.connection();
    if (preparedSerial != db.connectionSerial() || prepared.lastQuery() != sql.positional) {
        prepared = QSqlQuery(conn);
        prepared.setNumericalPrecisionPolicy(QSql::LowPrecisionDouble);
        if (!prepared.prepare(sql.positional))
            throw toException(prepared.lastError());
        preparedSerial = db.connectionSerial();
    }
    for (int i = 0; i < sql.names.size(); ++i) {
        const Param* p = params.find(sql.names[i]);
        prepared.bindValue(i, p ? wireValue(p->value()) : QVariant());
    }
    if (!prepared.exec())
        throw toException(prepared.lastError());
}

QSqlQuery SqlRunner::run(Database& db, const QString& sql, const Params& params)
{
    QSqlQuery query;
    quint64 serial = 0;
    run(db, parseNamedParameters(sql), params, query, serial);
    return query;
}

void SqlRunner::execDirect(Database& db, const QString& sql)
{
    QSqlQuery query(db.connection());
    if (!query.exec(sql))
        throw toException(query.lastError());
}

} // namespace platform
