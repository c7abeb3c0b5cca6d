// Validation of production labels on the label thread, against one small production
// fixture: a deboning order with ten heads weighed, boxes of its products, a traced
// receiving item and raw material that can go back to stock. Each case changes the
// fixture or the label so that one check fails (or just passes) and reads the messages
// the run showed, with their font sizes.
#include "DataBaseFixture.h"
#include "GeraEtiquetaTesteira.h"
#include "MensagemPadrao.h"
#include "TestDatabase.h"
#include "ValidacaoSql.h"
#include "core/FormatSettings.h"
#include "db/Query.h"
#include "ui/ErrorSound.h"

#include <QApplication>
#include <QLabel>
#include <QPushButton>
#include <QSqlQuery>
#include <QtTest>

#include <functional>

using namespace platform;

namespace {

// Counts sounds instead of playing them. play and beep both add one to the same counter, so a test
// sees how many sounds a run made, whichever kind it asked for.
struct Sons : ErrorSound
{
    // Not owned: it points at the sons member of the test class, so this object must be dropped
    // before the test object goes away.
    int* contador;
    explicit Sons(int* c) : contador(c) {}
    void play(const QString&) override { ++*contador; }
    void beep() override { ++*contador; }
};

// Order 1 of the demo (deboning line 1, started) with item 1 (picanha, product 1) of
// traceability factor 2 and item 2 (contrafilé, product 2, group 1 too) of factor 3; ten
// deboning weighings of acém (product 3, piece type ACM, 20 kg each); boxes on the order:
// picanha 4 pieces / 100 kg, contrafilé 6 pieces, and of the composing group 2 acém 3 and
// paleta 1. Pieces left for picanha: 10 × 2 − (4 + 6 / 3 × 2 + max(3, 1)) = 9.
// Traced receiving item 1 of picanha: 100 kg received, 30 kg produced on order 2 (a
// returned box of 50 kg does not count): 70 kg left. Returns of picanha take back ACM:
// 200 kg weighed, 150 kg already returned: 50 kg left.
const char* const kFixture = R"(
update tavro_pcp.item_tabela_pcp set fator_rastreabilidade_desossa = 2 where id_item_tabela_pcp = 1;
update tavro_pcp.item_tabela_pcp set fator_rastreabilidade_desossa = 3 where id_item_tabela_pcp = 2;
insert into tavro_pcp.ordem_producao (id_ordem_producao, id_tabela_pcp, codigo_empresa, data_producao)
values (1, 1, 1, current_date);
insert into tavro_pec.pesagem_desossa (id_pesagem_desossa, id_ordem_producao, sequencial_produto, peso, data_pesagem)
select g, 1, 3, 20, current_date from generate_series(1, 10) g;
insert into tavro_pcp.lote_entrada (id_lote_entrada, numero_caixa, sequencial_produto, peso, quantidade,
                                    id_tabela_pcp, id_item_tabela_pcp) values
    (101, 'V101', 1, 100, 4, 1, 1), (102, 'V102', 2, 60, 6, 1, 2),
    (103, 'V103', 3, 30, 3, 1, null), (104, 'V104', 4, 10, 1, 1, null);
insert into tavro_pcp.familia_composicao_produto (id_familia_composicao_produto, id_grupo, id_grupo_composicao)
values (1, 1, 2);
insert into tavro_pcp.familia_materia_prima (id_familia, codigo_material) values (1, 1001);
update tavro_ven.produto set codigo_material = 1001 where sequencial_produto = 3;
insert into tavro_pcp.tabela_pcp (id_tabela_pcp, codigo_empresa, id_linha_producao, data_programacao, situacao)
values (2, 1, 1, current_date - 1, 'C');
insert into tavro_ven.recepcao_produto (id_recepcao_produto, codigo_empresa, data_recepcao)
values (31, 1, '2026-12-01 08:30');
insert into tavro_pcp.recepcao_item_rastreado (id_recepcao_item_rastreado, id_recepcao_produto, sequencial_produto,
                                               sif, tipo_documento, documento, lote)
values (41, 31, 1, '1234', 'NF', '555', 'L-88');
insert into tavro_pcp.lote_entrada (id_lote_entrada, numero_caixa, sequencial_produto, peso, quantidade,
                                    id_rastreio_origem, id_item_recepcao_produto, id_tabela_pcp, id_item_lote_devolucao) values
    (201, 'R201', 1, 100, 1, 41, 7, null, null), (202, 'R202', 1, 30, 1, 41, null, 2, null),
    (203, 'R203', 1, 50, 1, 41, null, 2, 9);
insert into tavro_pcp.parametros (id_parametros, codigo_empresa) values (1, 1);
insert into tavro_pcp.parametros_produto_retorno (id_parametros, sequencial_produto, tipo_peca_retorno) values (1, 1, 'ACM');
insert into tavro_pec.entrada_desossa_retorno (id_entrada_desossa_retorno, id_ordem_producao, sequencial_produto, peso_retorno)
values (1, 1, 1, 100), (2, 1, 1, 50);
)";

