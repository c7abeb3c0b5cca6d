/*
 * Shows one purchase order with its counted materials and prints or previews barcode labels for
 * them. Opening reads the header first, because the item list and the print log take their keys
 * from the header row. A print goes through stages: questions to the user, a check of the ticked
 * materials, records in the print log, then one batch of label runs. As labels end, callbacks
 * bring the log and the counters behind the status line up to date. Every print has its own
 * number, which keeps late labels of an earlier print out of the counters of the current one.
 */
#include "ConferenciaFisicaRedespachoImprimeEtiqueta.h"

#include "DatabaseRoutines.h"
#include "EtiquetaConferencia.h"
#include "GeraEtiquetaTesteira.h"
#include "ImpressaoLayout.h"
#include "ImprimeEtiquetaSql.h"
#include "SaidaImpressora.h"
#include "VisualizaEtiqueta.h"
#include "core/Exceptions.h"
#include "core/FormatSettings.h"
#include "core/SettingsFiles.h"
#include "db/Query.h"
#include "print/PrintChannel.h"
#include "ui/Colors.h"
#include "ui/Accessibility.h"
#include "ui/DataGrid.h"
#include "ui/ElidedLabel.h"
#include "ui/Messages.h"

#include <QComboBox>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QCoreApplication>
#include <QPointer>
#include <QScopeGuard>
#include <QTimer>
#include <QVBoxLayout>

using platform::DataSetState;
using platform::EAbort;
using platform::GridColumn;
using platform::MsgType;

namespace {
constexpr QColor kNavy(0, 0, 128);
constexpr QColor kRed(255, 0, 0);
constexpr QColor kOddRows(241, 240, 237); // 15593713
constexpr QColor kEtiqueta(255, 255, 128); // 8454143: "Peças" and "Quantidade"
// Also the prefix of every column name made in buildGrid, so a change here renames the grid and
// its columns together.
constexpr QLatin1StringView kGrid("view_RecepcaoFisicaMaterial");
// Longest stretch of a print's checks before the window's own events run.
constexpr int kIntervaloEventosMs = 15;

} // namespace

// Builds the window from top to bottom and opens nothing; FormShow does the reading. The item
// query has to exist before buildGrid runs, which hands it to the grid, while the log's query is
// made inside buildLog.
TF_ConferenciaFisicaRedespachoImprimeEtiqueta::TF_ConferenciaFisicaRedespachoImprimeEtiqueta(QWidget* parent)
    : TF_Single_Form5(parent)
{
    setObjectName(QStringLiteral("F_ConferenciaFisicaRedespachoImprimeEtiqueta"));
    setWindowTitle(QStringLiteral("Detalhes Conferência Física de Suprimentos"));
    B_Imprimir = addToolButton(QStringLiteral("B_Imprimir"), QStringLiteral("&Imprimir"), QString(), 2, 90);
    QFont bold = B_Imprimir->font();
    bold.setBold(true);
    B_Imprimir->setFont(bold);
    QPalette navy = B_Imprimir->palette();
    navy.setColor(QPalette::ButtonText, kNavy);
    B_Imprimir->setPalette(navy);
    // The click handlers stop by throwing EAbort, and Qt does not support an exception leaving a
    // slot, so each handler runs inside guarded.
    connect(B_Imprimir, &QAbstractButton::clicked, this, [this] { platform::guarded([this] { B_ImprimirClick(); }); });
    B_Visualizar = addToolButton(QStringLiteral("B_Visualizar"), QStringLiteral("&Visualizar"), QString(), 3, 90);
    connect(B_Visualizar, &QAbstractButton::clicked, this, [this] { platform::guarded([this] { B_VisualizarClick(); }); });

    Q_CabecalhoDetalhes = new platform::Query(data::kDataBase, this);
    Q_CabecalhoDetalhes->setObjectName(QStringLiteral("Q_CabecalhoDetalhes"));
    Q_CabecalhoDetalhes->setSql(checking::sql::cabecalhoImprimeEtiqueta());
    Q_CabecalhoDetalhes->events.beforeOpen = [this](platform::DataSet&) { Q_CabecalhoDetalhesBeforeOpen(); };
    Q_CabecalhoDetalhes->events.afterOpen = [this](platform::DataSet&) { mostraCabecalho(); };

    // Edited in memory only: pieces, label counts and ticks are never written.
    Q_ItemConferenciaFisica = new platform::Query(data::kDataBase, this);
    Q_ItemConferenciaFisica->setObjectName(QStringLiteral("Q_ItemConferenciaFisica"));
    Q_ItemConferenciaFisica->setSql(checking::sql::itemImprimeEtiqueta());
    // Posting a row, as PecasAlteradas does, ends in this cache. The query has no update object
    // and nothing here applies the cache, so reading the list again drops what was typed.
    Q_ItemConferenciaFisica->setCachedUpdates(true);
    Q_ItemConferenciaFisica->events.beforeOpen = [this](platform::DataSet&) { Q_ItemConferenciaFisicaBeforeOpen(); };

    auto* layout = new QVBoxLayout(clientArea());
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    auto* header = new QWidget(clientArea());
    header->setObjectName(QStringLiteral("pnlCabecalho"));
    header->setFixedHeight(92);
    buildHeader(header);
    layout->addWidget(header);

    pnlDocumento = new QWidget(clientArea());
    pnlDocumento->setObjectName(QStringLiteral("pnlDocumento"));
    pnlDocumento->setFixedHeight(34);
    auto* documento = new QHBoxLayout(pnlDocumento);
    documento->setContentsMargins(8, 2, 8, 2);
    auto* lblDocumento = new QLabel(QStringLiteral("Documento"), pnlDocumento);
    documento->addWidget(lblDocumento);
    Edt_Documento = new QLineEdit(pnlDocumento);
    Edt_Documento->setObjectName(QStringLiteral("Edt_Documento"));
    Edt_Documento->setFixedWidth(90);
    documento->addWidget(Edt_Documento);
    auto* lblSerie = new QLabel(QStringLiteral("Série"), pnlDocumento);
    documento->addWidget(lblSerie);
    Edt_Serie = new QLineEdit(pnlDocumento);
    Edt_Serie->setObjectName(QStringLiteral("Edt_Serie"));
    Edt_Serie->setFixedWidth(40);
    documento->addWidget(Edt_Serie);
    platform::tieCaption(lblDocumento, Edt_Documento);
    platform::tieCaption(lblSerie, Edt_Serie);
    documento->addStretch(1);
    // These two edits only display what mostraCabecalho puts into them; the button colour as their
    // base marks them as not editable.
    for (QLineEdit* e : {Edt_Documento, Edt_Serie}) {
        e->setEnabled(false);
        QPalette p = e->palette();
        p.setColor(QPalette::Base, palette().color(QPalette::Button));
        e->setPalette(p);
    }
    layout->addWidget(pnlDocumento);

    pnlPorta = new QWidget(clientArea());
    pnlPorta->setObjectName(QStringLiteral("pnlPorta"));
    pnlPorta->setFixedHeight(34);
    auto* porta = new QHBoxLayout(pnlPorta);
    porta->setContentsMargins(8, 2, 8, 2);
    auto* lblPorta = new QLabel(QStringLiteral("Porta"), pnlPorta);
    lblPorta->setObjectName(QStringLiteral("lblPorta"));
    porta->addWidget(lblPorta);
    cbPorta = new QComboBox(pnlPorta);
    cbPorta->setObjectName(QStringLiteral("cbPorta"));
    cbPorta->setEditable(true); // free text: a queue, a device, tcp://host
    cbPorta->addItems({QStringLiteral("PRN"), QStringLiteral("TSPRN"), QStringLiteral("GENERIC"), QStringLiteral("LPT1"),
                       QStringLiteral("LPT2"), QStringLiteral("LPT3"), QStringLiteral("LPT4"), QStringLiteral("COM1"),
                       QStringLiteral("COM2"), QStringLiteral("COM3"), QStringLiteral("COM4")});
    // Filling an empty combo box makes its first entry current. Without this reset "PRN" would
    // stand as the chosen port, and B_ImprimirClick could not tell that nobody had picked one.
    cbPorta->setCurrentIndex(-1);
    cbPorta->setEditText(QString());
    cbPorta->setMinimumWidth(220);
    // Runs after the fixed names are in the list, since it puts its own names above them and skips
    // those already there.
    ofereceFilas();
    porta->addWidget(cbPorta);
    platform::tieCaption(lblPorta, cbPorta); // named "Porta", not after the port it shows
    lblEnvio = new platform::ElidedLabel(pnlPorta);
    lblEnvio->setObjectName(QStringLiteral("lblEnvio"));
    porta->addSpacing(16);
    porta->addWidget(lblEnvio, 1);
    layout->addWidget(pnlPorta);

    auto* body = new QWidget(clientArea());
    buildGrid(body);
    layout->addWidget(body, 1);
    auto* log = new QWidget(clientArea());
    buildLog(log);
    layout->addWidget(log);
    resize(934, 545 + log->sizeHint().height() + Panel_ToolBar->sizeHint().height());
}

