#include "ModuleSettings.h"

#include "core/Exceptions.h"

#include <QCoreApplication>
#include <QDir>
#include <QRegularExpression>
#include <QSettings>

namespace data {

QString ModuleSettings::configPath()
{
    const QString path = qEnvironmentVariable("TAVRO_CONFIG");
    if (!path.isEmpty())
        return path;
    return QDir(QCoreApplication::applicationDirPath()).filePath(QStringLiteral("conferencia.ini"));
}

QString ModuleSettings::databaseRole()
{
    const QSettings settings(configPath(), QSettings::IniFormat);
    const QString role = settings.value(QStringLiteral("database/role"), QStringLiteral("tavro_user")).toString().trimmed();
    static const QRegularExpression name(QStringLiteral("^[A-Za-z_][A-Za-z0-9_$]*$"));
    if (!name.match(role).hasMatch())
        throw platform::Exception(QStringLiteral("Papel de banco de dados inválido na configuração: %1").arg(role));
    return role.toLower();
}

namespace {
int seconds(const QString& key, int byDefault)
{
    const QSettings settings(ModuleSettings::configPath(), QSettings::IniFormat);
    bool ok = false;
    const int value = settings.value(key, byDefault).toInt(&ok);
    return ok && value >= 0 ? value : byDefault;
}
} // namespace

int ModuleSettings::connectTimeoutSeconds()
{
    return seconds(QStringLiteral("database/tempo_limite_conexao"), 10);
}

int ModuleSettings::labelStatementTimeoutSeconds()
{
    return seconds(QStringLiteral("database/tempo_limite_comando_etiquetas"), 30);
}

ModuleSettings::Log ModuleSettings::log()
{
    const QSettings settings(configPath(), QSettings::IniFormat);
    // QSettings splits a value at commas: the rules are put back together.
    const QVariant rules = settings.value(QStringLiteral("log/regras"));
    return {rules.typeId() == QMetaType::QStringList ? rules.toStringList().join(u',') : rules.toString().trimmed(),
            settings.value(QStringLiteral("log/arquivo")).toString().trimmed()};
}

} // namespace data
