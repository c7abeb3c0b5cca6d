#include "AssinaturaNFe.h"

#include "core/Exceptions.h"
#include "core/SettingsFiles.h"

#include <QDateTime>
#include <QDir>
#include <QMutex>

#include <libxml/parser.h>
#include <libxml/tree.h>
#include <libxml/valid.h>
#include <openssl/x509.h>
#include <openssl/x509v3.h>
#include <xmlsec/crypto.h>
#include <xmlsec/openssl/x509.h>
#include <xmlsec/errors.h>
#include <xmlsec/keysmngr.h>
#include <xmlsec/xmldsig.h>
#include <xmlsec/xmlsec.h>
#include <xmlsec/xmltree.h>

#include <memory>
#include <mutex>

namespace nfe {

using platform::Exception;

// The library is set up once for the process; its errors go to the message, not to the
// standard error stream.
void iniciaAssinaturas()
{
    static std::once_flag once;
    std::call_once(once, [] {
        xmlInitParser();
        if (xmlSecInit() < 0 || xmlSecCryptoAppInit(nullptr) < 0 || xmlSecCryptoInit() < 0)
            throw Exception(QStringLiteral("A biblioteca de assinaturas digitais não pôde ser iniciada."));
        xmlSecErrorsDefaultCallbackEnableOutput(0);
    });
}

namespace {

struct Libera
{
    void operator()(xmlDoc* d) const { xmlFreeDoc(d); }
    void operator()(xmlSecKeysMngr* m) const { xmlSecKeysMngrDestroy(m); }
    void operator()(xmlSecDSigCtx* c) const { xmlSecDSigCtxDestroy(c); }
    void operator()(xmlChar* t) const { xmlFree(t); }
};

xmlNode* filho(xmlNode* pai, const char* nome, const xmlChar* ns)
{
    return pai ? xmlSecFindChild(pai, reinterpret_cast<const xmlChar*>(nome), ns) : nullptr;
}

const xmlChar kNfeNs[] = "http://www.portalfiscal.inf.br/nfe";

QString texto(const xmlChar* t)
{
    return t ? QString::fromUtf8(reinterpret_cast<const char*>(t)) : QString();
}

QString digitos(const QString& t)
{
    QString d;
    for (const QChar c : t)
        if (c.isDigit())
            d += c;
    return d;
}

// Who a certificate names (its common name), and the tax ids the national scheme writes in
// its subjectAltName: a company's CNPJ (otherName 2.16.76.1.3.3) and a person's CPF
// (2.16.76.1.3.1: birth date, then the CPF). The common name is never taken for a tax
// id: whoever asks for a certificate may choose it.
struct Titular
{
    QString nome, cnpj, cpf;
};

Titular titularDe(X509* certificado)
{
    Titular t;
    X509_NAME* sujeito = X509_get_subject_name(certificado);
    const int indice = X509_NAME_get_index_by_NID(sujeito, NID_commonName, -1);
    if (indice >= 0) {
        unsigned char* utf8 = nullptr;
        const int n = ASN1_STRING_to_UTF8(&utf8, X509_NAME_ENTRY_get_data(X509_NAME_get_entry(sujeito, indice)));
        if (n >= 0) {
            t.nome = QString::fromUtf8(reinterpret_cast<const char*>(utf8), n);
            OPENSSL_free(utf8);
        }
    }
    if (auto* nomes = static_cast<GENERAL_NAMES*>(X509_get_ext_d2i(certificado, NID_subject_alt_name, nullptr, nullptr))) {
        ASN1_OBJECT* oidCnpj = OBJ_txt2obj("2.16.76.1.3.3", 1);
        ASN1_OBJECT* oidPessoa = OBJ_txt2obj("2.16.76.1.3.1", 1);
        for (int i = 0; i < sk_GENERAL_NAME_num(nomes); ++i) {
            const GENERAL_NAME* g = sk_GENERAL_NAME_value(nomes, i);
            if (g->type != GEN_OTHERNAME)
                continue;
            const ASN1_TYPE* valor = g->d.otherName->value;
            if (!valor || !(valor->type == V_ASN1_OCTET_STRING || valor->type == V_ASN1_PRINTABLESTRING ||
                            valor->type == V_ASN1_UTF8STRING || valor->type == V_ASN1_IA5STRING))
                continue;
            const QString texto = QString::fromLatin1(reinterpret_cast<const char*>(ASN1_STRING_get0_data(valor->value.asn1_string)),
                                                      ASN1_STRING_length(valor->value.asn1_string));
            if (OBJ_cmp(g->d.otherName->type_id, oidCnpj) == 0)
                t.cnpj = digitos(texto);
            else if (OBJ_cmp(g->d.otherName->type_id, oidPessoa) == 0 && texto.size() >= 19)
                t.cpf = digitos(texto.mid(8, 11));
        }
        ASN1_OBJECT_free(oidCnpj);
        ASN1_OBJECT_free(oidPessoa);
        GENERAL_NAMES_free(nomes);
    }
    return t;
}

} // namespace

QString VerificacaoAssinatura::veredito() const
{
    if (cadeiaVerificada)
        return QStringLiteral("Assinatura conferida; cadeia do certificado de %1 verificada contra as raízes instaladas.")
            .arg(titular);
    return aviso.isEmpty() ? QStringLiteral("Assinatura conferida; cadeia do certificado não verificada.") : aviso;
}

QString pastaRaizes()
{
    return platform::settingValue(QStringLiteral("nfe/raizes"), QStringLiteral("/etc/conferencia/icp-brasil")).toString();
}

bool exigeCadeiaVerificada()
{
    return platform::settingValue(QStringLiteral("nfe/exige_cadeia_verificada"), false).toBool();
}

void recusaCadeiaNaoVerificada(const VerificacaoAssinatura& v, const QString& raizes)
{
    if (v.cadeiaVerificada)
        return;
    throw Exception(QStringLiteral("A cadeia do certificado que assinou o XML da NF-e não pôde ser verificada, e esta "
                                   "instalação só aceita XML com a cadeia verificada ([nfe] exige_cadeia_verificada). "
                                   "O administrador deve instalar as raízes e as autoridades intermediárias da ICP-Brasil "
                                   "(arquivos PEM, .pem ou .crt) em %1 (ou na pasta de [nfe] raizes da configuração).")
                        .arg(raizes.isEmpty() ? QStringLiteral("/etc/conferencia/icp-brasil") : raizes));
}

VerificacaoAssinatura verificaAssinaturaNFe(const QByteArray& xml, const DocumentoNFe& nota, const QString& raizes)
{
    iniciaAssinaturas();
    // The document is parsed without the network, entities or a DTD (the reader has
    // refused a document with any).
    std::unique_ptr<xmlDoc, Libera> doc(xmlReadMemory(xml.constData(), static_cast<int>(xml.size()), "nfe.xml", nullptr,
                                                      XML_PARSE_NONET));
    if (!doc)
        throw Exception(QStringLiteral("O XML da NF-e não pôde ser lido para verificar a assinatura digital."));
    xmlNode* nfe = filho(xmlDocGetRootElement(doc.get()), "NFe", kNfeNs);
    xmlNode* inf = filho(nfe, "infNFe", kNfeNs);
    xmlNode* assinatura = nfe ? xmlSecFindChild(nfe, xmlSecNodeSignature, xmlSecDSigNs) : nullptr;
    // The Id without a namespace, as the reader takes it.
    xmlAttr* id = inf ? xmlHasNsProp(inf, reinterpret_cast<const xmlChar*>("Id"), nullptr) : nullptr;
    if (!inf || !id || !assinatura)
        throw Exception(QStringLiteral("O XML da NF-e não traz a assinatura digital da nota (Signature sobre infNFe)."));
    // The reference "#NFe..." names infNFe by its Id attribute.
    std::unique_ptr<xmlChar, Libera> valorId(xmlNodeListGetString(doc.get(), id->children, 1));
    if (!valorId || !xmlAddID(nullptr, doc.get(), valorId.get(), id))
        throw Exception(QStringLiteral("O XML da NF-e não traz a assinatura digital da nota (Signature sobre infNFe)."));
    // The infNFe verified here is the one the reader read (the reader refuses a second).
    if (texto(valorId.get()) != QStringLiteral("NFe") + nota.chave)
        throw Exception(QStringLiteral("O XML da NF-e não é o documento lido (a chave de acesso %1 não é a da infNFe assinada).")
                            .arg(nota.chave));

    VerificacaoAssinatura r;
    std::unique_ptr<xmlSecKeysMngr, Libera> gerente(xmlSecKeysMngrCreate());
    if (!gerente || xmlSecCryptoAppDefaultKeysMngrInit(gerente.get()) < 0)
        throw Exception(QStringLiteral("A biblioteca de assinaturas digitais não pôde ser iniciada."));
    // No folder: no roots (never the working folder).
    const QDir pasta(raizes);
    const QStringList certificados =
        raizes.isEmpty() ? QStringList()
                         : pasta.entryList({QStringLiteral("*.pem"), QStringLiteral("*.crt")}, QDir::Files | QDir::Readable, QDir::Name);
    for (const QString& nome : certificados) {
        const QByteArray caminho = QFile::encodeName(pasta.filePath(nome));
        if (xmlSecCryptoAppKeysMngrCertLoad(gerente.get(), caminho.constData(), xmlSecKeyDataFormatPem,
                                            xmlSecKeyDataTypeTrusted) < 0)
            throw Exception(QStringLiteral("O certificado raiz %1 não pôde ser lido.").arg(pasta.filePath(nome)));
    }
    r.cadeiaVerificada = !certificados.isEmpty();

    std::unique_ptr<xmlSecDSigCtx, Libera> contexto(xmlSecDSigCtxCreate(gerente.get()));
    if (!contexto)
        throw Exception(QStringLiteral("A biblioteca de assinaturas digitais não pôde ser iniciada."));
    // Only references inside the document (nothing is fetched from elsewhere) and only the
    // transforms and algorithms an invoice's signature uses (no XSLT, no XPath).
    contexto->enabledReferenceUris = xmlSecTransformUriTypeSameDocument;
    for (const xmlSecTransformId t : {xmlSecTransformEnvelopedId, xmlSecTransformInclC14NId, xmlSecTransformExclC14NId,
                                      xmlSecTransformSha1Id, xmlSecTransformSha256Id})
        xmlSecDSigCtxEnableReferenceTransform(contexto.get(), t);
    for (const xmlSecTransformId t : {xmlSecTransformInclC14NId, xmlSecTransformExclC14NId, xmlSecTransformRsaSha1Id,
                                      xmlSecTransformRsaSha256Id})
        xmlSecDSigCtxEnableSignatureTransform(contexto.get(), t);
    // The key comes only from the signer's certificate: a bare public key (KeyValue) would
    // pass any chain, and a RetrievalMethod would fetch or transform what the document says.
    if (xmlSecPtrListAdd(&contexto->keyInfoReadCtx.enabledKeyData, const_cast<void*>(static_cast<const void*>(xmlSecKeyDataX509Id))) < 0)
        throw Exception(QStringLiteral("A biblioteca de assinaturas digitais não pôde ser iniciada."));
    contexto->keyInfoReadCtx.maxRetrievalMethodLevel = 0;
    contexto->keyInfoReadCtx.retrievalMethodCtx.enabledUris = xmlSecTransformUriTypeNone;
    if (!r.cadeiaVerificada)
        contexto->keyInfoReadCtx.flags |= XMLSEC_KEYINFO_FLAGS_X509DATA_DONT_VERIFY_CERTS;
    // A certificate is judged at the time the invoice was issued, not today: an invoice
    // stays valid after its issuer's certificate expired.
    if (const QDateTime data = QDateTime::fromString(nota.dataEmissao, Qt::ISODate); data.isValid())
        contexto->keyInfoReadCtx.certsVerificationTime = static_cast<time_t>(data.toSecsSinceEpoch());
    const int resultado = xmlSecDSigCtxVerify(contexto.get(), assinatura);
    if (resultado < 0 || contexto->status != xmlSecDSigStatusSucceeded) {
        // With the roots installed, a failure may be the chain's: the same signature checked
        // without the chain tells which.
        if (r.cadeiaVerificada) {
            verificaAssinaturaNFe(xml, nota, QString()); // throws what is wrong besides the chain
            throw Exception(QStringLiteral("O certificado que assinou o XML da NF-e não foi emitido por uma autoridade "
                                           "confiável (raízes em %1).")
                                .arg(raizes));
        }
        throw Exception(QStringLiteral("A assinatura digital do XML da NF-e não confere: o documento foi alterado depois de "
                                       "assinado, ou a assinatura não é a de um certificado."));
    }
    // The signer is the issuer: the certificate's CNPJ is the issuer's company (its first
    // eight digits: a branch signs with its head office's certificate too).
    xmlSecKeyDataPtr dadosX509 = contexto->signKey ? xmlSecKeyGetData(contexto->signKey, xmlSecOpenSSLKeyDataX509Id) : nullptr;
    X509* certificado = dadosX509 ? xmlSecOpenSSLKeyDataX509GetKeyCert(dadosX509) : nullptr;
    if (!certificado)
        throw Exception(QStringLiteral("A assinatura digital do XML da NF-e não traz o certificado de quem assinou."));
    const Titular titular = titularDe(certificado);
    r.titular = titular.nome;
    // The issuer is the one the reader read (emit/CNPJ or emit/CPF of this infNFe), not
    // the first element of that name a search of the text would find.
    const QString cnpjEmitente = nota.emitenteCpf ? QString() : digitos(nota.cnpjEmitente);
    const QString cpfEmitente = nota.emitenteCpf ? digitos(nota.cnpjEmitente) : QString();
    // A company signs with its own or its head office's certificate (the same first eight
    // digits); a person with their own.
    const bool doEmitente = cnpjEmitente.isEmpty()
                                ? (!cpfEmitente.isEmpty() && titular.cpf == cpfEmitente)
                                : (titular.cnpj.size() == 14 && titular.cnpj.left(8) == cnpjEmitente.left(8));
    if (!doEmitente)
        throw Exception(QStringLiteral("O XML da NF-e foi assinado por %1 (%2), que não é o emitente da nota (%3).")
                            .arg(titular.nome,
                                 !titular.cnpj.isEmpty()  ? QStringLiteral("CNPJ ") + titular.cnpj
                                 : !titular.cpf.isEmpty() ? QStringLiteral("CPF ") + titular.cpf
                                                          : QStringLiteral("certificado sem CNPJ nem CPF"),
                                 cnpjEmitente.isEmpty() ? QStringLiteral("CPF ") + cpfEmitente : QStringLiteral("CNPJ ") + cnpjEmitente));
    // The authorisation protocol is outside what the issuer signed: it belongs to this
    // document only when it quotes the signature's digest (its reference's DigestValue;
    // the protocol's digVal as the reader read it).
    xmlNode* noReferencia = filho(filho(assinatura, "SignedInfo", xmlSecDSigNs), "Reference", xmlSecDSigNs);
    xmlNode* resumo = filho(noReferencia, "DigestValue", xmlSecDSigNs);
    std::unique_ptr<xmlChar, Libera> textoResumo(resumo ? xmlNodeGetContent(resumo) : nullptr);
    const QString digestAssinatura = texto(textoResumo.get()).trimmed();
    if (digestAssinatura.isEmpty() || digestAssinatura != nota.digestProtocolo)
        throw Exception(QStringLiteral("O protocolo de autorização do XML não é o desta NF-e assinada (o resumo digVal do "
                                       "protocolo difere do resumo da assinatura)."));
    // The signature must cover the invoice itself, not some other part of the document.
    const QString esperado = u'#' + texto(valorId.get());
    bool cobreANota = xmlSecPtrListGetSize(&contexto->signedInfoReferences) == 1;
    if (cobreANota) {
        auto* referencia = static_cast<xmlSecDSigReferenceCtx*>(xmlSecPtrListGetItem(&contexto->signedInfoReferences, 0));
        cobreANota = referencia && texto(referencia->uri) == esperado && referencia->status == xmlSecDSigStatusSucceeded;
    }
    if (!cobreANota)
        throw Exception(QStringLiteral("A assinatura digital do XML não é a da nota (não cobre infNFe %1).").arg(esperado));
    if (!r.cadeiaVerificada)
        r.aviso = QStringLiteral("A cadeia do certificado não foi verificada: as raízes e autoridades intermediárias da "
                                 "ICP-Brasil não estão instaladas em %1. Sem elas a assinatura não prova quem emitiu a nota: "
                                 "qualquer pessoa pode gerar um certificado com o CNPJ do emitente.")
                      .arg(raizes);
    return r;
}

} // namespace nfe
