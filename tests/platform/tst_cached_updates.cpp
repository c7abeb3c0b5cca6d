// Cached updates written through an update object, in one transaction: all or nothing,
// and the cached edits survive a failure, including a connection killed mid-way.
#include "TestDatabase.h"
#include "core/Exceptions.h"
#include "db/Database.h"
#include "db/Query.h"
#include "db/TransactionGuard.h"
#include "db/UpdateSql.h"

#include <QSqlQuery>
#include <QtTest>

using namespace platform;

// Edits go into a query's cache, Database::applyUpdates writes them with the statements of the
// shared update object, and a second connection checks what was really committed. The tests run in
// order on the same three item rows, and each leaves its changes to the next, so they compare with
// values read at their start or with what they wrote themselves. A test that loses the connection
// has to give db a new handle before it ends.
class TestCachedUpdates : public QObject
{
    Q_OBJECT
    std::unique_ptr<testsupport::TestDatabase> server;
    // Created under the name Data_Base, by which the queries find it.
    std::unique_ptr<Database> db;
    QSqlDatabase observer; // a second workstation that sees only committed rows
    // Shared by all the queries of items(): it holds only the statements, while each query keeps
    // its own cached edits.
    UpdateSql update;
    // The demo order is looked up by the current year and number 4, and inserted rows must carry
    // the same year.
    int year = QDate::currentDate().year();
    int checkId = 0;

    // The items of the demo check of order 4, ordered by material.
    std::unique_ptr<Query> items()
    {
        auto q = std::make_unique<Query>(QStringLiteral("Data_Base"), nullptr);
        q->setObjectName(QStringLiteral("Q_Itens"));
        q->setSql(QStringList{
            QStringLiteral("select id_item_conferencia_fisica_oc, id_conferencia_fisica_oc, ano_ordem_compra,"),
            QStringLiteral("       numero_ordem_compra, codigo_material, quantidade_conferida, origem, nome_material"),
            QStringLiteral("  from tavro_mat.item_conferencia_fisica_oc"),
            QStringLiteral(" where id_conferencia_fisica_oc = :ID order by codigo_material")});
        // checkId is zero until initTestCase has found the demo check, so items() is of use only
        // after that.
        q->paramByName(QStringLiteral("ID")).setAsFloat(checkId);
        // From here on post() changes only the memory; nothing reaches the table until
        // applyUpdates runs the statements of the update object.
        q->setCachedUpdates(true);
        q->setUpdateObject(&update);
        q->open();
        return q;
    }

    // Reads through the observer's connection, so uncommitted work of db is invisible here. The
    // order is that of items(), which lets position 0 stand for the first row of a freshly opened
    // query. A failed statement gives an empty list.
    QVariantList committed(const QString& column)
    {
        QSqlQuery q(observer);
        q.exec(QStringLiteral("select %1 from tavro_mat.item_conferencia_fisica_oc where id_conferencia_fisica_oc = %2"
                              " order by codigo_material").arg(column).arg(checkId));
        QVariantList values;
        while (q.next())
            values << q.value(0);
        return values;
    }

private Q_SLOTS:
    void initTestCase()
    {
        server = std::make_unique<testsupport::TestDatabase>();
        db = std::make_unique<Database>(QStringLiteral("Data_Base"));
        db->adoptHandle(server->connect());
        observer = server->connect(QStringLiteral("demo2"));
        QSqlQuery q(observer);
        QVERIFY(q.exec(QStringLiteral("select id_conferencia_fisica_oc from tavro_mat.conferencia_fisica_oc"
                                      " where ano_ordem_compra = %1 and numero_ordem_compra = 4").arg(year)));
        QVERIFY(q.next());
        checkId = q.value(0).toInt();

        // A parameter with the OLD_ prefix takes the value from before the edit, the others the
        // new one. The row is thus found by its original key, and the former name is saved in
        // old_nome_material.
        update.modifySql = QStringList{
            QStringLiteral("update tavro_mat.item_conferencia_fisica_oc"),
            QStringLiteral("   set quantidade_conferida = :QUANTIDADE_CONFERIDA, nome_material = :NOME_MATERIAL,"),
            QStringLiteral("       old_nome_material = :OLD_NOME_MATERIAL"),
            QStringLiteral(" where id_item_conferencia_fisica_oc = :OLD_ID_ITEM_CONFERENCIA_FISICA_OC")};
        // Names the columns in full; a field that was not filled in before post is written as
        // null.
        update.insertSql = QStringList{
            QStringLiteral("insert into tavro_mat.item_conferencia_fisica_oc (id_item_conferencia_fisica_oc,"),
            QStringLiteral("  id_conferencia_fisica_oc, ano_ordem_compra, numero_ordem_compra, codigo_material,"),
            QStringLiteral("  quantidade_conferida, origem, nome_material)"),
            QStringLiteral("values (:ID_ITEM_CONFERENCIA_FISICA_OC, :ID_CONFERENCIA_FISICA_OC, :ANO_ORDEM_COMPRA,"),
            QStringLiteral("  :NUMERO_ORDEM_COMPRA, :CODIGO_MATERIAL, :QUANTIDADE_CONFERIDA, :ORIGEM, :NOME_MATERIAL)")};
        update.deleteSql = QStringList{QStringLiteral(
            "delete from tavro_mat.item_conferencia_fisica_oc where id_item_conferencia_fisica_oc = :OLD_ID_ITEM_CONFERENCIA_FISICA_OC")};
    }
    void cleanupTestCase()
    {
        // The database gives up its connection first, then the observer, and the server object
        // that created both goes last.
        db.reset();
        observer = QSqlDatabase();
        server.reset();
    }

