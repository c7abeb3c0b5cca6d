#pragma once
// The purchase checking window "Detalhes Conferência Física de Suprimentos": the check of
// one approved purchase order (header) and its materials, whose checked quantities the
// checker types. Opened by the workspace on its current purchase row.

#include "ContextoWorkspace.h"
#include "GravacaoPorSituacao.h"
#include "Single_Form5.h"
#include "TextosCabecalho.h"

#include <QColor>
#include <functional>
#include <initializer_list>
#include <memory>

class QLabel;
class QToolButton;
class QWidget;

namespace platform {
enum class EditorKind;
class DataGrid;
class DataSet;
class MaskEdit;
class Query;
class UpdateSql;
}

class TF_ConferenciaFisicaRedespachoComprasDetalhe : public TF_Single_Form5
{
    Q_OBJECT
public:
    explicit TF_ConferenciaFisicaRedespachoComprasDetalhe(QWidget* parent = nullptr);
    ~TF_ConferenciaFisicaRedespachoComprasDetalhe() override;

    // --- handed over by the workspace: its purchase row and services ----------------
    checking::ContextoWorkspace workspace;
    // the invoice the purchase row showed
    double Numero_Nota_Entrada = 0;
    QString Serie;
    double Codigo_Fornecedor_Nota = 0;
    // Posting the header enforces the closing rules while this is true.
    bool ValidarNumeroDocumentoSerieChaveNfe = false;

    // --- components --------------------------------------------------------------------
    platform::ToolButton* B_Gravar;
    platform::ToolButton* B_Conferir;
    platform::ToolButton* B_Recibo;
    platform::ToolButton* B_XmlNFe;       // the invoice's XML beside the count
    platform::ToolButton* B_Divergencias; // ordered, invoiced and counted, once the check is closed
    platform::MaskEdit* Edit_ChaveNFE;
    platform::MaskEdit* Edt_Documento;
    platform::MaskEdit* Edt_Serie;
    QLabel* lblSituacao; // the "Situação" text of the order group
    platform::DataGrid* View_ItensOrdemCompra;
    QToolButton* B_IncluirItemOC;
    QToolButton* B_ExcluirItemOC;
    QWidget* pnlLegenda;
    platform::Query* Q_CabecalhoDetalhes;
    platform::Query* Q_ItemConferenciaFisica;
    std::unique_ptr<platform::UpdateSql> UPD_CabecalhoDetalhes;
    std::unique_ptr<platform::UpdateSql> UPD_ItemConferenciaFisica;

    // The header's read-only text of a field (bold navy), for tests and the layout.
    QLabel* texto(const QString& field) const { return texts_.texto(field); }

    QString BuscaSituacaoConferencia(double idConferencia);
    // A material the order did not foresee: a new row whose material, name and unit the
    // checker types; removing takes only such rows.
    void B_IncluirItemOCClick();
    void B_ExcluirItemOCClick();
    // Leaving the access key: an empty key drops the invoice's number, series and link;
    // a valid one gives the invoice's supplier, number and series.
    void Edit_ChaveNFEExit();
    void VerificaChaveDigitada(const QString& Chave);
    void PreencheDadosChaveNFe(const QString& Chave);

