#pragma once
// The statements that write a cached dataset's changes: one for modified rows, one for
// inserted rows, one for deleted rows. A parameter named like a field takes the row's
// current value; "OLD_" + a field name takes the value the row had before its changes.

#include "DataSet.h"
#include "SqlRunner.h"

#include <QStringList>
#include <QVariant>
#include <QVector>

namespace platform {

class Database;

class UpdateSql
{
public:
    QStringList modifySql;
    QStringList insertSql;
    QStringList deleteSql;
    // The field holding the row's version, which the server advances by one on every
    // update of the row. When set, the modify and delete statements are conditioned on
    // the version the row was read with (":OLD_" + the field): a write that matches no
    // row throws ERowChanged, and a row written holds the next version.
    QString versionField;

    const QStringList& statement(UpdateKind kind) const;

    // Runs the statement of the kind for one row. Throws EDatabaseError when the kind
    // has no statement or a parameter names no field.
    // The statement stays prepared on the connection for the next row of the same kind
    // (a dataset applies its rows one by one, often one per post).
    void apply(Database& db, UpdateKind kind, const QStringList& fieldNames,
               const QVector<QVariant>& values, const QVector<QVariant>& oldValues) const;

private:
    struct Prepared
    {
        QString text; // the statement's lines, joined, when it was parsed
        ParsedSql parsed;
        PreparedStatement statement;
    };
    mutable Prepared prepared_[3];
};

} // namespace platform
