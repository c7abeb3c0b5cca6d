#pragma once
// The login asked when the server wants a password that libpq has no source for (no
// PGPASSWORD, no password file line): user and password, never stored nor logged.

#include "HostSession.h"

#include <QDialog>

class QLabel;
class QLineEdit;

class LoginDialog : public QDialog
{
    Q_OBJECT
public:
    explicit LoginDialog(const LoginRequest& request, QWidget* parent = nullptr);
    Credentials credentials();

private:
    QLineEdit* user_;
    QLineEdit* password_;
};

// Shows the dialog modally; nothing when the person cancels.
std::optional<Credentials> askLogin(const LoginRequest& request);
