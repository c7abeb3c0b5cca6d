#pragma once
// What an access key tells about its invoice, for the purchase checking window: the
// issuer's tax id looked up among the suppliers, the invoice's number and series.

#include <QString>
#include <QVariant>

namespace checking {

struct FornecedorChave
{
    bool encontrado = false;
    QVariant codigo;       // CODIGO_FORNECEDOR
    QVariant razaoSocial;  // RAZAO_SOCIAL
    QVariant cgcMatriz;    // the head office's tax id (or the supplier's own)
    QString cnpjFormatado; // the key's tax id as the screens show it
};

// Key layout (positions from 1): 1-2 state, 3-6 year and month, 7-20 issuer's tax id,
// 21-22 model, 23-25 series, 26-34 number, 35-43 emission type and code, 44 check digit.
QString cnpjDaChave(const QString& chave);
QString numeroNotaDaChave(const QString& chave);
QString serieDaChave(const QString& chave);

// The supplier whose tax id has the key's digits; several suppliers with that tax id give
// the lowest-coded one, so the answer never depends on the server's row order.
FornecedorChave fornecedorDaChave(const QString& chave);

// The situation of a check ("A", "E", "F", "C"); empty when it has none or is gone.
QString buscaSituacaoConferencia(double idConferencia);

} // namespace checking
