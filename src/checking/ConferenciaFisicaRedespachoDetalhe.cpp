#include "ConferenciaFisicaRedespachoDetalhe.h"

#include "ColunasItens.h"
#include "ConflitosConferencia.h"
#include "DatabaseRoutines.h"
#include "FechamentoConferencia.h"
#include "FechamentoRedespacho.h"
#include "GravacaoPorSituacao.h"
#include "RedespachoSql.h"
#include "core/Exceptions.h"
#include "db/Query.h"
#include "db/UpdateSql.h"
#include "ui/DataGrid.h"
#include "ui/Messages.h"

#include <QGridLayout>
#include <QGroupBox>
#include <QLabel>
#include <QScopeGuard>
#include <QVBoxLayout>

using platform::DataSetState;
using platform::EAbort;
using platform::GridColumn;
using platform::MsgType;

namespace {
constexpr QColor kNavy(0, 0, 128);
constexpr QColor kRed(255, 0, 0);
constexpr QColor kEvenRows(241, 240, 237);
constexpr QColor kQuantidadeFechada(212, 208, 200); // quantities read-only
constexpr QLatin1StringView kGrid("View_ItensOrdemCompra");

// The situation code as the window uses it: none is "P".
QString codigo(const QString& situacao)
{
    const QString s = situacao.trimmed();
    return s.isEmpty() ? QStringLiteral("P") : s;
}
} // namespace

TF_ConferenciaFisicaRedespachoDetalhe::TF_ConferenciaFisicaRedespachoDetalhe(QWidget* parent) : TF_Single_Form5(parent)
{
    setObjectName(QStringLiteral("F_ConferenciaFisicaRedespachoDetalhe"));
    setWindowTitle(QStringLiteral("Detalhes Conferência Física de Suprimentos"));
    B_Conferir = addToolButton(QStringLiteral("B_Conferir"), QStringLiteral("&Fechar"), QString(), 2, 90);
    B_Conferir->setEnabled(false); // enabled by the opening steps, from the situation
    connect(B_Conferir, &QAbstractButton::clicked, this, [this] { platform::guarded([this] { B_ConferirClick(); }); });

    Q_CabecalhoDetalhes = new platform::Query(data::kDataBase, this);
    Q_CabecalhoDetalhes->setObjectName(QStringLiteral("Q_CabecalhoDetalhes"));
    Q_CabecalhoDetalhes->setSql(checking::sql::cabecalhoRedespacho());
    Q_CabecalhoDetalhes->events.beforeOpen = [this](platform::DataSet&) { Q_CabecalhoDetalhesBeforeOpen(); };
    Q_CabecalhoDetalhes->events.afterOpen = [this](platform::DataSet&) { mostraCabecalho(); };

    // Typed quantities wait in the cache until GravaItens writes them together.
    Q_ItemOrdemCompra = new platform::Query(data::kDataBase, this);
    Q_ItemOrdemCompra->setObjectName(QStringLiteral("Q_ItemOrdemCompra"));
    Q_ItemOrdemCompra->setSql(checking::sql::itemOrdemCompraRedespacho());
    Q_ItemOrdemCompra->setCachedUpdates(true);
    UPD_ItemOrdemCompra = std::make_unique<platform::UpdateSql>();
    UPD_ItemOrdemCompra->modifySql = checking::sql::atualizaItemRedespacho();
    UPD_ItemOrdemCompra->versionField = QStringLiteral("VERSAO"); // another workstation's count is not overwritten
    Q_ItemOrdemCompra->setUpdateObject(UPD_ItemOrdemCompra.get());
    Q_ItemOrdemCompra->events.beforeOpen = [this](platform::DataSet&) { Q_ItemOrdemCompraBeforeOpen(); };
    Q_ItemOrdemCompra->events.afterPost = [this](platform::DataSet&) { Q_ItemOrdemCompraAfterPost(); };
    // The host may hand over a new connection while the window is open, which closes the
    // list: what was typed and not written is kept for the window's next action.
    Q_ItemOrdemCompra->events.beforeClose = [this](platform::DataSet& ds) {
        if (!fechandoLista_) // (not when the window reads it again itself: its callers keep what they need)
            View_ItensOrdemCompra->postEditor(); // a count still in its cell's editor counts as typed
        contagensGuardadas_ = checking::contagensDigitadas(ds, QStringLiteral("ID_ORDEM_COMPRA_REDESPACHO"));
    };
    gravacao_ = std::make_unique<checking::GravacaoPorSituacao>(checking::sql::travaSituacaoRedespacho(),
                                                                checking::sql::versaoRedespacho());
    gravacao_->resolveConflito = [this](platform::DataSet& dados, int linha) {
        // A count kept over another login's is named to the server when written: that
        // login is told.
        const QVariant id = dados.rowValue(linha, dados.fieldByName(QStringLiteral("ID_ORDEM_COMPRA_REDESPACHO")).index());
        gravacao_->substitui(id, checking::resolveConflitoItem(dados, linha,
                                                               {checking::sql::itemRedespachoNoServidor(),
                                                                QStringLiteral("ID_ORDEM_COMPRA_REDESPACHO"),
                                                                QStringLiteral("MATERIAL")}));
    };
    gravacao_->setMarcaSubstituicoes(checking::sql::marcaSubstituicoesRedespacho());

    auto* layout = new QVBoxLayout(clientArea());
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    auto* header = new QWidget(clientArea());
    header->setObjectName(QStringLiteral("pnlCabecalho"));
    buildHeader(header);
    layout->addWidget(header);
    auto* body = new QWidget(clientArea());
    buildGrid(body);
    layout->addWidget(body, 1);
    resize(859, 480 + Panel_ToolBar->sizeHint().height());
}

