#pragma once
// The digital signature of an invoice's XML (XML signature over infNFe, its certificate
// in KeyInfo). The signature proves the document was not changed after it was signed;
// the certificate chain proves who signed it, against the national roots a site installs
// in a folder of PEM files (without them the chain is not checked, and that is said).

#include <QByteArray>
#include <QString>

namespace nfe {

struct VerificacaoAssinatura
{
    bool cadeiaVerificada = false; // the certificate chain was checked against installed roots
    QString titular;               // the signing certificate's subject
    QString aviso;                 // what was not checked, for the person (empty: everything was)
};

// Sets up the XML security library once for the process (every user of it calls this).
void iniciaAssinaturas();

// The folder of the trusted roots: [nfe] raizes in the settings, /etc/conferencia/icp-brasil
// when none is given.
QString pastaRaizes();

// Verifies the signature of `xml` (already read by lerXmlNFe: no DTD, no entities). Throws
// platform::Exception with a message in Portuguese when the document has no signature over
// its infNFe, the signature does not match the document, or the chain fails against the
// roots in `raizes` (when that folder holds any; an empty name: no roots), the signer's
// certificate is not the issuer's company, or the authorisation protocol is another
// document's.
VerificacaoAssinatura verificaAssinaturaNFe(const QByteArray& xml, const QString& raizes = pastaRaizes());

} // namespace nfe
