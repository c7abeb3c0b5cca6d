/*
 * Runs a statement in a modal grid and hands back one value of the row the user picks.
 * ClassicSearchDialog ties the grid, its model and Query together, so that the grid's current row
 * and the query's current record move as one. The derived dialogs load the statement, decide what
 * the search bar does and how a click on a title sorts. Enter and double-click end in a click on
 * B_OK, so there is one way to accept a row; its values are read before Query is closed.
 */
#include "PesquisaGlobal.h"

#include "core/Exceptions.h"
#include "db/DataSetModel.h"
#include "db/Query.h"
#include "db/SqlText.h"
#include "ui/Messages.h"

#include <QApplication>
#include <QComboBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QRadioButton>
#include <QTableView>
#include <QToolButton>
#include <QVBoxLayout>

using platform::EAbort;

namespace {
// The comparisons of the search bar, in each dialog's order.
QStringList comparisons2()
{
    // The order is part of the contract with callers, who preselect by position: 1 is "Contendo"
    // here but "Iniciado" in comparisons5().
    return {QStringLiteral("Contendo"), QStringLiteral("Iniciado"), QStringLiteral("Finalizado"),
            QStringLiteral("="),        QStringLiteral("<"),        QStringLiteral("<="),
            QStringLiteral(">"),        QStringLiteral(">="),       QStringLiteral("<>")};
}
QStringList comparisons5()
{
    return {QStringLiteral("Iniciado"), QStringLiteral("Finalizado"), QStringLiteral("Contendo"),
            QStringLiteral("="),        QStringLiteral("<"),          QStringLiteral("<="),
            QStringLiteral(">"),        QStringLiteral(">="),         QStringLiteral("<>")};
}

// A column named by the caller in the original server's spelling: an all-capitals name
// stands for the lower-case one that PostgreSQL gives unquoted names.
QString serverIdentifier(const QString& name)
{
    // "NOME" becomes "nome", while "Nome" stays as it is, because a quoted name must match the
    // server's spelling exactly.
    return name == name.toUpper() ? name.toLower() : name;
}

bool isEnter(const QKeyEvent* e) { return e->key() == Qt::Key_Return || e->key() == Qt::Key_Enter; }

// As a subquery the caller's statement keeps its own WHERE and ORDER BY; what is put at the
// markers works on its result columns.
QStringList wrapped(const QString& sql)
{
    // PostgreSQL wants a name for a subquery in FROM.
    return {QStringLiteral("SELECT * FROM ("), sql, QStringLiteral(") T"), SearchDialog::whereMarker, SearchDialog::orderByMarker};
}
} // namespace

// --- the classic base ------------------------------------------------------------------

ClassicSearchDialog::ClassicSearchDialog(const QString& name, const QStringList& comparisons, QSize size, QWidget* parent)
    : SearchDialog(QStringLiteral("ToolBar1"), comparisons, parent)
{
    setObjectName(name);
    resize(size.width(), size.height() + 37);
    DBGrid1 = new QTableView(content());
    DBGrid1->setObjectName(QStringLiteral("DBGrid1"));
    DBGrid1->setEditTriggers(QAbstractItemView::NoEditTriggers);
    DBGrid1->setSelectionBehavior(QAbstractItemView::SelectRows);
    DBGrid1->setSelectionMode(QAbstractItemView::SingleSelection);
    // The model reads the same Query that valueAt() and the derived dialogs use, so reopening it
    // changes what the grid shows.
    model_ = new platform::DataSetModel(Query, this);
    DBGrid1->setModel(model_);
    auto* layout = new QVBoxLayout(content());
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(DBGrid1);
    connect(DBGrid1, &QAbstractItemView::doubleClicked, this, [this] { B_OK->click(); });
    // Grid rows count from 0 and records from 1: row 0 is record 1. The comparison skips the move
    // when the query already stands on that record.
    connect(DBGrid1->selectionModel(), &QItemSelectionModel::currentRowChanged, this, [this](const QModelIndex& current) {
        if (current.isValid() && Query->active() && Query->recNo() != current.row() + 1)
            platform::guarded([&] { Query->setRecNo(current.row() + 1); });
    });
    connect(DBGrid1->horizontalHeader(), &QHeaderView::sectionClicked, this, [this](int section) {
        // A section is used directly as a field index, so grid columns must stay in field order.
        if (section >= 0 && section < Query->fieldCount())
            platform::guarded([&] { titleClick(Query->field(section).fieldName()); });
    });
}

