#pragma once

// What the two programs the player benchmark starts (bench_player_item,
// bench_player_program) have in common: the player's options as the bench
// asks for them, the frame that showed the first picture, the CPU the
// process has used, the core's frame counters and the clock of its log.
// UI thread unless said otherwise.

#include "PlayerReport.h"

#include "model/catalog/CatalogItemModel.h"
#include "model/catalog/CatalogSourceModel.h"
#include "platform/media/MediaLibrary.h"
#include "platform/media/MpvCore.h"
#include "platform/media/MpvPlayerController.h"

#include <QCoreApplication>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLibrary>
#include <QObject>
#include <QQuickWindow>
#include <QTimer>

#include <sys/resource.h>

#include <cmath>
#include <deque>
#include <functional>
#include <mutex>
#include <optional>

namespace telvora::bench::player {

inline void milestone(const QString &what)
{
    reportMilestone(msSinceStart(monotonicNs()), what);
}

inline void milestoneAt(qint64 ns, const QString &what)
{
    reportMilestone(msSinceStart(ns), what);
}

// The options of the child's next core: no sound device (as the tests'
// silent player; the mpv it is compared with runs with ao=null too), the
// decoder threads and extra options the bench asked for, and a log file of
// its own.
inline platform::MpvPlayerController::Options playerOptions()
{
    static int cores = 0;
    platform::MpvPlayerController::Options options;
    options.extraOptions = {{QByteArrayLiteral("ao"), QByteArrayLiteral("null")}};
    const QByteArray threads = qgetenv(threadsVariable);
    if (!threads.isEmpty())
        options.decoderThreads = threads.toInt();
    const QString logPrefix = qEnvironmentVariable(mpvLogVariable);
    if (!logPrefix.isEmpty())
        options.extraOptions.append({QByteArrayLiteral("log-file"), mpvLogFile(logPrefix, ++cores).toUtf8()});
    for (const QByteArray &line : qgetenv(optionsVariable).split('\n')) {
        const qsizetype equals = line.indexOf('=');
        if (equals > 0)
            options.extraOptions.append({line.left(equals).trimmed(), line.mid(equals + 1).trimmed()});
    }
    return options;
}

// Attaches the player's video output, then sets the properties the bench
// asked for (to try another value of one the output sets).
inline bool attachVideoOutput(platform::MpvPlayerController &player)
{
    if (!player.attachVideoOutput())
        return false;
    const platform::SharedMpvCore core = player.core();
    for (const QByteArray &line : qgetenv(propertiesVariable).split('\n')) {
        const qsizetype equals = line.indexOf('=');
        if (equals > 0 && core)
            core->api->set_property_string(core->handle.get(), line.left(equals).trimmed().constData(),
                                           line.mid(equals + 1).trimmed().constData());
    }
    return true;
}

inline int settleMs(int fallback)
{
    bool ok = false;
    const int ms = qEnvironmentVariableIntValue(settleVariable, &ok);
    return ok ? ms : fallback;
}

// A model the bench handed over as the stand-in's JSON; none when it is
// missing or does not parse.
template<class Model>
std::optional<Model> modelFromEnvironment(const char *variable)
{
    const QJsonDocument document = QJsonDocument::fromJson(qgetenv(variable));
    if (!document.isObject())
        return std::nullopt;
    try {
        return Model::fromJson(document.object());
    } catch (...) {
        return std::nullopt;
    }
}

// CPU time of the process so far, user and system, every thread's (libmpv's
// decoders and the software rasteriser's included).
inline double processCpuMs()
{
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    const auto ms = [](const timeval &t) { return double(t.tv_sec) * 1000.0 + double(t.tv_usec) / 1000.0; };
    return ms(usage.ru_utime) + ms(usage.ru_stime);
}

// One of the core's counters ("frame-drop-count", ...); none when the core
// has no such value now.
inline std::optional<qint64> coreCount(const platform::MpvPlayerController &player, const char *name)
{
    const platform::SharedMpvCore core = player.core();
    if (!core)
        return std::nullopt;
    int64_t value = 0;
    if (core->api->get_property(core->handle.get(), name, MPV_FORMAT_INT64, &value) < 0)
        return std::nullopt;
    return value;
}

// The frame counters of a player, reported as "<prefix><name> <value>"
// ("n/a" for a counter the core does not have now: mistimed frames exist
// only with display sync).
inline void reportFrameCounters(const platform::MpvPlayerController &player)
{
    for (const char *name :
         {"frame-drop-count", "decoder-frame-drop-count", "vo-delayed-frame-count", "mistimed-frame-count"}) {
        const std::optional<qint64> value = coreCount(player, name);
        reportValue(name, value ? QString::number(*value) : QStringLiteral("n/a"));
    }
}

// Where the zero of the core's log lies on the bench's clock, in ms since
// the child was started. libmpv writes its log with the time since its
// clock started, and mpv_get_time_us() gives that clock plus ten seconds
// (mpv's MP_START_TIME); both count CLOCK_MONOTONIC. The function is not in
// the program's table (it has no use for it), so it is looked up in the
// library the program loaded.
inline std::optional<double> coreLogZeroMs(const platform::MpvPlayerController &player)
{
    using GetTime = int64_t (*)(mpv_handle *);
    static const auto getTime = reinterpret_cast<GetTime>(
        QLibrary(platform::MediaLibrary::fileName()).resolve("mpv_get_time_us"));
    const platform::SharedMpvCore core = player.core();
    if (!getTime || !core)
        return std::nullopt;
    const qint64 now = monotonicNs();
    const int64_t coreUs = getTime(core->handle.get());
    return msSinceStart(now) - double(coreUs - 10000000) / 1000.0;
}

// Which swap put on screen what an item drew. The video item draws in the
// render pass of a frame and tells the UI thread
// afterwards; by the time the UI thread hears of it, that frame may or may
// not have been swapped yet. The watch counts the window's syncs (the UI
// thread is blocked during each, so a frame's sync always comes before
// anything its render pass posts) and keeps, for the last frames, the sync
// each belongs to, when its render pass began and ended and when it was
// swapped. Its handlers run on the scene graph's render thread; the lock
// keeps them and the UI thread's questions apart.
class FrameWatch : public QObject
{
public:
    struct Frame {
        quint64 sync = 0;
        qint64 renderStartNs = 0; // beforeRendering (the video item draws in it)
        qint64 itemsDrawnNs = 0;  // after the items' own beforeRendering work
        qint64 renderEndNs = 0;   // afterRendering
        qint64 swapNs = 0;
    };

