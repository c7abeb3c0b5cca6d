// Previews of the demo template layouts, filled as they are sent: the picture has the
// label's size in dots at each resolution, its barcode scans back to the product code
// and the text fields stand where the template puts them.
#include "ScreenReader.h"
#include "DataBaseFixture.h"
#include "BarcodeReader.h"
#include "ImpressaoLayout.h"
#include "ParametrosEtiqueta.h"
#include "VisualizaEtiqueta.h"

#include <QLabel>
#include <QRegularExpression>
#include <QtTest>

using namespace platform;

class TestVisualizaEtiqueta : public QObject
{
    Q_OBJECT
    testsupport::DataBaseFixture fixture;

private Q_SLOTS:
    void initTestCase() { fixture.open(); }
    void cleanupTestCase() { fixture.close(); }

    void demoLayouts_data()
    {
        QTest::addColumn<double>("layout");
        QTest::addColumn<QString>("resolucao");
        QTest::addColumn<int>("dpi");
        for (double layout : {1.0, 2.0})
            for (const auto& [codigo, dpi] : {std::pair{"1", 203}, std::pair{"2", 300}, std::pair{"3", 600}})
                QTest::newRow(qPrintable(QStringLiteral("layout %1 at %2 dpi").arg(layout).arg(dpi)))
                    << layout << QString::fromLatin1(codigo) << dpi;
    }
    void demoLayouts()
    {
        QFETCH(double, layout);
        QFETCH(QString, resolucao);
        QFETCH(int, dpi);
        QCOMPARE(labels::dpiDaResolucao(resolucao), dpi);
        TParametrosEtiquetaList parametros;
        parametros.add(QStringLiteral("QUANTIDADE"), 12, FieldType::Float);
        parametros.add(QStringLiteral("CODIGO_PRODUTO"), QStringLiteral("1001"), FieldType::String);
        parametros.add(QStringLiteral("CODIGO_EMPRESA"), layout, FieldType::Float);
        const QStringList etiquetas = labels::EtiquetasLayout(parametros, QString(), resolucao, layout);
        QCOMPARE(etiquetas.size(), 1);
        const QString zpl = etiquetas.constFirst();
        TF_VisualizaEtiqueta janela(zpl, dpi, QStringLiteral("teste"));
        const zpl::Rendering& desenho = janela.desenho();

        const auto numero = [&zpl](const char* comando) {
            return QRegularExpression(QStringLiteral("\\^%1(\\d+)").arg(QLatin1String(comando))).match(zpl).captured(1).toInt();
        };
        QCOMPARE(desenho.image.size(), QSize(numero("PW"), numero("LL")));
        QCOMPARE(janela.imgEtiqueta->pixmap().size(), desenho.image.size());
        QVERIFY(desenho.unknownCommands.isEmpty());

        QCOMPARE(testsupport::decodeBarcodes(desenho.image), QStringList{QStringLiteral("CODE-128:1001")});

        // every text field drawn where its ^FO puts it (the room for accents above it), with
        // the filled text
        // (the demo's data carries no escapes, so a ^FH field's text is drawn as written)
        static const QRegularExpression campo(QStringLiteral("\\^FO(\\d+),(\\d+)\\^A0N,\\d+,\\d+(?:\\^FH)?\\^FD([^^]*)\\^FS"));
        int campos = 0;
        for (auto it = campo.globalMatch(zpl); it.hasNext();) {
            const auto m = it.next();
            const QPoint origem(m.captured(1).toInt(), m.captured(2).toInt());
            bool achou = false;
            for (const zpl::Element& e : desenho.elements)
                achou = achou || (e.kind == zpl::Element::Text && e.text == m.captured(3) &&
                                  qAbs(e.rectDots.left() - origem.x()) <= 2 && e.rectDots.top() <= origem.y() &&
                                  origem.y() - e.rectDots.top() < e.rectDots.height() / 3);
            QVERIFY2(achou, qPrintable(m.captured(3)));
            ++campos;
        }
        QCOMPARE(campos, 6);
        QVERIFY2(janela.lblAviso->isHidden(), qPrintable(janela.lblAviso->text())); // nothing past the label's width
        QVERIFY_SCREEN_READER_NAMES(&janela);
        QVERIFY(janela.lblIgnorados->text().startsWith(QStringLiteral("%1 x %2 pontos a %3 dpi")
                                                           .arg(desenho.image.width())
                                                           .arg(desenho.image.height())
                                                           .arg(dpi)));
    }

    // A field that reaches past the label's width is named under the picture; one that
    // ends inside it, a box, or a label without ^PW is not.
    void fieldsPastTheWidth_data()
    {
        QTest::addColumn<QByteArray>("zpl");
        QTest::addColumn<QString>("aviso");
        QTest::newRow("text past the edge") << QByteArray("^XA^PW200^FO150,10^A0N,30,30^FDTEXTO LONGO^FS^XZ")
                                            << "Atenção: o campo \"TEXTO LONGO\" passa da largura da etiqueta (vai até o ponto %1 de 200) e será cortado.";
        QTest::newRow("barcode past the edge") << QByteArray("^XA^PW200^FO120,10^BY2^BCN,50,N,N,N^FD123456^FS^XZ")
                                               << "Atenção: o campo \"123456\" passa da largura da etiqueta (vai até o ponto %1 de 200) e será cortado.";
        QTest::newRow("inside") << QByteArray("^XA^PW400^FO10,10^A0N,30,30^FDTEXTO^FS^XZ") << QString();
        QTest::newRow("a box") << QByteArray("^XA^PW100^FO50,10^GB100,20,2^FS^XZ") << QString();
        QTest::newRow("no width") << QByteArray("^XA^FO500,10^A0N,30,30^FDTEXTO^FS^XZ") << QString();
    }
    void fieldsPastTheWidth()
    {
        QFETCH(QByteArray, zpl);
        QFETCH(QString, aviso);
        TF_VisualizaEtiqueta janela(QString::fromLatin1(zpl), 203, QStringLiteral("teste"));
        if (aviso.isEmpty()) {
            QVERIFY2(janela.lblAviso->isHidden(), qPrintable(janela.lblAviso->text()));
            return;
        }
        int ate = 0;
        for (const zpl::Element& e : janela.desenho().elements)
            ate = std::max(ate, e.rectDots.right() + 1);
        QVERIFY(ate > 200);
        QVERIFY(!janela.lblAviso->isHidden());
        QCOMPARE(janela.lblAviso->text(), aviso.arg(ate));
    }
};

QTEST_MAIN(TestVisualizaEtiqueta)
#include "tst_visualiza_etiqueta.moc"
