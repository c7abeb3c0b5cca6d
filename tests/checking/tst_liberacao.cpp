// Releasing, undoing releases and saving checks against the server, without windows: a
// connection lost in the middle of a release, undo racing the generation of a check, two
// generations of one release, an item save racing the close of its check, and two
// checkers saving and closing one check at once.
#include "ComprasDetalheSql.h"
#include "CuttingProxy.h"
#include "FechamentoConferencia.h"
#include "FechamentoRedespacho.h"
#include "GravacaoPorSituacao.h"
#include "Liberacao.h"
#include "RedespachoSql.h"
#include "TestDatabase.h"
#include "core/Exceptions.h"
#include "db/Database.h"
#include "db/Query.h"
#include "db/UpdateSql.h"
#include "db/SqlRunner.h"

#include <QRandomGenerator>
#include <QSqlError>
#include <QSqlQuery>
#include <QtTest>

#include <barrier>
#include <thread>

using namespace platform;

namespace {
const QString kBase = QStringLiteral("Data_Base");
constexpr double kEmpresa = 1;
constexpr double kNumero = 1; // a demo order awaiting arrival
const QString kKey = QStringLiteral("43260312345678000195550010000031531000031530");

// A connection of another workstation, opened in the calling thread (the connection
// belongs to it); removed with QSqlDatabase::removeDatabase(name) by that thread.
QSqlDatabase workstation(const QString& name, const QString& database, const QString& application = {})
{
    QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QPSQL"), name);
    db.setHostName(testsupport::TestDatabase::host());
    db.setPort(testsupport::TestDatabase::port());
    db.setDatabaseName(database);
    db.setUserName(QStringLiteral("demo"));
    if (!application.isEmpty())
        db.setConnectOptions(QStringLiteral("application_name=") + application);
    db.open();
    return db;
}

int scalar(QSqlDatabase& db, const QString& sql)
{
    QSqlQuery q(db);
    if (!q.exec(sql) || !q.next())
        return -1;
    return q.value(0).toInt();
}
} // namespace

class TestLiberacao : public QObject
{
    Q_OBJECT
    std::unique_ptr<testsupport::TestDatabase> server;
    std::unique_ptr<Database> db;
    QSqlDatabase observer; // another workstation: sees what was committed
    double ano = QDate::currentDate().year();

    QString order() const { return QStringLiteral("ano_ordem_compra = %1 and numero_ordem_compra = %2").arg(ano).arg(kNumero); }
    int releases() { return scalar(observer, QStringLiteral("select count(*) from tavro_mat.liberacao_confere_fisica where ") + order()); }
    int checks() { return scalar(observer, QStringLiteral("select count(*) from tavro_mat.conferencia_fisica_oc where ") + order()); }

    double releaseOrder()
    {
        if (!checking::liberaOrdem(kBase, kEmpresa, ano, kNumero, QStringLiteral("ABC 1D23"), QStringLiteral("JOSE"), kKey))
            return 0;
        QSqlQuery id(db->connection());
        if (!id.exec(QStringLiteral("select id_liberacao_confere_fisica from tavro_mat.liberacao_confere_fisica where ") + order()) ||
            !id.next())
            return 0;
        return id.value(0).toDouble();
    }
    // Releases the order and generates its check; the check's id (0 when either failed).
    double generateCheck()
    {
        const double releaseId = releaseOrder();
        QSqlQuery setup(db->connection());
        if (releaseId <= 0 ||
            !setup.exec(QStringLiteral("select tavro_mat.gera_conferencia_fisica_oc(%1, %2, %3)").arg(ano).arg(kNumero).arg(releaseId)) ||
            !setup.exec(QStringLiteral("select id_conferencia_fisica_oc from tavro_mat.conferencia_fisica_oc where ") + order()) ||
            !setup.next())
            return 0;
        return setup.value(0).toDouble();
    }
    // The check's items as the purchase checking window reads them, written through `writes`.
    void itemsOfTheCheck(Query& items, UpdateSql& writes, double id)
    {
        items.setSql(checking::sql::itemConferenciaFisica());
        items.setCachedUpdates(true);
        writes.modifySql = checking::sql::atualizaItemConferenciaFisica();
        items.setUpdateObject(&writes);
        items.paramByName(QStringLiteral("numero_ordem_compra")).setAsFloat(kNumero);
        items.paramByName(QStringLiteral("ano_ordem_compra")).setAsFloat(ano);
        items.paramByName(QStringLiteral("id_conferencia_fisica_oc")).setAsFloat(id);
    }
    void clearOrder()
    {
        // the application never removes a check: the superuser clears the order
        server->admin(QStringLiteral("delete from tavro_mat.conferencia_fisica_oc where ") + order() +
                      QStringLiteral("; delete from tavro_mat.liberacao_confere_fisica where ") + order());
    }
    static int rounds(int byDefault)
    {
        const int set = qEnvironmentVariableIntValue("TAVRO_RACE_ROUNDS");
        return set > 0 ? set : byDefault;
    }

private Q_SLOTS:
    void init()
    {
        server = std::make_unique<testsupport::TestDatabase>();
        db = std::make_unique<Database>(kBase);
        db->adoptHandle(server->connect());
        observer = server->connect(QStringLiteral("demo2"));
    }
    void cleanup()
    {
        SqlRunner::setStatementObserver({});
        db.reset();
        observer = QSqlDatabase();
        server.reset();
    }

