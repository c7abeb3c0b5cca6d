// The invoice's digital signature: a signed document is accepted (its chain checked when
// the roots are installed, said when they are not); an altered one, one signed by a
// certificate no installed root issued, one whose signature covers something else, and
// one with no signature are refused with their reason.
#include "AssinaturaNFe.h"
#include "NFeAssinador.h"
#include "XmlNFe.h"
#include "core/Exceptions.h"

#include <QtTest>

using testsupport::XmlNFeBuilder;

class TestAssinaturaNFe : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    // The certificates first: documents are issued after them, within their validity.
    void initTestCase() { testsupport::certificadosTeste(); }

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
        QTest::newRow("a quantity edited after signing") << alterada << true << "A assinatura digital do XML da NF-e não confere";
        QTest::newRow("edited, no roots installed") << alterada << false << "A assinatura digital do XML da NF-e não confere";
        QTest::newRow("signed by a certificate no root issued") << testsupport::nfeAssinada(nota, true) << true
                                                                << "O certificado que assinou o XML da NF-e não foi emitido";
        QTest::newRow("never signed") << nota.xml() << false << "A assinatura digital do XML da NF-e não confere";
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
        nfe::lerXmlNFe(xml); // what every caller reads first
        const QString raizes = roots ? testsupport::certificadosTeste().pastaRaizes : QStringLiteral("/nonexistent/raizes");
        try {
            const nfe::VerificacaoAssinatura v = nfe::verificaAssinaturaNFe(xml, raizes);
            QVERIFY2(outcome == QLatin1String("chain") || outcome == QLatin1String("no chain"), "accepted");
            QCOMPARE(v.cadeiaVerificada, roots);
            QCOMPARE(v.aviso.isEmpty(), roots);
            if (!roots)
                QVERIFY2(v.aviso.contains(raizes), qPrintable(v.aviso));
        } catch (const platform::Exception& e) {
            QVERIFY2(e.message().startsWith(outcome), qPrintable(e.message()));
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
        QVERIFY_THROWS_EXCEPTION(platform::Exception, nfe::verificaAssinaturaNFe(assinada, testsupport::certificadosTeste().pastaRaizes));
    }
};

QTEST_GUILESS_MAIN(TestAssinaturaNFe)
#include "tst_assinatura_nfe.moc"
