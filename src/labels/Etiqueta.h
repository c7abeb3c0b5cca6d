#pragma once
// One run of production labels, as the window that asks for it describes it. The label
// thread keeps its own copy: texts and values are copied, the controls and datasets are
// shared with the creator, which keeps them alive for the whole run ("or none" fields
// may be null, and the step that uses them is then skipped).

#include <QDateTime>
#include <QList>
#include <QString>
#include <QVariant>
#include <memory>

class QProgressBar;
class QStatusBar;
class QTimer;
class QWidget;
namespace platform {
class DataSet;
}

// A slaughter lot and the pieces of it in the box.
struct TLoteAbate
{
    QVariant idLoteAbate;
    QVariant quantidadePeca;
};

// A traced receiving item: what was received and what production already used of it.
struct TRastreioOrigem
{
    double idOrdemRecebimento = 0;
    QDateTime dataRecebimento;
    double idRastreioOrigem = 0;
    double pesoRecepcionado = 0;
    double pesoProduzido = 0;
    double saldoProduzir = 0;
    QString unidadeMedida;
};

struct TEtiqueta
{
    QProgressBar* BarraProgressao = nullptr;
    QStatusBar* BarraStatus = nullptr;
    platform::DataSet* Q_Rastreabilidade = nullptr;
    platform::DataSet* Q_Resumo = nullptr;
    platform::DataSet* Q_BuscaPallet = nullptr;
    platform::DataSet* Q_SaldoProducao = nullptr;
    int iteracaoEtiquetas = 0;
    bool geraLoteEntrada = false;
    bool geraProducaoAutomatica = false;
    bool validaTesteira = false;
    bool seta2ViaImpressa = false;
    QVariant idMotivoSegundaVia;
    bool validaPcPrdRastreabilidade = false;
    bool atualizaPrateleira = false;
    bool usaSpoolImpressora = false;
    bool imprimeTesteira = false;
    bool utilizaRendimento = false;
    bool OrdemProducaoGenerica = false;
    bool retornoValidacaoTesteira = false;
    int qtdEtiquetas = 0;
    bool validaQtdMinima = false;
    int qtdPcMinima = 0;
    bool validaQtdMaxima = false;
    int qtdPcMaxima = 0;
    bool validaPesoMinimoMaximo = false;
    double pesoMinimo = 0;
    double pesoMaximo = 0;
    bool ImprimePallet = false;
    double PreEtiquetaID = 0;
    double PreEtiquetaQtdePecas = 0;
    QString PreEtiquetasLeitura;
    QVariant idLoteEntradaGerado;
    QString origemProcessoLinha;
    QString operacaoProcessoTela;
    double sequencialProduto = 0;
    QString codigoProduto;
    QString unidadeMedidaProduto;
    QString tipoPrateleira;
    QString portaImpressora;
    int qtdPC = 0;
    bool validaTara = false;
    double tara = 0;
    double taraEmbalagem = 0;
    double taraCaixa = 0;
    bool validaPeso = false;
    double pesoLiquido = 0;
    double pesoBruto = 0;
    QDateTime dataProducao;
    QDateTime dataImpressa;
    bool validarDataValidade = false;
    QDateTime dataValidade;
    QVariant dataAbate;
    QVariant dataCongelamento;
    QVariant sexo;
    int producao = 0;
    int reimpressao = 0;
    int reprocessamento = 0;
    int reclassificacao = 0;
    double tipoMovimento = 0;
    QString especieMovimento;
    QString numeroCaixa;
    QString codigoSif;
    double numeroLote = 0;
    double idParametroLote = 0;
    QVariant idLocalProducao;
    QVariant tipoEmbalagem;
    QVariant idOrdemVenda;
    QVariant sequencialPedido;
    QVariant idTabelaPcp;
    QVariant idItemTabelaPcp;
    QVariant idLoteAnteriorRep;
    QString cracha;
    QVariant idCarcacaPesagem;
    QVariant idLoteEntrada;
    int banda = 0;
    double idLinhaProducao = 0;
    QVariant codigoEmpresa;
    bool validaIdiomaProduto = false;
    QVariant idIdioma;
    double idLayoutImpressao = 0;
    double idLayoutImpressaoSecundaria = 0;
    bool imprimeCodigoFabricaCodBar = false;
    QString codigoFabricaCodBar;
    QString sqlFixaImpressao;
    QVariant codigoCliente;
    QVariant codigoProdutoSimilar;
    QVariant sequencialProdutoSimilar;
    QVariant idPallet;
    QVariant idGancheira;
    qint16 atualizaLoteAbate = 0;
    QString nomeTerminal;
    // Passes to the thread when atualizaLoteAbate is 1: the thread releases it.
    std::shared_ptr<QList<TLoteAbate>> listaLoteAbate;
    double pesoPadraoReal = 0;
    bool utilizaProcessoProducao = false;
    double idProcesso = 0;
    QString agruparProcesso;
    QWidget* pnlConfirmaPesagem = nullptr;
    QTimer* TimerConfirmaPesagem = nullptr;
    double qtdeVara = 0;
    double idRecipienteIndustrial = 0;
    double taraTotalVara = 0;
    double pesoRecipiente = 0;
    platform::DataSet* Q_EtiquetaInterna = nullptr;
    QString rastreabilidade;
    platform::DataSet* Q_ParametrosAdicionais = nullptr;
    bool etiquetaInterna = false;
    bool atualizarQuantidadeEtiquetasInternasImpressas = false;
    QString dataBaseName; // blank: the module's database
    bool setaImpressaoClassificacaoFinalRastreabilidade = false;
    QString codigoBarrasEtiquetaInterna;
    QVariant idRecepcaoOrigem;
    QVariant idRastreioOrigem;
    bool etiquetaRetornoMateriaPrima = false;
    double pesoRetornoMateriaPrima = 0;
    double qtdeEtiquetaRetorno = 0;
};
