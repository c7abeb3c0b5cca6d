// Resolving printer ports and sending raw data to files, devices and raw TCP printers,
// within a bounded time when the destination does not take the data.
#include "RawPrinter.h"
#include "print/PrintChannel.h"

#include <QElapsedTimer>
#include <QProcess>
#include <QScopeGuard>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTemporaryDir>
#include <QThread>
#include <QtTest>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

using namespace platform;
using Kind = PrintDestination::Kind;

class TestPrintChannel : public QObject
{
    Q_OBJECT
    QTemporaryDir dir;

    static PrintChannelSettings settings(int timeoutMs = 2000)
    {
        PrintChannelSettings s;
        s.timeoutMs = timeoutMs;
        s.aliases.insert(QStringLiteral("LPT1"), QStringLiteral("tcp://127.0.0.1:9107"));
        s.aliases.insert(QStringLiteral("\\\\SERVIDOR\\ZEBRA"), QStringLiteral("/dev/null"));
        return s;
    }

private Q_SLOTS:
    void resolves_data()
    {
        QTest::addColumn<QString>("port");
        QTest::addColumn<int>("kind"); // -1: refused with the port in the message
        QTest::addColumn<QString>("target");
        QTest::addColumn<int>("tcpPort");
        QTest::newRow("tcp, own port") << "tcp://printer.local:6101" << int(Kind::Tcp) << "printer.local" << 6101;
        QTest::newRow("tcp, raw port by default") << "TCP://192.0.2.3" << int(Kind::Tcp) << "192.0.2.3" << 9100;
        QTest::newRow("alias, other case") << " lpt1 " << int(Kind::Tcp) << "127.0.0.1" << 9107;
        QTest::newRow("alias of a share") << "\\\\servidor\\zebra" << int(Kind::Device) << "/dev/null" << 9100;
        QTest::newRow("device") << "/dev/null" << int(Kind::Device) << "/dev/null" << 9100;
        QTest::newRow("missing device") << "/dev/usb/lp9" << -1 << QString() << 0;
        QTest::newRow("file") << "/tmp/etiqueta.zpl" << int(Kind::File) << "/tmp/etiqueta.zpl" << 9100;
        QTest::newRow("file in a missing folder") << "/nao/existe/etiqueta.zpl" << -1 << QString() << 0;
        QTest::newRow("windows port without alias") << "COM1" << -1 << QString() << 0;
        QTest::newRow("relative name, no such queue") << "etiqueta.txt" << -1 << QString() << 0;
        QTest::newRow("empty") << "  " << -1 << QString() << 0;
    }
    void resolves()
    {
        QFETCH(QString, port);
        QFETCH(int, kind);
        QFETCH(QString, target);
        QFETCH(int, tcpPort);
        if (kind < 0) {
            try {
                resolvePrintPort(port, settings());
                QFAIL("resolved");
            } catch (const EPrintError& e) {
                QVERIFY2(e.message().contains(port.trimmed()), qPrintable(e.message()));
            }
            return;
        }
        const PrintDestination d = resolvePrintPort(port, settings());
        QCOMPARE(int(d.kind), kind);
        QCOMPARE(d.target, target);
        QCOMPARE(int(d.port), tcpPort);
        QCOMPARE(d.portName, port.trimmed());
    }

