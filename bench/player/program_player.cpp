// The player screen as the program runs it, started by bench_player in a
// fresh process. It starts up as runApplication does (QApplication, libmpv,
// Qt Quick on OpenGL, a QQuickView with the program's window service, the
// backdrop and the theme), with the window at 640x360 like the mpv it is
// compared with, and plays the stand-in's sources through the real
// PlayerView route. The screen's services are the program's own except for
// the sound device (ao=null, as the reference has) and the options the bench
// asks for (PlayerChild.h).
//
// Modes (TELVORA_BENCH_MODE):
//   start    the program's root (Main.qml: the update and session gates,
//            over a session the bench stored) and, at once, the player route
//            of TELVORA_BENCH_SOURCE on top of it; reports the start-up's
//            milestones up to the first video frame swapped, then quits;
//   screen   a root of one navigator and its host (as the tests build it);
//            TELVORA_BENCH_SETTLE_MS after the window's first frame it pushes
//            the player route and reports up to its first video frame;
//   switch   as screen, then, once the first source has played for the
//            settle time, replaces the route with one of
//            TELVORA_BENCH_NEXT_SOURCE (what the next episode does) and
//            reports up to the new player's first frame ("next ...");
//   playing  as screen; once the controls have hidden themselves, measures
//            the process's CPU and the frames for TELVORA_BENCH_PLAY_SECONDS
//            and reports them with the core's frame counters.
//   cycles   as screen, TELVORA_BENCH_CYCLES times: once the player shows its
//            first frame and has played for the settle time, pops the route,
//            waits until the screen's last work (its progress save) is done
//            and the settle time has passed, and reports the RSS
//            ("cycleRssKb<n>"); then pushes the route again.
//
// Every time is on the bench's clock; see PlayerReport.h.

#include "PlayerChild.h"

#include "app/PlayerApp.h"
#include "app/navigator/AppRoutes.h"
#include "app/navigator/Navigator.h"
#include "app/navigator/NavigatorRoute.h"
#include "controller/player/PlayerScreenController.h"
#include "controller/player/PlayerSessionController.h"
#include "core/AppConfig.h"
#include "core/ExitWork.h"
#include "platform/HeapArenas.h"
#include "platform/TokenProtector.h"
#include "platform/media/MediaLibrary.h"
#include "platform/media/MpvPlayerController.h"
#include "platform/media/MpvVideoItem.h"
#include "platform/window/BackdropEffectService.h"
#include "platform/window/QtWindowService.h"

#include <QApplication>
#include <QPointer>
#include <QQmlComponent>
#include <QQmlEngine>
#include <QQuickItem>
#include <QQuickView>
#include <QTimer>

#include <atomic>
#include <functional>
#include <memory>

using namespace telvora;
using namespace telvora::bench::player;

namespace {

constexpr int givingUpMs = 60000;
// The controls fade out in 150 ms once they hide; the CPU is measured after.
constexpr int controlsFadeMs = 400;

void fail(const QString &why)
{
    bench::reportFailure(why);
    QCoreApplication::exit(3);
}

// The program's services, with the bench's player.
PlayerScreenController::Services benchServices()
{
    PlayerScreenController::Services services = PlayerScreenController::Services::real();
    services.createPlayer = [](QObject *parent) -> platform::MediaPlayer * {
        auto *player = new platform::MpvPlayerController(platform::MediaLibrary::api(), playerOptions(),
                                                         parent);
        attachVideoOutput(*player);
        return player;
    };
    return services;
}

QVariantMap routeProperties(const CatalogItemModel &item, const CatalogSourceModel &source)
{
    return {{QStringLiteral("item"), QVariant::fromValue(item)},
            {QStringLiteral("source"), QVariant::fromValue(source)}};
}

// Follows one player route from outside, as far as its first video frame
// on screen: the screen, its player, the render context, the frame. Each
// milestone carries `tag` in front ("next " for the replacing route).
class RouteWatch : public QObject
{
public:
    using FrameShown = std::function<void(RouteWatch *watch, qint64 swappedNs)>;

    RouteWatch(NavigatorRoute *route, FrameWatch *frames, QString tag, FrameShown shown, QObject *parent)
        : QObject(parent)
        , m_route(route)
        , m_frames(frames)
        , m_tag(std::move(tag))
        , m_shown(std::move(shown))
    {
        m_poll.setInterval(2);
        connect(&m_poll, &QTimer::timeout, this, &RouteWatch::_pollRenderContext);
        connect(route, &NavigatorRoute::itemChanged, this, &RouteWatch::_screenBuilt);
        _screenBuilt();
    }

