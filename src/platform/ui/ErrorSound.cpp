/*
 * Keeps one process-wide player, made on first use and replaceable through setInstance(); the
 * default one hands the file to aplay as a separate process.
 */
#include "ErrorSound.h"

#include "../core/SettingsFiles.h"

#include <QApplication>
#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QProcess>
#include <QSettings>
#include <QStandardPaths>

namespace platform {

namespace {
class SystemSound : public ErrorSound
{
public:
    void play(const QString& file) override
    {
        const QString player = QStandardPaths::findExecutable(QStringLiteral("aplay"));
        // Tested in order, so aplay starts only with an existing file. Nothing waits for it: a
        // failure after the start brings no beep.
        if (!QFileInfo::exists(file) || player.isEmpty() ||
            !QProcess::startDetached(player, {QStringLiteral("-q"), file}))
            beep();
    }
    void beep() override { QApplication::beep(); }
};

std::unique_ptr<ErrorSound>& current()
{
    static std::unique_ptr<ErrorSound> sound = std::make_unique<SystemSound>();
    return sound;
}
} // namespace

QString ErrorSound::configuredFile()
{
    return settingValue(QStringLiteral("sound/error"), QStringLiteral("c:\\work\\Erro.wav")).toString();
}

ErrorSound& ErrorSound::instance()
{
    return *current();
}

// The previous player is destroyed here, so references taken from instance() earlier must not be
// used afterwards.
void ErrorSound::setInstance(std::unique_ptr<ErrorSound> sound)
{
    current() = sound ? std::move(sound) : std::make_unique<SystemSound>();
}

} // namespace platform
