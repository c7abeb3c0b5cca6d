/*
 * Builds a modal report window around a viewer widget and turns toolbar buttons, menu shortcuts
 * and keys into viewer calls. Execute hands the report to the viewer before showing the window;
 * FormShow then moves focus to the page box, and that first focus generates the pages. The page
 * box is the centre of control: its event filter starts generation, jumps to the typed page and
 * turns navigation keys into scrolling or page turns. The viewer reports page changes and status
 * text back through signals, so the box follows whichever control moved the page. Executed limits
 * generation to one run per showing.
 */
#include "Preview.h"

#include "report/Report.h"
#include "report/ReportViewer.h"
#include "ui/Messages.h"
#include "ui/NumEdit.h"

#include <QAction>
#include <QComboBox>
#include <QFileDialog>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QMenu>
#include <QScrollBar>
#include <QStyle>
#include <QToolButton>
#include <QVBoxLayout>

namespace {
QToolButton* flatButton(const QString& name, const QString& caption, const QString& hint, QWidget* parent)
{
    auto* b = new QToolButton(parent);
    b->setObjectName(name);
    b->setText(caption);
    b->setToolTip(hint);
    b->setAutoRaise(true);
    // Without focus of its own, a clicked button leaves the focus in the page box. Otherwise each
    // click would first send the box a FocusOut, which runs NumEdit1Exit and jumps to the typed
    // page, and the scrolling keys would stop working afterwards.
    b->setFocusPolicy(Qt::NoFocus);
    return b;
}

QToolButton* arrow(const QString& name, const QString& hint, QStyle::StandardPixmap icon, QWidget* parent)
{
    auto* b = flatButton(name, QString(), hint, parent);
    b->setIcon(parent->style()->standardIcon(icon));
    b->setFixedSize(25, 25);
    return b;
}
} // namespace

