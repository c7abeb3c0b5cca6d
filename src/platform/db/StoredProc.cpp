/*
 * Turns a dotted routine name into a "select" of a server function and runs it with named
 * arguments. prepare() reads the argument names from the catalog and builds the parameter list and
 * the call text; execProc() runs that text, preparing first if needed. Changing the database or
 * routine name drops the parameters, so values are set after prepare() and before execProc().
 */
#include "StoredProc.h"

#include "Database.h"
#include "SqlRunner.h"

#include <QRegularExpression>

namespace platform {

StoredProc::StoredProc(QObject* parent) : QObject(parent) {}

StoredProc::StoredProc(const QString& databaseName, const QString& storedProcName, QObject* parent)
    : QObject(parent), databaseName_(databaseName), procName_(storedProcName)
{
}

std::pair<QString, QString> StoredProc::serverName(const QString& storedProcName)
{
    // The parts are later placed between double quotes in the call text, and this pattern admits
    // no double quote.
    static const QRegularExpression identifier(QStringLiteral("^[a-z_][a-z0-9_$]*$"));
    const QStringList parts = storedProcName.trimmed().toLower().split(u'.');
    if (parts.size() < 2 || parts.size() > 3)
        throw EDatabaseError(QStringLiteral("Invalid stored procedure name: %1").arg(storedProcName));
    for (const QString& part : parts)
        if (!identifier.match(part).hasMatch())
            throw EDatabaseError(QStringLiteral("Invalid stored procedure name: %1").arg(storedProcName));
    // Everything after the schema becomes one function name: "APP.PKG.RUN" gives {"app",
    // "pkg_run"} and "APP.RUN" gives {"app", "run"}.
    return {parts[0], parts.mid(1).join(u'_')};
}

void StoredProc::prepare()
{
    const auto [schema, function] = serverName(procName_);
    Params lookup;
    lookup.add(QStringLiteral("SCHEMA")).setAsString(schema);
    lookup.add(QStringLiteral("NAME")).setAsString(function);
    QSqlQuery q = SqlRunner::run(Database::byName(databaseName_),
                                 QStringLiteral("select coalesce(array_to_string(p.proargnames, ','), '') as names,"
                                                "       coalesce(array_to_string(p.proargmodes, ','), '') as modes,"
                                                "       p.pronargs"
                                                "  from pg_proc p join pg_namespace n on n.oid = p.pronamespace"
                                                " where n.nspname = :SCHEMA and p.proname = :NAME"
                                                " order by p.oid limit 1"),
                                 lookup);
    if (!q.next())
        throw EDatabaseError(QStringLiteral("Stored procedure %1 not found").arg(procName_));
    const QStringList names = q.value(0).toString().split(u',', Qt::SkipEmptyParts);
    const QStringList modes = q.value(1).toString().split(u',', Qt::SkipEmptyParts);
    QStringList arguments;
    Params next;
    for (int i = 0; i < names.size(); ++i) {
        // The server leaves the modes null when every argument is an input, so a missing entry
        // counts as "i".
        const QString mode = modes.value(i, QStringLiteral("i"));
        if (mode != QLatin1String("i") && mode != QLatin1String("b"))
            continue; // output arguments come back as the result
        const QString upper = names[i].toUpper();
        // Preparing again keeps a value already held under the same name, so params_ must stay
        // intact until the loop has searched it for every argument.
        const Param* old = params_.find(upper);
        Param& p = next.add(upper);
        if (old)
            p = *old;
        // For an argument p_id this gives "p_id" => :P_ID; the quoted side keeps the server's
        // spelling.
        arguments << QStringLiteral("\"%1\" => :%2").arg(names[i], upper);
    }
    params_ = next;
    callSql_ = QStringLiteral("select \"%1\".\"%2\"(%3)").arg(schema, function, arguments.join(QStringLiteral(", ")));
    prepared_ = true;
}

QVariant StoredProc::execProc()
{
    if (!prepared_)
        prepare();
    QSqlQuery q = SqlRunner::run(Database::byName(databaseName_), callSql_, params_);
    const QVariant result = q.next() ? q.value(0) : QVariant();
    return result;
}

} // namespace platform
