/*
 * Runs the detail window of one purchase-order check: the invoice header and the counted items are
 * edited in two cached-update datasets and written through gravacao_. Opening reads the header
 * first, because its row supplies the item query's parameters, and then sets the buttons and
 * columns from the check's situation. A post of either dataset normally writes at once from its
 * afterPost event; gravando_ and gravandoItens_ hold that back while a save gathers both into one
 * transaction. Write results go through trata, which returns on success and otherwise warns, has
 * the check read again and throws EAbort, so code placed after a save runs only when it was
 * stored. The opener must fill workspace before the window is shown.
 */
#include "ConferenciaFisicaRedespachoComprasDetalhe.h"

#include "AnexoXmlNFe.h"
#include "ColunasItens.h"
#include "ComprasDetalheSql.h"
#include "ConflitosConferencia.h"
#include "DadosChaveNFe.h"
#include "Divergencias.h"
#include "DatabaseRoutines.h"
#include "FechamentoConferencia.h"
#include "GravacaoPorSituacao.h"
#include "MaterialConferencia.h"
#include "PesquisaGlobal5Report.h"
#include "TextRoutines.h"
#include "VerificacaoChave.h"
#include "core/Exceptions.h"
#include "db/Database.h"
#include "db/Query.h"
#include "db/UpdateSql.h"
#include "ui/DataGrid.h"
#include "ui/MaskEdit.h"
#include "ui/Messages.h"

#include <QApplication>
#include <QFocusEvent>
#include <QGridLayout>
#include <QItemSelectionModel>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QRegularExpressionValidator>
#include <QScopeGuard>
#include <QToolButton>
#include <QVBoxLayout>
#include <cmath>

using platform::DataSetState;
using platform::EAbort;
using platform::MsgType;
using platform::GridColumn;

namespace {
// The digit groups add up to 2+4+2+3+3+4+2+2+3+9+9+1 = 44, the length of an NF-e access key. The
// editor and the dataset field share this mask, so change it for both together.
constexpr QLatin1StringView kKeyMask("99-9999-99.999.999/9999-99-99-999-999999999-999999999-9;0;_");
constexpr QColor kNavy(0, 0, 128);
constexpr QColor kSituacaoDesenho(255, 0, 0);  // the "Situação" text's own colour
// The number beside a colour is its packed form, blue * 65536 + green * 256 + red: here 237 *
// 65536 + 240 * 256 + 241 = 15593713.
constexpr QColor kEvenRows(241, 240, 237);     // 15593713
constexpr QColor kQuantidadeFechada(212, 208, 200); // 13160660: quantities read-only
constexpr QColor kManual(0, 0, 255);           // the legend of rows added by hand
constexpr QLatin1StringView kGrid("View_ItensOrdemCompra");

// Insert counts as editing too, so a caller that tests this before calling edit() leaves a freshly
// added row in its insert state.
bool emEdicao(const platform::DataSet& ds)
{
    return ds.state() == DataSetState::Edit || ds.state() == DataSetState::Insert;
}

// The text is trimmed first, so a cell holding nothing but spaces counts as empty.
bool vazio(const QVariant& v)
{
    return platform::Field::variantToString(v).trimmed().isEmpty();
}

// Reads any row without moving the dataset's cursor, which would fire the scroll events. The row
// counts from 0 while recNo() counts from 1, hence the recNo() - 1 at the callers. A field the
// dataset does not have yields an invalid QVariant.
QVariant valor(const platform::DataSet& item, int row, const char* field)
{
    const platform::Field* f = item.findField(QString::fromLatin1(field));
    return f ? item.rowValue(row, f->index()) : QVariant();
}

// A row added by hand that has no material (yet).
bool semMaterial(const platform::DataSet& item, int row)
{
    // Both conditions matter: a row that came from the order has another origin and is not caught
    // here, whatever its material code holds.
    return platform::Field::variantToString(valor(item, row, "ORIGEM")).trimmed() == QLatin1String("M") &&
           vazio(valor(item, row, "CODIGO_MATERIAL"));
}

// Something of the row was typed: its name, its unit or its count.
bool preenchida(const platform::DataSet& item, int row)
{
    // The unit is looked for in two fields because the ways of entering it differ: picking a
    // material fills CODIGO_UNIDADE_MEDIDA alone, while the unit search fills that one and
    // UNIDADE_MEDIDA.
    return !vazio(valor(item, row, "NOME_MATERIAL")) || !vazio(valor(item, row, "UNIDADE_MEDIDA")) ||
           !vazio(valor(item, row, "CODIGO_UNIDADE_MEDIDA")) || !vazio(valor(item, row, "QUANTIDADE_CONFERIDA"));
}

// Expects the line number as the user sees it, from 1. The single arg() call replaces both
// occurrences of %1.
QString mensagemLinhaSemMaterial(int linha)
{
    return QStringLiteral("Atenção! A linha %1 foi incluída manualmente e não tem Material. Informe o Material da linha %1 "
                          "ou exclua-a.")
        .arg(linha);
}
} // namespace

// The order of construction matters: the grid is handed Q_ItemConferenciaFisica and so needs it to
// exist, while the dataset events refer to widgets made further down. That works because neither
// dataset is opened here; FormShow does it, once everything is in place.
TF_ConferenciaFisicaRedespachoComprasDetalhe::TF_ConferenciaFisicaRedespachoComprasDetalhe(QWidget* parent)
    : TF_Single_Form5(parent)
{
    setObjectName(QStringLiteral("F_ConferenciaFisicaRedespachoComprasDetalhe"));
    setWindowTitle(QStringLiteral("Detalhes Conferência Física de Suprimentos"));
    B_Gravar = addToolButton(QStringLiteral("B_Gravar"), QStringLiteral("&Gravar"), QStringLiteral("Gravar e fechar a tela"), 2, 90);
    B_Conferir = addToolButton(QStringLiteral("B_Conferir"), QStringLiteral("&Conferido"), QString(), 3, 90);
    B_Recibo = addToolButton(QStringLiteral("B_Recibo"), QStringLiteral("&Recibo"), QString(), 4, 90);
    B_XmlNFe = addToolButton(QStringLiteral("B_XmlNFe"), QStringLiteral("&XML NF-e"),
                             QStringLiteral("Anexar o XML da nota fiscal eletrônica desta conferência"), 5, 90);
    B_Divergencias = addToolButton(QStringLiteral("B_Divergencias"), QStringLiteral("&Divergências"),
                                   QStringLiteral("Pedido, nota e contagem lado a lado (conferência fechada)"), 6, 90);
    for (platform::ToolButton* b : {B_Gravar, B_Conferir, B_Recibo, B_XmlNFe, B_Divergencias}) {
        QPalette p = b->palette();
        p.setColor(QPalette::ButtonText, kNavy);
        b->setPalette(p);
    }
    // Enabled by the opening steps, from the check's situation.
    B_Gravar->setEnabled(false);
    B_Conferir->setEnabled(false);
    // The handlers stop an action by throwing, EAbort among others, so each one runs inside
    // platform::guarded and is not called bare from the signal.
    connect(B_Gravar, &QAbstractButton::clicked, this, [this] { platform::guarded([this] { B_GravarClick(); }); });
    connect(B_Conferir, &QAbstractButton::clicked, this, [this] { platform::guarded([this] { B_ConferirClick(); }); });
    connect(B_Recibo, &QAbstractButton::clicked, this, [this] { platform::guarded([this] { B_ReciboClick(); }); });
    // Only for a closed check: the count is blind while it is open.
    B_Divergencias->setEnabled(false);
    connect(B_Divergencias, &QAbstractButton::clicked, this, [this] {
        platform::guarded([this] {
            // The check's id is read at the moment of the click, so the dialog follows whatever
            // row the header holds then. It lives on the stack and is gone once ShowModal returns.
            TF_Divergencias divergencias(Q_CabecalhoDetalhes->fieldByName(QStringLiteral("ID_CONFERENCIA_FISICA_OC")).asFloat(), this);
            divergencias.Carrega();
            divergencias.ShowModal();
        });
    });
    connect(B_XmlNFe, &QAbstractButton::clicked, this,
            [this] { platform::guarded([this] { checking::anexaXmlNFe(this, *Q_CabecalhoDetalhes); }); });

    // Data.
    Q_CabecalhoDetalhes = new platform::Query(data::kDataBase, this);
    Q_CabecalhoDetalhes->setObjectName(QStringLiteral("Q_CabecalhoDetalhes"));
    Q_CabecalhoDetalhes->setSql(checking::sql::cabecalhoDetalhes());
    // With cached updates a post changes the local copy alone; the database sees it when gravacao_
    // writes the pending changes. That gap is why a row can be posted and still have
    // updatesPending() after a failed write.
    Q_CabecalhoDetalhes->setCachedUpdates(true);
    UPD_CabecalhoDetalhes = std::make_unique<platform::UpdateSql>();
    // Just an update statement is supplied: this window edits the header row but does not insert
    // or delete one, unlike the items below, which have all three statements.
    UPD_CabecalhoDetalhes->modifySql = checking::sql::atualizaCabecalhoDetalhes();
    UPD_CabecalhoDetalhes->versionField = QStringLiteral("VERSAO_CABECALHO"); // another workstation's invoice data is not overwritten
    Q_CabecalhoDetalhes->setUpdateObject(UPD_CabecalhoDetalhes.get());
    Q_CabecalhoDetalhes->events.beforeOpen = [this](platform::DataSet&) { Q_CabecalhoDetalhesBeforeOpen(); };
    Q_CabecalhoDetalhes->events.afterOpen = [](platform::DataSet& ds) {
        ds.fieldByName(QStringLiteral("CHAVE_ACESSO_NFE")).setEditMask(kKeyMask);
    };
    Q_CabecalhoDetalhes->events.afterScroll = [this](platform::DataSet&) { Q_CabecalhoDetalhesAfterScroll(); };
    Q_CabecalhoDetalhes->events.beforePost = [this](platform::DataSet&) { Q_CabecalhoDetalhesBeforePost(); };
    // Every post writes the row at once (while the check keeps its situation).
    Q_CabecalhoDetalhes->events.afterPost = [this](platform::DataSet&) { Q_CabecalhoDetalhesAfterPost(); };
    // Any change of a header field repaints the labels and edits, also one made by code, such as
    // the number and series taken from the key. The loop back through textChanged is cut by
    // typing_ and showingHeader_.
    Q_CabecalhoDetalhes->events.onDataChange = [this](platform::DataSet&, platform::Field*) { mostraCabecalho(); };

    Q_ItemConferenciaFisica = new platform::Query(data::kDataBase, this);
    Q_ItemConferenciaFisica->setObjectName(QStringLiteral("Q_ItemConferenciaFisica"));
    Q_ItemConferenciaFisica->setSql(checking::sql::itemConferenciaFisica());
    Q_ItemConferenciaFisica->setCachedUpdates(true);
    UPD_ItemConferenciaFisica = std::make_unique<platform::UpdateSql>();
    UPD_ItemConferenciaFisica->insertSql = checking::sql::insereItemConferenciaFisica();
    UPD_ItemConferenciaFisica->modifySql = checking::sql::atualizaItemConferenciaFisica();
    UPD_ItemConferenciaFisica->deleteSql = checking::sql::excluiItemConferenciaFisica();
    UPD_ItemConferenciaFisica->versionField = QStringLiteral("VERSAO"); // nor its counts
    Q_ItemConferenciaFisica->setUpdateObject(UPD_ItemConferenciaFisica.get());
    Q_ItemConferenciaFisica->events.beforeOpen = [this](platform::DataSet&) { Q_ItemConferenciaFisicaBeforeOpen(); };
    Q_ItemConferenciaFisica->events.onNewRecord = [this](platform::DataSet&) { Q_ItemConferenciaFisicaNewRecord(); };
    Q_ItemConferenciaFisica->events.beforePost = [this](platform::DataSet&) { Q_ItemConferenciaFisicaBeforePost(); };
    Q_ItemConferenciaFisica->events.afterPost = [this](platform::DataSet&) { Q_ItemConferenciaFisicaAfterPost(); };
    Q_ItemConferenciaFisica->events.afterScroll = [this](platform::DataSet&) { Q_ItemConferenciaFisicaAfterScroll(); };
    Q_ItemConferenciaFisica->events.onStateChange = [this](platform::DataSet&) { DS_ItemOrdemCompraStateChange(); };
    // One object serves all the writes of this window, so its parameters, the version it knows and
    // the list of replaced counts carry over from one save to the next. The version is renewed by
    // FormShow whenever a header row is read.
    gravacao_ = std::make_unique<checking::GravacaoPorSituacao>(checking::sql::travaSituacaoConferencia(),
                                                                checking::sql::versaoConferencia());
    // Called back in the middle of a write when a row was changed elsewhere; the handler may throw
    // to stop that write.
    gravacao_->resolveConflito = [this](platform::DataSet& dados, int linha) { resolveConflito(dados, linha); };
    gravacao_->setMarcaSubstituicoes(checking::sql::marcaSubstituicoesConferencia());

    auto* layout = new QVBoxLayout(clientArea());
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    auto* header = new QWidget(clientArea());
    header->setObjectName(QStringLiteral("pnlCabecalho"));
    header->setFixedHeight(163);
    buildHeader(header);
    layout->addWidget(header);
    auto* body = new QWidget(clientArea());
    buildGrid(body);
    layout->addWidget(body, 1);

    auto* legend = new QWidget(clientArea());
    legend->setObjectName(QStringLiteral("pnlRodape"));
    legend->setFixedHeight(20);
    auto* legendLayout = new QHBoxLayout(legend);
    legendLayout->setContentsMargins(4, 0, 4, 0);
    pnlLegenda = new QWidget(legend);
    pnlLegenda->setObjectName(QStringLiteral("pnlLegenda"));
    pnlLegenda->setFixedSize(12, 12);
    pnlLegenda->setAutoFillBackground(true);
    QPalette blue = pnlLegenda->palette();
    blue.setColor(QPalette::Window, kManual);
    pnlLegenda->setPalette(blue);
    legendLayout->addWidget(pnlLegenda);
    legendLayout->addWidget(new QLabel(QStringLiteral("Lançamento manual"), legend));
    legendLayout->addStretch(1);
    layout->addWidget(legend);

    // The grid's columns keep their widths (they never shrink below them): the window is
    // as wide as they and the side panel need, so that no column is cut.
    int columns = 0;
    // Hidden columns add nothing. The three fixed columns ask for 90 + 565 + 63 = 718; with the
    // side panel's 29 and the spare 4 that is 751, so the minimum of 859 gives way once the
    // quantity column and the two frame edges together need more than 108.
    for (int c = 0; c < View_ItensOrdemCompra->columnCount(); ++c)
        columns += View_ItensOrdemCompra->column(c).visible ? View_ItensOrdemCompra->column(c).width : 0;
    resize(std::max(859, columns + 29 + 2 * View_ItensOrdemCompra->frameWidth() + 4),
           530 + Panel_ToolBar->sizeHint().height());
}

