/*
 * Appends label parameters and finds them by index or by name; nothing is removed here, so an
 * index that Add returned keeps leading to the same record.
 */
#include "ParametrosEtiqueta.h"

int TParametrosEtiquetaList::Add(PParametrosEtiqueta parametro)
{
    items_.emplace_back(parametro);
    return Count() - 1;
}

int TParametrosEtiquetaList::add(const QString& nome, const QVariant& valor, platform::FieldType tipoDados)
{
    return Add(new TParametrosEtiqueta{nome, valor, tipoDados});
}

PParametrosEtiqueta TParametrosEtiquetaList::Get(int index) const
{
    // With two entries, 1 gives the last; -1 and 2 give null.
    return index >= 0 && index < Count() ? items_[size_t(index)].get() : nullptr;
}

PParametrosEtiqueta TParametrosEtiquetaList::GetParam(const QString& nome) const
{
    const QString wanted = nome.toUpper();
    for (const auto& item : items_)
        if (item->nome.toUpper() == wanted)
            return item.get();
    return nullptr;
}
