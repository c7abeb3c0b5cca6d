/*
 * Asks a person for the database login and hands it back to the session's login loop. askLogin()
 * builds a fresh dialog for each request, runs it modally and, once it is accepted, takes the
 * typed values through credentials(), which empties the password field. A cancelled dialog yields
 * no value, and that ends the loop.
 */
#include "LoginDialog.h"

#include "ui/Accessibility.h"

#include <QDialogButtonBox>
#include <QFormLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

LoginDialog::LoginDialog(const LoginRequest& request, QWidget* parent) : QDialog(parent)
{
    setObjectName(QStringLiteral("LoginDialog"));
    setWindowTitle(QStringLiteral("Conferência Física — entrar"));
    setMinimumWidth(420);
    auto* layout = new QVBoxLayout(this);
    auto* where = new QLabel(QStringLiteral("O banco de dados %1 pede uma senha.").arg(request.where), this);
    where->setTextFormat(Qt::PlainText); // names and messages from the server are never markup
    where->setWordWrap(true);
    layout->addWidget(where);
    // The session fills the reason only after a refused password, so the first ask shows no red
    // line.
    if (!request.reason.isEmpty()) {
        auto* reason = new QLabel(QStringLiteral("A senha não foi aceita: %1.").arg(request.reason), this);
        reason->setObjectName(QStringLiteral("L_Motivo"));
        reason->setToolTip(request.details); // the server's own words
        reason->setTextFormat(Qt::PlainText);
        reason->setWordWrap(true);
        reason->setStyleSheet(QStringLiteral("color: #b00000"));
        layout->addWidget(reason);
    }
    // Made without a parent: addLayout() below hands it to the dialog's layout, which then owns
    // it.
    auto* form = new QFormLayout;
    user_ = new QLineEdit(request.user, this);
    user_->setObjectName(QStringLiteral("E_Usuario"));
    password_ = new QLineEdit(this);
    password_->setObjectName(QStringLiteral("E_Senha"));
    password_->setEchoMode(QLineEdit::Password);
    form->addRow(QStringLiteral("&Usuário:"), user_);
    form->addRow(QStringLiteral("&Senha:"), password_);
    layout->addLayout(form);
    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
    buttons->button(QDialogButtonBox::Ok)->setText(QStringLiteral("&Entrar"));
    buttons->button(QDialogButtonBox::Cancel)->setText(QStringLiteral("&Cancelar"));
    layout->addWidget(buttons);
    connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    // The login is usually right: the password is what is typed first.
    (request.user.isEmpty() ? user_ : password_)->setFocus();
    platform::nameForScreenReaders(this);
}

// Call it once, after the dialog was accepted: a second call would return an empty password. The
// user name goes back as typed; HostSession::login() trims it.
Credentials LoginDialog::credentials()
{
    Credentials given{user_->text(), password_->text()};
    // Taken once: the field does not keep the password while the dialog lives on.
    password_->setText(QString(password_->text().size(), u' '));
    password_->clear();
    return given;
}

std::optional<Credentials> askLogin(const LoginRequest& request)
{
    LoginDialog dialog(request);
    // Escape or closing the window counts as cancelling too, so login() stops instead of trying
    // again.
    if (dialog.exec() != QDialog::Accepted)
        return std::nullopt;
    return dialog.credentials();
}
