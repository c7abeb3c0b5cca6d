// Prints the software's own cost per label of the demo template layout (its query, the
// filling of the template, the send and the layout's use date written and committed) to a
// local raw TCP printer and to a file, median and worst of 1,000 labels, beside the bare
// cost of the same work: the layout's SQL prepared once and run with bound values, the
// template filled by plain replacement, the same bytes sent on a connection of their own
// followed by the same status query, the same use-date call committed; then runs
// two label runs of 500 labels each printing straight to the same printer at once and
// tells whether any of their labels interleaved. Expects the demo data in BENCH_LABELS_DB
// (made by bench/etiquetas.sh).
#include "BenchDatabase.h"
#include "BenchSupport.h"
#include "GeraEtiquetaTesteira.h"
#include "ImpressaoLayout.h"
#include "ParametrosEtiqueta.h"
#include "RawPrinter.h"
#include "TestDatabase.h"
#include "db/Database.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QSqlError>
#include <QSqlRecord>
#include <QSqlQuery>
#include <QTcpSocket>
#include <QTemporaryDir>
#include <QTimer>
#include <algorithm>
#include <cstdio>

namespace {
constexpr int kLabels = 1000;
} // namespace

int main(int argc, char** argv)
{
    offscreenWithoutDisplay();
    QApplication app(argc, argv);
    const QString database = qEnvironmentVariable("BENCH_LABELS_DB", QStringLiteral("bench_labels"));
    QSqlDatabase host = openBenchDatabase(database, "bench/etiquetas.sh");
    if (!host.isOpen())
        return 2;
    QSqlQuery(host).exec(QStringLiteral("select tavro.pkg_tavro_set_empresa(1)"));
    platform::Database db(QStringLiteral("Data_Base"));
    db.adoptHandle(host);

    TParametrosEtiquetaList params;
    params.add(QStringLiteral("QUANTIDADE"), 5, platform::FieldType::Float);
    params.add(QStringLiteral("CODIGO_PRODUTO"), QStringLiteral("1001"), platform::FieldType::String);
    params.add(QStringLiteral("CODIGO_EMPRESA"), 1, platform::FieldType::Float);
    testsupport::RawPrinter printer;
    QTemporaryDir dir;
    const QString file = dir.filePath(QStringLiteral("etiqueta.zpl"));
    std::printf("demo template layout 1 (203 dpi), %d labels each\n", kLabels);

    for (const auto& [what, port] : {std::pair{"to a raw TCP printer: query, fill, send, status, use date", printer.url()},
                                     std::pair{"to a file: query, fill, write, use date", file}}) {
        std::vector<double> times;
        for (int i = 0; i < kLabels + 20; ++i) {
            QElapsedTimer t;
            t.start();
            labels::ImprimirLayout(params, port, QString(), QStringLiteral("1"), 1);
            if (i >= 20) // after a warm-up
                times.push_back(t.nsecsElapsed() / 1e6);
        }
        printFigures(what, times, "(median goal <= 20 ms)");
    }
    QSqlQuery layout(host);
    layout.exec(QStringLiteral("select sql, layout_etiqueta from tavro_ven.layout_exp where id_layout_exp = 1"));
    layout.next();
    const QString modelo = layout.value(1).toString();
    QSqlQuery sql(host);
    QSqlQuery uso(host);
    if (!sql.prepare(layout.value(0).toString()) ||
        !uso.prepare(QStringLiteral("select tavro_ven.pkg_layout_exp_setar_data_utilizacao(:id_layout_exp)"))) {
        std::fprintf(stderr, "%s\n", qPrintable(sql.lastError().text() + uso.lastError().text()));
        return 2;
    }
    sql.bindValue(QStringLiteral(":QUANTIDADE"), 5);
    sql.bindValue(QStringLiteral(":CODIGO_PRODUTO"), QStringLiteral("1001"));
    sql.bindValue(QStringLiteral(":CODIGO_EMPRESA"), 1);
    uso.bindValue(QStringLiteral(":id_layout_exp"), 1);
    std::vector<double> bare;
    int confirmed = 0;
    for (int i = 0; i < kLabels + 20; ++i) {
        QElapsedTimer t;
        t.start();
        if (!sql.exec()) {
            std::fprintf(stderr, "%s\n", qPrintable(sql.lastError().text()));
            return 2;
        }
        QString label = modelo;
        if (sql.next()) {
            const QSqlRecord row = sql.record();
            for (int c = 0; c < row.count(); ++c)
                label.replace(QStringLiteral("<<%1>>").arg(row.fieldName(c).toUpper()), sql.value(c).toString(), Qt::CaseInsensitive);
        }
        sql.finish();
        QTcpSocket socket;
        socket.connectToHost(QStringLiteral("127.0.0.1"), printer.port());
        socket.waitForConnected(5000);
        socket.write(label.toUtf8() + "\r\n~HS");
        QByteArray answer;
        while (answer.count('\x03') < 2 && socket.waitForReadyRead(1500))
            answer += socket.readAll();
        confirmed += answer.count('\x03') >= 2 ? 1 : 0;
        socket.disconnectFromHost();
        if (socket.state() != QAbstractSocket::UnconnectedState)
            socket.waitForDisconnected(1000);
        if (!uso.exec()) {
            std::fprintf(stderr, "%s\n", qPrintable(uso.lastError().text()));
            return 2;
        }
        uso.finish();
        if (i >= 20)
            bare.push_back(t.nsecsElapsed() / 1e6);
    }
    printFigures("  bare: prepared, plain fill, same send, status, use date", bare);
    if (confirmed != kLabels + 20)
        std::printf("  bare: only %d labels confirmed by the printer\n", confirmed);

    // Two direct runs at once: their labels must not interleave.
    testsupport::RawPrinter shared;
    const int before = 0;
    QElapsedTimer t;
    t.start();
    int ended = 0;
    QEventLoop loop;
    for (const char* produto : {"1001", "1002"}) {
        TEtiqueta e;
        e.portaImpressora = shared.url();
        e.idLayoutImpressao = 1;
        e.imprimeTesteira = true;
        e.qtdEtiquetas = kLabels / 2;
        e.numeroCaixa = QStringLiteral("ISENTO");
        e.codigoEmpresa = 1;
        e.qtdPC = 5;
        e.codigoProduto = QString::fromLatin1(produto);
        TGeraEtiquetaTesteira* run = TGeraEtiquetaTesteira::CriarEtq(e, false);
        QObject::connect(run, &TGeraEtiquetaTesteira::terminou, &loop, [&](const ResultadoEtiqueta& r) {
            if (!r.erro.isEmpty())
                std::fprintf(stderr, "run ended with: %s\n", qPrintable(r.erro));
            if (++ended == 2)
                loop.quit();
        });
    }
    loop.exec();
    shared.waitForJobs(kLabels, 30000);
    const double ms = t.nsecsElapsed() / 1e6;
    int changes = 0;
    QByteArray last;
    for (const QByteArray& job : shared.jobs()) {
        const QByteArray code = job.contains("Código: 1001") ? "1001" : "1002";
        if (!last.isEmpty() && code != last)
            ++changes;
        last = code;
    }
    std::printf("two direct runs of %d labels at once: %lld labels in %.0f ms, %s\n", kLabels / 2,
                static_cast<long long>(shared.jobs().size() - before), ms,
                changes <= 1 ? "none interleaved" : qPrintable(QStringLiteral("INTERLEAVED %1 times").arg(changes)));
    return changes <= 1 ? 0 : 1;
}
