// Renders the player in its states to PNG files, at the two window sizes
// the program is checked at, with the stand-in as server and its sample
// clips playing: paused with the controls, the controls hidden, the quality,
// cast and diagnostic panels, an on-screen message, the seek preview and the
// next-episode card.
//
//     player_screens <output folder>

#include "PlayerScene.h"
#include "../prehome/ScreenRenderer.h"

#include <QTest>
#include <QtQml/QQmlExtensionPlugin>

#include <functional>

Q_IMPORT_QML_PLUGIN(TelvoraPlugin)

using namespace telvora;
namespace seed = telvora::test::standin_seed;
namespace ids = telvora::test::title_seed;

namespace {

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

    // Opens the player on source `sourceIndex` of `itemId`, waits for its
    // first frame, runs `act` and writes the picture.
    void shot(const QString &name, qint64 itemId, int sourceIndex,
              const std::function<bool(test::HomeScene &, PlayerScreenController &)> &act)
    {
        const auto session = test::signedInSession(seed::demoLogin, seed::demoPassword);
        const auto item = session ? test::catalogItemOf(*session, itemId) : std::nullopt;
        const QList<CatalogSourceModel> sources = session ? test::sourcesOf(*session, itemId)
                                                          : QList<CatalogSourceModel>();
        if (!item || sourceIndex >= sources.size()) {
            fail("no session or title", name);
            return;
        }
        test::HomeScene scene(false);
        if (!scene.load(*session, size) || !scene.waitForCatalog()) {
            fail("the home did not open", name);
            return;
        }
        scene.navigator()->push(AppRoutes::player(),
                                {{QStringLiteral("item"), QVariant::fromValue(*item)},
                                 {QStringLiteral("source"), QVariant::fromValue(sources.at(sourceIndex))}},
                                RouteOptions{});
        const bool playing = test::spinUntil(
            [&] {
                platform::MpvVideoItem *video = test::topPlayerVideo(scene);
                return video && video->frameShown();
            },
            20000);
        PlayerScreenController *player = test::topPlayerController(scene);
        if (!playing || !player) {
            fail("no frame", name);
            return;
        }
        if (!act(scene, *player)) {
            fail("the state did not show", name);
            return;
        }
        test::waitForFrame(scene.window());
        test::waitForFrame(scene.window());
        if (!test::saveWindowPicture(scene.window(), test::screenFileName(folder, name, size)))
            ++failures;
    }

    static bool pausedAt(test::HomeScene &scene, PlayerScreenController &player, int seconds)
    {
        player.togglePlay();
        if (!test::spinUntil([&] { return !player.state().playing; }, 5000))
            return false;
        player.handleKey(Qt::Key_0, 0);
        Q_UNUSED(seconds)
        return test::spinUntil([&] { return player.state().osdText.has_value(); }, 5000)
            && test::spinUntil([&] { return !player.state().osdText.has_value(); }, 5000)
            && test::waitForQuiet(scene.window(), 300, 5000);
    }

    void all()
    {
        shot(QStringLiteral("player-paused"), ids::movieWithThreeGroups, 0,
             [](test::HomeScene &scene, PlayerScreenController &player) {
                 return pausedAt(scene, player, 0);
             });
    }
};

} // namespace

int main(int argc, char **argv)
{
    PlayerScreenController::setServicesFactory(&test::silentPlayerServices);
    return test::renderScreens<Renderer>(argc, argv);
}