    void connectionLostInTheMiddleOfARelease()
    {
        QSqlQuery pid(db->connection());
        QVERIFY(pid.exec(QStringLiteral("select pg_backend_pid()")) && pid.next());
        const int backend = pid.value(0).toInt();
        bool killed = false;
        // after the order row is locked, before its situation is read again
        SqlRunner::setStatementObserver([&](Database&, const QString& sql) {
            if (sql.contains(QLatin1String("SITUACAO_COMPRA")) && !killed) {
                killed = true;
                server->admin(QStringLiteral("select pg_terminate_backend(%1, 5000)").arg(backend));
            }
        });
        QVERIFY_THROWS_EXCEPTION(EDatabaseError, checking::liberaOrdem(kBase, kEmpresa, ano, kNumero, QStringLiteral("ABC 1D23"),
                                                                      QStringLiteral("JOSE"), kKey));
        QVERIFY(killed);
        QCOMPARE(releases(), 0);
        // the next order of the same loop does not go on elsewhere: the host's handle stays lost
        try {
            checking::liberaOrdem(kBase, kEmpresa, ano, kNumero + 1, QStringLiteral("ABC 1D23"), QStringLiteral("JOSE"), kKey);
            QFAIL("released on a connection other than the host's");
        } catch (const EDatabaseError& e) {
            QCOMPARE(e.sqlState(), QString(Database::kConnectionLost));
        }
        QCOMPARE(scalar(observer, QStringLiteral("select count(*) from tavro_mat.liberacao_confere_fisica"
                                                 " where numero_ordem_compra = 2 and ano_ordem_compra = %1").arg(ano)), 0);
    }

    // The generation that arrives between the undo's test and its delete waits for the
    // undo and then finds the release gone: no check without its release.
    void generationArrivingInTheMiddleOfAnUndo()
    {
        QVERIFY(checking::liberaOrdem(kBase, kEmpresa, ano, kNumero, QStringLiteral("ABC 1D23"), QStringLiteral("JOSE"), kKey));
        QSqlQuery id(observer);
        QVERIFY(id.exec(QStringLiteral("select id_liberacao_confere_fisica from tavro_mat.liberacao_confere_fisica where ") + order()));
        QVERIFY(id.next());
        const double releaseId = id.value(0).toDouble();
        QSqlDatabase admin = server->connect(QStringLiteral("tavro_admin"));

        std::thread generator;
        QString generated = QStringLiteral("not run");
        bool generatorWaited = false;
        SqlRunner::setStatementObserver([&](Database&, const QString& sql) {
            if (!sql.startsWith(QLatin1String("DELETE FROM TAVRO_MAT.LIBERACAO_CONFERE_FISICA")) || generator.joinable())
                return;
            generator = std::thread([&, releaseId] {
                const QString name = QStringLiteral("generator-once");
                {
                    QSqlDatabase gen = workstation(name, server->name(), QStringLiteral("generator_once"));
                    QSqlQuery generate(gen);
                    if (!gen.isOpen())
                        generated = gen.lastError().text();
                    else if (generate.exec(QStringLiteral("select tavro_mat.gera_conferencia_fisica_oc(%1, %2, %3)")
                                               .arg(ano).arg(kNumero).arg(releaseId)))
                        generated = QString();
                    else
                        generated = generate.lastError().databaseText();
                }
                QSqlDatabase::removeDatabase(name);
            });
            // the undo holds the order's row: the generation has to wait for it
            QSqlQuery waiting(admin);
            for (int i = 0; i < 500 && !generatorWaited; ++i) {
                waiting.exec(QStringLiteral("select count(*) from pg_stat_activity"
                                            " where application_name = 'generator_once' and wait_event_type = 'Lock'"));
                generatorWaited = waiting.next() && waiting.value(0).toInt() == 1;
                if (!generatorWaited)
                    QThread::msleep(10);
            }
        });
        const bool undone = checking::desfazLiberacao(kBase, ano, kNumero);
        SqlRunner::setStatementObserver({});
        if (generator.joinable())
            generator.join();
        QVERIFY(generatorWaited);
        QVERIFY(undone);
        QVERIFY2(generated.contains(QStringLiteral("não encontrada")), qPrintable(generated));
        QCOMPARE(releases(), 0);
        QCOMPARE(checks(), 0);
    }

    // Undo on this workstation while another generates the check of the same release:
    // either the undo wins (no release, no check) or the check does (both stay, linked).
    void undoRacingCheckGeneration()
    {
        const int rounds = qEnvironmentVariableIntValue("TAVRO_RACE_ROUNDS") > 0 ? qEnvironmentVariableIntValue("TAVRO_RACE_ROUNDS") : 1000;
        std::barrier sync(2);
        double releaseId = 0;
        bool stop = false;
        QString workerError;
        std::thread worker([&] {
            const QString name = QStringLiteral("generator");
            {
                QSqlDatabase gen = workstation(name, server->name());
                if (!gen.isOpen())
                    workerError = gen.lastError().text();
                QSqlQuery generate(gen);
                generate.prepare(QStringLiteral("select tavro_mat.gera_conferencia_fisica_oc(?, ?, ?)"));
                for (;;) {
                    sync.arrive_and_wait(); // start
                    if (stop)
                        break;
                    QThread::usleep(QRandomGenerator::global()->bounded(800));
                    generate.bindValue(0, ano);
                    generate.bindValue(1, kNumero);
                    generate.bindValue(2, releaseId);
                    generate.exec(); // refused when the undo came first
                    sync.arrive_and_wait(); // done
                }
            }
            QSqlDatabase::removeDatabase(name);
        });
        auto finish = qScopeGuard([&] {
            stop = true;
            sync.arrive_and_wait();
            worker.join();
        });

        int undone = 0, kept = 0;
        for (int round = 0; round < rounds; ++round) {
            QVERIFY(checking::liberaOrdem(kBase, kEmpresa, ano, kNumero, QStringLiteral("ABC 1D23"), QStringLiteral("JOSE"), kKey));
            QSqlQuery id(db->connection());
            QVERIFY(id.exec(QStringLiteral("select id_liberacao_confere_fisica from tavro_mat.liberacao_confere_fisica where ") + order()));
            QVERIFY(id.next());
            releaseId = id.value(0).toDouble();
            sync.arrive_and_wait(); // start
            QThread::usleep(QRandomGenerator::global()->bounded(800));
            bool wasUndone = false;
            QString undoError;
            try {
                wasUndone = checking::desfazLiberacao(kBase, ano, kNumero);
            } catch (const std::exception& e) {
                undoError = QString::fromUtf8(e.what()); // reported once both sides are done
            }
            sync.arrive_and_wait(); // done
            QVERIFY2(undoError.isEmpty(), qPrintable(undoError));
            QVERIFY2(workerError.isEmpty(), qPrintable(workerError));

            // no check is ever left without its release
            QCOMPARE(scalar(observer, QStringLiteral("select count(*) from tavro_mat.conferencia_fisica_oc c where c.") +
                                          order() +
                                          QStringLiteral(" and not exists (select 1 from tavro_mat.liberacao_confere_fisica l"
                                                         " where l.id_liberacao_confere_fisica = c.id_liberacao_confere_fisica"
                                                         " and l.id_conferencia_fisica_oc = c.id_conferencia_fisica_oc)")),
                     0);
            QCOMPARE(releases(), wasUndone ? 0 : 1);
            QCOMPARE(checks(), wasUndone ? 0 : 1);
            (wasUndone ? undone : kept)++;

            server->admin(QStringLiteral("delete from tavro_mat.conferencia_fisica_oc where ") + order() +
                          QStringLiteral("; delete from tavro_mat.liberacao_confere_fisica where ") + order());
        }
        qInfo("%d rounds: undo first %d, check first %d", rounds, undone, kept);
    }

