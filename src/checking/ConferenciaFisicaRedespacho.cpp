/*
 * Runs the main window for the physical checking of supplies, with one tab for purchase orders and
 * one for redispatches. The constructor builds widgets and queries, binds the grids and then
 * searches through FormCreate. A search closes and reopens the visible tab's query, whose
 * beforeOpen event copies the filters into parameters. For purchases, opening and scrolling
 * refresh selecao_ and the buttons from the current row's situation and the user's rights. Ticks
 * live only in the query's cache and feed bulk marking, release and undo. Detail and label windows
 * run modally and receive callbacks into this window through contexto().
 */
#include "ConferenciaFisicaRedespacho.h"

#include "ConferenciaFisicaRedespachoComprasDetalhe.h"
#include "ConferenciaFisicaRedespachoDetalhe.h"
#include "ConferenciaFisicaRedespachoImprimeEtiqueta.h"
#include "ConferenciaFisicaRedespachoLiberar.h"
#include "DatabaseRoutines.h"
#include "FechamentoRedespacho.h"
#include "Liberacao.h"
#include "Preview.h"
#include "ToolBarOrder.h"
#include "WorkspaceMessages.h"
#include "WorkspaceSql.h"
#include "core/Exceptions.h"
#include "core/FormatSettings.h"
#include "db/Database.h"
#include "db/Query.h"
#include "db/UpdateSql.h"
#include "ui/Accessibility.h"
#include "ui/DataGrid.h"
#include "ui/DateEdit.h"
#include "ui/GridModel.h"
#include "ui/Messages.h"

#include <QTimer>

#include <QCheckBox>
#include <QComboBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QTabWidget>
#include <QToolButton>
#include <QVBoxLayout>

using platform::EAbort;
using platform::GridColumn;
using platform::MsgType;

// Returns a reference to a static pointer, so callers can set it as well as read it. QPointer
// turns null by itself when the window is destroyed, so it must be tested before use.
QPointer<TF_ConferenciaFisicaRedespacho>& F_ConferenciaFisicaRedespacho()
{
    static QPointer<TF_ConferenciaFisicaRedespacho> latest;
    return latest;
}

namespace {
constexpr QColor kEvenRows(240, 240, 240);

// For the purchase boxes, caption and colour are data and not only looks: corSituacao compares a
// row's SITUACAO_COMPRA with the caption and takes the colour back from the WindowText role set
// below. Changing such a caption alone would leave the rows of that situation uncoloured.
QCheckBox* situationBox(const QString& name, const QString& caption, const QColor& color, bool ticked, QWidget* parent)
{
    auto* box = new QCheckBox(caption, parent);
    box->setObjectName(name);
    box->setChecked(ticked);
    QPalette p = box->palette();
    p.setColor(QPalette::WindowText, color);
    box->setPalette(p);
    return box;
}

QWidget* situationPanel(const QString& name, const QList<QCheckBox*>& boxes, QWidget* parent)
{
    auto* panel = new QWidget(parent);
    panel->setObjectName(name);
    auto* layout = new QHBoxLayout(panel);
    layout->setContentsMargins(4, 2, 4, 2);
    layout->addWidget(new QLabel(QStringLiteral("Situação"), panel));
    for (QCheckBox* box : boxes) {
        // The boxes were created with the window as parent; from here on the panel owns them and
        // they show and hide with its tab.
        box->setParent(panel);
        layout->addWidget(box);
    }
    layout->addStretch(1);
    return panel;
}

// Read-only column whose name joins grid and field, as in View_ComprasSERIE. That keeps names
// apart where captions repeat: "Data" and "Usuário" each appear in two bands. The band number is
// the zero-based position of an addBand call, so inserting a band shifts the numbers used in
// buildGrids.
GridColumn column(const QString& grid, const QString& caption, const QString& field, int band,
                  const QString& format = QString())
{
    GridColumn c{grid + field, caption, field};
    c.band = band;
    c.editing = false;
    c.displayFormat = format;
    return c;
}
} // namespace

TF_ConferenciaFisicaRedespacho::TF_ConferenciaFisicaRedespacho(QWidget* parent) : TF_Single_Form5(parent)
{
    setObjectName(QStringLiteral("F_ConferenciaFisicaRedespacho"));
    setWindowTitle(QStringLiteral("Conferência Física de Suprimentos"));
    setWindowFlags(windowFlags() | Qt::WindowMaximizeButtonHint);
    // The order matters: buildGrids binds the grids to queries made in buildWindow, and FormCreate
    // ends with a search that needs the events, columns and filters already in place.
    buildWindow();
    buildGrids();
    buildReceipt();
    FormCreate();
    // A lost connection replaced (perhaps by the server that took over): the lists shown
    // are read again, since what they show may have changed meanwhile.
    if (platform::Database* db = platform::Database::find(QString(data::kDataBase)))
        connect(
            db, &platform::Database::reconnected, this,
            [this] {
                // The connection is queued, so the lists are reopened from the event loop and not
                // inside the code that emitted reconnected. A closed list stays closed, and a
                // reopened one uses the filters as they stand now, since its beforeOpen event runs
                // again.
                platform::guarded([this] {
                    for (platform::Query* lista : {Qr_Compras, Q_Redespacho}) {
                        if (lista->active()) {
                            lista->close();
                            lista->open();
                        }
                    }
                });
            },
            Qt::QueuedConnection);
}

// Members such as Up_Compras are destroyed right after this body, while Qr_Compras lives until the
// QObject base deletes its children. Without the reset the query would hold a dangling pointer to
// its update object in between.
TF_ConferenciaFisicaRedespacho::~TF_ConferenciaFisicaRedespacho()
{
    Qr_Compras->setUpdateObject(nullptr); // the list is a child and outlives the members
}

