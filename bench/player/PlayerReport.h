#pragma once

// What the player benchmark and the programs it starts share beyond the home
// benchmark's clock and report lines (../home/ChildReport.h): the
// environment through which the bench tells a child what to play and how.
//
// Every time a child reports is milliseconds since the bench took
// CLOCK_MONOTONIC right before starting it, as in the home benchmark, so the
// parent can compare them with what it measured of mpv on the same clock.

#include "../home/ChildReport.h"
#include "../../tests/support/PictureCheck.h"

#include <QColor>
#include <QDir>
#include <QFile>
#include <QImage>

#include <unistd.h>

#include <map>

namespace telvora::bench::player {

// The stream the bare item opens.
inline constexpr char urlVariable[] = "TELVORA_BENCH_URL";
// The stand-in's own JSON of the title, of the source the player route
// opens, and of the source that replaces it (the next episode).
inline constexpr char itemVariable[] = "TELVORA_BENCH_ITEM";
inline constexpr char sourceVariable[] = "TELVORA_BENCH_SOURCE";
inline constexpr char nextSourceVariable[] = "TELVORA_BENCH_NEXT_SOURCE";
// vd-lavc-threads of the child's cores; unset: libmpv's default.
inline constexpr char threadsVariable[] = "TELVORA_BENCH_THREADS";
// Options added to the child's cores, one "name=value" a line; and
// properties set once the video output is attached (which sets its own).
inline constexpr char optionsVariable[] = "TELVORA_BENCH_MPV_OPTIONS";
inline constexpr char propertiesVariable[] = "TELVORA_BENCH_MPV_PROPERTIES";
// Where the child's cores write their logs: "<prefix>.<n>.log", n counting
// the cores the child made from 1.
inline constexpr char mpvLogVariable[] = "TELVORA_BENCH_MPV_LOG";
// How long the child waits, once its window (and the bare item's render
// context) is up, before it opens the media; and, after the first frame,
// before the next episode replaces the player.
inline constexpr char settleVariable[] = "TELVORA_BENCH_SETTLE_MS";
// How long the playing mode measures the CPU for.
inline constexpr char playSecondsVariable[] = "TELVORA_BENCH_PLAY_SECONDS";
// The cycles mode: how many times the player route is opened and closed.
inline constexpr char cyclesVariable[] = "TELVORA_BENCH_CYCLES";

// The log file of a child's n-th core.
inline QString mpvLogFile(const QString &prefix, int core)
{
    return QStringLiteral("%1.%2.log").arg(prefix).arg(core);
}

using telvora::test::litShare;

// CPU time (user and system) of every thread of process `pid` ("self": this
// one) so far, in ms, summed by thread name with the numbering dropped
// ("llvmpipe-3" counts as "llvmpipe"); the process's first thread is
// "main". Threads that have ended are not counted.
inline std::map<QString, double> threadCpuMs(const QString &pid)
{
    std::map<QString, double> byName;
    const double msPerTick = 1000.0 / double(sysconf(_SC_CLK_TCK));
    const QDir tasks(QStringLiteral("/proc/%1/task").arg(pid));
    const QString processId = pid == QLatin1String("self") ? QString::number(getpid()) : pid;
    for (const QString &tid : tasks.entryList(QDir::Dirs | QDir::NoDotAndDotDot)) {
        QFile stat(tasks.filePath(tid + QStringLiteral("/stat")));
        if (!stat.open(QIODevice::ReadOnly))
            continue;
        const QByteArray text = stat.readAll();
        const qsizetype open = text.indexOf('(');
        const qsizetype close = text.lastIndexOf(')');
        const QList<QByteArray> fields = close > 0 ? text.mid(close + 2).split(' ') : QList<QByteArray>();
        if (open < 0 || fields.size() < 13)
            continue;
        QString name = QString::fromUtf8(text.mid(open + 1, close - open - 1));
        while (!name.isEmpty()
               && (name.back().isDigit() || name.back() == QLatin1Char('-') || name.back() == QLatin1Char(':')
                   || name.back() == QLatin1Char('_')))
            name.chop(1);
        if (tid == processId || name.isEmpty())
            name = QStringLiteral("main");
        name.replace(QLatin1Char(' '), QLatin1Char('_'));
        byName[name] += double(fields.at(11).toLongLong() + fields.at(12).toLongLong()) * msPerTick;
    }
    return byName;
}

} // namespace telvora::bench::player