// The queries are children of the window, so they are destroyed after its members. Their events
// call into this object and are cleared while it is still whole.
TF_ConferenciaFisicaRedespachoImprimeEtiqueta::~TF_ConferenciaFisicaRedespachoImprimeEtiqueta()
{
    for (platform::Query* q : {Q_CabecalhoDetalhes, Q_ItemConferenciaFisica, Q_RegistroImpressao})
        q->events = {};
}

// Builds the read-only list of the order's earlier prints, its query and the timer that reads it
// again. The captions hold accents and go through fromUtf8; the field names are plain ASCII. The
// query's parameters are set in FormShow.
void TF_ConferenciaFisicaRedespachoImprimeEtiqueta::buildLog(QWidget* parent)
{
    Q_RegistroImpressao = new platform::Query(data::kDataBase, this);
    Q_RegistroImpressao->setObjectName(QStringLiteral("Q_RegistroImpressao"));
    Q_RegistroImpressao->setSql(checking::sql::registrosImpressao());
    auto* layout = new QVBoxLayout(parent);
    layout->setContentsMargins(0, 4, 0, 0);
    layout->setSpacing(2);
    auto* titulo = new QLabel(QStringLiteral("  Últimas impressões desta Ordem de Compra"), parent);
    QFont bold = titulo->font();
    bold.setBold(true);
    titulo->setFont(bold);
    layout->addWidget(titulo);
    platform::DataGrid* grid = view_RegistroImpressao = new platform::DataGrid(parent);
    grid->setObjectName(QStringLiteral("view_RegistroImpressao"));
    grid->setBandHeadersVisible(false);
    grid->addBand({});
    const struct
    {
        const char* caption;
        const char* field;
        int width;
    } columns[] = {{"Data", "DATA_IMPRESSAO", 118}, {"Material", "CODIGO_MATERIAL", 62}, {"Nome", "MATERIAL", 170},
                   {"Pedidas", "ETIQUETAS_PEDIDAS", 56},  {"Enviadas", "ETIQUETAS_ENVIADAS", 60}, {"Falhas", "ETIQUETAS_COM_FALHA", 50},
                   {"Estação", "ESTACAO", 90},            {"Usuário", "USUARIO", 70},             {"Porta", "PORTA", 110},
                   {"Falha", "FALHA", 200}};
    for (const auto& c : columns) {
        GridColumn column{QStringLiteral("view_RegistroImpressao") + QString::fromLatin1(c.field), QString::fromUtf8(c.caption),
                          QString::fromLatin1(c.field), c.width};
        column.editing = false;
        grid->addColumn(column);
    }
    grid->evenRowColor = Qt::white;
    grid->oddRowColor = kOddRows;
    grid->setFixedHeight(130);
    grid->setDataSet(Q_RegistroImpressao);
    layout->addWidget(grid);
    atualizaRegistros_ = new QTimer(this);
    atualizaRegistros_->setSingleShot(true);
    atualizaRegistros_->setInterval(200);
    connect(atualizaRegistros_, &QTimer::timeout, this, [this] {
        platform::guarded([this] {
            // Closing and opening runs the query again with the parameters FormShow set last,
            // which is enough because the order does not change between two openings of the
            // window.
            Q_RegistroImpressao->close();
            Q_RegistroImpressao->open();
        });
    });
}

