#pragma once
// "Divergências": ordered, invoiced and counted quantities of a closed check side by side,
// the lines that differ first. An invoice item matched to no material can be taught here:
// the supplier's product code is then known for this and later invoices.

#include "DadosTresVias.h"
#include "Single_Form5.h"
#include "db/RowsDataSet.h"
#include "report/Report.h"

class QLabel;
class QTableWidget;

class TF_Divergencias : public TF_Single_Form5
{
    Q_OBJECT
public:
    explicit TF_Divergencias(double idConferencia, QWidget* parent = nullptr);

    // Reads the check and shows its lines again.
    void Carrega();
    const QList<nfe::LinhaTresVias>& linhas() const { return linhas_; }

    platform::ToolButton* B_EnsinarCodigo;
    platform::ToolButton* B_Imprime;
    QLabel* L_Cabecalho;
    QLabel* L_Aviso;
    QLabel* L_Veredito; // what the signature check said of the stored XML
    QTableWidget* View_Divergencias = nullptr;

    // The material a supplier code is taught to mean: asked of the person (0: cancelled).
    // Replaceable, for the tests.
    std::function<qint64(const nfe::LinhaTresVias&)> perguntaMaterial;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    // Fits the columns to the table's width (see the definition).
    void ajustaColunas();
    void B_EnsinarCodigoClick();
    void B_ImprimeClick();
    void mostra();

    double idConferencia_;
    nfe::DadosTresVias dados_;
    QList<nfe::LinhaTresVias> linhas_;
    platform::RowsDataSet linhasRelatorio_;
    platform::Report relatorio_;
};
