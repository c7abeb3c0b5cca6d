/*
 * Reads a small INI file into sections, picks one language from its numbered list and keeps that
 * language's texts for lookup by key. load() fills the members and switches the localizer on;
 * until then text() hands back the caller's built-in string.
 */
#include "TextLocalizer.h"

#include "Exceptions.h"

#include <QFile>
#include <QMap>
#include <QStringList>

namespace platform {

TextLocalizer& TextLocalizer::instance()
{
    static TextLocalizer localizer;
    return localizer;
}

void TextLocalizer::load(const QString& path, int languageIndex)
{
    QFile file(path);
    // A missing file throws here as well. The members change only after the whole file has been
    // read, so a failed load keeps the earlier texts.
    if (!file.open(QIODevice::ReadOnly | QIODevice::Text))
        throw Exception(QStringLiteral("Não foi possível ler o arquivo %1: %2").arg(path, file.errorString()));
    // A small INI reader: sections, key=value lines, ';' comments.
    QMap<QString, QHash<QString, QString>> sections;
    QString section;
    while (!file.atEnd()) {
        const QString line = QString::fromUtf8(file.readLine()).trimmed();
        if (line.isEmpty() || line.startsWith(u';') || line.startsWith(u'#'))
            continue;
        if (line.startsWith(u'[') && line.endsWith(u']')) {
            section = line.mid(1, line.size() - 2).trimmed();
            continue;
        }
        const int eq = line.indexOf(u'=');
        // Only the first '=' splits the line: "a=b=c" gives key "a" and value "b=c". A line with
        // nothing before '=' is skipped.
        if (eq > 0)
            sections[section].insert(line.left(eq).trimmed(), line.mid(eq + 1).trimmed());
    }
    if (file.error() != QFileDevice::NoError)
        throw Exception(QStringLiteral("Não foi possível ler o arquivo %1: %2").arg(path, file.errorString()));

    const QHash<QString, QString> languages = sections.value(QStringLiteral("Languages"));
    // Sorted by number, because languageIndex counts positions: with keys 0, 2 and 5, index 1
    // picks key 2 and index 9 picks key 5.
    QMap<int, QString> byIndex;
    for (auto it = languages.begin(); it != languages.end(); ++it) {
        bool ok = false;
        const int index = it.key().toInt(&ok);
        if (ok)
            byIndex.insert(index, it.value());
    }
    texts_.clear();
    language_.clear();
    if (!byIndex.isEmpty()) {
        const QList<QString> names = byIndex.values();
        language_ = names.value(qBound(0, languageIndex, static_cast<int>(names.size()) - 1));
        texts_ = sections.value(language_);
    }
    active_ = true;
}

QString TextLocalizer::text(const QString& key, const QString& builtIn) const
{
    if (!active_)
        return builtIn;
    return texts_.value(key, builtIn);
}

} // namespace platform
