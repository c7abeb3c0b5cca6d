/*
 * Shows the three-way comparison of a check in a table, prints it, and lets the user say which
 * material a supplier's product code stands for. Carrega is the one path for data: it reads the
 * check into dados_, compares it into linhas_ and has mostra fill the labels and the table. Table
 * row r is linhas_[r], and the button handlers rely on that match. The constructor only builds the
 * window, so Carrega has to be called before there is anything to see. Teaching a code ends in
 * another Carrega, while printing uses what was last read.
 */
#include "Divergencias.h"

#include "DatabaseRoutines.h"
#include "Preview.h"
#include "RelatorioDivergencias.h"
#include "core/Exceptions.h"
#include "ui/Accessibility.h"
#include "ui/Messages.h"

#include <QHeaderView>
#include <QInputDialog>
#include <QLabel>
#include <QLineEdit>
#include <QRegularExpression>
#include <QStyle>
#include <QTableWidget>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>
#include <iterator>

namespace {
constexpr QColor kDiverge(192, 0, 0);
// Columns of texts that may be long: "Descrição", "Na nota", "Correspondência".
constexpr int kColunasTexto[] = {1, 9, 10};
// Used both to choose the columns that get tool tips and, through the same array, those that
// shrink; a column moved in the table needs its index changed there.
bool colunaTexto(int col)
{
    return std::find(std::begin(kColunasTexto), std::end(kColunasTexto), col) != std::end(kColunasTexto);
}

// A quantity that is absent gives an empty cell, which keeps it apart from a quantity of zero.
QString quantidade(const std::optional<nfe::Quantidade>& q)
{
    return q ? q->formatada() : QString();
}

// Gives 0 both when the dialog is cancelled and when the text is refused; the caller takes 0 or
// less as nothing to teach.
qint64 perguntaPeloDialogo(QWidget* parent, const nfe::LinhaTresVias& linha)
{
    bool ok = false;
    // A material code has up to ten digits.
    const QString texto = QInputDialog::getText(
        parent, QStringLiteral("Ensinar código do fornecedor"),
        QStringLiteral("Código do material que o código \"%1\" do fornecedor (%2) representa:")
            .arg(linha.codigoProdutoNota, linha.descricaoNota),
        QLineEdit::Normal, QString(), &ok);
    // Digits alone and ten at most, so the conversion below cannot fail; 9999999999 does not fit
    // in 32 bits, hence the qint64.
    static const QRegularExpression codigo(QStringLiteral("^[0-9]{1,10}$"));
    if (!ok)
        return 0;
    if (!codigo.match(texto.trimmed()).hasMatch()) {
        platform::messageDlg(QStringLiteral("Informe o código do material: até 10 dígitos."), platform::MsgType::Warning);
        return 0;
    }
    return texto.trimmed().toLongLong();
}
} // namespace