    void insertModifyDeleteInOneTransaction()
    {
        auto q = items();
        QCOMPARE(q->recordCount(), 3);
        const QVariantList before = committed(QStringLiteral("quantidade_conferida"));

        // One change of each kind goes into the same cache: the first row is modified, the second
        // deleted and a new one appended.
        q->first();
        q->edit();
        q->fieldByName(QStringLiteral("QUANTIDADE_CONFERIDA")).setAsFloat(12.5);
        q->fieldByName(QStringLiteral("NOME_MATERIAL")).setAsString(QStringLiteral("FACA CONTADA"));
        q->post();
        q->next();
        q->deleteRecord();
        q->append();
        QSqlQuery seq(observer);
        // The key is drawn through the observer. A sequence is not bound to a transaction, so the
        // number can be used on the other connection straight away.
        seq.exec(QStringLiteral("select nextval('tavro_mat.sq_item_conferencia_fisica_oc')"));
        seq.next();
        q->fieldByName(QStringLiteral("ID_ITEM_CONFERENCIA_FISICA_OC")).setAsFloat(seq.value(0).toDouble());
        q->fieldByName(QStringLiteral("ID_CONFERENCIA_FISICA_OC")).setAsFloat(checkId);
        q->fieldByName(QStringLiteral("ANO_ORDEM_COMPRA")).setAsFloat(year);
        q->fieldByName(QStringLiteral("NUMERO_ORDEM_COMPRA")).setAsFloat(4);
        q->fieldByName(QStringLiteral("CODIGO_MATERIAL")).setAsFloat(1013);
        q->fieldByName(QStringLiteral("QUANTIDADE_CONFERIDA")).setAsFloat(3);
        q->fieldByName(QStringLiteral("ORIGEM")).setAsString(QStringLiteral("M"));
        q->post();
        QVERIFY(q->updatesPending());
        QCOMPARE(committed(QStringLiteral("quantidade_conferida")), before); // nothing written yet

        db->applyUpdates({q.get()});
        QVERIFY(!q->updatesPending());
        // Three rows, less the deleted one, plus material 1013, make three again. The new code is
        // the highest and so comes last.
        QCOMPARE(committed(QStringLiteral("codigo_material")), (QVariantList{1003.0, 1011.0, 1013.0}));
        QCOMPARE(committed(QStringLiteral("quantidade_conferida")).value(0).toDouble(), 12.5);
        // The demo row had no name of its own before the edit, so the saved old name is null while
        // nome_material holds the new text.
        QVERIFY(committed(QStringLiteral("old_nome_material")).value(0).isNull()); // the name before
        QCOMPARE(committed(QStringLiteral("nome_material")).value(0).toString(), QStringLiteral("FACA CONTADA"));
        // applyUpdates opened the transaction itself and must also have ended it.
        QVERIFY(!db->inTransaction());
    }