// Taken from the header row, so it works the same for both ways of opening the window in
// Q_CabecalhoDetalhesBeforeOpen. Gives 0 while the header is closed. Together with numeroOrdem it
// is the key for reading and writing the print log.
double TF_ConferenciaFisicaRedespachoImprimeEtiqueta::anoOrdem() const
{
    return Q_CabecalhoDetalhes->active() ? Q_CabecalhoDetalhes->fieldByName(QStringLiteral("ANO_ORDEM_COMPRA")).asFloat() : 0;
}

double TF_ConferenciaFisicaRedespachoImprimeEtiqueta::numeroOrdem() const
{
    return Q_CabecalhoDetalhes->active() ? Q_CabecalhoDetalhes->fieldByName(QStringLiteral("NUMERO_ORDEM_COMPRA")).asFloat() : 0;
}

// Asks for a new reading of the log without doing it at once. A running timer is left alone, so
// labels ending at 0, 50 and 150 ms share one reading at 200 ms. Restarting it at each call would
// put the reading off for as long as labels keep ending.
void TF_ConferenciaFisicaRedespachoImprimeEtiqueta::atualizaRegistros()
{
    if (!atualizaRegistros_->isActive())
        atualizaRegistros_->start();
}

// Lays out the captions and the value labels. Each value label is registered in texts_ under its
// field name, and mostraCabecalho fills them from the header query through the same object.
void TF_ConferenciaFisicaRedespachoImprimeEtiqueta::buildHeader(QWidget* parent)
{
    auto* grid = new QGridLayout(parent);
    grid->setContentsMargins(8, 4, 8, 4);
    grid->setVerticalSpacing(2);
    auto text = [this](const QString& field, QWidget* owner, const QColor& color) { return texts_.cria(field, owner, color); };
    const struct
    {
        const char* caption;
        const char* field;
    } rows[] = {{"Destino", "EMPRESA_DESTINO"}, {"Fornecedor", "FORNECEDOR"}, {"Emissão", "DATA_EMISSAO"},
                {"Previsão de Entrega", "PREVISAO_ENTREGA"}};
    // Raised in the second addWidget of the loop, so a caption and its value share one row.
    int r = 0;
    for (const auto& row : rows) {
        grid->addWidget(new QLabel(QString::fromUtf8(row.caption), parent), r, 0);
        grid->addWidget(text(QString::fromLatin1(row.field), parent, kNavy), r++, 1);
    }
    auto* ordem = new QGroupBox(QStringLiteral("   Ordem Compra   "), parent);
    ordem->setObjectName(QStringLiteral("GroupBox_OrdemCompra"));
    auto* ordemLayout = new QGridLayout(ordem);
    ordemLayout->addWidget(new QLabel(QStringLiteral("Documento"), ordem), 0, 0);
    ordemLayout->addWidget(text(QStringLiteral("DOCUMENTO_OC"), ordem, kNavy), 0, 1);
    ordemLayout->addWidget(new QLabel(QStringLiteral("Situação"), ordem), 1, 0);
    ordemLayout->addWidget(text(QStringLiteral("SITUACAO_DESCRICAO"), ordem, kRed), 1, 1);
    // The span of 4 matches the four entries of rows; adding an entry there means adjusting the
    // span too.
    grid->addWidget(ordem, 0, 2, 4, 1);
    grid->setColumnStretch(1, 1);
}

// Builds the item grid in two bands: what was counted, which is read-only, and the label data,
// where pieces, label count and tick can be edited. Edits go into Q_ItemConferenciaFisica, from
// which the print reads them.
void TF_ConferenciaFisicaRedespachoImprimeEtiqueta::buildGrid(QWidget* parent)
{
    auto* layout = new QVBoxLayout(parent);
    layout->setContentsMargins(0, 0, 0, 0);
    platform::DataGrid* grid = view_RecepcaoFisicaMaterial = new platform::DataGrid(parent);
    grid->setAccessibleName(QStringLiteral("Materiais conferidos"));
    grid->setObjectName(QString(kGrid));
    // The band widths are the sums of their visible columns: 70 + 394 + 58 + 70 = 592 and 62 + 122
    // + 78 + 60 = 322. Widening one column means taking the room from another in the same band.
    grid->addBand({QStringLiteral("Recepção Física de Material"), 592});
    grid->addBand({QStringLiteral("Etiqueta"), 322});
    // Columns start read-only; the three that may be edited switch editing on for themselves after
    // this call.
    auto column = [](const QString& caption, const QString& field, int width, int band) {
        GridColumn c{QString(kGrid) + field, caption, field, width};
        c.band = band;
        c.editing = false;
        c.headerAlignment = Qt::AlignCenter;
        return c;
    };
    // The two bands keep their widths (592 and 322) with every caption whole: the room
    // "Unidade" and "Quantidade" need for their captions comes from the name and from the
    // barcode type, whose values ("Simples", "Prefixo 2") are short. The grid also widens
    // any column to its caption and values, for fonts wider than these.
    grid->addColumn(column(QStringLiteral("Material"), QStringLiteral("CODIGO_MATERIAL"), 70, 0));
    grid->addColumn(column(QStringLiteral("Nome"), QStringLiteral("MATERIAL"), 394, 0));
    grid->addColumn(column(QStringLiteral("Unidade"), QStringLiteral("CODIGO_UNIDADE_MEDIDA"), 58, 0));
    grid->addColumn(column(QStringLiteral("Conferido"), QStringLiteral("QUANTIDADE_CONFERIDA"), 70, 0));
    GridColumn id = column(QString(), QStringLiteral("ID_ITEM_CONFERENCIA_FISICA_OC"), 0, 0);
    id.visible = false;
    grid->addColumn(id);
    GridColumn pecas = column(QStringLiteral("Peças"), QStringLiteral("PECAS"), 62, 1);
    pecas.editing = true;
    pecas.editor = platform::EditorKind::Integer;
    pecas.displayFormat = QStringLiteral("0");
    pecas.headerColor = kEtiqueta;
    pecas.alignment = Qt::AlignRight | Qt::AlignVCenter;
    grid->addColumn(pecas);
    grid->addColumn(column(QStringLiteral("Tipo"), QStringLiteral("TIPO_CODIGO_BARRA_DESCRICAO"), 122, 1));
    GridColumn tipo = column(QString(), QStringLiteral("TIPO_CODIGO_BARRA"), 0, 1);
    tipo.visible = false;
    grid->addColumn(tipo);
    GridColumn quantidade = column(QStringLiteral("Quantidade"), QStringLiteral("QTDE_IMPRESSAO"), 78, 1);
    quantidade.editing = true;
    quantidade.headerColor = kEtiqueta;
    quantidade.alignment = Qt::AlignRight | Qt::AlignVCenter;
    grid->addColumn(quantidade);
    GridColumn imprimir = column(QStringLiteral("Imprimir"), QStringLiteral("IMPRIMIR"), 60, 1);
    imprimir.editing = true;
    imprimir.editor = platform::EditorKind::CheckBox;
    // The counting, the questions and the print loop take a row as ticked when this field reads
    // "1" as text. Another value here would leave every tick unseen by them.
    imprimir.checkedValue = 1;
    imprimir.uncheckedValue = 0;
    grid->addColumn(imprimir);
    grid->evenRowColor = Qt::white;
    grid->oddRowColor = kOddRows;
    grid->setFitColumnsToContents(true);
    grid->setColumnsFitWidth(true);
    grid->setDataSet(Q_ItemConferenciaFisica);
    // Text in the window-text colour; the label columns tinted after their header.
    grid->onCustomDrawCell = [this, grid](int, int col, platform::CellStyle& style) {
        style.text = palette().color(QPalette::WindowText);
        // The tint replaces the row's background, so the striping is carried into it: odd rows
        // pass 85 and the others 90, which keeps neighbouring rows apart in the tinted columns.
        if (const std::optional<QColor>& header = grid->column(col).headerColor)
            style.background = platform::AjustaLuminosidade(*header, style.background == grid->oddRowColor ? 85 : 90);
    };
    // Only a change of pieces recomputes the label count. A count typed by hand stays as typed
    // until the pieces of that row change, which overwrites it.
    grid->onEditValueChanged = [this, grid](int col) {
        if (grid->column(col).fieldName == QLatin1String("PECAS"))
            PecasAlteradas();
    };
    layout->addWidget(grid);
}