void TF_ConferenciaFisicaRedespacho::buildWindow()
{
    Panel_Separator_1->setProperty("Tag", 0);
    B_Localiza = addToolButton(QStringLiteral("B_Localiza"), QStringLiteral("&Localiza"), QStringLiteral("Localiza um registro"), 2);
    B_ImprimirEtiqueta = addToolButton(QStringLiteral("B_ImprimirEtiqueta"), QStringLiteral("&Imprimir Etiqueta"),
                                       QStringLiteral("Imprimir etiquetas dos materiais conferidos"), 3, 110);
    // The caption depends on the mode of selecao_, release or undo, and AtualizaBotoes writes it
    // again when the current row or the ticks change.
    B_Liberar = addToolButton(QStringLiteral("B_Liberar"), checking::legenda(selecao_.modo()),
                              QStringLiteral("Liberar para a Conferência Física"), 4, 130);
    B_Conferir = addToolButton(QStringLiteral("B_Conferir"), QStringLiteral("&Conferir"), QStringLiteral("Conferência Física"), 5);
    B_Recibo = addToolButton(QStringLiteral("B_Recibo"), QStringLiteral("&Recibo"), QStringLiteral("Recibo da Conferência Física"), 6);
    // Handlers stop by throwing, be it EAbort after a warning or a database error, and an
    // exception must not travel through Qt's signal delivery. Each click therefore runs inside
    // platform::guarded, and a new button needs the same connection.
    auto connectGuarded = [this](QToolButton* button, void (TF_ConferenciaFisicaRedespacho::*handler)()) {
        connect(button, &QToolButton::clicked, this, [this, handler] { platform::guarded([&] { (this->*handler)(); }); });
    };
    connectGuarded(B_Localiza, &TF_ConferenciaFisicaRedespacho::B_LocalizaClick);
    connectGuarded(B_Liberar, &TF_ConferenciaFisicaRedespacho::B_LiberarClick);
    connectGuarded(B_Conferir, &TF_ConferenciaFisicaRedespacho::B_ConferirClick);
    connectGuarded(B_Recibo, &TF_ConferenciaFisicaRedespacho::B_ReciboClick);
    connectGuarded(B_ImprimirEtiqueta, &TF_ConferenciaFisicaRedespacho::B_ImprimirEtiquetaClick);

    // Filters: delivery company and expected delivery dates.
    auto* filters = new QWidget(clientArea());
    filters->setObjectName(QStringLiteral("pnlFiltros"));
    auto* filterLayout = new QHBoxLayout(filters);
    filterLayout->addWidget(new QLabel(QStringLiteral("Local de Entrega"), filters));
    cmbEmpresa = new QComboBox(filters);
    cmbEmpresa->setObjectName(QStringLiteral("cmbEmpresa"));
    cmbEmpresa->setMinimumWidth(360);
    filterLayout->addWidget(cmbEmpresa);
    filterLayout->addSpacing(16);
    auto* previsao = new QLabel(QStringLiteral("Previsão Entrega"), filters);
    filterLayout->addWidget(previsao);
    auto* ate = new QLabel(QStringLiteral("até"), filters);
    ate->setObjectName(QStringLiteral("lblPrevisaoAte"));
    // Makes both ends of the range. On the second pass the pointer just assigned is edtDataFinal
    // itself, so the "até" label enters the layout right before it, giving first date, "até", last
    // date.
    for (platform::DateEdit** edit : {&edtDataInicial, &edtDataFinal}) {
        *edit = new platform::DateEdit(filters); // typed digits fill the places, as in a masked edit
        if (*edit == edtDataFinal)
            filterLayout->addWidget(ate);
        filterLayout->addWidget(*edit);
    }
    edtDataInicial->setObjectName(QStringLiteral("edtDataInicial"));
    edtDataFinal->setObjectName(QStringLiteral("edtDataFinal"));
    // Each end of the range tied to its caption; the end's name says which range it ends.
    platform::tieCaption(previsao, edtDataInicial);
    ate->setBuddy(edtDataFinal);
    edtDataFinal->setAccessibleName(QStringLiteral("Previsão Entrega até"));
    filterLayout->addStretch(1);

    PgC_Suprimentos = new QTabWidget(clientArea());
    PgC_Suprimentos->setObjectName(QStringLiteral("PgC_Suprimentos"));
    TabS_Compra = new QWidget;
    TabS_Compra->setObjectName(QStringLiteral("TabS_Compra"));
    TabS_Redespachos = new QWidget;
    TabS_Redespachos->setObjectName(QStringLiteral("TabS_Redespachos"));
    PgC_Suprimentos->addTab(TabS_Compra, QStringLiteral("Compras"));
    PgC_Suprimentos->addTab(TabS_Redespachos, QStringLiteral("Redespachos"));
    // Connected after both addTab calls: adding the first page to an empty tab widget already
    // emits currentChanged, which would start a search before the queries below exist.
    connect(PgC_Suprimentos, &QTabWidget::currentChanged, this,
            [this] { platform::guarded([this] { PgC_SuprimentosChange(); }); });

    // Only the five purchase boxes take part in colouring rows; those for redispatches all use the
    // plain text colour. The starting ticks set here count for the search made in FormCreate, and
    // FormShow later replaces three of them from the user's rights.
    const QColor text = palette().color(QPalette::WindowText);
    CkB_AguardandoCompra =
        situationBox(QStringLiteral("CkB_AguardandoCompra"), checking::situacaoAguardandoChegada(), text, true, this);
    CkB_LiberadoCompra = situationBox(QStringLiteral("CkB_LiberadoCompra"), QStringLiteral("Liberado"), QColor(0, 128, 0), false, this);
    CkB_ConferenciaFisicaCompra = situationBox(QStringLiteral("CkB_ConferenciaFisicaCompra"), QStringLiteral("Em Conferência"),
                                               QColor(255, 0, 0), false, this);
    CkB_ConferidoCompra = situationBox(QStringLiteral("CkB_ConferidoCompra"), QStringLiteral("Conferido"), QColor(255, 0, 255), false, this);
    CkB_ConcluidoCompra = situationBox(QStringLiteral("CkB_ConcluidoCompra"), QStringLiteral("Concluído"), QColor(0, 0, 255), false, this);
    CkB_Aguardando = situationBox(QStringLiteral("CkB_Aguardando"), QStringLiteral("Aguardando"), text, true, this);
    CkB_ConferenciaFisica = situationBox(QStringLiteral("CkB_ConferenciaFisica"), QStringLiteral("Conferência Física"), text, true, this);
    CkB_Aceito = situationBox(QStringLiteral("CkB_Aceito"), QStringLiteral("Aceito"), text, false, this);
    CkB_Recusado = situationBox(QStringLiteral("CkB_Recusado"), QStringLiteral("Recusado"), text, false, this);
    CkB_Concluido = situationBox(QStringLiteral("CkB_Concluido"), QStringLiteral("Concluído"), text, false, this);

    auto* compras = new QVBoxLayout(TabS_Compra);
    compras->setContentsMargins(0, 0, 0, 0);
    compras->addWidget(situationPanel(QStringLiteral("pnlSituacaoCompra"),
                                      {CkB_AguardandoCompra, CkB_LiberadoCompra, CkB_ConferenciaFisicaCompra,
                                       CkB_ConferidoCompra, CkB_ConcluidoCompra},
                                      TabS_Compra));
    View_Compras = new platform::DataGrid(TabS_Compra);
    View_Compras->setObjectName(QStringLiteral("View_Compras"));
    compras->addWidget(View_Compras, 1);
    auto* bottom = new QWidget(TabS_Compra);
    bottom->setObjectName(QStringLiteral("pnlBottom"));
    auto* bottomLayout = new QHBoxLayout(bottom);
    bottomLayout->setContentsMargins(4, 2, 4, 2);
    auto selectionButton = [bottom, bottomLayout](const QString& name, const QString& caption, const QString& hint) {
        auto* b = new QToolButton(bottom);
        b->setObjectName(name);
        b->setText(caption);
        b->setToolTip(hint);
        bottomLayout->addWidget(b);
        return b;
    };
    b_SelecionarTodos = selectionButton(QStringLiteral("b_SelecionarTodos"), QStringLiteral("Selecionar Todos"),
                                        QStringLiteral("Selecionar \"Todos\" com mesma situação do registro posicionado"));
    b_DesmarcarTodos = selectionButton(QStringLiteral("b_DesmarcarTodos"), QStringLiteral("Desmarcar Todos"),
                                       QStringLiteral("Desmarcar Todos"));
    b_InverterSelecao = selectionButton(QStringLiteral("b_InverterSelecao"), QStringLiteral("Inverter Seleção"),
                                        QStringLiteral("Inverter Seleção"));
    // 1 ticks and 0 unticks; both go through MarcaMesmaSituacao to marcaLinhas, which hands the
    // current row's situation to planoMarcacao.
    connect(b_SelecionarTodos, &QToolButton::clicked, this, [this] { platform::guarded([this] { MarcaMesmaSituacao(1); }); });
    connect(b_DesmarcarTodos, &QToolButton::clicked, this, [this] { platform::guarded([this] { MarcaMesmaSituacao(0); }); });
    connect(b_InverterSelecao, &QToolButton::clicked, this, [this] { platform::guarded([this] { InverteSelecao(); }); });
    bottomLayout->addStretch(1);
    // This label is also the source of the blue that onCustomDrawCell gives to rows with a stored
    // XML, so changing its palette changes those rows too.
    lbLegendaXmlBaixado = new QLabel(QStringLiteral("XML Baixado"), bottom);
    lbLegendaXmlBaixado->setObjectName(QStringLiteral("lbLegendaXmlBaixado"));
    QFont bold = lbLegendaXmlBaixado->font();
    bold.setBold(true);
    lbLegendaXmlBaixado->setFont(bold);
    QPalette blue = lbLegendaXmlBaixado->palette();
    blue.setColor(QPalette::WindowText, QColor(0, 0, 255));
    lbLegendaXmlBaixado->setPalette(blue);
    bottomLayout->addWidget(lbLegendaXmlBaixado);
    compras->addWidget(bottom);

    auto* redespachos = new QVBoxLayout(TabS_Redespachos);
    redespachos->setContentsMargins(0, 0, 0, 0);
    redespachos->addWidget(situationPanel(QStringLiteral("pnlSituacaoRedespacho"),
                                          {CkB_Aguardando, CkB_ConferenciaFisica, CkB_Aceito, CkB_Recusado, CkB_Concluido},
                                          TabS_Redespachos));
    View_Redespacho = new platform::DataGrid(TabS_Redespachos);
    View_Redespacho->setObjectName(QStringLiteral("View_Redespacho"));
    redespachos->addWidget(View_Redespacho, 1);

    auto* layout = new QVBoxLayout(clientArea());
    layout->setContentsMargins(4, 4, 4, 4);
    layout->addWidget(filters);
    layout->addWidget(PgC_Suprimentos, 1);

    // Data.
    Q_Empresa = new platform::Query(data::kDataBase, this);
    Q_Empresa->setObjectName(QStringLiteral("Q_Empresa"));
    Q_Empresa->setSql(checking::sql::empresas());
    Qr_Compras = new platform::Query(data::kDataBase, this);
    Qr_Compras->setObjectName(QStringLiteral("Qr_Compras"));
    Qr_Compras->setSql(checking::sql::compras());
    Qr_Compras->setCachedUpdates(true); // the cache only holds the local ticks
    // With cached updates on, posting SELECIONADO changes the local row without writing to the
    // server, and reopening the list drops the ticks. No statements are set on the update object
    // here.
    Up_Compras = std::make_unique<platform::UpdateSql>();
    Qr_Compras->setUpdateObject(Up_Compras.get());
    Qr_Compras->events.beforeOpen = [this](platform::DataSet&) { Qr_ComprasBeforeOpen(); };
    Qr_Compras->events.afterOpen = [this](platform::DataSet&) { Qr_ComprasAfterScroll(); };
    Qr_Compras->events.afterScroll = [this](platform::DataSet&) { Qr_ComprasAfterScroll(); };
    Q_Redespacho = new platform::Query(data::kDataBase, this);
    Q_Redespacho->setObjectName(QStringLiteral("Q_Redespacho"));
    Q_Redespacho->setSql(checking::sql::redespachos());
    Q_Redespacho->events.beforeOpen = [this](platform::DataSet&) { Q_RedespachoBeforeOpen(); };
    Q_Redespacho->events.afterOpen = [this](platform::DataSet&) { Q_RedespachoAfterOpen(); };
    Q_Recibo = new platform::Query(data::kDataBase, this);
    Q_Recibo->setObjectName(QStringLiteral("Q_Recibo"));
    Q_Recibo->setSql(checking::sql::recibo());
    // The mask has 44 digit places, the length of an NF-e access key, grouped as 2, 4, 14, 2, 3,
    // 9, 9 and 1. The group of 14 carries the punctuation of a CNPJ. It is set after each open,
    // when the field is there to receive it.
    Q_Recibo->events.afterOpen = [](platform::DataSet& ds) {
        ds.fieldByName(QStringLiteral("CHAVE_ACESSO_NFE"))
            .setEditMask(QStringLiteral("99-9999-99.999.999/9999-99-99-999-999999999-999999999-9;0;_"));
    };
}

