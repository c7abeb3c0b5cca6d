/*
 * Lets the user release purchase orders for physical checking, with one plate and one driver for
 * the whole list and one access key per order. Showing the window reads the orders into a grid. A
 * key typed there is posted to the query's local cache and checked at once, and a refused key
 * sends the focus back to its cell. The release button first makes sure that nothing is blank,
 * then walks the same cached rows and hands each order with its key to checking::liberaOrdem.
 * EAbort is how both the key check and the release stop halfway.
 */
#include "ConferenciaFisicaRedespachoLiberar.h"

#include "ColunasItens.h"
#include "Liberacao.h"
#include "VerificacaoChave.h"
#include "DatabaseRoutines.h"
#include "TextRoutines.h"
#include "WorkspaceMessages.h"
#include "WorkspaceSql.h"
#include "core/Exceptions.h"
#include "db/Query.h"
#include "ui/Colors.h"
#include "ui/DataGrid.h"
#include "ui/GridModel.h"
#include "ui/MaskEdit.h"
#include "ui/Messages.h"

#include <QFormLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QVBoxLayout>

using platform::EAbort;
using platform::GridColumn;
using platform::MsgType;

namespace {
// Has places for the 44 digits of an NF-e access key: 2+4+14+2+3+9+9+1. The field and the grid's
// editor share it, so a key looks the same at rest and while being typed.
constexpr QLatin1StringView kKeyMask("99-9999-99.999.999/9999-99-99-999-999999999-999999999-9;0;_");
constexpr QColor kKeyHeader(255, 255, 128);
constexpr QColor kOddRows(240, 240, 240);
} // namespace

TF_ConferenciaFisicaRedespachoLiberar::TF_ConferenciaFisicaRedespachoLiberar(QWidget* parent) : TF_Single_Form5(parent)
{
    setObjectName(QStringLiteral("F_ConferenciaFisicaRedespachoLiberar"));
    setWindowTitle(QStringLiteral("Liberar Conferência Física"));
    resize(760, 420);
    B_Liberar = addToolButton(QStringLiteral("B_Liberar"), QStringLiteral("&Liberar"),
                              QStringLiteral("Liberar as Ordens de Compra para a Conferência Física"), 2);
    // B_LiberarClick stops by throwing EAbort, and an exception must not leave a Qt slot, so the
    // click runs inside guarded.
    connect(B_Liberar, &QToolButton::clicked, this, [this] { platform::guarded([this] { B_LiberarClick(); }); });

    auto* fields = new QWidget(clientArea());
    auto* form = new QHBoxLayout(fields);
    form->addWidget(new QLabel(QStringLiteral("Placa Veículo"), fields));
    edtPlaca = new platform::MaskEdit(fields);
    edtPlaca->setObjectName(QStringLiteral("edtPlaca"));
    edtPlaca->setEditMask(QStringLiteral("LLL 0A00"));
    edtPlaca->setUpperCase(true);
    edtPlaca->setFixedWidth(90);
    form->addWidget(edtPlaca);
    form->addSpacing(12);
    form->addWidget(new QLabel(QStringLiteral("Motorista"), fields));
    edtMotorista = new platform::MaskEdit(fields);
    edtMotorista->setObjectName(QStringLiteral("edtMotorista"));
    edtMotorista->setUpperCase(true);
    form->addWidget(edtMotorista, 1);

    Q_LiberacaoConferenciaFisica = new platform::Query(data::kDataBase, this);
    Q_LiberacaoConferenciaFisica->setObjectName(QStringLiteral("Q_LiberacaoConferenciaFisica"));
    Q_LiberacaoConferenciaFisica->setSql(checking::sql::ordensLiberacao());
    // The typed keys stay in the local cache, never applied: they reach the server only
    // through the insert of the release.
    Q_LiberacaoConferenciaFisica->setCachedUpdates(true);
    // Set after each open, because FormShow closes and opens the query again.
    Q_LiberacaoConferenciaFisica->events.afterOpen = [](platform::DataSet& ds) {
        ds.fieldByName(QStringLiteral("CHAVE_ACESSO_NFE")).setEditMask(kKeyMask);
    };

    auto* grid = view_LiberacaoConferenciaFisica = new platform::DataGrid(clientArea());
    grid->setObjectName(QStringLiteral("view_LiberacaoConferenciaFisica"));
    grid->setAccessibleName(QStringLiteral("Ordens de compra a liberar"));
    grid->setBandHeadersVisible(false);
    grid->addBand({});
    grid->addBand({});
    auto readOnly = [](const QString& caption, const QString& field) {
        return checking::colunaSomenteLeitura(QStringLiteral("view_LiberacaoConferenciaFisica"), caption, field, 0,
                                              Qt::AlignLeft | Qt::AlignVCenter);
    };
    grid->addColumn(readOnly(QStringLiteral("Ano OC"), QStringLiteral("ANO_ORDEM_COMPRA")));
    grid->addColumn(readOnly(QStringLiteral("Número OC"), QStringLiteral("NUMERO_ORDEM_COMPRA")));
    grid->addColumn(readOnly(QStringLiteral("Fornecedor"), QStringLiteral("RAZAO_SOCIAL")));
    GridColumn key{QStringLiteral("view_LiberacaoConferenciaFisicaCHAVE"), QStringLiteral("Chave Acesso"),
                   QStringLiteral("CHAVE_ACESSO_NFE")};
    // The second of the two bands added above, which sets the key apart from the order's columns.
    key.band = 1;
    key.editor = platform::EditorKind::Mask;
    key.mask = kKeyMask;
    key.headerColor = kKeyHeader;
    grid->addColumn(key);
    grid->evenRowColor = Qt::white;
    grid->oddRowColor = kOddRows;
    grid->setFitColumnsToContents(true); // the key column fits a whole formatted key
    grid->setDataSet(Q_LiberacaoConferenciaFisica);
    // The key column shows a pale tint of its header colour, darker on odd rows.
    grid->onCustomDrawCell = [grid](int, int column, platform::CellStyle& style) {
        style.text = grid->palette().color(QPalette::WindowText);
        const GridColumn& c = grid->column(column);
        // A column without a header colour keeps its background. The row's colour is compared
        // before the new one is assigned, so an odd row gets 85 and another row 90.
        if (c.headerColor)
            style.background = platform::AjustaLuminosidade(*c.headerColor, style.background == grid->oddRowColor ? 85 : 90);
    };
    grid->onEditValueChanged = [this](int column) {
        if (view_LiberacaoConferenciaFisica->column(column).fieldName == QLatin1String("CHAVE_ACESSO_NFE"))
            view_LiberacaoConferenciaFisicaCHAVEPropertiesEditValueChanged();
    };

    auto* layout = new QVBoxLayout(clientArea());
    layout->addWidget(fields);
    layout->addWidget(grid, 1);
}

