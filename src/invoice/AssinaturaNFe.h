#pragma once
// The digital signature of an invoice's XML (XML signature over infNFe, its certificate
// in KeyInfo). The signature proves the document was not changed after it was signed;
// the certificate chain proves who signed it, against the national roots a site installs
// in a folder of PEM files (without them the chain is not checked, and that is said).

#include "XmlNFe.h"

#include <QByteArray>
#include <QString>

namespace nfe {

struct VerificacaoAssinatura
{
    bool cadeiaVerificada = false; // the certificate chain was checked against installed roots
    QString titular;               // the signing certificate's subject
    QString aviso;                 // what was not checked, for the person (empty: everything was)

    // What is stored beside the document: that the chain was traced to the installed
    // roots, or the warning.
    QString veredito() const;
};

// Sets up the XML security library once for the process (every user of it calls this).
void iniciaAssinaturas();

// The folder of the trusted roots: [nfe] raizes in the settings, /etc/conferencia/icp-brasil
// when none is given.
QString pastaRaizes();

// Whether the site refuses a document whose chain could not be verified: [nfe]
// exige_cadeia_verificada in the settings (off when not set).
bool exigeCadeiaVerificada();

// Throws platform::Exception, saying how a site installs the roots in `raizes`, when the
// chain of `v` was not verified.
void recusaCadeiaNaoVerificada(const VerificacaoAssinatura& v, const QString& raizes);

// Verifies the signature of `xml`, whose reading by lerXmlNFe is `nota` (no DTD, no
// entities, only the layout's elements inside infNFe). Throws platform::Exception with a
// message in Portuguese when the document has no signature over the infNFe the reader
// read, the signature does not match the document, or the chain fails against the roots
// in `raizes` (when that folder holds any; an empty name: no roots) at the times that
// count (the tax authority's signed receipt time, else both the issue time and the
// receipt time the protocol states; the signer's own dates even without roots), a
// revocation list of that folder names the signer or an authority of its chain, the signer's
// certificate is not the company (or person) of the issuer the reader read, or the
// authorisation protocol the reader read is another document's. What the document says
// (issuer, issue time, protocol digest) is taken from `nota` only, never searched for
// again in the text: one reading for both checks.
VerificacaoAssinatura verificaAssinaturaNFe(const QByteArray& xml, const DocumentoNFe& nota,
                                            const QString& raizes = pastaRaizes());

} // namespace nfe
