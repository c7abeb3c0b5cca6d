/*
 * Judges whether a purchase check may change its situation and carries the change out in the
 * database. The rule functions work on values the caller has already read and answer with a
 * message, where an empty one means acceptance. The database functions each build their own query
 * on the shared connection and keep nothing between calls. None of them opens a transaction, so a
 * caller that needs the invoice link and the situation change to stand or fall together has to
 * provide one.
 */
#include "FechamentoConferencia.h"

#include "ComprasDetalheSql.h"
#include "DatabaseRoutines.h"
#include "db/DataSet.h"
#include "db/Database.h"
#include "db/Query.h"

namespace checking {

namespace {
// Trimmed, so that a field holding just blanks counts as not informed in the rules below.
QString texto(const platform::DataSet& ds, const char* field)
{
    return ds.fieldByName(QString::fromLatin1(field)).asString().trimmed();
}
} // namespace

// Stops at the first rule that fails, so the user gets one message and one field to correct at a
// time.
RegraFechamento regraFechamento(const platform::DataSet& h)
{
    if (texto(h, "CHAVE_ACESSO_NFE").isEmpty())
        return {CampoFechamento::Chave,
                QStringLiteral("Atenção! Não foi possível Fechar a Conferência porque a Chave de Acesso não foi informada!")};
    if (texto(h, "NUMERO_NOTA_ENTRADA").isEmpty())
        return {CampoFechamento::Documento, QStringLiteral("Atenção! O Número do Documento deve ser informado!")};
    if (texto(h, "SERIE").isEmpty())
        return {CampoFechamento::Serie, QStringLiteral("Atenção! A Série deve ser informada!")};
    const platform::Field& notaField = h.fieldByName(QStringLiteral("CODIGO_FORNECEDOR_NOTA"));
    const platform::Field& compraField = h.fieldByName(QStringLiteral("CODIGO_FORNECEDOR"));
    // The null tests come first so that two missing suppliers are not taken for the same one.
    const bool mesmoFornecedor = !notaField.isNull() && !compraField.isNull() && notaField.asFloat() == compraField.asFloat();
    const QString matrizCompra = texto(h, "CGC_MATRIZ_COMPRA");
    const QString matrizNota = texto(h, "CGC_MATRIZ_NOTA");
    // Two blank head offices are equal strings but prove no relation, hence the emptiness tests.
    // Suppliers 10 and 25 pass when both carry the same filled head office, and fail when both are
    // blank.
    const bool mesmaRede = !matrizCompra.isEmpty() && !matrizNota.isEmpty() && matrizCompra == matrizNota;
    if (!mesmoFornecedor && !mesmaRede)
        return {CampoFechamento::Fornecedor,
                QStringLiteral("Não foi possível Fechar porque o Fornecedor da Nota não é o mesmo da Ordem de Compra ou não "
                               "pertence a mesma Rede!")};
    return {};
}

QString buscaSituacaoRedespacho(double ano, double numero)
{
    platform::Query q(data::kDataBase, nullptr);
    q.setSql(sql::situacaoRedespacho());
    q.paramByName(QStringLiteral("ANO_ORDEM_COMPRA")).setAsFloat(ano);
    q.paramByName(QStringLiteral("NUMERO_ORDEM_COMPRA")).setAsFloat(numero);
    q.open();
    // An order that is not found gives an empty string, which recusaRedespacho then refuses, as it
    // is not "A".
    return q.isEmpty() ? QString() : q.fieldByName(QStringLiteral("SITUACAO_REDESPACHO")).asString();
}

QString recusaRedespacho(const QString& situacaoRedespacho)
{
    // Tested before the general case: "R" also differs from "A" and would otherwise get the
    // message about the missing acceptance. The comparison is exact, so the value must come
    // without padding.
    if (situacaoRedespacho == QLatin1String("R"))
        return QStringLiteral("Operação não permitida! O Redespacho desta Ordem de Compra foi Recusado! ");
    if (situacaoRedespacho != QLatin1String("A"))
        return QStringLiteral("Operação não permitida! Esta Ordem de Compra é de Redespacho e não passou pela Tela de "
                              "Controle para o Aceite!");
    return {};
}

void vinculaNotaEntrada(double numeroNota, const QString& serie, double fornecedor, double empresa, double idConferencia)
{
    platform::Query q(data::kDataBase, nullptr);
    q.setSql(sql::vinculaNotaEntrada());
    q.paramByName(QStringLiteral("NOTA_ENTRADA")).setAsFloat(numeroNota);
    q.paramByName(QStringLiteral("SERIE")).setAsString(serie);
    q.paramByName(QStringLiteral("CODIGO_FORNECEDOR")).setAsFloat(fornecedor);
    q.paramByName(QStringLiteral("CODIGO_EMPRESA")).setAsFloat(empresa);
    q.paramByName(QStringLiteral("ID_CONFERENCIA_FISICA_OC")).setAsFloat(idConferencia);
    q.execSql();
}

bool existeQuantidadeConferida(double idConferencia)
{
    platform::Query q(data::kDataBase, nullptr);
    q.setSql(sql::quantidadeConferida());
    q.paramByName(QStringLiteral("ID_CONFERENCIA_FISICA_OC")).setAsFloat(idConferencia);
    q.open();
    // The row test guards the field read; a total of zero or less counts as nothing checked.
    return !q.isEmpty() && q.fieldByName(QStringLiteral("QUANTIDADE")).asFloat() > 0;
}

bool mudaSituacaoConferencia(double idConferencia, const QString& anterior, const QString& situacao)
{
    platform::Query q(data::kDataBase, nullptr);
    q.setSql(sql::mudaSituacaoConferencia());
    q.paramByName(QStringLiteral("SITUACAO")).setAsString(situacao);
    q.paramByName(QStringLiteral("USUARIO_FECHAMENTO")).setAsString(data::UsuarioBanco());
    q.paramByName(QStringLiteral("ID_CONFERENCIA_FISICA_OC")).setAsFloat(idConferencia);
    q.paramByName(QStringLiteral("SITUACAO_ANTERIOR")).setAsString(anterior);
    q.execSql();
    // The previous situation travels with the update, so the row count tells whether it still
    // held; zero rows means the caller's view is stale.
    return q.rowsAffected() > 0;
}

QString mensagemSituacaoAlterada()
{
    return QStringLiteral("A situação desta conferência foi alterada em outra estação de trabalho. As alterações não "
                          "gravadas foram descartadas e a tela será carregada novamente.");
}

} // namespace checking
