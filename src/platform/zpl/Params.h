#pragma once
// The parameters of one command, split at the delimiter. Every number is clamped to the
// range the caller gives; a missing or unreadable one takes the default, so no value
// from the data can overflow or go negative where it must not.

#include <QByteArray>
#include <QList>
#include <algorithm>

namespace platform::zpl::detail {

class Params
{
public:
    Params(const QByteArray& raw, char delimiter) : parts_(raw.split(delimiter)) {}

    bool has(int i) const { return i < parts_.size() && !parts_.at(i).trimmed().isEmpty(); }
    QByteArray text(int i) const { return i < parts_.size() ? parts_.at(i).trimmed() : QByteArray(); }

    // The first letter of parameter i, upper-cased, or the default.
    char letter(int i, char fallback) const
    {
        const QByteArray t = text(i);
        if (t.isEmpty())
            return fallback;
        const char c = t.at(0);
        return (c >= 'a' && c <= 'z') ? char(c - 'a' + 'A') : c;
    }

    bool yesNo(int i, bool fallback) const
    {
        const char c = letter(i, fallback ? 'Y' : 'N');
        return c == 'Y' ? true : c == 'N' ? false : fallback;
    }

    int integer(int i, int fallback, int low, int high) const
    {
        const double v = number(i, fallback);
        return int(std::clamp(v, double(low), double(high)));
    }

    double number(int i, double fallback) const
    {
        if (!has(i))
            return fallback;
        bool ok = false;
        QByteArray t = text(i);
        // Leading digits only: "30abc" is 30, as the printer reads it.
        qsizetype end = 0;
        if (end < t.size() && (t[end] == '-' || t[end] == '+'))
            ++end;
        while (end < t.size() && ((t[end] >= '0' && t[end] <= '9') || t[end] == '.'))
            ++end;
        const double v = t.left(end).toDouble(&ok);
        return ok ? v : fallback;
    }

private:
    QList<QByteArray> parts_;
};

} // namespace platform::zpl::detail
