// A primary and its synchronous standby on loopback ports (scripts/standby-start.sh); the
// launcher's session through a service that names both, as a site configures it. When the
// primary dies the statement that meets it fails; after the standby is promoted the next
// statement finds the new primary by itself, with the session set up again, and nothing
// reported done before the loss is missing there. Then workstations (processes of this
// test) release, count and close while the primary dies at a random moment: everything
// reported done is on the new primary, everything reported failed left nothing there.
#include "ComprasDetalheSql.h"
#include "ConferenciaFisicaRedespacho.h"
#include "DatabaseRoutines.h"
#include "EtiquetaConferencia.h"
#include "FechamentoConferencia.h"
#include "GeraEtiquetaTesteira.h"
#include "GravacaoPorSituacao.h"
#include "HostSession.h"
#include "Liberacao.h"
#include "MensagemPadrao.h"
#include "Module.h"
#include "core/Exceptions.h"
#include "db/Database.h"
#include "db/Query.h"
#include "db/UpdateSql.h"
#include "ui/Messages.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QProcess>
#include <QPushButton>
#include <QRandomGenerator>
#include <QRegularExpression>
#include <QSqlError>
#include <QSqlQuery>
#include <QTemporaryDir>
#include <QThread>
#include <QTimer>
#include <QtTest>

#include <cstdio>

#include <unistd.h>

