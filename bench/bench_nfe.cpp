// Prints the cost of the invoice beside the count, median and worst of 20 runs each:
// reading a 990-item invoice XML alone, verifying its signature alone; importing it as the
// folder importer and the window do (read, verify, check, store, a new key each run) beside the bare prepared insert of
// the same bytes; and the three-way view of the 2,000-line closed check 99001 (its reads,
// the comparison, the window's table filled) beside the comparison alone. Goal: importing
// and showing under 300 ms each. Expects the order made by bench/nfe.sh in
// BENCH_LABELS_DB (default bench_labels).
#include "ArmazenamentoNFe.h"
#include "AssinaturaNFe.h"
#include "NFeAssinador.h"
#include "BenchDatabase.h"
#include "BenchSupport.h"
#include "DadosTresVias.h"
#include "Divergencias.h"
#include "XmlNFeBuilder.h"
#include "db/Database.h"

#include <QApplication>
#include <QDateTime>
#include <QElapsedTimer>
#include <QSqlQuery>
#include <QTableWidget>
#include <cstdio>

namespace {
constexpr int kRuns = 20;

template <typename F>
std::vector<double> times(int runs, F&& f)
{
    std::vector<double> out;
    for (int i = 0; i < runs; ++i) {
        QElapsedTimer t;
        t.start();
        f(i);
        out.push_back(t.nsecsElapsed() / 1e6);
    }
    return out;
}

// A number, and so a key, of its own for each document of this run (stored documents are
// never removed by the application; bench/nfe.sh clears the earlier runs' as the
// administrator).
QString numero(int i)
{
    static const qint64 run = QDateTime::currentSecsSinceEpoch() % 1000000 * 100;
    return QString::number(run + i);
}
} // namespace