void TF_ConferenciaFisicaRedespachoImprimeEtiqueta::ofereceFilas()
{
    // Above the old port names: the configured ones, and above them this machine's print
    // queues, the default first (the list is kept a few seconds and asked within a limit).
    QStringList nomes = labels::configuracaoImpressao().aliases.keys();
    nomes.sort();
    QStringList filas = platform::printQueues();
    const QString padrao = platform::defaultPrintQueue();
    // removeAll reports how many entries it took out, so the default queue moves to the front only
    // when it was in the list; a default that the list lacks is not added.
    if (filas.removeAll(padrao) > 0)
        filas.prepend(padrao);
    nomes = filas + nomes;
    // Each name is inserted at position 0, so walking backwards leaves them in forward order: A, B
    // and X are inserted as X, B, A and read A, B, X above the fixed names. MatchFixedString
    // ignores case, and a name already present keeps its place.
    for (auto it = nomes.crbegin(); it != nomes.crend(); ++it)
        if (cbPorta->findText(*it, Qt::MatchFixedString) < 0)
            cbPorta->insertItem(0, *it);
}

// --- opening -------------------------------------------------------------------------------

void TF_ConferenciaFisicaRedespachoImprimeEtiqueta::FormShow()
{
    TF_Single_Form5::FormShow();
    // A port kept by the workstation: the first line of PORT.INI from its 8th character,
    // the user's file first, then the working folder's, then the site's.
    QFile ini;
    // The first folder holding the file ends the search, even if that file then cannot be opened
    // or has no usable port.
    for (const QString& pasta : {platform::userSettingsFolder(), QDir::currentPath(), platform::systemSettingsFolder()}) {
        ini.setFileName(QDir(pasta).filePath(QStringLiteral("PORT.INI")));
        if (ini.exists())
            break;
    }
    // When no folder has the file, ini still names the last candidate. Opening it fails and the
    // port text stays as it was.
    if (ini.open(QIODevice::ReadOnly | QIODevice::Text)) {
        const QString linha = QString::fromLocal8Bit(ini.readLine());
        // Seven characters are skipped, so "1234567LPT1" gives "LPT1". The trim also removes the
        // line end that readLine keeps. A line of seven characters or fewer empties the port, and
        // B_ImprimirClick then refuses to print until one is chosen.
        cbPorta->setEditText(linha.mid(7).trimmed());
    }
    if (Redespacho == 1)
        data::ExcluiClausulaIn(1); // the order's every check, whatever was listed before
    // The header has to be read first: the item query's beforeOpen and the log parameters below
    // both use its row. Opening the items earlier would list them for the order shown before, or
    // for keys of 0.
    Q_CabecalhoDetalhes->close();
    Q_CabecalhoDetalhes->open();
    Q_ItemConferenciaFisica->close();
    Q_ItemConferenciaFisica->open();
    // This query has no beforeOpen event, so its keys are set here; the refresh timer reuses them.
    Q_RegistroImpressao->paramByName(QStringLiteral("ANO_ORDEM_COMPRA")).setAsFloat(anoOrdem());
    Q_RegistroImpressao->paramByName(QStringLiteral("NUMERO_ORDEM_COMPRA")).setAsFloat(numeroOrdem());
    Q_RegistroImpressao->close();
    Q_RegistroImpressao->open();
}

