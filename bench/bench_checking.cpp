// Prints how long the purchase checking window takes, on a check of 2,000 items, to
// open with all its rows, to take a typed quantity in every row and save with
// "&Gravar", and to close the check with "&Conferido"; each beside the same statements
// run bare through QSqlQuery. Expects the check made by bench/checking.sh (order
// 9000001 of this year, company 101) in the database BENCH_DB (default bench_large).
// Puts the check back in situation "E" before each step, so it can run again.
// Typing runs the deferred deletions between rows as the event loop does between two
// keystrokes; BENCH_PAINT=1 also paints the window after every row.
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
#include "ui/Messages.h"

#include <QApplication>
#include <QCheckBox>
#include <QDateEdit>
#include <QElapsedTimer>
#include <QSqlError>
#include <QSqlQuery>
#include <QSqlRecord>
#include <QTimer>
#include <QtTest>
#include <cstdio>
#include <ctime>
#include <functional>

using Detalhe = TF_ConferenciaFisicaRedespachoComprasDetalhe;

namespace {
constexpr int kNumero = 9000001;
QSqlDatabase host;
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
// CPU time of this process, in milliseconds: set against the elapsed time it tells how
// much of a step is spent in the window itself rather than waiting for the server.
double cpuMs()
{
    timespec ts{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &ts);
    return ts.tv_sec * 1e3 + ts.tv_nsec / 1e6;
}
QString ordem() { return QStringLiteral("ano_ordem_compra = %1 and numero_ordem_compra = %2").arg(ano()).arg(kNumero); }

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
        if (q.rowValue(r, f).toInt() == kNumero) {
            q.setRecNo(r + 1);
            return true;
        }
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

QString comValores(QString sql, double id)
{
    sql.replace(QStringLiteral(":ID_CONFERENCIA_FISICA_OC"), QString::number(id, 'f', 0), Qt::CaseInsensitive);
    sql.replace(QStringLiteral(":NUMERO_ORDEM_COMPRA"), QString::number(kNumero), Qt::CaseInsensitive);
    sql.replace(QStringLiteral(":ANO_ORDEM_COMPRA"), QString::number(ano()), Qt::CaseInsensitive);
    return sql;
}

// Reads every column of every row, as a window's dataset does.
int leTudo(const QString& sql)
{
    QSqlQuery q(host);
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

void linha(const char* what, double ms, const char* goal, const QString& extra = {})
{
    std::printf("%-52s %8.1f ms  %-9s %s\n", what, ms, goal, qPrintable(extra));
    std::fflush(stdout);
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
    const double id = scalar(QStringLiteral("select id_conferencia_fisica_oc from tavro_mat.conferencia_fisica_oc where ") + ordem()).toDouble();
    const int itens = scalar(QStringLiteral("select count(*) from tavro_mat.item_conferencia_fisica_oc where ") + ordem()).toInt();
    if (id <= 0) {
        std::fprintf(stderr, "no check for order %d/%d: run bench/checking.sh\n", ano(), kNumero);
        return 2;
    }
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
    std::printf("check %.0f of order %d/%d: %d items; median of %d runs\n", id, ano(), kNumero, itens, runs);

    // --- opening -----------------------------------------------------------------------
    reabre(false);
    std::vector<double> open;
    int rows = 0;
    for (int r = 0; r < runs; ++r) {
        if (!vaiParaOrdem()) {
            std::fprintf(stderr, "order %d not listed by the workspace\n", kNumero);
            return 2;
        }
        open.push_back(abre([&](Detalhe& w) { rows = w.Q_ItemConferenciaFisica->recordCount(); }));
    }
    std::sort(open.begin(), open.end());
    linha("open the window with all rows", open[open.size() / 2], "(< 300)", QStringLiteral("%1 rows").arg(rows));
    const QString cabecalho = comValores(checking::sql::cabecalhoDetalhes().join(u'\n'), id);
    const QString situacao = comValores(checking::sql::situacaoConferencia().join(u'\n'), id);
    const QString itensSql = comValores(checking::sql::itemConferenciaFisica().join(u'\n'), id);
    const double openBare = medianMs(runs * 3, [&] {
        leTudo(cabecalho);
        leTudo(situacao);
        rows = leTudo(itensSql);
    });
    linha("  bare: header, situation and item queries", openBare, "", QStringLiteral("%1 rows").arg(rows));

    // --- typing every row, then "&Gravar" -------------------------------------------------
    std::vector<double> typing, saving, both, typingCpu;
    for (int r = 0; r < runs; ++r) {
        reabre(false);
        if (!vaiParaOrdem())
            return 2;
        const QString value = QString::number(3 + r);
        double typed = 0, saved = 0, typedCpu = 0;
        abre([&](Detalhe& w) {
            platform::DataGrid& grid = *w.View_ItensOrdemCompra;
            if (!QTest::qWaitForWindowActive(&w))
                std::fprintf(stderr, "the window did not become active\n");
            grid.setFocus();
            grid.setFocusedCell(0, grid.columnIndex(QStringLiteral("View_ItensOrdemCompraQUANTIDADE_CONFERIDA")));
            const int n = w.Q_ItemConferenciaFisica->recordCount();
            QElapsedTimer t;
            const double cpu0 = cpuMs();
            t.start();
            for (int i = 0; i < n; ++i) {
                QTest::keyClicks(QApplication::focusWidget(), value);
                QTest::keyClick(QApplication::focusWidget(), Qt::Key_Return);
                // What the event loop does between two keystrokes of a person: the closed
                // cell editor is deleted and pending repaints run.
                QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
                if (qEnvironmentVariableIsSet("BENCH_PAINT"))
                    QCoreApplication::processEvents();
            }
            typed = t.nsecsElapsed() / 1e6;
            typedCpu = cpuMs() - cpu0;
            t.restart();
            w.B_Gravar->click();
            saved = t.nsecsElapsed() / 1e6;
        });
        const int written = scalar(QStringLiteral("select count(*) from tavro_mat.item_conferencia_fisica_oc where ") + ordem() +
                                   QStringLiteral(" and quantidade_conferida = ") + value).toInt();
        if (written != itens)
            std::fprintf(stderr, "run %d: %d of %d items written with %s\n", r + 1, written, itens, qPrintable(value));
        typing.push_back(typed);
        typingCpu.push_back(typedCpu);
        saving.push_back(saved);
        both.push_back(typed + saved);
    }
    auto median = [](std::vector<double> v) {
        std::sort(v.begin(), v.end());
        return v[v.size() / 2];
    };
    linha("type a quantity into every row, then \"&Gravar\"", median(both), "(< 1000)");
    linha("  typing (each row is written when it is left)", median(typing), "",
          QStringLiteral("%1 ms of it on this process's CPU").arg(median(typingCpu), 0, 'f', 1));
    linha("  \"&Gravar\"", median(saving), "");
    // The same quantities set through the item dataset, without keys: what posting and
    // writing each row costs apart from the keyboard and the grid's editor.
    std::vector<double> posting, postingCpu;
    for (int r = 0; r < runs; ++r) {
        reabre(false);
        if (!vaiParaOrdem())
            return 2;
        double ms = 0, cpu = 0;
        abre([&](Detalhe& w) {
            platform::Query& q = *w.Q_ItemConferenciaFisica;
            const int n = q.recordCount();
            QElapsedTimer t;
            const double cpu0 = cpuMs();
            t.start();
            for (int i = 0; i < n; ++i) {
                q.setRecNo(i + 1);
                q.edit();
                q.fieldByName(QStringLiteral("QUANTIDADE_CONFERIDA")).setAsFloat(20 + r);
                q.post();
            }
            ms = t.nsecsElapsed() / 1e6;
            cpu = cpuMs() - cpu0;
            w.B_Gravar->click();
        });
        posting.push_back(ms);
        postingCpu.push_back(cpu);
    }
    linha("  the same values through the item dataset, row by row", median(posting), "",
          QStringLiteral("%1 ms of it on this process's CPU").arg(median(postingCpu), 0, 'f', 1));
    std::vector<qlonglong> ids;
    {
        QSqlQuery q(host);
        q.exec(QStringLiteral("select id_item_conferencia_fisica_oc from tavro_mat.item_conferencia_fisica_oc where ") + ordem());
        while (q.next())
            ids.push_back(q.value(0).toLongLong());
    }
    int round = 0;
    auto updates = [&](bool oneTransaction) {
        ++round;
        QSqlQuery lock(host), upd(host);
        upd.prepare(QStringLiteral("update tavro_mat.item_conferencia_fisica_oc set quantidade_conferida = ?"
                                   " where id_item_conferencia_fisica_oc = ?"));
        const QString lockSql = QStringLiteral("select situacao from tavro_mat.conferencia_fisica_oc"
                                               " where id_conferencia_fisica_oc = %1 for update").arg(id, 0, 'f', 0);
        if (oneTransaction) {
            host.transaction();
            lock.exec(lockSql);
        }
        for (qlonglong item : ids) {
            if (!oneTransaction) {
                host.transaction();
                lock.exec(lockSql);
            }
            upd.bindValue(0, 10 + round % 7);
            upd.bindValue(1, item);
            if (!upd.exec())
                std::fprintf(stderr, "%s\n", qPrintable(upd.lastError().text()));
            if (!oneTransaction)
                host.commit();
        }
        if (oneTransaction)
            host.commit();
    };
    linha("  bare: lock and 2,000 updates in one transaction", medianMs(runs, [&] { updates(true); }), "");
    linha("  bare: the same, one transaction per update", medianMs(runs, [&] { updates(false); }), "");

    // --- "&Conferido" ----------------------------------------------------------------------
    std::vector<double> closing;
    for (int r = 0; r < runs; ++r) {
        reabre(true);
        if (!vaiParaOrdem())
            return 2;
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
    linha("\"&Conferido\"", median(closing), "(< 1000)");
    const double closingBare = medianMs(runs, [&] {
        reabre(true);
        host.transaction();
        exec(QStringLiteral("update tavro_mat.conferencia_fisica_oc set numero_nota_entrada = numero_nota_entrada,"
                            " serie = serie, codigo_fornecedor_nota = codigo_fornecedor_nota,"
                            " chave_acesso_nfe = chave_acesso_nfe where id_conferencia_fisica_oc = %1").arg(id, 0, 'f', 0));
        host.commit();
        host.transaction();
        exec(QStringLiteral("select situacao from tavro_mat.conferencia_fisica_oc where id_conferencia_fisica_oc = %1"
                            " for update").arg(id, 0, 'f', 0));
        host.commit();
        scalar(comValores(checking::sql::quantidadeConferida().join(u'\n'), id));
        exec(QStringLiteral("update tavro_mat.conferencia_fisica_oc set situacao = 'F', usuario_fechamento = 'demo',"
                            " data_fechamento = localtimestamp(0) where id_conferencia_fisica_oc = %1 and situacao = 'E'")
                 .arg(id, 0, 'f', 0));
    });
    linha("  bare: header update, lock, total and situation", closingBare, "",
          QStringLiteral("(includes putting the check back)"));
    reabre(false);
    module::LibExit();
    module::unload();
    return 0;
}