TF_ConferenciaFisicaRedespachoLiberar::~TF_ConferenciaFisicaRedespachoLiberar() = default;

void TF_ConferenciaFisicaRedespachoLiberar::FormShow()
{
    TF_Single_Form5::FormShow();
    // Closed first so that the query runs again when the window is shown more than once.
    Q_LiberacaoConferenciaFisica->close();
    Q_LiberacaoConferenciaFisica->open();
}

// Counts the grid rows whose key shows as blank, so three orders with one key typed give 2 and an
// empty grid gives 0. It reads by row number through the grid's model, which leaves the list's
// current order where it is.
int TF_ConferenciaFisicaRedespachoLiberar::QuantidadeChavesVazias() const
{
    const int key = view_LiberacaoConferenciaFisica->columnIndex(QStringLiteral("CHAVE_ACESSO_NFE"));
    int empty = 0;
    for (int row = 0; row < view_LiberacaoConferenciaFisica->gridModel()->rowCount(); ++row)
        empty += view_LiberacaoConferenciaFisica->gridModel()->displayText(row, key).trimmed().isEmpty() ? 1 : 0;
    return empty;
}

// Posts before checking, so that the check reads the value just typed from the field and the list
// still stands on the row it belongs to. VerificaChaveDigitada relies on that row for the order's
// year and number, and for the cell to go back to.
void TF_ConferenciaFisicaRedespachoLiberar::view_LiberacaoConferenciaFisicaCHAVEPropertiesEditValueChanged()
{
    if (Q_LiberacaoConferenciaFisica->state() != platform::DataSetState::Browse)
        Q_LiberacaoConferenciaFisica->post();
    VerificaChaveDigitada(Q_LiberacaoConferenciaFisica->fieldByName(QStringLiteral("CHAVE_ACESSO_NFE")).asString());
}

