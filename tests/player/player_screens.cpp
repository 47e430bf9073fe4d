// Renders the player in its states to PNG files, at the two window sizes
// the program is checked at, with the stand-in as server and its sample
// clips playing: paused with the controls, playing with the controls
// hidden, a message, the seek preview of a burst of arrow keys, the
// quality, diagnostic and cast panels (scanning, then empty), the
// next-episode card, a live channel and a stream that never starts.
//
//     player_screens <output folder>

#include "PlayerScene.h"
#include "../prehome/ScreenRenderer.h"

#include <QTest>
#include <QtQml/QQmlExtensionPlugin>

#include <functional>

Q_IMPORT_QML_PLUGIN(TelvoraPlugin)

using namespace telvora;
using namespace std::chrono_literals;
namespace seed = telvora::test::standin_seed;
namespace ids = telvora::test::title_seed;

namespace {

using Act = std::function<bool(test::HomeScene &, PlayerScreenController &)>;

// Collects failures instead of stopping: a shot adds at most one to `failures`, since each failing
// step returns at once and the save is the last step.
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
    // runs `act` and writes the picture.
    void shot(const QString &name, qint64 itemId, const std::function<bool(const CatalogSourceModel &)> &pick,
              const Act &act, bool framed = true, const QString &streamUrl = {})
    {
        // Without a session the two lookups are not made and yield no item and an empty list, so
        // the single check below covers a failed sign-in as well as a missing title.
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
        if (!scene.load(*session, size) || !scene.waitForCatalog()) {
            fail("the home did not open", name);
            return;
        }
        scene.navigator()->push(AppRoutes::player(),
                                {{QStringLiteral("item"), QVariant::fromValue(*item)},
                                 {QStringLiteral("source"), QVariant::fromValue(source)}},
                                RouteOptions{});
        // The video item and the controller are looked up on each pass because they do not exist
        // until the route is built. A stream that never starts shows no frame, so with `framed`
        // false the screen's own `ready` is awaited instead.
        const bool shown = test::spinUntil(
            [&] {
                platform::MpvVideoItem *video = test::topPlayerVideo(scene);
                PlayerScreenController *player = test::topPlayerController(scene);
                return video && player && (framed ? video->frameShown() : player->state().ready);
            },
            20000);
        // Looked up again because the pointers above end with the lambda. Both checks come before
        // `*player` is dereferenced.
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
        // Two frames are awaited, so that a change made at the very end of `act` has a full frame
        // behind it before the window is saved.
        test::waitForFrame(scene.window());
        test::waitForFrame(scene.window());
        if (!test::saveWindowPicture(scene.window(), test::screenFileName(folder, name, size)))
            ++failures;
    }

    // Returns true so that it can close a chain of `&&`: the pause is taken only once the
    // conditions before it have held. Events are still handled meanwhile, so animations go on.
    static bool settle(int ms)
    {
        QTest::qWait(ms);
        return true;
    }
    // Paused at a tenth of the clip, the seek's message gone.
    static bool pausedAtATenth(PlayerScreenController &player)
    {
        player.togglePlay();
        // togglePlay() flips the state, so this counts on the clip playing when the shot starts.
        // The seek waits until the pause has shown, which keeps the position still afterwards.
        if (!test::spinUntil([&] { return !player.state().playing; }, 5000))
            return false;
        player.handleKey(Qt::Key_1, 0);
        // The message has to be seen before its absence means anything: right after the key it may
        // not be up yet, and a wait for "no message" alone would pass too early.
        return test::spinUntil([&] { return player.state().osdText.has_value(); }, 5000)
            && test::spinUntil([&] { return !player.state().osdText.has_value(); }, 5000) && settle(300);
    }

