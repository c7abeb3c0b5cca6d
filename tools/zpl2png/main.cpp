// zpl2png [--dpi 203|300|600] [--width-mm W --height-mm H] INPUT OUTPUT
//
// Draws the first label of ZPL data as the printer would print it and writes it as a
// PNG, one dot to a pixel. "-" reads the data from standard input or writes the picture
// to standard output. The label's own ^PW / ^LL give the picture's size; --width-mm and
// --height-mm stand in where the label gives none. Commands the preview does not draw
// are listed on stderr. Exit code 0 on success, 2 on a usage error, on a file that cannot
// be read or written (with the reason) and on input that holds no label.

#include "zpl/ZplRenderer.h"

#include <QFile>
#include <QGuiApplication>
#include <QImageWriter>
#include <QStringList>
#include <cstdio>
#include <cstdlib>

namespace {

constexpr int kError = 2;

const char* usageText()
{
    return "usage: zpl2png [--dpi 203|300|600] [--width-mm W --height-mm H] INPUT OUTPUT\n"
           "\n"
           "Draws the first label (^XA ... ^XZ) of ZPL data as a label printer prints it and\n"
           "writes it as a PNG picture, one printer dot to a pixel.\n"
           "\n"
           "  INPUT, OUTPUT        files; - reads standard input, writes standard output\n"
           "  --dpi 203|300|600    the printer's resolution (default 203)\n"
           "  --width-mm W         the label's size where the data gives no ^PW / ^LL\n"
           "  --height-mm H        (both or neither)\n"
           "  -h, --help           this text\n"
           "  --version            the program's version\n"
           "\n"
           "Commands the picture leaves out are listed on standard error. Exit status: 0 on\n"
           "success, 2 on a usage error, a file that cannot be read or written, or input\n"
           "that holds no label.\n";
}

int usage(const char* message)
{
    std::fprintf(stderr, "zpl2png: %s\n%s", message, usageText());
    return kError;
}

int failure(const QString& message)
{
    std::fprintf(stderr, "zpl2png: %s\n", qPrintable(message));
    return kError;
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
    bool afterOptions = false; // past "--": every argument is a file
    for (qsizetype i = 0; i < args.size(); ++i) {
        const QString& a = args[i];
        const bool hasValue = i + 1 < args.size();
        if (afterOptions || a == QLatin1String("-") || !a.startsWith(u'-')) {
            files.append(a);
        } else if (a == QLatin1String("--")) {
            afterOptions = true;
        } else if (a == QLatin1String("-h") || a == QLatin1String("--help")) {
            std::fputs(usageText(), stdout);
            return EXIT_SUCCESS;
        } else if (a == QLatin1String("--version")) {
            std::printf("zpl2png %s\n", TAVRO_VERSION);
            return EXIT_SUCCESS;
        } else if (a == QLatin1String("--dpi") && hasValue) {
            options.dpi = args[++i].toInt();
            if (options.dpi != 203 && options.dpi != 300 && options.dpi != 600)
                return usage("--dpi takes 203, 300 or 600");
        } else if (a == QLatin1String("--width-mm") && hasValue) {
            if ((widthMm = millimetres(args[++i])) == 0)
                return usage("--width-mm takes a size in millimetres");
        } else if (a == QLatin1String("--height-mm") && hasValue) {
            if ((heightMm = millimetres(args[++i])) == 0)
                return usage("--height-mm takes a size in millimetres");
        } else {
            return usage(qPrintable(QStringLiteral("unknown option %1").arg(a)));
        }
    }
    if (files.size() != 2)
        return usage("an input and an output are needed");
    if ((widthMm > 0) != (heightMm > 0))
        return usage("--width-mm and --height-mm go together");
    const int perMm = platform::zpl::dotsPerMm(options.dpi);
    options.defaultSizeDots = QSize(qRound(widthMm * perMm), qRound(heightMm * perMm));

    QFile input;
    const bool fromStdin = files[0] == QLatin1String("-");
    if (fromStdin ? !input.open(stdin, QIODevice::ReadOnly) : (input.setFileName(files[0]), !input.open(QIODevice::ReadOnly)))
        return failure(QStringLiteral("cannot read %1: %2").arg(fromStdin ? QStringLiteral("standard input") : files[0], input.errorString()));
    const QByteArray data = input.readAll();
    if (!data.contains("^XA") && !data.contains("^xa"))
        return failure(QStringLiteral("%1 holds no label (^XA ... ^XZ)").arg(fromStdin ? QStringLiteral("standard input") : files[0]));
    const platform::zpl::Rendering rendering = platform::zpl::render(data, options);
    for (const QString& command : rendering.unknownCommands)
        std::fprintf(stderr, "zpl2png: not drawn: %s\n", qPrintable(command));

    QFile output;
    const bool toStdout = files[1] == QLatin1String("-");
    if (toStdout ? !output.open(stdout, QIODevice::WriteOnly) : (output.setFileName(files[1]), !output.open(QIODevice::WriteOnly)))
        return failure(QStringLiteral("cannot write %1: %2").arg(toStdout ? QStringLiteral("standard output") : files[1], output.errorString()));
    QImageWriter writer(&output, "png");
    if (!writer.write(rendering.image) || !output.flush())
        return failure(QStringLiteral("cannot write %1: %2")
                           .arg(toStdout ? QStringLiteral("standard output") : files[1],
                                writer.error() != QImageWriter::UnknownError ? writer.errorString() : output.errorString()));
    return EXIT_SUCCESS;
}
