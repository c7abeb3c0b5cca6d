// Every statement of the workspace and its release window is prepared on the real
// schema, so a misspelt table or column fails here even on a path no other test takes.
#include "DataBaseFixture.h"
#include "WorkspaceSql.h"
#include "db/SqlRunner.h"
#include "db/SqlText.h"

#include <QSqlError>
#include <QSqlQuery>
#include <QtTest>

class TestStatements : public QObject
{
    Q_OBJECT
    testsupport::DataBaseFixture fixture;

private Q_SLOTS:
    void initTestCase() { fixture.open(); }
    void cleanupTestCase() { fixture.close(); }

    void prepares_data()
    {
        QTest::addColumn<QStringList>("lines");
        using namespace checking::sql;
        QTest::newRow("empresas") << empresas();
        QTest::newRow("compras") << compras();
        QTest::newRow("redespachos") << redespachos();
        QTest::newRow("parametrosUsuario") << parametrosUsuario();
        QTest::newRow("situacaoOC") << situacaoOC();
        QTest::newRow("existeConferencia") << existeConferencia();
        QTest::newRow("excluiLiberacao") << excluiLiberacao();
        QTest::newRow("ordensLiberacao") << ordensLiberacao();
        QTest::newRow("bloqueiaOrdem") << bloqueiaOrdem();
        QTest::newRow("insereLiberacao") << insereLiberacao();
        QTest::newRow("recibo") << recibo();
    }
    void prepares()
    {
        QFETCH(QStringList, lines);
        const platform::ParsedSql parsed = platform::parseNamedParameters(lines.join(u'\n'));
        QStringList casts;
        for (bool typed : parsed.needsType)
            casts << (typed ? QStringLiteral("text") : QString());
        QSqlQuery q(fixture.db->connection());
        QVERIFY2(q.prepare(parsed.withCasts(casts)), qPrintable(q.lastError().text()));
    }
};

QTEST_GUILESS_MAIN(TestStatements)
#include "tst_statements.moc"
