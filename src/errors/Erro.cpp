/*
 * Tells the user about an error in a frameless modal dialog, or in the list of accounting
 * inconsistencies. Translate picks the path from the raw text. An ordinary error is worded locally
 * when the connection failed, else by a database function, and shown in Memo1. An accounting error
 * makes the server store its inconsistencies, shows them through the function held by
 * showInconsistencies, and then clears them. sMensagemTecnica keeps the raw text of the last
 * ordinary error for the copy command of the popup menu.
 */
#include "Erro.h"

#include "DatabaseRoutines.h"
#include "ProcessarContabilizacaoInconsistencia.h"
#include "core/Exceptions.h"
#include "db/ConnectionFailure.h"
#include "db/Query.h"
#include "ui/Accessibility.h"
#include "ui/Messages.h"

#include <QAction>
#include <QApplication>
#include <QClipboard>
#include <QLabel>
#include <QMenu>
#include <QPainter>
#include <QPlainTextEdit>
#include <QStyle>
#include <QToolButton>

namespace {
// Runs a statement for its effect only: the selects passed here call a server function whose
// result is not read. Errors go up to the caller, which decides whether they matter.
void runServer(const QString& sql)
{
    platform::Query q(data::kDataBase, nullptr);
    q.setSql(sql);
    q.execSql();
}
} // namespace

TF_Erro::TF_Erro(QWidget* parent) : QDialog(parent)
{
    setObjectName(QStringLiteral("F_Erro"));
    setWindowTitle(QStringLiteral("Mensagem"));
    setWindowFlags(Qt::Dialog | Qt::FramelessWindowHint);
    setFixedSize(479, 208);
    QPalette p = palette();
    p.setColor(QPalette::Window, Qt::white);
    setPalette(p);
    setAutoFillBackground(true);

    Image1 = new QLabel(this); // the background is painted by paintEvent
    Image1->setObjectName(QStringLiteral("Image1"));
    Image1->setGeometry(0, 0, 479, 208);
    // Image1 covers the whole window, so it has to let mouse events through.
    Image1->setAttribute(Qt::WA_TransparentForMouseEvents);
    Image2 = new QLabel(this);
    Image2->setObjectName(QStringLiteral("Image2"));
    Image2->setGeometry(24, 24, 53, 57);
    Image2->setPixmap(style()->standardIcon(QStyle::SP_MessageBoxWarning).pixmap(48, 48));

    Memo1 = new QPlainTextEdit(this);
    Memo1->setAccessibleName(QStringLiteral("Mensagem"));
    Memo1->setObjectName(QStringLiteral("Memo1"));
    Memo1->setGeometry(159, 71, 305, 90);
    Memo1->setReadOnly(true);
    Memo1->setFrameShape(QFrame::NoFrame);
    QPalette memo = Memo1->palette();
    memo.setColor(QPalette::Text, QColor(0, 0, 128));
    Memo1->setPalette(memo);
    // Replaces the text box's built-in menu: a right click now only sends the signal that opens
    // PopupMenu1, connected below.
    Memo1->setContextMenuPolicy(Qt::CustomContextMenu);

    SpeedButton1 = new QToolButton(this);
    SpeedButton1->setObjectName(QStringLiteral("SpeedButton1"));
    SpeedButton1->setText(QStringLiteral("&OK"));
    SpeedButton1->setGeometry(270, 169, 100, 25);
    SpeedButton1->setAutoRaise(true);
    SpeedButton1->setFocusPolicy(Qt::NoFocus);
    SpeedButton1->setCursor(Qt::PointingHandCursor);
    QFont bold = SpeedButton1->font();
    bold.setBold(true);
    SpeedButton1->setFont(bold);
    QPalette button = SpeedButton1->palette();
    button.setColor(QPalette::ButtonText, QColor(0, 0, 128));
    SpeedButton1->setPalette(button);
    connect(SpeedButton1, &QToolButton::clicked, this, &QDialog::accept);

    PopupMenu1 = new QMenu(this);
    PopupMenu1->setObjectName(QStringLiteral("PopupMenu1"));
    QAction* copy = PopupMenu1->addAction(QStringLiteral("Copiar informações técnicas"));
    connect(copy, &QAction::triggered, this, [this] { platform::guarded([this] { CopiarInformacoesTecnicas(); }); });
    QAction* close = PopupMenu1->addAction(QStringLiteral("Fechar"));
    close->setShortcuts({QKeySequence(Qt::Key_Return), QKeySequence(Qt::Key_Enter)});
    // Window scope makes Enter work while the focus is in Memo1 and the popup menu is closed.
    close->setShortcutContext(Qt::WindowShortcut);
    addAction(close); // Enter closes, like OK
    connect(close, &QAction::triggered, this, &QDialog::accept);
    connect(Memo1, &QWidget::customContextMenuRequested, this,
            [this](const QPoint& pos) { PopupMenu1->popup(Memo1->mapToGlobal(pos)); });
    setFocusProxy(Memo1);
    platform::nameForScreenReaders(this);
}