TF_ConferenciaFisicaRedespachoDetalhe::~TF_ConferenciaFisicaRedespachoDetalhe()
{
    // the datasets are children and outlive the members and the widgets their events use
    for (platform::Query* q : {Q_CabecalhoDetalhes, Q_ItemOrdemCompra}) {
        q->setUpdateObject(nullptr);
        q->events = {};
    }
}

void TF_ConferenciaFisicaRedespachoDetalhe::buildHeader(QWidget* parent)
{
    auto* grid = new QGridLayout(parent);
    grid->setContentsMargins(8, 6, 8, 6);
    grid->setVerticalSpacing(4);
    auto caption = [](const QString& text, QWidget* owner) {
        auto* label = new QLabel(text, owner);
        QPalette p = label->palette();
        p.setColor(QPalette::WindowText, kNavy);
        label->setPalette(p);
        return label;
    };
    auto text = [this](const QString& field, QWidget* owner, const QColor& color) { return texts_.cria(field, owner, color); };

    grid->addWidget(caption(QStringLiteral("Destino"), parent), 0, 0);
    grid->addWidget(text(QStringLiteral("EMPRESA_DESTINO"), parent, kNavy), 0, 1);
    grid->addWidget(caption(QStringLiteral("Fornecedor"), parent), 1, 0);
    grid->addWidget(text(QStringLiteral("FORNECEDOR"), parent, kNavy), 1, 1);
    grid->addWidget(caption(QStringLiteral("Emissão"), parent), 2, 0);
    grid->addWidget(text(QStringLiteral("DATA_EMISSAO"), parent, kNavy), 2, 1);
    grid->addWidget(caption(QStringLiteral("Previsão de Entrega"), parent), 3, 0);
    grid->addWidget(text(QStringLiteral("PREVISAO_ENTREGA"), parent, kNavy), 3, 1);

    auto* ordem = new QGroupBox(QStringLiteral("   Ordem Compra   "), parent);
    ordem->setObjectName(QStringLiteral("GroupBox_OrdemCompra"));
    auto* ordemLayout = new QGridLayout(ordem);
    ordemLayout->addWidget(caption(QStringLiteral("Documento"), ordem), 0, 0);
    ordemLayout->addWidget(text(QStringLiteral("DOCUMENTO_OC"), ordem, kNavy), 0, 1);
    ordemLayout->addWidget(caption(QStringLiteral("Situação"), ordem), 1, 0);
    lblSituacao = text(QStringLiteral("SITUACAOREDESPACHO"), ordem, kRed);
    ordemLayout->addWidget(lblSituacao, 1, 1);
    grid->addWidget(ordem, 0, 2, 4, 1);
    grid->setColumnStretch(1, 1);
}

