// The error window as the application's exception handler, after DBSync: the server's
// wording, the raw text when the server cannot be asked, the clipboard text and the
// accounting path. The standard message window too.
#include "ScreenReader.h"
#include "Erro.h"
#include "ProcessarContabilizacaoInconsistencia.h"
#include "report/ReportViewer.h"
#include "ui/DataGrid.h"
#include "ui/GridModel.h"
#include "MensagemPadrao.h"
#include "ModalWatcher.h"
#include "Module.h"
#include "TestDatabase.h"
#include "core/Exceptions.h"
#include "db/Query.h"
#include "ui/ErrorSound.h"
#include "ui/Messages.h"

#include <QApplication>
#include <QClipboard>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QProcess>
#include <QSettings>
#include <QSqlQuery>
#include <QToolButton>
#include <QThread>
#include <QtTest>

using namespace platform;

namespace {
// Runs `check` on the first modal window that opens, then closes it with `close`.
testsupport::ModalWatcher onFirstModal(std::function<void(QWidget*)> check, std::function<void(QWidget*)> close)
{
    return testsupport::ModalWatcher([](QWidget*) { return true; },
                                     [check, close](QWidget* w) {
                                         (void)QTest::qWaitForWindowActive(w, 5000); // short-cut keys need the active window
                                         check(w);
                                         close(w);
                                     });
}

// The errors that reach the application's handler, passed on to it.
struct HandlerSpy
{
    ExceptionHandler handler = exceptionHandler();
    QStringList errors;
    HandlerSpy()
    {
        setExceptionHandler([this](const Exception& e) {
            errors << e.message();
            handler(e);
        });
    }
    ~HandlerSpy() { setExceptionHandler(handler); }
};

void failInHandler(const QString& sql)
{
    guarded([&] {
        Query q(QStringLiteral("Data_Base"), nullptr);
        q.setSql(sql);
        q.execSql();
    });
}

class FakeSound : public ErrorSound
{
public:
    explicit FakeSound(QStringList* log) : log_(log) {}
    void play(const QString& file) override { *log_ << QStringLiteral("play ") + file; }
    void beep() override { *log_ << QStringLiteral("beep"); }

private:
    QStringList* log_;
};
} // namespace

class TestErrorWindow : public QObject
{
    Q_OBJECT
    std::unique_ptr<testsupport::TestDatabase> server;
    QSqlDatabase host;

private Q_SLOTS:
    void initTestCase()
    {
        server = std::make_unique<testsupport::TestDatabase>();
        host = server->connect();
        module::load();
        module::DBSync(&host);
    }
    void cleanupTestCase()
    {
        module::LibExit();
        module::unload();
        host = QSqlDatabase();
        server.reset();
    }

    void serverWordsTheError()
    {
        QString shown;
        bool enterCloses = false;
        const auto watcher = onFirstModal(
            [&](QWidget* w) { shown = w->findChild<QPlainTextEdit*>(QStringLiteral("Memo1"))->toPlainText(); },
            [&](QWidget* w) {
                QTest::keyClick(w->findChild<QPlainTextEdit*>(QStringLiteral("Memo1")), Qt::Key_Return);
                enterCloses = !w->isVisible();
            });
        // a box number given twice (the server names the key of tables without row policies)
        failInHandler(QStringLiteral("insert into tavro_pcp.lote_entrada (id_lote_entrada) values (1), (1)"));
        QCOMPARE(shown, QStringLiteral("Registro duplicado: já existe um registro com estes dados.\nChave: id_lote_entrada = 1"));
        QVERIFY(enterCloses);

        TF_Erro* erro = module::globals().F_Erro;
        QVERIFY(erro->sMensagemTecnica.contains(QLatin1String("duplicate key value violates unique constraint")));
        erro->CopiarInformacoesTecnicas();
        QCOMPARE(QApplication::clipboard()->text(),
                 QStringLiteral("****** Mensagem Exibida ******\r\n") + erro->Memo1->toPlainText() +
                     QStringLiteral("\r\n\r\n****** Mensagem Técnica ******\r\n") + erro->sMensagemTecnica +
                     QStringLiteral("\r\n"));
    }

