#include "Liberacao.h"

#include "WorkspaceSql.h"
#include "db/Database.h"
#include "db/Query.h"
#include "db/TransactionGuard.h"

namespace checking {

QString situacaoOC(const QString& databaseName, double codigoEmpresa, double ano, double numero)
{
    platform::Query q(databaseName, nullptr);
    q.setSql(sql::situacaoOC());
    q.paramByName(QStringLiteral("ANO_ORDEM_COMPRA")).setAsFloat(ano);
    q.paramByName(QStringLiteral("NUMERO_ORDEM_COMPRA")).setAsFloat(numero);
    q.paramByName(QStringLiteral("CODIGO_EMPRESA")).setAsFloat(codigoEmpresa);
    q.open();
    return q.isEmpty() ? QString() : q.fieldByName(QStringLiteral("SITUACAO_COMPRA")).asString();
}

bool liberaOrdem(const QString& databaseName, double codigoEmpresa, double ano, double numero, const QString& placa,
                 const QString& motorista, const QString& chaveAcesso)
{
    platform::TransactionGuard transaction(platform::Database::byName(databaseName));
    platform::Query lock(databaseName, nullptr);
    lock.setSql(sql::bloqueiaOrdem());
    lock.paramByName(QStringLiteral("ANO_ORDEM_COMPRA")).setAsFloat(ano);
    lock.paramByName(QStringLiteral("NUMERO_ORDEM_COMPRA")).setAsFloat(numero);
    lock.open();
    if (situacaoOC(databaseName, codigoEmpresa, ano, numero) != QLatin1String("Aguardando Chegada")) {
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
    // The order row's lock is the one the check-generating routine takes first: while it
    // is held no check can appear between the test and the delete, and a generation that
    // waited for it finds the release gone.
    platform::TransactionGuard transaction(platform::Database::byName(databaseName));
    platform::Query lock(databaseName, nullptr);
    lock.setSql(sql::bloqueiaOrdem());
    lock.paramByName(QStringLiteral("ANO_ORDEM_COMPRA")).setAsFloat(ano);
    lock.paramByName(QStringLiteral("NUMERO_ORDEM_COMPRA")).setAsFloat(numero);
    lock.open();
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
    return true;
}

} // namespace checking
