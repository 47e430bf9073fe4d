#pragma once

// What the home benchmark and the programs it starts share: the clock their
// times are read on, the environment through which the bench tells a child
// when it was started, and the lines a child reports on its stdout.
//
// A child's times are milliseconds since the bench took CLOCK_MONOTONIC
// right before it started the process (TELVORA_BENCH_STARTED_NS), so they
// include the exec, the dynamic linking and the static initialisers.
//
// Report lines (one per line, flushed):
//   @ <ms> <milestone>    a moment of the start-up
//   = <key> <value>       a figure (peak RSS, window size, ...)
//   ! <text>              the child failed; the text says why

#include <QByteArray>
#include <QFile>
#include <QString>

#include <cstdio>
#include <ctime>

namespace telvora::bench {

inline constexpr char startedVariable[] = "TELVORA_BENCH_STARTED_NS";
inline constexpr char backendVariable[] = "TELVORA_BENCH_BACKEND";
inline constexpr char modeVariable[] = "TELVORA_BENCH_MODE"; // "launch" or "memory"
inline constexpr char itemsVariable[] = "TELVORA_BENCH_ITEMS";

inline qint64 monotonicNs()
{
    timespec ts{};
    clock_gettime(CLOCK_MONOTONIC, &ts);
    return qint64(ts.tv_sec) * 1000000000 + ts.tv_nsec;
}

// When the bench started this process (0: not started by the bench).
inline qint64 startedNs()
{
    static const qint64 started = qEnvironmentVariable(startedVariable).toLongLong();
    return started;
}

inline double msSinceStart(qint64 ns)
{
    return startedNs() > 0 ? double(ns - startedNs()) / 1e6 : double(ns) / 1e6;
}

inline void reportMilestone(double ms, const QString &what)
{
    std::printf("@ %.1f %s\n", ms, qPrintable(what));
    std::fflush(stdout);
}

inline void reportValue(const char *key, const QString &value)
{
    std::printf("= %s %s\n", key, qPrintable(value));
    std::fflush(stdout);
}

inline void reportFailure(const QString &why)
{
    std::printf("! %s\n", qPrintable(why));
    std::fflush(stdout);
}

// A line of /proc/self/status in KiB ("VmHWM", "VmRSS"); -1 when missing.
inline qint64 statusKb(const char *field)
{
    QFile status(QStringLiteral("/proc/self/status"));
    if (!status.open(QIODevice::ReadOnly))
        return -1;
    const QByteArray prefix = QByteArray(field) + ':';
    for (const QByteArray &line : status.readAll().split('\n')) {
        if (line.startsWith(prefix))
            return line.mid(prefix.size()).trimmed().split(' ').value(0).toLongLong();
    }
    return -1;
}

} // namespace telvora::bench
