/*
 * Picks the statement for one row's change, fills its parameters from the row's current or earlier
 * values and runs it. Each kind of change has its own cache slot with the parsed text and the
 * prepared statement, which later calls reuse while the text stays the same.
 */
#include "UpdateSql.h"

#include "core/Exceptions.h"

#include "Param.h"
#include "SqlText.h"

namespace platform {

const QStringList& UpdateSql::statement(UpdateKind kind) const
{
    switch (kind) {
    case UpdateKind::Insert:
        return insertSql;
    case UpdateKind::Delete:
        return deleteSql;
    case UpdateKind::Modify:
    default:
        return modifySql;
    }
}

void UpdateSql::apply(Database& db, UpdateKind kind, const QStringList& fieldNames,
                      const QVector<QVariant>& values, const QVector<QVariant>& oldValues) const
{
    const QStringList& lines = statement(kind);
    if (lines.join(QString()).trimmed().isEmpty()) {
        // The order must follow the numeric values of UpdateKind.
        static const char* const kinds[] = {"modify", "insert", "delete"};
        throw EDatabaseError(QStringLiteral("No SQL statement available to %1 a record")
                                 .arg(QLatin1String(kinds[static_cast<int>(kind)])));
    }
    Prepared& cached = prepared_[static_cast<int>(kind)];
    // The line break keeps a "--" comment from swallowing the next line.
    const QString text = lines.join(u'\n');
    if (cached.text != text) {
        cached.parsed = parseNamedParameters(text);
        cached.statement = PreparedStatement();
        cached.text = text;
    }
    const ParsedSql& parsed = cached.parsed;
    Params params;
    for (const QString& name : parsed.names) {
        // ":OLD_PRICE" takes PRICE from oldValues, ":PRICE" takes it from values.
        const bool old = name.startsWith(QLatin1String("OLD_"), Qt::CaseInsensitive);
        const QString fieldName = old ? name.mid(4) : name;
        int column = -1;
        for (int i = 0; i < fieldNames.size(); ++i)
            if (fieldNames[i].compare(fieldName, Qt::CaseInsensitive) == 0)
                column = i;
        if (column < 0)
            throw EDatabaseError(QStringLiteral("Field '%1' not found").arg(fieldName));
        params.add(name).setValue((old ? oldValues : values).value(column));
    }
    SqlRunner::run(db, parsed, params, cached.statement);
    // Read before finish(), after which the query is inactive and reports -1.
    const int affected = cached.statement.query.numRowsAffected();
    cached.statement.query.finish();
    // Without a version field, a write that matches no row raises no error here.
    if (!versionField.isEmpty() && kind != UpdateKind::Insert && affected == 0)
        throw ERowChanged(QStringLiteral("The row was changed or removed elsewhere since it was read"));
}

} // namespace platform
