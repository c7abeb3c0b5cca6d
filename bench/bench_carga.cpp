// Many workstations on one server. Without arguments: starts LOAD_WORKSTATIONS (default
// 50) copies of itself as workstations, each with its own connection and session set-up,
// for LOAD_SECONDS (default 300) against BENCH_LOAD_DB (made by bench/carga.sh), with one
// raw TCP printer standing in for the label printers; then prints per action the count,
// p50, p95 and worst time, every error, and whether any order was released twice or any
// release got two checks.
//
// A workstation does what a receiver does all day with the module's own statements and
// routines: searches its company's purchase list, releases an awaiting order (several
// workstations share a company, so they race for the same orders), opens the release's
// check (generating it), types a quantity into each of its 50 items and saves them in one
// transaction, closes the check, and prints the labels of one material. The row "sql"
// gives every statement's own time, from the data layer's statement log.
#include "BenchSupport.h"
#include "ComprasDetalheSql.h"
#include "DatabaseRoutines.h"
#include "EstacaoConferencia.h"
#include "FechamentoConferencia.h"
#include "GravacaoPorSituacao.h"
#include "Liberacao.h"
#include "RawPrinter.h"
#include "TestDatabase.h"
#include "WorkspaceSql.h"
#include "core/Exceptions.h"
#include "db/Database.h"
#include "db/Query.h"
#include "db/UpdateSql.h"

#include <QCoreApplication>
#include <QLoggingCategory>
#include <QDate>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QMap>
#include <QProcess>
#include <QRandomGenerator>
#include <QSqlError>
#include <QSqlQuery>
#include <QThread>
#include <QTimer>
#include <algorithm>
#include <optional>
#include <stdexcept>
#include <cstdio>
#include <vector>

namespace {

QString database() { return qEnvironmentVariable("BENCH_LOAD_DB", QStringLiteral("bench_load")); }

// Where workstations connect: the server, or a pooler in front of it (BENCH_LOAD_HOST and
// BENCH_LOAD_PORT); the final checks always ask the server itself.
QString estacaoHost() { return qEnvironmentVariable("BENCH_LOAD_HOST", testsupport::TestDatabase::host()); }
int estacaoPort()
{
    const int port = qEnvironmentVariableIntValue("BENCH_LOAD_PORT");
    return port > 0 ? port : testsupport::TestDatabase::port();
}

// --- one workstation ---------------------------------------------------------------------

// A purchase row of the workspace's list.
struct Compra
{
    double ano = 0;
    double numero = 0;
    QString situacao;
    double idConferencia = 0;
    double idLiberacao = 0;
};

struct Estacao
{
    int estacao = 0;
    double empresa = 0;
    QString porta;
    int pensaMs = 0; // a person's pace between actions; 0: flat out
    QRandomGenerator random;

    void mede(const char* acao, const std::function<void()>& passo)
    {
        QElapsedTimer t;
        t.start();
        try {
            passo();
            std::printf("ok %s %.3f\n", acao, t.nsecsElapsed() / 1e6);
        } catch (const platform::EAbort&) {
            std::printf("recusada %s 0\n", acao);
        } catch (const std::exception& e) {
            std::printf("erro %s %s\n", acao, QString::fromUtf8(e.what()).simplified().toUtf8().constData());
        }
        std::fflush(stdout);
        pensa();
    }

    // Between two actions a person reads, types and walks: half to one and a half times
    // the pace asked.
    void pensa()
    {
        if (pensaMs <= 0)
            return;
        // The window's event loop runs meanwhile, as a person's pause leaves it (timers, such
        // as giving an idle session back, fire).
        QEventLoop pausa;
        QTimer::singleShot(pensaMs / 2 + int(random.bounded(pensaMs + 1)), &pausa, &QEventLoop::quit);
        pausa.exec();
    }