    // A port text reaches only what it names: paths are resolved before their kind is
    // decided, a FIFO is written as one (never replaced by a file), and texts with a line
    // break or a password are refused without the password in the message.
    void portTextsReachOnlyWhatTheyName()
    {
        const QString fifo = dir.filePath(QStringLiteral("fila"));
        QCOMPARE(::mkfifo(QFile::encodeName(fifo).constData(), 0600), 0);
        const QString link = dir.filePath(QStringLiteral("nulo"));
        QVERIFY(QFile::link(QStringLiteral("/dev/null"), link));
        const QString devLink = QStringLiteral("/dev/tavro-teste-%1").arg(QCoreApplication::applicationPid());
        QFile alvo(dir.filePath(QStringLiteral("alvo.zpl")));
        QVERIFY(alvo.open(QIODevice::WriteOnly));
        alvo.close();
        const bool devLinkMade = QFile::link(alvo.fileName(), devLink); // root only
        const auto removeDevLink = qScopeGuard([&] {
            if (devLinkMade)
                QFile::remove(devLink);
        });

        const PrintDestination viaFifo = resolvePrintPort(fifo, settings(300));
        QCOMPARE(int(viaFifo.kind), int(Kind::Device));
        QVERIFY_THROWS_EXCEPTION(EPrintError, sendRaw(viaFifo, QByteArray("^XA^XZ"), settings(300))); // nobody reads it
        QVERIFY(QFileInfo(fifo).exists() && !QFileInfo(fifo).isFile());
        const PrintDestination viaLink = resolvePrintPort(link, settings());
        QCOMPARE(int(viaLink.kind), int(Kind::Device));
        QCOMPARE(viaLink.target, QStringLiteral("/dev/null"));

        const auto refused = [](const QString& port, const QString& part) {
            try {
                resolvePrintPort(port, settings());
                return QStringLiteral("resolved");
            } catch (const EPrintError& e) {
                return e.message().contains(part) ? QString() : e.message();
            }
        };
        QCOMPARE(refused(QStringLiteral("/dev/..") + dir.filePath(QStringLiteral("etiqueta.zpl")), QStringLiteral("\"..\"")), QString());
        QCOMPARE(refused(dir.filePath(QStringLiteral("a\nb.zpl")), QStringLiteral("caractere de controle")), QString());
        QCOMPARE(refused(dir.path(), QStringLiteral("não é arquivo nem dispositivo")), QString());
        if (devLinkMade)
            QCOMPARE(refused(devLink, QStringLiteral("para fora de /dev")), QString());
        try {
            resolvePrintPort(QStringLiteral("tcp://operador:segredo@127.0.0.1:9100"), settings());
            QFAIL("resolved");
        } catch (const EPrintError& e) {
            QCOMPARE(e.message(), QStringLiteral("A porta da impressora não pode conter usuário nem senha."));
        }
    }

    // The bytes reach a raw TCP printer unchanged, connection closed afterwards.
    void tcpPrinterGetsTheBytes()
    {
        testsupport::RawPrinter printer;
        const QByteArray label = QStringLiteral("^XA^CI28^FO20,20^A0N,30,30^FDSalsicha açúcar 多^FS^XZ\r\n").toUtf8();
        PrintChannelSettings s = settings();
        s.aliases.insert(QStringLiteral("LPT2"), printer.url());
        sendRaw(resolvePrintPort(QStringLiteral("LPT2"), s), label, s);
        QVERIFY(printer.waitForJobs(1));
        QCOMPARE(printer.jobs(), QList<QByteArray>{label});
    }

    // A printer that accepts the connection and never reads took nothing, however small
    // the label (its bytes fit in the system's buffers): the send fails at the time limit
    // as a printer that stopped taking the data, with and without the status query. One
    // that reads to the end and closes took it, also without answering the query.
    void deafPrinterTakesNothing_data()
    {
        QTest::addColumn<int>("statusMs");
        QTest::newRow("no status query") << 0;
        QTest::newRow("status query") << 200;
    }
    void deafPrinterTakesNothing()
    {
        QFETCH(int, statusMs);
        const QByteArray label("^XA^FO20,20^A0N,30,30^FDCAIXA^FS^XZ\r\n");
        PrintChannelSettings s = settings(400);
        s.statusTimeoutMs = statusMs;
        testsupport::DeafPrinter deaf;
        const QString port = deaf.url();
        QElapsedTimer t;
        t.start();
        try {
            sendRaw(resolvePrintPort(port, s), label, s);
            QFAIL("a printer that never read took the label");
        } catch (const EPrintError& e) {
            QCOMPARE(e.stage(), EPrintError::Stage::Sending);
            QCOMPARE(e.message(), QStringLiteral("Porta \"%1\" da impressora: a impressora parou de receber os dados e não os leu em 400 ms.").arg(port));
        }
        QVERIFY2(t.elapsed() < 3000, qPrintable(QString::number(t.elapsed())));

        testsupport::RawPrinter silent; // reads and closes, never answers the query
        silent.setStatus({false});
        QVERIFY(!sendRaw(resolvePrintPort(silent.url(), s), label, s).confirmed);
        QVERIFY(silent.waitForJobs(1));
        QCOMPARE(silent.jobs().constFirst(), label);
    }

