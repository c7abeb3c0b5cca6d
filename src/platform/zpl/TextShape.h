#pragma once
// Text fields: one line, or a field block (^FB) that wraps words into lines of a given
// width with a line spacing, a justification and a hanging indent.

#include "LabelCanvas.h"

#include <QString>
#include <QStringList>

namespace platform::zpl::detail {

// The paragraphs of block text: "\&" starts a new line, "\\" is a backslash.
QStringList blockParagraphs(const QString& text);

// The shape of a text field; its anchor is the baseline of the first line (single line)
// or of the last line drawn (block).
FieldShape textShape(const Field& field, const QString& text);

} // namespace platform::zpl::detail
