#pragma once
// The checking label window: the checked materials of an order that have an outgoing
// barcode for the company, how many pieces go on a label and how many labels to print,
// the printer port, and one label run per label. Writes only the print log: what each
// print of a material did, shown for the order below its materials.

#include "ContextoWorkspace.h"
#include "EtiquetaConferencia.h"
#include "GeraEtiquetaTesteira.h"
#include "Single_Form5.h"
#include "TextosCabecalho.h"
#include "ui/ElidedLabel.h"

#include <optional>


class QComboBox;
class QLabel;
class QLineEdit;
class QTimer;

namespace platform {
class DataGrid;
class Query;
}

class TF_ConferenciaFisicaRedespachoImprimeEtiqueta : public TF_Single_Form5
{
    Q_OBJECT
public:
    explicit TF_ConferenciaFisicaRedespachoImprimeEtiqueta(QWidget* parent = nullptr);
    ~TF_ConferenciaFisicaRedespachoImprimeEtiqueta() override;

    // --- handed over by the workspace -------------------------------------------------------
    checking::ContextoWorkspace workspace; // its company and, from "Compras", its purchase row
    int Redespacho = 0; // 1 when opened from the redispatch list
    double Numero_Nota_Entrada = 0;
    QString Serie;
    double numero_ordem_compra = 0;
    double ano_ordem_compra = 0;
    QString situacao_fechamento_redespacho;

    // --- components ---------------------------------------------------------------------
    platform::ToolButton* B_Imprimir;
    platform::ToolButton* B_Visualizar; // the current row's first label as it would print
    QWidget* pnlDocumento;
    QLineEdit* Edt_Documento;
    QLineEdit* Edt_Serie;
    QWidget* pnlPorta;
    QComboBox* cbPorta;
    platform::DataGrid* view_RecepcaoFisicaMaterial;
    platform::ElidedLabel* lblEnvio; // how the labels of the last print are going (cut to fit, whole in its tip)
    platform::Query* Q_CabecalhoDetalhes;
    platform::Query* Q_ItemConferenciaFisica;
    platform::DataGrid* view_RegistroImpressao; // the order's last prints
    platform::Query* Q_RegistroImpressao;

    QLabel* texto(const QString& field) const { return texts_.texto(field); }

    int QuantidadeItensImprimir() const;
    // Validates the company's label layout for the current row and starts its labels, or
    // tells the user why not and stops.
    // A material of the print: its label and how many.
    struct MaterialImpressao
    {
        TEtiqueta etiqueta;
        double codigo = 0;
        int etiquetas = 0;
    };
    // The current row's material, once the layout can print it (else told, and EAbort).
    MaterialImpressao materialImpressao(const std::optional<checking::LayoutEtiqueta>& layout,
                                        checking::VerificacaoLayout& verificacao);
    // Adds the material's labels to the print; each counted in the print log record given.
    void ImprimeEtiquetaItem(const MaterialImpressao& material, double registro, QList<TGeraEtiquetaTesteira::Pedido>& pedidos);
    // False when a count to print is out of bounds (told) or the user does not confirm an
    // unusually large print.
    bool confirmaQuantidade();
    static constexpr double kMaximoEtiquetasMaterial = 99999;
    static constexpr qint64 kEtiquetasSemConfirmacao = 500;
    void B_ImprimirClick();
    void B_VisualizarClick();

protected:
    void FormShow() override;

private:
    void buildHeader(QWidget* parent);
    void buildGrid(QWidget* parent);
    void Q_CabecalhoDetalhesBeforeOpen();
    void Q_ItemConferenciaFisicaBeforeOpen();
    void PecasAlteradas();
    void mostraCabecalho();
    void mostraEnvio();
    void buildLog(QWidget* parent);
    // The order shown (the header's).
    double anoOrdem() const;
    double numeroOrdem() const;
    // Reads the order's last prints again, once for a burst of label ends.
    void atualizaRegistros();
    // Offers the configured port names and this machine's print queues in the port list.
    void ofereceFilas();
    // Asks before printing again materials whose labels already reached a printer; false
    // when the user declines.
    bool confirmaReimpressao();

    checking::TextosCabecalho texts_;
    int enviadas_ = 0;  // labels of the last print handed to label runs
    int terminadas_ = 0;
    int falhas_ = 0;
    int confirmadas_ = 0; // labels the printer said it took
    bool avisouEnvio_ = false; // "Impressão enviada!" said for the print
    QString motivoFalha_; // the port's reason for the print's first failure
    int impressao_ = 0; // which print the running labels belong to
    QTimer* atualizaRegistros_ = nullptr;
};
