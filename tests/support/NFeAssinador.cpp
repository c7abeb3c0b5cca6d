#include "NFeAssinador.h"

#include "AssinaturaNFe.h"

#include <QDir>
#include <QMutex>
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
#include <tuple>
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

namespace {
// The root and the self-made certificate, made once.
CertificadosTeste& raizes()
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
        // Of the same company as the usual supplier, but made by itself, not by the root.
        openssl(d, {"req", "-x509", "-newkey", "rsa:2048", "-nodes", "-keyout", "outro.key", "-out", "outro.pem", "-days",
                    "365", "-subj", "/CN=EMPRESA DE TESTE:12345678000195", "-addext",
                    "subjectAltName=otherName:2.16.76.1.3.3;PRINTABLESTRING:12345678000195"});
        // The root issued it, but the CNPJ is only in its common name (which an applicant
        // chooses).
        openssl(d, {"req", "-newkey", "rsa:2048", "-nodes", "-keyout", "so_nome.key", "-out", "so_nome.csr", "-subj",
                    "/CN=EMPRESA DE TESTE:12345678000195"});
        openssl(d, {"x509", "-req", "-in", "so_nome.csr", "-CA", "raizes/raiz.pem", "-CAkey", "raiz.key", "-CAcreateserial",
                    "-out", "so_nome.pem", "-days", "365", "-sha256"});
        c.pasta = d;
        c.raiz = QDir(d).filePath(QStringLiteral("raizes/raiz.pem"));
        c.chaveRaiz = QDir(d).filePath(QStringLiteral("raiz.key"));
        c.pastaRaizes = QDir(d).filePath(QStringLiteral("raizes"));
        c.chaveOutra = QDir(d).filePath(QStringLiteral("outro.key"));
        c.certificadoOutro = QDir(d).filePath(QStringLiteral("outro.pem"));
        c.chaveSoNome = QDir(d).filePath(QStringLiteral("so_nome.key"));
        c.certificadoSoNome = QDir(d).filePath(QStringLiteral("so_nome.pem"));
    });
    return c;
}
} // namespace

const CertificadosTeste& certificadosTeste()
{
    static std::once_flag fornecedor;
    std::call_once(fornecedor, [] {
        CertificadosTeste& c = raizes();
        std::tie(c.chave, c.certificado) = certificadoDe(QStringLiteral("12345678000195"));
    });
    return raizes();
}

std::pair<QString, QString> certificadoDe(const QString& cnpj)
{
    static QMutex lock;
    const QMutexLocker locked(&lock);
    const CertificadosTeste& c = raizes();
    const QDir d(c.pasta);
    const QString chave = d.filePath(cnpj + QStringLiteral(".key")), certificado = d.filePath(cnpj + QStringLiteral(".pem"));
    if (!QFile::exists(certificado)) {
        openssl(c.pasta, {"req", "-newkey", "rsa:2048", "-nodes", "-keyout", chave, "-out", cnpj + ".csr", "-subj",
                          "/CN=EMPRESA DE TESTE:" + cnpj});
        // The CNPJ where the national scheme writes it: subjectAltName otherName 2.16.76.1.3.3.
        QFile extensoes(d.filePath(cnpj + QStringLiteral(".ext")));
        if (!extensoes.open(QIODevice::WriteOnly))
            throw std::runtime_error("cannot write the certificate's extensions");
        extensoes.write("subjectAltName=otherName:2.16.76.1.3.3;PRINTABLESTRING:" + cnpj.toLatin1() + "\n");
        extensoes.close();
        openssl(c.pasta, {"x509", "-req", "-in", cnpj + ".csr", "-CA", c.raiz, "-CAkey", c.chaveRaiz, "-CAcreateserial", "-out",
                          certificado, "-days", "365", "-sha256", "-extfile", extensoes.fileName()});
    }
    return {chave, certificado};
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
        (!certificadoPem.isEmpty() &&
         xmlSecCryptoAppKeyCertLoad(ctx->signKey, QFile::encodeName(certificadoPem).constData(), xmlSecKeyDataFormatPem) < 0) ||
        xmlSecDSigCtxSign(ctx, signature) < 0)
        throw std::runtime_error("the test invoice could not be signed");
    xmlSecDSigCtxDestroy(ctx);
    // The protocol quotes the signature's digest.
    xmlNode* reference = xmlSecFindNode(signature, reinterpret_cast<const xmlChar*>("DigestValue"), xmlSecDSigNs);
    xmlNode* protocol = xmlSecFindChild(xmlDocGetRootElement(doc), reinterpret_cast<const xmlChar*>("protNFe"), ns);
    xmlNode* digVal = protocol ? xmlSecFindNode(protocol, reinterpret_cast<const xmlChar*>("digVal"), ns) : nullptr;
    if (reference && digVal) {
        xmlChar* digest = xmlNodeGetContent(reference);
        xmlNodeSetContent(digVal, digest);
        xmlFree(digest);
    }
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
    if (outroCertificado)
        return assinaNFe(nota.xml(), c.chaveOutra, c.certificadoOutro);
    const auto [chave, certificado] = certificadoDe(nota.cnpjEmitente);
    return assinaNFe(nota.xml(), chave, certificado);
}

} // namespace testsupport