    void all()
    {
        if (!test::waitForStandinMedia(standin)) {
            fail("the stand-in made no media", QStringLiteral("player"));
            return;
        }
        const auto anyEntry = [](const CatalogSourceModel &) { return true; };
        // Wants an episode with a saved position, a missing one counting as 0. Season 1, episode 2
        // at 6 seconds matches; the same episode at 5 seconds does not.
        const auto secondEpisode = [](const CatalogSourceModel &s) {
            return s.seasonNumber == 1 && s.episodeNumber == 2 && s.positionSeconds.value_or(0) > 5;
        };
        shot(QStringLiteral("player-paused"), ids::movieWithThreeGroups, anyEntry,
             [](test::HomeScene &, PlayerScreenController &p) { return pausedAtATenth(p); });
        shot(QStringLiteral("player-playing"), ids::movieWithThreeGroups, anyEntry,
             [](test::HomeScene &scene, PlayerScreenController &p) {
                 p.afterFirstFrame();
                 // Leaves the middle of the window, where shot() put the pointer, and then gives
                 // the controls up to 8 seconds to go.
                 QTest::mouseMove(scene.window(), QPoint(10, 200));
                 return test::spinUntil([&] { return !p.state().controlsVisible; }, 8000) && settle(400);
             });
        shot(QStringLiteral("player-osd"), ids::movieWithThreeGroups, anyEntry,
             [](test::HomeScene &, PlayerScreenController &p) {
                 if (!pausedAtATenth(p))
                     return false;
                 // The seek's own message is gone by now, so the one in the picture comes from
                 // this key. The short wait takes it while it is still up.
                 p.handleKey(Qt::Key_Down, 0);
                 return settle(200);
             });
        shot(QStringLiteral("player-seek-preview"), ids::movieWithThreeGroups, anyEntry,
             [](test::HomeScene &, PlayerScreenController &p) {
                 if (!pausedAtATenth(p))
                     return false;
                 // Both presses are made without going back to the event loop, so they count as
                 // one burst, and the brief wait catches the preview before it goes.
                 p.handleKey(Qt::Key_Right, 0);
                 p.handleKey(Qt::Key_Right, 0);
                 return settle(150);
             });
        shot(QStringLiteral("player-quality"), ids::movieWithThreeGroups, anyEntry,
             [](test::HomeScene &, PlayerScreenController &p) {
                 if (!pausedAtATenth(p))
                     return false;
                 p.handleKey(Qt::Key_Q, 0);
                 return settle(200);
             });
        shot(QStringLiteral("player-diagnostic"), ids::movieWithThreeGroups, anyEntry,
             [](test::HomeScene &, PlayerScreenController &p) {
                 if (!pausedAtATenth(p))
                     return false;
                 p.handleKey(Qt::Key_D, 0);
                 return settle(200);
             });
        shot(QStringLiteral("player-cast-scanning"), ids::movieWithThreeGroups, anyEntry,
             [](test::HomeScene &, PlayerScreenController &p) {
                 if (!pausedAtATenth(p))
                     return false;
                 p.openCastPanel();
                 return test::spinUntil([&] { return p.state().castScanning; }, 3000) && settle(300);
             });
        shot(QStringLiteral("player-cast-empty"), ids::movieWithThreeGroups, anyEntry,
             [](test::HomeScene &, PlayerScreenController &p) {
                 if (!pausedAtATenth(p))
                     return false;
                 p.openCastPanel();
                 // The scan must be seen running before its end is awaited, or the wait would pass
                 // before it began. The last wait lets a message shown after the scan go away.
                 return test::spinUntil([&] { return p.state().castScanning; }, 3000)
                     && test::spinUntil([&] { return !p.state().castScanning; }, 20000)
                     && test::spinUntil([&] { return !p.state().osdText.has_value(); }, 5000) && settle(300);
             });
        shot(QStringLiteral("player-next-episode"), ids::showcaseSeries, secondEpisode,
             [](test::HomeScene &, PlayerScreenController &p) {
                 p.handleKey(Qt::Key_9, 0);
                 // The card depends on playback getting close enough to the end, so the clip has
                 // to keep playing here; it is paused only after the card is visible.
                 if (!test::spinUntil([&] { return p.nextEpisodeVisible(); }, 10000))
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
        shot(
            QStringLiteral("player-buffering"), ids::movieWithThreeGroups, anyEntry,
            [](test::HomeScene &, PlayerScreenController &p) {
                // Waits for buffering and then a while longer, so the picture shows a stream that
                // stays stuck and not the first moment of loading.
                return test::spinUntil([&] { return p.state().buffering; }, 5000) && settle(1500);
            },
            false, QStringLiteral("/media/vod/falha.mp4"));
    }
};

} // namespace

int main(int argc, char **argv)
{
    // Must come before renderScreens(), which creates the players: the factory decides the
    // services a new player screen gets.
    PlayerScreenController::setServicesFactory(&test::silentPlayerServices);
    return test::renderScreens<Renderer>(argc, argv);
}
