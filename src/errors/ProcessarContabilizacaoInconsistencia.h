#pragma once
// The accounting inconsistencies "Inconsistências Contábeis": the reasons the server's
// online accounting stored for the user, in a grid that can be printed.

#include "Single_Form5.h"
#include "report/Report.h"

namespace platform {
class DataGrid;
class Query;
}

class TF_ProcessarContabilizacaoInconsistencia : public TF_Single_Form5
{
    Q_OBJECT
public:
    explicit TF_ProcessarContabilizacaoInconsistencia(QWidget* parent = nullptr);
    ~TF_ProcessarContabilizacaoInconsistencia() override;

    platform::ToolButton* B_Imprime;
    platform::DataGrid* cxGrid1DBTableView1;
    platform::Query* Q_Inconsistencia;
    platform::Report Relatorio;
    QString sEmpresaContabil;
    QString sPeriodoContabil;

    // Prints the list at once, without a preview.
    void B_ImprimeClick();

protected:
    void FormCreate() override;

private:
    void buildReport();
    void RelatorioBeforePrint();
};
