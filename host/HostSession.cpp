#include "HostSession.h"

#include "core/Segredo.h"
#include "db/ConnectionFailure.h"
#include "core/SettingsFiles.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QRegularExpression>
#include <QSqlDriver>
#include <QSqlError>
#include <QSqlQuery>

#include <libpq-fe.h>

#include <algorithm>
#include <poll.h>
#include <vector>

namespace {

// One login attempt on a connection of libpq's own, before the session's: Qt's driver
// tells only a translated text, while this says whether the server wanted a password
// and why it refused (by the server's SQLSTATE). Each typed password reaches the server
// once; the session's connection is opened only after an attempt got in.
struct Attempt
{
    bool ok = false;
    bool passwordMissing = false; // the server asked for one and libpq had none
    bool passwordRefused = false; // the server refused the password given (28P01)
    QString reason;               // why it failed, in Portuguese
    QString serverText;           // libpq's and the server's own words, for the details
    QString where;                // database, server and port as libpq chose them
    QString user;                 // the login tried
};

Attempt attempt(const HostOptions& options, const QString& user, const QString& password)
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
    add("application_name", QStringLiteral("erp_host"));
    std::vector<const char*> k, v;
    for (int i = 0; i < keys.size(); ++i) {
        k.push_back(keys[i].constData());
        v.push_back(values[i].constData());
    }
    k.push_back(nullptr);
    v.push_back(nullptr);
    Attempt r;
    PGconn* conn = PQconnectStartParams(k.data(), v.data(), 0);
    // libpq keeps its own copy: the attempt's copy of the password goes now.
    for (QByteArray& value : values)
        platform::apagaSegredo(value);
    if (!conn)
        return r;
    // The server's refusal then carries its SQLSTATE ("FATAL:  28P01: ...").
    PQsetErrorVerbosity(conn, PQERRORS_VERBOSE);
    // A server that never answers ends the attempt at the time limit, never a hang.
    QElapsedTimer clock;
    clock.start();
    const qint64 limitMs = options.connectTimeout > 0 ? options.connectTimeout * 1000LL : -1;
    PostgresPollingStatusType state = PGRES_POLLING_WRITING;
    bool timedOut = false;
    while (PQstatus(conn) != CONNECTION_BAD && state != PGRES_POLLING_OK && state != PGRES_POLLING_FAILED) {
        if (state == PGRES_POLLING_READING || state == PGRES_POLLING_WRITING) {
            pollfd fd{PQsocket(conn), static_cast<short>(state == PGRES_POLLING_READING ? POLLIN : POLLOUT), 0};
            const qint64 left = limitMs < 0 ? 1000 : limitMs - clock.elapsed();
            if (left <= 0) {
                timedOut = true;
                break;
            }
            if (fd.fd >= 0 && ::poll(&fd, 1, static_cast<int>(std::min<qint64>(left, 1000))) == 0)
                continue;
        }
        state = PQconnectPoll(conn);
    }
    r.ok = !timedOut && state == PGRES_POLLING_OK && PQstatus(conn) == CONNECTION_OK;
    if (!r.ok) {
        const QString message = QString::fromLocal8Bit(PQerrorMessage(conn)).trimmed();
        static const QRegularExpression invalidPassword(QStringLiteral("\\b28P01: "));
        r.passwordRefused = !timedOut && !password.isEmpty() && invalidPassword.match(message).hasMatch();
        r.passwordMissing = !timedOut && PQconnectionNeedsPassword(conn) != 0;
        // For a person: the server's words without its code and the source location.
        static const QRegularExpression code(QStringLiteral("\\b([A-Z]+):  [0-9A-Z]{5}: "));
        static const QRegularExpression location(QStringLiteral("\\n?LOCATION:[^\\n]*"));
        if (timedOut) {
            r.reason = QStringLiteral("o servidor não respondeu em %1 s").arg(options.connectTimeout);
        } else {
            r.serverText = QString(message).replace(code, QStringLiteral("\\1:  ")).remove(location).trimmed();
            r.reason = platform::motivoFalhaConexao(message);
            if (r.reason.isEmpty())
                r.reason = QStringLiteral("o servidor recusou a conexão");
        }
    }
    const char* host = PQhost(conn);
    const char* port = PQport(conn);
    const char* db = PQdb(conn);
    const char* login = PQuser(conn);
    r.user = QString::fromUtf8(login ? login : "");
    r.where = QStringLiteral("%1 em %2:%3").arg(QString::fromUtf8(db ? db : ""), QString::fromUtf8(host ? host : ""),
                                                QString::fromUtf8(port ? port : ""));
    PQfinish(conn);
    return r;
}

