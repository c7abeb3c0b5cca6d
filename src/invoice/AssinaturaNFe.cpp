#include "AssinaturaNFe.h"

#include "core/Exceptions.h"
#include "core/SettingsFiles.h"

#include <QDateTime>
#include <QDir>
#include <QMutex>

#include <libxml/parser.h>
#include <libxml/tree.h>
#include <libxml/valid.h>
#include <openssl/err.h>
#include <openssl/pem.h>
#include <openssl/x509.h>
#include <openssl/x509_vfy.h>
#include <openssl/x509v3.h>
#include <xmlsec/crypto.h>
#include <xmlsec/openssl/x509.h>
#include <xmlsec/errors.h>
#include <xmlsec/keysmngr.h>
#include <xmlsec/xmldsig.h>
#include <xmlsec/xmlsec.h>
#include <xmlsec/xmltree.h>

#include <memory>
#include <vector>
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

namespace {

// The installed roots and intermediate authorities: every certificate of the folder's
// PEM files, trusted.
struct Raizes
{
    std::unique_ptr<X509_STORE, decltype(&X509_STORE_free)> loja{X509_STORE_new(), &X509_STORE_free};
    bool temCertificados = false;
    // The revocation lists installed beside them (*.crl, PEM or DER).
    std::vector<std::unique_ptr<X509_CRL, decltype(&X509_CRL_free)>> revogados;
};

Raizes carregaRaizes(const QString& raizes)
{
    Raizes r;
    if (!r.loja)
        throw Exception(QStringLiteral("A biblioteca de assinaturas digitais não pôde ser iniciada."));
    // No folder: no roots (never the working folder).
    if (raizes.isEmpty())
        return r;
    const QDir pasta(raizes);
    const QStringList certificados =
        pasta.entryList({QStringLiteral("*.pem"), QStringLiteral("*.crt")}, QDir::Files | QDir::Readable, QDir::Name);
    for (const QString& nome : certificados) {
        QFile arquivo(pasta.filePath(nome));
        const QByteArray conteudo = arquivo.open(QIODevice::ReadOnly) ? arquivo.readAll() : QByteArray();
        std::unique_ptr<BIO, decltype(&BIO_free)> bio(BIO_new_mem_buf(conteudo.constData(), static_cast<int>(conteudo.size())),
                                                      &BIO_free);
        int lidos = 0;
        while (X509* c = PEM_read_bio_X509(bio.get(), nullptr, nullptr, nullptr)) {
            X509_STORE_add_cert(r.loja.get(), c);
            X509_free(c);
            ++lidos;
        }
        ERR_clear_error();
        if (lidos == 0)
            throw Exception(QStringLiteral("O certificado raiz %1 não pôde ser lido.").arg(pasta.filePath(nome)));
    }
    r.temCertificados = !certificados.isEmpty();
    for (const QString& nome : pasta.entryList({QStringLiteral("*.crl")}, QDir::Files | QDir::Readable, QDir::Name)) {
        QFile arquivo(pasta.filePath(nome));
        const QByteArray conteudo = arquivo.open(QIODevice::ReadOnly) ? arquivo.readAll() : QByteArray();
        std::unique_ptr<BIO, decltype(&BIO_free)> bio(BIO_new_mem_buf(conteudo.constData(), static_cast<int>(conteudo.size())),
                                                      &BIO_free);
        int lidas = 0;
        if (conteudo.contains("-----BEGIN X509 CRL-----")) {
            while (X509_CRL* l = PEM_read_bio_X509_CRL(bio.get(), nullptr, nullptr, nullptr)) {
                r.revogados.emplace_back(l, &X509_CRL_free);
                ++lidas;
            }
        } else if (X509_CRL* l = d2i_X509_CRL_bio(bio.get(), nullptr)) {
            r.revogados.emplace_back(l, &X509_CRL_free);
            ++lidas;
        }
        ERR_clear_error();
        if (lidas == 0)
            throw Exception(QStringLiteral("A lista de certificados revogados %1 não pôde ser lida (PEM ou DER).").arg(pasta.filePath(nome)));
    }
    return r;
}

QString motivoRevogacao(int codigo)
{
    switch (codigo) {
    case 1: return QStringLiteral("comprometimento da chave");
    case 2: return QStringLiteral("comprometimento da autoridade certificadora");
    case 3: return QStringLiteral("mudança de dados do titular");
    case 4: return QStringLiteral("substituído");
    case 5: return QStringLiteral("cessação de atividade");
    case 6: return QStringLiteral("suspenso");
    case 9: return QStringLiteral("privilégio retirado");
    default: return QStringLiteral("não especificado");
    }
}

QDateTime dataHora(const ASN1_TIME* t)
{
    struct tm partes = {};
    if (!t || ASN1_TIME_to_tm(t, &partes) != 1)
        return {};
    return QDateTime(QDate(partes.tm_year + 1900, partes.tm_mon + 1, partes.tm_mday),
                     QTime(partes.tm_hour, partes.tm_min, partes.tm_sec), Qt::UTC);
}

QString nomeComum(X509* c)
{
    return titularDe(c).nome.isEmpty() ? QStringLiteral("(sem nome)") : titularDe(c).nome;
}

// A time the certificate is judged at, and what happened then.
struct Momento
{
    QDateTime quando;
    QString oQue; // "emissão", "autorização"
};

QString quando(const Momento& m)
{
    return m.quando.toString(QStringLiteral("dd/MM/yyyy HH:mm"));
}

// Throws when a certificate of the verified chain (the signer's or an intermediate
// authority's) is listed in an installed revocation list its issuer signed. A site's list
// names every certificate its authority revoked, whatever the date: a revoked signer is
// refused.
void recusaRevogado(STACK_OF(X509) * cadeia, const Raizes& raizes, const QString& pastaRaizes)
{
    for (int i = 0; cadeia && i + 1 < sk_X509_num(cadeia); ++i) {
        X509* c = sk_X509_value(cadeia, i);
        X509* emissor = sk_X509_value(cadeia, i + 1);
        for (const auto& lista : raizes.revogados) {
            X509_REVOKED* revogado = nullptr;
            if (X509_NAME_cmp(X509_CRL_get_issuer(lista.get()), X509_get_subject_name(emissor)) != 0 ||
                X509_CRL_verify(lista.get(), X509_get0_pubkey(emissor)) != 1 ||
                X509_CRL_get0_by_cert(lista.get(), &revogado, c) != 1 || !revogado)
                continue;
            int motivo = -1;
            if (auto* codigo = static_cast<ASN1_ENUMERATED*>(X509_REVOKED_get_ext_d2i(revogado, NID_crl_reason, nullptr, nullptr))) {
                motivo = static_cast<int>(ASN1_ENUMERATED_get(codigo));
                ASN1_ENUMERATED_free(codigo);
            }
            const QString qual = i == 0 ? QStringLiteral("o certificado do emitente (%1)").arg(nomeComum(c))
                                        : QStringLiteral("o certificado da autoridade %1, na cadeia do certificado do emitente")
                                              .arg(nomeComum(c));
            throw Exception(QStringLiteral("O XML da NF-e foi recusado: %1 foi revogado em %2 (motivo: %3), segundo a lista de "
                                           "certificados revogados de %4 instalada em %5.")
                                .arg(qual,
                                     dataHora(X509_REVOKED_get0_revocationDate(revogado)).toLocalTime().toString(QStringLiteral("dd/MM/yyyy")),
                                     motivoRevogacao(motivo), nomeComum(emissor), pastaRaizes));
        }
    }
}

// The chain of `certificado` checked at `m` against the installed roots (the certificate's
// own dates when no roots are installed); throws the reason.
void julgaCertificado(X509* certificado, STACK_OF(X509) * intermediarios, const Raizes& raizes, const Momento& m,
                      const QString& pastaRaizes)
{
    const time_t t = static_cast<time_t>(m.quando.toSecsSinceEpoch());
    // The signer's own dates first: the plainest reason.
    X509* culpado = certificado;
    int erro = X509_V_OK;
    if (X509_cmp_time(X509_get0_notAfter(certificado), const_cast<time_t*>(&t)) < 0)
        erro = X509_V_ERR_CERT_HAS_EXPIRED;
    else if (X509_cmp_time(X509_get0_notBefore(certificado), const_cast<time_t*>(&t)) > 0)
        erro = X509_V_ERR_CERT_NOT_YET_VALID;
    if (erro == X509_V_OK && raizes.temCertificados) {
        std::unique_ptr<X509_STORE_CTX, decltype(&X509_STORE_CTX_free)> ctx(X509_STORE_CTX_new(), &X509_STORE_CTX_free);
        if (!ctx || X509_STORE_CTX_init(ctx.get(), raizes.loja.get(), certificado, intermediarios) != 1)
            throw Exception(QStringLiteral("A biblioteca de assinaturas digitais não pôde ser iniciada."));
        X509_STORE_CTX_set_time(ctx.get(), 0, t);
        if (X509_verify_cert(ctx.get()) != 1) {
            erro = X509_STORE_CTX_get_error(ctx.get());
            culpado = X509_STORE_CTX_get_current_cert(ctx.get()) ? X509_STORE_CTX_get_current_cert(ctx.get()) : certificado;
        } else {
            recusaRevogado(X509_STORE_CTX_get0_chain(ctx.get()), raizes, pastaRaizes);
        }
        ERR_clear_error();
    }
    if (erro == X509_V_OK)
        return;
    const QString qual = culpado == certificado
                             ? QStringLiteral("o certificado do emitente (%1)").arg(nomeComum(certificado))
                             : QStringLiteral("o certificado da autoridade %1, na cadeia do certificado do emitente").arg(nomeComum(culpado));
    switch (erro) {
    case X509_V_ERR_CERT_HAS_EXPIRED:
        throw Exception(QStringLiteral("O XML da NF-e foi recusado: %1 venceu em %2, antes da %3 em %4.")
                            .arg(qual, dataHora(X509_get0_notAfter(culpado)).toLocalTime().toString(QStringLiteral("dd/MM/yyyy")),
                                 m.oQue, quando(m)));
    case X509_V_ERR_CERT_NOT_YET_VALID:
        throw Exception(QStringLiteral("O XML da NF-e foi recusado: %1 só passou a valer em %2, depois da %3 em %4.")
                            .arg(qual, dataHora(X509_get0_notBefore(culpado)).toLocalTime().toString(QStringLiteral("dd/MM/yyyy")),
                                 m.oQue, quando(m)));
    default: {
        QString motivo;
        switch (erro) {
        case X509_V_ERR_UNABLE_TO_GET_ISSUER_CERT:
        case X509_V_ERR_UNABLE_TO_GET_ISSUER_CERT_LOCALLY:
            motivo = QStringLiteral("a autoridade que emitiu %1 não está entre as instaladas").arg(qual);
            break;
        case X509_V_ERR_DEPTH_ZERO_SELF_SIGNED_CERT:
        case X509_V_ERR_SELF_SIGNED_CERT_IN_CHAIN:
            motivo = QStringLiteral("a cadeia termina num certificado feito pelo próprio titular, que não é uma raiz instalada");
            break;
        case X509_V_ERR_CERT_SIGNATURE_FAILURE:
            motivo = QStringLiteral("a assinatura da autoridade sobre %1 não confere").arg(qual);
            break;
        default:
            motivo = QString::fromUtf8(X509_verify_cert_error_string(erro));
        }
        throw Exception(QStringLiteral("O certificado que assinou o XML da NF-e não foi emitido por uma autoridade confiável "
                                       "(raízes em %1): %2.")
                            .arg(pastaRaizes, motivo));
    }
    }
}

// A signature context that takes the key only from the certificate in KeyInfo, follows
// only references inside the document and allows only the transforms and algorithms an
// invoice's signature uses (no XSLT, no XPath); the chain is judged apart.
std::unique_ptr<xmlSecDSigCtx, Libera> contextoRestrito(xmlSecKeysMngr* gerente)
{
    std::unique_ptr<xmlSecDSigCtx, Libera> contexto(xmlSecDSigCtxCreate(gerente));
    if (!contexto)
        throw Exception(QStringLiteral("A biblioteca de assinaturas digitais não pôde ser iniciada."));
    contexto->enabledReferenceUris = xmlSecTransformUriTypeSameDocument;
    for (const xmlSecTransformId t : {xmlSecTransformEnvelopedId, xmlSecTransformInclC14NId, xmlSecTransformExclC14NId,
                                      xmlSecTransformSha1Id, xmlSecTransformSha256Id})
        xmlSecDSigCtxEnableReferenceTransform(contexto.get(), t);
    for (const xmlSecTransformId t : {xmlSecTransformInclC14NId, xmlSecTransformExclC14NId, xmlSecTransformRsaSha1Id,
                                      xmlSecTransformRsaSha256Id})
        xmlSecDSigCtxEnableSignatureTransform(contexto.get(), t);
    // A bare public key (KeyValue) would pass any chain, and a RetrievalMethod would fetch
    // or transform what the document says.
    if (xmlSecPtrListAdd(&contexto->keyInfoReadCtx.enabledKeyData, const_cast<void*>(static_cast<const void*>(xmlSecKeyDataX509Id))) < 0)
        throw Exception(QStringLiteral("A biblioteca de assinaturas digitais não pôde ser iniciada."));
    contexto->keyInfoReadCtx.maxRetrievalMethodLevel = 0;
    contexto->keyInfoReadCtx.retrievalMethodCtx.enabledUris = xmlSecTransformUriTypeNone;
    contexto->keyInfoReadCtx.flags |= XMLSEC_KEYINFO_FLAGS_X509DATA_DONT_VERIFY_CERTS;
    return contexto;
}

void liberaPilha(STACK_OF(X509) * pilha)
{
    sk_X509_free(pilha); // the certificates stay the signature context's
}

xmlSecKeyDataPtr dadosX509(xmlSecDSigCtx* contexto)
{
    return contexto->signKey ? xmlSecKeyGetData(contexto->signKey, xmlSecOpenSSLKeyDataX509Id) : nullptr;
}

X509* certificadoDoSignatario(xmlSecDSigCtx* contexto)
{
    xmlSecKeyDataPtr dados = dadosX509(contexto);
    return dados ? xmlSecOpenSSLKeyDataX509GetKeyCert(dados) : nullptr;
}

// The other certificates the signature carries (intermediate authorities a signer may
// send along): candidates for the chain, never trusted by themselves. Owned by the context.
std::unique_ptr<STACK_OF(X509), decltype(&liberaPilha)> intermediariosDe(xmlSecDSigCtx* contexto)
{
    std::unique_ptr<STACK_OF(X509), decltype(&liberaPilha)> pilha(sk_X509_new_null(), &liberaPilha);
    if (xmlSecKeyDataPtr dados = dadosX509(contexto))
        for (xmlSecSize i = 0; i < xmlSecOpenSSLKeyDataX509GetCertsSize(dados); ++i)
            if (X509* c = xmlSecOpenSSLKeyDataX509GetCert(dados, i))
                sk_X509_push(pilha.get(), c);
    return pilha;
}

// Whether a certificate names a host of a government (a tax authority's server, under
// gov.br), in its subjectAltName or its common name.
bool deAutoridadeFiscal(X509* c)
{
    const auto doGoverno = [](const QString& nome) { return nome.toLower().endsWith(QLatin1String(".gov.br")); };
    bool sim = doGoverno(titularDe(c).nome);
    if (auto* nomes = static_cast<GENERAL_NAMES*>(X509_get_ext_d2i(c, NID_subject_alt_name, nullptr, nullptr))) {
        for (int i = 0; i < sk_GENERAL_NAME_num(nomes); ++i) {
            const GENERAL_NAME* g = sk_GENERAL_NAME_value(nomes, i);
            if (g->type == GEN_DNS)
                sim = sim || doGoverno(QString::fromLatin1(reinterpret_cast<const char*>(ASN1_STRING_get0_data(g->d.dNSName)),
                                                           ASN1_STRING_length(g->d.dNSName)));
        }
        GENERAL_NAMES_free(nomes);
    }
    return sim;
}

// Whether the authorisation protocol carries the tax authority's own signature over its
// infProt, and it verifies: by a certificate of a government host (not the issuer's
// company), traced to the installed roots at the receipt time. Then the receipt time is
// the authority's, not the issuer's. Anything short of that: false.
bool protocoloAssinadoPelaAutoridade(xmlDoc* doc, xmlSecKeysMngr* gerente, const Raizes& raizes, const QDateTime& recebimento,
                                     const QString& cnpjEmitente)
{
    if (!raizes.temCertificados)
        return false;
    xmlNode* protocolo = filho(xmlDocGetRootElement(doc), "protNFe", kNfeNs);
    xmlNode* infProt = filho(protocolo, "infProt", kNfeNs);
    xmlNode* assinatura = protocolo ? xmlSecFindChild(protocolo, xmlSecNodeSignature, xmlSecDSigNs) : nullptr;
    xmlAttr* id = infProt ? xmlHasNsProp(infProt, reinterpret_cast<const xmlChar*>("Id"), nullptr) : nullptr;
    if (!assinatura || !id)
        return false;
    std::unique_ptr<xmlChar, Libera> valorId(xmlNodeListGetString(doc, id->children, 1));
    if (!valorId || !xmlAddID(nullptr, doc, valorId.get(), id))
        return false;
    std::unique_ptr<xmlSecDSigCtx, Libera> contexto = contextoRestrito(gerente);
    if (xmlSecDSigCtxVerify(contexto.get(), assinatura) < 0 || contexto->status != xmlSecDSigStatusSucceeded ||
        xmlSecPtrListGetSize(&contexto->signedInfoReferences) != 1)
        return false;
    auto* referencia = static_cast<xmlSecDSigReferenceCtx*>(xmlSecPtrListGetItem(&contexto->signedInfoReferences, 0));
    if (!referencia || texto(referencia->uri) != u'#' + texto(valorId.get()))
        return false;
    X509* certificado = certificadoDoSignatario(contexto.get());
    if (!certificado || !deAutoridadeFiscal(certificado) ||
        (!cnpjEmitente.isEmpty() && titularDe(certificado).cnpj.left(8) == cnpjEmitente.left(8)))
        return false;
    try {
        julgaCertificado(certificado, intermediariosDe(contexto.get()).get(), raizes, {recebimento, QStringLiteral("autorização")},
                         QString());
    } catch (const Exception&) {
        return false;
    }
    return true;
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
    // The signature is checked against the key of the certificate it carries; the chain of
    // that certificate is checked below, against the installed roots, at the times that
    // count for an invoice (a failure then says which time and which certificate).
    const Raizes instaladas = carregaRaizes(raizes);
    r.cadeiaVerificada = instaladas.temCertificados;

    std::unique_ptr<xmlSecDSigCtx, Libera> contexto = contextoRestrito(gerente.get());
    const int resultado = xmlSecDSigCtxVerify(contexto.get(), assinatura);
    if (resultado < 0 || contexto->status != xmlSecDSigStatusSucceeded)
        throw Exception(QStringLiteral("A assinatura digital do XML da NF-e não confere: o documento foi alterado depois de "
                                       "assinado, ou a assinatura não é a de um certificado."));
    // The signer is the issuer: the certificate's CNPJ is the issuer's company (its first
    // eight digits: a branch signs with its head office's certificate too).
    X509* certificado = certificadoDoSignatario(contexto.get());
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
    // The certificate is judged at times the signer does not set alone. The issue time
    // (dhEmi) is the issuer's, held to the key's year and month by the reader. The
    // protocol's receipt time (dhRecbto) is the tax authority's: when the protocol carries
    // the authority's own signature and it verifies, that time is the one; otherwise the
    // certificate must have been valid both at the issue and at the receipt the protocol
    // states (the authority refuses a certificate that is not valid when it receives the
    // invoice, so a genuine invoice passes both).
    QList<Momento> momentos;
    const QDateTime recebimento = dataHoraNFe(nota.dataRecebimento);
    if (recebimento.isValid() && protocoloAssinadoPelaAutoridade(doc.get(), gerente.get(), instaladas, recebimento, cnpjEmitente))
        momentos.append({recebimento, QStringLiteral("autorização")});
    else {
        // (A reading without an issue time, which the reader refuses: judged now.)
        const QDateTime emissao = dataHoraNFe(nota.dataEmissao);
        momentos.append({emissao.isValid() ? emissao : QDateTime::currentDateTime(), QStringLiteral("emissão")});
        if (recebimento.isValid())
            momentos.append({recebimento, QStringLiteral("autorização")});
    }
    const auto intermediarios = intermediariosDe(contexto.get());
    for (const Momento& m : std::as_const(momentos))
        julgaCertificado(certificado, intermediarios.get(), instaladas, m, raizes);
    if (!r.cadeiaVerificada)
        r.aviso = QStringLiteral("A cadeia do certificado não foi verificada: as raízes e autoridades intermediárias da "
                                 "ICP-Brasil não estão instaladas em %1. Sem elas a assinatura não prova quem emitiu a nota: "
                                 "qualquer pessoa pode gerar um certificado com o CNPJ do emitente.")
                      .arg(raizes);
    return r;
}

} // namespace nfe