    PlayerScreenController *screen() const { return m_screen; }
    platform::MpvPlayerController *player() const
    {
        return m_screen ? qobject_cast<platform::MpvPlayerController *>(m_screen->mediaPlayer()) : nullptr;
    }

private:
    void _milestone(const QString &what) { milestone(m_tag + what); }

    void _screenBuilt()
    {
        QQuickItem *item = m_route ? m_route->item() : nullptr;
        if (m_screen || !item)
            return;
        m_screen = item->findChild<PlayerScreenController *>();
        m_video = item->findChild<platform::MpvVideoItem *>(QStringLiteral("playerVideo"));
        if (!m_screen || !m_video) {
            fail(QStringLiteral("the route's screen is not the player"));
            return;
        }
        _milestone(QStringLiteral("screen built"));
        connect(m_video, &platform::MpvVideoItem::firstFrameShown, this, &RouteWatch::_frameNoticed);
        connect(m_screen, &PlayerScreenController::mediaPlayerChanged, this, &RouteWatch::_playerCreated);
        _playerCreated();
    }

    void _playerCreated()
    {
        if (m_playerSeen || !player())
            return;
        m_playerSeen = true;
        _milestone(QStringLiteral("player created"));
        static bool zeroReported = false;
        if (!zeroReported) {
            if (const std::optional<double> zero = coreLogZeroMs(*player())) {
                zeroReported = true;
                bench::reportValue("mpvLogZero", QString::number(*zero, 'f', 3));
            }
        }
        m_poll.start();
    }

    void _pollRenderContext()
    {
        platform::MpvPlayerController *p = player();
        if (!p || !p->hasRenderContext())
            return;
        m_poll.stop();
        _milestone(QStringLiteral("render context"));
        if (m_video && m_video->window())
            m_frames->followItemsDrawn(m_video->window());
    }

    void _frameNoticed()
    {
        _milestone(QStringLiteral("first video frame noticed"));
        QPointer<RouteWatch> self(this);
        m_frames->whenCurrentFrameSwapped([self](const FrameWatch::Frame &frame) {
            if (!self)
                return;
            reportFirstFrame(*self->m_frames, frame, self->m_tag);
            self->m_shown(self, frame.swapNs);
        });
    }

    QPointer<NavigatorRoute> m_route;
    FrameWatch *m_frames;
    const QString m_tag;
    FrameShown m_shown;
    QPointer<PlayerScreenController> m_screen;
    QPointer<platform::MpvVideoItem> m_video;
    bool m_playerSeen = false;
    QTimer m_poll;
};

void reportPicture(QQuickView &view)
{
    bench::reportValue("lit", QString::number(litShare(view.grabWindow()), 'f', 2));
    bench::reportValue("window", QStringLiteral("%1x%2").arg(view.width()).arg(view.height()));
}

// The playing mode's measurement: from the moment the controls have hidden
// and faded, `seconds` of playback.
void measurePlaying(RouteWatch *watch, FrameWatch *frames, qint64 firstFrameNs, int seconds)
{
    PlayerSessionController *session = watch->screen()->session();
    auto start = [watch, frames, firstFrameNs, seconds] {
        milestone(QStringLiteral("controls hidden"));
        QTimer::singleShot(controlsFadeMs, watch, [watch, frames, firstFrameNs, seconds] {
            QPointer<RouteWatch> still(watch);
            measurePlayback(
                watch, frames, [still] { return still ? still->player() : nullptr; }, firstFrameNs, seconds);
        });
    };
    if (!session->controlsVisible()) {
        start();
        return;
    }
    auto *once = new QObject(watch);
    QObject::connect(session, &PlayerSessionController::controlsVisibleChanged, once, [session, once, start] {
        if (session->controlsVisible())
            return;
        once->deleteLater();
        start();
    });
}

} // namespace

