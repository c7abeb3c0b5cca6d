#pragma once
// Closing and re-opening a purchase check, independent of any window: the rules the
// header must pass, the redispatch refusal, the invoice link, the total checked quantity
// and the change of situation.

#include <QString>

namespace platform {
class DataSet;
}

namespace checking {

// The header field a closing rule is about (where the window puts the focus).
enum class CampoFechamento { Nenhum, Chave, Documento, Serie, Fornecedor };

struct RegraFechamento
{
    CampoFechamento campo = CampoFechamento::Nenhum;
    QString mensagem; // empty when the header passes every rule
    bool passou() const { return campo == CampoFechamento::Nenhum; }
};

// The rules a check's header must pass to be closed or re-opened, in order: access key,
// invoice number, series, and an invoice supplier that is the purchase supplier or
// shares its head office. Reads CHAVE_ACESSO_NFE, NUMERO_NOTA_ENTRADA, SERIE,
// CODIGO_FORNECEDOR_NOTA, CODIGO_FORNECEDOR, CGC_MATRIZ_COMPRA and CGC_MATRIZ_NOTA of the
// current row.
RegraFechamento regraFechamento(const platform::DataSet& cabecalho);

// The redispatch situation of an order ("P" when it has none); empty when the order is
// not found.
QString buscaSituacaoRedespacho(double ano, double numero);

// Why a redispatched order cannot be closed or re-opened in its redispatch situation;
// empty when it can (accepted, "A").
QString recusaRedespacho(const QString& situacaoRedespacho);

// Links the check to the incoming invoice with that number, series, supplier and
// company (the latest one); no such invoice leaves the check without a link.
void vinculaNotaEntrada(double numeroNota, const QString& serie, double fornecedor, double empresa, double idConferencia);

// Whether the check's items, as written, add up to a checked quantity above zero.
bool existeQuantidadeConferida(double idConferencia);

// Sets the check's situation, only while it is still `anterior` (empty: none), since
// another workstation may have closed or re-opened it meanwhile. "F" records the
// session's user and the server's time as closing user and date; any other situation
// clears them. Returns false (nothing written) when the situation was no longer `anterior`.
bool mudaSituacaoConferencia(double idConferencia, const QString& anterior, const QString& situacao);

// The message for a check whose situation changed at another workstation.
QString mensagemSituacaoAlterada();

} // namespace checking
