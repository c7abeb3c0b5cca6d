/*
 * Decodes field data in two separate steps: escapes become raw bytes first, and bytes become
 * characters later, so one UTF-8 character can be spelled as several escapes.
 */
#include "FieldData.h"

namespace platform::zpl::detail {

namespace {

int hexValue(char c)
{
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    if (c >= 'A' && c <= 'F')
        return c - 'A' + 10;
    return -1;
}

} // namespace

QByteArray decodeHexEscapes(const QByteArray& data, char indicator)
{
    QByteArray out;
    out.reserve(data.size());
    for (qsizetype i = 0; i < data.size(); ++i) {
        // Both digits must lie inside the data, so an indicator among the last two bytes is copied
        // as text.
        if (data[i] == indicator && i + 2 < data.size()) {
            const int high = hexValue(data[i + 1]);
            const int low = hexValue(data[i + 2]);
            if (high >= 0 && low >= 0) {
                // For "_41" this is 4 * 16 + 1 = 65, the letter A.
                out.append(char(high * 16 + low));
                i += 2;
                continue;
            }
        }
        out.append(data[i]);
    }
    return out;
}

QString decodeText(const QByteArray& data, bool utf8)
{
    return utf8 ? QString::fromUtf8(data) : QString::fromLatin1(data);
}

} // namespace platform::zpl::detail
