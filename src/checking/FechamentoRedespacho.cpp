/*
 * Creates the count rows of a redispatched order through a stored procedure and moves its count
 * between open and closed. The situation change is a conditional update whose row count is the
 * answer, so no earlier read or lock is made here.
 */
#include "FechamentoRedespacho.h"

#include "DatabaseRoutines.h"
#include "RedespachoSql.h"
#include "db/Query.h"
#include "db/StoredProc.h"

namespace checking {

void geraOrdemCompraRedespacho(double ano, double numero)
{
    platform::StoredProc gera(data::kDataBase, QStringLiteral("TAVRO_MAT.GERA_ORDEM_COMPRA_REDESPACHO"), nullptr);
    gera.prepare();
    gera.paramByName(QStringLiteral("P_ANO_ORDEM_COMPRA")).setAsFloat(ano);
    gera.paramByName(QStringLiteral("P_NUMERO_ORDEM_COMPRA")).setAsFloat(numero);
    gera.execProc();
}

bool mudaSituacaoRedespacho(double ano, double numero, const QString& anterior, const QString& situacao)
{
    // Anything other than "F" takes the clearing branch below, so a re-opened count keeps no
    // closing user or date.
    const bool fechando = situacao == QLatin1String("F");
    platform::Query q(data::kDataBase, nullptr);
    q.setSql(sql::mudaSituacaoRedespacho());
    q.paramByName(QStringLiteral("SITUACAO")).setAsString(situacao);
    if (fechando) {
        q.paramByName(QStringLiteral("USUARIO_FECHAMENTO")).setAsString(data::UsuarioBanco());
        q.paramByName(QStringLiteral("DATA_FECHAMENTO")).setAsDate(data::DataHoraServidor().date());
    } else {
        q.paramByName(QStringLiteral("USUARIO_FECHAMENTO")).clear();
        q.paramByName(QStringLiteral("DATA_FECHAMENTO")).clear();
    }
    q.paramByName(QStringLiteral("ANO_ORDEM_COMPRA")).setAsFloat(ano);
    q.paramByName(QStringLiteral("NUMERO_ORDEM_COMPRA")).setAsFloat(numero);
    // An order without a situation counts as "P", so "" and "  " are both sent as "P", while "F "
    // is sent as "F".
    q.paramByName(QStringLiteral("SITUACAO_ANTERIOR"))
        .setAsString(anterior.trimmed().isEmpty() ? QStringLiteral("P") : anterior.trimmed());
    q.execSql();
    return q.rowsAffected() > 0;
}

QString mensagemRedespachoAlterado()
{
    return QStringLiteral("A situação deste redespacho foi alterada em outra estação de trabalho. As alterações não "
                          "gravadas foram descartadas e a tela será carregada novamente.");
}

} // namespace checking
