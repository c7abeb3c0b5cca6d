#include "TresVias.h"

#include <QMap>
#include <QRegularExpression>

#include <QSet>

#include <algorithm>
#include <limits>

namespace nfe {

std::optional<Quantidade> LinhaTresVias::diferencaNotaPedido() const
{
    if (!faturada || !pedida)
        return std::nullopt;
    return *faturada - *pedida;
}

std::optional<Quantidade> LinhaTresVias::diferencaContagemNota() const
{
    if (!contada || !faturada)
        return std::nullopt;
    return *contada - *faturada;
}

QString LinhaTresVias::situacaoTexto() const
{
    switch (situacao) {
    case Situacao::Confere:
        return QStringLiteral("Confere");
    case Situacao::Divergente:
        return QStringLiteral("Divergente");
    case Situacao::AusenteNaNota:
        return QStringLiteral("Ausente na nota");
    case Situacao::ForaDoPedido:
        return QStringLiteral("Fora do pedido");
    case Situacao::SoNaContagem:
        return QStringLiteral("Só na contagem");
    case Situacao::SemCorrespondencia:
        return QStringLiteral("Sem correspondência");
    case Situacao::SemConversao:
        return QStringLiteral("Unidade sem conversão");
    }
    return {};
}

namespace {

QString unidadeNormal(const QString& u)
{
    return u.trimmed().toUpper();
}

// What an order number written by a supplier is, compared: its groups of digits, each
// without its leading zeros, one after the other ("2026/15" and "202615" are the same, and
// "2026/03", "2026/003" and "2026/3" too), else the text as written.
QString numeroNormal(const QString& n)
{
    // "0*" takes a group's leading zeros but its last digit: "000" is "0".
    static const QRegularExpression grupo(QStringLiteral("0*([0-9]+)"));
    QString digitos;
    for (QRegularExpressionMatchIterator it = grupo.globalMatch(n); it.hasNext();)
        digitos += it.next().captured(1);
    return digitos.isEmpty() ? n.trimmed().toUpper() : digitos;
}

// The quantity in `para`, from `de`: the same unit, a known conversion (the material's
// own first; for each, one stated in this direction before one stated the other way), or
// its reverse; nothing when none is known. A factor stated the other way is the rounding
// of a reverse that was often whole (1 UN = 0.08333333 CX for 12 UN a box): that reverse,
// when there is a short one, converts exactly.
std::optional<Quantidade> converte(const EntradaTresVias& e, qint64 material, Quantidade q, const QString& de,
                                   const QString& para)
{
    const QString a = unidadeNormal(de), b = unidadeNormal(para);
    if (a == b)
        return q;
    for (const qint64 dono : {material, qint64(0)}) {
        for (const Conversao& c : e.conversoes)
            if (c.material == dono && unidadeNormal(c.de) == a && unidadeNormal(c.para) == b)
                return q.vezes(c.fator);
        for (const Conversao& c : e.conversoes) {
            if (c.material == dono && unidadeNormal(c.de) == b && unidadeNormal(c.para) == a && c.fator > 0) {
                if (const std::optional<qint64> inverso = Quantidade::fatorInverso(c.fator))
                    return q.vezes(*inverso);
                return q.divididaPor(c.fator);
            }
        }
    }
    return std::nullopt;
}

struct Acumulado
{
    LinhaTresVias linha;
    int primeiraSequencia = std::numeric_limits<int>::max();
    bool semConversao = false;
};

} // namespace

QList<LinhaTresVias> comparaTresVias(const EntradaTresVias& e)
{
    QMap<qint64, Acumulado> porMaterial;
    auto linhaDe = [&](qint64 material, const QString& nomeConhecido) -> Acumulado& {
        Acumulado& a = porMaterial[material];
        if (a.linha.material == 0) {
            a.linha.material = std::max<qint64>(material, 0);
            const Material m = e.materiais.value(material);
            a.linha.nome = m.nome.isEmpty() ? nomeConhecido : m.nome;
            a.linha.unidade = m.unidade;
        }
        return a;
    };

    QHash<int, const ItemPedido*> linhasDoPedido;
    for (const ItemPedido& item : e.pedido) {
        linhasDoPedido.insert(item.sequencia, &item);
        Acumulado& a = linhaDe(item.material, item.nome);
        a.primeiraSequencia = std::min(a.primeiraSequencia, item.sequencia);
        const std::optional<Quantidade> q = converte(e, item.material, item.quantidade, item.unidade, a.linha.unidade);
        // Without a conversion the line says so and shows no sum it cannot make.
        if (!q)
            a.semConversao = true;
        else
            a.linha.pedida = a.linha.pedida.value_or(Quantidade()) + *q;
    }
    qint64 semCodigo = 0; // a row counted by hand with no material code is a line of its own
    for (const ItemContado& item : e.contado) {
        Acumulado& a = linhaDe(item.material != 0 ? item.material : --semCodigo, item.nome);
        // A row added by hand may have been counted in a unit of its own.
        const std::optional<Quantidade> q =
            item.unidade.isEmpty() ? std::optional(item.quantidade)
                                   : converte(e, item.material, item.quantidade, item.unidade, a.linha.unidade.isEmpty() ? item.unidade : a.linha.unidade);
        if (!q)
            a.semConversao = true;
        else
            a.linha.contada = a.linha.contada.value_or(Quantidade()) + *q;
    }

    QList<LinhaTresVias> semCorrespondencia;
    if (e.nota) {
        QSet<QString> numeros;
        for (const QString& n : e.numerosDoPedido)
            numeros.insert(numeroNormal(n));
        for (const ItemNFe& item : e.nota->itens) {
            qint64 material = 0;
            QString casamento;
            if (!item.pedido.isEmpty() && numeros.contains(numeroNormal(item.pedido))) {
                if (const ItemPedido* linha = linhasDoPedido.value(item.itemPedido.trimmed().toInt(), nullptr)) {
                    material = linha->material;
                    casamento = QStringLiteral("pedido e item");
                }
            }
            if (material == 0 && e.codigosFornecedor.contains(item.codigoProduto.trimmed())) {
                material = e.codigosFornecedor.value(item.codigoProduto.trimmed());
                casamento = QStringLiteral("código do fornecedor");
            }
            const Quantidade comoEscrita = Quantidade::deTexto(item.quantidade).value_or(Quantidade());
            if (material == 0) {
                LinhaTresVias l;
                l.nome = item.descricao;
                l.unidadeNota = item.unidade;
                l.faturadaNaUnidadeDaNota = comoEscrita;
                l.codigoProdutoNota = item.codigoProduto;
                l.descricaoNota = item.descricao;
                l.itemNota = item.numeroItem;
                l.situacao = LinhaTresVias::Situacao::SemCorrespondencia;
                semCorrespondencia << l;
                continue;
            }
            Acumulado& a = linhaDe(material, item.descricao);
            const std::optional<Quantidade> q = converte(e, material, comoEscrita, item.unidade, a.linha.unidade);
            if (!q)
                a.semConversao = true;
            else
                a.linha.faturada = a.linha.faturada.value_or(Quantidade()) + *q;
            a.linha.faturadaNaUnidadeDaNota += comoEscrita;
            if (!a.linha.unidadeNota.split(u'/').contains(item.unidade))
                a.linha.unidadeNota = a.linha.unidadeNota.isEmpty() ? item.unidade : a.linha.unidadeNota + u'/' + item.unidade;
            if (a.linha.codigoProdutoNota.isEmpty()) {
                a.linha.codigoProdutoNota = item.codigoProduto;
                a.linha.descricaoNota = item.descricao;
            }
            if (!a.linha.casamento.contains(casamento))
                a.linha.casamento = a.linha.casamento.isEmpty() ? casamento : a.linha.casamento + QStringLiteral(", ") + casamento;
        }
    }

    using S = LinhaTresVias::Situacao;
    QList<std::pair<int, LinhaTresVias>> linhas; // (order line, line)
    for (Acumulado& a : porMaterial) {
        LinhaTresVias& l = a.linha;
        const Quantidade contada = l.contada.value_or(Quantidade());
        if (a.semConversao)
            l.situacao = S::SemConversao;
        else if (l.pedida && !l.faturada)
            l.situacao = S::AusenteNaNota;
        else if (!l.pedida && l.faturada)
            l.situacao = S::ForaDoPedido;
        else if (!l.pedida && !l.faturada)
            l.situacao = contada.zero() ? S::Confere : S::SoNaContagem;
        else
            l.situacao = *l.pedida == *l.faturada && *l.faturada == contada ? S::Confere : S::Divergente;
        linhas.append({a.primeiraSequencia, l});
    }
    std::stable_sort(linhas.begin(), linhas.end(), [](const auto& x, const auto& y) {
        if (x.second.diverge() != y.second.diverge())
            return x.second.diverge();
        if (x.first != y.first)
            return x.first < y.first;
        return x.second.material < y.second.material;
    });
    QList<LinhaTresVias> resultado;
    for (const auto& [sequencia, linha] : linhas)
        if (linha.diverge())
            resultado << linha;
    resultado << semCorrespondencia;
    for (const auto& [sequencia, linha] : linhas)
        if (!linha.diverge())
            resultado << linha;
    return resultado;
}

} // namespace nfe