// The body of a destructor runs before the members are destroyed, and QObject deletes its children
// later still. Without this step a dataset being deleted could reach an update object already
// freed by its unique_ptr, or call a lambda on a half-destroyed window.
TF_ConferenciaFisicaRedespachoComprasDetalhe::~TF_ConferenciaFisicaRedespachoComprasDetalhe()
{
    // the datasets are children and outlive the members and the widgets their events use
    for (platform::Query* q : {Q_CabecalhoDetalhes, Q_ItemConferenciaFisica}) {
        q->setUpdateObject(nullptr);
        q->events = {};
    }
}

// The read-only values are created through texts_ under their field names, so mostraCabecalho
// refreshes them all with one call. The key, number and series are real editors and are copied to
// and from the dataset one by one.
void TF_ConferenciaFisicaRedespachoComprasDetalhe::buildHeader(QWidget* parent)
{
    auto* grid = new QGridLayout(parent);
    grid->setContentsMargins(8, 6, 8, 6);
    grid->setVerticalSpacing(4);
    auto caption = [parent](const QString& text) { return new QLabel(text, parent); };
    auto text = [this, parent](const QString& field) { return texts_.cria(field, parent, kNavy); };
    auto edit = [parent](const QString& name) {
        auto* e = new platform::MaskEdit(parent);
        e->setObjectName(name);
        return e;
    };

    grid->addWidget(caption(QStringLiteral("Destino")), 0, 0);
    grid->addWidget(text(QStringLiteral("EMPRESA_DESTINO")), 0, 1, 1, 2);
    grid->addWidget(caption(QStringLiteral("Emissão")), 0, 3);
    grid->addWidget(text(QStringLiteral("DATA_EMISSAO")), 0, 4);
    grid->addWidget(caption(QStringLiteral("Previsão de Entrega")), 0, 5);
    grid->addWidget(text(QStringLiteral("PREVISAO_ENTREGA")), 0, 6);

    // A supplier's caption stands before two values, its CNPJ and its name: each named.
    grid->addWidget(caption(QStringLiteral("Fornecedor Compra")), 1, 0);
    grid->addWidget(text(QStringLiteral("FORNECEDOR_CNPJ_COMPRA")), 1, 1);
    grid->addWidget(text(QStringLiteral("FORNECEDOR_COMPRA")), 1, 2, 1, 5);
    texts_.texto(QStringLiteral("FORNECEDOR_CNPJ_COMPRA"))->setAccessibleName(QStringLiteral("CNPJ do Fornecedor Compra"));
    texts_.texto(QStringLiteral("FORNECEDOR_COMPRA"))->setAccessibleName(QStringLiteral("Fornecedor Compra"));

    grid->addWidget(caption(QStringLiteral("Chave de Acesso NFe")), 2, 0);
    Edit_ChaveNFE = edit(QStringLiteral("Edit_ChaveNFE"));
    Edit_ChaveNFE->setEditMask(kKeyMask);
    grid->addWidget(Edit_ChaveNFE, 2, 1, 1, 3);

    grid->addWidget(caption(QStringLiteral("Fornecedor Nota")), 3, 0);
    grid->addWidget(text(QStringLiteral("FORNECEDOR_CNPJ_NOTA")), 3, 1);
    grid->addWidget(text(QStringLiteral("FORNECEDOR_COMPRA_NOTA")), 3, 2, 1, 5);
    texts_.texto(QStringLiteral("FORNECEDOR_CNPJ_NOTA"))->setAccessibleName(QStringLiteral("CNPJ do Fornecedor Nota"));
    texts_.texto(QStringLiteral("FORNECEDOR_COMPRA_NOTA"))->setAccessibleName(QStringLiteral("Fornecedor Nota"));

    grid->addWidget(caption(QStringLiteral("Documento")), 4, 0);
    auto* numbers = new QWidget(parent);
    auto* numbersLayout = new QHBoxLayout(numbers);
    numbersLayout->setContentsMargins(0, 0, 0, 0);
    Edt_Documento = edit(QStringLiteral("Edt_Documento"));
    Edt_Documento->setParent(numbers);
    Edt_Documento->setMaxLength(10);
    // Zero digits are allowed on purpose of the pattern, so the number can be emptied again;
    // letters and an eleventh digit are refused while typing.
    Edt_Documento->setValidator(new QRegularExpressionValidator(QRegularExpression(QStringLiteral("[0-9]{0,10}")), Edt_Documento));
    Edt_Documento->setFixedWidth(90);
    numbersLayout->addWidget(Edt_Documento);
    numbersLayout->addWidget(new QLabel(QStringLiteral("Série"), numbers));
    Edt_Serie = edit(QStringLiteral("Edt_Serie"));
    Edt_Serie->setParent(numbers);
    Edt_Serie->setMaxLength(3);
    Edt_Serie->setFixedWidth(40);
    numbersLayout->addWidget(Edt_Serie);
    numbersLayout->addWidget(new QLabel(QStringLiteral("Placa Veículo"), numbers));
    numbersLayout->addWidget(text(QStringLiteral("PLACA_VEICULO")));
    numbersLayout->addStretch(1);
    grid->addWidget(numbers, 4, 1, 1, 3);

    auto* ordem = new QGroupBox(QStringLiteral("   Ordem Compra   "), parent);
    ordem->setObjectName(QStringLiteral("GroupBox_OrdemCompra"));
    auto* ordemLayout = new QGridLayout(ordem);
    ordemLayout->addWidget(new QLabel(QStringLiteral("Documento"), ordem), 0, 0);
    ordemLayout->addWidget(text(QStringLiteral("DOCUMENTO_OC")), 0, 1);
    ordemLayout->addWidget(new QLabel(QStringLiteral("Situação"), ordem), 1, 0);
    // Red is just the starting colour: Q_CabecalhoDetalhesAfterScroll recolours this label for
    // each header row read.
    lblSituacao = text(QStringLiteral("SITUACAO_COMPRA"));
    QPalette red = lblSituacao->palette();
    red.setColor(QPalette::WindowText, kSituacaoDesenho);
    lblSituacao->setPalette(red);
    ordemLayout->addWidget(lblSituacao, 1, 1);
    grid->addWidget(ordem, 2, 4, 3, 3);
    grid->setColumnStretch(2, 1);

    setTabOrder(Edit_ChaveNFE, Edt_Documento);
    setTabOrder(Edt_Documento, Edt_Serie);
    // The signal fires for text set by code as well as for typing; editaCabecalho tells them
    // apart. The key is passed as storedText(), the same form mostraCabecalho compares with the
    // field, and not as the text the signal carries.
    connect(Edit_ChaveNFE, &QLineEdit::textChanged, this, [this] {
        editaCabecalho(QStringLiteral("CHAVE_ACESSO_NFE"), Edit_ChaveNFE->storedText());
    });
    connect(Edt_Documento, &QLineEdit::textChanged, this,
            [this](const QString& t) { editaCabecalho(QStringLiteral("NUMERO_NOTA_ENTRADA"), t); });
    connect(Edt_Serie, &QLineEdit::textChanged, this,
            [this](const QString& t) { editaCabecalho(QStringLiteral("SERIE"), t); });
}