    // A label printer's answer to the status query, told in plain Portuguese; a printer
    // that does not answer is not an error, only not known.
    void printerStatus_data()
    {
        QTest::addColumn<bool>("answers");
        QTest::addColumn<int>("flags"); // 1 paper out, 2 paused, 4 head open, 8 ribbon out
        QTest::addColumn<QString>("problems");
        QTest::newRow("ready") << true << 0 << QString();
        QTest::newRow("paper out") << true << 1 << "está sem papel";
        QTest::newRow("paused") << true << 2 << "está em pausa";
        QTest::newRow("head open") << true << 4 << "está com a cabeça de impressão aberta";
        QTest::newRow("ribbon out") << true << 8 << "está sem fita";
        QTest::newRow("paper and ribbon out, paused") << true << 11 << "está sem papel, sem fita e em pausa";
        QTest::newRow("no answer") << false << 0 << QString();
    }
    void printerStatus()
    {
        QFETCH(bool, answers);
        QFETCH(int, flags);
        QFETCH(QString, problems);
        testsupport::RawPrinter printer;
        printer.setStatus({answers, bool(flags & 1), bool(flags & 2), bool(flags & 4), bool(flags & 8)});
        QElapsedTimer t;
        t.start();
        const PrinterStatus status = queryPrinterStatus(resolvePrintPort(printer.url(), settings()), 700);
        QCOMPARE(status.answered, answers);
        QCOMPARE(status.problems(), problems);
        QVERIFY2(t.elapsed() < 2000, qPrintable(QString::number(t.elapsed())));
        QCOMPARE(printer.statusQueries(), 1);
        QTest::qWait(50);
        QVERIFY(printer.jobs().isEmpty()); // asking is not printing
    }

    // The answer's bytes as a printer sends them, read field by field; an answer cut short
    // or with a group missing is no answer.
    void printerStatusAnswer_data()
    {
        QTest::addColumn<QByteArray>("answer");
        QTest::addColumn<bool>("answered");
        QTest::addColumn<QString>("problems");
        QTest::addColumn<int>("formats");
        const QByteArray ready1("\x02" "030,0,0,1245,000,0,0,0,000,0,0,0\x03\r\n");
        const QByteArray ready2("\x02" "001,0,0,0,1,2,6,0,00000000,1,000\x03\r\n");
        const QByteArray third("\x02" "1234,0\x03\r\n");
        QTest::newRow("ready") << ready1 + ready2 + third << true << QString() << 0;
        QTest::newRow("formats waiting, buffer full")
            << QByteArray("\x02" "030,0,0,1245,012,1,0,0,000,0,0,0\x03\r\n") + ready2 << true << "está com a memória de recepção cheia" << 12;
        QTest::newRow("head too hot") << QByteArray("\x02" "030,0,0,1245,000,0,0,0,000,0,0,1\x03\r\n") + ready2 << true
                                      << "está com a temperatura da cabeça fora da faixa" << 0;
        QTest::newRow("head open, ribbon out")
            << ready1 + QByteArray("\x02" "001,0,1,1,1,2,6,0,00000000,1,000\x03\r\n") << true
            << "está sem fita e com a cabeça de impressão aberta" << 0;
        QTest::newRow("first group only") << ready1 << false << QString() << 0;
        QTest::newRow("second group cut") << ready1 + QByteArray("\x02" "001,0,1,1") << false << QString() << 0;
        QTest::newRow("not a status") << QByteArray("OK\r\n") << false << QString() << 0;
    }
    void printerStatusAnswer()
    {
        QFETCH(QByteArray, answer);
        QFETCH(bool, answered);
        QFETCH(QString, problems);
        QFETCH(int, formats);
        const PrinterStatus status = parsePrinterStatus(answer);
        QCOMPARE(status.answered, answered);
        QCOMPARE(status.problems(), problems);
        QCOMPARE(status.formatsInBuffer, formats);
    }

    // With the status query on, a raw TCP label counts as taken only when the printer
    // answers the query sent after it and can print; the label's bytes arrive unchanged.
    // A printer out of paper or one that does not answer gets its labels "sent", and a
    // silent one is not asked again for the next ones. Data that is not ZPL is never followed by the query.
    void tcpLabelTakenOnlyWhenThePrinterSaysSo()
    {
        const QByteArray label("^XA^FO20,20^A0N,30,30^FDCAIXA 60X40 _5E 3^FS^XZ\r\n");
        PrintChannelSettings s = settings();
        s.statusTimeoutMs = 500;
        testsupport::RawPrinter printer;
        QVERIFY(sendRaw(resolvePrintPort(printer.url(), s), label, s).confirmed);
        QVERIFY(printer.waitForJobs(1));
        QCOMPARE(printer.jobs().constFirst(), label);
        printer.setStatus({true, true});
        const SendResult semPapel = sendRaw(resolvePrintPort(printer.url(), s), label, s);
        QVERIFY(!semPapel.confirmed);
        QCOMPARE(semPapel.problems, QStringLiteral("está sem papel"));
        QVERIFY(!sendRaw(resolvePrintPort(printer.url(), s), QByteArray("N\r\nA50,50,0,3,1,1,N,\"EPL\"\r\nP1\r\n"), s).confirmed);
        QVERIFY(printer.waitForJobs(3));
        QCOMPARE(printer.statusQueries(), 2);

        testsupport::RawPrinter silent;
        silent.setStatus({false});
        const PrintDestination quiet = resolvePrintPort(silent.url(), s);
        for (int i = 0; i < 3; ++i)
            QVERIFY(!sendRaw(quiet, label, s).confirmed);
        QVERIFY(silent.waitForJobs(3));
        QCOMPARE(silent.statusQueries(), 1);

    }

