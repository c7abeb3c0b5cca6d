#pragma once
// Timing helpers of the benchmark programs.

#include <QElapsedTimer>
#include <algorithm>
#include <vector>

// The median, in milliseconds, of `runs` runs of f.
template <typename F>
double medianMs(int runs, F&& f)
{
    std::vector<double> times;
    for (int i = 0; i < runs; ++i) {
        QElapsedTimer t;
        t.start();
        f();
        times.push_back(t.nsecsElapsed() / 1e6);
    }
    std::sort(times.begin(), times.end());
    return times[times.size() / 2];
}

#include <QByteArray>
#include <QtGlobal>

// Windows are measured off screen when there is no display (a server, a CI machine): the
// figures are those of the software, not of a window system.
inline void offscreenWithoutDisplay()
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM") && qEnvironmentVariableIsEmpty("DISPLAY") &&
        qEnvironmentVariableIsEmpty("WAYLAND_DISPLAY"))
        qputenv("QT_QPA_PLATFORM", QByteArrayLiteral("offscreen"));
}

#include <cstdio>

// One line of figures: the median and the worst of the times, in milliseconds.
inline void printFigures(const char* what, std::vector<double> times, const char* goal = "")
{
    if (times.empty())
        return;
    std::sort(times.begin(), times.end());
    std::printf("%-60s median %7.3f ms  worst %8.3f ms  %s\n", what, times[times.size() / 2], times.back(), goal);
    std::fflush(stdout);
}