// Columns start out read-only except the quantity. Material, name and unit are opened and closed
// later by abreColunasMaterial, according to the current row. Cells are found elsewhere by kGrid
// followed by the field name, so renaming the grid or a field here breaks those lookups.
void TF_ConferenciaFisicaRedespachoComprasDetalhe::buildGrid(QWidget* parent)
{
    auto* layout = new QHBoxLayout(parent);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    View_ItensOrdemCompra = new platform::DataGrid(parent);
    View_ItensOrdemCompra->setAccessibleName(QStringLiteral("Itens conferidos"));
    View_ItensOrdemCompra->setObjectName(QString(kGrid));
    View_ItensOrdemCompra->setBandHeadersVisible(false);
    View_ItensOrdemCompra->addBand({});
    auto column = [](const QString& caption, const QString& field, int width) {
        return checking::colunaSomenteLeitura(QString(kGrid), caption, field, width);
    };
    GridColumn material = column(QStringLiteral("Material"), QStringLiteral("CODIGO_MATERIAL"), 90);
    material.buttonHint = QStringLiteral("Localizar Material");
    // The kind of editor is decided row by row, but whether it may be opened at all depends on the
    // column's editing flag, which abreColunasMaterial sets.
    material.editorForRow = [this](int row) { return editorDaLinha(row); };
    material.onButtonClick = [this](int) { cxEditRepository1ButtonItem1PropertiesButtonClick(); };
    View_ItensOrdemCompra->addColumn(material);
    GridColumn nome = column(QStringLiteral("Nome"), QStringLiteral("NOME_MATERIAL"), 565);
    nome.upperCase = true;
    View_ItensOrdemCompra->addColumn(nome);
    GridColumn unidade = column(QStringLiteral("Unidade"), QStringLiteral("CODIGO_UNIDADE_MEDIDA"), 63);
    unidade.buttonHint = QStringLiteral("Localizar Unidade de Medida");
    unidade.upperCase = true; // typed only on rows added by hand, with the search editor
    unidade.editorForRow = [this](int row) { return editorDaLinha(row); };
    unidade.onButtonClick = [this](int) { cxEditRepository1ButtonItem2PropertiesButtonClick(); };
    View_ItensOrdemCompra->addColumn(unidade);
    GridColumn quantidade = checking::colunaQuantidadeConferida(QString(kGrid));
    quantidade.editing = true;
    quantidade.contentColor = palette().color(QPalette::ToolTipBase);
    View_ItensOrdemCompra->addColumn(quantidade);
    GridColumn origem = column(QString(), QStringLiteral("ORIGEM"), 0);
    origem.visible = false;
    View_ItensOrdemCompra->addColumn(origem);
    View_ItensOrdemCompra->evenRowColor = kEvenRows;
    View_ItensOrdemCompra->oddRowColor = Qt::white;
    View_ItensOrdemCompra->setColumnsFitWidth(true);
    View_ItensOrdemCompra->setCommitsOnEscape(true); // "&Sair" decides what is saved
    View_ItensOrdemCompra->setDataSet(Q_ItemConferenciaFisica);
    // Rows added by hand are written in the legend's colour.
    View_ItensOrdemCompra->onCustomDrawCell = [this](int row, int, platform::CellStyle& style) {
        // The field is looked up at each drawing and may be missing, for instance before the
        // dataset has its fields; the cell then keeps its normal style. The colour is taken from
        // the legend panel, so the two cannot drift apart.
        const platform::Field* f = Q_ItemConferenciaFisica->findField(QStringLiteral("ORIGEM"));
        if (f && Q_ItemConferenciaFisica->rowValue(row, f->index()).toString().trimmed() == QLatin1String("M"))
            style.text = pnlLegenda->palette().color(QPalette::Window);
    };
    // Works as a "cell left" event. A move up or down within one column is ignored, and so is the
    // first focus, which has no previous cell. Going from the material cell to the name cell
    // reports the material column, whose content is then checked.
    connect(View_ItensOrdemCompra->selectionModel(), &QItemSelectionModel::currentChanged, this,
            [this](const QModelIndex& current, const QModelIndex& previous) {
                if (previous.isValid() && current.column() != previous.column())
                    platform::guarded([&] { View_ItensOrdemCompraFocusedItemChanged(previous.column()); });
            });
    layout->addWidget(View_ItensOrdemCompra, 1);

    auto* side = new QWidget(parent);
    side->setObjectName(QStringLiteral("pnlItens"));
    side->setFixedWidth(29);
    auto* sideLayout = new QVBoxLayout(side);
    sideLayout->setContentsMargins(1, 1, 1, 1);
    auto sideButton = [side](const QString& name, const QString& caption, const QString& hint) {
        auto* b = new QToolButton(side);
        b->setObjectName(name);
        b->setText(caption);
        b->setToolTip(hint);
        b->setFixedSize(27, 28);
        // Both start disabled and are switched on by FormShow, when the situation is known.
        b->setEnabled(false);
        return b;
    };
    B_IncluirItemOC = sideButton(QStringLiteral("B_IncluirItemOC"), QStringLiteral("+"),
                                 QStringLiteral("Incluir itens não previstos na Ordem de Compra"));
    B_ExcluirItemOC = sideButton(QStringLiteral("B_ExcluirItemOC"), QStringLiteral("-"),
                                 QStringLiteral("Excluir itens não previstos na Ordem de Compra"));
    connect(B_IncluirItemOC, &QToolButton::clicked, this, [this] { platform::guarded([this] { B_IncluirItemOCClick(); }); });
    connect(B_ExcluirItemOC, &QToolButton::clicked, this, [this] { platform::guarded([this] { B_ExcluirItemOCClick(); }); });
    sideLayout->addWidget(B_IncluirItemOC);
    sideLayout->addWidget(B_ExcluirItemOC);
    sideLayout->addStretch(1);
    layout->addWidget(side);
}

// --- opening -------------------------------------------------------------------------------

void TF_ConferenciaFisicaRedespachoComprasDetalhe::FormShow()
{
    // Read again: the list comes back on the row the user was on.
    const checking::LinhaAtual linha(*View_ItensOrdemCompra, QStringLiteral("ID_ITEM_CONFERENCIA_FISICA_OC"));
    TF_Single_Form5::FormShow();
    // This method also serves reopening a check and reading it again after a conflict, so
    // everything a previous situation may have locked is put back first and then restricted anew.
    // Leaving this out would keep the quantities read-only after "&Reabrir".
    GridColumn& quantidade = *View_ItensOrdemCompra->columnByField(QStringLiteral("QUANTIDADE_CONFERIDA"));
    quantidade.editing = true;
    quantidade.contentColor = palette().color(QPalette::ToolTipBase);
    B_Conferir->setEnabled(true);

    // The header must be open before the items: Q_ItemConferenciaFisicaBeforeOpen takes the order
    // and the check id from its current row.
    Q_CabecalhoDetalhes->close();
    Q_CabecalhoDetalhes->open();
    if (!Q_CabecalhoDetalhes->isEmpty()) {
        // This is the version gravacao_ compares with when a save demands that nobody else wrote
        // to the check. It comes from the same read as the data on screen; taking it later could
        // hide a change the user has not seen.
        gravacao_->conhece(static_cast<qlonglong>(Q_CabecalhoDetalhes->fieldByName(QStringLiteral("VERSAO")).asFloat()));
        Q_CabecalhoDetalhes->edit(); // until a post
    }

    // The situation comes from a query of its own. It is kept in situacaoAberta_ and handed to
    // every write as the situation the check must still have.
    const QString situacao =
        BuscaSituacaoConferencia(Q_CabecalhoDetalhes->fieldByName(QStringLiteral("ID_CONFERENCIA_FISICA_OC")).asFloat());
    // In "E" the button reads "&Conferido", counts can be typed and rows added. In "F" it reads
    // "&Reabrir", the counts are locked and the divergences can be opened. "C" is like "F", but
    // B_Conferir is off, and with it the invoice fields and B_Gravar.
    const bool emConferencia = situacao == QLatin1String("E");
    situacaoAberta_ = situacao;
    B_Divergencias->setEnabled(situacao == QLatin1String("F") || situacao == QLatin1String("C"));
    if (situacao == QLatin1String("C"))
        B_Conferir->setEnabled(false);
    if (!emConferencia) {
        B_Conferir->setText(QStringLiteral("&Reabrir"));
        quantidade.editing = false;
        quantidade.contentColor = kQuantidadeFechada;
    } else {
        B_Conferir->setText(QStringLiteral("&Conferido"));
    }
    // The invoice edits follow B_Conferir and not the situation "E", so in "F" they stay open
    // although the quantities are locked.
    setEditsEnabled(B_Conferir->isEnabled());
    View_ItensOrdemCompra->refreshColumns();

    // The key as read counts as already processed, so a click on a toolbar button does not check
    // it again unless the user changed it.
    chaveProcessada_ = Edit_ChaveNFE->storedText().trimmed();
    Q_ItemConferenciaFisica->close();
    Q_ItemConferenciaFisica->open();
    B_IncluirItemOC->setEnabled(emConferencia);
    // Needs the items to be open already: on an empty list there is nothing to remove, and the
    // button is off even in "E".
    B_ExcluirItemOC->setEnabled(emConferencia && !Q_ItemConferenciaFisica->isEmpty());
    linha.volta();
}