// Sets the keys for one of two ways of opening. For a redispatch the check id stays 0 and the
// order comes from the window's own fields; otherwise check and order come from the workspace. The
// REDESPACHO parameter tells the query which of the two applies.
void TF_ConferenciaFisicaRedespachoImprimeEtiqueta::Q_CabecalhoDetalhesBeforeOpen()
{
    platform::Query& q = *Q_CabecalhoDetalhes;
    double id = 0, numero = 0, ano = 0;
    if (Redespacho == 1) {
        // The order of the redispatch row the window was opened on, with its checks.
        numero = numero_ordem_compra;
        ano = ano_ordem_compra;
    } else {
        id = workspace.idConferencia;
        numero = workspace.numeroOrdemCompra;
        ano = workspace.anoOrdemCompra;
    }
    q.paramByName(QStringLiteral("ID_CONFERENCIA_FISICA_OC")).setAsFloat(id);
    q.paramByName(QStringLiteral("NUMERO_ORDEM_COMPRA")).setAsFloat(numero);
    q.paramByName(QStringLiteral("ANO_ORDEM_COMPRA")).setAsFloat(ano);
    q.paramByName(QStringLiteral("REDESPACHO")).setAsInteger(Redespacho);
}

void TF_ConferenciaFisicaRedespachoImprimeEtiqueta::Q_ItemConferenciaFisicaBeforeOpen()
{
    const platform::DataSet& h = *Q_CabecalhoDetalhes;
    const bool hasRow = h.active() && !h.isEmpty();
    // Without a header row the order and check keys go out as 0, so the list does not fall back to
    // the keys of an order shown earlier. The company comes from the workspace either way.
    auto value = [&](const char* field) { return hasRow ? h.fieldByName(QString::fromLatin1(field)).asFloat() : 0.0; };
    platform::Query& q = *Q_ItemConferenciaFisica;
    q.paramByName(QStringLiteral("NUMERO_ORDEM_COMPRA")).setAsFloat(value("NUMERO_ORDEM_COMPRA"));
    q.paramByName(QStringLiteral("ANO_ORDEM_COMPRA")).setAsFloat(value("ANO_ORDEM_COMPRA"));
    q.paramByName(QStringLiteral("ID_CONFERENCIA_FISICA_OC")).setAsFloat(value("ID_CONFERENCIA_FISICA_OC")); // null is 0
    q.paramByName(QStringLiteral("CODIGO_EMPRESA")).setAsFloat(workspace.empresa);
}

// Runs after each opening of the header query. A header without a row empties the document and
// series, so those of an earlier order do not stay on screen.
void TF_ConferenciaFisicaRedespachoImprimeEtiqueta::mostraCabecalho()
{
    texts_.mostra(*Q_CabecalhoDetalhes);
    const bool hasRow = Q_CabecalhoDetalhes->active() && !Q_CabecalhoDetalhes->isEmpty();
    Edt_Documento->setText(hasRow ? Q_CabecalhoDetalhes->fieldByName(QStringLiteral("NUMERO_NOTA_ENTRADA")).asString() : QString());
    Edt_Serie->setText(hasRow ? Q_CabecalhoDetalhes->fieldByName(QStringLiteral("SERIE")).asString() : QString());
}

// --- pieces and counts -------------------------------------------------------------------------

namespace {
// One wording for the two places that refuse a piece count of zero or less: typing it, in
// PecasAlteradas, and printing it, in materialImpressao.
QString pecasMaiorQueZero()
{
    return QStringLiteral("Atenção! A quantidade de Peças por Etiqueta deve ser maior que zero.");
}
} // namespace

// Recomputes the row's label count after its pieces per label changed: the counted quantity
// divided by the pieces goes through QuantidadeEtiquetas. With 100 counted and 25 pieces the
// quotient is 4. Rows of barcode type 0 take one piece per label at most, and zero or less is
// refused for every type.
void TF_ConferenciaFisicaRedespachoImprimeEtiqueta::PecasAlteradas()
{
    platform::DataSet& item = *Q_ItemConferenciaFisica;
    platform::Field& pecas = item.fieldByName(QStringLiteral("PECAS"));
    bool numerico = false;
    const double p = pecas.isNull() ? 0 : pecas.value().toDouble(&numerico);
    // An empty cell goes on as 0 and is refused below. Text that is not a number ends here, with
    // pieces and label count left untouched.
    if (!numerico && !pecas.isNull())
        return;
    // Throws at its end and so does not return to the caller; the division further down is reached
    // only with p above 0.
    auto recusa = [&](const QString& mensagem) {
        // The cell goes back to its value before the edit, which the label count was made
        // for: pieces and labels keep agreeing (1 when it had none).
        const QVariant antes = view_RecepcaoFisicaMaterial->valueBeforeEdit();
        if (antes.isNull() || antes.toDouble() <= 0)
            pecas.setAsFloat(1);
        else
            pecas.setValue(antes);
        // Posted before the message, so the row already holds the restored value while the dialog
        // is open.
        item.post();
        platform::messageDlg(mensagem, MsgType::Warning);
        throw EAbort();
    };
    if (p > 1 && item.fieldByName(QStringLiteral("TIPO_CODIGO_BARRA")).asFloat() == 0)
        recusa(QStringLiteral("Atenção! Não é permitido informar mais do que uma Peça para Etiquetas Simples."));
    if (p <= 0) // an emptied cell too: no label of no pieces
        recusa(pecasMaiorQueZero());
    // The row may still be in edit from the typing; only a row at rest has to be put into edit
    // before the field is written.
    if (item.state() == DataSetState::Browse)
        item.edit();
    item.fieldByName(QStringLiteral("QTDE_IMPRESSAO"))
        .setAsFloat(checking::QuantidadeEtiquetas(item.fieldByName(QStringLiteral("QUANTIDADE_CONFERIDA")).asFloat() / p));
    item.post();
}

// --- printing ----------------------------------------------------------------------------------

int TF_ConferenciaFisicaRedespachoImprimeEtiqueta::QuantidadeItensImprimir() const
{
    const platform::DataSet& item = *Q_ItemConferenciaFisica;
    // With a closed list or a missing field f stays null, the loop does not start and the result
    // is 0. Rows are read by index, which leaves the user's current row where it is.
    const platform::Field* f = item.active() ? item.findField(QStringLiteral("IMPRIMIR")) : nullptr;
    int n = 0;
    for (int r = 0; f && r < item.recordCount(); ++r)
        n += platform::Field::variantToString(item.rowValue(r, f->index())) == QLatin1String("1") ? 1 : 0;
    return n;
}

