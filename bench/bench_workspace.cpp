// Prints how long the workspace takes, on the large generated data set, to open its
// purchase list for one company and one week, and to tick "Selecionar Todos" over about
// 5,000 rows. Expects the database made by `BENCH_KEEP=1 bench/load_data.sh`
// (name in BENCH_DB, default bench_large) on the private instance.
#include "ConferenciaFisicaRedespacho.h"
#include "Module.h"
#include "WorkspaceSql.h"
#include "BenchDatabase.h"
#include "BenchDatabase.h"
#include "BenchSupport.h"
#include "TestDatabase.h"
#include "db/Database.h"
#include "db/Query.h"
#include "ui/DateEdit.h"
#include "ui/Messages.h"

#include <QApplication>
#include <QCheckBox>
#include <QElapsedTimer>
#include <QSqlError>
#include <QSqlQuery>
#include <algorithm>
#include <cstdio>
#include <vector>


int main(int argc, char** argv)
{
    // Handled before the application and the connection are made, so the query text can be printed
    // without a display or a database.
    if (argc > 1 && qstrcmp(argv[1], "--print-sql") == 0) {
        std::printf("%s\n", qPrintable(checking::sql::compras().join(u'\n')));
        return 0;
    }
    offscreenWithoutDisplay();
    QApplication app(argc, argv);
    const QString database = qEnvironmentVariable("BENCH_DB", QStringLiteral("bench_large"));
    QSqlDatabase host = openBenchDatabase(database, "BENCH_KEEP=1 bench/load_data.sh");
    if (!host.isOpen())
        return 2;
    QSqlQuery(host).exec(QStringLiteral("select tavro.pkg_tavro_set_empresa(101)"));
    // Answers OK to every message, confirmations included, so that none holds up a timed step.
    platform::setMessageResponder([](const QString& text, platform::MsgType, int) {
        std::fprintf(stderr, "message: %s\n", qPrintable(text));
        return int(platform::mrOk);
    });
    module::load();
    module::DBSync(&host);
    // Creates the form whose pointer is dereferenced on the next line, so the order of these calls
    // matters.
    module::Ex_F_ConferenciaFisicaRedespacho(false);
    TF_ConferenciaFisicaRedespacho& w = *F_ConferenciaFisicaRedespacho();
    w.setEmpresaSelecionada(101);
    for (QCheckBox* box : {w.CkB_AguardandoCompra, w.CkB_LiberadoCompra, w.CkB_ConferenciaFisicaCompra,
                           w.CkB_ConferidoCompra, w.CkB_ConcluidoCompra})
        box->setChecked(true);

    const QDate end = QDate::currentDate();
    // Both ends count, so six days back makes a week: the 8th to the 14th when today is the 14th.
    w.edtDataInicial->setDate(end.addDays(-6));
    w.edtDataFinal->setDate(end);
    int rows = 0;
    // The dates stay the same, so each of the seven rounds repeats the whole search; rows keeps
    // the last count.
    const double week = medianMs(7, [&] {
        w.B_LocalizaClick();
        rows = w.Qr_Compras->recordCount();
    });
    std::printf("purchase list, company 101, one week:   %7.1f ms  (%d rows)\n", week, rows);

    // Widens the range to about half a year to get enough rows. This search runs before the timer
    // starts and is not part of the figure.
    w.edtDataInicial->setDate(end.addDays(-183));
    w.B_LocalizaClick();
    rows = w.Qr_Compras->recordCount();
    // Starts the marking from the first record, whatever row the search left current.
    w.Qr_Compras->first();
    QElapsedTimer timer;
    timer.start();
    // Called directly instead of through the check box, so only the marking itself is timed. The
    // ticked count printed next shows how many rows it reached.
    w.MarcaMesmaSituacao(1);
    const double selectAll = timer.nsecsElapsed() / 1e6;
    std::printf("\"Selecionar Todos\" over %d rows:       %7.1f ms  (%d ticked)\n", rows, selectAll,
                w.QuantidadeSelecionada());
    // Shut down before unloading, while the connection handed to the module is still open.
    module::LibExit();
    module::unload();
    return 0;
}
