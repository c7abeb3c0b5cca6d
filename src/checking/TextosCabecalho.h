#pragma once
// The read-only texts of a detail window's header: one bold label per field of the header
// dataset ("DBText_<field>"), in a colour of its own, filled from the dataset's current row.

#include <QColor>
#include <QHash>
#include <QString>

class QLabel;
class QWidget;
namespace platform {
class DataSet;
}

namespace checking {

class TextosCabecalho
{
public:
    QLabel* cria(const QString& field, QWidget* parent, const QColor& color);
    QLabel* texto(const QString& field) const { return texts_.value(field); }
    // Every text from the current row; empty texts when the dataset has none.
    void mostra(const platform::DataSet& cabecalho) const;

private:
    QHash<QString, QLabel*> texts_;
};

} // namespace checking
