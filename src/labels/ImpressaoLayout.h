#pragma once
// Printing with a template layout: the layout's SQL (or a fixed one) is run with the
// label's parameters, and for each of its rows the ZPL template of the printer's
// resolution is filled and sent to the port. The program composes no ZPL of its own:
// every command comes from the stored template.

#include "DatabaseRoutines.h"

#include <QString>
#include <QStringList>

namespace platform {
class DataSet;
}
class TParametrosEtiquetaList;

namespace labels {

// A layout id as the messages write it: a plain number.
QString textoId(double id);

// Fills a template from the current row of `linha`: for each field N whose "<<N>>" the
// template holds exactly as written, every "<<N>>" is replaced, without regard to case,
// by the field's value as text; "<<UNICODE N>>" likewise by the value read as hexadecimal
// UTF-16 (low byte first). Placeholders of columns the row lacks stay as they are. The
// template is read once: a value put in is never taken for a placeholder. The names of
// placeholders whose value holds the printer's command characters (^ or ~, which no
// escaped value holds) are added to `comandos`, once each.
QString preencheModelo(const QString& modelo, const platform::DataSet& linha, QStringList* comandos = nullptr);

// The warning a preview shows for placeholders whose values hold command characters;
// empty for none.
QString avisoComandosNosValores(const QStringList& placeholders);

// The resolution code of this workstation's label printer ("1" 203 dpi, "2" 300 dpi,
// "3" 600 dpi) from the weighing-station parameters of the current company; "1" when the
// workstation has none.
QString codigoResolucao(const QString& databaseName = QString(data::kDataBase));

// The labels of layout `idLayout` filled for every row of its SQL, as they are sent (the
// same checks and errors as the printing below); `comandos` as preencheModelo gives it.
QStringList EtiquetasLayout(const TParametrosEtiquetaList& parametros, const QString& sqlFixa, const QString& resolucao,
                            double idLayout, const QString& databaseName = QString(data::kDataBase),
                            QStringList* comandos = nullptr);

// The dots per inch of a resolution code: 203, 300 or 600.
int dpiDaResolucao(const QString& codigo);

// Prints every row of layout `idLayout` to `porta`. A non-empty `sqlFixa` replaces the
// layout's SQL and a non-empty `resolucao` the workstation's resolution code. Returns true
// when every row was sent (also when there was none); any failure is raised with the
// message the checks name, and labels already sent stay printed.
bool ImprimirLayout(const TParametrosEtiquetaList& parametros, const QString& porta, const QString& sqlFixa,
                    const QString& resolucao, double idLayout, const QString& databaseName = QString(data::kDataBase));

} // namespace labels
