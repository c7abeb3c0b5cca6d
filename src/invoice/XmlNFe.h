#pragma once
// Reading the XML of an authorised electronic invoice (model 55, layout 4.00: nfeProc
// holding NFe/infNFe and protNFe). The reader is a streaming one that refuses what an
// invoice never has and an attacker would use: a document type declaration (and with it
// every entity definition), entity references, documents larger than the limit.

#include <QByteArray>
#include <QDateTime>
#include <QList>
#include <QString>

namespace nfe {

// The namespace of the invoice's elements.
inline constexpr char16_t kNamespace[] = u"http://www.portalfiscal.inf.br/nfe";
// The largest document read: an invoice of 990 items is about 1.5 MB.
inline constexpr qint64 kTamanhoMaximo = 20 * 1024 * 1024;
// The most items (det) the layout allows in one invoice.
inline constexpr int kItensMaximo = 990;

// One invoice item (det) as the supplier wrote it. Quantities stay as the document's
// decimal text ("12.5000"): exact, converted where they are compared.
struct ItemNFe
{
    int numeroItem = 0;       // det@nItem
    QString codigoProduto;    // cProd, the supplier's code
    QString descricao;        // xProd
    QString unidade;          // uCom
    QString quantidade;       // qCom
    QString valorUnitario;    // vUnCom
    QString unidadeTributavel; // uTrib
    QString quantidadeTributavel; // qTrib
    QString pedido;           // xPed: the buyer's order the supplier quotes
    QString itemPedido;       // nItemPed: the line of that order
};

struct DocumentoNFe
{
    QString chave;            // infNFe@Id without its "NFe" prefix: 44 digits
    QString modelo;           // ide/mod
    QString serie;            // ide/serie
    QString numero;           // ide/nNF
    QString dataEmissao;      // ide/dhEmi
    QString cnpjEmitente;     // emit/CNPJ, or emit/CPF
    bool emitenteCpf = false; // the issuer is a person (emit/CPF)
    QString nomeEmitente;     // emit/xNome
    QString cnpjDestinatario; // dest/CNPJ, or dest/CPF
    QString nomeDestinatario; // dest/xNome
    QList<ItemNFe> itens;
    bool temProtocolo = false;
    QString chaveProtocolo;   // protNFe/infProt/chNFe
    QString situacaoProtocolo; // protNFe/infProt/cStat (100: authorised)
    QString motivoProtocolo;  // protNFe/infProt/xMotivo
    QString numeroProtocolo;  // protNFe/infProt/nProt
    QString digestProtocolo;  // protNFe/infProt/digVal: the digest of the signed invoice
    QString ambiente;         // protNFe/infProt/tpAmb: 1 production, 2 the authority's test environment
    QString ambienteEmissao;  // ide/tpAmb, as the issuer signed it
    QString dataRecebimento;  // protNFe/infProt/dhRecbto: when the tax authority received it
};

// ide/dhEmi and infProt/dhRecbto as times (with their offsets); invalid when absent or
// not a date and time.
QDateTime dataHoraNFe(const QString& texto);

// Reads the document; throws platform::Exception with a message in Portuguese when it is
// not the XML of an authorised model 55 invoice that can be read safely. Inside infNFe
// only the layout's elements are accepted (none of another namespace, none the layout
// does not have where it stands, in the groups the reader takes data from), so that what
// is read is what every other reader of the document finds there.
DocumentoNFe lerXmlNFe(const QByteArray& xml);

// Reads the file (refusing it by its size before reading it) and then the document.
DocumentoNFe lerArquivoXmlNFe(const QString& caminho, QByteArray* conteudo = nullptr);

} // namespace nfe
