#pragma once
// Releasing purchase orders for physical checking, independent of any window.

#include <QString>

namespace checking {

// The purchase situation of one order as the server sees it now ("Aguardando Chegada",
// "Liberado", ...); empty when the order is not found.
QString situacaoOC(const QString& databaseName, double codigoEmpresa, double ano, double numero);

// Releases one order when it is still awaiting arrival: writes its release record with the
// plate, driver and access key, the session's user and the server's time. The order row
// is locked while its situation is checked and the record written, so two workstations
// releasing the same order release it once. Returns false when the order's situation was
// no longer "Aguardando Chegada".
bool liberaOrdem(const QString& databaseName, double codigoEmpresa, double ano, double numero, const QString& placa,
                 const QString& motorista, const QString& chaveAcesso);

// Undoes the release of one order: deletes its release records unless the order already
// has a check record. Returns false (nothing deleted) when it has one. The test and the
// delete hold the order row's lock, as generating a check does, so the two never interleave.
bool desfazLiberacao(const QString& databaseName, double ano, double numero);

// Makes sure the order of a purchase row has a check for the checking window to open.
// IN-list key 1 is emptied; when the row has no check yet (idConferencia 0), the ids of
// the order's earlier checks go under key 1 and the release's check is generated (once per
// release, however many workstations ask). The window then opens the order's check that is
// not under key 1. A row with a check changes nothing else: its check is opened as it is.
void preparaConferencia(double ano, double numero, double idConferencia, double idLiberacao);

} // namespace checking
