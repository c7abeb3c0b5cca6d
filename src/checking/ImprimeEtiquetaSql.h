/*
 * Builds the SQL text of the label window; nothing here runs it. Each function returns a fresh
 * list with the lines of one PostgreSQL statement, whose named parameters the caller binds. The
 * header, item and layout statements read what is needed to make labels. The other four keep a log
 * of prints: one statement creates the records and gives back their ids, a second adds to the
 * counters of one id, and the last two read the log for an order. A record must therefore be
 * inserted before its labels can be counted.
 */
#pragma once
// The statements of the checking label window: the order's header (a purchase, or the
// check of a redispatched purchase), its checked materials that have an outgoing-barcode
// setting for the company, and the company's material label layout.

#include <QStringList>

namespace checking::sql {

// Joins two SELECTs of which :REDESPACHO lets one give rows: 0 reads the order itself, 1 reads its
// checks, and another value gives nothing. With 1, a check id of 0 or null means the checks whose
// id is not listed in CLAUSULA_IN under CHAVE 1, so that list must be filled beforehand. If the
// order has checks 7 and 9 and the list holds 7, id 0 finds check 9, while id 7 finds check 7
// although it is listed.
inline QStringList cabecalhoImprimeEtiqueta()
{
    // Both branches start with these columns, so a column added here lands in the same place on
    // each side of the UNION. The text ends in a comma because each branch goes on with its own
    // columns. TO_CHAR with '09' keeps a blank for the sign: company 5 gives "( 05) " before the
    // name.
    const QString comuns = QStringLiteral(
        "SELECT /*PRG# 0000*/ OC.CODIGO_EMPRESA, E.RAZAO_SOCIAL,\n"
        "       '(' || TO_CHAR(OC.CODIGO_EMPRESA,'09') || ') ' || E.RAZAO_SOCIAL EMPRESA_DESTINO,\n"
        "       OC.ANO_ORDEM_COMPRA, OC.NUMERO_ORDEM_COMPRA, OC.ANO_ORDEM_COMPRA || '/' || OC.NUMERO_ORDEM_COMPRA DOCUMENTO_OC,\n"
        "       OC.DATA_EMISSAO, OC.CODIGO_FORNECEDOR, F.RAZAO_SOCIAL RAZAO_SOCIAL_FORNECEDOR,\n"
        "       OC.CODIGO_FORNECEDOR || ' - ' || F.RAZAO_SOCIAL FORNECEDOR, OC.PREVISAO_ENTREGA,");
    // UNION pairs columns by position and takes their names from the first branch, so the two
    // lists must keep the same count, order and types. That is why the first branch casts its
    // NULLs. The situation letters are described separately in each branch: 'A' is 'Aceito' for an
    // order, but falls to 'Aguardando' for a check. The IS NOT NULL in the subquery matters, since
    // a single null in a NOT IN list would leave no check selected.
    return {
        comuns,
        QStringLiteral("       CAST(OC.SITUACAO_REDESPACHO AS VARCHAR) SITUACAO,"),
        QStringLiteral("       CASE OC.SITUACAO_REDESPACHO WHEN 'P' THEN 'Aguardando' WHEN 'F' THEN 'Conferência Física'"),
        QStringLiteral("            WHEN 'A' THEN 'Aceito' WHEN 'R' THEN 'Recusado' WHEN 'C' THEN 'Concluído'"),
        QStringLiteral("            ELSE 'Aguardando' END SITUACAO_DESCRICAO,"),
        QStringLiteral("       CAST(NULL AS NUMERIC) NUMERO_NOTA_ENTRADA, CAST(NULL AS NUMERIC) ID_CONFERENCIA_FISICA_OC,"),
        QStringLiteral("       CAST(NULL AS VARCHAR) SERIE, CAST(NULL AS NUMERIC) SEQUENCIAL_NOTA_ENTRADA,"),
        QStringLiteral("       CAST(NULL AS VARCHAR) USUARIO_FECHAMENTO, CAST(NULL AS TIMESTAMP) DATA_FECHAMENTO,"),
        QStringLiteral("       CAST(NULL AS NUMERIC) REDESPACHO"),
        QStringLiteral("  FROM TAVRO_MAT.ORDEM_COMPRA OC"),
        QStringLiteral("  JOIN TAVRO_MAT.FORNECEDOR F ON F.CODIGO_FORNECEDOR = OC.CODIGO_FORNECEDOR"),
        QStringLiteral("  JOIN TAVRO_FIS.EMPRESA E ON E.CODIGO_EMPRESA = OC.CODIGO_EMPRESA"),
        QStringLiteral("  LEFT JOIN TAVRO_MAT.LOCAL_ENTREGA LE ON LE.SEQUENCIAL_LOCAL_ENTREGA = OC.SEQUENCIAL_LOCAL_ENTREGA"),
        QStringLiteral(" WHERE CAST(:REDESPACHO AS INTEGER) = 0"),
        QStringLiteral("   AND OC.NUMERO_ORDEM_COMPRA = :NUMERO_ORDEM_COMPRA AND OC.ANO_ORDEM_COMPRA = :ANO_ORDEM_COMPRA"),
        QStringLiteral("UNION"),
        comuns,
        QStringLiteral("       CAST(COALESCE(CFOC.SITUACAO,'A') AS VARCHAR) SITUACAO,"),
        QStringLiteral("       CASE CFOC.SITUACAO WHEN 'F' THEN 'Conferência Física' WHEN 'C' THEN 'Concluído'"),
        QStringLiteral("            ELSE 'Aguardando' END SITUACAO_DESCRICAO,"),
        QStringLiteral("       CFOC.NUMERO_NOTA_ENTRADA, CFOC.ID_CONFERENCIA_FISICA_OC, CAST(CFOC.SERIE AS VARCHAR),"),
        QStringLiteral("       CFOC.SEQUENCIAL_NOTA_ENTRADA, CAST(CFOC.USUARIO_FECHAMENTO AS VARCHAR), CFOC.DATA_FECHAMENTO,"),
        QStringLiteral("       CAST(OC.REDESPACHO AS NUMERIC)"),
        QStringLiteral("  FROM TAVRO_MAT.ORDEM_COMPRA OC"),
        QStringLiteral("  JOIN TAVRO_MAT.CONFERENCIA_FISICA_OC CFOC"),
        QStringLiteral("       ON CFOC.ANO_ORDEM_COMPRA = OC.ANO_ORDEM_COMPRA AND CFOC.NUMERO_ORDEM_COMPRA = OC.NUMERO_ORDEM_COMPRA"),
        QStringLiteral("  JOIN TAVRO_MAT.FORNECEDOR F ON F.CODIGO_FORNECEDOR = OC.CODIGO_FORNECEDOR"),
        QStringLiteral("  JOIN TAVRO_FIS.EMPRESA E ON E.CODIGO_EMPRESA = OC.CODIGO_EMPRESA"),
        QStringLiteral(" WHERE CAST(:REDESPACHO AS INTEGER) = 1"),
        QStringLiteral("   AND ((COALESCE(CAST(:ID_CONFERENCIA_FISICA_OC AS NUMERIC),0) = 0"),
        QStringLiteral("         AND CFOC.ID_CONFERENCIA_FISICA_OC NOT IN (SELECT C.NUMERO FROM TAVRO.CLAUSULA_IN C"),
        QStringLiteral("                                                    WHERE C.CHAVE = 1 AND C.NUMERO IS NOT NULL))"),
        QStringLiteral("        OR CFOC.ID_CONFERENCIA_FISICA_OC = :ID_CONFERENCIA_FISICA_OC)"),
        QStringLiteral("   AND OC.REDESPACHO = 1 AND OC.SITUACAO_REDESPACHO IN ('A', 'C')"),
        QStringLiteral("   AND OC.APROVADO = 'S'"),
        QStringLiteral("   AND OC.NUMERO_ORDEM_COMPRA = :NUMERO_ORDEM_COMPRA AND OC.ANO_ORDEM_COMPRA = :ANO_ORDEM_COMPRA")};
}

// Check id 0 stands for every check of the order. In a fixed order: material, then row.
inline QStringList itemImprimeEtiqueta()
{
    // The inner join on the barcode setting drops a material that has none for :CODIGO_EMPRESA.
    // PECAS and IMPRIMIR are constants and QTDE_IMPRESSAO starts as a copy of the counted
    // quantity, so these are starting values and not stored data. A null barcode type reads as 0;
    // type 1 shows 'Prefixo 2' and other values show 'Simples'. A null check id works like 0.
    return {
        QStringLiteral("SELECT /*PRG# 0000*/ ITEM.CODIGO_MATERIAL, M.NOME MATERIAL, M.CODIGO_UNIDADE_MEDIDA,"),
        QStringLiteral("       ITEM.QUANTIDADE_CONFERIDA, ITEM.ID_ITEM_CONFERENCIA_FISICA_OC, 1 PECAS,"),
        QStringLiteral("       ITEM.QUANTIDADE_CONFERIDA QTDE_IMPRESSAO, 0 IMPRIMIR,"),
        QStringLiteral("       COALESCE(CB.TIPO_CODIGO_BARRA,0) TIPO_CODIGO_BARRA,"),
        QStringLiteral("       CASE COALESCE(CB.TIPO_CODIGO_BARRA,0) WHEN 1 THEN 'Prefixo 2' ELSE 'Simples' END TIPO_CODIGO_BARRA_DESCRICAO"),
        QStringLiteral("  FROM TAVRO_MAT.ITEM_CONFERENCIA_FISICA_OC ITEM"),
        QStringLiteral("  JOIN TAVRO_MAT.MATERIAL M ON M.CODIGO_MATERIAL = ITEM.CODIGO_MATERIAL"),
        QStringLiteral("  JOIN TAVRO_MAT.MATERIAL_SAIDA_CODBARRAS CB"),
        QStringLiteral("       ON CB.CODIGO_MATERIAL = ITEM.CODIGO_MATERIAL AND CB.CODIGO_EMPRESA = :CODIGO_EMPRESA"),
        QStringLiteral(" WHERE ITEM.NUMERO_ORDEM_COMPRA = :NUMERO_ORDEM_COMPRA AND ITEM.ANO_ORDEM_COMPRA = :ANO_ORDEM_COMPRA"),
        QStringLiteral("   AND (COALESCE(CAST(:ID_CONFERENCIA_FISICA_OC AS NUMERIC),0) = 0"),
        QStringLiteral("        OR ITEM.ID_CONFERENCIA_FISICA_OC = :ID_CONFERENCIA_FISICA_OC)"),
        QStringLiteral(" ORDER BY ITEM.CODIGO_MATERIAL, ITEM.ID_ITEM_CONFERENCIA_FISICA_OC")};
}

// The layout is reached through the company's row in parametro_materiais, so a company without
// that row, or whose row names no layout, gets an empty result. The ativo column is returned but
// does not filter, so the caller sees the layout whatever its value.
inline QStringList layoutEtiquetaMaterial()
{
    return {QStringLiteral("select l.id_layout_exp, l.id_idioma, l.ativo, l.descricao, l.sql"),
            QStringLiteral("  from TAVRO_VEN.layout_exp l"),
            QStringLiteral("  join TAVRO_MAT.parametro_materiais p on p.id_layout_etq_material = l.id_layout_exp"),
            QStringLiteral(" where p.codigo_empresa = :codigo_empresa")};
}

// The records of one print, one per material, in one statement: their ids in the order of
// the materials given (two arrays of the same length as text, "{1001,1002}" and "{5,1}").
inline QStringList insereRegistrosImpressao()
{
    return {QStringLiteral("WITH M AS (SELECT nextval('tavro_mat.sq_registro_impressao_etiqueta') ID, M.CODIGO_MATERIAL, M.ETIQUETAS, M.ORDEM"),
            QStringLiteral("             FROM UNNEST(CAST(:MATERIAIS AS NUMERIC[]), CAST(:ETIQUETAS AS INTEGER[]))"),
            QStringLiteral("                  WITH ORDINALITY M(CODIGO_MATERIAL, ETIQUETAS, ORDEM)),"),
            QStringLiteral("     I AS (INSERT INTO TAVRO_MAT.REGISTRO_IMPRESSAO_ETIQUETA"),
            QStringLiteral("                  (ID_REGISTRO_IMPRESSAO_ETIQUETA, ANO_ORDEM_COMPRA, NUMERO_ORDEM_COMPRA, CODIGO_MATERIAL,"),
            QStringLiteral("                   ID_LAYOUT_EXP, PORTA, ESTACAO, ETIQUETAS_PEDIDAS)"),
            QStringLiteral("           SELECT ID, :ANO_ORDEM_COMPRA, :NUMERO_ORDEM_COMPRA, CODIGO_MATERIAL,"),
            QStringLiteral("                  :ID_LAYOUT_EXP, :PORTA, :ESTACAO, ETIQUETAS FROM M)"),
            QStringLiteral("SELECT ID FROM M ORDER BY ORDEM")};
}

// Adds to the counters instead of replacing them, so it can be called repeatedly during a print: 3
// sent plus :ENVIADAS 2 makes 5. The sums need counters that are not null, as null plus a number
// stays null. FALHA keeps the first message recorded; later ones are dropped, and a null :FALHA
// leaves it as it was.
inline QStringList contaEtiquetaRegistro()
{
    return {QStringLiteral("UPDATE TAVRO_MAT.REGISTRO_IMPRESSAO_ETIQUETA"),
            QStringLiteral("   SET ETIQUETAS_ENVIADAS = ETIQUETAS_ENVIADAS + :ENVIADAS,"),
            QStringLiteral("       ETIQUETAS_COM_FALHA = ETIQUETAS_COM_FALHA + :COM_FALHA,"),
            QStringLiteral("       FALHA = COALESCE(FALHA, CAST(:FALHA AS VARCHAR))"),
            QStringLiteral(" WHERE ID_REGISTRO_IMPRESSAO_ETIQUETA = :ID")};
}

// The order's last prints, the newest first.
inline QStringList registrosImpressao()
{
    // The left join keeps a print whose material is not in MATERIAL, with a null name. The id
    // settles the order of prints with the same time, so the cut at 20 rows is stable.
    return {QStringLiteral("SELECT R.DATA_IMPRESSAO, R.CODIGO_MATERIAL, M.NOME MATERIAL, R.ETIQUETAS_PEDIDAS,"),
            QStringLiteral("       R.ETIQUETAS_ENVIADAS, R.ETIQUETAS_COM_FALHA, R.ESTACAO, R.USUARIO, R.PORTA, R.FALHA"),
            QStringLiteral("  FROM TAVRO_MAT.REGISTRO_IMPRESSAO_ETIQUETA R"),
            QStringLiteral("  LEFT JOIN TAVRO_MAT.MATERIAL M ON M.CODIGO_MATERIAL = R.CODIGO_MATERIAL"),
            QStringLiteral(" WHERE R.ANO_ORDEM_COMPRA = :ANO_ORDEM_COMPRA AND R.NUMERO_ORDEM_COMPRA = :NUMERO_ORDEM_COMPRA"),
            QStringLiteral(" ORDER BY R.DATA_IMPRESSAO DESC, R.ID_REGISTRO_IMPRESSAO_ETIQUETA DESC"),
            QStringLiteral(" LIMIT 20")};
}

// Per material of the order, its labels that reached a printer and the last print.
inline QStringList materiaisImpressos()
{
    // Records with nothing sent are removed before grouping, so they affect neither the sum nor
    // the date. A print with 5 sent on Monday and another with 0 sent on Tuesday give 5 labels and
    // Monday as ULTIMA. A material whose prints all sent nothing has no row.
    return {QStringLiteral("SELECT R.CODIGO_MATERIAL, SUM(R.ETIQUETAS_ENVIADAS) ETIQUETAS, MAX(R.DATA_IMPRESSAO) ULTIMA"),
            QStringLiteral("  FROM TAVRO_MAT.REGISTRO_IMPRESSAO_ETIQUETA R"),
            QStringLiteral(" WHERE R.ANO_ORDEM_COMPRA = :ANO_ORDEM_COMPRA AND R.NUMERO_ORDEM_COMPRA = :NUMERO_ORDEM_COMPRA"),
            QStringLiteral("   AND R.ETIQUETAS_ENVIADAS > 0"),
            QStringLiteral(" GROUP BY R.CODIGO_MATERIAL")};
}

} // namespace checking::sql
