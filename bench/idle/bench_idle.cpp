// What a screen costs while nobody touches it. Each screen is
// opened against the stand-in under the software renderer at the size the
// window opens at and at the size it is maximised to here, left to settle
// (its pictures in, a rotation of the backdrop and its cross-fade over), and
// then watched for a fixed window: frames swapped, and the process's CPU time
// over the wall time. The window starts at the same point of the backdrop's
// 7 s period every time; by default it spans two periods, so the figure is
// the long-run cost. An empty window with a static rectangle is measured the
// same way in the same run as the reference.
//
// At rest a screen may only draw the paced steps of the backdrop's
// cross-fades and the text cursor's blinks: the program exits with 1 when a
// screen draws more frames than those need, at any size, or uses more than
// 20 % of one core at the size the window opens at. The validation page's
// loading step animates its spinner on purpose: its frames are not judged,
// its CPU is, at every size (the session gate waits on it).
// The home and what opens over it (of `demo`, as the program's navigator
// shows them) are measured the same way: the home with its banner in view
// (the banner rotates on purpose: shown, not judged), the home scrolled so
// that the banner is out of view, the settings overlay over the home, a
// title's page, and a player paused after its first frame, once its
// controls have hidden.
// "gate" (the sign-in screen as the program shows it, under the session
// gate), "backdrop" (the backdrop alone) and "panel" (one frosted panel over
// it) run only when named.
//
//     bench_idle [--seconds N] [--settle-ms N] [--only NAME] [--size WxH] [--trace]

#include "support/PlayerScene.h"
#include "support/PrehomeScene.h"

#include "controller/gate/AuthController.h"
#include "core/Clock.h"
#include "demo/DemoBackdropController.h"
#include "support/Standin.h"
#include "support/SceneWaits.h"
#include "support/TaskRunner.h"
#include "widget/PacedTimeline.h"

#include <QCursor>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QGuiApplication>
#include <QQuickItem>
#include <QQuickWindow>
#include <QScreen>
#include <QStyleHints>

#include <sys/resource.h>

#include <atomic>
#include <cmath>
#include <cstdio>
#include <functional>
#include <vector>

using namespace telvora;
namespace seed = telvora::test::standin_seed;
namespace ids = telvora::test::title_seed;

