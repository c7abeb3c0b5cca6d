// Prints how long the redispatch detail window takes, on an order with 2,000 redispatch
// items, to open with all its rows (Conferir included, which makes the count rows the
// first time), and to write a quantity typed into every row and close the count with
// "&Fechar"; each beside the same statements run bare through QSqlQuery. Expects the
// order made by bench/redespacho.sh (order 9000002 of this year, company 101) in the
// database BENCH_DB (default bench_large). Puts the count back in situation "P" before
// each run, so it can run again.
#include "ConferenciaFisicaRedespacho.h"
#include "ConferenciaFisicaRedespachoDetalhe.h"
#include "Module.h"
#include "RedespachoSql.h"
#include "BenchDatabase.h"
#include "BenchSupport.h"
#include "TestDatabase.h"
#include "db/Query.h"
#include "ui/DataGrid.h"
#include "ui/DateEdit.h"
#include "ui/Messages.h"

#include <QApplication>
#include <QCheckBox>
#include <QElapsedTimer>
#include <QSqlError>
#include <QSqlQuery>
#include <QSqlRecord>
#include <QTimer>
#include <QtTest>
#include <cstdio>
#include <functional>

using Detalhe = TF_ConferenciaFisicaRedespachoDetalhe;

namespace {
// Goes into the SQL conditions and is also the number looked for in the workspace list, so both
// address the same order.
constexpr int kNumero = 9000002;
// The connection that each helper below runs on. main has to open it before the first of them is
// called, and it also passes its address to the module, so the object must outlive the module.
QSqlDatabase host;
// The year half of the order's key. It follows the clock, so an order generated in December is no
// longer found in January and main stops with code 2.
int ano() { return QDate::currentDate().year(); }

// Returns an invalid QVariant when the statement fails or gives no row. toInt() turns that into 0,
// so callers cannot tell a failed count from an empty one.
QVariant scalar(const QString& sql)
{
    QSqlQuery q(host);
    if (!q.exec(sql) || !q.next())
        return {};
    return q.value(0);
}
// A failing statement is printed and the run goes on; callers get no result to test.
void exec(const QString& sql)
{
    QSqlQuery q(host);
    if (!q.exec(sql))
        std::fprintf(stderr, "%s: %s\n", qPrintable(sql), qPrintable(q.lastError().text()));
}
// A bare condition without "where", so callers can put "where" before it or add further "and"
// terms after it.
QString ordem() { return QStringLiteral("ano_ordem_compra = %1 and numero_ordem_compra = %2").arg(ano()).arg(kNumero); }

// Clears the quantities as well as the situation, so each run writes every row again. The bare
// closing further down only matches an order in situation P or null and would update nothing on a
// closed one.
void reabre()
{
    exec(QStringLiteral("update tavro_mat.ordem_compra set situacao_redespacho = 'P', usuario_fechamento_redespacho = null,"
                        " data_fechamento_redespacho = null where ") + ordem());
    exec(QStringLiteral("update tavro_mat.ordem_compra_redespacho set quantidade_conferida = null where ") + ordem());
}

TF_ConferenciaFisicaRedespacho& workspace() { return *F_ConferenciaFisicaRedespacho(); }

// Runs the search again and then scans the loaded rows, comparing the order number only. Must
// precede each abre, because Conferir is pressed on the row made current here.
bool vaiParaOrdem()
{
    platform::Query& q = *workspace().Q_Redespacho;
    workspace().B_LocalizaClick();
    const int f = q.fieldByName(QStringLiteral("NUMERO_ORDEM_COMPRA")).index();
    for (int r = 0; r < q.recordCount(); ++r)
        if (q.rowValue(r, f).toInt() == kNumero) {
            // rowValue counts rows from 0 and setRecNo from 1: a match at r = 4 makes record 5
            // current.
            q.setRecNo(r + 1);
            return true;
        }
    return false;
}

// Presses "Conferir" and hands the window to `drive` once its modal loop runs; returns the
// milliseconds from the press to that moment.
double abre(const std::function<void(Detalhe&)>& drive)
{
    QElapsedTimer t;
    // Stays -1 when the click returns without a Detalhe window ever having been the active modal
    // one.
    double ms = -1;
    QTimer poll;
    // A zero-interval timer fires whenever the event loop has nothing else to do. B_ConferirClick
    // blocks in the window's modal loop, so this is how code gets to run while the window is open.
    poll.setInterval(0);
    QObject::connect(&poll, &QTimer::timeout, [&] {
        auto* w = qobject_cast<Detalhe*>(QApplication::activeModalWidget());
        if (!w)
            return;
        // Stopped before drive runs, because drive may process events itself (qWaitForWindowActive
        // does) and a live timer would enter this lambda a second time.
        poll.stop();
        // Taken before drive, so what drive does is not part of the opening time.
        ms = t.nsecsElapsed() / 1e6;
        // drive may close the window, and a closed window may be deleted. The guarded pointer
        // turns null in that case; otherwise a window still visible is closed so that the click
        // can return.
        const QPointer<Detalhe> guard(w);
        drive(*w);
        if (guard && guard->isVisible())
            guard->close();
    });
    poll.start();
    t.start();
    workspace().B_ConferirClick();
    poll.stop();
    return ms;
}

// Writes the values into the text, since leTudo executes plain SQL without bindings. Both values
// are integers and need no quoting, and neither placeholder is part of the other, so the order of
// the replacements does not matter.
QString comValores(QString sql)
{
    sql.replace(QStringLiteral(":NUMERO_ORDEM_COMPRA"), QString::number(kNumero), Qt::CaseInsensitive);
    sql.replace(QStringLiteral(":ANO_ORDEM_COMPRA"), QString::number(ano()), Qt::CaseInsensitive);
    return sql;
}

// Fetches every column of every row, so the bare figure includes the transfer of the data and not
// just the execution. A failed query is printed and counts as 0 rows.
int leTudo(const QString& sql)
{
    QSqlQuery q(host);
    // Has to be set before exec. It lets the driver skip keeping earlier rows for scrolling back.
    q.setForwardOnly(true);
    if (!q.exec(sql)) {
        std::fprintf(stderr, "%s\n", qPrintable(q.lastError().text()));
        return 0;
    }
    int rows = 0;
    const int columns = q.record().count();
    while (q.next()) {
        for (int c = 0; c < columns; ++c)
            q.value(c);
        ++rows;
    }
    return rows;
}

// Takes a copy, so the caller's order survives the sort. With an even count it picks the upper
// middle: of 4 values, the third smallest. The vector must not be empty, which holds because main
// makes at least one run.
double median(std::vector<double> v)
{
    std::sort(v.begin(), v.end());
    return v[v.size() / 2];
}

void linha(const char* what, double ms, const char* goal, const QString& extra = {})
{
    std::printf("%-52s %8.1f ms  %-9s %s\n", what, ms, goal, qPrintable(extra));
    std::fflush(stdout);
}
} // namespace

