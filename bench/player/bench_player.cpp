// What the player costs, against mpv itself in the same run, on the same
// clips from the stand-in over HTTP (640x360, 24 fps, H.264 and AAC), under
// the software renderer. Each figure is the median of --runs runs, ours and
// mpv's taking turns so that the machine's load weighs on both; the first
// run of each timed figure warms the page cache and is not counted. Ours run in
// processes of their own (bench_player_item, bench_player_program), each
// with the player's real options, no sound device and a 640x360 window; mpv
// is `mpv --no-config --ao=null --geometry=640x360` with the video output
// picked below.
//
// 0. The reference's video output. Each of mpv's outputs that can run here
//    (gpu and gpu-next with --gpu-sw, x11, xv) loads the clip twice; the
//    fastest whose picture really reaches the screen (the screen grabbed
//    after its first frame) is used for every figure, and printed.
// 1. Load to the first video frame on screen, in a running player.
//    Ours: the bare pieces (MpvPlayerController with its video output and an
//    MpvVideoItem filling the window), from the open() call, made once the
//    render context exists, to the swap of the frame the first picture was
//    drawn in. mpv: idle with its window open, from the `loadfile` written
//    to its JSON IPC to the `playback-restart` event read back; mpv sends
//    that event only once its first frame has been shown (its log says
//    "first video frame after restart shown" just before), and with
//    ao=null the audio is ready at once, so both figures end with the
//    picture on screen and both include the same command round trip. (The
//    log file or the playing message would miss that round trip or add a
//    process start.) A log file at debug level on both sides (log-file)
//    gives the same milestones for each: the stream opened, the format
//    probe, the decoder, the first decoded frame, the video output; on ours
//    also the render pass that drew the frame (the one whose span holds the
//    moment the core's log says the renderer took it) and its swap. mpv
//    runs with its defaults, the on-screen controller included: its idle
//    window draws the controller's logo, which gets the software
//    rasteriser's first-draw costs out of the way before the load (ours
//    pays them in its first render call; --mpv-option --osc=no shows how
//    much). Target: at most 1.0x. Second figure: the whole PlayerView
//    route, from Navigator::push to its first frame (the screen built, its
//    player and render context made, the window reset, the player's
//    properties set, the file opened), against the same mpv figure.
//    Target: at most 1.5x.
// 2. Process start to the first video frame. Ours: the program's start-up
//    (bench_player_program, as runApplication with the program's root and a
//    session stored by signing in), pushing the player route of a movie at
//    once; from the moment the bench starts the process to the first frame
//    swapped. mpv: started on the file, to the message it prints once
//    playback has started (--term-playing-msg, printed with the playback
//    restart). Target: at most 1.15x.
// 3. The next episode. Ours: once an episode has played for a second,
//    Navigator::replaceCurrent(AppRoutes::player(), {item, next source}) to
//    the new player's first frame swapped. mpv: playing the same episode,
//    `loadfile` of the next one to its playback restart. Target: at most
//    1.5x.
// 4. CPU while playing a 60 s clip: user + system time of the whole process
//    over --cpu-seconds (20) of playback, from the moment the player's
//    controls have hidden themselves (4 s after the first frame) and faded,
//    and mpv's over the same stretch of its playback (/proc/<pid>/stat);
//    the dropped frames (frame-drop-count, decoder-frame-drop-count) and
//    the late ones (vo-delayed-frame-count, mistimed-frame-count) from our
//    core and from mpv's IPC; the CPU of each thread (/proc/<pid>/task) on
//    both sides. No log files here. Printed beside, for information: mpv
//    with --vo=gpu --gpu-sw when another output was picked (it draws
//    through OpenGL, as ours), and the bare pieces playing the clip in
//    their window (what the screen adds), each over half the time. Target:
//    at most 1.5x, no dropped frames.
// 5. Decoder threads: figure 1 (ours) with libmpv's default (0, its own
//    choice) and with vd-lavc-threads 1 and 2 (the program's setting), and figure 4 with each; the fastest
//    whose playback dropped no frame is named.
// 6. Opening and closing the player 10 times in one process (the PlayerView
//    route pushed, its first frame, half a second of playback, popped, its
//    last work done): the RSS after each closing. Target: after the last at
//    most 1.05x that after the first (what the first opening fills stays;
//    nothing grows after it).
//
// Without mpv installed only our figures are printed, and no ratio. Exits
// with 1 when a target is missed, 2 when something could not be measured.
//
//     bench_player [--runs N] [--only load|start|switch|playing|threads|cycles]
//                  [--cpu-seconds N] [--cpu-runs N] [--mpv-vo "--vo=x11 ..."]
//                  [--mpv-option ARG]... [--ours-option NAME=VALUE]...
//                  [--ours-property NAME=VALUE]... [--timeline] [--keep-logs]
//
// --mpv-option adds an argument to every mpv run; --ours-option an option to
// our cores before they start, --ours-property a property once their video
// output is attached (hwdec, which the output sets): for trying what a
// setting is worth. --timeline prints every run's milestones, --keep-logs
// keeps the log files (their folder is printed).

#include "MpvLog.h"
#include "MpvReference.h"
#include "PlayerReport.h"

#include "support/PlayerScene.h"
#include "platform/TokenProtector.h"
#include "support/Standin.h"

#include <QGuiApplication>
#include <QJsonArray>
#include <QJsonDocument>
#include <QProcess>
#include <QScreen>
#include <QTemporaryDir>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdio>
#include <functional>
#include <map>
#include <optional>
#include <vector>

using namespace telvora;
using namespace telvora::bench::player;
namespace seed = telvora::test::standin_seed;
namespace ids = telvora::test::title_seed;

namespace {

const QString itemBinary = QStringLiteral(TELVORA_BENCH_ITEM_PROGRAM);
const QString programBinary = QStringLiteral(TELVORA_BENCH_PLAYER_PROGRAM);

constexpr double loadTarget = 1.0;
constexpr double startTarget = 1.15;
constexpr double routeTarget = 1.5;
constexpr double switchTarget = 1.5;
constexpr double cpuTarget = 1.5;
// The player's controls hide 4 s after its first frame and fade in 150 ms;
// mpv's CPU is measured from the same moment of its playback.
constexpr int playingMeasureFromMs = PlayerScreenController::controlsHideMs + 400;
// How long a running player plays before the next file replaces it.
constexpr int switchAfterMs = 1000;
// A picture covers at least this share of the window.
constexpr double drawnShare = 0.3;
const QByteArray playingMarker = "TELVORA-BENCH-PLAYING";
// Opening and closing the player: RSS after the last closing at most this
// much above that after the first (flat once the first has filled the caches).
constexpr int playerCycles = 10;
constexpr int cycleSettleMs = 500;
constexpr double cyclesTarget = 1.05;

struct Options {
    int runs = 5;
    QString only;
    int cpuSeconds = 20;
    int cpuRuns = 1;
    QStringList mpvVideoOutput; // empty: picked by the probe
    QStringList mpvExtra;
    QStringList oursExtra;
    QStringList oursProperties;
    bool timeline = false;
    bool keepLogs = false;
};

double median(std::vector<double> values)
{
    if (values.empty())
        return std::nan("");
    std::sort(values.begin(), values.end());
    const size_t n = values.size();
    return n % 2 ? values[n / 2] : (values[n / 2 - 1] + values[n / 2]) / 2;
}

QString ms(double value)
{
    return std::isnan(value) ? QStringLiteral("-") : QString::number(value, 'f', 1);
}

// ---------------------------------------------------------------------------
// Child processes (ours)

struct ChildRun {
    bool ok = false;
    QString why;
    std::vector<std::pair<QString, double>> milestones;
    std::map<QString, QString> values;