using Ajuste = std::function<void(TEtiqueta&, const QDate& hoje)>;

// One row of the checks test. Rows are filled by position, so a new field belongs at the end with
// a default, otherwise the values of the existing rows shift.
struct Caso
{
    const char* nome;
    QString sql;          // run on the fixture before the label
    // Called without a test for emptiness, so a case that changes nothing on the label passes the
    // no-op nada instead of an empty function.
    Ajuste ajuste;        // what the label changes
    QStringList mensagens; // "{+N}" stands for today plus N days in the short format
    // Font sizes in the same order as mensagens, one for each message.
    QList<int> tamanhos;
    // False by default: a case that expects failure can leave it out, and a passing one has to say
    // true.
    bool valida = false;
    QString depois = {}; // a query whose first value is checked ...
    QString esperado = {}; // ... against this
};

// Reads the state of item 1 after the run, to tell whether the label left it open (A) or closed it
// (C).
QString item1()
{
    return QStringLiteral("select situacao from tavro_pcp.item_tabela_pcp where id_item_tabela_pcp = 1");
}

// The first number is what the label asks for and the second what the order still allows, so
// pecas(10, 9) stands for ten pieces asked with nine left.
QString pecas(int informada, int restante)
{
    return QStringLiteral("Rastreabilidade Ativada para esta OP!\r\rQuantidade de Peças informada (%1) ultrapassou a quantidade "
                          "restante possível(%2) em Relação a Matéria Prima que Entrou na Produção!")
        .arg(informada)
        .arg(restante);
}
// Shared by the production label and the return label, which both expect this same text when the
// order is still in state A.
QString naoIniciada()
{
    return QStringLiteral("Ordem de Produção não Iniciada pelo Controle de Produção!");
}
// falta is the shortfall, not the weight asked for: returning 60 kg with 50 kg available gives
// 10,000. It comes already formatted, with three decimals.
QString semSaldoRetorno(const QString& falta)
{
    return QStringLiteral("Atenção! Não há saldo para realizar o Retorno de Estoque. Para esta operação é necessário que exista ao "
                          "menos %1Kg lançados na Entrada da Produção !")
        .arg(falta);
}
// The 100,00 kg, receipt 31, its date and tracking id 41 are fixed here and repeat rows of
// kFixture, so a change to those rows has to be made in both places. Only the produced weight
// varies between cases.
QString saldoRastreio(const QString& produzido)
{
    return QStringLiteral("Atenção! Saldo a produzir insuficiente! Quantidade recepcionada: 100,00 Kg, Quantidade Produzida %1 Kg. "
                          "Ordem de Recebimento 31 de 01/12/2026 ID. Rastreio: 41")
        .arg(produzido);
}

// Turns a label into a raw material return of peso kg, spread over one label. The weight is the
// total of the run, so a test with several labels raises qtdeEtiquetaRetorno afterwards.
void retorno(TEtiqueta& e, double peso)
{
    e.etiquetaRetornoMateriaPrima = true;
    e.pesoRetornoMateriaPrima = peso;
    e.qtdeEtiquetaRetorno = 1;
}

