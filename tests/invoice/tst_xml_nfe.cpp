// Reading an invoice's XML: what is taken from a valid document, and every document that
// must be refused with its reason (not authorised, not an invoice, unsafe, too large).
#include "ArmazenamentoNFe.h"
#include "XmlNFe.h"
#include "XmlNFeBuilder.h"
#include "core/Exceptions.h"

#include <QTemporaryDir>
#include <QtTest>

using testsupport::XmlNFeBuilder;

// Feeds NF-e documents to the reader and checks what comes back: the fields of a valid invoice, or
// the message of the exception that refuses it. The documents start from XmlNFeBuilder, which
// renders an acceptable invoice; a test then changes one of its fields or edits the rendered
// bytes. Slots ending in _data fill a table, and Qt Test runs the slot of the same name once per
// row. The class has no members, so the slots share no state and can run in any order. Besides
// parsing, the slots cover matching a document to a check and reading it from disk.
class TestXmlNFe : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void readsTheInvoice()
    {
        XmlNFeBuilder b;
        // The values are positional: product code, description, unit, quantity, order and order
        // item. The second item leaves the last two empty, so one document covers items with and
        // without an order reference.
        b.itens = {{"A-10", "ALCATRA", "KG", "12.5000", "2026/15", "3"}, {"CX-2", "CAIXA PAPELÃO", "UN", "40", "", ""}};
        const nfe::DocumentoNFe doc = nfe::lerXmlNFe(b.xml());
        QCOMPARE(doc.chave, b.chaveEfetiva());
        QCOMPARE(doc.numero, QStringLiteral("1234"));
        QCOMPARE(doc.serie, QStringLiteral("1"));
        QCOMPARE(doc.cnpjEmitente, b.cnpjEmitente);
        QCOMPARE(doc.cnpjDestinatario, b.cnpjDestinatario);
        QCOMPARE(doc.numeroProtocolo, QStringLiteral("135260000000001"));
        QCOMPARE(doc.itens.size(), 2);
        const nfe::ItemNFe& a = doc.itens[0];
        QCOMPARE(a.numeroItem, 1);
        QCOMPARE(a.codigoProduto, QStringLiteral("A-10"));
        QCOMPARE(a.unidade, QStringLiteral("KG"));
        // Quantities are compared as text: the trailing zeros of 12.5000 must survive, which a
        // conversion to a number and back would lose.
        QCOMPARE(a.quantidade, QStringLiteral("12.5000"));
        QCOMPARE(a.pedido, QStringLiteral("2026/15"));
        QCOMPARE(a.itemPedido, QStringLiteral("3"));
        QCOMPARE(doc.itens[1].descricao, QStringLiteral("CAIXA PAPELÃO"));
        // A missing order reference comes back as an empty string and is no reason to refuse the
        // invoice.
        QVERIFY(doc.itens[1].pedido.isEmpty());
    }

    // An invoice as suppliers' systems write it, with the groups the builder leaves out,
    // and the most items the layout allows, is read.
    void readsAFullInvoice()
    {
        XmlNFeBuilder b;
        // Makes kItensMaximo copies of the builder's first item, the highest count that is still
        // accepted; the "991 items" rows below go one over it.
        b.itens = QList<testsupport::XmlNFeItem>(nfe::kItensMaximo, b.itens.first());
        QByteArray xml = b.xml();
        // QByteArray::replace changes every match, so the lot and infAdProd groups land in all the
        // items, not just the first. It does nothing when the text is not found: these anchors
        // must stay identical to what the builder writes, or the groups silently drop out of the
        // test.
        xml.replace("<cUF>35</cUF>", "<cUF>35</cUF><cNF>00001234</cNF>")
            .replace("<tpNF>1</tpNF>", "<tpNF>1</tpNF><idDest>1</idDest><cMunFG>3550308</cMunFG><tpImp>1</tpImp><tpEmis>1</tpEmis>"
                                       "<cDV>5</cDV>")
            .replace("</ide>", "<finNFe>1</finNFe><indFinal>0</indFinal><indPres>9</indPres><procEmi>0</procEmi>"
                               "<verProc>ERP 5.2</verProc></ide>")
            .replace("<xNome>FRIGORIFICO FORNECEDOR LTDA</xNome>",
                     "<xNome>FRIGORIFICO FORNECEDOR LTDA</xNome><xFant>FRIGORIFICO</xFant><enderEmit><xLgr>RUA A</xLgr>"
                     "<nro>1</nro><xBairro>CENTRO</xBairro><cMun>3550308</cMun><xMun>SAO PAULO</xMun><UF>SP</UF>"
                     "</enderEmit><IE>111222333444</IE><CRT>3</CRT>")
            .replace("<xNome>EMPRESA DESTINO</xNome>", "<xNome>EMPRESA DESTINO</xNome><indIEDest>1</indIEDest><IE>555666777888</IE>")
            .replace("<indTot>1</indTot>", "<indTot>1</indTot><rastro><nLote>L1</nLote><qLote>1.000</qLote>"
                                           "<dFab>2026-12-01</dFab><dVal>2027-01-01</dVal></rastro>")
            .replace("</imposto>", "</imposto><infAdProd>CONGELADO</infAdProd>")
            .replace("</total>", "</total><transp><modFrete>0</modFrete></transp><pag><detPag><tPag>15</tPag><vPag>10.00</vPag>"
                                 "</detPag></pag><infAdic><infCpl>PEDIDO 2026/15</infCpl></infAdic><compra><xPed>2026/15</xPed>"
                                 "</compra><infRespTec><CNPJ>12345678000195</CNPJ><xContato>SUPORTE</xContato>"
                                 "<email>a@b.com.br</email><fone>1133334444</fone></infRespTec>");
        const nfe::DocumentoNFe doc = nfe::lerXmlNFe(xml);
        QCOMPARE(doc.itens.size(), nfe::kItensMaximo);
        // The infRespTec group added above has a CNPJ of its own. Being outside emit, it must not
        // count as a second issuer identification.
        QCOMPARE(doc.cnpjEmitente, b.cnpjEmitente);
        QVERIFY(!doc.emitenteCpf);
        QCOMPARE(doc.digestProtocolo, QStringLiteral("AA=="));
    }

    // Each row pairs the bytes of a document with a fragment of the expected message. The fragment
    // has to be specific enough to tell one refusal from another, because refuses() searches for
    // it inside the whole message.
    void refuses_data()
    {
        QTest::addColumn<QByteArray>("xml");
        QTest::addColumn<QString>("reason");
        XmlNFeBuilder b;
        // Applies a change to a fresh builder, so nothing set for one row leaks into the next.
        auto with = [](auto change) {
            XmlNFeBuilder x;
            change(x);
            return x.xml();
        };
        QTest::newRow("not authorised") << with([](XmlNFeBuilder& x) { x.situacao = "302"; x.motivo = "Uso Denegado"; })
                                        << "não está autorizada: o protocolo tem a situação 302 (Uso Denegado)";
        // The protocol's key has the full 44 digits, so it is the mismatch with the invoice that
        // must be reported, not a malformed key.
        QTest::newRow("protocol of another invoice")
            << with([](XmlNFeBuilder& x) { x.chaveProtocolo = QString(44, u'9'); }) << "O protocolo de autorização é de outra NF-e";
        QTest::newRow("no protocol") << with([](XmlNFeBuilder& x) { x.protocolo = false; }) << "não traz o protocolo";
        QTest::newRow("model 65") << with([](XmlNFeBuilder& x) { x.modelo = "65"; }) << "modelo 65";
        QTest::newRow("the key of another invoice")
            << with([](XmlNFeBuilder& x) {
                   // Takes the key of a second invoice that differs in its number alone. The key
                   // is consistent in itself, check digit included, so the disagreement left to
                   // report is the number.
                   XmlNFeBuilder outra;
                   outra.numero = QStringLiteral("9999");
                   x.chave = outra.chaveEfetiva();
               })
            << "não corresponde à nota que ele traz (número)";
        QTest::newRow("a wrong check digit") << with([](XmlNFeBuilder& x) {
            // The computed key is stored first so that its last digit can be edited; the other 43
            // still agree with the invoice.
            x.chave = x.chaveEfetiva();
            // Adding one modulo 10 gives a different digit and still a digit: 4 becomes 5, and 9
            // wraps to 0. The key therefore fails on its check digit and not on its format.
            x.chave[43] = QChar(u'0' + (x.chave[43].digitValue() + 1) % 10);
        }) << "não corresponde à nota que ele traz (dígito verificador)";
        QTest::newRow("key not 44 digits") << with([](XmlNFeBuilder& x) { x.chave = "123"; }) << "chave de acesso";
        QTest::newRow("quantity not a number") << with([](XmlNFeBuilder& x) { x.itens[0].quantidade = "1,5"; })
                                               << "quantidade (qCom) do item 1";
        QByteArray bare = b.xml();
        // Cuts just the wrapper's two tags and keeps what they enclosed. The opening tag must
        // match the builder's text exactly, or the row would hold an unchanged, valid document.
        bare.replace("<nfeProc xmlns=\"http://www.portalfiscal.inf.br/nfe\" versao=\"4.00\">", "").replace("</nfeProc>", "");
        QTest::newRow("an invoice without its processing wrapper") << bare << "sem o protocolo de autorização";
        QByteArray otherNamespace = b.xml();
        // Replaces the namespace wherever it is declared. Element names stay as they were, so a
        // reader that matched names alone would accept this document.
        otherNamespace.replace("http://www.portalfiscal.inf.br/nfe", "urn:outro");
        QTest::newRow("another namespace") << otherNamespace << "não é o XML de uma NF-e autorizada";
        QByteArray duasNotas = b.xml();
        // The 6 is the length of the closing tag, so fim is one past the element: a closing tag
        // found at 500 gives 506, and mid() copies the whole invoice, tags included.
        const int inicio = duasNotas.indexOf("<NFe "), fim = duasNotas.indexOf("</NFe>") + 6;
        duasNotas.insert(fim, duasNotas.mid(inicio, fim - inicio)); // a second invoice beside the signed one
        QTest::newRow("two invoices in one document") << duasNotas << "mais de um elemento NFe";
        QTest::newRow("authorised in the test environment") << with([](XmlNFeBuilder& x) { x.ambiente = "2"; })
                                                            << "NF-e de homologação";
        // Here ambienteEmissao is changed and ambiente keeps its default, the reverse of the row
        // before; checking one of the two places would not be enough.
        QTest::newRow("issued for the test environment, protocol edited")
            << with([](XmlNFeBuilder& x) { x.ambienteEmissao = "2"; }) << "NF-e de homologação";
        QTest::newRow("authorised out of time is authorised") << with([](XmlNFeBuilder& x) { x.situacao = "150"; }) << "";
        QByteArray alheia = b.xml();
        QByteArray aninhada;
        aninhada += "<x:a xmlns:x=\"urn:outro\">";
        // Starts at 1 because the outermost element, which declares the prefix, is already open: 1
        // + 39 makes 40 levels, over the limit of 32, and the next loop closes all 40.
        for (int i = 1; i < 40; ++i)
            aninhada += "<x:a>";
        for (int i = 0; i < 40; ++i)
            aninhada += "</x:a>";
        alheia.replace("</infNFe>", "</infNFe>" + aninhada); // beside the invoice, where the signature stands
        QTest::newRow("foreign elements nested deep") << alheia << "aninhados em mais de 32 níveis";
        QByteArray declaracoes = b.xml();
        QByteArray muitos = "<x:a xmlns:x=\"urn:outro\"";
        // With the declaration of x this puts 21 namespace declarations on one element. The
        // element is also foreign to infNFe, yet the number of declarations is the reason
        // expected.
        for (int i = 0; i < 20; ++i)
            muitos += " xmlns:p" + QByteArray::number(i) + "=\"urn:" + QByteArray::number(i) + "\"";
        declaracoes.replace("<total>", muitos + "/><total>");
        QTest::newRow("many namespace declarations") << declaracoes << "declarações de espaço de nomes";
        // Inside infNFe only the layout's elements: what another reader would find by name
        // is what this one reads.
        const auto inserido = [&b](const char* antes, const QByteArray& elemento) {
            QByteArray x = b.xml();
            // The anchor is put back after the new element, so the insertion comes just before it.
            // An anchor found several times would get several insertions, so it should be unique
            // in the document.
            x.replace(antes, elemento + antes);
            return x;
        };
        // The digits in the anchor pin it to the issuer's CNPJ. The foreign one comes first, where
        // a reader matching local names would pick up 98765432000198.
        QTest::newRow("a CNPJ of another namespace in emit")
            << inserido("<CNPJ>12345678000195", "<d:CNPJ xmlns:d=\"urn:outro\">98765432000198</d:CNPJ>")
            << "O XML traz o elemento d:CNPJ do espaço de nomes urn:outro dentro de emit; na NF-e só há elementos do "
               "espaço de nomes http://www.portalfiscal.inf.br/nfe. O arquivo não foi aceito.";
        // The empty xmlns takes the element out of the inherited namespace, so it looks like the
        // real qCom but is not one.
        QTest::newRow("an element of no namespace in a product")
            << inserido("<qCom>", "<qCom xmlns=\"\">9.0000</qCom>") << "O XML traz o elemento qCom sem espaço de nomes dentro de prod";
        QTest::newRow("an unknown element in emit")
            << inserido("<CNPJ>12345678000195", "<extra><CNPJ>98765432000198</CNPJ></extra>")
            << "O XML traz o elemento extra dentro de emit, que o leiaute da NF-e não tem ali; o arquivo não foi aceito.";
        QTest::newRow("an unknown element in infNFe") << inserido("<total>", "<dados/>") << "elemento dados dentro de infNFe";
        QTest::newRow("an unknown element in ide") << inserido("<mod>", "<modelo>55</modelo>") << "elemento modelo dentro de ide";
        QTest::newRow("an unknown element in an item") << inserido("<imposto>", "<lote/>") << "elemento lote dentro de det";
        QTest::newRow("an unknown element in a product") << inserido("<qCom>", "<qtd>1</qtd>") << "elemento qtd dentro de prod";
        QTest::newRow("a second issuer CNPJ") << inserido("<xNome>FRIGORIFICO", "<CNPJ>98765432000198</CNPJ>")
                                              << "O XML traz mais de um CNPJ ou CPF em emit";
        QTest::newRow("an issuer with CNPJ and CPF") << inserido("<xNome>FRIGORIFICO", "<CPF>12345678909</CPF>")
                                                     << "O XML traz mais de um CNPJ ou CPF em emit";
        QTest::newRow("a second series") << inserido("<nNF>", "<serie>2</serie>") << "mais de um elemento serie em ide";
        // The layout allows 990 items: the 991st is refused as soon as it starts (the rest
        // of this document is cut off, and would be an error of its own if it were read).
        XmlNFeBuilder muitosItens;
        muitosItens.itens = QList<testsupport::XmlNFeItem>(nfe::kItensMaximo + 1, XmlNFeBuilder().itens.first());
        const QByteArray todos = muitosItens.xml();
        // 17 is the length of the start tag searched for, so the document ends right after that
        // tag closes.
        QTest::newRow("991 items, cut off after the 991st starts")
            << todos.left(todos.indexOf("<det nItem=\"991\">") + 17)
            << "O XML traz mais de 990 itens (det); o leiaute da NF-e permite até 990 itens por nota. O arquivo não foi aceito.";
        QTest::newRow("991 items") << todos << "mais de 990 itens";
        QByteArray latin1 = b.xml();
        latin1.replace("encoding=\"UTF-8\"", "encoding=\"ISO-8859-1\"");
        QTest::newRow("another encoding") << latin1 << "a codificação ISO-8859-1";
        QByteArray funda = b.xml();
        // These levels replace an element inside the invoice, where the limit is 16, against 32
        // for the foreign elements beside infNFe.
        funda.replace("<vTotTrib>0.00</vTotTrib>", QByteArray("<a>").repeated(20000) + QByteArray("</a>").repeated(20000));
        QTest::newRow("nested far deeper than an invoice") << funda << "aninhados em mais de 16 níveis";
        QTest::newRow("not XML") << QByteArray("PK\x03\x04 planilha") << "não pôde ser lido";
        QTest::newRow("cut short") << b.xml().left(900) << "não pôde ser lido";
        QTest::newRow("a DTD") << with([](XmlNFeBuilder& x) { x.antesDaRaiz = "<!DOCTYPE nfeProc>"; }) << "(DTD)";
        QTest::newRow("an entity bomb")
            << with([](XmlNFeBuilder& x) {
                   // Each entity repeats the previous one ten times: a is 10 characters, b 100, c
                   // 1,000 and d 10,000, so the description would expand to 100,000. The expected
                   // reason is the DTD itself, not the size of the expansion.
                   x.antesDaRaiz = "<!DOCTYPE nfeProc [<!ENTITY a \"aaaaaaaaaa\"><!ENTITY b \"&a;&a;&a;&a;&a;&a;&a;&a;&a;&a;\">"
                                   "<!ENTITY c \"&b;&b;&b;&b;&b;&b;&b;&b;&b;&b;\"><!ENTITY d \"&c;&c;&c;&c;&c;&c;&c;&c;&c;&c;\">]>";
                   x.itens[0].descricao = "&d;&d;&d;&d;&d;&d;&d;&d;&d;&d;";
               })
            << "(DTD)";
        QTest::newRow("an external entity")
            << with([](XmlNFeBuilder& x) {
                   x.antesDaRaiz = "<!DOCTYPE nfeProc [<!ENTITY senha SYSTEM \"file:///etc/passwd\">]>";
                   x.itens[0].descricao = "&senha;";
               })
            << "(DTD)";
        // Without a DTD the reference is simply malformed XML, hence the general reading error
        // instead of the DTD message.
        QTest::newRow("an undeclared entity") << with([](XmlNFeBuilder& x) { x.itens[0].descricao = "&senha;"; })
                                              << "não pôde ser lido";
        QByteArray large = b.xml();
        // White space after the root element is legal XML, so the size is the one thing wrong with
        // this document.
        large.append(QByteArray(50 * 1024 * 1024, ' '));
        QTest::newRow("50 MB") << large << "o limite para o XML de uma NF-e é 20,0 MB";
    }
    void refuses()
    {
        QFETCH(QByteArray, xml);
        QFETCH(QString, reason);
        try {
            nfe::lerXmlNFe(xml);
            // Getting here means nothing was thrown, which fails a row that has a reason.
            QVERIFY2(reason.isEmpty(), "accepted");
        } catch (const platform::Exception& e) {
            QVERIFY2(e.message().contains(reason), qPrintable(e.message()));
        }
    }

    // Whether a document is the invoice of a check: each difference named.
    void belongsToTheCheck_data()
    {
        QTest::addColumn<QString>("chaveConferencia");
        QTest::addColumn<QString>("cnpjFornecedor");
        QTest::addColumn<QString>("cnpjEmpresa");
        QTest::addColumn<QString>("reason");
        const XmlNFeBuilder b;
        QTest::newRow("its invoice") << b.chaveEfetiva() << b.cnpjEmitente << b.cnpjDestinatario << "";
        QTest::newRow("the check has no key") << "" << b.cnpjEmitente << b.cnpjDestinatario
                                              << "A conferência não tem a chave de acesso da NF-e: informe a chave antes de "
                                                 "anexar o XML.";
        QTest::newRow("another key") << QString(44, u'7') << b.cnpjEmitente << b.cnpjDestinatario
                                     << QStringLiteral("A chave de acesso do XML (%1) é diferente da chave de acesso da conferência (%2).")
                                            .arg(b.chaveEfetiva(), QString(44, u'7'));
        QTest::newRow("another supplier") << b.chaveEfetiva() << "98765432000198" << b.cnpjDestinatario
                                          << "O emitente do XML (FRIGORIFICO FORNECEDOR LTDA, CNPJ/CPF 12.345.678/0001-95) não é "
                                             "o fornecedor da nota (Outro, CNPJ/CPF 98.765.432/0001-98).";
        // Both CNPJs begin with 11222333 and differ from the branch number on, so the comparison
        // must cover all 14 digits and not just the company's root.
        QTest::newRow("another company") << b.chaveEfetiva() << b.cnpjEmitente << "11222333000262"
                                         << "O destinatário do XML (EMPRESA DESTINO, CNPJ/CPF 11.222.333/0001-81) não é a "
                                            "empresa da conferência (Empresa, CNPJ 11.222.333/0002-62).";
    }
    void belongsToTheCheck()
    {
        QFETCH(QString, chaveConferencia);
        QFETCH(QString, cnpjFornecedor);
        QFETCH(QString, cnpjEmpresa);
        const nfe::DocumentoNFe doc = nfe::lerXmlNFe(XmlNFeBuilder().xml());
        // QTEST compares with the row's "reason" column for equality, so the table holds complete
        // messages, and an empty one means no difference was found. "Outro" and "Empresa" are the
        // names those messages quote.
        QTEST(nfe::divergenciaComConferencia(doc, chaveConferencia, {QStringLiteral("Outro"), cnpjFornecedor},
                                             {QStringLiteral("Empresa"), cnpjEmpresa}),
              "reason");
    }

    // A file is refused by its size before it is read; a missing one says why.
    void files()
    {
        QTemporaryDir dir;
        QFile huge(dir.filePath(QStringLiteral("grande.xml")));
        QVERIFY(huge.open(QIODevice::WriteOnly));
        QVERIFY(huge.resize(50LL * 1024 * 1024)); // sparse: no 50 MB written
        huge.close();
        QVERIFY_THROWS_EXCEPTION(platform::Exception, nfe::lerArquivoXmlNFe(huge.fileName()));
        // The check above proves that an exception is thrown but does not expose its text; the
        // file is read again to look at the message.
        try {
            nfe::lerArquivoXmlNFe(huge.fileName());
        } catch (const platform::Exception& e) {
            QVERIFY2(e.message().startsWith(QStringLiteral("O arquivo tem 50,0 MB")), qPrintable(e.message()));
        }
        try {
            nfe::lerArquivoXmlNFe(dir.filePath(QStringLiteral("nenhum.xml")));
            // Without this line a call that returned normally would skip the catch block and the
            // test would pass.
            QFAIL("a missing file was read");
        } catch (const platform::Exception& e) {
            QVERIFY2(e.message().contains(QStringLiteral("não pôde ser aberto")), qPrintable(e.message()));
        }
        QFile good(dir.filePath(QStringLiteral("nota.xml")));
        QVERIFY(good.open(QIODevice::WriteOnly));
        good.write(XmlNFeBuilder().xml());
        // Closing flushes the buffered bytes to disk before the reader opens the file by name.
        good.close();
        QByteArray bytes;
        // The optional second argument receives the file's raw bytes beside the parsed document.
        // They must equal the builder's output byte for byte, which relies on two default builders
        // rendering the same XML.
        QCOMPARE(nfe::lerArquivoXmlNFe(good.fileName(), &bytes).chave, XmlNFeBuilder().chaveEfetiva());
        QCOMPARE(bytes, XmlNFeBuilder().xml());
    }
};

// Runs the tests without a GUI application, so no display is needed. The moc output is included
// after it because the Q_OBJECT class is declared in this source file and not in a header.
QTEST_GUILESS_MAIN(TestXmlNFe)
#include "tst_xml_nfe.moc"
