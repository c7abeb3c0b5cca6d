// A primary and its synchronous standby on loopback ports; the launcher's session through
// a service that names both, as a site configures it. When the primary dies the statement
// that meets it fails; after the standby is promoted the next statement finds the new
// primary by itself, with the session set up again, and nothing reported done before the
// loss is missing there. Then workstations (processes of this test) release, count, close
// and print labels while the primary dies at a random moment: everything reported done is
// on the new primary, everything reported failed left nothing there.
#include "ComprasDetalheSql.h"
#include "ConferenciaFisicaRedespacho.h"
#include "CuttingProxy.h"
#include "EstacaoConferencia.h"
#include "FechamentoConferencia.h"
#include "GravacaoPorSituacao.h"
#include "DatabaseRoutines.h"
#include "FailoverSite.h"
#include "HostSession.h"
#include "Liberacao.h"
#include "Module.h"
#include "core/Exceptions.h"
#include "db/Database.h"
#include "db/Query.h"
#include "db/SqlRunner.h"
#include "db/UpdateSql.h"

#include <QApplication>
#include <QDateTime>
#include <QElapsedTimer>
#include <QProcess>
#include <QRandomGenerator>
#include <QTemporaryDir>
#include <QThread>
#include <QtTest>

#include <algorithm>
#include <memory>

namespace {

double scalar(const QString& sql)
{
    platform::Query q(data::kDataBase, nullptr);
    q.setSql(sql);
    q.open();
    return q.isEmpty() ? -1 : q.field(0).asFloat();
}

} // namespace

class TestFailover : public QObject
{
    Q_OBJECT
    QTemporaryDir dir{QStringLiteral("/tmp/tavro-failover-XXXXXX")};
    std::unique_ptr<testsupport::FailoverSite> site;
    HostSession session;

private Q_SLOTS:
    void initTestCase()
    {
        QVERIFY(dir.isValid());
        site = std::make_unique<testsupport::FailoverSite>(dir.path());
        QVERIFY2(site->ok(), qPrintable(site->error()));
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
        site.reset();
    }