// B_Gravar goes with the three invoice edits. The background is set by hand along with the enabled
// state, taking the window's normal base colour or its button colour.
void TF_ConferenciaFisicaRedespachoComprasDetalhe::setEditsEnabled(bool on)
{
    B_Gravar->setEnabled(on);
    for (QLineEdit* e : {static_cast<QLineEdit*>(Edit_ChaveNFE), static_cast<QLineEdit*>(Edt_Documento),
                         static_cast<QLineEdit*>(Edt_Serie)}) {
        e->setEnabled(on);
        QPalette p = e->palette();
        p.setColor(QPalette::Base, on ? palette().color(QPalette::Base) : palette().color(QPalette::Button));
        e->setPalette(p);
    }
}

QString TF_ConferenciaFisicaRedespachoComprasDetalhe::BuscaSituacaoConferencia(double idConferencia)
{
    return checking::buscaSituacaoConferencia(idConferencia);
}

// Runs at each open, so a later FormShow reads again whatever workspace holds at that time.
void TF_ConferenciaFisicaRedespachoComprasDetalhe::Q_CabecalhoDetalhesBeforeOpen()
{
    // The workspace's purchase row the window was opened on; a row without a check asks
    // for the check just generated (id 0).
    Q_CabecalhoDetalhes->paramByName(QStringLiteral("ID_CONFERENCIA_FISICA_OC")).setAsFloat(workspace.idConferencia);
    Q_CabecalhoDetalhes->paramByName(QStringLiteral("NUMERO_ORDEM_COMPRA")).setAsFloat(workspace.numeroOrdemCompra);
    Q_CabecalhoDetalhes->paramByName(QStringLiteral("ANO_ORDEM_COMPRA")).setAsFloat(workspace.anoOrdemCompra);
}

void TF_ConferenciaFisicaRedespachoComprasDetalhe::Q_CabecalhoDetalhesAfterScroll()
{
    // The situation in the colour the workspace's legend gives it.
    const QString situacao = Q_CabecalhoDetalhes->fieldByName(QStringLiteral("SITUACAO_COMPRA")).asString();
    // The design colour stays for "Liberado", when the opener gave no corSituacao, and when that
    // function has no colour for the situation; value_or covers the last case.
    QColor color = kSituacaoDesenho;
    if (workspace.corSituacao && situacao != QLatin1String("Liberado"))
        color = workspace.corSituacao(situacao).value_or(kSituacaoDesenho);
    QPalette p = lblSituacao->palette();
    p.setColor(QPalette::WindowText, color);
    lblSituacao->setPalette(p);
    mostraCabecalho();
}

// Copies the header row to the screen, and shows empty edits when there is no row. The labels are
// refreshed even during typing, the three edits are not: rewriting the one being typed in would
// disturb the cursor.
void TF_ConferenciaFisicaRedespachoComprasDetalhe::mostraCabecalho()
{
    const bool hasRow = Q_CabecalhoDetalhes->active() && !Q_CabecalhoDetalhes->isEmpty();
    texts_.mostra(*Q_CabecalhoDetalhes);
    if (typing_)
        return; // the edit being typed in shows its own text
    // Setting an edit's text emits textChanged, which ends in editaCabecalho. The flag makes that
    // call return at once; without it merely showing a row would put the dataset in edit and write
    // the values back.
    showingHeader_ = true;
    // Equal text is left alone, which keeps the cursor and selection of an edit whose value did
    // not change.
    auto show = [&](QLineEdit* e, const QString& value) {
        if (e->text() != value)
            e->setText(value);
    };
    auto value = [&](const char* field) {
        return hasRow ? Q_CabecalhoDetalhes->fieldByName(QString::fromLatin1(field)).asString() : QString();
    };
    if (Edit_ChaveNFE->storedText() != value("CHAVE_ACESSO_NFE"))
        Edit_ChaveNFE->setStoredText(value("CHAVE_ACESSO_NFE"));
    show(Edt_Documento, value("NUMERO_NOTA_ENTRADA"));
    show(Edt_Serie, value("SERIE"));
    showingHeader_ = false;
}

// A typed character travels from textChanged through here into the field, whose change event calls
// mostraCabecalho. Typing with no header row open is ignored.
void TF_ConferenciaFisicaRedespachoComprasDetalhe::editaCabecalho(const QString& field, const QString& text)
{
    if (showingHeader_ || !Q_CabecalhoDetalhes->active() || Q_CabecalhoDetalhes->isEmpty())
        return;
    platform::guarded([&] {
        if (!emEdicao(*Q_CabecalhoDetalhes))
            Q_CabecalhoDetalhes->edit();
        platform::Field& f = Q_CabecalhoDetalhes->fieldByName(field);
        typing_ = true;
        // The guard clears typing_ also when the field refuses the text and throws; left set, the
        // flag would stop mostraCabecalho from filling the edits from then on.
        const auto done = qScopeGuard([this] { typing_ = false; });
        // Writing an equal value is skipped, so it raises no data change.
        if (f.asString() != text)
            f.setAsString(text);
    });
}

// --- items ---------------------------------------------------------------------------------

void TF_ConferenciaFisicaRedespachoComprasDetalhe::Q_ItemConferenciaFisicaBeforeOpen()
{
    // Without a header row the three parameters become 0 and no value of a former check is left in
    // the query.
    const bool hasRow = Q_CabecalhoDetalhes->active() && !Q_CabecalhoDetalhes->isEmpty();
    auto value = [&](const char* field) {
        return hasRow ? Q_CabecalhoDetalhes->fieldByName(QString::fromLatin1(field)).asFloat() : 0.0;
    };
    Q_ItemConferenciaFisica->paramByName(QStringLiteral("numero_ordem_compra")).setAsFloat(value("NUMERO_ORDEM_COMPRA"));
    Q_ItemConferenciaFisica->paramByName(QStringLiteral("ano_ordem_compra")).setAsFloat(value("ANO_ORDEM_COMPRA"));
    Q_ItemConferenciaFisica->paramByName(QStringLiteral("id_conferencia_fisica_oc")).setAsFloat(value("ID_CONFERENCIA_FISICA_OC"));
}

// Runs inside insert(), before the user sees the row. The keys are copied from the header so the
// row belongs to this check, and the id is given now and not at the write, because the
// reading-again and conflict code identify rows by it.
void TF_ConferenciaFisicaRedespachoComprasDetalhe::Q_ItemConferenciaFisicaNewRecord()
{
    platform::DataSet& item = *Q_ItemConferenciaFisica;
    for (const char* field : {"ID_CONFERENCIA_FISICA_OC", "ANO_ORDEM_COMPRA", "NUMERO_ORDEM_COMPRA"})
        item.fieldByName(QString::fromLatin1(field))
            .setValue(Q_CabecalhoDetalhes->fieldByName(QString::fromLatin1(field)).value());
    item.fieldByName(QStringLiteral("ID_ITEM_CONFERENCIA_FISICA_OC"))
        .setAsFloat(data::ProximoSequencial(QStringLiteral("TAVRO_MAT.SQ_ITEM_CONFERENCIA_FISICA_OC")));
    item.fieldByName(QStringLiteral("ORIGEM")).setAsString(QStringLiteral("M"));
    item.fieldByName(QStringLiteral("VERSAO")).setAsFloat(1); // as the server starts it
}

void TF_ConferenciaFisicaRedespachoComprasDetalhe::Q_ItemConferenciaFisicaBeforePost()
{
    // A row without a material is never written: one the user never filled goes away, one
    // holding a name, a unit or a count stays in edit until its material is given.
    platform::DataSet& item = *Q_ItemConferenciaFisica;
    // recNo() counts from 1 and the row helpers from 0; the message below adds the 1 back, so the
    // user is told the line as numbered on screen.
    const int linha = item.recNo() - 1;
    if (!semMaterial(item, linha))
        return;
    // Applies just to a new row. It is cancelled here and the post is then aborted, because the
    // row it was about to store no longer exists. An existing row without a material falls through
    // to the warning, even when it is blank.
    if (item.state() == DataSetState::Insert && !preenchida(item, linha)) {
        item.cancel();
        throw EAbort();
    }
    platform::messageDlg(mensagemLinhaSemMaterial(linha + 1), MsgType::Warning);
    throw EAbort();
}

// The quiet counterpart of the beforePost rule, called before saving or leaving so that a "+" with
// nothing typed does not raise an abort there. Returns true when a row was dropped; rows in any
// other state are left as they are.
bool TF_ConferenciaFisicaRedespachoComprasDetalhe::descartaLinhaNaoPreenchida()
{
    platform::DataSet& item = *Q_ItemConferenciaFisica;
    if (!item.active() || item.state() != DataSetState::Insert || !semMaterial(item, item.recNo() - 1) ||
        preenchida(item, item.recNo() - 1))
        return false;
    item.cancel();
    // B_IncluirItemOC is enabled just while the check is in "E", so its state stands in for the
    // situation here and after a post.
    B_ExcluirItemOC->setEnabled(B_IncluirItemOC->isEnabled() && !item.isEmpty());
    return true;
}