TF_Preview::TF_Preview(QWidget* parent) : platform::Form(parent)
{
    setObjectName(QStringLiteral("F_Preview"));
    setWindowTitle(QStringLiteral("Visualização"));
    // These flags replace the whole set, so each title bar button has to be named. Qt::Window
    // keeps this a separate window although it has a parent.
    setWindowFlags(Qt::Window | Qt::WindowTitleHint | Qt::WindowSystemMenuHint | Qt::WindowMinMaxButtonsHint |
                   Qt::WindowCloseButtonHint);
    resize(979, 692);

    auto* toolBar = new QWidget(this);
    toolBar->setObjectName(QStringLiteral("ToolBar1"));
    toolBar->setFixedHeight(55);
    auto* bar = new QHBoxLayout(toolBar);
    bar->setContentsMargins(2, 2, 2, 2);
    B_Sair = flatButton(QStringLiteral("B_Sair"), QStringLiteral("&Sair"), QStringLiteral("Fechar a janela"), toolBar);
    B_Imprime = flatButton(QStringLiteral("B_Imprime"), QStringLiteral("&Imprime"), QStringLiteral("Imprimir o relatório"), toolBar);
    B_SalvarPdf = flatButton(QStringLiteral("B_SalvarPdf"), QStringLiteral("Salvar &PDF"),
                             QStringLiteral("Gravar o relatório em um arquivo PDF"), toolBar);
    for (QToolButton* b : {B_Sair, B_Imprime, B_SalvarPdf}) {
        b->setFixedSize(b == B_SalvarPdf ? 80 : 65, 50);
        bar->addWidget(b);
    }

    auto* panel2 = new QGroupBox(QStringLiteral("Paginação"), toolBar);
    panel2->setObjectName(QStringLiteral("Panel2"));
    auto* paging = new QHBoxLayout(panel2);
    paging->setContentsMargins(4, 0, 4, 2);
    SpeedButton3 = arrow(QStringLiteral("SpeedButton3"), QStringLiteral("Primeira página"), QStyle::SP_MediaSkipBackward, panel2);
    SpeedButton4 = arrow(QStringLiteral("SpeedButton4"), QStringLiteral("Página anterior"), QStyle::SP_MediaSeekBackward, panel2);
    NumEdit1 = new platform::TNumEdit(panel2);
    NumEdit1->setObjectName(QStringLiteral("NumEdit1"));
    NumEdit1->setFixedWidth(34);
    NumEdit1->setToolTip(QStringLiteral("Ir para a página ..."));
    NumEdit1->setAlignment(Qt::AlignCenter);
    // Page numbers are whole; NumEdit1Exit casts the value to int.
    NumEdit1->setDecimals(0);
    NumEdit1->setShowSeparator(true);
    NumEdit1->setValue(1);
    SpeedButton5 = arrow(QStringLiteral("SpeedButton5"), QStringLiteral("Próxima página"), QStyle::SP_MediaSeekForward, panel2);
    SpeedButton6 = arrow(QStringLiteral("SpeedButton6"), QStringLiteral("Última página"), QStyle::SP_MediaSkipForward, panel2);
    for (QWidget* w : std::initializer_list<QWidget*>{SpeedButton3, SpeedButton4, NumEdit1, SpeedButton5, SpeedButton6})
        paging->addWidget(w);
    bar->addWidget(panel2);

    auto* panel3 = new QGroupBox(QStringLiteral("Zoom"), toolBar);
    panel3->setObjectName(QStringLiteral("Panel3"));
    auto* zoomLayout = new QHBoxLayout(panel3);
    zoomLayout->setContentsMargins(4, 0, 4, 2);
    AdrockComboBox1 = new QComboBox(panel3);
    AdrockComboBox1->setObjectName(QStringLiteral("AdrockComboBox1"));
    AdrockComboBox1->setToolTip(QStringLiteral("Zoom"));
    // The order of these items is tied to AdrockComboBox1Change, which works by index: the first
    // two are zoom modes, and the other seven look up their percentage by position. Adding or
    // moving an item means changing the table there as well.
    AdrockComboBox1->addItems({QStringLiteral("Largura da Página"), QStringLiteral("Página Inteira"),
                               QStringLiteral("Tamanho Normal"), QStringLiteral("10%"), QStringLiteral("25%"),
                               QStringLiteral("50%"), QStringLiteral("75%"), QStringLiteral("100%"), QStringLiteral("150%")});
    // As wide as its longest item ("Largura da Página") shows whole, in this style and font.
    AdrockComboBox1->setSizeAdjustPolicy(QComboBox::AdjustToContents);
    AdrockComboBox1->setFixedWidth(AdrockComboBox1->sizeHint().width());
    zoomLayout->addWidget(AdrockComboBox1);
    bar->addWidget(panel3);
    bar->addStretch(1);

    ppViewer1 = new platform::ReportViewer(this);
    ppViewer1->setAccessibleName(QStringLiteral("Páginas do relatório"));
    L_Status = new QLabel(QStringLiteral("..."), this);
    L_Status->setObjectName(QStringLiteral("L_Status"));
    L_Status->setFixedHeight(15);

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    layout->addWidget(toolBar);
    layout->addWidget(ppViewer1, 1);
    layout->addWidget(L_Status);

    PopupMenu1 = new QMenu(this);
    PopupMenu1->setObjectName(QStringLiteral("PopupMenu1"));
    auto addItem = [this](const QString& caption, const QKeySequence& key, std::function<void()> action) {
        QAction* a = PopupMenu1->addAction(caption);
        a->setShortcut(key);
        a->setShortcutContext(Qt::WindowShortcut);
        // Adding the action to the window as well as to the menu makes its shortcut work while the
        // menu is closed.
        addAction(a);
        connect(a, &QAction::triggered, this, [action] { platform::guarded(action); });
    };
    // Going through click() gives the shortcut the same path as the button, and a disabled button
    // would ignore it too.
    addItem(QStringLiteral("Imprime"), QKeySequence(Qt::CTRL | Qt::Key_P), [this] { B_Imprime->click(); });
    addItem(QStringLiteral("Ir para página ..."), QKeySequence(Qt::CTRL | Qt::Key_G), [this] { NumEdit1->setFocus(); });
    addItem(QStringLiteral("Zoom"), QKeySequence(Qt::CTRL | Qt::Key_Z), [this] { AdrockComboBox1->setFocus(); });
    addItem(QStringLiteral("Sair"), QKeySequence(Qt::Key_Escape), [this] { B_Sair->click(); });
    setContextMenuPolicy(Qt::CustomContextMenu);
    // The signal gives the position relative to this window, while popup() expects screen
    // coordinates.
    connect(this, &QWidget::customContextMenuRequested, this, [this](const QPoint& p) { PopupMenu1->popup(mapToGlobal(p)); });

    connect(B_Sair, &QToolButton::clicked, this, &QWidget::close);
    connect(B_Imprime, &QToolButton::clicked, this,
            [this] { platform::guarded([this] { platform::choosePrinterAndPrint(*ppViewer1->report(), this); }); });
    connect(B_SalvarPdf, &QToolButton::clicked, this, [this] { platform::guarded([this] { B_SalvarPdfClick(); }); });
    connect(SpeedButton3, &QToolButton::clicked, ppViewer1, &platform::ReportViewer::firstPage);
    connect(SpeedButton4, &QToolButton::clicked, ppViewer1, &platform::ReportViewer::priorPage);
    connect(SpeedButton5, &QToolButton::clicked, ppViewer1, &platform::ReportViewer::nextPage);
    connect(SpeedButton6, &QToolButton::clicked, ppViewer1, &platform::ReportViewer::lastPage);
    // Keeps the box equal to the page on show, whichever control turned it. NumEdit1Exit relies on
    // this: when focus leaves an untouched box, it asks for the page already shown instead of
    // jumping back to an older number.
    connect(ppViewer1, &platform::ReportViewer::pageChanged, this, [this](int page) { NumEdit1->setValue(page); });
    connect(ppViewer1, &platform::ReportViewer::statusChanged, L_Status, &QLabel::setText);
    // activated is emitted for a choice made by the user, not for setCurrentIndex, so the reset in
    // FormShow leaves the viewer's zoom alone.
    connect(AdrockComboBox1, &QComboBox::activated, this, [this](int i) { platform::guarded([&] { AdrockComboBox1Change(i); }); });
    // Routes the focus and key events of the page box through eventFilter, which is where
    // generation starts.
    NumEdit1->installEventFilter(this);
}

