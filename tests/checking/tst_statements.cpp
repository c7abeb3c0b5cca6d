// Every statement of the workspace, its windows and the label validation is prepared on the real
// schema, so a misspelt table or column fails here even on a path no other test takes.
#include "ComprasDetalheSql.h"
#include "ConflitosConferencia.h"
#include "DataBaseFixture.h"
#include "GravacaoPorSituacao.h"
#include "ImprimeEtiquetaSql.h"
#include "RedespachoSql.h"
#include "ValidacaoSql.h"
#include "WorkspaceSql.h"
#include "db/Query.h"
#include "db/SqlRunner.h"
#include "db/SqlText.h"

#include <QSqlError>
#include <QSqlQuery>
#include <QtTest>

// Checks SQL texts against the fixture's database, which is opened once for the whole run.
// prepares() takes each statement as a list of lines, turns its named parameters into what the
// driver accepts, adds casts and prepares it without executing it. redispatchClosedWithoutUser()
// goes further: it changes an order of the demo data, runs the redispatch query through
// platform::Query and looks at which orders come back. Its rows share that database, so each one
// writes the value it depends on before querying.
class TestStatements : public QObject
{
    Q_OBJECT
    testsupport::DataBaseFixture fixture;

private Q_SLOTS:
    // One opening serves all rows: preparing changes no data, and the redispatch rows overwrite
    // the same column each time.
    void initTestCase() { fixture.open(); }
    void cleanupTestCase() { fixture.close(); }

    void prepares_data()
    {
        // The statement functions return their SQL as separate lines, so the column holds a list
        // that prepares() joins.
        QTest::addColumn<QStringList>("lines");
        using namespace checking::sql;
        // Each row is named after its function, so a failure report points straight at the
        // statement. The list is kept by hand: a new statement is covered only once it has a row
        // here.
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
        QTest::newRow("conferenciasAnteriores") << conferenciasAnteriores();
        QTest::newRow("cabecalhoDetalhes") << cabecalhoDetalhes();
        QTest::newRow("atualizaCabecalhoDetalhes") << atualizaCabecalhoDetalhes();
        QTest::newRow("situacaoRedespacho") << situacaoRedespacho();
        QTest::newRow("vinculaNotaEntrada") << vinculaNotaEntrada();
        QTest::newRow("quantidadeConferida") << quantidadeConferida();
        QTest::newRow("mudaSituacaoConferencia") << mudaSituacaoConferencia();
        QTest::newRow("travaSituacaoConferencia") << travaSituacaoConferencia();
        QTest::newRow("versaoConferencia") << versaoConferencia();
        QTest::newRow("itemNoServidor") << itemNoServidor();
        QTest::newRow("cabecalhoNoServidor") << cabecalhoNoServidor();
        QTest::newRow("itemConferenciaFisica") << itemConferenciaFisica();
        QTest::newRow("insereItemConferenciaFisica") << insereItemConferenciaFisica();
        QTest::newRow("atualizaItemConferenciaFisica") << atualizaItemConferenciaFisica();
        QTest::newRow("excluiItemConferenciaFisica") << excluiItemConferenciaFisica();
        QTest::newRow("situacaoConferencia") << situacaoConferencia();
        QTest::newRow("fornecedorChaveNFe") << fornecedorChaveNFe();
        QTest::newRow("materialNaConferencia") << materialNaConferencia();
        QTest::newRow("nomeMaterial") << nomeMaterial();
        QTest::newRow("unidadeMedida") << unidadeMedida();
        // This function takes an argument, so only the text it returns for 1 is prepared here.
        QTest::newRow("pesquisaMaterial") << pesquisaMaterial(1);
        QTest::newRow("pesquisaUnidadeMedida") << pesquisaUnidadeMedida();
        QTest::newRow("cabecalhoRedespacho") << cabecalhoRedespacho();
        QTest::newRow("cabecalhoImprimeEtiqueta") << cabecalhoImprimeEtiqueta();
        QTest::newRow("itemImprimeEtiqueta") << itemImprimeEtiqueta();
        QTest::newRow("layoutEtiquetaMaterial") << layoutEtiquetaMaterial();
        QTest::newRow("itemOrdemCompraRedespacho") << itemOrdemCompraRedespacho();
        QTest::newRow("atualizaItemRedespacho") << atualizaItemRedespacho();
        QTest::newRow("travaSituacaoRedespacho") << travaSituacaoRedespacho();
        QTest::newRow("versaoRedespacho") << versaoRedespacho();
        QTest::newRow("gravaTokenGravacao") << gravaTokenGravacao();
        QTest::newRow("confereTokenGravacao") << confereTokenGravacao();
        QTest::newRow("purgaTokensGravacao") << purgaTokensGravacao();
        QTest::newRow("marcaSubstituicoesConferencia") << marcaSubstituicoesConferencia();
        QTest::newRow("marcaSubstituicoesRedespacho") << marcaSubstituicoesRedespacho();
        QTest::newRow("cienciaContagensSubstituidas") << cienciaContagensSubstituidas();
        QTest::newRow("itemRedespachoNoServidor") << itemRedespachoNoServidor();
        QTest::newRow("mudaSituacaoRedespacho") << mudaSituacaoRedespacho();
        QTest::newRow("ordensComChaveAcesso") << ordensComChaveAcesso();
        QTest::newRow("insereRegistrosImpressao") << insereRegistrosImpressao();
        QTest::newRow("contaEtiquetaRegistro") << contaEtiquetaRegistro();
        QTest::newRow("registrosImpressao") << registrosImpressao();
        QTest::newRow("materiaisImpressos") << materiaisImpressos();
        // Spelled out in full because the using directive above brings in checking::sql only.
        QTest::newRow("pecasRestantes") << labels::sql::pecasRestantes();
        QTest::newRow("situacaoItem") << labels::sql::situacaoItem();
        QTest::newRow("producaoOrdemGenerica") << labels::sql::producaoOrdemGenerica();
        QTest::newRow("concluiItem") << labels::sql::concluiItem();
        QTest::newRow("diasFuturosEstoque") << labels::sql::diasFuturosEstoque();
        QTest::newRow("situacaoOrdemProducao") << labels::sql::situacaoOrdemProducao();
        QTest::newRow("parametroRendimento") << labels::sql::parametroRendimento();
        QTest::newRow("rastreioOrigem") << labels::sql::rastreioOrigem();
        QTest::newRow("saldoRetorno") << labels::sql::saldoRetorno();
    }
    void prepares()
    {
        QFETCH(QStringList, lines);
        // Joining with line breaks keeps the words of neighbouring lines apart, which plain
        // concatenation would not.
        const platform::ParsedSql parsed = platform::parseNamedParameters(lines.join(u'\n'));
        QStringList casts;
        // One entry is added for every flag, including an empty one where no type is needed, so
        // that positions in casts match those in needsType. Flags {false, true} give an empty
        // string and then "text". No value is bound in this test, so text is used wherever a type
        // is called for.
        for (bool typed : parsed.needsType)
            casts << (typed ? QStringLiteral("text") : QString());
        QSqlQuery q(fixture.db->connection());
        // The query is only prepared, never executed, so the inserts, updates and deletes in the
        // list leave the data untouched. On failure the database's own message is shown, which
        // normally names the unknown table or column.
        QVERIFY2(q.prepare(parsed.withCasts(casts)), qPrintable(q.lastError().text()));
    }

