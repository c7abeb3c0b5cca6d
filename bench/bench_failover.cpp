// Failover rounds (bench/failover.sh): a private primary and its synchronous standby;
// each round FAILOVER_WORKSTATIONS (default 4) workstations release, count row by row,
// close and print labels for FAILOVER_SECONDS (default 8) while the primary dies at a
// random moment and the standby is promoted (the old primary coming back as its standby).
// Prints per round and in total: actions acknowledged, acknowledged actions lost (must be
// 0), failed actions that left data (must be 0), and the time from the kill to each
// workstation's first action done after it (median and worst).
#include "FailoverSite.h"

#include <QApplication>
#include <QDateTime>
#include <QProcess>
#include <QRandomGenerator>
#include <QTemporaryDir>
#include <QThread>

#include <algorithm>
#include <cstdio>
#include <memory>
#include <vector>

namespace {

// Runs kill-and-promote rounds against a database pair and exits by what the workstations lost or
// left behind. The program plays two parts: started plainly it drives the rounds, and started with
// --estacao it is one workstation that the driver launched from the same executable. In a round
// the driver adds orders, starts the workstations, kills the primary, promotes the standby, then
// collects each workstation's standard output and hands it to checkFailover with the kill time.
// The round's figures are added to totals that decide the exit code.
int setting(const char* name, int fallback)
{
    // An unset or non-numeric variable reads as 0, so it gets the fallback, as do zero and
    // negative values.
    const int value = qEnvironmentVariableIntValue(name);
    return value > 0 ? value : fallback;
}

} // namespace

int main(int argc, char** argv)
{
    QApplication app(argc, argv);
    const QStringList args = app.arguments();
    // This must come before the site is built, or each workstation would set up a site of its own.
    if (args.size() >= 5 && args.at(1) == QLatin1String("--estacao"))
        return testsupport::runFailoverWorkstation(args.at(2).toInt(), args.at(3).toInt(), args.at(4));

    const int rounds = setting("FAILOVER_ROUNDS", 10);
    const int workstations = setting("FAILOVER_WORKSTATIONS", 4);
    const int seconds = setting("FAILOVER_SECONDS", 8);
    QTemporaryDir dir(QStringLiteral("/tmp/tavro-failover-bench-XXXXXX"));
    // Declared after dir, so the site is destroyed before its directory is removed.
    testsupport::FailoverSite site(dir.path());
    if (!site.ok()) {
        std::fprintf(stderr, "bench_failover: %s\n", qPrintable(site.error()));
        return 2;
    }
    std::printf("%d rounds of %d workstations for %d s, the primary killed once a round\n", rounds, workstations, seconds);
    std::printf("%-6s %8s %8s %6s %10s %12s %12s\n", "round", "done", "failed", "lost", "left data", "back p50 ms",
                "back worst ms");
    int kills = 0, acknowledged = 0, failed = 0, lost = 0, leftData = 0, stuck = 0;
    std::vector<qint64> recovery;
    for (int round = 1; round <= rounds; ++round) {
        // Work grows with workstations and time: the defaults give 60 * 4 * 8 / 8 = 240 orders.
        // Multiplying before dividing keeps the integer result from being cut early.
        if (!site.addOrders(60 * workstations * seconds / 8)) {
            std::fprintf(stderr, "bench_failover: the round's orders were not made\n");
            return 2;
        }
        // If the round returns early, destroying these QProcess objects kills the workstations
        // still running.
        std::vector<std::unique_ptr<QProcess>> running;
        for (int i = 1; i <= workstations; ++i) {
            auto p = std::make_unique<QProcess>();
            p->setProcessChannelMode(QProcess::SeparateChannels);
            p->start(QCoreApplication::applicationFilePath(),
                     {QStringLiteral("--estacao"), QString::number(i), QString::number(seconds * 1000),
                      dir.path() + QStringLiteral("/etiquetas-%1.zpl").arg(i)});
            running.push_back(std::move(p));
        }
        // The kill falls in the second quarter of the run: with 8 seconds, 2000 to 3999 ms after
        // the last start.
        QThread::msleep(ulong(seconds * 1000 / 4 + QRandomGenerator::global()->bounded(seconds * 1000 / 4)));
        if (!site.killPrimary()) {
            std::fprintf(stderr, "bench_failover: the primary could not be stopped\n");
            return 2;
        }
        // Epoch time means the same in every process on the machine, which an elapsed timer's
        // reading would not.
        const qint64 killedAt = QDateTime::currentMSecsSinceEpoch();
        ++kills;
        // Leaves the site without a primary for a further 300 to 999 ms before promotion.
        QThread::msleep(ulong(300 + QRandomGenerator::global()->bounded(700)));
        if (!site.promote()) {
            std::fprintf(stderr, "bench_failover: the standby was not promoted\n");
            return 2;
        }
        QList<QStringList> lines;
        for (auto& p : running) {
            // The limit is the run time plus a minute, 68 seconds by default. A workstation killed
            // here still has the output it managed to print read and checked.
            if (!p->waitForFinished(seconds * 1000 + 60000)) {
                p->kill();
                p->waitForFinished(5000);
                ++stuck;
            }
            lines << QString::fromUtf8(p->readAllStandardOutput()).split(u'\n', Qt::SkipEmptyParts);
        }
        const testsupport::FailoverOutcome o = testsupport::checkFailover(site, lines, killedAt);
        std::vector<qint64> back;
        // Negative entries mark no recovery time and would pull the median down, so they are left
        // out.
        for (qint64 ms : o.recoveryMs)
            if (ms >= 0)
                back.push_back(ms);
        std::sort(back.begin(), back.end());
        // With an even count the upper middle value is taken: 100, 200, 300, 900 gives a median of
        // 300 and a worst of 900. With no times both print -1.
        std::printf("%-6d %8d %8d %6d %10d %12lld %12lld\n", round, o.acknowledged, o.failed, o.lost, o.leftData,
                    back.empty() ? -1LL : static_cast<long long>(back[back.size() / 2]),
                    back.empty() ? -1LL : static_cast<long long>(back.back()));
        for (const QString& problem : o.problems)
            std::printf("    %s\n", qPrintable(problem));
        // Shows each round as it ends even when the output goes to a pipe or file.
        std::fflush(stdout);
        acknowledged += o.acknowledged;
        failed += o.failed;
        lost += o.lost;
        leftData += o.leftData;
        stuck += int(std::count(o.recoveryMs.begin(), o.recoveryMs.end(), -1));
        recovery.insert(recovery.end(), back.begin(), back.end());
    }
    // The rounds' times were sorted only within each round, so the joined list needs sorting
    // before its middle and last values are read.
    std::sort(recovery.begin(), recovery.end());
    std::printf("rounds %d, primary kills %d, actions acknowledged %d, acknowledged actions lost %d, "
                "failed actions that left data %d, failed actions %d\n",
                rounds, kills, acknowledged, lost, leftData, failed);
    std::printf("from the kill to each workstation's first action done after it: median %lld ms, worst %lld ms "
                "(workstations that never got back: %d)\n",
                recovery.empty() ? -1LL : static_cast<long long>(recovery[recovery.size() / 2]),
                recovery.empty() ? -1LL : static_cast<long long>(recovery.back()), stuck);
    // Failed actions alone do not make the result 1; a round that could not be carried out has
    // already returned 2.
    return lost == 0 && leftData == 0 && stuck == 0 ? 0 : 1;
}