// The list is built once and returned by reference. checks_data and checks both reach into it by
// index, so the order must stay the same for the whole program.
const QList<Caso>& casos()
{
    static const QList<Caso> lista = [] {
        const auto nada = [](TEtiqueta&, const QDate&) {};
        QList<Caso> c;
        // Baseline for the rest: the label from valida() passes untouched and item 1 stays open.
        c.append({"every check passes", {}, nada, {}, {}, true, item1(), QStringLiteral("A")});
        // traceable pieces
        c.append({"pieces: as many as are left", {}, [](TEtiqueta& e, const QDate&) { e.qtdPC = 9; e.qtdPcMaxima = 9; }, {}, {}, true});
        // Ten pieces also exceed the box maximum of 8, yet only the traceability message is
        // expected: this check comes first and its failure keeps the box limits from being
        // reported. The passing case above raises the maximum to 9 for the same reason, so that
        // the box limit does not get in the way.
        c.append({"pieces: one more than left", {}, [](TEtiqueta& e, const QDate&) { e.qtdPC = 10; }, {pecas(10, 9)}, {18}});
        // Twelve return labels of one piece count as 12 against the 9 left. Labels and pieces are
        // not multiplied, though: in returnLabelRuns three return labels of five pieces each pass
        // with the same 9 left.
        c.append({"pieces: a return label counts its labels", {}, [](TEtiqueta& e, const QDate&) {
                      retorno(e, 10);
                      e.qtdEtiquetas = 12;
                      e.qtdPC = 1;
                  }, {pecas(12, 9)}, {18}});
        // Renaming a table that the pieces query reads makes it fail. The label is then invalid,
        // but with no message, no sound and no error in the result.
        c.append({"pieces: query error fails silently", QStringLiteral("alter table tavro_pcp.familia_composicao_produto rename to fcp"),
                  nada, {}, {}});
        // line origin T
        c.append({"origin T without factory code", {}, [](TEtiqueta& e, const QDate&) {
                      e.origemProcessoLinha = QStringLiteral("T");
                      e.imprimeCodigoFabricaCodBar = true;
                      e.idLinhaProducao = 3;
                  }, {QStringLiteral("É necessário parametrizar o Código de Fábrica no Cadastro de Linhas de Produção! Linha código => 3")}, {20}});
        // The same missing order and lot values as in the next case, plus zero pieces, all pass
        // here, because origin T skips the order checks.
        c.append({"origin T, switch off: no order checks", {}, [](TEtiqueta& e, const QDate&) {
                      e.origemProcessoLinha = QStringLiteral("T");
                      e.idTabelaPcp = 999;
                      e.numeroLote = 9999;
                      e.qtdPC = 0;
                  }, {}, {}, true});
        // order checks
        c.append({"no order and no lot: the order only", {}, [](TEtiqueta& e, const QDate&) {
                      // 999 as the order and 9999 as the lot are the values that count as not
                      // filled in. With both set only the order is reported, so the order is
                      // checked before the lot.
                      e.idTabelaPcp = 999;
                      e.numeroLote = 9999;
                  }, {QStringLiteral("Ordem de Produção não informada!\rÉ necessário Informar!")}, {24}});
        c.append({"no lot", {}, [](TEtiqueta& e, const QDate&) { e.numeroLote = 9999; }, {QStringLiteral("Informe o Lote!")}, {35}});
        c.append({"no product", {}, [](TEtiqueta& e, const QDate&) {
                      // Blanks alone count as no product. The pieces check is switched off because
                      // it looks the item up by product code and would otherwise run first with a
                      // blank one.
                      e.codigoProduto = QStringLiteral("  ");
                      e.validaPcPrdRastreabilidade = false;
                  }, {QStringLiteral("Informe o Produto!")}, {35}});
        // Zero is also below the minimum of 2, but the message asks for the quantity: a missing
        // count is caught before the box limits.
        c.append({"no pieces", {}, [](TEtiqueta& e, const QDate&) { e.qtdPC = 0; }, {QStringLiteral("Informe a Quantidade de Peças!")}, {35}});
        c.append({"negative tare", {}, [](TEtiqueta& e, const QDate&) { e.tara = -0.1; },
                  {QStringLiteral("Tara inválida, não pode ser negativa!")}, {30}});
        // Zero is also outside the 5 to 15 kg range. The message for an empty weight wins, because
        // it is checked earlier than the range.
        c.append({"zero weight", {}, [](TEtiqueta& e, const QDate&) { e.pesoLiquido = 0; },
                  {QStringLiteral("Peso inválido!\rPeso 0(zerado)!")}, {30}});
        c.append({"below the minimum pieces", {}, [](TEtiqueta& e, const QDate&) { e.qtdPC = 1; },
                  {QStringLiteral("Quantidade inferior à quantidade mínima exigida para cada caixa!\r( Mínimo: 2 )")}, {20}});
        // Nine is chosen to fit the nine pieces left on the order, so the pieces check passes and
        // the box maximum of 8 is what fails.
        c.append({"above the maximum pieces", {}, [](TEtiqueta& e, const QDate&) { e.qtdPC = 9; },
                  {QStringLiteral("Quantidade superior à quantidade máxima permitida para cada caixa! ( Máximo: 8 )")}, {20}});
        c.append({"reprocessing: no order checks", {}, [](TEtiqueta& e, const QDate&) {
                      e.operacaoProcessoTela = QStringLiteral("RE");
                      e.idTabelaPcp = 999;
                      e.qtdPC = 0;
                  }, {}, {}, true});
        // the item
        c.append({"item paused", QStringLiteral("update tavro_pcp.item_tabela_pcp set situacao = 'P' where id_item_tabela_pcp = 1"), nada,
                  {QStringLiteral("Item em Pausa!")}, {35}});
        c.append({"item concluded", QStringLiteral("update tavro_pcp.item_tabela_pcp set situacao = 'C' where id_item_tabela_pcp = 1"),
                  nada, {QStringLiteral("Item já concluído!")}, {35}});
        // A quantity produced by hand on the item blocks labels for it. The message names the
        // product code and the order.
        c.append({"item produced by hand",
                  QStringLiteral("update tavro_pcp.item_tabela_pcp set quantidade_produzida = 5 where id_item_tabela_pcp = 1"), nada,
                  {QStringLiteral("Operação não permitida! Já existe lançamento de produção manual para este produto 50101 e OP 1 !")}, {18}});
        // generic order: 100 kg planned plus 10 %, 100 kg produced
        const QString planejado = QStringLiteral(
            "update tavro_pcp.item_tabela_pcp set quantidade_produzir = 100, tolerancia = 10 where id_item_tabela_pcp = 1");
        // The limit is 100 kg plus 10 %, so 110 kg. Box V101 already has 100 kg and the label adds
        // 10, which reaches the limit without passing it, and the item stays open.
        c.append({"generic: exactly the planned total stays open", planejado, nada, {}, {}, true, item1(), QStringLiteral("A")});
        // 100 + 10.001 = 110.001 kg is over the 110 kg limit. The label that goes over is still
        // accepted, but it closes the item for the following ones.
        c.append({"generic: one gram more closes the item and passes", planejado,
                  [](TEtiqueta& e, const QDate&) { e.pesoLiquido = 10.001; }, {}, {}, true, item1(), QStringLiteral("C")});
        // The weight that counts is the return weight, not pesoLiquido: 100 + 10.5 = 110.5 kg is
        // over 110. Unlike a production label, the return is refused, yet the item is closed all
        // the same.
        c.append({"generic: a return beyond it fails", planejado, [](TEtiqueta& e, const QDate&) { retorno(e, 10.5); },
                  {QStringLiteral("Peso do retorno Matéria-Prima, ultrapassou o item programado na OP!")}, {35}, false, item1(),
                  QStringLiteral("C")});
        // Box V101 is the first and this label the second, over the one planned. The null
        // tolerance must not keep the comparison from closing the item.
        c.append({"generic: counted in boxes for unit products",
                  QStringLiteral("update tavro_pcp.item_tabela_pcp set quantidade_produzir = 1, tolerancia = null where id_item_tabela_pcp = 1"),
                  [](TEtiqueta& e, const QDate&) { e.unidadeMedidaProduto = QStringLiteral("U"); }, {}, {}, true, item1(),
                  QStringLiteral("C")});
        // language, weight range
        c.append({"language without a description", {}, [](TEtiqueta& e, const QDate&) { e.idIdioma = 9; },
                  {QStringLiteral("Idioma não cadastrado para o produto selecionado!")}, {20}});
        // The upper end of the range belongs to it: 15 kg passes and 15.001 kg in the next case
        // does not.
        c.append({"weight equal to the maximum", {}, [](TEtiqueta& e, const QDate&) { e.pesoLiquido = 15; }, {}, {}, true});
        c.append({"weight one gram above the maximum", {}, [](TEtiqueta& e, const QDate&) { e.pesoLiquido = 15.001; },
                  {QStringLiteral("Peso inválido!\rDeve estar entre 5,000 Kg e 15,000 Kg")}, {23}});
        // dates: the stock horizon of company 1 is 30 days
        c.append({"production on the last day of the horizon", {},
                  [](TEtiqueta& e, const QDate& hoje) { e.dataProducao = hoje.addDays(30).startOfDay().addSecs(3600); }, {}, {}, true});
        // The case before sets one in the morning of day 30 and passes, so the horizon goes by
        // calendar day and ignores the time. The message shows both the refused date and the
        // latest one allowed.
        c.append({"production one day beyond the horizon", {},
                  [](TEtiqueta& e, const QDate& hoje) { e.dataProducao = hoje.addDays(31).startOfDay(); },
                  {QStringLiteral("Data de Produção({+31}) inválida!!\rA maior data possível setada nos parâmetros de Materiais "
                                  "(parâmetro \"Dias Futuro Estoque\") é {+30}.\rAltere o parâmetro ou modifique a data de produção "
                                  "na Ordem de Produção.")},
                  {20}});
        // Unlike the production date, the expiry is compared with its time: today at 00:00 is
        // refused, while today at 23:59:59 in the next case is accepted.
        c.append({"expiry today at midnight", {}, [](TEtiqueta& e, const QDate& hoje) { e.dataValidade = hoje.startOfDay(); },
                  {QStringLiteral("Data de Validade({+0}) inválida!!")}, {20}});
        c.append({"expiry at the end of today", {},
                  [](TEtiqueta& e, const QDate& hoje) { e.dataValidade = hoje.startOfDay().addSecs(86399); }, {}, {}, true});
        // order started, yield parameter
        c.append({"order not started", QStringLiteral("update tavro_pcp.tabela_pcp set situacao = 'A' where id_tabela_pcp = 1"), nada,
                  {naoIniciada()}, {25}});
        // The same unstarted order as in the case before, but reprocessing does not ask for a
        // started one.
        c.append({"order not started, reprocessing", QStringLiteral("update tavro_pcp.tabela_pcp set situacao = 'A' where id_tabela_pcp = 1"),
                  [](TEtiqueta& e, const QDate&) { e.operacaoProcessoTela = QStringLiteral("RE"); }, {}, {}, true});
        c.append({"no yield parameter", QStringLiteral("delete from tavro_pcp.familia_materia_prima"), nada,
                  {QStringLiteral("Rendimento ativado!!!\rProduto 50101 não possui \"parâmetro de rendimento\" cadastrado.\r"
                                  "Processo abortado!")},
                  {25}});
        // The yield parameter is required of production labels only, so producao = 0 gets through
        // without it.
        c.append({"no yield parameter, not a production", QStringLiteral("delete from tavro_pcp.familia_materia_prima"),
                  [](TEtiqueta& e, const QDate&) { e.producao = 0; }, {}, {}, true});
        // traced origin: 70 kg left
        const QString produziu95 = QStringLiteral("update tavro_pcp.lote_entrada set peso = 95 where id_lote_entrada = 202");
        // 95 of the 100 kg received are now produced, which leaves 5 kg for a label of 10 kg. The
        // returned box of 50 kg stays out of the 95,00 in the message.
        c.append({"traced origin short", produziu95, nada, {saldoRastreio(QStringLiteral("95,00"))}, {18}});
        // 80 kg is over both the 70 kg left of the traced receipt and the 50 kg that may go back.
        // Both messages appear, so the return balance is still checked after an earlier failure.
        c.append({"traced origin short for a return, and the return balance", {}, [](TEtiqueta& e, const QDate&) { retorno(e, 80); },
                  {saldoRastreio(QStringLiteral("30,00")), semSaldoRetorno(QStringLiteral("30,000"))}, {18, 25}});
        // The unit is taken from the product table: the label itself still says KG here, and the
        // traced balance is skipped nonetheless.
        c.append({"traced origin not weighed in kg",
                  produziu95 + QStringLiteral("; update tavro_ven.produto set codigo_unidade_medida = 'UN' where sequencial_produto = 1"), nada,
                  {}, {}, true});
        c.append({"traced origin ignored", produziu95 + QStringLiteral("; update tavro_pcp.recepcao_item_rastreado set ignorar_recepcao = 1"),
                  nada, {}, {}, true});
        // return labels: 50 kg may go back
        c.append({"return order not started", QStringLiteral("update tavro_pcp.tabela_pcp set situacao = 'A' where id_tabela_pcp = 1"),
                  [](TEtiqueta& e, const QDate&) {
                      retorno(e, 10);
                      // With the yield check off, a return label must still be refused when the
                      // order has not started.
                      e.utilizaRendimento = false;
                  }, {naoIniciada()}, {25}});
        c.append({"return balance exactly enough", {}, [](TEtiqueta& e, const QDate&) { retorno(e, 50); }, {}, {}, true});
        // 60 kg fits the 70 kg of the traced receipt, so only the return balance fails, short by
        // 60 − 50 = 10 kg.
        c.append({"return balance short", {}, [](TEtiqueta& e, const QDate&) { retorno(e, 60); }, {semSaldoRetorno(QStringLiteral("10,000"))}, {25}});
        c.append({"return balance short after another failure", {}, [](TEtiqueta& e, const QDate&) {
                      // 1284.5 − 50 = 1234.5 kg short, large enough to show the thousands
                      // separator in the message.
                      retorno(e, 1284.5);
                      // Without a traced origin the receipt balance is not checked. Otherwise this
                      // weight would fail there too and add a message.
                      e.idRastreioOrigem = QVariant();
                      e.qtdPC = 10;
                  }, {pecas(10, 9), semSaldoRetorno(QStringLiteral("1.234,500"))}, {18, 25}});
        // Without the row that ties picanha to piece type ACM there is no balance to compare with,
        // so 60 kg passes where it failed above.
        c.append({"return without parameters passes", QStringLiteral("delete from tavro_pcp.parametros_produto_retorno"),
                  [](TEtiqueta& e, const QDate&) { retorno(e, 60); }, {}, {}, true});
        return c;
    }();
    return lista;
}

} // namespace