    // Two workstations press "Conferir" on the same released order at the same moment:
    // the release gets one check, linked both ways, whoever comes first.
    void twoGenerationsOfOneReleaseMakeOneCheck()
    {
        const int total = rounds(300);
        std::barrier sync(2);
        double releaseId = 0;
        bool stop = false;
        QString workerError;
        std::thread worker([&] {
            const QString name = QStringLiteral("second workstation");
            {
                QSqlDatabase gen = workstation(name, server->name());
                if (!gen.isOpen())
                    workerError = gen.lastError().text();
                QSqlQuery generate(gen);
                generate.prepare(QStringLiteral("select tavro_mat.gera_conferencia_fisica_oc(?, ?, ?)"));
                for (;;) {
                    sync.arrive_and_wait(); // start
                    if (stop)
                        break;
                    QThread::usleep(QRandomGenerator::global()->bounded(300));
                    generate.bindValue(0, ano);
                    generate.bindValue(1, kNumero);
                    generate.bindValue(2, releaseId);
                    if (!generate.exec())
                        workerError = generate.lastError().text();
                    sync.arrive_and_wait(); // done
                }
            }
            QSqlDatabase::removeDatabase(name);
        });
        auto finish = qScopeGuard([&] {
            stop = true;
            sync.arrive_and_wait();
            worker.join();
        });

        QSqlQuery generate(db->connection());
        QVERIFY(generate.prepare(QStringLiteral("select tavro_mat.gera_conferencia_fisica_oc(?, ?, ?)")));
        for (int round = 0; round < total; ++round) {
            releaseId = releaseOrder();
            QVERIFY(releaseId > 0);
            sync.arrive_and_wait(); // start
            QThread::usleep(QRandomGenerator::global()->bounded(300));
            generate.bindValue(0, ano);
            generate.bindValue(1, kNumero);
            generate.bindValue(2, releaseId);
            const bool generated = generate.exec();
            sync.arrive_and_wait(); // done
            QVERIFY2(generated, qPrintable(generate.lastError().text()));
            QVERIFY2(workerError.isEmpty(), qPrintable(workerError));

            QCOMPARE(checks(), 1);
            QCOMPARE(scalar(observer, QStringLiteral("select count(*) from tavro_mat.conferencia_fisica_oc c"
                                                     " join tavro_mat.liberacao_confere_fisica l"
                                                     "   on l.id_conferencia_fisica_oc = c.id_conferencia_fisica_oc"
                                                     "  and l.id_liberacao_confere_fisica = c.id_liberacao_confere_fisica"
                                                     " where c.id_liberacao_confere_fisica = %1").arg(releaseId)),
                     1);
            // the items were generated once as well
            QCOMPARE(scalar(observer, QStringLiteral("select count(*) from tavro_mat.item_conferencia_fisica_oc where ") + order()),
                     scalar(observer, QStringLiteral("select count(distinct codigo_material) from tavro_mat.item_ordem_compra where ") +
                                          order()));
            clearOrder();
        }
    }

