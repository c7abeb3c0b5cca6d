#pragma once
// The module's own number and date formatting, independent of the machine's locale
// and of the host's settings: Brazilian Portuguese as the original workstations had.

#include <QDateTime>
#include <QString>

namespace platform {

struct FormatSettings
{
    QChar decimalSeparator = u',';
    QChar thousandSeparator = u'.';
    QChar dateSeparator = u'/';
    QChar timeSeparator = u':';
    QString shortDateFormat = QStringLiteral("dd/mm/yyyy");
    QString longTimeFormat = QStringLiteral("hh:nn:ss");
};

// The module-wide settings. Changing them affects only this module.
FormatSettings& moduleFormatSettings();

// Number formatting with the classic format strings: sections separated by ';'
// (positive;negative;zero), '0' required digit, '#' optional digit, the first '.' the
// decimal point, ',' thousands; digit places fill from the right, every place between
// the leftmost '0' and the decimal point (and between the point and the rightmost '0')
// is required, digits with no place of their own come out at the leftmost place, and
// quoted text and other characters stay where they stand. "Total:,0" gives
// "Total:1.234"; "000-000" gives "012-345" for 12345; "0###" gives "0005" for 5.
QString formatFloat(const QString& format, double value, const FormatSettings& fs = moduleFormatSettings());

// Shortest decimal text of a value: 1,5; 2026; -0,25.
QString floatToStr(double value, const FormatSettings& fs = moduleFormatSettings());

// Parses a decimal number written with either separator ("1,5", "1.5", "1.234,5").
// Throws EConvertError when the text is not a number.
double strToFloat(const QString& text, const FormatSettings& fs = moduleFormatSettings());
bool tryStrToFloat(const QString& text, double& value, const FormatSettings& fs = moduleFormatSettings());

// Date formatting with the classic tokens: d dd ddd dddd m mm mmm mmmm yy yyyy h hh n nn
// s ss z zzz am/pm, quoted text; "mm" right after an hour token means minutes. An invalid
// (null) date gives an empty text.
QString formatDateTime(const QString& format, const QDateTime& value, const FormatSettings& fs = moduleFormatSettings());

// Date and time as the module shows them by default: the short date, and the long time
// when the time is not midnight.
QString dateTimeToStr(const QDateTime& value, const FormatSettings& fs = moduleFormatSettings());

// The day alone in the short date format; an invalid date gives an empty text.
QString dateToStr(const QDateTime& value, const FormatSettings& fs = moduleFormatSettings());

// Parses "dd/mm/yyyy" with an optional time "hh:nn[:ss]". Throws EConvertError.
QDateTime strToDateTime(const QString& text, const FormatSettings& fs = moduleFormatSettings());

} // namespace platform
