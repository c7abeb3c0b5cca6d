#pragma once
// What a simulated workstation does with the checking windows' own routines, for the load
// test and the failover test: a check's items read as the checking window reads them, and
// a material's labels printed through the label window's path.

#include <QString>

namespace platform {
class Query;
class UpdateSql;
}

namespace testsupport {

// Opens the check's items as the checking window does: cached, written back row by row by
// the window's update statement (`atualizacao` must outlive `itens`).
void abreItensConferencia(platform::Query& itens, platform::UpdateSql& atualizacao, double ano, double numero,
                          double conferencia);

// How a print of one material's labels ended.
struct ImpressaoMaterial
{
    double registro = 0; // the print log's record
    int terminadas = 0;  // labels whose run ended within the wait
    int registradas = 0; // of them, those whose end the print log took
    QString erro;        // the first label's error, if any
};

// The label window's print of `etiquetas` labels of a material to `porta`: the company's
// layout checked, the print logged, the labels handed to one batch and waited for (at most
// a minute), each label's end counted in the log on its run's connection or, when that
// could not, on the module's. Throws when the layout is refused or the print cannot be
// logged.
ImpressaoMaterial imprimeEtiquetasMaterial(double ano, double numero, double empresa, double material, int etiquetas,
                                           const QString& porta);

} // namespace testsupport
