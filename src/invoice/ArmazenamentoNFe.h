#pragma once
// An invoice's XML beside its check: whether the document is the check's invoice, and
// keeping it, once per access key.

#include "XmlNFe.h"

#include <QDateTime>

namespace nfe {

// A party of the invoice as the database knows it.
struct Parte
{
    QString nome;
    QString cnpj; // digits only: a CNPJ, or a CPF
};

// 99.999.999/9999-99 for a CNPJ, 999.999.999-99 for a CPF, else as it is.
QString cnpjFormatado(const QString& digitos);

// Why the document is not the invoice of a check with this access key, supplier of the
// invoice and company; empty when it is. Each reason names what differs.
QString divergenciaComConferencia(const DocumentoNFe& doc, const QString& chaveConferencia, const Parte& fornecedor,
                                  const Parte& empresa);

// The supplier's and the company's names and tax ids, by their codes.
Parte fornecedorPorCodigo(const QString& databaseName, double codigoFornecedor);
Parte empresaPorCodigo(const QString& databaseName, double codigoEmpresa);

struct XmlArmazenado
{
    bool novo = false;  // stored now; false: it was there already (kept as it was)
    QString usuario;    // who stored it
    QDateTime data;     // when
    bool igual = true;  // the stored document is byte for byte the one given
    bool cadeiaVerificada = false; // the stored document's chain was traced to installed roots
    QString veredito;   // what the check said of the stored document, as it was stored
    bool substituiu = false; // this verified document took the place of one stored unverified
};

// Stores the document under its access key unless one is stored already, with the chain
// check's verdict (`cadeiaVerificada`: traced to the installed roots; `veredito`: the
// words for the person). A verified document takes the place of a different one stored
// unverified. In a transaction of its own (or the caller's).
XmlArmazenado armazenaXmlNFe(const QString& databaseName, const DocumentoNFe& doc, const QByteArray& xml,
                             const QString& origem, bool cadeiaVerificada, const QString& veredito);

} // namespace nfe
