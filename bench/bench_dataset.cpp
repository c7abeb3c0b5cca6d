// Prints how long opening a 100,000-row dataset takes next to iterating the same
// statement with QSqlQuery by hand (the dataset keeps every row; the target is within
// 1.5 times the hand loop). Runs on the private database (scripts/db-start.sh).
#include "BenchSupport.h"
#include "TestDatabase.h"
#include "db/Database.h"
#include "db/Query.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QSqlQuery>
#include <algorithm>
#include <cstdio>
#include <vector>

using namespace platform;

// Times one generated result set two ways on the same connection: a plain QSqlQuery loop that
// reads all five columns, then a Query that is opened and afterwards walked from first to eof.
// Both run this statement, with :ROWS setting the row count. The walk and the printed count rely
// on the dataset that the last timed open leaves open.
static const char* const statement =
    "select g as id, 'MATERIAL ' || g as nome, (g * 1.5)::numeric(15,4) as quantidade,"
    "       localtimestamp(0) + g * interval '1 minute' as data, case when g % 3 = 0 then null else 'S' end as flag"
    "  from generate_series(1, :ROWS) g";


int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    // An argument that is not a number gives 0; generate_series(1, 0) yields no rows, so the
    // checksum stays 0 and the exit code is 1.
    const int rows = argc > 1 ? std::atoi(argv[1]) : 100000;
    testsupport::TestDatabase server;
    Database db(QStringLiteral("Data_Base"));
    QSqlDatabase host = server.connect();
    db.adoptHandle(host);

    long long checksum = 0;
    const double byHand = medianMs(5, [&] {
        QSqlQuery q(host);
        q.setNumericalPrecisionPolicy(QSql::LowPrecisionDouble);
        // PostgreSQL's own $1 replaces :ROWS, so the value is bound by position, at index 0.
        q.prepare(QString::fromLatin1(statement).replace(QLatin1String(":ROWS"), QLatin1String("$1")));
        q.bindValue(0, rows);
        q.exec();
        while (q.next()) {
            // Nulls add 0: three rows add 14, since flag is null where g is 3.
            for (int c = 0; c < 5; ++c)
                checksum += q.value(c).isNull() ? 0 : 1;
        }
    });

    Query query(QStringLiteral("Data_Base"), nullptr);
    query.setSql(QString::fromLatin1(statement));
    query.paramByName(QStringLiteral("ROWS")).setAsInteger(rows);
    const double dataset = medianMs(5, [&] {
        // Closing first makes each run time an open from a closed dataset.
        query.close();
        query.open();
    });
    const double walk = medianMs(5, [&] {
        for (query.first(); !query.eof(); query.next())
            checksum += query.fieldByName(QStringLiteral("NOME")).isNull() ? 0 : 1;
    });

    std::printf("rows:                       %d\n", query.recordCount());
    std::printf("QSqlQuery by hand:          %8.1f ms\n", byHand);
    std::printf("dataset open (all rows):    %8.1f ms  (%.2fx the hand loop)\n", dataset, dataset / byHand);
    std::printf("dataset walk first..eof:    %8.1f ms\n", walk);
    return checksum > 0 ? 0 : 1;
}
