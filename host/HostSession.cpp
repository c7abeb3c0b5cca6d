#include "HostSession.h"

#include "core/SettingsFiles.h"

#include <QSqlDriver>
#include <QSqlError>
#include <QSqlQuery>

#include <libpq-fe.h>

#include <vector>

namespace {

// Why libpq could not connect, asked on a connection of its own: Qt's driver says only the
// text, and whether the server wanted a password is not in a text a program can rely on
// (it is translated).
struct Refusal
{
    bool passwordMissing = false; // the server asked and libpq had none
    bool passwordRefused = false; // a password was sent and the connection still failed
    QString reason;
    QString where; // database, server and login as libpq chose them
    QString user;
};

Refusal probe(const HostOptions& options, const QString& user, const QString& password)
{
    QList<QByteArray> keys, values;
    auto add = [&](const char* key, const QString& value) {
        if (!value.isEmpty()) {
            keys << QByteArray(key);
            values << value.toUtf8();
        }
    };
    add("service", options.service);
    add("host", options.host);
    add("port", options.port > 0 ? QString::number(options.port) : QString());
    add("dbname", options.database);
    add("user", user);
    add("password", password);
    add("connect_timeout", options.connectTimeout > 0 ? QString::number(options.connectTimeout) : QString());
    add("application_name", QStringLiteral("erp_host"));
    std::vector<const char*> k, v;
    for (int i = 0; i < keys.size(); ++i) {
        k.push_back(keys[i].constData());
        v.push_back(values[i].constData());
    }
    k.push_back(nullptr);
    v.push_back(nullptr);
    PGconn* conn = PQconnectdbParams(k.data(), v.data(), 0);
    Refusal r;
    if (!conn)
        return r;
    if (PQstatus(conn) != CONNECTION_OK) {
        r.passwordMissing = PQconnectionNeedsPassword(conn) != 0;
        r.passwordRefused = !password.isEmpty() && PQconnectionUsedPassword(conn) != 0;
        r.reason = QString::fromLocal8Bit(PQerrorMessage(conn)).trimmed();
    }
    const char* host = PQhost(conn);
    r.user = QString::fromUtf8(PQuser(conn));
    r.where = QStringLiteral("%1 em %2:%3").arg(QString::fromUtf8(PQdb(conn)), QString::fromUtf8(host ? host : ""),
                                                QString::fromUtf8(PQport(conn)));
    PQfinish(conn);
    return r;
}

} // namespace

bool HostSession::login(const HostOptions& options, const PasswordPrompt& prompt)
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

    bool open = db_.open();
    QString user = options.user, password;
    for (int asked = 0; !open && prompt && asked < 3; ++asked) {
        const Refusal refusal = probe(options, user, password);
        if (!refusal.passwordMissing && !refusal.passwordRefused)
            break;
        const std::optional<Credentials> given =
            prompt({refusal.where, refusal.user, refusal.passwordRefused ? refusal.reason : QString()});
        if (!given) {
            error_ = QStringLiteral("Não foi possível conectar ao banco de dados %1 como %2: a senha não foi informada.")
                         .arg(refusal.where, refusal.user);
            return false;
        }
        user = given->user.trimmed();
        password = given->password;
        db_.setUserName(user);
        db_.setPassword(password);
        open = db_.open();
    }
    if (!open) {
        const Refusal refusal = probe(options, user, password);
        const QString where = options.service.isEmpty() ? QStringLiteral("%1 como %2").arg(refusal.where, refusal.user)
                                                        : QStringLiteral("do serviço %1").arg(options.service);
        const QString reason = db_.lastError().databaseText().trimmed();
        error_ = QStringLiteral("Não foi possível conectar ao banco de dados %1: %2").arg(where, reason.isEmpty() ? refusal.reason : reason);
        if (options.siteService && reason.contains(options.service))
            error_ += QStringLiteral("\nO serviço vem de [database] servico na configuração (%1/conferencia.ini): defina-o no "
                                     "arquivo de serviços do PostgreSQL (/etc/postgresql-common/pg_service.conf ou "
                                     "~/.pg_service.conf) ou indique o servidor com --host e --dbname.")
                          .arg(platform::systemSettingsFolder());
        return false;
    }
    // What libpq chose, for the session's parameter rows.
    QSqlQuery who(db_);
    if (who.exec(QStringLiteral("select current_database(), session_user, coalesce(inet_server_port(), 0)")) && who.next()) {
        options_.database = who.value(0).toString();
        options_.user = who.value(1).toString();
        if (options_.port <= 0)
            options_.port = who.value(2).toInt();
    }
    const QVariant handle = db_.driver()->handle();
    if (options_.host.isEmpty() && qstrcmp(handle.typeName(), "PGconn*") == 0) {
        if (PGconn* conn = *static_cast<PGconn* const*>(handle.constData())) {
            options_.host = QString::fromUtf8(PQhost(conn));
            if (options_.port <= 0)
                options_.port = QString::fromUtf8(PQport(conn)).toInt();
        }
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