    std::optional<double> at(const QString &name) const
    {
        for (const auto &[n, t] : milestones) {
            if (n == name)
                return t;
        }
        return std::nullopt;
    }
    double number(const QString &key) const
    {
        const auto it = values.find(key);
        return it == values.end() ? std::nan("") : it->second.toDouble();
    }
    QString text(const QString &key) const
    {
        const auto it = values.find(key);
        return it == values.end() ? QStringLiteral("n/a") : it->second;
    }
};

// Starts `binary` with `variables` added to the environment, waits for it to
// end (killing it after `timeoutMs`) and reads its report (ChildReport.h).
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
    const QByteArray errors = process.readAllStandardError();
    for (const QByteArray &raw : process.readAllStandardOutput().split('\n')) {
        const QString line = QString::fromUtf8(raw).trimmed();
        const qsizetype space = line.indexOf(QLatin1Char(' '), 2);
        if (line.startsWith(QLatin1String("@ ")) && space > 0)
            run.milestones.emplace_back(line.mid(space + 1), line.mid(2, space - 2).toDouble());
        else if (line.startsWith(QLatin1String("= ")) && space > 0)
            run.values[line.mid(2, space - 2)] = line.mid(space + 1);
        else if (line.startsWith(QLatin1String("! ")))
            run.why = line.mid(2);
    }
    if (run.why.isEmpty() && (process.exitStatus() != QProcess::NormalExit || process.exitCode() != 0))
        run.why = QStringLiteral("exited with %1").arg(process.exitCode());
    run.ok = run.why.isEmpty();
    if (!run.ok)
        std::fprintf(stderr, "%s: %s\n%s\n", qPrintable(binary), qPrintable(run.why),
                     errors.right(4000).constData());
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
    std::map<QString, QString> environment() const
    {
        return {{QStringLiteral("APPDATA"), m_folder.path()},
                {QStringLiteral("XDG_DATA_HOME"), m_folder.path()}};
    }

private:
    QTemporaryDir m_folder;
    std::optional<AuthSessionModel> m_session;
};

// ---------------------------------------------------------------------------
// The clips, as the stand-in's catalog lists them

struct Title {
    QJsonObject item;
    QJsonObject source;
    QJsonObject next; // series: the next episode
    QString url() const { return source.value(QStringLiteral("stream_url")).toString(); }
    QString nextUrl() const { return next.value(QStringLiteral("stream_url")).toString(); }
};

QString compact(const QJsonObject &object)
{
    return QString::fromUtf8(QJsonDocument(object).toJson(QJsonDocument::Compact));
}

// A source as the player gets it, without the stored position: every
// figure starts at the clip's beginning, as mpv's do.
QJsonObject fromTheStart(QJsonObject source)
{
    source.remove(QStringLiteral("position_seconds"));
    source.remove(QStringLiteral("progress_percent"));
    return source;
}

class Catalog
{
public:
    Catalog(const test::Standin &standin, QString token)
        : m_standin(standin)
        , m_token(std::move(token))
    {
    }

    // The first title among `itemIds` with a source playing `file`.
    std::optional<Title> movie(const std::vector<qint64> &itemIds, const QString &file) const
    {
        for (const qint64 id : itemIds) {
            const QJsonObject detail = _detail(id);
            for (const QJsonValue &s : detail.value(QStringLiteral("sources")).toArray()) {
                const QJsonObject source = s.toObject();
                if (source.value(QStringLiteral("stream_url")).toString().endsWith(QLatin1Char('/') + file))
                    return Title{detail.value(QStringLiteral("item")).toObject(), fromTheStart(source), {}};
            }
        }
        return std::nullopt;
    }

    // An episode playing `file` and the next one of its group and season
    // playing `nextFile`.
    std::optional<Title> episodes(const std::vector<qint64> &itemIds, const QString &file,
                                  const QString &nextFile) const
    {
        const auto plays = [](const QJsonObject &source, const QString &name) {
            return source.value(QStringLiteral("stream_url")).toString().endsWith(QLatin1Char('/') + name);
        };
        for (const qint64 id : itemIds) {
            const QJsonObject detail = _detail(id);
            const QJsonArray sources = detail.value(QStringLiteral("sources")).toArray();
            for (const QJsonValue &a : sources) {
                const QJsonObject first = a.toObject();
                if (!plays(first, file) || !first.value(QStringLiteral("episode_number")).isDouble())
                    continue;
                for (const QJsonValue &b : sources) {
                    const QJsonObject second = b.toObject();
                    if (plays(second, nextFile)
                        && second.value(QStringLiteral("group_title"))
                            == first.value(QStringLiteral("group_title"))
                        && second.value(QStringLiteral("season_number"))
                            == first.value(QStringLiteral("season_number"))
                        && second.value(QStringLiteral("episode_number")).toInt()
                            == first.value(QStringLiteral("episode_number")).toInt() + 1)
                        return Title{detail.value(QStringLiteral("item")).toObject(), fromTheStart(first),
                                     fromTheStart(second)};
                }
            }
        }
        return std::nullopt;
    }

private:
    QJsonObject _detail(qint64 itemId) const
    {
        const test::StandinReply reply = m_standin.call(QStringLiteral("catalog_service_v1.php"),
                                                        QStringLiteral("player_catalog_detalhe"),
                                                        {{QStringLiteral("item_id"), itemId}}, m_token);
        return reply.isSuccess() ? reply.dados() : QJsonObject();
    }

    const test::Standin &m_standin;
    QString m_token;
};

std::vector<qint64> idsFrom(qint64 first, qint64 from, qint64 to)
{
    std::vector<qint64> list{first};
    for (qint64 id = from; id <= to; ++id) {
        if (id != first)
            list.push_back(id);
    }
    return list;
}

// ---------------------------------------------------------------------------
// Milestones and where the time goes

// Named moments of one run, in ms from the moment its figure starts.
using Points = std::map<QString, double>;

struct Phase {
    const char *label;
    const char *from;
    const char *to;
};

// The child's milestones relative to `startName` (the process's start when
// empty), those with `tag` in front taking the place of the same ones
// without it, and the file-start marks of `url` from the core's log
// `logFile`, brought to the same clock.
Points oursPoints(const ChildRun &run, const QString &startName, const QString &tag, const QString &logFile,
                  const QString &url)
{
    Points points;
    const double start = startName.isEmpty() ? 0 : run.at(startName).value_or(std::nan(""));
    for (const auto &[name, t] : run.milestones) {
        if (tag.isEmpty() || !name.startsWith(tag))
            points.try_emplace(name, t - start);
    }
    if (!tag.isEmpty()) {
        for (const auto &[name, t] : run.milestones) {
            if (name.startsWith(tag))
                points[name.mid(tag.size())] = t - start;
        }
    }
    points[QStringLiteral("start")] = 0;
    const double zero = run.number(QStringLiteral("mpvLogZero"));
    if (!std::isnan(zero)) {
        for (const auto &[name, t] : fileStartPoints(MpvLog::read(logFile), url, zero - start))
            points[name] = t;
    }
    // The frame that showed the picture is the one whose render pass holds
    // the core's hand-over of it (the log's times are whole ms).
    const auto shown = points.find(QStringLiteral("frame shown (mpv)"));
    if (shown == points.end())
        return points;
    const double at = shown->second + start;
    const QString framePrefix = tag.trimmed() + QStringLiteral("frame.");
    std::optional<std::array<double, 4>> drawn;
    for (const auto &[key, value] : run.values) {
        const QStringList parts = value.split(QLatin1Char(' '));
        if (!key.startsWith(framePrefix) || parts.size() != 4)
            continue;
        const std::array<double, 4> frame{parts[0].toDouble(), parts[1].toDouble(), parts[2].toDouble(),
                                          parts[3] == QLatin1String("nan") ? std::nan("")
                                                                           : parts[3].toDouble()};
        if (frame[0] <= at + 1.0 && frame[1] >= at - 1.0 && (!drawn || frame[0] < (*drawn)[0]))
            drawn = frame;
    }
    if (drawn) {
        points[QStringLiteral("first video frame render starts")] = (*drawn)[0] - start;
        points[QStringLiteral("first video frame render ends")] = (*drawn)[1] - start;
        points[QStringLiteral("first video frame swapped")] = (*drawn)[2] - start;
        if (std::isnan((*drawn)[3]))
            points.erase(QStringLiteral("first video frame item drawn"));
        else
            points[QStringLiteral("first video frame item drawn")] = (*drawn)[3] - start;
    }
    return points;
}

