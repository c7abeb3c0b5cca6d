// Validation of a production label on the label thread, before its box is recorded: the
// pieces traceability still allows, the production order and its item, the weighing
// limits, the language, the stock horizon and the expiry, the order's start and yield
// parameter, a traced origin's balance and a return label's balance. Each failure is
// shown in the standard message window with its own font size and the error sound; the
// first failure ends the checks, except the balance of a return label, which the user
// learns in any case. Every query runs on the run's own connection.
#include "GeraEtiquetaTesteira.h"

#include "DatabaseRoutines.h"
#include "ValidacaoSql.h"
#include "ValoresParametro.h"
#include "core/Exceptions.h"
#include "core/FormatSettings.h"
#include "db/Database.h"
#include "db/Query.h"

#include <cmath>

using namespace labels::parametro;
using platform::floatToStr;
using platform::formatFloat;

namespace {

// Steps handle a failed statement each in its own way, but one that met the run's time
// limit ends the run: the server is not answering, and every later step would wait too.
// Called inside a handler, it throws the error on.
void terminaSeTempoEsgotado(const std::exception& e)
{
    const auto* erro = dynamic_cast<const platform::EDatabaseError*>(&e);
    if (erro && erro->sqlState() == platform::Database::kStatementTimeout)
        throw;
}

QString textoDe(const std::exception& e)
{
    if (const auto* erro = dynamic_cast<const platform::Exception*>(&e))
        return erro->message();
    return QString::fromUtf8(e.what());
}

// An id or number of the label as the messages write it: digits, no trailing zeros.
QString numeroTexto(const QVariant& v)
{
    return vazio(v) ? QString() : floatToStr(platform::Field::variantToFloat(v));
}

// Weights are kept with three decimals; sums of them are compared at that precision so
// that a total equal to the limit is not taken for one a hair above it.
double gramas(double peso)
{
    return std::round(peso * 1000.0);
}

QString ordemNaoIniciadaTexto()
{
    return QStringLiteral("Ordem de Produção não Iniciada pelo Controle de Produção!");
}

} // namespace

void TGeraEtiquetaTesteira::falha(const QString& texto, int tamanhoFonte)
{
    validouEtq = false;
    mensagem(texto, tamanhoFonte, true);
}

void TGeraEtiquetaTesteira::ValidarEtiqueta()
{
    // One reading of the server's clock for every date check of the label.
    const QDateTime agora = data::DataHoraServidor(dataBaseNameThread);
    const TEtiqueta& e = etiqueta;

    if (e.validaPcPrdRastreabilidade)
        validarPecasRastreaveis();

    if (e.origemProcessoLinha == u"T") {
        // Lines of this origin print the factory code in the barcode and have no order
        // checks.
        if (validouEtq && e.imprimeCodigoFabricaCodBar && e.codigoFabricaCodBar.isEmpty())
            falha(QStringLiteral("É necessário parametrizar o Código de Fábrica no Cadastro de Linhas de Produção! Linha código => ") +
                      floatToStr(e.idLinhaProducao),
                  20);
    } else if (validouEtq && e.operacaoProcessoTela != u"RE" && e.operacaoProcessoTela != u"RP") {
        validarOrdem();
    }

    validarDatas(agora);

    if (e.utilizaRendimento && e.origemProcessoLinha == u"D") {
        if (validouEtq && e.operacaoProcessoTela != u"RE" && !ordemIniciada())
            falha(ordemNaoIniciadaTexto(), 25);
        if (validouEtq && e.producao == 1)
            validarRendimento();
    }

    if (validouEtq && !vazio(e.idRastreioOrigem))
        validarRastreioOrigem();

    if (e.etiquetaRetornoMateriaPrima) {
        if (validouEtq && !ordemIniciada())
            falha(ordemNaoIniciadaTexto(), 25);
        // The balance is checked even after another failure.
        validarSaldoRetorno();
    }
}

