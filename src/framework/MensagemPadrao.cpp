/*
 * Shows a modal message and holds the caller until it is answered, whichever thread the caller
 * runs on. ExibirMensagemPadrao picks the thread; showOnUiThread builds a fresh window, fills it
 * and runs its event loop; the show event then plays the sound. The key and close handlers shut
 * the usual side exits, so that the answer comes from a button.
 */
#include "MensagemPadrao.h"

#include "ui/ErrorSound.h"
#include "ui/Messages.h"

#include <QApplication>
#include <QCloseEvent>
#include <QFileInfo>
#include <QFrame>
#include <QKeyEvent>
#include <QLabel>
#include <QPushButton>
#include <QStyle>
#include <QThread>

TF_MensagemPadrao::TF_MensagemPadrao(QWidget* parent) : QDialog(parent)
{
    setObjectName(QStringLiteral("F_MensagemPadrao"));
    setWindowTitle(QStringLiteral("Mensagem"));
    // A dialog frame without title-bar buttons, above every other window.
    setWindowFlags(Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowStaysOnTopHint);
    setFixedSize(710, 295);

    auto* pnlMsg = new QFrame(this);
    pnlMsg->setObjectName(QStringLiteral("pnlMsg"));
    pnlMsg->setFrameStyle(QFrame::Panel | QFrame::Sunken);
    pnlMsg->setLineWidth(3);
    pnlMsg->setGeometry(0, 0, 710, 295);

    lblMsg = new QLabel(pnlMsg);
    lblMsg->setObjectName(QStringLiteral("lblMsg"));
    lblMsg->setGeometry(12, 12, 682, 242);
    lblMsg->setAlignment(Qt::AlignCenter);
    lblMsg->setWordWrap(true);
    QFont font(QStringLiteral("Verdana"));
    font.setBold(true);
    lblMsg->setFont(font);
    QPalette p = lblMsg->palette();
    p.setColor(QPalette::WindowText, Qt::red);
    lblMsg->setPalette(p);

    btnOk = new QPushButton(QStringLiteral("Ok"), pnlMsg);
    btnOk->setObjectName(QStringLiteral("btnOk"));
    btnOk->setGeometry(286, 258, 137, 28);
    QFont bold = btnOk->font();
    bold.setBold(true);
    bold.setPointSize(12);
    btnOk->setFont(bold);
    btnOk->setIcon(style()->standardIcon(QStyle::SP_DialogOkButton));
    btnOk->setDefault(true);
    connect(btnOk, &QPushButton::clicked, this, &QDialog::accept);

    btnSim = new QPushButton(QStringLiteral("&Sim"), pnlMsg);
    btnSim->setObjectName(QStringLiteral("btnSim"));
    btnSim->setGeometry(140, 258, 137, 28);
    // done() ends exec() with the platform's own code, so that Sim and Não can be told apart; Ok
    // goes through accept() instead.
    connect(btnSim, &QPushButton::clicked, this, [this] { done(platform::mrYes); });
    btnNao = new QPushButton(QStringLiteral("&Não"), pnlMsg);
    btnNao->setObjectName(QStringLiteral("btnNao"));
    btnNao->setGeometry(432, 258, 137, 28);
    connect(btnNao, &QPushButton::clicked, this, [this] { done(platform::mrNo); });
}

void TF_MensagemPadrao::showEvent(QShowEvent* event)
{
    QDialog::showEvent(event);
    FormShow();
}

void TF_MensagemPadrao::FormShow()
{
    // Read once per showing, so the flag must be set before exec().
    if (DisparaSomErro) {
        try {
            const QString file = platform::ErrorSound::configuredFile();
            if (QFileInfo::exists(file))
                platform::ErrorSound::instance().play(file);
            else
                platform::ErrorSound::instance().beep();
        } catch (...) {
            // a sound never keeps the message from showing
        }
    }
    // Handles the events already waiting before the show event returns.
    QCoreApplication::processEvents();
}

void TF_MensagemPadrao::keyPressEvent(QKeyEvent* event)
{
    if (event->key() == Qt::Key_Escape) {
        event->accept(); // Esc does nothing: the message must be acknowledged
        return;
    }
    QDialog::keyPressEvent(event);
}

void TF_MensagemPadrao::closeEvent(QCloseEvent* event)
{
    // spontaneous() is true for a close that comes from the window system; a close() call made by
    // the program is let through.
    if (event->spontaneous())
        event->ignore(); // no close box: only the buttons end it
    else
        QDialog::closeEvent(event);
}

namespace {
void showOnUiThread(const QString& texto, int tamanhoFonte, bool somErro)
{
    auto* window = new TF_MensagemPadrao();
    try {
        QFont f = window->lblMsg->font();
        f.setPointSize(tamanhoFonte);
        window->lblMsg->setFont(f);
        window->lblMsg->setText(texto.trimmed());
        window->DisparaSomErro = somErro;
        // This message has a single answer, so the other two buttons are hidden and the result of
        // exec() is not looked at.
        window->btnSim->hide();
        window->btnNao->hide();
        window->btnOk->show();
        window->exec();
    } catch (...) {
        window->deleteLater();
        throw;
    }
    // The window has no parent to delete it, so both ways out of exec() must. deleteLater() leaves
    // the deletion to the event loop.
    window->deleteLater();
}
} // namespace

void ExibirMensagemPadrao(const QString& texto, int tamanhoFonte, bool somErro)
{
    QCoreApplication* app = QCoreApplication::instance();
    // The direct call is needed here: a blocking queued call to the thread that makes it would
    // wait for itself forever.
    if (QThread::currentThread() == app->thread()) {
        showOnUiThread(texto, tamanhoFonte, somErro);
        return;
    }
    // The worker is blocked until the lambda has run, which is why the lambda may capture the
    // arguments by reference.
    QMetaObject::invokeMethod(
        app, [&] { platform::guarded([&] { showOnUiThread(texto, tamanhoFonte, somErro); }); },
        Qt::BlockingQueuedConnection);
}