    // The company's purchases due today, as the workspace lists them; one query kept for
    // the whole day, as the workspace keeps its list, so its statement stays prepared.
    std::unique_ptr<platform::Query> lista;
    QList<Compra> pesquisa()
    {
        if (!lista) {
            lista = std::make_unique<platform::Query>(data::kDataBase, nullptr);
            lista->setSql(checking::sql::compras());
        }
        platform::Query& q = *lista;
        q.close();
        const QDateTime hoje = QDate::currentDate().startOfDay();
        q.paramByName(QStringLiteral("DATA_INICIO")).setAsDateTime(hoje);
        q.paramByName(QStringLiteral("DATA_FIM")).setAsDateTime(hoje);
        q.paramByName(QStringLiteral("CODIGO_EMPRESA")).setAsFloat(empresa);
        for (const char* flag : {"AGUARDANDO", "LIBERADO", "CONFERENCIA", "CONFERIDO", "CONCLUIDO"})
            q.paramByName(QString::fromLatin1(flag)).setAsInteger(1);
        q.open();
        QList<Compra> compras;
        for (q.first(); !q.eof(); q.next())
            compras.append({q.fieldByName(QStringLiteral("ANO_ORDEM_COMPRA")).asFloat(),
                            q.fieldByName(QStringLiteral("NUMERO_ORDEM_COMPRA")).asFloat(),
                            q.fieldByName(QStringLiteral("SITUACAO_COMPRA")).asString(),
                            q.fieldByName(QStringLiteral("ID_CONFERENCIA_FISICA_OC")).asFloat(),
                            q.fieldByName(QStringLiteral("ID_LIBERACAO_CONFERE_FISICA")).asFloat()});
        return compras;
    }

    // One of the first few rows in a situation: the workstations of a company look at the
    // same rows, so they race for them.
    std::optional<Compra> escolhe(const QList<Compra>& compras, const QString& situacao)
    {
        QList<Compra> em;
        for (const Compra& c : compras)
            if (c.situacao == situacao && em.size() < 4)
                em.append(c);
        if (em.isEmpty())
            return std::nullopt;
        return em.at(int(random.bounded(int(em.size()))));
    }

    double escalar(const QString& sql, double ano, double numero)
    {
        platform::Query q(data::kDataBase, nullptr);
        q.setSql(sql);
        q.paramByName(QStringLiteral("ANO")).setAsFloat(ano);
        q.paramByName(QStringLiteral("NUMERO")).setAsFloat(numero);
        q.open();
        return q.isEmpty() ? 0 : q.field(0).asFloat();
    }

    // Opens a purchase's check as the checking window does (generating it when the
    // release has none yet: workstations of one company race for that too), counts every
    // item row by row as the grid saves after each row, closes it as "Conferido" does and
    // prints one material's labels through the label window's path.
    void confere(const Compra& compra)
    {
        double conferencia = 0;
        platform::UpdateSql atualizacao;
        platform::Query itens(data::kDataBase, nullptr);
        mede("abre_conferencia", [&] {
            checking::preparaConferencia(compra.ano, compra.numero, compra.idConferencia, compra.idLiberacao);
            conferencia = escalar(QStringLiteral("select max(id_conferencia_fisica_oc) from tavro_mat.conferencia_fisica_oc"
                                                 " where ano_ordem_compra = :ANO and numero_ordem_compra = :NUMERO"),
                                  compra.ano, compra.numero);
            testsupport::abreItensConferencia(itens, atualizacao, compra.ano, compra.numero, conferencia);
        });
        if (!itens.active() || itens.isEmpty() || conferencia == 0)
            return;
        checking::GravacaoPorSituacao gravacao(checking::sql::travaSituacaoConferencia(), checking::sql::versaoConferencia());
        gravacao.setParam(QStringLiteral("ID_CONFERENCIA_FISICA_OC"), conferencia);
        gravacao.leVersao();
        bool recusada = false;
        // Another checker counted the same row first: the window would show both counts
        // and ask; here the workstation leaves the check to the other one.
        gravacao.resolveConflito = [](platform::DataSet&, int) { throw platform::EAbort(); };
        for (itens.first(); !itens.eof() && !recusada; itens.next()) {
            mede("grava_item", [&] {
                itens.edit();
                itens.fieldByName(QStringLiteral("QUANTIDADE_CONFERIDA")).setAsFloat(1 + random.bounded(100));
                itens.post();
                recusada = true; // unless written: closed or counted by another workstation meanwhile
                if (gravacao.grava({&itens}, QStringLiteral("E")) != checking::GravacaoPorSituacao::Resultado::Gravado)
                    throw platform::EAbort();
                recusada = false;
            });
        }
        if (recusada)
            return;
        bool fechou = false;
        mede("fecha", [&] {
            const auto r = gravacao.grava({}, QStringLiteral("E"), true, [&] {
                if (checking::existeQuantidadeConferida(conferencia))
                    fechou = checking::mudaSituacaoConferencia(conferencia, QStringLiteral("E"), QStringLiteral("F"));
            });
            if (r != checking::GravacaoPorSituacao::Resultado::Gravado || !fechou)
                throw platform::EAbort(); // another workstation wrote or closed it first
        });
        if (fechou)
            std::printf("fechada %.0f 0\n", conferencia);
        itens.first();
        mede("etiquetas", [&] { imprimeEtiquetas(compra, itens.fieldByName(QStringLiteral("CODIGO_MATERIAL")).asFloat()); });
    }

