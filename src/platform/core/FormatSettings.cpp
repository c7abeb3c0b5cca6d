#include "FormatSettings.h"

#include "Exceptions.h"

#include <QLocale>
#include <QRegularExpression>
#include <QStringList>
#include <algorithm>
#include <cmath>

namespace platform {

FormatSettings& moduleFormatSettings()
{
    static FormatSettings settings;
    return settings;
}

namespace {

// Splits a number format into its sections, ignoring ';' inside quotes.
QStringList splitSections(const QString& format)
{
    QStringList sections;
    QString current;
    QChar quote;
    for (QChar c : format) {
        if (!quote.isNull()) {
            if (c == quote)
                quote = QChar();
            current += c;
        } else if (c == u'\'' || c == u'"') {
            quote = c;
            current += c;
        } else if (c == u';') {
            sections << current;
            current.clear();
        } else {
            current += c;
        }
    }
    sections << current;
    return sections;
}

bool isDigitPlace(QChar c) { return c == u'0' || c == u'#'; }

// Formats a non-negative value with one section of a number format. Digit places are
// numbered from the decimal point: 1 the units, 2 the tens ..., 0 the first decimal,
// -1 the second and so on. A '0' makes its place required, and with it every place
// between it and the decimal point; a '#' place shows a digit only when the value has
// one there. Digits beyond the leftmost place come out at that place; everything that
// is not a digit place, ',' or '.' is copied where it stands, quoted text without its
// quotes.
QString formatSection(const QString& section, double value, const FormatSettings& fs)
{
    // Scan: how many digit places before the decimal point and after it, where the
    // first and the last required ('0') place are, and whether thousands are grouped.
    int places = 0, pointIndex = -1, firstZero = -1, lastZero = -1;
    bool thousands = false;
    QChar quote;
    for (QChar c : section) {
        if (!quote.isNull()) {
            if (c == quote)
                quote = QChar();
        } else if (c == u'\'' || c == u'"') {
            quote = c;
        } else if (isDigitPlace(c)) {
            if (c == u'0') {
                if (firstZero < 0)
                    firstZero = places;
                lastZero = places;
            }
            ++places;
        } else if (c == u'.') {
            if (pointIndex < 0)
                pointIndex = places;
        } else if (c == u',') {
            thousands = true;
        }
    }
    if (pointIndex < 0)
        pointIndex = places;
    const int intPlaces = pointIndex;
    const int decPlaces = places - pointIndex;
    // Required places: from the first '0' (at the latest the units) to the last '0'
    // (at the earliest the units), counted as place numbers.
    const int firstRequired = firstZero < 0 ? 0 : std::max(intPlaces - firstZero, 0);
    const int lastRequired = lastZero < 0 ? 1 : std::min(intPlaces - lastZero, 1);

    // The value's digits, rounded to the decimal places the section has.
    const QString digits = QString::number(value, 'f', decPlaces);
    QString intDigits = digits.section(u'.', 0, 0);
    QString decDigits = decPlaces > 0 ? digits.section(u'.', 1, 1) : QString();
    if (intDigits == QLatin1String("0"))
        intDigits.clear();
    while (decDigits.endsWith(u'0'))
        decDigits.chop(1);
    const int valuePlaces = static_cast<int>(intDigits.size()); // integer places the value fills

    // The digit at a place: the value's, or none where the value has no digit.
    auto digitAt = [&](int place) -> QChar {
        if (place > 0)
            return place <= valuePlaces ? intDigits[valuePlaces - place] : QChar();
        const int i = -place;
        return i < decDigits.size() ? decDigits[i] : QChar();
    };

    QString out;
    bool written = false; // an integer digit is out, so thousands separators may follow
    auto writeDigit = [&](int place, QChar digit) {
        if (place == 0)
            out += fs.decimalSeparator;
        out += digit;
        if (place > 0)
            written = true;
        if (thousands && written && place > 1 && (place - 1) % 3 == 0)
            out += fs.thousandSeparator;
    };
    auto putPlace = [&](int place) {
        const QChar digit = digitAt(place);
        if (place > 0) {
            if (!digit.isNull())
                writeDigit(place, digit);
            else if (place <= firstRequired)
                writeDigit(place, u'0');
        } else {
            if (!digit.isNull())
                writeDigit(place, digit);
            else if (place >= lastRequired)
                writeDigit(place, u'0');
        }
    };

    int place = intPlaces; // the next digit place of the pattern
    quote = QChar();
    for (QChar c : section) {
        if (!quote.isNull()) {
            if (c == quote)
                quote = QChar();
            else
                out += c;
            continue;
        }
        if (c == u'\'' || c == u'"') {
            quote = c;
        } else if (isDigitPlace(c)) {
            // The leftmost place also takes the digits the pattern has no place for.
            if (place == intPlaces)
                for (int extra = valuePlaces; extra > intPlaces; --extra)
                    writeDigit(extra, digitAt(extra));
            putPlace(place--);
        } else if (c != u'.' && c != u',') {
            out += c;
        }
    }
    // A pattern without digit places shows its text only.
    return out;
}

} // namespace

QString formatFloat(const QString& format, double value, const FormatSettings& fs)
{
    if (format.isEmpty())
        return floatToStr(value, fs);
    const QStringList sections = splitSections(format);
    if (value < 0 && sections.size() > 1 && !sections[1].isEmpty())
        return formatSection(sections[1], -value, fs);
    if (value == 0 && sections.size() > 2 && !sections[2].isEmpty())
        return formatSection(sections[2], 0, fs);
    const QString text = formatSection(sections[0], std::fabs(value), fs);
    // A negative value that rounds to zero digits shows no sign.
    static const QRegularExpression nonZeroDigit(QStringLiteral("[1-9]"));
    if (value < 0 && text.contains(nonZeroDigit))
        return u'-' + text;
    return text;
}

QString floatToStr(double value, const FormatSettings& fs)
{
    QString text = QString::number(value, 'f', QLocale::FloatingPointShortest);
    if (text == QLatin1String("-0"))
        text = QStringLiteral("0");
    text.replace(u'.', fs.decimalSeparator);
    return text;
}

bool tryStrToFloat(const QString& text, double& value, const FormatSettings& fs)
{
    QString t = text.trimmed();
    if (t.isEmpty())
        return false;
    const int commas = t.count(u','), dots = t.count(u'.');
    if (commas > 0 && dots > 0) {
        // Both present: the last one is the decimal separator, the other groups thousands.
        const QChar decimal = t.lastIndexOf(u',') > t.lastIndexOf(u'.') ? u',' : u'.';
        t.remove(decimal == u',' ? u'.' : u',');
        t.replace(decimal, u'.');
    } else if (commas + dots > 1) {
        return false;
    } else {
        t.replace(fs.decimalSeparator, u'.');
        t.replace(u',', u'.');
    }
    static const QRegularExpression number(QStringLiteral("^[+-]?(\\d+\\.?\\d*|\\.\\d+)([eE][+-]?\\d+)?$"));
    if (!number.match(t).hasMatch())
        return false;
    bool ok = false;
    value = t.toDouble(&ok);
    return ok;
}

double strToFloat(const QString& text, const FormatSettings& fs)
{
    double value = 0;
    if (!tryStrToFloat(text, value, fs))
        throw EConvertError(QStringLiteral("'%1' is not a valid floating point value").arg(text));
    return value;
}

QString formatDateTime(const QString& format, const QDateTime& value, const FormatSettings& fs)
{
    static const char* const shortMonths[] = {"jan", "fev", "mar", "abr", "mai", "jun",
                                              "jul", "ago", "set", "out", "nov", "dez"};
    static const char* const longMonths[] = {"janeiro", "fevereiro", "março",    "abril",
                                             "maio",    "junho",     "julho",    "agosto",
                                             "setembro", "outubro",  "novembro", "dezembro"};
    static const char* const shortDays[] = {"dom", "seg", "ter", "qua", "qui", "sex", "sáb"};
    static const char* const longDays[] = {"domingo", "segunda-feira", "terça-feira", "quarta-feira",
                                           "quinta-feira", "sexta-feira", "sábado"};
    // No date, no text: the name tokens would have no month or weekday to name.
    if (!value.isValid())
        return {};
    const QDate d = value.date();
    const QTime t = value.time();
    const int dow = d.dayOfWeek() % 7; // Sunday = 0
    QString out;
    bool afterHour = false;
    const int n = format.size();
    for (int i = 0; i < n;) {
        const QChar c = format[i];
        const QChar lc = c.toLower();
        int run = 1;
        while (i + run < n && format[i + run].toLower() == lc)
            ++run;
        if (c == u'\'' || c == u'"') {
            const int end = format.indexOf(c, i + 1);
            out += format.mid(i + 1, (end < 0 ? n : end) - i - 1);
            i = end < 0 ? n : end + 1;
            continue;
        }
        if (format.mid(i, 5).compare(QLatin1String("am/pm"), Qt::CaseInsensitive) == 0) {
            out += t.hour() < 12 ? QStringLiteral("am") : QStringLiteral("pm");
            i += 5;
            continue;
        }
        if (format.mid(i, 3).compare(QLatin1String("a/p"), Qt::CaseInsensitive) == 0) {
            out += t.hour() < 12 ? u'a' : u'p';
            i += 3;
            continue;
        }
        switch (lc.unicode()) {
        case 'd':
            if (run == 1)
                out += QString::number(d.day());
            else if (run == 2)
                out += QStringLiteral("%1").arg(d.day(), 2, 10, QLatin1Char('0'));
            else if (run == 3)
                out += QString::fromUtf8(shortDays[dow]);
            else if (run == 4)
                out += QString::fromUtf8(longDays[dow]);
            else if (run == 5)
                out += formatDateTime(fs.shortDateFormat, value, fs);
            else
                out += formatDateTime(QStringLiteral("dddd, d 'de' mmmm 'de' yyyy"), value, fs);
            afterHour = false;
            break;
        case 'm':
            if (afterHour && run <= 2) {
                out += run == 1 ? QString::number(t.minute())
                                : QStringLiteral("%1").arg(t.minute(), 2, 10, QLatin1Char('0'));
            } else if (run == 1) {
                out += QString::number(d.month());
            } else if (run == 2) {
                out += QStringLiteral("%1").arg(d.month(), 2, 10, QLatin1Char('0'));
            } else if (run == 3) {
                out += QString::fromUtf8(shortMonths[d.month() - 1]);
            } else {
                out += QString::fromUtf8(longMonths[d.month() - 1]);
            }
            afterHour = false;
            break;
        case 'y':
            out += run <= 2 ? QStringLiteral("%1").arg(d.year() % 100, 2, 10, QLatin1Char('0'))
                            : QStringLiteral("%1").arg(d.year(), 4, 10, QLatin1Char('0'));
            afterHour = false;
            break;
        case 'h':
            out += run == 1 ? QString::number(t.hour())
                            : QStringLiteral("%1").arg(t.hour(), 2, 10, QLatin1Char('0'));
            afterHour = true;
            break;
        case 'n':
            out += run == 1 ? QString::number(t.minute())
                            : QStringLiteral("%1").arg(t.minute(), 2, 10, QLatin1Char('0'));
            afterHour = false;
            break;
        case 's':
            out += run == 1 ? QString::number(t.second())
                            : QStringLiteral("%1").arg(t.second(), 2, 10, QLatin1Char('0'));
            afterHour = false;
            break;
        case 'z':
            out += run < 3 ? QString::number(t.msec())
                           : QStringLiteral("%1").arg(t.msec(), 3, 10, QLatin1Char('0'));
            run = run < 3 ? run : 3;
            break;
        case 't':
            out += formatDateTime(run == 1 ? QStringLiteral("hh:nn") : fs.longTimeFormat, value, fs);
            break;
        case 'c':
            out += dateTimeToStr(value, fs);
            break;
        case '/':
            out += QString(run, fs.dateSeparator);
            break;
        case ':':
            out += QString(run, fs.timeSeparator);
            break;
        default:
            out += format.mid(i, run);
            break;
        }
        i += run;
    }
    return out;
}

QString dateTimeToStr(const QDateTime& value, const FormatSettings& fs)
{
    if (!value.isValid())
        return {};
    QString text = formatDateTime(fs.shortDateFormat, value, fs);
    if (value.time() != QTime(0, 0))
        text += u' ' + formatDateTime(fs.longTimeFormat, value, fs);
    return text;
}

QString dateToStr(const QDateTime& value, const FormatSettings& fs)
{
    return value.isValid() ? formatDateTime(fs.shortDateFormat, value, fs) : QString();
}

QDateTime strToDateTime(const QString& text, const FormatSettings& fs)
{
    static const QRegularExpression re(QStringLiteral(
        "^\\s*(\\d{1,2})\\D(\\d{1,2})\\D(\\d{2}|\\d{4})(?:\\s+(\\d{1,2}):(\\d{1,2})(?::(\\d{1,2}))?)?\\s*$"));
    const auto m = re.match(text);
    if (m.hasMatch()) {
        int year = m.captured(3).toInt();
        if (m.captured(3).size() == 2)
            year += year < 50 ? 2000 : 1900;
        const QDate date(year, m.captured(2).toInt(), m.captured(1).toInt());
        const QTime time(m.captured(4).toInt(), m.captured(5).toInt(), m.captured(6).toInt());
        if (date.isValid() && time.isValid())
            return QDateTime(date, time);
    }
    Q_UNUSED(fs);
    throw EConvertError(QStringLiteral("'%1' is not a valid date").arg(text));
}

} // namespace platform
