#pragma once
// The named values a label layout's SQL is run with: the label thread fills the list, the
// layout printing binds every parameter of the SQL from it.

#include "db/FieldType.h"

#include <QString>
#include <QVariant>
#include <memory>
#include <vector>

struct TParametrosEtiqueta
{
    QString nome;                // compared without regard to case
    QVariant valor;              // number, text, date-time, integer or null
    platform::FieldType tipoDados = platform::FieldType::Unknown;
};
using PParametrosEtiqueta = TParametrosEtiqueta*;

// Owns its records. Names need not be unique: a lookup gives the first match.
class TParametrosEtiquetaList
{
public:
    TParametrosEtiquetaList() = default;
    TParametrosEtiquetaList(const TParametrosEtiquetaList&) = delete;
    TParametrosEtiquetaList& operator=(const TParametrosEtiquetaList&) = delete;

    // Takes the record (allocated with new) and returns its index.
    int Add(PParametrosEtiqueta parametro);
    int add(const QString& nome, const QVariant& valor, platform::FieldType tipoDados);
    PParametrosEtiqueta Get(int index) const;
    int Count() const { return static_cast<int>(items_.size()); }
    // The first entry whose name equals `nome` once both are upper-cased; none when absent.
    PParametrosEtiqueta GetParam(const QString& nome) const;

private:
    std::vector<std::unique_ptr<TParametrosEtiqueta>> items_;
};
