/*
 * Provides the common frame of the search dialogs and rewrites their SQL statement as the user
 * searches and sorts. A derived dialog passes its comparisons to the constructor, fills content()
 * and calls loadStatement, which stores the statement as lines and opens it. searchWithBar then
 * rewrites the lines between the two markers, and replaceOrderBy those after the second one. Both
 * edit the same statement_ and reopen Query, so a search keeps the current ordering and a new
 * ordering keeps the current search.
 */
#include "SearchDialog.h"

#include "DatabaseRoutines.h"
#include "core/Exceptions.h"
#include "db/Query.h"
#include "ui/Messages.h"

#include <QComboBox>
#include <QFrame>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QRadioButton>
#include <QVBoxLayout>
#include <algorithm>

namespace {

// Shows the hourglass while it lives.
struct BusyCursor
{
    // Override cursors form a stack, so each set needs exactly one restore. Doing that in the
    // destructor also covers an exception from opening the query.
    BusyCursor() { QGuiApplication::setOverrideCursor(Qt::WaitCursor); }
    ~BusyCursor() { QGuiApplication::restoreOverrideCursor(); }
};
} // namespace

SearchDialog::SearchDialog(const QString& toolBarName, const QStringList& comparisons, QWidget* parent)
    : platform::Form(parent)
{
    setWindowTitle(QStringLiteral("Pesquisa"));
    setKeyPreview(true);

    Panel_ToolBar = platform::whitePanel(QStringLiteral("Panel_ToolBar"), this);
    Panel_ToolBar->setFixedHeight(37);
    Panel_TopToolBar = platform::whitePanel(QStringLiteral("Panel_TopToolBar"), Panel_ToolBar);
    Panel_TopToolBar->setFixedHeight(5);
    toolBar = new platform::ToolBar(Panel_ToolBar);
    toolBar->setObjectName(toolBarName);
    toolBar->setFixedHeight(30);
    Bevel_Panel = new QFrame(Panel_ToolBar);
    Bevel_Panel->setObjectName(QStringLiteral("Bevel_Panel"));
    Bevel_Panel->setFrameShape(QFrame::HLine);
    Bevel_Panel->setFixedHeight(3);
    auto* bar = new QVBoxLayout(Panel_ToolBar);
    bar->setContentsMargins(0, 0, 0, 0);
    bar->setSpacing(0);
    bar->addWidget(Panel_TopToolBar);
    bar->addWidget(toolBar);
    bar->addWidget(Bevel_Panel);
    B_OK = new platform::ToolButton(QStringLiteral("B_OK"), QStringLiteral("&OK"), QStringLiteral("Confirmar"), 1, 65, toolBar);
    B_Cancela = new platform::ToolButton(QStringLiteral("B_Cancela"), QStringLiteral("&Cancela"), QStringLiteral("Cancelar"), 2, 65, toolBar);
    // Arranges the buttons created so far; addLocalizaButton calls it again after adding its own.
    toolBar->layoutInOrder();
    connect(B_OK, &QToolButton::clicked, this, [this] { setModalResult(platform::mrOk); });
    connect(B_Cancela, &QToolButton::clicked, this, [this] { setModalResult(platform::mrCancel); });

    Panel1 = new QWidget(this);
    Panel1->setObjectName(QStringLiteral("Panel1"));
    auto* search = new QHBoxLayout(Panel1);
    ComboBox1 = new QComboBox(Panel1);
    ComboBox1->setObjectName(QStringLiteral("ComboBox1"));
    ComboBox1->setFixedWidth(145);
    // Fixed names: a combo box is otherwise announced by the value it shows.
    ComboBox1->setAccessibleName(QStringLiteral("Campo da pesquisa"));
    ComboBox2 = new QComboBox(Panel1);
    ComboBox2->setObjectName(QStringLiteral("ComboBox2"));
    ComboBox2->addItems(comparisons);
    ComboBox2->setAccessibleName(QStringLiteral("Comparação"));
    // Wide enough for its widest comparison beside the arrow, whatever the font.
    ComboBox2->setFixedWidth(std::max(81, ComboBox2->sizeHint().width()));
    Word_Search = new QLineEdit(Panel1);
    Word_Search->setAccessibleName(QStringLiteral("Texto da pesquisa"));
    Word_Search->setObjectName(QStringLiteral("Word_Search"));
    Word_Search->setMinimumWidth(196);
    RadioMaiuscula = new QRadioButton(QStringLiteral("&Maiúsculas"), Panel1);
    RadioMaiuscula->setObjectName(QStringLiteral("RadioMaiuscula"));
    // Radio buttons with the same parent exclude one another, so exactly one letter case is chosen
    // from the start. searchWithBar relies on this and treats "not upper, not lower" as identical.
    RadioMaiuscula->setChecked(true);
    RadioMinuscula = new QRadioButton(QStringLiteral("Mi&núsculas"), Panel1);
    RadioMinuscula->setObjectName(QStringLiteral("RadioMinuscula"));
    RadioIdentico = new QRadioButton(QStringLiteral("&Idêntico"), Panel1);
    RadioIdentico->setObjectName(QStringLiteral("RadioIdentico"));
    search->addWidget(ComboBox1);
    search->addWidget(ComboBox2);
    search->addWidget(Word_Search, 1);
    auto* cases = new QVBoxLayout;
    cases->addWidget(RadioMaiuscula);
    cases->addWidget(RadioMinuscula);
    cases->addWidget(RadioIdentico);
    search->addLayout(cases);

    // Left empty here for the derived dialog to fill; it takes all the height the bars leave.
    content_ = new QWidget(this);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    layout->addWidget(Panel_ToolBar);
    layout->addWidget(Panel1);
    layout->addWidget(content_, 1);

    Query = new platform::Query(data::kDataBase, this);
    Query->setObjectName(QStringLiteral("Query"));
}

