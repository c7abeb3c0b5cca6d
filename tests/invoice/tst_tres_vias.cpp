// The three-way comparison of ordered, invoiced and counted quantities: matching by the
// order line the invoice quotes, by a taught supplier code, unmatched both ways, units
// converted, the lines that differ first.
#include "TresVias.h"

#include <QtTest>

using namespace nfe;
using S = LinhaTresVias::Situacao;

namespace {
// Checks the fixed-point quantities and the three-way comparison on values built in memory, with
// no database. pedido() gives an order, an invoice and a count that agree. Each row of
// compare_data() names a change which compare() applies to a fresh copy before calling
// comparaTresVias. linha() turns every resulting line into text, so one list comparison covers the
// values, the kind of match and the order of the lines.
Quantidade q(const char* texto)
{
    // The optional is dereferenced unchecked, so the text must be one that deTexto accepts: a
    // decimal point, and no significant digit after the fourth decimal.
    return *Quantidade::deTexto(QString::fromLatin1(texto));
}

// Builds an invoice item with its fields as text, the way the XML carries them. Without the last
// two arguments the item quotes no order, and only a taught supplier code can match it.
ItemNFe itemNota(int n, const char* codigo, const char* unidade, const char* quantidade, const char* pedido = "",
                 const char* linha = "")
{
    ItemNFe i;
    i.numeroItem = n;
    i.codigoProduto = QString::fromLatin1(codigo);
    i.descricao = QStringLiteral("ITEM %1 DA NOTA").arg(n);
    i.unidade = QString::fromLatin1(unidade);
    i.quantidade = QString::fromLatin1(quantidade);
    i.pedido = QString::fromLatin1(pedido);
    i.itemPedido = QString::fromLatin1(linha);
    return i;
}

// Order 2026/15: line 1 material 100 (10 KG), line 2 material 200 (5 UN), line 3 material
// 300 (2 CX, which is 24 UN of the material).
EntradaTresVias pedido()
{
    EntradaTresVias e;
    // Material 400 is not on the order. It is listed for the rows where it turns up only on the
    // invoice or only in the count.
    e.materiais = {{100, {QStringLiteral("ALCATRA"), QStringLiteral("KG")}},
                   {200, {QStringLiteral("LUVA"), QStringLiteral("UN")}},
                   {300, {QStringLiteral("FITA"), QStringLiteral("UN")}},
                   {400, {QStringLiteral("SACO"), QStringLiteral("UN")}}};
    e.pedido = {{1, 100, QStringLiteral("ALCATRA"), QStringLiteral("KG"), q("10")},
                {2, 200, QStringLiteral("LUVA"), QStringLiteral("UN"), q("5")},
                {3, 300, QStringLiteral("FITA"), QStringLiteral("CX"), q("2")}};
    // The factor is in hundred-millionths: 1200000000 means 1 CX = 12 UN, so the 2 CX ordered and
    // invoiced become 24 UN.
    e.conversoes = {{300, QStringLiteral("CX"), QStringLiteral("UN"), 1200000000}};
    e.numerosDoPedido = {QStringLiteral("2026/15"), QStringLiteral("OC-15")};
    // The unit is left empty, which means the material's own unit: the 24 of material 300 are
    // already UN.
    e.contado = {{100, {}, q("10")}, {200, {}, q("5")}, {300, {}, q("24")}};
    e.nota = DocumentoNFe{};
    // The items quote the same order in three ways, with the slash, without it and by its other
    // number. The last one also writes its unit in lower case, so the baseline agrees only if
    // these differences are tolerated.
    e.nota->itens = {itemNota(1, "A1", "KG", "10.0000", "2026/15", "1"), itemNota(2, "L9", "UN", "5", "202615", "2"),
                     itemNota(3, "F3", "cx", "2", "OC-15", "3")};
    return e;
}

// The layout is material, situation, ordered, invoiced, counted and how the item was matched. A
// line without a match ends in a space, because the last field is empty; the expected texts keep
// that space.
QString linha(const LinhaTresVias& l)
{
    // A missing quantity becomes a dash, so it cannot be confused with a zero.
    auto texto = [](const std::optional<Quantidade>& v) { return v ? v->formatada() : QStringLiteral("-"); };
    return QStringLiteral("%1 %2 p=%3 n=%4 c=%5 %6").arg(l.material).arg(l.situacaoTexto(), texto(l.pedida), texto(l.faturada),
                                                          texto(l.contada), l.casamento);
}
} // namespace

