#pragma once
// The columns the checking windows' item grids share: values shown but never typed
// (skipped by the focus), and the counted quantity.

#include "ui/DataGrid.h"

namespace checking {

// A column named after its grid and field, read only and skipped by Tab, Enter and the
// arrows; headers centred unless told otherwise.
inline platform::GridColumn colunaSomenteLeitura(const QString& grid, const QString& caption, const QString& field, int width = 0,
                                                 Qt::Alignment header = Qt::AlignCenter)
{
    platform::GridColumn c{grid + field, caption, field, width};
    c.editing = false;
    c.focusing = false;
    c.headerAlignment = header;
    return c;
}

// "Quantidade Conferida": typed with up to four decimals, shown as ",0.0000".
inline platform::GridColumn colunaQuantidadeConferida(const QString& grid)
{
    platform::GridColumn c = colunaSomenteLeitura(grid, QStringLiteral("Quantidade Conferida"), QStringLiteral("QUANTIDADE_CONFERIDA"), 139);
    c.focusing = true;
    c.editor = platform::EditorKind::Currency;
    c.decimals = 4;
    c.displayFormat = QStringLiteral(",0.0000;-,0.0000");
    c.alignment = Qt::AlignRight | Qt::AlignVCenter;
    return c;
}

} // namespace checking
