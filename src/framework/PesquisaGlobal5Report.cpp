/*
 * Searches a caller's statement in a modal grid and returns the choice as a list of texts, with
 * optional tick boxes for several rows and an optional active/inactive filter. The caller fills
 * parametrosPesquisa and calls Open(), which loads the statement, builds the grid columns, runs
 * the dialog and lets buildList() read the result. The ticks live in the field SEL of the query's
 * cached rows, which the grid, the three marking buttons and buildList() share. Open() resets the
 * parameters on its way out, so they must be filled again before each call.
 */
#include "PesquisaGlobal5Report.h"

#include "core/Exceptions.h"
#include "db/Query.h"
#include "db/UpdateSql.h"
#include "ui/DataGrid.h"
#include "ui/GridModel.h"
#include "ui/Messages.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLineEdit>
#include <QTimer>
#include <QToolButton>
#include <QVBoxLayout>

using platform::GridColumn;

namespace {
// The most data columns bindGrid() accepts; the tick column and the status column do not count.
constexpr int kDataColumns = 9;
constexpr QColor kFocusedRow(10, 36, 106);
} // namespace

TF_PesquisaGlobal5Report::TF_PesquisaGlobal5Report(QWidget* parent)
    : SearchDialog(QStringLiteral("ToolBar2"),
                   {QStringLiteral("Iniciado"), QStringLiteral("Finalizado"), QStringLiteral("Contendo"), QStringLiteral("="),
                    QStringLiteral("<"), QStringLiteral("<="), QStringLiteral(">"), QStringLiteral(">="), QStringLiteral("<>")},
                   parent)
{
    setObjectName(QStringLiteral("F_PesquisaGlobal5Report"));
    resize(526, 380 + 37);
    B_Localiza = addLocalizaButton([this] { B_LocalizaClick(); });

    pnlAtivo = new QWidget(Panel1);
    pnlAtivo->setObjectName(QStringLiteral("pnlAtivo"));
    auto* status = new QHBoxLayout(pnlAtivo);
    status->setContentsMargins(0, 0, 0, 0);
    chkAtivos = new QCheckBox(QStringLiteral("Ativos"), pnlAtivo);
    chkAtivos->setObjectName(QStringLiteral("chkAtivos"));
    chkInativos = new QCheckBox(QStringLiteral("Inativos"), pnlAtivo);
    chkInativos->setObjectName(QStringLiteral("chkInativos"));
    status->addWidget(chkAtivos);
    status->addWidget(chkInativos);
    static_cast<QHBoxLayout*>(Panel1->layout())->addWidget(pnlAtivo);
    // clicked comes from the user's action and not from setChecked(), so a change of the filter
    // searches at once while setting the boxes from code does not.
    for (QCheckBox* box : {chkAtivos, chkInativos})
        connect(box, &QCheckBox::clicked, this, [this] { platform::guarded([this] { B_LocalizaClick(); }); });

    Query->setCachedUpdates(true); // the marks stay in the dialog's copy of the rows
    // Owned by this dialog through a plain pointer and deleted in the destructor.
    UPD_Query = new platform::UpdateSql;
    Query->setUpdateObject(UPD_Query);

    cxGrid1DBTableView1 = new platform::DataGrid(content());
    cxGrid1DBTableView1->setAccessibleName(QStringLiteral("Resultado da pesquisa"));
    cxGrid1DBTableView1->setObjectName(QStringLiteral("cxGrid1DBTableView1"));
    cxGrid1DBTableView1->setBandHeadersVisible(false);
    cxGrid1DBTableView1->setSelectionBehavior(QAbstractItemView::SelectRows);
    cxGrid1DBTableView1->setDataSet(Query);
    cxGrid1DBTableView1->horizontalHeader()->setSectionsClickable(true);
    connect(cxGrid1DBTableView1->horizontalHeader(), &QHeaderView::sectionClicked, this, [this](int section) {
        platform::guarded([&] {
            // The grid's own sorting: the rows shown are reordered, the statement is not run.
            const platform::Field* f = Query->findField(cxGrid1DBTableView1->column(section).fieldName);
            // A click before a result is open, or on a column whose field the query does not have,
            // sorts nothing.
            if (!f || !Query->active())
                return;
            QHeaderView* header = cxGrid1DBTableView1->horizontalHeader();
            // Descending only if this column already shows an ascending indicator: first click
            // ascending, second descending, third ascending. It has to be worked out before the
            // indicator is changed below.
            const bool ascending = !(header->isSortIndicatorShown() && header->sortIndicatorSection() == section &&
                                     header->sortIndicatorOrder() == Qt::AscendingOrder);
            header->setSortIndicatorShown(true);
            header->setSortIndicator(section, ascending ? Qt::AscendingOrder : Qt::DescendingOrder);
            Query->sortRows(f->index(), ascending);
        });
    });
    cxGrid1DBTableView1->onCustomDrawCell = [this](int row, int, platform::CellStyle& style) {
        // Rows count from 0 here and recNo() from 1. The current row is tested first and returns,
        // so its white text wins over the red of an inactive row.
        if (row == Query->recNo() - 1) {
            style.text = Qt::white;
            style.background = kFocusedRow;
            return;
        }
        style.text = Qt::black;
        if (pnlAtivo->isVisible() || !parametrosPesquisa.nomeCampoAtivo.isEmpty()) {
            const platform::Field* f = Query->findField(parametrosPesquisa.nomeCampoAtivo);
            // A value other than 1 is drawn in red, a null one too, since it turns into an empty
            // text. Without the status field the row stays black.
            if (f && platform::Field::variantToString(Query->rowValue(row, f->index())) != QLatin1String("1"))
                style.text = Qt::red;
        }
    };
    connect(cxGrid1DBTableView1, &QAbstractItemView::doubleClicked, this, [this] { platform::guarded([this] { acceptRow(); }); });

    pnlMultiplasSelecao = new QWidget(content());
    pnlMultiplasSelecao->setObjectName(QStringLiteral("pnlMultiplasSelecao"));
    auto* multi = new QHBoxLayout(pnlMultiplasSelecao);
    multi->setContentsMargins(2, 2, 2, 2);
    // The mode is captured by value in the click handler, which runs long after this lambda's
    // arguments are gone. 1 marks, 0 clears and -1 inverts, as marcaTodos() reads it.
    auto smallButton = [this, multi](const QString& name, const QString& hint, int mode) {
        auto* b = new QToolButton(pnlMultiplasSelecao);
        b->setObjectName(name);
        b->setToolTip(hint);
        b->setText(hint);
        b->setAutoRaise(true);
        multi->addWidget(b);
        connect(b, &QToolButton::clicked, this, [this, mode] { platform::guarded([&] { marcaTodos(mode); }); });
        return b;
    };
    b_SelecionarTodos = smallButton(QStringLiteral("b_SelecionarTodos"), QStringLiteral("Selecionar Todos"), 1);
    b_DesmarcarTodos = smallButton(QStringLiteral("b_DesmarcarTodos"), QStringLiteral("Desmarcar Todos"), 0);
    b_InverterSelecao = smallButton(QStringLiteral("b_InverterSelecao"), QStringLiteral("Inverter Seleção"), -1);
    multi->addStretch(1);

    auto* layout = new QVBoxLayout(content());
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(cxGrid1DBTableView1, 1);
    layout->addWidget(pnlMultiplasSelecao);
    parametrosPesquisa.reset();
}

