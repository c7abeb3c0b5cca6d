/*
 * Loads what the comparison of an order, its invoice and its physical count needs, and records
 * what a supplier's product code means. The header row is read first, because it decides whether
 * the check may be shown and gives the access key and supplier that later queries bind. Order
 * lines, counted rows, invoice, supplier codes, materials and conversions then fill one result. A
 * missing or unreadable invoice only leaves a warning there, while a missing or open check ends
 * the load with an exception.
 */
#include "DadosTresVias.h"

#include "core/Exceptions.h"
#include "db/Query.h"

namespace nfe {

namespace {

// The SQL casts quantities to text so that their decimals reach the fixed-point parser without
// passing through a double. Text the parser refuses, such as an empty one or one with a fifth
// decimal other than zero, gives the default Quantidade instead of an error.
Quantidade quantidade(const platform::Query& q, const QString& campo)
{
    return Quantidade::deTexto(q.fieldByName(campo).asString()).value_or(Quantidade());
}

// The statement must contain :ID_CONFERENCIA_FISICA_OC, and one with :FORNECEDOR needs the last
// argument, since that parameter is bound only when given. Opening again on the same query
// replaces its rows, so a caller copies what it needs out of one result before asking for the
// next.
void abre(platform::Query& q, const QStringList& sql, double idConferencia, std::optional<qint64> fornecedor = {})
{
    q.setSql(sql);
    q.paramByName(QStringLiteral("ID_CONFERENCIA_FISICA_OC")).setAsFloat(idConferencia);
    if (fornecedor)
        q.paramByName(QStringLiteral("FORNECEDOR")).setAsLargeInt(*fornecedor);
    q.open();
}

} // namespace

DadosTresVias carregaTresVias(const QString& databaseName, double idConferencia)
{
    DadosTresVias d;
    CabecalhoTresVias& c = d.cabecalho;
    EntradaTresVias& e = d.entrada;
    platform::Query q(databaseName, nullptr);
    // The same COALESCE stands in the column list and in the join, so the name read belongs to the
    // supplier code read; change both together. The joins are inner, so a check without a matching
    // order or supplier row also comes back empty.
    abre(q,
         {QStringLiteral("SELECT CFOC.ANO_ORDEM_COMPRA, CFOC.NUMERO_ORDEM_COMPRA, CFOC.SITUACAO, CFOC.CHAVE_ACESSO_NFE,"),
          QStringLiteral("       CFOC.NUMERO_NOTA_ENTRADA, CFOC.SERIE, OC.NUMERO_ORDEM,"),
          QStringLiteral("       COALESCE(CFOC.CODIGO_FORNECEDOR_NOTA, OC.CODIGO_FORNECEDOR) CODIGO_FORNECEDOR, F.RAZAO_SOCIAL"),
          QStringLiteral("  FROM TAVRO_MAT.CONFERENCIA_FISICA_OC CFOC"),
          QStringLiteral("  JOIN TAVRO_MAT.ORDEM_COMPRA OC"),
          QStringLiteral("       ON OC.ANO_ORDEM_COMPRA = CFOC.ANO_ORDEM_COMPRA AND OC.NUMERO_ORDEM_COMPRA = CFOC.NUMERO_ORDEM_COMPRA"),
          QStringLiteral("  JOIN TAVRO_MAT.FORNECEDOR F ON F.CODIGO_FORNECEDOR = COALESCE(CFOC.CODIGO_FORNECEDOR_NOTA, OC.CODIGO_FORNECEDOR)"),
          QStringLiteral(" WHERE CFOC.ID_CONFERENCIA_FISICA_OC = :ID_CONFERENCIA_FISICA_OC")},
         idConferencia);
    // The id is a double, so it is printed in fixed notation without decimals; the default format
    // would show 1234567 with an exponent.
    if (q.isEmpty())
        throw platform::Exception(QStringLiteral("A conferência %1 não existe mais.").arg(idConferencia, 0, 'f', 0));
    c.idConferencia = idConferencia;
    c.ano = q.fieldByName(QStringLiteral("ANO_ORDEM_COMPRA")).asInteger();
    c.numero = q.fieldByName(QStringLiteral("NUMERO_ORDEM_COMPRA")).asString().toLongLong();
    c.situacao = q.fieldByName(QStringLiteral("SITUACAO")).asString();
    // The count is blind while it is open: nothing ordered or invoiced is read before.
    if (c.situacao != QLatin1String("F") && c.situacao != QLatin1String("C"))
        throw platform::Exception(QStringLiteral("As divergências entre pedido, nota e contagem só são mostradas depois que a "
                                                 "conferência é fechada (Conferido)."));
    c.chave = q.fieldByName(QStringLiteral("CHAVE_ACESSO_NFE")).asString().trimmed();
    c.numeroNota = q.fieldByName(QStringLiteral("NUMERO_NOTA_ENTRADA")).asString();
    c.serie = q.fieldByName(QStringLiteral("SERIE")).asString();
    c.fornecedorNota = q.fieldByName(QStringLiteral("CODIGO_FORNECEDOR")).asString().toLongLong();
    c.nomeFornecedor = q.fieldByName(QStringLiteral("RAZAO_SOCIAL")).asString();
    const QString numeroProprio = q.fieldByName(QStringLiteral("NUMERO_ORDEM")).asString().trimmed();
    // Order 57 of 2024 gives "2024/57" and "57"; NUMERO_ORDEM joins them only when it has text, so
    // the list holds no empty entry.
    e.numerosDoPedido = {QStringLiteral("%1/%2").arg(c.ano).arg(c.numero), QString::number(c.numero)};
    if (!numeroProprio.isEmpty())
        e.numerosDoPedido << numeroProprio;

    abre(q,
         {QStringLiteral("SELECT IOC.SEQUENCIA, IOC.CODIGO_MATERIAL, M.NOME, IOC.CODIGO_UNIDADE_MEDIDA,"),
          QStringLiteral("       IOC.QUANTIDADE::TEXT QUANTIDADE"),
          QStringLiteral("  FROM TAVRO_MAT.CONFERENCIA_FISICA_OC CFOC"),
          QStringLiteral("  JOIN TAVRO_MAT.ITEM_ORDEM_COMPRA IOC"),
          QStringLiteral("       ON IOC.ANO_ORDEM_COMPRA = CFOC.ANO_ORDEM_COMPRA AND IOC.NUMERO_ORDEM_COMPRA = CFOC.NUMERO_ORDEM_COMPRA"),
          QStringLiteral("  JOIN TAVRO_MAT.MATERIAL M ON M.CODIGO_MATERIAL = IOC.CODIGO_MATERIAL"),
          QStringLiteral(" WHERE CFOC.ID_CONFERENCIA_FISICA_OC = :ID_CONFERENCIA_FISICA_OC"),
          QStringLiteral(" ORDER BY IOC.SEQUENCIA")},
         idConferencia);
    for (q.first(); !q.eof(); q.next())
        e.pedido.append({q.fieldByName(QStringLiteral("SEQUENCIA")).asInteger(),
                         q.fieldByName(QStringLiteral("CODIGO_MATERIAL")).asString().toLongLong(),
                         q.fieldByName(QStringLiteral("NOME")).asString(),
                         q.fieldByName(QStringLiteral("CODIGO_UNIDADE_MEDIDA")).asString(), quantidade(q, QStringLiteral("QUANTIDADE"))});

    // The left join keeps a counted row that has no registered material, under the name stored in
    // the row itself. A null quantity is read as 0. The unit depends on the origin: for a material
    // kept in UN, a row of origin M with unit CX reads CX, a row of another origin reads UN, and a
    // null origin is treated as A.
    abre(q,
         {QStringLiteral("SELECT ITEM.CODIGO_MATERIAL, COALESCE(ITEM.NOME_MATERIAL, M.NOME) NOME,"),
          QStringLiteral("       COALESCE(ITEM.QUANTIDADE_CONFERIDA, 0)::TEXT QUANTIDADE,"),
          // the unit a row added by hand was counted in, as the checking grid shows it
          QStringLiteral("       CASE WHEN COALESCE(ITEM.ORIGEM,'A') = 'M' THEN COALESCE(ITEM.UNIDADE_MEDIDA, M.CODIGO_UNIDADE_MEDIDA)"),
          QStringLiteral("            ELSE M.CODIGO_UNIDADE_MEDIDA END UNIDADE"),
          QStringLiteral("  FROM TAVRO_MAT.ITEM_CONFERENCIA_FISICA_OC ITEM"),
          QStringLiteral("  LEFT JOIN TAVRO_MAT.MATERIAL M ON M.CODIGO_MATERIAL = ITEM.CODIGO_MATERIAL"),
          QStringLiteral(" WHERE ITEM.ID_CONFERENCIA_FISICA_OC = :ID_CONFERENCIA_FISICA_OC"),
          QStringLiteral(" ORDER BY ITEM.ID_ITEM_CONFERENCIA_FISICA_OC")},
         idConferencia);
    for (q.first(); !q.eof(); q.next())
        e.contado.append({q.fieldByName(QStringLiteral("CODIGO_MATERIAL")).asString().toLongLong(),
                          q.fieldByName(QStringLiteral("NOME")).asString(), quantidade(q, QStringLiteral("QUANTIDADE")),
                          q.fieldByName(QStringLiteral("UNIDADE")).asString()});

    // From here on, trouble with the invoice's content is not fatal: avisoNota says why there is
    // none, e.nota keeps its initial state, and the order and the count are still returned.
    if (c.chave.isEmpty()) {
        d.avisoNota = QStringLiteral("A conferência não tem chave de acesso: não há XML da NF-e para comparar.");
    } else {
        platform::Query xml(databaseName, nullptr);
        xml.setSql(QStringLiteral("SELECT X.DOCUMENTO, X.CADEIA_VERIFICADA, X.VEREDITO FROM TAVRO_MAT.XML_NFE X"
                                  " WHERE X.CHAVE_ACESSO_NFE = :CHAVE"));
        xml.paramByName(QStringLiteral("CHAVE")).setAsString(c.chave);
        xml.open();
        if (xml.isEmpty()) {
            d.avisoNota = QStringLiteral("O XML da NF-e %1 não está armazenado: anexe-o pelo botão \"XML NF-e\".").arg(c.chave);
        } else {
            // Every stored document had its signature checked; its chain was traced to the
            // installed roots or not, as the importer or the window said then.
            const QString veredito = xml.fieldByName(QStringLiteral("VEREDITO")).asString().trimmed();
            // Built before the document is parsed, so the verdict is present even when the reading
            // below fails.
            d.vereditoNota = xml.fieldByName(QStringLiteral("CADEIA_VERIFICADA")).asBoolean()
                                 ? QStringLiteral("XML: cadeia verificada")
                                 : QStringLiteral("XML: assinatura conferida, cadeia não verificada");
            if (!veredito.isEmpty())
                d.vereditoNota += QStringLiteral(" (%1)").arg(veredito);
            // The document is taken as bytes, which leaves its encoding to the XML reader. e.nota
            // is assigned only if lerXmlNFe returns; a platform::Exception becomes the warning,
            // and other exceptions pass through.
            try {
                e.nota = lerXmlNFe(xml.fieldByName(QStringLiteral("DOCUMENTO")).value().toByteArray());
            } catch (const platform::Exception& erro) {
                d.avisoNota = QStringLiteral("O XML armazenado da NF-e %1 não pôde ser lido: %2").arg(c.chave, erro.message());
            }
        }
    }

    // Bound here and not through abre, which would set the check's id in a statement that has no
    // such parameter. The supplier is the one resolved in the header, so an invoice's own supplier
    // is used even when the order names another.
    platform::Query codigos(databaseName, nullptr);
    codigos.setSql(QStringLiteral("SELECT MF.CODIGO_PRODUTO, MF.CODIGO_MATERIAL FROM TAVRO_MAT.MATERIAL_FORNECEDOR_NFE MF"
                                  " WHERE MF.CODIGO_FORNECEDOR = :FORNECEDOR"));
    codigos.paramByName(QStringLiteral("FORNECEDOR")).setAsLargeInt(c.fornecedorNota);
    codigos.open();
    for (codigos.first(); !codigos.eof(); codigos.next())
        e.codigosFornecedor.insert(codigos.fieldByName(QStringLiteral("CODIGO_PRODUTO")).asString(),
                                   codigos.fieldByName(QStringLiteral("CODIGO_MATERIAL")).asString().toLongLong());

    // Every material a line may name: the order's, the count's, the supplier's taught ones.
    platform::Query materiais(databaseName, nullptr);
    // The id occurs twice in this text and is bound once, by name. The sources in the IN list must
    // stay in step with the lists filled above: without one of them, a material found only there
    // would have no name or unit in e.materiais.
    abre(materiais,
         {QStringLiteral("SELECT M.CODIGO_MATERIAL, M.NOME, M.CODIGO_UNIDADE_MEDIDA FROM TAVRO_MAT.MATERIAL M"),
          QStringLiteral(" WHERE M.CODIGO_MATERIAL IN (SELECT IOC.CODIGO_MATERIAL FROM TAVRO_MAT.ITEM_ORDEM_COMPRA IOC"),
          QStringLiteral("                               JOIN TAVRO_MAT.CONFERENCIA_FISICA_OC CFOC"),
          QStringLiteral("                                 ON IOC.ANO_ORDEM_COMPRA = CFOC.ANO_ORDEM_COMPRA"),
          QStringLiteral("                                AND IOC.NUMERO_ORDEM_COMPRA = CFOC.NUMERO_ORDEM_COMPRA"),
          QStringLiteral("                              WHERE CFOC.ID_CONFERENCIA_FISICA_OC = :ID_CONFERENCIA_FISICA_OC"),
          QStringLiteral("                              UNION SELECT ITEM.CODIGO_MATERIAL FROM TAVRO_MAT.ITEM_CONFERENCIA_FISICA_OC ITEM"),
          QStringLiteral("                              WHERE ITEM.ID_CONFERENCIA_FISICA_OC = :ID_CONFERENCIA_FISICA_OC"),
          QStringLiteral("                              UNION SELECT MF.CODIGO_MATERIAL FROM TAVRO_MAT.MATERIAL_FORNECEDOR_NFE MF"),
          QStringLiteral("                              WHERE MF.CODIGO_FORNECEDOR = :FORNECEDOR)")},
         idConferencia, c.fornecedorNota);
    for (materiais.first(); !materiais.eof(); materiais.next())
        e.materiais.insert(materiais.fieldByName(QStringLiteral("CODIGO_MATERIAL")).asString().toLongLong(),
                           {materiais.fieldByName(QStringLiteral("NOME")).asString(),
                            materiais.fieldByName(QStringLiteral("CODIGO_UNIDADE_MEDIDA")).asString()});

    platform::Query conversoes(databaseName, nullptr);
    conversoes.setSql(QStringLiteral("SELECT COALESCE(C.CODIGO_MATERIAL, 0) CODIGO_MATERIAL, C.UNIDADE_ORIGEM, C.UNIDADE_DESTINO,"
                                     " C.FATOR::TEXT FATOR FROM TAVRO_MAT.CONVERSAO_UNIDADE_MEDIDA C"));
    conversoes.open();
    // Factors are whole numbers of hundred-millionths: "12.5" becomes 1250000000. Text that
    // fatorDeTexto refuses gives 0, which divididaPor and fatorInverso treat as no usable factor.
    // A conversion with a null material arrives with code 0.
    for (conversoes.first(); !conversoes.eof(); conversoes.next())
        e.conversoes.append({conversoes.fieldByName(QStringLiteral("CODIGO_MATERIAL")).asString().toLongLong(),
                             conversoes.fieldByName(QStringLiteral("UNIDADE_ORIGEM")).asString(),
                             conversoes.fieldByName(QStringLiteral("UNIDADE_DESTINO")).asString(),
                             Quantidade::fatorDeTexto(conversoes.fieldByName(QStringLiteral("FATOR")).asString()).value_or(0)});
    return d;
}

bool materialExiste(const QString& databaseName, qint64 material)
{
    platform::Query q(databaseName, nullptr);
    // Selects a constant, since only the presence of a row matters: an unknown code gives false,
    // not an exception.
    q.setSql(QStringLiteral("SELECT 1 FROM TAVRO_MAT.MATERIAL M WHERE M.CODIGO_MATERIAL = :MATERIAL"));
    q.paramByName(QStringLiteral("MATERIAL")).setAsLargeInt(material);
    q.open();
    return !q.isEmpty();
}

void ensinaCodigoFornecedor(const QString& databaseName, qint64 fornecedor, const QString& codigoProduto, qint64 material)
{
    platform::Query q(databaseName, nullptr);
    // Supplier codes are the administrators'; the routine lets a login teach one for a
    // supplier of its companies and records who did.
    q.setSql(QStringLiteral("SELECT TAVRO_MAT.ENSINA_MATERIAL_FORNECEDOR(:FORNECEDOR, CAST(:CODIGO AS TEXT), :MATERIAL)"));
    q.paramByName(QStringLiteral("FORNECEDOR")).setAsLargeInt(fornecedor);
    // Surrounding spaces are cut, so " A1 " and "A1" teach the same code.
    q.paramByName(QStringLiteral("CODIGO")).setAsString(codigoProduto.trimmed());
    q.paramByName(QStringLiteral("MATERIAL")).setAsLargeInt(material);
    // The routine does its work inside a SELECT, and its returned row is not read.
    q.execSql();
}

} // namespace nfe