// Whether a connection service is defined in one of the service files libpq reads.
bool serviceDefined(const QString& service)
{
    QStringList files;
    const QString own = qEnvironmentVariable("PGSERVICEFILE");
    files << (own.isEmpty() ? QDir::home().filePath(QStringLiteral(".pg_service.conf")) : own);
    files << QDir(qEnvironmentVariable("PGSYSCONFDIR", QStringLiteral("/etc/postgresql-common")))
                 .filePath(QStringLiteral("pg_service.conf"));
    const QString section = u'[' + service + u']';
    for (const QString& name : files) {
        QFile file(name);
        if (!file.open(QIODevice::ReadOnly))
            continue;
        while (!file.atEnd())
            if (QString::fromUtf8(file.readLine()).trimmed() == section)
                return true;
    }
    return false;
}

} // namespace

bool HostSession::login(const HostOptions& options, const PasswordPrompt& prompt)
{
    options_ = options;
    error_.clear();
    errorDetails_.clear();
    QString user = options.user, password;
    Attempt tried = attempt(options, user, password);
    for (int asked = 0; !tried.ok && prompt && asked < 3 && (tried.passwordMissing || tried.passwordRefused); ++asked) {
        const std::optional<Credentials> given =
            prompt({tried.where, tried.user, tried.passwordRefused ? tried.reason : QString(),
                    tried.passwordRefused ? tried.serverText : QString()});
        if (!given) {
            error_ = QStringLiteral("Não foi possível conectar ao banco de dados %1 como %2: a senha não foi informada.")
                         .arg(tried.where, tried.user);
            return false;
        }
        user = given->user.trimmed();
        password = given->password;
        tried = attempt(options, user, password);
    }
    if (!tried.ok) {
        const QString where = options.service.isEmpty() ? QStringLiteral("%1 como %2").arg(tried.where, tried.user)
                                                        : QStringLiteral("do serviço %1").arg(options.service);
        error_ = QStringLiteral("Não foi possível conectar ao banco de dados %1: %2.").arg(where, tried.reason);
        errorDetails_ = tried.serverText;
        if (options.siteService && !serviceDefined(options.service))
            error_ += QStringLiteral("\nO serviço vem de [database] servico na configuração (%1/conferencia.ini) e não está "
                                     "definido: defina-o no arquivo de serviços do PostgreSQL "
                                     "(/etc/postgresql-common/pg_service.conf ou ~/.pg_service.conf) ou indique o servidor "
                                     "com --host e --dbname.")
                          .arg(platform::systemSettingsFolder());
        return false;
    }

    db_ = QSqlDatabase::addDatabase(QStringLiteral("QPSQL"), QStringLiteral("host"));
    if (!options.host.isEmpty())
        db_.setHostName(options.host);
    if (options.port > 0)
        db_.setPort(options.port);
    if (!options.database.isEmpty())
        db_.setDatabaseName(options.database);
    if (!user.isEmpty())
        db_.setUserName(user);
    if (!password.isEmpty())
        db_.setPassword(password);
    // The connection keeps the password (label runs and a renewed session connect with
    // it); this copy goes.
    platform::apagaSegredo(password);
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
        errorDetails_ = db_.lastError().databaseText().trimmed();
        QString reason = platform::motivoFalhaConexao(errorDetails_);
        if (reason.isEmpty())
            reason = QStringLiteral("o servidor recusou a conexão");
        error_ = QStringLiteral("Não foi possível conectar ao banco de dados %1 como %2: %3.").arg(tried.where, tried.user, reason);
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

bool HostSession::renew()
{
    db_.close();
    if (!db_.open()) {
        error_ = db_.lastError().databaseText().trimmed();
        return false;
    }
    if (prepareForModule())
        return true;
    db_.close(); // never left open without its set-up: the next action tries again
    return false;
}

void HostSession::logout()
{
    db_.close();
    db_ = QSqlDatabase();
    QSqlDatabase::removeDatabase(QStringLiteral("host"));
}
