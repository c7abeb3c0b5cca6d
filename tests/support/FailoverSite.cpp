/*
 * Runs a primary and standby pair of PostgreSQL servers, has workstations work against it, and
 * compares what they reported with what the database holds. FailoverSite starts the pair, applies
 * the schema, writes the libpq service file and can kill the primary and promote the standby.
 * runFailoverWorkstation logs in through that service and repeats one work cycle until its time is
 * up, printing a timestamped line per action. checkFailover parses those lines and queries the
 * current primary, so the line format and the parser must change together.
 */
#include "FailoverSite.h"
#include "EstacaoConferencia.h"

#include "ComprasDetalheSql.h"
#include "DatabaseRoutines.h"
#include "FechamentoConferencia.h"
#include "GravacaoPorSituacao.h"
#include "HostSession.h"
#include "Liberacao.h"
#include "MensagemPadrao.h"
#include "Module.h"
#include "db/Query.h"
#include "db/UpdateSql.h"
#include "ui/Messages.h"

#include <QApplication>
#include <QDateTime>
#include <QElapsedTimer>
#include <QFile>
#include <QMap>
#include <QProcess>
#include <QPushButton>
#include <QRandomGenerator>
#include <QRegularExpression>
#include <QSet>
#include <QSqlError>
#include <QSqlQuery>
#include <QThread>
#include <QTimer>

#include <cstdio>
#include <unistd.h>
#include <utility>