// Runs the print in stages, each of which can end it. Port, selection and the user's answers come
// first, then every ticked material is checked, and only after that are log records written and
// the batch started. A refusal shows its message and throws EAbort; a question answered with no
// just returns.
void TF_ConferenciaFisicaRedespachoImprimeEtiqueta::B_ImprimirClick()
{
    if (cbPorta->currentText().trimmed().isEmpty()) {
        platform::messageDlg(QStringLiteral("A porta de impressão não foi selecionada!"), MsgType::Warning);
        throw EAbort();
    }
    // Checked before the port is written to the print log.
    try {
        platform::checkPortText(cbPorta->currentText());
    } catch (const platform::EPrintError& e) {
        platform::messageDlg(e.message(), MsgType::Warning);
        throw EAbort();
    }
    if (QuantidadeItensImprimir() == 0) {
        platform::messageDlg(QStringLiteral("Nenhum Material foi selecionado para impressão!"), MsgType::Warning);
        throw EAbort();
    }
    if (platform::messageDlg(QStringLiteral("Deseja enviar os dados para impressora?"), MsgType::Confirmation,
                             platform::mbYes | platform::mbNo) != platform::mrYes)
        return;
    if (!confirmaReimpressao())
        return;
    if (!confirmaQuantidade())
        return;
    platform::DataSet& item = *Q_ItemConferenciaFisica;
    item.checkBrowseMode();
    QList<TGeraEtiquetaTesteira::Pedido> pedidos;
    QList<MaterialImpressao> materiais;
    QList<double> registros; // the print log's record of each material
    {
        view_RecepcaoFisicaMaterial->beginUpdate();
        // Runs on every way out of this block, including the EAbort of a refused material, so the
        // grid is not left waiting for endUpdate. The list ends on its first row.
        const auto volta = qScopeGuard([this, &item] {
            if (item.active() && !item.isEmpty())
                item.first();
            view_RecepcaoFisicaMaterial->endUpdate();
        });
        // One layout for the company's materials, read once for the print. Every material
        // is checked before anything is logged or sent: a refused one stops the print whole.
        const std::optional<checking::LayoutEtiqueta> layout = checking::layoutEtiquetaMaterial(workspace.empresa);
        checking::VerificacaoLayout verificacao(layout);
        // A print of hundreds of materials checks for a while: the window keeps painting
        // and its timers run between materials (input waits until the print is under way).
        QElapsedTimer semEventos;
        semEventos.start();
        for (item.first(); !item.eof(); item.next()) {
            if (item.fieldByName(QStringLiteral("IMPRIMIR")).asString() == QLatin1String("1"))
                materiais << materialImpressao(layout, verificacao);
            // Tested after each row, ticked or not. With rows that take 4 ms each, events run
            // after the fourth, at 16 ms, and the clock starts again.
            if (semEventos.elapsed() >= kIntervaloEventosMs) {
                QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
                semEventos.restart();
            }
        }
        // The print log's records of every material, in one statement.
        QList<std::pair<double, int>> pedidosMateriais;
        // Keeps the order of materiais. The records returned are matched by position, so entry i
        // of registros belongs to entry i of materiais, both for the callbacks and for the failure
        // path below.
        for (const MaterialImpressao& m : std::as_const(materiais))
            pedidosMateriais.append({m.codigo, m.etiquetas});
        registros =
            checking::registraImpressao(anoOrdem(), numeroOrdem(), pedidosMateriais, layout ? layout->id : 0, cbPorta->currentText());
        // A new print, nothing refused: the status line counts its labels from here (a
        // print refused above leaves the count of one still under way alone).
        ++impressao_;
        // Reset together with the new print number. Callbacks of the print before still hold the
        // old number and leave these counters alone.
        enviadas_ = terminadas_ = falhas_ = confirmadas_ = 0;
        avisouEnvio_ = false;
        motivoFalha_.clear();
        mostraEnvio();
        for (int i = 0; i < materiais.size(); ++i)
            ImprimeEtiquetaItem(materiais.at(i), registros.value(i), pedidos);
    }
    atualizaRegistros();
    // Despite its name, enviadas_ holds the labels asked for: counts of 10, 0 and 5 give two
    // requests and 15. It is set before the batch is made because labels can end during that call,
    // and mostraEnvio shows nothing while it is 0.
    for (const TGeraEtiquetaTesteira::Pedido& p : std::as_const(pedidos))
        enviadas_ += p.vezes;
    // The whole print is one batch: one thread and one connection, its labels in order.
    const TGeraEtiquetaTesteira* lote = nullptr;
    try {
        // The batch gets the application object instead of this window, and its callbacks allow
        // for a window closed before the last label ends.
        lote = TGeraEtiquetaTesteira::CriarLote(pedidos, QCoreApplication::instance());
    } catch (const std::exception& e) {
        // No run was made: the print's records count every label as failed.
        const auto* erro = dynamic_cast<const platform::Exception*>(&e);
        // The platform's exceptions carry their text in message(); any other standard exception
        // has only what().
        const QString motivo = erro ? erro->message() : QString::fromUtf8(e.what());
        for (int i = 0; i < registros.size(); ++i)
            checking::contaEtiquetasAdiadas(registros.at(i), 0, materiais.value(i).etiquetas, motivo);
        // Makes the status line add up for a batch that never ran: with 15 labels it reads 0 of
        // 15, 15 failed. The exception then goes on to the caller.
        terminadas_ = falhas_ = enviadas_;
        mostraEnvio();
        throw;
    }
    mostraEnvio();
    // A null batch without requests is no failure: the ticked materials all had a count of 0, and
    // no message is due.
    if (!lote && !pedidos.isEmpty()) {
        // Every label has ended already: the batch's thread could not start.
        if (motivoFalha_.isEmpty()) {
            motivoFalha_ = TGeraEtiquetaTesteira::naoIniciada();
            mostraEnvio();
        }
        platform::messageDlg(TGeraEtiquetaTesteira::naoIniciada(), MsgType::Error);
    }
    // "Impressão enviada!" waits for the first label that reached the printer: a print of
    // which nothing left has only its failure message.
}