bool ClassicSearchDialog::gridHasFocus() const
{
    return QApplication::focusWidget() == DBGrid1;
}

QVariant ClassicSearchDialog::valueAt(int position) const
{
    // Positions outside 1 to fieldCount(), a closed query and an empty result all give a null
    // variant, so callers need no check of their own.
    if (!Query->active() || Query->isEmpty() || position < 1 || position > Query->fieldCount())
        return {};
    return Query->field(position - 1).value();
}

QVariant ClassicSearchDialog::session(const QStringList& statement, int resultField, int defaultField, int defaultOperator,
                                      bool wordSearch, const QString& excludedColumn)
{
    // The statement comes first because the column box below is filled from the query's field
    // names.
    loadStatement(statement);
    Panel1->setVisible(wordSearch);
    if (wordSearch) {
        ComboBox1->clear();
        for (const QString& name : Query->fieldNames())
            if (excludedColumn.isEmpty() || name.compare(excludedColumn, Qt::CaseInsensitive) != 0)
                ComboBox1->addItem(name);
        // Brings a position counted from 1 into the box's range: with five columns, 3 selects
        // index 2, 0 selects index 0 and 9 selects index 4. The inner max keeps the upper bound at
        // 0 when the box is empty, since std::clamp needs a lower bound not above the upper one.
        ComboBox1->setCurrentIndex(std::clamp(defaultField - 1, 0, std::max(0, ComboBox1->count() - 1)));
        ComboBox2->setCurrentIndex(std::clamp(defaultOperator - 1, 0, ComboBox2->count() - 1));
    }
    QVariant value;
    // The value has to be taken before close(), because valueAt() gives null on a closed query.
    // Any other end of the dialog leaves it null.
    if (ShowModal() == platform::mrOk)
        value = valueAt(resultField);
    Query->close();
    return value;
}

// --- TF_PesquisaGlobal -------------------------------------------------------------------

TF_PesquisaGlobal::TF_PesquisaGlobal(QWidget* parent) : ClassicSearchDialog(QStringLiteral("F_PesquisaGlobal"), {}, QSize(426, 336), parent)
{
    // Its own search bar: the text, "Pesquisar" and the search mode.
    for (QWidget* w : std::initializer_list<QWidget*>{ComboBox1, ComboBox2, RadioMaiuscula, RadioMinuscula, RadioIdentico})
        w->hide();
    // The cast is unchecked: it relies on Panel1 having a horizontal box layout.
    auto* bar = static_cast<QHBoxLayout*>(Panel1->layout());
    bar->insertWidget(0, new QLabel(QStringLiteral("Modo de Pesquisa:"), Panel1));
    // FormShow clears this text again, so it does not survive until the user sees the dialog.
    Word_Search->setText(QStringLiteral("%"));
    B_Pesquisa = new QToolButton(Panel1);
    B_Pesquisa->setObjectName(QStringLiteral("B_Pesquisa"));
    B_Pesquisa->setText(QStringLiteral("&Pesquisar"));
    bar->addWidget(B_Pesquisa);
    RadioButton1 = new QRadioButton(QStringLiteral("Conteúdo"), Panel1);
    RadioButton1->setObjectName(QStringLiteral("RadioButton1"));
    RadioButton1->setToolTip(QStringLiteral("Considera o conteúdo do campo para executar a pesquisa"));
    RadioButton1->setChecked(true);
    RadioButton2 = new QRadioButton(QStringLiteral("Iniciado por"), Panel1);
    RadioButton2->setObjectName(QStringLiteral("RadioButton2"));
    RadioButton2->setToolTip(QStringLiteral("Considera o início do campo para executar a pesquisa"));
    RadioButton3 = new QRadioButton(QStringLiteral("Finalizado por"), Panel1);
    RadioButton3->setObjectName(QStringLiteral("RadioButton3"));
    RadioButton3->setToolTip(QStringLiteral("Considera o final do campo para executar a pesquisa"));
    for (QRadioButton* r : {RadioButton1, RadioButton2, RadioButton3})
        bar->addWidget(r);
    connect(B_Pesquisa, &QToolButton::clicked, this, [this] { platform::guarded([this] { B_PesquisaClick(); }); });
}

