/*
 * Moves an order through release, undoing a release and the preparation of its check. Releasing
 * and undoing follow the same path: open a transaction, lock the order's row, test the order's
 * state, then write or refuse, and commit. Preparing a check works on data::kDataBase, collects
 * the ids of earlier checks under IN-list key 1 and leaves the generation to a stored procedure.
 */
#include "Liberacao.h"

#include "DatabaseRoutines.h"
#include "WorkspaceSql.h"
#include "db/Database.h"
#include "db/StoredProc.h"
#include "db/Query.h"
#include "db/TransactionGuard.h"

namespace checking {

namespace {
// Locks the order's row until the current transaction ends. Releasing, undoing a release
// and generating a check all take this lock first, so they never interleave.
void bloqueiaOrdem(const QString& databaseName, double ano, double numero)
{
    // The caller must already have a transaction open on this same database, otherwise the lock
    // would end with the statement. The lock belongs to the transaction and not to this query
    // object, so it outlasts the function.
    platform::Query lock(databaseName, nullptr);
    lock.setSql(sql::bloqueiaOrdem());
    lock.paramByName(QStringLiteral("ANO_ORDEM_COMPRA")).setAsFloat(ano);
    lock.paramByName(QStringLiteral("NUMERO_ORDEM_COMPRA")).setAsFloat(numero);
    lock.open();
}
} // namespace

QString situacaoOC(const QString& databaseName, double codigoEmpresa, double ano, double numero)
{
    platform::Query q(databaseName, nullptr);
    q.setSql(sql::situacaoOC());
    q.paramByName(QStringLiteral("ANO_ORDEM_COMPRA")).setAsFloat(ano);
    q.paramByName(QStringLiteral("NUMERO_ORDEM_COMPRA")).setAsFloat(numero);
    q.paramByName(QStringLiteral("CODIGO_EMPRESA")).setAsFloat(codigoEmpresa);
    q.open();
    // The empty text for an order not found matches no situation, so liberaOrdem refuses such an
    // order without a test of its own.
    return q.isEmpty() ? QString() : q.fieldByName(QStringLiteral("SITUACAO_COMPRA")).asString();
}

bool liberaOrdem(const QString& databaseName, double codigoEmpresa, double ano, double numero, const QString& placa,
                 const QString& motorista, const QString& chaveAcesso)
{
    platform::TransactionGuard transaction(platform::Database::byName(databaseName));
    bloqueiaOrdem(databaseName, ano, numero);
    // The situation has to be read after the lock. Read before it, two workstations could both see
    // "Aguardando Chegada" and both insert a release.
    if (situacaoOC(databaseName, codigoEmpresa, ano, numero) != QLatin1String("Aguardando Chegada")) {
        // Nothing has been written at this point; the commit ends the transaction and so frees the
        // order's row.
        transaction.commit();
        return false;
    }
    platform::Query insert(databaseName, nullptr);
    insert.setSql(sql::insereLiberacao());
    insert.paramByName(QStringLiteral("ano_ordem_compra")).setAsFloat(ano);
    insert.paramByName(QStringLiteral("numero_ordem_compra")).setAsFloat(numero);
    insert.paramByName(QStringLiteral("placa_veiculo")).setAsString(placa);
    insert.paramByName(QStringLiteral("nome_motorista")).setAsString(motorista);
    insert.paramByName(QStringLiteral("chave_acesso_nfe")).setAsString(chaveAcesso);
    insert.execSql();
    transaction.commit();
    return true;
}

bool desfazLiberacao(const QString& databaseName, double ano, double numero)
{
    // While the order's row is locked no check can appear between the test and the
    // delete, and a generation that waited for the lock finds the release gone.
    platform::TransactionGuard transaction(platform::Database::byName(databaseName));
    bloqueiaOrdem(databaseName, ano, numero);
    platform::Query check(databaseName, nullptr);
    check.setSql(sql::existeConferencia());
    check.paramByName(QStringLiteral("ANO_ORDEM_COMPRA")).setAsFloat(ano);
    check.paramByName(QStringLiteral("NUMERO_ORDEM_COMPRA")).setAsFloat(numero);
    check.open();
    if (!check.isEmpty()) {
        transaction.commit();
        return false;
    }
    platform::Query remove(databaseName, nullptr);
    remove.setSql(sql::excluiLiberacao());
    remove.paramByName(QStringLiteral("ANO_ORDEM_COMPRA")).setAsFloat(ano);
    remove.paramByName(QStringLiteral("NUMERO_ORDEM_COMPRA")).setAsFloat(numero);
    remove.execSql();
    transaction.commit();
    // True means that no check stood in the way. The number of rows deleted is not looked at, so
    // an order without a release also gives true.
    return true;
}

void preparaConferencia(double ano, double numero, double idConferencia, double idLiberacao)
{
    // Comes before the early return so that ids left by a previously opened order cannot hide a
    // check of this one.
    data::ExcluiClausulaIn(1);
    if (idConferencia != 0)
        return;
    // The earlier checks are collected before the procedure runs, so the one it creates is not
    // among them. With earlier checks 7 and 8 and a new check 9, key 1 holds 7 and 8, and 9 is the
    // one left to open.
    platform::Query anteriores(data::kDataBase, nullptr);
    anteriores.setSql(sql::conferenciasAnteriores());
    anteriores.paramByName(QStringLiteral("ANO_ORDEM_COMPRA")).setAsFloat(ano);
    anteriores.paramByName(QStringLiteral("NUMERO_ORDEM_COMPRA")).setAsFloat(numero);
    anteriores.paramByName(QStringLiteral("ID_LIBERACAO_CONFERE_FISICA")).setAsFloat(idLiberacao);
    anteriores.open();
    for (anteriores.first(); !anteriores.eof(); anteriores.next())
        data::InsereClausulaIn(1, data::Variant::floating(anteriores.fieldByName(QStringLiteral("ID_CONFERENCIA_FISICA_OC")).asFloat()));

    platform::StoredProc gera(data::kDataBase, QStringLiteral("TAVRO_MAT.GERA_CONFERENCIA_FISICA_OC"), nullptr);
    gera.prepare();
    gera.paramByName(QStringLiteral("P_ANO_ORDEM_COMPRA")).setAsFloat(ano);
    gera.paramByName(QStringLiteral("P_NUMERO_ORDEM_COMPRA")).setAsFloat(numero);
    // An idLiberacao of 0 means there is no release, so the parameter is cleared and the procedure
    // is not handed 0 as if it were an id.
    if (idLiberacao != 0)
        gera.paramByName(QStringLiteral("P_ID_LIBERACAO_CONFERE_FISICA")).setAsFloat(idLiberacao);
    else
        gera.paramByName(QStringLiteral("P_ID_LIBERACAO_CONFERE_FISICA")).clear();
    gera.execProc();
}

} // namespace checking