// Tells whether the print may go on: every ticked row's count must be within range, and a total
// above kEtiquetasSemConfirmacao must be confirmed. The first count out of range ends the check
// with a message naming its material.
bool TF_ConferenciaFisicaRedespachoImprimeEtiqueta::confirmaQuantidade()
{
    const platform::DataSet& item = *Q_ItemConferenciaFisica;
    const int imprimir = item.fieldByName(QStringLiteral("IMPRIMIR")).index();
    const int quantidade = item.fieldByName(QStringLiteral("QTDE_IMPRESSAO")).index();
    const int material = item.fieldByName(QStringLiteral("CODIGO_MATERIAL")).index();
    qint64 total = 0;
    for (int r = 0; r < item.recordCount(); ++r) {
        if (platform::Field::variantToString(item.rowValue(r, imprimir)) != QLatin1String("1"))
            continue;
        const double n = item.rowValue(r, quantidade).toDouble();
        // Written as a negated range so that a value that is not a number, for which every
        // comparison is false, is refused too. The test comes before arredonda, so only counts
        // within the limit are rounded and added.
        if (!(n >= 0 && n <= kMaximoEtiquetasMaterial)) {
            platform::messageDlg(QStringLiteral("A quantidade de etiquetas do material %1 deve estar entre 0 e %2.")
                                     .arg(platform::Field::variantToString(item.rowValue(r, material)),
                                          platform::formatFloat(QStringLiteral(",0"), kMaximoEtiquetasMaterial)),
                                 MsgType::Warning);
            return false;
        }
        // Rounded per material, as materialImpressao does, so the total in the question is the
        // number of labels that will be requested.
        total += checking::arredonda(n);
    }
    if (total <= kEtiquetasSemConfirmacao)
        return true;
    return platform::messageDlg(QStringLiteral("Confirma a impressão de %1 etiquetas?")
                                    .arg(platform::formatFloat(QStringLiteral(",0"), double(total))),
                                MsgType::Confirmation, platform::mbYes | platform::mbNo) == platform::mrYes;
}

// Checks the item list's current row and builds its label, so the caller has to place the list on
// the row first. It writes nothing to the log or the printer; a refusal throws EAbort, and
// B_ImprimirClick relies on that to drop the whole print.
TF_ConferenciaFisicaRedespachoImprimeEtiqueta::MaterialImpressao
TF_ConferenciaFisicaRedespachoImprimeEtiqueta::materialImpressao(const std::optional<checking::LayoutEtiqueta>& layout,
                                                                 checking::VerificacaoLayout& verificacao)
{
    const platform::DataSet& item = *Q_ItemConferenciaFisica;
    MaterialImpressao m;
    m.codigo = item.fieldByName(QStringLiteral("CODIGO_MATERIAL")).asFloat();
    m.etiquetas = checking::arredonda(item.fieldByName(QStringLiteral("QTDE_IMPRESSAO")).asFloat());
    const platform::Field& pecas = item.fieldByName(QStringLiteral("PECAS"));
    // PecasAlteradas guards typed values only. A row the user did not touch arrives here with the
    // pieces the query gave it, so they are tested again.
    if (pecas.isNull() || pecas.asFloat() <= 0) {
        platform::messageDlg(pecasMaiorQueZero(), MsgType::Warning);
        throw EAbort();
    }
    const QString recusa = verificacao.recusa(m.codigo, m.etiquetas);
    if (!recusa.isEmpty()) {
        platform::messageDlg(recusa, MsgType::Warning);
        throw EAbort();
    }
    // The layout is dereferenced only after recusa came back empty. The checker was built from the
    // same layout, so its refusal has to cover a missing one.
    m.etiqueta = checking::etiquetaMaterial(*layout, cbPorta->currentText(), workspace.empresa,
                                            item.fieldByName(QStringLiteral("PECAS")).asFloat(),
                                            item.fieldByName(QStringLiteral("CODIGO_MATERIAL")).asString());
    return m;
}

// Sends nothing by itself: it adds one request for the material's labels to the batch, with the
// callbacks that follow each label. conta may run on the label run's thread, so it captures no
// window and touches only the log; window state changes in aoTerminar alone, through the guarded
// pointer.
void TF_ConferenciaFisicaRedespachoImprimeEtiqueta::ImprimeEtiquetaItem(const MaterialImpressao& material, double registro,
                                                                        QList<TGeraEtiquetaTesteira::Pedido>& pedidos)
{
    // A copy, because the callbacks run later: by then impressao_ may already belong to another
    // print.
    const int impressao = impressao_;
    const QPointer<TF_ConferenciaFisicaRedespachoImprimeEtiqueta> janela(this);
    // The log counts every label, also those that end after the window was closed: on the
    // label run's thread and connection as the label ends, or here when it could not.
    const auto textoFalha = [](const ResultadoEtiqueta& r) {
        const QString falha = r.erro.isEmpty() ? r.mensagem : r.erro;
        return r.motivo.isEmpty() ? falha : falha + QStringLiteral(" — ") + r.motivo;
    };
    const auto conta = [registro, textoFalha](const ResultadoEtiqueta& r, const QString& baseDados) {
        checking::contaEtiquetaImpressa(registro, r.etiquetaImpressa && r.erro.isEmpty(), textoFalha(r), baseDados);
    };
    const TGeraEtiquetaTesteira::AoTerminar aoTerminar = [janela, impressao, registro, textoFalha](const ResultadoEtiqueta& r) {
        const bool enviada = r.etiquetaImpressa && r.erro.isEmpty();
        // registrada is false when conta did not get the label into the log. Counting here only in
        // that case gives each label one entry, and doing it before the return below covers closed
        // windows and earlier prints as well.
        if (!r.registrada)
            checking::contaEtiquetasAdiadas(registro, enviada ? 1 : 0, enviada ? 0 : 1, textoFalha(r));
        if (!janela || impressao != janela->impressao_)
            return; // a label of an earlier print
        ++janela->terminadas_;
        // Only the first reason of a print is kept, so a long run of failures does not keep
        // changing the status line.
        if (!enviada && janela->motivoFalha_.isEmpty())
            janela->motivoFalha_ = r.motivo;
        // Confirmed labels are counted among the sent ones only, so confirmadas_ cannot exceed
        // terminadas_ minus falhas_; mostraEnvio compares the two.
        if (!enviada)
            ++janela->falhas_;
        else if (r.confirmada)
            ++janela->confirmadas_;
        janela->mostraEnvio();
        janela->atualizaRegistros();
        if (enviada && !janela->avisouEnvio_) {
            // Once per print, after this label's end has been delivered to every listener.
            janela->avisouEnvio_ = true;
            // The flag is already set, so labels ending before the message appears do not queue a
            // second one. The timer is tied to the window and does not fire once it is destroyed,
            // and the print number is compared again in case a new print began meanwhile.
            QTimer::singleShot(0, janela, [janela, impressao] {
                if (janela && impressao == janela->impressao_)
                    platform::guarded([] { platform::messageDlg(QStringLiteral("Impressão enviada!"), MsgType::Information); });
            });
        }
    };
    // Each label is a run of its own, with its own box number.
    if (material.etiquetas > 0)
        pedidos.append({material.etiqueta, false, aoTerminar, conta, material.etiquetas});
}

