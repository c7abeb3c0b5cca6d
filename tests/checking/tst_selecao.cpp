// The workspace's selection rules without a window: the one-situation rule of a tick by
// hand, the bulk buttons, the release button's mode and the toolbar states.
#include "SelecaoCompras.h"

#include <QtTest>

using namespace checking;

// Lets QTest::addColumn<AcaoEmMassa>() and QFETCH in emMassa() carry the enum as a table column.
// The macro specialises a Qt template, so it stands at global scope and spells out the namespace.
Q_DECLARE_METATYPE(checking::AcaoEmMassa)

namespace {
// Rows written as number, situation letter and an optional '*' when ticked: "7E*".
// A "Aguardando Chegada", L "Liberado", E "Em Conferência", F "Conferido", C "Concluído".
QString situacao(QChar letter)
{
    // The switch needs an integral value, which QChar is not, hence the UTF-16 code unit.
    switch (letter.unicode()) {
    case 'A':
        return QStringLiteral("Aguardando Chegada");
    case 'L':
        return QStringLiteral("Liberado");
    case 'E':
        return QStringLiteral("Em Conferência");
    case 'F':
        return QStringLiteral("Conferido");
    case 'C':
        return QStringLiteral("Concluído");
    }
    // A letter outside the five gives a null string and no failure, so a mistyped row becomes a
    // row without a situation.
    return QString();
}

// Each text is read from its right end: the star is cut first, then the last character is the
// letter and what remains is the number. "24A*" becomes order 24, "Aguardando Chegada", ticked. A
// text needs its letter, since back() may not be called on an empty string. The year is fixed at
// 2026, which is why ordensParaLiberar() expects "2026/24".
QList<LinhaCompra> linhas(const QStringList& texts)
{
    QList<LinhaCompra> out;
    // Taken by value because chop() below alters the text.
    for (QString row : texts) {
        const bool ticked = row.endsWith(u'*');
        if (ticked)
            row.chop(1);
        out << LinhaCompra{2026, row.chopped(1).toDouble(), situacao(row.back()), ticked};
    }
    return out;
}

// One character per row: '*' ticked, '.' not.
QString marcas(const QList<LinhaCompra>& rows)
{
    QString out;
    for (const LinhaCompra& row : rows)
        out += row.marcada ? u'*' : u'.';
    return out;
}

// The names come out in a fixed order (etiqueta, liberar, recibo, conferir). The lists in
// botoes_data() must follow it, because comparing QStringLists is sensitive to order.
QStringList habilitados(const EstadoBotoes& e)
{
    QStringList out;
    if (e.imprimirEtiqueta)
        out << QStringLiteral("etiqueta");
    if (e.liberar)
        out << QStringLiteral("liberar");
    if (e.recibo)
        out << QStringLiteral("recibo");
    if (e.conferir)
        out << QStringLiteral("conferir");
    return out;
}
} // namespace