TF_PesquisaGlobal5Report::~TF_PesquisaGlobal5Report()
{
    delete UPD_Query;
}

void TF_PesquisaGlobal5Report::AbrirConsultaBase()
{
    // Wrapping the statement as T lets the search and the status condition use its result columns,
    // whatever clauses it has itself.
    loadStatement({QStringLiteral("SELECT T.*  FROM ("), parametrosPesquisa.Sql, QStringLiteral(") T "), whereMarker,
                   orderByMarker});
}

void TF_PesquisaGlobal5Report::bindGrid()
{
    platform::DataGrid* grid = cxGrid1DBTableView1;
    const bool multi = parametrosPesquisa.utilizaMultiplasSelecao;
    grid->clearColumns();
    // The tick column is added for a single choice as well, but hidden.
    GridColumn check{QStringLiteral("grdColunSelecionado"), QString(), QStringLiteral("SEL"), 41};
    check.editor = platform::EditorKind::CheckBox;
    check.checkedValue = 1;
    check.uncheckedValue = 0;
    check.visible = multi;
    grid->addColumn(check);
    int shown = 0;
    for (int i = 0; i < Query->fieldCount(); ++i) {
        const QString name = Query->field(i).fieldName();
        // SEL and the status field have columns of their own, so they are passed over here and do
        // not use up the limit.
        if ((multi && name.compare(QLatin1String("SEL"), Qt::CaseInsensitive) == 0) ||
            name.compare(parametrosPesquisa.nomeCampoAtivo, Qt::CaseInsensitive) == 0)
            continue;
        // Nine columns pass and the tenth throws; Open() catches this and returns no list.
        if (++shown > kDataColumns)
            throw platform::Exception(QStringLiteral("A pesquisa tem mais colunas do que a grade pode mostrar."));
        // Names start at Column2, because shown is already 1 for the first data column.
        GridColumn c{QStringLiteral("cxGrid1DBTableView1Column%1").arg(shown + 1), name, name, shown == 1 ? 50 : 0};
        c.editing = false;
        c.headerAlignment = Qt::AlignCenter;
        grid->addColumn(c);
    }
    if (!parametrosPesquisa.nomeCampoAtivo.isEmpty()) {
        // The column stays hidden: the row colour takes the status from the query.
        GridColumn ativo{QStringLiteral("grdAtivo"), QString(), parametrosPesquisa.nomeCampoAtivo};
        ativo.visible = false;
        ativo.editing = false;
        grid->addColumn(ativo);
    }
    // Each column as wide as its caption and values need, measured again after each
    // search; up to three columns also share the room to spare in proportion to those
    // widths, so a name column gets most of it and no name is cut while the room allows.
    grid->setFitColumnsToContents(true);
    // The box holds the same columns as the grid's data columns, so Open() has to fill it before
    // it calls bindGrid().
    grid->setColumnsFitWidth(ComboBox1->count() <= 3);
}

