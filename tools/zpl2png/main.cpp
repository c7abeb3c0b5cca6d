// zpl2png [--dpi 203|300|600] [--width-mm W --height-mm H] input.zpl output.png
//
// Draws the first label of a ZPL file as the printer would print it and writes it as a
// PNG, one dot to a pixel. The label's own ^PW / ^LL give the picture's size; --width-mm
// and --height-mm stand in where the label gives none. Commands the preview does not
// draw are listed on stderr. Exit code 0 on success, 2 on a usage or file error.

#include "zpl/ZplRenderer.h"

#include <QFile>
#include <QGuiApplication>
#include <QStringList>
#include <cstdio>
#include <cstdlib>

namespace {

constexpr int kUsageError = 2;

int usage(const char* message)
{
    std::fprintf(stderr, "zpl2png: %s\n"
                         "usage: zpl2png [--dpi 203|300|600] [--width-mm W --height-mm H] input.zpl output.png\n",
                 message);
    return kUsageError;
}

// A positive number of millimetres, or 0 when the text is not one.
double millimetres(const QString& text)
{
    bool ok = false;
    const double mm = text.toDouble(&ok);
    return ok && mm > 0 && mm <= 1000 ? mm : 0;
}

} // namespace

int main(int argc, char** argv)
{
    // Fonts need a GUI application; without a display the offscreen platform serves.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication app(argc, argv);

    platform::zpl::Options options;
    double widthMm = 0;
    double heightMm = 0;
    QStringList files;
    const QStringList args = app.arguments().mid(1);
    for (qsizetype i = 0; i < args.size(); ++i) {
        const QString& a = args[i];
        const bool hasValue = i + 1 < args.size();
        if (a == QLatin1String("--dpi") && hasValue) {
            options.dpi = args[++i].toInt();
            if (options.dpi != 203 && options.dpi != 300 && options.dpi != 600)
                return usage("--dpi takes 203, 300 or 600");
        } else if (a == QLatin1String("--width-mm") && hasValue) {
            if ((widthMm = millimetres(args[++i])) == 0)
                return usage("--width-mm takes a size in millimetres");
        } else if (a == QLatin1String("--height-mm") && hasValue) {
            if ((heightMm = millimetres(args[++i])) == 0)
                return usage("--height-mm takes a size in millimetres");
        } else if (a.startsWith(QLatin1String("--"))) {
            return usage("unknown option");
        } else {
            files.append(a);
        }
    }
    if (files.size() != 2)
        return usage("an input and an output file are needed");
    if ((widthMm > 0) != (heightMm > 0))
        return usage("--width-mm and --height-mm go together");
    const int perMm = platform::zpl::dotsPerMm(options.dpi);
    options.defaultSizeDots = QSize(qRound(widthMm * perMm), qRound(heightMm * perMm));

    QFile input(files[0]);
    if (!input.open(QIODevice::ReadOnly)) {
        std::fprintf(stderr, "zpl2png: cannot read %s: %s\n", qPrintable(files[0]), qPrintable(input.errorString()));
        return kUsageError;
    }
    const platform::zpl::Rendering rendering = platform::zpl::render(input.readAll(), options);
    for (const QString& command : rendering.unknownCommands)
        std::fprintf(stderr, "zpl2png: not drawn: %s\n", qPrintable(command));
    if (!rendering.image.save(files[1], "PNG")) {
        std::fprintf(stderr, "zpl2png: cannot write %s\n", qPrintable(files[1]));
        return kUsageError;
    }
    return EXIT_SUCCESS;
}
