#pragma once
// Checks on grids of the grid layer, shared by the window tests.

#include "KeyBurst.h"
#include "ui/DataGrid.h"
#include "ui/GridModel.h"

#include <QApplication>
#include <QLineEdit>

#include <QHeaderView>
#include <QStyle>
#include <QtTest>

namespace testsupport {

// Every visible column is wide enough for its caption and, unless it is one that shrinks
// when the room is short, for each of its values as the grid shows them: the header
// draws its caption 3 pixels in from each side, a cell draws its text inside the style's
// focus-frame margin plus a pixel on each side, and the grid line takes a pixel. Check QTest::currentTestFailed() after calling.
inline void verifyColumnsShowWholeValues(const platform::DataGrid& grid)
{
    const int textMargin = grid.style()->pixelMetric(QStyle::PM_FocusFrameHMargin, nullptr, &grid) + 1;
    const QFontMetrics header = grid.horizontalHeader()->fontMetrics();
    for (int c = 0; c < grid.columnCount(); ++c) {
        if (grid.isColumnHidden(c))
            continue;
        const platform::GridColumn& column = grid.column(c);
        const int width = grid.columnWidth(c);
        QVERIFY2(width >= header.horizontalAdvance(column.caption) + 6,
                 qPrintable(QStringLiteral("caption \"%1\" in %2 px").arg(column.caption).arg(width)));
        if (column.shrinks) // may be cut when the room is short; its tooltip shows it whole
            continue;
        for (int r = 0; r < grid.gridModel()->rowCount(); ++r) {
            const QString text = grid.gridModel()->displayText(r, c);
            const int needed = QFontMetrics(grid.cellStyle(r, c, false).font).horizontalAdvance(text) + 2 * textMargin + 1;
            QVERIFY2(width >= needed, qPrintable(QStringLiteral("%1: \"%2\" needs %3 px, has %4")
                                                     .arg(column.caption, text).arg(needed).arg(width)));
        }
    }
}

// A point of a widget as its window sees it: clicks sent there go through the event
// queue to whatever widget is under that point (an open cell editor included), as a
// person's click does.
inline QPoint pointInWindow(const QWidget& widget, QPoint local)
{
    return widget.mapTo(widget.window(), local);
}

inline void clickAt(const QWidget& widget, QPoint local)
{
    QTest::mouseClick(widget.window()->windowHandle(), Qt::LeftButton, {}, pointInWindow(widget, local));
}

// A click (or a double click) on the middle of a grid cell, through the window.
inline void clickCell(const platform::DataGrid& grid, int row, int column, bool doubleClick = false)
{
    const QPoint centre = grid.visualRect(grid.gridModel()->index(row, column)).center();
    if (doubleClick)
        QTest::mouseDClick(grid.window()->windowHandle(), Qt::LeftButton, {}, pointInWindow(*grid.viewport(), centre));
    else
        clickAt(*grid.viewport(), centre);
}

// The ways a person reaches a filled cell to type a new value into it, for `_data()`
// tables: a click on the current cell; a click on it from the row above; a click and, at
// once or after a pause, a second click into the editor the first one opened; a value
// typed into the cell above and Enter or Tab, then a click into the editor that opened
// here; F2 (and a click after it); a key typed on the cell; a double click.
inline QStringList waysIntoACell()
{
    return {QStringLiteral("click"), QStringLiteral("click twice"), QStringLiteral("click from the row above"),
            QStringLiteral("typed, enter, click"),
            QStringLiteral("typed, tab, click"), QStringLiteral("F2"), QStringLiteral("F2, click"),
            QStringLiteral("typing"), QStringLiteral("double click")};
}

// Brings the grid's cell (row, column) where the next key typed replaces its value, the
// way `way` says, every event through the window's event queue, with `pauseMs` where a
// person may pause. The "typed, ..." ways first type `above` into the cell of the row
// before (Enter and Tab must lead from there to this cell). Check
// QTest::currentTestFailed() after calling.
inline void reachCell(platform::DataGrid& grid, int row, int column, const QString& way, int pauseMs, const QString& above)
{
    const auto pause = [&] {
        if (pauseMs > 0)
            QTest::qWait(pauseMs);
    };
    const auto editing = [] { return qobject_cast<QLineEdit*>(QApplication::focusWidget()) != nullptr; };
    grid.setFocus();
    const bool fromAbove = way.startsWith(QLatin1String("typed")) || way.endsWith(QLatin1String("row above"));
    grid.setFocusedCell(fromAbove ? row - 1 : row, column);
    if (way == QLatin1String("click") || way == QLatin1String("click twice")) {
        clickCell(grid, row, column);
        QVERIFY2(editing(), "a click on the current cell opens its editor at once");
        pause();
        if (way == QLatin1String("click twice"))
            clickCell(grid, row, column);
    } else if (way == QLatin1String("click from the row above")) {
        clickCell(grid, row, column);
        pause();
    } else if (fromAbove) {
        typeKeys(&grid, above);
        pressKey(&grid, way.contains(QLatin1String("tab")) ? Qt::Key_Tab : Qt::Key_Return);
        QCOMPARE(grid.currentIndex(), grid.gridModel()->index(row, column));
        QVERIFY2(editing(), "Enter and Tab open the next cell's editor");
        pause();
        clickCell(grid, row, column);
    } else if (way.startsWith(QLatin1String("F2"))) {
        pressKey(&grid, Qt::Key_F2);
        QVERIFY(editing());
        pause();
        if (way.endsWith(QLatin1String("click")))
            clickCell(grid, row, column);
    } else if (way == QLatin1String("double click")) {
        clickCell(grid, row, column, true);
        pause();
    } else {
        QCOMPARE(way, QStringLiteral("typing"));
        pause();
    }
    QCOMPARE(grid.currentIndex(), grid.gridModel()->index(row, column));
    if (auto* editor = qobject_cast<QLineEdit*>(QApplication::focusWidget())) {
        QCOMPARE(editor->selectedText(), editor->text()); // what is typed next replaces it
    }
}

} // namespace testsupport
