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
#include "ImpressaoLayout.h"
#include "Liberacao.h"
#include "ParametrosEtiqueta.h"
#include "RawPrinter.h"
#include "TestDatabase.h"
#include "WorkspaceSql.h"
#include "db/Database.h"
#include "db/Query.h"
#include "db/TransactionGuard.h"

#include <QCoreApplication>
#include <QLoggingCategory>
#include <QDate>
#include <QElapsedTimer>
#include <QMap>
#include <QProcess>
#include <QRandomGenerator>
#include <QSqlError>
#include <QSqlQuery>
#include <algorithm>
#include <cstdio>
#include <vector>

namespace {

QString database() { return qEnvironmentVariable("BENCH_LOAD_DB", QStringLiteral("bench_load")); }

// --- one workstation ---------------------------------------------------------------------

struct Estacao
{
    int estacao = 0;
    double empresa = 0;
    QString porta;
    QRandomGenerator random;

    void mede(const char* acao, const std::function<void()>& passo)
    {
        QElapsedTimer t;
        t.start();
        try {
            passo();
            std::printf("ok %s %.3f\n", acao, t.nsecsElapsed() / 1e6);
        } catch (const std::exception& e) {
            std::printf("erro %s %s\n", acao, QString::fromUtf8(e.what()).simplified().toUtf8().constData());
        }
        std::fflush(stdout);
    }

    // The company's awaiting orders due today, as the workspace lists them; one query kept
    // for the whole day, as the workspace keeps its list, so its statement stays prepared.
    std::unique_ptr<platform::Query> lista;
    QList<QPair<double, double>> pesquisa()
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
        QList<QPair<double, double>> aguardando;
        for (q.first(); !q.eof(); q.next())
            if (q.fieldByName(QStringLiteral("SITUACAO_COMPRA")).asString() == QStringLiteral("Aguardando Chegada"))
                aguardando.append({q.fieldByName(QStringLiteral("ANO_ORDEM_COMPRA")).asFloat(),
                                   q.fieldByName(QStringLiteral("NUMERO_ORDEM_COMPRA")).asFloat()});
        return aguardando;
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

