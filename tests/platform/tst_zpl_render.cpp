// ZPL label previews: the picture's size, where fields land, text blocks, encodings,
// boxes and reversed fields, bar codes read back by a scanner library, copies, commands
// that are not drawn and input that must not bring the renderer down.
#include "BarcodeReader.h"
#include "zpl/ZplRenderer.h"

#include <QProcess>
#include <QRandomGenerator>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QtTest>

using namespace platform::zpl;

namespace {

// A point outside the picture counts as blank, so callers may probe past the edges. The cut at mid
// grey turns smoothed edge pixels into plain ink or paper.
bool isInk(const QImage& image, const QPoint& p)
{
    return image.rect().contains(p) && qGray(image.pixel(p)) < 128;
}

// The smallest rectangle holding every inked dot of the area (the whole picture by default).
QRect inkBounds(const QImage& image, QRect area = {})
{
    // A default QRect is null and selects the whole picture. Any other area is clipped, so one
    // lying wholly outside gives an empty loop and a null result.
    area = area.isNull() ? image.rect() : area & image.rect();
    // Uniting a null rectangle with a dot gives just that dot, so the result stays null when
    // nothing is inked. QRect::contains() is false for a null argument, so the checks that a
    // field's rectangle contains its ink also fail on a blank picture.
    QRect bounds;
    for (int y = area.top(); y <= area.bottom(); ++y) {
        for (int x = area.left(); x <= area.right(); ++x) {
            if (isInk(image, {x, y}))
                bounds |= QRect(x, y, 1, 1);
        }
    }
    return bounds;
}

// The area is not clipped here: dots beyond the picture add nothing, because isInk() rejects them.
int inkCount(const QImage& image, const QRect& area)
{
    int n = 0;
    for (int y = area.top(); y <= area.bottom(); ++y) {
        for (int x = area.left(); x <= area.right(); ++x)
            n += isInk(image, {x, y}) ? 1 : 0;
    }
    return n;
}

// Without a default size the QSize is invalid, which leaves the picture's size to ^PW and ^LL or
// to the reach of the ink. Callers that need fixed coordinates and room around a field pass a size
// or write those commands.
Rendering renderAt(const QByteArray& zpl, int dpi = 203, QSize defaultSize = {})
{
    Options options;
    options.dpi = dpi;
    options.defaultSizeDots = defaultSize;
    return render(zpl, options);
}

} // namespace

