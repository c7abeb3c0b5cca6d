#pragma once
// The grid layer's own texts ("no data", filter captions ...) in the user's language,
// read from an optional INI file:
//
//   [Languages]
//   0=English
//   1=Portuguese (Brazil)
//   [Portuguese (Brazil)]
//   NoDataToDisplay=<Nenhum registro>
//
// The language at the chosen index (clamped to the last one) is used; a key the file
// does not translate keeps its built-in text.

#include <QHash>
#include <QString>

namespace platform {

class TextLocalizer
{
public:
    // Loads the file and activates the localizer. Throws Exception when the file exists
    // but cannot be read.
    void load(const QString& path, int languageIndex);
    bool active() const { return active_; }
    const QString& languageName() const { return language_; }
    QString text(const QString& key, const QString& builtIn) const;

    // The process-wide localizer the grids read.
    static TextLocalizer& instance();

private:
    bool active_ = false;
    QString language_;
    QHash<QString, QString> texts_;
};

} // namespace platform