void TF_ConferenciaFisicaRedespacho::buildGrids()
{
    const QString c = QStringLiteral("View_Compras");
    View_Compras->addBand({QStringLiteral("Ordem de Compra")});
    View_Compras->addBand({QStringLiteral("Liberação")});
    View_Compras->addBand({QStringLiteral("Conferência Física")});
    View_Compras->addBand({QStringLiteral("Fechamento")});
    // The one column of this grid not made by column(), so its editing is not switched off. It
    // stores 1 and 0, the values that linhasCompras and DesfazerLiberacao test for.
    GridColumn tick{c + QStringLiteral("SELECIONADO"), QString(), QStringLiteral("SELECIONADO"), 24};
    tick.editor = platform::EditorKind::CheckBox;
    tick.checkedValue = 1;
    tick.uncheckedValue = 0;
    View_Compras->addColumn(tick);
    const QString minutes = QStringLiteral("dd/mm/yyyy hh:mm");
    for (const GridColumn& col :
         {column(c, QStringLiteral("Ano"), QStringLiteral("ANO_ORDEM_COMPRA"), 0),
          column(c, QStringLiteral("Número"), QStringLiteral("NUMERO_ORDEM_COMPRA"), 0),
          column(c, QStringLiteral("Emissão"), QStringLiteral("DATA_EMISSAO"), 0),
          column(c, QStringLiteral("Código"), QStringLiteral("CODIGO_FORNECEDOR"), 0),
          column(c, QStringLiteral("Fornecedor"), QStringLiteral("RAZAO_SOCIAL_FORNECEDOR"), 0),
          column(c, QStringLiteral("Previsão Entrega"), QStringLiteral("PREVISAO_ENTREGA"), 0),
          column(c, QStringLiteral("Placa Veículo"), QStringLiteral("PLACA_VEICULO"), 1),
          column(c, QStringLiteral("Motorista"), QStringLiteral("NOME_MOTORISTA"), 1),
          column(c, QStringLiteral("Usuário"), QStringLiteral("USUARIO_LIBERACAO"), 1),
          column(c, QStringLiteral("Data"), QStringLiteral("DATA_LIBERACAO"), 1, minutes),
          column(c, QStringLiteral("Situação"), QStringLiteral("SITUACAO_COMPRA"), 2),
          column(c, QStringLiteral("Usuário Criação"), QStringLiteral("USUARIO_CRIACAO"), 2),
          column(c, QStringLiteral("Data Criação"), QStringLiteral("DATA_CRIACAO"), 2, minutes),
          column(c, QStringLiteral("Documento"), QStringLiteral("NUMERO_NOTA_ENTRADA"), 2),
          column(c, QStringLiteral("Série"), QStringLiteral("SERIE"), 2),
          column(c, QStringLiteral("Situação Nota"), QStringLiteral("SITUACAO_DESCRICAO_NOTA"), 2),
          column(c, QStringLiteral("Usuário"), QStringLiteral("USUARIO_FECHAMENTO"), 3),
          column(c, QStringLiteral("Data"), QStringLiteral("DATA_FECHAMENTO"), 3, minutes)})
        View_Compras->addColumn(col);
    View_Compras->evenRowColor = kEvenRows;
    View_Compras->oddRowColor = Qt::white;
    View_Compras->setFitColumnsToContents(true); // dates with their time, situations and names uncut
    View_Compras->setDataSet(Qr_Compras);
    // Rows are written in the colour of their situation's legend; a row whose invoice XML
    // is stored, in the "XML Baixado" legend's blue and bold, as the legend is written.
    View_Compras->onCustomDrawCell = [this](int row, int, platform::CellStyle& style) {
        // Reads the painted row through rowValue, so the current record does not move while the
        // grid is drawn; moving it would run the after-scroll step. The stored XML wins over the
        // situation: with XML_BAIXADO equal to 1, a "Conferido" row is blue and bold and not
        // magenta.
        const platform::Field* xml = Qr_Compras->findField(QStringLiteral("XML_BAIXADO"));
        if (xml && Qr_Compras->rowValue(row, xml->index()).toInt() == 1) {
            style.text = lbLegendaXmlBaixado->palette().color(QPalette::WindowText);
            style.font.setBold(true);
            return;
        }
        const platform::Field* f = Qr_Compras->findField(QStringLiteral("SITUACAO_COMPRA"));
        if (!f)
            return;
        if (const std::optional<QColor> color = corSituacao(Qr_Compras->rowValue(row, f->index()).toString()))
            style.text = *color;
    };
    View_Compras->onEditValueChanged = [this](int col) {
        // ValidaSelecao throws EAbort when it takes a tick back, so marcacaoConcluida is reached
        // only for a tick that was accepted.
        if (View_Compras->column(col).fieldName == QLatin1String("SELECIONADO")) {
            ValidaSelecao(situacaoAtual());
            selecao_.marcacaoConcluida();
        }
    };
    // A double click goes through the button, so it obeys the same enabling rules and the same
    // guard as a click on it.
    connect(View_Compras, &QAbstractItemView::doubleClicked, this, [this] {
        if (B_Conferir->isEnabled())
            B_Conferir->click();
    });

    // There is no tick column here: bulk marking, the release list and undo work on Qr_Compras,
    // while a redispatch is handled as the grid's current row.
    const QString r = QStringLiteral("View_Redespacho");
    View_Redespacho->addBand({QStringLiteral("Ordem de Compra")});
    View_Redespacho->addBand({QStringLiteral("Redespacho")});
    for (const GridColumn& col :
         {column(r, QStringLiteral("Destino"), QStringLiteral("CODIGO_EMPRESA"), 0),
          column(r, QStringLiteral("Razão Social"), QStringLiteral("RAZAO_SOCIAL_EMPRESA"), 0),
          column(r, QStringLiteral("Ano"), QStringLiteral("ANO_ORDEM_COMPRA"), 0),
          column(r, QStringLiteral("Número"), QStringLiteral("NUMERO_ORDEM_COMPRA"), 0),
          column(r, QStringLiteral("Emissão"), QStringLiteral("DATA_EMISSAO"), 0),
          column(r, QStringLiteral("Código"), QStringLiteral("CODIGO_FORNECEDOR"), 0),
          column(r, QStringLiteral("Fornecedor"), QStringLiteral("RAZAO_SOCIAL_FORNECEDOR"), 0),
          column(r, QStringLiteral("Previsão Entrega"), QStringLiteral("PREVISAO_ENTREGA"), 0),
          column(r, QStringLiteral("Situação"), QStringLiteral("SITUACAO_REDESPACHO"), 1),
          column(r, QStringLiteral("Chegada"), QStringLiteral("DATA_CHEGADA_REDESPACHO"), 1, minutes),
          column(r, QStringLiteral("Documento"), QStringLiteral("DOCUMENTO_REDESPACHO"), 1)})
        View_Redespacho->addColumn(col);
    // The names give up width when the columns do not fit, so that the redispatch's own
    // columns stay on screen: the company's name (the same on every row, also shown in
    // "Local de Entrega") and the supplier's, each shown whole in its tooltip.
    for (const char* field : {"RAZAO_SOCIAL_EMPRESA", "RAZAO_SOCIAL_FORNECEDOR"})
        View_Redespacho->columnByField(QString::fromLatin1(field))->shrinks = true;
    View_Redespacho->evenRowColor = kEvenRows;
    View_Redespacho->oddRowColor = Qt::white;
    View_Redespacho->setSelectionBehavior(QAbstractItemView::SelectRows);
    View_Redespacho->setFitColumnsToContents(true);
    View_Redespacho->setColumnsFitWidth(true); // the room to spare shared by the fitted widths
    View_Redespacho->setDataSet(Q_Redespacho);
    connect(View_Redespacho, &QAbstractItemView::doubleClicked, this, [this] {
        if (B_Conferir->isEnabled())
            B_Conferir->click();
    });
}