namespace testsupport {

namespace {

QString script(const QString& name)
{
    return QStringLiteral(TAVRO_SOURCE_DIR "/") + name;
}

// Runs a program; its standard output, or empty with what it said as a warning.
QByteArray run(const QString& program, const QStringList& args,
               const QProcessEnvironment& env = QProcessEnvironment::systemEnvironment())
{
    QProcess p;
    p.setProcessEnvironment(env);
    p.start(program, args);
    // A program that cannot start, takes over three minutes, crashes or exits with a code other
    // than 0 gives an empty result. One still running is killed when p is destroyed.
    if (!p.waitForFinished(180000) || p.exitStatus() != QProcess::NormalExit || p.exitCode() != 0) {
        qWarning().noquote() << program << args << p.readAllStandardError();
        return {};
    }
    const QByteArray out = p.readAllStandardOutput();
    // A program that succeeds silently gives a single newline, so that callers can take isEmpty()
    // to mean failure.
    return out.isEmpty() ? QByteArray("\n") : out;
}

int portFrom(const QByteArray& out, const char* role)
{
    // Finds "ROLE=digits" anywhere in a script's output: "PRIMARY=5433" gives 5433 for PRIMARY.
    // Without a match the capture is empty and the result is 0, which the constructor rejects.
    const QRegularExpression re(QStringLiteral("%1=(\\d+)").arg(QLatin1String(role)));
    return re.match(QString::fromLatin1(out)).captured(1).toInt();
}

double scalar(const QString& sql)
{
    platform::Query q(data::kDataBase, nullptr);
    q.setSql(sql);
    q.open();
    // -1 stands for no row. ciclo relies on it: an order number that is not positive means there
    // was no order to take.
    return q.isEmpty() ? -1 : q.field(0).asFloat();
}

// --- a workstation ------------------------------------------------------------------------

// One line per action, as its user was told: "+" done, "-" failed with nothing written,
// "?" failed at the commit (written or not: the server knows).
void diz(const QString& line)
{
    // The time is in milliseconds since the epoch, the same clock checkFailover needs for
    // killedAtMs. Flushing each line keeps a reader at the other end of a pipe up to date and
    // loses nothing reported if the process dies.
    std::printf("%lld %s\n", static_cast<long long>(QDateTime::currentMSecsSinceEpoch()), qPrintable(line));
    std::fflush(stdout);
}

// Three labels of a material through the label window's path, to a print file: "E <log
// record> <labels whose end the log took>", or "R?" when the print could not be logged.
void etiquetas(const QString& ordem, double material, const QString& porta)
{
    ImpressaoMaterial impressao;
    try {
        // ordem is "year number", so section 0 is the year and section 1 the order number. The
        // company is 1, as in the order query of ciclo, and checkFailover counts on exactly 3
        // labels.
        impressao = imprimeEtiquetasMaterial(ordem.section(u' ', 0, 0).toDouble(), ordem.section(u' ', 1, 1).toDouble(), 1,
                                             material, 3, porta);
    } catch (const std::exception&) {
        diz(QStringLiteral("R? ") + ordem);
        return;
    }
    // Arguments are the log record and the label ends the log took. A print with 0 ends is still
    // reported, and checkFailover tallies it as failed.
    diz(QStringLiteral("E %1 %2").arg(impressao.registro, 0, 'f', 0).arg(impressao.registradas));
}

// Releases an order of the test's own, counts its items row by row as the grid saves,
// closes its check and prints a material's labels, each step through the module's
// routines on a session that follows the primary.
void ciclo(int estacao, int& serie, const QString& porta)
{
    const QString sql = QStringLiteral(
        "select %1 from tavro_mat.ordem_compra o where o.codigo_empresa = 1 and o.numero_ordem_compra > 7000000"
        "   and not exists (select 1 from tavro_mat.liberacao_confere_fisica l where l.ano_ordem_compra = o.ano_ordem_compra"
        "   and l.numero_ordem_compra = o.numero_ordem_compra) order by o.numero_ordem_compra offset %2 limit 1");
    // Each cycle skips 0 to 7 unreleased orders at random, so that workstations seldom go for the
    // same one. When the skip passes the last free order the query is empty and the cycle ends
    // without a line.
    const int salto = int(QRandomGenerator::global()->bounded(8));
    const double numero = scalar(sql.arg(QStringLiteral("o.numero_ordem_compra")).arg(salto));
    const double ano = scalar(sql.arg(QStringLiteral("o.ano_ordem_compra")).arg(salto));
    if (numero <= 0)
        return;
    const QString ordem = QStringLiteral("%1 %2").arg(ano, 0, 'f', 0).arg(numero, 0, 'f', 0);
    bool liberou = false;
    try {
        liberou = checking::liberaOrdem(QString(data::kDataBase), 1, ano, numero, QStringLiteral("ABC1D23"),
                                        QStringLiteral("MOTORISTA %1").arg(estacao), QString());
    } catch (const std::exception&) {
        diz(QStringLiteral("L? ") + ordem); // its commit may have been the step that failed
        return;
    }
    if (!liberou)
        return; // another workstation was first
    // The fifth word of the line is the port of the server that answers now. checkFailover gathers
    // these ports to tell how many servers were worked on.
    diz(QStringLiteral("L+ ") + ordem + QStringLiteral(" %1").arg(scalar(QStringLiteral("select inet_server_port()"))));

    // The routines that create the release and the check are not asked for their keys here; the
    // highest id for this order is read back instead. The release id must be known before the
    // check is prepared.
    const double liberacao = scalar(QStringLiteral("select max(id_liberacao_confere_fisica) from tavro_mat.liberacao_confere_fisica"
                                                   " where ano_ordem_compra = %1 and numero_ordem_compra = %2")
                                        .arg(ordem.section(u' ', 0, 0), ordem.section(u' ', 1, 1)));
    checking::preparaConferencia(ano, numero, 0, liberacao);
    const double conferencia = scalar(QStringLiteral("select max(id_conferencia_fisica_oc) from tavro_mat.conferencia_fisica_oc"
                                                     " where ano_ordem_compra = %1 and numero_ordem_compra = %2")
                                          .arg(ordem.section(u' ', 0, 0), ordem.section(u' ', 1, 1)));
    // Declared before itens, so that it is destroyed after the query that holds its address.
    platform::UpdateSql atualizacao;
    platform::Query itens(data::kDataBase, nullptr);
    abreItensConferencia(itens, atualizacao, ano, numero, conferencia);
    checking::GravacaoPorSituacao gravacao(checking::sql::travaSituacaoConferencia(), checking::sql::versaoConferencia());
    // The key must be set before leVersao reads the version of this check. The same gravacao then
    // serves every count and the closing.
    gravacao.setParam(QStringLiteral("ID_CONFERENCIA_FISICA_OC"), conferencia);
    gravacao.leVersao();
    // Puts the failure mark after the first letter: "C 57 200003" becomes "C? 57 200003" when the
    // commit's outcome is unknown, and "C- 57 200003" when nothing was written. Text handed in
    // must start with one letter and a space.
    const auto falhou = [&gravacao](const QString& what) {
        diz((gravacao.gravacaoIncerta() ? QStringLiteral("%1? ") : QStringLiteral("%1- ")).arg(what.left(1)) + what.mid(2));
    };
    for (itens.first(); !itens.eof(); itens.next()) {
        // Makes the value tell who wrote it: the third count of workstation 2 is 200003. serie
        // runs on across cycles, so a workstation does not repeat a value, and checkFailover can
        // recognise a failed count by its number alone. This holds up to 99999 counts per
        // workstation.
        const int quantidade = estacao * 100000 + ++serie;
        const QString item = QStringLiteral("C %1 %2")
                                 .arg(itens.fieldByName(QStringLiteral("ID_ITEM_CONFERENCIA_FISICA_OC")).asFloat(), 0, 'f', 0)
                                 .arg(quantidade);
        try {
            itens.edit();
            itens.fieldByName(QStringLiteral("QUANTIDADE_CONFERIDA")).setAsFloat(quantidade);
            itens.post();
            // A result other than Gravado without an exception ends the cycle with no line, so
            // neither tally of checkFailover includes it.
            if (gravacao.grava({&itens}, QStringLiteral("E")) != checking::GravacaoPorSituacao::Resultado::Gravado)
                return;
        } catch (const std::exception&) {
            falhou(item);
            return; // the checker sees the error; this one leaves the check
        }
        diz(QStringLiteral("C+ ") + item.mid(2));
    }
    const QString fecha = QStringLiteral("F %1").arg(conferencia, 0, 'f', 0);
    try {
        bool fechou = false;
        // The callback closes the check only if some quantity was counted, moving it from E to F.
        // fechou carries its answer out, since Gravado alone does not say that the situation
        // changed; without both, no F+ is printed and the labels follow all the same.
        const auto r = gravacao.grava({}, QStringLiteral("E"), true, [&] {
            fechou = checking::existeQuantidadeConferida(conferencia) &&
                     checking::mudaSituacaoConferencia(conferencia, QStringLiteral("E"), QStringLiteral("F"));
        });
        if (r == checking::GravacaoPorSituacao::Resultado::Gravado && fechou)
            diz(QStringLiteral("F+ ") + fecha.mid(2));
    } catch (const std::exception&) {
        falhou(fecha);
        return;
    }
    // The loop above left the query past its last row; the labels are for the material of the
    // first item.
    itens.first();
    etiquetas(ordem, itens.fieldByName(QStringLiteral("CODIGO_MATERIAL")).asFloat(), porta);
}

} // namespace

int runFailoverWorkstation(int numero, int milissegundos, const QString& porta)
{
    HostSession session;
    HostOptions options;
    options.service = QStringLiteral("site");
    // This is the section name the FailoverSite constructor writes to the service file, found
    // through PGSERVICEFILE in the inherited environment.
    options.connectTimeout = 2;
    QElapsedTimer t;
    t.start();
    // Started as a person starts the launcher: when the primary dies while it starts (its
    // login or the module's first statements fail), it is started again, as the person
    // would, until the new primary takes it (for half a minute at most).
    for (;;) {
        QString erro;
        if (session.login(options) && session.prepareForModule()) {
            try {
                // The module gets the session's connection and a callback that renews it, so
                // session must outlive the module's work. That is why LibExit comes before logout
                // at the end.
                module::DBSync(&session.connection(), [&session] { return session.renew(); });
                break;
            } catch (const std::exception& e) {
                erro = QString::fromLocal8Bit(e.what());
            }
        } else {
            erro = session.error();
        }
        // Drops whatever the failed attempt left, so that the next login starts over. The limit is
        // tested after the attempt, so at least one is made and the last one may end past 30
        // seconds.
        session.logout();
        if (t.hasExpired(30000)) {
            std::fprintf(stderr, "workstation %d: %s\n", numero, qPrintable(erro));
            return 1;
        }
        QThread::msleep(200);
    }
    // Nobody at this workstation answers questions: after a label that could not print the
    // rest of the print is not sent, as when its user says no.
    platform::setMessageResponder([](const QString&, platform::MsgType, int) { return platform::mrNo; });
    // The floor's large message of a label that could not print is acknowledged.
    QTimer ok;
    ok.setInterval(100);
    // The label window's message runs an event loop of its own, in which this timer still fires;
    // without the click that loop would hold the cycle. Other modal windows are left alone.
    QObject::connect(&ok, &QTimer::timeout, [] {
        if (auto* w = qobject_cast<TF_MensagemPadrao*>(QApplication::activeModalWidget()))
            w->btnOk->click();
    });
    ok.start();
    int serie = 0;
    QString ultimoErro; // an error is told when it differs from the last one
    t.start(); // its time at work counts from here
    // The time is tested between cycles only, so a cycle under way is finished and the run can
    // last longer than asked.
    while (t.elapsed() < milissegundos) {
        try {
            ciclo(numero, serie, porta);
        } catch (const std::exception& e) {
            const QString erro = QString::fromLocal8Bit(e.what());
            // exchange stores the new text and returns the previous one in one step: errors A, A,
            // B are told as A, B. They go to stderr, apart from the action lines on stdout.
            if (erro != std::exchange(ultimoErro, erro))
                std::fprintf(stderr, "workstation %d: %s\n", numero, qPrintable(erro));
            QThread::msleep(50); // the server is away: the next action tries again
        }
    }
    module::LibExit();
    session.logout();
    return 0;
}


// --- the site -----------------------------------------------------------------------------

FailoverSite::FailoverSite(const QString& folder) : pair_(folder + QStringLiteral("/pair")), folder_(folder)
{
    // The servers run as the database system's user, which must reach the folder.
    QFile::setPermissions(folder, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner |
                                      QFileDevice::ReadGroup | QFileDevice::ExeGroup | QFileDevice::ReadOther |
                                      QFileDevice::ExeOther);
    const QByteArray out = run(script(QStringLiteral("scripts/standby-start.sh")), {pair_});
    primary_ = portFrom(out, "PRIMARY");
    standby_ = portFrom(out, "STANDBY");
    if (primary_ <= 0 || standby_ <= 0) {
        error_ = QStringLiteral("the pair did not start");
        return;
    }
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("PGHOST"), QStringLiteral("127.0.0.1"));
    env.insert(QStringLiteral("PGPORT"), QString::number(primary_));
    env.insert(QStringLiteral("PGUSER"), QStringLiteral("tavro_probe"));
    // The database to create is given as an argument. A service or database name inherited from
    // the caller could otherwise steer the script's libpq clients elsewhere.
    env.remove(QStringLiteral("PGSERVICE"));
    env.remove(QStringLiteral("PGDATABASE"));
    if (run(script(QStringLiteral("server/apply.sh")), {QStringLiteral("--create"), QStringLiteral("--demo"), QStringLiteral("site")},
            env)
            .isEmpty()) {
        error_ = QStringLiteral("the schema was not applied");
        return;
    }
    // The site's service names both servers; libpq takes the one that accepts writes.
    QFile services(folder + QStringLiteral("/pg_service.conf"));
    if (!services.open(QIODevice::WriteOnly)) {
        error_ = services.errorString();
        return;
    }
    // The primary is listed first, but the order does not matter for correctness: with read-write,
    // libpq passes over a server that only accepts reads. After a promotion the same file leads to
    // the new primary.
    services.write(QStringLiteral("[site]\nhost=127.0.0.1,127.0.0.1\nport=%1,%2\ndbname=site\nuser=demo\n"
                                  "target_session_attrs=read-write\n")
                       .arg(primary_)
                       .arg(standby_)
                       .toUtf8());
    services.close();
    // Set in this process, so that programs started from it later inherit it.
    qputenv("PGSERVICEFILE", services.fileName().toUtf8());
    // Settings left in the environment fill in what a connection does not state itself.
    // PGHOSTADDR, which the service file does not name, would otherwise redirect its connections.
    for (const char* name : {"PGHOST", "PGHOSTADDR", "PGPORT", "PGDATABASE", "PGUSER", "PGSERVICE"})
        qunsetenv(name);
}

