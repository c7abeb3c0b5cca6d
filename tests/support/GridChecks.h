#pragma once
// Checks on grids of the grid layer, shared by the window tests.

#include "ui/DataGrid.h"
#include "ui/GridModel.h"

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

} // namespace testsupport
