/*
 * Does decimal arithmetic on whole numbers: quantities count ten-thousandths and conversion
 * factors hundred-millionths, so no binary fraction enters. Text is parsed into these units,
 * scaled through 128-bit products, and written back with a comma and four decimals.
 */
#include "Quantidade.h"

#include <QRegularExpression>

namespace nfe {

std::optional<Quantidade> Quantidade::deTexto(const QString& texto)
{
    // "-12.5" has its decimals padded to "5000" and gives -125000; a fifth decimal other than zero
    // is refused. The 14-digit limit keeps the product by 10000 within 64 bits.
    static const QRegularExpression numero(QStringLiteral("^(-?)([0-9]{1,14})(?:\\.([0-9]{1,4})0*)?$"));
    const QRegularExpressionMatch m = numero.match(texto.trimmed());
    if (!m.hasMatch())
        return std::nullopt;
    const QString decimais = (m.captured(3) + QStringLiteral("0000")).left(4);
    const qint64 v = m.captured(2).toLongLong() * 10000 + decimais.toLongLong();
    return deDecimos4(m.captured(1).isEmpty() ? v : -v);
}

namespace {
// a / b rounded half away from zero (b > 0).
qint64 divideArredondando(__int128 a, __int128 b)
{
    const __int128 meio = b / 2;
    return static_cast<qint64>(a >= 0 ? (a + meio) / b : -((-a + meio) / b));
}
constexpr qint64 kEscalaFator = 100000000;
} // namespace

Quantidade Quantidade::vezes(qint64 fator1e8) const
{
    // 2.5 times 12 is 25000 * 1200000000 / 100000000 = 300000, that is 30.
    return deDecimos4(divideArredondando(static_cast<__int128>(v_) * fator1e8, kEscalaFator));
}

Quantidade Quantidade::divididaPor(qint64 fator1e8) const
{
    if (fator1e8 <= 0)
        return {};
    return deDecimos4(divideArredondando(static_cast<__int128>(v_) * kEscalaFator, fator1e8));
}

// Tries the fewest decimals first and accepts only a reverse that rounds back to the given factor:
// 0.08333333 gives 12 at once, while 12 gives none, since 0.0833 reverses to 12.0048.
std::optional<qint64> Quantidade::fatorInverso(qint64 fator1e8)
{
    if (fator1e8 <= 0)
        return std::nullopt;
    qint64 casas = 1; // 10^places of the reverse
    for (int decimais = 0; decimais <= 4; ++decimais, casas *= 10) {
        // The reverse is k / casas; its own reverse, in hundred-millionths, is
        // 10^8 * casas / k. The nearest k to the exact reverse first, then its neighbours.
        const qint64 perto = divideArredondando(static_cast<__int128>(kEscalaFator) * casas, fator1e8);
        for (const qint64 k : {perto, perto - 1, perto + 1})
            if (k > 0 && divideArredondando(static_cast<__int128>(kEscalaFator) * casas, k) == fator1e8)
                return k * (kEscalaFator / casas);
    }
    return std::nullopt;
}

std::optional<qint64> Quantidade::fatorDeTexto(const QString& texto)
{
    static const QRegularExpression numero(QStringLiteral("^([0-9]{1,10})(?:\\.([0-9]{1,8})0*)?$"));
    const QRegularExpressionMatch m = numero.match(texto.trimmed());
    if (!m.hasMatch())
        return std::nullopt;
    return m.captured(1).toLongLong() * kEscalaFator + (m.captured(2) + QStringLiteral("00000000")).left(8).toLongLong();
}

QString Quantidade::formatada() const
{
    // The sign is set apart because -5000 / 10000 is 0 and would lose it: -0.5 prints as
    // "-0,5000".
    const qint64 absoluto = v_ < 0 ? -v_ : v_;
    const QString texto = QStringLiteral("%1,%2").arg(absoluto / 10000).arg(absoluto % 10000, 4, 10, QChar(u'0'));
    return v_ < 0 ? u'-' + texto : texto;
}

} // namespace nfe