// Returns normally when the key may stay and throws EAbort when the user has to go back to it. A
// key must pass two steps: ValidaChaveAcesso, where a blank result means no complaint, and then
// ConfirmaChaveAcesso for the current order. The message here belongs to the first step; a refusal
// in the second goes straight to the refocusing.
void TF_ConferenciaFisicaRedespachoLiberar::VerificaChaveDigitada(const QString& Chave)
{
    // A blank key is let through so that the user can leave the cell; B_LiberarClick is where
    // blanks stop the release.
    if (Chave.trimmed().isEmpty())
        return;
    const QString messages = data::ValidaChaveAcesso(Chave.trimmed(), 0, QString(), QDate::currentDate(), 55, 0, 0, QString());
    if (messages.trimmed().isEmpty()) {
        platform::DataSet& list = *Q_LiberacaoConferenciaFisica;
        if (checking::ConfirmaChaveAcesso(Chave.trimmed(), list.fieldByName(QStringLiteral("ANO_ORDEM_COMPRA")).asFloat(),
                                          list.fieldByName(QStringLiteral("NUMERO_ORDEM_COMPRA")).asFloat()))
            return;
    } else {
        platform::messageDlg(QStringLiteral("Atenção! ") + messages + QStringLiteral(" Por favor, verifique!"), MsgType::Error);
    }
    // Back to the key's cell: its row is the list's current one (the key was just posted
    // there), whichever cell the user was moving to. The abort keeps the grid from
    // moving on.
    platform::DataGrid* grid = view_LiberacaoConferenciaFisica;
    grid->beginUpdate();
    grid->setFocus();
    const int keyColumn = grid->columnIndex(QStringLiteral("CHAVE_ACESSO_NFE"));
    // Records count from 1 and grid rows from 0, so record 3 is row 2.
    grid->setFocusedCell(Q_LiberacaoConferenciaFisica->recNo() - 1, keyColumn);
    grid->endUpdate();
    throw EAbort();
}

// Asks for confirmation, refuses the whole release if anything is blank, then releases order by
// order. No order is touched until the plate, the driver and the keys have all been filled in.
void TF_ConferenciaFisicaRedespachoLiberar::B_LiberarClick()
{
    if (platform::messageDlg(QStringLiteral("Confirma a liberação das Ordens de Compra para Conferência Física?"),
                             MsgType::Confirmation, platform::mbYesNo) != platform::mrYes)
        return;
    // Counts kinds of blanks, not blank fields: no driver and two orders without a key give 2. Any
    // value above zero leads to the same message, which names all three.
    int missing = 0;
    missing += edtPlaca->storedText().trimmed().isEmpty() ? 1 : 0;
    missing += edtMotorista->text().trimmed().isEmpty() ? 1 : 0;
    missing += QuantidadeChavesVazias() > 0 ? 1 : 0;
    if (missing > 0) {
        platform::messageDlg(QStringLiteral("Para Confirmar a Liberação é necessário informar os campos Placa Veículo, "
                                            "Motorista e preencher a Chave de Acesso em todas as Ordens de Compra!"),
                             MsgType::Warning);
        // Leaves before the loop and before close(), so the window stays open with what was typed.
        throw EAbort();
    }

    QStringList recusadas;
    platform::DataSet& list = *Q_LiberacaoConferenciaFisica;
    // The loop moves the list's current record, which the grid would otherwise follow row by row.
    list.disableControls();
    // Turns the controls on again however the method ends, including by an exception from
    // liberaOrdem. It lives until the end of the method, so the controls are still off during the
    // warning below.
    struct Enable
    {
        platform::DataSet& ds;
        ~Enable() { ds.enableControls(); }
    } enable{list};
    // Each order is released by its own call. One that returns false is noted as year/number and
    // the loop goes on, so a refusal does not hold back the orders after it.
    for (list.first(); !list.eof(); list.next()) {
        const double empresa = list.fieldByName(QStringLiteral("CODIGO_EMPRESA")).asFloat();
        const double ano = list.fieldByName(QStringLiteral("ANO_ORDEM_COMPRA")).asFloat();
        const double numero = list.fieldByName(QStringLiteral("NUMERO_ORDEM_COMPRA")).asFloat();
        if (!checking::liberaOrdem(data::kDataBase, empresa, ano, numero, edtPlaca->storedText(), edtMotorista->text(),
                                   list.fieldByName(QStringLiteral("CHAVE_ACESSO_NFE")).asString()))
            recusadas << platform::Field::variantToString(ano) + u'/' + platform::Field::variantToString(numero);
    }
    // The refused orders share one warning after the loop, and the window closes with or without
    // refusals.
    if (!recusadas.isEmpty())
        platform::messageDlg(checking::mensagemLiberacaoRecusada(recusadas), MsgType::Warning);
    close();
}