QString TF_PesquisaGlobal::pattern() const
{
    // With " ana " typed, the modes give "%ANA%", "ANA%" and "%ANA". The text goes in upper case,
    // so the caller's statement must compare it with upper-case values. A "%" typed by the user is
    // passed on as it is.
    const QString text = Word_Search->text().toUpper().trimmed();
    if (RadioButton2->isChecked())
        return text + u'%';
    if (RadioButton3->isChecked())
        return u'%' + text;
    return u'%' + text + u'%';
}

QVariant TF_PesquisaGlobal::Open()
{
    // Cleared before the dialog runs, so that a cancelled search does not leave the columns of an
    // earlier choice behind.
    Results.clear();
    const int result = ShowModal();
    QVariant value;
    if (result == platform::mrOk) {
        value = valueAt(ResultField);
        // Keeps the whole chosen row for GetResults(), which is called after the query has been
        // closed.
        for (int c = 1; Query->active() && c <= Query->fieldCount(); ++c)
            Results << valueAt(c);
    }
    Query->close();
    return value;
}

QVariant TF_PesquisaGlobal::GetResults(int index) const
{
    // value() gives a null variant for an index outside the list, so 0, a position past the last
    // column and a cancelled search need no special case.
    return Results.value(index - 1);
}

void TF_PesquisaGlobal::FormShow()
{
    Word_Search->clear();
    Panel1->setVisible(WordSearch);
    if (WordSearch) {
        Word_Search->setFocus();
        // The parameter must have its value before open() below. The lookup allows a statement
        // without it. As the text was just cleared, the first run searches with "%%" in the
        // default mode.
        if (platform::Param* p = Query->params().find(QStringLiteral("WordSearch")))
            p->setAsString(pattern());
    }
    Query->close();
    Query->open();
}

void TF_PesquisaGlobal::B_PesquisaClick()
{
    // The query is closed first so that open() runs the statement again with the new pattern.
    Query->close();
    Query->paramByName(QStringLiteral("WordSearch")).setAsString(pattern());
    Query->open();
}

