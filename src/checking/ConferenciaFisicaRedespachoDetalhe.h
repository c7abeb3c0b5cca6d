#pragma once
// The redispatch detail window "Detalhes Conferência Física de Suprimentos": one order
// marked for redispatch with its materials, whose counted quantities the checker types,
// and the closing ("&Fechar") or re-opening ("&Reabrir") of that count. Opened by the
// workspace on its current redispatch row.

#include "ConflitosConferencia.h"
#include "ContextoWorkspace.h"
#include "GravacaoPorSituacao.h"
#include "Single_Form5.h"
#include "TextosCabecalho.h"

#include <functional>
#include <memory>

class QLabel;

namespace platform {
class DataGrid;
class Query;
class UpdateSql;
}

class TF_ConferenciaFisicaRedespachoDetalhe : public TF_Single_Form5
{
    Q_OBJECT
public:
    explicit TF_ConferenciaFisicaRedespachoDetalhe(QWidget* parent = nullptr);
    ~TF_ConferenciaFisicaRedespachoDetalhe() override;

    // --- handed over by the workspace ----------------------------------------------------
    checking::ContextoWorkspace workspace;
    double ano_ordem_compra = 0;
    double numero_ordem_compra = 0;
    QString situacao_fechamento_redespacho; // 'P', 'F', 'A', 'R' or 'C'

    // --- components --------------------------------------------------------------------
    platform::ToolButton* B_Conferir;
    QLabel* lblSituacao; // the "Situação" text of the order group
    platform::DataGrid* View_ItensOrdemCompra;
    platform::Query* Q_CabecalhoDetalhes;
    platform::Query* Q_ItemOrdemCompra;
    std::unique_ptr<platform::UpdateSql> UPD_ItemOrdemCompra;

    // The header's read-only text of a field, for tests and the layout.
    QLabel* texto(const QString& field) const { return texts_.texto(field); }

    // "&Fechar" saves the typed quantities, closes the count and the window; "&Reabrir"
    // re-opens it and keeps the window open for new quantities. Both read the workspace's
    // list again.
    void B_ConferirClick();
    // Posts the current row and writes every typed quantity in one transaction; on error
    // nothing is written and the list keeps every typed value.
    void GravaItens();

protected:
    void FormShow() override;
    // Leaving through "&Sair" or Esc saves the typed quantities first; a failing save
    // keeps the window open.
    void B_SairClick() override;

private:
    void buildHeader(QWidget* parent);
    void buildGrid(QWidget* parent);
    void Q_CabecalhoDetalhesBeforeOpen();
    void Q_ItemOrdemCompraBeforeOpen();
    void Q_ItemOrdemCompraAfterPost();
    void mostraCabecalho();
    // Posts the row being typed and writes the typed quantities in one transaction (with
    // exigeVersao: only while nobody else wrote to the count since it was read here), then
    // runs `dentro` in it.
    checking::GravacaoPorSituacao::Resultado gravaItens(bool exigeVersao = false, const std::function<void()>& dentro = {});
    // Tells the user and sets the window up again when a save found the count changed.
    void trata(checking::GravacaoPorSituacao::Resultado resultado);
    // Tells the user the redispatch changed elsewhere, sets the window up again from the
    // database, reads the workspace's list again and stops.
    [[noreturn]] void situacaoAlterada();
    // The counts typed here and not written.
    QList<checking::ContagemDigitada> contagensDigitadas() const;
    // Reads the window's data again and types the counts again (while the count is open).
    void recarregaMantendoDigitado(QList<checking::ContagemDigitada> contagens);
    // Tells the user, reads the redispatch as it is now (its situation too) with the counts
    // typed again, reads the workspace's list again and stops.
    [[noreturn]] void mostraComoEsta(const QString& mensagem, QList<checking::ContagemDigitada> contagens);
    // The list was closed under the window (a new connection from the host): shows the
    // redispatch as it is now with the counts typed here kept.
    [[noreturn]] void listaFechada();
    // The count of a cell editor still open goes into the list (stops when refused).
    void postaEditor();

    std::unique_ptr<checking::GravacaoPorSituacao> gravacao_;
    checking::TextosCabecalho texts_;
    bool fecha_ = true;          // "&Fechar" closes the count; otherwise "&Reabrir" re-opens it
    bool gravandoItens_ = false; // GravaItens posts: the row is written with the others
    QList<checking::ContagemDigitada> contagensGuardadas_; // typed and not written when the list was closed
    bool fechandoLista_ = false; // the window reads its list again itself
};
