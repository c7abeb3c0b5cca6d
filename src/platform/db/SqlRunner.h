#pragma once
// The one place where SQL reaches the server. It binds parameter values (never pastes
// them into the text), runs the statement on a database's current connection and
// turns every failure into EDatabaseError with the server's text and SQLSTATE.

#include "Param.h"
#include "SqlText.h"

#include <QSqlError>
#include <QSqlQuery>

#include "../core/Exceptions.h"

namespace platform {

class Database;

class SqlRunner
{
public:
    // Prepares the statement on the database's connection (reusing `prepared` when it
    // was prepared on the same connection for the same text) and executes it with the
    // parameters. Returns the executed query, positioned before its first row.
    static void run(Database& db, const ParsedSql& sql, const Params& params, QSqlQuery& prepared,
                    quint64& preparedSerial);

    // Runs a statement with named parameters once.
    static QSqlQuery run(Database& db, const QString& sql, const Params& params = {});

    // Runs a statement without parameters and without preparing it (DDL, transaction
    // control, bodies that contain colons).
    static void execDirect(Database& db, const QString& sql);

    // The value as it is sent to the server: text that the server converts to the
    // parameter's type (numbers with a dot, dates in ISO form), blobs as bytes, null.
    static QVariant wireValue(const QVariant& value);

    static EDatabaseError toException(const QSqlError& error);
};

} // namespace platform
