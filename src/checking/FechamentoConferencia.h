#pragma once
// Closing and re-opening a purchase check, independent of any window: the rules the
// header must pass, the redispatch refusal, the invoice link, the total checked quantity
// and the change of situation.

#include <QString>
#include <memory>

namespace platform {
class DataSet;
class Query;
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

// Writes the pending changes of a check's dataset (its header or its item list) in one
// transaction, only while the check is still in a given situation (its row is locked
// meanwhile). Keeps its statements prepared from one save to the next: the window saves
// after every post.
class GravacaoConferencia
{
public:
    GravacaoConferencia();
    ~GravacaoConferencia();

    // Returns false when the check is no longer in `situacao` (or is gone): nothing is
    // written. On success the cache is committed; on any error the transaction is rolled
    // back and the cache keeps every change.
    bool grava(platform::DataSet& alteracoes, double idConferencia, const QString& situacao);

private:
    std::unique_ptr<platform::Query> trava_;
};

// The message for a check whose situation changed at another workstation.
QString mensagemSituacaoAlterada();

} // namespace checking