// Previews one label for the list's current row, whatever is ticked and whatever its label count;
// the layout is checked for a quantity of 1. Nothing goes to the print log, and the port may still
// be empty, as it is only passed on to the label.
void TF_ConferenciaFisicaRedespachoImprimeEtiqueta::B_VisualizarClick()
{
    const platform::DataSet& item = *Q_ItemConferenciaFisica;
    if (!item.active() || item.isEmpty())
        return;
    const double empresa = workspace.empresa;
    const std::optional<checking::LayoutEtiqueta> layout = checking::layoutEtiquetaMaterial(empresa);
    const QString recusa = checking::recusaLayout(layout, item.fieldByName(QStringLiteral("CODIGO_MATERIAL")).asFloat(), 1);
    if (!recusa.isEmpty()) {
        platform::messageDlg(recusa, MsgType::Warning);
        throw EAbort();
    }
    const TEtiqueta e = checking::etiquetaMaterial(*layout, cbPorta->currentText(), empresa,
                                                   item.fieldByName(QStringLiteral("PECAS")).asFloat(),
                                                   item.fieldByName(QStringLiteral("CODIGO_MATERIAL")).asString());
    const QString resolucao = labels::codigoResolucao();
    QStringList comandos;
    const QString zpl = checking::primeiraEtiquetaMaterial(*layout, e, resolucao, &comandos);
    if (zpl.isEmpty()) {
        platform::messageDlg(QStringLiteral("O Layout Etiqueta não gerou nenhuma etiqueta para este material."), MsgType::Warning);
        throw EAbort();
    }
    // The resolution is read once and used both to build the label and for the preview's dpi, so
    // the two agree. The commands collected while building it become the notice passed to the
    // preview.
    TF_VisualizaEtiqueta janela(zpl, labels::dpiDaResolucao(resolucao), QStringLiteral("Etiqueta - ") + layout->descricao, this,
                                labels::avisoComandosNosValores(comandos));
    janela.exec();
}

// Asks before printing materials that the log already has for this order. Only ticked rows count:
// with 10 and 20 ticked and earlier prints of 20 and 30, the question lists 20 alone. Without a
// match it returns true and asks nothing.
bool TF_ConferenciaFisicaRedespachoImprimeEtiqueta::confirmaReimpressao()
{
    const QMap<double, QString> impressos = checking::impressoesAnteriores(anoOrdem(), numeroOrdem());
    if (impressos.isEmpty())
        return true;
    const platform::DataSet& item = *Q_ItemConferenciaFisica;
    const int imprimir = item.fieldByName(QStringLiteral("IMPRIMIR")).index();
    const int codigo = item.fieldByName(QStringLiteral("CODIGO_MATERIAL")).index();
    const int nome = item.fieldByName(QStringLiteral("MATERIAL")).index();
    QStringList linhas;
    for (int r = 0; r < item.recordCount(); ++r) {
        if (platform::Field::variantToString(item.rowValue(r, imprimir)) != QLatin1String("1"))
            continue;
        const double material = platform::Field::variantToFloat(item.rowValue(r, codigo));
        if (impressos.contains(material))
            linhas << platform::Field::variantToString(item.rowValue(r, codigo)) + QStringLiteral(" - ") +
                          platform::Field::variantToString(item.rowValue(r, nome)) + QStringLiteral(": ") + impressos.value(material);
    }
    if (linhas.isEmpty())
        return true;
    return platform::messageDlg(checking::perguntaReimpressao(linhas), MsgType::Confirmation, platform::mbYes | platform::mbNo) ==
           platform::mrYes;
}

// Rebuilds the status line from the counters, so it can be called after any change to them. With
// 15 asked for, 12 ended, 2 failed and 4 confirmed it reads "Etiquetas enviadas: 10 de 15, 4
// confirmadas pela impressora (2 com falha)", followed by the first failure's reason.
void TF_ConferenciaFisicaRedespachoImprimeEtiqueta::mostraEnvio()
{
    if (enviadas_ == 0) {
        lblEnvio->clear();
        return;
    }
    // "Impressas" only when the printer said it took every label sent; a file, a device,
    // a queue or a printer that does not answer its status query got them "enviadas".
    const int enviadas = terminadas_ - falhas_;
    // Looks only at the labels ended so far. The wording can therefore go back from "impressas" to
    // "enviadas" when a later label is sent without confirmation.
    const bool impressas = enviadas > 0 && confirmadas_ == enviadas;
    // Counts with the thousands separator, as the window's questions write them ("1.000").
    const auto n = [](int quantidade) { return platform::formatFloat(QStringLiteral(",0"), double(quantidade)); };
    QString texto = (impressas ? QStringLiteral("Etiquetas impressas: %1 de %2") : QStringLiteral("Etiquetas enviadas: %1 de %2"))
                        .arg(n(enviadas), n(enviadas_));
    if (confirmadas_ > 0 && !impressas)
        texto += QStringLiteral(", %1 confirmadas pela impressora").arg(n(confirmadas_));
    if (falhas_ > 0)
        texto += QStringLiteral(" (%1 com falha)").arg(n(falhas_));
    if (!motivoFalha_.isEmpty())
        texto += QStringLiteral(" — ") + motivoFalha_; // the port's reason, once for the print
    lblEnvio->setText(texto); // drawn cut to the room it has: the window keeps its size
}
