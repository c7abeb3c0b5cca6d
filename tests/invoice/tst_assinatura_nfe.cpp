// The invoice's digital signature: a signed document is accepted (its chain checked when
// the roots are installed, said when they are not); an altered one, one signed by a
// certificate no installed root issued, one whose signature covers something else, and
// one with no signature are refused with their reason; so is one whose signer is not the
// issuer the reader read, whatever decoy the document adds.
#include "AssinaturaNFe.h"
#include "NFeAssinador.h"
#include "XmlNFe.h"
#include "core/Exceptions.h"

#include <QtTest>

using testsupport::XmlNFeBuilder;

namespace {
// The builder's invoice with `isca` in emit before the issuer's CNPJ.
QByteArray comIsca(const XmlNFeBuilder& nota, const char* isca)
{
    QByteArray xml = nota.xml();
    const QByteArray cnpj = "<emit><CNPJ>";
    Q_ASSERT(xml.contains(cnpj));
    return xml.replace(cnpj, "<emit>" + QByteArray(isca) + "<CNPJ>");
}
} // namespace

class TestAssinaturaNFe : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    // The certificates first: documents are issued after them, within their validity.
    void initTestCase()
    {
        testsupport::certificadosTeste();
        testsupport::certificadoPorIntermediaria();
    }

    void verify_data()
    {
        QTest::addColumn<QByteArray>("xml");
        QTest::addColumn<bool>("roots");
        QTest::addColumn<QString>("outcome"); // "chain", "no chain" or the start of the refusal
        const XmlNFeBuilder nota;
        const QByteArray assinada = testsupport::nfeAssinada(nota);
        QTest::newRow("signed, roots installed") << assinada << true << "chain";
        QTest::newRow("signed, no roots installed") << assinada << false << "no chain";
        QByteArray alterada = assinada;
        alterada.replace("<qCom>1.0000</qCom>", "<qCom>9.0000</qCom>"); // a quantity edited by hand
        QVERIFY(alterada != assinada);
        const QString naoConfere = QStringLiteral("A assinatura digital do XML da NF-e não confere");
        QTest::newRow("a quantity edited after signing") << alterada << true << naoConfere;
        QTest::newRow("edited, no roots installed") << alterada << false << naoConfere;
        // A certificate of the issuer's CNPJ that no installed root issued.
        QTest::newRow("signed by a certificate no root issued") << testsupport::nfeAssinada(nota, true) << true
                                                                << "O certificado que assinou o XML da NF-e não foi emitido";
        const auto [chaveOutra, certificadoOutra] = testsupport::certificadoDe(QStringLiteral("98765432000198"));
        QTest::newRow("signed by another company's certificate")
            << testsupport::assinaNFe(nota.xml(), chaveOutra, certificadoOutra) << true
            << "O XML da NF-e foi assinado por EMPRESA DE TESTE:98765432000198 (CNPJ 98765432000198), que não é o emitente da nota (CNPJ 12345678000195)";
        QTest::newRow("the CNPJ only in the certificate's common name")
            << testsupport::assinaNFe(nota.xml(), testsupport::certificadosTeste().chaveSoNome,
                                      testsupport::certificadosTeste().certificadoSoNome)
            << true << "O XML da NF-e foi assinado por EMPRESA DE TESTE:12345678000195 (certificado sem CNPJ nem CPF)";
        XmlNFeBuilder chaveNua = nota;
        chaveNua.keyInfo = QStringLiteral("<KeyValue/>"); // a bare public key of anybody's
        const auto [chave, certificado] = testsupport::certificadoDe(nota.cnpjEmitente);
        QTest::newRow("a bare public key, roots installed") << testsupport::assinaNFe(chaveNua.xml(), chave, QString()) << true
                                                            << naoConfere;
        QTest::newRow("a bare public key, no roots") << testsupport::assinaNFe(chaveNua.xml(), chave, QString()) << false
                                                     << naoConfere;
        // The protocol of another signed document of the same key.
        XmlNFeBuilder outra = nota;
        outra.itens[0].quantidade = QStringLiteral("2.0000");
        const QByteArray outraAssinada = testsupport::nfeAssinada(outra);
        QByteArray protocoloTrocado = assinada;
        const auto protocolo = [](const QByteArray& x) { return x.mid(x.indexOf("<protNFe"), x.indexOf("</protNFe>") + 10 - x.indexOf("<protNFe")); };
        protocoloTrocado.replace(protocolo(assinada), protocolo(outraAssinada));
        QTest::newRow("another document's protocol") << protocoloTrocado << true << "O protocolo de autorização do XML não é o desta";
        // A second, unsigned invoice beside the signed one: its data would be read.
        QByteArray embrulhada = assinada;
        const int inicio = embrulhada.indexOf("<NFe"), fim = embrulhada.indexOf("</NFe>") + 6;
        QByteArray falsa = embrulhada.mid(inicio, fim - inicio);
        falsa.replace("<qCom>1.0000</qCom>", "<qCom>999.0000</qCom>");
        embrulhada.insert(fim, falsa);
        QTest::newRow("a second invoice beside the signed one") << embrulhada << true << "O XML traz mais de um elemento NFe";
        // Another company's certificate over an invoice that carries that company's CNPJ
        // as a decoy before the issuer's own: refused by the reader, whose issuer the
        // signature check compares with.
        const auto [chaveB, certificadoB] = testsupport::certificadoDe(QStringLiteral("98765432000198"));
        QTest::newRow("a decoy CNPJ of another namespace before the issuer's")
            << testsupport::assinaNFe(comIsca(nota, "<d:CNPJ xmlns:d=\"urn:isca\">98765432000198</d:CNPJ>"), chaveB, certificadoB)
            << true << "O XML traz o elemento d:CNPJ do espaço de nomes urn:isca dentro de emit";
        QTest::newRow("a decoy CNPJ inside an unknown element before the issuer's")
            << testsupport::assinaNFe(comIsca(nota, "<extra><CNPJ>98765432000198</CNPJ></extra>"), chaveB, certificadoB) << true
            << "O XML traz o elemento extra dentro de emit, que o leiaute da NF-e não tem ali";
        // An intermediate authority the site did not install: the signer may send it along.
        const testsupport::CertificadoIntermediaria& porIntermediaria = testsupport::certificadoPorIntermediaria();
        QTest::newRow("the intermediate authority sent along")
            << testsupport::assinaNFe(nota.xml(), porIntermediaria.chave, porIntermediaria.certificado, {porIntermediaria.intermediaria})
            << true << "chain";
        QTest::newRow("the intermediate authority neither installed nor sent")
            << testsupport::assinaNFe(nota.xml(), porIntermediaria.chave, porIntermediaria.certificado) << true
            << "O certificado que assinou o XML da NF-e não foi emitido por uma autoridade confiável";
        QTest::newRow("never signed") << nota.xml() << false << naoConfere;
        QByteArray semAssinatura = nota.xml();
        semAssinatura.remove(semAssinatura.indexOf("<Signature"),
                             semAssinatura.indexOf("</Signature>") + 12 - semAssinatura.indexOf("<Signature"));
        QTest::newRow("no signature") << semAssinatura << false << "O XML da NF-e não traz a assinatura digital";
    }
    void verify()
    {
        QFETCH(QByteArray, xml);
        QFETCH(bool, roots);
        QFETCH(QString, outcome);
        const QString raizes = roots ? testsupport::certificadosTeste().pastaRaizes : QStringLiteral("/nonexistent/raizes");
        try {
            const nfe::DocumentoNFe lida = nfe::lerXmlNFe(xml); // what every caller reads first
            const nfe::VerificacaoAssinatura v = nfe::verificaAssinaturaNFe(xml, lida, raizes);
            QVERIFY2(outcome == QLatin1String("chain") || outcome == QLatin1String("no chain"), "accepted");
            QCOMPARE(v.cadeiaVerificada, roots);
            QCOMPARE(v.aviso.isEmpty(), roots);
            QCOMPARE(v.titular, QStringLiteral("EMPRESA DE TESTE:12345678000195"));
            if (!roots)
                QVERIFY2(v.aviso.contains(raizes), qPrintable(v.aviso));
        } catch (const platform::Exception& e) {
            QVERIFY2(e.message().startsWith(outcome), qPrintable(e.message()));
        }
    }

    // The signature check takes the issuer, the key and the protocol's digest from the
    // reading it is given, never from a search of the text: a decoy the reader would have
    // refused still does not pass for the issuer.
    void oneReadingForBothChecks_data()
    {
        QTest::addColumn<QByteArray>("xml");
        QTest::addColumn<QByteArray>("lida"); // the document read
        QTest::addColumn<QString>("outcome");
        const XmlNFeBuilder nota;
        const auto [chaveB, certificadoB] = testsupport::certificadoDe(QStringLiteral("98765432000198"));
        const QString deB = QStringLiteral("O XML da NF-e foi assinado por EMPRESA DE TESTE:98765432000198 (CNPJ 98765432000198), "
                                           "que não é o emitente da nota (CNPJ 12345678000195).");
        QTest::newRow("a decoy of another namespace, signed by the decoy's company")
            << testsupport::assinaNFe(comIsca(nota, "<d:CNPJ xmlns:d=\"urn:isca\">98765432000198</d:CNPJ>"), chaveB, certificadoB)
            << nota.xml() << deB;
        QTest::newRow("a decoy inside an unknown element, signed by the decoy's company")
            << testsupport::assinaNFe(comIsca(nota, "<extra><CNPJ>98765432000198</CNPJ></extra>"), chaveB, certificadoB)
            << nota.xml() << deB;
        XmlNFeBuilder outra = nota;
        outra.numero = QStringLiteral("9999");
        QTest::newRow("the reading of another invoice") << testsupport::nfeAssinada(nota) << outra.xml()
                                                        << "O XML da NF-e não é o documento lido";
        QTest::newRow("its own reading") << testsupport::nfeAssinada(nota) << QByteArray() << "";
    }
    void oneReadingForBothChecks()
    {
        QFETCH(QByteArray, xml);
        QFETCH(QByteArray, lida);
        QFETCH(QString, outcome);
        try {
            nfe::verificaAssinaturaNFe(xml, nfe::lerXmlNFe(lida.isEmpty() ? xml : lida), testsupport::certificadosTeste().pastaRaizes);
            QVERIFY2(outcome.isEmpty(), "accepted");
        } catch (const platform::Exception& e) {
            QVERIFY2(!outcome.isEmpty() && e.message().startsWith(outcome), qPrintable(e.message()));
        }
    }

    // The certificate is judged at times the signer does not set alone: the key's year and
    // month must be the issue's; the protocol's receipt time counts, the tax authority's
    // signed one in place of the issue time. A certificate that expired years ago does not
    // pass by an issue date set back; a failure names the date and the moment.
    void judgedAtTheAuthoritysTime_data()
    {
        QTest::addColumn<QByteArray>("xml");
        QTest::addColumn<QString>("outcome"); // empty: accepted; else what the refusal says
        const QDateTime inicio(QDate(2019, 1, 1), QTime(12, 0), Qt::UTC), fim(QDate(2020, 12, 31), QTime(12, 0), Qt::UTC);
        const auto [chaveVencida, vencido] = testsupport::certificadoValidoEntre(QStringLiteral("12345678000195"), inicio, fim);
        const auto [chaveAutoridade, autoridade] = testsupport::certificadoAutoridade();
        const auto nota = [](const QString& emissao, const QString& recebimento) {
            XmlNFeBuilder n;
            n.dataEmissao = emissao;
            n.dataRecebimento = recebimento;
            return n;
        };
        const auto assinada = [&](const XmlNFeBuilder& n) { return testsupport::assinaNFe(n.xml(), chaveVencida, vencido); };
        const auto pelaAutoridade = [&](const XmlNFeBuilder& n) {
            return testsupport::assinaProtocolo(assinada(n), chaveAutoridade, autoridade);
        };
        const QString agora = QDateTime::currentDateTime().toOffsetFromUtc(-3 * 3600).toString(Qt::ISODate);
        const QString em2020 = QStringLiteral("2020-03-10T10:00:00-03:00"), pouco = QStringLiteral("2020-03-10T10:05:00-03:00");
        const QString antes = QStringLiteral("2018-12-30T10:00:00-03:00"), depois = QStringLiteral("2019-01-02T09:00:00-03:00");
        const QString venceu = QStringLiteral("o certificado do emitente (EMPRESA DE TESTE:12345678000195) venceu em 31/12/2020, "
                                              "antes da autorização em ");
        QTest::newRow("issue set back, the receipt as the authority wrote it") << assinada(nota(em2020, agora)) << venceu;
        QTest::newRow("issue set back, the authority's signed receipt") << pelaAutoridade(nota(em2020, agora)) << venceu;
        QTest::newRow("issued and authorised while valid, signed receipt") << pelaAutoridade(nota(em2020, pouco)) << QString();
        QTest::newRow("issued and authorised while valid, unsigned receipt") << assinada(nota(em2020, pouco)) << QString();
        // The authority's signed time is preferred to the issue time.
        const QString antesDeValer = QStringLiteral("o certificado do emitente (EMPRESA DE TESTE:12345678000195) só passou a "
                                                    "valer em 01/01/2019, depois da emissão em 30/12/2018 10:00");
        QTest::newRow("issued before the certificate, signed receipt after it") << pelaAutoridade(nota(antes, depois)) << QString();
        QTest::newRow("issued before the certificate, unsigned receipt") << assinada(nota(antes, depois)) << antesDeValer;
        QTest::newRow("the protocol signed by the issuer itself")
            << testsupport::assinaProtocolo(assinada(nota(antes, depois)), chaveVencida, vencido) << antesDeValer;
        QByteArray alterado = pelaAutoridade(nota(antes, depois));
        alterado.replace(depois.toLatin1(), "2019-01-03T09:00:00-03:00");
        QTest::newRow("the signed receipt edited afterwards") << alterado << antesDeValer;
        // The key's year and month are the issue's.
        XmlNFeBuilder outroMes = nota(agora, agora);
        outroMes.chave = nota(em2020, em2020).chaveEfetiva();
        QTest::newRow("the key of another month") << assinada(outroMes)
                                                  << QStringLiteral("A chave de acesso do XML (%1) é de 03/2020, mas a data de emissão")
                                                         .arg(outroMes.chave);
    }
    void judgedAtTheAuthoritysTime()
    {
        QFETCH(QByteArray, xml);
        QFETCH(QString, outcome);
        try {
            nfe::verificaAssinaturaNFe(xml, nfe::lerXmlNFe(xml), testsupport::certificadosTeste().pastaRaizes);
            QVERIFY2(outcome.isEmpty(), "accepted");
        } catch (const platform::Exception& e) {
            QVERIFY2(!outcome.isEmpty() && e.message().contains(outcome), qPrintable(e.message()));
            QVERIFY2(!e.message().contains(QStringLiteral("autoridade confiável")), qPrintable(e.message()));
        }
    }

    // Revocation lists a site installs beside the roots (PEM or DER): a revoked signer is
    // refused, the revocation named; another certificate of the same authority passes.
    void revokedSigner_data()
    {
        QTest::addColumn<bool>("revoked");
        QTest::addColumn<bool>("der");
        QTest::newRow("revoked, list in PEM") << true << false;
        QTest::newRow("revoked, list in DER") << true << true;
        QTest::newRow("not revoked, list in PEM") << false << false;
        QTest::newRow("not revoked, list in DER") << false << true;
    }
    void revokedSigner()
    {
        QFETCH(bool, revoked);
        QFETCH(bool, der);
        const testsupport::CertificadoRevogado& r = testsupport::certificadoRevogado();
        const XmlNFeBuilder nota;
        const QByteArray xml = revoked ? testsupport::assinaNFe(nota.xml(), r.chave, r.certificado) : testsupport::nfeAssinada(nota);
        const QString raizes = der ? r.pastaDer : r.pastaPem;
        try {
            const nfe::VerificacaoAssinatura v = nfe::verificaAssinaturaNFe(xml, nfe::lerXmlNFe(xml), raizes);
            QVERIFY2(!revoked, "a revoked signer was accepted");
            QVERIFY(v.cadeiaVerificada);
        } catch (const platform::Exception& e) {
            QVERIFY2(revoked, qPrintable(e.message()));
            const QString esperado = QStringLiteral("O XML da NF-e foi recusado: o certificado do emitente (EMPRESA DE TESTE:12345678000195) "
                                                    "foi revogado em %1 (motivo: comprometimento da chave), segundo a lista de "
                                                    "certificados revogados de Raiz de Teste instalada em %2.")
                                         .arg(QDate::currentDate().toString(QStringLiteral("dd/MM/yyyy")), raizes);
            QCOMPARE(e.message(), esperado);
        }
    }

    // A signature over another part of the document than the invoice is not the invoice's.
    void signatureOverSomethingElse()
    {
        XmlNFeBuilder nota;
        nota.referencia = QStringLiteral("#outro");
        QByteArray xml = nota.xml();
        xml.replace("<total>", "<total Id=\"outro\">");
        const QByteArray assinada =
            testsupport::assinaNFe(xml, testsupport::certificadosTeste().chave, testsupport::certificadosTeste().certificado);
        try {
            nfe::verificaAssinaturaNFe(assinada, nfe::lerXmlNFe(assinada), testsupport::certificadosTeste().pastaRaizes);
            QFAIL("accepted");
        } catch (const platform::Exception& e) {
            // "#outro" names nothing the verifier knows: only infNFe's Id is.
            QVERIFY2(e.message().startsWith(QStringLiteral("A assinatura digital do XML da NF-e não confere")), qPrintable(e.message()));
        }
    }
};

QTEST_GUILESS_MAIN(TestAssinaturaNFe)
#include "tst_assinatura_nfe.moc"
