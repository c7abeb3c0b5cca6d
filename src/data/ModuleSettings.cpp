/*
 * Reads the module's configuration through platform::settingValue and hands it out in checked
 * form. A bad role name stops the caller with an exception, while a bad number of seconds quietly
 * gives way to its default. The log settings are passed on as text, after a look at the raw file
 * for rules that the reader would cut short.
 */
#include "ModuleSettings.h"

#include "core/Exceptions.h"
#include "core/SettingsFiles.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QRegularExpression>
#include <QSettings>
#include <cstdio>
#include <mutex>

namespace data {

QString ModuleSettings::databaseRole()
{
    const QString role = platform::settingValue(QStringLiteral("database/role"), QStringLiteral("tavro_user")).toString().trimmed();
    static const QRegularExpression name(QStringLiteral("^[A-Za-z_][A-Za-z0-9_$]*$"));
    if (!name.match(role).hasMatch())
        throw platform::Exception(QStringLiteral("Papel de banco de dados inválido na configuração: %1").arg(role));
    // The role is later put between double quotes in SET ROLE, where PostgreSQL respects case,
    // while names created without quotes are stored in lower case: Tavro_User must become
    // tavro_user to match.
    return role.toLower();
}

namespace {
int seconds(const QString& key, int byDefault)
{
    bool ok = false;
    const int value = platform::settingValue(key, byDefault).toInt(&ok);
    // "45" gives 45 and "0" gives 0; "abc", which fails to convert, and "-5" give the default.
    return ok && value >= 0 ? value : byDefault;
}
} // namespace

int ModuleSettings::connectTimeoutSeconds()
{
    return seconds(QStringLiteral("database/tempo_limite_conexao"), 10);
}

int ModuleSettings::idleSessionSeconds()
{
    return seconds(QStringLiteral("database/sessao_ociosa"), 0);
}

int ModuleSettings::labelStatementTimeoutSeconds()
{
    return seconds(QStringLiteral("database/tempo_limite_comando_etiquetas"), 30);
}

int ModuleSettings::statementTimeoutSeconds()
{
    return seconds(QStringLiteral("database/tempo_limite_comando"), 30);
}

namespace {
// The settings reader ends an unquoted value at ';' (a comment): a "regras" line written
// that way loses every rule after the first. Said once, on standard error.
void avisaRegrasSemAspas(const QString& path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly | QIODevice::Text))
        return;
    bool emLog = false;
    while (!file.atEnd()) {
        const QString line = QString::fromUtf8(file.readLine()).trimmed();
        if (line.startsWith(u'['))
            emLog = line.compare(QLatin1String("[log]"), Qt::CaseInsensitive) == 0;
        else if (emLog && line.startsWith(QLatin1String("regras"))) {
            // Everything after the first '=' is kept, as the rules hold '=' themselves:
            // regras=a=true;b=true yields a=true;b=true, which is unquoted and has a ';', so the
            // warning is due.
            const QString valor = line.section(u'=', 1).trimmed();
            if (!valor.startsWith(u'"') && valor.contains(u';')) {
                // Shared by all calls: one warning per process, even when log() runs again.
                static std::once_flag once;
                std::call_once(once, [&path] {
                    std::fprintf(stderr,
                                 "conferencia: %s: [log] regras is cut at its first ';'; write the rules between quotes "
                                 "(regras=\"tavro.sql.debug=true;tavro.print.info=true\")\n",
                                 qPrintable(path));
                });
            }
        }
    }
}
} // namespace

ModuleSettings::Log ModuleSettings::log()
{
    // QSettings splits a value at commas: the rules are put back together. Written between
    // quotes, the value keeps its ';' separators.
    const QString key = QStringLiteral("log/regras");
    const QVariant rules = platform::settingValue(key);
    if (const QString path = platform::settingsFileWith(key); !path.isEmpty())
        avisaRegrasSemAspas(path);
    // A value a=true,b=true arrives as a two-item list and is joined back to the same text.
    return {rules.typeId() == QMetaType::QStringList ? rules.toStringList().join(u',') : rules.toString().trimmed(),
            platform::settingValue(QStringLiteral("log/arquivo")).toString().trimmed()};
}

} // namespace data
