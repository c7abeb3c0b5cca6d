#pragma once
// Passwords kept in memory no longer than they are needed: the text is overwritten in
// place before it is let go, so a freed buffer does not keep it.

#include <QByteArray>
#include <QString>

#include <algorithm>

namespace platform {

inline void apagaSegredo(QString& texto)
{
    if (texto.isDetached())
        std::fill(texto.begin(), texto.end(), QChar());
    texto.clear();
}

inline void apagaSegredo(QByteArray& bytes)
{
    if (bytes.isDetached())
        std::fill(bytes.begin(), bytes.end(), '\0');
    bytes.clear();
}

} // namespace platform