int main(int argc, char** argv)
{
    offscreenWithoutDisplay();
    QApplication app(argc, argv);
    const QString database = qEnvironmentVariable("BENCH_LABELS_DB", QStringLiteral("bench_labels"));
    QSqlDatabase host = openBenchDatabase(database, "bench/nfe.sh");
    if (!host.isOpen())
        return 2;
    platform::Database db(QStringLiteral("Data_Base"));
    db.adoptHandle(host);

    // An invoice of 990 items quoting the order's lines, as a supplier's system writes it.
    testsupport::XmlNFeBuilder nota;
    nota.numero = QStringLiteral("99001");
    QSqlQuery partes(host);
    partes.exec(QStringLiteral("select (select cgc from tavro_mat.fornecedor where codigo_fornecedor = 20),"
                               " (select cnpj from tavro_fis.empresa where codigo_empresa = 1)"));
    partes.next();
    nota.cnpjEmitente = partes.value(0).toString();
    nota.cnpjDestinatario = partes.value(1).toString();
    nota.itens.clear();
    const int ano = QDate::currentDate().year();
    for (int i = 1; i <= 990; ++i)
        nota.itens << testsupport::XmlNFeItem{QStringLiteral("P%1").arg(i), QStringLiteral("MATERIAL DE BANCADA %1").arg(i),
                                              i % 10 == 0 ? QStringLiteral("CX") : QStringLiteral("UN"),
                                              QStringLiteral("%1.0000").arg(10 + i % 7), QStringLiteral("%1/99001").arg(ano),
                                              QString::number(i)};
    std::vector<QByteArray> documentos;
    const QString raizes = testsupport::certificadosTeste().pastaRaizes;
    nota.dataEmissao = testsupport::XmlNFeBuilder().dataEmissao; // after the certificates
    for (int i = 0; i < kRuns + 1; ++i) {
        nota.numero = numero(i);
        documentos.push_back(testsupport::nfeAssinada(nota));
    }
    std::printf("invoice XML of %lld items: %lld bytes\n", static_cast<long long>(nota.itens.size()),
                static_cast<long long>(documentos[0].size()));

    printFigures("read the XML alone", times(kRuns, [&](int i) { nfe::lerXmlNFe(documentos[i]); }));
    std::vector<nfe::DocumentoNFe> lidos; // the reading each verification takes
    for (const QByteArray& documento : documentos)
        lidos.push_back(nfe::lerXmlNFe(documento));
    printFigures("verify its signature and chain alone",
                 times(kRuns, [&](int i) { nfe::verificaAssinaturaNFe(documentos[i], lidos[i], raizes); }));

    const nfe::Parte fornecedor = nfe::fornecedorPorCodigo(QStringLiteral("Data_Base"), 20);
    const nfe::Parte empresa = nfe::empresaPorCodigo(QStringLiteral("Data_Base"), 1);
    printFigures("import: read, verify, check, store (a new key each run)", times(kRuns, [&](int i) {
                     const nfe::DocumentoNFe doc = nfe::lerXmlNFe(documentos[i]);
                     const nfe::VerificacaoAssinatura v = nfe::verificaAssinaturaNFe(documentos[i], doc, raizes);
                     if (!nfe::divergenciaComConferencia(doc, doc.chave, fornecedor, empresa).isEmpty())
                         std::fprintf(stderr, "the document does not belong to the check\n");
                     nfe::armazenaXmlNFe(QStringLiteral("Data_Base"), doc, documentos[i], QStringLiteral("bench"), v.cadeiaVerificada,
                                         v.veredito());
                 }),
                 "goal < 300 ms");
    // No login may insert raw bytes: the bare insert runs as the table's owner, without
    // the server's reading of the document that the import's routine does.
    QSqlDatabase owner = openBenchDatabase(database, "bench/nfe.sh", QStringLiteral("tavro_admin"), QStringLiteral("bench-owner"));
    QSqlQuery bare(owner);
    bare.prepare(QStringLiteral("insert into tavro_mat.xml_nfe (chave_acesso_nfe, documento, numero_nota) values (?, ?, 99001)"
                                " on conflict (chave_acesso_nfe) do nothing"));
    printFigures("bare: read, verify, the same bytes inserted, prepared", times(kRuns, [&](int i) {
                     const nfe::DocumentoNFe doc = nfe::lerXmlNFe(documentos[i]);
                     nfe::verificaAssinaturaNFe(documentos[i], doc, raizes);
                     testsupport::XmlNFeBuilder outra = nota;
                     outra.numero = numero(50 + i);
                     bare.addBindValue(outra.chaveEfetiva());
                     bare.addBindValue(documentos[i]);
                     bare.exec();
                 }),
                 "goal: import <= 2 x this");
    printFigures("bare: the insert alone", times(kRuns, [&](int i) {
                     testsupport::XmlNFeBuilder outra = nota;
                     outra.numero = numero(100 + i);
                     bare.addBindValue(outra.chaveEfetiva());
                     bare.addBindValue(documentos[i]);
                     bare.exec();
                 }));

    // The check's own invoice, stored for the three-way view (bench/nfe.sh clears it first).
    nota.numero = QStringLiteral("99001");
    QSqlQuery chaveDaConferencia(host);
    chaveDaConferencia.prepare(QStringLiteral("update tavro_mat.conferencia_fisica_oc set chave_acesso_nfe = ?"
                                              " where id_conferencia_fisica_oc = 99001"));
    chaveDaConferencia.addBindValue(nota.chaveEfetiva());
    chaveDaConferencia.exec();
    const QByteArray propria = testsupport::nfeAssinada(nota);
    const nfe::DocumentoNFe lidaPropria = nfe::lerXmlNFe(propria);
    const nfe::VerificacaoAssinatura verificadaPropria = nfe::verificaAssinaturaNFe(propria, lidaPropria, raizes);
    nfe::armazenaXmlNFe(QStringLiteral("Data_Base"), lidaPropria, propria, QStringLiteral("bench"), verificadaPropria.cadeiaVerificada,
                        verificadaPropria.veredito());

    nfe::DadosTresVias dados;
    printFigures("three-way: reads of the 2,000-line check and comparison", times(kRuns, [&](int) {
                     dados = nfe::carregaTresVias(QStringLiteral("Data_Base"), 99001);
                     nfe::comparaTresVias(dados.entrada);
                 }));
    printFigures("three-way: the comparison alone", times(kRuns, [&](int) { nfe::comparaTresVias(dados.entrada); }));
    TF_Divergencias janela(99001);
    printFigures("three-way view: the window read and its table filled", times(kRuns, [&](int) { janela.Carrega(); }),
                 "goal < 300 ms");
    std::printf("lines: %lld, differing: %lld\n", static_cast<long long>(janela.linhas().size()),
                static_cast<long long>(std::count_if(janela.linhas().begin(), janela.linhas().end(),
                                                     [](const nfe::LinhaTresVias& l) { return l.diverge(); })));
    return 0;
}