// Runs real label jobs against the database fixture. A job reports through message windows, which
// the timer closes and records, and through a result handed to roda. The tests then compare
// messages, sizes, sounds and result. Qt Test calls init and cleanup around every data row, so a
// case may rename tables or columns without harming the next, provided that fixture.open() brings
// the demo data back.
class TestValidaEtiqueta : public QObject
{
    Q_OBJECT
    testsupport::DataBaseFixture fixture;
    QStringList mensagens;
    QList<int> tamanhos;
    int sons = 0;
    QTimer answer; // closes every standard message window, keeping its text and size

    void admin(const QString& sql) { fixture.server->admin(sql); }
    // Gives an invalid value when the query fails or finds no row. It turns into an empty string
    // in the comparison, so the test fails there.
    QVariant scalar(const QString& sql)
    {
        QSqlQuery q(fixture.db->connection());
        if (!q.exec(sql) || !q.next())
            return {};
        return q.value(0);
    }
    // The day comes from the database and not from the local clock, because the fixture rows are
    // dated with current_date and both sides must agree around midnight.
    QDate hoje() { return scalar(QStringLiteral("select current_date")).toDate(); }

    // A label of order 1, item 1, that passes every check it switches on.
    static TEtiqueta valida(const QDate& hoje)
    {
        TEtiqueta e;
        e.validaTesteira = true;
        e.qtdEtiquetas = 1;
        e.numeroCaixa = QStringLiteral("CX-1");
        e.codigoEmpresa = 1;
        e.idLinhaProducao = 1;
        e.origemProcessoLinha = QStringLiteral("D");
        e.codigoProduto = QStringLiteral("50101");
        e.sequencialProduto = 1;
        e.unidadeMedidaProduto = QStringLiteral("KG");
        e.idTabelaPcp = 1;
        e.idItemTabelaPcp = 1;
        e.numeroLote = 2401;
        e.idParametroLote = 1;
        e.validaPcPrdRastreabilidade = true;
        // Five fits the box limits of 2 to 8 and the nine pieces left. Changing it, or the
        // fixture's counts, shifts the cases that build on this label.
        e.qtdPC = 5;
        e.validaTara = true;
        e.tara = 0.5;
        e.validaPeso = true;
        // Ten kilos is inside the 5 to 15 kg range and inside the 70 kg left of the traced
        // receipt. The planned-total cases rely on exactly 10.
        e.pesoLiquido = 10;
        e.validaQtdMinima = true;
        e.qtdPcMinima = 2;
        e.validaQtdMaxima = true;
        e.qtdPcMaxima = 8;
        e.OrdemProducaoGenerica = true;
        e.validaIdiomaProduto = true;
        e.idIdioma = 1;
        e.validaPesoMinimoMaximo = true;
        e.pesoMinimo = 5;
        e.pesoMaximo = 15;
        e.validarDataValidade = true;
        e.dataProducao = hoje.startOfDay();
        e.dataValidade = hoje.addDays(60).startOfDay();
        e.utilizaRendimento = true;
        e.producao = 1;
        e.idRastreioOrigem = 41;
        return e;
    }
    // Starts the job and waits for its callback while the event loop keeps running, which also
    // lets the timer close the message windows.
    ResultadoEtiqueta roda(const TEtiqueta& e)
    {
        std::optional<ResultadoEtiqueta> r;
        TGeraEtiquetaTesteira::CriarEtq(e, false, [&r](const ResultadoEtiqueta& x) { r = x; }, this);
        // Giving up aborts the program instead of returning: there is no result to return, and a
        // late callback would write into r after it is gone.
        if (!QTest::qWaitFor([&r] { return r.has_value(); }, 60000))
            qFatal("the label run did not end");
        return *r;
    }
    // Fills in the day markers of an expected text: {+31} becomes the date 31 days after hoje. The
    // search starts again after each replacement, because the new text has another length and
    // moves the later markers.
    static QString datas(QString texto, const QDate& hoje)
    {
        static const QRegularExpression marca(QStringLiteral("\\{\\+(\\d+)\\}"));
        for (auto m = marca.match(texto); m.hasMatch(); m = marca.match(texto))
            texto.replace(m.capturedStart(), m.capturedLength(), dateToStr(hoje.addDays(m.captured(1).toInt()).startOfDay()));
        return texto;
    }

private Q_SLOTS:
    void initTestCase()
    {
        ErrorSound::setInstance(std::make_unique<Sons>(&sons));
        answer.setInterval(10);
        // A modal window runs its own event loop, in which this timer still fires. Other kinds of
        // modal window are left open, and a run stuck behind one ends at the time limit in roda.
        connect(&answer, &QTimer::timeout, this, [this] {
            if (auto* w = qobject_cast<TF_MensagemPadrao*>(QApplication::activeModalWidget())) {
                // Text and size are read before the click, since the click ends the window.
                mensagens << w->lblMsg->text();
                tamanhos << w->lblMsg->font().pointSize();
                w->btnOk->click();
            }
        });
        answer.start();
    }
    // Takes the counting sound out while the sons member it points to still exists.
    void cleanupTestCase() { ErrorSound::setInstance(nullptr); }
    void init()
    {
        mensagens.clear();
        tamanhos.clear();
        sons = 0;
        fixture.open();
        admin(QString::fromUtf8(kFixture));
    }
    void cleanup() { fixture.close(); }

