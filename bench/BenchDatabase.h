#pragma once
// The benchmarks' connection to a database of the private instance, as the demo user.

#include "TestDatabase.h"

#include <QSqlDatabase>
#include <QSqlError>
#include <cstdio>

// Opens `database` as "demo" under the connection name "bench". When it cannot, says why
// and which script makes the database, and returns a connection that is not open.
inline QSqlDatabase openBenchDatabase(const QString& database, const char* script)
{
    QSqlDatabase host = QSqlDatabase::addDatabase(QStringLiteral("QPSQL"), QStringLiteral("bench"));
    host.setHostName(testsupport::TestDatabase::host());
    host.setPort(testsupport::TestDatabase::port());
    host.setDatabaseName(database);
    host.setUserName(QStringLiteral("demo"));
    if (!host.open())
        std::fprintf(stderr, "cannot open %s: %s (run %s)\n", qPrintable(database), qPrintable(host.lastError().text()), script);
    return host;
}
