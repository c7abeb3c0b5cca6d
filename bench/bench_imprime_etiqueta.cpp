// Prints how long the checking label window takes, from the confirmation of a print of
// 200 materials with 5 labels each to the last byte of the 1,000th label at a local raw TCP
// printer, whether the labels arrived in the order asked for, and the longest the window
// went without handling its events meanwhile. Expects the order made by
// bench/imprime_etiqueta.sh (9000003 of this year, company 1) in BENCH_LABELS_DB.
#include "BenchDatabase.h"
#include "BenchSupport.h"
#include "ConferenciaFisicaRedespacho.h"
#include "ConferenciaFisicaRedespachoImprimeEtiqueta.h"
#include "GeraEtiquetaTesteira.h"
#include "Module.h"
#include "RawPrinter.h"
#include "TestDatabase.h"
#include "db/Query.h"
#include "ui/DateEdit.h"
#include "ui/Messages.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QElapsedTimer>
#include <QSqlError>
#include <QSqlQuery>
#include <QTimer>
#include <cstdio>

using Janela = TF_ConferenciaFisicaRedespachoImprimeEtiqueta;

int main(int argc, char** argv)
{
    offscreenWithoutDisplay();
    QApplication app(argc, argv);
    constexpr int kNumero = 9000003;
    const QString database = qEnvironmentVariable("BENCH_LABELS_DB", QStringLiteral("bench_labels"));
    QSqlDatabase host = openBenchDatabase(database, "bench/imprime_etiqueta.sh");
    if (!host.isOpen())
        return 2;
    QSqlQuery(host).exec(QStringLiteral("select tavro.pkg_tavro_set_empresa(1)"));
    QElapsedTimer clock;
    qint64 confirmed = -1;
    platform::setMessageResponder([&](const QString& text, platform::MsgType type, int) {
        if (type == platform::MsgType::Confirmation) {
            clock.start();
            confirmed = 0;
            return int(platform::mrYes);
        }
        if (text != QStringLiteral("Impressão enviada!"))
            std::fprintf(stderr, "message: %s\n", qPrintable(text));
        return int(platform::mrOk);
    });
    module::load();
    module::DBSync(&host);
    module::Ex_F_ConferenciaFisicaRedespacho(false);
    TF_ConferenciaFisicaRedespacho& ws = *F_ConferenciaFisicaRedespacho();
    ws.setEmpresaSelecionada(1);
    for (QCheckBox* box : {ws.CkB_AguardandoCompra, ws.CkB_LiberadoCompra, ws.CkB_ConferenciaFisicaCompra, ws.CkB_ConferidoCompra,
                           ws.CkB_ConcluidoCompra})
        box->setChecked(true);
    ws.edtDataInicial->setDate(QDate::currentDate());
    ws.edtDataFinal->setDate(QDate::currentDate());
    ws.B_LocalizaClick();
    platform::Query& compras = *ws.Qr_Compras;
    bool found = false;
    for (int r = 0; r < compras.recordCount() && !found; ++r)
        if (compras.rowValue(r, compras.fieldByName(QStringLiteral("NUMERO_ORDEM_COMPRA")).index()).toInt() == kNumero) {
            compras.setRecNo(r + 1);
            found = true;
        }
    if (!found) {
        std::fprintf(stderr, "order %d not listed (run bench/imprime_etiqueta.sh)\n", kNumero);
        return 2;
    }

    testsupport::RawPrinter printer;
    QStringList asked;
    qint64 lastByte = -1, longestGap = 0;
    QTimer poll;
    poll.setInterval(0);
    QObject::connect(&poll, &QTimer::timeout, [&] {
        auto* w = qobject_cast<Janela*>(QApplication::activeModalWidget());
        if (!w)
            return;
        poll.stop();
        w->cbPorta->setEditText(printer.url());
        platform::Query& q = *w->Q_ItemConferenciaFisica;
        for (q.first(); !q.eof(); q.next()) {
            q.edit();
            q.fieldByName(QStringLiteral("QTDE_IMPRESSAO")).setAsFloat(5);
            q.fieldByName(QStringLiteral("IMPRIMIR")).setAsInteger(1);
            q.post();
            for (int i = 0; i < 5; ++i)
                asked << q.fieldByName(QStringLiteral("CODIGO_MATERIAL")).asString();
        }
        w->B_Imprimir->click();
        // The window's own events go on while the labels print: the longest gap between
        // two ticks of a 10 ms timer tells how responsive it stayed.
        QElapsedTimer gap;
        gap.start();
        QTimer tick;
        tick.setInterval(10);
        QObject::connect(&tick, &QTimer::timeout, [&] {
            longestGap = std::max(longestGap, gap.restart());
        });
        tick.start();
        QEventLoop wait;
        QTimer check;
        check.setInterval(5);
        QObject::connect(&check, &QTimer::timeout, [&] {
            if (printer.jobs().size() >= asked.size() || clock.elapsed() > 600000) {
                lastByte = clock.elapsed();
                wait.quit();
            }
        });
        check.start();
        wait.exec();
        w->close();
    });
    poll.start();
    ws.B_ImprimirEtiquetaClick();
    const QList<QByteArray> jobs = printer.jobs();
    QStringList got;
    for (const QByteArray& job : jobs) {
        const int at = job.indexOf("Código: ");
        got << (at < 0 ? QString() : QString::fromUtf8(job.mid(at + 9, 6)));
    }
    std::printf("%lld labels of %lld materials: from the confirmation to the last byte %lld ms (%.1f labels/s), %s\n",
                static_cast<long long>(jobs.size()), static_cast<long long>(asked.size() / 5), static_cast<long long>(lastByte),
                lastByte > 0 ? jobs.size() * 1000.0 / lastByte : 0.0, got == asked ? "in the order asked" : "OUT OF ORDER");
    std::printf("longest the window went without handling its events while printing: %lld ms\n", static_cast<long long>(longestGap));
    TGeraEtiquetaTesteira::EncerraExecucoes(60000);
    module::LibExit();
    module::unload();
    return got == asked ? 0 : 1;
}