platform::ToolButton* SearchDialog::addLocalizaButton(std::function<void()> search)
{
    auto* divider = new QFrame(toolBar);
    divider->setFrameShape(QFrame::VLine);
    divider->setFixedSize(8, 26);
    auto* button = new platform::ToolButton(QStringLiteral("B_Localiza"), QStringLiteral("&Localizar"),
                                            QStringLiteral("Localiza um registro"), 4, 70, toolBar);
    // Starts disabled to match the empty search text; from then on the textChanged connection
    // below decides.
    button->setEnabled(false);
    toolBar->layoutInOrder();
    connect(button, &QToolButton::clicked, this, [search] { platform::guarded(search); });
    connect(Word_Search, &QLineEdit::textChanged, button, [button](const QString& t) { button->setEnabled(!t.isEmpty()); });
    return button;
}

QString SearchDialog::quoted(const QString& name)
{
    // Example: a column named a"b becomes "a""b". A quoted name is matched by the server with its
    // exact letter case, which is why searchWithBar passes it through serverNameOf first. The
    // inner QString copy is needed because replace() changes its object.
    return u'"' + QString(name).replace(u'"', QLatin1String("\"\"")) + u'"';
}

// Example: "Contendo" with SILVA returns " LIKE :PESQUISA" and sets value to %SILVA%. The leading
// space lets the result be appended directly to the column expression. A % or _ typed by the user
// acts as a wildcard in the LIKE forms.
QString SearchDialog::Predicado(const QString& operador, const QString& valor, QString* value)
{
    if (operador == QLatin1String("Iniciado")) {
        *value = valor + u'%';
        return QStringLiteral(" LIKE :PESQUISA");
    }
    if (operador == QLatin1String("Finalizado")) {
        *value = u'%' + valor;
        return QStringLiteral(" LIKE :PESQUISA");
    }
    if (operador == QLatin1String("Contendo")) {
        *value = u'%' + valor + u'%';
        return QStringLiteral(" LIKE :PESQUISA");
    }
    static const QStringList operators{QStringLiteral("="), QStringLiteral("<"), QStringLiteral("<="), QStringLiteral(">"),
                                       QStringLiteral(">="), QStringLiteral("<>")};
    *value = valor;
    // The operator becomes part of the SQL text, unlike the value, so only listed ones are copied;
    // anything else falls back to "=".
    return u' ' + (operators.contains(operador) ? operador : QStringLiteral("=")) + QStringLiteral(" :PESQUISA");
}

