#pragma once
// Checks of an access key beyond its length and check digit, for the windows where keys
// are typed or scanned: what makes a key impossible though its digit is right, and the
// other purchase orders the same invoice is already recorded on. Both only warn: the
// user may keep the key (one invoice can cover several orders).

#include <QDate>
#include <QString>
#include <QStringList>

namespace checking {

// One line per thing that looks wrong in the key's structure: the state code, the year
// and month of emission (impossible, in the future or before electronic invoices), the
// model (55 or 65), the issuer's tax id (CNPJ, or CPF for the series of individuals)
// whose check digits fail. Empty for a plausible key; the key has 44 digits.
QStringList problemasChaveAcesso(const QString& chave, const QDate& hoje);

// "2026/15 (liberação)", "2026/16 (conferência física)" ... for every other order on
// whose release or check the key is recorded.
QStringList ordensComChaveAcesso(const QString& chave, double ano, double numero);

// Asks the user about what the two checks above find, one message each; false when the
// user chose to correct the key.
bool ConfirmaChaveAcesso(const QString& chave, double ano, double numero);

} // namespace checking