int main(int argc, char **argv)
{
    milestone(QStringLiteral("main"));
    const QString mode = qEnvironmentVariable(bench::modeVariable);
    if (mode != QLatin1String("start") && mode != QLatin1String("screen") && mode != QLatin1String("switch")
        && mode != QLatin1String("playing") && mode != QLatin1String("cycles")) {
        bench::reportFailure(QStringLiteral("unknown TELVORA_BENCH_MODE: ") + mode);
        return 2;
    }
    const auto item = modelFromEnvironment<CatalogItemModel>(itemVariable);
    const auto source = modelFromEnvironment<CatalogSourceModel>(sourceVariable);
    const auto next = modelFromEnvironment<CatalogSourceModel>(nextSourceVariable);
    if (!item || !source || (mode == QLatin1String("switch") && !next)) {
        bench::reportFailure(QStringLiteral("the title or its sources are missing or do not parse"));
        return 2;
    }
    // As the stand-in's launcher in tests/support points a test at it.
    if (const QString backend = qEnvironmentVariable(bench::backendVariable); !backend.isEmpty()) {
        AppConfig config = AppConfig::current();
        config.backendBaseUrl = backend;
        config.updateBaseUrl = backend;
        config.avatarBaseUrl = backend + QStringLiteral("/avatars/");
        config.demoImageBaseUrl = backend + QStringLiteral("/t/p");
        AppConfig::setCurrent(config);
    }
    // The bench stored the session with the key in the key file, as the
    // tests do; no keyring under the virtual display.
    platform::TokenProtector::setKeyringEnabled(false);
    PlayerScreenController::setServicesFactory(&benchServices);

    // What runApplication does, up to the root screen.
    platform::limitHeapArenas();
    QApplication app(argc, argv);
    milestone(QStringLiteral("application"));
    if (!platform::MediaLibrary::initialize()) {
        bench::reportFailure(QStringLiteral("libmpv did not load"));
        return 2;
    }
    milestone(QStringLiteral("libmpv loaded"));
    QQuickWindow::setGraphicsApi(QSGRendererInterface::OpenGL);
    auto view = std::make_unique<QQuickView>();
    milestone(QStringLiteral("view made"));
    auto *frames = new FrameWatch(view.get());
    // The window's first frame (on the render thread), and what comes after
    // it (on the UI thread).
    std::atomic<bool> firstSwap{false};
    std::function<void()> afterFirstFrame;
    QObject::connect(
        view.get(), &QQuickWindow::frameSwapped, view.get(),
        [&firstSwap, &afterFirstFrame, &view] {
            if (firstSwap.exchange(true))
                return;
            milestone(QStringLiteral("first frame"));
            QMetaObject::invokeMethod(
                view.get(),
                [&afterFirstFrame] {
                    if (afterFirstFrame)
                        afterFirstFrame();
                },
                Qt::QueuedConnection);
        },
        Qt::DirectConnection);
    platform::QtWindowService window(view.get());
    std::unique_ptr<platform::BackdropEffectService> backdrop = platform::createBackdropEffectService(
        view.get());
    platform::WindowService::setInstance(&window);
    if (backdrop->initialize())
        backdrop->setEffect(platform::windowBackdropEffect, QColor(0, 0, 0, 0), true);
    milestone(QStringLiteral("backdrop"));
    // The program's start-up options but the size: 640x360, as the mpv the
    // figures are compared with opens.
    platform::WindowOptions options;
    options.size = QSize(640, 360);
    options.minimumSize = options.size;
    window.readyToShow(options, [&window] {
        window.show();
        window.focus();
    });
    milestone(QStringLiteral("window prepared"));

    const int settle = settleMs(mode == QLatin1String("start") ? 0 : 500);
    QPointer<Navigator> navigator;
    const int cycles = std::max(1, qEnvironmentVariableIntValue(cyclesVariable));
    int cyclesDone = 0;
    // Calls `then` once the closed screen's last work is done (ExitWork has
    // nothing pending) and the settle time has passed.
    std::function<void(std::function<void()>)> waitForClosedPlayer;
    waitForClosedPlayer = [&](std::function<void()> then) {
        QTimer::singleShot(settle, view.get(), [&, then] {
            if (ExitWork::pending() > 0) {
                waitForClosedPlayer(then);
                return;
            }
            then();
        });
    };
    std::unique_ptr<PlayerApp> playerApp;
    QList<RouteWatch *> watches;
    const auto done = [&view](RouteWatch *, qint64) {
        reportPicture(*view);
        QCoreApplication::quit();
    };
    std::function<void()> pushPlayer;
    pushPlayer = [&] {
        milestone(QStringLiteral("push"));
        NavigatorRoute *route = navigator->push(AppRoutes::player(), routeProperties(*item, *source),
                                                RouteOptions{});
        milestone(QStringLiteral("player route pushed"));
        RouteWatch::FrameShown shown = done;
        if (mode == QLatin1String("switch")) {
            shown = [&](RouteWatch *, qint64) {
                QTimer::singleShot(std::max(settle, 1000), view.get(), [&] {
                    milestone(QStringLiteral("replace"));
                    NavigatorRoute *replacing = navigator->replaceCurrent(
                        AppRoutes::player(), routeProperties(*item, *next), RouteOptions{});
                    milestone(QStringLiteral("replaced"));
                    watches << new RouteWatch(replacing, frames, QStringLiteral("next "), done, view.get());
                });
            };
        } else if (mode == QLatin1String("playing")) {
            const int seconds = std::max(1, qEnvironmentVariableIntValue(playSecondsVariable));
            shown = [frames, seconds](RouteWatch *watch, qint64 ns) {
                measurePlaying(watch, frames, ns, seconds);
            };
        } else if (mode == QLatin1String("cycles")) {
            shown = [&](RouteWatch *, qint64) {
                QTimer::singleShot(settle, view.get(), [&] {
                    ++cyclesDone;
                    milestone(QStringLiteral("pop %1").arg(cyclesDone));
                    navigator->pop();
                    waitForClosedPlayer([&] {
                        const QByteArray key = "cycleRssKb" + QByteArray::number(cyclesDone);
                        bench::reportValue(key.constData(), QString::number(bench::statusKb("VmRSS")));
                        if (cyclesDone >= cycles) {
                            QCoreApplication::quit();
                            return;
                        }
                        pushPlayer();
                    });
                });
            };
        }
        watches << new RouteWatch(route, frames, QString(), shown, view.get());
    };

    if (mode == QLatin1String("start")) {
        // The program's own root: the gates restore the stored session
        // underneath while the player opens on top.
        playerApp = std::make_unique<PlayerApp>(view.get(), &window);
        // build() applies the theme first; applied here, its own call does
        // nothing, and the milestone splits the two.
        PlayerApp::applyApplicationTheme();
        milestone(QStringLiteral("theme applied"));
        if (!playerApp->build()) {
            bench::reportFailure(QStringLiteral("the root screen did not load"));
            return 2;
        }
        milestone(QStringLiteral("root screen loaded"));
        QQuickItem *root = view->rootObject();
        navigator = root ? root->findChild<Navigator *>(QStringLiteral("appNavigator")) : nullptr;
        if (!navigator) {
            bench::reportFailure(QStringLiteral("no navigator in the root screen"));
            return 2;
        }
        pushPlayer();
    } else {
        PlayerApp::applyApplicationTheme();
        PlayerApp::prepareEngine(*view->engine());
        view->setResizeMode(QQuickView::SizeRootObjectToView);
        auto *component = new QQmlComponent(view->engine(), view.get());
        component->setData("import QtQuick\nimport Telvora\n"
                           "Item {\n"
                           "    Navigator { id: nav; objectName: \"appNavigator\" }\n"
                           "    NavigatorHost { anchors.fill: parent; navigator: nav; focus: true }\n"
                           "}\n",
                           QUrl(QStringLiteral("bench_player_root.qml")));
        QObject *root = component->create();
        if (!root) {
            bench::reportFailure(component->errorString());
            return 2;
        }
        view->setContent(component->url(), component, root);
        navigator = root->findChild<Navigator *>(QStringLiteral("appNavigator"));
        if (!navigator) {
            bench::reportFailure(QStringLiteral("no navigator in the root"));
            return 2;
        }
        milestone(QStringLiteral("root screen loaded"));
        // After the window's first frame (and the settle time), so that the
        // start-up's own work is over when the route is pushed.
        afterFirstFrame = [&] { QTimer::singleShot(settle, view.get(), pushPlayer); };
    }
    const int givingUp = mode == QLatin1String("cycles") ? givingUpMs * cycles : givingUpMs;
    QTimer::singleShot(givingUp, &app,
                       [givingUp] { fail(QStringLiteral("not done in %1 s").arg(givingUp / 1000)); });

    const int code = app.exec();
    // As runApplication ends: the engine first, then the work still running.
    qDeleteAll(watches);
    view.reset();
    ExitWork::waitForPending(std::chrono::milliseconds(2000));
    platform::WindowService::setInstance(nullptr);
    return code;
}