namespace {

QString script(const QString& name)
{
    return QStringLiteral(TAVRO_SOURCE_DIR "/") + name;
}

// Runs a script of the project; its standard output, or a failure with what it said.
QByteArray run(const QString& program, const QStringList& args, const QProcessEnvironment& env = QProcessEnvironment::systemEnvironment())
{
    QProcess p;
    p.setProcessEnvironment(env);
    p.start(program, args);
    if (!p.waitForFinished(180000) || p.exitStatus() != QProcess::NormalExit || p.exitCode() != 0) {
        qWarning().noquote() << program << args << p.readAllStandardError();
        return QByteArray("FAILED");
    }
    return p.readAllStandardOutput();
}

int portFrom(const QByteArray& out, const char* role)
{
    const QRegularExpression re(QStringLiteral("%1=(\\d+)").arg(QLatin1String(role)));
    return re.match(QString::fromLatin1(out)).captured(1).toInt();
}

double scalar(const QString& sql)
{
    platform::Query q(data::kDataBase, nullptr);
    q.setSql(sql);
    q.open();
    return q.isEmpty() ? -1 : q.field(0).asFloat();
}

// --- a workstation (this program with --estacao) ----------------------------------------

// One line per action, as its user was told: "+" done, "-" failed with nothing written,
// "?" failed at the commit (written or not: the server knows).
void diz(const QString& line)
{
    std::printf("%s\n", qPrintable(line));
    std::fflush(stdout);
}

// Three labels of a material through the label window's path, to a print file: "E <log
// record> <labels whose end the log took>", or "R?" when the print could not be logged.
void etiquetas(const QString& ordem, double material, const QString& porta)
{
    QList<double> registros;
    std::optional<checking::LayoutEtiqueta> layout;
    try {
        layout = checking::layoutEtiquetaMaterial(1);
        registros = checking::registraImpressao(ordem.section(u' ', 0, 0).toDouble(), ordem.section(u' ', 1, 1).toDouble(),
                                                {{material, 3}}, layout ? layout->id : 0, porta);
    } catch (const std::exception&) {
        diz(QStringLiteral("R? ") + ordem);
        return;
    }
    const double registro = registros.value(0);
    int terminadas = 0, registradas = 0;
    QEventLoop espera;
    TGeraEtiquetaTesteira::Pedido pedido;
    pedido.etiqueta = checking::etiquetaMaterial(*layout, porta, 1, 10, QString::number(material, 'f', 0));
    pedido.vezes = 3;
    const auto conta = [registro](const ResultadoEtiqueta& r, const QString& baseDados) {
        checking::contaEtiquetaImpressa(registro, r.etiquetaImpressa && r.erro.isEmpty(), r.erro, baseDados);
    };
    pedido.registra = conta;
    pedido.aoTerminar = [&](const ResultadoEtiqueta& r) {
        bool registrada = r.registrada;
        if (!registrada) {
            // as the label window does: counted on its own connection when the run could not
            try {
                conta(r, QString(data::kDataBase));
                registrada = true;
            } catch (const std::exception&) {
            }
        }
        registradas += registrada ? 1 : 0;
        if (++terminadas == pedido.vezes)
            espera.quit();
    };
    TGeraEtiquetaTesteira::CriarLote({pedido}, &espera);
    QTimer::singleShot(30000, &espera, &QEventLoop::quit);
    espera.exec();
    diz(QStringLiteral("E %1 %2").arg(registro, 0, 'f', 0).arg(registradas));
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
    diz(QStringLiteral("L+ ") + ordem + QStringLiteral(" %1").arg(scalar(QStringLiteral("select inet_server_port()"))));

    const double liberacao = scalar(QStringLiteral("select max(id_liberacao_confere_fisica) from tavro_mat.liberacao_confere_fisica"
                                                   " where ano_ordem_compra = %1 and numero_ordem_compra = %2")
                                        .arg(ordem.section(u' ', 0, 0), ordem.section(u' ', 1, 1)));
    checking::preparaConferencia(ano, numero, 0, liberacao);
    const double conferencia = scalar(QStringLiteral("select max(id_conferencia_fisica_oc) from tavro_mat.conferencia_fisica_oc"
                                                     " where ano_ordem_compra = %1 and numero_ordem_compra = %2")
                                          .arg(ordem.section(u' ', 0, 0), ordem.section(u' ', 1, 1)));
    platform::Query itens(data::kDataBase, nullptr);
    platform::UpdateSql atualizacao;
    atualizacao.modifySql = checking::sql::atualizaItemConferenciaFisica();
    atualizacao.versionField = QStringLiteral("VERSAO");
    itens.setCachedUpdates(true);
    itens.setUpdateObject(&atualizacao);
    itens.setSql(checking::sql::itemConferenciaFisica());
    itens.paramByName(QStringLiteral("numero_ordem_compra")).setAsFloat(numero);
    itens.paramByName(QStringLiteral("ano_ordem_compra")).setAsFloat(ano);
    itens.paramByName(QStringLiteral("id_conferencia_fisica_oc")).setAsFloat(conferencia);
    itens.open();
    checking::GravacaoPorSituacao gravacao(checking::sql::travaSituacaoConferencia(), checking::sql::versaoConferencia());
    gravacao.setParam(QStringLiteral("ID_CONFERENCIA_FISICA_OC"), conferencia);
    gravacao.leVersao();
    const auto falhou = [&gravacao](const QString& what) {
        diz((gravacao.gravacaoIncerta() ? QStringLiteral("%1? ") : QStringLiteral("%1- ")).arg(what.left(1)) + what.mid(2));
    };
    for (itens.first(); !itens.eof(); itens.next()) {
        const int quantidade = estacao * 100000 + ++serie;
        const QString item = QStringLiteral("C %1 %2")
                                 .arg(itens.fieldByName(QStringLiteral("ID_ITEM_CONFERENCIA_FISICA_OC")).asFloat(), 0, 'f', 0)
                                 .arg(quantidade);
        try {
            itens.edit();
            itens.fieldByName(QStringLiteral("QUANTIDADE_CONFERIDA")).setAsFloat(quantidade);
            itens.post();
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
    itens.first();
    etiquetas(ordem, itens.fieldByName(QStringLiteral("CODIGO_MATERIAL")).asFloat(), porta);
}

int estacao(int numero, int milissegundos, const QString& porta)
{
    HostSession session;
    HostOptions options;
    options.service = QStringLiteral("site");
    options.connectTimeout = 2;
    if (!session.login(options) || !session.prepareForModule()) {
        std::fprintf(stderr, "workstation %d: %s\n", numero, qPrintable(session.error()));
        return 1;
    }
    module::DBSync(&session.connection(), [&session] { return session.renew(); });
    // Nobody at this workstation answers questions: after a label that could not print the
    // rest of the print is not sent, as when its user says no.
    platform::setMessageResponder([](const QString&, platform::MsgType, int) { return platform::mrNo; });
    // The floor's large message of a label that could not print is acknowledged.
    QTimer ok;
    ok.setInterval(100);
    QObject::connect(&ok, &QTimer::timeout, [] {
        if (auto* w = qobject_cast<TF_MensagemPadrao*>(QApplication::activeModalWidget()))
            w->btnOk->click();
    });
    ok.start();
    int serie = 0;
    QElapsedTimer t;
    t.start();
    while (t.elapsed() < milissegundos) {
        try {
            ciclo(numero, serie, porta);
        } catch (const std::exception&) {
            QThread::msleep(50); // the server is away: the next action tries again
        }
    }
    module::LibExit();
    session.logout();
    return 0;
}

} // namespace

class TestFailover : public QObject
{
    Q_OBJECT
    QTemporaryDir dir{QStringLiteral("/tmp/tavro-failover-XXXXXX")};
    QString pair;
    int primary = 0;
    int standby = 0;
    HostSession session;

    // The node (a or b) that is the primary now.
    QString primaryNode() const { return QFile::exists(pair + QStringLiteral("/b/standby.signal")) ? QStringLiteral("a") : QStringLiteral("b"); }

    // As the database system's administrator, on the primary.
    QSqlQuery admin(int port, const QString& sql)
    {
        QSqlDatabase db = QSqlDatabase::database(QStringLiteral("admin"), false);
        if (!db.isValid())
            db = QSqlDatabase::addDatabase(QStringLiteral("QPSQL"), QStringLiteral("admin"));
        if (!db.isOpen() || db.port() != port) {
            db.close();
            db.setHostName(QStringLiteral("127.0.0.1"));
            db.setPort(port);
            db.setDatabaseName(QStringLiteral("site"));
            db.setUserName(QStringLiteral("tavro_probe"));
            if (!db.open())
                qWarning() << db.lastError().text();
        }
        QSqlQuery q(db);
        if (!q.exec(sql))
            qWarning() << q.lastError().text() << sql;
        return q;
    }

    void killPrimary()
    {
        const QString pgCtl = QStringLiteral("/usr/lib/postgresql/15/bin/pg_ctl");
        const QStringList args{QStringLiteral("-D"), pair + u'/' + primaryNode(), QStringLiteral("-m"), QStringLiteral("immediate"),
                               QStringLiteral("-w"), QStringLiteral("stop")};
        if (geteuid() == 0)
            QVERIFY(run(QStringLiteral("runuser"), QStringList{QStringLiteral("-u"), QStringLiteral("postgres"), QStringLiteral("--"), pgCtl} + args) != "FAILED");
        else
            QVERIFY(run(pgCtl, args) != "FAILED");
    }

private Q_SLOTS:
    void initTestCase()
    {
        QVERIFY(dir.isValid());
        // The servers run as the database system's user, which must reach the folder.
        QFile::setPermissions(dir.path(), QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner |
                                              QFileDevice::ReadGroup | QFileDevice::ExeGroup | QFileDevice::ReadOther |
                                              QFileDevice::ExeOther);
        pair = dir.path() + QStringLiteral("/pair");
        const QByteArray out = run(script(QStringLiteral("scripts/standby-start.sh")), {pair});
        primary = portFrom(out, "PRIMARY");
        standby = portFrom(out, "STANDBY");
        QVERIFY2(primary > 0 && standby > 0, out.constData());

        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("PGHOST"), QStringLiteral("127.0.0.1"));
        env.insert(QStringLiteral("PGPORT"), QString::number(primary));
        env.insert(QStringLiteral("PGUSER"), QStringLiteral("tavro_probe"));
        env.remove(QStringLiteral("PGSERVICE"));
        env.remove(QStringLiteral("PGDATABASE"));
        QVERIFY(run(script(QStringLiteral("server/apply.sh")), {QStringLiteral("--create"), QStringLiteral("--demo"), QStringLiteral("site")},
                    env) != "FAILED");

        // The site's service names both servers; libpq takes the one that accepts writes.
        QFile services(dir.path() + QStringLiteral("/pg_service.conf"));
        QVERIFY(services.open(QIODevice::WriteOnly));
        services.write(QStringLiteral("[site]\nhost=127.0.0.1,127.0.0.1\nport=%1,%2\ndbname=site\nuser=demo\n"
                                      "target_session_attrs=read-write\n")
                           .arg(primary)
                           .arg(standby)
                           .toUtf8());
        services.close();
        qputenv("PGSERVICEFILE", services.fileName().toUtf8());
        for (const char* name : {"PGHOST", "PGHOSTADDR", "PGPORT", "PGDATABASE", "PGUSER", "PGSERVICE"})
            qunsetenv(name);

        HostOptions options;
        options.service = QStringLiteral("site");
        options.connectTimeout = 5;
        QVERIFY2(session.login(options), qPrintable(session.error()));
        QVERIFY2(session.prepareForModule(), qPrintable(session.error()));
        module::DBSync(&session.connection(), [this] { return session.renew(); });
    }

    void cleanupTestCase()
    {
        if (F_ConferenciaFisicaRedespacho())
            delete F_ConferenciaFisicaRedespacho().data();
        module::LibExit();
        session.logout();
        run(script(QStringLiteral("scripts/standby-start.sh")), {QStringLiteral("--stop"), pair});
    }

    void newPrimaryFoundAfterPromotion()
    {
        platform::Database& db = platform::Database::byName(QString(data::kDataBase));
        int reconnections = 0;
        QObject counting; // the count's connection ends with this test
        connect(&db, &platform::Database::reconnected, &counting, [&reconnections] { ++reconnections; });
        QCOMPARE(scalar(QStringLiteral("select inet_server_port()")), double(primary));

        // Released before the loss: reported done, so it must be on the new primary.
        const QString awaiting = QStringLiteral(
            "select %1 from tavro_mat.ordem_compra o where o.codigo_empresa = 1 and o.aprovado = 'S'"
            "   and o.previsao_entrega = current_date and not exists (select 1 from tavro_mat.liberacao_confere_fisica l"
            "   where l.ano_ordem_compra = o.ano_ordem_compra and l.numero_ordem_compra = o.numero_ordem_compra)"
            " order by o.numero_ordem_compra limit 1");
        const double ano = scalar(awaiting.arg(QStringLiteral("o.ano_ordem_compra")));
        const double numero = scalar(awaiting.arg(QStringLiteral("o.numero_ordem_compra")));
        QVERIFY2(numero > 0, "the demo data has an order awaiting arrival today");
        // The workspace lists it as awaiting; it reads its lists again after the failover.
        module::Ex_F_ConferenciaFisicaRedespacho(false);
        QVERIFY(F_ConferenciaFisicaRedespacho());
        const auto situacao = [numero]() {
            platform::Query& lista = *F_ConferenciaFisicaRedespacho()->Qr_Compras;
            for (lista.first(); !lista.eof(); lista.next())
                if (lista.fieldByName(QStringLiteral("NUMERO_ORDEM_COMPRA")).asFloat() == numero)
                    return lista.fieldByName(QStringLiteral("SITUACAO_COMPRA")).asString();
            return QString();
        };
        QCOMPARE(situacao(), QStringLiteral("Aguardando Chegada"));
        QVERIFY(checking::liberaOrdem(QString(data::kDataBase), 1, ano, numero, QStringLiteral("ABC1D23"),
                                      QStringLiteral("MOTORISTA"), QString()));

        killPrimary();
        // The statement that meets the loss fails, with the loss's message.
        QVERIFY_THROWS_EXCEPTION(platform::EDatabaseError, scalar(QStringLiteral("select 1")));
        const QByteArray out = run(script(QStringLiteral("scripts/standby-promote.sh")), {pair});
        QCOMPARE(portFrom(out, "PRIMARY"), standby);
        std::swap(primary, standby);

        // The next one runs on the promoted standby, in a session set up as the first.
        QCOMPARE(scalar(QStringLiteral("select inet_server_port()")), double(primary));
        QCOMPARE(reconnections, 1);
        QTRY_COMPARE(situacao(), QStringLiteral("Liberado"));
        QCOMPARE(scalar(QStringLiteral("select tavro.pkg_tavro_get_empresa()")), 1.0);
        QCOMPARE(scalar(QStringLiteral("select count(*) from tavro_mat.liberacao_confere_fisica"
                                       " where ano_ordem_compra = %1 and numero_ordem_compra = %2")
                            .arg(ano, 0, 'f', 0)
                            .arg(numero, 0, 'f', 0)),
                 1.0);
        // Writing goes on there: its commit returns once the old primary, now its
        // synchronous standby, has it.
        const double proximo = scalar(awaiting.arg(QStringLiteral("o.numero_ordem_compra")));
        QVERIFY(proximo > 0);
        QVERIFY(checking::liberaOrdem(QString(data::kDataBase), 1, ano, proximo, QStringLiteral("ABC1D23"),
                                      QStringLiteral("MOTORISTA"), QString()));
    }

    // With only the workspace open and nothing in a transaction, a session idle for
    // `sessao_ociosa` seconds goes back to the launcher (a pooler lends its connection
    // meanwhile); the next statement renews it, set up as before.
    void idleSessionGivenBackAndRenewed()
    {
        QFile settings(dir.path() + QStringLiteral("/conferencia.ini"));
        QVERIFY(settings.open(QIODevice::WriteOnly));
        settings.write("[database]\nsessao_ociosa=1\n");
        settings.close();
        qputenv("TAVRO_CONFIG", settings.fileName().toUtf8());
        module::DBSync(&session.connection(), [this] { return session.renew(); }, [this] { session.release(); });
        platform::Database& db = platform::Database::byName(QString(data::kDataBase));
        int reconnections = 0;
        QObject counting; // the count's connection ends with this test
        connect(&db, &platform::Database::reconnected, &counting, [&reconnections] { ++reconnections; });

        const double backend = scalar(QStringLiteral("select pg_backend_pid()"));
        // A statement the window prepared before, run again inside a transaction after.
        platform::Query preparada(data::kDataBase, nullptr);
        preparada.setSql(QStringLiteral("select codigo_empresa from tavro_fis.empresa where codigo_empresa = 1"));
        preparada.open();
        db.startTransaction(); // not while a transaction is open
        QTest::qWait(1500);
        QVERIFY(session.connection().isOpen());
        db.rollback();
        QTRY_VERIFY_WITH_TIMEOUT(!session.connection().isOpen(), 5000);
        QCOMPARE(scalar(QStringLiteral("select tavro.pkg_tavro_get_empresa()")), 1.0);
        QVERIFY(scalar(QStringLiteral("select pg_backend_pid()")) != backend);
        QCOMPARE(reconnections, 1);
        db.startTransaction();
        preparada.close();
        preparada.open();
        QCOMPARE(scalar(QStringLiteral("select 2")), 2.0); // the transaction goes on
        db.commit();
        qunsetenv("TAVRO_CONFIG");
        module::DBSync(&session.connection(), [this] { return session.renew(); });
    }

    // Four workstations at work; the primary dies at a random moment, the standby is
    // promoted a moment later and the old primary comes back as its standby.
    void nothingAcknowledgedIsLost()
    {
        // Orders of the test's own, due today, five items each.
        admin(primary, QStringLiteral(
                           "insert into tavro_mat.ordem_compra (ano_ordem_compra, numero_ordem_compra, codigo_empresa, "
                           "codigo_fornecedor, numero_ordem, data_emissao, previsao_entrega, aprovado, data_aprovado, redespacho, "
                           "usuario_criacao, data_criacao) select extract(year from current_date), 7000000 + g, 1, 20, 'FO-' || g, "
                           "current_date - 5, current_date, 'S', current_date - 4, 0, 'demo', current_date - 5 "
                           "from generate_series(1, 400) g"));
        admin(primary, QStringLiteral(
                           "insert into tavro_mat.item_ordem_compra (ano_ordem_compra, numero_ordem_compra, sequencia, "
                           "codigo_material, quantidade, codigo_unidade_medida, preco_unitario) "
                           "select o.ano_ordem_compra, o.numero_ordem_compra, k, 1001 + k, 10, m.codigo_unidade_medida, 1 "
                           "from tavro_mat.ordem_compra o cross join generate_series(1, 5) k "
                           "join tavro_mat.material m on m.codigo_material = 1001 + k where o.numero_ordem_compra > 7000000"));

        std::vector<std::unique_ptr<QProcess>> estacoes;
        for (int i = 1; i <= 4; ++i) {
            auto p = std::make_unique<QProcess>();
            p->start(QCoreApplication::applicationFilePath(), {QStringLiteral("--estacao"), QString::number(i), QStringLiteral("9000"),
                                                                dir.path() + QStringLiteral("/etiquetas-%1.zpl").arg(i)});
            estacoes.push_back(std::move(p));
        }
        QThread::msleep(1500 + QRandomGenerator::global()->bounded(2500));
        killPrimary();
        QThread::msleep(300 + QRandomGenerator::global()->bounded(700));
        const QByteArray out = run(script(QStringLiteral("scripts/standby-promote.sh")), {pair});
        QCOMPARE(portFrom(out, "PRIMARY"), standby);
        std::swap(primary, standby);

        QStringList linhas;
        for (auto& p : estacoes) {
            if (!p->waitForFinished(60000)) {
                p->kill();
                p->waitForFinished(5000);
                qWarning().noquote() << p->readAllStandardOutput().right(600) << p->readAllStandardError().right(2000);
                QFAIL("a workstation did not end");
            }
            QCOMPARE(p->exitCode(), 0);
            linhas += QString::fromUtf8(p->readAllStandardOutput()).split(u'\n', Qt::SkipEmptyParts);
        }
        // Done before and after the failover, and some that met it.
        int feitas = 0, falhas = 0;
        QSet<QString> servidores; // the ports releases were done on: before and after
        int etiquetasRegistradas = 0;
        QMap<QString, QString> contagem; // item -> the last count reported written
        QStringList naoGravadas;         // "item count" reported failed with nothing written
        for (const QString& l : std::as_const(linhas)) {
            const QStringList w = l.split(u' ');
            if (w.size() < 2)
                continue;
            const QString kind = w[0];
            if (kind.endsWith(u'+') || kind == QLatin1String("E"))
                ++feitas;
            else
                ++falhas;
            if (kind == QLatin1String("L+")) {
                servidores.insert(w.value(3));
                QVERIFY2(admin(primary, QStringLiteral("select 1 from tavro_mat.liberacao_confere_fisica where ano_ordem_compra = %1 "
                                                       "and numero_ordem_compra = %2").arg(w[1], w[2])).next(),
                         qPrintable(QStringLiteral("release reported done is missing: ") + l));
            } else if (kind == QLatin1String("E")) {
                // Every label end the log took is there; none it did not see beyond the three.
                QSqlQuery q = admin(primary, QStringLiteral("select etiquetas_enviadas + etiquetas_com_falha from "
                                                            "tavro_mat.registro_impressao_etiqueta where id_registro_impressao_etiqueta = %1")
                                                 .arg(w[1]));
                QVERIFY2(q.next(), qPrintable(QStringLiteral("print log missing: ") + l));
                QVERIFY2(q.value(0).toInt() >= w[2].toInt() && q.value(0).toInt() <= 3, qPrintable(l));
                ++etiquetasRegistradas;
            } else if (kind == QLatin1String("C+")) {
                contagem[w[1]] = w[2];
            } else if (kind == QLatin1String("C-")) {
                naoGravadas << w[1] + u' ' + w[2];
            } else if (kind == QLatin1String("F+") || kind == QLatin1String("F-")) {
                QSqlQuery q = admin(primary, QStringLiteral("select situacao from tavro_mat.conferencia_fisica_oc "
                                                            "where id_conferencia_fisica_oc = %1").arg(w[1]));
                QVERIFY(q.next());
                QVERIFY2((q.value(0).toString() == QLatin1String("F")) == (kind == QLatin1String("F+")), qPrintable(l));
            }
        }
        for (auto it = contagem.cbegin(); it != contagem.cend(); ++it) {
            QSqlQuery q = admin(primary, QStringLiteral("select quantidade_conferida from tavro_mat.item_conferencia_fisica_oc "
                                                        "where id_item_conferencia_fisica_oc = %1").arg(it.key()));
            QVERIFY(q.next());
            QVERIFY2(q.value(0).toDouble() == it.value().toDouble(),
                     qPrintable(QStringLiteral("count reported saved is missing: item %1 %2").arg(it.key(), it.value())));
        }
        for (const QString& c : std::as_const(naoGravadas)) {
            const QStringList w = c.split(u' ');
            QSqlQuery q = admin(primary, QStringLiteral("select quantidade_conferida from tavro_mat.item_conferencia_fisica_oc "
                                                        "where id_item_conferencia_fisica_oc = %1").arg(w[0]));
            QVERIFY(q.next());
            QVERIFY2(q.value(0).toDouble() != w[1].toDouble(), qPrintable(QStringLiteral("count reported failed was written: ") + c));
        }
        qInfo("%d actions reported done, %d failed around the failover", feitas, falhas);
        QVERIFY(feitas > 20);
        QVERIFY2(servidores.size() == 2, "work went on after the failover, on the new primary");
        QVERIFY(etiquetasRegistradas > 0);
        // The old primary streams again from the new one, rewound without a hand on it.
        QVERIFY(admin(primary, QStringLiteral("select 1 from pg_stat_replication where state = 'streaming'")).next());
    }
};

int main(int argc, char** argv)
{
    QApplication app(argc, argv);
    const QStringList args = app.arguments();
    if (args.size() >= 5 && args.at(1) == QLatin1String("--estacao"))
        return estacao(args.at(2).toInt(), args.at(3).toInt(), args.at(4));
    TestFailover test;
    return QTest::qExec(&test, argc, argv);
}

#include "tst_failover.moc"
