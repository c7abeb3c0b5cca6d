// The release window's key cells driven from the keyboard and the mouse, as a user
// types or scans access keys: a wrong key keeps the focus, an unchanged key is not
// checked again, a filled cell is replaced by what is typed; and the columns show
// their whole values.
#include "ConferenciaFisicaRedespachoLiberar.h"
#include "DataBaseFixture.h"
#include "DatabaseRoutines.h"
#include "GridChecks.h"
#include "KeyBurst.h"
#include "ScreenReader.h"
#include "TextRoutines.h"
#include "Variant.h"
#include "db/Query.h"
#include "ui/DataGrid.h"
#include "ui/GridModel.h"
#include "ui/Messages.h"

#include <QApplication>
#include <QHeaderView>
#include <QLineEdit>
#include <QtTest>

using namespace platform;

namespace {
// State, year and month, issuer's tax number, model 55, series 001, the invoice number,
// emission type and code: 43 digits, then the check digit.
QString validKey(int number)
{
    const QString first43 = QStringLiteral("43") + QDate::currentDate().toString(QStringLiteral("yyMM")) +
                            QStringLiteral("12345678000195") + QStringLiteral("55001") +
                            QStringLiteral("%1").arg(number, 9, 10, QLatin1Char('0')) + QStringLiteral("100003153");
    return first43 + QString::number(data::DigitoChaveAcesso(first43));
}
// The same key with a wrong check digit.
QString wrongKey(int number)
{
    const QString key = validKey(number);
    return key.left(43) + QString::number((key.right(1).toInt() + 1) % 10);
}
} // namespace

class TestReleaseWindow : public QObject
{
    Q_OBJECT
    testsupport::DataBaseFixture fixture;
    QStringList messages;
    int answer = mrOk; // to every message
    std::unique_ptr<TF_ConferenciaFisicaRedespachoLiberar> window;