void TGeraEtiquetaTesteira::validarPecasRastreaveis()
{
    const TEtiqueta& e = etiqueta;
    double restante = 0;
    try {
        platform::Query q(dataBaseNameThread, nullptr);
        q.setSql(labels::sql::pecasRestantes());
        texto(q.paramByName(QStringLiteral("CODIGO_PRODUTO")), e.codigoProduto);
        numero(q.paramByName(QStringLiteral("ID_ITEM_TABELA_PCP")), e.idItemTabelaPcp);
        q.open();
        if (!q.isEmpty())
            restante = q.fieldByName(QStringLiteral("QUANTIDADE_PC_RESTANTE")).asFloat();
    } catch (const std::exception& erro) {
        terminaSeTempoEsgotado(erro);
        // pieces that cannot be counted are not allowed, without a message
        validouEtq = false;
        return;
    }
    const auto texto = [restante](int informada) {
        return QStringLiteral("Rastreabilidade Ativada para esta OP!\r\rQuantidade de Peças informada (") + QString::number(informada) +
               QStringLiteral(") ultrapassou a quantidade restante possível(") + floatToStr(restante) +
               QStringLiteral(") em Relação a Matéria Prima que Entrou na Produção!");
    };
    if (e.etiquetaRetornoMateriaPrima && restante < e.qtdEtiquetas)
        falha(texto(e.qtdEtiquetas), 18);
    else if (restante < e.qtdPC)
        falha(texto(e.qtdPC), 18);
}

void TGeraEtiquetaTesteira::validarOrdem()
{
    const TEtiqueta& e = etiqueta;
    // The order and the lot must exist; a lookup that fails reads as missing.
    const auto busca = [this](const QString& tabela, const QString& campo, const data::Variant& chave) {
        try {
            return data::BuscaCampo(tabela, campo, campo, {}, chave, dataBaseNameThread);
        } catch (const std::exception& erro) {
            terminaSeTempoEsgotado(erro);
            return data::Variant::null();
        }
    };
    const data::Variant ordem =
        busca(QStringLiteral("TAVRO_PCP.TABELA_PCP"), QStringLiteral("ID_TABELA_PCP"), data::Variant::fromQVariant(e.idTabelaPcp));
    const data::Variant lote =
        busca(QStringLiteral("TAVRO_PCP.PARAMETRO_LOTE"), QStringLiteral("Numero_Lote"), data::Variant::floating(e.numeroLote));
    if (ordem.isNull())
        return falha(QStringLiteral("Ordem de Produção não informada!\rÉ necessário Informar!"), 24);
    if (lote.isNull())
        return falha(QStringLiteral("Informe o Lote!"), 35);
    if (e.codigoProduto.trimmed().isEmpty())
        return falha(QStringLiteral("Informe o Produto!"), 35);
    if (e.qtdPC == 0)
        return falha(QStringLiteral("Informe a Quantidade de Peças!"), 35);
    if (e.validaTara && e.tara < 0)
        return falha(QStringLiteral("Tara inválida, não pode ser negativa!"), 30);
    if (e.validaPeso && e.pesoLiquido == 0)
        return falha(QStringLiteral("Peso inválido!\rPeso 0(zerado)!"), 30);
    if (e.validaQtdMinima && e.qtdPC < e.qtdPcMinima)
        return falha(QStringLiteral("Quantidade inferior à quantidade mínima exigida para cada caixa!\r( Mínimo: ") +
                         QString::number(e.qtdPcMinima) + QStringLiteral(" )"),
                     20);
    if (e.validaQtdMaxima && e.qtdPC > e.qtdPcMaxima)
        return falha(QStringLiteral("Quantidade superior à quantidade máxima permitida para cada caixa! ( Máximo: ") +
                         QString::number(e.qtdPcMaxima) + QStringLiteral(" )"),
                     20);

    // The item: not paused, not concluded, nothing produced by hand.
    QString situacao;
    double produzida = 0;
    bool existe = false;
    try {
        platform::Query q(dataBaseNameThread, nullptr);
        q.setSql(labels::sql::situacaoItem());
        numero(q.paramByName(QStringLiteral("id_item_tabela_pcp")), e.idItemTabelaPcp);
        texto(q.paramByName(QStringLiteral("codigo_produto")), e.codigoProduto);
        q.open();
        existe = !q.isEmpty();
        if (existe) {
            situacao = q.fieldByName(QStringLiteral("SITUACAO")).asString();
            produzida = q.fieldByName(QStringLiteral("QUANTIDADE_PRODUZIDA")).asFloat();
        }
    } catch (const std::exception& erro) {
        terminaSeTempoEsgotado(erro);
        return falha(textoDe(erro), 12);
    }
    if (existe) {
        if (situacao == u"P")
            return falha(QStringLiteral("Item em Pausa!"), 35);
        if (situacao == u"C")
            return falha(QStringLiteral("Item já concluído!"), 35);
        if (produzida > 0)
            return falha(QStringLiteral("Operação não permitida! Já existe lançamento de produção manual para este produto ") +
                             e.codigoProduto + QStringLiteral(" e OP ") + numeroTexto(e.idTabelaPcp) + QStringLiteral(" !"),
                         18);
    }

    if (e.OrdemProducaoGenerica) {
        validarItemGenerico();
        if (!validouEtq)
            return;
    }

    if (e.validaIdiomaProduto) {
        data::Variant descricao;
        try {
            descricao = data::BuscaCampo(QStringLiteral("TAVRO_VEN.PRODUTO_PCP"), QStringLiteral("DESCRICAO"),
                                         QStringLiteral("SEQUENCIAL_PRODUTO"), {{QStringLiteral("ID_IDIOMA"), e.idIdioma}},
                                         data::Variant::floating(e.sequencialProduto), dataBaseNameThread);
        } catch (const std::exception& erro) {
            terminaSeTempoEsgotado(erro);
            descricao = data::Variant::null();
        }
        if (descricao.isNull())
            return falha(QStringLiteral("Idioma não cadastrado para o produto selecionado!"), 20);
    }

    if (e.validaPesoMinimoMaximo && (e.pesoLiquido > e.pesoMaximo || e.pesoLiquido < e.pesoMinimo)) {
        const QString kg = QStringLiteral("0.000 Kg");
        falha(QStringLiteral("Peso inválido!\rDeve estar entre ") + formatFloat(kg, e.pesoMinimo) + QStringLiteral(" e ") +
                  formatFloat(kg, e.pesoMaximo),
              23);
    }
}