// Works in two passes so that nothing is removed when the close has to stop: the first looks for a
// row with content but no material, the second deletes the blank ones.
void TF_ConferenciaFisicaRedespachoComprasDetalhe::removeLinhasSemMaterial()
{
    platform::DataSet& item = *Q_ItemConferenciaFisica;
    if (!item.active())
        return;
    descartaLinhaNaoPreenchida();
    // Rows of an earlier session (or whose write failed) without a material: the empty
    // ones are removed with the close, one holding anything stops it.
    for (int r = 0; r < item.recordCount(); ++r)
        if (semMaterial(item, r) && preenchida(item, r)) {
            // The material cell of the offending row gets the focus before the message, so the
            // user returns to the place to be filled.
            View_ItensOrdemCompra->setFocusedCell(
                r, View_ItensOrdemCompra->columnIndex(QString(kGrid) + QStringLiteral("CODIGO_MATERIAL")));
            platform::messageDlg(mensagemLinhaSemMaterial(r + 1), MsgType::Warning);
            throw EAbort();
        }
    // Goes from the last row to the first because a deletion moves the later rows up. With blank
    // rows at 2 and 3, deleting 3 leaves 2 in place; the other way round, the old row 3 would slip
    // into position 2 and be passed over.
    for (int r = item.recordCount() - 1; r >= 0; --r)
        if (semMaterial(item, r)) {
            item.setRecNo(r + 1);
            item.deleteRecord();
        }
}

void TF_ConferenciaFisicaRedespachoComprasDetalhe::Q_ItemConferenciaFisicaAfterPost()
{
    // Every post writes the row at once, except within GravaItens, which writes it with
    // the other pending changes in one transaction.
    if (!gravandoItens_)
        trata(gravaPendentes({Q_ItemConferenciaFisica}), false); // (the list cannot be read again inside its own event)
    // Called by hand because a post does not have to move the cursor: a row that has just received
    // its material code must close its material, name and unit cells now. A failed write throws
    // before this point, and the list then stays where it is.
    Q_ItemConferenciaFisicaAfterScroll();
    // On to the next row, from the last back to the first; not while GravaItens saves,
    // so that a failing save leaves the list on the row that was being typed.
    platform::DataGrid* grid = View_ItensOrdemCompra;
    // recNo() is already the zero-based index of the following row, and the remainder wraps it.
    // With 5 rows, record 2 leads to index 2, the third row; record 5 gives 5 % 5 = 0, the first.
    const int rows = Q_ItemConferenciaFisica->recordCount();
    // Only when the post did not come from moving to another row (a click there): the
    // focus is then where the user put it.
    if (!gravandoItens_ && rows > 0 && grid->focusedColumn() >= 0 && grid->currentIndex().row() == Q_ItemConferenciaFisica->recNo() - 1)
        grid->setFocusedCell(Q_ItemConferenciaFisica->recNo() % rows, grid->focusedColumn());
    B_ExcluirItemOC->setEnabled(B_IncluirItemOC->isEnabled() && rows > 0);
}

void TF_ConferenciaFisicaRedespachoComprasDetalhe::Q_ItemConferenciaFisicaAfterScroll()
{
    // Only a material added by hand, and only until it has a code, takes a material, a
    // name and a unit.
    const bool manual = !Q_ItemConferenciaFisica->isEmpty() &&
                        Q_ItemConferenciaFisica->fieldByName(QStringLiteral("ORIGEM")).asString() == QLatin1String("M");
    const bool open = manual && Q_ItemConferenciaFisica->fieldByName(QStringLiteral("CODIGO_MATERIAL")).isNull();
    abreColunasMaterial(open);
}

// The editing and focusing flags belong to the whole column and not to a cell, so they have to be
// set again whenever the current row changes between an order row and one added by hand.
void TF_ConferenciaFisicaRedespachoComprasDetalhe::abreColunasMaterial(bool open)
{
    bool changed = false;
    for (const char* field : {"CODIGO_MATERIAL", "NOME_MATERIAL", "CODIGO_UNIDADE_MEDIDA"}) {
        GridColumn& c = *View_ItensOrdemCompra->columnByField(QString::fromLatin1(field));
        // The comparison must come before the two assignments; after them the flags would equal
        // open and no change would ever be noticed.
        changed = changed || c.editing != open || c.focusing != open;
        c.editing = open;
        c.focusing = open;
    }
    // Moving along the order's own rows changes nothing: the grid is not laid out again
    // for every row a checker passes.
    if (changed) {
        View_ItensOrdemCompra->beginUpdate();
        View_ItensOrdemCompra->refreshColumns();
        View_ItensOrdemCompra->endUpdate();
    }
}

// A row added by hand gets the search button, any other a plain text editor. A row index outside
// the list, or a dataset without the field, also gets the text editor, so rowValue is not called
// out of range.
platform::EditorKind TF_ConferenciaFisicaRedespachoComprasDetalhe::editorDaLinha(int row) const
{
    const platform::Field* f = Q_ItemConferenciaFisica->findField(QStringLiteral("ORIGEM"));
    const bool manual = f && row >= 0 && row < Q_ItemConferenciaFisica->recordCount() &&
                        platform::Field::variantToString(Q_ItemConferenciaFisica->rowValue(row, f->index())).trimmed() ==
                            QLatin1String("M");
    return manual ? platform::EditorKind::Button : platform::EditorKind::Text;
}

void TF_ConferenciaFisicaRedespachoComprasDetalhe::cxEditRepository1ButtonItem1PropertiesButtonClick()
{
    platform::DataSet& item = *Q_ItemConferenciaFisica;
    TF_PesquisaGlobal5Report& pesquisa = *F_PesquisaGlobal5Report();
    // Ids travel through the fields as floating point; rounding to the nearest integer avoids the
    // loss of one that a plain cast could cause, as when 41.9999999 has to become 42.
    const auto id = static_cast<qint64>(std::llround(item.fieldByName(QStringLiteral("ID_CONFERENCIA_FISICA_OC")).asFloat()));
    // The search window is shared with the unit search below, so the statement and the selection
    // mode are both set before each Open and are not assumed from the last use.
    pesquisa.parametrosPesquisa.Sql = checking::sql::pesquisaMaterial(id).join(u'\n');
    pesquisa.parametrosPesquisa.utilizaMultiplasSelecao = false;
    const std::optional<QStringList> escolha = pesquisa.Open();
    // A cancelled search and a result with too few columns end here with the row untouched; the
    // dataset goes into edit after this test for that reason. The columns are used in the order
    // name, code, unit.
    if (!escolha || escolha->size() < 3)
        return;
    if (!emEdicao(item))
        item.edit();
    item.fieldByName(QStringLiteral("NOME_MATERIAL")).setAsString(escolha->at(0));
    item.fieldByName(QStringLiteral("CODIGO_MATERIAL")).setAsString(escolha->at(1));
    // The stored unit stays empty: the row shows the material's own unit.
    item.fieldByName(QStringLiteral("CODIGO_UNIDADE_MEDIDA")).setAsString(escolha->at(2));
    // Name and unit now come from the material, so both cells close at once, without waiting for
    // the post. The material cell itself stays open until Q_ItemConferenciaFisicaAfterScroll
    // closes it.
    platform::DataGrid* grid = View_ItensOrdemCompra;
    grid->beginUpdate();
    for (const char* field : {"NOME_MATERIAL", "CODIGO_UNIDADE_MEDIDA"}) {
        GridColumn& c = *grid->columnByField(QString::fromLatin1(field));
        c.editing = false;
        c.focusing = false;
    }
    grid->refreshColumns();
    grid->endUpdate();
    // Moving on also leaves the material cell, so the picked code goes through the same check as a
    // typed one in View_ItensOrdemCompraFocusedItemChanged.
    grid->focusNextCell();
}

// Unlike the material search, this one fills both unit fields with the second column of the
// result, so the unit chosen for the row is kept and not just shown.
void TF_ConferenciaFisicaRedespachoComprasDetalhe::cxEditRepository1ButtonItem2PropertiesButtonClick()
{
    platform::DataSet& item = *Q_ItemConferenciaFisica;
    TF_PesquisaGlobal5Report& pesquisa = *F_PesquisaGlobal5Report();
    pesquisa.parametrosPesquisa.Sql = checking::sql::pesquisaUnidadeMedida().join(u'\n');
    pesquisa.parametrosPesquisa.utilizaMultiplasSelecao = false;
    const std::optional<QStringList> escolha = pesquisa.Open();
    if (!escolha || escolha->size() < 2)
        return;
    if (!emEdicao(item))
        item.edit();
    item.fieldByName(QStringLiteral("CODIGO_UNIDADE_MEDIDA")).setAsString(escolha->at(1));
    item.fieldByName(QStringLiteral("UNIDADE_MEDIDA")).setAsString(escolha->at(1));
    View_ItensOrdemCompra->focusNextCell();
}

// Checks what was typed in the cell just left, on rows added by hand that are still being edited.
// The focus has already moved when this runs, so a refusal clears the value instead of holding the
// user in the cell.
void TF_ConferenciaFisicaRedespachoComprasDetalhe::View_ItensOrdemCompraFocusedItemChanged(int previousColumn)
{
    platform::DataSet& item = *Q_ItemConferenciaFisica;
    if (!emEdicao(item) || item.fieldByName(QStringLiteral("ORIGEM")).asString() != QLatin1String("M"))
        return;
    const QString field = View_ItensOrdemCompra->column(previousColumn).fieldName;
    if (field == QLatin1String("CODIGO_MATERIAL")) {
        platform::Field& codigo = item.fieldByName(QStringLiteral("CODIGO_MATERIAL"));
        platform::Field& nome = item.fieldByName(QStringLiteral("NOME_MATERIAL"));
        // A blank code is let through here: the user may cross the cell freely, and the missing
        // material is dealt with when the row is posted.
        if (codigo.asString().trimmed().isEmpty())
            return;
        const checking::VerificacaoCelula material = checking::verificaMaterial(
            codigo.asFloat(), codigo.asString(), item.fieldByName(QStringLiteral("ID_CONFERENCIA_FISICA_OC")).asFloat());
        if (material.passou()) {
            nome.setValue(material.valor);
            return;
        }
        // Name and code are cleared together, so a refused code leaves no name of another material
        // behind. The field para decides whether the action is also aborted.
        platform::messageDlg(material.mensagem, MsgType::Information);
        codigo.clear();
        nome.clear();
        if (material.para)
            throw EAbort();
    } else if (field == QLatin1String("CODIGO_UNIDADE_MEDIDA")) {
        // The result's valor is written to both unit fields whether or not the check passed; a
        // failed one merely adds the message. The two fields therefore hold the same value after
        // the cell is left.
        const checking::VerificacaoCelula unidade =
            checking::verificaUnidade(item.fieldByName(QStringLiteral("CODIGO_UNIDADE_MEDIDA")).asString());
        if (!unidade.passou())
            platform::messageDlg(unidade.mensagem, MsgType::Information);
        item.fieldByName(QStringLiteral("CODIGO_UNIDADE_MEDIDA")).setValue(unidade.valor);
        item.fieldByName(QStringLiteral("UNIDADE_MEDIDA")).setValue(unidade.valor);
    }
}

