#pragma once
// The active language of the module, switched by number: 1 Portuguese, 2 Spanish,
// 3 English. The module's windows carry no translations, so only the number and the
// name change.

#include <QString>
#include <QStringList>

namespace platform {

class LanguageDispatcher
{
public:
    const QStringList& languages() const { return languages_; }
    int activeLanguage() const { return active_; }
    // A number outside 1..3 selects language 1.
    void setActiveLanguage(int number) { active_ = number >= 1 && number <= languages_.size() ? number : 1; }
    QString languageName() const { return languages_.value(active_ - 1); }

private:
    QStringList languages_{QStringLiteral("Portuguese"), QStringLiteral("Spanish"), QStringLiteral("English")};
    int active_ = 1;
};

} // namespace platform