    explicit FrameWatch(QQuickWindow *window)
        : QObject(window)
    {
        connect(
            window, &QQuickWindow::beforeSynchronizing, this,
            [this] {
                const std::lock_guard lock(m_mutex);
                ++m_syncs;
            },
            Qt::DirectConnection);
        // Made before the item's node connects its own drawing to the same
        // signal, so this runs first.
        connect(
            window, &QQuickWindow::beforeRendering, this,
            [this] {
                const std::lock_guard lock(m_mutex);
                m_current = Frame{m_syncs, monotonicNs(), 0, 0, 0};
            },
            Qt::DirectConnection);
        connect(
            window, &QQuickWindow::afterRendering, this,
            [this] {
                const std::lock_guard lock(m_mutex);
                m_current.renderEndNs = monotonicNs();
            },
            Qt::DirectConnection);
        connect(
            window, &QQuickWindow::frameSwapped, this, [this] { _swapped(monotonicNs()); },
            Qt::DirectConnection);
    }

    // Once the video item's node exists (it connects its drawing to
    // beforeRendering when it is made): stamps each frame again after the
    // item has drawn, which splits the render pass into libmpv's render and
    // the scene's. Call it again for a new item: the stamp moves behind it.
    void followItemsDrawn(QQuickWindow *window)
    {
        disconnect(m_itemsDrawn);
        m_itemsDrawn = connect(
            window, &QQuickWindow::beforeRendering, this,
            [this] {
                const std::lock_guard lock(m_mutex);
                m_current.itemsDrawnNs = monotonicNs();
            },
            Qt::DirectConnection);
    }

    // Calls `then` on the UI thread with the frame of the latest sync, once
    // it has been swapped: at once when it already was.
    void whenCurrentFrameSwapped(std::function<void(const Frame &frame)> then)
    {
        std::optional<Frame> swapped;
        {
            const std::lock_guard lock(m_mutex);
            for (const Frame &frame : m_recent) {
                if (frame.sync >= m_syncs) {
                    swapped = frame;
                    break;
                }
            }
            if (!swapped) {
                m_waitingFor = m_syncs;
                m_then = std::move(then);
                return;
            }
        }
        then(*swapped);
    }

    // The last frames swapped, oldest first.
    std::deque<Frame> recentFrames() const
    {
        const std::lock_guard lock(m_mutex);
        return m_recent;
    }