// Returns a reference so that a caller can store the shared dialog in it. The QPointer is null at
// first and becomes null again when that dialog is deleted.
QPointer<TF_PesquisaGlobal5Report>& F_PesquisaGlobal5Report()
{
    static QPointer<TF_PesquisaGlobal5Report> shared;
    return shared;
}

std::optional<QStringList> TF_PesquisaGlobal5Report::Open()
{
    // Its destructor runs on each way out of Open(), exceptions included. On success the list is
    // built before it closes the query.
    struct Finish
    {
        TF_PesquisaGlobal5Report* d;
        ~Finish()
        {
            d->parametrosPesquisa.reset();
            d->Query->close();
        }
    } finish{this};
    try {
        const bool multi = parametrosPesquisa.utilizaMultiplasSelecao;
        pnlMultiplasSelecao->setVisible(multi);
        // When the caller named no status field, the text ATIVO in any case and anywhere in the
        // statement, even inside a longer word, turns the filter on.
        if (parametrosPesquisa.nomeCampoAtivo.isEmpty() && parametrosPesquisa.Sql.toUpper().contains(QLatin1String("ATIVO")))
            parametrosPesquisa.nomeCampoAtivo = QStringLiteral("ATIVO");
        pnlAtivo->setVisible(!parametrosPesquisa.nomeCampoAtivo.isEmpty());
        // Has to come before the column box and the grid are filled, as both are built from the
        // query's fields.
        AbrirConsultaBase();
        B_Localiza->setVisible(true);
        Panel1->setVisible(true);
        ComboBox1->clear();
        for (int i = 0; i < Query->fieldCount(); ++i) {
            const QString name = Query->field(i).fieldName();
            if (name.compare(parametrosPesquisa.nomeCampoAtivo, Qt::CaseInsensitive) == 0)
                continue;
            if (multi && name.compare(QLatin1String("SEL"), Qt::CaseInsensitive) == 0)
                continue;
            ComboBox1->addItem(name);
        }
        bindGrid();
        // Positions count from 1 and are brought into range; a missing or non-numeric default
        // becomes 0 and so selects the first entry.
        ComboBox1->setCurrentIndex(std::clamp(parametrosPesquisa.DefaultField.toInt() - 1, 0, std::max(0, ComboBox1->count() - 1)));
        ComboBox2->setCurrentIndex(std::clamp(parametrosPesquisa.DefaultOperator.toInt() - 1, 0, ComboBox2->count() - 1));
    } catch (const std::exception&) {
        return std::nullopt; // not reported: the caller gets no list
    }
    // Cancelling gives nullopt, the same as a failed start, whereas Ok with no row ticked gives a
    // list that is present but empty.
    if (ShowModal() != platform::mrOk)
        return std::nullopt;
    return buildList();
}

QStringList TF_PesquisaGlobal5Report::buildList() const
{
    QStringList list;
    if (!Query->active() || Query->isEmpty())
        return list;
    auto text = [](const QVariant& v) { return platform::Field::variantToString(v); }; // null gives an empty text
    const int current = Query->recNo() - 1;
    // The list has two shapes. A single choice, or a multiple one with just one record, gives all
    // the fields of that row, ticked or not. Otherwise each ticked row gives one entry: two ticks
    // among five rows make a list of two.
    if (!parametrosPesquisa.utilizaMultiplasSelecao || Query->recordCount() == 1) {
        const int row = parametrosPesquisa.utilizaMultiplasSelecao ? 0 : current;
        for (int c = 0; c < Query->fieldCount(); ++c)
            list << text(Query->rowValue(row, c));
        return list;
    }
    const platform::Field* sel = Query->findField(QStringLiteral("SEL"));
    // Used directly as a field index, so it counts from 0, unlike DefaultField, and SEL takes up a
    // position if it comes before.
    const int result = parametrosPesquisa.ResultField.toInt();
    // Without a SEL field the loop does not start and the list stays empty.
    for (int row = 0; sel && row < Query->recordCount(); ++row)
        if (Query->rowValue(row, sel->index()).toInt() == 1)
            list << text(Query->rowValue(row, result));
    return list;
}