// QtTest runs each slot once per row of the table built by the slot of the same name ending in
// _data. QFETCH looks columns up by name and type, so a column and its variable must be changed
// together. A failing QCOMPARE or QVERIFY returns from the slot, which is why the element count is
// compared before elements are indexed.
class TestZplRender : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    // The rows follow the order of precedence: the format's own ^PW and ^LL, then the default size
    // from the options, then the extent of the ink, and at last a single dot.
    void pictureSize_data()
    {
        // A bare string literal streamed into a row is stored as a QString, so cells of a
        // QByteArray column have to be built as QByteArray explicitly.
        QTest::addColumn<QByteArray>("zpl");
        QTest::addColumn<int>("dpi");
        QTest::addColumn<QSize>("defaultSize");
        QTest::addColumn<QSize>("expected");
        // ^PW and ^LL are dots whatever the resolution.
        for (int dpi : {203, 300, 600}) {
            // The default of 100 x 100 differs from the expected size on purpose: it must lose to
            // the format at each resolution.
            QTest::addRow("^PW ^LL at %d dpi", dpi)
                << QByteArray("^XA^PW812^LL480^FO10,10^GB50,50,2^FS^XZ") << dpi << QSize(100, 100) << QSize(812, 480);
        }
        // Width and height are settled separately: ^PW400 replaces the default width of 300, while
        // the height of 200 stays because there is no ^LL.
        QTest::newRow("options fill what the format leaves")
            << QByteArray("^XA^PW400^FO10,10^GB50,50,2^FS^XZ") << 203 << QSize(300, 200) << QSize(400, 200);
        // The label home counts too: 5 + 10 + 50 = 65 dots across and 5 + 20 + 60 = 85 down.
        QTest::newRow("as far as ink reaches") << QByteArray("^XA^LH5,5^FO10,20^GB50,60,2^FS^XZ") << 203 << QSize()
                                               << QSize(65, 85);
        // The length has twelve digits and does not fit 32 bits, so it must end at the cap rather
        // than wrap round to a small or negative number.
        QTest::newRow("capped") << QByteArray("^XA^PW99999^LL999999999999^XZ") << 203 << QSize()
                                << maxPictureSize();
        QTest::newRow("nothing at all") << QByteArray() << 203 << QSize() << QSize(1, 1);
    }
    void pictureSize()
    {
        QFETCH(QByteArray, zpl);
        QFETCH(int, dpi);
        QFETCH(QSize, defaultSize);
        QFETCH(QSize, expected);
        const Rendering r = renderAt(zpl, dpi, defaultSize);
        QCOMPARE(r.image.size(), expected);
        // The bottom-left dot lies clear of the boxes in all rows, so it shows the background:
        // opaque white, not transparent.
        QCOMPARE(r.image.pixelColor(0, r.image.height() - 1), QColor(Qt::white));
    }

    // A solid box shows exactly where a field's origin is.
    void fieldOrigin_data()
    {
        QTest::addColumn<QByteArray>("zpl");
        QTest::addColumn<QRect>("expected");
        // A thickness of 10 fills a box 10 dots high, so the bounds of the ink are the box itself.
        QTest::newRow("^FO") << QByteArray("^XA^FO30,40^GB20,10,10^FS^XZ") << QRect(30, 40, 20, 10);
        // Home and origin add up: 100 + 30 and 50 + 40.
        QTest::newRow("^LH moves later fields") << QByteArray("^XA^LH100,50^FO30,40^GB20,10,10^FS^XZ")
                                                << QRect(130, 90, 20, 10);
        // The origin is moved to 0,0 and the box keeps its full 20 x 10 dots; it is not cut off at
        // the edge.
        QTest::newRow("negative origin at the corner") << QByteArray("^XA^FO-20,-5^GB20,10,10^FS^XZ")
                                                       << QRect(0, 0, 20, 10);
        // Line breaks are dropped even between a comma and its number, so "30," CR LF "40" still
        // reads as 30,40.
        QTest::newRow("lower case, line breaks") << QByteArray("^xa\r\n^fo30,\r\n40^gb20,10,10^fs\r\n^xz")
                                                 << QRect(30, 40, 20, 10);
        // The first + is the argument of ^CC, the second already starts +FO. From there on the
        // caret is no longer the prefix, not even for the closing XZ.
        QTest::newRow("another command prefix") << QByteArray("^XA^CC++FO30,40+GB20,10,10+FS+XZ")
                                                << QRect(30, 40, 20, 10);
        QTest::newRow("another delimiter") << QByteArray("^XA^CD;^FO30;40^GB20;10;10^FS^XZ") << QRect(30, 40, 20, 10);
        // Both ^FS and ^XZ are absent: the end of the input has to close the field and the format.
        QTest::newRow("field without ^FS still prints") << QByteArray("^XA^FO30,40^GB20,10,10") << QRect(30, 40, 20, 10);
    }
    void fieldOrigin()
    {
        QFETCH(QByteArray, zpl);
        QFETCH(QRect, expected);
        const Rendering r = renderAt(zpl, 203, QSize(300, 200));
        // One element also means that ^LH, ^CC and ^CD leave no entries of their own.
        QCOMPARE(r.elements.size(), 1);
        QCOMPARE(r.elements[0].kind, Element::Box);
        QCOMPARE(r.elements[0].rectDots, expected);
        QCOMPARE(inkBounds(r.image), expected);
    }

    // The text's character cell (across the text when turned) starts at ^FO and holds its
    // ink, but for the overshoot of round letters; the element's rectangle holds all of it.
    void textAtFieldOrigin_data()
    {
        QTest::addColumn<QByteArray>("zpl");
        QTest::addColumn<QPoint>("topLeft");
        // The cell is the size across the reading direction: the height for upright and
        // upside-down text, the width for text turned a quarter.
        QTest::addColumn<int>("cell");
        QTest::addColumn<bool>("turned");
        QTest::newRow("scalable font") << QByteArray("^XA^FO100,50^A0N,40^FDHello Mg^FS^XZ") << QPoint(100, 50) << 40
                                       << false;
        // The wider letters must not change the cell, which follows the height of 40 alone.
        QTest::newRow("scalable, width given") << QByteArray("^XA^FO100,50^A0N,40,80^FDHello^FS^XZ")
                                               << QPoint(100, 50) << 40 << false;
        // The field has no ^A, so font and height both come from ^CF.
        QTest::newRow("default font of ^CF") << QByteArray("^XA^CF0,60^FO100,50^FDHello^FS^XZ") << QPoint(100, 50)
                                             << 60 << false;
        QTest::newRow("bitmap font, twice its cell") << QByteArray("^XA^FO100,50^ADN,36,20^FDHello^FS^XZ")
                                                     << QPoint(100, 50) << 36 << false;
        QTest::newRow("turned clockwise") << QByteArray("^XA^FO100,50^A0R,40^FDHello^FS^XZ") << QPoint(100, 50) << 40
                                          << true;
        // The text reads from right to left here, yet its rectangle still has its top-left corner
        // at the origin.
        QTest::newRow("upside down") << QByteArray("^XA^FO100,50^A0I,40^FDHello^FS^XZ") << QPoint(100, 50) << 40
                                     << false;
        // ^A0 carries no orientation letter, so the B of ^FW applies. The 40 after the comma is
        // still the height.
        QTest::newRow("turned by ^FW") << QByteArray("^XA^FWB^FO100,50^A0,40^FDHello^FS^XZ") << QPoint(100, 50) << 40
                                       << true;
    }
    void textAtFieldOrigin()
    {
        QFETCH(QByteArray, zpl);
        QFETCH(QPoint, topLeft);
        QFETCH(int, cell);
        QFETCH(bool, turned);
        const Rendering r = renderAt(zpl, 203, QSize(600, 600));
        QCOMPARE(r.elements.size(), 1);
        const QRect rect = r.elements[0].rectDots;
        // The length along the text depends on the letters, so it is taken from the element. The
        // origin and the size across are fixed by the row.
        const QRect cells = turned ? QRect(topLeft, QSize(cell, rect.height())) : QRect(topLeft, QSize(rect.width(), cell));
        // A turned field drawn upright would be wide and low, and this catches it before the ink
        // is looked at.
        QVERIFY2((turned ? rect.height() : rect.width()) > cell, "the text runs along its reading direction");
        const QRect ink = inkBounds(r.image);
        // One dot of slack on each side is for the round letters' overshoot. The element's own
        // rectangle gets none, since it must cover all the ink.
        QVERIFY2(cells.adjusted(-1, -1, 1, 1).contains(ink) && rect.contains(ink), qPrintable(QStringLiteral("ink %1,%2 %3x%4 outside the field")
                                                    .arg(ink.x()).arg(ink.y()).arg(ink.width()).arg(ink.height())));
        // Containment alone would accept tiny letters, so the ink must also fill at least half of
        // the cell.
        QVERIFY((turned ? ink.width() : ink.height()) >= cell / 2);
    }

    // ^FT puts the baseline at the origin: capitals stand on it, the text starts there.
    void textOnBaseline_data()
    {
        QTest::addColumn<QByteArray>("zpl");
        QTest::addColumn<bool>("turned");
        QTest::newRow("scalable") << QByteArray("^XA^FT100,200^A0N,50^FDHELLO^FS^XZ") << false;
        QTest::newRow("bitmap") << QByteArray("^XA^FT100,200^AEN,28^FDHELLO^FS^XZ") << false;
        QTest::newRow("turned clockwise") << QByteArray("^XA^FT100,200^A0R,50^FDHELLO^FS^XZ") << true;
    }
    void textOnBaseline()
    {
        QFETCH(QByteArray, zpl);
        QFETCH(bool, turned);
        const Rendering r = renderAt(zpl, 203, QSize(600, 600));
        const QRect ink = inkBounds(r.image);
        // Turned clockwise, the letters' feet point left, at x = 100; they start at y = 200.
        const int foot = turned ? ink.left() : ink.bottom() + 1;
        // Reading starts at the top for text turned clockwise and at the left for upright text.
        const int start = turned ? ink.top() : ink.left();
        // The baseline lies just under the last inked row: with ^FT at y = 200 the feet end on row
        // 199, and bottom() + 1 gives 200.
        QVERIFY2(qAbs(foot - (turned ? 100 : 200)) <= 1, qPrintable(QString::number(foot)));
        // Up to 6 dots past the origin are allowed for the blank left side of the H; ink before
        // the origin is not.
        QVERIFY2(start >= (turned ? 200 : 100) && start <= (turned ? 200 : 100) + 6, qPrintable(QString::number(start)));
        QVERIFY(r.elements[0].rectDots.contains(ink));
    }

    // The printer's scalable font at the sizes of the shipped layouts: capitals 0.74 of the
    // field's height with their tops on the ^FO line, and letters advancing 0.86 of the
    // field's width times their Helvetica-Bold advance (the printer font's published
    // calibration). "FILE TH" has only flat capitals: no overshoot, no descender. Its
    // Helvetica-Bold advances add up to 3778/1000 em; its ink leaves out F's left bearing
    // (76) and H's right one (71).
    void scalableTextAsPrinted_data()
    {
        QTest::addColumn<int>("height");
        QTest::addColumn<int>("width");
        for (int size : {22, 26, 30, 33, 36, 39, 44, 45, 66, 78, 90, 132})
            QTest::addRow("%d dots", size) << size << size;
        // Unequal sizes show that the two scales are independent: 40 x 80 asks for capitals 0.74 x
        // 40 = 29.6 dots high and ink about 250 dots wide, while 60 x 30 asks for 44.4 and about
        // 94.
        QTest::newRow("twice as wide as high") << 40 << 80;
        QTest::newRow("half as wide") << 60 << 30;
    }
    void scalableTextAsPrinted()
    {
        QFETCH(int, height);
        QFETCH(int, width);
        const QByteArray zpl = "^XA^PW1300^LL400^FO50,100^A0N," + QByteArray::number(height) + "," +
                               QByteArray::number(width) + "^FDFILE TH^FS^XZ";
        const QRect ink = inkBounds(renderAt(zpl).image);
        const double capHeight = 0.74 * height;
        // The remaining 3631/1000 em times 0.86 is about 3.12 dots of ink per dot of width, so a
        // width of 45 gives about 140.5 dots.
        const double inkWidth = (3778 - 76 - 71) / 1000.0 * 0.86 * width;
        // Built before the checks so that whichever fails first reports all measured and expected
        // numbers together.
        const QString got = QStringLiteral("ink at %1,%2, %3 x %4; printer: 50,100, %5 x %6")
                                .arg(ink.x()).arg(ink.y()).arg(ink.width()).arg(ink.height())
                                .arg(inkWidth, 0, 'f', 1).arg(capHeight, 0, 'f', 1);
        QVERIFY2(qAbs(ink.top() - 100) <= 1, qPrintable(got));
        // The fixed slack of 1.5 dots covers rounding at small sizes. The 2 % takes over once
        // capitals pass 75 dots, as at height 132, where they are 97.7 dots and may be off by
        // almost 2.
        QVERIFY2(qAbs(ink.height() - capHeight) <= std::max(1.5, 0.02 * capHeight), qPrintable(got));
        // F's left bearing moves the ink off the origin: by 1.4 dots at width 22 and by 8.6 at
        // width 132.
        QVERIFY2(qAbs(ink.left() - (50 + 0.076 * 0.86 * width)) <= 2, qPrintable(got));
        QVERIFY2(qAbs(ink.width() - inkWidth) <= std::max(2.0, 0.015 * inkWidth), qPrintable(got));
    }

    // Font D at 18 dots advances 12 dots a letter: "AAAA BBBB" is 108 dots wide, a block of
    // 126 dots holds 10 letters.
    void fieldBlockLines_data()
    {
        QTest::addColumn<QByteArray>("block");
        QTest::addColumn<QByteArray>("text");
        QTest::addColumn<int>("height");
        // The words have 19 letters with their spaces. "AAAA BBBB" takes 9 of the 10 places, a
        // third word would need 14, so two lines result.
        QTest::newRow("wraps at words") << QByteArray("126,5") << QByteArray("AAAA BBBB CCCC DDDD") << 2 * 18;
        // The extra 6 dots go between the lines and not after the last one: 18 + 6 + 18 = 42.
        QTest::newRow("line spacing") << QByteArray("126,5,6") << QByteArray("AAAA BBBB CCCC DDDD") << 2 * 18 + 6;
        QTest::newRow("no more than its lines") << QByteArray("126,1") << QByteArray("AAAA BBBB CCCC DDDD") << 18;
        // The text holds \& once C++ has read the literal. At 600 dots nothing wraps by width, so
        // the three lines come from the two breaks alone.
        QTest::newRow("line breaks") << QByteArray("600,5") << QByteArray("AA\\&BB\\&CC") << 3 * 18;
        // Twenty letters without a space are cut after the tenth, where the block is full.
        QTest::newRow("a word too long is broken") << QByteArray("126,5") << QByteArray("AAAAAAAAAAAAAAAAAAAA")
                                                   << 2 * 18;
        // The text needs 19 x 12 = 228 dots and stays on one line although five are allowed.
        QTest::newRow("width 0 does not wrap") << QByteArray("0,5") << QByteArray("AAAA BBBB CCCC DDDD") << 18;
    }
    void fieldBlockLines()
    {
        QFETCH(QByteArray, block);
        QFETCH(QByteArray, text);
        QFETCH(int, height);
        const Rendering r = renderAt("^XA^FO10,10^ADN,18,10^FB" + block + "^FD" + text + "^FS^XZ", 203, QSize(700, 200));
        QCOMPARE(r.elements.size(), 1);
        QCOMPARE(r.elements[0].rectDots.top(), 10);
        QCOMPARE(r.elements[0].rectDots.height(), height);
        QVERIFY(r.elements[0].rectDots.contains(inkBounds(r.image)));
        QVERIFY(inkCount(r.image, QRect(10, 10, 690, 18)) > 0);
        // The right height does not prove that the lines were drawn, so the first and the last
        // band of 18 dots must both hold ink. For two lines without spacing the last band starts
        // at y = 28.
        QVERIFY(inkCount(r.image, QRect(10, 10 + height - 18, 690, 18)) > 0);
    }

    // Where the ink of one line of the block starts and ends (block from x 10 to 310).
    void fieldBlockJustification_data()
    {
        QTest::addColumn<QByteArray>("field");
        QTest::addColumn<int>("line");
        QTest::addColumn<int>("left");  // -1: not checked
        QTest::addColumn<int>("right"); // last inked column + 1
        QTest::newRow("left") << QByteArray("^FB300,2,0,L^FDAAAA") << 0 << 10 << -1;
        QTest::newRow("right") << QByteArray("^FB300,2,0,R^FDAAAA") << 0 << -1 << 310;
        // The middle of the block is 10 + 150 = 160, and four letters of 12 dots reach 24 dots to
        // each side.
        QTest::newRow("centred") << QByteArray("^FB300,2,0,C^FDAAAA") << 0 << 160 - 24 << 160 + 24;
        // A line holds 25 letters, so five words with their spaces (24 letters, 288 dots) fit and
        // the sixth starts a new line. Stretching the gaps takes up the 12 dots left over.
        QTest::newRow("justified to both sides")
            << QByteArray("^FB300,2,0,J^FDAAAA BBBB CCCC DDDD EEEE FFFF GGGG") << 0 << 10 << 310;
        // "FFFF GGGG" keeps its natural 9 x 12 = 108 dots from the left edge; stretching it would
        // move its right end to 310.
        QTest::newRow("last line of a justified block") << QByteArray("^FB300,2,0,J^FDAAAA BBBB CCCC DDDD EEEE FFFF GGGG")
                                                        << 1 << 10 << 10 + 9 * 12;
        QTest::newRow("hanging indent") << QByteArray("^FB300,2,0,L,40^FDAAAA BBBB CCCC DDDD EEEE FFFF GGGG") << 1
                                        << 50 << -1;
    }
    void fieldBlockJustification()
    {
        QFETCH(QByteArray, field);
        QFETCH(int, line);
        QFETCH(int, left);
        QFETCH(int, right);
        const Rendering r = renderAt("^XA^FO10,10^ADN,18,10" + field + "^FS^XZ", 203, QSize(400, 100));
        const QRect ink = inkBounds(r.image, QRect(0, 10 + 18 * line, 400, 18));
        // Must come before the edge checks: the edges of a null rectangle say nothing about the
        // text.
        QVERIFY(!ink.isEmpty());
        // Three dots of slack cover the blank columns at the sides of a letter inside its 12-dot
        // cell.
        if (left >= 0)
            QVERIFY2(qAbs(ink.left() - left) <= 3, qPrintable(QString::number(ink.left())));
        if (right >= 0)
            QVERIFY2(qAbs(ink.right() + 1 - right) <= 3, qPrintable(QString::number(ink.right() + 1)));
    }

    void fieldText_data()
    {
        QTest::addColumn<QByteArray>("zpl");
        QTest::addColumn<QString>("expected");
        // The bytes are written as C++ hex escapes, which run on for as long as hex digits follow.
        // The o ends the last one here; a letter from a to f in its place would be swallowed.
        QTest::newRow("Latin-1 without ^CI") << QByteArray("^XA^FO0,0^FDA\xE7\xE3o^FS^XZ") << QStringLiteral("Ação");
        QTest::newRow("UTF-8 after ^CI28") << QByteArray("^XA^CI28^FO0,0^FDAção^FS^XZ") << QStringLiteral("Ação");
        // _C3_A7 are the two UTF-8 bytes of one letter, so escapes must be turned into bytes
        // before the text is decoded. _5E puts a caret into the data, where a bare one would start
        // a command.
        QTest::newRow("hex escapes, UTF-8") << QByteArray("^XA^CI28^FO0,0^FH^FDPe_C3_A7a_20_5E^FS^XZ")
                                            << QStringLiteral("Peça ^");
        QTest::newRow("hex escapes, Latin-1") << QByteArray("^XA^FO0,0^FH^FDPe_E7a^FS^XZ") << QStringLiteral("Peça");
        // Once the backslash is the indicator, \41 becomes A while _41 stays as typed.
        QTest::newRow("own indicator") << QByteArray("^XA^FO0,0^FH\\^FD\\41_41^FS^XZ") << QStringLiteral("A_41");
        // Neither escape has two hex digits: the first is followed by G, the second by the end of
        // the data.
        QTest::newRow("unfinished escapes stay") << QByteArray("^XA^FO0,0^FH^FD_4G_4^FS^XZ") << QStringLiteral("_4G_4");
        // ^FH may stand before ^FO and still serves that field. After ^FS the second field needs
        // its own, so its _41 is left alone.
        QTest::newRow("^FH ends with its field") << QByteArray("^XA^FH^FO0,0^FD_41^FS^FO0,40^FD_41^FS^XZ")
                                                 << QStringLiteral("A|_41");
        QTest::newRow("tilde is text in data") << QByteArray("^XA^FO0,0^FDa~b^FS^XZ") << QStringLiteral("a~b");
        // The data is a\&b\\c after C++ unescaping: \& becomes a line break and the doubled
        // backslash a single one.
        QTest::newRow("block line breaks") << QByteArray("^XA^FO0,0^FB200,3^FDa\\&b\\\\c^FS^XZ")
                                           << QStringLiteral("a\nb\\c");
    }
    void fieldText()
    {
        QFETCH(QByteArray, zpl);
        QFETCH(QString, expected);
        const Rendering r = renderAt(zpl, 203, QSize(300, 100));
        QStringList texts;
        for (const Element& e : r.elements)
            texts.append(e.text);
        // Joining all elements with a bar also exposes a missing or an extra field, not just wrong
        // text.
        QCOMPARE(texts.join(QLatin1Char('|')), expected);
    }

    void boxes_data()
    {
        QTest::addColumn<QByteArray>("fields");
        QTest::addColumn<QList<QPoint>>("black");
        QTest::addColumn<QList<QPoint>>("white");
        // The probes sit on either side of each edge: the left side covers x = 10 to 14, so 14 is
        // black and 15 white; the box ends at 109,69, so 110,70 is white.
        QTest::newRow("frame") << QByteArray("^FO10,10^GB100,60,5^FS")
                               << QList<QPoint>{{10, 10}, {14, 40}, {109, 69}, {60, 65}}
                               << QList<QPoint>{{15, 15}, {60, 40}, {110, 70}, {9, 9}};
        // Thirty dots from the top and thirty from the bottom meet in a box 60 dots high.
        QTest::newRow("thick enough to fill") << QByteArray("^FO10,10^GB100,60,30^FS")
                                              << QList<QPoint>{{60, 40}, {10, 69}} << QList<QPoint>{{110, 40}};
        // A height of 0 is raised to the thickness, which gives rows 10 to 12 and leaves row 13
        // white.
        QTest::newRow("a line of its thickness") << QByteArray("^FO10,10^GB200,0,3^FS")
                                                 << QList<QPoint>{{10, 10}, {209, 12}}
                                                 << QList<QPoint>{{10, 13}, {210, 10}};
        // Fields are painted in the order they are written, so the later white box wipes x and y
        // from 30 to 49.
        QTest::newRow("white over black") << QByteArray("^FO10,10^GB100,60,60^FS^FO30,30^GB20,20,20,W^FS")
                                          << QList<QPoint>{{15, 15}, {55, 35}} << QList<QPoint>{{30, 30}, {49, 49}};
        // The reversed box spans x = 50 to 149 and the black one ends at 109: the shared part
        // turns white and the rest, from 110 on, prints black.
        QTest::newRow("reversed over black and white")
            << QByteArray("^FO10,10^GB100,60,60^FS^FO50,30^FR^GB100,20,20^FS")
            << QList<QPoint>{{20, 40}, {120, 40}, {149, 49}} << QList<QPoint>{{60, 40}, {109, 49}, {151, 40}};
        // The corners are cut away, while the middle of each edge still reaches the full outline.
        QTest::newRow("rounded corners") << QByteArray("^FO10,10^GB100,60,60,B,8^FS")
                                         << QList<QPoint>{{60, 40}, {60, 10}, {10, 40}}
                                         << QList<QPoint>{{10, 10}, {109, 69}};
    }
    void boxes()
    {
        QFETCH(QByteArray, fields);
        QFETCH(QList<QPoint>, black);
        QFETCH(QList<QPoint>, white);
        const Rendering r = renderAt("^XA^PW300^LL200" + fields + "^XZ");
        for (const QPoint& p : black)
            QVERIFY2(isInk(r.image, p), qPrintable(QStringLiteral("white at %1,%2").arg(p.x()).arg(p.y())));
        for (const QPoint& p : white)
            QVERIFY2(!isInk(r.image, p), qPrintable(QStringLiteral("ink at %1,%2").arg(p.x()).arg(p.y())));
    }

    // Reversed text on a black bar shows as white letters; the bar stays black around them.
    void reversedText()
    {
        const QRect bar(10, 10, 300, 60);
        const Rendering plain = renderAt("^XA^PW400^LL100^FO10,10^GB300,60,60^FS^XZ");
        const Rendering r = renderAt("^XA^PW400^LL100^FO10,10^GB300,60,60^FS^FO20,20^FR^A0N,40^FDHELLO^FS^XZ");
        // Whatever is not ink inside the bar was turned white by the text. That holds because the
        // same bar without text is proved solid below, at 300 x 60 = 18000 dots.
        const int letters = bar.width() * bar.height() - inkCount(r.image, bar);
        QCOMPARE(inkCount(plain.image, bar), bar.width() * bar.height());
        QVERIFY2(letters > 200, qPrintable(QString::number(letters)));
        // The dot must lie outside the text's rectangle, or finding ink there would say nothing
        // about the bar around the letters. Element 0 is the bar, element 1 the text.
        QVERIFY(!r.elements[1].rectDots.contains(QPoint(300, 60)));
        QVERIFY(isInk(r.image, QPoint(300, 60)));
    }

    // Every symbology scans back to its data, at both common resolutions.
    void barcodesScanBack_data()
    {
        QTest::addColumn<int>("dpi");
        QTest::addColumn<QByteArray>("field");
        QTest::addColumn<QString>("scanned");
        QTest::addColumn<QString>("symbology");
        QTest::addColumn<QString>("data");
        for (int dpi : {203, 300}) {
            // Modules of 2 dots at 203 dpi and 3 at 300 are both about a hundredth of an inch
            // wide.
            const QByteArray by = dpi == 203 ? "^BY2" : "^BY3";
            // Fills the first column, so each call streams the other four in column order. The
            // return type is spelled out because a lambda would otherwise deduce a value instead
            // of a reference to the row.
            auto row = [dpi](const char* name) -> QTestData& { return QTest::addRow("%s, %d dpi", name, dpi) << dpi; };
            row("Code 128") << by + "^BCN,100,Y,N,N^FD12345ABC-x^FS" << "CODE-128:12345ABC-x" << "CODE128"
                            << "12345ABC-x";
            // The >; start code selects subset C and belongs neither to the scanned data nor to
            // the element's text. Subset C packs digits in pairs, and ten digits make five.
            row("Code 128 in subset C") << by + "^BCN,100,N,N,N^FD>;1234567890^FS" << "CODE-128:1234567890"
                                        << "CODE128" << "1234567890";
            row("Code 128 turned") << by + "^BCR,100,Y,N,N^FDCAIXA 42^FS" << "CODE-128:CAIXA 42" << "CODE128"
                                   << "CAIXA 42";
            // Parentheses and spaces are not encoded. The 13 digits after (01) sum to 135 with
            // weights 3 and 1, so the check digit is 5. The element's text keeps the parentheses
            // but not the space.
            row("GS1-128, check digit added") << by + "^BCN,100,Y,N,N,D^FD(01)0789123456789 (10)AB12^FS"
                                              << "CODE-128:010789123456789510AB12" << "CODE128"
                                              << "(01)07891234567895(10)AB12";
            // Twelve digits are given and the thirteenth is computed: weights 1 and 3 give 89, and
            // 1 completes it to 90.
            row("EAN-13") << by + "^BEN,100,Y,N^FD400638133393^FS" << "EAN-13:4006381333931" << "EAN13"
                          << "4006381333931";
            // A thirteenth digit in the data is not trusted: the 0 is replaced by the computed 1.
            row("EAN-13, check digit replaced") << by + "^BEN,100^FD4006381333930^FS" << "EAN-13:4006381333931"
                                                << "EAN13" << "4006381333931";
            row("Interleaved 2 of 5") << by + "^B2N,100,Y,N,N^FD12345678^FS" << "I2/5:12345678" << "I25"
                                      << "12345678";
            // The weighted sum of 1234567 is 60, so a 0 is added. It also makes the count even,
            // which this symbology needs because it encodes digits in pairs.
            row("Interleaved 2 of 5, check digit, ratio 2")
                << by + ",2.0^B2N,100,Y,N,Y^FD1234567^FS" << "I2/5:12345670" << "I25" << "12345670";
            row("QR, automatic") << QByteArray("^BQN,2,") + (dpi == 203 ? "4" : "6") + "^FDQA,https://tavro.example/42^FS"
                                 << "QR-Code:https://tavro.example/42" << "QRCODE" << "https://tavro.example/42";
            // No module size is given, so the renderer has to choose one by resolution that still
            // scans.
            row("QR, resolution's own size") << QByteArray("^BQN,2^FDHM,AABC-123^FS") << "QR-Code:ABC-123"
                                             << "QRCODE" << "ABC-123";
            // After the B come four digits with the byte count, 0005, and then exactly five bytes
            // of data.
            row("QR, bytes") << QByteArray("^BQN,2,5^FDLM,B0005Lote5^FS") << "QR-Code:Lote5" << "QRCODE" << "Lote5";
        }
    }
    void barcodesScanBack()
    {
        QFETCH(int, dpi);
        QFETCH(QByteArray, field);
        QFETCH(QString, scanned);
        QFETCH(QString, symbology);
        QFETCH(QString, data);
        // Starting at 80,80 leaves white space around the symbol, which scanners need to find
        // where it begins.
        const Rendering r = renderAt("^XA^PW900^LL700^FO80,80" + field + "^XZ", dpi);
        QCOMPARE(r.elements.size(), 1);
        QCOMPARE(r.elements[0].kind, Element::Barcode);
        QCOMPARE(r.elements[0].symbology, symbology);
        QCOMPARE(r.elements[0].text, data);
        QVERIFY(r.elements[0].rectDots.contains(inkBounds(r.image)));
        // The whole list is compared, so a second, false reading in the picture fails as well.
        QCOMPARE(testsupport::decodeBarcodes(r.image), QStringList{scanned});
    }

    // ^FO puts the bars' top-left corner at the origin, ^FT their bottom-left corner; the
    // bars are as high as asked and as wide as their modules at ^BY's width.
    void barcodePlacement_data()
    {
        QTest::addColumn<QByteArray>("zpl");
        QTest::addColumn<QRect>("bars");
        // "AB" in subset B: start, 2 letters, check, stop = 4 × 11 + 13 = 57 modules.
        QTest::newRow("^FO") << QByteArray("^XA^FO50,60^BY2^BCN,80,N^FDAB^FS^XZ") << QRect(50, 60, 114, 80);
        // The bars hang above the origin: 140 - 80 = 60, the same rectangle as with ^FO50,60.
        QTest::newRow("^FT") << QByteArray("^XA^FT50,140^BY2^BCN,80,N^FDAB^FS^XZ") << QRect(50, 60, 114, 80);
        // The height parameter of ^BC is empty, so the 40 of ^BY applies. The width is 57 x 3 =
        // 171.
        QTest::newRow("height of ^BY") << QByteArray("^XA^FO50,60^BY3,,40^BCN,,N^FDAB^FS^XZ") << QRect(50, 60, 171, 40);
        QTest::newRow("turned clockwise") << QByteArray("^XA^FO50,60^BY2^BCR,80,N^FDAB^FS^XZ") << QRect(50, 60, 80, 114);
        // "12": start 4 narrow, the pair 6 narrow and 4 wide, stop 1 wide and 2 narrow.
        QTest::newRow("2 of 5, wide bars at ratio 2") << QByteArray("^XA^FO50,60^BY2,2.0^B2N,40,N^FD12^FS^XZ")
                                                      << QRect(50, 60, 12 * 2 + 5 * 4, 40);
        QTest::newRow("2 of 5, wide bars at ratio 3") << QByteArray("^XA^FO50,60^BY2,3.0^B2N,40,N^FD12^FS^XZ")
                                                      << QRect(50, 60, 12 * 2 + 5 * 6, 40);
        // The printer leaves 10 dots above a QR code placed by ^FO.
        QTest::newRow("QR modules") << QByteArray("^XA^FO50,60^BQN,2,3^FDLA,1^FS^XZ") << QRect(50, 70, 63, 63);
    }
    void barcodePlacement()
    {
        QFETCH(QByteArray, zpl);
        QFETCH(QRect, bars);
        const Rendering r = renderAt(zpl, 203, QSize(400, 300));
        // The rows with lines of text to offer switch them off with N, so the ink is the bars
        // alone and can be compared exactly.
        QCOMPARE(inkBounds(r.image), bars);
        QCOMPARE(r.elements[0].rectDots, bars);
    }

    // ^FO places the bars of a turned bar code; its interpretation line lies beside them,
    // left of the origin, and moves nothing.
    void turnedBarsAtOrigin()
    {
        const Rendering r = renderAt("^XA^FO100,60^BY2^BCR,80,Y,N,N^FDAB^FS^XZ", 203, QSize(400, 300));
        const QRect bars(100, 60, 80, 114);
        // The area starts at x = 100 to leave out the interpretation line. If that line pushed the
        // bars aside, their left edge would no longer be 100.
        QCOMPARE(inkBounds(r.image, QRect(100, 0, 300, 300)), bars);
        QVERIFY2(!inkBounds(r.image, QRect(0, 0, 100, 300)).isEmpty(), "the line left of the bars");
        QVERIFY(r.elements[0].rectDots.contains(inkBounds(r.image)));
    }

    // EAN-13's digits as the symbology prints them: the first left of the bars, six under
    // each half; only the guard bars reach down between the groups.
    void eanDigitsLaidOutTheEanWay()
    {
        const Rendering r = renderAt("^XA^FO100,40^BY2^BEN,100,Y,N^FD400638133393^FS^XZ", 203, QSize(400, 300));
        // An EAN-13 symbol has 95 modules, 190 dots at 2 dots each.
        const QRect bars(100, 40, 190, 100);
        QVERIFY2(!inkBounds(r.image, QRect(60, 140, 40, 40)).isEmpty(), "the first digit left of the bars");
        QVERIFY2(inkBounds(r.image, QRect(60, 40, 40, 100)).isEmpty(), "nothing else left of the bars");
        // Guards take 3, 5 and 3 modules with 42 modules of digits between them: x = 100 to 105,
        // then 100 + 45 x 2 = 190 to 199, then 100 + 92 x 2 = 284 to 289.
        const auto guard = [](int x) { return x < 106 || (x >= 190 && x < 200) || x >= 284; };
        int guardDots = 0;
        for (int x = bars.left(); x <= bars.right(); ++x) {
            // Row 141 lies just under the 100-dot bars and above the digits, so ink there can come
            // from lengthened guard bars.
            if (isInk(r.image, {x, bars.bottom() + 2})) {
                QVERIFY2(guard(x), qPrintable(QString::number(x)));
                ++guardDots;
            }
        }
        // The loop alone would pass if no bar reached down. Six guard bars of 2 dots would give 12
        // inked dots, and half of that is enough here.
        QVERIFY(guardDots >= 6);
        QVERIFY2(!inkBounds(r.image, QRect(106, 145, 84, 20)).isEmpty(), "six digits under the left half");
        QVERIFY2(!inkBounds(r.image, QRect(200, 145, 84, 20)).isEmpty(), "six digits under the right half");
        QCOMPARE(testsupport::decodeBarcodes(r.image), QStringList{"EAN-13:4006381333931"});
    }

    void copies_data()
    {
        QTest::addColumn<QByteArray>("command");
        QTest::addColumn<int>("copies");
        QTest::newRow("none") << QByteArray() << 1;
        QTest::newRow("five") << QByteArray("^PQ5,0,1,Y") << 5;
        QTest::newRow("zero") << QByteArray("^PQ0") << 1;
        QTest::newRow("negative") << QByteArray("^PQ-3") << 1;
        // The number exceeds 32 bits and is held at eight nines instead of wrapping round.
        QTest::newRow("beyond the printer's count") << QByteArray("^PQ99999999999") << 99999999;
    }
    void copies()
    {
        QFETCH(QByteArray, command);
        QFETCH(int, copies);
        QCOMPARE(renderAt("^XA^FO0,0^GB5,5,5^FS" + command + "^XZ").copies, copies);
    }

    // Skipped commands are listed once, comments never; only the first format counts.
    void unknownCommands()
    {
        // ^MN comes twice in the first format and is listed once. ^MM stands before ^XA and ^PR in
        // the second format, so neither is listed, and the second box makes no element.
        const Rendering r = renderAt("^MMT^XA^MNY^FXa comment ^MNN~SD20^LRN^FO0,0^GB5,5,5^FS^XZ"
                                     "^XA^FO50,50^GB5,5,5^FS^PRX^XZ");
        QCOMPARE(r.unknownCommands, (QStringList{"^MN", "~SD", "^LR"}));
        QCOMPARE(r.elements.size(), 1);
    }

    // Input from anywhere must give a picture within bounds, never a crash or a hang.
    void hostileInput_data()
    {
        QTest::addColumn<QByteArray>("zpl");
        // The first number has twenty digits and overflows even 64 bits. 9e99 checks that an
        // exponent is not taken as a way to write a size.
        QTest::newRow("huge numbers") << QByteArray("^XA^FO99999999999999999999,-99999999999^A0N,99999999,99999999"
                                                    "^FDX^FS^BY99,99,99999^BCN,99999^FDA^FS^GB9e99,9e99,9e99,B,99^FS^XZ");
        QTest::newRow("negative sizes") << QByteArray("^XA^FO10,10^GB-5,-5,-5,W,-3^FS^A0N,-40,-3^FDx^FS^FB-9,-9,-99,X,-5"
                                                      "^FDy^FS^XZ");
        QTest::newRow("empty bar codes") << QByteArray("^XA^BY0,0,0^BCN,-1^FD^FS^BEN^FDabc^FS^B2N^FD^FS^BQN,9,0^FD^FS^XZ");
        // The largest QR code holds 2953 bytes, and fewer at level H, so 5000 cannot be encoded at
        // any size.
        QTest::newRow("too much for a QR code") << "^XA^BQN,2,10^FDHA," + QByteArray(5000, 'x') + "^FS^XZ";
        QTest::newRow("many block lines") << "^XA^A0N,5^FB10,9999,-9999,J,9999^FD" + QByteArray(3000, ' ') +
                                                 QByteArray("\\&").repeated(1000) + "^FS^XZ";
        // Every letter is wider than the block, so breaking the word must still move on by at
        // least one letter each time or it would never end.
        QTest::newRow("one long word") << "^XA^FB1,100^FD" + QByteArray(20000, 'W') + "^XZ";
        // Prefixes and delimiter are set to each other's characters and to line breaks, which are
        // otherwise skipped.
        QTest::newRow("prefix changes") << QByteArray("^XA^CC^^CC~~CT^^CD^^CC\n^CD\r^FO1,1^FDx^XZ");
        QTest::newRow("cut short") << QByteArray("^XA^FO10,10^A0N,40^FH^FD_4");
        QTest::newRow("lone prefixes") << QByteArray("^XA^^^~~~^A^A@^B^F");
        QByteArray noise;
        // The fixed seed gives the same bytes in each run, so a failure can be repeated. The
        // command noise below draws from the same generator, so changing the first loop changes
        // that row too.
        QRandomGenerator random(20240611);
        for (int i = 0; i < 64 * 1024; ++i)
            noise.append(char(random.bounded(256)));
        QTest::newRow("noise") << noise;
        // The leading ^XA opens a format, so the noise is read as its contents and not as text
        // before a label.
        QTest::newRow("noise in a format") << "^XA" + noise;
        // Noise made of the language's own characters reaches deeper into the commands.
        QByteArray words;
        const QByteArray alphabet("^~,0123456789ABCDEFGHQRSTXYZN_\\&- ");
        for (int i = 0; i < 64 * 1024; ++i)
            words.append(alphabet[random.bounded(int(alphabet.size()))]);
        QTest::newRow("command noise") << "^XA" + words;
    }
    void hostileInput()
    {
        QFETCH(QByteArray, zpl);
        for (int dpi : {203, 600}) {
            // No default size is given, so the picture's size follows from the input itself and
            // the cap is really put to work.
            const Rendering r = renderAt(zpl, dpi);
            QVERIFY(!r.image.isNull());
            QVERIFY(r.image.width() <= maxPictureSize().width() && r.image.height() <= maxPictureSize().height());
            QVERIFY(r.copies >= 1);
        }
    }

    // zpl2png's command line: help and version on standard output, "-" for standard input
    // and output, and a reason with a non-zero status for every error.
    void commandLine_data()
    {
        QTest::addColumn<QStringList>("args");   // "OUT" stands for a file in a fresh folder
        QTest::addColumn<QByteArray>("input");   // on standard input
        QTest::addColumn<int>("status");
        QTest::addColumn<QString>("said");       // the start of stdout, or a part of stderr on errors
        QTest::addColumn<bool>("png");           // a picture was written (to OUT or stdout)
        // The label's 100 x 50 dots are the size compared at the end of commandLine(); change both
        // together.
        const QByteArray label("^XA^PW100^LL50^FO10,10^GB50,20,3^FS^XZ");
        QTest::newRow("help") << QStringList{"--help"} << QByteArray() << 0 << "usage: zpl2png" << false;
        QTest::newRow("-h") << QStringList{"-h"} << QByteArray() << 0 << "usage: zpl2png" << false;
        QTest::newRow("version") << QStringList{"--version"} << QByteArray() << 0 << "zpl2png 0." << false;
        QTest::newRow("stdin to file") << QStringList{"-", "OUT"} << label << 0 << "" << true;
        QTest::newRow("stdin to stdout") << QStringList{"-", "-"} << label << 0 << "" << true;
        QTest::newRow("empty input") << QStringList{"-", "OUT"} << QByteArray() << 2 << "holds no label" << false;
        QTest::newRow("not ZPL") << QStringList{"-", "OUT"} << QByteArray("hello\n") << 2 << "holds no label" << false;
        QTest::newRow("missing file") << QStringList{"/nonexistent/x.zpl", "OUT"} << QByteArray() << 2
                                      << "cannot read /nonexistent/x.zpl: " << false;
        QTest::newRow("unwritable output") << QStringList{"-", "/nonexistent/x.png"} << label << 2
                                           << "cannot write /nonexistent/x.png: " << false;
        QTest::newRow("unknown option") << QStringList{"--frobnicate", "-", "OUT"} << label << 2 << "unknown option --frobnicate"
                                        << false;
        QTest::newRow("one file") << QStringList{"-"} << label << 2 << "an input and an output are needed" << false;
        QTest::newRow("bad dpi") << QStringList{"--dpi", "150", "-", "OUT"} << label << 2 << "--dpi takes 203, 300 or 600" << false;
    }
    void commandLine()
    {
        QFETCH(QStringList, args);
        QFETCH(QByteArray, input);
        QFETCH(int, status);
        QFETCH(QString, said);
        QFETCH(bool, png);
        // Each row gets its own folder, removed afterwards, so a picture left by an earlier row
        // cannot pass for this one's.
        QTemporaryDir dir;
        const QString out = dir.filePath(QStringLiteral("label.png"));
        // The anchors limit the replacement to an argument that is exactly OUT.
        args.replaceInStrings(QRegularExpression(QStringLiteral("^OUT$")), out);
        QProcess tool;
        // ZPL2PNG has to be defined by the build as a quoted string with the program's path, since
        // QStringLiteral accepts literals only.
        tool.start(QStringLiteral(ZPL2PNG), args);
        QVERIFY(tool.waitForStarted());
        tool.write(input);
        // Closing the channel gives the tool its end of input. Without it a tool reading to the
        // end would wait until the 30 seconds below run out.
        tool.closeWriteChannel();
        QVERIFY(tool.waitForFinished(30000));
        const QByteArray stdoutBytes = tool.readAllStandardOutput();
        const QString stderrText = QString::fromUtf8(tool.readAllStandardError());
        QCOMPARE(tool.exitCode(), status);
        // On success the text must start standard output, and an empty one matches anything,
        // including PNG bytes. On errors it may stand anywhere in standard error.
        if (status == 0)
            QVERIFY2(said.isEmpty() || QString::fromUtf8(stdoutBytes).startsWith(said), stdoutBytes.left(80).constData());
        else
            QVERIFY2(stderrText.contains(said), qPrintable(stderrText));
        // With "-" as the last argument the picture is read from standard output, otherwise from
        // the file. A missing file or bytes that are no PNG give a null image, which is what rows
        // without a picture expect.
        const QImage picture = args.contains(QStringLiteral("-")) && args.last() == QLatin1String("-")
                                   ? QImage::fromData(stdoutBytes, "PNG")
                                   : QImage(out);
        QCOMPARE(!picture.isNull(), png);
        if (png)
            QCOMPARE(picture.size(), QSize(100, 50));
    }
};

// Supplies main() and runs all slots. The class is declared in a .cpp file, so its moc output has
// to be included after it for Q_OBJECT to link.
QTEST_MAIN(TestZplRender)
#include "tst_zpl_render.moc"