std::vector<Phase> loadPhases(bool route)
{
    std::vector<Phase> phases;
    if (route) {
        phases = {
            {"push: the PlayerView built (QML, controller, core)", "start", "player route pushed"},
            {"pushed to the render context (the item's first render)", "player route pushed",
             "render context"},
            {"render context to loadfile in the core (window reset, properties)", "render context",
             "loadfile runs"},
        };
    } else {
        phases = {{"open() to loadfile in the core", "start", "loadfile runs"}};
    }
    const std::vector<Phase> media{
        {"loadfile to the stream opened (HTTP request and answer)", "loadfile runs", "stream opened"},
        {"stream opened to the format detected (probe)", "stream opened", "format detected"},
        {"format to the video decoder opening (tracks)", "format detected", "decoder opening"},
        {"video decoder opening (hwdec probes, threads)", "decoder opening", "decoder opened"},
        {"decoder opened to the first frame decoded", "decoder opened", "first frame decoded"},
        {"first frame decoded to the video output configured", "first frame decoded",
         "video output configured"},
        {"video output configured to the render pass that draws the frame", "video output configured",
         "first video frame render starts"},
        {"  in it: work before the scene's pass", "first video frame render starts",
         "first video frame item drawn"},
        {"  in it: the scene's pass (the video drawn in it)", "first video frame item drawn", "first video frame render ends"},
        {"render pass end to the frame swapped", "first video frame render ends",
         "first video frame swapped"},
        {"video output configured to the frame shown (mpv's log)", "video output configured",
         "frame shown (mpv)"},
        {"frame shown to the restart event at the bench", "frame shown (mpv)", "restart event"},
    };
    phases.insert(phases.end(), media.begin(), media.end());
    return phases;
}

std::vector<Phase> startPhases()
{
    return {
        {"exec, dynamic linking, static init", "start", "main"},
        {"application object (QApplication)", "main", "application"},
        {"libmpv load", "application", "libmpv loaded"},
        {"QQuickView (its QML engine)", "libmpv loaded", "view made"},
        {"window service, backdrop", "view made", "backdrop"},
        {"window options, shown", "backdrop", "window prepared"},
        {"theme (style, font, palette)", "window prepared", "theme applied"},
        {"root screen (Main.qml, gates)", "theme applied", "root screen loaded"},
        {"push: the PlayerView built (QML, controller, core)", "push", "player route pushed"},
        {"pushed to the window's first frame (GL context, scene, libmpv's render context)",
         "player route pushed", "first frame"},
        {"first frame to the render context seen", "first frame", "render context"},
        {"render context to loadfile in the core", "render context", "loadfile runs"},
        {"loadfile to the file's opening", "loadfile runs", "opening"},
        {"exec, dynamic linking, until mpv's clock starts", "start", "mpv clock"},
        {"mpv's own start-up to the file's opening (scripts, window)", "mpv clock", "opening"},
        {"opening to the stream opened (HTTP request and answer)", "opening", "stream opened"},
        {"stream opened to the format detected (probe)", "stream opened", "format detected"},
        {"format to the video decoder opening (tracks)", "format detected", "decoder opening"},
        {"video decoder opening (hwdec probes, threads)", "decoder opening", "decoder opened"},
        {"decoder opened to the first frame decoded", "decoder opened", "first frame decoded"},
        {"first frame decoded to the video output configured", "first frame decoded",
         "video output configured"},
        {"video output configured to the render pass that draws the frame", "video output configured",
         "first video frame render starts"},
        {"  in it: work before the scene's pass", "first video frame render starts",
         "first video frame item drawn"},
        {"  in it: the scene's pass (the video drawn in it)", "first video frame item drawn", "first video frame render ends"},
        {"render pass end to the frame swapped", "first video frame render ends",
         "first video frame swapped"},
        {"video output configured to the frame shown (mpv's log)", "video output configured",
         "frame shown (mpv)"},
        {"frame shown to the playing message at the bench", "frame shown (mpv)", "playing message"},
    };
}

double phaseMedian(const Phase &phase, const std::vector<Points> &runs)
{
    std::vector<double> values;
    for (const Points &p : runs) {
        const auto a = p.find(QString::fromLatin1(phase.from));
        const auto b = p.find(QString::fromLatin1(phase.to));
        if (a != p.end() && b != p.end() && !std::isnan(a->second) && !std::isnan(b->second))
            values.push_back(b->second - a->second);
    }
    return median(values);
}

void printPhases(const std::vector<Phase> &phases, const std::vector<Points> &ours,
                 const std::vector<Points> &mpv)
{
    std::printf("\n  where the time goes (medians over the runs, ms)%*s%8s %8s\n", 26, "", "ours", "mpv");
    for (const Phase &phase : phases) {
        const double a = phaseMedian(phase, ours);
        const double b = phaseMedian(phase, mpv);
        if (std::isnan(a) && std::isnan(b))
            continue;
        std::printf("    %-70s %8s %8s\n", phase.label, qPrintable(ms(a)), qPrintable(ms(b)));
    }
}

void printTimeline(const char *who, const Points &points)
{
    std::vector<std::pair<double, QString>> ordered;
    for (const auto &[name, t] : points)
        ordered.emplace_back(t, name);
    std::sort(ordered.begin(), ordered.end());
    std::printf("   %s:\n", who);
    double previous = 0;
    for (const auto &[t, name] : ordered) {
        std::printf("    %8.1f ms  %+8.1f  %s\n", t, t - previous, qPrintable(name));
        previous = t;
    }
}

// ---------------------------------------------------------------------------
// The bench

class Bench
{
public:
    Bench(const test::Standin &standin, Options options)
        : m_standin(standin)
        , m_options(std::move(options))
    {
        m_logs.setAutoRemove(!m_options.keepLogs);
        m_haveMpv = !MpvReference::program().isEmpty();
    }

    bool haveMpv() const { return m_haveMpv; }
    bool failed() const { return m_failed; }
    bool missed() const { return m_missed; }
    const Options &options() const { return m_options; }
    QString logFolder() const { return m_logs.path(); }

    void setTitles(Title movie, Title longMovie, Title series)
    {
        m_movie = std::move(movie);
        m_long = std::move(longMovie);
        m_series = std::move(series);
    }