void TGeraEtiquetaTesteira::validarItemGenerico()
{
    // A generic order's item closes itself with the label that reaches its planned
    // quantity plus tolerance: that label still passes, a return beyond it does not.
    const TEtiqueta& e = etiqueta;
    bool excedeRetorno = false;
    try {
        platform::Query q(dataBaseNameThread, nullptr);
        q.setSql(labels::sql::producaoOrdemGenerica());
        numero(q.paramByName(QStringLiteral("id_tabela_pcp")), e.idTabelaPcp);
        texto(q.paramByName(QStringLiteral("codigo_produto")), e.codigoProduto);
        numero(q.paramByName(QStringLiteral("id_item_tabela_pcp")), e.idItemTabelaPcp);
        q.open();
        if (q.isEmpty() || q.fieldByName(QStringLiteral("SITUACAO")).asString() != u"A")
            return;
        const double produzir = q.fieldByName(QStringLiteral("QUANTIDADE_PRODUZIR")).asFloat();
        double total = 0;
        if (e.unidadeMedidaProduto != u"U") {
            const double peso = q.fieldByName(QStringLiteral("PESO")).asFloat();
            total = gramas(peso + (e.etiquetaRetornoMateriaPrima ? e.pesoRetornoMateriaPrima : e.pesoLiquido));
        } else {
            const double quantidade = q.fieldByName(QStringLiteral("QUANTIDADE")).asFloat();
            total = gramas(quantidade + (e.etiquetaRetornoMateriaPrima ? e.qtdEtiquetas : 1));
        }
        if (gramas(produzir) < total) {
            platform::Query conclui(dataBaseNameThread, nullptr);
            conclui.setSql(labels::sql::concluiItem());
            numero(conclui.paramByName(QStringLiteral("id_item_tabela_pcp")), e.idItemTabelaPcp);
            conclui.paramByName(QStringLiteral("sequencial_produto")).setAsFloat(e.sequencialProduto);
            conclui.execSql();
            platform::Database& db = platform::Database::byName(dataBaseNameThread);
            if (db.inTransaction())
                db.commit();
            excedeRetorno = e.etiquetaRetornoMateriaPrima;
        }
    } catch (const std::exception& erro) {
        terminaSeTempoEsgotado(erro);
        return; // the item stays as it is and the label passes
    }
    if (excedeRetorno)
        falha(QStringLiteral("Peso do retorno Matéria-Prima, ultrapassou o item programado na OP!"), 35);
}