    // One check fails (or just passes) per case: the messages shown, in order, with their
    // sizes and a sound each.
    void checks_data()
    {
        // Each row carries just an index, as Caso holds a std::function and is not a type
        // registered for test data.
        QTest::addColumn<int>("caso");
        for (int i = 0; i < casos().size(); ++i)
            QTest::newRow(casos().at(i).nome) << i;
    }
    void checks()
    {
        QFETCH(int, caso);
        const Caso& c = casos().at(caso);
        // The database change comes before the label runs, so the job sees it from its first
        // query.
        if (!c.sql.isEmpty())
            admin(c.sql);
        const QDate dia = hoje();
        TEtiqueta e = valida(dia);
        c.ajuste(e, dia);
        const ResultadoEtiqueta r = roda(e);
        // A failed check is not an error of the run: the refused label shows in validouEtq, and
        // erro has to stay empty.
        QVERIFY2(r.erro.isEmpty(), qPrintable(r.erro));
        QStringList esperadas;
        for (const QString& m : c.mensagens)
            esperadas << datas(m, dia);
        QCOMPARE(mensagens, esperadas);
        QCOMPARE(tamanhos, c.tamanhos);
        QCOMPARE(sons, int(esperadas.size()));
        QCOMPARE(r.validouEtq, c.valida);
        if (!c.depois.isEmpty())
            QCOMPARE(scalar(c.depois).toString(), c.esperado);
    }