FailoverSite::~FailoverSite()
{
    {
        // The handle lives in its own block because removeDatabase expects no QSqlDatabase copy to
        // be in use. The false keeps a lookup from opening a closed connection.
        QSqlDatabase db = QSqlDatabase::database(QStringLiteral("failover_admin"), false);
        db.close();
    }
    QSqlDatabase::removeDatabase(QStringLiteral("failover_admin"));
    run(script(QStringLiteral("scripts/standby-start.sh")), {QStringLiteral("--stop"), pair_});
}

bool FailoverSite::killPrimary()
{
    // PostgreSQL keeps standby.signal in a standby's data directory and removes it on promotion.
    // If b has it, the primary is a; otherwise it is b, which also holds after the roles have
    // changed.
    const QString node = QFile::exists(pair_ + QStringLiteral("/b/standby.signal")) ? QStringLiteral("a") : QStringLiteral("b");
    const QString pgCtl = qEnvironmentVariable("TAVRO_PG_BIN", QStringLiteral("/usr/lib/postgresql/15/bin")) + QStringLiteral("/pg_ctl");
    // Immediate mode stops the server without a clean shutdown, as in a crash, and -w waits until
    // it is down. primary_ is left as it was, so admin() aims at the dead server until promote()
    // succeeds.
    const QStringList args{QStringLiteral("-D"), pair_ + u'/' + node, QStringLiteral("-m"), QStringLiteral("immediate"),
                           QStringLiteral("-w"), QStringLiteral("stop")};
    // pg_ctl refuses to run as root, so root hands the command to the postgres user.
    if (geteuid() == 0)
        return !run(QStringLiteral("runuser"), QStringList{QStringLiteral("-u"), QStringLiteral("postgres"), QStringLiteral("--"), pgCtl} + args)
                    .isEmpty();
    return !run(pgCtl, args).isEmpty();
}

