/*
 * Builds a small certificate authority in a temporary folder by running the openssl command line,
 * and signs invoice XML with the keys it makes, through libxml2 and xmlsec. The folder, the root
 * and two unusual certificates are made once; further certificates are issued on demand by the
 * same root and found again by file name. Certificates pass between the functions as paths to PEM
 * files inside that folder, so they last as long as the process. The signing functions take XML
 * bytes and such paths, let xmlsec fill a Signature template and return the serialized document.
 */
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
// Runs one openssl command to its end inside `folder`, so that relative file names, in the
// arguments and in ca.cnf alike, resolve there. Failure is an exception, which lets the callers
// chain commands without checking each.
void openssl(const QString& folder, const QStringList& arguments)
{
    QProcess p;
    p.setWorkingDirectory(folder);
    // openssl explains failures on its error output; merged, that text reaches the exception
    // through readAll().
    p.setProcessChannelMode(QProcess::MergedChannels);
    p.start(QStringLiteral("openssl"), arguments);
    // A program that cannot be started also makes waitForFinished return false, so a machine
    // without openssl ends here too.
    if (!p.waitForFinished(60000) || p.exitCode() != 0)
        throw std::runtime_error("openssl " + arguments.join(u' ').toStdString() + ": " + p.readAll().toStdString());
}

} // namespace

namespace {
// The root and the self-made certificate, made once.
CertificadosTeste& raizes()
{
    // Static, so the folder and its keys are deleted when the process ends, not when a test does.
    static QTemporaryDir dir;
    // Filled in two stages: everything but `chave` and `certificado` below, those two in
    // certificadosTeste().
    static CertificadosTeste c;
    static std::once_flag once;
    // An exception thrown inside leaves the flag unset, so the next call runs all the steps again
    // in the same folder.
    std::call_once(once, [] {
        const QString d = dir.path();
        QDir(d).mkpath(QStringLiteral("raizes"));
        // The root as an authority that keeps its issued certificates (for chosen validity
        // dates and revocations).
        QDir(d).mkpath(QStringLiteral("emitidos"));
        QFile cnf(QDir(d).filePath(QStringLiteral("ca.cnf")));
        if (!cnf.open(QIODevice::WriteOnly))
            throw std::runtime_error("cannot write the authority's settings");
        // The paths are relative to the folder openssl() runs in. unique_subject = no lets the
        // root issue several certificates with one subject, as it does for 12345678000195 from
        // January and from March 2018. The policy asks for a common name alone, since the subjects
        // used here hold nothing else. raiz_ext marks an authority and serves both the root and
        // the intermediate.
        cnf.write("[ca]\ndefault_ca = raiz\n[raiz]\ndir = .\ndatabase = ./index.txt\nnew_certs_dir = ./emitidos\n"
                  "certificate = ./raizes/raiz.pem\nprivate_key = ./raiz.key\nserial = ./serial\ncrlnumber = ./crlnumber\n"
                  "default_md = sha256\ndefault_days = 365\ndefault_crl_days = 30\npolicy = livre\nunique_subject = no\n"
                  "email_in_dn = no\n[livre]\ncommonName = supplied\n[raiz_ext]\n"
                  "basicConstraints = critical,CA:TRUE\nkeyUsage = critical,keyCertSign,cRLSign\n"
                  "subjectKeyIdentifier = hash\n");
        // Closing writes out the buffered text before openssl, another process, reads it.
        cnf.close();
        // `openssl ca` needs these files in place before its first run. The numbers are
        // hexadecimal: the root itself takes serial 1000 and the next certificate issued by `ca`
        // gets 1001.
        for (const auto& [nome, conteudo] : {std::pair<const char*, const char*>{"index.txt", ""}, {"serial", "1000\n"},
                                             {"crlnumber", "1000\n"}}) {
            QFile f(QDir(d).filePath(QString::fromLatin1(nome)));
            if (!f.open(QIODevice::WriteOnly))
                throw std::runtime_error("cannot write the authority's files");
            f.write(conteudo);
        }
        // The root is valid from long before the documents the tests date back.
        openssl(d, {"req", "-newkey", "rsa:2048", "-nodes", "-keyout", "raiz.key", "-out", "raiz.csr", "-subj", "/CN=Raiz de Teste"});
        // `ca` accepts explicit start and end dates, while the commands with -days below count
        // from the moment they run. The root comes first because issuing so_nome.pem needs both
        // its key and its certificate.
        openssl(d, {"ca", "-batch", "-selfsign", "-config", "ca.cnf", "-keyfile", "raiz.key", "-notext", "-in", "raiz.csr", "-out",
                    "raizes/raiz.pem", "-startdate", "20150101000000Z", "-enddate", "20451231000000Z", "-extensions", "raiz_ext"});
        // Of the same company as the usual supplier, but made by itself, not by the root.
        openssl(d, {"req", "-x509", "-newkey", "rsa:2048", "-nodes", "-keyout", "outro.key", "-out", "outro.pem", "-days",
                    "365", "-subj", "/CN=EMPRESA DE TESTE:12345678000195", "-addext",
                    "subjectAltName=otherName:2.16.76.1.3.3;PRINTABLESTRING:12345678000195"});
        // The root issued it, but the CNPJ is only in its common name (which an applicant
        // chooses).
        openssl(d, {"req", "-newkey", "rsa:2048", "-nodes", "-keyout", "so_nome.key", "-out", "so_nome.csr", "-subj",
                    "/CN=EMPRESA DE TESTE:12345678000195"});
        // Without an -extfile the certificate gets no subjectAltName, which leaves the CNPJ in the
        // common name alone. `x509 -req` bypasses ca.cnf, so this certificate is not entered in
        // index.txt.
        openssl(d, {"x509", "-req", "-in", "so_nome.csr", "-CA", "raizes/raiz.pem", "-CAkey", "raiz.key", "-CAcreateserial",
                    "-out", "so_nome.pem", "-days", "365", "-sha256"});
        // The paths are set after every command has succeeded, so a failed attempt leaves them
        // empty.
        c.pasta = d;
        c.raiz = QDir(d).filePath(QStringLiteral("raizes/raiz.pem"));
        c.chaveRaiz = QDir(d).filePath(QStringLiteral("raiz.key"));
        c.pastaRaizes = QDir(d).filePath(QStringLiteral("raizes"));
        c.chaveOutra = QDir(d).filePath(QStringLiteral("outro.key"));
        c.certificadoOutro = QDir(d).filePath(QStringLiteral("outro.pem"));
        c.chaveSoNome = QDir(d).filePath(QStringLiteral("so_nome.key"));
        c.certificadoSoNome = QDir(d).filePath(QStringLiteral("so_nome.pem"));
    });
    // Not const, so that certificadosTeste() can add the supplier's pair.
    return c;
}
} // namespace

