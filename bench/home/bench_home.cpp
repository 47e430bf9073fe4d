// What the home costs, against a plain counterpart measured the same way in
// the same run, under the software renderer:
//
// 1. Launch to the first card painted. The program's own start-up
//    (bench_home_program: runApplication, watched from outside) runs in a
//    fresh process against the stand-in, with a session stored by signing in
//    (`demo`) in a fresh data folder, so the session gate restores it,
//    refreshes the token, selects the profile again and opens the home. Its
//    time runs from the moment the bench starts the process (CLOCK_MONOTONIC
//    taken right before the start, handed over in the environment) to the
//    frame swapped after the first card in view (the grid's or the
//    continue-watching row's) has its poster Ready. The
//    reference is a bare Qt Quick window with one Text (bench_home_bare):
//    process start to its first frame swapped. Target: within the bare
//    window's time + 1.4 s (the gate's 1.0 s of settles and 0.4 s; medians
//    over the runs). The milestones between
//    (libmpv, QML, the gate's steps, the catalog, the poster) are printed as
//    the breakdown of where the time goes.
// 2. Scrolling. The home of `demo` at 1280x720 with 200+ titles loaded is
//    wheel-scrolled by notches at a steady rate, down and back up, with the
//    pointer over the grid; the intervals between swapped frames give the
//    median, the 99th percentile and the worst. The reference is a GridView
//    of plain Rectangles with the same cells scrolled the same way (the same
//    eased 120 px per notch). Targets: CPU per frame at most 4x the
//    reference's, worst frame at most 1.5x the reference's.
// 3. Peak RSS (VmHWM) of the program at the home of `grande` with its first
//    page, and with 2,400 titles loaded and the posters in view drawn,
//    against the bare window's peak, both in child processes. Targets: at
//    most 2.0x and 2.5x.
//
// Exits with 1 when a target is missed, 2 when something could not be
// measured.
//
//     bench_home [--runs N] [--only launch|scroll|memory] [--scroll-seconds N]
//                [--notches-per-second N] [--items N] [--timeline] [--frames]

#include "ChildReport.h"

#include "support/HomeScene.h"
#include "platform/TokenProtector.h"
#include "support/SceneWaits.h"
#include "support/Standin.h"
#include "support/TaskRunner.h"

#include <QElapsedTimer>
#include <QEventLoop>
#include <QGuiApplication>
#include <QProcess>
#include <QQuickItem>
#include <QQuickWindow>
#include <QScreen>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <QWheelEvent>

#include <sys/resource.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <vector>

using namespace telvora;
namespace seed = telvora::test::standin_seed;

namespace {

const QString programBinary = QStringLiteral(TELVORA_BENCH_PROGRAM);
const QString bareBinary = QStringLiteral(TELVORA_BENCH_BARE);

// The session gate's settles take 1.0 s of timers; beyond them the launch may
// cost 0.4 s more than the bare window's first frame.
constexpr double launchSlackMs = 1000 + 400;
// RSS against the bare window's: with the first page, and with all the items.
constexpr double firstPageRatioLimit = 2.0;
constexpr double memoryRatioLimit = 2.5;
// Scrolling against the grid of plain Rectangles: CPU per frame, worst frame.
constexpr double cpuPerFrameRatioLimit = 4.0;
constexpr double worstFrameRatioLimit = 1.5;
const QSize scrollSize(1280, 720);
constexpr int scrollItems = 200;

struct Options {
    int runs = 5;
    QString only;
    int scrollSeconds = 4; // each way
    int notchesPerSecond = 10;
    int items = 2400;
    bool timeline = false; // every run's milestones
    bool frames = false;   // with every frame swapped
};

double median(std::vector<double> values)
{
    if (values.empty())
        return std::nan("");
    std::sort(values.begin(), values.end());
    const size_t n = values.size();
    return n % 2 ? values[n / 2] : (values[n / 2 - 1] + values[n / 2]) / 2;
}

// ---------------------------------------------------------------------------
// Child processes

struct ChildRun {
    bool ok = false;
    QString why;
    // In the order reported; a name that comes again gets "#2", "#3".
    std::vector<std::pair<QString, double>> milestones;
    std::map<QString, QString> values;
    QByteArray stderrText;

