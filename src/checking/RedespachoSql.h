#pragma once
// The statements of the redispatch detail window: the redispatched order's header, its
// count rows and the change of its redispatch situation.

#include <QStringList>

namespace checking::sql {

// One row: the order with its supplier, company and redispatch situation.
inline QStringList cabecalhoRedespacho()
{
    return {
        QStringLiteral("SELECT /*PRG# 0000*/ OC.CODIGO_EMPRESA, E.RAZAO_SOCIAL,"),
        QStringLiteral("       '(' || TO_CHAR(OC.CODIGO_EMPRESA,'09') || ') ' || E.RAZAO_SOCIAL EMPRESA_DESTINO,"),
        QStringLiteral("       OC.ANO_ORDEM_COMPRA, OC.NUMERO_ORDEM_COMPRA,"),
        QStringLiteral("       OC.ANO_ORDEM_COMPRA || '/' || OC.NUMERO_ORDEM_COMPRA DOCUMENTO_OC,"),
        QStringLiteral("       OC.DATA_EMISSAO, OC.CODIGO_FORNECEDOR, F.RAZAO_SOCIAL RAZAO_SOCIAL_FORNECEDOR,"),
        QStringLiteral("       OC.CODIGO_FORNECEDOR || ' - ' || F.RAZAO_SOCIAL FORNECEDOR, OC.PREVISAO_ENTREGA,"),
        QStringLiteral("       OC.SITUACAO_REDESPACHO,"),
        QStringLiteral("       CASE OC.SITUACAO_REDESPACHO WHEN 'P' THEN 'Aguardando' WHEN 'F' THEN 'Conferência Física'"),
        QStringLiteral("            WHEN 'A' THEN 'Aceito' WHEN 'R' THEN 'Recusado' WHEN 'C' THEN 'Concluído'"),
        QStringLiteral("            ELSE 'Aguardando' END SITUACAOREDESPACHO"),
        QStringLiteral("  FROM TAVRO_MAT.ORDEM_COMPRA OC"),
        QStringLiteral("  JOIN TAVRO_MAT.FORNECEDOR F ON F.CODIGO_FORNECEDOR = OC.CODIGO_FORNECEDOR"),
        QStringLiteral("  JOIN TAVRO_FIS.EMPRESA E ON E.CODIGO_EMPRESA = OC.CODIGO_EMPRESA"),
        QStringLiteral("  LEFT JOIN TAVRO_MAT.LOCAL_ENTREGA LE ON LE.SEQUENCIAL_LOCAL_ENTREGA = OC.SEQUENCIAL_LOCAL_ENTREGA"),
        QStringLiteral(" WHERE OC.NUMERO_ORDEM_COMPRA = :NUMERO_ORDEM_COMPRA AND OC.ANO_ORDEM_COMPRA = :ANO_ORDEM_COMPRA")};
}

// The order's count rows, one per material, always in the same order (material, then the
// row's id), so that a window read again shows its rows where they were.
inline QStringList itemOrdemCompraRedespacho()
{
    return {QStringLiteral("SELECT /*PRG# 0000*/ REDESPACHO.CODIGO_MATERIAL, MATERIAL.NOME MATERIAL,"),
            QStringLiteral("       MATERIAL.CODIGO_UNIDADE_MEDIDA, REDESPACHO.QUANTIDADE_CONFERIDA,"),
            QStringLiteral("       REDESPACHO.ID_ORDEM_COMPRA_REDESPACHO, REDESPACHO.VERSAO"),
            QStringLiteral("  FROM TAVRO_MAT.ORDEM_COMPRA_REDESPACHO REDESPACHO"),
            QStringLiteral("  JOIN TAVRO_MAT.MATERIAL MATERIAL ON MATERIAL.CODIGO_MATERIAL = REDESPACHO.CODIGO_MATERIAL"),
            QStringLiteral(" WHERE REDESPACHO.NUMERO_ORDEM_COMPRA = :NUMERO_ORDEM_COMPRA"),
            QStringLiteral("   AND REDESPACHO.ANO_ORDEM_COMPRA = :ANO_ORDEM_COMPRA"),
            QStringLiteral(" ORDER BY REDESPACHO.CODIGO_MATERIAL, REDESPACHO.ID_ORDEM_COMPRA_REDESPACHO")};
}

inline QStringList atualizaItemRedespacho()
{
    return {QStringLiteral("update TAVRO_MAT.ORDEM_COMPRA_REDESPACHO"),
            QStringLiteral("   set quantidade_conferida = :quantidade_conferida"),
            QStringLiteral(" where id_ordem_compra_redespacho = :id_ordem_compra_redespacho"),
            QStringLiteral("   and versao = :old_versao")};
}

// A count row as the server holds it now (after a write met it changed elsewhere).
inline QStringList itemRedespachoNoServidor()
{
    return {QStringLiteral("select quantidade_conferida, versao from TAVRO_MAT.ORDEM_COMPRA_REDESPACHO"),
            QStringLiteral(" where id_ordem_compra_redespacho = :id_ordem_compra_redespacho")};
}

// The order's redispatch version (every write of its count or situation advances it).
inline QStringList versaoRedespacho()
{
    return {QStringLiteral("SELECT VERSAO_REDESPACHO VERSAO FROM TAVRO_MAT.ORDEM_COMPRA"),
            QStringLiteral(" WHERE ANO_ORDEM_COMPRA = :ANO_ORDEM_COMPRA AND NUMERO_ORDEM_COMPRA = :NUMERO_ORDEM_COMPRA")};
}

// The order's redispatch situation ("P" when it has none) and version, its row locked
// until the transaction ends.
inline QStringList travaSituacaoRedespacho()
{
    return {QStringLiteral("SELECT COALESCE(SITUACAO_REDESPACHO,'P') SITUACAO, VERSAO_REDESPACHO VERSAO"),
            QStringLiteral("  FROM TAVRO_MAT.ORDEM_COMPRA"),
            QStringLiteral(" WHERE ANO_ORDEM_COMPRA = :ANO_ORDEM_COMPRA AND NUMERO_ORDEM_COMPRA = :NUMERO_ORDEM_COMPRA"),
            QStringLiteral("   FOR UPDATE")};
}

// Closes ("F", with the closing user and date) or re-opens (user and date cleared) the
// redispatch count, only while its situation is still :SITUACAO_ANTERIOR ("P" for none).
inline QStringList mudaSituacaoRedespacho()
{
    return {QStringLiteral("UPDATE TAVRO_MAT.ORDEM_COMPRA"),
            QStringLiteral("   SET SITUACAO_REDESPACHO = :SITUACAO,"),
            QStringLiteral("       USUARIO_FECHAMENTO_REDESPACHO = CASE WHEN :SITUACAO = 'F'"),
            QStringLiteral("            THEN CAST(:USUARIO_FECHAMENTO AS VARCHAR) END,"),
            QStringLiteral("       DATA_FECHAMENTO_REDESPACHO = CASE WHEN :SITUACAO = 'F' THEN CAST(:DATA_FECHAMENTO AS DATE) END"),
            QStringLiteral(" WHERE ANO_ORDEM_COMPRA = :ANO_ORDEM_COMPRA AND NUMERO_ORDEM_COMPRA = :NUMERO_ORDEM_COMPRA"),
            QStringLiteral("   AND COALESCE(SITUACAO_REDESPACHO,'P') = CAST(:SITUACAO_ANTERIOR AS VARCHAR)")};
}

} // namespace checking::sql