// Completes the set with the supplier's certificate. This is a stage of its own because
// certificadoDe() ends up calling raizes(): done inside the call_once of raizes(), it would wait
// for itself forever.
const CertificadosTeste& certificadosTeste()
{
    static std::once_flag fornecedor;
    std::call_once(fornecedor, [] {
        CertificadosTeste& c = raizes();
        std::tie(c.chave, c.certificado) = certificadoDe(QStringLiteral("12345678000195"));
    });
    return raizes();
}

// Returns the paths of the key and the certificate, made at the first request for this CNPJ.
std::pair<QString, QString> certificadoDe(const QString& cnpj)
{
    // Valid from long before the documents the tests date back to a year from now.
    static const QDateTime fim = QDateTime::currentDateTimeUtc().addYears(1);
    return certificadoValidoEntre(cnpj, QDateTime(QDate(2018, 1, 1), QTime(0, 0), Qt::UTC), fim);
}

// The file name is the cache key: 12345678000195 from 2018-01-01 gives
// 12345678000195_20180101000000_ followed by the end date. Equal arguments lead to the same files;
// a different date or host gives a new key and certificate.
std::pair<QString, QString> certificadoValidoEntre(const QString& cnpj, const QDateTime& inicio, const QDateTime& fim,
                                                   const QString& host)
{
    // Held through the search and the issuing: two threads could otherwise both miss the file and
    // run `openssl ca` together on the same index.txt and serial.
    static QMutex lock;
    const QMutexLocker locked(&lock);
    // raizes() and not certificadosTeste(): the latter reaches this function from inside its own
    // call_once and would block.
    const CertificadosTeste& c = raizes();
    const QDir d(c.pasta);
    // The form openssl expects for dates, before the final Z. Converting to UTC first gives one
    // instant one name whatever its time zone; differences below a second are lost.
    const QString formato = QStringLiteral("yyyyMMddHHmmss");
    const QString nome = (host.isEmpty() ? cnpj : host) + u'_' + inicio.toUTC().toString(formato) + u'_' + fim.toUTC().toString(formato);
    const QString chave = d.filePath(nome + QStringLiteral(".key")), certificado = d.filePath(nome + QStringLiteral(".pem"));
    // The certificate is looked for, not the key, as the key is already there when the certificate
    // is issued.
    if (!QFile::exists(certificado)) {
        // With a host the CNPJ is ignored, here and in the file name.
        const QString sujeito = host.isEmpty() ? QStringLiteral("/CN=EMPRESA DE TESTE:") + cnpj : QStringLiteral("/CN=") + host;
        openssl(c.pasta, {"req", "-newkey", "rsa:2048", "-nodes", "-keyout", chave, "-out", nome + ".csr", "-subj", sujeito});
        QFile extensoes(d.filePath(nome + QStringLiteral(".ext")));
        if (!extensoes.open(QIODevice::WriteOnly))
            throw std::runtime_error("cannot write the certificate's extensions");
        // The names are given at issuing time because `openssl ca`, as configured here, does not
        // copy extensions from the request.
        extensoes.write(host.isEmpty() ? "subjectAltName=otherName:2.16.76.1.3.3;PRINTABLESTRING:" + cnpj.toLatin1() + "\n"
                                       : "subjectAltName=DNS:" + host.toLatin1() + "\n");
        // Closed before the command below so that openssl finds the whole text.
        extensoes.close();
        // Goes through ca.cnf, so the certificate is entered in index.txt, where
        // certificadoRevogado() later marks its own as revoked.
        openssl(c.pasta, {"ca", "-batch", "-config", "ca.cnf", "-notext", "-in", nome + ".csr", "-out", certificado, "-startdate",
                          inicio.toUTC().toString(formato) + u'Z', "-enddate", fim.toUTC().toString(formato) + u'Z', "-extfile",
                          extensoes.fileName()});
    }
    return {chave, certificado};
}