    std::optional<double> at(const QString &name) const
    {
        for (const auto &[n, ms] : milestones) {
            if (n == name)
                return ms;
        }
        return std::nullopt;
    }
    // The first milestone that starts with `prefix`.
    std::optional<double> startingWith(const QString &prefix) const
    {
        for (const auto &[n, ms] : milestones) {
            if (n.startsWith(prefix))
                return ms;
        }
        return std::nullopt;
    }
    double number(const QString &key) const
    {
        const auto it = values.find(key);
        return it == values.end() ? std::nan("") : it->second.toDouble();
    }
};

// Starts `binary` with `variables` added to the environment, waits for it to
// end (killing it by its process id after `timeoutMs`) and reads its report.
ChildRun runChild(const QString &binary, const std::map<QString, QString> &variables, int timeoutMs)
{
    ChildRun run;
    QProcess process;
    process.setProgram(binary);
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    for (const auto &[name, value] : variables)
        environment.insert(name, value);
    environment.insert(QString::fromLatin1(bench::startedVariable), QString::number(bench::monotonicNs()));
    process.setProcessEnvironment(environment);
    process.start();
    if (!process.waitForStarted(10000)) {
        run.why = QStringLiteral("did not start: ") + process.errorString();
        return run;
    }
    if (!process.waitForFinished(timeoutMs)) {
        process.kill();
        process.waitForFinished(5000);
        run.why = QStringLiteral("did not end within %1 s").arg(timeoutMs / 1000);
    }
    run.stderrText = process.readAllStandardError();
    std::map<QString, int> seen;
    for (const QByteArray &raw : process.readAllStandardOutput().split('\n')) {
        const QString line = QString::fromUtf8(raw).trimmed();
        if (line.startsWith(QLatin1String("@ "))) {
            const qsizetype space = line.indexOf(QLatin1Char(' '), 2);
            QString name = line.mid(space + 1);
            const int count = ++seen[name];
            if (count > 1)
                name += QStringLiteral("#%1").arg(count);
            run.milestones.emplace_back(name, line.mid(2, space - 2).toDouble());
        } else if (line.startsWith(QLatin1String("= "))) {
            const qsizetype space = line.indexOf(QLatin1Char(' '), 2);
            run.values[line.mid(2, space - 2)] = line.mid(space + 1);
        } else if (line.startsWith(QLatin1String("! "))) {
            run.why = line.mid(2);
        }
    }
    if (run.why.isEmpty() && (process.exitStatus() != QProcess::NormalExit || process.exitCode() != 0))
        run.why = QStringLiteral("exited with %1").arg(process.exitCode());
    run.ok = run.why.isEmpty();
    if (!run.ok)
        std::fprintf(stderr, "%s: %s\n%s\n", qPrintable(binary), qPrintable(run.why),
                     run.stderrText.right(4000).constData());
    return run;
}

// A data folder of its own with the session of `login` stored in it, by
// signing in and choosing the first profile as the program does. The folder
// goes with the object.
class StoredSession
{
public:
    StoredSession(const char *login, const char *password)
    {
        qputenv("APPDATA", m_folder.path().toUtf8());
        qputenv("XDG_DATA_HOME", m_folder.path().toUtf8());
        platform::TokenProtector::setKeyringEnabled(false);
        m_session = test::signedInSession(login, password);
    }
    bool ok() const { return m_folder.isValid() && m_session.has_value(); }
    const AuthSessionModel &session() const { return *m_session; }
    QString path() const { return m_folder.path(); }
    std::map<QString, QString> environment() const
    {
        return {{QStringLiteral("APPDATA"), path()}, {QStringLiteral("XDG_DATA_HOME"), path()}};
    }

private:
    QTemporaryDir m_folder;
    std::optional<AuthSessionModel> m_session;
};

// ---------------------------------------------------------------------------
// 1. Launch

// The phases of a program run, each the time between two milestones.
struct Phase {
    const char *label;
    std::function<std::optional<double>(const ChildRun &)> ms;
};

std::optional<double> between(const ChildRun &run, const QString &from, const QString &to)
{
    const auto a = run.at(from);
    const auto b = run.at(to);
    if (!a || !b)
        return std::nullopt;
    return *b - *a;
}

std::vector<Phase> launchPhases()
{
    const auto span = [](QString from, QString to) {
        return [from, to](const ChildRun &run) { return between(run, from, to); };
    };
    return {
        {"exec, dynamic linking, static init",
         [](const ChildRun &r) { return r.at(QStringLiteral("main")); }},
        {"application object (QApplication)", span(QStringLiteral("main"), QStringLiteral("application"))},
        {"libmpv load", span(QStringLiteral("application"), QStringLiteral("libmpv loaded"))},
        {"window, backdrop, shown", span(QStringLiteral("libmpv loaded"), QStringLiteral("window prepared"))},
        {"QML compile/load (Main.qml, gates)",
         span(QStringLiteral("window prepared"), QStringLiteral("root screen loaded"))},
        // The window's very first frame, the page colour, comes before the
        // root is loaded and is no phase of its own.
        {"the root's first frame (validation page)",
         span(QStringLiteral("root screen loaded"), QStringLiteral("root's first frame"))},
        {"gate: frame wait before restore",
         [](const ChildRun &r) -> std::optional<double> {
             const auto a = r.at(QStringLiteral("root's first frame"));
             const auto b = r.startingWith(QStringLiteral("auth starts"));
             return a && b ? std::optional<double>(*b - *a) : std::nullopt;
         }},
        {"gate: restore (session file, key, tokens)",
         span(QStringLiteral("auth starts (restoringLocal)"), QStringLiteral("auth ends"))},
        {"gate: settle, then settle again",
         span(QStringLiteral("auth ends"), QStringLiteral("auth starts (refreshingToken)"))},
        {"gate: token refresh request",
         span(QStringLiteral("auth starts (refreshingToken)"), QStringLiteral("auth ends#2"))},
        {"gate: settle, step, settle",
         span(QStringLiteral("auth ends#2"), QStringLiteral("auth starts (selectingProfile)"))},
        {"gate: profile re-selection request",
         span(QStringLiteral("auth starts (selectingProfile)"), QStringLiteral("auth ends#3"))},
        {"gate: last settle", span(QStringLiteral("auth ends#3"), QStringLiteral("gate screen Home"))},
        {"home built", span(QStringLiteral("gate screen Home"), QStringLiteral("home built"))},
        {"catalog first page request",
         [](const ChildRun &r) -> std::optional<double> {
             const auto a = r.at(QStringLiteral("home built"));
             const auto b = r.startingWith(QStringLiteral("catalog first page end"));
             return a && b ? std::optional<double>(*b - *a) : std::nullopt;
         }},
        {"first card created",
         [](const ChildRun &r) -> std::optional<double> {
             const auto a = r.startingWith(QStringLiteral("catalog first page end"));
             const auto b = r.at(QStringLiteral("first card created"));
             return a && b ? std::optional<double>(*b - *a) : std::nullopt;
         }},
        {"poster: cache lookup and download",
         span(QStringLiteral("first card created"), QStringLiteral("first poster in the cache"))},
        {"poster: decode",
         span(QStringLiteral("first poster in the cache"), QStringLiteral("first poster Ready"))},
        {"poster: frame swapped",
         span(QStringLiteral("first poster Ready"), QStringLiteral("first card painted"))},
    };
}

struct LaunchFigures {
    std::vector<double> bare;
    std::vector<double> program;
    std::vector<ChildRun> programRuns;
    bool failed = false;
};

// The frames swapped before the first card's ("frame") are left out unless
// asked for.
void printTimeline(const ChildRun &run, bool frames = false)
{
    double previous = 0;
    for (const auto &[name, ms] : run.milestones) {
        if (!frames && (name == QLatin1String("frame") || name.startsWith(QLatin1String("frame#"))))
            continue;
        std::printf("    %8.1f ms  %+8.1f  %s\n", ms, ms - previous, qPrintable(name));
        previous = ms;
    }
}

LaunchFigures measureLaunch(const test::Standin &standin, const Options &options)
{
    LaunchFigures figures;
    const std::map<QString, QString> launch{
        {QString::fromLatin1(bench::modeVariable), QStringLiteral("launch")},
        {QString::fromLatin1(bench::backendVariable), standin.baseUrl()}};
    // One run of each first, not counted: the libraries come into the page
    // cache.
    for (int i = -1; i < options.runs; ++i) {
        const ChildRun bare = runChild(bareBinary, launch, 30000);
        const StoredSession stored(seed::demoLogin, seed::demoPassword);
        if (!stored.ok()) {
            figures.failed = true;
            return figures;
        }
        std::map<QString, QString> variables = launch;
        variables.merge(stored.environment());
        const ChildRun program = runChild(programBinary, variables, 60000);
        const auto bareFrame = bare.at(QStringLiteral("first frame"));
        const auto painted = program.at(QStringLiteral("first card painted"));
        if (!bare.ok || !program.ok || !bareFrame || !painted) {
            figures.failed = true;
            return figures;
        }
        std::printf("  %-8s bare first frame %7.1f ms   program first card painted %7.1f ms   (+%.1f ms)\n",
                    i < 0 ? "warm-up" : qPrintable(QStringLiteral("run %1").arg(i + 1)), *bareFrame, *painted,
                    *painted - *bareFrame);
        if (options.timeline) {
            std::printf("   bare:\n");
            printTimeline(bare);
            std::printf("   program:\n");
            printTimeline(program, options.frames);
        }
        if (i < 0)
            continue;
        figures.bare.push_back(*bareFrame);
        figures.program.push_back(*painted);
        figures.programRuns.push_back(program);
    }
    return figures;
}

// ---------------------------------------------------------------------------
// 2. Scrolling

struct FrameFigures {
    int frames = 0;
    double cpuMsPerFrame = 0; // the whole process's, all threads'
    double cpuPercent = 0;
    double medianMs = 0;
    double p99Ms = 0;
    double worstMs = 0;
    bool ok = false;
};

// CPU time of the process so far, every thread's (the render thread and
// the software rasteriser's included).
double processCpuMs()
{
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    const auto ms = [](const timeval &t) { return double(t.tv_sec) * 1000.0 + double(t.tv_usec) / 1000.0; };
    return ms(usage.ru_utime) + ms(usage.ru_stime);
}

// Runs the event loop for `ms` of real time.
void runFor(int ms)
{
    QEventLoop loop;
    QTimer::singleShot(ms, Qt::PreciseTimer, &loop, &QEventLoop::quit);
    loop.exec();
}

// Wheel notches at `at`, `perSecond` a second, `seconds` down and as many
// back up; the intervals between the frames swapped meanwhile.
FrameFigures scrollFrames(QQuickWindow *window, QPointF at, const Options &options)
{
    struct Log {
        std::mutex mutex;
        std::vector<qint64> swaps;
    };
    auto log = std::make_shared<Log>();
    log->swaps.reserve(4096);
    const auto connection = QObject::connect(
        window, &QQuickWindow::frameSwapped, window,
        [log] {
            const qint64 now = bench::monotonicNs();
            const std::lock_guard lock(log->mutex);
            log->swaps.push_back(now);
        },
        Qt::DirectConnection);

    const int each = options.scrollSeconds * options.notchesPerSecond;
    int sent = 0;
    qint64 firstNotch = 0;
    qint64 lastNotch = 0;
    // Asked once: on X11 it is a round trip to the server, which is busy
    // with the frames.
    const QPointF global = window->mapToGlobal(at);
    QEventLoop loop;
    QTimer notches;
    notches.setTimerType(Qt::PreciseTimer);
    notches.setInterval(1000 / options.notchesPerSecond);
    QObject::connect(&notches, &QTimer::timeout, &loop, [&] {
        const int dy = sent < each ? -120 : 120;
        auto *event = new QWheelEvent(at, global, QPoint(), QPoint(0, dy), Qt::NoButton, Qt::NoModifier,
                                      Qt::NoScrollPhase, false);
        QCoreApplication::postEvent(window, event);
        lastNotch = bench::monotonicNs();
        if (sent == 0)
            firstNotch = lastNotch;
        if (++sent == 2 * each) {
            notches.stop();
            loop.quit();
        }
    });
    const double cpuBefore = processCpuMs();
    const qint64 wallBefore = bench::monotonicNs();
    notches.start();
    loop.exec();
    // The last notch's easing (140 ms) runs out.
    runFor(300);
    QObject::disconnect(connection);
    const double cpu = processCpuMs() - cpuBefore;
    const double wall = double(bench::monotonicNs() - wallBefore) / 1e6;

    std::vector<qint64> swaps;
    {
        const std::lock_guard lock(log->mutex);
        swaps = log->swaps;
    }
    const qint64 end = lastNotch + 140 * 1000000LL;
    std::vector<double> intervals;
    qint64 previous = 0;
    for (const qint64 swap : swaps) {
        if (swap < firstNotch || swap > end)
            continue;
        if (previous)
            intervals.push_back(double(swap - previous) / 1e6);
        if (previous && qEnvironmentVariableIsSet("TRACE_SLOW") && swap - previous > 25000000)
            std::fprintf(stderr, "slow frame %.1f ms at %.1f ms\n", (swap - previous) / 1e6,
                         (swap - firstNotch) / 1e6);
        previous = swap;
    }
    FrameFigures figures;
    if (intervals.size() < 10)
        return figures;
    std::sort(intervals.begin(), intervals.end());
    figures.frames = int(intervals.size()) + 1;
    figures.medianMs = median(intervals);
    figures.p99Ms = intervals[size_t(std::ceil(0.99 * double(intervals.size()))) - 1];
    figures.worstMs = intervals.back();
    figures.cpuMsPerFrame = cpu / double(figures.frames);
    figures.cpuPercent = 100.0 * cpu / wall;
    figures.ok = true;
    return figures;
}

struct ScrollFigures {
    FrameFigures home;
    FrameFigures reference;
    int items = 0;
    double displayMs = 0;
    bool failed = false;
};

ScrollFigures measureScroll(const Options &options)
{
    ScrollFigures figures;
    const StoredSession stored(seed::demoLogin, seed::demoPassword);
    if (!stored.ok()) {
        figures.failed = true;
        return figures;
    }
    qreal cellWidth = 0;
    qreal cellHeight = 0;
    qreal tileWidth = 0;
    qreal tileHeight = 0;
    {
        test::HomeScene scene(false);
        if (!scene.load(stored.session(), scrollSize) || !scene.waitForCatalog()) {
            std::fprintf(stderr, "scroll: the home did not load\n");
            figures.failed = true;
            return figures;
        }
        CatalogController *catalog = scene.catalog();
        const bool loaded = test::spinUntil(
            [&] {
                if (catalog->items().size() >= scrollItems)
                    return true;
                if (!catalog->isLoadingMore() && !catalog->isLoadingItems())
                    scene.screen()->home()->requestLoadMore();
                return false;
            },
            30000);
        figures.items = int(catalog->items().size());
        QQuickItem *page = scene.find(QStringLiteral("homePage"));
        if (!loaded || !page) {
            std::fprintf(stderr, "scroll: only %d items loaded\n", figures.items);
            figures.failed = true;
            return figures;
        }
        cellWidth = page->property("cellWidth").toReal();
        cellHeight = page->property("cellHeight").toReal();
        tileWidth = page->property("tileWidth").toReal();
        tileHeight = page->property("tileHeight").toReal();
        // The posters in view are in and nothing moves.
        test::spinUntil([&] { return scene.find(QStringLiteral("shimmer")) == nullptr; }, 20000);
        const QPointF at(scrollSize.width() / 2.0, scrollSize.height() * 0.6);
        QTest::mouseMove(scene.window(), at.toPoint());
        test::waitForQuiet(scene.window(), 250, 10000);
        figures.displayMs = 1000.0 / scene.window()->screen()->refreshRate();
        figures.home = scrollFrames(scene.window(), at, options);
    }

    // The same cells as plain rectangles, with the home's wheel handling.
    test::QmlScene reference;
    const QString document = QStringLiteral(R"(
        GridView {
            id: grid
            leftMargin: 24
            cellWidth: %1
            cellHeight: %2
            boundsBehavior: Flickable.StopAtBounds
            flickableDirection: Flickable.VerticalFlick
            pixelAligned: true
            cacheBuffer: Math.round(cellHeight)
            model: %5
            delegate: Item {
                required property int index
                width: grid.cellWidth
                height: grid.cellHeight
                Rectangle { width: %3; height: %4; color: index %% 2 ? "#262b36" : "#2e3441" }
            }
            WheelHandler {
                target: null
                orientation: Qt.Vertical
                onWheel: (event) => {
                    const bottom = grid.originY + Math.max(0, grid.contentHeight - grid.height);
                    const from = anim.running ? anim.to : grid.contentY;
                    anim.stop();
                    anim.to = Math.max(grid.originY, Math.min(bottom, from - event.angleDelta.y / 120 * 120));
                    anim.start();
                }
            }
            NumberAnimation { id: anim; target: grid; property: "contentY"; duration: 140; easing.type: Easing.OutCubic }
        })")
                                 .arg(cellWidth)
                                 .arg(cellHeight)
                                 .arg(tileWidth)
                                 .arg(tileHeight)
                                 .arg(figures.items)
                                 .replace(QStringLiteral("%%"), QStringLiteral("%"));
    if (!reference.load(document, scrollSize)) {
        figures.failed = true;
        return figures;
    }
    const QPointF at(scrollSize.width() / 2.0, scrollSize.height() * 0.6);
    QTest::mouseMove(reference.window(), at.toPoint());
    test::waitForQuiet(reference.window(), 250, 10000);
    figures.reference = scrollFrames(reference.window(), at, options);
    figures.failed = !figures.home.ok || !figures.reference.ok;
    return figures;
}

// ---------------------------------------------------------------------------
// 3. Memory

struct MemoryFigures {
    std::vector<double> bareKb;
    std::vector<double> programKb;
    std::vector<double> firstPageKb;
    ChildRun last;
    bool failed = false;
};

// The milestones with the RSS at each.
void printRssTrail(const ChildRun &run)
{
    for (const auto &[name, ms] : run.milestones) {
        QString key = QStringLiteral("rss@") + name;
        key.replace(QLatin1Char(' '), QLatin1Char('_'));
        const double kb = run.number(key);
        if (std::isnan(kb))
            continue;
        std::printf("    %8.1f ms  %8.1f MiB  %s\n", ms, kb / 1024, qPrintable(name));
    }
}

MemoryFigures measureMemory(const test::Standin &standin, const Options &options)
{
    MemoryFigures figures;
    const std::map<QString, QString> memory{
        {QString::fromLatin1(bench::modeVariable), QStringLiteral("memory")},
        {QString::fromLatin1(bench::backendVariable), standin.baseUrl()},
        {QString::fromLatin1(bench::itemsVariable), QString::number(options.items)}};
    const int runs = std::max(1, std::min(options.runs, 3));
    for (int i = 0; i < runs; ++i) {
        const ChildRun bare = runChild(bareBinary, memory, 30000);
        const StoredSession stored(seed::largeLogin, seed::largePassword);
        if (!stored.ok()) {
            figures.failed = true;
            return figures;
        }
        std::map<QString, QString> variables = memory;
        variables.merge(stored.environment());
        const ChildRun program = runChild(programBinary, variables, 180000);
        const double bareKb = bare.number(QStringLiteral("peakRssKb"));
        const double programKb = program.number(QStringLiteral("peakRssKb"));
        const double firstPageKb = program.number(QStringLiteral("firstPagePeakRssKb"));
        if (!bare.ok || !program.ok || !(bareKb > 0) || !(programKb > 0) || !(firstPageKb > 0)) {
            figures.failed = true;
            return figures;
        }
        std::printf(
            "  run %d    bare peak %7.1f MiB   program peak %7.1f MiB with the first page, %7.1f MiB "
            "(%s items, %s cards, window %s, posters in: %s; at rest %.1f MiB)\n",
            i + 1, bareKb / 1024, firstPageKb / 1024, programKb / 1024,
            qPrintable(program.values.at(QStringLiteral("items"))),
            qPrintable(program.values.at(QStringLiteral("cards"))),
            qPrintable(program.values.at(QStringLiteral("window"))),
            qPrintable(program.values.at(QStringLiteral("postersIn"))),
            program.number(QStringLiteral("rssKb")) / 1024);
        if (options.timeline) {
            std::printf("   bare:\n");
            printRssTrail(bare);
            std::printf("   program:\n");
            printRssTrail(program);
        }
        figures.bareKb.push_back(bareKb);
        figures.programKb.push_back(programKb);
        figures.firstPageKb.push_back(firstPageKb);
        figures.last = program;
    }
    return figures;
}

Options parse(const QStringList &arguments)
{
    Options options;
    for (qsizetype i = 1; i < arguments.size(); ++i) {
        const QString &a = arguments.at(i);
        const QString next = i + 1 < arguments.size() ? arguments.at(i + 1) : QString();
        const auto number = [&](int &into, int least) {
            into = std::max(least, next.toInt());
            ++i;
        };
        if (a == QLatin1String("--runs") && !next.isEmpty()) {
            number(options.runs, 1);
        } else if (a == QLatin1String("--only") && !next.isEmpty()) {
            options.only = next;
            ++i;
        } else if (a == QLatin1String("--scroll-seconds") && !next.isEmpty()) {
            number(options.scrollSeconds, 1);
        } else if (a == QLatin1String("--notches-per-second") && !next.isEmpty()) {
            number(options.notchesPerSecond, 1);
        } else if (a == QLatin1String("--items") && !next.isEmpty()) {
            number(options.items, 1);
        } else if (a == QLatin1String("--timeline")) {
            options.timeline = true;
        } else if (a == QLatin1String("--frames")) {
            options.timeline = true;
            options.frames = true;
        } else {
            std::fprintf(stderr,
                         "usage: bench_home [--runs N] [--only launch|scroll|memory] [--scroll-seconds N]\n"
                         "                  [--notches-per-second N] [--items N] [--timeline] [--frames]\n");
            std::exit(2);
        }
    }
    return options;
}

} // namespace