void TF_ConferenciaFisicaRedespachoComprasDetalhe::B_IncluirItemOCClick()
{
    Q_ItemConferenciaFisica->insert(); // ids, sequence value and origin "M"
    platform::DataGrid* grid = View_ItensOrdemCompra;
    grid->beginUpdate();
    // The columns have to accept the focus before setFocusedCell aims at the material cell. On a
    // list whose current row came from the order, that cell is closed until this call.
    abreColunasMaterial(true);
    grid->setFocus();
    grid->setFocusedCell(Q_ItemConferenciaFisica->recNo() - 1, grid->columnIndex(QString(kGrid) + QStringLiteral("CODIGO_MATERIAL")));
    grid->endUpdate();
}

// Rows that came from the order cannot be removed, just those with origin "M", and after a
// confirmation. If another workstation changed the row meanwhile, resolveConflito is called with a
// negative row number, tells the user and has the list read again.
void TF_ConferenciaFisicaRedespachoComprasDetalhe::B_ExcluirItemOCClick()
{
    platform::DataSet& item = *Q_ItemConferenciaFisica;
    if (item.isEmpty())
        return;
    if (item.fieldByName(QStringLiteral("ORIGEM")).asString() != QLatin1String("M")) {
        platform::messageDlg(QStringLiteral("Não é permitido excluir materiais originados da Ordem de Compra"), MsgType::Warning);
        throw EAbort();
    }
    if (platform::messageDlg(QStringLiteral("Confirma a exclusão do registro?"), MsgType::Confirmation, platform::mbYesNo) !=
        platform::mrYes)
        return;
    item.deleteRecord();
    // The delete statement runs at once, while the check keeps its situation and the row
    // is the one read here.
    trata(gravaPendentes({&item}));
}

// The receipt is unavailable from the moment an item row enters edit or insert until it is posted
// or cancelled.
void TF_ConferenciaFisicaRedespachoComprasDetalhe::DS_ItemOrdemCompraStateChange()
{
    B_Recibo->setEnabled(!emEdicao(*Q_ItemConferenciaFisica));
}

// --- access key ----------------------------------------------------------------------------

bool TF_ConferenciaFisicaRedespachoComprasDetalhe::eventFilter(QObject* watched, QEvent* event)
{
    // (The window sees every event of the application.) Leaving the key field for another
    // control of the window; not the window losing the focus to another window or a popup.
    if (watched == Edit_ChaveNFE && event->type() == QEvent::FocusOut) {
        // The cast is valid because the type was tested just above. Visibility is tested as well,
        // since hiding or closing the window can also take the focus from the field.
        const Qt::FocusReason reason = static_cast<QFocusEvent*>(event)->reason();
        if (isVisible() && reason != Qt::ActiveWindowFocusReason && reason != Qt::PopupFocusReason)
            platform::guarded([this] { Edit_ChaveNFEExit(); });
    }
    // The event is passed on in every case, so the key field still carries out its own focus-out
    // handling after the check.
    return TF_Single_Form5::eventFilter(watched, event);
}

// Takes a typed key through its steps: validation, the confirmation against the order, then
// filling the invoice data. Each step throws to stop the rest, and the header must be open with a
// row, otherwise nothing happens.
void TF_ConferenciaFisicaRedespachoComprasDetalhe::Edit_ChaveNFEExit()
{
    if (!Q_CabecalhoDetalhes->active() || Q_CabecalhoDetalhes->isEmpty())
        return;
    const QString chave = Edit_ChaveNFE->storedText().trimmed();
    if (chave.isEmpty()) {
        // Emptying the key also drops the number, the series and the link to the entry invoice,
        // since they may have come from the old key.
        if (!emEdicao(*Q_CabecalhoDetalhes))
            Q_CabecalhoDetalhes->edit();
        for (const char* field : {"NUMERO_NOTA_ENTRADA", "SERIE", "SEQUENCIAL_NOTA_ENTRADA"})
            Q_CabecalhoDetalhes->fieldByName(QString::fromLatin1(field)).clear();
        chaveProcessada_.clear();
        return;
    }
    VerificaChaveDigitada(chave);
    // A key read with the check, or one the user already kept, is not questioned again.
    platform::DataSet& h = *Q_CabecalhoDetalhes;
    if (chave != chaveMantida_ && chave != platform::Field::variantToString(h.fieldByName(QStringLiteral("CHAVE_ACESSO_NFE")).oldValue())) {
        if (!checking::ConfirmaChaveAcesso(chave, h.fieldByName(QStringLiteral("ANO_ORDEM_COMPRA")).asFloat(),
                                           h.fieldByName(QStringLiteral("NUMERO_ORDEM_COMPRA")).asFloat())) {
            Edit_ChaveNFE->setFocus();
            throw EAbort();
        }
        // Remembered once the user accepted the key, so leaving the field a second time with the
        // same text does not ask again; a different key does.
        chaveMantida_ = chave;
    }
    PreencheDadosChaveNFe(chave);
    // Set last on purpose of the order: if any step above threw, the old value remains and
    // saiDaChave runs the whole check again at the next button.
    chaveProcessada_ = chave;
}

// An empty error text means the key is accepted. Otherwise the focus goes back to the key and the
// exception keeps the caller from using it.
void TF_ConferenciaFisicaRedespachoComprasDetalhe::VerificaChaveDigitada(const QString& Chave)
{
    const QString erros = data::ValidaChaveAcesso(Chave.trimmed(), 0, QString(), QDate::currentDate(), 55, 0, 0, QString());
    if (erros.trimmed().isEmpty())
        return;
    platform::messageDlg(QStringLiteral("Atenção! ") + erros + QStringLiteral(". Por favor, verifique!"), MsgType::Error);
    Edit_ChaveNFE->setFocus();
    throw EAbort();
}

// Fills the invoice supplier, number and series from the key. It does nothing unless the header is
// in edit, the state FormShow leaves it in.
void TF_ConferenciaFisicaRedespachoComprasDetalhe::PreencheDadosChaveNFe(const QString& Chave)
{
    platform::DataSet& h = *Q_CabecalhoDetalhes;
    if (!emEdicao(h))
        return;
    // Both edits are opened first and locked again at the very end. When no supplier is found the
    // method aborts in between, and the user can still type the number and series by hand.
    Edt_Documento->setEnabled(true);
    Edt_Serie->setEnabled(true);
    const checking::FornecedorChave fornecedor = checking::fornecedorDaChave(Chave);
    // Three outcomes: a supplier found replaces the four fields; a CNPJ in the key with no match
    // clears them; a key that yields no CNPJ leaves the supplier as it was.
    if (fornecedor.encontrado) {
        h.fieldByName(QStringLiteral("CODIGO_FORNECEDOR_NOTA")).setValue(fornecedor.codigo);
        h.fieldByName(QStringLiteral("FORNECEDOR_COMPRA_NOTA")).setValue(fornecedor.razaoSocial);
        h.fieldByName(QStringLiteral("CGC_MATRIZ_NOTA")).setValue(fornecedor.cgcMatriz);
        h.fieldByName(QStringLiteral("FORNECEDOR_CNPJ_NOTA")).setAsString(fornecedor.cnpjFormatado);
    } else if (!checking::cnpjDaChave(Chave).isEmpty()) {
        // The whole invoice supplier goes, its head office's tax id too: the closing rules
        // compare it, and a stale one would pass a check with no invoice supplier.
        for (const char* field : {"CODIGO_FORNECEDOR_NOTA", "FORNECEDOR_COMPRA_NOTA", "FORNECEDOR_CNPJ_NOTA", "CGC_MATRIZ_NOTA"})
            h.fieldByName(QString::fromLatin1(field)).clear();
    }
    // Tests the field and not fornecedor.encontrado, so a supplier already on the header is enough
    // when the key itself yields no CNPJ.
    if (h.fieldByName(QStringLiteral("CODIGO_FORNECEDOR_NOTA")).asString().trimmed().isEmpty()) {
        platform::messageDlg(QStringLiteral("Atenção! Não localizado uma entidade para o CNPJ/CPF da Chave de Acesso NFe (") +
                                 fornecedor.cnpjFormatado + QStringLiteral("). Por favor, verifique!"),
                             MsgType::Error);
        for (const char* field : {"NUMERO_NOTA_ENTRADA", "SERIE", "SEQUENCIAL_NOTA_ENTRADA"})
            h.fieldByName(QString::fromLatin1(field)).clear();
        throw EAbort();
    }
    h.fieldByName(QStringLiteral("NUMERO_NOTA_ENTRADA")).setAsString(checking::numeroNotaDaChave(Chave));
    h.fieldByName(QStringLiteral("SERIE")).setAsString(checking::serieDaChave(Chave));
    // number and series now come from the key
    Edt_Documento->setEnabled(false);
    Edt_Serie->setEnabled(false);
}

// --- actions -------------------------------------------------------------------------------

void TF_ConferenciaFisicaRedespachoComprasDetalhe::Q_CabecalhoDetalhesAfterPost()
{
    // A save writes the header with the items, in one transaction.
    if (gravando_)
        return;
    // The header is posted only by the buttons, never from inside a grid's move, so the
    // window can be set up again at once.
    checking::GravacaoPorSituacao::Resultado resultado{};
    try {
        resultado = gravaPendentes({Q_CabecalhoDetalhes});
    } catch (...) {
        // Not written: the typed invoice data stays in edit, to be posted (and its rules
        // run) again by the next save.
        voltaEdicao(*Q_CabecalhoDetalhes);
        throw;
    }
    // Outside the try block, so that the EAbort trata throws is not taken for a failed write: the
    // check has by then been read again, or is about to be.
    trata(resultado);
}