void TF_ConferenciaFisicaRedespachoDetalhe::buildGrid(QWidget* parent)
{
    auto* layout = new QVBoxLayout(parent);
    layout->setContentsMargins(0, 0, 0, 0);
    View_ItensOrdemCompra = new platform::DataGrid(parent);
    View_ItensOrdemCompra->setAccessibleName(QStringLiteral("Itens conferidos"));
    View_ItensOrdemCompra->setObjectName(QString(kGrid));
    View_ItensOrdemCompra->setBandHeadersVisible(false);
    View_ItensOrdemCompra->addBand({});
    const QString grid(kGrid);
    View_ItensOrdemCompra->addColumn(checking::colunaSomenteLeitura(grid, QStringLiteral("Material"), QStringLiteral("CODIGO_MATERIAL"), 90));
    View_ItensOrdemCompra->addColumn(checking::colunaSomenteLeitura(grid, QStringLiteral("Nome"), QStringLiteral("MATERIAL"), 565));
    View_ItensOrdemCompra->addColumn(
        checking::colunaSomenteLeitura(grid, QStringLiteral("Unidade"), QStringLiteral("CODIGO_UNIDADE_MEDIDA"), 63));
    View_ItensOrdemCompra->addColumn(checking::colunaQuantidadeConferida(grid));
    View_ItensOrdemCompra->evenRowColor = kEvenRows;
    View_ItensOrdemCompra->oddRowColor = Qt::white;
    View_ItensOrdemCompra->setColumnsFitWidth(true);
    View_ItensOrdemCompra->setCommitsOnEscape(true); // "&Sair" saves the typed quantities
    View_ItensOrdemCompra->setDataSet(Q_ItemOrdemCompra);
    // Read-only quantities are written in black on their grey.
    View_ItensOrdemCompra->onCustomDrawCell = [this](int, int col, platform::CellStyle& style) {
        const GridColumn& c = View_ItensOrdemCompra->column(col);
        if (c.fieldName == QLatin1String("QUANTIDADE_CONFERIDA") && !c.editing)
            style.text = Qt::black;
    };
    layout->addWidget(View_ItensOrdemCompra);
}

// --- opening -------------------------------------------------------------------------------

void TF_ConferenciaFisicaRedespachoDetalhe::FormShow()
{
    // Read again: the list comes back on the row the user was on.
    const checking::LinhaAtual linha(*View_ItensOrdemCompra, QStringLiteral("ID_ORDEM_COMPRA_REDESPACHO"));
    TF_Single_Form5::FormShow();
    GridColumn& quantidade = *View_ItensOrdemCompra->columnByField(QStringLiteral("QUANTIDADE_CONFERIDA"));
    quantidade.editing = true;
    quantidade.contentColor = palette().color(QPalette::ToolTipBase);
    B_Conferir->setEnabled(true);
    const QString situacao = situacao_fechamento_redespacho.trimmed();
    if (situacao == QLatin1String("A") || situacao == QLatin1String("R") || situacao == QLatin1String("C"))
        B_Conferir->setEnabled(false);
    fecha_ = situacao == QLatin1String("P");
    if (!fecha_) {
        B_Conferir->setText(QStringLiteral("&Reabrir"));
        quantidade.contentColor = kQuantidadeFechada;
        quantidade.editing = false;
    } else {
        B_Conferir->setText(QStringLiteral("&Fechar"));
    }
    View_ItensOrdemCompra->refreshColumns();

    // The version first: a count written elsewhere while the list is read is then seen
    // by the next close.
    gravacao_->setParam(QStringLiteral("ANO_ORDEM_COMPRA"), ano_ordem_compra);
    gravacao_->setParam(QStringLiteral("NUMERO_ORDEM_COMPRA"), numero_ordem_compra);
    gravacao_->leVersao();
    {
        fechandoLista_ = true;
        const auto lida = qScopeGuard([this] { fechandoLista_ = false; });
        Q_ItemOrdemCompra->close();
    }
    Q_ItemOrdemCompra->open();
    Q_CabecalhoDetalhes->close();
    Q_CabecalhoDetalhes->open();
    contagensGuardadas_.clear(); // the window's own reading: its callers keep what they need
    linha.volta();
}