    // Another workstation closes the check while this one saves a typed quantity: either
    // the save comes first and the close sees it, or the save finds the check closed and
    // writes nothing. A quantity never lands on a check closed before it.
    void itemSaveRacingTheCloseOfItsCheck()
    {
        const int total = rounds(300);
        const double id = generateCheck();
        QVERIFY(id > 0);
        QSqlQuery setup(db->connection());
        Query items(kBase, nullptr);
        UpdateSql writes;
        itemsOfTheCheck(items, writes, id);
        checking::GravacaoPorSituacao gravacao(checking::sql::travaSituacaoConferencia(), checking::sql::versaoConferencia());
        gravacao.setParam(QStringLiteral("ID_CONFERENCIA_FISICA_OC"), id);

        std::barrier sync(2);
        bool stop = false;
        QString workerError;
        QVariant seenByTheClose; // the first item's quantity as the closing transaction saw it
        std::thread worker([&] {
            const QString name = QStringLiteral("closing workstation");
            {
                QSqlDatabase other = workstation(name, server->name());
                if (!other.isOpen())
                    workerError = other.lastError().text();
                QSqlQuery close(other), seen(other);
                close.prepare(QStringLiteral("update tavro_mat.conferencia_fisica_oc set situacao = 'F'"
                                             " where id_conferencia_fisica_oc = ? and situacao = 'E'"));
                seen.prepare(QStringLiteral("select quantidade_conferida from tavro_mat.item_conferencia_fisica_oc"
                                            " where id_conferencia_fisica_oc = ? order by id_item_conferencia_fisica_oc limit 1"));
                for (;;) {
                    sync.arrive_and_wait(); // start
                    if (stop)
                        break;
                    QThread::usleep(QRandomGenerator::global()->bounded(400));
                    other.transaction();
                    close.bindValue(0, id);
                    seen.bindValue(0, id);
                    if (!close.exec() || close.numRowsAffected() != 1 || !seen.exec() || !seen.next())
                        workerError = QStringLiteral("close: ") + close.lastError().text() + seen.lastError().text();
                    else
                        seenByTheClose = seen.value(0);
                    seen.finish();
                    other.commit();
                    sync.arrive_and_wait(); // done
                }
            }
            QSqlDatabase::removeDatabase(name);
        });
        auto finish = qScopeGuard([&] {
            stop = true;
            sync.arrive_and_wait();
            worker.join();
        });

        int savedFirst = 0, refused = 0;
        for (int round = 1; round <= total; ++round) {
            QVERIFY(setup.exec(QStringLiteral("update tavro_mat.conferencia_fisica_oc set situacao = 'E' where id_conferencia_fisica_oc = %1").arg(id)));
            QVERIFY(setup.exec(QStringLiteral("update tavro_mat.item_conferencia_fisica_oc set quantidade_conferida = null where ") + order()));
            items.close();
            items.open();
            items.sortRows(items.fieldByName(QStringLiteral("ID_ITEM_CONFERENCIA_FISICA_OC")).index(), true);
            items.first();
            items.edit();
            items.fieldByName(QStringLiteral("QUANTIDADE_CONFERIDA")).setAsFloat(round);
            items.post();
            sync.arrive_and_wait(); // start
            QThread::usleep(QRandomGenerator::global()->bounded(400));
            bool saved = false;
            QString saveError;
            try {
                saved = gravacao.grava({&items}, QStringLiteral("E")) == checking::GravacaoPorSituacao::Resultado::Gravado;
            } catch (const std::exception& e) {
                saveError = QString::fromUtf8(e.what());
            }
            sync.arrive_and_wait(); // done
            QVERIFY2(saveError.isEmpty(), qPrintable(saveError));
            QVERIFY2(workerError.isEmpty(), qPrintable(workerError));
            QSqlQuery now(observer);
            QVERIFY(now.exec(QStringLiteral("select situacao, (select quantidade_conferida from tavro_mat.item_conferencia_fisica_oc i"
                                            "  where i.id_conferencia_fisica_oc = c.id_conferencia_fisica_oc"
                                            "  order by id_item_conferencia_fisica_oc limit 1)"
                                            "  from tavro_mat.conferencia_fisica_oc c where id_conferencia_fisica_oc = %1").arg(id)));
            QVERIFY(now.next());
            QCOMPARE(now.value(0).toString(), QStringLiteral("F"));
            if (saved) {
                QCOMPARE(now.value(1).toInt(), round);
                QCOMPARE(seenByTheClose.toInt(), round); // written before the close
                ++savedFirst;
            } else {
                QVERIFY(now.value(1).isNull());
                QVERIFY(seenByTheClose.isNull());
                ++refused;
            }
        }
        qInfo("%d rounds: saved before the close %d, refused after it %d", total, savedFirst, refused);
    }