    // A database error reading the item fails with the error's own text.
    void itemReadError()
    {
        admin(QStringLiteral("alter table tavro_pcp.item_tabela_pcp rename column quantidade_produzida to qp"));
        TEtiqueta e = valida(hoje());
        // Keeps the pieces query out of the run, because an error there would fail without any
        // message.
        e.validaPcPrdRastreabilidade = false;
        const ResultadoEtiqueta r = roda(e);
        QVERIFY(!r.validouEtq);
        QCOMPARE(mensagens.size(), 1);
        // Only the column name is looked for, because the rest of the text is the database
        // server's own wording.
        QVERIFY2(mensagens.constFirst().contains(QLatin1String("quantidade_produzida")), qPrintable(mensagens.constFirst()));
        QCOMPARE(tamanhos, QList<int>{12});
    }

    // A traced origin that cannot be read ends the run.
    void tracedOriginError()
    {
        admin(QStringLiteral("alter table tavro_pcp.recepcao_item_rastreado rename column lote to lote_x"));
        const ResultadoEtiqueta r = roda(valida(hoje()));
        // In contrast to the item read error, this one comes back in the result and no window
        // opens.
        QVERIFY(r.erro.contains(QLatin1String("lote")));
        QVERIFY(mensagens.isEmpty());
    }

