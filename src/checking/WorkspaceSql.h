/*
 * Builds the SQL text of the workspace and runs none of it: most functions return the statement as
 * a list of lines with named parameters for the caller to bind. situacaoCompra() and
 * joinsSituacao() are fragments that belong together, since the joins supply the aliases the rule
 * reads. compras() and situacaoOC() both use them, so the list and the query for a single order
 * judge a situation by the same rule. A release relies on order within one transaction: lock the
 * order, read its situation, then insert.
 */
#pragma once
// The statements of the checking workspace and its release window.

#include <QStringList>

namespace checking::sql {

// The purchase situation of an order row, first match wins (aliases OC, CFOC, LCF, NE).
inline QString situacaoCompra()
{
    // The order of the branches matters. A check in 'C' whose invoice is 'F' also meets the test
    // `<> 'F'` of "Em Conferência", so "Concluído" has to come before it; with the invoice still
    // open, the same released order is "Em Conferência". The left joins give nulls where a row is
    // missing, and COALESCE turns a missing id into 0, meaning none. A check in 'F' without an
    // invoice is "Conferido", because the missing invoice status counts as 'A'. The resulting
    // texts are compared literally by the filters of compras() and by the selection rules, so a
    // changed spelling must be changed there too.
    return QStringLiteral(
        "CASE WHEN OC.APROVADO = 'S' AND COALESCE(LCF.ID_LIBERACAO_CONFERE_FISICA,0) > 0"
        "          AND COALESCE(CFOC.ID_CONFERENCIA_FISICA_OC,0) = 0 THEN 'Liberado'"
        "     WHEN OC.APROVADO = 'S' AND CFOC.SITUACAO = 'C' AND NE.SITUACAO = 'F' THEN 'Concluído'"
        "     WHEN OC.APROVADO = 'S' AND COALESCE(LCF.ID_LIBERACAO_CONFERE_FISICA,0) > 0"
        "          AND COALESCE(CFOC.ID_CONFERENCIA_FISICA_OC,0) > 0 AND CFOC.SITUACAO <> 'F' THEN 'Em Conferência'"
        "     WHEN OC.APROVADO = 'S' AND CFOC.SITUACAO = 'F' AND COALESCE(NE.SITUACAO,'A') <> 'F' THEN 'Conferido'"
        "     WHEN CFOC.SITUACAO = 'A' THEN 'Aguardando Chegada'"
        "     ELSE 'Aguardando Chegada' END");
}

// The check, release and invoice of an order (aliases CFOC, LCF, NE), as the situation
// rule reads them.
inline QStringList joinsSituacao(const QString& indent)
{
    // The enclosing query must already have ORDEM_COMPRA under the alias OC. NE is reached through
    // CFOC, so its join has to follow that one. Left joins keep orders that have no check, release
    // or invoice. An order with two checks and one release comes out as two rows.
    return {indent + QStringLiteral("LEFT JOIN TAVRO_MAT.CONFERENCIA_FISICA_OC CFOC"),
            indent + QStringLiteral("       ON CFOC.ANO_ORDEM_COMPRA = OC.ANO_ORDEM_COMPRA AND CFOC.NUMERO_ORDEM_COMPRA = OC.NUMERO_ORDEM_COMPRA"),
            indent + QStringLiteral("LEFT JOIN TAVRO_MAT.LIBERACAO_CONFERE_FISICA LCF"),
            indent + QStringLiteral("       ON LCF.ANO_ORDEM_COMPRA = OC.ANO_ORDEM_COMPRA AND LCF.NUMERO_ORDEM_COMPRA = OC.NUMERO_ORDEM_COMPRA"),
            indent + QStringLiteral("LEFT JOIN TAVRO_MAT.NOTA_ENTRADA NE ON NE.SEQUENCIAL_NOTA_ENTRADA = CFOC.SEQUENCIAL_NOTA_ENTRADA")};
}

inline QStringList empresas()
{
    // The database function decides which companies the user sees. ORDER BY 2 sorts by the
    // composed text, which begins with the code; the mask pads it, so 5 becomes "( 05) " and sorts
    // before 12. Without the padding, 12 would come before 5.
    return {QStringLiteral("SELECT /*PRG# 0000*/ E.CODIGO_EMPRESA,"),
            QStringLiteral("       '(' || TO_CHAR(E.CODIGO_EMPRESA,'09') || ') ' || E.RAZAO_SOCIAL RAZAO_SOCIAL"),
            QStringLiteral("  FROM TAVRO_FIS.EMPRESA E"),
            QStringLiteral(" WHERE TAVRO.PERMISSAO_EMPRESA(E.CODIGO_EMPRESA) = 1"),
            QStringLiteral(" ORDER BY 2")};
}

// The situation is computed in the inner query and filtered in the outer one, because a WHERE
// clause cannot use a column alias of its own SELECT. Each situation has a flag that must be 1 to
// let its rows through; with all five at 0 the list is empty. The company and the delivery period
// are applied inside, and BETWEEN includes both end dates. SELECIONADO starts at 0, so no row
// arrives ticked.
inline QStringList compras()
{
    // SITUACAO is the check's raw code, 'A' when there is no check, while SITUACAO_COMPRA is the
    // text the filters use. Orders with REDESPACHO 1 appear here in status 'A' or 'C' alone;
    // redespachos() also lists the others. The stored XML is looked up by the check's key, or by
    // the release's when the check has none; with neither, nothing matches and the column is 0.
    // Supplier and company are inner joins, so an order lacking either is left out, but one
    // without a delivery place stays. An order with several checks lists the highest id first, the
    // row a search by year and number meets.
    return QStringList{
        QStringLiteral("SELECT /*PRG# 0000*/ T.*"),
        QStringLiteral("  FROM (SELECT 0 SELECIONADO, OC.CODIGO_EMPRESA, E.RAZAO_SOCIAL RAZAO_SOCIAL_EMPRESA,"),
        QStringLiteral("               '(' || TO_CHAR(OC.CODIGO_EMPRESA,'09') || ') ' || E.RAZAO_SOCIAL EMPRESA_DESTINO,"),
        QStringLiteral("               OC.ANO_ORDEM_COMPRA, OC.NUMERO_ORDEM_COMPRA,"),
        QStringLiteral("               OC.ANO_ORDEM_COMPRA || '/' || OC.NUMERO_ORDEM_COMPRA DOCUMENTO_OC,"),
        QStringLiteral("               OC.DATA_EMISSAO, OC.CODIGO_FORNECEDOR, F.RAZAO_SOCIAL RAZAO_SOCIAL_FORNECEDOR,"),
        QStringLiteral("               OC.CODIGO_FORNECEDOR || ' - ' || F.RAZAO_SOCIAL FORNECEDOR,"),
        QStringLiteral("               OC.PREVISAO_ENTREGA, COALESCE(CFOC.SITUACAO,'A') SITUACAO,"),
        QStringLiteral("               ") + situacaoCompra() + QStringLiteral(" SITUACAO_COMPRA,"),
        QStringLiteral("               CFOC.NUMERO_NOTA_ENTRADA, CFOC.SERIE, CFOC.SEQUENCIAL_NOTA_ENTRADA,"),
        QStringLiteral("               NE.SITUACAO SITUACAO_NOTA,"),
        QStringLiteral("               CASE NE.SITUACAO WHEN 'A' THEN 'Aberta' WHEN 'F' THEN 'Fechada' WHEN 'C' THEN 'Cancelada'"),
        QStringLiteral("                    WHEN 'D' THEN 'Divergência' WHEN 'V' THEN 'Advertência' WHEN 'R' THEN 'Denegada'"),
        QStringLiteral("               END SITUACAO_DESCRICAO_NOTA,"),
        QStringLiteral("               OC.NUMERO_ORDEM, OC.DATA_FATURAMENTO, OC.DIRETA, OC.OBSERVACAO,"),
        QStringLiteral("               OC.SEQUENCIAL_LOCAL_ENTREGA, OC.SEQUENCIAL_TRANSPORTADORA, LE.DESCRICAO_LOCAL LOCAL_ENTREGA,"),
        QStringLiteral("               CFOC.ID_CONFERENCIA_FISICA_OC, CFOC.USUARIO_CRIACAO, CFOC.DATA_CRIACAO,"),
        QStringLiteral("               CFOC.USUARIO_FECHAMENTO, CFOC.DATA_FECHAMENTO, CFOC.CODIGO_FORNECEDOR_NOTA,"),
        QStringLiteral("               LCF.ID_LIBERACAO_CONFERE_FISICA, LCF.PLACA_VEICULO, LCF.NOME_MOTORISTA,"),
        QStringLiteral("               LCF.USUARIO_LIBERACAO, LCF.DATA_LIBERACAO,"),
        // 1 when the invoice's XML is stored (the check's key, else the release's).
        QStringLiteral("               CASE WHEN EXISTS (SELECT 1 FROM TAVRO_MAT.XML_NFE X"),
        QStringLiteral("                                  WHERE X.CHAVE_ACESSO_NFE = COALESCE(CFOC.CHAVE_ACESSO_NFE, LCF.CHAVE_ACESSO_NFE))"),
        QStringLiteral("                    THEN 1 ELSE 0 END XML_BAIXADO"),
        QStringLiteral("          FROM TAVRO_MAT.ORDEM_COMPRA OC")}
        + joinsSituacao(QStringLiteral("          ")) + QStringList{
        QStringLiteral("          LEFT JOIN TAVRO_MAT.LOCAL_ENTREGA LE ON LE.SEQUENCIAL_LOCAL_ENTREGA = OC.SEQUENCIAL_LOCAL_ENTREGA"),
        QStringLiteral("          JOIN TAVRO_MAT.FORNECEDOR F ON F.CODIGO_FORNECEDOR = OC.CODIGO_FORNECEDOR"),
        QStringLiteral("          JOIN TAVRO_FIS.EMPRESA E ON E.CODIGO_EMPRESA = OC.CODIGO_EMPRESA"),
        QStringLiteral("         WHERE (OC.REDESPACHO = 0 OR (OC.REDESPACHO = 1 AND OC.SITUACAO_REDESPACHO IN ('A', 'C')))"),
        QStringLiteral("           AND OC.APROVADO = 'S'"),
        QStringLiteral("           AND OC.PREVISAO_ENTREGA BETWEEN :DATA_INICIO AND :DATA_FIM"),
        QStringLiteral("           AND OC.CODIGO_EMPRESA = :CODIGO_EMPRESA) T"),
        QStringLiteral(" WHERE (:AGUARDANDO = 1 AND T.SITUACAO_COMPRA = 'Aguardando Chegada')"),
        QStringLiteral("    OR (:LIBERADO = 1 AND T.SITUACAO_COMPRA = 'Liberado')"),
        QStringLiteral("    OR (:CONFERENCIA = 1 AND T.SITUACAO_COMPRA = 'Em Conferência')"),
        QStringLiteral("    OR (:CONFERIDO = 1 AND T.SITUACAO_COMPRA = 'Conferido')"),
        QStringLiteral("    OR (:CONCLUIDO = 1 AND T.SITUACAO_COMPRA = 'Concluído')"),
        QStringLiteral(" ORDER BY T.CODIGO_EMPRESA, T.PREVISAO_ENTREGA, T.ANO_ORDEM_COMPRA, T.NUMERO_ORDEM_COMPRA,"),
        QStringLiteral("          T.ID_CONFERENCIA_FISICA_OC DESC")};
}

// A closing user written as empty or blank text by another program counts as none: in
// this database an empty text means no value.
inline QStringList redespachos()
{
    // These filter flags are 'S', unlike the 1 that compras() expects. A null status is treated as
    // 'P' and answers to the AGUARDANDO flag. Status 'F' needs a closing user and a closing date
    // as well: a user of three spaces is trimmed to an empty text, which NULLIF makes null, so
    // that order is not listed. The OR group is in parentheses so that company, period and
    // approval bind each alternative; without them, the later ones would return orders of other
    // companies.
    return {
        QStringLiteral("SELECT /*PRG# 0000*/ OC.CODIGO_EMPRESA, E.RAZAO_SOCIAL RAZAO_SOCIAL_EMPRESA,"),
        QStringLiteral("       '(' || TO_CHAR(OC.CODIGO_EMPRESA,'09') || ') ' || E.RAZAO_SOCIAL EMPRESA_DESTINO,"),
        QStringLiteral("       OC.ANO_ORDEM_COMPRA, OC.NUMERO_ORDEM_COMPRA,"),
        QStringLiteral("       OC.ANO_ORDEM_COMPRA || '/' || OC.NUMERO_ORDEM_COMPRA DOCUMENTO_OC,"),
        QStringLiteral("       OC.DATA_EMISSAO, OC.CODIGO_FORNECEDOR, F.RAZAO_SOCIAL RAZAO_SOCIAL_FORNECEDOR,"),
        QStringLiteral("       OC.CODIGO_FORNECEDOR || ' - ' || F.RAZAO_SOCIAL FORNECEDOR, OC.PREVISAO_ENTREGA,"),
        QStringLiteral("       CASE OC.SITUACAO_REDESPACHO WHEN 'F' THEN 'Conferência Física' WHEN 'A' THEN 'Aceito'"),
        QStringLiteral("            WHEN 'R' THEN 'Recusado' WHEN 'C' THEN 'Concluído' ELSE 'Aguardando' END SITUACAO_REDESPACHO,"),
        QStringLiteral("       OC.DATA_CHEGADA_REDESPACHO, OC.DOCUMENTO_REDESPACHO, OC.NUMERO_ORDEM, OC.DATA_CRIACAO,"),
        QStringLiteral("       OC.DATA_FATURAMENTO, OC.USUARIO_CRIACAO, OC.DIRETA, OC.OBSERVACAO,"),
        QStringLiteral("       OC.SEQUENCIAL_LOCAL_ENTREGA, OC.SEQUENCIAL_TRANSPORTADORA, LE.DESCRICAO_LOCAL LOCAL_ENTREGA,"),
        QStringLiteral("       OC.REDESPACHO, OC.USUARIO_FECHAMENTO_REDESPACHO, OC.DATA_FECHAMENTO_REDESPACHO,"),
        QStringLiteral("       COALESCE(OC.SITUACAO_REDESPACHO,'P') SITUACAO"),
        QStringLiteral("  FROM TAVRO_MAT.ORDEM_COMPRA OC"),
        QStringLiteral("  JOIN TAVRO_MAT.FORNECEDOR F ON F.CODIGO_FORNECEDOR = OC.CODIGO_FORNECEDOR"),
        QStringLiteral("  JOIN TAVRO_FIS.EMPRESA E ON E.CODIGO_EMPRESA = OC.CODIGO_EMPRESA"),
        QStringLiteral("  LEFT JOIN TAVRO_MAT.LOCAL_ENTREGA LE ON LE.SEQUENCIAL_LOCAL_ENTREGA = OC.SEQUENCIAL_LOCAL_ENTREGA"),
        QStringLiteral(" WHERE OC.REDESPACHO = 1 AND OC.APROVADO = 'S' AND OC.CODIGO_EMPRESA = :CODIGO_EMPRESA"),
        QStringLiteral("   AND OC.PREVISAO_ENTREGA BETWEEN :DATA_INICIO AND :DATA_FIM"),
        QStringLiteral("   AND ((:AGUARDANDO = 'S' AND COALESCE(OC.SITUACAO_REDESPACHO,'P') = 'P')"),
        QStringLiteral("     OR (:CONFERENCIA_FISICA = 'S' AND OC.SITUACAO_REDESPACHO = 'F'"),
        QStringLiteral("         AND NULLIF(TRIM(OC.USUARIO_FECHAMENTO_REDESPACHO),'') IS NOT NULL"),
        QStringLiteral("         AND OC.DATA_FECHAMENTO_REDESPACHO IS NOT NULL)"),
        QStringLiteral("     OR (:ACEITO = 'S' AND OC.SITUACAO_REDESPACHO = 'A')"),
        QStringLiteral("     OR (:RECUSADO = 'S' AND OC.SITUACAO_REDESPACHO = 'R')"),
        QStringLiteral("     OR (:CONCLUIDO = 'S' AND OC.SITUACAO_REDESPACHO = 'C'))"),
        QStringLiteral(" ORDER BY OC.CODIGO_EMPRESA, OC.PREVISAO_ENTREGA, OC.ANO_ORDEM_COMPRA, OC.NUMERO_ORDEM_COMPRA")};
}

inline QStringList parametrosUsuario()
{
    // The row is found by the database login of the session, not by a name passed in, and for one
    // company at a time. Null rights read as 0, which means not granted. No row at all is a
    // different case from a row of zeros: the selection rules enable the release button for any
    // existing row. Each line ends in a space, so the words stay apart even if the lines are
    // joined without a break.
    return {QStringLiteral("select usuario, coalesce(liberar,0) liberar, coalesce(conferir ,0) conferir "),
            QStringLiteral("  from tavro_mat.parametro_mat_conf_cega "),
            QStringLiteral(" where codigo_empresa = :codigo_empresa and usuario = session_user ")};
}

// Reads the current situation of one order, for use when the list on screen may be out of date. To
// rely on the answer for a release, run it after bloqueiaOrdem() in the same transaction.
inline QStringList situacaoOC()
{
    // The situation has the same wording as in the list, so the two can be compared directly. The
    // company is part of the condition: an order of another company gives no row, which differs
    // from "Aguardando Chegada". An order with several checks gives one row for each, in no set
    // order.
    return QStringList{QStringLiteral("SELECT ") + situacaoCompra() + QStringLiteral(" SITUACAO_COMPRA"),
                       QStringLiteral("  FROM TAVRO_MAT.ORDEM_COMPRA OC")}
           + joinsSituacao(QStringLiteral("  ")) + QStringList{
            QStringLiteral(" WHERE OC.ANO_ORDEM_COMPRA = :ANO_ORDEM_COMPRA AND OC.NUMERO_ORDEM_COMPRA = :NUMERO_ORDEM_COMPRA"),
            QStringLiteral("   AND OC.CODIGO_EMPRESA = :CODIGO_EMPRESA")};
}

inline QStringList existeConferencia()
{
    // The presence of a row is the answer; its value, 1, carries nothing. The check's status is
    // not considered, so an open check counts as much as a closed one. An order with three checks
    // gives three rows.
    return {QStringLiteral("SELECT 1 FROM TAVRO_MAT.CONFERENCIA_FISICA_OC"),
            QStringLiteral(" WHERE ANO_ORDEM_COMPRA = :ANO_ORDEM_COMPRA AND NUMERO_ORDEM_COMPRA = :NUMERO_ORDEM_COMPRA")};
}

// The checks an order had before its release's check is generated: the checking window
// opens the order's check that is not among them. The release's own check, when another
// workstation generated it meanwhile, is not counted, so that window finds it.
inline QStringList conferenciasAnteriores()
{
    // COALESCE keeps checks that are linked to no release: comparing null with an id is neither
    // true nor false, and those rows would be lost. For release 7, checks linked to nothing, to 5
    // and to 7 give the first two.
    return {QStringLiteral("SELECT ID_CONFERENCIA_FISICA_OC FROM TAVRO_MAT.CONFERENCIA_FISICA_OC"),
            QStringLiteral(" WHERE ANO_ORDEM_COMPRA = :ANO_ORDEM_COMPRA AND NUMERO_ORDEM_COMPRA = :NUMERO_ORDEM_COMPRA"),
            QStringLiteral("   AND COALESCE(ID_LIBERACAO_CONFERE_FISICA,0) <> :ID_LIBERACAO_CONFERE_FISICA")};
}

inline QStringList excluiLiberacao()
{
    // Removes whatever releases the order has, without looking for a check. A caller that must
    // keep the release of a checked order has to ask existeConferencia() first. With no check
    // either, the situation rule then reads the order as "Aguardando Chegada" again, so it can be
    // released once more. An order without a release deletes nothing and is no error.
    return {QStringLiteral("DELETE FROM TAVRO_MAT.LIBERACAO_CONFERE_FISICA"),
            QStringLiteral(" WHERE ANO_ORDEM_COMPRA = :ANO_ORDEM_COMPRA AND NUMERO_ORDEM_COMPRA = :NUMERO_ORDEM_COMPRA")};
}

// The chosen orders reach this query through a table instead of parameters, so one fixed statement
// serves any number of them. The rows with CHAVE 2 must be in CLAUSULA_IN before it is opened.
inline QStringList ordensLiberacao()
{
    // CARACTER must hold year, slash and number with no spaces or padding, such as "2026/15", the
    // form ordensMarcadas() produces; the casts build the same text from the order's two numbers.
    // EXISTS returns an order once even if it was entered twice. Orders not yet released are kept
    // by the left join, with a null key. There is no ORDER BY, so the rows come in no set order.
    return {QStringLiteral("SELECT OC.CODIGO_EMPRESA, OC.ANO_ORDEM_COMPRA, OC.NUMERO_ORDEM_COMPRA, F.RAZAO_SOCIAL,"),
            QStringLiteral("       LCF.CHAVE_ACESSO_NFE"),
            QStringLiteral("  FROM TAVRO_MAT.ORDEM_COMPRA OC"),
            QStringLiteral("  JOIN TAVRO_MAT.FORNECEDOR F ON F.CODIGO_FORNECEDOR = OC.CODIGO_FORNECEDOR"),
            QStringLiteral("  LEFT JOIN TAVRO_MAT.LIBERACAO_CONFERE_FISICA LCF"),
            QStringLiteral("         ON LCF.ANO_ORDEM_COMPRA = OC.ANO_ORDEM_COMPRA AND LCF.NUMERO_ORDEM_COMPRA = OC.NUMERO_ORDEM_COMPRA"),
            QStringLiteral(" WHERE EXISTS (SELECT 1 FROM TAVRO.CLAUSULA_IN C"),
            QStringLiteral("                WHERE C.CHAVE = 2"),
            QStringLiteral("                  AND C.CARACTER = OC.ANO_ORDEM_COMPRA::text || '/' || OC.NUMERO_ORDEM_COMPRA::text)")};
}

// Locks the order row until the end of the transaction, so that the situation check
// and the release insert of one order are not interleaved with another workstation's.
inline QStringList bloqueiaOrdem()
{
    // It needs an open transaction, because the lock goes when the statement's transaction ends. A
    // second workstation asking for the same order waits here until the first commits or rolls
    // back, and should read the situation after that, not before. Different orders do not block
    // each other. If the order does not exist, no row comes back and nothing is locked.
    return {QStringLiteral("SELECT 1 FROM TAVRO_MAT.ORDEM_COMPRA"),
            QStringLiteral(" WHERE ANO_ORDEM_COMPRA = :ANO_ORDEM_COMPRA AND NUMERO_ORDEM_COMPRA = :NUMERO_ORDEM_COMPRA"),
            QStringLiteral("   FOR UPDATE")};
}

inline QStringList insereLiberacao()
{
    // The values match the column list by position. User and time come from the database, so they
    // do not depend on the workstation; localtimestamp is the start of the transaction, so orders
    // released together carry the same time, to the whole second. The last value is null because
    // no check belongs to the release yet. The id is taken from a sequence, and a rolled-back
    // insert leaves a gap in the numbers. The statement does not test for an earlier release: that
    // is the task of the situation check made under the lock.
    return {QStringLiteral("insert into tavro_mat.liberacao_confere_fisica"),
            QStringLiteral("  (id_liberacao_confere_fisica, ano_ordem_compra, numero_ordem_compra, placa_veiculo,"),
            QStringLiteral("   nome_motorista, chave_acesso_nfe, usuario_liberacao, data_liberacao, id_conferencia_fisica_oc)"),
            QStringLiteral("values (nextval('tavro_mat.sq_liberacao_confere_fisica'), :ano_ordem_compra, :numero_ordem_compra,"),
            QStringLiteral("        :placa_veiculo, :nome_motorista, :chave_acesso_nfe, session_user, localtimestamp(0), null)")};
}

// Returns one row per checked item, with the order, supplier and invoice data repeated on each. An
// order without a check, or whose check has no items, gives no rows, so there is nothing to print.
// If an order has several checks, the items of all of them are returned.
inline QStringList recibo()
{
    // For an item of origin 'M', its own name and unit win, with the material's as a fallback; for
    // any other origin, null included, the material's are used. MATERIAL is a left join, so an
    // item without a registered material is still listed. The invoice's supplier may also be
    // missing, and its text is then null, since || with a null gives null. ORDEM_COMPRA reads
    // "2026/15" but P_ORDEM_COMPRA reads "15/2026". The three parameters appear both in the column
    // list and in the condition, so each must be bound at both places.
    return {
        QStringLiteral("SELECT oc.CODIGO_EMPRESA, e.RAZAO_SOCIAL, oc.NUMERO_ORDEM_COMPRA, oc.ANO_ORDEM_COMPRA,"),
        QStringLiteral("       oc.DATA_APROVADO, oc.DATA_EMISSAO, oc.PREVISAO_ENTREGA, it.CODIGO_MATERIAL,"),
        QStringLiteral("       CASE WHEN COALESCE(it.ORIGEM,'A') = 'M' THEN COALESCE(it.NOME_MATERIAL, m.NOME) ELSE m.NOME END NOME_MATERIAL,"),
        QStringLiteral("       m.NOME, m.ENDERECAMENTO,"),
        QStringLiteral("       CASE WHEN COALESCE(it.ORIGEM,'A') = 'M' THEN COALESCE(it.UNIDADE_MEDIDA, m.CODIGO_UNIDADE_MEDIDA)"),
        QStringLiteral("            ELSE m.CODIGO_UNIDADE_MEDIDA END CODIGO_UNIDADE_MEDIDA,"),
        QStringLiteral("       it.QUANTIDADE_CONFERIDA, oc.ANO_ORDEM_COMPRA || '/' || oc.NUMERO_ORDEM_COMPRA ORDEM_COMPRA,"),
        QStringLiteral("       CASE WHEN f.TIPO_PESSOA = 'J' THEN TAVRO.FORMATA_CNPJ(f.CGC) ELSE TAVRO.FORMATA_CPF(f.CGC) END"),
        QStringLiteral("         || '  ' || f.RAZAO_SOCIAL RAZAO_SOCIAL_FORNECEDOR,"),
        QStringLiteral("       CASE WHEN fn.TIPO_PESSOA = 'J' THEN TAVRO.FORMATA_CNPJ(fn.CGC) ELSE TAVRO.FORMATA_CPF(fn.CGC) END"),
        QStringLiteral("         || '  ' || fn.RAZAO_SOCIAL RAZAO_SOCIAL_FORNECEDOR_NOTA,"),
        QStringLiteral("       ic.CHAVE_ACESSO_NFE, ic.NUMERO_NOTA_ENTRADA, ic.SERIE, lfc.PLACA_VEICULO,"),
        QStringLiteral("       TRIM(session_user) USUARIO,"),
        QStringLiteral("       :codigo_empresa || ' - ' || e.RAZAO_SOCIAL P_EMPRESA,"),
        QStringLiteral("       :numero_ordem_compra || '/' || :ano_ordem_compra P_ORDEM_COMPRA"),
        QStringLiteral("  FROM TAVRO_MAT.ORDEM_COMPRA oc"),
        QStringLiteral("  JOIN TAVRO_MAT.CONFERENCIA_FISICA_OC ic"),
        QStringLiteral("       ON ic.ANO_ORDEM_COMPRA = oc.ANO_ORDEM_COMPRA AND ic.NUMERO_ORDEM_COMPRA = oc.NUMERO_ORDEM_COMPRA"),
        QStringLiteral("  JOIN TAVRO_MAT.FORNECEDOR f ON f.CODIGO_FORNECEDOR = oc.CODIGO_FORNECEDOR"),
        QStringLiteral("  JOIN TAVRO_FIS.EMPRESA e ON e.CODIGO_EMPRESA = oc.CODIGO_EMPRESA"),
        QStringLiteral("  JOIN TAVRO_MAT.ITEM_CONFERENCIA_FISICA_OC it"),
        QStringLiteral("       ON it.ID_CONFERENCIA_FISICA_OC = ic.ID_CONFERENCIA_FISICA_OC"),
        QStringLiteral("      AND it.ANO_ORDEM_COMPRA = ic.ANO_ORDEM_COMPRA AND it.NUMERO_ORDEM_COMPRA = ic.NUMERO_ORDEM_COMPRA"),
        QStringLiteral("  LEFT JOIN TAVRO_MAT.FORNECEDOR fn ON fn.CODIGO_FORNECEDOR = ic.CODIGO_FORNECEDOR_NOTA"),
        QStringLiteral("  LEFT JOIN TAVRO_MAT.LIBERACAO_CONFERE_FISICA lfc"),
        QStringLiteral("       ON lfc.ANO_ORDEM_COMPRA = oc.ANO_ORDEM_COMPRA AND lfc.NUMERO_ORDEM_COMPRA = oc.NUMERO_ORDEM_COMPRA"),
        QStringLiteral("  LEFT JOIN TAVRO_MAT.MATERIAL m ON m.CODIGO_MATERIAL = it.CODIGO_MATERIAL"),
        QStringLiteral(" WHERE oc.CODIGO_EMPRESA = :codigo_empresa AND oc.NUMERO_ORDEM_COMPRA = :numero_ordem_compra"),
        QStringLiteral("   AND oc.ANO_ORDEM_COMPRA = :ano_ordem_compra"),
        QStringLiteral(" ORDER BY oc.ANO_ORDEM_COMPRA || '/' || oc.NUMERO_ORDEM_COMPRA, it.CODIGO_MATERIAL")};
}

} // namespace checking::sql
