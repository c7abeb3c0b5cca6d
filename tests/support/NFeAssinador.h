#pragma once
// Signs invoice XML for tests as a supplier's system does (XML signature over infNFe with
// its certificate), with certificates the tests make once per process with openssl: a
// root, a supplier certificate the root issued, and another one no root issued.

#include "XmlNFeBuilder.h"

#include <QString>

namespace testsupport {

struct CertificadosTeste
{
    QString pastaRaizes;       // holds the root only: the folder a site would install
    QString chave, certificado; // the supplier's, issued by the root
    QString chaveOutra, certificadoOutro; // a self-made one
};
// Made on the first call: documents must be issued after it (XmlNFeBuilder's issue time
// is when it is built), as certificates are judged at the time the invoice was issued.
const CertificadosTeste& certificadosTeste();

// The document with its Signature template filled: digest, signature and certificate.
QByteArray assinaNFe(const QByteArray& xml, const QString& chavePem, const QString& certificadoPem);

// The builder's document signed with the supplier's certificate (or the other one).
QByteArray nfeAssinada(const XmlNFeBuilder& nota, bool outroCertificado = false);

} // namespace testsupport