bool FailoverSite::promote()
{
    const QByteArray out = run(script(QStringLiteral("scripts/standby-promote.sh")), {pair_});
    // The new primary must be the server known as the standby. A failed script gives port 0 and so
    // returns false with both ports unchanged.
    if (portFrom(out, "PRIMARY") != standby_)
        return false;
    std::swap(primary_, standby_);
    return true;
}

QStringList FailoverSite::admin(const QString& sql)
{
    QSqlDatabase db = QSqlDatabase::database(QStringLiteral("failover_admin"), false);
    if (!db.isValid())
        db = QSqlDatabase::addDatabase(QStringLiteral("QPSQL"), QStringLiteral("failover_admin"));
    // After promote() the open connection still points to the old port; the comparison makes the
    // next call reconnect to the new primary.
    if (!db.isOpen() || db.port() != primary_) {
        db.close();
        db.setHostName(QStringLiteral("127.0.0.1"));
        db.setPort(primary_);
        db.setDatabaseName(QStringLiteral("site"));
        db.setUserName(QStringLiteral("tavro_probe"));
        if (!db.open())
            qWarning() << db.lastError().text();
    }
    QSqlQuery q(db);
    QStringList out;
    // A failed query returns an empty list, the same as one that finds no rows; only the warning
    // tells them apart. Successful queries give the first column of each row as text.
    if (!q.exec(sql)) {
        qWarning() << q.lastError().text() << sql;
        return out;
    }
    while (q.next())
        out << q.value(0).toString();
    return out;
}