// Passes an empty CNPJ, as the host name supplies both subject and file name. The end date is
// static for the same reason as in certificadoDe().
std::pair<QString, QString> certificadoAutoridade()
{
    static const QDateTime fim = QDateTime::currentDateTimeUtc().addYears(1);
    return certificadoValidoEntre(QString(), QDateTime(QDate(2018, 1, 1), QTime(0, 0), Qt::UTC), fim,
                                  QStringLiteral("nfe.fazenda.sp.gov.br"));
}

// Makes the certificate, revokes it, then writes the revocation list in both encodings, once per
// process.
const CertificadoRevogado& certificadoRevogado()
{
    static CertificadoRevogado r;
    static std::once_flag once;
    std::call_once(once, [] {
        const CertificadosTeste& c = certificadosTeste();
        // The start in March 2018 gives this certificate its own file and serial. With
        // certificadoDe()'s first of January and the same end, the shared supplier certificate
        // would be the one revoked.
        std::tie(r.chave, r.certificado) =
            certificadoValidoEntre(QStringLiteral("12345678000195"), QDateTime(QDate(2018, 3, 1), QTime(0, 0), Qt::UTC),
                                   QDateTime::currentDateTimeUtc().addYears(1));
        const QDir d(c.pasta);
        // The lists go into folders of their own, so that c.pastaRaizes keeps no revocation list
        // and tests using it are not affected.
        r.pastaPem = d.filePath(QStringLiteral("raizes_lcr_pem"));
        r.pastaDer = d.filePath(QStringLiteral("raizes_lcr_der"));
        for (const QString& pasta : {r.pastaPem, r.pastaDer}) {
            QDir().mkpath(pasta);
            QFile::copy(c.raiz, pasta + QStringLiteral("/raiz.pem"));
        }
        // Must come before -gencrl: this marks the entry in index.txt, and the list is written
        // from the entries marked there.
        openssl(c.pasta, {"ca", "-config", "ca.cnf", "-revoke", r.certificado, "-crl_reason", "keyCompromise"});
        // The list is valid for 30 days from now, by default_crl_days in ca.cnf.
        openssl(c.pasta, {"ca", "-config", "ca.cnf", "-gencrl", "-out", r.pastaPem + QStringLiteral("/raiz.crl")});
        // Converted from the PEM file and not generated again, so both folders hold the same list
        // with the same number.
        openssl(c.pasta, {"crl", "-in", r.pastaPem + QStringLiteral("/raiz.crl"), "-outform", "DER", "-out",
                          r.pastaDer + QStringLiteral("/raiz.crl")});
    });
    return r;
}