    // Return labels: each label takes its weight from what is left to return, and the
    // first invalid one ends the run; other labels go on after a failure.
    void returnLabelRuns_data()
    {
        QTest::addColumn<bool>("retorno");
        QTest::addColumn<double>("peso");  // raw material to return, in all
        QTest::addColumn<int>("etiquetas"); // labels gone through
        QTest::addColumn<int>("falhas");
        // 30 kg in all is under the 50 kg that may go back, so all three labels are gone through.
        QTest::newRow("three returns within the balance") << true << 30.0 << 3 << 0;
        // A third of 60 kg would fit the 50 kg balance, yet the first label already fails: the
        // check looks at the whole weight still to be returned.
        QTest::newRow("a return beyond it stops the run") << true << 60.0 << 1 << 1;
        QTest::newRow("other labels go on") << false << 0.0 << 3 << 3;
    }
    void returnLabelRuns()
    {
        QFETCH(bool, retorno);
        QFETCH(double, peso);
        QFETCH(int, etiquetas);
        QFETCH(int, falhas);
        TEtiqueta e = valida(hoje());
        e.qtdEtiquetas = 3;
        e.idRastreioOrigem = QVariant();
        // The fetched column retorno hides the helper of the same name, hence the :: in the call
        // below.
        if (retorno) {
            ::retorno(e, peso);
            // Replaces the single label set by the helper, so that the weight is shared by three.
            e.qtdeEtiquetaRetorno = 3;
        } else {
            e.numeroLote = 9999; // every label fails
        }
        const ResultadoEtiqueta r = roda(e);
        QCOMPARE(r.etiquetas, etiquetas);
        QCOMPARE(mensagens.size(), falhas);
    }

