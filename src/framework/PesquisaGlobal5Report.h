#pragma once
// The report search dialog: a caller's statement listed with a search bar, an optional
// "Ativos"/"Inativos" filter and optional multi-selection; returns the chosen values as
// texts.

#include "SearchDialog.h"

#include <QPointer>
#include <QVariant>
#include <optional>

class QCheckBox;
class QToolButton;

namespace platform {
class DataGrid;
class UpdateSql;
}

struct TParametrosPesquisa
{
    QString Sql;
    QVariant ResultField = 1;
    QVariant DefaultField = 2;
    QVariant DefaultOperator = 3;
    QString nomeCampoAtivo;
    pgStyle Style = pgStyle::pgWordSearch;
    bool utilizaMultiplasSelecao = false;

    void reset() { *this = TParametrosPesquisa(); }
};

class TF_PesquisaGlobal5Report : public SearchDialog
{
    Q_OBJECT
public:
    explicit TF_PesquisaGlobal5Report(QWidget* parent = nullptr);
    ~TF_PesquisaGlobal5Report() override;

    TParametrosPesquisa parametrosPesquisa;

    platform::ToolButton* B_Localiza;
    QWidget* pnlAtivo;
    QCheckBox* chkAtivos;
    QCheckBox* chkInativos;
    platform::DataGrid* cxGrid1DBTableView1;
    QWidget* pnlMultiplasSelecao;
    QToolButton* b_SelecionarTodos;
    QToolButton* b_DesmarcarTodos;
    QToolButton* b_InverterSelecao;
    platform::UpdateSql* UPD_Query;

    // One modal session; the chosen values, or none when cancelled (or on an error of
    // the dialog's own steps).
    std::optional<QStringList> Open();
    void B_LocalizaClick();

protected:
    void FormShow() override;
    void FormKeyPress(QKeyEvent* event) override;

private:
    void AbrirConsultaBase();
    void bindGrid();
    void marcaTodos(int mode); // 1 mark, 0 unmark, -1 invert
    void acceptRow();
    QStringList buildList() const;
};

// The module's one report search dialog, which its windows open (set by the module when
// it creates the dialog; empty before that and after the dialog is released).
QPointer<TF_PesquisaGlobal5Report>& F_PesquisaGlobal5Report();
