// Base windows, the toolbar order, key handling, guarded handlers, masked edits and
// colours, driven with real key events on offscreen windows.
#include "Single_Form5.h"
#include "ToolBarOrder.h"
#include "core/Exceptions.h"
#include "ui/Colors.h"
#include "ui/MaskEdit.h"
#include "ui/Messages.h"

#include <QApplication>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QStandardItemModel>
#include <QTableView>
#include <QVBoxLayout>
#include <QtTest>

using namespace platform;

namespace {
// A working window whose exit button notes that it ran before closing.
class Window : public TF_Single_Form5
{
public:
    // Qt's tab order follows the order in which widgets are created, so Edit1 is followed by Edit2
    // and then Edit3. enterMovesToTheNextControl() relies on it; creating the edits in another
    // order would change its result.
    Window()
    {
        auto* layout = new QVBoxLayout(clientArea());
        for (const char* name : {"Edit1", "Edit2", "Edit3"}) {
            auto* e = new QLineEdit(clientArea());
            e->setObjectName(QLatin1String(name));
            layout->addWidget(e);
            edits << e;
        }
        memo = new QPlainTextEdit(clientArea());
        layout->addWidget(memo);
        grid = new QTableView(clientArea());
        // Three columns are enough for Enter to step right from column 1 to column 2 and then wrap
        // to column 0.
        model.setRowCount(2);
        model.setColumnCount(3);
        // setModel() does not take ownership. The model is a member of the window, while the grid
        // is a child widget of the client area.
        grid->setModel(&model);
        layout->addWidget(grid);
    }
    QList<QLineEdit*> edits;
    QPlainTextEdit* memo;
    QTableView* grid;
    QStandardItemModel model;
    int exits = 0;

protected:
    // The counter lets a test tell a close that went through this handler from a plain close(),
    // since both leave the window invisible.
    void B_SairClick() override
    {
        ++exits;
        TF_Single_Form5::B_SairClick();
    }
};
} // namespace