    // Destinations that refuse or never take the data end with a message naming the port
    // within about the time allowed.
    void unreachableDestinationsEndInTime()
    {
        QTcpServer busy; // accepts connections but never reads
        QVERIFY(busy.listen(QHostAddress::LocalHost));
        quint16 closedPort = 0;
        {
            QTcpServer probe;
            QVERIFY(probe.listen(QHostAddress::LocalHost));
            closedPort = probe.serverPort();
        }
        const QString fifo = dir.filePath(QStringLiteral("impressora"));
        QVERIFY(::mkfifo(QFile::encodeName(fifo).constData(), 0600) == 0);
        const int reader = ::open(QFile::encodeName(fifo).constData(), O_RDONLY | O_NONBLOCK); // never reads
        QVERIFY(reader >= 0);
        const auto closeReader = qScopeGuard([reader] { ::close(reader); });

        const QByteArray big(64 * 1024 * 1024, 'x');
        const struct
        {
            QString port;
            QByteArray data;
        } cases[] = {
            {QStringLiteral("tcp://127.0.0.1:%1").arg(closedPort), QByteArray("^XA^XZ")},
            {QStringLiteral("tcp://127.0.0.1:%1").arg(busy.serverPort()), big},
            {fifo, big},
        };
        for (const auto& c : cases) {
            const PrintChannelSettings s = settings(400);
            PrintDestination d = resolvePrintPort(c.port, s);
            if (c.port == fifo)
                d.kind = Kind::Device; // a device that never takes the data
            QElapsedTimer t;
            t.start();
            try {
                sendRaw(d, c.data, s);
                QFAIL(qPrintable(QStringLiteral("sent to %1").arg(c.port)));
            } catch (const EPrintError& e) {
                QVERIFY2(e.message().contains(c.port), qPrintable(e.message()));
            }
            QVERIFY2(t.elapsed() < 5000, qPrintable(QStringLiteral("%1: %2 ms").arg(c.port).arg(t.elapsed())));
        }
    }