    // A cached change stays with its row while rows before it are deleted, inserted or
    // inserted and cancelled: what is written is that row's change.
    void changesFollowTheirRowsWhenRowsComeAndGo()
    {
        auto q = items();
        QCOMPARE(q->recordCount(), 3);
        const int codigo = q->fieldByName(QStringLiteral("CODIGO_MATERIAL")).index();
        // After the first test the rows are 1003, 1011 and 1013, so kept is 1011 and changed is
        // 1013. The codes are noted now because the positions are about to shift.
        const double kept = q->rowValue(1, codigo).toDouble(), changed = q->rowValue(2, codigo).toDouble();
        q->last();
        q->edit();
        q->fieldByName(QStringLiteral("QUANTIDADE_CONFERIDA")).setAsFloat(7);
        q->post();
        q->first();
        q->deleteRecord(); // the changed row moves up
        q->first();
        // A cancelled insert pushes the rows down and up again, and must leave the cached change
        // on the row it belongs to.
        q->insert();
        q->cancel();
        q->first();
        q->insert(); // and down
        QSqlQuery seq(observer);
        seq.exec(QStringLiteral("select nextval('tavro_mat.sq_item_conferencia_fisica_oc')"));
        seq.next();
        q->fieldByName(QStringLiteral("ID_ITEM_CONFERENCIA_FISICA_OC")).setAsFloat(seq.value(0).toDouble());
        q->fieldByName(QStringLiteral("ID_CONFERENCIA_FISICA_OC")).setAsFloat(checkId);
        q->fieldByName(QStringLiteral("ANO_ORDEM_COMPRA")).setAsFloat(year);
        q->fieldByName(QStringLiteral("NUMERO_ORDEM_COMPRA")).setAsFloat(4);
        q->fieldByName(QStringLiteral("CODIGO_MATERIAL")).setAsFloat(1012);
        q->fieldByName(QStringLiteral("ORIGEM")).setAsString(QStringLiteral("M"));
        q->post();
        // The changed row went from position 2 to 1 with the deletion, and back to 2 with the
        // insertion at the top. A change stored by position alone could have ended up on another
        // row.
        QCOMPARE(q->rowValue(2, codigo).toDouble(), changed);
        QCOMPARE(q->rowUpdateStatus(0), UpdateStatus::Inserted);
        QCOMPARE(q->rowUpdateStatus(1), UpdateStatus::Unmodified);
        QCOMPARE(q->rowUpdateStatus(2), UpdateStatus::Modified);

        db->applyUpdates({q.get()});
        QVERIFY(!q->updatesPending());
        // Once written, the rows count as unmodified, so applying again would not send them a
        // second time.
        for (int r = 0; r < q->recordCount(); ++r)
            QCOMPARE(q->rowUpdateStatus(r), UpdateStatus::Unmodified);
        QSqlQuery written(observer);
        QVERIFY(written.exec(QStringLiteral("select codigo_material, quantidade_conferida from tavro_mat.item_conferencia_fisica_oc"
                                            " where id_conferencia_fisica_oc = %1 order by codigo_material").arg(checkId)));
        // Filled in step, so a code's position in the first list finds its quantity in the second.
        QVariantList codes, quantities;
        while (written.next())
            codes << written.value(0).toDouble(), quantities << written.value(1);
        QCOMPARE(codes.size(), 3);
        // With exactly three codes and these three among them, the deleted first row cannot be
        // there.
        QVERIFY(codes.contains(kept) && codes.contains(changed) && codes.contains(1012.0));
        QCOMPARE(quantities.at(codes.indexOf(changed)).toDouble(), 7.0);
        // The inserted row was posted without a quantity, and that reaches the table as null, not
        // as zero.
        QVERIFY(quantities.at(codes.indexOf(1012.0)).isNull());
    }

