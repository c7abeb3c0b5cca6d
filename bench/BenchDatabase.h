#pragma once
// The benchmarks' connection to a database of the private instance, as the demo user.

#include "TestDatabase.h"

#include <QSqlDatabase>
#include <QSqlError>
#include <cstdio>

// Opens `database` as "demo" (or `user`) under the connection name "bench" (or `name`).
// When it cannot, says why and which script makes the database, and returns a connection
// that is not open.
inline QSqlDatabase openBenchDatabase(const QString& database, const char* script,
                                      const QString& user = QStringLiteral("demo"),
                                      const QString& name = QStringLiteral("bench"))
{
    QSqlDatabase host = QSqlDatabase::addDatabase(QStringLiteral("QPSQL"), name);
    host.setHostName(testsupport::TestDatabase::host());
    host.setPort(testsupport::TestDatabase::port());
    host.setDatabaseName(database);
    host.setUserName(user);
    if (!host.open())
        std::fprintf(stderr, "cannot open %s: %s (run %s)\n", qPrintable(database), qPrintable(host.lastError().text()), script);
    return host;
}