void TF_ConferenciaFisicaRedespachoDetalhe::Q_CabecalhoDetalhesBeforeOpen()
{
    Q_CabecalhoDetalhes->paramByName(QStringLiteral("NUMERO_ORDEM_COMPRA")).setAsFloat(numero_ordem_compra);
    Q_CabecalhoDetalhes->paramByName(QStringLiteral("ANO_ORDEM_COMPRA")).setAsFloat(ano_ordem_compra);
}

void TF_ConferenciaFisicaRedespachoDetalhe::Q_ItemOrdemCompraBeforeOpen()
{
    Q_ItemOrdemCompra->paramByName(QStringLiteral("NUMERO_ORDEM_COMPRA")).setAsFloat(numero_ordem_compra);
    Q_ItemOrdemCompra->paramByName(QStringLiteral("ANO_ORDEM_COMPRA")).setAsFloat(ano_ordem_compra);
}

void TF_ConferenciaFisicaRedespachoDetalhe::mostraCabecalho()
{
    texts_.mostra(*Q_CabecalhoDetalhes);
}

void TF_ConferenciaFisicaRedespachoDetalhe::Q_ItemOrdemCompraAfterPost()
{
    // On to the next row (the last row stays where it is); not while GravaItens saves, so
    // that a failing save leaves the list on the row that was being typed.
    if (gravandoItens_)
        return;
    platform::DataGrid* grid = View_ItensOrdemCompra;
    const int next = Q_ItemOrdemCompra->recNo(); // the row after the one posted, from 0
    // Not when the post came from moving to another row: the focus is where the user put it.
    if (next < Q_ItemOrdemCompra->recordCount() && grid->focusedColumn() >= 0 && grid->currentIndex().row() == next - 1)
        grid->setFocusedCell(next, grid->focusedColumn());
}

// --- saving, closing and re-opening ----------------------------------------------------------

void TF_ConferenciaFisicaRedespachoDetalhe::GravaItens()
{
    trata(gravaItens());
}

checking::GravacaoPorSituacao::Resultado TF_ConferenciaFisicaRedespachoDetalhe::gravaItens(bool exigeVersao,
                                                                                        const std::function<void()>& dentro)
{
    // One transaction for every typed quantity, while the redispatch keeps the situation
    // the window shows: rolled back as a whole on error, and the cache keeps every change
    // for the next attempt.
    gravacao_->setParam(QStringLiteral("ANO_ORDEM_COMPRA"), ano_ordem_compra);
    gravacao_->setParam(QStringLiteral("NUMERO_ORDEM_COMPRA"), numero_ordem_compra);
    platform::DataSet& item = *Q_ItemOrdemCompra;
    if (!item.active())
        listaFechada();
    if (item.isEmpty())
        return gravacao_->grava({}, codigo(situacao_fechamento_redespacho), exigeVersao, dentro);
    if (item.state() == DataSetState::Browse)
        item.edit();
    return gravacao_->gravaItens(item, nullptr, codigo(situacao_fechamento_redespacho), gravandoItens_, exigeVersao, dentro);
}

void TF_ConferenciaFisicaRedespachoDetalhe::trata(checking::GravacaoPorSituacao::Resultado resultado)
{
    switch (resultado) {
    case checking::GravacaoPorSituacao::Resultado::Gravado:
        checking::avisaContagensSubstituidas(ano_ordem_compra, numero_ordem_compra, QVariant());
        return;
    case checking::GravacaoPorSituacao::Resultado::SituacaoAlterada:
        situacaoAlterada();
    case checking::GravacaoPorSituacao::Resultado::VersaoAlterada:
        // Nothing written: the list is read again with the counts typed here kept.
        platform::messageDlg(checking::mensagemVersaoAlterada(), MsgType::Warning);
        recarregaMantendoDigitado(contagensDigitadas());
        throw EAbort();
    case checking::GravacaoPorSituacao::Resultado::GravadoAntes:
        // The previous save (a close, maybe) was written.
        mostraComoEsta(checking::mensagemGravacaoConcluida(), contagensDigitadas());
    }
}

