// Renders the title page in its states to PNG files, at the two window sizes
// the program is checked at, with the stand-in as server: a movie with
// several sources (also with the pointer on its poster), a series with its seasons and a partly watched
// episode (also scrolled down to its rows), a live channel, the loading skeleton and the error view with its
// way out.
//
//     title_screens <output folder>

#include "support/TitleScene.h"
#include "support/ScreenRenderer.h"

#include "support/Standin.h"

#include <QTest>

#include <functional>
#include <optional>

using namespace telvora;
namespace seed = telvora::test::standin_seed;
namespace ids = telvora::test::title_seed;

namespace {

const QString catalogFile = QStringLiteral("catalog_service_v1.php");
const QString detailEndpoint = QStringLiteral("player_catalog_detalhe");

struct Renderer {
    test::Standin &standin;
    QString folder;
    QSize size;
    int failures = 0;

    QString fileName(const QString &name) const { return test::screenFileName(folder, name, size); }
    void fail(const char *what, const QString &name)
    {
        qWarning("%s: %s", qPrintable(name), what);
        ++failures;
    }
    void grab(test::HomeScene &scene, const QString &name)
    {
        if (!test::saveWindowPicture(scene.window(), fileName(name)))
            ++failures;
    }

    // Opens the home, then the title `itemId` with `fault` on the stand-in,
    // waits for `ready`, runs `act` and writes the picture; `moving` for a
    // screen that animates on purpose.
    void shot(const QString &name, qint64 itemId, const QString &ready,
              const std::optional<test::StandinFault> &fault = std::nullopt,
              const std::function<bool(test::HomeScene &)> &act = {}, bool moving = false)
    {
        const auto session = test::signedInSession(seed::demoLogin, seed::demoPassword);
        const auto item = session ? test::catalogItemOf(*session, itemId) : std::nullopt;
        if (!item) {
            fail("no session or title", name);
            return;
        }
        test::HomeScene scene(false);
        if (!scene.load(*session, size) || !scene.waitForCatalog()) {
            fail("the home did not open", name);
            return;
        }
        QTest::mouseMove(scene.window(), QPoint(size.width() - 4, size.height() - 4));
        if (fault)
            standin.setFault(*fault);
        scene.screen()->openTitle(*item);
        const bool shown = test::spinUntil([&] { return scene.findInWindow(ready) != nullptr; }, 20000);
        if (!shown) {
            fail("the expected state did not show", name);
            standin.reset();
            return;
        }
        // The pointer rests at the window's top right, over nothing that
        // reacts to it.
        QTest::mouseMove(scene.window(), QPoint(size.width() - 4, 4));
        if (!act || act(scene)) {
            const bool settled = moving
                ? test::waitForFrame(scene.window()) && test::waitForFrame(scene.window())
                : test::waitUntilSettled(scene.window(), scene.root());
            if (!settled)
                fail("did not settle", name);
            grab(scene, name);
        }
        standin.reset();
    }
    // Scrolls the page down to its season and episode rows.
    bool scrollToRows(test::HomeScene &scene)
    {
        QQuickItem *scroller = scene.findInWindow(QStringLiteral("detailScroller"));
        QQuickItem *rows = scene.findInWindow(QStringLiteral("seasonRow"));
        if (!scroller || !rows)
            return false;
        auto *content = scroller->property("contentItem").value<QQuickItem *>();
        // Clear of the band of the way back (76 px) that scrolled content goes under.
        const qreal y = rows->mapToItem(content, QPointF(0, 0)).y() - 24 - 76;
        const qreal end = scroller->property("contentHeight").toReal() - scroller->height();
        scroller->setProperty("contentY", std::clamp(y, 0.0, std::max(0.0, end)));
        return test::waitForQuiet(scene.window(), 500, 10000);
    }
    void all()
    {
        shot(QStringLiteral("title-movie"), ids::movieWithThreeGroups, QStringLiteral("heroInfo"));
        // The pointer over the poster's play circle: the star, the grown
        // circle and the watched toggle.
        shot(QStringLiteral("title-movie-poster-hover"), ids::movieWithThreeGroups,
             QStringLiteral("heroInfo"), std::nullopt, [&](test::HomeScene &scene) {
                 QQuickItem *circle = scene.findInWindow(QStringLiteral("playCircle"));
                 QQuickItem *poster = scene.findInWindow(QStringLiteral("heroPoster"));
                 if (!poster)
                     return false;
                 QTest::mouseMove(scene.window(),
                                  test::QmlScene::sceneRect(poster).topLeft().toPoint() + QPoint(40, 80));
                 QTest::mouseMove(scene.window(), test::QmlScene::sceneRect(poster).center().toPoint());
                 Q_UNUSED(circle);
                 return test::waitForQuiet(scene.window(), 400, 5000);
             });
        shot(QStringLiteral("title-series"), ids::showcaseSeries, QStringLiteral("seasonCard"));
        shot(QStringLiteral("title-series-rows"), ids::showcaseSeries, QStringLiteral("seasonCard"),
             std::nullopt, [&](test::HomeScene &scene) { return scrollToRows(scene); });
        shot(QStringLiteral("title-live"), ids::channel, QStringLiteral("heroInfo"));
        shot(QStringLiteral("title-skeleton"), ids::movieWithThreeGroups, QStringLiteral("skeletonTitle"),
             test::StandinFault{.file = catalogFile, .endpoint = detailEndpoint, .delayMs = 8000, .times = 1},
             {}, true);
        shot(QStringLiteral("title-error"), ids::movieWithThreeGroups, QStringLiteral("detailBackButton"),
             test::StandinFault{.file = catalogFile, .endpoint = detailEndpoint, .status = 500});
    }
};

} // namespace

int main(int argc, char **argv)
{
    return test::renderScreens<Renderer>(argc, argv, test::checkedWindowSizesWithSmallest);
}