    // A save whose commit got no answer is told by its own token, looked up by value on
    // the server that answers the next save, never by its transaction's id. "other
    // server": a copy of the data as it was before the save (a standby promoted before the
    // commit reached it), in the same cluster, where the lost transaction's id reads as
    // committed. "held": a transaction that has not ended still holds the token (a session
    // the server has not yet seen end): the answer waits for it, and past the wait is left
    // for the next save.
    void lostCommitToldByItsToken_data()
    {
        QTest::addColumn<bool>("carriedOut"); // the commit reached the server
        QTest::addColumn<QString>("next");    // the server answering next: same, other server, held
        QTest::addColumn<bool>("landed");     // what the next save is told
        QTest::newRow("answer lost") << true << "same" << true;
        QTest::newRow("commit lost") << false << "same" << false;
        QTest::newRow("answer lost, another server answers") << true << "other server" << false;
        QTest::newRow("commit lost, token held by a transaction under way") << false << "held" << true;
    }
    void lostCommitToldByItsToken()
    {
        QFETCH(bool, carriedOut);
        QFETCH(QString, next);
        QFETCH(bool, landed);
        // The other server holds the same check, made the same way before the save.
        std::unique_ptr<testsupport::TestDatabase> other;
        double otherId = 0;
        if (next == QLatin1String("other server")) {
            other = std::make_unique<testsupport::TestDatabase>();
            db->adoptHandle(other->connect());
            otherId = generateCheck();
        }
        testsupport::CuttingProxy proxy(
            QStringLiteral("%1/.s.PGSQL.%2").arg(testsupport::TestDatabase::host()).arg(testsupport::TestDatabase::port()));
        const auto removeProxy = qScopeGuard([] { QSqlDatabase::removeDatabase(QStringLiteral("via-proxy")); });
        {
            QSqlDatabase viaProxy = QSqlDatabase::addDatabase(QStringLiteral("QPSQL"), QStringLiteral("via-proxy"));
            viaProxy.setHostName(QStringLiteral("127.0.0.1"));
            viaProxy.setPort(proxy.port());
            viaProxy.setDatabaseName(server->name());
            viaProxy.setUserName(QStringLiteral("demo"));
            viaProxy.setConnectOptions(QStringLiteral("sslmode=disable"));
            QVERIFY2(viaProxy.open(), qPrintable(viaProxy.lastError().text()));
            db->adoptHandle(viaProxy);
        }
        const double id = generateCheck();
        QVERIFY(id > 0);
        if (other)
            QCOMPARE(otherId, id);
        Query items(kBase, nullptr);
        UpdateSql writes;
        itemsOfTheCheck(items, writes, id);
        items.open();
        items.sortRows(items.fieldByName(QStringLiteral("ID_ITEM_CONFERENCIA_FISICA_OC")).index(), true);
        items.first();
        items.edit();
        items.fieldByName(QStringLiteral("QUANTIDADE_CONFERIDA")).setAsFloat(7);
        items.post();
        checking::GravacaoPorSituacao gravacao(checking::sql::travaSituacaoConferencia(), checking::sql::versaoConferencia());
        gravacao.setParam(QStringLiteral("ID_CONFERENCIA_FISICA_OC"), id);

        proxy.cutAnswerTo("commit", carriedOut);
        QVERIFY_THROWS_EXCEPTION(EDatabaseError, gravacao.grava({&items}, QStringLiteral("E")));
        QCOMPARE(proxy.cuts(), 1);
        QVERIFY(gravacao.gravacaoIncerta());
        const QString lost = gravacao.tokenIncerto();
        const QString counted = QStringLiteral("select count(*) from tavro_mat.item_conferencia_fisica_oc"
                                               " where quantidade_conferida = 7 and ") + order();
        const QString tokens = QStringLiteral("select count(*) from tavro.gravacao_confirmada where token = '%1'").arg(lost);
        QCOMPARE(scalar(observer, counted), carriedOut ? 1 : 0);
        QCOMPARE(scalar(observer, tokens), carriedOut ? 1 : 0);

        // The host hands over a new session, straight to the server that answers now.
        QSqlDatabase answering = other ? other->connect(QStringLiteral("demo2")) : observer;
        db->adoptHandle(other ? other->connect() : server->connect());
        QSqlDatabase holder;
        if (next == QLatin1String("held")) {
            holder = server->connect(QStringLiteral("tavro_admin"));
            QVERIFY(holder.transaction());
            QSqlQuery hold(holder);
            QVERIFY(hold.exec(QStringLiteral("insert into tavro.gravacao_confirmada (token) values ('%1')").arg(lost)));
            gravacao.setEsperaIncerta(300);
            QElapsedTimer waited;
            waited.start();
            try {
                gravacao.grava({&items}, QStringLiteral("E"));
                QFAIL("told while a transaction still holds the token");
            } catch (const EDatabaseError& e) {
                QVERIFY2(QString::fromUtf8(e.what()).contains(QStringLiteral("Ainda não se sabe")), e.what());
            }
            QVERIFY(waited.elapsed() >= 250);
            QVERIFY(gravacao.gravacaoIncerta());
            QVERIFY(holder.commit());
        }
        const auto result = gravacao.grava({&items}, QStringLiteral("E"));
        QVERIFY(!gravacao.gravacaoIncerta());
        if (landed) {
            QCOMPARE(int(result), int(checking::GravacaoPorSituacao::Resultado::GravadoAntes));
            // What the lost save wrote is now the row's base: the window reads the row
            // anew and finds no change of another workstation's in it.
            QCOMPARE(items.rowOldValue(0, items.fieldByName(QStringLiteral("QUANTIDADE_CONFERIDA")).index()).toInt(), 7);
            QCOMPARE(scalar(answering, counted), carriedOut ? 1 : 0); // nothing written now
        } else {
            QCOMPARE(int(result), int(checking::GravacaoPorSituacao::Resultado::Gravado));
            QVERIFY(!items.updatesPending());
            QCOMPARE(scalar(answering, counted), 1);
        }
        // The question was rolled back: it leaves no token behind.
        QCOMPARE(scalar(answering, tokens), (carriedOut && !other) || next == QLatin1String("held") ? 1 : 0);
        db->adoptHandle(server->connect());
    }

    // A check whose release already has one leaves the existing check and its counted
    // quantities untouched; a new release of the same order gets a check of its own.
    void aReleaseWithACheckGetsNoSecondOne()
    {
        const double first = releaseOrder();
        QVERIFY(first > 0);
        QSqlQuery q(db->connection());
        const QString generate = QStringLiteral("select tavro_mat.gera_conferencia_fisica_oc(%1, %2, %3)");
        QVERIFY(q.exec(generate.arg(ano).arg(kNumero).arg(first)));
        QVERIFY(q.exec(QStringLiteral("update tavro_mat.item_conferencia_fisica_oc set quantidade_conferida = 7 where ") + order()));
        QVERIFY(q.exec(generate.arg(ano).arg(kNumero).arg(first)));
        QCOMPARE(checks(), 1);
        QCOMPARE(scalar(observer, QStringLiteral("select count(*) from tavro_mat.item_conferencia_fisica_oc"
                                                 " where quantidade_conferida is distinct from 7 and ") + order()),
                 0);

        QVERIFY(q.exec(QStringLiteral("insert into tavro_mat.liberacao_confere_fisica (id_liberacao_confere_fisica,"
                                      " ano_ordem_compra, numero_ordem_compra) values (nextval('tavro_mat.sq_liberacao_confere_fisica'), %1, %2)"
                                      " returning id_liberacao_confere_fisica").arg(ano).arg(kNumero)));
        QVERIFY(q.next());
        const double second = q.value(0).toDouble();
        QVERIFY(q.exec(generate.arg(ano).arg(kNumero).arg(second)));
        QCOMPARE(checks(), 2);
    }