// The closing rules run just when the flag is set, as B_ConferirClick does; B_GravarClick clears
// it. A broken rule stops the post, so nothing of the header reaches the write.
void TF_ConferenciaFisicaRedespachoComprasDetalhe::Q_CabecalhoDetalhesBeforePost()
{
    if (!ValidarNumeroDocumentoSerieChaveNfe)
        return;
    const checking::RegraFechamento regra = checking::regraFechamento(*Q_CabecalhoDetalhes);
    if (regra.passou())
        return;
    platform::messageDlg(regra.mensagem, MsgType::Warning);
    // Leads the user to the edit the rule complains about, with the access key for any rule not
    // about number or series. An edit that is disabled, as number and series are after a key was
    // processed, gets no focus.
    QWidget* campo = regra.campo == checking::CampoFechamento::Documento ? static_cast<QWidget*>(Edt_Documento)
                     : regra.campo == checking::CampoFechamento::Serie   ? static_cast<QWidget*>(Edt_Serie)
                                                                         : static_cast<QWidget*>(Edit_ChaveNFE);
    if (campo->isEnabled() && campo->isVisible())
        campo->setFocus();
    throw EAbort();
}

void TF_ConferenciaFisicaRedespachoComprasDetalhe::GravaItens()
{
    trata(gravaItens());
}

checking::GravacaoPorSituacao::Resultado
TF_ConferenciaFisicaRedespachoComprasDetalhe::gravaItens(bool exigeVersao, const std::function<void()>& dentro)
{
    // The header's own pending change (a post whose write failed, or one made by a save)
    // is written with the items.
    gravacao_->setParam(QStringLiteral("ID_CONFERENCIA_FISICA_OC"),
                        Q_CabecalhoDetalhes->fieldByName(QStringLiteral("ID_CONFERENCIA_FISICA_OC")).asFloat());
    // gravandoItens_ goes along so that Q_ItemConferenciaFisicaAfterPost can recognise posts made
    // during this save and not start a write of its own.
    try {
        return gravacao_->gravaItens(*Q_ItemConferenciaFisica, Q_CabecalhoDetalhes, situacaoAberta_, gravandoItens_,
                                     exigeVersao, dentro);
    } catch (const EAbort&) {
        // An abort means the user has already been told or has chosen to stop, so the datasets
        // stay as they are. Any other failure puts the header back in edit, ready to be posted
        // again by the next save.
        throw;
    } catch (...) {
        voltaEdicao(*Q_CabecalhoDetalhes);
        throw;
    }
}

// Turns the outcome of a write into what the window does next. It returns for Gravado alone; the
// other outcomes end in EAbort, which keeps callers from closing the window. Pass agora as false
// when called from inside an event of the dataset to be read again.
void TF_ConferenciaFisicaRedespachoComprasDetalhe::trata(checking::GravacaoPorSituacao::Resultado resultado, bool agora)
{
    switch (resultado) {
    case checking::GravacaoPorSituacao::Resultado::Gravado:
        avisaContagensSubstituidas();
        return;
    case checking::GravacaoPorSituacao::Resultado::SituacaoAlterada:
        // This call ends by throwing, with either value of agora, so control does not run on into
        // the next case.
        situacaoAlterada(agora);
    case checking::GravacaoPorSituacao::Resultado::VersaoAlterada:
        platform::messageDlg(checking::mensagemVersaoAlterada(), MsgType::Warning);
        break;
    case checking::GravacaoPorSituacao::Resultado::GravadoAntes:
        // The previous save (a close, maybe) was written: the check as it is now, with
        // what was typed since kept.
        platform::messageDlg(checking::mensagemGravacaoConcluida(), MsgType::Information);
        break;
    }
    if (agora)
        recarregaMantendoDigitado();
    else
        QMetaObject::invokeMethod(this, [this] { platform::guarded([this] { recarregaMantendoDigitado(); }); },
                                  Qt::QueuedConnection);
    throw EAbort();
}

// Posts the header without writing it, then writes header and items together. The header goes
// first because its rules may refuse the save, and then no item has been touched. The function
// dentro is handed on to run within the same write.
void TF_ConferenciaFisicaRedespachoComprasDetalhe::gravaCabecalhoEItens(bool exigeVersao, const std::function<void()>& dentro)
{
    platform::DataSet& h = *Q_CabecalhoDetalhes;
    {
        // While the flag is set, Q_CabecalhoDetalhesAfterPost leaves the row pending. The inner
        // block ends before the write starts, so the flag covers the post and nothing more.
        gravando_ = true;
        const auto done = qScopeGuard([this] { gravando_ = false; });
        // The closing rules run on what is about to be stored, also on a change whose
        // write failed before.
        if (!emEdicao(h) && h.updatesPending())
            h.edit();
        if (emEdicao(h))
            h.post();
    }
    platform::DataSet& item = *Q_ItemConferenciaFisica;
    if (item.active() && !item.isEmpty()) {
        // Both ways into gravaItens, this one and B_SairClick, bring the current row in edit or
        // insert; keep that when adding another caller.
        if (item.state() == DataSetState::Browse)
            item.edit();
        trata(gravaItens(exigeVersao, dentro));
        return;
    }
    // With no item rows the header is written alone, under the same rule: a failed write returns
    // it to edit before the error goes on.
    checking::GravacaoPorSituacao::Resultado resultado{};
    try {
        resultado = gravaPendentes({&h}, exigeVersao, dentro);
    } catch (...) {
        voltaEdicao(h);
        throw;
    }
    trata(resultado);
}

// Meant for use inside a catch block, so it must not throw itself. A dataset that is closed, empty
// or already being edited is left alone.
void TF_ConferenciaFisicaRedespachoComprasDetalhe::voltaEdicao(platform::DataSet& ds)
{
    if (!ds.active() || ds.isEmpty() || ds.state() != DataSetState::Browse)
        return;
    try {
        ds.edit();
    } catch (...) {
        // the first error is the one the user sees
    }
}

checking::GravacaoPorSituacao::Resultado
TF_ConferenciaFisicaRedespachoComprasDetalhe::gravaPendentes(std::initializer_list<platform::DataSet*> alteracoes,
                                                            bool exigeVersao, const std::function<void()>& dentro)
{
    // The id is set again before each write, so the lock and version statements address the check
    // now in the header. situacaoAberta_ goes along as the situation under which the write is
    // allowed.
    gravacao_->setParam(QStringLiteral("ID_CONFERENCIA_FISICA_OC"),
                        Q_CabecalhoDetalhes->fieldByName(QStringLiteral("ID_CONFERENCIA_FISICA_OC")).asFloat());
    return gravacao_->grava(alteracoes, situacaoAberta_, exigeVersao, dentro);
}

// Handles a row that another workstation changed since it was read. The header's conflict is
// settled on its fields and the screen refreshed; for an item, a row number of 0 or more is a
// changed count and a negative one a refused removal.
void TF_ConferenciaFisicaRedespachoComprasDetalhe::resolveConflito(platform::DataSet& dados, int linha)
{
    if (&dados == Q_CabecalhoDetalhes) {
        checking::resolveConflitoCabecalho(dados, checking::sql::cabecalhoNoServidor());
        mostraCabecalho();
        return;
    }
    if (linha < 0) {
        // A removal whose row another workstation changed: nothing was removed.
        platform::messageDlg(checking::mensagemExclusaoRecusada(), MsgType::Warning);
        // Queued because this runs in the middle of a write on the very dataset FormShow would
        // close.
        QMetaObject::invokeMethod(this, [this] { platform::guarded([this] { FormShow(); }); }, Qt::QueuedConnection);
        throw EAbort();
    }
    // A count kept over another login's is named to the server when written: that login
    // is told.
    const QVariant id = dados.rowValue(linha, dados.fieldByName(QStringLiteral("ID_ITEM_CONFERENCIA_FISICA_OC")).index());
    gravacao_->substitui(id, checking::resolveConflitoItem(dados, linha,
                                                           {checking::sql::itemNoServidor(),
                                                            QStringLiteral("ID_ITEM_CONFERENCIA_FISICA_OC"),
                                                            QStringLiteral("NOME_MATERIAL")}));
}

void TF_ConferenciaFisicaRedespachoComprasDetalhe::recarregaMantendoDigitado()
{
    // What was typed here and is not written: the invoice data and the counts, typed again
    // over the check read anew (the user says which stands where another workstation
    // changed them).
    platform::DataSet& item = *Q_ItemConferenciaFisica;
    // A count still in its cell's editor counts as typed (a refused one was told).
    View_ItensOrdemCompra->postEditor();
    // The position, the invoice data, the counts and the added rows are all copied before cancel()
    // and FormShow, which discard them. A new kind of typed data has to be collected here as well,
    // or it is lost at the reading.
    const checking::LinhaAtual linha(*View_ItensOrdemCompra, QStringLiteral("ID_ITEM_CONFERENCIA_FISICA_OC"));
    const checking::NotaDigitada nota = checking::notaDigitada(*Q_CabecalhoDetalhes);
    const QList<checking::ContagemDigitada> contagens =
        checking::contagensDigitadas(item, QStringLiteral("ID_ITEM_CONFERENCIA_FISICA_OC"));
    const QList<checking::LinhaIncluida> incluidas = checking::linhasIncluidas(item);
    if (item.active())
        item.cancel();
    FormShow();
    checking::redigitaNota(*Q_CabecalhoDetalhes, nota);
    // Counts are matched to the rows read anew by their id, not by position, as the list may have
    // changed. Those kept over another login's value are reported to gravacao_, as resolveConflito
    // does.
    checking::redigitaContagens(item, contagens, QStringLiteral("ID_ITEM_CONFERENCIA_FISICA_OC"), QStringLiteral("NOME_MATERIAL"),
                                [this](const QVariant& id) { gravacao_->substitui(id, true); });
    checking::reincluiLinhas(item, incluidas);
    linha.volta(); // typing the counts again moved along the list
}

// After a change of situation the check is simply read again: typed values are not restored,
// unlike in recarregaMantendoDigitado, because the rules for editing may now be different.
void TF_ConferenciaFisicaRedespachoComprasDetalhe::situacaoAlterada(bool agora)
{
    platform::messageDlg(checking::mensagemSituacaoAlterada(), MsgType::Warning);
    if (agora)
        FormShow();
    else
        QMetaObject::invokeMethod(this, [this] { platform::guarded([this] { FormShow(); }); }, Qt::QueuedConnection);
    throw EAbort();
}

