/*
 * Looks settings up in a chain of INI files where a later file wins over an earlier one, key by
 * key. settingsFiles builds the list from the environment and the running program,
 * settingsFileWith searches it from the end, and settingValue reads the value from the file found.
 * The list is built again on each lookup, so a changed environment variable takes effect at once.
 */
#include "SettingsFiles.h"

#include <QCoreApplication>
#include <QDir>
#include <QSettings>
#include <QStandardPaths>

namespace platform {

namespace {
const QString& fileName()
{
    static const QString name = QStringLiteral("conferencia.ini");
    return name;
}
} // namespace

QString systemSettingsFolder()
{
    const QString etc = qEnvironmentVariable("TAVRO_SYSCONFDIR", QStringLiteral("/etc"));
    return QDir(etc).filePath(QStringLiteral("conferencia"));
}

QString userSettingsFolder()
{
    return QDir(QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation)).filePath(QStringLiteral("conferencia"));
}

QStringList settingsFiles()
{
    const QString only = qEnvironmentVariable("TAVRO_CONFIG");
    if (!only.isEmpty())
        return {only};
    QStringList files{QDir(systemSettingsFolder()).filePath(fileName())};
    // The executable's folder is known only through the application object, so without one this
    // entry is left out.
    if (QCoreApplication::instance())
        files << QDir(QCoreApplication::applicationDirPath()).filePath(fileName());
    files << QDir(userSettingsFolder()).filePath(fileName());
    files.removeDuplicates();
    return files;
}

QString settingsFileWith(const QString& key)
{
    const QStringList files = settingsFiles();
    for (auto it = files.crbegin(); it != files.crend(); ++it) {
        if (!QFile::exists(*it))
            continue;
        const QSettings settings(*it, QSettings::IniFormat);
        // A key present with an empty value counts as found, so it hides the value in the earlier
        // files.
        if (settings.contains(key))
            return *it;
    }
    return {};
}

QVariant settingValue(const QString& key, const QVariant& byDefault)
{
    const QString file = settingsFileWith(key);
    if (file.isEmpty())
        return byDefault;
    return QSettings(file, QSettings::IniFormat).value(key, byDefault);
}

} // namespace platform
