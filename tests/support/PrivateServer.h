#pragma once
// A PostgreSQL server of the test's own, in a temporary folder, on a loopback port: for
// tests that freeze or stop the server they talk to, which must never be the shared one.

#include <QString>
#include <QTemporaryDir>

namespace testsupport {

class PrivateServer
{
public:
    PrivateServer();  // initialises and starts it; throws when it cannot
    ~PrivateServer(); // thaws and stops it
    PrivateServer(const PrivateServer&) = delete;
    PrivateServer& operator=(const PrivateServer&) = delete;

    int port() const { return port_; }
    // The superuser, trusted on loopback.
    static QString user() { return QStringLiteral("tavro_probe"); }

    // Creates a login `role` that the server lets in on loopback only with `password`
    // (SCRAM), as a site's server asks; returns once the server asks for it.
    void requirePassword(const QString& role, const QString& password);

    // What the server has logged so far.
    QString log() const;

    // Stops (SIGSTOP) or resumes (SIGCONT) every process of the server: connections stay
    // open but nothing answers, as a frozen host.
    void freeze();
    void thaw();

private:
    void signalAll(int signal);

    QTemporaryDir dir_;
    int port_ = 0;
};

} // namespace testsupport