// Adds the Signature template as text before parsing, then has xmlsec fill it in the parsed tree.
// The document needs a protNFe directly under its root, with an infProt whose first attribute is
// Id.
QByteArray assinaProtocolo(const QByteArray& xml, const QString& chavePem, const QString& certificadoPem)
{
    // The template after infProt, over its Id; then signed as the invoice is.
    QByteArray comModelo = xml;
    const int fim = comModelo.indexOf("</infProt>");
    const QByteArray abertura = "<infProt Id=\"";
    // When the opening is missing, indexOf gives -1 and the sum is 12, one less than the 13
    // characters of `abertura`; the check below relies on that.
    const int inicioId = comModelo.indexOf(abertura) + abertura.size();
    if (fim < 0 || inicioId < abertura.size())
        throw std::runtime_error("the test invoice has no protocol with an Id");
    // The Id runs up to the next quote. The Reference of the template must carry this exact value
    // after '#'.
    const QByteArray id = comModelo.mid(inicioId, comModelo.indexOf('"', inicioId) - inicioId);
    // 10 is the length of "</infProt>", so the template becomes the sibling that follows infProt.
    // The empty DigestValue, SignatureValue and X509Certificate are the places xmlsec fills when
    // signing.
    comModelo.insert(fim + 10, "<Signature xmlns=\"http://www.w3.org/2000/09/xmldsig#\"><SignedInfo>"
                               "<CanonicalizationMethod Algorithm=\"http://www.w3.org/TR/2001/REC-xml-c14n-20010315\"/>"
                               "<SignatureMethod Algorithm=\"http://www.w3.org/2000/09/xmldsig#rsa-sha1\"/>"
                               "<Reference URI=\"#" + id + "\"><Transforms>"
                               "<Transform Algorithm=\"http://www.w3.org/2000/09/xmldsig#enveloped-signature\"/>"
                               "<Transform Algorithm=\"http://www.w3.org/TR/2001/REC-xml-c14n-20010315\"/></Transforms>"
                               "<DigestMethod Algorithm=\"http://www.w3.org/2000/09/xmldsig#sha1\"/><DigestValue></DigestValue>"
                               "</Reference></SignedInfo><SignatureValue></SignatureValue><KeyInfo><X509Data>"
                               "<X509Certificate></X509Certificate></X509Data></KeyInfo></Signature>");
    // xmlsec has to be initialised before the calls below.
    nfe::iniciaAssinaturas();
    xmlDoc* doc = xmlReadMemory(comModelo.constData(), static_cast<int>(comModelo.size()), "nfe.xml", nullptr, XML_PARSE_NONET);
    if (!doc)
        throw std::runtime_error("the test invoice is not XML");
    const xmlChar ns[] = "http://www.portalfiscal.inf.br/nfe";
    // xmlSecFindChild looks at direct children only. Searching for the Signature under protNFe
    // avoids picking the invoice's own, which lies under NFe.
    xmlNode* protocolo = xmlSecFindChild(xmlDocGetRootElement(doc), reinterpret_cast<const xmlChar*>("protNFe"), ns);
    xmlNode* signature = protocolo ? xmlSecFindChild(protocolo, xmlSecNodeSignature, xmlSecDSigNs) : nullptr;
    const xmlChar* ids[] = {reinterpret_cast<const xmlChar*>("Id"), nullptr};
    // Without a DTD, libxml2 does not know that Id attributes are identifiers; unregistered, the
    // "#..." reference would find no element and signing would fail.
    xmlSecAddIDs(doc, xmlDocGetRootElement(doc), ids);
    xmlSecDSigCtx* ctx = xmlSecDSigCtxCreate(nullptr);
    // No password or callback is passed: the keys made here are written unencrypted, with -nodes.
    ctx->signKey = xmlSecCryptoAppKeyLoad(QFile::encodeName(chavePem).constData(), xmlSecKeyDataFormatPem, nullptr, nullptr,
                                          nullptr);
    if (!signature || !ctx->signKey)
        throw std::runtime_error("the test protocol has no signature template or key");
    // Attaches the certificate to the key, from where xmlsec copies it into X509Data while
    // signing.
    if (xmlSecCryptoAppKeyCertLoad(ctx->signKey, QFile::encodeName(certificadoPem).constData(), xmlSecKeyDataFormatPem) < 0)
        throw std::runtime_error("the test protocol's certificate could not be read: " + certificadoPem.toStdString());
    if (xmlSecDSigCtxSign(ctx, signature) < 0)
        throw std::runtime_error("the test protocol could not be signed");
    // Also frees signKey, which the context owns.
    xmlSecDSigCtxDestroy(ctx);
    xmlChar* out = nullptr;
    int size = 0;
    // Dumps without indenting: added white space inside the signed element would change its
    // digest.
    xmlDocDumpMemoryEnc(doc, &out, &size, "UTF-8");
    // Copies the bytes, so the libxml2 buffer can be freed next.
    const QByteArray signedXml(reinterpret_cast<const char*>(out), size);
    xmlFree(out);
    xmlFreeDoc(doc);
    return signedXml;
}