// Qt Test runs each slot once for every row of its _data() partner. The tests that use
// SelecaoCompras build a new one inside the slot, so no mode or tick state passes from one row to
// the next.
class TestSelecao : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void modoPorSituacao_data()
    {
        QTest::addColumn<QString>("situacao");
        QTest::addColumn<QString>("legenda");
        QTest::addColumn<QString>("aviso");
        const QString liberar = QStringLiteral("É necessário selecionar as Ordens de Compra que deseja liberar!");
        const QString desfazer = QStringLiteral("É necessário selecionar as Ordens de Compra que deseja desfazer a liberação!");
        QTest::newRow("awaiting arrival") << situacao(u'A') << "Li&berar" << liberar;
        // Only "Aguardando Chegada" leads to releasing; the other four situations share the
        // caption and warning for undoing a release.
        for (QChar s : {u'L', u'E', u'F', u'C'})
            QTest::newRow(qPrintable(situacao(s))) << situacao(s) << "Desfazer Li&beração" << desfazer;
        // An empty list has no current situation, and it falls on the undo side too.
        QTest::newRow("empty list") << QString() << "Desfazer Li&beração" << desfazer;
    }
    void modoPorSituacao()
    {
        QFETCH(QString, situacao);
        QFETCH(QString, legenda);
        QFETCH(QString, aviso);
        // The qualifier is needed: QFETCH declared a local string called legenda, which hides the
        // function. The local situacao hides the helper above in the same way.
        QCOMPARE(checking::legenda(modoPara(situacao)), legenda);
        QCOMPARE(avisoNadaMarcado(modoPara(situacao)), aviso);
    }

    void marcacaoManual_data()
    {
        QTest::addColumn<QStringList>("rows");
        QTest::addColumn<QString>("current");
        QTest::addColumn<bool>("accepted");
        QTest::addColumn<bool>("aposMarcacao");
        QTest::addColumn<QString>("legenda");
        QTest::newRow("first tick") << QStringList{"1A*", "2A", "3L"} << "A" << true << true << "Li&berar";
        QTest::newRow("second tick, same situation") << QStringList{"3L*", "4E", "5L*"} << "L" << true << true
                                                     << "Desfazer Li&beração";
        // The object is new and a refused tick leaves the mode alone, so "Li&berar" here is also
        // the mode a SelecaoCompras starts with. The refused tick still counts as a tick by hand.
        QTest::newRow("situations mixed") << QStringList{"1A*", "3L*"} << "L" << false << true << "Li&berar";
        // Same conflict with the other situation further down, so a check that stopped at the
        // first ticked row would fail here.
        QTest::newRow("mixed after the ticked row") << QStringList{"3L*", "1A*"} << "L" << false << true << "Li&berar";
        // With no tick left there is nothing to conflict with, and the mode follows the current
        // row again: L gives the undo caption.
        QTest::newRow("last tick removed") << QStringList{"1A", "3L"} << "L" << true << false << "Desfazer Li&beração";
    }
    void marcacaoManual()
    {
        QFETCH(QStringList, rows);
        QFETCH(QString, current);
        QFETCH(bool, accepted);
        QFETCH(bool, aposMarcacao);
        QFETCH(QString, legenda);
        SelecaoCompras selecao;
        // The rows show the list as it stands after the click. This call sets the state that the
        // next two comparisons read, so it has to come first.
        QCOMPARE(selecao.validaMarcacao(linhas(rows), situacao(current.front())), accepted);
        QCOMPARE(selecao.aposMarcacao(), aposMarcacao);
        QCOMPARE(checking::legenda(selecao.modo()), legenda); // a refused tick keeps the mode
    }

    void botoes_data()
    {
        QTest::addColumn<bool>("vazia");
        QTest::addColumn<QString>("current");
        QTest::addColumn<bool>("ticked"); // right after a tick by hand
        QTest::addColumn<bool>("existe");
        QTest::addColumn<int>("conferir");
        QTest::addColumn<QStringList>("enabled");
        QTest::newRow("empty list") << true << "" << false << true << 1 << QStringList{};
        QTest::newRow("awaiting, no tick") << false << "A" << false << true << 1 << QStringList{"etiqueta"};
        QTest::newRow("awaiting, ticked") << false << "A" << true << true << 0 << QStringList{"etiqueta", "liberar"};
        // Differs from the row above only in the missing parameter row, which is enough to keep
        // the release button off despite the tick.
        QTest::newRow("ticked, no parameter row") << false << "A" << true << false << 0 << QStringList{"etiqueta"};
        QTest::newRow("released") << false << "L" << false << true << 1 << QStringList{"etiqueta", "conferir"};
        QTest::newRow("being checked, ticked") << false << "E" << true << true << 1
                                               << QStringList{"etiqueta", "liberar", "conferir"};
        QTest::newRow("checked") << false << "F" << false << true << 1 << QStringList{"etiqueta", "recibo", "conferir"};
        QTest::newRow("closed") << false << "C" << false << true << 1 << QStringList{"etiqueta", "recibo", "conferir"};
        // Compared with "checked", only the conferir parameter drops to 0, and that takes away the
        // receipt as well as the checking button.
        QTest::newRow("checked, may not check") << false << "F" << false << true << 0 << QStringList{"etiqueta"};
    }
    void botoes()
    {
        QFETCH(bool, vazia);
        QFETCH(QString, current);
        QFETCH(bool, ticked);
        QFETCH(bool, existe);
        QFETCH(int, conferir);
        QFETCH(QStringList, enabled);
        // front() may not be called on an empty string, so the empty list passes a null situation
        // instead.
        const QString atual = current.isEmpty() ? QString() : situacao(current.front());
        SelecaoCompras selecao;
        // Reaches the "just ticked" state the way the window does, through an accepted tick. A
        // single ticked row cannot mix situations, so it must be accepted.
        if (ticked)
            QVERIFY(selecao.validaMarcacao({LinhaCompra{2026, 1, atual, true}}, atual));
        QCOMPARE(habilitados(selecao.botoes(vazia, atual, ParametrosUsuario{existe, 0, conferir})), enabled);
    }

    void modoSegueAMarcacaoAteALinhaMudar()
    {
        SelecaoCompras selecao;
        const ParametrosUsuario params{true, 1, 1};
        QVERIFY(selecao.validaMarcacao(linhas({"1A*", "3L"}), situacao(u'A')));
        selecao.marcacaoConcluida();
        // The current row is now a released one, but linhaAtualMudou() has not been called, so the
        // mode stays with the ticked A row. After that call, the same botoes() arguments switch
        // the mode to undoing and turn the button off.
        selecao.botoes(false, situacao(u'L'), params);
        QCOMPARE(selecao.modo(), ModoLiberacao::Liberar);
        selecao.linhaAtualMudou();
        QVERIFY(!selecao.botoes(false, situacao(u'L'), params).liberar);
        QCOMPARE(selecao.modo(), ModoLiberacao::DesfazerLiberacao);
    }

    void emMassa_data()
    {
        QTest::addColumn<QStringList>("rows");
        QTest::addColumn<QString>("reference");
        QTest::addColumn<AcaoEmMassa>("acao");
        QTest::addColumn<QString>("ticks");
        QTest::addColumn<int>("lastRow");
        // Ticks on rows of another situation are cleared: 1A and 3L lose theirs while both F rows
        // gain one.
        QTest::newRow("select all checked") << QStringList{"1A*", "5F", "8F", "3L*"} << "F" << AcaoEmMassa::Marcar << ".**."
                                            << 3;
        // Order 7 stands on rows 1 and 2, and the last move lands on row 1. Row 2 shows '*' only
        // because it was ticked beforehand.
        QTest::newRow("order listed twice: only its first row")
            << QStringList{"5F", "7E", "7F*"} << "F" << AcaoEmMassa::Marcar << "*.*" << 1;
        QTest::newRow("untick all") << QStringList{"1A*", "2A*", "3L*"} << "A" << AcaoEmMassa::Desmarcar << "..." << 2;
        QTest::newRow("invert") << QStringList{"1A*", "2A", "24A", "3L*"} << "A" << AcaoEmMassa::Inverter << ".**." << 3;
        // Both moves go to row 0, which turns from ticked to unticked and back to ticked; row 1 is
        // never reached.
        QTest::newRow("invert an order listed twice flips its first row twice")
            << QStringList{"7E*", "7F"} << "E" << AcaoEmMassa::Inverter << "*." << 0;
    }
    void emMassa()
    {
        QFETCH(QStringList, rows);
        QFETCH(QString, reference);
        QFETCH(AcaoEmMassa, acao);
        QFETCH(QString, ticks);
        QFETCH(int, lastRow);
        QList<LinhaCompra> list = linhas(rows);
        const QList<PassoMarcacao> passos = planoMarcacao(list, situacao(reference.front()), acao);
        // Also guarantees that passos.last() below has an element to return.
        QCOMPARE(passos.size(), list.size()); // one move per displayed row
        // Moves carry the final tick and not a toggle, so they are replayed in order and a later
        // one for the same row wins. Rows without a move keep the tick they started with.
        for (const PassoMarcacao& passo : passos)
            list[passo.linha].marcada = passo.marcada;
        QCOMPARE(marcas(list), ticks);
        QCOMPARE(passos.last().linha, lastRow); // where the current row ends
    }

    void ordensParaLiberar_data()
    {
        QTest::addColumn<QStringList>("rows");
        QTest::addColumn<QStringList>("ordens");
        QTest::newRow("none ticked") << QStringList{"1A", "2A"} << QStringList{};
        // 24 stays before 1: the result follows the rows and is not sorted by number.
        QTest::newRow("display order") << QStringList{"24A*", "2A", "1A*"} << QStringList{"2026/24", "2026/1"};
        // Duplicates are kept, and quantidadeMarcada() counts both, giving 2 for one order.
        QTest::newRow("an order ticked twice") << QStringList{"7E*", "7E*"} << QStringList{"2026/7", "2026/7"};
    }
    void ordensParaLiberar()
    {
        QFETCH(QStringList, rows);
        QFETCH(QStringList, ordens);
        QCOMPARE(ordensMarcadas(linhas(rows)), ordens);
        QCOMPARE(quantidadeMarcada(linhas(rows)), ordens.size());
    }
};

QTEST_GUILESS_MAIN(TestSelecao)
#include "tst_selecao.moc"