class TestTresVias : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void quantities()
    {
        // Quantities are whole numbers of ten-thousandths: 12.5 is 125000.
        QCOMPARE(q("12.5").decimos4(), 125000);
        QCOMPARE(q("0.0001").decimos4(), 1);
        QCOMPARE(q("-3.25").formatada(), QStringLiteral("-3,2500"));
        QCOMPARE(q("7.50000").decimos4(), 75000); // trailing zeros beyond four decimals
        // A fifth decimal that is not zero is refused, not rounded. The comma below is refused
        // too, so the text from formatada() cannot be read back by deTexto.
        QVERIFY(!Quantidade::deTexto(QStringLiteral("1.00001")));
        QVERIFY(!Quantidade::deTexto(QStringLiteral("1,5")));
        // Factors in hundred-millionths, rounded half away from zero in integers.
        QCOMPARE(q("2").vezes(*Quantidade::fatorDeTexto(QStringLiteral("12"))), q("24"));
        QCOMPARE(q("1").divididaPor(*Quantidade::fatorDeTexto(QStringLiteral("3"))), q("0.3333"));
        // In integers, 200000 times 7258250 divided by 100000000 is 14516.5, an exact half, which
        // goes up to 14517. A floating-point product could fall on either side of it.
        QCOMPARE(q("20").vezes(*Quantidade::fatorDeTexto(QStringLiteral("0.0725825"))), q("1.4517")); // 1.45165
        QCOMPARE(q("2.8").vezes(*Quantidade::fatorDeTexto(QStringLiteral("0.130875"))), q("0.3665"));  // 0.36645
        // The mirror of the line above: -3664.5 goes to -3665, away from zero, so a return rounds
        // to the same size as the delivery.
        QCOMPARE(q("-2.8").vezes(*Quantidade::fatorDeTexto(QStringLiteral("0.130875"))), q("-0.3665"));
        QVERIFY(!Quantidade::fatorDeTexto(QStringLiteral("1,5")));
        // The reverse of a factor stated one way: the short decimal it rounds from, if any.
        const auto inverso = [](const char* fator) { return Quantidade::fatorInverso(*Quantidade::fatorDeTexto(QString::fromLatin1(fator))); };
        // Plain division would give about 12.00000048. The result is 12 because 1/12 written with
        // eight decimals is the stated factor again.
        QCOMPARE(inverso("0.08333333"), 1200000000); // 1/12
        QCOMPARE(inverso("0.13333333"), 750000000);  // 1/7.5
        QCOMPARE(inverso("0.5"), 200000000);
        // The smallest factor gives the largest inverse, ten to the sixteenth, which still fits in
        // 64 bits.
        QCOMPARE(inverso("0.00000001"), 10000000000000000LL);
        QCOMPARE(inverso("0.3"), std::nullopt);      // 3.3333333...: divided by
        QCOMPARE(inverso("12"), std::nullopt);       // 0.08333...: divided by
    }

    // The first column is a keyword that compare() looks for; the empty one matches no branch and
    // leaves the baseline as it is. The expected lines are in the format of linha(), in the order
    // they must come out.
    void compare_data()
    {
        QTest::addColumn<QString>("change");
        QTest::addColumn<QStringList>("lines");
        QTest::newRow("everything agrees, units converted")
            << "" << QStringList{"100 Confere p=10,0000 n=10,0000 c=10,0000 pedido e item",
                                 "200 Confere p=5,0000 n=5,0000 c=5,0000 pedido e item",
                                 "300 Confere p=24,0000 n=24,0000 c=24,0000 pedido e item"};
        // Materials 200 and 300 move ahead of 100, but keep the order's sequence between
        // themselves.
        QTest::newRow("invoiced and counted differ; differing lines first")
            << "differ" << QStringList{"200 Divergente p=5,0000 n=4,5000 c=5,0000 pedido e item",
                                       "300 Divergente p=24,0000 n=24,0000 c=23,0000 pedido e item",
                                       "100 Confere p=10,0000 n=10,0000 c=10,0000 pedido e item"};
        // S4 leads to material 400, which was not ordered, and ZZ leads to no material, hence the
        // 0. Material 300 has no item left on the invoice, so its ordered and counted values stand
        // without an invoiced one.
        QTest::newRow("a taught supplier code; an unmatched item; an order line missing from the invoice")
            << "codes" << QStringList{"300 Ausente na nota p=24,0000 n=- c=24,0000 ",
                                      "400 Fora do pedido p=- n=3,0000 c=- código do fornecedor",
                                      "0 Sem correspondência p=- n=- c=- ",
                                      "100 Confere p=10,0000 n=10,0000 c=10,0000 pedido e item",
                                      "200 Confere p=5,0000 n=5,0000 c=5,0000 código do fornecedor"};
        // The item is still matched by its order line, but its quantity is left out, since it
        // cannot be expressed in the material's unit.
        QTest::newRow("a unit with no conversion")
            << "unit" << QStringList{"300 Unidade sem conversão p=24,0000 n=- c=24,0000 pedido e item",
                                     "100 Confere p=10,0000 n=10,0000 c=10,0000 pedido e item",
                                     "200 Confere p=5,0000 n=5,0000 c=5,0000 pedido e item"};
        QTest::newRow("a row counted by hand")
            << "manual" << QStringList{"400 Só na contagem p=- n=- c=2,0000 ",
                                       "100 Confere p=10,0000 n=10,0000 c=10,0000 pedido e item",
                                       "200 Confere p=5,0000 n=5,0000 c=5,0000 pedido e item",
                                       "300 Confere p=24,0000 n=24,0000 c=24,0000 pedido e item"};
        QTest::newRow("a row counted in another unit, converted")
            << "manual in boxes" << QStringList{"100 Confere p=10,0000 n=10,0000 c=10,0000 pedido e item",
                                                "200 Confere p=5,0000 n=5,0000 c=5,0000 pedido e item",
                                                "300 Confere p=24,0000 n=24,0000 c=24,0000 pedido e item"};
        // 1 UN = 0,08333333 CX is stated, not 1 CX = 12 UN: 400 boxes are 4800 units, not
        // 4800.0002 (400 / 0.08333333).
        QTest::newRow("a conversion stated only the other way, inexact")
            << "reverse" << QStringList{"100 Confere p=10,0000 n=10,0000 c=10,0000 pedido e item",
                                        "200 Confere p=5,0000 n=5,0000 c=5,0000 pedido e item",
                                        "300 Confere p=4800,0000 n=4800,0000 c=4800,0000 pedido e item"};
        QTest::newRow("no XML stored")
            << "no invoice" << QStringList{"100 Ausente na nota p=10,0000 n=- c=10,0000 ",
                                           "200 Ausente na nota p=5,0000 n=- c=5,0000 ",
                                           "300 Ausente na nota p=24,0000 n=- c=24,0000 "};
        // Item 1 has no taught code to fall back on. It therefore yields two lines: the order line
        // without an invoice item, and the item without a material.
        QTest::newRow("another order quoted: not matched by it")
            << "other order" << QStringList{"100 Ausente na nota p=10,0000 n=- c=10,0000 ", "0 Sem correspondência p=- n=- c=- ",
                                            "200 Confere p=5,0000 n=5,0000 c=5,0000 pedido e item",
                                            "300 Confere p=24,0000 n=24,0000 c=24,0000 pedido e item"};
    }
    void compare()
    {
        QFETCH(QString, change);
        // Built anew for each row, so a change never carries over to the next.
        EntradaTresVias e = pedido();
        if (change == QLatin1String("differ")) {
            // Index 1 is material 200, invoiced as 4.5 against 5; index 2 of the count is material
            // 300, with 23 against 24.
            e.nota->itens[1].quantidade = QStringLiteral("4.5");
            e.contado[2].quantidade = q("23");
        } else if (change == QLatin1String("codes")) {
            // One item for each path: the first by its order line, the second and third by the
            // codes taught below, the fourth by nothing.
            e.nota->itens = {itemNota(1, "A1", "KG", "10", "2026/15", "1"), itemNota(2, "L9", "UN", "5"),
                             itemNota(3, "S4", "UN", "3"), itemNota(4, "ZZ", "UN", "1")};
            e.codigosFornecedor = {{QStringLiteral("L9"), 200}, {QStringLiteral("S4"), 400}};
        } else if (change == QLatin1String("unit")) {
            // The only conversion for material 300 is from CX, so PCT cannot be brought to UN.
            e.nota->itens[2].unidade = QStringLiteral("PCT");
        } else if (change == QLatin1String("manual")) {
            e.contado << ItemContado{400, QStringLiteral("SACO"), q("2"), QString()};
        } else if (change == QLatin1String("manual in boxes")) {
            e.contado[2] = ItemContado{300, QStringLiteral("FITA"), q("2"), QStringLiteral("CX")}; // counted by hand in boxes
        } else if (change == QLatin1String("reverse")) {
            // Stated from UN to CX, the opposite of the baseline, so the comparison has to reverse
            // it. With the reversed factor of 12, 400 boxes are exactly 4800 units.
            e.conversoes = {{300, QStringLiteral("UN"), QStringLiteral("CX"), *Quantidade::fatorDeTexto(QStringLiteral("0.08333333"))}};
            e.pedido[2].quantidade = q("400");
            e.nota->itens[2].quantidade = QStringLiteral("400.0000");
            e.contado[2].quantidade = q("4800");
        } else if (change == QLatin1String("no invoice")) {
            // No document at all, which is not the same as an invoice with an empty list of items.
            e.nota.reset();
        } else if (change == QLatin1String("other order")) {
            e.nota->itens[0].pedido = QStringLiteral("2026/16");
        }
        QStringList got;
        for (const LinhaTresVias& l : comparaTresVias(e))
            got << linha(l);
        // Compares with the row's lines column; a missing, extra or misplaced line fails as well
        // as a wrong one.
        QTEST(got, "lines");
    }

    // The order number an invoice quotes (xPed), in the forms suppliers write it, against
    // order 2026/3 (as the check's data gives it: "2026/3" and "3").
    void orderNumberForms_data()
    {
        QTest::addColumn<QString>("xPed");
        QTest::addColumn<bool>("matches");
        // Leading zeros, spaces, the kind of separator, a missing separator and a word in front
        // make no difference, and the number may come without its year.
        for (const char* forma : {"2026/3", "2026/03", "2026/003", "2026-03", "2026 / 0003", "20263", "PEDIDO 2026/03", "3", "03"})
            QTest::newRow(forma) << QString::fromLatin1(forma) << true;
        // Near misses: 30, 13 and 033 contain the digit 3 but are other numbers, 2025/3 is another
        // year, and PEDIDO has no number at all.
        for (const char* forma : {"2026/30", "2026/13", "2025/3", "2026/033", "4", "PEDIDO"})
            QTest::newRow(forma) << QString::fromLatin1(forma) << false;
    }
    void orderNumberForms()
    {
        QFETCH(QString, xPed);
        QFETCH(bool, matches);
        EntradaTresVias e;
        e.materiais = {{100, {QStringLiteral("ALCATRA"), QStringLiteral("KG")}}};
        e.pedido = {{1, 100, QStringLiteral("ALCATRA"), QStringLiteral("KG"), q("10")}};
        e.numerosDoPedido = {QStringLiteral("2026/3"), QStringLiteral("3")};
        e.contado = {{100, {}, q("10")}};
        e.nota = DocumentoNFe{};
        e.nota->itens = {itemNota(1, "A1", "KG", "10", "", "1")};
        e.nota->itens[0].pedido = xPed;
        const QList<LinhaTresVias> linhas = comparaTresVias(e);
        // When the number does not match there are two lines, and the one for the order line comes
        // before the one for the unmatched item.
        QCOMPARE(linhas.first().situacaoTexto(), matches ? QStringLiteral("Confere") : QStringLiteral("Ausente na nota"));
    }

    void differences()
    {
        EntradaTresVias e = pedido();
        // With 5 ordered, 4.5 invoiced and 4 counted, each step loses a half: 4.5 - 5 and 4 - 4.5
        // are both -0.5. A negative difference means less than in the step before.
        e.nota->itens[1].quantidade = QStringLiteral("4.5");
        e.contado[1].quantidade = q("4");
        // Only material 200 differs, and differing lines come first, so the first line is the one
        // to look at.
        const LinhaTresVias l = comparaTresVias(e).first();
        QCOMPARE(l.material, 200);
        QCOMPARE(l.diferencaNotaPedido()->formatada(), QStringLiteral("-0,5000"));
        QCOMPARE(l.diferencaContagemNota()->formatada(), QStringLiteral("-0,5000"));
        QCOMPARE(l.unidadeNota, QStringLiteral("UN"));
    }
};

QTEST_GUILESS_MAIN(TestTresVias)
#include "tst_tres_vias.moc"
