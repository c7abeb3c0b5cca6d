#pragma once
// The checks of a material or unit typed into a row added by hand to a check.

#include <QString>
#include <QVariant>

namespace checking {

struct VerificacaoCelula
{
    QString mensagem;   // empty when the value passes
    bool para = false;  // the row's value is refused and the action stops
    QVariant valor;     // what the value gives: the material's name, the unit's code
    bool passou() const { return mensagem.isEmpty(); }
};

// A material typed into a check: not already in the check (only rows already written are
// seen), and known, which gives its name.
VerificacaoCelula verificaMaterial(double codigo, const QString& codigoComoMostrado, double idConferencia);

// A unit typed into a row (also an empty one: a row added by hand needs its unit).
VerificacaoCelula verificaUnidade(const QString& codigo);

} // namespace checking