TF_Divergencias::TF_Divergencias(double idConferencia, QWidget* parent) : TF_Single_Form5(parent), idConferencia_(idConferencia)
{
    setObjectName(QStringLiteral("F_Divergencias"));
    setWindowTitle(QStringLiteral("Divergências"));
    B_EnsinarCodigo = addToolButton(QStringLiteral("B_EnsinarCodigo"), QStringLiteral("&Ensinar código"),
                                    QStringLiteral("Dizer qual material o código do fornecedor na nota representa"), 2, 110);
    connect(B_EnsinarCodigo, &QAbstractButton::clicked, this, [this] { platform::guarded([this] { B_EnsinarCodigoClick(); }); });
    B_Imprime = addToolButton(QStringLiteral("B_Imprime"), QStringLiteral("&Imprime"),
                              QStringLiteral("Relatório das divergências: visualizar, imprimir, salvar em PDF"), 3, 90);
    connect(B_Imprime, &QAbstractButton::clicked, this, [this] { platform::guarded([this] { B_ImprimeClick(); }); });
    perguntaMaterial = [this](const nfe::LinhaTresVias& linha) { return perguntaPeloDialogo(this, linha); };

    auto* layout = new QVBoxLayout(clientArea());
    L_Cabecalho = new QLabel(clientArea());
    L_Cabecalho->setObjectName(QStringLiteral("L_Cabecalho"));
    // Plain text, because the labels show data such as the supplier's name: a "<" in it is shown
    // as it is and not read as markup.
    L_Cabecalho->setTextFormat(Qt::PlainText);
    L_Aviso = new QLabel(clientArea());
    L_Aviso->setObjectName(QStringLiteral("L_Aviso"));
    L_Aviso->setTextFormat(Qt::PlainText);
    L_Aviso->setWordWrap(true);
    QPalette aviso = L_Aviso->palette();
    aviso.setColor(QPalette::WindowText, kDiverge);
    L_Aviso->setPalette(aviso);
    L_Veredito = new QLabel(clientArea());
    L_Veredito->setObjectName(QStringLiteral("L_Veredito"));
    L_Veredito->setTextFormat(Qt::PlainText);
    L_Veredito->setWordWrap(true);
    View_Divergencias = new QTableWidget(clientArea());
    View_Divergencias->setObjectName(QStringLiteral("View_Divergencias"));
    View_Divergencias->setAccessibleName(QStringLiteral("Divergências entre pedido, nota e contagem"));
    View_Divergencias->setEditTriggers(QAbstractItemView::NoEditTriggers);
    View_Divergencias->setSelectionBehavior(QAbstractItemView::SelectRows);
    View_Divergencias->setSelectionMode(QAbstractItemView::SingleSelection);
    View_Divergencias->setColumnCount(11);
    View_Divergencias->setHorizontalHeaderLabels(
        {QStringLiteral("Material"), QStringLiteral("Descrição"), QStringLiteral("Unidade"), QStringLiteral("Pedido"),
         QStringLiteral("Nota"), QStringLiteral("Contado"), QStringLiteral("Nota - Pedido"), QStringLiteral("Contado - Nota"),
         QStringLiteral("Situação"), QStringLiteral("Na nota"), QStringLiteral("Correspondência")});
    View_Divergencias->verticalHeader()->hide();
    layout->addWidget(L_Cabecalho);
    layout->addWidget(L_Veredito);
    layout->addWidget(L_Aviso);
    layout->addWidget(View_Divergencias, 1);
    // The row is -1 when no cell is current. The button is enabled for lines that have an invoice
    // product code, since without one there is nothing to teach.
    connect(View_Divergencias, &QTableWidget::currentCellChanged, this, [this](int row) {
        B_EnsinarCodigo->setEnabled(row >= 0 && row < linhas_.size() && !linhas_[row].codigoProdutoNota.isEmpty());
    });
    B_EnsinarCodigo->setEnabled(false);
    View_Divergencias->setTextElideMode(Qt::ElideRight);
    // The viewport is watched rather than the window, as its width also changes when the vertical
    // scroll bar comes or goes.
    View_Divergencias->viewport()->installEventFilter(this);
    resize(1000, 500);
}

bool TF_Divergencias::eventFilter(QObject* watched, QEvent* event)
{
    // The event is still passed on to the base class below; the columns are fitted in addition to
    // the normal handling.
    if (View_Divergencias && watched == View_Divergencias->viewport() && event->type() == QEvent::Resize)
        ajustaColunas();
    return TF_Single_Form5::eventFilter(watched, event);
}

void TF_Divergencias::ajustaColunas()
{
    // Every column as wide as its caption and values; when they do not fit the table's
    // width, the texts that can be long (description, the invoice's item, how it matched)
    // give up room in proportion to what they have beyond their captions, cut with an
    // ellipsis (whole in their tool tips), so the table never scrolls sideways.
    QTableWidget* t = View_Divergencias;
    // Starts again from the full widths on each call, so columns cut earlier get their room back
    // when the window grows.
    t->resizeColumnsToContents();
    const int disponivel = t->viewport()->width();
    int total = 0;
    for (int c = 0; c < t->columnCount(); ++c)
        total += t->columnWidth(c);
    if (total <= disponivel || disponivel <= 0)
        return;
    const QFontMetrics titulo = t->horizontalHeader()->fontMetrics();
    // Header margin on both sides plus 4 pixels of slack, so that a column at its minimum still
    // shows its caption.
    const int margem = 2 * t->style()->pixelMetric(QStyle::PM_HeaderMargin, nullptr, t) + 4;
    int sobra = 0;
    QList<std::pair<int, int>> cedem; // column, room beyond its caption
    for (const int c : kColunasTexto) {
        const int minimo = titulo.horizontalAdvance(t->horizontalHeaderItem(c)->text()) + margem;
        const int alem = std::max(0, t->columnWidth(c) - minimo);
        cedem.append({c, alem});
        sobra += alem;
    }
    // Capped at the room the text columns have to give, so none of them is asked to go below its
    // caption.
    const int falta = std::min(total - disponivel, sobra);
    // Rounded up, so the cuts together cover what is missing. With 100 pixels missing and 150, 50
    // and 0 to give, the columns lose 75, 25 and 0. The max avoids dividing by zero when no column
    // has room to give.
    for (const auto& [c, alem] : cedem)
        t->setColumnWidth(c, t->columnWidth(c) - int(std::ceil(double(falta) * alem / std::max(1, sobra))));
}