void TF_PesquisaGlobal::titleClick(const QString& column)
{
    const QString old = Query->sqlText();
    const QString quotedColumn = quoted(serverNameOf(column));
    // The statement's own WHERE and ORDER BY: whole words outside literals, comments and
    // parentheses, so that a column named "somewhere" or an "OVER (ORDER BY ...)" stays.
    const platform::SqlSpan w = platform::findClause(old, QStringLiteral("where"));
    const platform::SqlSpan o = platform::findClause(old, QStringLiteral("order by"));
    // Everything before the old ORDER BY is kept, or the whole text when there is none. A WHERE
    // counts only if it starts before this point.
    const int end = o.found() ? o.start : static_cast<int>(old.size());
    QString rebuilt = old.left(w.found() ? std::min(w.start, end) : end);
    if (w.found() && w.start < end)
        rebuilt += QStringLiteral(" where ") + old.mid(w.end, end - w.end).trimmed();
    // The old clause decides the direction. With q as the quoted column, a clause starting with "q
    // ASC" turns into DESC; "q DESC" or another column turns into ASC, so repeated clicks
    // alternate.
    const QString oldOrder = o.found() ? old.mid(o.end).trimmed() : QString();
    if (oldOrder.startsWith(quotedColumn + QStringLiteral(" ASC")))
        rebuilt += QStringLiteral(" order by ") + quotedColumn + QStringLiteral(" DESC /* ORDER DESC */");
    else if (oldOrder != quotedColumn)
        rebuilt += QStringLiteral(" order by ") + quotedColumn + QStringLiteral(" ASC /* ORDER ASC */");

    // Taken before the statement is replaced and written back by name afterwards, so that the
    // sorted query searches with the same values. Names that the new statement lacks are skipped.
    const platform::Params kept = Query->params();
    QGuiApplication::setOverrideCursor(Qt::WaitCursor);
    auto restoreParams = [this, &kept] {
        for (const platform::Param& p : kept)
            if (platform::Param* now = Query->params().find(p.name()))
                *now = p;
    };
    try {
        Query->close();
        Query->setSql(rebuilt);
        restoreParams();
        Query->open();
        QGuiApplication::restoreOverrideCursor();
    } catch (const std::exception&) {
        // Each override cursor needs its own restore; here it comes before the message, so that
        // the user does not answer it under a wait cursor.
        QGuiApplication::restoreOverrideCursor();
        platform::messageDlg(QStringLiteral("Erro no filtro!"), platform::MsgType::Error);
        Query->close();
        // Goes back to the statement and values that worked before, so the user returns to a
        // filled grid, then EAbort tells the caller that the sort did not happen.
        Query->setSql(old);
        restoreParams();
        Query->open();
        throw EAbort();
    }
}

void TF_PesquisaGlobal::FormKeyPress(QKeyEvent* event)
{
    QWidget* focus = QApplication::focusWidget();
    // Must be tested before the grid branches, and covers the buttons of the bar as well as the
    // text. In this dialog Escape and F3 act just while the grid has the focus; other keys leave
    // without accept().
    if (isEnter(event) && focus && Panel1->isAncestorOf(focus)) {
        B_PesquisaClick(); // Enter anywhere in the search bar searches
        DBGrid1->setFocus();
    } else if (gridHasFocus() && isEnter(event)) {
        B_OK->click();
    } else if (gridHasFocus() && event->key() == Qt::Key_Escape) {
        B_Cancela->click();
    } else if (gridHasFocus() && event->key() == Qt::Key_F3 && WordSearch) {
        B_PesquisaClick();
    } else {
        return;
    }
    event->accept();
}

// --- TF_PesquisaGlobal2 ------------------------------------------------------------------

TF_PesquisaGlobal2::TF_PesquisaGlobal2(QWidget* parent)
    : ClassicSearchDialog(QStringLiteral("F_PesquisaGlobal2"), comparisons2(), QSize(705, 440), parent)
{
    B_Pesquisa = new QToolButton(Panel1);
    B_Pesquisa->setObjectName(QStringLiteral("B_Pesquisa"));
    B_Pesquisa->setText(QStringLiteral("&Pesquisar"));
    static_cast<QHBoxLayout*>(Panel1->layout())->insertWidget(3, B_Pesquisa);
    connect(B_Pesquisa, &QToolButton::clicked, this, [this] { platform::guarded([this] { B_PesquisaClick(); }); });
}

QVariant TF_PesquisaGlobal2::Open(const QString& SQL, int ResultField, int DefaultField, int DefaultOperator, pgStyle Style)
{
    // Set apart from the bar, which session() shows or hides by the same style.
    B_Pesquisa->setVisible(Style == pgStyle::pgWordSearch);
    return session(wrapped(SQL), ResultField, DefaultField, DefaultOperator, Style == pgStyle::pgWordSearch);
}

void TF_PesquisaGlobal2::FormShow()
{
    if (Panel1->isVisible())
        Word_Search->setFocus();
}

void TF_PesquisaGlobal2::B_PesquisaClick()
{
    searchWithBar();
}

void TF_PesquisaGlobal2::titleClick(const QString& column)
{
    // No direction is given, so SQL sorts ascending, and a second click on the same title does not
    // reverse it as it does in TF_PesquisaGlobal.
    replaceOrderBy(QStringLiteral("ORDER BY ") + quoted(serverNameOf(column)));
}