    // The label window's print of one material's 3 labels.
    void imprimeEtiquetas(const Compra& compra, double material)
    {
        const testsupport::ImpressaoMaterial impressao =
            testsupport::imprimeEtiquetasMaterial(compra.ano, compra.numero, empresa, material, 3, porta);
        if (impressao.terminadas < 3)
            throw std::runtime_error("labels not ended within 60 s");
        if (!impressao.erro.isEmpty())
            throw std::runtime_error(impressao.erro.toStdString());
    }

    void ciclo()
    {
        QList<Compra> compras;
        mede("pesquisa", [&] { compras = pesquisa(); });
        // A released purchase without a check is opened by whoever gets to it (the
        // releaser or another checker); otherwise an awaiting one is released.
        if (const std::optional<Compra> liberada = escolhe(compras, QStringLiteral("Liberado"));
            liberada && random.bounded(2) == 0) {
            confere(*liberada);
            return;
        }
        const std::optional<Compra> aguardando = escolhe(compras, QStringLiteral("Aguardando Chegada"));
        if (!aguardando)
            return;
        bool liberou = false;
        mede("liberacao", [&] {
            liberou = checking::liberaOrdem(data::kDataBase, empresa, aguardando->ano, aguardando->numero,
                                            QStringLiteral("AAA 1A11"), QStringLiteral("MOTORISTA %1").arg(aguardando->numero),
                                            QString());
            if (!liberou)
                throw platform::EAbort(); // another workstation was first
        });
        if (!liberou)
            return;
        Compra liberada = *aguardando;
        liberada.idLiberacao = escalar(QStringLiteral("select max(id_liberacao_confere_fisica) from tavro_mat.liberacao_confere_fisica"
                                                      " where ano_ordem_compra = :ANO and numero_ordem_compra = :NUMERO"),
                                       liberada.ano, liberada.numero);
        confere(liberada);
    }
};

// Each statement's own time, from the statement log of the data layer: "sql" in the table.
void registraComando(QtMsgType, const QMessageLogContext& context, const QString& message)
{
    if (!context.category || qstrcmp(context.category, "tavro.sql") != 0)
        return;
    const QStringList partes = message.split(u' ');
    if (partes.size() > 3 && partes.at(2) == QLatin1String("ms"))
        std::printf("%s sql %s\n", partes.at(3) == QLatin1String("ok") ? "ok" : "erro", qPrintable(partes.at(1)));
}

int estacao(int numero, int estacoes, const QString& porta, int segundos, int pensaMs)
{
    QLoggingCategory::setFilterRules(QStringLiteral("tavro.sql.debug=true"));
    qInstallMessageHandler(registraComando);
    QSqlDatabase host = QSqlDatabase::addDatabase(QStringLiteral("QPSQL"), QStringLiteral("host"));
    host.setHostName(estacaoHost());
    host.setPort(estacaoPort());
    host.setDatabaseName(database());
    host.setUserName(QStringLiteral("demo"));
    host.setConnectOptions(QStringLiteral("application_name=carga_%1;options='-c standard_conforming_strings=on'").arg(numero));
    Estacao e;
    e.estacao = numero;
    // At least three workstations to a company (up to the 20 load companies), so that
    // releases, check generations and closes race.
    e.empresa = 101 + numero % std::clamp(estacoes / 3, 1, 20);
    e.pensaMs = pensaMs;
    e.porta = porta;
    e.random.seed(quint32(numero * 7919 + 1));
    QElapsedTimer t;
    t.start();
    if (!host.open()) {
        std::printf("erro conexao %s\n", qPrintable(host.lastError().text().simplified()));
        return 1;
    }
    QSqlQuery sessao(host);
    sessao.exec(QStringLiteral("select tavro.set_nls_parameters()"));
    sessao.exec(QStringLiteral("select tavro.pkg_tavro_set_empresa(%1)").arg(e.empresa));
    std::printf("ok conexao %.3f\n", t.nsecsElapsed() / 1e6);
    platform::Database db(data::kDataBase);
    db.adoptHandle(host);
    // As the module with `sessao_ociosa`: the session goes back while idle (LOAD_IDLE_MS)
    // and the next action opens it again, set up as at the start.
    const int ocioso = qEnvironmentVariableIntValue("LOAD_IDLE_MS");
    if (ocioso > 0) {
        db.renewAdopted = [&host, &e](platform::Database& d) {
            if (!host.open())
                throw platform::EDatabaseError(host.lastError().text());
            QSqlQuery s(host);
            s.exec(QStringLiteral("select tavro.set_nls_parameters()"));
            s.exec(QStringLiteral("select tavro.pkg_tavro_set_empresa(%1)").arg(e.empresa));
            d.adoptHandle(host);
        };
        db.setIdleRelease(ocioso, {}, [&host] { host.close(); });
    }
    const qint64 fim = qint64(segundos) * 1000;
    while (t.elapsed() < fim)
        e.ciclo();
    e.lista.reset(); // before its database
    return 0;
}

// --- the whole site ----------------------------------------------------------------------

struct Numeros
{
    std::vector<double> ms;
    QStringList erros;
    int recusadas = 0;
};

double percentil(std::vector<double>& v, double p)
{
    if (v.empty())
        return 0;
    std::sort(v.begin(), v.end());
    return v[std::min(v.size() - 1, size_t(p * double(v.size() - 1) + 0.5))];
}

int coordena(const QString& programa)
{
    const int estacoes = qEnvironmentVariableIntValue("LOAD_WORKSTATIONS") > 0 ? qEnvironmentVariableIntValue("LOAD_WORKSTATIONS") : 50;
    const int segundos = qEnvironmentVariableIntValue("LOAD_SECONDS") > 0 ? qEnvironmentVariableIntValue("LOAD_SECONDS") : 300;
    const int pensaMs = qEnvironmentVariableIntValue("LOAD_THINK_MS");
    testsupport::RawPrinter impressora;
    std::printf("%d workstations for %d s on %s, labels to %s\n", estacoes, segundos, qPrintable(database()), qPrintable(impressora.url()));
    std::fflush(stdout);
    std::vector<std::unique_ptr<QProcess>> processos;
    for (int i = 0; i < estacoes; ++i) {
        auto p = std::make_unique<QProcess>();
        p->setProcessChannelMode(QProcess::SeparateChannels);
        p->start(programa, {QStringLiteral("--estacao"), QString::number(i), QString::number(estacoes), impressora.url(),
                            QString::number(segundos), QString::number(pensaMs)});
        processos.push_back(std::move(p));
    }
    QMap<QString, Numeros> acoes;
    QList<QByteArray> fechadas; // the checks workstations said they closed
    int falhasProcesso = 0;
    for (auto& p : processos) {
        p->waitForFinished(qMax(60, segundos * 3) * 1000);
        if (p->exitStatus() != QProcess::NormalExit || p->exitCode() != 0)
            ++falhasProcesso;
        const QList<QByteArray> linhas = p->readAllStandardOutput().split('\n');
        for (const QByteArray& l : linhas) {
            const QList<QByteArray> partes = l.split(' ');
            if (partes.size() < 3)
                continue;
            if (partes[0] == "fechada") {
                fechadas << partes[1];
                continue;
            }
            Numeros& n = acoes[QString::fromLatin1(partes[1])];
            if (partes[0] == "ok")
                n.ms.push_back(partes[2].toDouble());
            else if (partes[0] == "recusada")
                ++n.recusadas;
            else
                n.erros << QString::fromUtf8(l.mid(l.indexOf(' ', 5) + 1));
        }
        const QByteArray err = p->readAllStandardError().trimmed();
        if (!err.isEmpty())
            std::fprintf(stderr, "%s\n", err.constData());
    }
    int erros = falhasProcesso;
    std::printf("%-18s %8s %9s %9s %9s %6s %9s\n", "action", "count", "p50 ms", "p95 ms", "worst ms", "errors", "refused");
    for (auto it = acoes.begin(); it != acoes.end(); ++it) {
        Numeros& n = it.value();
        std::vector<double> v = n.ms;
        std::printf("%-18s %8zu %9.2f %9.2f %9.2f %6lld %9d\n", qPrintable(it.key()), v.size(), percentil(v, 0.5), percentil(v, 0.95),
                    v.empty() ? 0.0 : *std::max_element(v.begin(), v.end()), static_cast<long long>(n.erros.size()), n.recusadas);
        erros += int(n.erros.size());
        for (const QString& e : std::as_const(n.erros).mid(0, 10))
            std::printf("    error: %s\n", qPrintable(e));
    }
    std::printf("labels received by the printer: %lld\n", static_cast<long long>(impressora.jobs().size()));

    // What must never happen, whatever the timing: an order released twice, a release
    // with two checks.
    QSqlDatabase admin = QSqlDatabase::addDatabase(QStringLiteral("QPSQL"), QStringLiteral("verifica"));
    admin.setHostName(testsupport::TestDatabase::host());
    admin.setPort(testsupport::TestDatabase::port());
    admin.setDatabaseName(database());
    admin.setUserName(QStringLiteral("demo"));
    int duplicadas = -1;
    int naoFechadas = 0;
    if (admin.open()) {
        QSqlQuery q(admin);
        q.exec(QStringLiteral("select (select count(*) from (select 1 from tavro_mat.liberacao_confere_fisica"
                              "  where usuario_liberacao = 'demo' and data_liberacao >= current_date"
                              "  group by ano_ordem_compra, numero_ordem_compra having count(*) > 1) d)"
                              " + (select count(*) from (select 1 from tavro_mat.conferencia_fisica_oc"
                              "  where id_liberacao_confere_fisica is not null"
                              "  group by id_liberacao_confere_fisica having count(*) > 1) c)"));
        if (q.next())
            duplicadas = q.value(0).toInt();
        // Every check reported closed is closed, with its closer and date.
        if (!fechadas.isEmpty()) {
            q.exec(QStringLiteral("select count(*) from tavro_mat.conferencia_fisica_oc where id_conferencia_fisica_oc in (%1)"
                                  " and situacao = 'F' and usuario_fechamento = 'demo' and data_fechamento is not null")
                       .arg(QString::fromLatin1(fechadas.join(','))));
            naoFechadas = q.next() ? int(fechadas.size()) - q.value(0).toInt() : int(fechadas.size());
        }
    }
    std::printf("workstations that failed: %d; errors: %d; orders released twice or releases checked twice: %d\n", falhasProcesso,
                erros, duplicadas);
    std::printf("checks reported closed: %lld, of them not closed (or without their closer) in the database: %d\n",
                static_cast<long long>(fechadas.size()), naoFechadas);
    return erros == 0 && duplicadas == 0 && naoFechadas == 0 ? 0 : 1;
}

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    const QStringList args = app.arguments();
    if (args.size() >= 7 && args.at(1) == QLatin1String("--estacao"))
        return estacao(args.at(2).toInt(), args.at(3).toInt(), args.at(4), args.at(5).toInt(), args.at(6).toInt());
    return coordena(app.applicationFilePath());
}
