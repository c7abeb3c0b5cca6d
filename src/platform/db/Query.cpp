/*
 * Turns SQL text into dataset rows or into a count of affected rows. Setting the text parses it
 * and matches the parameters to it; execute then hands both to SqlRunner, which reuses the
 * prepared statement while text and connection stay the same. Rows are copied into memory and the
 * server result is released at once.
 */
#include "Query.h"

#include "Database.h"
#include "SqlRunner.h"

#include <QSqlField>
#include <QSqlRecord>

namespace platform {

Query::Query(QObject* parent) : DataSet(parent) {}

Query::Query(const QString& databaseName, QObject* parent) : DataSet(parent)
{
    setDatabaseName(databaseName);
}

// Closing must happen here: once the base destructor runs, a virtual call no longer reaches this
// class's dataClosed.
Query::~Query()
{
    close();
}

void Query::setSql(const QStringList& lines)
{
    if (active())
        close();
    sql_ = lines;
    parsed_ = parseNamedParameters(sqlText());
    params_.syncNames(parsed_.names);
    prepared_ = PreparedStatement();
}

// Each call closes the dataset and parses the whole text again; values already given to earlier
// parameters survive.
void Query::addSql(const QString& line)
{
    QStringList lines = sql_;
    lines << line;
    setSql(lines);
}

QString Query::reportedName(const QString& name)
{
    // PostgreSQL folds unquoted names to lower case, so one upper-case letter proves quoting:
    // customer_id becomes CUSTOMER_ID, while Total stays.
    for (QChar c : name)
        if (c.isUpper())
            return name; // a quoted alias keeps its spelling
    return name.toUpper();
}

FieldType Query::fieldTypeOf(int metaTypeId)
{
    switch (metaTypeId) {
    case QMetaType::Int:
    case QMetaType::UInt:
    case QMetaType::Short:
    case QMetaType::UShort:
        return FieldType::Integer;
    case QMetaType::LongLong:
    case QMetaType::ULongLong:
        return FieldType::LargeInt;
    case QMetaType::Double:
    case QMetaType::Float:
        return FieldType::Float;
    case QMetaType::QDateTime:
        return FieldType::DateTime;
    case QMetaType::QDate:
        return FieldType::Date;
    case QMetaType::Bool:
        return FieldType::Boolean;
    case QMetaType::QByteArray:
        return FieldType::Blob;
    default:
        return FieldType::String;
    }
}

void Query::execute()
{
    if (sqlText().trimmed().isEmpty())
        throw EDatabaseError(QStringLiteral("%1: No SQL statement available").arg(objectName()));
    SqlRunner::run(requireDatabase(), parsed_, params_, prepared_);
}

void Query::loadData(QVector<FieldDef>& defs, std::vector<QVector<QVariant>>& rows)
{
    execute();
    const QSqlRecord record = prepared_.query.record();
    const int columns = record.count();
    defs.reserve(columns);
    for (int i = 0; i < columns; ++i)
        defs.push_back({reportedName(record.fieldName(i)), fieldTypeOf(record.field(i).metaType().id()), record.fieldName(i)});
    const int size = prepared_.query.size();
    // A driver that cannot tell the size reports -1, which reserve would take as a huge unsigned
    // count.
    if (size > 0)
        rows.reserve(size);
    while (prepared_.query.next()) {
        QVector<QVariant> values(columns);
        for (int i = 0; i < columns; ++i)
            values[i] = prepared_.query.value(i);
        rows.push_back(std::move(values));
    }
    prepared_.query.finish(); // the rows are ours now; keep only the prepared statement
}

void Query::dataClosed()
{
    if (prepared_.query.isActive())
        prepared_.query.finish();
}

void Query::execSql()
{
    execute();
    // Read before finish, because an inactive query reports -1.
    rowsAffected_ = prepared_.query.numRowsAffected();
    prepared_.query.finish();
}

} // namespace platform