    void ciclo()
    {
        QList<QPair<double, double>> aguardando;
        mede("pesquisa", [&] { aguardando = pesquisa(); });
        if (aguardando.isEmpty())
            return;
        const QPair<double, double> ordem = aguardando.at(int(random.bounded(int(qMin<qsizetype>(aguardando.size(), 5)))));
        const double ano = ordem.first;
        const double numero = ordem.second;
        bool liberou = false;
        mede("liberacao", [&] {
            liberou = checking::liberaOrdem(data::kDataBase, empresa, ano, numero, QStringLiteral("AAA 1A11"),
                                            QStringLiteral("MOTORISTA %1").arg(numero), QString());
        });
        if (!liberou) {
            std::printf("recusada liberacao 0\n"); // another workstation was first
            return;
        }
        double conferencia = 0;
        platform::Query itens(data::kDataBase, nullptr);
        mede("abre_conferencia", [&] {
            const double liberacao = escalar(QStringLiteral("select max(id_liberacao_confere_fisica) from tavro_mat.liberacao_confere_fisica"
                                                            " where ano_ordem_compra = :ANO and numero_ordem_compra = :NUMERO"),
                                             ano, numero);
            checking::preparaConferencia(ano, numero, 0, liberacao);
            conferencia = escalar(QStringLiteral("select max(id_conferencia_fisica_oc) from tavro_mat.conferencia_fisica_oc"
                                                 " where ano_ordem_compra = :ANO and numero_ordem_compra = :NUMERO"),
                                  ano, numero);
            itens.setSql(checking::sql::itemConferenciaFisica());
            itens.paramByName(QStringLiteral("numero_ordem_compra")).setAsFloat(numero);
            itens.paramByName(QStringLiteral("ano_ordem_compra")).setAsFloat(ano);
            itens.paramByName(QStringLiteral("id_conferencia_fisica_oc")).setAsFloat(conferencia);
            itens.open();
        });
        if (!itens.active() || itens.isEmpty())
            return;
        mede("grava_itens", [&] {
            platform::TransactionGuard transacao(platform::Database::byName(data::kDataBase));
            platform::Query atualiza(data::kDataBase, nullptr);
            atualiza.setSql(checking::sql::atualizaItemConferenciaFisica());
            for (itens.first(); !itens.eof(); itens.next()) {
                const auto v = [&itens](const char* campo) { return itens.fieldByName(QString::fromLatin1(campo)).value(); };
                for (const char* campo : {"id_item_conferencia_fisica_oc", "id_conferencia_fisica_oc", "ano_ordem_compra",
                                          "numero_ordem_compra", "codigo_material"})
                    atualiza.paramByName(QString::fromLatin1(campo)).setValue(v(campo));
                atualiza.paramByName(QStringLiteral("quantidade_conferida")).setAsFloat(1 + random.bounded(100));
                for (const char* campo : {"nome_material", "unidade_medida", "old_nome_material", "old_unidade_medida"})
                    atualiza.paramByName(QString::fromLatin1(campo)).clear();
                atualiza.paramByName(QStringLiteral("old_id_item_conferencia_fisica_oc")).setValue(v("id_item_conferencia_fisica_oc"));
                atualiza.execSql();
            }
            transacao.commit();
        });
        mede("fecha", [&] {
            platform::TransactionGuard transacao(platform::Database::byName(data::kDataBase));
            platform::Query fecha(data::kDataBase, nullptr);
            fecha.setSql(checking::sql::mudaSituacaoConferencia());
            fecha.paramByName(QStringLiteral("SITUACAO")).setAsString(QStringLiteral("F"));
            fecha.paramByName(QStringLiteral("USUARIO_FECHAMENTO")).setAsString(data::UsuarioBanco());
            fecha.paramByName(QStringLiteral("ID_CONFERENCIA_FISICA_OC")).setAsFloat(conferencia);
            fecha.paramByName(QStringLiteral("SITUACAO_ANTERIOR")).setAsString(QStringLiteral("A"));
            fecha.execSql();
            transacao.commit();
        });
        mede("etiquetas", [&] {
            TParametrosEtiquetaList parametros;
            itens.first();
            parametros.add(QStringLiteral("QUANTIDADE"), 5, platform::FieldType::Float);
            parametros.add(QStringLiteral("CODIGO_PRODUTO"), itens.fieldByName(QStringLiteral("CODIGO_MATERIAL")).asString(),
                           platform::FieldType::String);
            parametros.add(QStringLiteral("CODIGO_EMPRESA"), 1, platform::FieldType::Float);
            for (int i = 0; i < 3; ++i)
                labels::ImprimirLayout(parametros, porta, QString(), QStringLiteral("1"), 1);
        });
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

int estacao(int numero, const QString& porta, int segundos)
{
    QLoggingCategory::setFilterRules(QStringLiteral("tavro.sql.debug=true"));
    qInstallMessageHandler(registraComando);
    QSqlDatabase host = QSqlDatabase::addDatabase(QStringLiteral("QPSQL"), QStringLiteral("host"));
    host.setHostName(testsupport::TestDatabase::host());
    host.setPort(testsupport::TestDatabase::port());
    host.setDatabaseName(database());
    host.setUserName(QStringLiteral("demo"));
    host.setConnectOptions(QStringLiteral("application_name=carga_%1;options='-c standard_conforming_strings=on'").arg(numero));
    Estacao e;
    e.estacao = numero;
    e.empresa = 101 + numero % 20;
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
    testsupport::RawPrinter impressora;
    std::printf("%d workstations for %d s on %s, labels to %s\n", estacoes, segundos, qPrintable(database()), qPrintable(impressora.url()));
    std::fflush(stdout);
    std::vector<std::unique_ptr<QProcess>> processos;
    for (int i = 0; i < estacoes; ++i) {
        auto p = std::make_unique<QProcess>();
        p->setProcessChannelMode(QProcess::SeparateChannels);
        p->start(programa, {QStringLiteral("--estacao"), QString::number(i), impressora.url(), QString::number(segundos)});
        processos.push_back(std::move(p));
    }
    QMap<QString, Numeros> acoes;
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
    }
    std::printf("workstations that failed: %d; errors: %d; orders released twice or releases checked twice: %d\n", falhasProcesso,
                erros, duplicadas);
    return erros == 0 && duplicadas == 0 ? 0 : 1;
}

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    const QStringList args = app.arguments();
    if (args.size() >= 5 && args.at(1) == QLatin1String("--estacao"))
        return estacao(args.at(2).toInt(), args.at(3), args.at(4).toInt());
    return coordena(app.applicationFilePath());
}