// Returns a reference to one function shared by the whole program, so assigning to the result
// replaces the default below, and assigning an empty function turns the display off.
std::function<void()>& TF_Erro::showInconsistencies()
{
    // The list of the stored inconsistencies, shown only when it has rows; the window
    // is released whatever happens.
    static std::function<void()> show = [] {
        std::unique_ptr<TF_ProcessarContabilizacaoInconsistencia> window(new TF_ProcessarContabilizacaoInconsistencia());
        // The window's constructor has already opened the query; closing and opening it again
        // reads the rows anew before the test for emptiness.
        window->Q_Inconsistencia->close();
        window->Q_Inconsistencia->open();
        if (!window->Q_Inconsistencia->isEmpty())
            window->ShowModal();
    };
    return show;
}

void TF_Erro::paintEvent(QPaintEvent* event)
{
    QDialog::paintEvent(event);
    QPainter painter(this);
    painter.setPen(QPen(QColor(0, 0, 128), 2));
    // The 2-pixel pen is centred on the line it draws, so the rectangle is moved in by one pixel
    // to keep the whole frame visible.
    painter.drawRect(rect().adjusted(1, 1, -1, -1));
    // A frameless window gets no title bar from the system, so this band and the window title are
    // painted by hand. It starts at 2 to leave the frame uncovered.
    painter.fillRect(QRect(2, 2, width() - 4, 40), QColor(230, 236, 248));
    QFont title = font();
    title.setBold(true);
    title.setPointSize(title.pointSize() + 2);
    painter.setFont(title);
    painter.drawText(QRect(159, 2, 300, 40), Qt::AlignVCenter, windowTitle());
}

void TF_Erro::Translate(const platform::Exception& error)
{
    const QString raw = error.message();
    // The SQLSTATE comes from database errors; any other exception is passed on with an empty one.
    const auto* database = dynamic_cast<const platform::EDatabaseError*>(&error);
    if (raw.contains(QLatin1String("CTB_ONLINE"))) // case-sensitive on purpose
        translateAccounting(raw);
    else
        translateOrdinary(raw, database ? database->sqlState() : QString());
}

// An empty reason means the error is not a connection failure; the empty result then tells
// translateOrdinary to ask the server for the wording.
QString TF_Erro::connectionFailureText(const QString& raw, const QString& sqlState)
{
    const QString reason = platform::motivoFalhaConexao(raw, sqlState);
    return reason.isEmpty() ? QString() : QStringLiteral("Falha na conexão com o banco de dados: %1.").arg(reason);
}

void TF_Erro::translateOrdinary(const QString& raw, const QString& sqlState)
{
    // Kept before any wording is tried, so the technical information has the raw text whichever
    // branch shows the window.
    sMensagemTecnica = raw;
    // A connection that failed is told in Portuguese: the server cannot word it (there is
    // no connection to ask), and its own text stays in the technical information.
    QString shown = connectionFailureText(raw, sqlState);
    if (!shown.isEmpty()) {
        Memo1->setPlainText(shown);
        Memo1->setFocus();
        exec();
        return;
    }
    try {
        platform::Query q(data::kDataBase, nullptr);
        q.setSql(QStringLiteral("select tavro.pkg_erro_mensagem_erro(:1) mensagem"));
        // Bound as a parameter, since error texts often contain quotes that would end a literal in
        // the statement.
        q.paramByName(QStringLiteral("1")).setAsString(raw);
        q.open();
        shown = q.fieldByName(QStringLiteral("mensagem")).asString();
    } catch (const std::exception&) {
        // The server cannot word it (the connection may be gone): show the raw text.
        shown = raw;
    }
    // An empty answer from the server falls back to the raw text, like a failed query.
    Memo1->setPlainText(shown.isEmpty() ? raw : shown);
    Memo1->setFocus();
    exec();
}

// The order of the steps matters: the server stores the inconsistencies, the window reads them,
// and only then is the table emptied. If storing fails, the error is shown as an ordinary one and
// nothing is cleared.
void TF_Erro::translateAccounting(const QString& raw)
{
    try {
        runServer(QStringLiteral("select tavro_fis.pkg_inconsistencia_contabil_grava_inconsistencia()"));
    } catch (const std::exception&) {
        translateOrdinary(raw); // the list cannot be built: the message itself
        return;
    }
    try {
        // The function may be empty, and calling it then would throw; in that case the rows are
        // stored and cleared without being shown.
        if (showInconsistencies())
            showInconsistencies()();
    } catch (...) {
        // the state below is cleared whatever happened
    }
    // Both statements share one try, so when the first fails the delete is not attempted. The
    // error is swallowed, as this already runs while another error is being handled.
    try {
        runServer(QStringLiteral("select tavro_fis.pkg_inconsistencia_contabil_zera_inconsistencia()"));
        runServer(QStringLiteral("delete from tavro_fis.inconsistencia_contabilizacao"));
    } catch (const std::exception&) {
        // nothing more can be done for a session whose connection is gone
    }
}

// The displayed text is read back from Memo1, so it is what the user saw; both parts are equal
// when the raw text was shown. Each line ends in CR LF, the last one included.
QString TF_Erro::technicalInformation() const
{
    const QStringList lines{QStringLiteral("****** Mensagem Exibida ******"), Memo1->toPlainText(), QString(),
                            QStringLiteral("****** Mensagem Técnica ******"), sMensagemTecnica};
    QString text;
    for (const QString& line : lines)
        text += line + QStringLiteral("\r\n");
    return text;
}

void TF_Erro::CopiarInformacoesTecnicas()
{
    QApplication::clipboard()->setText(technicalInformation());
}
