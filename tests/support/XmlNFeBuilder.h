#pragma once
// Builds the XML of an authorised electronic invoice for tests, as a supplier's system
// writes it (nfeProc, NFe/infNFe with its items, a signature element, protNFe), with the
// parts a test changes: key, issuer, recipient, protocol, items.

#include "TextRoutines.h"

#include <QByteArray>
#include <QDateTime>
#include <QList>
#include <QString>

namespace testsupport {

struct XmlNFeItem
{
    QString codigo;          // cProd
    QString descricao;       // xProd
    QString unidade = QStringLiteral("KG");
    QString quantidade = QStringLiteral("1.0000");
    QString pedido;          // xPed, left out when empty
    QString itemPedido;      // nItemPed, left out when empty
};

struct XmlNFeBuilder
{
    // Empty: the key of this invoice (issuer, model, series, number, check digit).
    QString chave;
    QString chaveProtocolo;  // empty: the same as chave
    QString modelo = QStringLiteral("55");
    QString serie = QStringLiteral("1");
    QString numero = QStringLiteral("1234");
    QString cnpjEmitente = QStringLiteral("12345678000195");
    QString cnpjDestinatario = QStringLiteral("11222333000181");
    QString situacao = QStringLiteral("100");
    QString motivo = QStringLiteral("Autorizado o uso da NF-e");
    bool protocolo = true;
    QString ambiente = QStringLiteral("1");        // the protocol's tpAmb
    QString ambienteEmissao = QStringLiteral("1"); // ide/tpAmb, what the issuer signs
    QString antesDaRaiz;     // text put before the root element (a DTD)
    // Issued now (certificates the tests make are valid from their making on).
    QString dataEmissao = QDateTime::currentDateTime().toOffsetFromUtc(-3 * 3600).toString(Qt::ISODate);
    QString dataRecebimento; // the protocol's dhRecbto; empty: the issue time
    QString referencia;      // what the signature covers; empty: "#NFe" + chave (infNFe)
    // The signature's KeyInfo: the signer's certificate, unless a test wants a bare key.
    QString keyInfo = QStringLiteral("<X509Data><X509Certificate></X509Certificate></X509Data>");
    QList<XmlNFeItem> itens{{QStringLiteral("P-1"), QStringLiteral("CARNE BOVINA")}};

    // The key the document carries.
    QString chaveEfetiva() const
    {
        if (!chave.isEmpty())
            return chave;
        // The year and month of the issue, in its own offset.
        const QString primeiros = QStringLiteral("35") +
                                  QDateTime::fromString(dataEmissao, Qt::ISODate).toString(QStringLiteral("yyMM")) + cnpjEmitente.rightJustified(14, u'0') + modelo.rightJustified(2, u'0') +
                                  serie.rightJustified(3, u'0') + numero.rightJustified(9, u'0') + QStringLiteral("100001234");
        return primeiros + QString::number(data::DigitoChaveAcesso(primeiros));
    }

    QByteArray xml() const
    {
        const QString chaveDoc = chaveEfetiva();
        QString det;
        int n = 0;
        for (const XmlNFeItem& i : itens) {
            det += QStringLiteral("<det nItem=\"%1\"><prod><cProd>%2</cProd><cEAN>SEM GTIN</cEAN><xProd>%3</xProd>"
                                  "<NCM>02013000</NCM><CFOP>5101</CFOP><uCom>%4</uCom><qCom>%5</qCom>"
                                  "<vUnCom>10.0000000000</vUnCom><vProd>10.00</vProd><cEANTrib>SEM GTIN</cEANTrib>"
                                  "<uTrib>%4</uTrib><qTrib>%5</qTrib><vUnTrib>10.0000000000</vUnTrib><indTot>1</indTot>")
                       .arg(++n)
                       .arg(i.codigo, i.descricao, i.unidade, i.quantidade);
            if (!i.pedido.isEmpty())
                det += QStringLiteral("<xPed>%1</xPed>").arg(i.pedido);
            if (!i.itemPedido.isEmpty())
                det += QStringLiteral("<nItemPed>%1</nItemPed>").arg(i.itemPedido);
            det += QStringLiteral("</prod><imposto><vTotTrib>0.00</vTotTrib></imposto></det>");
        }
        const QString nfe =
            (QStringLiteral("<NFe xmlns=\"http://www.portalfiscal.inf.br/nfe\"><infNFe Id=\"NFe%1\" versao=\"4.00\">"
                           "<ide><cUF>35</cUF><natOp>VENDA</natOp><mod>%2</mod><serie>%3</serie><nNF>%4</nNF>"
                           "<dhEmi>%8</dhEmi><tpNF>1</tpNF><tpAmb>%10</tpAmb></ide>"
                           "<emit><CNPJ>%5</CNPJ><xNome>FRIGORIFICO FORNECEDOR LTDA</xNome></emit>"
                           "<dest><CNPJ>%6</CNPJ><xNome>EMPRESA DESTINO</xNome></dest>%7"
                           "<total><ICMSTot><vNF>10.00</vNF></ICMSTot></total></infNFe>"
                           "<Signature xmlns=\"http://www.w3.org/2000/09/xmldsig#\"><SignedInfo>"
                           "<CanonicalizationMethod Algorithm=\"http://www.w3.org/TR/2001/REC-xml-c14n-20010315\"/>"
                           "<SignatureMethod Algorithm=\"http://www.w3.org/2000/09/xmldsig#rsa-sha1\"/>"
                           "<Reference URI=\"%9\"><Transforms>"
                           "<Transform Algorithm=\"http://www.w3.org/2000/09/xmldsig#enveloped-signature\"/>"
                           "<Transform Algorithm=\"http://www.w3.org/TR/2001/REC-xml-c14n-20010315\"/></Transforms>"
                           "<DigestMethod Algorithm=\"http://www.w3.org/2000/09/xmldsig#sha1\"/><DigestValue></DigestValue>"
                           "</Reference></SignedInfo><SignatureValue></SignatureValue><KeyInfo>")
             + keyInfo + QStringLiteral("</KeyInfo></Signature></NFe>"))
                .arg(chaveDoc, modelo, serie, numero, cnpjEmitente, cnpjDestinatario, det, dataEmissao,
                     referencia.isEmpty() ? QStringLiteral("#NFe") + chaveDoc : referencia, ambienteEmissao);
        const QString prot =
            protocolo ? QStringLiteral("<protNFe versao=\"4.00\"><infProt Id=\"ID135260000000001\"><tpAmb>%4</tpAmb>"
                                       "<verAplic>SP_NFE_PL009</verAplic><chNFe>%1</chNFe><dhRecbto>%5</dhRecbto>"
                                       "<nProt>135260000000001</nProt><digVal>AA==</digVal><cStat>%2</cStat>"
                                       "<xMotivo>%3</xMotivo></infProt></protNFe>")
                            .arg(chaveProtocolo.isEmpty() ? chaveDoc : chaveProtocolo, situacao, motivo, ambiente,
                                 dataRecebimento.isEmpty() ? dataEmissao : dataRecebimento)
                      : QString();
        return (QStringLiteral("<?xml version=\"1.0\" encoding=\"UTF-8\"?>") + antesDaRaiz +
                QStringLiteral("<nfeProc xmlns=\"http://www.portalfiscal.inf.br/nfe\" versao=\"4.00\">") + nfe + prot +
                QStringLiteral("</nfeProc>"))
            .toUtf8();
    }
};

} // namespace testsupport