void TGeraEtiquetaTesteira::validarDatas(const QDateTime& agora)
{
    const TEtiqueta& e = etiqueta;
    if (validouEtq && e.validarDataValidade) {
        // The production day may lie at most the stock horizon ahead of today.
        QDate limite;
        try {
            platform::Query q(dataBaseNameThread, nullptr);
            q.setSql(labels::sql::diasFuturosEstoque());
            texto(q.paramByName(QStringLiteral("codigo_produto")), e.codigoProduto);
            q.open();
            if (!q.isEmpty()) {
                const double dias = q.fieldByName(QStringLiteral("DIAS_FUTUROS_ESTOQUE")).asFloat();
                limite = agora.addMSecs(qint64(std::llround(dias * 86400000.0))).date();
            }
        } catch (const std::exception& erro) {
            terminaSeTempoEsgotado(erro);
            limite = QDate();
        }
        if (limite.isValid() && e.dataProducao.isValid() && limite < e.dataProducao.date())
            falha(QStringLiteral("Data de Produção(") + platform::dateToStr(e.dataProducao) + QStringLiteral(") inválida!!") +
                      QStringLiteral("\r") +
                      QStringLiteral("A maior data possível setada nos parâmetros de Materiais (parâmetro \"Dias Futuro Estoque\") é ") +
                      platform::dateToStr(limite.startOfDay()) + QStringLiteral(".") + QStringLiteral("\r") +
                      QStringLiteral("Altere o parâmetro ou modifique a data de produção na Ordem de Produção."),
                  20);
    }
    // An expiry already past (to the second) is refused; a label without one as well.
    if (validouEtq && e.dataValidade < agora)
        falha(QStringLiteral("Data de Validade(") + platform::dateToStr(e.dataValidade) + QStringLiteral(") inválida!!"), 20);
}

bool TGeraEtiquetaTesteira::ordemIniciada()
{
    try {
        platform::Query q(dataBaseNameThread, nullptr);
        q.setSql(labels::sql::situacaoOrdemProducao());
        numero(q.paramByName(QStringLiteral("id_tabela_pcp")), etiqueta.idTabelaPcp);
        q.open();
        return !q.isEmpty() && q.fieldByName(QStringLiteral("SITUACAO")).asString() == u"Iniciada";
    } catch (const std::exception& erro) {
        terminaSeTempoEsgotado(erro);
        return true; // a situation that cannot be read refuses nothing
    }
}

void TGeraEtiquetaTesteira::validarRendimento()
{
    bool semParametro = false;
    try {
        platform::Query q(dataBaseNameThread, nullptr);
        q.setSql(labels::sql::parametroRendimento());
        q.paramByName(QStringLiteral("sequencial_produto")).setAsFloat(etiqueta.sequencialProduto);
        q.open();
        semParametro = q.isEmpty();
    } catch (const std::exception& erro) {
        terminaSeTempoEsgotado(erro);
        return;
    }
    if (semParametro)
        falha(QStringLiteral("Rendimento ativado!!!\rProduto ") + etiqueta.codigoProduto.trimmed() +
                  QStringLiteral(" não possui \"parâmetro de rendimento\" cadastrado.") + QStringLiteral("\r") +
                  QStringLiteral("Processo abortado!"),
              25);
}