    void failureWritesNothingAndKeepsTheCache()
    {
        auto q = items();
        const QVariantList before = committed(QStringLiteral("quantidade_conferida"));
        q->first();
        q->edit();
        q->fieldByName(QStringLiteral("QUANTIDADE_CONFERIDA")).setAsFloat(5);
        // Moving to the next row posts the open edit, so the 5 is in the cache although post() was
        // not called for it.
        q->next();
        q->edit();
        q->fieldByName(QStringLiteral("QUANTIDADE_CONFERIDA")).setAsFloat(-1); // refused by the server
        q->post();

        try {
            db->applyUpdates({q.get()});
            QFAIL("the negative quantity was accepted");
        } catch (const EDatabaseError& e) {
            // The server's own error code has to reach the caller, so that it can tell a refused
            // value from a lost connection.
            QCOMPARE(e.sqlState(), QStringLiteral("23514"));
        }
        QVERIFY(!db->inTransaction());
        // The first row's 5 was acceptable by itself, but it was in the same transaction as the
        // refused -1 and is undone with it.
        QCOMPARE(committed(QStringLiteral("quantidade_conferida")), before);
        QVERIFY(q->updatesPending());
        q->first();
        // The rollback concerns the server only. The 5 is still cached and still marked as
        // modified, so the user does not have to type it again.
        QCOMPARE(q->fieldByName(QStringLiteral("QUANTIDADE_CONFERIDA")).asFloat(), 5.0);
        QCOMPARE(q->updateStatus(), UpdateStatus::Modified);

        // corrected, the same cache goes through
        q->next();
        q->edit();
        q->fieldByName(QStringLiteral("QUANTIDADE_CONFERIDA")).setAsFloat(1);
        // The row is still being edited here; applyUpdates posts it first, as the 1 read back
        // below shows.
        db->applyUpdates({q.get()});
        QCOMPARE(committed(QStringLiteral("quantidade_conferida")).mid(0, 2), (QVariantList{5.0, 1.0}));
    }

    void openTransactionOfTheCallerIsLeftOpen()
    {
        auto q = items();
        const QVariantList before = committed(QStringLiteral("quantidade_conferida"));
        {
            // The guard begins the transaction, so applyUpdates finds one already open and leaves
            // its end to the caller.
            TransactionGuard outer(*db);
            QVERIFY(outer.started());
            q->first();
            q->edit();
            q->fieldByName(QStringLiteral("QUANTIDADE_CONFERIDA")).setAsFloat(77);
            db->applyUpdates({q.get()}); // inside the caller's transaction: no commit here
            QVERIFY(db->inTransaction());
            // The cache counts as applied as soon as the statements have run, even though the
            // caller has not committed. When the guard then rolls back, the 77 is neither in the
            // table nor pending in the query.
            QVERIFY(!q->updatesPending());
        } // the guard rolls back
        QVERIFY(!db->inTransaction());
        QCOMPARE(committed(QStringLiteral("quantidade_conferida")), before);
    }

    void connectionKilledMidway()
    {
        // The second row's update kills its own server session, as a dropped network would.
        server->admin(QStringLiteral(
            "create function tavro_mat.test_kill() returns trigger language plpgsql as $$ begin"
            "  if new.quantidade_conferida = 666 then perform pg_terminate_backend(pg_backend_pid()); end if;"
            "  return new; end $$;"
            "create trigger test_kill before update on tavro_mat.item_conferencia_fisica_oc"
            "  for each row execute function tavro_mat.test_kill();"));
        // The first row gets 10 and is updated normally; the second gets 666, on which the trigger
        // ends the session. The loss thus falls between the two updates of one applyUpdates.
        auto q = items();
        const QVariantList before = committed(QStringLiteral("quantidade_conferida"));
        q->first();
        q->edit();
        q->fieldByName(QStringLiteral("QUANTIDADE_CONFERIDA")).setAsFloat(10);
        q->next();
        q->edit();
        q->fieldByName(QStringLiteral("QUANTIDADE_CONFERIDA")).setAsFloat(666);
        q->post();

        QVERIFY_THROWS_EXCEPTION(EDatabaseError, db->applyUpdates({q.get()}));
        // The server drops the unfinished transaction along with the session, so the 10 already
        // sent is gone as well.
        QCOMPARE(committed(QStringLiteral("quantidade_conferida")), before);
        QVERIFY(q->updatesPending());
        // Both edits can still be read, which shows that the cache does not depend on the
        // connection that was lost.
        q->first();
        QCOMPARE(q->fieldByName(QStringLiteral("QUANTIDADE_CONFERIDA")).asFloat(), 10.0);
        q->next();
        QCOMPARE(q->fieldByName(QStringLiteral("QUANTIDADE_CONFERIDA")).asFloat(), 666.0);
        // Without the trigger, later updates of this table run as before.
        server->admin(QStringLiteral("drop trigger test_kill on tavro_mat.item_conferencia_fisica_oc"));
        db->adoptHandle(server->connect()); // the host logs in again
    }