    // 0. -----------------------------------------------------------------
    bool pickVideoOutput()
    {
        if (!m_options.mpvVideoOutput.isEmpty()) {
            m_videoOutput = m_options.mpvVideoOutput;
            std::printf("\nmpv's video output: %s (as asked)\n",
                        qPrintable(m_videoOutput.join(QLatin1Char(' '))));
            return true;
        }
        struct Candidate {
            const char *label;
            QStringList arguments;
        };
        const std::vector<Candidate> candidates{
            {"gpu --gpu-sw", {QStringLiteral("--vo=gpu"), QStringLiteral("--gpu-sw")}},
            {"gpu-next --gpu-sw", {QStringLiteral("--vo=gpu-next"), QStringLiteral("--gpu-sw")}},
            {"x11", {QStringLiteral("--vo=x11")}},
            {"xv", {QStringLiteral("--vo=xv")}},
        };
        std::printf("\nmpv's video outputs, load to first frame of %s (2 runs each, the picture checked)\n",
                    qPrintable(fileOf(m_movie.url())));
        double best = std::nan("");
        for (const Candidate &c : candidates) {
            std::vector<double> times;
            double lit = 0;
            for (int i = 0; i < 2; ++i) {
                const auto run = mpvLoad(c.arguments, m_movie.url(), QString(), &lit);
                if (!run)
                    break;
                times.push_back(run->at(QStringLiteral("restart event")));
            }
            const double t = times.size() == 2 ? median(times) : std::nan("");
            const bool draws = !std::isnan(t) && lit >= drawnShare;
            std::printf("  %-20s %s\n", c.label,
                        std::isnan(t) ? "does not run here"
                            : draws   ? qPrintable(QStringLiteral("%1 ms (picture on %2 % of the window)")
                                                       .arg(ms(t))
                                                       .arg(int(lit * 100)))
                                      : qPrintable(QStringLiteral("%1 ms, but draws nothing (%2 % lit)")
                                                       .arg(ms(t))
                                                       .arg(int(lit * 100))));
            if (draws && (std::isnan(best) || t < best)) {
                best = t;
                m_videoOutput = c.arguments;
            }
        }
        if (m_videoOutput.isEmpty()) {
            std::printf("  no video output of mpv draws here: no reference\n");
            return false;
        }
        std::printf("  used: %s\n", qPrintable(m_videoOutput.join(QLatin1Char(' '))));
        return true;
    }

    // 1 and 5 -------------------------------------------------------------
    void measureLoad(bool threads)
    {
        std::printf("\n1. load to the first video frame on screen, %s from the stand-in, %d runs\n",
                    qPrintable(fileOf(m_movie.url())), m_options.runs);
        std::vector<double> item, route, reference, one, two;
        std::vector<Points> itemPoints, routePoints, referencePoints;
        bool ok = true;
        for (int i = -1; i < m_options.runs && ok; ++i) {
            const auto ours = oursItemLoad(std::nullopt);
            const auto mpv = m_haveMpv ? mpvLoad(m_videoOutput, m_movie.url(), logFile("mpv-load"), nullptr)
                                       : std::optional<Points>(Points{});
            const auto screen = oursScreenLoad();
            std::optional<Points> t1, t2;
            if (threads) {
                t1 = oursItemLoad(0); // libmpv's own choice
                t2 = oursItemLoad(1);
            }
            ok = ours && mpv && screen && (!threads || (t1 && t2));
            if (!ok)
                break;
            const double mpvMs = m_haveMpv ? mpv->at(QStringLiteral("restart event")) : std::nan("");
            std::printf("  %-8s ours %7s ms   screen route %7s ms   mpv %7s ms", runLabel(i),
                        qPrintable(ms(total(*ours))), qPrintable(ms(total(*screen))), qPrintable(ms(mpvMs)));
            if (threads)
                std::printf("   threads libmpv's: %s ms, 1: %s ms", qPrintable(ms(total(*t1))),
                            qPrintable(ms(total(*t2))));
            std::printf("\n");
            if (m_options.timeline) {
                printTimeline("ours", *ours);
                printTimeline("screen route", *screen);
                if (m_haveMpv)
                    printTimeline("mpv", *mpv);
            }
            if (i < 0)
                continue;
            item.push_back(total(*ours));
            route.push_back(total(*screen));
            itemPoints.push_back(*ours);
            routePoints.push_back(*screen);
            if (m_haveMpv) {
                reference.push_back(mpvMs);
                referencePoints.push_back(*mpv);
            }
            if (threads) {
                one.push_back(total(*t1));
                two.push_back(total(*t2));
            }
        }
        if (!ok) {
            fail("the load could not be measured");
            return;
        }
        m_loadDefault = median(item);
        m_loadOne = median(one);
        m_loadTwo = median(two);
        const double mpvMs = median(reference);
        std::printf("  median   ours %7s ms   screen route %7s ms   mpv %7s ms\n",
                    qPrintable(ms(median(item))), qPrintable(ms(median(route))), qPrintable(ms(mpvMs)));
        judge("load to first frame, ours / mpv", median(item), mpvMs, loadTarget);
        // It also builds the screen, the core and the render context.
        judge("the whole PlayerView route to first frame, ours / mpv", median(route), mpvMs, routeTarget);
        std::printf("\n  the bare pieces:");
        printPhases(loadPhases(false), itemPoints, referencePoints);
        std::printf("\n  the screen route:");
        printPhases(loadPhases(true), routePoints, referencePoints);
    }

    // 2 -------------------------------------------------------------------
    void measureStart()
    {
        std::printf(
            "\n2. process start to the first video frame (stored session, the player opened at once), "
            "%s, %d runs\n",
            qPrintable(fileOf(m_movie.url())), m_options.runs);
        std::vector<double> ours, reference;
        std::vector<Points> oursPointsList, referencePoints;
        for (int i = -1; i < m_options.runs; ++i) {
            const auto program = oursStart();
            const auto mpv = m_haveMpv ? mpvStart(logFile("mpv-start")) : std::optional<Points>(Points{});
            if (!program || !mpv) {
                fail("the start could not be measured");
                return;
            }
            const double mpvMs = m_haveMpv ? mpv->at(QStringLiteral("playing message")) : std::nan("");
            const double oursMs = program->at(QStringLiteral("first video frame swapped"));
            std::printf("  %-8s ours %7s ms   mpv %7s ms\n", runLabel(i), qPrintable(ms(oursMs)),
                        qPrintable(ms(mpvMs)));
            if (m_options.timeline) {
                printTimeline("ours", *program);
                if (m_haveMpv)
                    printTimeline("mpv", *mpv);
            }
            if (i < 0)
                continue;
            ours.push_back(oursMs);
            oursPointsList.push_back(*program);
            if (m_haveMpv) {
                reference.push_back(mpvMs);
                referencePoints.push_back(*mpv);
            }
        }
        std::printf("  median   ours %7s ms   mpv %7s ms\n", qPrintable(ms(median(ours))),
                    qPrintable(ms(median(reference))));
        judge("process start to first frame, ours / mpv", median(ours), median(reference), startTarget);
        printPhases(startPhases(), oursPointsList, referencePoints);
    }