    // A queue of the printing system takes the bytes as one raw job; a queue whose
    // printer cannot be reached ends within the time allowed, its job cancelled.
    void printQueues()
    {
        if (testsupport::usePrivatePrintServer().isEmpty())
            QSKIP("the private print server does not run (scripts/cups-start.sh)");
        testsupport::RawPrinter printer;
        quint16 closedPort = 0;
        {
            QTcpServer probe;
            QVERIFY(probe.listen(QHostAddress::LocalHost));
            closedPort = probe.serverPort();
        }
        QString error;
        QVERIFY2(testsupport::addRawQueue(QStringLiteral("Zebra_Expedicao"), QStringLiteral("socket://127.0.0.1:%1").arg(printer.port()), &error),
                 qPrintable(error));
        QVERIFY2(testsupport::addRawQueue(QStringLiteral("Zebra_Desligada"), QStringLiteral("socket://127.0.0.1:%1").arg(closedPort), &error),
                 qPrintable(error));
        QVERIFY(platform::printQueues().contains(QStringLiteral("Zebra_Expedicao")));

        const QByteArray label = QStringLiteral("^XA^CI28^FO20,20^A0N,30,30^FDLinguiça 多^FS^XZ\r\n").toUtf8();
        const PrintDestination queue = resolvePrintPort(QStringLiteral("zebra_expedicao"), settings(10000));
        QCOMPARE(int(queue.kind), int(Kind::Queue));
        QCOMPARE(queue.target, QStringLiteral("Zebra_Expedicao"));
        sendRaw(queue, label, settings(10000));
        QVERIFY(printer.waitForJobs(1));
        QCOMPARE(printer.jobs().constFirst(), label);

        PrintChannelSettings curto = settings(1500);
        curto.queueWaitMs = 1500;
        QElapsedTimer t;
        t.start();
        try {
            sendRaw(resolvePrintPort(QStringLiteral("Zebra_Desligada"), curto), label, curto);
            QFAIL("sent to a printer that cannot be reached");
        } catch (const EPrintError& e) {
            QVERIFY2(e.message().contains(QLatin1String("Zebra_Desligada")), qPrintable(e.message()));
        }
        QVERIFY2(t.elapsed() < 6000, qPrintable(QString::number(t.elapsed())));

        // A job waiting its turn behind another workstation's job (its printer busy with
        // it) is delivered: the queue has it. Not waited for, a job counts once accepted.
        QTcpServer busy; // takes the connection, never answers: the first job stays printing
        QVERIFY(busy.listen(QHostAddress::LocalHost));
        QVERIFY2(testsupport::addRawQueue(QStringLiteral("Zebra_Ocupada"), QStringLiteral("socket://127.0.0.1:%1").arg(busy.serverPort()), &error),
                 qPrintable(error));
        const auto cancel = qScopeGuard([] {
            QProcess::execute(QStringLiteral("cancel"), {QStringLiteral("-h"), qEnvironmentVariable("CUPS_SERVER"), QStringLiteral("-a"),
                                                         QStringLiteral("Zebra_Ocupada")});
        });
        const PrintDestination ocupada = resolvePrintPort(QStringLiteral("Zebra_Ocupada"), curto);
        PrintChannelSettings semEspera = curto;
        semEspera.waitForQueuedJobs = false;
        sendRaw(ocupada, label, semEspera);
        t.restart();
        sendRaw(ocupada, label, curto); // behind the first: delivered at the limit
        QVERIFY2(t.elapsed() < 6000, qPrintable(QString::number(t.elapsed())));

        // A sender asked to stop while its job prints (more than the printer's connection
        // holds, never read) leaves the job to the queue at once.
        const QByteArray muitas = label.repeated(200000);
        QTcpServer lenta;
        QVERIFY(lenta.listen(QHostAddress::LocalHost));
        lenta.pauseAccepting(); // the connection stays in the backlog: nothing is read
        QVERIFY2(testsupport::addRawQueue(QStringLiteral("Zebra_Lenta"), QStringLiteral("socket://127.0.0.1:%1").arg(lenta.serverPort()), &error),
                 qPrintable(error));
        const auto cancelaLenta = qScopeGuard([] {
            QProcess::execute(QStringLiteral("cancel"), {QStringLiteral("-h"), qEnvironmentVariable("CUPS_SERVER"), QStringLiteral("-a"),
                                                         QStringLiteral("Zebra_Lenta")});
        });
        PrintChannelSettings longo = curto;
        longo.queueWaitMs = 30000;
        const PrintDestination destinoLento = resolvePrintPort(QStringLiteral("Zebra_Lenta"), longo);
        QString falhou;
        std::unique_ptr<QThread> envio(QThread::create([&] {
            try {
                sendRaw(destinoLento, muitas, longo);
            } catch (const EPrintError& e) {
                falhou = e.message();
            }
        }));
        envio->start();
        QTest::qWait(1000); // the job is printing
        QVERIFY2(envio->isRunning(), qPrintable(falhou));
        t.restart();
        envio->requestInterruption();
        QVERIFY(envio->wait(5000));
        QVERIFY2(t.elapsed() < 2000, qPrintable(QString::number(t.elapsed())));
        QVERIFY2(falhou.isEmpty(), qPrintable(falhou));
    }

    // A file port gets exactly the label, replacing what it held.
    void fileIsReplacedWhole()
    {
        const QString path = dir.filePath(QStringLiteral("etiqueta.zpl"));
        QFile old(path);
        QVERIFY(old.open(QIODevice::WriteOnly));
        old.write(QByteArray(1000, 'z'));
        old.close();
        sendRaw(resolvePrintPort(path, settings()), QByteArray("^XA^XZ\r\n"), settings());
        QFile file(path);
        QVERIFY(file.open(QIODevice::ReadOnly));
        QCOMPARE(file.readAll(), QByteArray("^XA^XZ\r\n"));
    }
};

QTEST_GUILESS_MAIN(TestPrintChannel)
#include "tst_print_channel.moc"
