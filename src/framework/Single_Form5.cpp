/*
 * Gives a window one exit path and its Enter navigation. Esc and the popup menu entry share one
 * QAction that clicks the exit button, and the click ends in the virtual B_SairClick. FormKeyPress
 * decides from the focused control whether Enter moves on, steps a table's column or is left
 * alone.
 */
#include "Single_Form5.h"

#include "ui/DataGrid.h"
#include "ui/Messages.h"

#include <QApplication>
#include <QKeyEvent>
#include <QPlainTextEdit>
#include <QTableView>
#include <QTextEdit>

TF_Single_Form5::TF_Single_Form5(QWidget* parent) : TF_Global_Form5(parent)
{
    setObjectName(QStringLiteral("F_Single_Form5"));
    setWindowFlags(Qt::Window | Qt::WindowTitleHint | Qt::WindowSystemMenuHint | Qt::WindowMinimizeButtonHint |
                   Qt::WindowCloseButtonHint);
    setKeyPreview(true);

    B_Sair = new platform::ToolButton(QStringLiteral("B_Sair"), QStringLiteral("&Sair"), QStringLiteral("Fechar a tela"), 1,
                                      65, ToolBar1);
    B_Sair->move(1, 0);
    // The virtual call is made at click time, so a derived override runs although the connection
    // is made in this constructor.
    connect(B_Sair, &QToolButton::clicked, this, [this] { platform::guarded([this] { B_SairClick(); }); });

    PopupMenu3 = new QMenu(this);
    PopupMenu3->setObjectName(QStringLiteral("PopupMenu3"));
    Sair1 = PopupMenu3->addAction(QStringLiteral("&Sair"));
    Sair1->setObjectName(QStringLiteral("Sair1"));
    Sair1->setShortcut(QKeySequence(Qt::Key_Escape));
    Sair1->setShortcutContext(Qt::WindowShortcut);
    addAction(Sair1); // the short-cut works wherever the focus is in the window
    connect(Sair1, &QAction::triggered, this, [this] { platform::guarded([this] { Sair1Click(); }); });
    setContextMenuPolicy(Qt::CustomContextMenu);
    connect(this, &QWidget::customContextMenuRequested, this, [this](const QPoint& pos) { PopupMenu3->popup(mapToGlobal(pos)); });
}

platform::ToolButton* TF_Single_Form5::addToolButton(const QString& name, const QString& caption, const QString& hint,
                                                     int tag, int width)
{
    auto* button = new platform::ToolButton(name, caption, hint, tag, width, ToolBar1);
    // Ends as the right edge of the furthest button not hidden: after a single 65-wide button at
    // 1, the new one lands at 66. isHidden() is asked because no child is visible before the
    // window is shown.
    int x = 1;
    for (QObject* o : ToolBar1->children())
        if (auto* w = qobject_cast<QWidget*>(o); w && w != button && !w->isHidden())
            x = std::max(x, w->x() + w->width());
    button->move(x, 0);
    return button;
}

void TF_Single_Form5::FormCreate()
{
    // Queued slots and timers can run inside this call, so whatever they use must exist before it.
    QCoreApplication::processEvents();
}

void TF_Single_Form5::B_SairClick()
{
    close();
}

void TF_Single_Form5::Sair1Click()
{
    // click() does nothing on a disabled button, so disabling B_Sair also blocks Esc and the menu
    // entry.
    B_Sair->click();
}

void TF_Single_Form5::FormKeyPress(QKeyEvent* event)
{
    if (event->key() != Qt::Key_Return && event->key() != Qt::Key_Enter)
        return;
    QWidget* focused = QApplication::focusWidget();
    if (!focused)
        return;
    // A grid of the grid layer (or its cell editor) handles Enter itself.
    for (QWidget* w = focused; w; w = w->parentWidget())
        if (qobject_cast<platform::DataGrid*>(w))
            return;
    if (qobject_cast<QTextEdit*>(focused) || qobject_cast<QPlainTextEdit*>(focused))
        return; // a new line
    if (auto* grid = qobject_cast<QTableView*>(focused)) {
        // A classic grid: the next column, from the last back to the first; the grid gets
        // the key as well.
        const QModelIndex current = grid->currentIndex();
        // A missing model counts as no columns, which keeps the modulo below from dividing by
        // zero. With 4 columns, column 3 wraps to (3 + 1) % 4 = 0 in the same row.
        const int columns = grid->model() ? grid->model()->columnCount() : 0;
        if (columns > 0 && current.isValid())
            grid->setCurrentIndex(grid->model()->index(current.row(), (current.column() + 1) % columns));
        return;
    }
    event->accept();
    focusNextChild();
}