void TF_Preview::Execute(platform::Report* report)
{
    // The report must be set before ShowModal, because showing the window leads to generate().
    // ShowModal returns only after the window closes, so the report has to stay alive until then.
    ppViewer1->setReport(report);
    setWindowState(windowState() | Qt::WindowMaximized);
    ShowModal();
}

void TF_Preview::FormShow()
{
    // Reset on each showing, so a form used again generates the pages of its new report. It must
    // happen before setFocus, whose focus event may already call NumEdit1Enter.
    Executed = false;
    const QSignalBlocker block(AdrockComboBox1);
    AdrockComboBox1->setCurrentIndex(0); // shown, not applied: the viewer starts at page width
    NumEdit1->setFocus();
    if (NumEdit1->hasFocus())
        NumEdit1Enter(); // a window that is not active yet gets no focus event
}

void TF_Preview::NumEdit1Enter()
{
    if (Executed)
        return;
    // Set before generate(), so a second call is harmless: FormShow and the focus event may both
    // arrive here, and the box regains focus after every zoom choice.
    Executed = true;
    ppViewer1->generate();
}

void TF_Preview::NumEdit1Exit()
{
    // Runs on Enter and whenever the box loses focus, so a typed page number takes effect either
    // way.
    ppViewer1->gotoPage(static_cast<int>(NumEdit1->value()));
}