    // A transaction whose connection is lost cannot be continued. Three queries hold one edit
    // each: the first is written before the loss, the second meets it, and the third is tried
    // afterwards. None may reach the table until the host supplies a new handle.
    void connectionLostBetweenStatements()
    {
        auto first = items();
        auto second = items();
        auto third = items();
        const QVariantList before = committed(QStringLiteral("quantidade_conferida"));
        auto count = [](Query& q, double quantity) {
            q.edit();
            q.fieldByName(QStringLiteral("QUANTIDADE_CONFERIDA")).setAsFloat(quantity);
            q.post();
        };
        first->first();
        count(*first, 31);
        // A newly opened query stands on its first row, so next() leads to the second. The three
        // edits are 31, 32 and 33 on rows one, two and three.
        second->next();
        count(*second, 32);
        third->last();
        count(*third, 33);
        Query pid(QStringLiteral("Data_Base"), nullptr);
        pid.setSql(QStringLiteral("select pg_backend_pid() pid"));
        pid.open();
        const int backend = pid.field(0).asInteger();
        // Closed so that opening it again after the loss really sends a statement.
        pid.close();

        {
            TransactionGuard save(*db);
            db->applyUpdates({first.get()}); // written, not committed
            // Waits up to five seconds for the session to end, so the next statement is sure to
            // meet a dead connection.
            server->admin(QStringLiteral("select pg_terminate_backend(%1, 5000)").arg(backend));
            QVERIFY_THROWS_EXCEPTION(EDatabaseError, db->applyUpdates({second.get()})); // meets the loss
            // a caller that goes on anyway writes nothing more, anywhere
            try {
                // Run on a fresh connection, this would be committed by itself while the first
                // query's work was lost. It is refused with a code of its own for as long as the
                // guard's transaction lasts.
                db->applyUpdates({third.get()});
                QFAIL("a statement ran after the transaction's connection was lost");
            } catch (const EDatabaseError& e) {
                QCOMPARE(e.sqlState(), QString(Database::kTransactionLost));
            }
            try {
                // The 31 went down with the session, so commit has to raise an error; a silent
                // return would tell the caller that it had been saved.
                save.commit();
                QFAIL("commit reported success for a lost transaction");
            } catch (const EDatabaseError& e) {
                QCOMPARE(e.sqlState(), QString(Database::kTransactionLost));
            }
        }
        QCOMPARE(committed(QStringLiteral("quantidade_conferida")), before);
        QVERIFY(second->updatesPending() && third->updatesPending()); // their edits are kept

        // the host's handle is never replaced behind its back
        QVERIFY(db->hasAdoptedHandle());
        try {
            pid.open();
            QFAIL("a statement ran on another connection in place of the host's");
        } catch (const EDatabaseError& e) {
            // The guard is gone, so the error is now about the connection and no longer about the
            // transaction.
            QCOMPARE(e.sqlState(), QString(Database::kConnectionLost));
        }
        db->adoptHandle(server->connect()); // a new handle from the host
        // The edit kept through all the failures goes in on the new handle. No transaction of a
        // caller is open, so applyUpdates commits it itself.
        db->applyUpdates({third.get()});
        QCOMPARE(committed(QStringLiteral("quantidade_conferida")).value(2).toDouble(), 33.0);
    }
};

// No window is opened here, so an application object without a GUI is enough.
QTEST_GUILESS_MAIN(TestCachedUpdates)
#include "tst_cached_updates.moc"
