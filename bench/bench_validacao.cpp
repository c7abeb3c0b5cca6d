// Prints the cost of validating a production label on a large order: the remaining-pieces
// query of an item of production order 9001 (50,000 boxes, 3,000 heads weighed), median
// and worst of 200 runs through the module's query layer, beside the same text run bare
// through a prepared QSqlQuery and the server's own execution time; then a label run of
// 200 labels that validates every check and writes nothing, per label. Expects the order
// made by bench/validacao.sh in BENCH_LABELS_DB (default bench_labels).
#include "BenchDatabase.h"
#include "BenchSupport.h"
#include "GeraEtiquetaTesteira.h"
#include "MensagemPadrao.h"
#include "TestDatabase.h"
#include "ValidacaoSql.h"
#include "db/Database.h"
#include "db/Query.h"
#include "db/SqlText.h"

#include <QApplication>
#include <QLabel>
#include <QPushButton>
#include <QTimer>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QRegularExpression>
#include <QSqlError>
#include <QSqlQuery>
#include <algorithm>
#include <cstdio>

namespace {
// Serves both as the number of timed queries and as the number of labels in the validation run.
constexpr int kRuns = 200;
} // namespace

int main(int argc, char** argv)
{
    offscreenWithoutDisplay();
    QApplication app(argc, argv);
    const QString database = qEnvironmentVariable("BENCH_LABELS_DB", QStringLiteral("bench_labels"));
    QSqlDatabase host = openBenchDatabase(database, "bench/validacao.sh");
    if (!host.isOpen())
        return 2;
    QSqlQuery(host).exec(QStringLiteral("select tavro.pkg_tavro_set_empresa(1)"));
    platform::Database db(QStringLiteral("Data_Base"));
    // The queries below find this object by the name "Data_Base", so it must exist, with its
    // connection, before the first one is opened.
    db.adoptHandle(host);

    QSqlQuery boxes(host);
    boxes.exec(QStringLiteral("select count(*) from tavro_pcp.lote_entrada where id_tabela_pcp = 9001"));
    boxes.next();
    std::printf("production order 9001: %lld boxes\n", boxes.value(0).toLongLong());

    std::vector<double> times;
    double restante = 0;
    // Ten extra rounds warm the caches and are not recorded: 210 executions give 200 figures.
    for (int i = 0; i < kRuns + 10; ++i) {
        QElapsedTimer t;
        t.start();
        // Built anew inside the timed part, so the figure includes creating the object, setting
        // its text and parameters, and reading the field. The bare loop prepares once and times
        // only binding, execution and one fetch.
        platform::Query q(QStringLiteral("Data_Base"), nullptr);
        q.setSql(labels::sql::pecasRestantes());
        q.paramByName(QStringLiteral("CODIGO_PRODUTO")).setAsString(QStringLiteral("50101"));
        q.paramByName(QStringLiteral("ID_ITEM_TABELA_PCP")).setAsFloat(9001);
        q.open();
        restante = q.fieldByName(QStringLiteral("QUANTIDADE_PC_RESTANTE")).asFloat();
        if (i >= 10)
            times.push_back(t.nsecsElapsed() / 1e6);
    }
    std::printf("pieces left of item 9001: %.0f\n", restante);
    printFigures("remaining-pieces query", times, "(goal < 20 ms)");

    const QString texto = labels::sql::pecasRestantes().join(u'\n');
    QString bare = texto;
    // The positional marks are bound by their place in the text. The loop below binds the item
    // first and the product second, so the query must name each once and in that order; a change
    // to its text has to be followed there.
    bare.replace(QStringLiteral(":ID_ITEM_TABELA_PCP"), QStringLiteral("?")).replace(QStringLiteral(":CODIGO_PRODUTO"), QStringLiteral("?"));
    QSqlQuery prepared(host);
    prepared.prepare(bare);
    times.clear();
    for (int i = 0; i < kRuns + 10; ++i) {
        QElapsedTimer t;
        t.start();
        prepared.bindValue(0, 9001);
        prepared.bindValue(1, QStringLiteral("50101"));
        // A result without a row ends the program too, so a figure is never printed for a query
        // that found nothing.
        if (!prepared.exec() || !prepared.next()) {
            std::fprintf(stderr, "%s\n", qPrintable(prepared.lastError().text()));
            return 2;
        }
        prepared.value(5);
        if (i >= 10)
            times.push_back(t.nsecsElapsed() / 1e6);
    }
    printFigures("  bare: the same text, prepared, through QSqlQuery", times);

    QString literal = texto;
    // The statement is executed without bindings, so the values are written in: the item as a
    // number, the product as quoted text.
    literal.replace(QStringLiteral(":ID_ITEM_TABELA_PCP"), QStringLiteral("9001")).replace(QStringLiteral(":CODIGO_PRODUTO"), QStringLiteral("'50101'"));
    QSqlQuery explain(host);
    // "analyze" really executes the query. "timing off" drops the clock readings per plan node,
    // which would slow it down, and still reports the total execution time.
    explain.exec(QStringLiteral("explain (analyze, timing off) ") + literal);
    while (explain.next()) {
        const QString l = explain.value(0).toString();
        if (l.contains(QLatin1String("Execution Time")))
            std::printf("  on the server: %s\n", qPrintable(l.trimmed()));
    }

    // A run that validates every check of 200 labels and writes nothing.
    TEtiqueta e;
    e.validaTesteira = true;
    e.qtdEtiquetas = kRuns;
    e.numeroCaixa = QStringLiteral("ISENTO");
    e.codigoEmpresa = 1;
    e.idLinhaProducao = 1;
    e.origemProcessoLinha = QStringLiteral("D");
    e.codigoProduto = QStringLiteral("50101");
    e.sequencialProduto = 1;
    e.unidadeMedidaProduto = QStringLiteral("KG");
    e.idTabelaPcp = 9001;
    e.idItemTabelaPcp = 9001;
    e.numeroLote = 2401;
    e.validaPcPrdRastreabilidade = true;
    e.qtdPC = 5;
    e.validaPeso = true;
    // Lies between the minimum of 5 and the maximum of 15 set below, as the weight check needs; a
    // change to one of the three has to respect the others.
    e.pesoLiquido = 10;
    e.OrdemProducaoGenerica = true;
    e.validaIdiomaProduto = true;
    e.idIdioma = 1;
    e.validaPesoMinimoMaximo = true;
    e.pesoMinimo = 5;
    e.pesoMaximo = 15;
    e.validarDataValidade = true;
    // Midnight today, so the production and expiry dates are whole days, 60 apart.
    const QDateTime hoje = QDate::currentDate().startOfDay();
    e.dataProducao = hoje;
    e.dataValidade = hoje.addDays(60);
    e.utilizaRendimento = true;
    e.producao = 0;
    // A check that fails shows its message: print it and close it, the figure is void.
    int falhas = 0;
    QTimer mensagens;
    // A modal message runs its own event loop, in which this timer keeps firing. Without the
    // click, the run would wait for a user who is not there.
    QObject::connect(&mensagens, &QTimer::timeout, [&falhas] {
        if (auto* w = qobject_cast<TF_MensagemPadrao*>(QApplication::activeModalWidget())) {
            std::fprintf(stderr, "a check failed: %s\n", qPrintable(w->lblMsg->text()));
            ++falhas;
            w->btnOk->click();
        }
    });
    mensagens.start(50);
    QElapsedTimer t;
    t.start();
    QEventLoop loop;
    ResultadoEtiqueta resultado;
    // The signal is connected only after the run is created, and quit() has no effect before
    // exec(). The run must therefore emit terminou once the loop is turning, or the program would
    // wait on.
    TGeraEtiquetaTesteira* run = TGeraEtiquetaTesteira::CriarEtq(e, false);
    // With the loop as context object, the lambda runs in the loop's thread even if the signal is
    // emitted from another. The result is copied because the reference is good only during the
    // call.
    QObject::connect(run, &TGeraEtiquetaTesteira::terminou, &loop, [&](const ResultadoEtiqueta& r) {
        resultado = r;
        loop.quit();
    });
    loop.exec();
    // An error text, labels not validated or a single message shown each void the figure, since a
    // run cut short would look fast.
    if (!resultado.erro.isEmpty() || !resultado.validouEtq || falhas > 0) {
        std::fprintf(stderr, "the validation run failed: %s\n", qPrintable(resultado.erro));
        return 1;
    }
    // The clock started before the run was created. 1,000 ms over 200 labels would print as 5 ms a
    // label.
    std::printf("%-60s %7.3f ms a label (%d labels, own connection included)\n", "a whole validation, every check on",
                t.nsecsElapsed() / 1e6 / resultado.etiquetas, resultado.etiquetas);
    return 0;
}
