#pragma once
// A fresh database per test, copied from the template that scripts/test.sh builds
// (schema and demo data), on the project's private PostgreSQL instance. Connections
// opened through it are closed and the database dropped when it goes away.

#include <QSqlDatabase>
#include <QSqlQuery>
#include <QString>
#include <QStringList>

namespace testsupport {

// Has the connection's plans read tables in the order the table holds the rows, as plans
// of large tables do (an updated row moves to the table's end): a statement whose rows
// come back in a fixed order says so with an ORDER BY. False when a setting failed.
inline bool planInTableOrder(const QSqlDatabase& connection)
{
    QSqlQuery q(connection);
    for (const char* plan : {"enable_indexscan", "enable_bitmapscan", "enable_mergejoin", "enable_hashjoin", "enable_sort"})
        if (!q.exec(QStringLiteral("set %1 = off").arg(QLatin1String(plan))))
            return false;
    return true;
}

class TestDatabase
{
public:
    TestDatabase();
    ~TestDatabase();
    TestDatabase(const TestDatabase&) = delete;
    TestDatabase& operator=(const TestDatabase&) = delete;

    const QString& name() const { return name_; }
    // Opens a connection as a login of the demo data ("demo", "demo2"), as a host would.
    QSqlDatabase connect(const QString& user = QStringLiteral("demo"));
    // Runs statements as the cluster's superuser on this database (fixtures).
    void admin(const QString& sql);
    // Parameter lines for a connection the module opens itself.
    QStringList connectionParams(const QString& user = QStringLiteral("demo")) const;

    static QString host();
    static int port();

private:
    QString name_;
    QStringList connections_;
};

} // namespace testsupport
