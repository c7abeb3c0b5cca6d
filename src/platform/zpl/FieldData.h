#pragma once
// Field data as bytes and as text: ^FH hex escapes and the encoding that turns the bytes
// into characters.

#include <QByteArray>
#include <QString>

namespace platform::zpl::detail {

// Replaces indicator + two hex digits with that byte ("_C3_A9" with '_'); an indicator
// not followed by two hex digits stays as it is.
QByteArray decodeHexEscapes(const QByteArray& data, char indicator);

// The characters of field data: UTF-8 after ^CI28, Latin-1 otherwise.
QString decodeText(const QByteArray& data, bool utf8);

} // namespace platform::zpl::detail
