// Renders the player in its states to PNG files, at the two window sizes
// the program is checked at and at the smallest window (800x450), with the stand-in as server and its sample
// clips playing: paused with the controls, playing with the controls
// hidden, a message, the seek preview of a burst of arrow keys, the
// quality and diagnostic panels, the cast panel (scanning, nothing found,
// one and three receivers, connecting, casting, disconnecting; the
// receivers and their sessions are fakes), the next-episode card, a live
// channel, a stream that holds back and one that cannot be played.
//
//     player_screens <output folder>

#include "support/PlayerFakes.h"
#include "support/PlayerScene.h"
#include "support/ScreenRenderer.h"

#include "service/cast/PlayerCastService.h"

#include <QTest>

#include <functional>
#include <memory>

using namespace telvora;
using namespace std::chrono_literals;
namespace seed = telvora::test::standin_seed;
namespace ids = telvora::test::title_seed;

namespace {

using Act = std::function<bool(test::HomeScene &, PlayerScreenController &)>;

// Runs `run` when it goes out of scope.
struct AtScopeEnd {
    std::function<void()> run;
    ~AtScopeEnd()
    {
        if (run)
            run();
    }
};

// The receivers of a cast shot and how their sessions answer.
struct CastRig {
    // What every scan finds, at once.
    QList<cast::CastDevice> devices;
    // The scan finds nothing and runs on until the screen goes.
    bool holdScan = false;
    std::shared_ptr<test::CastScript> script = std::make_shared<test::CastScript>();

    // Lets every held connect and disconnect go on.
    void release()
    {
        if (script->disconnectGate)
            script->disconnectGate->complete();
        for (auto &[id, gate] : script->connectGates)
            gate.complete();
    }
};

// A discovery that reports the rig's receivers as soon as it starts (none
// while the rig holds the scan).
class InstantDiscovery final : public cast::DiscoveryProvider
{
public:
    explicit InstantDiscovery(std::shared_ptr<CastRig> rig)
        : m_rig(std::move(rig))
    {
    }
    void start() override
    {
        if (!m_rig->holdScan)
            Q_EMIT devicesChanged(m_rig->devices);
    }
    void stop() override { }

private:
    std::shared_ptr<CastRig> m_rig;
};

// The silent player with a cast service over the rig: its discovery answers
// at once (its window ends straight after) or is held, and its sessions are
// the fake ones the rig's script drives.
PlayerScreenController::Services castServices(const std::shared_ptr<CastRig> &rig)
{
    PlayerScreenController::Services services = test::silentPlayerServices();
    services.createCast = [rig](QObject *parent) {
        auto *library = new cast::CastLibraryService({new InstantDiscovery(rig)});
        const auto sessions = [script = rig->script](const cast::CastDevice &device, QObject *owner) {
            return static_cast<cast::CastSession *>(new test::FakeCastSession(device, script, owner));
        };
        library->setChromecastSessionFactory(sessions);
        library->setDlnaSessionFactory(sessions);
        PlayerCastService::Options options;
        options.discoveryWindow = rig->holdScan ? std::chrono::milliseconds(10min) : 10ms;
        return new PlayerCastService(library, options, parent);
    };
    return services;
}

cast::CastDevice livingRoom()
{
    return {QStringLiteral("cc-sala"), QStringLiteral("Sala de estar"), cast::CastProtocol::chromecast,
            QStringLiteral("192.168.0.31"), 8009, {}};
}
cast::CastDevice lgOled()
{
    return {QStringLiteral("dlna-lg"), QStringLiteral("LG OLED"), cast::CastProtocol::dlna,
            QStringLiteral("192.168.0.42"), 1900, {}};
}
cast::CastDevice samsungTv()
{
    return {QStringLiteral("dlna-samsung"), QStringLiteral("Samsung TV"), cast::CastProtocol::dlna,
            QStringLiteral("192.168.0.57"), 9197, {}};
}

struct Renderer {
    test::Standin &standin;
    QString folder;
    QSize size;
    int failures = 0;

    void fail(const char *what, const QString &name)
    {
        qWarning("%s: %s", qPrintable(name), what);
        ++failures;
    }

