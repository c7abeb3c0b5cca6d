#pragma once
// What the ERP does around the module: log in, prepare its own session and leave its
// connection parameters for the module in the session table.

#include <QSqlDatabase>
#include <QString>
#include <QVariant>

struct HostOptions
{
    QString service;   // a connection service of the PostgreSQL service file, or empty
    QString host;      // host name or socket folder; empty: the service's
    int port = 5432;   // 0: the service's
    QString database;
    QString user;
    int connectTimeout = 10; // seconds the connection may take (libpq's connect_timeout); 0: no limit
    int company = 1;
    int language = 1;
};

class HostSession
{
public:
    // Opens the connection; returns false with error() set when it cannot.
    bool login(const HostOptions& options);
    // Sets the session's language settings and current company, and writes the "*BDE*"
    // parameter rows (never a password).
    bool prepareForModule();
    QSqlDatabase& connection() { return db_; }
    const QString& error() const { return error_; }
    void logout();

private:
    bool exec(const QString& sql, const QVariantList& values = {});

    HostOptions options_;
    QSqlDatabase db_;
    QString error_;
};