bool TF_Preview::NumEdit1KeyDown(QKeyEvent* event)
{
    QScrollBar* v = ppViewer1->verticalScrollBar();
    QScrollBar* h = ppViewer1->horizontalScrollBar();
    // An exact comparison: Ctrl together with Shift does not count, and Home then scrolls within
    // the page.
    const bool ctrl = event->modifiers() == Qt::ControlModifier;
    switch (event->key()) {
    case Qt::Key_Return:
    case Qt::Key_Enter:
        NumEdit1Exit();
        return true;
    case Qt::Key_PageUp:
        // Scrolls within the page first and turns it only from the top edge. With a single step of
        // 20, one press moves 200; the scroll bar clamps the result, so from 50 it stops at the
        // minimum and the next press turns the page. If the page fits whole, minimum equals
        // maximum and each press turns it.
        if (v->value() > v->minimum()) {
            v->setValue(v->value() - 10 * v->singleStep());
        } else if (ppViewer1->absolutePageNo() > 1) {
            ppViewer1->priorPage();
            // Enters the previous page at its bottom, so reading backwards continues without a
            // gap. The maximum is read after the turn, because the range can differ between pages.
            v->setValue(v->maximum());
        }
        return true;
    case Qt::Key_PageDown:
        if (v->value() < v->maximum()) {
            v->setValue(v->value() + 10 * v->singleStep());
        } else if (ppViewer1->absolutePageNo() < ppViewer1->pageCount()) {
            ppViewer1->nextPage();
            v->setValue(v->minimum());
        }
        return true;
    case Qt::Key_Home:
        if (ctrl)
            ppViewer1->firstPage();
        else
            v->setValue(v->minimum());
        return true;
    case Qt::Key_End:
        if (ctrl)
            ppViewer1->lastPage();
        else
            v->setValue(v->maximum());
        return true;
    case Qt::Key_Up:
        v->setValue(v->value() - v->singleStep());
        return true;
    case Qt::Key_Down:
        v->setValue(v->value() + v->singleStep());
        return true;
    case Qt::Key_Left:
        h->setValue(h->value() - h->singleStep());
        return true;
    case Qt::Key_Right:
        h->setValue(h->value() + h->singleStep());
        return true;
    default:
        // Other keys, such as digits, go on to the edit box.
        return false;
    }
}

bool TF_Preview::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == NumEdit1) {
        if (event->type() == QEvent::FocusIn)
            platform::guarded([this] { NumEdit1Enter(); });
        else if (event->type() == QEvent::FocusOut)
            platform::guarded([this] { NumEdit1Exit(); });
        else if (event->type() == QEvent::KeyPress) {
            // Stays false unless NumEdit1KeyDown returns true, so an unhandled key takes the
            // normal route below.
            bool handled = false;
            platform::guarded([&] { handled = NumEdit1KeyDown(static_cast<QKeyEvent*>(event)); });
            // Consumes the key, so the arrows, Home and End move the report and not the text
            // cursor. Focus events are never consumed, because the edit box needs them itself.
            if (handled)
                return true;
        }
    }
    return platform::Form::eventFilter(watched, event);
}

void TF_Preview::AdrockComboBox1Change(int index)
{
    // Indexed by the position in the combo box: item 2, "Tamanho Normal", gives 100 and item 5,
    // "50%", gives 50. The first two entries are fillers, since those items select a mode and
    // never read the table.
    static const int percentages[] = {0, 0, 100, 10, 25, 50, 75, 100, 150};
    if (index == 0)
        ppViewer1->setZoomSetting(platform::ZoomSetting::PageWidth);
    else if (index == 1)
        ppViewer1->setZoomSetting(platform::ZoomSetting::WholePage);
    else if (index > 1 && index < 9)
        ppViewer1->setZoomSetting(platform::ZoomSetting::Percentage, percentages[index]);
    // Gives the keyboard back to the page box, where the scrolling keys are handled.
    NumEdit1->setFocus();
}

void TF_Preview::savePdf(const QString& path)
{
    // Needs a report in the viewer, which Execute provides.
    ppViewer1->report()->exportPdf(path);
}

void TF_Preview::B_SalvarPdfClick()
{
    const QString path = QFileDialog::getSaveFileName(this, QStringLiteral("Salvar PDF"), QString(),
                                                      QStringLiteral("Documentos PDF (*.pdf)"));
    // An empty path means the user cancelled. The extension is added only when absent in any
    // letter case: "vendas" becomes "vendas.pdf", while "VENDAS.PDF" is kept.
    if (!path.isEmpty())
        savePdf(path.endsWith(QLatin1String(".pdf"), Qt::CaseInsensitive) ? path : path + QStringLiteral(".pdf"));
}