void TF_ConferenciaFisicaRedespachoDetalhe::listaFechada()
{
    // Nothing is written over a list the user no longer sees: the window is read again,
    // after learning whether a save cut off by the lost connection was written.
    const bool concluida = gravacao_->gravacaoIncerta() && gravacao_->gravacaoAnteriorConcluida();
    mostraComoEsta(concluida ? checking::mensagemGravacaoConcluida() : checking::mensagemTelaRecarregada(), contagensGuardadas_);
}

void TF_ConferenciaFisicaRedespachoDetalhe::mostraComoEsta(const QString& mensagem, QList<checking::ContagemDigitada> contagens)
{
    platform::messageDlg(mensagem, MsgType::Information);
    situacao_fechamento_redespacho = checking::buscaSituacaoRedespacho(ano_ordem_compra, numero_ordem_compra);
    recarregaMantendoDigitado(std::move(contagens));
    if (workspace.localiza)
        workspace.localiza();
    throw EAbort();
}

QList<checking::ContagemDigitada> TF_ConferenciaFisicaRedespachoDetalhe::contagensDigitadas() const
{
    return checking::contagensDigitadas(*Q_ItemOrdemCompra, QStringLiteral("ID_ORDEM_COMPRA_REDESPACHO"));
}

void TF_ConferenciaFisicaRedespachoDetalhe::recarregaMantendoDigitado(QList<checking::ContagemDigitada> contagens)
{
    const checking::LinhaAtual linha(*View_ItensOrdemCompra, QStringLiteral("ID_ORDEM_COMPRA_REDESPACHO"));
    if (Q_ItemOrdemCompra->active())
        Q_ItemOrdemCompra->cancel();
    FormShow();
    if (!fecha_)
        return; // a closed count takes no quantities
    checking::redigitaContagens(*Q_ItemOrdemCompra, contagens, QStringLiteral("ID_ORDEM_COMPRA_REDESPACHO"),
                                QStringLiteral("MATERIAL"), [this](const QVariant& id) { gravacao_->substitui(id, true); });
    linha.volta(); // typing the counts again moved along the list
}

void TF_ConferenciaFisicaRedespachoDetalhe::situacaoAlterada()
{
    platform::messageDlg(checking::mensagemRedespachoAlterado(), MsgType::Warning);
    situacao_fechamento_redespacho = checking::buscaSituacaoRedespacho(ano_ordem_compra, numero_ordem_compra);
    FormShow();
    if (workspace.localiza)
        workspace.localiza();
    throw EAbort();
}

void TF_ConferenciaFisicaRedespachoDetalhe::postaEditor()
{
    // The toolbar's buttons take no focus: a count typed into a cell still open is part of
    // what the button saves (and of what a reading again keeps).
    if (!View_ItensOrdemCompra->postEditor())
        throw EAbort();
}

void TF_ConferenciaFisicaRedespachoDetalhe::B_ConferirClick()
{
    if (!B_Conferir->isEnabled())
        return;
    postaEditor();
    // In one transaction, and only while nobody else wrote to the count since this window
    // read or saved it: the quantities typed here and the change of situation.
    const QString nova = fecha_ ? QStringLiteral("F") : QStringLiteral("P");
    trata(gravaItens(true, [&] {
        if (!checking::mudaSituacaoRedespacho(ano_ordem_compra, numero_ordem_compra, codigo(situacao_fechamento_redespacho), nova))
            throw platform::EDatabaseError(checking::mensagemRedespachoAlterado()); // the order is locked: cannot happen
    }));
    if (workspace.localiza)
        workspace.localiza();
    if (nova == QLatin1String("F")) {
        close();
        return;
    }
    situacao_fechamento_redespacho = QStringLiteral("P");
    FormShow();
}

void TF_ConferenciaFisicaRedespachoDetalhe::B_SairClick()
{
    // The typed quantities are saved in every situation; a save that fails keeps the
    // window open with them.
    postaEditor();
    if (Q_ItemOrdemCompra->active() && !Q_ItemOrdemCompra->isEmpty())
        GravaItens();
    else
        checking::avisaContagensSubstituidas(ano_ordem_compra, numero_ordem_compra, QVariant());
    TF_Single_Form5::B_SairClick();
}