void TGeraEtiquetaTesteira::validarRastreioOrigem()
{
    // Raw material received under traceability: a label may not take more weight than
    // what is left of it (only weighed products are counted).
    const TEtiqueta& e = etiqueta;
    TRastreioOrigem rastreio;
    CarregarRastreioOrigem(rastreio, platform::Field::variantToFloat(e.idRastreioOrigem));
    if (rastreio.unidadeMedida.toUpper() != u"KG")
        return;
    const bool insuficiente = e.etiquetaRetornoMateriaPrima ? rastreio.saldoProduzir < e.pesoRetornoMateriaPrima
                                                            : e.pesoLiquido > rastreio.saldoProduzir;
    if (!insuficiente)
        return;
    const QString peso = QStringLiteral("#####0.00");
    falha(QStringLiteral("Atenção! Saldo a produzir insuficiente! Quantidade recepcionada: ") +
              formatFloat(peso, rastreio.pesoRecepcionado) + QStringLiteral(" Kg, Quantidade Produzida ") +
              formatFloat(peso, rastreio.pesoProduzido) + QStringLiteral(" Kg. Ordem de Recebimento ") +
              floatToStr(rastreio.idOrdemRecebimento) + QStringLiteral(" de ") + platform::dateToStr(rastreio.dataRecebimento) +
              QStringLiteral(" ID. Rastreio: ") + floatToStr(rastreio.idRastreioOrigem),
          18);
}

void TGeraEtiquetaTesteira::validarSaldoRetorno()
{
    // Raw material goes back to stock only up to what the order's deboning weighed of the
    // piece type the product returns, less what was already returned.
    const TEtiqueta& e = etiqueta;
    double falta = 0;
    try {
        platform::Query q(dataBaseNameThread, nullptr);
        q.setSql(labels::sql::saldoRetorno());
        numero(q.paramByName(QStringLiteral("ID_TABELA_PCP")), e.idTabelaPcp);
        q.paramByName(QStringLiteral("SEQUENCIAL_PRODUTO")).setAsFloat(e.sequencialProduto);
        q.open();
        if (q.isEmpty())
            return;
        const double saldo = q.fieldByName(QStringLiteral("SALDO_RETORNO")).asFloat();
        if (gramas(saldo) - gramas(e.pesoRetornoMateriaPrima) >= 0)
            return;
        falta = e.pesoRetornoMateriaPrima - saldo;
    } catch (const std::exception& erro) {
        terminaSeTempoEsgotado(erro);
        return;
    }
    falha(QStringLiteral("Atenção! Não há saldo para realizar o Retorno de Estoque. Para esta operação é necessário que exista ao menos ") +
              formatFloat(QStringLiteral("#,##0.000"), falta) + QStringLiteral("Kg lançados na Entrada da Produção !"),
          25);
}

void TGeraEtiquetaTesteira::CarregarRastreioOrigem(TRastreioOrigem& rastreio, double idRastreio)
{
    rastreio = TRastreioOrigem{};
    platform::Query q(dataBaseNameThread, nullptr);
    q.setSql(labels::sql::rastreioOrigem());
    q.paramByName(QStringLiteral("id_recepcao_item_rastreado")).setAsFloat(idRastreio);
    q.open();
    if (q.isEmpty())
        return;
    rastreio.idRastreioOrigem = q.fieldByName(QStringLiteral("ID_RECEPCAO_ITEM_RASTREADO")).asFloat();
    rastreio.idOrdemRecebimento = q.fieldByName(QStringLiteral("ID_ORDEMRECEBIMENTO")).asFloat();
    rastreio.dataRecebimento = q.fieldByName(QStringLiteral("DATA_RECEPCAO")).asDateTime();
    rastreio.pesoRecepcionado = q.fieldByName(QStringLiteral("RECEPCIONADO")).asFloat();
    rastreio.pesoProduzido = q.fieldByName(QStringLiteral("PRODUZIDO")).asFloat();
    rastreio.saldoProduzir = q.fieldByName(QStringLiteral("SALDO")).asFloat();
    rastreio.unidadeMedida = q.fieldByName(QStringLiteral("CODIGO_UNIDADE_MEDIDA")).asString();
}