// --- creation, showing, search ---------------------------------------------------------

void TF_ConferenciaFisicaRedespacho::FormCreate()
{
    // The company list must be filled before the current company can be selected, and company and
    // dates must be set before the search at the end, which reads them. Both dates start as the
    // day given by DataHoraServidor, so the first search covers a single day.
    TF_Single_Form5::FormCreate();
    resize(1024, 700);
    setWindowState(windowState() | Qt::WindowMaximized);
    Q_Empresa->open();
    cmbEmpresa->clear();
    for (Q_Empresa->first(); !Q_Empresa->eof(); Q_Empresa->next())
        cmbEmpresa->addItem(Q_Empresa->fieldByName(QStringLiteral("RAZAO_SOCIAL")).asString(),
                            Q_Empresa->fieldByName(QStringLiteral("CODIGO_EMPRESA")).asFloat());
    setEmpresaSelecionada(data::EmpresaAtual().value().toDouble());
    const QDate today = data::DataHoraServidor().date();
    edtDataInicial->setDate(today);
    edtDataFinal->setDate(today);
    B_LocalizaClick();
}

void TF_ConferenciaFisicaRedespacho::FormShow()
{
    TF_Single_Form5::FormShow();
    OrdenaBotoesToolBar(ToolBar1);
    selecao_.linhaAtualMudou();
    {
        const QSignalBlocker block(PgC_Suprimentos); // activating the tab does not search
        PgC_Suprimentos->setCurrentWidget(TabS_Compra);
    }
    // The rights are read for searchedCompany_, so this relies on the search already made by
    // FormCreate. With conferir 1 and liberar 0, for example, "Liberado" and "Em Conferência" are
    // ticked and the waiting box is not. Only the boxes change here; the query reads them at its
    // next open.
    const checking::ParametrosUsuario params = userParams();
    CkB_AguardandoCompra->setChecked(params.liberar == 1);
    CkB_LiberadoCompra->setChecked(params.conferir == 1);
    CkB_ConferenciaFisicaCompra->setChecked(params.conferir == 1);
    // A user the site has not set up would see an empty window: said once it is up.
    const QString falta = checking::cadastroIncompleto(data::UsuarioBanco(), cmbEmpresa->count() > 0, params.existe, searchedCompany_);
    if (!falta.isEmpty())
        QTimer::singleShot(0, this, [falta] { platform::messageDlg(falta, platform::MsgType::Warning); });
}

