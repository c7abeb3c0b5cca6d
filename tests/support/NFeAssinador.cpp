#include "NFeAssinador.h"

#include "AssinaturaNFe.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>

#include <libxml/parser.h>
#include <libxml/tree.h>
#include <libxml/valid.h>
#include <xmlsec/crypto.h>
#include <xmlsec/xmldsig.h>
#include <xmlsec/xmlsec.h>
#include <xmlsec/xmltree.h>

#include <mutex>
#include <stdexcept>

namespace testsupport {

namespace {
void openssl(const QString& folder, const QStringList& arguments)
{
    QProcess p;
    p.setWorkingDirectory(folder);
    p.setProcessChannelMode(QProcess::MergedChannels);
    p.start(QStringLiteral("openssl"), arguments);
    if (!p.waitForFinished(60000) || p.exitCode() != 0)
        throw std::runtime_error("openssl " + arguments.join(u' ').toStdString() + ": " + p.readAll().toStdString());
}

} // namespace

const CertificadosTeste& certificadosTeste()
{
    static QTemporaryDir dir;
    static CertificadosTeste c;
    static std::once_flag once;
    std::call_once(once, [] {
        const QString d = dir.path();
        QDir(d).mkpath(QStringLiteral("raizes"));
        openssl(d, {"req", "-x509", "-newkey", "rsa:2048", "-nodes", "-keyout", "raiz.key", "-out", "raizes/raiz.pem", "-days",
                    "3650", "-subj", "/CN=Raiz de Teste", "-addext", "basicConstraints=critical,CA:TRUE", "-addext",
                    "keyUsage=critical,keyCertSign,cRLSign"});
        openssl(d, {"req", "-newkey", "rsa:2048", "-nodes", "-keyout", "fornecedor.key", "-out", "fornecedor.csr", "-subj",
                    "/CN=FORNECEDOR DE TESTE:12345678000195"});
        openssl(d, {"x509", "-req", "-in", "fornecedor.csr", "-CA", "raizes/raiz.pem", "-CAkey", "raiz.key",
                    "-CAcreateserial", "-out", "fornecedor.pem", "-days", "365", "-sha256"});
        openssl(d, {"req", "-x509", "-newkey", "rsa:2048", "-nodes", "-keyout", "outro.key", "-out", "outro.pem", "-days",
                    "365", "-subj", "/CN=OUTRO:98765432000198"});
        c.pastaRaizes = QDir(d).filePath(QStringLiteral("raizes"));
        c.chave = QDir(d).filePath(QStringLiteral("fornecedor.key"));
        c.certificado = QDir(d).filePath(QStringLiteral("fornecedor.pem"));
        c.chaveOutra = QDir(d).filePath(QStringLiteral("outro.key"));
        c.certificadoOutro = QDir(d).filePath(QStringLiteral("outro.pem"));
    });
    return c;
}

QByteArray assinaNFe(const QByteArray& xml, const QString& chavePem, const QString& certificadoPem)
{
    nfe::iniciaAssinaturas(); // the library once for the process, the module's way
    xmlDoc* doc = xmlReadMemory(xml.constData(), static_cast<int>(xml.size()), "nfe.xml", nullptr, XML_PARSE_NONET);
    if (!doc)
        throw std::runtime_error("the test invoice is not XML");
    const xmlChar ns[] = "http://www.portalfiscal.inf.br/nfe";
    xmlNode* nfe = xmlSecFindChild(xmlDocGetRootElement(doc), reinterpret_cast<const xmlChar*>("NFe"), ns);
    xmlNode* inf = nfe ? xmlSecFindChild(nfe, reinterpret_cast<const xmlChar*>("infNFe"), ns) : nullptr;
    xmlNode* signature = nfe ? xmlSecFindChild(nfe, xmlSecNodeSignature, xmlSecDSigNs) : nullptr;
    xmlAttr* id = inf ? xmlHasProp(inf, reinterpret_cast<const xmlChar*>("Id")) : nullptr;
    if (!signature || !id)
        throw std::runtime_error("the test invoice has no signature template");
    // Every Id names its element: a test may sign another part than infNFe.
    const xmlChar* ids[] = {reinterpret_cast<const xmlChar*>("Id"), nullptr};
    xmlSecAddIDs(doc, xmlDocGetRootElement(doc), ids);
    xmlSecDSigCtx* ctx = xmlSecDSigCtxCreate(nullptr);
    ctx->signKey = xmlSecCryptoAppKeyLoad(QFile::encodeName(chavePem).constData(), xmlSecKeyDataFormatPem, nullptr, nullptr,
                                          nullptr);
    if (!ctx->signKey ||
        xmlSecCryptoAppKeyCertLoad(ctx->signKey, QFile::encodeName(certificadoPem).constData(), xmlSecKeyDataFormatPem) < 0 ||
        xmlSecDSigCtxSign(ctx, signature) < 0)
        throw std::runtime_error("the test invoice could not be signed");
    xmlSecDSigCtxDestroy(ctx);
    xmlChar* out = nullptr;
    int size = 0;
    xmlDocDumpMemoryEnc(doc, &out, &size, "UTF-8");
    const QByteArray signedXml(reinterpret_cast<const char*>(out), size);
    xmlFree(out);
    xmlFreeDoc(doc);
    return signedXml;
}

QByteArray nfeAssinada(const XmlNFeBuilder& nota, bool outroCertificado)
{
    const CertificadosTeste& c = certificadosTeste();
    return assinaNFe(nota.xml(), outroCertificado ? c.chaveOutra : c.chave,
                     outroCertificado ? c.certificadoOutro : c.certificado);
}

} // namespace testsupport