void TF_Divergencias::Carrega()
{
    // If the reading throws, dados_, linhas_ and the table all stay as they were. linhas_ must be
    // replaced before mostra runs, because changes in the table call the slot that looks lines up
    // in it.
    dados_ = nfe::carregaTresVias(QString(data::kDataBase), idConferencia_);
    linhas_ = nfe::comparaTresVias(dados_.entrada);
    mostra();
}

void TF_Divergencias::mostra()
{
    const nfe::CabecalhoTresVias& c = dados_.cabecalho;
    // The supplier's name and the key go in through one arg call, so a "%7" inside the name is not
    // taken for the key's place.
    L_Cabecalho->setText(QStringLiteral("Ordem de compra %1/%2   Nota %3 série %4   Fornecedor %5 - %6   Chave %7")
                             .arg(c.ano)
                             .arg(c.numero)
                             .arg(c.numeroNota, c.serie)
                             .arg(c.fornecedorNota)
                             .arg(c.nomeFornecedor, c.chave));
    L_Veredito->setText(dados_.vereditoNota);
    L_Veredito->setVisible(!dados_.vereditoNota.isEmpty());
    L_Aviso->setText(dados_.avisoNota);
    L_Aviso->setVisible(!dados_.avisoNota.isEmpty());
    View_Divergencias->setRowCount(static_cast<int>(linhas_.size()));
    for (int r = 0; r < linhas_.size(); ++r) {
        const nfe::LinhaTresVias& l = linhas_[r];
        // Stays empty for a line without an invoice item. The four texts go in together, which
        // leaves percent signs in the product's description untouched.
        const QString naNota = l.codigoProdutoNota.isEmpty()
                                   ? QString()
                                   : QStringLiteral("%1 %2 (%3 %4)").arg(l.codigoProdutoNota, l.descricaoNota,
                                                                          l.faturadaNaUnidadeDaNota.formatada(), l.unidadeNota);
        // Same order as the header captions, which the column numbers in kColunasTexto and the
        // alignment below also depend on. A material of 0 or less is shown as an empty cell.
        const QStringList textos{l.material > 0 ? QString::number(l.material) : QString(), l.nome, l.unidade,
                                 quantidade(l.pedida), quantidade(l.faturada), quantidade(l.contada),
                                 quantidade(l.diferencaNotaPedido()), quantidade(l.diferencaContagemNota()), l.situacaoTexto(),
                                 naNota, l.casamento};
        for (int col = 0; col < textos.size(); ++col) {
            auto* item = new QTableWidgetItem(textos[col]);
            if (colunaTexto(col))
                item->setToolTip(textos[col]); // whole, when the column is cut to fit
            if (col >= 3 && col <= 7)
                item->setTextAlignment(Qt::AlignRight | Qt::AlignVCenter);
            if (l.diverge())
                item->setForeground(kDiverge);
            // The table takes ownership of the item and deletes the one it had in that cell, so
            // showing the lines again leaks nothing.
            View_Divergencias->setItem(r, col, item);
        }
    }
    // Done after the cells are filled, as the widths are measured from their contents.
    ajustaColunas();
    if (!linhas_.isEmpty())
        View_Divergencias->setCurrentCell(0, 0);
    platform::nameForScreenReaders(this);
}

void TF_Divergencias::B_ImprimeClick()
{
    // Begins with an empty report, so nothing from an earlier printing stays in it; the lines
    // printed are those on screen, not read again.
    relatorio_ = platform::Report();
    checking::montaRelatorioDivergencias(relatorio_, linhasRelatorio_, dados_, linhas_);
    TF_Preview preview(this);
    preview.Execute(&relatorio_);
}

void TF_Divergencias::B_EnsinarCodigoClick()
{
    const int row = View_Divergencias->currentRow();
    if (row < 0 || row >= linhas_.size() || linhas_[row].codigoProdutoNota.isEmpty())
        return;
    // A copy, not a reference: the question runs a dialog with its own event loop, and a Carrega
    // during it would replace linhas_.
    const nfe::LinhaTresVias linha = linhas_[row];
    const qint64 material = perguntaMaterial(linha);
    if (material <= 0)
        return;
    // Checked before writing, so a mistyped number is not recorded as the meaning of the
    // supplier's code.
    if (!nfe::materialExiste(QString(data::kDataBase), material)) {
        platform::messageDlg(QStringLiteral("O material %1 não existe.").arg(material), platform::MsgType::Warning);
        return;
    }
    nfe::ensinaCodigoFornecedor(QString(data::kDataBase), dados_.cabecalho.fornecedorNota, linha.codigoProdutoNota, material);
    // Read and compared from the start, since the new code can change how the invoice's items
    // match and with it the lines and their order.
    Carrega();
}
