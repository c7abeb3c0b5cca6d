/*
 * Shows the rows of tavro_fis.inconsistencia_contabilizacao in a grid and prints them as an A4
 * report. One query, Q_Inconsistencia, feeds both. The constructor creates it, ties it to the grid
 * and has buildReport lay out the report over it; FormCreate then opens it and prepares the
 * company and period texts. Those texts reach the report's header through RelatorioBeforePrint, so
 * the labels stay empty until a print begins.
 */
#include "ProcessarContabilizacaoInconsistencia.h"

#include "DatabaseRoutines.h"
#include "core/FormatSettings.h"
#include "db/Query.h"
#include "report/ReportViewer.h"
#include "ui/DataGrid.h"
#include "ui/Messages.h"

#include <QHeaderView>
#include <QVBoxLayout>

using platform::GridColumn;
using platform::ReportElement;
using platform::ReportElementKind;

TF_ProcessarContabilizacaoInconsistencia::TF_ProcessarContabilizacaoInconsistencia(QWidget* parent)
    : TF_Single_Form5(parent)
{
    setObjectName(QStringLiteral("F_ProcessarContabilizacaoInconsistencia"));
    setWindowTitle(QStringLiteral("Inconsistências Contábeis"));
    setWindowFlags(windowFlags() | Qt::WindowMaximizeButtonHint);
    // The toolbar panel's height is added so that 560 pixels remain for the rest of the window.
    resize(885, 560 + Panel_ToolBar->height());

    ToolBar1->setFixedHeight(30);
    B_Imprime = addToolButton(QStringLiteral("B_Imprime"), QStringLiteral("&Imprime"), QStringLiteral("Imprimir o relatório"), 1);
    B_Imprime->move(B_Imprime->x() + 8, 0); // after the divider that follows the exit button
    connect(B_Imprime, &QToolButton::clicked, this, [this] { platform::guarded([this] { B_ImprimeClick(); }); });

    Q_Inconsistencia = new platform::Query(data::kDataBase, this);
    Q_Inconsistencia->setObjectName(QStringLiteral("Q_Inconsistencia"));
    // The alias descricao is a cut of 250 characters for the grid; i.* still brings the whole
    // descricao_erro, which the report prints. Grid and report share this order, by date and then
    // by especie.
    Q_Inconsistencia->setSql(QStringList{QStringLiteral("select i.*, substr(i.descricao_erro, 1, 250) descricao"),
                                         QStringLiteral("  from tavro_fis.inconsistencia_contabilizacao i"),
                                         QStringLiteral(" order by i.data, i.especie")});

    cxGrid1DBTableView1 = new platform::DataGrid(clientArea());
    cxGrid1DBTableView1->setAccessibleName(QStringLiteral("Inconsistências"));
    cxGrid1DBTableView1->setObjectName(QStringLiteral("cxGrid1DBTableView1"));
    cxGrid1DBTableView1->setBandHeadersVisible(false);
    // Descrição has width 0 because the stretched last section below gives it the space left by
    // the other five columns, which take 491 pixels together. It must therefore stay last.
    const struct { const char* caption; const char* field; int width; } columns[] = {
        {"Empresa", "CODIGO_EMPRESA", 76}, {"Data", "DATA", 74}, {"Chave", "CHAVE", 69},
        {"Espécie", "ESPECIE", 126}, {"Documento", "DOCUMENTO", 146}, {"Descrição", "DESCRICAO", 0}};
    for (const auto& c : columns) {
        // The captions contain accented letters and are read as UTF-8; the field names are plain
        // ASCII, so Latin-1 is enough. The field name also completes the column's name.
        GridColumn column{QStringLiteral("cxGrid1DBTableView1") + QLatin1String(c.field), QString::fromUtf8(c.caption),
                          QLatin1String(c.field), c.width};
        column.editing = false;
        column.headerAlignment = Qt::AlignCenter;
        cxGrid1DBTableView1->addColumn(column);
    }
    cxGrid1DBTableView1->horizontalHeader()->setStretchLastSection(true);
    cxGrid1DBTableView1->setFooterSummary(0, platform::SummaryKind::Count, QStringLiteral("Total:,0"));
    cxGrid1DBTableView1->setDataSet(Q_Inconsistencia);
    auto* layout = new QVBoxLayout(clientArea());
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(cxGrid1DBTableView1);

    // Both calls need the query made above: buildReport stores its pointer and FormCreate opens
    // it. Called from a constructor, FormCreate runs this class's version even if a derived class
    // overrides it.
    buildReport();
    FormCreate();
}

TF_ProcessarContabilizacaoInconsistencia::~TF_ProcessarContabilizacaoInconsistencia() = default;

void TF_ProcessarContabilizacaoInconsistencia::FormCreate()
{
    TF_Single_Form5::FormCreate();
    sEmpresaContabil = data::NomeEmpresa(data::EmpresaAtual().value().toDouble());
    // The period covers one day, the server's current date on both sides. It is set when the
    // window is created, not when the report is printed.
    sPeriodoContabil = platform::formatDateTime(QStringLiteral("dd/mm/yyyy"), data::DataHoraServidor()) +
                       QStringLiteral(" a ") +
                       platform::formatDateTime(QStringLiteral("dd/mm/yyyy"), data::DataHoraServidor());
    Q_Inconsistencia->open();
}