    // Two checkers on one check, at the same moment, many rounds. This workstation reads
    // the check and types a count, then closes ("&Conferido": one transaction that needs
    // the check unwritten since it was read) or saves ("&Gravar"); the other saves a
    // count of the same material or of another one, or closes with it, as the module does
    // (the check locked, the row written only while its version is the one read, a close
    // only while the check's is). Never: a close holding a
    // count its closer did not see, a count overwritten without a conflict, a refusal
    // after something was written; and counts of different materials both land.
    void twoCheckersOneCheck()
    {
        const int total = rounds(300);
        const double id = generateCheck();
        QVERIFY(id > 0);
        QSqlQuery setup(db->connection());
        Query items(kBase, nullptr);
        UpdateSql writes;
        itemsOfTheCheck(items, writes, id);
        writes.versionField = QStringLiteral("VERSAO");
        checking::GravacaoPorSituacao gravacao(checking::sql::travaSituacaoConferencia(), checking::sql::versaoConferencia());
        gravacao.setParam(QStringLiteral("ID_CONFERENCIA_FISICA_OC"), id);
        QVector<qlonglong> ids;
        QVERIFY(setup.exec(QStringLiteral("select id_item_conferencia_fisica_oc from tavro_mat.item_conferencia_fisica_oc where ") +
                           order() + QStringLiteral(" order by 1")));
        while (setup.next())
            ids << setup.value(0).toLongLong();
        QVERIFY(ids.size() >= 2);

        std::barrier sync(2);
        bool stop = false;
        qlonglong otherItem = 0; // the row the other workstation counts this round
        int otherValue = 0;
        bool otherCloses = false; // and closes the check with it
        bool otherSaved = false, otherClosed = false;
        QString workerError;
        std::thread worker([&] {
            const QString name = QStringLiteral("second checker");
            {
                QSqlDatabase other = workstation(name, server->name());
                if (!other.isOpen())
                    workerError = other.lastError().text();
                QSqlQuery lock(other), read(other), write(other), close(other);
                lock.prepare(QStringLiteral("select situacao, versao from tavro_mat.conferencia_fisica_oc"
                                            " where id_conferencia_fisica_oc = ? for update"));
                close.prepare(QStringLiteral("update tavro_mat.conferencia_fisica_oc set situacao = 'F'"
                                             " where id_conferencia_fisica_oc = ? and situacao = 'E'"));
                read.prepare(QStringLiteral("select versao from tavro_mat.item_conferencia_fisica_oc where id_item_conferencia_fisica_oc = ?"));
                write.prepare(QStringLiteral("update tavro_mat.item_conferencia_fisica_oc set quantidade_conferida = ?"
                                             " where id_item_conferencia_fisica_oc = ? and versao = ?"));
                for (;;) {
                    sync.arrive_and_wait(); // start
                    if (stop)
                        break;
                    // the check's version, then the row's: what this window saw
                    lock.bindValue(0, id);
                    const qlonglong checkVersion = lock.exec() && lock.next() ? lock.value(1).toLongLong() : -1;
                    lock.finish();
                    read.bindValue(0, otherItem);
                    const bool readOk = read.exec() && read.next();
                    const qlonglong version = readOk ? read.value(0).toLongLong() : -1;
                    read.finish();
                    sync.arrive_and_wait(); // both have read
                    QThread::usleep(QRandomGenerator::global()->bounded(600));
                    other.transaction();
                    lock.bindValue(0, id);
                    otherSaved = otherClosed = false;
                    if (lock.exec() && lock.next() && lock.value(0).toString() == QLatin1String("E") &&
                        (!otherCloses || lock.value(1).toLongLong() == checkVersion)) {
                        write.bindValue(0, otherValue);
                        write.bindValue(1, otherItem);
                        write.bindValue(2, version);
                        if (!write.exec())
                            workerError = write.lastError().text();
                        otherSaved = write.numRowsAffected() == 1;
                        if (otherSaved && otherCloses) {
                            close.bindValue(0, id);
                            if (!close.exec() || close.numRowsAffected() != 1)
                                workerError = QStringLiteral("close: ") + close.lastError().text();
                            otherClosed = true;
                        }
                    }
                    lock.finish();
                    if (otherCloses && !otherClosed)
                        other.rollback(); // a close is one transaction: nothing of it written
                    else
                        other.commit();
                    if (!otherClosed && otherCloses)
                        otherSaved = false;
                    sync.arrive_and_wait(); // done
                }
            }
            QSqlDatabase::removeDatabase(name);
        });
        auto finish = qScopeGuard([&] {
            stop = true;
            sync.arrive_and_wait();
            worker.join();
        });

        int closed = 0, otherCloses_ = 0, refusedClose = 0, conflicts = 0, bothLanded = 0;
        for (int round = 1; round <= total; ++round) {
            QVERIFY(setup.exec(QStringLiteral("update tavro_mat.conferencia_fisica_oc set situacao = 'E' where id_conferencia_fisica_oc = %1").arg(id)));
            QVERIFY(setup.exec(QStringLiteral("update tavro_mat.item_conferencia_fisica_oc set quantidade_conferida = 0 where ") + order()));
            const bool closing = round % 2 == 0;
            const bool sameRow = round % 3 == 0;
            otherCloses = round % 4 < 2; // with `closing`: both close every fourth round
            otherItem = sameRow ? ids[0] : ids[1];
            otherValue = 1000 + round;
            // This checker reads the check (its version first, then the rows) ...
            QVERIFY(setup.exec(QStringLiteral("select versao from tavro_mat.conferencia_fisica_oc where id_conferencia_fisica_oc = %1").arg(id)));
            QVERIFY(setup.next());
            gravacao.conhece(setup.value(0).toLongLong());
            items.close();
            items.open();
            items.sortRows(items.fieldByName(QStringLiteral("ID_ITEM_CONFERENCIA_FISICA_OC")).index(), true);
            sync.arrive_and_wait(); // start
            sync.arrive_and_wait(); // both have read
            // ... and types its count of the first material
            items.first();
            items.edit();
            items.fieldByName(QStringLiteral("QUANTIDADE_CONFERIDA")).setAsFloat(round);
            items.post();
            QThread::usleep(QRandomGenerator::global()->bounded(600));
            checking::GravacaoPorSituacao::Resultado result = checking::GravacaoPorSituacao::Resultado::Gravado;
            bool conflict = false;
            QString saveError;
            try {
                result = gravacao.grava({&items}, QStringLiteral("E"), closing, [&] {
                    if (closing && !checking::mudaSituacaoConferencia(id, QStringLiteral("E"), QStringLiteral("F")))
                        throw EDatabaseError(QStringLiteral("situation changed under the lock"));
                });
            } catch (const ERowChanged&) {
                conflict = true; // a window asks the user here
            } catch (const std::exception& e) {
                saveError = QString::fromUtf8(e.what());
            }
            sync.arrive_and_wait(); // done
            QVERIFY2(saveError.isEmpty(), qPrintable(saveError));
            QVERIFY2(workerError.isEmpty(), qPrintable(workerError));

            QSqlQuery now(observer);
            QVERIFY(now.exec(QStringLiteral("select c.situacao, i.id_item_conferencia_fisica_oc, i.quantidade_conferida::int"
                                            "  from tavro_mat.conferencia_fisica_oc c join tavro_mat.item_conferencia_fisica_oc i"
                                            "    on i.id_conferencia_fisica_oc = c.id_conferencia_fisica_oc"
                                            " where c.id_conferencia_fisica_oc = %1").arg(id)));
            QString situacao;
            QHash<qlonglong, int> stored;
            while (now.next()) {
                situacao = now.value(0).toString();
                stored.insert(now.value(1).toLongLong(), now.value(2).toInt());
            }
            const bool written = result == checking::GravacaoPorSituacao::Resultado::Gravado && !conflict;
            // this checker's count is in the database exactly when its save said so
            QCOMPARE(stored.value(ids[0]) == round, written);
            // the other checker's count is never overwritten unasked
            if (otherSaved)
                QCOMPARE(stored.value(otherItem), otherValue);
            if (situacao == QLatin1String("F") && otherClosed) {
                // the other's close: what it saw, with its own count, and nothing of this one
                QVERIFY(!written);
                for (qlonglong item : ids)
                    QCOMPARE(stored.value(item), item == otherItem ? otherValue : 0);
                ++otherCloses_;
            } else if (situacao == QLatin1String("F")) {
                // a close certifies what its closer saw: the rows as read, with its own count
                QVERIFY(closing && written);
                for (qlonglong item : ids)
                    QCOMPARE(stored.value(item), item == ids[0] ? round : 0);
                ++closed;
            } else if (closing && result == checking::GravacaoPorSituacao::Resultado::VersaoAlterada) {
                QVERIFY(otherSaved); // refused only because the other checker wrote first
                ++refusedClose;
            }
            if (conflict) {
                QVERIFY(sameRow && otherSaved);
                ++conflicts;
            }
            if (!closing && !sameRow && written && otherSaved)
                ++bothLanded;
        }
        qInfo("%d rounds: %d closes here, %d at the other workstation, %d closes refused (the check changed), "
              "%d conflicts on one row, %d saves of different materials that both landed",
              total, closed, otherCloses_, refusedClose, conflicts, bothLanded);
        QVERIFY(closed > 0);
        QVERIFY(otherCloses_ > 0);
        QVERIFY(bothLanded > 0);
    }

