// Prints how the purchase checking window keeps up with a checker on checks of 2,000 and
// of 10,000 items: opening with all rows; typing a count and Enter into every row, each
// row written as it is left and what changed painted after it as a screen would be (off
// screen), per row median and 99th percentile beside the bare per-row transaction (the
// check's lock, the same update, commit; prepared, on the same connection); and closing
// with "&Conferido". Expects the checks made by bench/checking.sh (orders 9000001 and
// 9000002 of this year, company 101) in the database BENCH_DB (default bench_large).
// Puts the checks back in situation "E" before each step, so it can run again.
#include "ConferenciaFisicaRedespacho.h"
#include "ConferenciaFisicaRedespachoComprasDetalhe.h"
#include "ComprasDetalheSql.h"
#include "Module.h"
#include "BenchDatabase.h"
#include "BenchSupport.h"
#include "TestDatabase.h"
#include "db/Database.h"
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

using Detalhe = TF_ConferenciaFisicaRedespachoComprasDetalhe;

namespace {
QSqlDatabase host;
int numero = 0; // the order being measured
int ano() { return QDate::currentDate().year(); }

QVariant scalar(const QString& sql)
{
    QSqlQuery q(host);
    if (!q.exec(sql) || !q.next())
        return {};
    return q.value(0);
}
void exec(const QString& sql)
{
    QSqlQuery q(host);
    if (!q.exec(sql))
        std::fprintf(stderr, "%s: %s\n", qPrintable(sql), qPrintable(q.lastError().text()));
}
QString ordem() { return QStringLiteral("ano_ordem_compra = %1 and numero_ordem_compra = %2").arg(ano()).arg(numero); }

// The check in situation "E", not closed; `quantidades` false also clears the items.
void reabre(bool quantidades)
{
    exec(QStringLiteral("update tavro_mat.conferencia_fisica_oc set situacao = 'E', usuario_fechamento = null,"
                        " data_fechamento = null where ") + ordem());
    if (!quantidades)
        exec(QStringLiteral("update tavro_mat.item_conferencia_fisica_oc set quantidade_conferida = null where ") + ordem());
}

TF_ConferenciaFisicaRedespacho& workspace() { return *F_ConferenciaFisicaRedespacho(); }

// Makes the order's row the workspace's current one (the list is read again first).
bool vaiParaOrdem()
{
    platform::Query& q = *workspace().Qr_Compras;
    workspace().B_LocalizaClick();
    const int f = q.fieldByName(QStringLiteral("NUMERO_ORDEM_COMPRA")).index();
    for (int r = 0; r < q.recordCount(); ++r)
        if (q.rowValue(r, f).toInt() == numero) {
            q.setRecNo(r + 1);
            return true;
        }
    std::fprintf(stderr, "order %d not listed by the workspace\n", numero);
    return false;
}

// Presses "Conferir" on the workspace and hands the checking window to `drive` as soon
// as its modal loop runs; returns the milliseconds from the press to that moment. The
// window is closed afterwards when still open.
double abre(const std::function<void(Detalhe&)>& drive)
{
    QElapsedTimer t;
    double ms = -1;
    QTimer poll;
    poll.setInterval(0);
    QObject::connect(&poll, &QTimer::timeout, [&] {
        auto* w = qobject_cast<Detalhe*>(QApplication::activeModalWidget());
        if (!w)
            return;
        poll.stop();
        ms = t.nsecsElapsed() / 1e6;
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

double median(std::vector<double> v)
{
    std::sort(v.begin(), v.end());
    return v[v.size() / 2];
}
double p99(std::vector<double> v)
{
    std::sort(v.begin(), v.end());
    return v[std::min(v.size() - 1, v.size() * 99 / 100)];
}

void linha(const QString& what, double ms, const QString& goal, const QString& extra = {})
{
    std::printf("%-58s %9.2f ms  %-14s %s\n", qPrintable(what), ms, qPrintable(goal), qPrintable(extra));
    std::fflush(stdout);
}

// Every figure of one check.
bool mede(int runs)
{
    const double id = scalar(QStringLiteral("select id_conferencia_fisica_oc from tavro_mat.conferencia_fisica_oc where ") + ordem()).toDouble();
    const int itens = scalar(QStringLiteral("select count(*) from tavro_mat.item_conferencia_fisica_oc where ") + ordem()).toInt();
    if (id <= 0) {
        std::fprintf(stderr, "no check for order %d/%d: run bench/checking.sh\n", ano(), numero);
        return false;
    }
    std::printf("\ncheck %.0f of order %d/%d: %d items\n", id, ano(), numero, itens);

    // --- opening ---------------------------------------------------------------------------
    reabre(false);
    std::vector<double> open;
    int rows = 0;
    for (int r = 0; r < runs; ++r) {
        if (!vaiParaOrdem())
            return false;
        open.push_back(abre([&](Detalhe& w) { rows = w.Q_ItemConferenciaFisica->recordCount(); }));
    }
    linha(QStringLiteral("open the window with all rows (median of %1)").arg(runs), median(open), QStringLiteral("(< 1000)"),
          QStringLiteral("%1 rows").arg(rows));

    // --- a count and Enter into every row, the window painted after each -----------------------
    reabre(false);
    if (!vaiParaOrdem())
        return false;
    std::vector<double> perRow;
    abre([&](Detalhe& w) {
        platform::DataGrid& grid = *w.View_ItensOrdemCompra;
        if (!QTest::qWaitForWindowActive(&w))
            std::fprintf(stderr, "the window did not become active\n");
        grid.setFocus();
        grid.setFocusedCell(0, grid.columnIndex(QStringLiteral("View_ItensOrdemCompraQUANTIDADE_CONFERIDA")));
        w.repaint();
        const int n = w.Q_ItemConferenciaFisica->recordCount();
        perRow.reserve(n);
        for (int i = 0; i < n; ++i) {
            QElapsedTimer t;
            t.start();
            QTest::keyClicks(QApplication::focusWidget(), QStringLiteral("7"));
            QTest::keyClick(QApplication::focusWidget(), Qt::Key_Return);
            // What the event loop does between two keystrokes of a person: the closed cell
            // editor is deleted and what changed on screen is painted.
            QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
            QCoreApplication::processEvents();
            perRow.push_back(t.nsecsElapsed() / 1e6);
        }
    });
    const int written = scalar(QStringLiteral("select count(*) from tavro_mat.item_conferencia_fisica_oc where ") + ordem() +
                               QStringLiteral(" and quantidade_conferida = 7")).toInt();
    if (written != itens)
        std::fprintf(stderr, "%d of %d items written\n", written, itens);

    // The bare per-row transaction: lock the check, update one item, commit; prepared.
    std::vector<qlonglong> ids;
    {
        QSqlQuery q(host);
        q.exec(QStringLiteral("select id_item_conferencia_fisica_oc from tavro_mat.item_conferencia_fisica_oc where ") + ordem());
        while (q.next())
            ids.push_back(q.value(0).toLongLong());
    }
    std::vector<double> bare;
    {
        QSqlQuery lock(host), upd(host);
        lock.prepare(QStringLiteral("select situacao from tavro_mat.conferencia_fisica_oc where id_conferencia_fisica_oc = ? for update"));
        upd.prepare(QStringLiteral("update tavro_mat.item_conferencia_fisica_oc set quantidade_conferida = ?"
                                   " where id_item_conferencia_fisica_oc = ?"));
        bare.reserve(ids.size());
        for (qlonglong item : ids) {
            QElapsedTimer t;
            t.start();
            host.transaction();
            lock.bindValue(0, id);
            lock.exec();
            lock.next();
            upd.bindValue(0, 8);
            upd.bindValue(1, item);
            if (!upd.exec())
                std::fprintf(stderr, "%s\n", qPrintable(upd.lastError().text()));
            host.commit();
            bare.push_back(t.nsecsElapsed() / 1e6);
        }
    }
    const double limit = 1.3 * median(bare) + 5;
    linha(QStringLiteral("per row: count, Enter, write, paint (median)"), median(perRow),
          QStringLiteral("(<= %1)").arg(limit, 0, 'f', 2), QStringLiteral("%1 rows").arg(perRow.size()));
    linha(QStringLiteral("per row: count, Enter, write, paint (p99)"), p99(perRow), QStringLiteral("(< 50)"),
          QStringLiteral("worst %1 ms").arg(*std::max_element(perRow.begin(), perRow.end()), 0, 'f', 1));
    linha(QStringLiteral("  bare per-row transaction: lock, update, commit (median)"), median(bare), QString());
    linha(QStringLiteral("  bare per-row transaction (p99)"), p99(bare), QString());

    // --- "&Conferido" ------------------------------------------------------------------------
    std::vector<double> closing;
    for (int r = 0; r < runs; ++r) {
        reabre(true);
        if (!vaiParaOrdem())
            return false;
        double ms = 0;
        abre([&](Detalhe& w) {
            QElapsedTimer t;
            t.start();
            w.B_Conferir->click();
            ms = t.nsecsElapsed() / 1e6;
        });
        const QString now = scalar(QStringLiteral("select situacao from tavro_mat.conferencia_fisica_oc where ") + ordem()).toString();
        if (now != QLatin1String("F"))
            std::fprintf(stderr, "run %d: the check is in situation %s after \"&Conferido\"\n", r + 1, qPrintable(now));
        closing.push_back(ms);
    }
    linha(QStringLiteral("\"&Conferido\" (median of %1)").arg(runs), median(closing), QStringLiteral("(< 1000)"));
    reabre(false);
    return true;
}
} // namespace

int main(int argc, char** argv)
{
    offscreenWithoutDisplay();
    QApplication app(argc, argv);
    const int runs = qEnvironmentVariableIntValue("BENCH_RUNS") > 0 ? qEnvironmentVariableIntValue("BENCH_RUNS") : 3;
    const QString database = qEnvironmentVariable("BENCH_DB", QStringLiteral("bench_large"));
    host = openBenchDatabase(database, "bench/checking.sh");
    if (!host.isOpen())
        return 2;
    exec(QStringLiteral("select tavro.pkg_tavro_set_empresa(101)"));
    platform::setMessageResponder([](const QString& text, platform::MsgType type, int) {
        std::fprintf(stderr, "message: %s\n", qPrintable(text));
        return type == platform::MsgType::Confirmation ? int(platform::mrYes) : int(platform::mrOk);
    });
    module::load();
    module::DBSync(&host);
    module::Ex_F_ConferenciaFisicaRedespacho(false);
    TF_ConferenciaFisicaRedespacho& ws = workspace();
    ws.setEmpresaSelecionada(101);
    for (QCheckBox* box : {ws.CkB_AguardandoCompra, ws.CkB_LiberadoCompra, ws.CkB_ConferenciaFisicaCompra,
                           ws.CkB_ConferidoCompra, ws.CkB_ConcluidoCompra})
        box->setChecked(true);
    ws.edtDataInicial->setDate(QDate::currentDate());
    ws.edtDataFinal->setDate(QDate::currentDate());
    bool ok = true;
    for (int order : {9000001, 9000002}) {
        numero = order;
        ok = mede(runs) && ok;
    }
    module::LibExit();
    module::unload();
    return ok ? 0 : 1;
}