void SearchDialog::loadStatement(const QStringList& lines)
{
    statement_ = lines;
    Query->close();
    Query->setSql(statement_);
    Query->open();
}

QString SearchDialog::serverNameOf(const QString& columnName) const
{
    const platform::Field* f = Query->findField(columnName);
    // A name the query does not know is passed on unchanged.
    return f ? f->serverName() : columnName;
}

SearchDialog::Markers SearchDialog::markers() const
{
    auto lineOf = [this](const QString& marker) {
        // Finds the first line that consists of the marker alone, apart from surrounding spaces. A
        // marker sharing its line with other SQL is not found and gives -1.
        for (int i = 0; i < statement_.size(); ++i)
            if (statement_[i].trimmed() == marker)
                return i;
        return -1;
    };
    const Markers m{lineOf(whereMarker), lineOf(orderByMarker)};
    // Without both lines, in this order, there is no place for a condition or an
    // ordering: cutting the statement at a missing line would send a broken one.
    if (m.where < 0 || m.orderBy < m.where)
        throw platform::Exception(QStringLiteral("A instrução da pesquisa precisa das linhas \"%1\" e \"%2\", nesta ordem, "
                                                 "para receber a condição e a ordenação.")
                                      .arg(whereMarker, orderByMarker));
    return m;
}

void SearchDialog::searchWithBar(const QStringList& extraConditions)
{
    // Checked before anything changes, so a statement without markers throws while Query and
    // statement_ are still as they were.
    const Markers m = markers();
    const int where = m.where;
    const int orderBy = m.orderBy;
    BusyCursor busy;
    QStringList lines = statement_.mid(0, where + 1);
    const QString operador = ComboBox2->currentText();
    const bool like = operador == QLatin1String("Iniciado") || operador == QLatin1String("Finalizado") ||
                      operador == QLatin1String("Contendo");
    const QString column = quoted(serverNameOf(ComboBox1->currentText()));
    QString expression, typed = Word_Search->text().trimmed();
    // The server converts nothing by itself: case functions and LIKE compare text.
    if (RadioMaiuscula->isChecked()) {
        expression = QStringLiteral("UPPER(%1::text)").arg(column);
        typed = typed.toUpper();
    } else if (RadioMinuscula->isChecked()) {
        expression = QStringLiteral("LOWER(%1::text)").arg(column);
        typed = typed.toLower();
    } else {
        // With "Idêntico" the cast is added only for LIKE; the other operators see the column in
        // its own type.
        expression = like ? column + QStringLiteral("::text") : column;
    }
    QString value;
    lines << QStringLiteral("WHERE ") + expression + Predicado(operador, typed, &value);
    // These lines follow the finished WHERE line directly, so each must bring its own connective,
    // such as AND.
    lines << extraConditions;
    lines << statement_.mid(orderBy);
    statement_ = lines;
    Query->close();
    Query->setSql(statement_);
    // Only the plain operators can leave value empty, since the LIKE forms contribute at least one
    // %. An empty value is passed as a null QString.
    Query->paramByName(QStringLiteral("PESQUISA")).setAsString(value.isEmpty() ? QString() : value);
    Query->open();
}

void SearchDialog::replaceOrderBy(const QString& orderLine)
{
    const int orderBy = markers().orderBy;
    // Keeps the marker and any search condition above it, and drops everything below. The marker
    // is only an SQL comment, so orderLine must contain the words ORDER BY itself.
    statement_ = statement_.mid(0, orderBy + 1);
    statement_ << orderLine;
    // Read before the SQL is replaced: after a search the statement still contains :PESQUISA, and
    // its value must be bound again for the same rows to return. Before any search there may be no
    // such parameter, and then nothing is carried over.
    const platform::Param* search = Query->params().find(QStringLiteral("PESQUISA"));
    const QVariant value = search ? search->value() : QVariant();
    BusyCursor busy;
    Query->close();
    Query->setSql(statement_);
    if (platform::Param* p = Query->params().find(QStringLiteral("PESQUISA")))
        p->setValue(value);
    Query->open();
}