double TF_ConferenciaFisicaRedespacho::empresaSelecionada() const
{
    return cmbEmpresa->currentIndex() < 0 ? 0 : cmbEmpresa->currentData().toDouble();
}

void TF_ConferenciaFisicaRedespacho::setEmpresaSelecionada(double codigo)
{
    // A code that is not in the list makes findData return -1, which clears the selection, and
    // empresaSelecionada then returns 0. The items carry their codes as double, so the value
    // searched for is a double too.
    cmbEmpresa->setCurrentIndex(cmbEmpresa->findData(codigo));
}

void TF_ConferenciaFisicaRedespacho::B_LocalizaClick()
{
    // The dates as shown: a typed text that is no date is refused here, before the last
    // valid date behind it could be searched.
    const QDate inicio = edtDataInicial->checkedDate();
    const QDate fim = edtDataFinal->checkedDate();
    // Equal dates are accepted and search one day; 10/05 to 09/05 is refused. The throw comes
    // before either query is closed, so the list on screen stays as it was, and it also leaves the
    // method that called this one.
    if (fim < inicio) {
        platform::messageDlg(QStringLiteral("Data Final deve ser maior que a Data Inicial!"), MsgType::Warning);
        edtDataFinal->setFocus();
        throw EAbort();
    }
    // Only the visible tab is searched. For purchases the buttons follow from the query's
    // afterOpen event, while for redispatches B_Conferir is set here by whether a row came back.
    if (PgC_Suprimentos->currentWidget() == TabS_Compra) {
        Qr_Compras->close();
        Qr_Compras->open();
    } else {
        Q_Redespacho->close();
        Q_Redespacho->open();
        B_Conferir->setEnabled(!Q_Redespacho->isEmpty());
    }
}

void TF_ConferenciaFisicaRedespacho::PgC_SuprimentosChange()
{
    // Switched off first, so that a refused or failed search cannot leave the button enabled on
    // the strength of the other tab's rows; a successful search sets it again.
    B_Conferir->setEnabled(false);
    B_LocalizaClick();
}

void TF_ConferenciaFisicaRedespacho::Qr_ComprasBeforeOpen()
{
    // Kept apart from the combo box, whose selection may change without a search: userParams asks
    // for the rights in the company whose orders are listed, not in the one just picked.
    searchedCompany_ = empresaSelecionada();
    Qr_Compras->paramByName(QStringLiteral("CODIGO_EMPRESA")).setAsFloat(searchedCompany_);
    // Checked here as well: the list is also read again without "Localiza" (after a check).
    Qr_Compras->paramByName(QStringLiteral("DATA_INICIO"))
        .setAsDateTime(edtDataInicial->checkedDate().startOfDay());
    // Both ends are sent as the start of their day, so a range of one day sends the same instant
    // twice.
    Qr_Compras->paramByName(QStringLiteral("DATA_FIM"))
        .setAsDateTime(edtDataFinal->checkedDate().startOfDay());
    Qr_Compras->paramByName(QStringLiteral("AGUARDANDO")).setAsInteger(CkB_AguardandoCompra->isChecked() ? 1 : 0);
    Qr_Compras->paramByName(QStringLiteral("LIBERADO")).setAsInteger(CkB_LiberadoCompra->isChecked() ? 1 : 0);
    Qr_Compras->paramByName(QStringLiteral("CONFERENCIA")).setAsInteger(CkB_ConferenciaFisicaCompra->isChecked() ? 1 : 0);
    Qr_Compras->paramByName(QStringLiteral("CONFERIDO")).setAsInteger(CkB_ConferidoCompra->isChecked() ? 1 : 0);
    Qr_Compras->paramByName(QStringLiteral("CONCLUIDO")).setAsInteger(CkB_ConcluidoCompra->isChecked() ? 1 : 0);
}

void TF_ConferenciaFisicaRedespacho::Q_RedespachoBeforeOpen()
{
    // This statement takes its flags as "S" and "N", unlike the 1 and 0 of the purchase query. The
    // company comes straight from the combo box and searchedCompany_ is left alone, since it
    // belongs to the purchase list.
    auto flag = [](QCheckBox* box) { return box->isChecked() ? QStringLiteral("S") : QStringLiteral("N"); };
    Q_Redespacho->paramByName(QStringLiteral("CODIGO_EMPRESA")).setAsFloat(empresaSelecionada());
    Q_Redespacho->paramByName(QStringLiteral("DATA_INICIO"))
        .setAsDateTime(edtDataInicial->checkedDate().startOfDay());
    Q_Redespacho->paramByName(QStringLiteral("DATA_FIM"))
        .setAsDateTime(edtDataFinal->checkedDate().startOfDay());
    Q_Redespacho->paramByName(QStringLiteral("AGUARDANDO")).setAsString(flag(CkB_Aguardando));
    Q_Redespacho->paramByName(QStringLiteral("CONFERENCIA_FISICA")).setAsString(flag(CkB_ConferenciaFisica));
    Q_Redespacho->paramByName(QStringLiteral("ACEITO")).setAsString(flag(CkB_Aceito));
    Q_Redespacho->paramByName(QStringLiteral("RECUSADO")).setAsString(flag(CkB_Recusado));
    Q_Redespacho->paramByName(QStringLiteral("CONCLUIDO")).setAsString(flag(CkB_Concluido));
}

