#include "HostSession.h"

#include <QSqlError>
#include <QSqlQuery>

bool HostSession::login(const HostOptions& options)
{
    options_ = options;
    db_ = QSqlDatabase::addDatabase(QStringLiteral("QPSQL"), QStringLiteral("host"));
    db_.setHostName(options.host);
    db_.setPort(options.port);
    db_.setDatabaseName(options.database);
    db_.setUserName(options.user);
    // The module refuses to send bound values unless this setting is on (its quoting
    // depends on it); set from the session's start.
    db_.setConnectOptions(QStringLiteral("application_name=erp_host;options='-c standard_conforming_strings=on'"));
    if (!db_.open()) {
        error_ = QStringLiteral("Não foi possível conectar ao banco de dados %1 em %2:%3 como %4: %5")
                     .arg(options.database, options.host)
                     .arg(options.port)
                     .arg(options.user, db_.lastError().databaseText().trimmed());
        return false;
    }
    return true;
}

bool HostSession::exec(const QString& sql, const QVariantList& values)
{
    QSqlQuery q(db_);
    q.prepare(sql);
    for (int i = 0; i < values.size(); ++i)
        q.bindValue(i, values[i]);
    if (!q.exec()) {
        error_ = q.lastError().databaseText().trimmed();
        return false;
    }
    return true;
}

bool HostSession::prepareForModule()
{
    if (!exec(QStringLiteral("select tavro.set_nls_parameters()")) ||
        !exec(QStringLiteral("select tavro.pkg_tavro_set_empresa($1::numeric)"), {options_.company}))
        return false;
    const QString server = options_.host + u':' + QString::number(options_.port);
    const QList<QPair<QString, QString>> params{{QStringLiteral("SERVER NAME"), server},
                                                {QStringLiteral("DATABASE NAME"), options_.database},
                                                {QStringLiteral("USER NAME"), options_.user},
                                                {QStringLiteral("DEFAULT COMPANY"), QString::number(options_.company)},
                                                {QStringLiteral("LANGUAGE"), QString::number(options_.language)}};
    int order = 0;
    for (const auto& [name, value] : params) {
        if (!exec(QStringLiteral("insert into tavro.tavro_session (name, c_value, n_value) values ($1, $2, $3::numeric)"),
                  {QStringLiteral("*BDE*") + name, value, ++order}))
            return false;
    }
    return true;
}

void HostSession::logout()
{
    db_.close();
    db_ = QSqlDatabase();
    QSqlDatabase::removeDatabase(QStringLiteral("host"));
}
