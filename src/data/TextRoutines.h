#pragma once
// Text helpers shared by the windows and the label thread: the workstation name, the
// check of an electronic-invoice access key, CNPJ formatting and hexadecimal text.

#include <QByteArray>
#include <QDate>
#include <QString>

namespace data {

// The workstation the user sits at: the terminal client's name ("ClientName") when it
// is a real name, else this computer's name; in upper case.
QString NomeEstacao();

// Checks a 44-digit access key: length, check digit, and, when a CNPJ is given, its
// fields against the typed invoice data. Returns the messages (each line ending in
// CR LF), empty when the key is valid. Throws EConvertError when a field that must be
// a number is not.
QString ValidaChaveAcesso(const QString& chave, int estado, const QString& cnpj, const QDate& emissao,
                          int modelo, int serie, int numero, const QString& cnpjAlternativo);

// The check digit of the first 43 digits of an access key (weights 2..9 from the right,
// modulo 11; remainders 0 and 1 give 0).
int DigitoChaveAcesso(const QString& primeiros43);

// NN.NNN.NNN/NNNN-NN from the digits of the text; the text is replaced and returned.
// Throws EConvertError when the text has no digit.
QString FormataCNPJ(QString& texto);

// Pairs of hexadecimal digits read as UTF-16 little-endian code units ("41004200" is
// "AB"). An odd last digit is ignored; bytes from the first pair that is not
// hexadecimal on are zero.
QString HexParaTexto(const QByteArray& hex);

} // namespace data