bool FailoverSite::addOrders(int count)
{
    // The range is reserved before anything is inserted, so a call that fails does not have its
    // numbers used again. With count 3 the orders are first, first + 1 and first + 2, hence the -
    // 1 in the upper bounds.
    const int first = nextOrder_;
    nextOrder_ += count;
    admin(QStringLiteral("insert into tavro_mat.ordem_compra (ano_ordem_compra, numero_ordem_compra, codigo_empresa, "
                         "codigo_fornecedor, numero_ordem, data_emissao, previsao_entrega, aprovado, data_aprovado, redespacho, "
                         "usuario_criacao, data_criacao) select extract(year from current_date), g, 1, 20, 'FO-' || g, "
                         "current_date - 5, current_date, 'S', current_date - 4, 0, 'demo', current_date - 5 "
                         "from generate_series(%1, %2) g")
              .arg(first)
              .arg(nextOrder_ - 1));
    // Gives each new order five items, sequence 1 to 5 with materials 1002 to 1006, 10 units each.
    // The unit of measure comes from the material, so a material not in the table yields no item.
    admin(QStringLiteral("insert into tavro_mat.item_ordem_compra (ano_ordem_compra, numero_ordem_compra, sequencia, "
                         "codigo_material, quantidade, codigo_unidade_medida, preco_unitario) "
                         "select o.ano_ordem_compra, o.numero_ordem_compra, k, 1001 + k, 10, m.codigo_unidade_medida, 1 "
                         "from tavro_mat.ordem_compra o cross join generate_series(1, 5) k "
                         "join tavro_mat.material m on m.codigo_material = 1001 + k where o.numero_ordem_compra between %1 and %2")
              .arg(first)
              .arg(nextOrder_ - 1));
    // admin() only warns when an insert fails, so success is judged by counting the orders back.
    return admin(QStringLiteral("select count(*) from tavro_mat.ordem_compra where numero_ordem_compra between %1 and %2")
                     .arg(first)
                     .arg(nextOrder_ - 1))
               .value(0)
               .toInt() == count;
}

