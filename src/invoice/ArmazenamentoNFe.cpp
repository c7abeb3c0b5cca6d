/*
 * Matches a parsed invoice against the check it is to be attached to, and hands its XML to the
 * database. The two lookups by code supply the supplier and company that divergenciaComConferencia
 * compares with the document, and its text is meant for the user. armazenaXmlNFe does not repeat
 * that comparison, so a caller that needs it must make it first.
 */
#include "ArmazenamentoNFe.h"

#include "TextRoutines.h"
#include "db/Database.h"
#include "db/Query.h"

namespace nfe {

// Only the length picks the format, the characters are not checked: 11 of them, 12345678901, give
// 123.456.789-01, and an empty text comes back empty.
QString cnpjFormatado(const QString& d)
{
    if (d.size() == 14) {
        QString cnpj = d;
        return data::FormataCNPJ(cnpj);
    }
    if (d.size() == 11)
        return QStringLiteral("%1.%2.%3-%4").arg(d.left(3), d.mid(3, 3), d.mid(6, 3), d.mid(9));
    return d;
}

// The first difference found is the one reported, in the order key, issuer, recipient. Tax ids are
// compared as exact text, so both sides must hold bare digits; formatting is applied only for the
// messages.
QString divergenciaComConferencia(const DocumentoNFe& doc, const QString& chaveConferencia, const Parte& fornecedor,
                                  const Parte& empresa)
{
    // Tested before the comparison so that a blank key gets its own message instead of being
    // reported as a different one.
    if (chaveConferencia.trimmed().isEmpty())
        return QStringLiteral("A conferência não tem a chave de acesso da NF-e: informe a chave antes de anexar o XML.");
    if (doc.chave != chaveConferencia.trimmed())
        return QStringLiteral("A chave de acesso do XML (%1) é diferente da chave de acesso da conferência (%2).")
            .arg(doc.chave, chaveConferencia.trimmed());
    // A supplier code that was not found arrives as an empty Parte, so it fails here against any
    // issuer with a tax id. The multi-argument arg() fills all places in one pass, so a % inside a
    // name is not taken for a place.
    if (doc.cnpjEmitente != fornecedor.cnpj)
        return QStringLiteral("O emitente do XML (%1, CNPJ/CPF %2) não é o fornecedor da nota (%3, CNPJ/CPF %4).")
            .arg(doc.nomeEmitente, cnpjFormatado(doc.cnpjEmitente), fornecedor.nome, cnpjFormatado(fornecedor.cnpj));
    // All digits count here, so two branches of one company do not match, unlike the signature
    // check, which compares the first eight.
    if (doc.cnpjDestinatario != empresa.cnpj)
        return QStringLiteral("O destinatário do XML (%1, CNPJ/CPF %2) não é a empresa da conferência (%3, CNPJ %4).")
            .arg(doc.nomeDestinatario, cnpjFormatado(doc.cnpjDestinatario), empresa.nome, cnpjFormatado(empresa.cnpj));
    return {};
}

namespace {
// Both queries must bind :CODIGO and name their result columns NOME and CNPJ, since those names
// are fixed here.
Parte parte(const QString& databaseName, const QString& sql, double codigo)
{
    platform::Query q(databaseName, nullptr);
    q.setSql(sql);
    q.paramByName(QStringLiteral("CODIGO")).setAsFloat(codigo);
    q.open();
    if (q.isEmpty())
        return {};
    // Trimmed because surrounding blanks would break the exact comparison in
    // divergenciaComConferencia.
    return {q.fieldByName(QStringLiteral("NOME")).asString(), q.fieldByName(QStringLiteral("CNPJ")).asString().trimmed()};
}
} // namespace

Parte fornecedorPorCodigo(const QString& databaseName, double codigoFornecedor)
{
    return parte(databaseName,
                 QStringLiteral("SELECT F.RAZAO_SOCIAL NOME, F.CGC CNPJ FROM TAVRO_MAT.FORNECEDOR F WHERE F.CODIGO_FORNECEDOR = :CODIGO"),
                 codigoFornecedor);
}

Parte empresaPorCodigo(const QString& databaseName, double codigoEmpresa)
{
    return parte(databaseName,
                 QStringLiteral("SELECT E.RAZAO_SOCIAL NOME, E.CNPJ FROM TAVRO_FIS.EMPRESA E WHERE E.CODIGO_EMPRESA = :CODIGO"),
                 codigoEmpresa);
}

XmlArmazenado armazenaXmlNFe(const QString& databaseName, const DocumentoNFe& doc, const QByteArray& xml,
                             const QString& origem, bool cadeiaVerificada, const QString& veredito)
{
    // The server stores the document through its own routine: it reads the key, number,
    // series, issuer and recipient from the document itself and checks that the
    // recipient is a company of the login. Two workstations storing the same key at once:
    // the second finds the first's row. The document travels once.
    platform::Query store(databaseName, nullptr);
    store.setSql(QStringList{
        QStringLiteral("SELECT NOVO, USUARIO, DATA_ARMAZENAMENTO, IGUAL, CADEIA_VERIFICADA, VEREDITO, SUBSTITUIU"),
        QStringLiteral("  FROM TAVRO_MAT.ARMAZENA_XML_NFE(CAST(:CHAVE AS TEXT), :DOCUMENTO, CAST(:ORIGEM AS TEXT),"),
        QStringLiteral("                                  CAST(:CADEIA_VERIFICADA AS BOOLEAN), CAST(:VEREDITO AS TEXT))")});
    store.paramByName(QStringLiteral("CHAVE")).setAsString(doc.chave);
    // The bytes go as received, not as decoded text, because the IGUAL answer is about byte
    // equality.
    store.paramByName(QStringLiteral("DOCUMENTO")).setAsBlob(xml);
    store.paramByName(QStringLiteral("ORIGEM")).setAsString(origem.left(1000));
    store.paramByName(QStringLiteral("CADEIA_VERIFICADA")).setAsBoolean(cadeiaVerificada);
    // Cut to the first 1000 characters, like the origin above; shorter texts pass unchanged.
    store.paramByName(QStringLiteral("VEREDITO")).setAsString(veredito.left(1000));
    store.open();
    // Values are matched to the members of XmlArmazenado by position, so the order here must
    // follow the struct's declaration; two swapped booleans would still compile.
    return XmlArmazenado{store.fieldByName(QStringLiteral("NOVO")).asBoolean(),
                         store.fieldByName(QStringLiteral("USUARIO")).asString(),
                         store.fieldByName(QStringLiteral("DATA_ARMAZENAMENTO")).asDateTime(),
                         store.fieldByName(QStringLiteral("IGUAL")).asBoolean(),
                         store.fieldByName(QStringLiteral("CADEIA_VERIFICADA")).asBoolean(),
                         store.fieldByName(QStringLiteral("VEREDITO")).asString(),
                         store.fieldByName(QStringLiteral("SUBSTITUIU")).asBoolean()};
}

} // namespace nfe
