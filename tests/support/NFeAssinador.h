#pragma once
// Signs invoice XML for tests as a supplier's system does (XML signature over infNFe with
// its certificate), with certificates the tests make once per process with openssl: a
// root, a supplier certificate the root issued, and another one no root issued.

#include "XmlNFeBuilder.h"

#include <QString>

#include <utility>

namespace testsupport {

struct CertificadosTeste
{
    QString pasta;             // where they are made
    QString raiz, chaveRaiz;   // the root that issues the companies' certificates
    QString pastaRaizes;       // holds the root only: the folder a site would install
    QString chave, certificado; // 12345678000195's, issued by the root
    QString chaveOutra, certificadoOutro; // a self-made one of the same company
    QString chaveSoNome, certificadoSoNome; // the root's, with the CNPJ only in its common name
};
// Made on the first call: documents must be issued after it (XmlNFeBuilder's issue time
// is when it is built), as certificates are judged at the time the invoice was issued.
const CertificadosTeste& certificadosTeste();

// A certificate the root issued to a company (its CNPJ written as the national scheme
// does, in the common name after ':'), made once per CNPJ: {key, certificate}.
std::pair<QString, QString> certificadoDe(const QString& cnpj);

// The document with its Signature template filled (digest, signature, and the
// certificate unless none is given: a bare key for a KeyValue template) and
// its protocol's digVal set to the signature's digest, as the tax authority writes it.
QByteArray assinaNFe(const QByteArray& xml, const QString& chavePem, const QString& certificadoPem);

// The builder's document signed with its issuer's certificate (or the self-made one).
QByteArray nfeAssinada(const XmlNFeBuilder& nota, bool outroCertificado = false);

} // namespace testsupport