    // 3 -------------------------------------------------------------------
    void measureSwitch()
    {
        std::printf("\n3. the next episode in a running player, %s after %d ms of %s, %d runs\n",
                    qPrintable(fileOf(m_series.nextUrl())), switchAfterMs, qPrintable(fileOf(m_series.url())),
                    m_options.runs);
        std::vector<double> ours, reference;
        std::vector<Points> oursPointsList, referencePoints;
        for (int i = -1; i < m_options.runs; ++i) {
            const auto screen = oursSwitch();
            const auto mpv = m_haveMpv ? mpvSwitch(logFile("mpv-switch")) : std::optional<Points>(Points{});
            if (!screen || !mpv) {
                fail("the switch could not be measured");
                return;
            }
            const double mpvMs = m_haveMpv ? mpv->at(QStringLiteral("restart event")) : std::nan("");
            std::printf("  %-8s ours %7s ms   mpv %7s ms\n", runLabel(i), qPrintable(ms(total(*screen))),
                        qPrintable(ms(mpvMs)));
            if (m_options.timeline) {
                printTimeline("ours", *screen);
                if (m_haveMpv)
                    printTimeline("mpv", *mpv);
            }
            if (i < 0)
                continue;
            ours.push_back(total(*screen));
            oursPointsList.push_back(*screen);
            if (m_haveMpv) {
                reference.push_back(mpvMs);
                referencePoints.push_back(*mpv);
            }
        }
        std::printf("  median   ours %7s ms   mpv %7s ms\n", qPrintable(ms(median(ours))),
                    qPrintable(ms(median(reference))));
        judge("next episode to its first frame, ours / mpv", median(ours), median(reference), switchTarget);
        std::vector<Phase> phases = loadPhases(true);
        phases.front() = {"replaceCurrent: the old screen gone, the new PlayerView built", "start",
                          "replaced"};
        phases.insert(phases.begin() + 1,
                      {"replaced to the new player created", "replaced", "player created"});
        phases.at(2) = {"player created to the render context (the item's first render)", "player created",
                        "render context"};
        phases.push_back({"(alongside) replaceCurrent to the old core destroyed", "start", "old core gone"});
        printPhases(phases, oursPointsList, referencePoints);
    }

    // 6 ------------------------------------------------------------------
    void measureCycles()
    {
        std::printf("\n6. memory over %d openings and closings of the player (%s)\n", playerCycles,
                    qPrintable(fileOf(m_movie.url())));
        std::map<QString, QString> variables = oursEnvironment(std::nullopt, QString());
        variables[QString::fromLatin1(bench::modeVariable)] = QStringLiteral("cycles");
        variables[QString::fromLatin1(itemVariable)] = compact(m_movie.item);
        variables[QString::fromLatin1(sourceVariable)] = compact(m_movie.source);
        variables[QString::fromLatin1(cyclesVariable)] = QString::number(playerCycles);
        variables[QString::fromLatin1(settleVariable)] = QString::number(cycleSettleMs);
        const ChildRun run = runChild(programBinary, variables, playerCycles * 60000);
        std::vector<double> rss;
        for (int i = 1; i <= playerCycles; ++i)
            rss.push_back(run.number(QStringLiteral("cycleRssKb%1").arg(i)));
        if (!run.ok || std::any_of(rss.begin(), rss.end(), [](double kb) { return !(kb > 0); })) {
            fail("the player cycles could not be measured");
            return;
        }
        std::printf("  RSS after each closing (MiB):");
        for (double kb : rss)
            std::printf(" %.1f", kb / 1024);
        std::printf("\n  growth after the first: %+.1f MiB over %d cycles\n", (rss.back() - rss.front()) / 1024,
                    playerCycles - 1);
        const double ratio = rss.back() / rss.front();
        const bool ok = ratio <= cyclesTarget;
        m_missed = m_missed || !ok;
        std::printf("  RSS after the last closing / after the first = %.3fx, target <= %.2fx: %s\n", ratio,
                    cyclesTarget, ok ? "ok" : "MISSED");
    }

    // 4 and 5 -------------------------------------------------------------
    struct Playing {
        double cpuPercent = std::nan("");
        double framesPerSecond = std::nan("");
        double wallMs = std::nan("");
        std::map<QString, QString> counters;
        // CPU ms by thread over the measure.
        std::map<QString, double> threads;
        bool dropped() const
        {
            for (const char *name : {"frame-drop-count", "decoder-frame-drop-count"}) {
                const auto it = counters.find(QString::fromLatin1(name));
                if (it != counters.end() && it->second.toLongLong() > 0)
                    return true;
            }
            return false;
        }
        QString countersText() const
        {
            QStringList parts;
            for (const char *name : {"frame-drop-count", "decoder-frame-drop-count", "vo-delayed-frame-count",
                                     "mistimed-frame-count"}) {
                const auto it = counters.find(QString::fromLatin1(name));
                parts << QStringLiteral("%1 %2").arg(
                    QString::fromLatin1(name), it == counters.end() ? QStringLiteral("n/a") : it->second);
            }
            return parts.join(QStringLiteral(", "));
        }
    };

