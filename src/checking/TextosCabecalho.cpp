/*
 * Creates the header's labels and keeps them by field name, so that one call can refill them all
 * from the dataset.
 */
#include "TextosCabecalho.h"

#include "ui/Accessibility.h"

#include "db/DataSet.h"

#include <QLabel>

namespace checking {

QLabel* TextosCabecalho::cria(const QString& field, QWidget* parent, const QColor& color)
{
    auto* label = new QLabel(parent);
    label->setObjectName(QStringLiteral("DBText_") + field);
    QFont f = label->font();
    f.setBold(true);
    label->setFont(f);
    QPalette p = label->palette();
    p.setColor(QPalette::WindowText, color);
    label->setPalette(p);
    platform::markCaptionedValue(label); // named after the caption before it
    // A second label for the same field replaces the first in the table, and mostra() then no
    // longer fills the first one.
    texts_.insert(field, label);
    return label;
}

void TextosCabecalho::mostra(const platform::DataSet& cabecalho) const
{
    // Without a row, or without the field, the text is cleared, so values of an earlier row do not
    // linger.
    const bool hasRow = cabecalho.active() && !cabecalho.isEmpty();
    for (auto it = texts_.cbegin(); it != texts_.cend(); ++it) {
        const platform::Field* f = hasRow ? cabecalho.findField(it.key()) : nullptr;
        it.value()->setText(f ? f->displayText() : QString());
    }
}

} // namespace checking