void TF_PesquisaGlobal2::FormKeyPress(QKeyEvent* event)
{
    QWidget* focus = QApplication::focusWidget();
    if (isEnter(event) && focus && Panel1->isVisible() && Panel1->isAncestorOf(focus)) {
        B_PesquisaClick();
        DBGrid1->setFocus();
    } else if (isEnter(event) && gridHasFocus()) {
        B_OK->click();
    } else if (event->key() == Qt::Key_Escape) {
        // Unlike TF_PesquisaGlobal, this dialog lets Escape cancel from any control, and F3 search
        // from any control while the bar is shown.
        B_Cancela->click();
    } else if (event->key() == Qt::Key_F3 && Panel1->isVisible()) {
        B_PesquisaClick();
    } else {
        return;
    }
    event->accept();
}

// --- TF_PesquisaGlobal5 ------------------------------------------------------------------

TF_PesquisaGlobal5::TF_PesquisaGlobal5(QWidget* parent)
    : ClassicSearchDialog(QStringLiteral("F_PesquisaGlobal5"), comparisons5(), QSize(540, 438), parent)
{
    B_Localiza = addLocalizaButton([this] { B_LocalizaClick(); });
    // Set before the first statement is loaded and run after each open, since a new result can
    // have other columns.
    Query->events.afterOpen = [this](platform::DataSet&) { hideRowId(); };
}

void TF_PesquisaGlobal5::hideRowId()
{
    // Sets the state of each column both ways, so a position hidden for an earlier statement is
    // shown again when another field takes it.
    for (int c = 0; c < Query->fieldCount(); ++c)
        DBGrid1->setColumnHidden(c, Query->field(c).fieldName().compare(QLatin1String("ROWID"), Qt::CaseInsensitive) == 0);
}

QVariant TF_PesquisaGlobal5::Open(const QString& SQL, int ResultField, int DefaultField, int DefaultOperator, pgStyle Style,
                                  const QString& OrderField)
{
    QStringList lines = wrapped(SQL);
    // A blank OrderField adds no line; "NOME" adds an ORDER BY on the quoted name nome, as the
    // last line of the statement.
    if (!OrderField.trimmed().isEmpty())
        lines << QStringLiteral("ORDER BY ") + quoted(serverIdentifier(OrderField.trimmed()));
    // Stored before session() runs the dialog, because FormShow and FormKeyPress read it. ROWID is
    // kept out of the column box just as it is hidden in the grid.
    wordSearch_ = Style == pgStyle::pgWordSearch;
    B_Localiza->setVisible(wordSearch_);
    return session(lines, ResultField, DefaultField, DefaultOperator, wordSearch_, QStringLiteral("ROWID"));
}

void TF_PesquisaGlobal5::FormShow()
{
    if (wordSearch_) {
        Word_Search->setFocus();
        Word_Search->selectAll();
    } else {
        DBGrid1->setFocus();
    }
}

void TF_PesquisaGlobal5::B_LocalizaClick()
{
    searchWithBar();
    if (Query->recordCount() == 1)
        B_OK->click(); // a single result is the choice
}

void TF_PesquisaGlobal5::titleClick(const QString& column)
{
    replaceOrderBy(QStringLiteral("ORDER BY ") + quoted(serverNameOf(column)));
}

void TF_PesquisaGlobal5::FormKeyPress(QKeyEvent* event)
{
    if (isEnter(event) && QApplication::focusWidget() == Word_Search) {
        B_LocalizaClick();
        // A search with a single result has already accepted it and closed the dialog; the focus
        // moves just when it is still open.
        if (isVisible())
            DBGrid1->setFocus();
    } else if (isEnter(event)) {
        // Reached for any focus other than the search text, so Enter on a combo box accepts the
        // current row too.
        B_OK->click();
    } else if (event->key() == Qt::Key_Escape) {
        B_Cancela->click();
    } else if (event->key() == Qt::Key_F3 && wordSearch_) {
        B_LocalizaClick();
    } else {
        return;
    }
    event->accept();
}
