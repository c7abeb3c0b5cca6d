#include "HostSession.h"

#include <QSqlError>
#include <QSqlQuery>

bool HostSession::login(const HostOptions& options)
{
    options_ = options;
    db_ = QSqlDatabase::addDatabase(QStringLiteral("QPSQL"), QStringLiteral("host"));
    if (!options.host.isEmpty())
        db_.setHostName(options.host);
    if (options.port > 0)
        db_.setPort(options.port);
    if (!options.database.isEmpty())
        db_.setDatabaseName(options.database);
    if (!options.user.isEmpty())
        db_.setUserName(options.user);
    // The module refuses to send bound values unless this setting is on (its quoting
    // depends on it); set from the session's start. A service names the rest.
    QString connectOptions = QStringLiteral("application_name=erp_host;options='-c standard_conforming_strings=on'");
    if (!options.service.isEmpty())
        connectOptions.prepend(QStringLiteral("service=") + options.service + u';');
    // A server that never answers ends the login with a message, never a hang.
    if (options.connectTimeout > 0)
        connectOptions += QStringLiteral(";connect_timeout=%1").arg(options.connectTimeout);
    db_.setConnectOptions(connectOptions);
    if (!db_.open()) {
        const QString where = options.service.isEmpty() ? QStringLiteral("%1 em %2:%3 como %4")
                                                              .arg(options.database, options.host)
                                                              .arg(options.port)
                                                              .arg(options.user)
                                                        : QStringLiteral("do serviço %1").arg(options.service);
        error_ = QStringLiteral("Não foi possível conectar ao banco de dados %1: %2").arg(where, db_.lastError().databaseText().trimmed());
        return false;
    }
    // What the service chose, for the session's parameter rows.
    QSqlQuery who(db_);
    if (who.exec(QStringLiteral("select current_database(), session_user, coalesce(inet_server_port(), 0)")) && who.next()) {
        options_.database = who.value(0).toString();
        options_.user = who.value(1).toString();
        if (options_.port <= 0)
            options_.port = who.value(2).toInt();
    }
    return true;
}

namespace {
// A database the server scripts were never run on has no schema or routines of the
// module: say so, rather than the server's words about one missing function.
QString describe(const QSqlError& error, const QString& database)
{
    const QString code = error.nativeErrorCode();
    const QString text = error.databaseText().trimmed();
    if (code == QLatin1String("3F000") || code == QLatin1String("42883") || code == QLatin1String("42P01"))
        return QStringLiteral("as rotinas do módulo não estão no banco de dados %1 — execute os scripts do servidor "
                              "(server/apply.sh %1). Detalhe: %2")
            .arg(database, text);
    return text;
}
} // namespace

bool HostSession::exec(const QString& sql, const QVariantList& values)
{
    QSqlQuery q(db_);
    // A statement that cannot be prepared is reported as such: executing it anyway would
    // only give a meaningless error of its own.
    if (!q.prepare(sql)) {
        error_ = describe(q.lastError(), options_.database);
        return false;
    }
    for (int i = 0; i < values.size(); ++i)
        q.bindValue(i, values[i]);
    if (!q.exec()) {
        error_ = describe(q.lastError(), options_.database);
        return false;
    }
    return true;
}

bool HostSession::prepareForModule()
{
    if (!exec(QStringLiteral("select tavro.set_nls_parameters()")) ||
        !exec(QStringLiteral("select tavro.pkg_tavro_set_empresa($1::numeric)"), {options_.company}))
        return false;
    const QString server = options_.host.isEmpty() ? QString() : options_.host + u':' + QString::number(options_.port);
    QList<QPair<QString, QString>> params{{QStringLiteral("SERVER NAME"), server},
                                                {QStringLiteral("DATABASE NAME"), options_.database},
                                                {QStringLiteral("USER NAME"), options_.user},
                                                {QStringLiteral("DEFAULT COMPANY"), QString::number(options_.company)},
                                                {QStringLiteral("LANGUAGE"), QString::number(options_.language)}};
    if (!options_.service.isEmpty())
        params.append({QStringLiteral("SERVICE NAME"), options_.service});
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