    void silentAbortShowsNothing()
    {
        const HandlerSpy spy;
        const auto watcher = onFirstModal([](QWidget*) {}, [](QWidget*) {});
        guarded([] { throw EAbort(); }); // a window it showed would be modal, so seen before this returns
        QVERIFY(spy.errors.isEmpty());
        QVERIFY(!watcher.seen());
    }

    void lowerCaseMarkerIsAnOrdinaryError()
    {
        QString shown;
        const auto watcher = onFirstModal(
            [&](QWidget* w) { shown = w->findChild<QPlainTextEdit*>(QStringLiteral("Memo1"))->toPlainText(); },
            [](QWidget* w) { w->findChild<QToolButton*>(QStringLiteral("SpeedButton1"))->click(); });
        guarded([] { throw Exception(QStringLiteral("falha ctb_online no lote")); });
        QCOMPARE(shown, QStringLiteral("falha ctb_online no lote"));
    }

    void accountingErrorStoresShowsAndClears()
    {
        QSqlQuery q(host);
        QVERIFY(q.exec(QStringLiteral("select tavro.pkg_tavro_set_empresa(1)")));
        QString seen;
        {
            const auto watcher = onFirstModal(
                [&](QWidget* w) {
                    auto* list = static_cast<TF_ProcessarContabilizacaoInconsistencia*>(w);
                    QVERIFY_SCREEN_READER_NAMES(w);
                    seen = w->objectName() + u'|' + w->windowTitle() + u'|' +
                           QString::number(list->Q_Inconsistencia->recordCount()) + u'|' +
                           list->cxGrid1DBTableView1->footerText(0);
                },
                [](QWidget* w) { QTest::keyClick(w, Qt::Key_Escape); });
            failInHandler(QStringLiteral("select tavro_fis.pkg_contabilizacao_online_contabiliza()"));
        }
        QCOMPARE(seen, QStringLiteral("F_ProcessarContabilizacaoInconsistencia|Inconsistências Contábeis|2|Total:2"));
        QVERIFY(q.exec(QStringLiteral("select count(*) from tavro_fis.inconsistencia_contabilizacao")) && q.next());
        QCOMPARE(q.value(0).toInt(), 0); // emptied after the window closed

        // Without stored rows the error takes the accounting path, nothing shows and the
        // table stays empty.
        server->admin(QStringLiteral("delete from tavro_fis.contabilizacao_pendente"));
        const HandlerSpy spy;
        const auto watcher = onFirstModal([](QWidget*) {}, [](QWidget*) {});
        guarded([] { throw Exception(QStringLiteral("CTB_ONLINE: falhou")); });
        QCOMPARE(spy.errors, QStringList{QStringLiteral("CTB_ONLINE: falhou")});
        QVERIFY(!watcher.seen()); // a window it showed would be modal, so seen before guarded() returns
        QVERIFY(q.exec(QStringLiteral("select count(*) from tavro_fis.inconsistencia_contabilizacao")) && q.next());
        QCOMPARE(q.value(0).toInt(), 0);
    }

