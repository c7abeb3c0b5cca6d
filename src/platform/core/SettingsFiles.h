#pragma once
// The module's settings files. Read in this order, each winning over the ones before it:
//   1. the site's:    /etc/conferencia/conferencia.ini (TAVRO_SYSCONFDIR replaces /etc)
//   2. beside the launcher: <folder of the executable>/conferencia.ini (a build tree, a
//      portable copy)
//   3. the user's:    $XDG_CONFIG_HOME/conferencia/conferencia.ini (~/.config by default)
// TAVRO_CONFIG names one file that is then the only one read.

#include <QString>
#include <QStringList>
#include <QVariant>

namespace platform {

// The site's folder (/etc/conferencia) and the user's (~/.config/conferencia).
QString systemSettingsFolder();
QString userSettingsFolder();

// The settings files in the order they are read (those that do not exist included).
QStringList settingsFiles();

// The value of `key` ("group/name") in the last file that holds it, else `byDefault`.
QVariant settingValue(const QString& key, const QVariant& byDefault = {});

// The last file that holds `key`, empty when none does: for settings read as a whole
// from one file (a list of ports).
QString settingsFileWith(const QString& key);

} // namespace platform