void TF_PesquisaGlobal5Report::FormShow()
{
    Word_Search->setFocus();
    Word_Search->selectAll();
    {
        // The boxes start each showing with active rows only; the blockers keep their signals
        // quiet until the block ends.
        const QSignalBlocker a(chkAtivos), b(chkInativos);
        chkAtivos->setChecked(true);
        chkInativos->setChecked(false);
    }
    // The first search runs once the dialog's own event loop runs, so that a single
    // result can close it at once.
    QTimer::singleShot(0, this, [this] { platform::guarded([this] { B_LocalizaClick(); }); });
}

void TF_PesquisaGlobal5Report::B_LocalizaClick()
{
    const bool statusFilter = pnlAtivo->isVisible() || !parametrosPesquisa.nomeCampoAtivo.isEmpty();
    // With neither box ticked no row could match, so the user is asked for one and the old result
    // stays.
    if (statusFilter && !chkAtivos->isChecked() && !chkInativos->isChecked()) {
        platform::messageDlg(QStringLiteral("Informe uma das situações, \"Ativo\" ou \"Inativo\" !"),
                             platform::MsgType::Information);
        return;
    }
    QStringList status;
    // A condition is needed only when exactly one box is ticked: Ativos alone asks for 1, Inativos
    // alone for 0, and both together leave the status open.
    if (statusFilter && chkAtivos->isChecked() != chkInativos->isChecked())
        status << QStringLiteral("AND %1 = %2").arg(quoted(serverNameOf(parametrosPesquisa.nomeCampoAtivo)),
                                                   chkAtivos->isChecked() ? QStringLiteral("1") : QStringLiteral("0"));
    searchWithBar(status);
    // The new result no longer has the order made by a title click, so the arrow goes, and the
    // next click on that title starts ascending again.
    cxGrid1DBTableView1->horizontalHeader()->setSortIndicatorShown(false);
    if (Query->recordCount() == 1)
        B_OK->click(); // a single result is the choice
}

void TF_PesquisaGlobal5Report::acceptRow()
{
    if (!Query->active() || Query->isEmpty())
        return;
    // Ticks the double-clicked row before accepting, as buildList() would otherwise leave it out.
    // The change must be posted before B_OK ends the dialog.
    if (parametrosPesquisa.utilizaMultiplasSelecao) {
        Query->edit();
        Query->fieldByName(QStringLiteral("SEL")).setAsInteger(1);
        Query->post();
    }
    B_OK->click();
}

void TF_PesquisaGlobal5Report::marcaTodos(int mode)
{
    if (!Query->active() || Query->isEmpty())
        return;
    // The loop below moves through all the records, so the user's place is noted here and restored
    // before the controls are enabled again.
    const int current = Query->recNo();
    // One reference serves the whole loop, since the field gives the value of whichever record is
    // current.
    platform::Field& sel = Query->fieldByName(QStringLiteral("SEL"));
    // Keeps the grid from following each step of the loop.
    Query->disableControls();
    for (Query->first(); !Query->eof(); Query->next()) {
        Query->edit();
        // Modes 1 and 0 are written as they are; -1 turns a ticked row into 0 and an unticked one
        // into 1.
        sel.setAsInteger(mode >= 0 ? mode : (sel.asInteger() != 0 ? 0 : 1));
        Query->post();
    }
    Query->setRecNo(current);
    Query->enableControls();
}

void TF_PesquisaGlobal5Report::FormKeyPress(QKeyEvent* event)
{
    switch (event->key()) {
    case Qt::Key_F3:
        B_LocalizaClick();
        break;
    case Qt::Key_Return:
    case Qt::Key_Enter:
        if (QApplication::focusWidget() == Word_Search) {
            B_LocalizaClick(); // Enter in the search text searches, then the grid takes the focus
            // The search may have found a single row and closed the dialog already.
            if (isVisible())
                cxGrid1DBTableView1->setFocus();
        } else {
            // Goes straight to B_OK and not through acceptRow(), so with several rows to choose
            // from Enter returns those already ticked and does not add the current one.
            B_OK->click();
        }
        break;
    case Qt::Key_Escape:
        B_Cancela->click();
        break;
    default:
        // Other keys leave here without accept(), so they are not marked as handled.
        return;
    }
    event->accept();
}