// --- the check ----------------------------------------------------------------------------

FailoverOutcome checkFailover(FailoverSite& site, const QList<QStringList>& linesPerWorkstation, qint64 killedAtMs)
{
    // Reported actions are compared with the rows on the current primary. lost counts work
    // reported done, or rows it rests on, that cannot be found; leftData counts work that is there
    // although reported failed. Lines marked "?" enter the failed tally but are not compared,
    // since either outcome is right.
    FailoverOutcome o;
    QSet<QString> servers;
    QMap<QString, QString> counts; // item -> the last count reported written
    // Only the first ten texts are kept; the counters go on past that.
    const auto problem = [&o](const QString& text) {
        if (o.problems.size() < 10)
            o.problems << text;
    };
    for (const QStringList& lines : linesPerWorkstation) {
        qint64 recovered = -1;
        for (const QString& l : lines) {
            // Word 0 is the time, 1 the kind, and the rest depend on the kind: "1700 C+ 57 200003"
            // gives item 57 in w[2] and count 200003 in w[3].
            const QStringList w = l.split(u' ');
            if (w.size() < 3)
                continue;
            const qint64 at = w[0].toLongLong();
            const QString kind = w[1];
            // A print counts as done when the log took the end of one of its labels at least.
            const bool done = kind.endsWith(u'+') || (kind == QLatin1String("E") && w.value(3).toInt() > 0);
            // Only the first action done at or after the kill sets it: killed at 1000, done at
            // 900, 3500 and 3600 gives 2500. It stays -1 for a workstation that finished nothing
            // afterwards.
            if (done && at >= killedAtMs && recovered < 0)
                recovered = at - killedAtMs;
            (done ? o.acknowledged : o.failed)++;
            if (kind == QLatin1String("L+")) {
                servers.insert(w.value(4));
                if (site.admin(QStringLiteral("select 1 from tavro_mat.liberacao_confere_fisica where ano_ordem_compra = %1 "
                                              "and numero_ordem_compra = %2").arg(w[2], w[3])).isEmpty()) {
                    ++o.lost;
                    problem(QStringLiteral("release reported done is missing: ") + l);
                }
            } else if (kind == QLatin1String("C+")) {
                // Not compared yet, because a later count of the same item replaces this one; the
                // loop at the end looks at the last value.
                counts[w[2]] = w[3];
            } else if (kind == QLatin1String("C-")) {
                const QStringList count = site.admin(QStringLiteral("select quantidade_conferida from tavro_mat.item_conferencia_fisica_oc "
                                                                    "where id_item_conferencia_fisica_oc = %1").arg(w[2]));
                if (count.isEmpty()) {
                    ++o.lost;
                    problem(QStringLiteral("the counted row is missing: ") + l);
                } else if (count.value(0).toDouble() == w[3].toDouble()) {
                    ++o.leftData;
                    problem(QStringLiteral("count reported failed was written: ") + l);
                }
            } else if (kind == QLatin1String("F+") || kind == QLatin1String("F-")) {
                const QStringList situation = site.admin(QStringLiteral("select situacao from tavro_mat.conferencia_fisica_oc "
                                                                        "where id_conferencia_fisica_oc = %1").arg(w[2]));
                if (situation.isEmpty()) {
                    ++o.lost;
                    problem(QStringLiteral("the check is missing: ") + l);
                    continue;
                }
                // Both kinds read the same column and differ in what they expect: F after F+,
                // anything else after F-.
                const bool closed = situation.value(0) == QLatin1String("F");
                if (kind == QLatin1String("F+") && !closed) {
                    ++o.lost;
                    problem(QStringLiteral("close reported done is missing: ") + l);
                } else if (kind == QLatin1String("F-") && closed) {
                    ++o.leftData;
                    problem(QStringLiteral("close reported failed was written: ") + l);
                }
            } else if (kind == QLatin1String("E")) {
                // Every label end the log took is there; none it did not see beyond the three.
                const QStringList n = site.admin(QStringLiteral("select etiquetas_enviadas + etiquetas_com_falha from "
                                                                "tavro_mat.registro_impressao_etiqueta where id_registro_impressao_etiqueta = %1")
                                                     .arg(w[2]));
                // The log may hold more ends than the workstation knew of, when a commit went
                // through but its answer was lost, so only fewer is a loss. More than 3 cannot
                // come from one print of three labels.
                if (n.isEmpty() || n.value(0).toInt() < w[3].toInt()) {
                    ++o.lost;
                    problem(QStringLiteral("label ends the print log took are missing: ") + l);
                } else if (n.value(0).toInt() > 3) {
                    ++o.leftData;
                    problem(QStringLiteral("more label ends than labels: ") + l);
                }
                ++o.labelPrints;
            }
        }
        // One entry per workstation, in the order of linesPerWorkstation, including the -1 ones.
        o.recoveryMs << recovered;
    }
    for (auto it = counts.cbegin(); it != counts.cend(); ++it) {
        // For an item counted 200003 the row must still hold 200003. A missing row reads as 0 and
        // therefore counts as lost as well.
        if (site.admin(QStringLiteral("select quantidade_conferida from tavro_mat.item_conferencia_fisica_oc "
                                      "where id_item_conferencia_fisica_oc = %1").arg(it.key())).value(0).toDouble() != it.value().toDouble()) {
            ++o.lost;
            problem(QStringLiteral("count reported saved is missing: item %1 %2").arg(it.key(), it.value()));
        }
    }
    // Distinct ports from the L+ lines: 2 when releases were made both before and after the change
    // of primary.
    o.serversWorkedOn = int(servers.size());
    return o;
}

} // namespace testsupport
