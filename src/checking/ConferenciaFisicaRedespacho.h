#pragma once
// The checking workspace "Conferência Física de Suprimentos", the module's main window:
// for one delivery company and a range of expected delivery dates, the approved
// purchase orders ("Compras") and the redispatched ones ("Redespachos"), their
// situations, selection, release and undo, and the receipt.

#include "ContextoWorkspace.h"
#include "SelecaoCompras.h"
#include "Single_Form5.h"
#include "report/Report.h"

#include <QColor>
#include <QPointer>
#include <memory>
#include <optional>

class QCheckBox;
class QComboBox;
class QLabel;
class QTabWidget;
class QToolButton;
class QWidget;

namespace platform {
class DataGrid;
class DataSet;
class DateEdit;
class Query;
class UpdateSql;
}

class TF_ConferenciaFisicaRedespacho : public TF_Single_Form5
{
    Q_OBJECT
public:
    explicit TF_ConferenciaFisicaRedespacho(QWidget* parent = nullptr);
    ~TF_ConferenciaFisicaRedespacho() override;

    // --- components ------------------------------------------------------------------
    platform::ToolButton* B_Localiza;
    platform::ToolButton* B_ImprimirEtiqueta;
    platform::ToolButton* B_Liberar;
    platform::ToolButton* B_Conferir;
    platform::ToolButton* B_Recibo;
    QComboBox* cmbEmpresa;
    platform::DateEdit* edtDataInicial;
    platform::DateEdit* edtDataFinal;
    QTabWidget* PgC_Suprimentos;
    QWidget* TabS_Compra;
    QWidget* TabS_Redespachos;
    QCheckBox* CkB_AguardandoCompra;
    QCheckBox* CkB_LiberadoCompra;
    QCheckBox* CkB_ConferenciaFisicaCompra;
    QCheckBox* CkB_ConferidoCompra;
    QCheckBox* CkB_ConcluidoCompra;
    QCheckBox* CkB_Aguardando;
    QCheckBox* CkB_ConferenciaFisica;
    QCheckBox* CkB_Aceito;
    QCheckBox* CkB_Recusado;
    QCheckBox* CkB_Concluido;
    platform::DataGrid* View_Compras;
    platform::DataGrid* View_Redespacho;
    QToolButton* b_SelecionarTodos;
    QToolButton* b_DesmarcarTodos;
    QToolButton* b_InverterSelecao;
    QLabel* lbLegendaXmlBaixado;
    platform::Query* Q_Empresa;
    platform::Query* Qr_Compras;
    std::unique_ptr<platform::UpdateSql> Up_Compras;
    platform::Query* Q_Redespacho;
    platform::Query* Q_Recibo;
    platform::Report ppRecibo;

    // --- operations other windows use ------------------------------------------------
    // The key of the chosen delivery company (0 when none).
    double empresaSelecionada() const;
    void setEmpresaSelecionada(double codigo);
    void B_LocalizaClick();
    QString SituacaoOC(double CodigoEmpresa, double anoOC, double numeroOC);
    void VisualizaRecibo(platform::DataSet& Query);
    // The caption colour of the purchase situation's check box (the legend).
    std::optional<QColor> corSituacao(const QString& situacao) const;
    // What the windows this workspace opens need from it (with comCompra, also the
    // current purchase row).
    checking::ContextoWorkspace contexto(bool comCompra = false);

    void AtualizaBotoes();
    int QuantidadeSelecionada() const;
    void ValidaSelecao(const QString& Situacao);
    void MarcaMesmaSituacao(int Valor);
    void InverteSelecao();
    void PreencheListaLiberacao();
    void DesfazerLiberacao();
    void B_LiberarClick();
    // Checking the current row: of a purchase on the "Compras" tab, of a redispatch on the
    // "Redespachos" tab.
    void B_ConferirClick();
    void B_ReciboClick();
    // The label window for the current row's order.
    void B_ImprimirEtiquetaClick();

private:
    // Conferir on the "Redespachos" tab: the order's count rows are made when missing and
    // the redispatch detail window shown.
    void ConfereRedespacho();

protected:
    void FormCreate() override;
    void FormShow() override;

private:
    checking::ParametrosUsuario userParams();
    void buildWindow();
    void buildGrids();
    void buildReceipt();
    void PgC_SuprimentosChange();
    void Qr_ComprasBeforeOpen();
    void Qr_ComprasAfterScroll();
    void Q_RedespachoBeforeOpen();
    void Q_RedespachoAfterOpen();
    void ppReciboBeforePrint();
    // Ticks, unticks or inverts every row under the one-situation rule.
    void marcaLinhas(checking::AcaoEmMassa acao);
    QString situacaoAtual() const;
    // The purchase list's rows as the selection rules read them.
    QList<checking::LinhaCompra> linhasCompras() const;

    double searchedCompany_ = 0;
    // The release button's mode and the tick-by-hand state the toolbar follows.
    checking::SelecaoCompras selecao_;
    // The user's parameters, read once per bulk loop instead of once per row.
    std::optional<checking::ParametrosUsuario> paramsCache_;
};

// The module-wide reference to the latest workspace (the host's entry points use it; the
// windows the workspace opens are handed what they need instead).
QPointer<TF_ConferenciaFisicaRedespacho>& F_ConferenciaFisicaRedespacho();
