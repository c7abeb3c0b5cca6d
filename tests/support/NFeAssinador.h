#pragma once
// Signs invoice XML for tests as a supplier's system does (XML signature over infNFe with
// its certificate), with certificates the tests make once per process with openssl: a
// root, a supplier certificate the root issued, and another one no root issued.

#include "XmlNFeBuilder.h"

#include <QDateTime>
#include <QString>
#include <QStringList>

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
// Made on the first call. The root and the companies' certificates (certificadoDe) are
// valid from years back; the self-made and the name-only ones from when they are made, so
// documents signed with those are issued after it (XmlNFeBuilder's issue time is when it is
// built), as certificates are judged at the time the invoice was issued.
const CertificadosTeste& certificadosTeste();

// A certificate the root issued to a company (its CNPJ written as the national scheme
// does, in the common name after ':', and in subjectAltName), valid from 2018 to a year
// from now, made once per CNPJ: {key, certificate}.
std::pair<QString, QString> certificadoDe(const QString& cnpj);

// A certificate the root issued, valid from `inicio` to `fim` (UTC): for a company (its CNPJ
// where the national scheme writes it), or, with `host`, for a tax authority's server
// (that host name in its common name and subjectAltName). Made once per set of values:
// {key, certificate}.
std::pair<QString, QString> certificadoValidoEntre(const QString& cnpj, const QDateTime& inicio, const QDateTime& fim,
                                                   const QString& host = {});

// The authority's certificate of the tests: nfe.fazenda.sp.gov.br, valid from 2018 to a
// year from now.
std::pair<QString, QString> certificadoAutoridade();

// A certificate of 12345678000195 that the root issued and then revoked (key compromise),
// and two roots folders, each holding the root and its revocation list naming it: as PEM
// and as DER. Made once per process.
struct CertificadoRevogado
{
    QString chave, certificado;
    QString pastaPem, pastaDer;
};
const CertificadoRevogado& certificadoRevogado();

// The document with its protocol signed over infProt (a Signature after infProt in
// protNFe), as a tax authority signs what it returns.
QByteArray assinaProtocolo(const QByteArray& xml, const QString& chavePem, const QString& certificadoPem);

// The document with its Signature template filled (digest, signature, and the
// certificate unless none is given: a bare key for a KeyValue template) and
// its protocol's digVal set to the signature's digest, as the tax authority writes it.
QByteArray assinaNFe(const QByteArray& xml, const QString& chavePem, const QString& certificadoPem,
                     const QStringList& outrosCertificados = {});

// A certificate of `cnpj` issued by an intermediate authority the root issued (which is
// not in the roots folder): {key, certificate, the intermediate's certificate}.
struct CertificadoIntermediaria
{
    QString chave, certificado, intermediaria;
};
const CertificadoIntermediaria& certificadoPorIntermediaria();

// The builder's document signed with its issuer's certificate (or the self-made one).
QByteArray nfeAssinada(const XmlNFeBuilder& nota, bool outroCertificado = false);

} // namespace testsupport
