#include "AssinaturaNFe.h"

#include "core/Exceptions.h"
#include "core/SettingsFiles.h"

#include <QDateTime>
#include <QDir>
#include <QMutex>

#include <libxml/parser.h>
#include <libxml/tree.h>
#include <libxml/valid.h>
#include <xmlsec/crypto.h>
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

} // namespace

QString pastaRaizes()
{
    return platform::settingValue(QStringLiteral("nfe/raizes"), QStringLiteral("/etc/conferencia/icp-brasil")).toString();
}

VerificacaoAssinatura verificaAssinaturaNFe(const QByteArray& xml, const QString& raizes)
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
    xmlAttr* id = inf ? xmlHasProp(inf, reinterpret_cast<const xmlChar*>("Id")) : nullptr;
    if (!inf || !id || !assinatura)
        throw Exception(QStringLiteral("O XML da NF-e não traz a assinatura digital da nota (Signature sobre infNFe)."));
    // The reference "#NFe..." names infNFe by its Id attribute.
    std::unique_ptr<xmlChar, Libera> valorId(xmlNodeListGetString(doc.get(), id->children, 1));
    if (!valorId || !xmlAddID(nullptr, doc.get(), valorId.get(), id))
        throw Exception(QStringLiteral("O XML da NF-e não traz a assinatura digital da nota (Signature sobre infNFe)."));

    VerificacaoAssinatura r;
    std::unique_ptr<xmlSecKeysMngr, Libera> gerente(xmlSecKeysMngrCreate());
    if (!gerente || xmlSecCryptoAppDefaultKeysMngrInit(gerente.get()) < 0)
        throw Exception(QStringLiteral("A biblioteca de assinaturas digitais não pôde ser iniciada."));
    const QDir pasta(raizes);
    const QStringList certificados =
        pasta.entryList({QStringLiteral("*.pem"), QStringLiteral("*.crt")}, QDir::Files | QDir::Readable, QDir::Name);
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
    if (!r.cadeiaVerificada)
        contexto->keyInfoReadCtx.flags |= XMLSEC_KEYINFO_FLAGS_X509DATA_DONT_VERIFY_CERTS;
    // A certificate is judged at the time the invoice was issued, not today: an invoice
    // stays valid after its issuer's certificate expired.
    xmlNode* ide = filho(inf, "ide", kNfeNs);
    xmlNode* emissao = filho(ide, "dhEmi", kNfeNs);
    if (emissao) {
        std::unique_ptr<xmlChar, Libera> quando(xmlNodeGetContent(emissao));
        const QDateTime data = QDateTime::fromString(texto(quando.get()), Qt::ISODate);
        if (data.isValid())
            contexto->keyInfoReadCtx.certsVerificationTime = static_cast<time_t>(data.toSecsSinceEpoch());
    }
    const int resultado = xmlSecDSigCtxVerify(contexto.get(), assinatura);
    if (resultado < 0 && r.cadeiaVerificada)
        throw Exception(QStringLiteral("O certificado que assinou o XML da NF-e não foi emitido por uma autoridade confiável "
                                       "(raízes em %1), ou a assinatura não pôde ser verificada.")
                            .arg(raizes));
    if (resultado < 0 || contexto->status != xmlSecDSigStatusSucceeded)
        throw Exception(QStringLiteral("A assinatura digital do XML da NF-e não confere: o documento foi alterado depois de "
                                       "assinado, ou não foi assinado por quem diz."));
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
        r.aviso = QStringLiteral("A cadeia do certificado não foi verificada: as raízes da ICP-Brasil não estão instaladas em %1.")
                      .arg(raizes);
    return r;
}

} // namespace nfe
