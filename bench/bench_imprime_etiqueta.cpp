// Prints how long the checking label window takes, from the click on "Imprimir" of a print
// of 200 materials with 5 labels each to the last byte of the 1,000th label at a local raw
// TCP printer (which answers the status query, so every label is confirmed), whether the
// labels arrived in the order asked for, the longest the window went without handling
// its events from the click on (the click handler included), the most database
// connections the label runs held at once (asked of the server on a connection of its
// own), and beside it the bare cost: the same label bytes sent over one connection.
// As a person prints: the counts are in and the window painted before the mouse clicks;
// each message box (the confirmations, the reprint question from the second run on,
// "Impressão enviada!") is shown and answered with Enter 150 ms after it appeared, and
// that waiting for the user is told apart from the software's time.
// Expects the order made by bench/imprime_etiqueta.sh (9000003 of this year, company 1) in
// BENCH_LABELS_DB.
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
#include <QMessageBox>
#include <QPointer>
#include <QSqlError>
#include <QSqlQuery>
#include <QTcpSocket>
#include <QTest>
#include <QTimer>
#include <atomic>
#include <cstdio>
#include <thread>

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
    // The message boxes are shown and answered as a person does: Enter on the default
    // button (Yes, Ok) a moment after the box appeared. The time they wait for that answer
    // is the user's, told apart from the software's.
    constexpr qint64 kReacaoMs = 150;
    qint64 boxWaited = 0, boxSeenAt = -1;
    QPointer<QMessageBox> boxSeen;
    QTimer answer;
    answer.setInterval(5);
    QObject::connect(&answer, &QTimer::timeout, [&] {
        auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
        if (!box || !box->isVisible())
            return;
        const qint64 now = clock.isValid() ? clock.elapsed() : 0;
        if (box != boxSeen) {
            boxSeen = box;
            boxSeenAt = now;
            const QString text = box->text();
            if (!text.startsWith(QStringLiteral("Deseja enviar")) && !text.startsWith(QStringLiteral("Confirma a impressão")) &&
                !text.startsWith(QStringLiteral("Atenção! Já foram enviadas")) && text != QStringLiteral("Impressão enviada!"))
                std::fprintf(stderr, "message: %s\n", qPrintable(text));
            return;
        }
        if (now - boxSeenAt < kReacaoMs)
            return;
        boxWaited += now - boxSeenAt;
        boxSeen = nullptr;
        QTest::keyClick(box, Qt::Key_Return);
    });
    answer.start();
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
    qint64 lastByte = -1, longestGap = 0, longestGapEnd = 0, clickHandler = 0, userTime = 0;
    // The label runs' connections, counted by the server every few milliseconds from a
    // thread and connection of its own (the window's thread is what is being measured).
    std::atomic<bool> sampling{true};
    std::atomic<int> mostConnections{0};
    std::thread sampler([&] {
        {
            QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QPSQL"), QStringLiteral("sampler"));
            db.setHostName(testsupport::TestDatabase::host());
            db.setPort(testsupport::TestDatabase::port());
            db.setDatabaseName(database);
            db.setUserName(QStringLiteral("demo"));
            if (db.open()) {
                QSqlQuery q(db);
                q.prepare(QStringLiteral("select count(*) from pg_stat_activity where application_name = 'conferencia_fisica'"
                                         " and datname = current_database() and pid <> pg_backend_pid()"));
                while (sampling) {
                    if (q.exec() && q.next())
                        mostConnections = std::max(mostConnections.load(), q.value(0).toInt());
                    std::this_thread::sleep_for(std::chrono::milliseconds(5));
                }
            }
        }
        QSqlDatabase::removeDatabase(QStringLiteral("sampler"));
    });
    QTimer poll;
    poll.setInterval(0);
    QObject::connect(&poll, &QTimer::timeout, [&] {
        auto* w = qobject_cast<Janela*>(QApplication::activeModalWidget());
        if (!w)
            return;
        poll.stop();
        w->cbPorta->setEditText(printer.url());
        // The labels asked for are typed in before the click and the window shows them:
        // the click comes on a window that has been painted, as a person's does.
        platform::Query& q = *w->Q_ItemConferenciaFisica;
        for (q.first(); !q.eof(); q.next()) {
            q.edit();
            q.fieldByName(QStringLiteral("QTDE_IMPRESSAO")).setAsFloat(5);
            q.fieldByName(QStringLiteral("IMPRIMIR")).setAsInteger(1);
            q.post();
            for (int i = 0; i < 5; ++i)
                asked << q.fieldByName(QStringLiteral("CODIGO_MATERIAL")).asString();
        }
        if (!QTest::qWaitForWindowExposed(w))
            std::fprintf(stderr, "the label window was never shown\n");
        QTest::qWait(300);
        // The window's own events go on while the labels print: the longest gap between
        // two ticks of a 10 ms timer, from the click on, tells how responsive it stayed.
        QElapsedTimer gap;
        QTimer tick;
        tick.setInterval(10);
        QObject::connect(&tick, &QTimer::timeout, [&] {
            const qint64 g = gap.restart();
            if (g > longestGap) {
                longestGap = g;
                longestGapEnd = clock.elapsed();
            }
        });
        tick.start();
        clock.start();
        gap.start();
        QTest::mouseClick(w->B_Imprimir, Qt::LeftButton);
        clickHandler = clock.elapsed();
        const qint64 boxesInHandler = boxWaited;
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
        clickHandler -= boxesInHandler;
        userTime = boxWaited;
        w->close();
    });
    poll.start();
    ws.B_ImprimirEtiquetaClick();
    sampling = false;
    sampler.join();
    const QList<QByteArray> jobs = printer.jobs();
    QStringList got;
    for (const QByteArray& job : jobs) {
        const int at = job.indexOf("Código: ");
        got << (at < 0 ? QString() : QString::fromUtf8(job.mid(at + 9, 6)));
    }
    const qint64 software = lastByte - userTime;
    std::printf("%lld labels of %lld materials: from the click to the last byte %lld ms, of which %lld ms the message boxes "
                "waited for the user's Enter: %lld ms (%.1f labels/s), %s\n",
                static_cast<long long>(jobs.size()), static_cast<long long>(asked.size() / 5), static_cast<long long>(lastByte),
                static_cast<long long>(userTime), static_cast<long long>(software),
                software > 0 ? jobs.size() * 1000.0 / software : 0.0, got == asked ? "in the order asked" : "OUT OF ORDER");
    std::printf("longest the window went without handling its events, from the click on: %lld ms, ending %lld ms after "
                "the click (the click handler without the user's answers: %lld ms)\n",
                static_cast<long long>(longestGap), static_cast<long long>(longestGapEnd), static_cast<long long>(clickHandler));
    std::printf("most database connections of label runs at once: %d\n", mostConnections.load());

    // Bare: the same bytes, all over one connection, to a printer of the same kind.
    QByteArray all;
    for (const QByteArray& job : jobs)
        all += job;
    testsupport::RawPrinter bare;
    QElapsedTimer bareClock;
    bareClock.start();
    {
        QTcpSocket socket;
        socket.connectToHost(QStringLiteral("127.0.0.1"), bare.port());
        if (socket.waitForConnected(5000)) {
            socket.write(all);
            while (socket.bytesToWrite() > 0 && socket.waitForBytesWritten(5000)) {
            }
            socket.disconnectFromHost();
            if (socket.state() != QAbstractSocket::UnconnectedState)
                socket.waitForDisconnected(5000);
        }
    }
    const bool bareArrived = bare.waitForJobs(1, 60000) && bare.jobs().constFirst() == all;
    const qint64 bareMs = std::max<qint64>(1, bareClock.elapsed());
    std::printf("bare: the same %lld bytes over one connection %lld ms (%.0f labels/s)%s\n", static_cast<long long>(all.size()),
                static_cast<long long>(bareMs), jobs.size() * 1000.0 / bareMs, bareArrived ? "" : ", NOT RECEIVED WHOLE");
    TGeraEtiquetaTesteira::EncerraExecucoes(60000);
    module::LibExit();
    module::unload();
    return got == asked ? 0 : 1;
}