    // "&Conferido" closes the check (situation "F") and the window; "&Reabrir" puts it
    // back to "E" and sets the window up again. Both need a header that passes the
    // closing rules and a total checked quantity above zero.
    void B_ConferirClick();
    // Writes the header and the items as typed, links the invoice when its data changed
    // since the window opened, and closes.
    void B_GravarClick();
    void B_ReciboClick();
    // Posts the current item row and writes every pending item change in one
    // transaction; on error nothing is written and the list keeps every typed value.
    void GravaItens();
    void VinculaNotaEntrada();
    bool ExisteQuantidadeConferida(double idConferencia);
    QString BuscaSituacaoRedespacho(double ano, double numero);

protected:
    void FormShow() override;
    // Leaving saves the items when an invoice number is typed (Esc too).
    void B_SairClick() override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void buildHeader(QWidget* parent);
    void buildGrid(QWidget* parent);
    void Q_CabecalhoDetalhesBeforeOpen();
    void Q_CabecalhoDetalhesAfterScroll();
    // The closing rules, while ValidarNumeroDocumentoSerieChaveNfe is set.
    void Q_CabecalhoDetalhesBeforePost();
    void Q_CabecalhoDetalhesAfterPost();
    void Q_ItemConferenciaFisicaBeforeOpen();
    void Q_ItemConferenciaFisicaNewRecord();
    // A row added by hand is written only with its material.
    void Q_ItemConferenciaFisicaBeforePost();
    void Q_ItemConferenciaFisicaAfterPost();
    // The row being added by hand, when the user filled nothing of it, goes away instead of
    // being written; true when it did.
    bool descartaLinhaNaoPreenchida();
    // Before a close: the row being added goes as above, rows added by hand without a
    // material and with nothing typed are removed (written with the close), and one
    // without a material holding anything else stops the close with a message naming it.
    void removeLinhasSemMaterial();
    void Q_ItemConferenciaFisicaAfterScroll();
    // Material, name and unit take the focus and typing (a row added by hand without a
    // code yet) or neither.
    void abreColunasMaterial(bool open);
    void DS_ItemOrdemCompraStateChange();
    // Leaving a column of a row added by hand: the material or unit just typed must exist
    // (and the material must not be in the check yet).
    void View_ItensOrdemCompraFocusedItemChanged(int previousColumn);
    // The search buttons of a row added by hand: a material (with its name and unit) or
    // a unit chosen in the report search dialog goes into the row.
    void cxEditRepository1ButtonItem1PropertiesButtonClick();
    void cxEditRepository1ButtonItem2PropertiesButtonClick();
    // Rows added by hand edit their material and unit with the search-button editors.
    platform::EditorKind editorDaLinha(int row) const;
    // The header's texts and edits from its current row.
    void mostraCabecalho();
    // A typed value of an edit into the header's field.
    void editaCabecalho(const QString& field, const QString& text);
    void setEditsEnabled(bool on);
    // Writes the pending changes of the header and/or the item list in one transaction
    // while the check keeps the situation the window was set up for (with exigeVersao:
    // and nobody wrote to it since the window read or saved it), then runs `dentro` in
    // that transaction; nothing is written otherwise.
    checking::GravacaoPorSituacao::Resultado gravaPendentes(std::initializer_list<platform::DataSet*> alteracoes,
                                                            bool exigeVersao = false,
                                                            const std::function<void()>& dentro = {});
    checking::GravacaoPorSituacao::Resultado gravaItens(bool exigeVersao = false, const std::function<void()>& dentro = {});
    // "&Gravar" and "&Conferido": posts the header (its closing rules apply while
    // ValidarNumeroDocumentoSerieChaveNfe is set) and the row being typed, and writes
    // both with every pending change in one transaction.
    void gravaCabecalhoEItens(bool exigeVersao = false, const std::function<void()>& dentro = {});
    // Unless everything was written, tells the user why, sets the window up again (now,
    // or, inside an event of the data, once the event is over) and stops: the situation
    // changed elsewhere; or, keeping what was typed here, a close found the check written
    // elsewhere since this window read it (nothing written), or the previous save whose
    // answer was lost had been written.
    void trata(checking::GravacaoPorSituacao::Resultado resultado, bool agora = true);
    // A row written here that another workstation changed since it was read.
    void resolveConflito(platform::DataSet& dados, int linha);
    // Tells this login of its counts of this check replaced at another workstation.
    void avisaContagensSubstituidas();
    void recarregaMantendoDigitado();
    // The count of a cell editor still open goes into the list (stops when refused).
    void postaEditor();
    void saiDaChave();
    // A dataset whose write failed goes back into edit with its typed values.
    static void voltaEdicao(platform::DataSet& ds);
    // Tells the user the check's situation changed elsewhere, sets the window up again
    // from the database (now, or, inside an event of the data, once the event is over)
    // and stops.
    [[noreturn]] void situacaoAlterada(bool agora);

    std::unique_ptr<checking::GravacaoPorSituacao> gravacao_;
    checking::TextosCabecalho texts_;
    bool showingHeader_ = false; // the edits are being filled from the header
    bool typing_ = false;        // a typed value is being written into the header
    bool gravandoItens_ = false; // GravaItens posts: the row is written with the others
    bool gravando_ = false;      // a save posts the header: it is written with the items
    QString situacaoAberta_;     // the check's situation the window was set up for
    QString chaveMantida_;       // a questioned access key the user chose to keep
    QString chaveProcessada_;    // the key as last read or checked on leaving its field
};
