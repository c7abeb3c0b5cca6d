// conferencia-importa-nfe [--service NAME] PASTA|ARQUIVO...
//
// Stores the XML of each authorised invoice found (a folder: its *.xml files) once, by its
// access key, for the checking windows: for a site's folder of downloaded invoices, run by
// a timer. One line per file on standard output; a file that is refused is reported and
// the next one taken. A document whose certificate chain was verified takes the place of a
// different one of its key stored unverified ("substituído"). Exit status: 0 every file
// stored (or substituted) or already stored as it is; 1 some
// file refused; 2 a usage error or no connection; 3 no file refused, but some file holds,
// for a key already stored, a document other than the stored one (the first is kept, and
// a person should look at both: the timer that runs this sees it).

#include "AssinaturaNFe.h"
#include "ImportacaoNFe.h"
#include "core/Exceptions.h"
#include "db/Database.h"

#include <QCommandLineParser>
#include <QCoreApplication>
#include <cstdio>

namespace {
constexpr int kRecusado = 1;
constexpr int kErro = 2;
constexpr int kOutroDocumento = 3;
} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    QCoreApplication::setApplicationName(QStringLiteral("conferencia-importa-nfe"));
    QCoreApplication::setApplicationVersion(QStringLiteral(TAVRO_VERSION));
    QCommandLineParser parser;
    parser.setApplicationDescription(QStringLiteral(
        "Armazena o XML de cada NF-e autorizada encontrada (uma pasta: os seus arquivos *.xml) uma vez,\n"
        "pela chave de acesso, para as telas de conferência. Uma linha por arquivo; um arquivo recusado\n"
        "é informado e o próximo é lido.\n"
        "A assinatura digital de cada XML é verificada; a cadeia do certificado, contra as raízes da\n"
        "ICP-Brasil em [nfe] raizes da configuração (padrão /etc/conferencia/icp-brasil) quando instaladas;\n"
        "com [nfe] exige_cadeia_verificada=true, um XML cuja cadeia não pôde ser verificada é recusado.\n"
        "Conexão: as variáveis do PostgreSQL (PGHOST, PGPORT, PGDATABASE, PGUSER, PGSERVICE) e ~/.pgpass.\n"
        "Saída: 0 todos armazenados (ou já armazenados, iguais); 1 algum arquivo recusado; 2 erro de uso ou de\n"
        "conexão; 3 nenhum recusado, mas algum arquivo traz, para uma chave já armazenada, um documento diferente\n"
        "do armazenado (mantido o primeiro). Um documento com a cadeia verificada substitui um diferente, da mesma\n"
        "chave, armazenado sem a cadeia verificada (\"substituído\", saída 0)."));
    parser.addHelpOption();
    parser.addVersionOption();
    const QCommandLineOption serviceOpt(QStringLiteral("service"), QStringLiteral("Serviço de conexão (PGSERVICE)."),
                                        QStringLiteral("nome"));
    const QCommandLineOption dbOpt(QStringLiteral("dbname"), QStringLiteral("Banco de dados (PGDATABASE)."),
                                   QStringLiteral("nome"));
    parser.addOptions({serviceOpt, dbOpt});
    parser.addPositionalArgument(QStringLiteral("caminhos"), QStringLiteral("Pastas ou arquivos XML."),
                                 QStringLiteral("PASTA|ARQUIVO..."));
    parser.process(app);
    if (parser.positionalArguments().isEmpty()) {
        std::fprintf(stderr, "conferencia-importa-nfe: informe a pasta ou os arquivos XML\n%s",
                     qPrintable(parser.helpText()));
        return kErro;
    }

    platform::Database db(QStringLiteral("Data_Base"));
    QStringList params;
    if (parser.isSet(serviceOpt))
        params << QStringLiteral("SERVICE NAME=") + parser.value(serviceOpt);
    if (parser.isSet(dbOpt))
        params << QStringLiteral("DATABASE NAME=") + parser.value(dbOpt);
    db.setParams(params);
    db.setStatementTimeout(30000);
    try {
        db.open();
    } catch (const platform::Exception& e) {
        std::fprintf(stderr, "conferencia-importa-nfe: sem conexão com o banco de dados: %s\n", qPrintable(e.message()));
        return kErro;
    }

    const QString raizes = nfe::pastaRaizes();
    const bool exigeCadeia = nfe::exigeCadeiaVerificada();
    int armazenados = 0, jaArmazenados = 0, substituidos = 0, recusados = 0, diferentes = 0;
    for (const QString& arquivo : nfe::arquivosXml(parser.positionalArguments())) {
        const nfe::ArquivoImportado r = nfe::importaArquivoXml(db.databaseName(), arquivo, raizes, exigeCadeia);
        std::printf("%s\n", qPrintable(r.linha()));
        std::fflush(stdout);
        switch (r.situacao) {
        case nfe::ArquivoImportado::Situacao::Armazenado:
            ++armazenados;
            break;
        case nfe::ArquivoImportado::Situacao::JaArmazenado:
            ++jaArmazenados;
            if (!r.armazenado.igual)
                ++diferentes;
            break;
        case nfe::ArquivoImportado::Situacao::Substituido:
            ++substituidos;
            break;
        case nfe::ArquivoImportado::Situacao::Recusado:
            ++recusados;
            break;
        }
    }
    QString resumo = QStringLiteral("%1 armazenados, %2 já estavam armazenados, %3 recusados").arg(armazenados).arg(jaArmazenados).arg(recusados);
    if (substituidos > 0)
        resumo += QStringLiteral("; %1 substituídos (o armazenado não tinha a cadeia verificada)").arg(substituidos);
    if (diferentes > 0)
        resumo += QStringLiteral("; %1 com um documento diferente do armazenado (mantido o primeiro)").arg(diferentes);
    std::printf("%s\n", qPrintable(resumo));
    db.close();
    if (recusados > 0)
        return kRecusado;
    return diferentes > 0 ? kOutroDocumento : 0;
}