    // Two workstations on one redispatch count, many rounds: this one closes it
    // ("&Fechar": its typed count and the situation in one transaction that needs the
    // count unwritten since it was read) while the other leaves its window ("&Sair": its
    // count of the same material or of another one written under the lock, while the count
    // is open, only over the row's version it read). Never: a close holding a count its
    // closer did not see, a count of the other overwritten unasked, a count written after
    // the close.
    void fecharRacingSairOnARedispatch()
    {
        const int total = rounds(300);
        constexpr double numero = 20; // a demo order redispatched, its count open
        checking::geraOrdemCompraRedespacho(ano, numero);
        const QString redespacho = QStringLiteral("ano_ordem_compra = %1 and numero_ordem_compra = %2").arg(ano).arg(numero);
        QSqlQuery setup(db->connection());
        Query items(kBase, nullptr);
        items.setSql(checking::sql::itemOrdemCompraRedespacho());
        items.setCachedUpdates(true);
        UpdateSql writes;
        writes.modifySql = checking::sql::atualizaItemRedespacho();
        writes.versionField = QStringLiteral("VERSAO");
        items.setUpdateObject(&writes);
        items.paramByName(QStringLiteral("NUMERO_ORDEM_COMPRA")).setAsFloat(numero);
        items.paramByName(QStringLiteral("ANO_ORDEM_COMPRA")).setAsFloat(ano);
        checking::GravacaoPorSituacao gravacao(checking::sql::travaSituacaoRedespacho(), checking::sql::versaoRedespacho());
        gravacao.setParam(QStringLiteral("ANO_ORDEM_COMPRA"), ano);
        gravacao.setParam(QStringLiteral("NUMERO_ORDEM_COMPRA"), numero);
        QVector<qlonglong> ids;
        QVERIFY(setup.exec(QStringLiteral("select id_ordem_compra_redespacho from tavro_mat.ordem_compra_redespacho where ") +
                           redespacho + QStringLiteral(" order by 1")));
        while (setup.next())
            ids << setup.value(0).toLongLong();
        QVERIFY(ids.size() >= 2);

        std::barrier sync(2);
        bool stop = false;
        qlonglong otherItem = 0;
        int otherValue = 0;
        bool otherSaved = false;
        QString workerError;
        std::thread worker([&] {
            const QString name = QStringLiteral("second redispatch checker");
            {
                QSqlDatabase other = workstation(name, server->name());
                if (!other.isOpen())
                    workerError = other.lastError().text();
                QSqlQuery lock(other), read(other), write(other);
                lock.prepare(QStringLiteral("select coalesce(situacao_redespacho, 'P') from tavro_mat.ordem_compra"
                                            " where ano_ordem_compra = ? and numero_ordem_compra = ? for update"));
                read.prepare(QStringLiteral("select versao from tavro_mat.ordem_compra_redespacho where id_ordem_compra_redespacho = ?"));
                write.prepare(QStringLiteral("update tavro_mat.ordem_compra_redespacho set quantidade_conferida = ?"
                                             " where id_ordem_compra_redespacho = ? and versao = ?"));
                for (;;) {
                    sync.arrive_and_wait(); // start
                    if (stop)
                        break;
                    read.bindValue(0, otherItem);
                    const qlonglong version = read.exec() && read.next() ? read.value(0).toLongLong() : -1;
                    read.finish();
                    sync.arrive_and_wait(); // both have read
                    QThread::usleep(QRandomGenerator::global()->bounded(600));
                    other.transaction();
                    lock.bindValue(0, ano);
                    lock.bindValue(1, numero);
                    otherSaved = false;
                    if (lock.exec() && lock.next() && lock.value(0).toString() == QLatin1String("P")) {
                        write.bindValue(0, otherValue);
                        write.bindValue(1, otherItem);
                        write.bindValue(2, version);
                        if (!write.exec())
                            workerError = write.lastError().text();
                        otherSaved = write.numRowsAffected() == 1;
                    }
                    lock.finish();
                    other.commit();
                    sync.arrive_and_wait(); // done
                }
            }
            QSqlDatabase::removeDatabase(name);
        });
        auto finish = qScopeGuard([&] {
            stop = true;
            sync.arrive_and_wait();
            worker.join();
        });

        int closed = 0, refusedClose = 0, conflicts = 0;
        for (int round = 1; round <= total; ++round) {
            QVERIFY(setup.exec(QStringLiteral("update tavro_mat.ordem_compra set situacao_redespacho = 'P' where ") + redespacho));
            QVERIFY(setup.exec(QStringLiteral("update tavro_mat.ordem_compra_redespacho set quantidade_conferida = 0 where ") + redespacho));
            const bool sameRow = round % 2 == 0;
            otherItem = sameRow ? ids[0] : ids[1];
            otherValue = 1000 + round;
            gravacao.leVersao();
            items.close();
            items.open();
            items.sortRows(items.fieldByName(QStringLiteral("ID_ORDEM_COMPRA_REDESPACHO")).index(), true);
            sync.arrive_and_wait(); // start
            sync.arrive_and_wait(); // both have read
            items.first();
            items.edit();
            items.fieldByName(QStringLiteral("QUANTIDADE_CONFERIDA")).setAsFloat(round);
            items.post();
            QThread::usleep(QRandomGenerator::global()->bounded(600));
            auto result = checking::GravacaoPorSituacao::Resultado::Gravado;
            bool conflict = false;
            QString saveError;
            try {
                result = gravacao.grava({&items}, QStringLiteral("P"), true, [&] {
                    if (!checking::mudaSituacaoRedespacho(ano, numero, QStringLiteral("P"), QStringLiteral("F")))
                        throw EDatabaseError(QStringLiteral("situation changed under the lock"));
                });
            } catch (const ERowChanged&) {
                conflict = true;
            } catch (const std::exception& e) {
                saveError = QString::fromUtf8(e.what());
            }
            sync.arrive_and_wait(); // done
            QVERIFY2(saveError.isEmpty(), qPrintable(saveError));
            QVERIFY2(workerError.isEmpty(), qPrintable(workerError));

            QSqlQuery now(observer);
            QVERIFY(now.exec(QStringLiteral("select coalesce(o.situacao_redespacho, 'P'), r.id_ordem_compra_redespacho,"
                                            " r.quantidade_conferida::int from tavro_mat.ordem_compra o"
                                            " join tavro_mat.ordem_compra_redespacho r using (ano_ordem_compra, numero_ordem_compra)"
                                            " where o.") + redespacho));
            QString situacao;
            QHash<qlonglong, int> stored;
            while (now.next()) {
                situacao = now.value(0).toString();
                stored.insert(now.value(1).toLongLong(), now.value(2).toInt());
            }
            const bool written = result == checking::GravacaoPorSituacao::Resultado::Gravado && !conflict;
            QCOMPARE(stored.value(ids[0]) == round, written);
            QCOMPARE(situacao == QLatin1String("F"), written);
            if (otherSaved)
                QCOMPARE(stored.value(otherItem), otherValue);
            if (written) {
                // the close holds what its closer saw: the rows as read, with its own count
                QVERIFY(!otherSaved);
                for (qlonglong item : ids)
                    QCOMPARE(stored.value(item), item == ids[0] ? round : 0);
                ++closed;
            } else if (result == checking::GravacaoPorSituacao::Resultado::VersaoAlterada) {
                QVERIFY(otherSaved);
                ++refusedClose;
            }
            if (conflict) {
                QVERIFY(sameRow && otherSaved);
                ++conflicts;
            }
        }
        qInfo("%d rounds: %d closes, %d closes refused (the count changed), %d conflicts on one row", total, closed,
              refusedClose, conflicts);
        QVERIFY(closed > 0);
        QVERIFY(refusedClose > 0);
    }
};

QTEST_GUILESS_MAIN(TestLiberacao)
#include "tst_liberacao.moc"