    // The pieces an item may still produce, by where its heads come from.
    void remainingPieces_data()
    {
        QTest::addColumn<QString>("sql");
        QTest::addColumn<QString>("produto");
        QTest::addColumn<QVariant>("restante");
        const QString abate = QStringLiteral(
            "update tavro_pcp.tabela_pcp set id_linha_producao = 2 where id_tabela_pcp = 1;"
            "insert into tavro_pec.ordem_compra_gado (id_ordem_compra_gado, codigo_empresa, data_abate)"
            " values (1, 1, current_date), (2, 2, current_date), (3, 1, current_date - 1);"
            "insert into tavro_pec.lote_abate (id_lote_abate, codigo_empresa, data_abate, id_ordem_compra_gado)"
            " values (1, 1, current_date, 1), (2, 2, current_date, 2), (3, 1, current_date - 1, 3);"
            "insert into tavro_pec.registro_abate (id_registro_abate, codigo_empresa, data_abate, cracha, id_lote_abate,"
            " resultado_classificacao) select g, 1, current_date, 'C' || g, 1 + g / 10,"
            " (array['EX', 'NR', 'EX', 'RJ'])[g % 10] from generate_series(1, 24) g where g % 10 between 1 and 4;"
            "insert into tavro_pec.carcaca_pesagem (id_carcaca_pesagem, id_lote_abate, id_registro_abate, banda)"
            " select id_registro_abate, id_lote_abate, id_registro_abate, 1 from tavro_pec.registro_abate;"
            "insert into tavro_pec.destino_abate (id_destino_abate, id_ordem_venda, modelo_rastreabilidade, mercado_interno,"
            " tipo_destino) values (1, 77, 'N', 0, 'E'), (2, 78, 'S', 0, 'E'), (3, null, null, 1, 'D'), (4, null, null, 1, 'D'),"
            " (5, null, null, 0, 'D');");
        // deboning: 10 × 2 − (4 + 4 + 3)
        QTest::newRow("deboning heads") << QString() << "50101" << QVariant(9.0);
        // The 6 contrafilé pieces are taken as they are instead of divided by 3: 10 × 2 − (4 + 6 ×
        // 2 + 3) = 1.
        QTest::newRow("a factor of zero leaves the group undivided")
            << QStringLiteral("update tavro_pcp.item_tabela_pcp set fator_rastreabilidade_desossa = 0 where id_item_tabela_pcp = 2")
            << "50101" << QVariant(1.0);
        // Within a composing group the largest count is used, max(3, 1) = 3, but separate
        // composition rows add up. Product 4 adds its 1 piece: 20 − (4 + 4 + 4) = 8.
        QTest::newRow("composing products add up")
            << QStringLiteral("insert into tavro_pcp.familia_composicao_produto (id_familia_composicao_produto, id_grupo, sequencial_produto)"
                              " values (2, 1, 4)")
            << "50101" << QVariant(8.0);
        QTest::newRow("weighings of other orders do not count")
            << QStringLiteral("insert into tavro_pcp.ordem_producao values (2, 2, 1, current_date);"
                              "insert into tavro_pec.pesagem_desossa (id_pesagem_desossa, id_ordem_producao) values (99, 2)")
            << "50101" << QVariant(9.0);
        // slaughter: the day's carcasses of company 1 (lot 1: EX NR EX RJ) ...
        QTest::newRow("slaughter, model N: EX and NR")
            << abate + QStringLiteral("update tavro_pcp.item_tabela_pcp set id_ordem_venda = 77 where id_item_tabela_pcp = 1")
            << "50101" << QVariant(3 * 2 - 11.0);
        // Model S accepts the two EX carcasses and leaves out the NR one: 2 × 2 − 11 = −7. Model N
        // above takes three.
        QTest::newRow("slaughter, model S: EX only")
            << abate + QStringLiteral("update tavro_pcp.item_tabela_pcp set id_ordem_venda = 78 where id_item_tabela_pcp = 1")
            << "50101" << QVariant(2 * 2 - 11.0);
        // All four carcasses of lot 1 count, RJ included, once for each of the two home
        // destinations: 4 × 2 = 8 heads, and 8 × 2 − 11 = 5.
        QTest::newRow("slaughter, no sales order: once per home destination") << abate << "50101" << QVariant(4 * 2 * 2 - 11.0);
        // No heads, but the 11 pieces already boxed are still subtracted. The result is negative
        // and is not raised to zero.
        QTest::newRow("other lines count no heads")
            << QStringLiteral("update tavro_pcp.tabela_pcp set id_linha_producao = 3 where id_tabela_pcp = 1") << "50101"
            << QVariant(-11.0);
        // The code does not match the product of item 1. The empty value tells the test to expect
        // no row at all, which differs from a balance of zero.
        QTest::newRow("another product's code: no row") << QString() << "50102" << QVariant();
    }
    void remainingPieces()
    {
        QFETCH(QString, sql);
        QFETCH(QString, produto);
        QFETCH(QVariant, restante);
        if (!sql.isEmpty())
            admin(sql);
        // Runs the query on its own, without a label job, so the exact balance can be compared and
        // not just whether a label passes.
        Query q(QStringLiteral("Data_Base"), nullptr);
        q.setSql(labels::sql::pecasRestantes());
        q.paramByName(QStringLiteral("CODIGO_PRODUTO")).setAsString(produto);
        q.paramByName(QStringLiteral("ID_ITEM_TABELA_PCP")).setAsFloat(1);
        q.open();
        // An empty expected value means that no row may come back, and there is then no field to
        // read.
        if (!restante.isValid()) {
            QVERIFY(q.isEmpty());
            return;
        }
        QVERIFY(!q.isEmpty());
        QCOMPARE(q.fieldByName(QStringLiteral("QUANTIDADE_PC_RESTANTE")).asFloat(), restante.toDouble());
    }
};

// The message windows are widgets, so the test needs the full QApplication that this macro creates
// when the widgets module is in use.
QTEST_MAIN(TestValidaEtiqueta)
#include "tst_valida_etiqueta.moc"