// QtTest runs each private slot as a test. A slot whose name ends in _data fills the table for the
// slot of the same name, which then runs once per row.
class TestForms : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void baseWindowLayout()
    {
        Window w;
        QCOMPARE(w.Panel_ToolBar->height(), 37);
        QCOMPARE(w.B_Sair->text(), QStringLiteral("&Sair"));
        QCOMPARE(w.B_Sair->toolTip(), QStringLiteral("Fechar a tela"));
        QCOMPARE(w.B_Sair->size(), QSize(65, 26));
        QCOMPARE(w.Sair1->shortcut(), QKeySequence(Qt::Key_Escape));
        // A button added later lies flush against the exit button: its x is the exit button's x
        // plus that button's width of 65. The last argument ends up in the "Tag" property, the one
        // toolbarOrder() sorts by.
        auto* extra = w.addToolButton(QStringLiteral("B_Outro"), QStringLiteral("&Outro"), QStringLiteral("Outro"), 2);
        QCOMPARE(extra->x(), w.B_Sair->x() + w.B_Sair->width());
        QCOMPARE(extra->property("Tag").toInt(), 2);
    }

    void toolbarOrder()
    {
        QWidget bar;
        auto* b2 = new QPushButton(QStringLiteral("dois"), &bar);
        auto* b0 = new QPushButton(QStringLiteral("zero"), &bar);
        auto* b1 = new QPushButton(QStringLiteral("um"), &bar);
        auto* hidden = new QPushButton(QStringLiteral("oculto"), &bar);
        // The buttons were created in the order 2, 0, 1, 3 and all start at x = 200, so neither
        // creation order nor starting position can give the expected result by chance. The
        // different widths show which button was placed before which.
        for (auto [b, tag, width] : {std::tuple{b2, 2, 50}, {b0, 0, 30}, {b1, 1, 40}, {hidden, 3, 70}}) {
            b->setProperty("Tag", tag);
            b->setGeometry(200, 0, width, 20);
        }
        // The bar itself is not shown, so isVisible() is false for all four buttons. Only this
        // explicit hide() sets the last one apart.
        hidden->hide();
        OrdenaBotoesToolBar(&bar);
        // Each visible button starts where the widths before it end: tag 0 at 0, tag 1 at 0 + 30 =
        // 30, tag 2 at 30 + 40 = 70. The hidden one takes no room and keeps its 200.
        QCOMPARE(b0->x(), 0);
        QCOMPARE(b1->x(), 30);
        QCOMPARE(b2->x(), 70);
        QCOMPARE(hidden->x(), 200);
    }

    void enterMovesToTheNextControl()
    {
        Window w;
        w.show();
        QVERIFY(QTest::qWaitForWindowExposed(&w));
        bool returnReached = false;
        // A QLineEdit emits returnPressed when it handles Return itself, so the flag shows whether
        // the key was taken before it reached the edit.
        connect(w.edits[0], &QLineEdit::returnPressed, this, [&] { returnReached = true; });
        w.edits[0]->setFocus();
        QTest::keyClick(w.edits[0], Qt::Key_Return);
        QCOMPARE(QApplication::focusWidget(), w.edits[1]);
        QVERIFY(!returnReached); // the edit did not receive the key
    }

    // The same key that moves on from a single-line edit has to stay in the memo. The text proves
    // the line break, and the focus check proves that Enter did not also move on.
    void enterInAMultiLineTextIsANewLine()
    {
        Window w;
        w.show();
        QVERIFY(QTest::qWaitForWindowExposed(&w));
        w.memo->setFocus();
        QTest::keyClicks(w.memo, QStringLiteral("um"));
        QTest::keyClick(w.memo, Qt::Key_Return);
        QTest::keyClicks(w.memo, QStringLiteral("dois"));
        QCOMPARE(w.memo->toPlainText(), QStringLiteral("um\ndois"));
        QCOMPARE(QApplication::focusWidget(), w.memo);
    }

    void enterWrapsInAClassicGrid()
    {
        Window w;
        w.show();
        QVERIFY(QTest::qWaitForWindowExposed(&w));
        w.grid->setFocus();
        // Starting at column 1 of 0 to 2 covers both cases with two keys: the first Return steps
        // to column 2, the second finds no column to the right and goes back to column 0. The
        // focus stays in the grid throughout.
        w.grid->setCurrentIndex(w.model.index(0, 1));
        QTest::keyClick(w.grid, Qt::Key_Return);
        QCOMPARE(w.grid->currentIndex().column(), 2);
        QTest::keyClick(w.grid, Qt::Key_Return);
        QCOMPARE(w.grid->currentIndex().column(), 0);
        QCOMPARE(QApplication::focusWidget(), w.grid);
    }

    void escClosesThroughTheExitButton()
    {
        Window w;
        w.show();
        QVERIFY(QTest::qWaitForWindowExposed(&w));
        // The focus sits in an edit, so the key has to get past an ordinary control before it
        // reaches the window's exit action.
        w.edits[2]->setFocus();
        QTest::keyClick(w.edits[2], Qt::Key_Escape);
        // Exactly one run is expected: 0 would mean that the window closed without the exit
        // handler, 2 that the key was handled twice.
        QCOMPARE(w.exits, 1);
        QVERIFY(!w.isVisible());
    }

    void guardedHandlers()
    {
        QStringList shown, handled;
        // The responder answers in place of the message box, so nothing waits for a user. The
        // comma expression first records the text and then yields mrOk as the answer.
        setMessageResponder([&](const QString& text, MsgType, int) { return shown << text, int(mrOk); });
        guarded([] { throw EAbort(); });
        QVERIFY(shown.isEmpty()); // a silent abort shows nothing

        guarded([] { throw EConvertError(QStringLiteral("'x' is not a valid integer value")); });
        QCOMPARE(shown, QStringList{QStringLiteral("'x' is not a valid integer value")}); // plain box, no handler yet

        // Once a handler is set, errors go to it as an Exception. A std::runtime_error gets there
        // too, with its what() text as the message, while EAbort stays silent here as well, so the
        // list holds just "falhou".
        setExceptionHandler([&](const Exception& e) { handled << e.message(); });
        guarded([] { throw std::runtime_error("falhou"); });
        guarded([] { throw EAbort(); });
        QCOMPARE(handled, QStringList{QStringLiteral("falhou")});
        // Both hooks refer to local variables of this function, so they are taken out before it
        // returns. Later tests then start without them.
        setExceptionHandler({});
        setMessageResponder({});
    }

    // "shown" is the display text with its unfilled places, "stored" the value handed to the
    // program, which ends at the last filled place.
    void maskedEdits_data()
    {
        QTest::addColumn<QString>("mask");
        QTest::addColumn<bool>("upper");
        QTest::addColumn<QString>("typed");
        QTest::addColumn<QString>("shown");
        QTest::addColumn<QString>("stored");
        QTest::newRow("plate") << "LLL 0A00" << true << "abc1d23" << "ABC 1D23" << "ABC 1D23";
        // The "1" does not fit the first letter place and is dropped without using it up, so "a"
        // and "b" still fill places one and two: "AB_ ____", stored as "AB".
        QTest::newRow("plate refuses a digit for a letter") << "LLL 0A00" << true << "1ab" << "AB_ ____" << "AB";
        // After three letters the caret passes the fixed blank by itself, so "9" lands in the
        // first digit place. The stored "ABC 9" keeps that inner blank but drops the three empty
        // places after it.
        QTest::newRow("plate skips its blank") << "LLL 0A00" << true << "abc9" << "ABC 9___" << "ABC 9";
        QTest::newRow("plate refuses a letter for a digit") << "LLL 0A00" << true << "abcx" << "ABC ____" << "ABC";
        // Unlike the plate, this mask stores its value without the separators: 44 digits are kept
        // and the dashes, dots and slash only appear on screen. The "x" before the last digit is
        // refused, and the "4" after it still fills the last place.
        const QString key = QStringLiteral("99-9999-99.999.999/9999-99-99-999-999999999-999999999-9;0;_");
        QTest::newRow("access key") << key << false << QStringLiteral("4326121234567800019555001000004501100003153x4")
                                    << QStringLiteral("43-2612-12.345.678/0001-95-55-001-000004501-100003153-4")
                                    << QStringLiteral("43261212345678000195550010000045011000031534");
    }
    void maskedEdits()
    {
        QFETCH(QString, mask);
        QFETCH(bool, upper);
        QFETCH(QString, typed);
        QFETCH(QString, shown);
        QFETCH(QString, stored);
        MaskEdit edit;
        edit.setEditMask(mask);
        edit.setUpperCase(upper);
        edit.show();
        edit.setFocus();
        // Keys go in at the caret, so it is put on the first place; otherwise typing could begin
        // in the middle of the mask.
        edit.setCursorPosition(0);
        QTest::keyClicks(&edit, typed);
        QCOMPARE(edit.displayText(), shown);
        QCOMPARE(edit.storedText(), stored);
        // A second editor checks the way back: a stored value, incomplete ones such as "AB"
        // included, must come out of storedText() exactly as it went in.
        MaskEdit again;
        again.setEditMask(mask);
        again.setStoredText(stored);
        QCOMPARE(again.storedText(), stored);
    }

    // A filled key entered by the mouse is selected whole: the next scan replaces it.
    void enteringSelectsTheWholeValue_data()
    {
        QTest::addColumn<bool>("doubleClick");
        QTest::newRow("click") << false;
        QTest::newRow("double click") << true;
    }
    void enteringSelectsTheWholeValue()
    {
        QFETCH(bool, doubleClick);
        QWidget window;
        auto* other = new QLineEdit(&window);
        auto* edit = new MaskEdit(&window);
        // Moved below the other edit so that the two do not overlap and the click lands on this
        // one.
        edit->move(0, 40);
        edit->resize(400, 24);
        edit->setEditMask(QStringLiteral("99-9999-99.999.999/9999-99-99-999-999999999-999999999-9;0;_"));
        edit->setSelectAllOnEntry(true);
        const QString first = QStringLiteral("43261212345678000195550010000045011000031534");
        const QString second = QStringLiteral("35261298765432000110550020000012341000012345");
        edit->setStoredText(first);
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        // The focus starts elsewhere, so that the click really enters the field.
        other->setFocus();
        const QPoint middle(edit->width() / 2, edit->height() / 2); // the caret would land mid-key
        if (doubleClick)
            QTest::mouseDClick(edit, Qt::LeftButton, {}, middle);
        else
            QTest::mouseClick(edit, Qt::LeftButton, {}, middle);
        // The selection is made after the click has been handled, hence a check that keeps the
        // event loop running until it holds.
        QTRY_COMPARE(edit->selectedText(), edit->displayText());
        // With the whole key selected, the 44 new digits replace the old ones. Had the caret
        // stayed mid-key, the first part of the old key would remain.
        QTest::keyClicks(edit, second);
        QCOMPARE(edit->storedText(), second);

        // a scanner that types before the event loop runs again keeps all its digits
        other->setFocus();
        // The field still holds the second key. Entering it queues a selection, and the first key
        // is typed before that selection runs. If it then selected everything, the "9" would wipe
        // the key; with the caret at the end of a full mask, the "9" finds no place and the value
        // stays.
        edit->setFocus(Qt::TabFocusReason);
        edit->selectAll();
        QTest::keyClicks(edit, first);
        QApplication::processEvents(); // the deferred selection comes now
        QTest::keyClicks(edit, QStringLiteral("9"));
        QCOMPARE(edit->storedText(), first);
    }

    // Hue, luminance and saturation are whole numbers on a scale that reaches 240, not degrees or
    // percentages: pure red has luminance 120, half the scale, and full saturation 240.
    void colours_data()
    {
        QTest::addColumn<QColor>("color");
        QTest::addColumn<int>("hue");
        QTest::addColumn<int>("luminance");
        QTest::addColumn<int>("saturation");
        QTest::newRow("red") << QColor(255, 0, 0) << 0 << 120 << 240;
        // A colour without saturation has no hue of its own; the value expected for it is 160, not
        // 0.
        QTest::newRow("white") << QColor(255, 255, 255) << 160 << 240 << 0;
        // Yellow lies a sixth of the way round the hue circle: 240 / 6 = 40. The luminance comes
        // from the largest and smallest channels: (255 + 128) * 240 / 510 is about 180.
        QTest::newRow("light yellow") << QColor(255, 255, 128) << 40 << 180 << 240;
        QTest::newRow("grid even rows") << colorFromBgr(15593713) << 30 << 225 << 30;
    }
    void colours()
    {
        QFETCH(QColor, color);
        QFETCH(int, hue);
        QFETCH(int, luminance);
        QFETCH(int, saturation);
        const Hls hls = colorRgbToHls(color);
        QCOMPARE(hls.hue, hue);
        QCOMPARE(hls.luminance, luminance);
        QCOMPARE(hls.saturation, saturation);
        const QColor back = colorHlsToRgb(hls);
        // Going from 256 steps per channel to the coarser whole-number scale and back loses a
        // little, so each channel may differ by one.
        QVERIFY(qAbs(back.red() - color.red()) <= 1 && qAbs(back.green() - color.green()) <= 1 &&
                qAbs(back.blue() - color.blue()) <= 1);
    }

    void luminanceAdjustment()
    {
        const QColor header(255, 255, 128);
        const QColor odd = AjustaLuminosidade(header, 85);
        const QColor even = AjustaLuminosidade(header, 90);
        // The results match the given percentage of 255, cut to a whole number, and do not depend
        // on the header's own luminance of 180: 85 gives 216, 90 gives 229. The hue stays at 40.
        QCOMPARE(colorRgbToHls(odd).luminance, 216);
        QCOMPARE(colorRgbToHls(even).luminance, 229);
        QCOMPARE(colorRgbToHls(odd).hue, 40);
        // Percentages outside 0 to 100 are brought back to the nearest limit: 150 acts like 100,
        // and -5 gives black.
        QCOMPARE(AjustaLuminosidade(header, 150), AjustaLuminosidade(header, 100));
        QCOMPARE(AjustaLuminosidade(header, -5), QColor(0, 0, 0));
        QVERIFY(even.lightness() > odd.lightness());
    }
};

// The macro supplies main() with a QApplication, which widgets need. The .moc include after it is
// required because a Q_OBJECT class is declared in a .cpp file.
QTEST_MAIN(TestForms)
#include "tst_forms.moc"
