#pragma once
// The divergence report of a closed check: its order, the invoice's number, series, key
// and supplier, and the three-way table as the "Divergências" window shows it.

#include "DadosTresVias.h"
#include "db/RowsDataSet.h"
#include "report/Report.h"

namespace checking {

// Lays `report` out over `linhas` (the rows go into `dados`, which the report reads).
void montaRelatorioDivergencias(platform::Report& report, platform::RowsDataSet& dados, const nfe::DadosTresVias& tresVias,
                                const QList<nfe::LinhaTresVias>& linhas);

} // namespace checking