    // Opens the player on `pick` of the title's sources (the first when it
    // finds none), waits for its first frame (unless `framed` is false),
    // runs `act` and writes the picture; `release` runs before the screen
    // closes.
    void shot(const QString &name, qint64 itemId, const std::function<bool(const CatalogSourceModel &)> &pick,
              const Act &act, bool framed = true, const QString &streamUrl = {},
              const std::function<void()> &release = {})
    {
        const auto session = test::signedInSession(seed::demoLogin, seed::demoPassword);
        const auto item = session ? test::catalogItemOf(*session, itemId) : std::nullopt;
        const QList<CatalogSourceModel> sources = session ? test::sourcesOf(*session, itemId)
                                                          : QList<CatalogSourceModel>();
        if (!item || sources.isEmpty()) {
            fail("no session or title", name);
            return;
        }
        CatalogSourceModel source = sources.first();
        for (const CatalogSourceModel &s : sources) {
            if (pick && pick(s)) {
                source = s;
                break;
            }
        }
        if (!streamUrl.isEmpty())
            source.streamUrl = standin.baseUrl() + streamUrl;
        test::HomeScene scene(false);
        const AtScopeEnd released{release};
        if (!scene.load(*session, size) || !scene.waitForCatalog()) {
            fail("the home did not open", name);
            return;
        }
        scene.navigator()->push(AppRoutes::player(),
                                {{QStringLiteral("item"), QVariant::fromValue(*item)},
                                 {QStringLiteral("source"), QVariant::fromValue(source)}},
                                RouteOptions{});
        const bool shown = test::spinUntil(
            [&] {
                platform::MpvVideoItem *video = test::topPlayerVideo(scene);
                PlayerScreenController *player = test::topPlayerController(scene);
                return video && player && (framed ? video->frameShown() : player->state().ready);
            },
            20000);
        PlayerScreenController *player = test::topPlayerController(scene);
        if (!shown || !player) {
            fail("the player did not start", name);
            return;
        }
        // The pointer rests in the middle, as after the click that opened it.
        QTest::mouseMove(scene.window(), QPoint(size.width() / 2, size.height() / 2));
        if (!act(scene, *player)) {
            fail("the state did not show", name);
            return;
        }
        test::waitForFrame(scene.window());
        test::waitForFrame(scene.window());
        if (!test::saveWindowPicture(scene.window(), test::screenFileName(folder, name, size)))
            ++failures;
    }

    static bool settle(int ms)
    {
        QTest::qWait(ms);
        return true;
    }
    // Paused at a tenth of the clip, the seek's message gone.
    static bool pausedAtATenth(PlayerScreenController &player)
    {
        player.togglePlay();
        if (!test::spinUntil([&] { return !player.state().playing; }, 5000))
            return false;
        player.input()->handleKey(Qt::Key_1, 0);
        return test::spinUntil([&] { return player.state().osdText.has_value(); }, 5000)
            && test::spinUntil([&] { return !player.state().osdText.has_value(); }, 5000) && settle(300);
    }

    // The player paused at a tenth with the cast panel open, over `rig`;
    // `act` then brings the panel to its state.
    void castShot(const QString &name, const std::shared_ptr<CastRig> &rig, const Act &act)
    {
        PlayerScreenController::setServicesFactory([rig] { return castServices(rig); });
        shot(name, ids::movieWithThreeGroups, {}, act, true, {}, [rig] {
            rig->release();
            settle(200);
        });
        PlayerScreenController::setServicesFactory(&test::silentPlayerServices);
    }
    // Opens the cast panel and waits until its scan has listed `count`
    // receivers (and any message of it has gone).
    static bool scanned(PlayerScreenController &p, qsizetype count)
    {
        if (!pausedAtATenth(p))
            return false;
        p.cast()->openPanel();
        return test::spinUntil([&] { return p.state().castScanning; }, 3000)
            && test::spinUntil([&] { return !p.state().castScanning; }, 3000)
            && p.state().castDevices.size() == count
            && test::spinUntil([&] { return !p.state().osdText.has_value(); }, 5000) && settle(300);
    }
    // Scans the three receivers and casts to the one in the living room.
    static bool castingToTheLivingRoom(PlayerScreenController &p)
    {
        if (!scanned(p, 3))
            return false;
        p.cast()->start(livingRoom().id);
        return test::spinUntil([&] { return p.state().activeCastDevice.has_value(); }, 5000)
            && test::spinUntil([&] { return !p.state().osdText.has_value(); }, 5000) && settle(300);
    }

    void castShots()
    {
        const auto rigOf = [](const QList<cast::CastDevice> &devices, bool holdScan = false) {
            auto rig = std::make_shared<CastRig>();
            rig->devices = devices;
            rig->holdScan = holdScan;
            return rig;
        };
        const QList<cast::CastDevice> three{livingRoom(), lgOled(), samsungTv()};

        castShot(QStringLiteral("player-cast-scanning"), rigOf({}, true),
                 [](test::HomeScene &, PlayerScreenController &p) {
                     if (!pausedAtATenth(p))
                         return false;
                     p.cast()->openPanel();
                     return test::spinUntil([&] { return p.state().castScanning; }, 3000) && settle(300);
                 });
        castShot(QStringLiteral("player-cast-empty"), rigOf({}),
                 [](test::HomeScene &, PlayerScreenController &p) { return scanned(p, 0); });
        castShot(QStringLiteral("player-cast-one"), rigOf({livingRoom()}),
                 [](test::HomeScene &, PlayerScreenController &p) { return scanned(p, 1); });
        castShot(QStringLiteral("player-cast-three"), rigOf(three),
                 [](test::HomeScene &, PlayerScreenController &p) { return scanned(p, 3); });
        const auto connecting = rigOf(three);
        castShot(QStringLiteral("player-cast-connecting"), connecting,
                 [connecting](test::HomeScene &, PlayerScreenController &p) {
                     if (!scanned(p, 3))
                         return false;
                     // The LG's connect is held: its tile stays connecting.
                     connecting->script->connectGates[lgOled().id] = Completion();
                     p.cast()->start(lgOled().id);
                     return test::spinUntil([&] { return p.state().connectingCastDeviceId.has_value(); }, 3000)
                         && settle(300);
                 });
        castShot(QStringLiteral("player-cast-active"), rigOf(three),
                 [](test::HomeScene &, PlayerScreenController &p) { return castingToTheLivingRoom(p); });
        const auto disconnecting = rigOf(three);
        castShot(QStringLiteral("player-cast-disconnecting"), disconnecting,
                 [disconnecting](test::HomeScene &, PlayerScreenController &p) {
                     if (!castingToTheLivingRoom(p))
                         return false;
                     // The receiver's disconnect is held.
                     disconnecting->script->disconnectGate.emplace();
                     p.cast()->stop();
                     return test::spinUntil([&] { return p.state().disconnectingCastDeviceId.has_value(); },
                                            3000)
                         && settle(300);
                 });
    }