void TF_ConferenciaFisicaRedespacho::Qr_ComprasAfterScroll()
{
    // Hooked to afterOpen as well as afterScroll, so a search refreshes the buttons too. selecao_
    // is told first because AtualizaBotoes takes the mode and the button states from it.
    selecao_.linhaAtualMudou();
    AtualizaBotoes();
}

void TF_ConferenciaFisicaRedespacho::Q_RedespachoAfterOpen()
{
    // Sets only the label button, on each open including one after a reconnection; B_Conferir for
    // this tab is set by B_LocalizaClick.
    B_ImprimirEtiqueta->setEnabled(!Q_Redespacho->isEmpty());
}

checking::ParametrosUsuario TF_ConferenciaFisicaRedespacho::userParams()
{
    // The cache is filled only by marcaLinhas and DesfazerLiberacao, for the length of their
    // loops. At other times each call reads the rights anew, so a change to them is noticed at the
    // next move to another row.
    if (paramsCache_)
        return *paramsCache_;
    platform::Query q(data::kDataBase, nullptr);
    q.setSql(checking::sql::parametrosUsuario());
    q.paramByName(QStringLiteral("codigo_empresa")).setAsFloat(searchedCompany_);
    q.open();
    checking::ParametrosUsuario params;
    // Only a row found sets existe, which FormShow passes to cadastroIncompleto; without one the
    // defaults of ParametrosUsuario are returned.
    if (!q.isEmpty()) {
        params.existe = true;
        params.liberar = q.fieldByName(QStringLiteral("LIBERAR")).asInteger();
        params.conferir = q.fieldByName(QStringLiteral("CONFERIR")).asInteger();
    }
    return params;
}

QString TF_ConferenciaFisicaRedespacho::situacaoAtual() const
{
    // Gives an empty string while the list is closed or lacks the column, so callers need no test
    // of their own.
    const platform::Field* f = Qr_Compras->active() ? Qr_Compras->findField(QStringLiteral("SITUACAO_COMPRA")) : nullptr;
    return f ? f->asString() : QString();
}

QList<checking::LinhaCompra> TF_ConferenciaFisicaRedespacho::linhasCompras() const
{
    // Takes a snapshot of the rows by index, without moving the current record and so without
    // running the after-scroll step for each of them. The result keeps the order of the rows,
    // which marcaLinhas relies on when it turns a position in the plan into a record number.
    QList<checking::LinhaCompra> linhas;
    if (!Qr_Compras->active())
        return linhas;
    const int ano = Qr_Compras->fieldByName(QStringLiteral("ANO_ORDEM_COMPRA")).index();
    const int numero = Qr_Compras->fieldByName(QStringLiteral("NUMERO_ORDEM_COMPRA")).index();
    const int situacao = Qr_Compras->fieldByName(QStringLiteral("SITUACAO_COMPRA")).index();
    const int tick = Qr_Compras->fieldByName(QStringLiteral("SELECIONADO")).index();
    const int rows = View_Compras->gridModel()->rowCount();
    linhas.reserve(rows);
    for (int row = 0; row < rows; ++row)
        linhas << checking::LinhaCompra{Qr_Compras->rowValue(row, ano).toDouble(), Qr_Compras->rowValue(row, numero).toDouble(),
                                        Qr_Compras->rowValue(row, situacao).toString(),
                                        Qr_Compras->rowValue(row, tick).toInt() == 1};
    return linhas;
}

void TF_ConferenciaFisicaRedespacho::AtualizaBotoes()
{
    // An empty list has no current row to judge, so default parameters are passed and the rights
    // are not queried.
    const bool vazia = Qr_Compras->isEmpty();
    const checking::EstadoBotoes estado =
        selecao_.botoes(vazia, situacaoAtual(), vazia ? checking::ParametrosUsuario{} : userParams());
    B_Liberar->setText(checking::legenda(selecao_.modo()));
    B_ImprimirEtiqueta->setEnabled(estado.imprimirEtiqueta);
    B_Liberar->setEnabled(estado.liberar);
    B_Recibo->setEnabled(estado.recibo);
    B_Conferir->setEnabled(estado.conferir);
}

std::optional<QColor> TF_ConferenciaFisicaRedespacho::corSituacao(const QString& situacao) const
{
    // The whole caption must match: "Conferido" finds CkB_ConferidoCompra and gives (255, 0, 255),
    // while an unknown or empty situation gives nullopt and the grid keeps its default colour.
    // Other windows reach this through the callback made in contexto().
    for (QCheckBox* box : {CkB_AguardandoCompra, CkB_LiberadoCompra, CkB_ConferenciaFisicaCompra, CkB_ConferidoCompra,
                           CkB_ConcluidoCompra})
        if (box->text() == situacao)
            return box->palette().color(QPalette::WindowText);
    return std::nullopt;
}

QString TF_ConferenciaFisicaRedespacho::SituacaoOC(double CodigoEmpresa, double anoOC, double numeroOC)
{
    return checking::situacaoOC(data::kDataBase, CodigoEmpresa, anoOC, numeroOC);
}

// --- selection ---------------------------------------------------------------------------

int TF_ConferenciaFisicaRedespacho::QuantidadeSelecionada() const
{
    return checking::quantidadeMarcada(linhasCompras());
}

void TF_ConferenciaFisicaRedespacho::ValidaSelecao(const QString& Situacao)
{
    // A refused tick is undone on the current row, the one just edited, through edit and post so
    // that the cached value goes back to 0. EAbort then stops the caller before it reports the
    // marking as finished.
    if (!selecao_.validaMarcacao(linhasCompras(), Situacao)) {
        platform::messageDlg(QStringLiteral("Não é permitido selecionar Ordens de Compra com situações diferentes!"),
                             MsgType::Warning);
        Qr_Compras->edit();
        Qr_Compras->fieldByName(QStringLiteral("SELECIONADO")).setAsInteger(0);
        Qr_Compras->post();
        throw EAbort();
    }
    AtualizaBotoes();
}

void TF_ConferenciaFisicaRedespacho::marcaLinhas(checking::AcaoEmMassa acao)
{
    if (!Qr_Compras->active() || Qr_Compras->isEmpty())
        return;
    // The plan is made before the first move because situacaoAtual reads the current row. Computed
    // inside the loop, the reference situation would change with each setRecNo.
    const QList<checking::PassoMarcacao> passos = checking::planoMarcacao(linhasCompras(), situacaoAtual(), acao);
    platform::Field& tick = Qr_Compras->fieldByName(QStringLiteral("SELECIONADO"));

    // Reverses the three steps below on every way out, exceptions included. It is declared before
    // them, so a failure in userParams still gives the grid and its controls back. Dropping the
    // cache makes later calls read the rights afresh.
    struct Restore
    {
        TF_ConferenciaFisicaRedespacho* w;
        ~Restore()
        {
            w->paramsCache_.reset();
            w->View_Compras->endUpdate();
            w->Qr_Compras->enableControls();
        }
    } restore{this};
    Qr_Compras->disableControls();
    View_Compras->beginUpdate();
    paramsCache_ = userParams(); // one read serves the after-scroll step of every row

    for (const checking::PassoMarcacao& passo : passos) {
        // Plan rows count from 0 and record numbers from 1, so row 0 is record 1. The starting
        // position is not restored here: the last row of the plan stays current.
        Qr_Compras->setRecNo(passo.linha + 1); // moves like a search: the after-scroll step runs
        Qr_Compras->edit();
        tick.setAsInteger(passo.marcada ? 1 : 0);
        Qr_Compras->post();
    }
}

