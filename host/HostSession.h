#pragma once
// What the ERP does around the module: log in, prepare its own session and leave its
// connection parameters for the module in the session table.

#include <QSqlDatabase>
#include <QString>
#include <QVariant>

#include <functional>
#include <optional>

struct HostOptions
{
    QString service;   // a connection service of the PostgreSQL service file, or empty
    bool siteService = false; // the service is the site's setting, not named by the user
    // Empty or 0: libpq's choice (the service, its variables, its defaults).
    QString host;      // host name or socket folder
    int port = 0;
    QString database;
    QString user;
    int connectTimeout = 10; // seconds the connection may take (libpq's connect_timeout); 0: no limit
    int company = 1;
    int language = 1;
};

// What a login dialog is told, and what it gives back.
struct LoginRequest
{
    QString where;  // the server and database, as a person reads them
    QString user;   // the login tried
    QString reason; // why the last password was refused, in Portuguese; empty on the first ask
    QString details; // the server's own words for it
};
struct Credentials
{
    QString user;
    QString password;
};
// Asks for a login; nothing when the person gives up.
using PasswordPrompt = std::function<std::optional<Credentials>(const LoginRequest&)>;

class HostSession
{
public:
    // Opens the connection; returns false with error() set when it cannot. When the server
    // asks for a password that libpq has no source for, `prompt` (if any) is asked, up to
    // three times; the password lives only in the open connection, for the module's copies
    // of it.
    bool login(const HostOptions& options, const PasswordPrompt& prompt = {});
    // Sets the session's language settings and current company, and writes the "*BDE*"
    // parameter rows (never a password).
    bool prepareForModule();
    // After the connection was lost: opens it again as it was opened (the service or host
    // list chooses the server that now takes writes) and prepares it for the module again.
    bool renew();
    // Closes the connection while the module does not need it (a pooler lends the server
    // connection meanwhile); renew() opens it again.
    void release() { db_.close(); }
    QSqlDatabase& connection() { return db_; }
    // The login the server took.
    const QString& user() const { return options_.user; }
    // Why the last step failed, in Portuguese; the server's or the client library's own
    // text (English) apart, for the details.
    const QString& error() const { return error_; }
    const QString& errorDetails() const { return errorDetails_; }
    void logout();

private:
    bool exec(const QString& sql, const QVariantList& values = {});

    HostOptions options_;
    QSqlDatabase db_;
    QString error_;
    QString errorDetails_;
};
