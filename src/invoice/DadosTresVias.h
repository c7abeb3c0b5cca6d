#pragma once
// What the three-way comparison of one check reads from the database: the order's lines,
// the count, the stored invoice XML, the supplier's taught codes, the materials and the
// unit conversions. Only for a closed check: the count stays blind while it is open.

#include "TresVias.h"

namespace nfe {

struct CabecalhoTresVias
{
    double idConferencia = 0;
    int ano = 0;
    qint64 numero = 0;
    QString situacao;          // the check's situation code ('F', 'C')
    qint64 fornecedorNota = 0; // the invoice's supplier (the order's when none was typed)
    QString nomeFornecedor;
    QString chave;             // the check's access key
    QString numeroNota;        // the check's invoice number and series
    QString serie;
};

struct DadosTresVias
{
    CabecalhoTresVias cabecalho;
    EntradaTresVias entrada;
    QString avisoNota; // why the stored XML could not be used, or that none is stored
    QString vereditoNota; // what the signature check said of the stored XML, as stored ("XML: …")
};

// Throws platform::Exception when the check is not closed or does not exist.
DadosTresVias carregaTresVias(const QString& databaseName, double idConferencia);

// Whether a material of that code exists.
bool materialExiste(const QString& databaseName, qint64 material);

// Teaches what a supplier's product code means, for this and later invoices (a code
// taught again is changed).
void ensinaCodigoFornecedor(const QString& databaseName, qint64 fornecedor, const QString& codigoProduto, qint64 material);

} // namespace nfe