void TF_ConferenciaFisicaRedespacho::MarcaMesmaSituacao(int Valor)
{
    // Any value other than 0 counts as marking.
    marcaLinhas(Valor == 0 ? checking::AcaoEmMassa::Desmarcar : checking::AcaoEmMassa::Marcar);
}

void TF_ConferenciaFisicaRedespacho::InverteSelecao()
{
    marcaLinhas(checking::AcaoEmMassa::Inverter);
}

// --- release and undo --------------------------------------------------------------------

void TF_ConferenciaFisicaRedespacho::PreencheListaLiberacao()
{
    // The list under key 2 is emptied first, or orders ticked for an earlier release would join
    // this one. Key 1 must not be reused for it: cabecalhoDetalhes reads that key to leave out the
    // checks whose ids it holds.
    data::ExcluiClausulaIn(2);
    for (const QString& ordem : checking::ordensMarcadas(linhasCompras()))
        data::InsereClausulaIn(2, data::Variant::string(ordem));
}

void TF_ConferenciaFisicaRedespacho::B_LiberarClick()
{
    // The mode is taken once and decides both the warning's text and the branch below, so they
    // speak of the same action. With nothing ticked, no window is opened and no list is read
    // again.
    const checking::ModoLiberacao modo = selecao_.modo();
    if (QuantidadeSelecionada() == 0) {
        platform::messageDlg(checking::avisoNadaMarcado(modo), MsgType::Warning);
        throw EAbort();
    }
    if (modo == checking::ModoLiberacao::Liberar) {
        std::unique_ptr<TF_ConferenciaFisicaRedespachoLiberar> window(new TF_ConferenciaFisicaRedespachoLiberar());
        // For purchases the orders travel through the IN list and not through fields of the
        // window, so it must be filled before ShowModal. For redispatches the window gets the
        // situation of the current row, or an empty text when that list is closed.
        if (PgC_Suprimentos->currentWidget() == TabS_Compra) {
            window->Redespacho = 0;
            PreencheListaLiberacao();
        } else {
            window->Redespacho = 1;
            window->situacao_fechamento_redespacho =
                Q_Redespacho->active() ? Q_Redespacho->fieldByName(QStringLiteral("SITUACAO")).asString() : QString();
        }
        window->ShowModal();
        B_LocalizaClick();
        return;
    }
    // Answering no skips the undo but not the search below, which reads the list again and so
    // drops the ticks.
    if (platform::messageDlg(QStringLiteral("Deseja desfazer a liberação das Ordens de Compra selecionadas?"),
                             MsgType::Confirmation, platform::mbYesNo) == platform::mrYes)
        DesfazerLiberacao();
    B_LocalizaClick();
}

void TF_ConferenciaFisicaRedespacho::DesfazerLiberacao()
{
    const int recNo = Qr_Compras->recNo();
    // Walking the list moves the current record, so its number is kept and put back. setRecNo sits
    // in a catch-all because an exception leaving a destructor ends the program. The position is
    // restored before the cache is dropped, so the after-scroll step still finds the rights there.
    struct Restore
    {
        TF_ConferenciaFisicaRedespacho* w;
        int recNo;
        ~Restore()
        {
            try {
                w->Qr_Compras->setRecNo(recNo);
            } catch (...) {
            }
            w->paramsCache_.reset();
            w->Qr_Compras->enableControls();
        }
    } restore{this, recNo};
    Qr_Compras->disableControls();
    paramsCache_ = userParams();

    QStringList recusadas;
    // Visits every row but handles only the ticked ones, each order in a call of its own. A
    // refusal, returned as false, does not stop the rest: it is noted as year/number, for example
    // 2024/153, and all refusals share one message. An exception does end the loop.
    for (Qr_Compras->first(); !Qr_Compras->eof(); Qr_Compras->next()) {
        if (Qr_Compras->fieldByName(QStringLiteral("SELECIONADO")).asInteger() != 1)
            continue;
        const double ano = Qr_Compras->fieldByName(QStringLiteral("ANO_ORDEM_COMPRA")).asFloat();
        const double numero = Qr_Compras->fieldByName(QStringLiteral("NUMERO_ORDEM_COMPRA")).asFloat();
        if (!checking::desfazLiberacao(data::kDataBase, ano, numero))
            recusadas << platform::floatToStr(ano) + u'/' + platform::floatToStr(numero);
    }
    if (!recusadas.isEmpty())
        platform::messageDlg(checking::mensagemDesfazerRecusado(recusadas), MsgType::Warning);
}

// --- checking ----------------------------------------------------------------------------

void TF_ConferenciaFisicaRedespacho::B_ConferirClick()
{
    // Tested here as well, so the rule holds even if the handler is called without a click.
    if (!B_Conferir->isEnabled())
        return;
    if (PgC_Suprimentos->currentWidget() == TabS_Redespachos) {
        ConfereRedespacho();
        return;
    }
    if (!Qr_Compras->active() || Qr_Compras->isEmpty())
        return;
    std::unique_ptr<TF_ConferenciaFisicaRedespachoComprasDetalhe> window(new TF_ConferenciaFisicaRedespachoComprasDetalhe());
    // The list is read again afterwards, also when the check fails to open.
    auto reabreCompras = [this] {
        Qr_Compras->close();
        Qr_Compras->open();
    };
    try {
        // The check must be prepared before the window shows it. The list is not read again in
        // between, so the id passed on is still the one read earlier; when it is null or 0,
        // cabecalhoDetalhes finds the check by its order, leaving out the ids under key 1.
        checking::preparaConferencia(Qr_Compras->fieldByName(QStringLiteral("ANO_ORDEM_COMPRA")).asFloat(),
                                     Qr_Compras->fieldByName(QStringLiteral("NUMERO_ORDEM_COMPRA")).asFloat(),
                                     Qr_Compras->fieldByName(QStringLiteral("ID_CONFERENCIA_FISICA_OC")).asFloat(),
                                     Qr_Compras->fieldByName(QStringLiteral("ID_LIBERACAO_CONFERE_FISICA")).asFloat());
        // contexto(true) adds the current row's check id and order numbers. These and the invoice
        // values below are copied before the window runs, so it does not depend on the list
        // staying where it is.
        window->workspace = contexto(true);
        window->Numero_Nota_Entrada = Qr_Compras->fieldByName(QStringLiteral("NUMERO_NOTA_ENTRADA")).asFloat();
        window->Serie = Qr_Compras->fieldByName(QStringLiteral("SERIE")).asString();
        window->Codigo_Fornecedor_Nota = Qr_Compras->fieldByName(QStringLiteral("CODIGO_FORNECEDOR_NOTA")).asFloat();
        window->ShowModal();
    } catch (...) {
        try {
            reabreCompras();
        } catch (...) {
            // the first error is the one the user sees
        }
        // The inner handler has ended by now, so the bare throw passes on the error that stopped
        // the check and not one raised while the list was read again.
        throw;
    }
    reabreCompras();
}