void TF_ProcessarContabilizacaoInconsistencia::buildReport()
{
    Relatorio.name = QStringLiteral("Relação Inconsistências Contabilização");
    Relatorio.setPaper(platform::Paper::A4);
    Relatorio.margins = QMarginsF(6.35, 6.35, 6.35, 19.05);
    Relatorio.pipeline = Q_Inconsistencia;
    // The callback captures this; Relatorio is a member of the window, so the two live equally
    // long.
    Relatorio.beforePrint = [this](platform::Report&) { RelatorioBeforePrint(); };
    // Read after the paper and margins are set, because the right-aligned and stretching parts
    // below are placed by it.
    const double width = Relatorio.contentWidth();
    auto font = [](double size, bool bold = false, bool italic = false) { return platform::reportFont(size, bold, italic); };

    platform::ReportBand& header = Relatorio.pageHeader;
    header.height = 34;
    header.label(QStringLiteral("pplbTitulo"), QRectF(0, 0, width, 8), QStringLiteral("Relação Inconsistências Contabilização"),
          font(14, true), Qt::AlignRight);
    header.rule(9, width);
    header.label(QStringLiteral("pplbEmpresaCaption"), QRectF(0, 11, 18, 5), QStringLiteral("Empresa:"), font(9, false, true));
    // This label and pplbPeriodo start empty; RelatorioBeforePrint finds them by name, so a new
    // name must be changed there too.
    header.label(QStringLiteral("pplbEmpresa"), QRectF(18, 11, 120, 5), QString(), font(9, false, true));
    header.label(QStringLiteral("pplbPeriodoCaption"), QRectF(0, 17, 18, 5), QStringLiteral("Período:"), font(9, false, true));
    header.label(QStringLiteral("pplbPeriodo"), QRectF(18, 17, 120, 5), QString(), font(9, false, true));
    header.rule(24, width);
    // The positions and widths repeat those of the detail cells below, so headings stand over
    // their columns; change both together. At 25.5 with height 5, the headings end at 30.5,
    // between the rules at 24 and 31.5.
    const struct { const char* caption; double x, w; Qt::Alignment a; } headings[] = {
        {"Empresa", 0, 14, Qt::AlignRight}, {"Data", 16, 20, Qt::AlignLeft}, {"Chave", 37, 16, Qt::AlignRight},
        {"Espécie", 55, 20, Qt::AlignLeft}, {"Documento", 76, 30, Qt::AlignLeft}, {"Descrição", 107, width - 107, Qt::AlignLeft}};
    for (const auto& h : headings)
        header.label(QString(), QRectF(h.x, 25.5, h.w, 5), QString::fromUtf8(h.caption), font(8), h.a);
    header.rule(31.5, width);

    platform::ReportBand& detail = Relatorio.detail;
    detail.height = 4.5;
    // Only DATA has a display format; an empty one is passed for the others. The description is
    // added apart, as it is a memo and not a plain field text.
    const struct { const char* field; double x, w; Qt::Alignment a; const char* format; } cells[] = {
        {"CODIGO_EMPRESA", 0, 14, Qt::AlignRight, ""}, {"DATA", 16, 20, Qt::AlignLeft, "dd/mm/yyyy"},
        {"CHAVE", 37, 16, Qt::AlignRight, ""}, {"ESPECIE", 55, 20, Qt::AlignLeft, ""}, {"DOCUMENTO", 76, 30, Qt::AlignLeft, ""}};
    for (const auto& c : cells) {
        ReportElement e{ReportElementKind::DBText, QString(), QRectF(c.x, 0, c.w, 4.5)};
        e.field = QLatin1String(c.field);
        e.font = font(8);
        e.alignment = c.a;
        e.displayFormat = QLatin1String(c.format);
        detail.add(e);
    }
    ReportElement description{ReportElementKind::Memo, QStringLiteral("ppDBMemoDescricao"), QRectF(107, 0, width - 107, 4.5)};
    description.field = QStringLiteral("DESCRICAO_ERRO"); // the whole description, not the grid's cut
    description.font = font(8);
    // Lets a long description grow beyond the row height of 4.5 instead of being cut.
    description.stretch = true;
    detail.add(description);

    platform::ReportBand& footer = Relatorio.pageFooter;
    footer.height = 8;
    footer.rule(0.5, width);
    footer.label(QStringLiteral("pplbProduto"), QRectF(0, 2, 80, 5), QStringLiteral("Conferência Física de Suprimentos"), font(9));
    footer.printDate(QStringLiteral("ppSystemVariableData"), QRectF(95, 2, 60, 5), QStringLiteral("Emissão: "), font(9));
    // Placed from the right edge: it starts at width - 30, so it stays clear of the print date,
    // which ends at 155, while the width is at least 185.
    footer.pageNumber(QStringLiteral("ppSystemVariablePagina"), QRectF(width - 30, 2, 30, 5), QStringLiteral("Pag.: "), font(9));
}

// Runs through the beforePrint callback. Both names must be ones that buildReport gave to header
// labels, since the element found is written to at once.
void TF_ProcessarContabilizacaoInconsistencia::RelatorioBeforePrint()
{
    Relatorio.element(QStringLiteral("pplbEmpresa"))->text = sEmpresaContabil;
    Relatorio.element(QStringLiteral("pplbPeriodo"))->text = sPeriodoContabil;
}

void TF_ProcessarContabilizacaoInconsistencia::B_ImprimeClick()
{
    // The report is generated from the query's rows before it is handed to the printer, so this
    // order has to stay.
    Relatorio.generate();
    platform::printReport(Relatorio);
}