    void newPrimaryFoundAfterPromotion()
    {
        platform::Database& db = platform::Database::byName(QString(data::kDataBase));
        int reconnections = 0;
        QObject counting; // the count's connection ends with this test
        connect(&db, &platform::Database::reconnected, &counting, [&reconnections] { ++reconnections; });
        QCOMPARE(scalar(QStringLiteral("select inet_server_port()")), double(site->primary()));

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

        QVERIFY(site->killPrimary());
        // The statement that meets the loss fails, with the loss's message.
        QVERIFY_THROWS_EXCEPTION(platform::EDatabaseError, scalar(QStringLiteral("select 1")));
        QVERIFY(site->promote());

        // The next one runs on the promoted standby, in a session set up as the first.
        QCOMPARE(scalar(QStringLiteral("select inet_server_port()")), double(site->primary()));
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

    // "Conferido" whose commit meets the failover: the primary dies after the close was
    // sent, either before its commit left (nothing of it reaches the standby) or once it
    // had landed and reached the synchronous standby (its answer lost). The next close is
    // decided on the promoted standby by the lost close's token: landed, it is told so and
    // writes nothing; not landed, it closes the check now. Either way the check is closed
    // once, on the new primary.
    void closeWhoseCommitMeetsTheFailover_data()
    {
        QTest::addColumn<bool>("landed");
        QTest::newRow("killed before the commit left") << false;
        QTest::newRow("killed after the commit landed") << true;
    }
    void closeWhoseCommitMeetsTheFailover()
    {
        QFETCH(bool, landed);
        // A connection of the test's own, through a proxy that loses the commit, in place
        // of the module's session for the routines below (the newest database of the name).
        testsupport::CuttingProxy proxy(site->socketOf(site->primary()));
        auto own = std::make_unique<platform::Database>(QString(data::kDataBase));
        const auto params = [&](int port) {
            return QStringList{QStringLiteral("SERVER NAME=127.0.0.1"), QStringLiteral("PORT=%1").arg(port),
                               QStringLiteral("DATABASE NAME=site"), QStringLiteral("USER NAME=demo")};
        };
        own->setParams(params(proxy.port()));
        own->afterConnect = [](platform::Database& d) {
            platform::SqlRunner::execDirect(d, QStringLiteral("select tavro.pkg_tavro_set_empresa(1)"));
        };

        const QString awaiting = QStringLiteral(
            "select %1 from tavro_mat.ordem_compra o where o.codigo_empresa = 1 and o.aprovado = 'S'"
            "   and o.previsao_entrega = current_date and not exists (select 1 from tavro_mat.liberacao_confere_fisica l"
            "   where l.ano_ordem_compra = o.ano_ordem_compra and l.numero_ordem_compra = o.numero_ordem_compra)"
            " order by o.numero_ordem_compra limit 1");
        const double ano = scalar(awaiting.arg(QStringLiteral("o.ano_ordem_compra")));
        const double numero = scalar(awaiting.arg(QStringLiteral("o.numero_ordem_compra")));
        QVERIFY2(numero > 0, "the demo data has an order awaiting arrival today");
        QVERIFY(checking::liberaOrdem(QString(data::kDataBase), 1, ano, numero, QStringLiteral("ABC1D23"),
                                      QStringLiteral("MOTORISTA"), QString()));
        const QString ordem = QStringLiteral("ano_ordem_compra = %1 and numero_ordem_compra = %2").arg(ano, 0, 'f', 0).arg(numero, 0, 'f', 0);
        const double liberacao = scalar(QStringLiteral("select max(id_liberacao_confere_fisica) from tavro_mat.liberacao_confere_fisica where ") + ordem);
        checking::preparaConferencia(ano, numero, 0, liberacao);
        const double conferencia = scalar(QStringLiteral("select max(id_conferencia_fisica_oc) from tavro_mat.conferencia_fisica_oc where ") + ordem);
        QVERIFY(conferencia > 0);
        platform::UpdateSql atualizacao;
        platform::Query itens(data::kDataBase, nullptr);
        testsupport::abreItensConferencia(itens, atualizacao, ano, numero, conferencia);
        checking::GravacaoPorSituacao gravacao(checking::sql::travaSituacaoConferencia(), checking::sql::versaoConferencia());
        gravacao.setParam(QStringLiteral("ID_CONFERENCIA_FISICA_OC"), conferencia);
        gravacao.leVersao();
        for (itens.first(); !itens.eof(); itens.next()) {
            itens.edit();
            itens.fieldByName(QStringLiteral("QUANTIDADE_CONFERIDA")).setAsFloat(3);
            itens.post();
        }
        QCOMPARE(int(gravacao.grava({&itens}, QStringLiteral("E"))), int(checking::GravacaoPorSituacao::Resultado::Gravado));

        const auto fecha = [&] {
            return gravacao.grava({}, QStringLiteral("E"), true, [&] {
                if (!checking::existeQuantidadeConferida(conferencia) ||
                    !checking::mudaSituacaoConferencia(conferencia, QStringLiteral("E"), QStringLiteral("F")))
                    throw platform::EDatabaseError(QStringLiteral("not closed"));
            });
        };
        proxy.cutAnswerTo("commit", landed);
        QVERIFY_THROWS_EXCEPTION(platform::EDatabaseError, fecha());
        QCOMPARE(proxy.cuts(), 1);
        QVERIFY(gravacao.gravacaoIncerta());
        const QString situacao = QStringLiteral("select situacao from tavro_mat.conferencia_fisica_oc where id_conferencia_fisica_oc = %1")
                                     .arg(conferencia, 0, 'f', 0);
        QCOMPARE(site->admin(situacao), QStringList{landed ? QStringLiteral("F") : QStringLiteral("E")});
        QVERIFY(site->killPrimary());
        QVERIFY(site->promote());

        // The next close runs on the promoted standby.
        own->close();
        own->setParams(params(site->primary()));
        QCOMPARE(scalar(QStringLiteral("select inet_server_port()")), double(site->primary()));
        QCOMPARE(int(fecha()), int(landed ? checking::GravacaoPorSituacao::Resultado::GravadoAntes
                                          : checking::GravacaoPorSituacao::Resultado::Gravado));
        QVERIFY(!gravacao.gravacaoIncerta());
        QCOMPARE(site->admin(situacao), QStringList{QStringLiteral("F")});

        // The module's session met the failover too: its next statement fails with the
        // loss, the one after finds the new primary.
        own.reset();
        try {
            scalar(QStringLiteral("select 1"));
        } catch (const platform::EDatabaseError&) {
        }
        QCOMPARE(scalar(QStringLiteral("select inet_server_port()")), double(site->primary()));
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
        QCOMPARE(reconnections, 0); // given back, not lost: the lists shown still hold
        db.startTransaction();
        preparada.close();
        preparada.open();
        QCOMPARE(scalar(QStringLiteral("select 2")), 2.0); // the transaction goes on
        db.commit();
        qunsetenv("TAVRO_CONFIG");
        module::DBSync(&session.connection(), [this] { return session.renew(); });
    }

    // A renewal that opened the connection but could not set the session up fails its
    // statement; the next statement renews again rather than run on a session without the
    // company and the national settings.
    void renewalThatFailedHalfWayIsTriedAgain()
    {
        int tries = 0;
        module::DBSync(&session.connection(), [this, &tries] {
            if (++tries == 1) {
                session.connection().open(); // connected, never set up
                return false;
            }
            return session.renew();
        });
        session.release(); // as when the server went away
        QVERIFY_THROWS_EXCEPTION(platform::EDatabaseError, scalar(QStringLiteral("select 1")));
        QCOMPARE(scalar(QStringLiteral("select tavro.pkg_tavro_get_empresa()")), 1.0);
        QCOMPARE(tries, 2);
        module::DBSync(&session.connection(), [this] { return session.renew(); });
    }

    // Four workstations at work; the primary dies at a random moment, the standby is
    // promoted a moment later and the old primary comes back as its standby.
    void nothingAcknowledgedIsLost()
    {
        QVERIFY(site->addOrders(400));
        std::vector<std::unique_ptr<QProcess>> estacoes;
        for (int i = 1; i <= 4; ++i) {
            auto p = std::make_unique<QProcess>();
            // A workstation that fails says why (a sanitizer's report among them) in the log.
            p->setProcessChannelMode(QProcess::ForwardedErrorChannel);
            p->start(QCoreApplication::applicationFilePath(), {QStringLiteral("--estacao"), QString::number(i), QStringLiteral("9000"),
                                                                dir.path() + QStringLiteral("/etiquetas-%1.zpl").arg(i)});
            estacoes.push_back(std::move(p));
        }
        // Each workstation's report, read as it comes.
        std::vector<QByteArray> saidas(estacoes.size());
        const auto le = [&] {
            for (std::size_t i = 0; i < estacoes.size(); ++i)
                saidas[i] += estacoes[i]->readAllStandardOutput();
        };
        // The primary dies once the workstations are at work (a slow start under load must
        // not leave the old primary without work), at a random moment after.
        QElapsedTimer inicio;
        inicio.start();
        while (std::none_of(saidas.begin(), saidas.end(), [](const QByteArray& s) { return s.contains(" L+ "); })) {
            if (inicio.hasExpired(60000)) {
                QStringList ditas;
                for (const QByteArray& s : saidas)
                    ditas << QString::fromUtf8(s.right(300));
                QFAIL(qPrintable(QStringLiteral("no workstation released an order; they said:\n") + ditas.join(u'\n')));
            }
            QTest::qWait(100); // the event loop reads what they write
            le();
        }
        QThread::msleep(500 + QRandomGenerator::global()->bounded(2500));
        QVERIFY(site->killPrimary());
        const qint64 killedAt = QDateTime::currentMSecsSinceEpoch();
        QThread::msleep(300 + QRandomGenerator::global()->bounded(700));
        QVERIFY(site->promote());

        for (auto& p : estacoes) {
            if (!p->waitForFinished(60000)) {
                p->kill();
                p->waitForFinished(5000);
                QFAIL("a workstation did not end");
            }
            QCOMPARE(p->exitCode(), 0);
        }
        le();
        QList<QStringList> linhas;
        for (const QByteArray& s : saidas)
            linhas << QString::fromUtf8(s).split(u'\n', Qt::SkipEmptyParts);
        const testsupport::FailoverOutcome o = testsupport::checkFailover(*site, linhas, killedAt);
        qInfo("%d actions reported done, %d failed around the failover", o.acknowledged, o.failed);
        QVERIFY2(o.lost == 0 && o.leftData == 0, qPrintable(o.problems.join(u'\n')));
        QVERIFY(o.acknowledged > 20);
        QVERIFY(o.labelPrints > 0);
        QVERIFY2(o.serversWorkedOn == 2, "work went on after the failover, on the new primary");
        // The old primary streams again from the new one, rewound without a hand on it.
        QVERIFY(!site->admin(QStringLiteral("select 1 from pg_stat_replication where state = 'streaming'")).isEmpty());
    }
};

int main(int argc, char** argv)
{
    QApplication app(argc, argv);
    const QStringList args = app.arguments();
    if (args.size() >= 5 && args.at(1) == QLatin1String("--estacao"))
        return testsupport::runFailoverWorkstation(args.at(2).toInt(), args.at(3).toInt(), args.at(4));
    TestFailover test;
    return QTest::qExec(&test, argc, argv);
}

#include "tst_failover.moc"