    DataGrid& grid() { return *window->view_LiberacaoConferenciaFisica; }
    int keyColumn() { return grid().columnIndex(QStringLiteral("CHAVE_ACESSO_NFE")); }
    QString keyAt(int row)
    {
        Query& q = *window->Q_LiberacaoConferenciaFisica;
        return q.rowValue(row, q.fieldByName(QStringLiteral("CHAVE_ACESSO_NFE")).index()).toString();
    }
    // A key written into a row as if typed earlier.
    void putKey(int row, const QString& key)
    {
        grid().gridModel()->setData(grid().gridModel()->index(row, keyColumn()), key, Qt::EditRole);
    }
    // Keys go where the user's keys go: to the widget that has the focus.
    void type(const QString& text)
    {
        for (QChar c : text)
            QTest::keyClick(QApplication::focusWidget(), c.toLatin1());
    }
    void press(Qt::Key key) { QTest::keyClick(QApplication::focusWidget(), key); }
    QModelIndex keyCell(int row) { return grid().gridModel()->index(row, keyColumn()); }
    void focusKey(int row) { grid().setCurrentIndex(keyCell(row)); }

private Q_SLOTS:
    void initTestCase()
    {
        fixture.open();
        setMessageResponder([this](const QString& text, MsgType, int) { return messages << text, answer; });
    }
    void cleanupTestCase()
    {
        setMessageResponder({});
        fixture.close();
    }
    void init()
    {
        messages.clear();
        answer = mrOk;
        // Three orders chosen for release, as the workspace leaves them.
        data::ExcluiClausulaIn(2);
        const int year = QDate::currentDate().year();
        for (int numero : {1, 2, 9})
            data::InsereClausulaIn(2, data::Variant::string(QStringLiteral("%1/%2").arg(year).arg(numero)));
        window = std::make_unique<TF_ConferenciaFisicaRedespachoLiberar>();
        window->show();
        window->activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(window.get()));
        QCOMPARE(window->Q_LiberacaoConferenciaFisica->recordCount(), 3);
        QVERIFY_SCREEN_READER_NAMES(window.get());
        grid().setFocus();
        focusKey(0);
    }
    void cleanup() { window.reset(); }

    void wrongKeyKeepsTheFocusOnItsCell_data()
    {
        QTest::addColumn<int>("key");
        QTest::newRow("Enter") << int(Qt::Key_Return);
        QTest::newRow("Tab") << int(Qt::Key_Tab);
    }
    void wrongKeyKeepsTheFocusOnItsCell()
    {
        QFETCH(int, key);
        type(wrongKey(5));
        press(Qt::Key(key));
        QCOMPARE(messages, QStringList{QStringLiteral("Atenção! Chave de Acesso Inválida!\r\n Por favor, verifique!")});
        QCOMPARE(grid().currentIndex().row(), 0);
        QCOMPARE(grid().currentIndex().column(), keyColumn());
        QCOMPARE(window->Q_LiberacaoConferenciaFisica->recNo(), 1);
        QVERIFY(grid().hasFocus() || grid().isAncestorOf(QApplication::focusWidget()));
        QCOMPARE(keyAt(0), wrongKey(5)); // the typed value stays

        // Typed right, the key is accepted and the focus moves on to the next key.
        focusKey(0);
        type(validKey(5));
        press(Qt::Key(key));
        QCOMPARE(messages.size(), 1);
        QCOMPARE(keyAt(0), validKey(5));
        QCOMPARE(grid().currentIndex().row(), 1);
    }

    void unchangedKeyIsNotCheckedAgain()
    {
        putKey(1, wrongKey(6)); // refused once when it was typed
        QCOMPARE(messages.size(), 1);
        messages.clear();
        focusKey(0);
        type(validKey(7));
        press(Qt::Key_Return); // on to row 1, whose editor opens on the wrong key
        QCOMPARE(grid().currentIndex().row(), 1);
        press(Qt::Key_Return); // only passing through
        QCOMPARE(messages, QStringList{});
        QCOMPARE(grid().currentIndex().row(), 2);
        QCOMPARE(keyAt(1), wrongKey(6));
    }

    // However and whenever the user enters a cell that holds a key, what is typed or
    // scanned next replaces the whole key (never mixed with it from where the caret
    // landed, no keystroke lost): the keys follow the click at once, as a person's or a
    // scanner's do, or after a pause.
    void typingIntoAFilledKeyReplacesIt_data()
    {
        QTest::addColumn<QString>("entry");
        QTest::addColumn<bool>("current"); // the cell was the current one before the click
        QTest::addColumn<int>("pauseMs");  // between the click and the keys
        QTest::newRow("double click") << "double click" << false << 0;
        QTest::newRow("click on the current cell, keys at once") << "click" << true << 0;
        QTest::newRow("click on the current cell, keys after a pause") << "click" << true << 600;
        QTest::newRow("click on another row's cell, keys at once") << "click" << false << 0;
        QTest::newRow("click on another row's cell, keys after a pause") << "click" << false << 600;
        QTest::newRow("typing on the cell") << "typing" << true << 0;
        QTest::newRow("Enter from the key above") << "enter" << false << 0;
        QTest::newRow("Tab from the key above") << "tab" << false << 0;
    }
    void typingIntoAFilledKeyReplacesIt()
    {
        QFETCH(QString, entry);
        QFETCH(bool, current);
        QFETCH(int, pauseMs);
        putKey(1, validKey(11));
        QVERIFY(messages.isEmpty());
        const QPoint cell = grid().visualRect(keyCell(1)).center() + QPoint(60, 0); // the caret would land mid-key
        focusKey(current ? 1 : 0);
        if (entry == QLatin1String("double click")) {
            QTest::mouseClick(grid().viewport(), Qt::LeftButton, {}, cell);
            QTest::mouseDClick(grid().viewport(), Qt::LeftButton, {}, cell);
        } else if (entry == QLatin1String("click")) {
            QTest::mouseClick(grid().viewport(), Qt::LeftButton, {}, cell);
        } else if (entry != QLatin1String("typing")) {
            type(validKey(3));
            press(entry == QLatin1String("enter") ? Qt::Key_Return : Qt::Key_Tab);
        }
        if (pauseMs > 0)
            QTest::qWait(pauseMs);
        QCOMPARE(grid().currentIndex(), keyCell(1));
        // a scanner types the 44 digits and Enter into the window, with no pause
        testsupport::scannerBurst(&grid(), validKey(22));
        QCOMPARE(keyAt(1), validKey(22));
        QVERIFY2(messages.isEmpty(), qPrintable(messages.join(u'|')));
        QCOMPARE(grid().currentIndex(), keyCell(2));
    }

    // A scanned key (44 digits and Enter in one burst) fills the cell whole and moves on
    // to the next order's key, as typing does; so does a key pasted with or without its
    // punctuation.
    void scannedAndPastedKeys_data()
    {
        QTest::addColumn<QString>("how");
        QTest::newRow("scanner burst") << "scan";
        QTest::newRow("pasted digits") << "digits";
        QTest::newRow("pasted in groups of four") << "groups";
        QTest::newRow("pasted as shown") << "formatted";
    }
    void scannedAndPastedKeys()
    {
        QFETCH(QString, how);
        const QString key = validKey(44);
        if (how == QLatin1String("scan")) {
            testsupport::scannerBurst(&grid(), key);
        } else {
            QString text = key;
            if (how == QLatin1String("groups"))
                for (int i = 40; i > 0; i -= 4)
                    text.insert(i, u' ');
            else if (how == QLatin1String("formatted"))
                text = QStringLiteral(" ") +
                       window->Q_LiberacaoConferenciaFisica->fieldByName(QStringLiteral("CHAVE_ACESSO_NFE")).editMask().format(key) +
                       QStringLiteral("\n");
            press(Qt::Key_F2); // the cell's editor
            QVERIFY(qobject_cast<QLineEdit*>(QApplication::focusWidget()));
            testsupport::pasteIntoFocus(&grid(), text);
            press(Qt::Key_Return);
        }
        QVERIFY2(messages.isEmpty(), qPrintable(messages.join(u'|')));
        QCOMPARE(keyAt(0), key);
        QCOMPARE(grid().currentIndex(), keyCell(1));
    }

    // A key recorded on another order's release is questioned: "No" keeps the user on
    // the key to correct it, "Yes" keeps it and moves on.
    void keyRecordedOnAnotherOrder()
    {
        const int year = QDate::currentDate().year();
        fixture.server->admin(QStringLiteral("insert into tavro_mat.liberacao_confere_fisica (id_liberacao_confere_fisica,"
                                             " ano_ordem_compra, numero_ordem_compra, chave_acesso_nfe)"
                                             " values (9001, %1, 4, '%2'), (9002, %1, 4, '%3')")
                                  .arg(year)
                                  .arg(validKey(45), validKey(46)));
        answer = mrNo;
        testsupport::scannerBurst(&grid(), validKey(45));
        QCOMPARE(messages.size(), 1);
        QVERIFY(messages.constFirst().contains(QStringLiteral("%1/4 (liberação)").arg(year)));
        QCOMPARE(grid().currentIndex(), keyCell(0));
        answer = mrYes;
        focusKey(0);
        testsupport::scannerBurst(&grid(), validKey(46));
        QCOMPARE(messages.size(), 2);
        QCOMPARE(keyAt(0), validKey(46));
        QCOMPARE(grid().currentIndex(), keyCell(1));
        fixture.server->admin(QStringLiteral("delete from tavro_mat.liberacao_confere_fisica where id_liberacao_confere_fisica > 9000"));
    }

    // The formatted key, the supplier's name and the order number show uncut.
    void columnsShowWholeValues()
    {
        for (int row = 0; row < 3; ++row)
            putKey(row, validKey(900 + row));
        QVERIFY(messages.isEmpty());
        testsupport::verifyColumnsShowWholeValues(grid());
    }
};

QTEST_MAIN(TestReleaseWindow)
#include "tst_release_window.moc"