    void inconsistencyListCutsAndPrintsWhole()
    {
        const QString longText = QStringLiteral("Descrição longa ").repeated(20) + QStringLiteral("FIMDADESCRICAO");
        QSqlQuery q(host);
        q.prepare(QStringLiteral("insert into tavro_fis.inconsistencia_contabilizacao"
                                 " (codigo_empresa, data, chave, especie, documento, descricao_erro)"
                                 " values (1, localtimestamp(0), 77, 'NF-E', 'NF 77', $1)"));
        q.bindValue(0, longText);
        QVERIFY(q.exec());
        TF_ProcessarContabilizacaoInconsistencia window;
        QCOMPARE(window.cxGrid1DBTableView1->gridModel()->rowCount(), 1);
        const int description = window.cxGrid1DBTableView1->columnIndex(QStringLiteral("DESCRICAO"));
        QCOMPARE(window.cxGrid1DBTableView1->gridModel()->displayText(0, description).size(), 250);
        QCOMPARE(window.cxGrid1DBTableView1->footerText(0), QStringLiteral("Total:1"));
        const QString today = QDate::currentDate().toString(QStringLiteral("dd/MM/yyyy"));
        QCOMPARE(window.sPeriodoContabil, today + QStringLiteral(" a ") + today);
        QCOMPARE(window.sEmpresaContabil, QStringLiteral("FRIGORIFICO VALE VERDE LTDA"));

        const QString pdf = QDir(QDir::tempPath()).filePath(QStringLiteral("inconsistencias-%1.pdf").arg(QCoreApplication::applicationPid()));
        setReportPrintHandler([&pdf](Report& report) { report.exportPdf(pdf); });
        window.B_Imprime->click();
        setReportPrintHandler({});
        QProcess text;
        text.start(QStringLiteral("pdftotext"), {pdf, QStringLiteral("-")});
        QVERIFY(text.waitForFinished(30000));
        const QString printed = QString::fromUtf8(text.readAllStandardOutput()).simplified();
        QFile::remove(pdf);
        QVERIFY2(printed.contains(QStringLiteral("FIMDADESCRICAO")), qPrintable(printed));
        QVERIFY(printed.contains(QStringLiteral("Relação Inconsistências Contabilização")));
        QVERIFY(printed.contains(QStringLiteral("Período: ") + today + QStringLiteral(" a ") + today));
        QVERIFY(printed.contains(QStringLiteral("Pag.: 1")));
        QVERIFY(q.exec(QStringLiteral("delete from tavro_fis.inconsistencia_contabilizacao")));
    }

    // A connection that failed is told in Portuguese, the server's own text (English,
    // "FATAL:  …") kept for the technical information; other errors are not taken for one.
    void connectionFailuresInPortuguese_data()
    {
        QTest::addColumn<QString>("raw");
        QTest::addColumn<QString>("shown");
        QTest::newRow("password") << "connection to server at \"127.0.0.1\", port 5432 failed: FATAL:  password authentication failed "
                                     "for user \"demo\"\nQPSQL: Unable to connect"
                                  << "Falha na conexão com o banco de dados: o servidor recusou a senha do usuário.";
        QTest::newRow("no role") << "connection to server on socket \"/tmp/s/.s.PGSQL.5432\" failed: FATAL:  role \"x\" does not exist"
                                 << "Falha na conexão com o banco de dados: o usuário não existe no servidor.";
        QTest::newRow("refused") << "connection to server at \"127.0.0.1\", port 1 failed: Connection refused\n\tIs the server running "
                                    "on that host and accepting TCP/IP connections?"
                                 << "Falha na conexão com o banco de dados: o servidor não está aceitando conexões no endereço "
                                    "informado (não está no ar ou o endereço está errado).";
        QTest::newRow("too many") << "connection to server on socket \"/tmp/s/.s.PGSQL.5432\" failed: FATAL:  sorry, too many clients already"
                                  << "Falha na conexão com o banco de dados: o servidor atingiu o limite de conexões.";
        QTest::newRow("terminated") << "FATAL:  terminating connection due to administrator command\nserver closed the connection "
                                       "unexpectedly"
                                    << "Falha na conexão com o banco de dados: o servidor encerrou a conexão.";
        QTest::newRow("not a connection") << "duplicate key value violates unique constraint \"lote_entrada_pkey\"" << "";
        QTest::newRow("no such file, of the server") << "ERROR:  could not open file \"x\": No such file or directory" << "";
    }
    void connectionFailuresInPortuguese()
    {
        QFETCH(QString, raw);
        QFETCH(QString, shown);
        QCOMPARE(TF_Erro::connectionFailureText(raw), shown);
    }

