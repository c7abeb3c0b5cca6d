// The checking receipt "Recibo Conferência Física Suprimentos" of the workspace.
#include "ConferenciaFisicaRedespacho.h"

#include "DatabaseRoutines.h"
#include "db/Query.h"

using platform::ReportBand;
using platform::ReportElement;
using platform::ReportElementKind;

namespace {
// Gives the receipt's usual font, so that plain text needs just a size. The family is decided in
// platform::reportFont.
QFont arial(double size, bool bold = false, bool italic = false)
{
    return platform::reportFont(size, bold, italic);
}
} // namespace

// Lays out the receipt's bands at fixed positions and ties the fields by name to Q_Recibo, so a
// renamed column in that query must be renamed here too. It has to run before the first print,
// because it also sets the callback and creates the elements that ppReciboBeforePrint looks up.
void TF_ConferenciaFisicaRedespacho::buildReceipt()
{
    ppRecibo.name = QStringLiteral("Recibo Conferência Física Suprimentos");
    ppRecibo.setPaper(platform::Paper::Carta);
    ppRecibo.margins = QMarginsF(6.35, 6.35, 6.35, 6.35);
    ppRecibo.pipeline = Q_Recibo;
    // The callback keeps a pointer to this window, so the receipt must not be printed after the
    // window is gone.
    ppRecibo.beforePrint = [this](platform::Report&) { ppReciboBeforePrint(); };
    // Taken after the paper and margins are set, since the right-hand positions are worked out
    // from it. The left-hand columns are fixed numbers and do not follow a change of width.
    const double width = ppRecibo.contentWidth();

    ReportBand& title = ppRecibo.title;
    title.height = 24;
    ReportElement logo{ReportElementKind::Image, QStringLiteral("ppImageLogo"), QRectF(0, 0, 40, 20)};
    title.add(logo);
    title.label(QStringLiteral("ppLabelTitulo"), QRectF(45, 6, width - 45, 8), QStringLiteral("Recibo Conferência Física Suprimentos"),
          arial(14, true), Qt::AlignRight);
    title.rule(22, width);

    // Captions right-aligned at a common edge, values beside them; all in italics.
    ReportBand& header = ppRecibo.pageHeader;
    header.height = 51;
    const double captionWidth = 35, valueX = 37;
    // Rows are 5 high and 5 apart, so they touch without overlapping; the last starts at 26 and
    // ends at 31, where the document line begins. Another row means moving everything below it and
    // raising the band height. The access key alone has a mask, with 44 nines for the 44 digits of
    // an NFe key.
    const struct { const char* caption; const char* field; double y; const char* mask; } rows[] = {
        {"Destino", "P_EMPRESA", 1, ""},
        {"Emissão", "DATA_EMISSAO", 6, ""},
        {"Previsão Entrega", "PREVISAO_ENTREGA", 11, ""},
        {"Fornecedor Compra", "RAZAO_SOCIAL_FORNECEDOR", 16, ""},
        {"Fornecedor Nota", "RAZAO_SOCIAL_FORNECEDOR_NOTA", 21, ""},
        {"Chave Acesso NFe", "CHAVE_ACESSO_NFE", 26, "99-9999-99.999.999/9999-99-99-999-999999999-999999999-9;0;_"}};
    for (const auto& r : rows) {
        // The captions hold accented letters in UTF-8 and need fromUtf8; the field names and masks
        // are plain ASCII, so QLatin1String is enough for them.
        header.label(QString(), QRectF(0, r.y, captionWidth, 5), QString::fromUtf8(r.caption), arial(8, false, true), Qt::AlignRight);
        ReportElement& value = header.dbText(QLatin1String(r.field), QRectF(valueX, r.y, width - valueX, 5), arial(8, false, true));
        value.editMask = QLatin1String(r.mask);
    }
    // Three pairs share this line. Their captions end at 35, 85 and 130, and each value starts 2
    // further on, at 37, 87 and 132, as in the rows above.
    header.label(QString(), QRectF(0, 31, captionWidth, 5), QStringLiteral("Documento"), arial(8, false, true), Qt::AlignRight);
    header.dbText(QStringLiteral("NUMERO_NOTA_ENTRADA"), QRectF(valueX, 31, 30, 5), arial(8, false, true));
    header.label(QString(), QRectF(70, 31, 15, 5), QStringLiteral("Série"), arial(8, false, true), Qt::AlignRight);
    header.dbText(QStringLiteral("SERIE"), QRectF(87, 31, 15, 5), arial(8, false, true));
    header.label(QString(), QRectF(105, 31, 25, 5), QStringLiteral("Placa Veículo"), arial(8, false, true), Qt::AlignRight);
    header.dbText(QStringLiteral("PLACA_VEICULO"), QRectF(132, 31, 40, 5), arial(8, false, true));
    header.rule(39, width);
    // These headings use the same left edges and widths as the fields of the detail band (0, 26,
    // 138 and 158), so a column must be moved in both places.
    header.label(QString(), QRectF(0, 41, 22, 6), QStringLiteral("Código"), arial(9, true), Qt::AlignRight);
    header.label(QString(), QRectF(26, 41, 110, 6), QStringLiteral("Material"), arial(9, true));
    header.label(QString(), QRectF(138, 41, 18, 6), QStringLiteral("Unidade"), arial(9, true));
    header.label(QString(), QRectF(158, 41, width - 158, 6), QStringLiteral("Quantidade Conferida"), arial(9, true), Qt::AlignRight);
    header.rule(49, width);

    ReportBand& detail = ppRecibo.detail;
    // The fields are 5 high, which leaves a gap of 0.5 between one material and the next.
    detail.height = 5.5;
    detail.dbText(QStringLiteral("CODIGO_MATERIAL"), QRectF(0, 0, 22, 5), arial(9), Qt::AlignRight);
    detail.dbText(QStringLiteral("NOME_MATERIAL"), QRectF(26, 0, 110, 5), arial(9));
    detail.dbText(QStringLiteral("CODIGO_UNIDADE_MEDIDA"), QRectF(138, 0, 18, 5), arial(9));
    detail.dbText(QStringLiteral("QUANTIDADE_CONFERIDA"), QRectF(158, 0, width - 158, 5), arial(9), Qt::AlignRight)
        .displayFormat = QStringLiteral(",0.0000");

    ReportBand& summary = ppRecibo.summary;
    summary.height = 30;
    // The two signature lines are 80 long and stand 5 from each edge. The left one ends at 85 and
    // the right one starts at width - 85, so they stay apart while the width is above 170; at 200
    // the right one runs from 115 to 195. The space above them is for signing.
    summary.add(ReportElement{ReportElementKind::Line, QString(), QRectF(5, 20, 80, 0.5)});
    summary.label(QStringLiteral("ppLabelPortaria"), QRectF(5, 22, 80, 5), QStringLiteral("Portaria"), arial(9), Qt::AlignHCenter);
    summary.add(ReportElement{ReportElementKind::Line, QString(), QRectF(width - 85, 20, 80, 0.5)});
    summary.label(QStringLiteral("ppLabelAlmoxarifado"), QRectF(width - 85, 22, 80, 5), QStringLiteral("Almoxarifado"), arial(9),
          Qt::AlignHCenter);

    ReportBand& footer = ppRecibo.pageFooter;
    footer.height = 8;
    footer.rule(0.5, width);
    QFont verdana(QStringLiteral("Verdana"));
    verdana.setPointSize(8);
    footer.label(QStringLiteral("ppLabelSoftware"), QRectF(0, 2, 45, 5), QStringLiteral("LUMIVEND - Software"), verdana);
    // The text here is a placeholder: ppReciboBeforePrint finds this label by its name and adds
    // the user.
    footer.label(QStringLiteral("ppLabelUsuario"), QRectF(47, 2, 60, 5), QStringLiteral("Usuário:"), arial(8));
    footer.printDate(QStringLiteral("ppSystemVariableData"), QRectF(110, 2, 55, 5), QStringLiteral("Emissão: "), arial(8));
    footer.pageNumber(QStringLiteral("ppSystemVariablePagina"), QRectF(width - 25, 2, 25, 5), QStringLiteral("Pag.: "), arial(8));
}

void TF_ConferenciaFisicaRedespacho::ppReciboBeforePrint()
{
    ReportElement* logo = ppRecibo.element(QStringLiteral("ppImageLogo"));
    // The tag marks that the logo was requested. It is set before the fetch, so one attempt is
    // made whatever comes back. A hidden logo is skipped with its tag still 0, and is fetched at a
    // later print if it has been made visible.
    if (logo && logo->visible && logo->tag == 0) {
        logo->tag = 1; // fetched once while the workspace lives
        logo->image = data::LogotipoEmpresa();
    }
    // Runs at each print, so the receipt shows the database user of that moment. The label is used
    // directly after the lookup and must keep the name given in buildReceipt.
    ppRecibo.element(QStringLiteral("ppLabelUsuario"))->text = QStringLiteral("Usuário: ") + data::UsuarioBanco();
}
