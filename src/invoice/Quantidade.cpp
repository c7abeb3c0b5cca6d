#include "Quantidade.h"

#include <QRegularExpression>
#include <cmath>

namespace nfe {

std::optional<Quantidade> Quantidade::deTexto(const QString& texto)
{
    static const QRegularExpression numero(QStringLiteral("^(-?)([0-9]{1,14})(?:\\.([0-9]{1,4})0*)?$"));
    const QRegularExpressionMatch m = numero.match(texto.trimmed());
    if (!m.hasMatch())
        return std::nullopt;
    const QString decimais = (m.captured(3) + QStringLiteral("0000")).left(4);
    const qint64 v = m.captured(2).toLongLong() * 10000 + decimais.toLongLong();
    return deDecimos4(m.captured(1).isEmpty() ? v : -v);
}

Quantidade Quantidade::vezes(double fator) const
{
    return deDecimos4(static_cast<qint64>(std::llround(static_cast<double>(v_) * fator)));
}

QString Quantidade::formatada() const
{
    const qint64 absoluto = v_ < 0 ? -v_ : v_;
    const QString texto = QStringLiteral("%1,%2").arg(absoluto / 10000).arg(absoluto % 10000, 4, 10, QChar(u'0'));
    return v_ < 0 ? u'-' + texto : texto;
}

} // namespace nfe