    // Frames swapped since the window was shown.
    quint64 swaps() const
    {
        const std::lock_guard lock(m_mutex);
        return m_swapCount;
    }

private:
    void _swapped(qint64 ns)
    {
        std::function<void(const Frame &)> fire;
        Frame frame;
        {
            const std::lock_guard lock(m_mutex);
            ++m_swapCount;
            frame = m_current;
            // A frame swapped without a render pass of its own keeps the
            // sync it was swapped in.
            if (frame.sync != m_syncs)
                frame = Frame{m_syncs, ns, ns, ns, 0};
            frame.swapNs = ns;
            m_recent.push_back(frame);
            if (m_recent.size() > 16)
                m_recent.pop_front();
            if (m_then && m_syncs >= m_waitingFor)
                fire = std::exchange(m_then, {});
        }
        if (fire)
            QMetaObject::invokeMethod(
                this, [fire, frame] { fire(frame); }, Qt::QueuedConnection);
    }

    QMetaObject::Connection m_itemsDrawn;
    mutable std::mutex m_mutex;
    quint64 m_syncs = 0;
    quint64 m_swapCount = 0;
    Frame m_current;
    std::deque<Frame> m_recent;
    quint64 m_waitingFor = 0;
    std::function<void(const Frame &)> m_then;
};

// Reports the frame that put the first picture on screen, as far as the
// child can tell: its render pass and its swap ("<tag>first video frame
// ..."). The UI thread may hear of the picture only after the next frame's
// sync, which makes this one frame late at worst; so the last frames are
// reported too ("<tag>frame.<n>": render start, render end, swap, the item
// drawn), and the bench picks the one whose render pass holds the moment
// the core's log says it handed the picture over (libmpv logs "first video
// frame after restart shown" as the render call takes the frame).
inline void reportFirstFrame(const FrameWatch &watch, const FrameWatch::Frame &frame, const QString &tag = {})
{
    milestoneAt(frame.renderStartNs, tag + QStringLiteral("first video frame render starts"));
    if (frame.itemsDrawnNs > 0)
        milestoneAt(frame.itemsDrawnNs, tag + QStringLiteral("first video frame item drawn"));
    milestoneAt(frame.renderEndNs, tag + QStringLiteral("first video frame render ends"));
    milestoneAt(frame.swapNs, tag + QStringLiteral("first video frame swapped"));
    int n = 0;
    for (const FrameWatch::Frame &f : watch.recentFrames()) {
        const QByteArray key = tag.trimmed().toUtf8() + "frame." + QByteArray::number(n++);
        reportValue(key.constData(),
                    QStringLiteral("%1 %2 %3 %4")
                        .arg(msSinceStart(f.renderStartNs), 0, 'f', 2)
                        .arg(msSinceStart(f.renderEndNs), 0, 'f', 2)
                        .arg(msSinceStart(f.swapNs), 0, 'f', 2)
                        .arg(f.itemsDrawnNs > 0 ? msSinceStart(f.itemsDrawnNs) : std::nan(""), 0, 'f', 2));
    }
}

// Measures `seconds` of playback from now and reports it: the CPU of the
// process and of each thread (ms), the wall time, the frames swapped, the
// time since the first frame and the player's frame counters; then quits.
// `context` owns the timer; `player` is read when the measure ends.
inline void measurePlayback(QObject *context, FrameWatch *frames,
                            std::function<platform::MpvPlayerController *()> player, qint64 firstFrameNs,
                            int seconds)
{
    const double cpuFrom = processCpuMs();
    const std::map<QString, double> threadsFrom = threadCpuMs(QStringLiteral("self"));
    const qint64 from = monotonicNs();
    const quint64 swapsFrom = frames->swaps();
    milestone(QStringLiteral("measure starts"));
    QTimer::singleShot(seconds * 1000, Qt::PreciseTimer, context, [=] {
        const double cpu = processCpuMs() - cpuFrom;
        for (const auto &[name, used] : threadCpuMs(QStringLiteral("self"))) {
            const auto before = threadsFrom.find(name);
            const double spent = used - (before == threadsFrom.end() ? 0 : before->second);
            reportValue(qPrintable(QStringLiteral("thread.") + name), QString::number(spent, 'f', 1));
        }
        const double wall = double(monotonicNs() - from) / 1e6;
        milestone(QStringLiteral("measure ends"));
        reportValue("cpuMs", QString::number(cpu, 'f', 1));
        reportValue("wallMs", QString::number(wall, 'f', 1));
        reportValue("framesSwapped", QString::number(frames->swaps() - swapsFrom));
        reportValue("measureFromFirstFrameMs", QString::number(double(from - firstFrameNs) / 1e6, 'f', 1));
        if (platform::MpvPlayerController *p = player())
            reportFrameCounters(*p);
        QCoreApplication::quit();
    });
}

} // namespace telvora::bench::player