    void measurePlaying(bool threads)
    {
        std::printf(
            "\n4. CPU while playing %s for %d s with the controls hidden (user + system, %% of one core), "
            "%d run(s)\n",
            qPrintable(fileOf(m_long.url())), m_options.cpuSeconds, m_options.cpuRuns);
        std::vector<double> ours, reference, one, two;
        Playing lastOurs, lastMpv, lastOne, lastTwo;
        for (int i = 0; i < m_options.cpuRuns; ++i) {
            const auto a = oursPlaying(std::nullopt);
            const auto b = m_haveMpv ? mpvPlaying(m_videoOutput, m_options.cpuSeconds)
                                     : std::optional<Playing>(Playing{});
            std::optional<Playing> c, d;
            if (threads) {
                c = oursPlaying(0); // libmpv's own choice
                d = oursPlaying(1);
            }
            if (!a || !b || (threads && (!c || !d))) {
                fail("the playback could not be measured");
                return;
            }
            std::printf("  run %d    ours %5.1f %% (%.1f frames/s swapped)   mpv %5s %%", i + 1,
                        a->cpuPercent, a->framesPerSecond, qPrintable(ms(b->cpuPercent)));
            if (threads)
                std::printf("   threads libmpv's: %.1f %%, 1: %.1f %%", c->cpuPercent, d->cpuPercent);
            std::printf("\n");
            ours.push_back(a->cpuPercent);
            reference.push_back(b->cpuPercent);
            lastOurs = *a;
            lastMpv = *b;
            if (threads) {
                one.push_back(c->cpuPercent);
                two.push_back(d->cpuPercent);
                lastOne = *c;
                lastTwo = *d;
            }
        }
        // mpv's GPU renderer draws through OpenGL on the same software
        // rasteriser as ours; when another output was picked, its figure is
        // shown beside (half the time: a rate needs no more).
        const QStringList gpu{QStringLiteral("--vo=gpu"), QStringLiteral("--gpu-sw")};
        if (m_haveMpv && m_videoOutput != gpu) {
            if (const auto g = mpvPlaying(gpu, std::max(1, m_options.cpuSeconds / 2)))
                std::printf("  for comparison, mpv --vo=gpu --gpu-sw (OpenGL, like ours): %.1f %% (ours / "
                            "it: %.2fx)\n",
                            g->cpuPercent, median(ours) / g->cpuPercent);
        }
        std::printf("  frames, ours: %s\n", qPrintable(lastOurs.countersText()));
        if (m_haveMpv)
            std::printf("  frames, mpv:  %s\n", qPrintable(lastMpv.countersText()));
        // The bare pieces (the item alone in its window) playing the same
        // clip, for what the screen adds (half the time too).
        const auto bare = oursBarePlaying(std::max(1, m_options.cpuSeconds / 2));
        if (bare)
            std::printf(
                "  the bare pieces (MpvVideoItem alone in the window): %.1f %% (%.1f frames/s swapped)\n",
                bare->cpuPercent, bare->framesPerSecond);
        std::vector<std::pair<const char *, const Playing *>> columns{{"ours", &lastOurs}};
        if (bare)
            columns.emplace_back("bare", &*bare);
        if (m_haveMpv)
            columns.emplace_back("mpv", &lastMpv);
        printThreads(columns);
        std::printf("  median   ours %5.1f %%   mpv %5s %%\n", median(ours),
                    qPrintable(ms(median(reference))));
        judge("CPU while playing, ours / mpv", median(ours), median(reference), cpuTarget);
        if (lastOurs.dropped()) {
            m_missed = true;
            std::printf("  ours dropped frames: MISSED (target: none)\n");
        } else {
            std::printf("  ours dropped no frame: ok\n");
        }
        if (!threads)
            return;

        std::printf(
            "\n5. decoder threads (vd-lavc-threads), ours: load to first frame (figure 1) and playback "
            "(figure 4)\n");
        struct Row {
            const char *label;
            double load;
            double cpu;
            const Playing *playing;
        };
        // "ours" plays with the program's own setting (2).
        const std::vector<Row> rows{{"libmpv's default", m_loadOne, median(one), &lastOne},
                                    {"1", m_loadTwo, median(two), &lastTwo},
                                    {"2 (the program's)", m_loadDefault, median(ours), &lastOurs}};
        const Row *fastest = nullptr;
        for (const Row &row : rows) {
            std::printf("  %-18s load %7s ms   CPU %5.1f %%   %s\n", row.label, qPrintable(ms(row.load)),
                        row.cpu, qPrintable(row.playing->countersText()));
            if (!row.playing->dropped() && !std::isnan(row.load) && (!fastest || row.load < fastest->load))
                fastest = &row;
        }
        if (fastest)
            std::printf("  fastest with no dropped frame: %s (%s ms)\n", fastest->label,
                        qPrintable(ms(fastest->load)));
        else
            std::printf("  every setting dropped frames\n");
    }

private:
    // Where the CPU went, by thread, in % of one core over the measure.
    void printThreads(const std::vector<std::pair<const char *, const Playing *>> &columns) const
    {
        std::map<QString, std::vector<double>> rows;
        for (size_t c = 0; c < columns.size(); ++c) {
            for (const auto &[name, used] : columns[c].second->threads) {
                std::vector<double> &row = rows[name];
                row.resize(columns.size(), 0.0);
                row[c] = used / columns[c].second->wallMs * 100.0;
            }
        }
        std::vector<std::pair<QString, std::vector<double>>> ordered(rows.begin(), rows.end());
        const auto sum = [](const std::vector<double> &row) {
            double total = 0;
            for (const double v : row)
                total += v;
            return total;
        };
        std::sort(ordered.begin(), ordered.end(),
                  [&sum](const auto &a, const auto &b) { return sum(a.second) > sum(b.second); });
        std::printf("  CPU by thread (%% of one core, last run)%*s", 33, "");
        for (const auto &[label, playing] : columns)
            std::printf(" %8s", label);
        std::printf("\n");
        for (auto &[name, row] : ordered) {
            row.resize(columns.size(), 0.0);
            if (sum(row) < 0.5)
                continue;
            std::printf("    %-70s", qPrintable(name));
            for (const double v : row)
                std::printf(" %8.1f", v);
            std::printf("\n");
        }
    }

    static const char *runLabel(int i)
    {
        static QByteArray label;
        label = i < 0 ? QByteArrayLiteral("warm-up") : QByteArray("run ") + QByteArray::number(i + 1);
        return label.constData();
    }

    static QString fileOf(const QString &url) { return url.section(QLatin1Char('/'), -1); }

    static double total(const Points &points)
    {
        const auto it = points.find(QStringLiteral("first video frame swapped"));
        return it == points.end() ? std::nan("") : it->second;
    }

    QString logFile(const QString &name)
    {
        return m_logs.filePath(QStringLiteral("%1-%2.log").arg(name).arg(++m_logCount));
    }

    void fail(const char *what)
    {
        std::printf("  %s\n", what);
        m_failed = true;
    }

    void judge(const char *what, double ours, double reference, double target)
    {
        if (!m_haveMpv || std::isnan(reference)) {
            std::printf("  %s: no ratio, the reference (the mpv program) is missing\n", what);
            return;
        }
        const double ratio = ours / reference;
        const bool ok = ratio <= target;
        m_missed = m_missed || !ok;
        std::printf("  %s = %.2fx, target <= %.2fx: %s\n", what, ratio, target, ok ? "ok" : "MISSED");
    }

    std::map<QString, QString> oursEnvironment(std::optional<int> threads, const QString &logPrefix) const
    {
        std::map<QString, QString> variables{
            {QString::fromLatin1(bench::backendVariable), m_standin.baseUrl()},
            {QString::fromLatin1(optionsVariable), m_options.oursExtra.join(QLatin1Char('\n'))},
            {QString::fromLatin1(propertiesVariable), m_options.oursProperties.join(QLatin1Char('\n'))},
        };
        if (threads)
            variables[QString::fromLatin1(threadsVariable)] = QString::number(*threads);
        if (!logPrefix.isEmpty())
            variables[QString::fromLatin1(mpvLogVariable)] = logPrefix;
        return variables;
    }

    // Ours ----------------------------------------------------------------

    std::optional<Points> oursItemLoad(std::optional<int> threads)
    {
        const QString prefix = logFile(QStringLiteral("ours-item"));
        std::map<QString, QString> variables = oursEnvironment(threads, prefix);
        variables[QString::fromLatin1(urlVariable)] = m_movie.url();
        const ChildRun run = runChild(itemBinary, variables, 40000);
        if (!run.ok || !run.at(QStringLiteral("first video frame swapped")))
            return std::nullopt;
        warnIfDark("ours (bare item)", run);
        return oursPoints(run, QStringLiteral("open"), QString(), mpvLogFile(prefix, 1), m_movie.url());
    }

    std::optional<Points> oursScreenLoad()
    {
        const QString prefix = logFile(QStringLiteral("ours-screen"));
        std::map<QString, QString> variables = oursEnvironment(std::nullopt, prefix);
        variables[QString::fromLatin1(bench::modeVariable)] = QStringLiteral("screen");
        variables[QString::fromLatin1(itemVariable)] = compact(m_movie.item);
        variables[QString::fromLatin1(sourceVariable)] = compact(m_movie.source);
        const ChildRun run = runChild(programBinary, variables, 60000);
        if (!run.ok || !run.at(QStringLiteral("first video frame swapped")))
            return std::nullopt;
        warnIfDark("ours (screen route)", run);
        return oursPoints(run, QStringLiteral("push"), QString(), mpvLogFile(prefix, 1), m_movie.url());
    }

    std::optional<Points> oursStart()
    {
        const StoredSession stored(seed::demoLogin, seed::demoPassword);
        if (!stored.ok())
            return std::nullopt;
        const QString prefix = logFile(QStringLiteral("ours-start"));
        std::map<QString, QString> variables = oursEnvironment(std::nullopt, prefix);
        variables.merge(stored.environment());
        variables[QString::fromLatin1(bench::modeVariable)] = QStringLiteral("start");
        variables[QString::fromLatin1(itemVariable)] = compact(m_movie.item);
        variables[QString::fromLatin1(sourceVariable)] = compact(m_movie.source);
        const ChildRun run = runChild(programBinary, variables, 60000);
        if (!run.ok || !run.at(QStringLiteral("first video frame swapped")))
            return std::nullopt;
        warnIfDark("ours (start)", run);
        if (run.text(QStringLiteral("window")) != QLatin1String("640x360"))
            std::printf("  (ours drew its first frame at %s)\n",
                        qPrintable(run.text(QStringLiteral("window"))));
        return oursPoints(run, QString(), QString(), mpvLogFile(prefix, 1), m_movie.url());
    }

