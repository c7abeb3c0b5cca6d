#include "ConnectionChoice.h"

#include "core/SettingsFiles.h"

HostOptions chooseConnection(const NamedConnection& commandLine, const QProcessEnvironment& environment,
                             const QString& siteService)
{
    HostOptions options;
    options.service = commandLine.service.isEmpty() ? environment.value(QStringLiteral("PGSERVICE")) : commandLine.service;
    options.host = commandLine.host;
    options.port = commandLine.port.toInt();
    options.database = commandLine.database;
    // The login named by PGUSER wins over a service's, as the command line's does (libpq
    // itself would let the service's win over its variable).
    options.user = commandLine.user.isEmpty() ? environment.value(QStringLiteral("PGUSER")) : commandLine.user;
    bool named = !options.service.isEmpty() || !options.host.isEmpty() || options.port > 0 || !options.database.isEmpty();
    for (const char* variable : {"PGHOST", "PGHOSTADDR", "PGPORT", "PGDATABASE"})
        named = named || !environment.value(QString::fromLatin1(variable)).isEmpty();
    if (!named) {
        options.service = siteService.trimmed();
        options.siteService = !options.service.isEmpty();
    }
    return options;
}

QString siteServiceSetting()
{
    return platform::settingValue(QStringLiteral("database/servico"), QStringLiteral("conferencia")).toString();
}