    void brokenConnectionToldInPortuguese()
    {
        QSqlDatabase doomed = server->connect(QStringLiteral("demo2"));
        module::DBSync(&doomed);
        server->admin(QStringLiteral("select pg_terminate_backend(pid) from pg_stat_activity"
                                     " where datname = current_database() and usename = 'demo2'"));
        QString shown, technical;
        const auto watcher = onFirstModal(
            [&](QWidget* w) {
                shown = w->findChild<QPlainTextEdit*>(QStringLiteral("Memo1"))->toPlainText();
                technical = static_cast<TF_Erro*>(w)->sMensagemTecnica;
                QVERIFY_SCREEN_READER_NAMES(w);
            },
            [](QWidget* w) { w->close(); });
        failInHandler(QStringLiteral("select 1"));
        QVERIFY2(shown.startsWith(QStringLiteral("Falha na conexão com o banco de dados: ")) && !shown.contains(QLatin1String("FATAL")),
                 qPrintable(shown));
        QVERIFY2(technical.contains(QLatin1String("terminating connection")), qPrintable(technical)); // the server's own text
        module::DBSync(&host);
    }

    void standardMessageWindow()
    {
        QStringList sounds;
        ErrorSound::setInstance(std::make_unique<FakeSound>(&sounds));
        const QString wav = QDir(QDir::tempPath()).filePath(QStringLiteral("erro-%1.wav").arg(QCoreApplication::applicationPid()));
        const QString ini = QDir(QDir::tempPath()).filePath(QStringLiteral("conf-%1.ini").arg(QCoreApplication::applicationPid()));
        {
            QSettings settings(ini, QSettings::IniFormat);
            settings.setValue(QStringLiteral("sound/error"), wav);
        }
        qputenv("TAVRO_CONFIG", ini.toUtf8());

        QString text;
        int size = 0;
        bool simVisible = true, escIgnored = false, hasCloseButton = true;
        {
            const auto watcher = onFirstModal(
                [&](QWidget* w) {
                    auto* label = w->findChild<QLabel*>(QStringLiteral("lblMsg"));
                    text = label->text();
                    size = label->font().pointSize();
                    simVisible = w->findChild<QPushButton*>(QStringLiteral("btnSim"))->isVisible();
                    hasCloseButton = w->windowFlags().testFlag(Qt::WindowCloseButtonHint);
                    QTest::keyClick(w, Qt::Key_Escape);
                    escIgnored = w->isVisible();
                },
                [](QWidget* w) { QTest::keyClick(w->findChild<QPushButton*>(QStringLiteral("btnOk")), Qt::Key_Return); });
            ExibirMensagemPadrao(QStringLiteral("  \n Caixa sem etiqueta!\n  "), 20, true);
        }
        QCOMPARE(text, QStringLiteral("Caixa sem etiqueta!"));
        QCOMPARE(size, 20);
        QVERIFY(!simVisible);
        QVERIFY(!hasCloseButton);
        QVERIFY(escIgnored);
        QCOMPARE(sounds, QStringList{QStringLiteral("beep")}); // no sound file: the beep

        QFile file(wav);
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.close();
        sounds.clear();
        auto clickOk = [](QWidget* w) { w->findChild<QPushButton*>(QStringLiteral("btnOk"))->click(); };
        {
            // From a worker thread: the user-interface thread shows it, the worker waits.
            const auto watcher = onFirstModal([](QWidget*) {}, clickOk);
            QThread* worker = QThread::create([] { ExibirMensagemPadrao(QStringLiteral("da linha"), 12, true); });
            worker->start();
            QTRY_VERIFY_WITH_TIMEOUT(worker->isFinished(), 5000);
            delete worker;
            QVERIFY(watcher.seen());
        }
        QCOMPARE(sounds, QStringList{QStringLiteral("play ") + wav});
        sounds.clear();
        {
            const auto watcher = onFirstModal([](QWidget*) {}, clickOk);
            ExibirMensagemPadrao(QStringLiteral("sem som"), 12, false);
            QVERIFY(watcher.seen());
        }
        QVERIFY(sounds.isEmpty());

        QFile::remove(wav);
        QFile::remove(ini);
        qunsetenv("TAVRO_CONFIG");
        ErrorSound::setInstance(nullptr);
    }
};

QTEST_MAIN(TestErrorWindow)
#include "tst_error_window.moc"
