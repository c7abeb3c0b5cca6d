/*
 * Cuts the issuer's tax id, the number and the series out of an invoice's access key, and looks up
 * in the database the supplier with that tax id and, separately, the situation of a check.
 */
#include "DadosChaveNFe.h"

#include "ComprasDetalheSql.h"
#include "DatabaseRoutines.h"
#include "TextRoutines.h"
#include "db/Database.h"
#include "db/Query.h"

namespace checking {

QString cnpjDaChave(const QString& chave)
{
    return chave.mid(6, 14).trimmed();
}

QString numeroNotaDaChave(const QString& chave)
{
    // mid counts from 0, so 25 is position 26 of the key layout; a key cut short gives a shorter
    // or empty text, not an error.
    return chave.mid(25, 9);
}

QString serieDaChave(const QString& chave)
{
    return chave.mid(22, 3);
}

FornecedorChave fornecedorDaChave(const QString& chave)
{
    FornecedorChave result;
    const QString cnpj = cnpjDaChave(chave);
    if (cnpj.isEmpty())
        return result;
    QString formatado = cnpj;
    result.cnpjFormatado = data::FormataCNPJ(formatado);
    platform::Query fornecedor(data::kDataBase, nullptr);
    fornecedor.setSql(sql::fornecedorChaveNFe());
    fornecedor.paramByName(QStringLiteral("CPF_CNPJ")).setAsString(cnpj);
    fornecedor.open();
    // cnpjFormatado is already set here, so a caller can show the tax id of a supplier that was
    // not found.
    if (fornecedor.isEmpty())
        return result;
    result.encontrado = true;
    result.codigo = fornecedor.fieldByName(QStringLiteral("CODIGO_FORNECEDOR")).value();
    result.razaoSocial = fornecedor.fieldByName(QStringLiteral("RAZAO_SOCIAL")).value();
    result.cgcMatriz = fornecedor.fieldByName(QStringLiteral("CGC_MATRIZ")).value();
    return result;
}

QString buscaSituacaoConferencia(double idConferencia)
{
    platform::Query q(data::kDataBase, nullptr);
    q.setSql(sql::situacaoConferencia());
    q.paramByName(QStringLiteral("ID_CONFERENCIA_FISICA_OC")).setAsFloat(idConferencia);
    q.open();
    return q.isEmpty() ? QString() : q.fieldByName(QStringLiteral("SITUACAO")).asString();
}

} // namespace checking
