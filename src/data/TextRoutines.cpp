/*
 * Turns loose text into checked or formatted text: a workstation name, the messages of an access
 * key check, a punctuated CNPJ and text decoded from hexadecimal. ValidaChaveAcesso recomputes the
 * check digit through DigitoChaveAcesso and then compares the key's fields one by one. Both read
 * numbers with toInt, so a part that must be numeric and is not ends in an exception, not in a
 * message. The functions share no state.
 */
#include "TextRoutines.h"

#include "core/Exceptions.h"

#include <QSysInfo>

namespace data {

using platform::EConvertError;

namespace {
constexpr QLatin1StringView crlf("\r\n");

// QString::toInt alone would take a sign or surrounding blanks, as in "+5" or " 5"; the digit test
// refuses them. Empty text and values too large for an int throw too.
int toInt(const QString& text)
{
    bool ok = false;
    const int value = text.toInt(&ok);
    bool digits = !text.isEmpty();
    for (QChar c : text)
        digits = digits && c.isDigit();
    if (!ok || !digits)
        throw EConvertError(QStringLiteral("'%1' is not a valid integer value").arg(text));
    return value;
}

QString computerName()
{
    // The system's computer name holds at most 15 characters.
    return QSysInfo::machineHostName().section(u'.', 0, 0).left(15);
}
} // namespace

QString NomeEstacao()
{
    const QString raw = qEnvironmentVariable("ClientName");
    const QString trimmed = raw.trimmed();
    // Three characters or fewer do not count as a real name: "PC1" gives way to the computer's
    // name, "PC01" is kept.
    const bool useComputer = trimmed.isEmpty() || trimmed == QLatin1String("Console") ||
                             trimmed == QLatin1String("MS Sans Serif") || trimmed.size() <= 3 ||
                             raw.contains(u'?') || raw.contains(QChar(0xFF));
    return (useComputer ? computerName() : raw).toUpper();
}

int DigitoChaveAcesso(const QString& primeiros43)
{
    int sum = 0, weight = 2;
    for (int i = primeiros43.size() - 1; i >= 0; --i) {
        sum += toInt(primeiros43.mid(i, 1)) * weight;
        weight = weight == 9 ? 2 : weight + 1;
    }
    const int r = sum % 11;
    // For remainders 0 and 1, 11 - r would be 11 or 10, which do not fit in one digit; a remainder
    // of 4 gives 7.
    return r < 2 ? 0 : 11 - r;
}

QString ValidaChaveAcesso(const QString& chave, int estado, const QString& cnpj, const QDate& emissao,
                          int modelo, int serie, int numero, const QString& cnpjAlternativo)
{
    if (chave.size() != 44)
        return QStringLiteral("Chave de Acesso deve possuir 44 dígitos") + crlf;
    // Compared as text, so a letter in the last place is a mismatch, while one among the first 43
    // characters throws in DigitoChaveAcesso.
    if (QString::number(DigitoChaveAcesso(chave.left(43))) != chave.mid(43, 1))
        return QStringLiteral("Chave de Acesso Inválida!") + crlf;
    if (cnpj.isEmpty())
        return {};

    QString lines;
    if (toInt(chave.mid(0, 2)) != estado)
        lines += QStringLiteral("   Estado inválido") + crlf;
    // The key holds the year before the month: "2403" from position 2 is month 03 of year 24. An
    // invalid date formats as empty text, so both messages appear.
    if (chave.mid(4, 2) != emissao.toString(QStringLiteral("MM")))
        lines += QStringLiteral("   Mês Inválido") + crlf;
    if (chave.mid(2, 2) != emissao.toString(QStringLiteral("yy")))
        lines += QStringLiteral("   Ano Inválido") + crlf;
    const QString emitente = chave.mid(6, 14);
    // Left zeros bring a shorter number to the 14 places of the key: an 11-digit CPF gets three.
    // qMax keeps the count from going negative.
    const QString padded = (QString(qMax(0, 14 - static_cast<int>(cnpj.size())), u'0') + cnpj).trimmed();
    bool ok = false;
    const int serieChave = chave.mid(22, 3).toInt(&ok);
    // Keys of series 890 to 899, both ends included, are exempt from the CNPJ comparison.
    const bool serieEspecial = ok && serieChave >= 890 && serieChave <= 899;
    if (emitente != padded && !cnpjAlternativo.isEmpty() && emitente != cnpjAlternativo && !serieEspecial)
        lines += QStringLiteral("   CNPJ/CPF inválido") + crlf;
    if (toInt(chave.mid(20, 2)) != modelo)
        lines += QStringLiteral("   Modelo inválido") + crlf;
    if (toInt(chave.mid(22, 3)) != serie)
        lines += QStringLiteral("   Série inválida") + crlf;
    if (toInt(chave.mid(25, 9)) != numero)
        lines += QStringLiteral("   Número inválido") + crlf;
    if (lines.isEmpty())
        return {};
    return QStringLiteral("Divergencia entre Chave de Acesso e Informação Digitada na Nota: ") + crlf + lines +
           QStringLiteral("Por Favor Corrija a Informação e Tente Novamente!");
}

QString FormataCNPJ(QString& texto)
{
    QString digits;
    for (QChar c : std::as_const(texto))
        if (c >= u'0' && c <= u'9')
            digits += c;
    if (digits.isEmpty())
        throw EConvertError(QStringLiteral("'%1' is not a valid integer value").arg(texto));
    // The loop keeps one digit, so "000" still formats as zeros. "1234567000195" is padded to 14
    // digits and becomes "01.234.567/0001-95".
    while (digits.size() > 1 && digits.startsWith(u'0'))
        digits.remove(0, 1); // the digits are read as a number
    digits = digits.rightJustified(14, u'0');
    texto = digits.mid(0, 2) + u'.' + digits.mid(2, 3) + u'.' + digits.mid(5, 3) + u'/' + digits.mid(8, 4) + u'-' +
            digits.mid(12, 2);
    return texto;
}

QString HexParaTexto(const QByteArray& hex)
{
    const int n = static_cast<int>(hex.size() / 2);
    QByteArray bytes(n, '\0');
    for (int i = 0; i < n; ++i) {
        bool ok = false;
        const int value = hex.mid(2 * i, 2).toInt(&ok, 16);
        // toInt in base 16 could accept a pair with a sign or a blank, so each character is tested
        // by itself as well.
        if (!ok || !isxdigit(static_cast<unsigned char>(hex[2 * i])) || !isxdigit(static_cast<unsigned char>(hex[2 * i + 1])))
            break; // the rest stays zero
        bytes[i] = static_cast<char>(value);
    }
    QString text;
    // The low byte comes first: "4100" gives 0x0041, "A". A last byte without a partner is
    // dropped.
    for (int i = 0; i + 1 < n; i += 2)
        text += QChar(static_cast<char16_t>(static_cast<unsigned char>(bytes[i]) |
                                            (static_cast<unsigned char>(bytes[i + 1]) << 8)));
    return text;
}

} // namespace data
