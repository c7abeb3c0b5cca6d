#pragma once
// A connection that could not be made or was dropped, told in Portuguese: the server's
// and the client library's own text (English, "FATAL:  …") is for the details, never what
// a person reads first.

#include <QString>

namespace platform {

// Why a connection failed, in Portuguese and without a final stop ("o servidor recusou a
// senha"), read from the server's or the client library's text (and its SQLSTATE when
// known); empty when the text is not of a failed or dropped connection.
QString motivoFalhaConexao(const QString& textoServidor, const QString& sqlState = {});

} // namespace platform