// Reads the header's current values, so call it once the invoice fields are settled.
// B_ConferirClick runs it inside the save's transaction, B_GravarClick after the save.
void TF_ConferenciaFisicaRedespachoComprasDetalhe::VinculaNotaEntrada()
{
    const platform::DataSet& h = *Q_CabecalhoDetalhes;
    checking::vinculaNotaEntrada(h.fieldByName(QStringLiteral("NUMERO_NOTA_ENTRADA")).asFloat(),
                                 h.fieldByName(QStringLiteral("SERIE")).asString(),
                                 h.fieldByName(QStringLiteral("CODIGO_FORNECEDOR_NOTA")).asFloat(),
                                 h.fieldByName(QStringLiteral("CODIGO_EMPRESA")).asFloat(),
                                 h.fieldByName(QStringLiteral("ID_CONFERENCIA_FISICA_OC")).asFloat());
}

bool TF_ConferenciaFisicaRedespachoComprasDetalhe::ExisteQuantidadeConferida(double idConferencia)
{
    return checking::existeQuantidadeConferida(idConferencia);
}

QString TF_ConferenciaFisicaRedespachoComprasDetalhe::BuscaSituacaoRedespacho(double ano, double numero)
{
    return checking::buscaSituacaoRedespacho(ano, numero);
}

void TF_ConferenciaFisicaRedespachoComprasDetalhe::saiDaChave()
{
    // The toolbar's buttons take no focus: a key typed and followed by a click on one of
    // them is checked (and gives the invoice supplier, number and series) before the
    // button's rules look at it.
    if (QApplication::focusWidget() == Edit_ChaveNFE && Edit_ChaveNFE->storedText().trimmed() != chaveProcessada_)
        Edit_ChaveNFEExit();
}

void TF_ConferenciaFisicaRedespachoComprasDetalhe::postaEditor()
{
    // The toolbar's buttons take no focus: a count typed into a cell still open is part of
    // what the button saves (and of what a reading again keeps).
    if (!View_ItensOrdemCompra->postEditor())
        throw EAbort();
}

void TF_ConferenciaFisicaRedespachoComprasDetalhe::B_ConferirClick()
{
    // The key comes first because processing it may fill the supplier, number and series that the
    // closing rules look at; then the open cell is posted, so its count is part of the save.
    // Either step may abort the click.
    saiDaChave();
    postaEditor();
    platform::DataSet& h = *Q_CabecalhoDetalhes;
    if (!B_Conferir->isEnabled() || !h.active() || h.isEmpty())
        return;
    // An order marked as redispatched is subject to one more rule, based on the redispatch's own
    // situation. An empty text means there is no objection.
    if (h.fieldByName(QStringLiteral("REDESPACHO")).asInteger() == 1) {
        const QString recusa = checking::recusaRedespacho(BuscaSituacaoRedespacho(
            h.fieldByName(QStringLiteral("ANO_ORDEM_COMPRA")).asFloat(), h.fieldByName(QStringLiteral("NUMERO_ORDEM_COMPRA")).asFloat()));
        if (!recusa.isEmpty()) {
            platform::messageDlg(recusa, MsgType::Warning);
            throw EAbort();
        }
    }
    // "&Conferido" in situation "E", "&Reabrir" in any other.
    const QString alvo = situacaoAberta_ == QLatin1String("E") ? QStringLiteral("F") : QStringLiteral("E");
    if (alvo == QLatin1String("F"))
        removeLinhasSemMaterial(); // a closed check holds no row without a material

    // The closing rules apply in both directions. In one transaction, and only while
    // nobody else wrote to the check since this window read or saved it: the invoice data
    // and counts typed here, the invoice link, and the change of situation, so that a
    // close certifies exactly what its checker saw.
    ValidarNumeroDocumentoSerieChaveNfe = true;
    const double id = h.fieldByName(QStringLiteral("ID_CONFERENCIA_FISICA_OC")).asFloat();
    // Carries the result out of the transaction, so the message further down opens after the write
    // has ended and not while the check is locked.
    bool semQuantidade = false;
    gravaCabecalhoEItens(true, [&] {
        auto preenchido = [&h](const char* field) {
            return !h.fieldByName(QString::fromLatin1(field)).asString().trimmed().isEmpty();
        };
        // The link is made when number, series and supplier are all present and no entry invoice
        // is linked yet. For example, a header with number and series but no supplier is left
        // unlinked.
        if (preenchido("NUMERO_NOTA_ENTRADA") && preenchido("SERIE") && preenchido("CODIGO_FORNECEDOR_NOTA") &&
            !preenchido("SEQUENCIAL_NOTA_ENTRADA"))
            VinculaNotaEntrada();
        // What was written stays written when no quantity was counted.
        semQuantidade = !ExisteQuantidadeConferida(id);
        if (!semQuantidade && !checking::mudaSituacaoConferencia(id, situacaoAberta_, alvo))
            throw platform::EDatabaseError(checking::mensagemSituacaoAlterada()); // the check is locked: cannot happen
    });
    // The situation was not changed in this case, and the abort keeps the window open so that a
    // quantity can be entered.
    if (semQuantidade) {
        platform::messageDlg(QStringLiteral("Atenção! Nenhuma \"Quantidade Conferida\" foi informada!"), MsgType::Warning);
        throw EAbort();
    }
    if (alvo == QLatin1String("F"))
        close();
    else
        FormShow(); // checking again: quantities editable, items can be added
}

void TF_ConferenciaFisicaRedespachoComprasDetalhe::B_GravarClick()
{
    saiDaChave();
    postaEditor();
    descartaLinhaNaoPreenchida();
    platform::DataSet& h = *Q_CabecalhoDetalhes;
    // No closing rule: the invoice data is written as typed.
    ValidarNumeroDocumentoSerieChaveNfe = false;
    if (!h.active() || h.isEmpty()) {
        close();
        return;
    }
    gravaCabecalhoEItens();
    // The invoice link follows the invoice data when it changed since the window opened.
    const bool mesmaNota = h.fieldByName(QStringLiteral("NUMERO_NOTA_ENTRADA")).asFloat() == Numero_Nota_Entrada &&
                           h.fieldByName(QStringLiteral("SERIE")).asString() == Serie &&
                           h.fieldByName(QStringLiteral("CODIGO_FORNECEDOR_NOTA")).asFloat() == Codigo_Fornecedor_Nota;
    // The link is renewed if any of the three values differs: the same number and supplier with
    // series "2" instead of "1" is another invoice. The data is already stored at this point, so a
    // failing link gives a message and leaves the window open without undoing the save.
    if (!mesmaNota) {
        try {
            VinculaNotaEntrada();
        } catch (const std::exception& e) {
            // platform::Exception carries its own message text; any other standard exception is
            // shown through what(), read as UTF-8.
            const auto* erro = dynamic_cast<const platform::Exception*>(&e);
            platform::messageDlg(QStringLiteral("Erro:") + (erro ? erro->message() : QString::fromUtf8(e.what())),
                                 MsgType::Warning);
            return;
        }
    }
    close();
}

void TF_ConferenciaFisicaRedespachoComprasDetalhe::B_SairClick()
{
    // With an invoice number typed the items are saved before leaving; a save that fails
    // keeps the window open with every typed quantity. Without one nothing is saved, so
    // counts typed and not yet written are dropped only when the user says so.
    platform::DataSet& item = *Q_ItemConferenciaFisica;
    platform::DataSet& h = *Q_CabecalhoDetalhes;
    postaEditor();
    descartaLinhaNaoPreenchida(); // "+" and then leaving adds nothing
    // Looks at the text of the edit and not at the field, so a number typed but not posted is
    // enough to save the items.
    if (item.active() && !item.isEmpty() && !Edt_Documento->text().trimmed().isEmpty()) {
        // Invoice data posted before and not written (its write failed) is written with the
        // items; data typed since the last post is not.
        if (h.active() && h.updatesPending() && emEdicao(h)) {
            // Leaving must not run the closing rules, so the flag is lowered for this post and the
            // guard restores it even when the post throws. gravando_ keeps the post from writing
            // by itself, leaving that to GravaItens below.
            const bool validar = ValidarNumeroDocumentoSerieChaveNfe;
            const auto restaura = qScopeGuard([&] { ValidarNumeroDocumentoSerieChaveNfe = validar; });
            ValidarNumeroDocumentoSerieChaveNfe = false;
            gravando_ = true;
            const auto done = qScopeGuard([this] { gravando_ = false; });
            h.post();
        }
        if (item.state() == DataSetState::Browse)
            item.edit();
        // Throws unless the items were written, so the base class's B_SairClick at the end is not
        // reached and the window stays open.
        GravaItens();
    } else if ((item.active() && ((emEdicao(item) && item.modified()) || item.updatesPending())) ||
               (h.active() && h.updatesPending())) {
        // Any answer but yes aborts the leaving. The question comes up for an item row being
        // edited with changes, and for posted changes of either dataset that were not written.
        if (platform::messageDlg(QStringLiteral("As quantidades digitadas não foram gravadas. Deseja sair sem gravar?"),
                                 MsgType::Confirmation, platform::mbYesNo) != platform::mrYes)
            throw EAbort();
    }
    // Needed here as well: when leaving without a save, trata did not run and so gave no such
    // notice.
    avisaContagensSubstituidas();
    TF_Single_Form5::B_SairClick();
}

void TF_ConferenciaFisicaRedespachoComprasDetalhe::avisaContagensSubstituidas()
{
    const platform::DataSet& h = *Q_CabecalhoDetalhes;
    if (!h.active() || h.isEmpty())
        return;
    checking::avisaContagensSubstituidas(h.fieldByName(QStringLiteral("ANO_ORDEM_COMPRA")).asFloat(),
                                         h.fieldByName(QStringLiteral("NUMERO_ORDEM_COMPRA")).asFloat(),
                                         h.fieldByName(QStringLiteral("ID_CONFERENCIA_FISICA_OC")).value());
}

// The receipt itself is shown by the function the opener placed in workspace, working on this
// window's header row. Without that function or a header row the button does nothing.
void TF_ConferenciaFisicaRedespachoComprasDetalhe::B_ReciboClick()
{
    if (workspace.visualizaRecibo && Q_CabecalhoDetalhes->active() && !Q_CabecalhoDetalhes->isEmpty())
        workspace.visualizaRecibo(*Q_CabecalhoDetalhes);
}