int main(int argc, char** argv)
{
    // Must precede QApplication, whose constructor picks the platform plugin for good.
    offscreenWithoutDisplay();
    QApplication app(argc, argv);
    // Unset, unreadable, zero and negative values all give 3 runs.
    const int runs = qEnvironmentVariableIntValue("BENCH_RUNS") > 0 ? qEnvironmentVariableIntValue("BENCH_RUNS") : 3;
    const QString database = qEnvironmentVariable("BENCH_DB", QStringLiteral("bench_large"));
    host = openBenchDatabase(database, "bench/redespacho.sh");
    if (!host.isOpen())
        return 2;
    if (scalar(QStringLiteral("select count(*) from tavro_mat.ordem_compra where ") + ordem()).toInt() != 1) {
        std::fprintf(stderr, "no order %d/%d: run bench/redespacho.sh\n", ano(), kNumero);
        return 2;
    }
    // Executed on the connection that the module gets below, with the same company number that is
    // selected in the workspace.
    exec(QStringLiteral("select tavro.pkg_tavro_set_empresa(101)"));
    // Answers Yes to confirmations and OK to the rest, so no message waits for a user in the
    // middle of a timed step; the text still reaches stderr.
    platform::setMessageResponder([](const QString& text, platform::MsgType type, int) {
        std::fprintf(stderr, "message: %s\n", qPrintable(text));
        return type == platform::MsgType::Confirmation ? int(platform::mrYes) : int(platform::mrOk);
    });
    module::load();
    module::DBSync(&host);
    // The form has to exist before workspace() is called, because that function dereferences the
    // form pointer.
    module::Ex_F_ConferenciaFisicaRedespacho(false);
    TF_ConferenciaFisicaRedespacho& ws = workspace();
    ws.setEmpresaSelecionada(101);
    ws.PgC_Suprimentos->setCurrentWidget(ws.TabS_Redespachos);
    // With all five boxes ticked, the search does not depend on which situation the order is in.
    for (QCheckBox* box : {ws.CkB_Aguardando, ws.CkB_ConferenciaFisica, ws.CkB_Aceito, ws.CkB_Recusado, ws.CkB_Concluido})
        box->setChecked(true);
    ws.edtDataInicial->setDate(QDate::currentDate());
    ws.edtDataFinal->setDate(QDate::currentDate());
    // Read before the first Conferir, which makes these rows. It only decides the remark printed
    // with the result.
    const bool primeira = scalar(QStringLiteral("select count(*) from tavro_mat.ordem_compra_redespacho where ") + ordem()).toInt() == 0;

    // --- opening (Conferir makes the count rows on the first run) ----------------------------
    reabre();
    std::vector<double> open;
    int rows = 0;
    for (int r = 0; r < runs; ++r) {
        if (!vaiParaOrdem()) {
            std::fprintf(stderr, "order %d not listed by the workspace\n", kNumero);
            return 2;
        }
        // The lambda leaves the window open, so abre closes it. rows keeps the count of the last
        // run.
        open.push_back(abre([&](Detalhe& w) { rows = w.Q_ItemOrdemCompra->recordCount(); }));
    }
    std::printf("redispatched order %d/%d: %d count rows; median of %d runs%s\n", ano(), kNumero, rows, runs,
                primeira ? " (the first one made the count rows)" : "");
    linha("open the window with all rows", median(open), "(< 300)", QStringLiteral("%1 rows").arg(rows));
    const QString cabecalho = comValores(checking::sql::cabecalhoRedespacho().join(u'\n'));
    const QString itens = comValores(checking::sql::itemOrdemCompraRedespacho().join(u'\n'));
    // The count rows exist by now, so this compares with a repeated opening rather than with the
    // one that made them. rows is overwritten with the count read here, which the typing runs are
    // checked against.
    const double openBare = medianMs(runs * 3, [&] {
        exec(QStringLiteral("select tavro_mat.gera_ordem_compra_redespacho(%1, %2)").arg(ano()).arg(kNumero));
        leTudo(cabecalho);
        rows = leTudo(itens);
    });
    linha("  bare: generation, header and item queries", openBare, "");

    // --- typing every row, then "&Fechar" ---------------------------------------------------
    std::vector<double> typing, closing;
    for (int r = 0; r < runs; ++r) {
        reabre();
        if (!vaiParaOrdem())
            return 2;
        // Each run types another number: 3, 4 and 5 with three runs. Up to the seventh run that is
        // one key per row; from the eighth (10) it is two.
        const QString value = QString::number(3 + r);
        double typed = 0, closed = 0;
        abre([&](Detalhe& w) {
            platform::DataGrid& grid = *w.View_ItensOrdemCompra;
            // Key presses are sent to the focus widget, which exists only while the application
            // has an active window.
            if (!QTest::qWaitForWindowActive(&w))
                std::fprintf(stderr, "the window did not become active\n");
            grid.setFocus();
            grid.setFocusedCell(0, grid.columnIndex(QStringLiteral("View_ItensOrdemCompraQUANTIDADE_CONFERIDA")));
            const int n = w.Q_ItemOrdemCompra->recordCount();
            QElapsedTimer t;
            t.start();
            for (int i = 0; i < n; ++i) {
                // The focus widget is asked for again before each key, since typing can open an
                // editor that takes the focus. Nothing here moves the cursor, so the loop depends
                // on Return leading to the next row.
                QTest::keyClicks(QApplication::focusWidget(), value);
                QTest::keyClick(QApplication::focusWidget(), Qt::Key_Return);
                // what the event loop does between two keystrokes: closed editors deleted
                QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
            }
            typed = t.nsecsElapsed() / 1e6;
            t.restart();
            // click() calls directly connected slots before it returns, so the time read next
            // includes their work.
            w.B_Conferir->click();
            closed = t.nsecsElapsed() / 1e6;
        });
        // Reads the result back from the tables after the timing. A mismatch is printed, but the
        // run's figures still enter the medians.
        const int written = scalar(QStringLiteral("select count(*) from tavro_mat.ordem_compra_redespacho where ") + ordem() +
                                   QStringLiteral(" and quantidade_conferida = ") + value).toInt();
        const QString situacao = scalar(QStringLiteral("select situacao_redespacho from tavro_mat.ordem_compra where ") + ordem()).toString();
        if (written != rows || situacao != QLatin1String("F"))
            std::fprintf(stderr, "run %d: %d of %d rows written, situation %s\n", r + 1, written, rows, qPrintable(situacao));
        typing.push_back(typed);
        closing.push_back(closed);
    }
    linha("type a quantity into every row (kept in the window)", median(typing), "");
    linha("\"&Fechar\": write them and close the count", median(closing), "(< 1000)");
    // The keys are collected outside the timed part, so the bare run measures only updates by key.
    std::vector<qlonglong> ids;
    {
        QSqlQuery q(host);
        q.exec(QStringLiteral("select id_ordem_compra_redespacho from tavro_mat.ordem_compra_redespacho where ") + ordem());
        while (q.next())
            ids.push_back(q.value(0).toLongLong());
    }
    int round = 0;
    const double closingBare = medianMs(runs, [&] {
        reabre();
        ++round;
        QSqlQuery upd(host);
        upd.prepare(QStringLiteral("update tavro_mat.ordem_compra_redespacho set quantidade_conferida = ?"
                                   " where id_ordem_compra_redespacho = ?"));
        host.transaction();
        // Runs on the same connection, hence inside the transaction just begun, and holds the
        // order's row lock until the commit.
        exec(QStringLiteral("select situacao_redespacho from tavro_mat.ordem_compra where ") + ordem() + QStringLiteral(" for update"));
        for (qlonglong id : ids) {
            // Gives 11, 12, 13 in the first rounds and stays between 10 and 16; round 7 is back at
            // 10.
            upd.bindValue(0, 10 + round % 7);
            upd.bindValue(1, id);
            upd.exec();
        }
        host.commit();
        // Comes after the commit, as a statement of its own. coalesce makes a null situation count
        // as open.
        exec(QStringLiteral("update tavro_mat.ordem_compra set situacao_redespacho = 'F', usuario_fechamento_redespacho = 'demo',"
                            " data_fechamento_redespacho = current_date where ") + ordem() +
             QStringLiteral(" and coalesce(situacao_redespacho, 'P') = 'P'"));
    });
    linha("  bare: lock, 2,000 updates in one transaction, situation", closingBare, "",
          QStringLiteral("(includes putting the count back)"));
    reabre();
    // The module is shut down before it is unloaded, and both happen while host is still open.
    module::LibExit();
    module::unload();
    return 0;
}