// Makes a chain of three: the root issues the intermediate, and the intermediate issues the
// company's certificate. Checking it needs the intermediate's certificate as well, which is why
// its path is returned.
const CertificadoIntermediaria& certificadoPorIntermediaria()
{
    static CertificadoIntermediaria r;
    static std::once_flag once;
    std::call_once(once, [] {
        const CertificadosTeste& c = certificadosTeste();
        const QDir d(c.pasta);
        openssl(c.pasta, {"req", "-newkey", "rsa:2048", "-nodes", "-keyout", "intermediaria.key", "-out", "intermediaria.csr",
                          "-subj", "/CN=Autoridade Intermediaria de Teste"});
        // raiz_ext gives it CA:TRUE and keyCertSign, without which what it issues would not be
        // accepted. It is written beside raizes, not into it.
        openssl(c.pasta, {"ca", "-batch", "-config", "ca.cnf", "-notext", "-in", "intermediaria.csr", "-out", "intermediaria.pem",
                          "-startdate", "20180101000000Z", "-enddate", "20401231000000Z", "-extensions", "raiz_ext"});
        QFile extensoes(d.filePath(QStringLiteral("por_intermediaria.ext")));
        if (!extensoes.open(QIODevice::WriteOnly))
            throw std::runtime_error("cannot write the certificate's extensions");
        extensoes.write("subjectAltName=otherName:2.16.76.1.3.3;PRINTABLESTRING:12345678000195\n");
        extensoes.close();
        openssl(c.pasta, {"req", "-newkey", "rsa:2048", "-nodes", "-keyout", "por_intermediaria.key", "-out",
                          "por_intermediaria.csr", "-subj", "/CN=EMPRESA DE TESTE:12345678000195"});
        // Signed with `x509 -req` because ca.cnf names the root as issuer. With -days the validity
        // starts now and not in 2018, so an invoice dated earlier falls outside it.
        openssl(c.pasta, {"x509", "-req", "-in", "por_intermediaria.csr", "-CA", "intermediaria.pem", "-CAkey", "intermediaria.key",
                          "-CAcreateserial", "-out", "por_intermediaria.pem", "-days", "365", "-sha256", "-extfile",
                          extensoes.fileName()});
        r.chave = d.filePath(QStringLiteral("por_intermediaria.key"));
        r.certificado = d.filePath(QStringLiteral("por_intermediaria.pem"));
        r.intermediaria = d.filePath(QStringLiteral("intermediaria.pem"));
    });
    return r;
}