namespace {

constexpr double cpuLimitPercent = 20.0;
// The size the window opens at: the CPU limit is held there. Maximised the
// same frames cost more (the software renderer's cost grows with the pixels);
// that figure is printed, not judged.
const QSize openingSize(1280, 720);
// The hero image's cross-fade; the texts' (420 ms) steps inside it.
constexpr int crossFadeMs = 620;
// The frosted panels blur again twice during a cross-fade (as the new image
// has come in by a third and by two) and once at its end; each blur costs one
// frame more.
constexpr int blursPerFade = 3;
// Frames a rotation may add beyond those: the new image arriving, the frame
// that ends the fade.
constexpr int framesPerRotationSlack = 4;
constexpr int framesSlack = 3;

struct Options {
    int seconds = 14;
    int settleMs = 2000;
    QString only;
    // The size the window opens at and the size it is maximised to here.
    QList<QSize> sizes{QSize(1280, 720), QSize(1920, 1080)};
    bool trace = false; // prints the time of every frame
};

struct Sample {
    int frames = 0;
    double cpuPercent = 0;
    double seconds = 0;
    int rotations = 0;
    int allowedFrames = 0; // -1: not held to a frame budget
};

double processCpuSeconds()
{
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    const auto seconds = [](const timeval &t) { return double(t.tv_sec) + double(t.tv_usec) / 1e6; };
    return seconds(usage.ru_utime) + seconds(usage.ru_stime);
}

// Runs the event loop for `ms` of real time.
void runFor(int ms)
{
    QEventLoop loop;
    ClockTimer *timer = Clock::instance().createTimer(&loop);
    timer->setSingleShot(true);
    QObject::connect(timer, &ClockTimer::timeout, &loop, &QEventLoop::quit);
    timer->start(ms);
    loop.exec();
}

QList<DemoBackdropController *> backdropControllers(QQuickItem *root)
{
    QList<DemoBackdropController *> controllers;
    for (QQuickItem *backdrop : test::itemsNamed(root, u"demoBackdrop")) {
        if (auto *c = backdrop->property("controller").value<DemoBackdropController *>())
            controllers << c;
    }
    return controllers;
}

// Waits for the next rotation of the screen's backdrop (none: at once).
bool waitForRotation(QQuickItem *root)
{
    const QList<DemoBackdropController *> controllers = backdropControllers(root);
    if (controllers.isEmpty())
        return true;
    bool rotated = false;
    QList<QMetaObject::Connection> connections;
    for (DemoBackdropController *c : controllers)
        connections << QObject::connect(c, &DemoBackdropController::currentIndexChanged,
                                        [&rotated] { rotated = true; });
    const bool ok = test::spinUntil([&rotated] { return rotated; },
                                    DemoBackdropController::rotationIntervalMs + 5000);
    for (const auto &c : connections)
        QObject::disconnect(c);
    return ok;
}

Sample measure(QQuickWindow *window, QQuickItem *root, const Options &options)
{
    std::atomic<int> frames{0};
    QElapsedTimer wall;
    const bool trace = options.trace;
    const auto swapped = QObject::connect(
        window, &QQuickWindow::frameSwapped, window,
        [&frames, &wall, trace] {
            ++frames;
            if (trace)
                std::fprintf(stderr, "frame at %lld ms\n", wall.elapsed());
        },
        Qt::DirectConnection);
    int rotations = 0;
    QList<QMetaObject::Connection> rotated;
    for (DemoBackdropController *controller : backdropControllers(root)) {
        rotated << QObject::connect(controller, &DemoBackdropController::currentIndexChanged,
                                    [&rotations, &wall, trace] {
                                        ++rotations;
                                        if (trace)
                                            std::fprintf(stderr, "rotation at %lld ms\n", wall.elapsed());
                                    });
    }

    const double cpuBefore = processCpuSeconds();
    wall.start();
    runFor(options.seconds * 1000);
    const double cpu = processCpuSeconds() - cpuBefore;
    const double seconds = double(wall.nsecsElapsed()) / 1e9;

    QObject::disconnect(swapped);
    for (const auto &c : rotated)
        QObject::disconnect(c);

    Sample sample;
    sample.frames = frames.load();
    sample.cpuPercent = 100.0 * cpu / seconds;
    sample.seconds = seconds;
    sample.rotations = rotations;
    return sample;
}

// What the frames of an idle screen may be: the paced steps of the
// cross-fades of the rotations seen (with the blurs they call for), and a
// frame per cursor blink while a text field has the focus.
int frameBudget(QQuickWindow *window, const Sample &sample)
{
    const int steps = (crossFadeMs + PacedTimeline::defaultIntervalMs - 1) / PacedTimeline::defaultIntervalMs;
    const int perFade = steps + blursPerFade + framesPerRotationSlack;
    int budget = sample.rotations * perFade + framesSlack;
    const QQuickItem *focused = window->activeFocusItem();
    if (focused && focused->inherits("QQuickTextInput")) {
        const int flash = QGuiApplication::styleHints()->cursorFlashTime();
        if (flash > 0)
            budget += int(std::ceil(sample.seconds * 1000.0 / (flash / 2.0))) + 1;
    }
    return budget;
}

// After `settleMs`, the screen watched at rest, with the frames it may draw
// (none judged when it animates on purpose).
Sample sampleAtRest(QQuickWindow *window, QQuickItem *root, const Options &options, int settleMs,
                    bool animatesOnPurpose)
{
    runFor(settleMs);
    Sample sample = measure(window, root, options);
    sample.allowedFrames = animatesOnPurpose ? -1 : frameBudget(window, sample);
    return sample;
}

struct Screen {
    QString name;
    QString document;
    // Signs in and gives the session for the profile choice; empty otherwise.
    const char *login = nullptr;
    const char *password = nullptr;
    bool animatesOnPurpose = false;
    // Held to the CPU limit at every size, not only the opening one.
    bool cpuLimitEverywhere = false;
    // An item (by object name) that is visible once the screen is the one
    // to measure; empty: the screen is that at once.
    QString waitFor;
    // Measured only when asked for by name.
    bool onRequest = false;
    // The screen's required inputs (the session, for the profile choice, is
    // added once signed in).
    QVariantMap properties;
};

struct Row {
    QString name;
    QSize size;
    Sample sample;
    bool failed = false;
    QString why;
};

// A row that was measured fails over the CPU limit (where `cpuJudged`) or
// with more frames than its budget (unless unbudgeted).
void judge(Row &row, bool cpuJudged)
{
    if (row.failed)
        return;
    if (cpuJudged && row.sample.cpuPercent > cpuLimitPercent)
        row.why = QStringLiteral("over %1 % CPU").arg(cpuLimitPercent);
    else if (row.sample.allowedFrames >= 0 && row.sample.frames > row.sample.allowedFrames)
        row.why = QStringLiteral("more frames than its animations need");
    row.failed = !row.why.isEmpty();
}

bool runScreen(const Screen &screen, QSize size, const Options &options, Row &row)
{
    QVariant session;
    if (screen.login) {
        AuthController auth;
        test::runTask(auth.login(QString::fromLatin1(screen.login), QString::fromLatin1(screen.password)));
        if (!auth.session()) {
            row.why = QStringLiteral("sign-in failed: ") + auth.errorMessage();
            return false;
        }
        session = auth.sessionValue();
    }
    QVariantMap properties = screen.properties;
    if (session.isValid())
        properties.insert(QStringLiteral("session"), session);
    test::PrehomeScene scene(false);
    if (!scene.load(screen.document, size, properties)) {
        row.why = QStringLiteral("the screen did not load");
        return false;
    }
    // As the session gate gives it: the screen's own focus goes to its first
    // field, whose cursor blinks.
    scene.root()->forceActiveFocus();
    if (!screen.waitFor.isEmpty()
        && !test::spinUntil([&scene, &screen] { return scene.find(screen.waitFor) != nullptr; }, 20000)) {
        row.why = QStringLiteral("%1 did not appear").arg(screen.waitFor);
        return false;
    }
    if (!test::waitForPictures(scene.root()) || !test::waitForFrame(scene.window())) {
        row.why = QStringLiteral("its pictures did not settle");
        return false;
    }
    // The window starts at the same point of the backdrop's period on every
    // screen and in every run: a settle time after a rotation.
    if (!waitForRotation(scene.root())) {
        row.why = QStringLiteral("the backdrop did not rotate");
        return false;
    }
    row.sample = sampleAtRest(scene.window(), scene.root(), options, options.settleMs, screen.animatesOnPurpose);
    return true;
}

// A screen of the home family: the home of `demo` in the program's one
// navigator, then `open` (what a user does to get to the screen); judged as a
// screen that must not draw at rest unless `animatesOnPurpose`.
struct HomeScreen {
    QString name;
    bool animatesOnPurpose = false;
    // Gets from the home (its first page in) to the screen to measure;
    // returns what went wrong, empty when nothing did.
    std::function<QString(test::HomeScene &)> open;
    // Waited after `open`, beyond the usual settle time.
    int extraSettleMs = 0;
};

bool runHomeScreen(const HomeScreen &screen, QSize size, const Options &options, Row &row)
{
    const auto session = test::signedInSession(seed::demoLogin, seed::demoPassword);
    if (!session) {
        row.why = QStringLiteral("sign-in failed");
        return false;
    }
    test::HomeScene scene(false);
    if (!scene.load(*session, size) || !scene.waitForCatalog()) {
        row.why = QStringLiteral("the home did not load");
        return false;
    }
    if (!test::waitForPictures(scene.root()) || !test::waitForFrame(scene.window())) {
        row.why = QStringLiteral("the home's pictures did not settle");
        return false;
    }
    // The pointer rests on the title bar's empty middle, over nothing that
    // reacts to it.
    QCursor::setPos(scene.window()->mapToGlobal(QPoint(size.width() / 2, 4)));
    if (screen.open) {
        row.why = screen.open(scene);
        if (!row.why.isEmpty())
            return false;
        if (!test::waitForPictures(scene.root()) || !test::waitForFrame(scene.window())) {
            row.why = QStringLiteral("its pictures did not settle");
            return false;
        }
    }
    row.sample = sampleAtRest(scene.window(), scene.root(), options, options.settleMs + screen.extraSettleMs,
                              screen.animatesOnPurpose);
    return true;
}

QString scrollBannerOut(test::HomeScene &scene)
{
    QQuickItem *page = scene.find(QStringLiteral("homePage"));
    QQuickItem *banner = scene.find(QStringLiteral("trendingSlot"));
    if (!page || !banner)
        return QStringLiteral("no home page or banner");
    // Just past the banner: the continue-watching row and the grid's first
    // rows in view.
    page->setProperty("contentY", page->property("originY").toReal() + banner->height() + 10);
    if (!test::waitForFrame(scene.window()))
        return QStringLiteral("no frame after the scroll");
    if (banner->mapToScene(QPointF(0, banner->height())).y() > 0)
        return QStringLiteral("the banner is still in view");
    return {};
}

QString openSettings(test::HomeScene &scene)
{
    scene.screen()->openAccountOverlay(HomeScreenController::AccountOverlay::Settings);
    return scene.waitFor(QStringLiteral("settingsView")) ? QString() : QStringLiteral("no settings overlay");
}

QString openTitle(test::HomeScene &scene)
{
    const QList<CatalogItemModel> &items = scene.catalog()->items();
    if (items.isEmpty())
        return QStringLiteral("no title in the catalog");
    scene.screen()->openTitle(items.first());
    return scene.waitFor(QStringLiteral("heroInfo"), 20000) ? QString() : QStringLiteral("no title page");
}

QString openPausedPlayer(test::HomeScene &scene)
{
    const auto item = test::catalogItemOf(*scene.screen()->session(), ids::movieWithThreeGroups);
    if (!item)
        return QStringLiteral("no movie to play");
    scene.screen()->openTitle(*item);
    if (!scene.waitFor(QStringLiteral("heroPlayButton"), 20000))
        return QStringLiteral("no title page");
    scene.click(scene.find(QStringLiteral("heroPlayButton")));
    if (!scene.waitFor(QStringLiteral("playerView"), 20000))
        return QStringLiteral("no player");
    PlayerScreenController *player = nullptr;
    const bool playing = test::spinUntil(
        [&] {
            QQuickItem *view = scene.findInWindow(QStringLiteral("playerView"));
            player = view ? view->findChild<PlayerScreenController *>() : nullptr;
            return player && player->mediaPlayer() && player->mediaPlayer()->playing()
                && player->mediaPlayer()->position() > std::chrono::milliseconds(300);
        },
        20000);
    if (!playing)
        return QStringLiteral("the player did not play");
    player->togglePlay();
    if (!test::spinUntil([&] { return !player->mediaPlayer()->playing(); }, 5000))
        return QStringLiteral("the player did not pause");
    return {};
}

Row runReference(QSize size, const Options &options)
{
    Row row{QStringLiteral("reference"), size};
    test::QmlScene scene;
    if (!scene.load(QStringLiteral("Rectangle { color: \"#336699\" }"), size)) {
        row.failed = true;
        row.why = QStringLiteral("the reference did not load");
        return row;
    }
    runFor(options.settleMs);
    row.sample = measure(scene.window(), scene.root(), options);
    row.sample.allowedFrames = framesSlack;
    return row;
}

Options parse(const QStringList &arguments)
{
    Options options;
    for (qsizetype i = 1; i < arguments.size(); ++i) {
        const QString &a = arguments.at(i);
        const QString next = i + 1 < arguments.size() ? arguments.at(i + 1) : QString();
        if (a == QLatin1String("--seconds") && !next.isEmpty()) {
            options.seconds = std::max(1, next.toInt());
            ++i;
        } else if (a == QLatin1String("--settle-ms") && !next.isEmpty()) {
            options.settleMs = std::max(0, next.toInt());
            ++i;
        } else if (a == QLatin1String("--only") && !next.isEmpty()) {
            options.only = next;
            ++i;
        } else if (a == QLatin1String("--size") && !next.isEmpty()) {
            const QStringList wh = next.split(QLatin1Char('x'));
            const QSize size = wh.size() == 2 ? QSize(wh[0].toInt(), wh[1].toInt()) : QSize();
            if (size.isEmpty()) {
                std::fprintf(stderr, "--size takes WIDTHxHEIGHT\n");
                std::exit(2);
            }
            options.sizes = {size};
            ++i;
        } else if (a == QLatin1String("--trace")) {
            options.trace = true;
        } else {
            std::fprintf(
                stderr,
                "usage: bench_idle [--seconds N] [--settle-ms N] [--only NAME] [--size WxH] [--trace]\n");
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

    // Sessions signed in here stay out of the user's own data folder.
    const test::TemporaryDataFolder appData;

    test::Standin standin;
    if (!standin.isRunning()) {
        std::fprintf(stderr, "stand-in did not start: %s\n", qPrintable(standin.errorString()));
        return 2;
    }

    const std::vector<Screen> screens = {
        // The sign-in screen as the program shows it: under the session
        // gate, beside its hidden validation page.
        {QStringLiteral("gate"), QStringLiteral("SessionGateView {}"), nullptr, nullptr, false, false,
         QStringLiteral("loginTitle"), true},
        // The backdrop alone, with nothing frosted over it.
        {QStringLiteral("backdrop"), QStringLiteral("DemoShell {}"), nullptr, nullptr, false, false, {}, true},
        // One frosted panel over it.
        {QStringLiteral("panel"),
         QStringLiteral("DemoShell { DemoGlassPanel { anchors.centerIn: parent; width: 460; height: 320 } }"),
         nullptr, nullptr, false, false, {}, true},
        {QStringLiteral("login"), QStringLiteral("LoginView {}")},
        {QStringLiteral("register"), QStringLiteral("RegisterView {}")},
        {QStringLiteral("profiles"), QStringLiteral("ProfileSelectionView {}"), seed::fiveProfilesLogin,
         seed::fiveProfilesPassword},
        {QStringLiteral("validation-error"), QStringLiteral("SessionValidationView {}"), nullptr, nullptr,
         false, false, {}, false,
         {{QStringLiteral("title"), QStringLiteral("Sessao nao validada")},
          {QStringLiteral("message"), QStringLiteral("O servidor demorou a validar sua sessao. Tente novamente.")},
          {QStringLiteral("failed"), true}}},
        {QStringLiteral("validation-loading"), QStringLiteral("SessionValidationView {}"), nullptr, nullptr, true,
         true, {}, false,
         {{QStringLiteral("title"), QStringLiteral("Validando sessao")},
          {QStringLiteral("message"), QStringLiteral("Confirmando sua sessao com o servidor antes de continuar.")},
          {QStringLiteral("failed"), false}}},
    };

    PlayerScreenController::setServicesFactory(&test::silentPlayerServices);
    const std::vector<HomeScreen> homeScreens = {
        {QStringLiteral("home"), true, {}},
        {QStringLiteral("home-scrolled"), false, &scrollBannerOut},
        {QStringLiteral("settings"), false, &openSettings},
        {QStringLiteral("title"), false, &openTitle},
        // The controls hide themselves a while after the pause too.
        {QStringLiteral("player-paused"), false, &openPausedPlayer, PlayerScreenController::controlsHideMs + 1000},
    };

    std::vector<Row> rows;
    for (const QSize size : options.sizes) {
        rows.push_back(runReference(size, options));
        for (const HomeScreen &screen : homeScreens) {
            if (!options.only.isEmpty() && screen.name != options.only)
                continue;
            Row row{screen.name, size};
            row.failed = !runHomeScreen(screen, size, options, row);
            judge(row, !screen.animatesOnPurpose && size == openingSize);
            rows.push_back(row);
        }
        for (const Screen &screen : screens) {
            if (options.only.isEmpty() ? screen.onRequest : screen.name != options.only)
                continue;
            Row row{screen.name, size};
            row.failed = !runScreen(screen, size, options, row);
            judge(row, size == openingSize || screen.cpuLimitEverywhere);
            rows.push_back(row);
        }
    }

    std::printf("\nidle over %d s after a rotation and %d ms, LIBGL_ALWAYS_SOFTWARE=%s\n", options.seconds,
                options.settleMs, qgetenv("LIBGL_ALWAYS_SOFTWARE").constData());
    std::printf("%-20s %-9s %7s %7s %9s %7s %10s %9s  %s\n", "screen", "size", "frames", "budget",
                "rotations", "CPU %", "frames/ref", "CPU/ref", "");
    bool anyFailed = false;
    const Sample *reference = nullptr;
    for (const Row &row : rows) {
        const Sample &s = row.sample;
        if (row.name == QLatin1String("reference"))
            reference = &row.sample;
        // A reference at rest is close to zero; ratios are taken against at
        // least one frame and 0.1 % CPU.
        const double refFrames = std::max(1, reference ? reference->frames : 0);
        const double refCpu = std::max(0.1, reference ? reference->cpuPercent : 0.0);
        const QString size = QStringLiteral("%1x%2").arg(row.size.width()).arg(row.size.height());
        const QString budget = s.allowedFrames < 0 ? QStringLiteral("-") : QString::number(s.allowedFrames);
        std::printf("%-20s %-9s %7d %7s %9d %7.1f %10.1f %9.1f  %s\n", qPrintable(row.name), qPrintable(size),
                    s.frames, qPrintable(budget), s.rotations, s.cpuPercent, s.frames / refFrames,
                    s.cpuPercent / refCpu,
                    row.failed                ? qPrintable(QStringLiteral("FAIL: ") + row.why)
                        : s.allowedFrames < 0 ? "animates"
                                              : "ok");
        anyFailed = anyFailed || row.failed;
    }
    return anyFailed ? 1 : 0;
}
