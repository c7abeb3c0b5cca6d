#pragma once
// The statements of the purchase checking window "Detalhes Conferência Física de
// Suprimentos": the check's header, its items and their update statements.

#include <QStringList>

namespace checking::sql {

// The formatted tax id of a supplier alias, as the header shows it.
inline QString cnpjFormatado(const QString& alias)
{
    return QStringLiteral("TRIM(LPAD(TAVRO.FORMATA_CNPJ(%1.CGC),30,' '))").arg(alias);
}

// One row: the order, its check and release. With :ID_CONFERENCIA_FISICA_OC null or 0 it
// is the order's check whose id is not under IN-list key 1 (the check just generated).
inline QStringList cabecalhoDetalhes()
{
    return {
        QStringLiteral("SELECT /*PRG# 0000*/ OC.CODIGO_EMPRESA, E.RAZAO_SOCIAL,"),
        QStringLiteral("       '(' || TO_CHAR(OC.CODIGO_EMPRESA,'09') || ') ' || E.RAZAO_SOCIAL EMPRESA_DESTINO,"),
        QStringLiteral("       OC.ANO_ORDEM_COMPRA, OC.NUMERO_ORDEM_COMPRA,"),
        QStringLiteral("       OC.ANO_ORDEM_COMPRA || '/' || OC.NUMERO_ORDEM_COMPRA DOCUMENTO_OC,"),
        QStringLiteral("       OC.DATA_EMISSAO, OC.PREVISAO_ENTREGA, OC.CODIGO_FORNECEDOR,"),
        QStringLiteral("       F.RAZAO_SOCIAL RAZAO_SOCIAL_FORNECEDOR, F.RAZAO_SOCIAL FORNECEDOR_COMPRA,"),
        QStringLiteral("       OC.CODIGO_FORNECEDOR || ' - ' || F.RAZAO_SOCIAL FORNECEDOR,"),
        QStringLiteral("       ") + cnpjFormatado(QStringLiteral("F")) + QStringLiteral(" FORNECEDOR_CNPJ_COMPRA,"),
        QStringLiteral("       COALESCE(F.CGC_MATRIZ, F.CGC) CGC_MATRIZ_COMPRA,"),
        QStringLiteral("       COALESCE(CFOC.SITUACAO,'A') SITUACAO,"),
        QStringLiteral("       CASE CFOC.SITUACAO WHEN 'A' THEN 'Aguardando Chegada' WHEN 'E' THEN 'Em Conferência'"),
        QStringLiteral("            WHEN 'F' THEN 'Conferido'"),
        QStringLiteral("            WHEN 'C' THEN CASE NE.SITUACAO WHEN 'F' THEN 'Concluído' ELSE 'Conferido' END"),
        QStringLiteral("            ELSE 'Aguardando Chegada' END SITUACAO_COMPRA,"),
        QStringLiteral("       CFOC.NUMERO_NOTA_ENTRADA, CFOC.SERIE, CFOC.SEQUENCIAL_NOTA_ENTRADA, CFOC.ID_CONFERENCIA_FISICA_OC,"),
        QStringLiteral("       CFOC.USUARIO_FECHAMENTO, CFOC.DATA_FECHAMENTO, CFOC.CHAVE_ACESSO_NFE, OC.REDESPACHO,"),
        QStringLiteral("       COALESCE(CFOC.CODIGO_FORNECEDOR_NOTA, OC.CODIGO_FORNECEDOR) CODIGO_FORNECEDOR_NOTA,"),
        QStringLiteral("       CASE WHEN CFOC.CODIGO_FORNECEDOR_NOTA IS NULL THEN F.RAZAO_SOCIAL ELSE FN.RAZAO_SOCIAL END"),
        QStringLiteral("         FORNECEDOR_COMPRA_NOTA,"),
        QStringLiteral("       CASE WHEN CFOC.CODIGO_FORNECEDOR_NOTA IS NULL THEN ") + cnpjFormatado(QStringLiteral("F")),
        QStringLiteral("            ELSE ") + cnpjFormatado(QStringLiteral("FN")) + QStringLiteral(" END FORNECEDOR_CNPJ_NOTA,"),
        QStringLiteral("       COALESCE(FN.CGC_MATRIZ, FN.CGC) CGC_MATRIZ_NOTA,"),
        QStringLiteral("       LFC.PLACA_VEICULO, LFC.ID_LIBERACAO_CONFERE_FISICA, CFOC.VERSAO, CFOC.VERSAO_CABECALHO"),
        QStringLiteral("  FROM TAVRO_MAT.ORDEM_COMPRA OC"),
        QStringLiteral("  JOIN TAVRO_MAT.CONFERENCIA_FISICA_OC CFOC"),
        QStringLiteral("       ON CFOC.ANO_ORDEM_COMPRA = OC.ANO_ORDEM_COMPRA AND CFOC.NUMERO_ORDEM_COMPRA = OC.NUMERO_ORDEM_COMPRA"),
        QStringLiteral("  JOIN TAVRO_MAT.FORNECEDOR F ON F.CODIGO_FORNECEDOR = OC.CODIGO_FORNECEDOR"),
        QStringLiteral("  JOIN TAVRO_FIS.EMPRESA E ON E.CODIGO_EMPRESA = OC.CODIGO_EMPRESA"),
        QStringLiteral("  LEFT JOIN TAVRO_MAT.FORNECEDOR FN ON FN.CODIGO_FORNECEDOR = CFOC.CODIGO_FORNECEDOR_NOTA"),
        QStringLiteral("  LEFT JOIN TAVRO_MAT.LIBERACAO_CONFERE_FISICA LFC"),
        QStringLiteral("       ON LFC.ANO_ORDEM_COMPRA = OC.ANO_ORDEM_COMPRA AND LFC.NUMERO_ORDEM_COMPRA = OC.NUMERO_ORDEM_COMPRA"),
        QStringLiteral("  LEFT JOIN TAVRO_MAT.NOTA_ENTRADA NE ON NE.SEQUENCIAL_NOTA_ENTRADA = CFOC.SEQUENCIAL_NOTA_ENTRADA"),
        QStringLiteral(" WHERE ((COALESCE(CAST(:ID_CONFERENCIA_FISICA_OC AS NUMERIC),0) = 0"),
        QStringLiteral("         AND CFOC.ID_CONFERENCIA_FISICA_OC NOT IN (SELECT C.NUMERO FROM TAVRO.CLAUSULA_IN C"),
        QStringLiteral("                                                    WHERE C.CHAVE = 1 AND C.NUMERO IS NOT NULL))"),
        QStringLiteral("        OR CFOC.ID_CONFERENCIA_FISICA_OC = :ID_CONFERENCIA_FISICA_OC)"),
        QStringLiteral("   AND (OC.REDESPACHO = 0 OR (OC.REDESPACHO = 1 AND OC.SITUACAO_REDESPACHO IN ('A', 'C')))"),
        QStringLiteral("   AND OC.APROVADO = 'S'"),
        QStringLiteral("   AND OC.NUMERO_ORDEM_COMPRA = :NUMERO_ORDEM_COMPRA AND OC.ANO_ORDEM_COMPRA = :ANO_ORDEM_COMPRA")};
}

inline QStringList atualizaCabecalhoDetalhes()
{
    return {QStringLiteral("UPDATE TAVRO_MAT.CONFERENCIA_FISICA_OC"),
            QStringLiteral("   SET NUMERO_NOTA_ENTRADA = :NUMERO_NOTA_ENTRADA, SERIE = :SERIE,"),
            QStringLiteral("       CODIGO_FORNECEDOR_NOTA = :CODIGO_FORNECEDOR_NOTA, CHAVE_ACESSO_NFE = :CHAVE_ACESSO_NFE"),
            QStringLiteral(" WHERE ID_CONFERENCIA_FISICA_OC = :OLD_ID_CONFERENCIA_FISICA_OC"),
            QStringLiteral("   AND VERSAO_CABECALHO = :OLD_VERSAO_CABECALHO")};
}

// The check's items: a material added by hand shows its own name and unit when it has them.
// Always in the same order (material, then the row's id: a row added by hand without a
// material comes last), so that a window read again shows its rows where they were.
inline QStringList itemConferenciaFisica()
{
    return {
        QStringLiteral("SELECT /*PRG# 0000*/ item.codigo_material,"),
        QStringLiteral("       CASE WHEN COALESCE(item.origem,'A') = 'M' THEN COALESCE(item.nome_material, m.nome)"),
        QStringLiteral("            ELSE m.nome END nome_material,"),
        QStringLiteral("       CASE WHEN COALESCE(item.origem,'A') = 'M' THEN COALESCE(item.unidade_medida, m.codigo_unidade_medida)"),
        QStringLiteral("            ELSE m.codigo_unidade_medida END codigo_unidade_medida,"),
        QStringLiteral("       m.codigo_unidade_medida codigo_unidade_medida_material,"),
        QStringLiteral("       item.quantidade_conferida, item.id_item_conferencia_fisica_oc, item.id_conferencia_fisica_oc,"),
        QStringLiteral("       item.NUMERO_ORDEM_COMPRA, item.ANO_ORDEM_COMPRA, COALESCE(item.origem,'A') origem,"),
        QStringLiteral("       item.unidade_medida, item.versao"),
        QStringLiteral("  FROM TAVRO_MAT.ITEM_CONFERENCIA_FISICA_OC item"),
        QStringLiteral("  LEFT JOIN TAVRO_MAT.MATERIAL m ON m.codigo_material = item.codigo_material"),
        QStringLiteral(" WHERE item.NUMERO_ORDEM_COMPRA = :numero_ordem_compra AND item.ANO_ORDEM_COMPRA = :ano_ordem_compra"),
        QStringLiteral("   AND item.id_conferencia_fisica_oc = :id_conferencia_fisica_oc"),
        QStringLiteral(" ORDER BY item.codigo_material, item.id_item_conferencia_fisica_oc")};
}

inline QStringList insereItemConferenciaFisica()
{
    return {QStringLiteral("insert into TAVRO_MAT.ITEM_CONFERENCIA_FISICA_OC"),
            QStringLiteral("  (id_item_conferencia_fisica_oc, id_conferencia_fisica_oc, ano_ordem_compra, numero_ordem_compra,"),
            QStringLiteral("   codigo_material, quantidade_conferida, origem, nome_material, unidade_medida)"),
            QStringLiteral("values (:id_item_conferencia_fisica_oc, :id_conferencia_fisica_oc, :ano_ordem_compra, :numero_ordem_compra,"),
            QStringLiteral("        :codigo_material, :quantidade_conferida, :origem, :nome_material, :unidade_medida)")};
}

// The previous name and unit are kept beside the new ones.
inline QStringList atualizaItemConferenciaFisica()
{
    return {QStringLiteral("update TAVRO_MAT.ITEM_CONFERENCIA_FISICA_OC"),
            QStringLiteral("   set id_item_conferencia_fisica_oc = :id_item_conferencia_fisica_oc,"),
            QStringLiteral("       id_conferencia_fisica_oc = :id_conferencia_fisica_oc, ano_ordem_compra = :ano_ordem_compra,"),
            QStringLiteral("       numero_ordem_compra = :numero_ordem_compra, codigo_material = :codigo_material,"),
            QStringLiteral("       quantidade_conferida = :quantidade_conferida, nome_material = :nome_material,"),
            QStringLiteral("       unidade_medida = :unidade_medida,"),
            QStringLiteral("       old_nome_material = :old_nome_material, old_unidade_medida = :old_unidade_medida"),
            QStringLiteral(" where id_item_conferencia_fisica_oc = :old_id_item_conferencia_fisica_oc"),
            QStringLiteral("   and versao = :old_versao")};
}

inline QStringList excluiItemConferenciaFisica()
{
    return {QStringLiteral("delete from TAVRO_MAT.ITEM_CONFERENCIA_FISICA_OC"),
            QStringLiteral(" where id_item_conferencia_fisica_oc = :old_id_item_conferencia_fisica_oc"),
            QStringLiteral("   and versao = :old_versao")};
}

// An item as the server holds it now (after a write met it changed elsewhere).
inline QStringList itemNoServidor()
{
    return {QStringLiteral("select quantidade_conferida, versao from TAVRO_MAT.ITEM_CONFERENCIA_FISICA_OC"),
            QStringLiteral(" where id_item_conferencia_fisica_oc = :id_item_conferencia_fisica_oc")};
}

// The check's invoice data as the server holds it now, with the invoice supplier's
// names as the header shows them.
inline QStringList cabecalhoNoServidor()
{
    return {
        QStringLiteral("SELECT CFOC.NUMERO_NOTA_ENTRADA, CFOC.SERIE, CFOC.CHAVE_ACESSO_NFE, CFOC.VERSAO_CABECALHO,"),
        QStringLiteral("       COALESCE(CFOC.CODIGO_FORNECEDOR_NOTA, OC.CODIGO_FORNECEDOR) CODIGO_FORNECEDOR_NOTA,"),
        QStringLiteral("       CASE WHEN CFOC.CODIGO_FORNECEDOR_NOTA IS NULL THEN F.RAZAO_SOCIAL ELSE FN.RAZAO_SOCIAL END"),
        QStringLiteral("         FORNECEDOR_COMPRA_NOTA,"),
        QStringLiteral("       CASE WHEN CFOC.CODIGO_FORNECEDOR_NOTA IS NULL THEN ") + cnpjFormatado(QStringLiteral("F")),
        QStringLiteral("            ELSE ") + cnpjFormatado(QStringLiteral("FN")) + QStringLiteral(" END FORNECEDOR_CNPJ_NOTA,"),
        QStringLiteral("       COALESCE(FN.CGC_MATRIZ, FN.CGC) CGC_MATRIZ_NOTA"),
        QStringLiteral("  FROM TAVRO_MAT.CONFERENCIA_FISICA_OC CFOC"),
        QStringLiteral("  JOIN TAVRO_MAT.ORDEM_COMPRA OC"),
        QStringLiteral("       ON OC.ANO_ORDEM_COMPRA = CFOC.ANO_ORDEM_COMPRA AND OC.NUMERO_ORDEM_COMPRA = CFOC.NUMERO_ORDEM_COMPRA"),
        QStringLiteral("  JOIN TAVRO_MAT.FORNECEDOR F ON F.CODIGO_FORNECEDOR = OC.CODIGO_FORNECEDOR"),
        QStringLiteral("  LEFT JOIN TAVRO_MAT.FORNECEDOR FN ON FN.CODIGO_FORNECEDOR = CFOC.CODIGO_FORNECEDOR_NOTA"),
        QStringLiteral(" WHERE CFOC.ID_CONFERENCIA_FISICA_OC = :ID_CONFERENCIA_FISICA_OC")};
}

inline QStringList situacaoConferencia()
{
    return {QStringLiteral("SELECT SITUACAO FROM TAVRO_MAT.CONFERENCIA_FISICA_OC"),
            QStringLiteral(" WHERE ID_CONFERENCIA_FISICA_OC = :ID_CONFERENCIA_FISICA_OC")};
}

// The material, when the check has it already.
inline QStringList materialNaConferencia()
{
    return {QStringLiteral("select m.nome, m.codigo_material from TAVRO_MAT.v_material m"),
            QStringLiteral(" where m.CODIGO_MATERIAL = :CODIGO_MATERIAL"),
            QStringLiteral("   and exists (select 1 from TAVRO_MAT.ITEM_CONFERENCIA_FISICA_OC i"),
            QStringLiteral("                where i.CODIGO_MATERIAL = m.CODIGO_MATERIAL"),
            QStringLiteral("                  and i.ID_CONFERENCIA_FISICA_OC = :ID_CONFERENCIA_FISICA_OC)")};
}

inline QStringList nomeMaterial()
{
    return {QStringLiteral("select m.nome, m.codigo_material from TAVRO_MAT.v_material m"),
            QStringLiteral(" where m.CODIGO_MATERIAL = :CODIGO_MATERIAL")};
}

inline QStringList unidadeMedida()
{
    return {QStringLiteral("select CODIGO_UNIDADE_MEDIDA from TAVRO_MAT.unidade_medida m"),
            QStringLiteral(" where m.CODIGO_UNIDADE_MEDIDA = :CODIGO_UNIDADE_MEDIDA")};
}

// The "Localizar Material" search: unblocked materials (the latest blocking entry, if
// any, is not "B") that the check does not hold yet. The report search dialog takes a
// statement text only, so the check id is written into it as a number.
inline QStringList pesquisaMaterial(qint64 idConferencia)
{
    return {QStringLiteral("SELECT /*PRG# 1706*/ M.NOME AS \"Nome\", M.CODIGO_MATERIAL AS \"Código\","),
            QStringLiteral("       M.CODIGO_UNIDADE_MEDIDA AS \"Unidade\""),
            QStringLiteral("  FROM TAVRO_MAT.Material M"),
            QStringLiteral(" WHERE M.TIPO_MATERIAL = 'M'"),
            QStringLiteral("   AND COALESCE((SELECT H.TIPO FROM TAVRO_MAT.historico_bloqueio_material H"),
            QStringLiteral("                  WHERE H.CODIGO_MATERIAL = M.CODIGO_MATERIAL"),
            QStringLiteral("                    AND H.DATA = (SELECT MAX(H2.DATA) FROM TAVRO_MAT.historico_bloqueio_material H2"),
            QStringLiteral("                                   WHERE H2.CODIGO_MATERIAL = M.CODIGO_MATERIAL)), 'D') <> 'B'"),
            QStringLiteral("   AND NOT EXISTS (SELECT 1 FROM TAVRO_MAT.ITEM_CONFERENCIA_FISICA_OC I"),
            QStringLiteral("                    WHERE I.CODIGO_MATERIAL = M.CODIGO_MATERIAL"),
            QStringLiteral("                      AND I.ID_CONFERENCIA_FISICA_OC = %1)").arg(idConferencia),
            QStringLiteral(" ORDER BY 1")};
}

// The "Localizar Unidade de Medida" search.
inline QStringList pesquisaUnidadeMedida()
{
    return {QStringLiteral("SELECT m.descricao AS \"Descrição\", m.codigo_unidade_medida AS \"Código\""),
            QStringLiteral("  FROM TAVRO_MAT.unidade_medida m"),
            QStringLiteral(" ORDER BY 1")};
}

// The supplier whose tax id has the digits of the access key's issuer.
inline QStringList fornecedorChaveNFe()
{
    return {QStringLiteral("SELECT F.CODIGO_FORNECEDOR, F.RAZAO_SOCIAL, COALESCE(F.CGC_MATRIZ,F.CGC) CGC_MATRIZ"),
            QStringLiteral("  FROM TAVRO_MAT.FORNECEDOR F"),
            QStringLiteral(" WHERE TAVRO.SO_NUMERO(F.CGC) = TAVRO.SO_NUMERO(:CPF_CNPJ)"),
            // a tax id registered twice gives the same supplier every time
            QStringLiteral(" ORDER BY F.CODIGO_FORNECEDOR")};
}

// The redispatch situation of an order, "P" when it has none.
inline QStringList situacaoRedespacho()
{
    return {QStringLiteral("SELECT COALESCE(T.SITUACAO_REDESPACHO,'P') SITUACAO_REDESPACHO FROM TAVRO_MAT.ORDEM_COMPRA T"),
            QStringLiteral(" WHERE T.ANO_ORDEM_COMPRA = :ANO_ORDEM_COMPRA AND T.NUMERO_ORDEM_COMPRA = :NUMERO_ORDEM_COMPRA")};
}

// The check's link to its incoming invoice: the latest one with that number, series,
// supplier and company, or none.
inline QStringList vinculaNotaEntrada()
{
    return {QStringLiteral("UPDATE TAVRO_MAT.CONFERENCIA_FISICA_OC"),
            QStringLiteral("   SET SEQUENCIAL_NOTA_ENTRADA = (SELECT MAX(N.SEQUENCIAL_NOTA_ENTRADA) FROM TAVRO_MAT.NOTA_ENTRADA N"),
            QStringLiteral("                                   WHERE N.NOTA_ENTRADA = :NOTA_ENTRADA AND N.SERIE = :SERIE"),
            QStringLiteral("                                     AND N.CODIGO_FORNECEDOR = :CODIGO_FORNECEDOR"),
            QStringLiteral("                                     AND N.CODIGO_EMPRESA = :CODIGO_EMPRESA)"),
            QStringLiteral(" WHERE ID_CONFERENCIA_FISICA_OC = :ID_CONFERENCIA_FISICA_OC")};
}

inline QStringList quantidadeConferida()
{
    return {QStringLiteral("SELECT COALESCE(SUM(T.QUANTIDADE_CONFERIDA),0) QUANTIDADE"),
            QStringLiteral("  FROM TAVRO_MAT.ITEM_CONFERENCIA_FISICA_OC T"),
            QStringLiteral(" WHERE T.ID_CONFERENCIA_FISICA_OC = :ID_CONFERENCIA_FISICA_OC")};
}

// Closing ("F") records who closed the check and when; any other situation clears both.
inline QStringList mudaSituacaoConferencia()
{
    return {QStringLiteral("UPDATE TAVRO_MAT.CONFERENCIA_FISICA_OC"),
            QStringLiteral("   SET SITUACAO = :SITUACAO,"),
            QStringLiteral("       USUARIO_FECHAMENTO = CASE WHEN CAST(:SITUACAO AS VARCHAR) = 'F'"),
            QStringLiteral("                                 THEN CAST(:USUARIO_FECHAMENTO AS VARCHAR) ELSE NULL END,"),
            QStringLiteral("       DATA_FECHAMENTO = CASE WHEN CAST(:SITUACAO AS VARCHAR) = 'F' THEN LOCALTIMESTAMP(0) ELSE NULL END"),
            QStringLiteral(" WHERE ID_CONFERENCIA_FISICA_OC = :ID_CONFERENCIA_FISICA_OC"),
            QStringLiteral("   AND COALESCE(SITUACAO,'-') = COALESCE(CAST(:SITUACAO_ANTERIOR AS VARCHAR),'-')")};
}

// The check's situation and version, its row locked until the transaction ends.
inline QStringList travaSituacaoConferencia()
{
    return {QStringLiteral("SELECT SITUACAO, VERSAO FROM TAVRO_MAT.CONFERENCIA_FISICA_OC"),
            QStringLiteral(" WHERE ID_CONFERENCIA_FISICA_OC = :ID_CONFERENCIA_FISICA_OC FOR UPDATE")};
}

// The check's version (every write of its invoice data, items or situation advances it).
inline QStringList versaoConferencia()
{
    return {QStringLiteral("SELECT VERSAO FROM TAVRO_MAT.CONFERENCIA_FISICA_OC"),
            QStringLiteral(" WHERE ID_CONFERENCIA_FISICA_OC = :ID_CONFERENCIA_FISICA_OC")};
}

// The purchase orders other than the given one on whose release or check the access key
// is already recorded, and where.
inline QStringList ordensComChaveAcesso()
{
    return {QStringLiteral("SELECT ANO_ORDEM_COMPRA, NUMERO_ORDEM_COMPRA, MAX(LIBERACAO) LIBERACAO, MAX(CONFERENCIA) CONFERENCIA"),
            QStringLiteral("  FROM (SELECT L.ANO_ORDEM_COMPRA, L.NUMERO_ORDEM_COMPRA, 1 LIBERACAO, 0 CONFERENCIA"),
            QStringLiteral("          FROM TAVRO_MAT.LIBERACAO_CONFERE_FISICA L"),
            QStringLiteral("         WHERE L.CHAVE_ACESSO_NFE = :CHAVE_ACESSO_NFE"),
            QStringLiteral("        UNION ALL"),
            QStringLiteral("        SELECT C.ANO_ORDEM_COMPRA, C.NUMERO_ORDEM_COMPRA, 0, 1"),
            QStringLiteral("          FROM TAVRO_MAT.CONFERENCIA_FISICA_OC C"),
            QStringLiteral("         WHERE C.CHAVE_ACESSO_NFE = :CHAVE_ACESSO_NFE) R"),
            QStringLiteral(" WHERE NOT (ANO_ORDEM_COMPRA = :ANO_ORDEM_COMPRA AND NUMERO_ORDEM_COMPRA = :NUMERO_ORDEM_COMPRA)"),
            QStringLiteral(" GROUP BY ANO_ORDEM_COMPRA, NUMERO_ORDEM_COMPRA"),
            QStringLiteral(" ORDER BY ANO_ORDEM_COMPRA, NUMERO_ORDEM_COMPRA")};
}

} // namespace checking::sql
