/*
 * Turns three-way comparison rows into a dataset of ready-formatted texts and lays a landscape
 * page over it. One column table drives three things: the dataset's fields, the page header's
 * titles and the detail line's cells, so a column's name, position and alignment stay the same in
 * each. The rows are loaded first, then the paper and margins are set, because the bands take
 * their width from them. The title band takes its texts from the order and invoice data, not from
 * the dataset.
 */
#include "RelatorioDivergencias.h"

#include "ArmazenamentoNFe.h"

namespace checking {

namespace {
// An absent quantity becomes a blank cell, so the reader can tell it from a counted or invoiced
// zero.
QString texto(const std::optional<nfe::Quantidade>& q)
{
    return q ? q->formatada() : QString();
}

struct Coluna
{
    const char* campo;
    const char* titulo;
    double largura;
    bool numero;
};
// The order here is also the order of the values in each row built below; a column moved or added
// here must be moved or added there too. The widths add up to 279, within the 284.3 that 297
// leaves after two margins of 6.35.
constexpr Coluna kColunas[] = {
    {"MATERIAL", "Material", 16, true},          {"NOME", "Descrição", 56, false},
    {"UNIDADE", "Un.", 10, false},               {"PEDIDO", "Pedido", 23, true},
    {"NOTA", "Nota", 23, true},                  {"CONTADO", "Contado", 23, true},
    {"DIF_NOTA_PEDIDO", "Nota - Pedido", 25, true}, {"DIF_CONTADO_NOTA", "Contado - Nota", 25, true},
    // "Situação" as wide as its longest text ("Unidade sem conversão") at the body's size.
    {"SITUACAO", "Situação", 44, false},         {"CORRESPONDENCIA", "Correspondência", 34, false},
};
} // namespace

void montaRelatorioDivergencias(platform::Report& report, platform::RowsDataSet& dados, const nfe::DadosTresVias& tresVias,
                                const QList<nfe::LinhaTresVias>& linhas)
{
    QVector<platform::FieldDef> defs;
    for (const Coluna& c : kColunas)
        defs.append({QString::fromLatin1(c.campo)});
    std::vector<QVector<QVariant>> rows;
    rows.reserve(linhas.size());
    for (const nfe::LinhaTresVias& l : linhas) {
        // An invoice item with no material of its own shows what the invoice says, for example
        // "Parafuso (nota: A10, 5 CX)". The texts go into a single arg() call, so a "%1" inside a
        // description is not taken for a placeholder.
        const QString nome = l.material > 0 || l.codigoProdutoNota.isEmpty()
                                 ? l.nome
                                 : QStringLiteral("%1 (nota: %2, %3 %4)")
                                       .arg(l.descricaoNota, l.codigoProdutoNota, l.faturadaNaUnidadeDaNota.formatada(), l.unidadeNota);
        // Values are matched to the fields by position. A material number of zero or less prints
        // as blank.
        rows.push_back({l.material > 0 ? QString::number(l.material) : QString(), nome, l.unidade, texto(l.pedida),
                        texto(l.faturada), texto(l.contada), texto(l.diferencaNotaPedido()), texto(l.diferencaContagemNota()),
                        l.situacaoTexto(), l.casamento});
    }
    // The dataset is closed while its fields and rows are replaced, and opened again for the
    // report to read.
    dados.close();
    dados.setRows(defs, std::move(rows));
    dados.open();

    const nfe::CabecalhoTresVias& c = tresVias.cabecalho;
    report.name = QStringLiteral("Divergências da Conferência Física");
    report.paperSize = QSizeF(297, 210); // landscape: the table is wide
    report.margins = QMarginsF(6.35, 6.35, 6.35, 6.35);
    // The report holds a pointer to the dataset, so `dados` has to stay alive as long as the
    // report reads it.
    report.pipeline = &dados;
    const double width = report.contentWidth();
    const QFont titulo = platform::reportFont(13, true), rotulo = platform::reportFont(8, false, true),
                cabecalho = platform::reportFont(8, true), corpo = platform::reportFont(8);

    platform::ReportBand& title = report.title;
    title.height = 35;
    title.label(QStringLiteral("ppTitulo"), QRectF(0, 0, width, 8), report.name, titulo, Qt::AlignLeft);
    const QStringList linhasCabecalho{
        QStringLiteral("Ordem de compra %1/%2").arg(c.ano).arg(c.numero),
        QStringLiteral("Nota %1   Série %2   Chave de acesso %3").arg(c.numeroNota, c.serie, c.chave),
        QStringLiteral("Fornecedor da nota %1 - %2").arg(c.fornecedorNota).arg(c.nomeFornecedor),
        tresVias.vereditoNota, tresVias.avisoNota};
    // Lines are 5 high and start at 9: the fifth runs from 29 to 34, just inside the band's 35.
    // Another line would need a taller band.
    for (int i = 0; i < linhasCabecalho.size(); ++i)
        title.label(QStringLiteral("ppCabecalho%1").arg(i), QRectF(0, 9 + i * 5, width, 5), linhasCabecalho[i], rotulo);

    platform::ReportBand& header = report.pageHeader;
    header.height = 8;
    double x = 0;
    for (const Coluna& col : kColunas) {
        // Texts keep a gap after the number before them.
        const double gap = col.numero ? 0 : 2;
        // One unit stays free at the right of each cell. "Descrição" starts at 16 + 2 = 18 and is
        // 56 - 1 - 2 = 53 wide, so it ends at 71, before the next column at 72.
        header.label(QString(), QRectF(x + gap, 1, col.largura - 1 - gap, 5), QString::fromUtf8(col.titulo), cabecalho,
                     col.numero ? Qt::AlignRight : Qt::AlignLeft);
        x += col.largura;
    }
    header.rule(7, width);

    platform::ReportBand& detail = report.detail;
    detail.height = 5;
    // The position starts over and advances by the same widths, which puts each value under its
    // title.
    x = 0;
    for (const Coluna& col : kColunas) {
        const double gap = col.numero ? 0 : 2;
        detail.dbText(QString::fromLatin1(col.campo), QRectF(x + gap, 0, col.largura - 1 - gap, 5), corpo,
                      col.numero ? Qt::AlignRight : Qt::AlignLeft);
        x += col.largura;
    }

    platform::ReportBand& footer = report.pageFooter;
    footer.height = 7;
    footer.rule(1, width);
    footer.printDate(QStringLiteral("ppData"), QRectF(0, 2, 60, 5), QStringLiteral("Impresso em "), rotulo);
    footer.pageNumber(QStringLiteral("ppPagina"), QRectF(width - 40, 2, 40, 5), QStringLiteral("Pág.: "), rotulo);
}

} // namespace checking