void TF_ConferenciaFisicaRedespacho::ConfereRedespacho()
{
    if (!Q_Redespacho->active() || Q_Redespacho->isEmpty())
        return;
    // The window is freed also when the count rows cannot be made; the lists stay as they
    // are (the window reads them again when it changes the situation).
    std::unique_ptr<TF_ConferenciaFisicaRedespachoDetalhe> window(new TF_ConferenciaFisicaRedespachoDetalhe());
    // Copied into locals first: the window can call back into B_LocalizaClick, which closes and
    // reopens the query these values come from.
    const double ano = Q_Redespacho->fieldByName(QStringLiteral("ANO_ORDEM_COMPRA")).asFloat();
    const double numero = Q_Redespacho->fieldByName(QStringLiteral("NUMERO_ORDEM_COMPRA")).asFloat();
    checking::geraOrdemCompraRedespacho(ano, numero);
    window->workspace = contexto();
    window->ano_ordem_compra = ano;
    window->numero_ordem_compra = numero;
    window->situacao_fechamento_redespacho = Q_Redespacho->fieldByName(QStringLiteral("SITUACAO")).asString();
    window->ShowModal();
}

checking::ContextoWorkspace TF_ConferenciaFisicaRedespacho::contexto(bool comCompra)
{
    checking::ContextoWorkspace c;
    c.empresa = empresaSelecionada();
    // Without comCompra, or without a current order, only the company and the callbacks are filled
    // in, and the order and check numbers keep the defaults of ContextoWorkspace. Redispatch
    // callers use that form, because the current purchase row is not the order they work on.
    if (comCompra && Qr_Compras->active() && !Qr_Compras->isEmpty()) {
        c.idConferencia = Qr_Compras->fieldByName(QStringLiteral("ID_CONFERENCIA_FISICA_OC")).asFloat();
        c.anoOrdemCompra = Qr_Compras->fieldByName(QStringLiteral("ANO_ORDEM_COMPRA")).asFloat();
        c.numeroOrdemCompra = Qr_Compras->fieldByName(QStringLiteral("NUMERO_ORDEM_COMPRA")).asFloat();
    }
    // The callbacks are copied into another window's context and might outlast this one. Capturing
    // a QPointer in place of this makes a late call do nothing, or return no colour in the case of
    // corSituacao.
    const QPointer<TF_ConferenciaFisicaRedespacho> self(this);
    c.corSituacao = [self](const QString& situacao) -> std::optional<QColor> {
        return self ? self->corSituacao(situacao) : std::nullopt;
    };
    c.visualizaRecibo = [self](platform::DataSet& cabecalho) {
        if (self)
            self->VisualizaRecibo(cabecalho);
    };
    c.localiza = [self] {
        if (self)
            self->B_LocalizaClick();
    };
    return c;
}

// --- labels --------------------------------------------------------------------------------

void TF_ConferenciaFisicaRedespacho::B_ImprimirEtiquetaClick()
{
    if (!B_ImprimirEtiqueta->isEnabled())
        return;
    // Freed also on error; no list is read again.
    std::unique_ptr<TF_ConferenciaFisicaRedespachoImprimeEtiqueta> window(new TF_ConferenciaFisicaRedespachoImprimeEtiqueta());
    // A context without an order serves redispatches and an empty purchase list; the purchase
    // branch replaces it when there is a current row. The label window opens in each case, with
    // the document panel visible only for redispatches.
    window->workspace = contexto();
    if (PgC_Suprimentos->currentWidget() == TabS_Redespachos) {
        window->Redespacho = 1;
        window->pnlDocumento->setVisible(true);
        if (Q_Redespacho->active() && !Q_Redespacho->isEmpty()) {
            window->ano_ordem_compra = Q_Redespacho->fieldByName(QStringLiteral("ANO_ORDEM_COMPRA")).asFloat();
            window->numero_ordem_compra = Q_Redespacho->fieldByName(QStringLiteral("NUMERO_ORDEM_COMPRA")).asFloat();
            window->situacao_fechamento_redespacho = Q_Redespacho->fieldByName(QStringLiteral("SITUACAO")).asString();
        }
    } else {
        window->Redespacho = 0;
        window->pnlDocumento->setVisible(false);
        if (Qr_Compras->active() && !Qr_Compras->isEmpty()) {
            window->workspace = contexto(true);
            window->Numero_Nota_Entrada = Qr_Compras->fieldByName(QStringLiteral("NUMERO_NOTA_ENTRADA")).asFloat();
            window->Serie = Qr_Compras->fieldByName(QStringLiteral("SERIE")).asString();
        }
    }
    window->ShowModal();
}

// --- receipt -----------------------------------------------------------------------------

void TF_ConferenciaFisicaRedespacho::B_ReciboClick()
{
    // The receipt is for the current row of the visible tab; ticks play no part in it.
    VisualizaRecibo(PgC_Suprimentos->currentWidget() == TabS_Compra ? static_cast<platform::DataSet&>(*Qr_Compras)
                                                                     : static_cast<platform::DataSet&>(*Q_Redespacho));
}

void TF_ConferenciaFisicaRedespacho::VisualizaRecibo(platform::DataSet& Query)
{
    // Needs only the company, year and order number columns of the dataset given, so both lists
    // can be passed, and so can a window's header through contexto(): cabecalhoDetalhes selects
    // all three. The query is closed first so that the open below runs with the new parameters.
    Q_Recibo->close();
    Q_Recibo->paramByName(QStringLiteral("CODIGO_EMPRESA")).setAsFloat(Query.fieldByName(QStringLiteral("CODIGO_EMPRESA")).asFloat());
    Q_Recibo->paramByName(QStringLiteral("ANO_ORDEM_COMPRA")).setAsFloat(Query.fieldByName(QStringLiteral("ANO_ORDEM_COMPRA")).asFloat());
    Q_Recibo->paramByName(QStringLiteral("NUMERO_ORDEM_COMPRA"))
        .setAsFloat(Query.fieldByName(QStringLiteral("NUMERO_ORDEM_COMPRA")).asFloat());
    Q_Recibo->open();
    // Declared before the preview and therefore destroyed after it: the data stays open for as
    // long as the preview exists, and is closed after an exception too.
    struct Close
    {
        platform::Query* q;
        ~Close() { q->close(); }
    } closeAfter{Q_Recibo};
    TF_Preview preview;
    preview.Execute(&ppRecibo);
}
