// Renders the profile's favorites and history overlays over the home to PNG
// files, at the two window sizes the program is checked at, with the
// stand-in as server: the favorites in their three rows, a card under the
// pointer, a profile without favorites, the history, and a history search
// that finds nothing.
//
//     account_overlay_screens <output folder>

#include "support/HomeScene.h"
#include "support/ScreenRenderer.h"

#include "controller/home/HomeScreenController.h"
#include "service/catalog/FavoriteService.h"
#include "service/catalog/PlaybackService.h"
#include "support/Standin.h"

#include <QTest>

#include <functional>
#include <optional>
#include <utility>

using namespace telvora;
namespace seed = telvora::test::standin_seed;

namespace {

using Overlay = HomeScreenController::AccountOverlay;

// Marks the profile's first favorite movie watched, for its mark.
bool watchFirstFavorite(const AuthSessionModel &session)
{
    try {
        const FavoriteGroupsModel groups = test::runTask(FavoriteService().list(session.accessToken));
        if (groups.movies.isEmpty())
            return false;
        test::runTask(PlaybackService().setWatched(session.accessToken, groups.movies.first().id, true));
        return true;
    } catch (const std::exception &error) {
        qWarning("could not mark a favorite watched: %s", error.what());
        return false;
    }
}

// Takes every favorite of the session's profile away, for the empty page.
bool clearFavorites(const AuthSessionModel &session)
{
    const FavoriteService service;
    try {
        const FavoriteGroupsModel groups = test::runTask(service.list(session.accessToken));
        for (const QList<CatalogItemModel> *group : {&groups.movies, &groups.series, &groups.tv}) {
            for (const CatalogItemModel &item : *group)
                test::runTask(service.toggle(session.accessToken, item.id));
        }
        return true;
    } catch (const std::exception &error) {
        qWarning("could not clear the favorites: %s", error.what());
        return false;
    }
}

struct Renderer {
    test::Standin &standin;
    QString folder;
    QSize size;
    int failures = 0;
    // Where the pointer rests for the picture, when not at the corner.
    std::optional<QPoint> hoverAt;

    void fail(const char *what, const QString &name)
    {
        qWarning("%s: %s", qPrintable(name), what);
        ++failures;
    }
    // The pointer rests on the dimmed home at the window's corner, over
    // nothing that reacts to it.
    void restPointer(test::HomeScene &scene) const
    {
        QTest::mouseMove(scene.window(), QPoint(4, size.height() - 4));
    }
    bool waitFor(test::HomeScene &scene, const QString &objectName) const
    {
        return test::spinUntil([&] { return scene.findInWindow(objectName) != nullptr; }, 20000);
    }

    // Opens a home of the demo profile at `profileIndex`, runs `prepare` with
    // its session first, opens `overlay`, waits for `ready`, runs `act` and
    // writes the picture once the posters are in and nothing moves.
    void shot(const QString &name, int profileIndex, Overlay overlay, const QString &ready,
              const std::function<bool(const AuthSessionModel &)> &prepare = {},
              const std::function<bool(test::HomeScene &)> &act = {})
    {
        const auto session = test::signedInSession(seed::demoLogin, seed::demoPassword, profileIndex);
        if (!session || (prepare && !prepare(*session))) {
            fail("no session", name);
            return;
        }
        test::HomeScene scene(false);
        if (!scene.load(*session, size) || !scene.waitForCatalog()) {
            fail("the home did not open", name);
            return;
        }
        restPointer(scene);
        scene.screen()->openAccountOverlay(overlay);
        if (!waitFor(scene, ready) || (act && !act(scene))) {
            fail("the expected state did not show", name);
            return;
        }
        if (hoverAt)
            QTest::mouseMove(scene.window(), *std::exchange(hoverAt, std::nullopt));
        else
            restPointer(scene);
        const bool settled = test::spinUntil([&] { return scene.find(QStringLiteral("shimmer")) == nullptr; },
                                             20000)
            && test::waitForQuiet(scene.window(), 400, 10000) && test::waitForFrame(scene.window());
        if (!settled)
            fail("did not settle", name);
        if (!test::saveWindowPicture(scene.window(), test::screenFileName(folder, name, size)))
            ++failures;
    }

    void all()
    {
        shot(QStringLiteral("favorites"), 0, Overlay::Favorites, QStringLiteral("favoriteCard"));
        // The pointer on the first card, a watched one: grown, with its
        // remove button, and the row's arrows.
        shot(QStringLiteral("favorites-hovered-card"), 2, Overlay::Favorites, QStringLiteral("favoriteCard"),
             &watchFirstFavorite, [&](test::HomeScene &scene) {
                 QQuickItem *card = scene.findInWindow(QStringLiteral("favoriteCard"));
                 if (!card)
                     return false;
                 hoverAt = test::centreOf(card);
                 return true;
             });
        shot(QStringLiteral("favorites-empty"), 1, Overlay::Favorites, QStringLiteral("favoritesEmpty"),
             &clearFavorites);
        shot(QStringLiteral("history"), 0, Overlay::History, QStringLiteral("historyTile"));
        shot(QStringLiteral("history-empty-search"), 0, Overlay::History, QStringLiteral("historyTile"), {},
             [&](test::HomeScene &scene) {
                 scene.scene().type(scene.findInWindow(QStringLiteral("historySearchField")),
                                    QStringLiteral("zzqxw"));
                 scene.key(Qt::Key_Return);
                 return waitFor(scene, QStringLiteral("historyEmpty"));
             });
    }
};

} // namespace

int main(int argc, char **argv)
{
    return test::renderScreens<Renderer>(argc, argv);
}