int main(int argc, char **argv)
{
    // The figures are those of the software renderer.
    if (!qEnvironmentVariableIsSet("LIBGL_ALWAYS_SOFTWARE"))
        qputenv("LIBGL_ALWAYS_SOFTWARE", "1");
    QGuiApplication app(argc, argv);
    const Options options = parse(app.arguments());
    const auto wanted = [&options](const char *name) {
        return options.only.isEmpty() || options.only == QLatin1String(name);
    };

    test::Standin standin;
    if (!standin.isRunning()) {
        std::fprintf(stderr, "stand-in did not start: %s\n", qPrintable(standin.errorString()));
        return 2;
    }
    bool missed = false;
    bool failed = false;

    if (wanted("launch")) {
        std::printf("\nlaunch to the first card painted (demo, stored session), %d runs, "
                    "LIBGL_ALWAYS_SOFTWARE=%s\n",
                    options.runs, qgetenv("LIBGL_ALWAYS_SOFTWARE").constData());
        const LaunchFigures launch = measureLaunch(standin, options);
        if (launch.failed) {
            failed = true;
        } else {
            const double bare = median(launch.bare);
            const double program = median(launch.program);
            const bool ok = program <= bare + launchSlackMs;
            missed = missed || !ok;
            std::printf("  median   bare first frame %7.1f ms   program first card painted %7.1f ms\n", bare,
                        program);
            std::printf("  ratio %.2f, program - bare = %.1f ms, target <= %.0f ms: %s\n", program / bare,
                        program - bare, launchSlackMs, ok ? "ok" : "MISSED");
            std::printf("\n  where the time goes (medians over the runs):\n");
            for (const Phase &phase : launchPhases()) {
                std::vector<double> values;
                for (const ChildRun &run : launch.programRuns) {
                    if (const auto ms = phase.ms(run))
                        values.push_back(*ms);
                }
                std::printf("    %-44s %8.1f ms\n", phase.label, median(values));
            }
            // The run whose time is the median, milestone by milestone.
            std::vector<size_t> order(launch.program.size());
            for (size_t i = 0; i < order.size(); ++i)
                order[i] = i;
            std::sort(order.begin(), order.end(),
                      [&](size_t a, size_t b) { return launch.program[a] < launch.program[b]; });
            std::printf("\n  milestones of the median run (ms since the process was started):\n");
            printTimeline(launch.programRuns[order[order.size() / 2]]);
        }
    }

    if (wanted("scroll")) {
        std::printf("\nwheel scrolling at %dx%d, %d notches/s, %d s down and %d s up\n", scrollSize.width(),
                    scrollSize.height(), options.notchesPerSecond, options.scrollSeconds,
                    options.scrollSeconds);
        const ScrollFigures scroll = measureScroll(options);
        if (scroll.failed) {
            failed = true;
        } else {
            const double cpuRatio = scroll.home.cpuMsPerFrame / scroll.reference.cpuMsPerFrame;
            const double worstRatio = scroll.home.worstMs / scroll.reference.worstMs;
            const bool ok = cpuRatio <= cpuPerFrameRatioLimit && worstRatio <= worstFrameRatioLimit;
            missed = missed || !ok;
            std::printf("  display interval %.2f ms; home with %d items loaded\n", scroll.displayMs,
                        scroll.items);
            std::printf("  %-22s %7s %10s %10s %10s %13s %7s\n", "", "frames", "median", "p99", "worst",
                        "CPU/frame", "CPU %");
            const auto row = [](const char *name, const FrameFigures &f) {
                std::printf("  %-22s %7d %7.1f ms %7.1f ms %7.1f ms %10.1f ms %7.0f\n", name, f.frames,
                            f.medianMs, f.p99Ms, f.worstMs, f.cpuMsPerFrame, f.cpuPercent);
            };
            row("home", scroll.home);
            row("reference (Rectangles)", scroll.reference);
            std::printf("  %-22s %7.2f %10.2f %10.2f %10.2f %13.2f %7.2f\n", "ratio home/reference",
                        double(scroll.home.frames) / scroll.reference.frames,
                        scroll.home.medianMs / scroll.reference.medianMs,
                        scroll.home.p99Ms / scroll.reference.p99Ms,
                        scroll.home.worstMs / scroll.reference.worstMs,
                        scroll.home.cpuMsPerFrame / scroll.reference.cpuMsPerFrame,
                        scroll.home.cpuPercent / scroll.reference.cpuPercent);
            std::printf("  CPU per frame ratio %.2f, target <= %.1f; worst frame ratio %.2f, target <= %.1f: %s\n",
                        cpuRatio, cpuPerFrameRatioLimit, worstRatio, worstFrameRatioLimit,
                        ok ? "ok" : "MISSED");
        }
    }

    if (wanted("memory")) {
        std::printf("\npeak RSS at the home with %d items loaded (grande)\n", options.items);
        const MemoryFigures memory = measureMemory(standin, options);
        if (memory.failed) {
            failed = true;
        } else {
            const double bare = median(memory.bareKb);
            const double firstPage = median(memory.firstPageKb);
            const double program = median(memory.programKb);
            const double firstRatio = firstPage / bare;
            const double ratio = program / bare;
            const bool firstOk = firstRatio <= firstPageRatioLimit;
            const bool ok = ratio <= memoryRatioLimit;
            missed = missed || !ok || !firstOk;
            std::printf("  median   bare %.1f MiB\n", bare / 1024);
            std::printf("  first page     %7.1f MiB   ratio %.2f, target <= %.1f: %s\n", firstPage / 1024,
                        firstRatio, firstPageRatioLimit, firstOk ? "ok" : "MISSED");
            std::printf("  %5d items    %7.1f MiB   ratio %.2f, target <= %.1f: %s\n", options.items,
                        program / 1024, ratio, memoryRatioLimit, ok ? "ok" : "MISSED");
        }
    }
    return failed ? 2 : missed ? 1 : 0;
}