    // Another program may close a redispatch writing an empty text as the closing user;
    // the original server stored that as null, so such a redispatch has no closing user
    // and is listed under no filter.
    void redispatchClosedWithoutUser_data()
    {
        // The text is pasted into the update as it stands, so it brings its own quotes: 'demo' is
        // a string, while the bare null is a real SQL null.
        QTest::addColumn<QString>("user"); // as an SQL literal
        QTest::addColumn<bool>("listed");
        QTest::newRow("a user") << "'demo'" << true;
        QTest::newRow("empty text") << "''" << false;
        // Blanks must count as no user too, so a test against the empty text alone would not be
        // enough if the column keeps trailing spaces.
        QTest::newRow("blanks") << "'   '" << false;
        QTest::newRow("null") << "null" << false;
    }
    void redispatchClosedWithoutUser()
    {
        // Nothing restores order 22 afterwards. That does no harm between rows, since each sets
        // the column again, but a test added later would find the value of the last row that ran.
        QFETCH(QString, user);
        QFETCH(bool, listed);
        // Order 22 of the demo data: company 1, due today, redispatch closed ('F').
        fixture.server->admin(QStringLiteral("update tavro_mat.ordem_compra set usuario_fechamento_redespacho = %1"
                                             " where numero_ordem_compra = 22").arg(user));
        platform::Query q(QStringLiteral("Data_Base"), nullptr);
        q.setSql(checking::sql::redespachos());
        q.paramByName(QStringLiteral("CODIGO_EMPRESA")).setAsFloat(1);
        // Both ends of the period are midnight today, so an order due today is found only if the
        // query includes its limits.
        q.paramByName(QStringLiteral("DATA_INICIO")).setAsDateTime(QDate::currentDate().startOfDay());
        q.paramByName(QStringLiteral("DATA_FIM")).setAsDateTime(QDate::currentDate().startOfDay());
        // The other four filters are switched off, leaving CONFERENCIA_FISICA as the only one that
        // can bring order 22 into the result.
        for (const char* flag : {"AGUARDANDO", "ACEITO", "RECUSADO", "CONCLUIDO"})
            q.paramByName(QString::fromLatin1(flag)).setAsString(QStringLiteral("N"));
        q.paramByName(QStringLiteral("CONFERENCIA_FISICA")).setAsString(QStringLiteral("S"));
        q.open();
        QList<int> numbers;
        // Walks the whole result. If it is empty, eof() is true at once, the list stays empty and
        // contains() answers false, as the unlisted rows expect.
        for (q.first(); !q.eof(); q.next())
            numbers << q.fieldByName(QStringLiteral("NUMERO_ORDEM_COMPRA")).asInteger();
        QCOMPARE(numbers.contains(22), listed);
        // Checked in every row as a fixed counterpart: the update above is limited to number 22,
        // so 23 keeps its demo data whatever user is being tried.
        QVERIFY(!numbers.contains(23)); // 'F' with neither user nor date
    }
};

// No window is created, so an application object without a GUI is enough; Qt SQL needs one to load
// its drivers.
QTEST_GUILESS_MAIN(TestStatements)
#include "tst_statements.moc"
