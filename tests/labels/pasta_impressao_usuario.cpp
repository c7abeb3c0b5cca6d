// Writes a print file the way a label run does, as whoever runs it: the user's print file
// folder, a new file in it. Prints the folder and exits 0, or the reason and exits 1.
#include "SaidaImpressora.h"
#include "core/Exceptions.h"

#include <QFile>
#include <cstdio>

int main()
{
    try {
        const QString pasta = labels::pastaArquivosImpressao();
        QFile file(pasta + QStringLiteral("etiqueta_CX-USUARIO"));
        if (!file.open(QIODevice::WriteOnly | QIODevice::NewOnly) || file.write("LINHA\r\n") != 7 || !file.flush()) {
            std::fprintf(stderr, "%s\n", qPrintable(file.errorString()));
            return 1;
        }
        std::printf("%s\n", qPrintable(pasta));
        return 0;
    } catch (const platform::Exception& e) {
        std::fprintf(stderr, "%s\n", qPrintable(e.message()));
        return 1;
    }
}