    void all()
    {
        if (!test::waitForStandinMedia(standin)) {
            fail("the stand-in made no media", QStringLiteral("player"));
            return;
        }
        const auto anyEntry = [](const CatalogSourceModel &) { return true; };
        const auto secondEpisode = [](const CatalogSourceModel &s) {
            return s.seasonNumber == 1 && s.episodeNumber == 2 && s.positionSeconds.value_or(0) > 5;
        };
        shot(QStringLiteral("player-paused"), ids::movieWithThreeGroups, anyEntry,
             [](test::HomeScene &, PlayerScreenController &p) { return pausedAtATenth(p); });
        shot(QStringLiteral("player-playing"), ids::movieWithThreeGroups, anyEntry,
             [](test::HomeScene &scene, PlayerScreenController &p) {
                 p.afterFirstFrame();
                 QTest::mouseMove(scene.window(), QPoint(10, 200));
                 return test::spinUntil([&] { return !p.state().controlsVisible; }, 8000) && settle(400);
             });
        shot(QStringLiteral("player-osd"), ids::movieWithThreeGroups, anyEntry,
             [](test::HomeScene &, PlayerScreenController &p) {
                 if (!pausedAtATenth(p))
                     return false;
                 p.input()->handleKey(Qt::Key_Down, 0);
                 return settle(200);
             });
        shot(QStringLiteral("player-seek-preview"), ids::movieWithThreeGroups, anyEntry,
             [](test::HomeScene &, PlayerScreenController &p) {
                 if (!pausedAtATenth(p))
                     return false;
                 p.input()->handleKey(Qt::Key_Right, 0);
                 p.input()->handleKey(Qt::Key_Right, 0);
                 return settle(150);
             });
        shot(QStringLiteral("player-quality"), ids::movieWithThreeGroups, anyEntry,
             [](test::HomeScene &, PlayerScreenController &p) {
                 if (!pausedAtATenth(p))
                     return false;
                 p.input()->handleKey(Qt::Key_Q, 0);
                 return settle(200);
             });
        shot(QStringLiteral("player-diagnostic"), ids::movieWithThreeGroups, anyEntry,
             [](test::HomeScene &, PlayerScreenController &p) {
                 if (!pausedAtATenth(p))
                     return false;
                 p.input()->handleKey(Qt::Key_D, 0);
                 return settle(200);
             });
        shot(QStringLiteral("player-next-episode"), ids::showcaseSeries, secondEpisode,
             [](test::HomeScene &, PlayerScreenController &p) {
                 p.input()->handleKey(Qt::Key_9, 0);
                 if (!test::spinUntil([&] { return p.next()->visible(); }, 10000))
                     return false;
                 // Frozen a little before the end, with the card counting.
                 p.togglePlay();
                 return test::spinUntil([&] { return !p.state().playing; }, 3000)
                     && test::spinUntil([&] { return !p.state().osdText.has_value(); }, 5000) && settle(300);
             });
        shot(QStringLiteral("player-live"), ids::channel, anyEntry,
             [](test::HomeScene &, PlayerScreenController &p) {
                 p.pointerMoved(7, 3);
                 return settle(600);
             });
        castShots();
        // Its first byte, then the stream holds back for a while.
        shot(
            QStringLiteral("player-buffering"), ids::movieWithThreeGroups, anyEntry,
            [](test::HomeScene &, PlayerScreenController &p) {
                return test::spinUntil([&] { return p.state().buffering; }, 5000) && settle(1500);
            },
            false, QStringLiteral("/media/stall/filme-0.mp4?after=1&pause=4000"));
        // Past the controls' hide time: the message, the controls and the
        // way back stay.
        shot(
            QStringLiteral("player-failed"), ids::movieWithThreeGroups, anyEntry,
            [](test::HomeScene &, PlayerScreenController &p) {
                return test::spinUntil([&] { return p.state().failureText.has_value(); }, 10000)
                    && settle(PlayerScreenController::controlsHideMs + 500);
            },
            false, QStringLiteral("/media/vod/falha.mp4"));
    }
};

} // namespace

int main(int argc, char **argv)
{
    PlayerScreenController::setServicesFactory(&test::silentPlayerServices);
    return test::renderScreens<Renderer>(argc, argv, test::checkedWindowSizesWithSmallest);
}