// Signs whatever the template's Reference points to, then copies the resulting digest into the
// protocol. The template must already lie directly under NFe, and NFe directly under the root.
QByteArray assinaNFe(const QByteArray& xml, const QString& chavePem, const QString& certificadoPem,
                     const QStringList& outrosCertificados)
{
    nfe::iniciaAssinaturas(); // the library once for the process, the module's way
    xmlDoc* doc = xmlReadMemory(xml.constData(), static_cast<int>(xml.size()), "nfe.xml", nullptr, XML_PARSE_NONET);
    if (!doc)
        throw std::runtime_error("the test invoice is not XML");
    const xmlChar ns[] = "http://www.portalfiscal.inf.br/nfe";
    xmlNode* nfe = xmlSecFindChild(xmlDocGetRootElement(doc), reinterpret_cast<const xmlChar*>("NFe"), ns);
    xmlNode* inf = nfe ? xmlSecFindChild(nfe, reinterpret_cast<const xmlChar*>("infNFe"), ns) : nullptr;
    xmlNode* signature = nfe ? xmlSecFindChild(nfe, xmlSecNodeSignature, xmlSecDSigNs) : nullptr;
    // Only the presence of this Id is checked; the Reference in the template decides which element
    // is digested.
    xmlAttr* id = inf ? xmlHasProp(inf, reinterpret_cast<const xmlChar*>("Id")) : nullptr;
    if (!signature || !id)
        throw std::runtime_error("the test invoice has no signature template");
    // Every Id names its element: a test may sign another part than infNFe.
    const xmlChar* ids[] = {reinterpret_cast<const xmlChar*>("Id"), nullptr};
    xmlSecAddIDs(doc, xmlDocGetRootElement(doc), ids);
    xmlSecDSigCtx* ctx = xmlSecDSigCtxCreate(nullptr);
    ctx->signKey = xmlSecCryptoAppKeyLoad(QFile::encodeName(chavePem).constData(), xmlSecKeyDataFormatPem, nullptr, nullptr,
                                          nullptr);
    // An empty certificate path skips the loading, leaving a bare key to sign with.
    if (!ctx->signKey ||
        (!certificadoPem.isEmpty() &&
         xmlSecCryptoAppKeyCertLoad(ctx->signKey, QFile::encodeName(certificadoPem).constData(), xmlSecKeyDataFormatPem) < 0))
        throw std::runtime_error("the test invoice could not be signed");
    // These are attached to the same key after the signer's own certificate.
    for (const QString& outro : outrosCertificados)
        if (xmlSecCryptoAppKeyCertLoad(ctx->signKey, QFile::encodeName(outro).constData(), xmlSecKeyDataFormatPem) < 0)
            throw std::runtime_error("the test invoice's other certificate could not be read");
    if (xmlSecDSigCtxSign(ctx, signature) < 0)
        throw std::runtime_error("the test invoice could not be signed");
    xmlSecDSigCtxDestroy(ctx);
    // The protocol quotes the signature's digest.
    xmlNode* reference = xmlSecFindNode(signature, reinterpret_cast<const xmlChar*>("DigestValue"), xmlSecDSigNs);
    xmlNode* protocol = xmlSecFindChild(xmlDocGetRootElement(doc), reinterpret_cast<const xmlChar*>("protNFe"), ns);
    xmlNode* digVal = protocol ? xmlSecFindNode(protocol, reinterpret_cast<const xmlChar*>("digVal"), ns) : nullptr;
    // A document without a protocol is returned with just its signature.
    if (reference && digVal) {
        xmlChar* digest = xmlNodeGetContent(reference);
        // Base64 text holds no '&' or '<', so it needs no escaping here.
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

// Picks the key by the issuer written in the document, so that signer and CNPJ agree; the
// self-made pair has the fixed CNPJ 12345678000195 whatever the document says.
QByteArray nfeAssinada(const XmlNFeBuilder& nota, bool outroCertificado)
{
    const CertificadosTeste& c = certificadosTeste();
    if (outroCertificado)
        return assinaNFe(nota.xml(), c.chaveOutra, c.certificadoOutro);
    const auto [chave, certificado] = certificadoDe(nota.cnpjEmitente);
    return assinaNFe(nota.xml(), chave, certificado);
}

} // namespace testsupport
