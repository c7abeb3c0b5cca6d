#pragma once
// The error sound of the production-floor messages, behind an interface so tests can
// replace it. The file comes from a setting (default: the original workstations' path);
// it plays with `aplay` when that program exists, else the system beep sounds; a missing
// file sounds the beep too.

#include <QString>
#include <memory>

namespace platform {

class ErrorSound
{
public:
    virtual ~ErrorSound() = default;
    // Plays the file, or beeps when it is missing or cannot be played. Never throws.
    virtual void play(const QString& file) = 0;
    virtual void beep() = 0;

    // The configured sound file (setting "sound/error", default "c:\work\Erro.wav").
    static QString configuredFile();
    static ErrorSound& instance();
    // Replaces the process-wide player (tests); null restores the system one.
    static void setInstance(std::unique_ptr<ErrorSound> sound);
};

} // namespace platform
