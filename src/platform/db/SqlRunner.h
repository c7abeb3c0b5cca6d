#pragma once
// The one place where SQL reaches the server. It binds parameter values (never pastes
// them into the text), runs the statement on a database's current connection and
// turns every failure into EDatabaseError with the server's text and SQLSTATE.

#include "Param.h"
#include "SqlText.h"

#include <QSqlError>
#include <QSqlQuery>
#include <functional>

#include "../core/Exceptions.h"

namespace platform {

class Database;

// A statement prepared on one connection, reused while the text and connection stay.
struct PreparedStatement
{
    QSqlQuery query;
    quint64 serial = 0;
    QString source;
};

class SqlRunner
{
public:
    // Prepares the statement on the database's connection (reusing `statement` when it
    // was prepared on the same connection for the same text) and executes it with the
    // parameters; statement.query is then positioned before its first row.
    static void run(Database& db, const ParsedSql& sql, const Params& params, PreparedStatement& statement);

    // Runs a statement with named parameters once.
    static QSqlQuery run(Database& db, const QString& sql, const Params& params = {});

    // Runs a statement without parameters and without preparing it (DDL, transaction
    // control, bodies that contain colons).
    static void execDirect(Database& db, const QString& sql);

    // The value as it is sent to the server: text that the server converts to the
    // parameter's type (numbers with a dot, dates in ISO form), blobs as bytes, null.
    static QVariant wireValue(const QVariant& value);

    static EDatabaseError toException(const QSqlError& error);

    // The server type matching a parameter's declared type, for explicit casts.
    static QString serverType(FieldType type);

    // Called with the database and the statement's text before each statement is
    // executed (a new statement has been prepared on the server already): tracing, and
    // tests that need to act between two statements. One observer at a time.
    using StatementObserver = std::function<void(Database&, const QString&)>;
    static void setStatementObserver(StatementObserver observer);
};

} // namespace platform
