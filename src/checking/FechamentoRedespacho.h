#pragma once
// The redispatch count of an order, independent of any window: its count rows and the
// closing and re-opening of the count.

#include <QString>

namespace checking {

// Makes sure the redispatched order has its count rows (one per material); rows that
// exist keep their counted quantities.
void geraOrdemCompraRedespacho(double ano, double numero);

// Closes ("F": the session's user and the server's date, without time of day, as closing
// user and date) or re-opens ("P": both cleared) the order's redispatch count, only while
// its situation is still `anterior` ("P" standing for none too). Returns false (nothing
// written) when another workstation changed it meanwhile.
bool mudaSituacaoRedespacho(double ano, double numero, const QString& anterior, const QString& situacao);

// The message for a redispatch whose situation changed at another workstation.
QString mensagemRedespachoAlterado();

} // namespace checking
