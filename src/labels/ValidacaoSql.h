#pragma once
// The statements that validate a production label: the pieces an item may still produce
// by traceability, the item's situation, a generic order's output so far and its closing,
// the stock horizon, the order's situation, the yield parameter, a traced receiving item's
// balance and the balance of raw material that can go back to stock.

#include <QStringList>

namespace labels::sql {

// The pieces an item of a production order may still produce: the heads that entered the
// order (deboning weighings on a deboning line, the day's carcasses on a slaughter line)
// times the item's traceability factor, less what the order already produced of the
// product, of the other products of its group (each by its own item's factor) and of the
// products that make it up. The boxes come summed per product and item from the order's
// production totals, which the boxes' triggers keep.
inline QStringList pecasRestantes()
{
    return {
        QStringLiteral("WITH ITEM AS ("),
        QStringLiteral("SELECT I.ID_ITEM_TABELA_PCP, I.ID_TABELA_PCP, I.ID_ORDEM_VENDA, I.FATOR_RASTREABILIDADE_DESOSSA,"),
        QStringLiteral("       P.SEQUENCIAL_PRODUTO, P.CODIGO_PRODUTO, P.ID_GRUPO,"),
        QStringLiteral("       T.CODIGO_EMPRESA, T.DATA_PROGRAMACAO, LP.TIPO_PROCESSO"),
        QStringLiteral("  FROM TAVRO_PCP.ITEM_TABELA_PCP I"),
        QStringLiteral("  JOIN TAVRO_VEN.PRODUTO P ON I.SEQUENCIAL_PRODUTO = P.SEQUENCIAL_PRODUTO"),
        QStringLiteral("  JOIN TAVRO_PCP.TABELA_PCP T ON T.ID_TABELA_PCP = I.ID_TABELA_PCP"),
        QStringLiteral("  LEFT JOIN TAVRO_PCP.LINHA_PRODUCAO LP ON LP.ID_LINHA_PRODUCAO = T.ID_LINHA_PRODUCAO"),
        QStringLiteral(" WHERE I.ID_ITEM_TABELA_PCP = :ID_ITEM_TABELA_PCP"),
        QStringLiteral("   AND P.CODIGO_PRODUTO = :CODIGO_PRODUTO),"),
        QStringLiteral("CAIXAS AS ("),
        QStringLiteral("SELECT L.SEQUENCIAL_PRODUTO, L.ID_ITEM_TABELA_PCP, L.QUANTIDADE"),
        QStringLiteral("  FROM TAVRO_PCP.PRODUCAO_TABELA_PCP L"),
        QStringLiteral(" WHERE L.ID_TABELA_PCP = (SELECT ID_TABELA_PCP FROM ITEM))"),
        QStringLiteral("SELECT I.ID_ITEM_TABELA_PCP, X.CABECAS, X.PRODUZIDO_GRUPO, X.COMPOSICAO, X.PRODUZIDO,"),
        QStringLiteral("       ROUND(X.CABECAS * I.FATOR_RASTREABILIDADE_DESOSSA"),
        QStringLiteral("             - (X.PRODUZIDO + ROUND(X.PRODUZIDO_GRUPO * I.FATOR_RASTREABILIDADE_DESOSSA, 2) + X.COMPOSICAO), 2)"),
        QStringLiteral("       QUANTIDADE_PC_RESTANTE"),
        QStringLiteral("  FROM ITEM I"),
        QStringLiteral(" CROSS JOIN LATERAL (SELECT"),
        // heads: every deboning weighing of the order's deboning orders counts once
        QStringLiteral("  CASE WHEN I.TIPO_PROCESSO = 'D' THEN"),
        QStringLiteral("       (SELECT COUNT(*)"),
        QStringLiteral("          FROM TAVRO_PCP.ORDEM_PRODUCAO OP"),
        QStringLiteral("          JOIN TAVRO_PEC.PESAGEM_DESOSSA PD ON PD.ID_ORDEM_PRODUCAO = OP.ID_ORDEM_PRODUCAO"),
        QStringLiteral("         WHERE OP.ID_TABELA_PCP = I.ID_TABELA_PCP)"),
        // heads: the carcasses slaughtered on the order's programmed day for the company,
        // those whose classification the item's sales order's destination accepts, or for
        // an item with no sales order once per home-market destination
        QStringLiteral("       WHEN I.TIPO_PROCESSO = 'M' THEN"),
        QStringLiteral("       (SELECT COUNT(*)"),
        QStringLiteral("          FROM TAVRO_PEC.ORDEM_COMPRA_GADO OCG"),
        QStringLiteral("          JOIN TAVRO_PEC.LOTE_ABATE LA ON LA.ID_ORDEM_COMPRA_GADO = OCG.ID_ORDEM_COMPRA_GADO"),
        QStringLiteral("          JOIN TAVRO_PEC.CARCACA_PESAGEM CP ON CP.ID_LOTE_ABATE = LA.ID_LOTE_ABATE"),
        QStringLiteral("          JOIN TAVRO_PEC.REGISTRO_ABATE RA ON RA.ID_REGISTRO_ABATE = CP.ID_REGISTRO_ABATE"),
        QStringLiteral("          JOIN TAVRO_PEC.DESTINO_ABATE DA"),
        QStringLiteral("            ON (I.ID_ORDEM_VENDA IS NOT NULL AND DA.ID_ORDEM_VENDA = I.ID_ORDEM_VENDA"),
        QStringLiteral("                AND ((DA.MODELO_RASTREABILIDADE = 'N' AND RA.RESULTADO_CLASSIFICACAO IN ('EX', 'NR'))"),
        QStringLiteral("                  OR (DA.MODELO_RASTREABILIDADE IN ('S', 'B') AND RA.RESULTADO_CLASSIFICACAO = 'EX')))"),
        QStringLiteral("            OR (I.ID_ORDEM_VENDA IS NULL AND DA.MERCADO_INTERNO = 1 AND DA.TIPO_DESTINO = 'D')"),
        QStringLiteral("         WHERE OCG.DATA_ABATE = I.DATA_PROGRAMACAO"),
        QStringLiteral("           AND OCG.CODIGO_EMPRESA = I.CODIGO_EMPRESA)"),
        QStringLiteral("       ELSE 0 END CABECAS,"),
        // the other products of the group, each box by its own item's factor
        QStringLiteral("  (SELECT COALESCE(SUM(CASE WHEN COALESCE(II.FATOR_RASTREABILIDADE_DESOSSA, 1) = 0 THEN CX.QUANTIDADE"),
        QStringLiteral("                           ELSE CX.QUANTIDADE / COALESCE(II.FATOR_RASTREABILIDADE_DESOSSA, 1) END), 0)"),
        QStringLiteral("     FROM CAIXAS CX"),
        QStringLiteral("     JOIN TAVRO_VEN.PRODUTO PR ON PR.SEQUENCIAL_PRODUTO = CX.SEQUENCIAL_PRODUTO"),
        QStringLiteral("     LEFT JOIN TAVRO_PCP.ITEM_TABELA_PCP II"),
        QStringLiteral("       ON II.ID_TABELA_PCP = I.ID_TABELA_PCP AND II.SEQUENCIAL_PRODUTO = CX.SEQUENCIAL_PRODUTO"),
        QStringLiteral("      AND II.ID_ITEM_TABELA_PCP = CX.ID_ITEM_TABELA_PCP"),
        QStringLiteral("    WHERE PR.ID_GRUPO = I.ID_GRUPO AND PR.CODIGO_PRODUTO <> I.CODIGO_PRODUTO) PRODUZIDO_GRUPO,"),
        // the composition: the largest output among the products of the composing groups,
        // plus the output of the composing products
        QStringLiteral("  COALESCE((SELECT MAX(S.QUANTIDADE)"),
        QStringLiteral("              FROM (SELECT SUM(CX.QUANTIDADE) QUANTIDADE"),
        QStringLiteral("                      FROM CAIXAS CX"),
        QStringLiteral("                      JOIN TAVRO_VEN.PRODUTO PR ON PR.SEQUENCIAL_PRODUTO = CX.SEQUENCIAL_PRODUTO"),
        QStringLiteral("                     WHERE PR.ID_GRUPO IN (SELECT FCP.ID_GRUPO_COMPOSICAO"),
        QStringLiteral("                                             FROM TAVRO_PCP.FAMILIA_COMPOSICAO_PRODUTO FCP"),
        QStringLiteral("                                            WHERE FCP.ID_GRUPO = I.ID_GRUPO)"),
        QStringLiteral("                     GROUP BY CX.SEQUENCIAL_PRODUTO) S), 0)"),
        QStringLiteral("  + COALESCE((SELECT SUM(CX.QUANTIDADE)"),
        QStringLiteral("                FROM CAIXAS CX"),
        QStringLiteral("               WHERE CX.SEQUENCIAL_PRODUTO IN (SELECT FCP.SEQUENCIAL_PRODUTO"),
        QStringLiteral("                                                 FROM TAVRO_PCP.FAMILIA_COMPOSICAO_PRODUTO FCP"),
        QStringLiteral("                                                WHERE FCP.ID_GRUPO = I.ID_GRUPO)), 0) COMPOSICAO,"),
        QStringLiteral("  COALESCE((SELECT SUM(CX.QUANTIDADE) FROM CAIXAS CX"),
        QStringLiteral("             WHERE CX.SEQUENCIAL_PRODUTO = I.SEQUENCIAL_PRODUTO), 0) PRODUZIDO) X"),
    };
}

inline QStringList situacaoItem()
{
    return {
        QStringLiteral("select i.situacao, i.quantidade_produzida"),
        QStringLiteral("  from tavro_pcp.item_tabela_pcp i, tavro_ven.produto p"),
        QStringLiteral(" where i.sequencial_produto = p.sequencial_produto"),
        QStringLiteral("   and i.id_item_tabela_pcp = :id_item_tabela_pcp"),
        QStringLiteral("   and p.codigo_produto = :codigo_produto"),
    };
}

// A generic order's output of the item so far, and what the item may produce with its
// tolerance.
inline QStringList producaoOrdemGenerica()
{
    return {
        QStringLiteral("select count(1) quantidade, sum(l.peso) peso, i.situacao,"),
        QStringLiteral("       i.quantidade_produzir + ((i.quantidade_produzir * coalesce(i.tolerancia,0))/100) quantidade_produzir"),
        QStringLiteral("  from tavro_ven.produto p, tavro_pcp.lote_entrada l, tavro_pcp.item_tabela_pcp i"),
        QStringLiteral(" where l.id_tabela_pcp = i.id_tabela_pcp"),
        QStringLiteral("   and p.sequencial_produto = l.sequencial_produto"),
        QStringLiteral("   and p.sequencial_produto = i.sequencial_produto"),
        QStringLiteral("   and l.id_tabela_pcp = :id_tabela_pcp"),
        QStringLiteral("   and p.codigo_produto = :codigo_produto"),
        QStringLiteral("   and l.id_item_tabela_pcp = :id_item_tabela_pcp"),
        QStringLiteral("   and i.id_item_tabela_pcp = :id_item_tabela_pcp"),
        QStringLiteral(" group by i.situacao, i.quantidade_produzir, i.tolerancia"),
    };
}

inline QStringList concluiItem()
{
    return {
        QStringLiteral("update tavro_pcp.item_tabela_pcp set situacao = 'C'"),
        QStringLiteral(" where id_item_tabela_pcp = :id_item_tabela_pcp"),
        QStringLiteral("   and sequencial_produto = :sequencial_produto"),
    };
}

inline QStringList diasFuturosEstoque()
{
    return {
        QStringLiteral("select coalesce(dias_futuros_estoque,0) dias_futuros_estoque"),
        QStringLiteral("  from tavro_ven.produto pr, tavro_mat.almoxarifado a, tavro_mat.parametro_materiais p"),
        QStringLiteral(" where p.codigo_empresa = a.codigo_empresa"),
        QStringLiteral("   and a.codigo_almoxarifado = pr.codigo_almoxarifado"),
        QStringLiteral("   and pr.codigo_produto = :codigo_produto"),
    };
}

inline QStringList situacaoOrdemProducao()
{
    return {
        QStringLiteral("select substr(tavro_pcp.pkg_historico_horas_tabela_pcp_situacao_tabela_pcp(:id_tabela_pcp),1,30) situacao"),
    };
}

// Whether the product's family lists the raw materials its yield is computed from.
inline QStringList parametroRendimento()
{
    return {
        QStringLiteral("select 1"),
        QStringLiteral("  from tavro_ven.produto p, tavro_pcp.grupo g, tavro_pcp.familia f,"),
        QStringLiteral("       tavro_pcp.familia_materia_prima mp, tavro_mat.material m, tavro_ven.produto pmp"),
        QStringLiteral(" where p.sequencial_produto = :sequencial_produto"),
        QStringLiteral("   and p.id_grupo = g.id_grupo"),
        QStringLiteral("   and g.id_familia = f.id_familia"),
        QStringLiteral("   and f.id_familia = mp.id_familia"),
        QStringLiteral("   and mp.codigo_material = m.codigo_material"),
        QStringLiteral("   and m.codigo_material = pmp.codigo_material"),
        QStringLiteral(" limit 1"),
    };
}

// A traced receiving item: what was received (boxes of the receipt) and what production
// already used of it (boxes of production orders that are not returns).
inline QStringList rastreioOrigem()
{
    return {
        QStringLiteral("select i.id_recepcao_item_rastreado, r.id_recepcao_produto id_ordemRecebimento, r.data_recepcao,"),
        QStringLiteral("       pr.codigo_produto \"Produto\", substr(pr.descricao, 1, 40) \"Descrição\", i.sif \"SIF\","),
        QStringLiteral("       i.tipo_documento \"Tipo Doc\", i.documento \"Documento\", i.data_producao \"Data Produção\","),
        QStringLiteral("       i.data_validade \"Data Validade\", i.lote \"Lote\","),
        QStringLiteral("       sum(case when l.id_item_recepcao_produto is not null then l.peso else 0 end) Recepcionado,"),
        QStringLiteral("       sum(case when l.id_item_recepcao_produto is null and l.id_tabela_pcp is not null"),
        QStringLiteral("                 and l.id_item_lote_devolucao is null then l.peso else 0 end) Produzido,"),
        QStringLiteral("       sum(case when l.id_item_recepcao_produto is not null then l.peso else 0 end)"),
        QStringLiteral("       - sum(case when l.id_item_recepcao_produto is null and l.id_tabela_pcp is not null"),
        QStringLiteral("                   and l.id_item_lote_devolucao is null then l.peso else 0 end) Saldo,"),
        QStringLiteral("       pr.codigo_unidade_medida"),
        QStringLiteral("  from tavro_pcp.recepcao_item_rastreado i, tavro_ven.recepcao_produto r, tavro_ven.produto pr,"),
        QStringLiteral("       tavro_pcp.lote_entrada l"),
        QStringLiteral(" where r.id_recepcao_produto = i.id_recepcao_produto"),
        QStringLiteral("   and pr.sequencial_produto = i.sequencial_produto"),
        QStringLiteral("   and l.id_rastreio_origem = i.id_recepcao_item_rastreado"),
        QStringLiteral("   and coalesce(i.ignorar_recepcao,0) = 0"),
        QStringLiteral("   and i.id_recepcao_item_rastreado = :id_recepcao_item_rastreado"),
        QStringLiteral(" group by i.id_recepcao_item_rastreado, r.id_recepcao_produto, r.data_recepcao, pr.codigo_produto,"),
        QStringLiteral("          pr.descricao, i.sif, i.tipo_documento, i.documento, i.data_producao, i.data_validade, i.lote,"),
        QStringLiteral("          pr.codigo_unidade_medida"),
    };
}

// Per deboning order of the production order: the weight weighed of the piece type the
// product takes back to stock, less what was already returned; the largest first.
inline QStringList saldoRetorno()
{
    return {
        QStringLiteral("SELECT OP.ID_ORDEM_PRODUCAO, SUM(PD.PESO) PESO_ENTRADA,"),
        QStringLiteral("       SUM(PD.PESO) - COALESCE(MAX(EDR.PESO_RETORNO), 0) SALDO_RETORNO"),
        QStringLiteral("  FROM TAVRO_PCP.TABELA_PCP T"),
        QStringLiteral("  JOIN TAVRO_PCP.PARAMETROS PR ON PR.CODIGO_EMPRESA = T.CODIGO_EMPRESA"),
        QStringLiteral("  JOIN TAVRO_PCP.PARAMETROS_PRODUTO_RETORNO PPR"),
        QStringLiteral("    ON PR.ID_PARAMETROS = PPR.ID_PARAMETROS AND PPR.SEQUENCIAL_PRODUTO = :SEQUENCIAL_PRODUTO"),
        QStringLiteral("  JOIN TAVRO_PCP.ORDEM_PRODUCAO OP ON OP.ID_TABELA_PCP = T.ID_TABELA_PCP"),
        QStringLiteral("  JOIN TAVRO_PEC.PESAGEM_DESOSSA PD ON PD.ID_ORDEM_PRODUCAO = OP.ID_ORDEM_PRODUCAO"),
        QStringLiteral("  JOIN TAVRO_VEN.PRODUTO P ON P.SEQUENCIAL_PRODUTO = PD.SEQUENCIAL_PRODUTO"),
        QStringLiteral("   AND P.TIPO_PECA = PPR.TIPO_PECA_RETORNO"),
        QStringLiteral("  LEFT JOIN LATERAL (SELECT SUM(E.PESO_RETORNO) PESO_RETORNO"),
        QStringLiteral("                       FROM TAVRO_PEC.ENTRADA_DESOSSA_RETORNO E"),
        QStringLiteral("                      WHERE E.ID_ORDEM_PRODUCAO = OP.ID_ORDEM_PRODUCAO) EDR ON TRUE"),
        QStringLiteral(" WHERE T.ID_TABELA_PCP = :ID_TABELA_PCP"),
        QStringLiteral(" GROUP BY OP.ID_ORDEM_PRODUCAO"),
        QStringLiteral(" ORDER BY SALDO_RETORNO DESC"),
    };
}

} // namespace labels::sql