    std::optional<Points> oursSwitch()
    {
        const QString prefix = logFile(QStringLiteral("ours-switch"));
        std::map<QString, QString> variables = oursEnvironment(std::nullopt, prefix);
        variables[QString::fromLatin1(bench::modeVariable)] = QStringLiteral("switch");
        variables[QString::fromLatin1(itemVariable)] = compact(m_series.item);
        variables[QString::fromLatin1(sourceVariable)] = compact(m_series.source);
        variables[QString::fromLatin1(nextSourceVariable)] = compact(m_series.next);
        variables[QString::fromLatin1(settleVariable)] = QString::number(switchAfterMs);
        const ChildRun run = runChild(programBinary, variables, 60000);
        if (!run.ok || !run.at(QStringLiteral("next first video frame swapped")))
            return std::nullopt;
        warnIfDark("ours (next episode)", run);
        // The replacing route's milestones carry "next "; its core is the
        // child's second.
        Points points = oursPoints(run, QStringLiteral("replace"), QStringLiteral("next "),
                                   mpvLogFile(prefix, 2), m_series.nextUrl());
        // The first core's last line: it has quit and is destroyed.
        const MpvLog first = MpvLog::read(mpvLogFile(prefix, 1));
        const double zero = run.number(QStringLiteral("mpvLogZero"));
        if (!first.isEmpty() && !std::isnan(zero))
            points[QStringLiteral("old core gone")] = zero + first.lines().back().seconds * 1000.0
                - run.at(QStringLiteral("replace")).value_or(std::nan(""));
        return points;
    }

    std::optional<Playing> oursPlaying(std::optional<int> threads)
    {
        std::map<QString, QString> variables = oursEnvironment(threads, QString());
        variables[QString::fromLatin1(bench::modeVariable)] = QStringLiteral("playing");
        variables[QString::fromLatin1(itemVariable)] = compact(m_long.item);
        variables[QString::fromLatin1(sourceVariable)] = compact(m_long.source);
        variables[QString::fromLatin1(playSecondsVariable)] = QString::number(m_options.cpuSeconds);
        return playingOf(runChild(programBinary, variables, (m_options.cpuSeconds + 60) * 1000));
    }

    std::optional<Playing> oursBarePlaying(int seconds)
    {
        std::map<QString, QString> variables = oursEnvironment(std::nullopt, QString());
        variables[QString::fromLatin1(bench::modeVariable)] = QStringLiteral("playing");
        variables[QString::fromLatin1(urlVariable)] = m_long.url();
        variables[QString::fromLatin1(playSecondsVariable)] = QString::number(seconds);
        return playingOf(runChild(itemBinary, variables, (seconds + 60) * 1000));
    }

    static std::optional<Playing> playingOf(const ChildRun &run)
    {
        const double cpu = run.number(QStringLiteral("cpuMs"));
        const double wall = run.number(QStringLiteral("wallMs"));
        if (!run.ok || std::isnan(cpu) || !(wall > 0))
            return std::nullopt;
        Playing playing;
        playing.cpuPercent = cpu / wall * 100.0;
        playing.framesPerSecond = run.number(QStringLiteral("framesSwapped")) / wall * 1000.0;
        playing.wallMs = wall;
        for (const char *name : {"frame-drop-count", "decoder-frame-drop-count", "vo-delayed-frame-count",
                                 "mistimed-frame-count"})
            playing.counters[QString::fromLatin1(name)] = run.text(QString::fromLatin1(name));
        for (const auto &[key, value] : run.values) {
            if (key.startsWith(QLatin1String("thread.")))
                playing.threads[key.mid(7)] = value.toDouble();
        }
        return playing;
    }

    void warnIfDark(const char *who, const ChildRun &run)
    {
        const double lit = run.number(QStringLiteral("lit"));
        if (!(lit >= drawnShare))
            std::printf("  (%s: the picture lit only %.0f %% of the window)\n", who, lit * 100);
    }

    // mpv -----------------------------------------------------------------

    MpvReference::Launch launch(const QStringList &videoOutput, const QString &log) const
    {
        MpvReference::Launch l;
        l.videoOutput = videoOutput;
        l.extra = m_options.mpvExtra;
        l.logFile = log;
        return l;
    }

    // Idle with its window, as ours waits with its render context: the same
    // settle time, then loadfile to playback restart.
    std::optional<Points> mpvLoad(const QStringList &videoOutput, const QString &url, const QString &log,
                                  double *litOut)
    {
        MpvReference mpv;
        if (!mpv.start(launch(videoOutput, log), 15000))
            return std::nullopt;
        MpvReference::pause(500);
        const std::optional<qint64> sent = mpv.send(QJsonArray{QStringLiteral("loadfile"), url});
        const std::optional<qint64> restart = sent
            ? mpv.waitForEvent(QStringLiteral("playback-restart"), *sent, 15000)
            : std::nullopt;
        if (!restart)
            return std::nullopt;
        if (litOut) {
            MpvReference::pause(100);
            QScreen *screen = QGuiApplication::primaryScreen();
            *litOut = screen ? litShare(screen->grabWindow(0, 0, 0, 640, 360).toImage()) : 0;
        }
        mpv.stop();
        return mpvPoints(log, url, double(*restart - *sent) / 1e6);
    }

    std::optional<Points> mpvSwitch(const QString &log)
    {
        MpvReference mpv;
        if (!mpv.start(launch(m_videoOutput, log), 15000))
            return std::nullopt;
        const std::optional<qint64> first = mpv.send(QJsonArray{QStringLiteral("loadfile"), m_series.url()});
        if (!first || !mpv.waitForEvent(QStringLiteral("playback-restart"), *first, 15000))
            return std::nullopt;
        MpvReference::pause(switchAfterMs);
        const std::optional<qint64> sent = mpv.send(
            QJsonArray{QStringLiteral("loadfile"), m_series.nextUrl()});
        const std::optional<qint64> restart = sent
            ? mpv.waitForEvent(QStringLiteral("playback-restart"), *sent, 15000)
            : std::nullopt;
        if (!restart)
            return std::nullopt;
        mpv.stop();
        return mpvPoints(log, m_series.nextUrl(), double(*restart - *sent) / 1e6);
    }

    // The marks of mpv's log with its loadfile as the start (the command
    // is read at once from the socket), and the measured restart.
    static Points mpvPoints(const QString &log, const QString &url, double restartMs)
    {
        const MpvLog parsed = MpvLog::read(log);
        Points points;
        if (const auto loadfile = parsed.find(u"cplayer", u"Run command: loadfile", 0, url))
            points = fileStartPoints(parsed, url, -parsed.lines()[*loadfile].seconds * 1000.0);
        points[QStringLiteral("restart event")] = restartMs;
        return points;
    }

