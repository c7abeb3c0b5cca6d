// Prints how long a ZPL label preview takes: a 100 × 60 mm label with eight text fields,
// a frame, a Code 128 and a QR code, rendered 200 times at 203 and at 300 dpi (goal: a
// preview in under 100 ms). Needs no database. BENCH_ZPL_PNG=folder saves the pictures.
#include "zpl/ZplRenderer.h"

#include <QElapsedTimer>
#include <QGuiApplication>
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <vector>

namespace {

// The label at a resolution: positions and sizes in millimetres turned into its dots.
QByteArray typicalLabel(int dpi)
{
    const int m = platform::zpl::dotsPerMm(dpi);
    auto d = [m](double mm) { return QByteArray::number(qRound(mm * m)); };
    QByteArray z = "^XA^CI28^PW" + d(100) + "^LL" + d(60) + "^LH0,0";
    z += "^FO" + d(2) + "," + d(2) + "^GB" + d(96) + "," + d(56) + "," + d(0.4) + "^FS";
    z += "^FO" + d(4) + "," + d(4) + "^A0N," + d(5.5) + "^FDExpedição — Conferência física^FS";
    z += "^FO" + d(4) + "," + d(11) + "^A0N," + d(3.5) + "^FDMaterial: PARAFUSO SEXTAVADO M8 X 40 ZINCADO^FS";
    z += "^FO" + d(4) + "," + d(16) + "^A0N," + d(4) + "^FDFornecedor: Metalúrgica São João Ltda.^FS";
    z += "^FO" + d(4) + "," + d(21) + "^ADN," + d(3) + "^FDLote 2024-0611-17   Caixa 42 de 120^FS";
    z += "^FO" + d(4) + "," + d(25) + "^A0N," + d(3.5) + "^FB" + d(60) + ",2,0,L^FDObservação: manter em local seco, "
         "empilhamento máximo de cinco caixas^FS";
    z += "^FO" + d(70) + "," + d(46) + "^A0N," + d(3) + "^FDPeso líquido^FS";
    z += "^FO" + d(70) + "," + d(50) + "^A0N," + d(5) + "^FD12,500 kg^FS";
    z += "^FO" + d(4) + "," + d(52) + "^A0N," + d(2.5) + "^FR^FDImpresso em 11/06/2024 14:32^FS";
    z += "^FO" + d(4) + "," + d(33) + "^BY" + QByteArray::number(std::max(2, m / 4)) + "^BCN," + d(12) +
         ",Y,N,N^FD7891234567895-42^FS";
    z += "^FO" + d(70) + "," + d(28) + "^BQN,2," + QByteArray::number(std::max(2, m / 3)) +
         "^FDQA,https://tavro.example/caixa/2024061117/42^FS";
    z += "^PQ1^XZ";
    return z;
}

struct Figures
{
    double first;
    double median;
    double worst;
};

Figures time(const QByteArray& zpl, int dpi, int runs)
{
    platform::zpl::Options options;
    options.dpi = dpi;
    std::vector<double> ms;
    for (int i = 0; i <= runs; ++i) {
        QElapsedTimer t;
        t.start();
        const platform::zpl::Rendering r = platform::zpl::render(zpl, options);
        ms.push_back(t.nsecsElapsed() / 1e6);
        if (r.elements.size() != 11 || !r.unknownCommands.isEmpty()) {
            std::fprintf(stderr, "unexpected rendering: %lld elements\n", qlonglong(r.elements.size()));
            std::exit(1);
        }
    }
    const double first = ms.front(); // fonts and glyphs loaded on the way
    ms.erase(ms.begin());
    std::sort(ms.begin(), ms.end());
    return {first, ms[ms.size() / 2], ms.back()};
}

} // namespace

int main(int argc, char** argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication app(argc, argv);
    const int runs = argc > 1 ? std::max(1, std::atoi(argv[1])) : 200;
    std::printf("100 x 60 mm label, 8 text fields, a frame, Code 128 and QR; %d renders each\n", runs);
    for (int dpi : {203, 300}) {
        const Figures f = time(typicalLabel(dpi), dpi, runs);
        // BENCH_ZPL_PNG=folder keeps the pictures, to see what was timed.
        if (const QString folder = qEnvironmentVariable("BENCH_ZPL_PNG"); !folder.isEmpty()) {
            platform::zpl::Options options;
            options.dpi = dpi;
            platform::zpl::render(typicalLabel(dpi), options).image.save(folder + QStringLiteral("/label-%1.png").arg(dpi));
        }
        std::printf("%d dpi: first %6.1f ms, median %6.1f ms, worst %6.1f ms (goal < 100 ms)\n", dpi, f.first,
                    f.median, f.worst);
    }
    return 0;
}
