#pragma once
// The three-way check of a closed count: what was ordered, what the supplier invoiced and
// what was counted, per material. An invoice item is matched to an order line by the order
// number and line number it quotes (xPed / nItemPed), else by what the supplier's product
// code was taught to mean, else it stays unmatched. Quantities are compared in the
// material's unit, converted where a conversion is known.

#include "Quantidade.h"
#include "XmlNFe.h"

#include <QHash>
#include <QList>
#include <QString>
#include <QStringList>

#include <optional>

namespace nfe {

struct ItemPedido
{
    int sequencia = 0;
    qint64 material = 0;
    QString nome;
    QString unidade;         // the order line's unit
    Quantidade quantidade;
};

struct ItemContado
{
    qint64 material = 0;
    QString nome;
    Quantidade quantidade;
    QString unidade;         // what it was counted in; empty: the material's unit
};

struct Material
{
    QString nome;
    QString unidade;         // the unit its quantities are compared in
};

// One unit of `de` is `fator` units of `para` (in hundred-millionths); for one material,
// or any when 0.
struct Conversao
{
    qint64 material = 0;
    QString de;
    QString para;
    qint64 fator = 100000000;
};

struct EntradaTresVias
{
    QList<ItemPedido> pedido;
    QList<ItemContado> contado;
    std::optional<DocumentoNFe> nota;            // none: no XML stored for the check's key
    QStringList numerosDoPedido;                 // what an invoice may write in xPed for this order
    QHash<QString, qint64> codigosFornecedor;    // the supplier's product code -> material
    QHash<qint64, Material> materiais;           // every material named above
    QList<Conversao> conversoes;
};

struct LinhaTresVias
{
    enum class Situacao {
        Confere,            // ordered, invoiced and counted agree
        Divergente,         // the three quantities do not all agree
        AusenteNaNota,      // ordered but not invoiced
        ForaDoPedido,       // invoiced (matched to a material) but not ordered
        SoNaContagem,       // counted by hand: neither ordered nor invoiced
        SemCorrespondencia, // an invoice item matched to no material
        SemConversao,       // a unit with no known conversion to the material's
    };
    qint64 material = 0;     // 0: an unmatched invoice item
    QString nome;
    QString unidade;         // the material's unit
    std::optional<Quantidade> pedida;
    std::optional<Quantidade> faturada;   // in the material's unit
    std::optional<Quantidade> contada;
    QString unidadeNota;     // the invoice's unit(s), as written
    Quantidade faturadaNaUnidadeDaNota;   // as written (for one unit)
    QString codigoProdutoNota;
    QString descricaoNota;
    QString casamento;       // "pedido e item", "código do fornecedor", or empty
    int itemNota = 0;        // det@nItem of an unmatched item
    Situacao situacao = Situacao::Confere;

    bool diverge() const { return situacao != Situacao::Confere; }
    // nota - pedido and contada - nota, when both sides are known.
    std::optional<Quantidade> diferencaNotaPedido() const;
    std::optional<Quantidade> diferencaContagemNota() const;
    // The situation as the window writes it.
    QString situacaoTexto() const;
};

// The lines, those that differ first; within each group by the order's line, then by
// material, then by invoice item.
QList<LinhaTresVias> comparaTresVias(const EntradaTresVias& entrada);

} // namespace nfe