    std::optional<Points> mpvStart(const QString &log)
    {
        MpvReference mpv;
        MpvReference::Launch l = launch(m_videoOutput, log);
        l.url = m_movie.url();
        l.playingMessage = playingMarker;
        if (!mpv.start(l, 15000))
            return std::nullopt;
        const std::optional<qint64> playing = mpv.waitForOutput(playingMarker, 30000);
        if (!playing)
            return std::nullopt;
        const double playingMs = double(*playing - mpv.startedNs()) / 1e6;
        mpv.stop();
        // mpv prints the message as it completes the restart: its log's
        // line of that moment puts the log on the bench's clock.
        const MpvLog parsed = MpvLog::read(log);
        Points points;
        if (const auto restart = parsed.find(u"cplayer", u"playback restart complete")) {
            const double zero = playingMs - parsed.lines()[*restart].seconds * 1000.0;
            points = fileStartPoints(parsed, QString(), zero);
            points[QStringLiteral("mpv clock")] = zero;
        }
        points[QStringLiteral("start")] = 0;
        points[QStringLiteral("playing message")] = playingMs;
        return points;
    }

    std::optional<Playing> mpvPlaying(const QStringList &videoOutput, int seconds)
    {
        MpvReference mpv;
        if (!mpv.start(launch(videoOutput, QString()), 15000))
            return std::nullopt;
        const std::optional<qint64> sent = mpv.send(QJsonArray{QStringLiteral("loadfile"), m_long.url()});
        if (!sent || !mpv.waitForEvent(QStringLiteral("playback-restart"), *sent, 15000))
            return std::nullopt;
        MpvReference::pause(playingMeasureFromMs);
        const QString pid = QString::number(mpv.pid());
        const std::optional<double> cpuFrom = mpv.cpuMs();
        const std::map<QString, double> threadsFrom = threadCpuMs(pid);
        const qint64 from = bench::monotonicNs();
        MpvReference::pause(seconds * 1000);
        const std::optional<double> cpuTo = mpv.cpuMs();
        const std::map<QString, double> threadsTo = threadCpuMs(pid);
        const double wall = double(bench::monotonicNs() - from) / 1e6;
        if (!cpuFrom || !cpuTo)
            return std::nullopt;
        Playing playing;
        playing.cpuPercent = (*cpuTo - *cpuFrom) / wall * 100.0;
        playing.wallMs = wall;
        for (const auto &[name, used] : threadsTo) {
            const auto before = threadsFrom.find(name);
            playing.threads[name] = used - (before == threadsFrom.end() ? 0 : before->second);
        }
        for (const char *name : {"frame-drop-count", "decoder-frame-drop-count", "vo-delayed-frame-count",
                                 "mistimed-frame-count"}) {
            const std::optional<QJsonValue> value = mpv.property(QString::fromLatin1(name));
            playing.counters[QString::fromLatin1(name)] = value ? QString::number(value->toInteger())
                                                                : QStringLiteral("n/a");
        }
        mpv.stop();
        return playing;
    }

    const test::Standin &m_standin;
    Options m_options;
    QTemporaryDir m_logs;
    int m_logCount = 0;
    bool m_haveMpv = false;
    QStringList m_videoOutput;
    Title m_movie;
    Title m_long;
    Title m_series;
    double m_loadDefault = std::nan("");
    double m_loadOne = std::nan("");
    double m_loadTwo = std::nan("");
    bool m_failed = false;
    bool m_missed = false;
};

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
        } else if (a == QLatin1String("--cpu-seconds") && !next.isEmpty()) {
            number(options.cpuSeconds, 1);
        } else if (a == QLatin1String("--cpu-runs") && !next.isEmpty()) {
            number(options.cpuRuns, 1);
        } else if (a == QLatin1String("--mpv-vo") && !next.isEmpty()) {
            options.mpvVideoOutput = next.split(QLatin1Char(' '), Qt::SkipEmptyParts);
            ++i;
        } else if (a == QLatin1String("--mpv-option") && !next.isEmpty()) {
            options.mpvExtra << next;
            ++i;
        } else if (a == QLatin1String("--ours-option") && next.contains(QLatin1Char('='))) {
            options.oursExtra << next;
            ++i;
        } else if (a == QLatin1String("--ours-property") && next.contains(QLatin1Char('='))) {
            options.oursProperties << next;
            ++i;
        } else if (a == QLatin1String("--timeline")) {
            options.timeline = true;
        } else if (a == QLatin1String("--keep-logs")) {
            options.keepLogs = true;
        } else {
            std::fprintf(stderr,
                         "usage: bench_player [--runs N] [--only load|start|switch|playing|threads|cycles]\n"
                         "                    [--cpu-seconds N] [--cpu-runs N] [--mpv-vo \"--vo=x11 ...\"]\n"
                         "                    [--mpv-option ARG]... [--ours-option NAME=VALUE]...\n"
                         "                    [--ours-property NAME=VALUE]... [--timeline] [--keep-logs]\n");
            std::exit(2);
        }
    }
    return options;
}

} // namespace

int main(int argc, char **argv)
{
    // Whole lines, so that the children's and Qt's messages on stderr never
    // cut through a figure.
    std::setvbuf(stdout, nullptr, _IOLBF, 0);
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
    if (!test::waitForStandinMedia(standin)) {
        std::fprintf(stderr, "the stand-in's clips were not made in time\n");
        return 2;
    }
    const StoredSession reader(seed::demoLogin, seed::demoPassword);
    if (!reader.ok()) {
        std::fprintf(stderr, "no session at the stand-in\n");
        return 2;
    }
    const Catalog catalog(standin, reader.session().accessToken);
    const auto movie = catalog.movie(idsFrom(ids::movieWithThreeGroups, 1, 80),
                                     QStringLiteral("filme-0.mp4"));
    const auto longMovie = catalog.movie(idsFrom(ids::movieWithThreeGroups, 1, 80),
                                         QStringLiteral("filme-2.mp4"));
    const auto series = catalog.episodes(idsFrom(ids::showcaseSeries, 300, 360),
                                         QStringLiteral("episodio-0.mp4"), QStringLiteral("episodio-1.mp4"));
    if (!movie || !longMovie || !series) {
        std::fprintf(stderr,
                     "the stand-in's catalog has no source of filme-0, filme-2 or two episodes in a row\n");
        return 2;
    }

    Bench bench(standin, options);
    bench.setTitles(*movie, *longMovie, *series);
    std::printf("player against mpv, LIBGL_ALWAYS_SOFTWARE=%s, %d runs",
                qgetenv("LIBGL_ALWAYS_SOFTWARE").constData(), options.runs);
    if (!options.oursExtra.isEmpty() || !options.oursProperties.isEmpty())
        std::printf(", our cores with %s",
                    qPrintable((options.oursExtra + options.oursProperties).join(QLatin1Char(' '))));
    std::printf("\n");
    if (options.keepLogs)
        std::printf("logs in %s\n", qPrintable(bench.logFolder()));
    if (!bench.haveMpv()) {
        std::printf(
            "\nthe reference is missing: the mpv program is not installed (scripts/setup installs it); "
            "only our figures follow, without ratios\n");
    } else if (!bench.pickVideoOutput()) {
        return 2;
    }
    const bool threads = options.only.isEmpty() || options.only == QLatin1String("threads");
    if (wanted("load") || threads)
        bench.measureLoad(threads);
    if (wanted("start"))
        bench.measureStart();
    if (wanted("switch"))
        bench.measureSwitch();
    if (wanted("playing") || threads)
        bench.measurePlaying(threads);
    if (wanted("cycles"))
        bench.measureCycles();
    return bench.failed() ? 2 : bench.missed() ? 1 : 0;
}
