// Renders the person page and the title page's cast and similar rows to PNG
// files, at the two window sizes the program is checked at, with the
// stand-in as server: a person with pictures (also scrolled to its first
// carousel), one without, one still queued, the opening view and the error
// view; a movie's page scrolled down to its
// cast and similar rows.
//
//     person_screens <output folder>

#include "support/TitleScene.h"
#include "support/ScreenRenderer.h"

#include "core/AppConfig.h"
#include "support/Standin.h"

#include <QTest>

#include <functional>
#include <optional>

using namespace telvora;
namespace seed = telvora::test::standin_seed;
namespace ids = telvora::test::title_seed;

namespace {

const QString personFile = QStringLiteral("person_service_v1.php");
const QString personEndpoint = QStringLiteral("player_person_detalhe");

// The stand-in's persons by index: TMDB id 20000 + 17 x index; every 17th from
// 3 is queued, every 11th from 4 has no picture.
qint64 tmdbIdOf(int index)
{
    // Widened before the multiplication, so the product is 64-bit. Index 1 gives 20017, the queued
    // 3 gives 20051 and the pictureless 4 gives 20068.
    return 20000 + qint64(index) * 17;
}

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

    // Opens the home and the movie's title page, then runs `act` (which
    // opens what is to be seen), waits for `ready` and writes the picture.
    void shot(const QString &name, const QString &ready,
              const std::function<bool(test::HomeScene &, const AuthSessionModel &)> &act,
              const std::optional<test::StandinFault> &fault = std::nullopt, bool moving = false)
    {
        const auto session = test::signedInSession(seed::demoLogin, seed::demoPassword);
        // Stays empty without a session too, so the one check below covers both failures.
        const auto item = session ? test::catalogItemOf(*session, ids::movieWithThreeGroups) : std::nullopt;
        if (!item) {
            fail("no session or title", name);
            return;
        }
        test::HomeScene scene(false);
        if (!scene.load(*session, size) || !scene.waitForCatalog()) {
            fail("the home did not open", name);
            return;
        }
        QTest::mouseMove(scene.window(), QPoint(size.width() - 4, 4));
        scene.screen()->openTitle(*item);
        if (!test::spinUntil([&] { return scene.findInWindow(QStringLiteral("heroInfo")) != nullptr; },
                             20000)) {
            fail("the title page did not open", name);
            return;
        }
        if (fault)
            standin.setFault(*fault);
        if (!act(scene, *session)) {
            fail("could not open the screen", name);
            standin.reset();
            return;
        }
        // Looked for after `act` has returned, so an `act` that needs items to be there, as the
        // scrolling ones do, must wait for them itself.
        if (!test::spinUntil([&] { return scene.findInWindow(ready) != nullptr; }, 20000)) {
            fail("the expected state did not show", name);
            standin.reset();
            return;
        }
        QTest::mouseMove(scene.window(), QPoint(size.width() - 4, size.height() / 2));
        // A view that keeps animating would not come to rest, so for `moving` two frames are
        // enough.
        const bool settled = moving ? test::waitForFrame(scene.window()) && test::waitForFrame(scene.window())
                                    : test::waitUntilSettled(scene.window(), scene.root());
        if (!settled)
            fail("did not settle", name);
        // Written even when the view did not settle: the failure is already counted, and the
        // picture shows what was on screen.
        if (!test::saveWindowPicture(scene.window(), fileName(name)))
            ++failures;
        standin.reset();
    }

    static std::function<bool(test::HomeScene &, const AuthSessionModel &)> person(int index,
                                                                                   bool withFallbackPicture)
    {
        // Captures by value, as the callback runs after `person` has returned.
        return [index, withFallbackPicture](test::HomeScene &scene, const AuthSessionModel &session) {
            // For index 1 the path ends in `/t/p/w185/pp1.jpg`. Without the fallback the route
            // gets an invalid QVariant, so no picture comes from the caller.
            const QVariant picture = withFallbackPicture
                ? QVariant(AppConfig::current().backendBaseUrl
                           + QStringLiteral("/t/p/w185/pp%1.jpg").arg(index))
                : QVariant();
            scene.navigator()->push(AppRoutes::person(),
                                    {{QStringLiteral("session"), QVariant::fromValue(session)},
                                     {QStringLiteral("tmdbPersonId"), tmdbIdOf(index)},
                                     {QStringLiteral("name"), QStringLiteral("Pessoa do titulo")},
                                     {QStringLiteral("profileUrl"), picture}},
                                    RouteOptions{});
            // Only the push is done here; the page loads while `shot` waits for its item.
            return true;
        };
    }
    // Scrolls the title page down to its cast and similar rows.
    static bool scrollToCarousels(test::HomeScene &scene, const AuthSessionModel &)
    {
        // The similar cards must exist before anything is measured, since rows that arrive later
        // would change the content height.
        if (!test::spinUntil([&] { return scene.findInWindow(QStringLiteral("similarCard")) != nullptr; },
                             20000))
            return false;
        QQuickItem *scroller = scene.findInWindow(QStringLiteral("detailScroller"));
        QQuickItem *rows = scene.findInWindow(QStringLiteral("peopleRow"));
        if (!scroller || !rows)
            return false;
        // Positions are taken relative to the content item, so they do not depend on how far the
        // view is already scrolled.
        auto *content = scroller->property("contentItem").value<QQuickItem *>();
        const qreal y = rows->mapToItem(content, QPointF(0, 0)).y() - 90;
        const qreal end = scroller->property("contentHeight").toReal() - scroller->height();
        // The inner max keeps the upper bound from falling below 0 when the content is shorter
        // than the view, which `std::clamp` does not allow. With the row at 1000, content of 1500
        // and a view of 720, y is 910 but the end is 780, so it scrolls to 780.
        scroller->setProperty("contentY", std::clamp(y, 0.0, std::max(0.0, end)));
        return test::waitForQuiet(scene.window(), 500, 10000);
    }

    // The person page scrolled until its first carousel's heading reaches
    // the floating buttons' band.
    static std::function<bool(test::HomeScene &, const AuthSessionModel &)> scrolledPerson(int index)
    {
        return [index](test::HomeScene &scene, const AuthSessionModel &session) {
            // `person` only builds the callback; the second pair of parentheses runs it and pushes
            // the page.
            if (!person(index, true)(scene, session))
                return false;
            if (!test::spinUntil([&] { return scene.findInWindow(QStringLiteral("creditCard")) != nullptr; },
                                 20000))
                return false;
            QQuickItem *scroller = scene.findInWindow(QStringLiteral("personScroller"));
            QQuickItem *section = scene.findInWindow(QStringLiteral("localCreditsSection"));
            if (!scroller || !section)
                return false;
            auto *content = scroller->property("contentItem").value<QQuickItem *>();
            // Leaves 50 px above the section: one at 640 asks for a scroll to 590, unless the
            // content ends sooner.
            const qreal y = section->mapToItem(content, QPointF(0, 0)).y() - 50;
            const qreal end = scroller->property("contentHeight").toReal() - scroller->height();
            scroller->setProperty("contentY", std::clamp(y, 0.0, std::max(0.0, end)));
            return test::waitForQuiet(scene.window(), 500, 10000);
        };
    }

    void all()
    {
        shot(QStringLiteral("title-cast-similar"), QStringLiteral("personCard"),
             &Renderer::scrollToCarousels);
        shot(QStringLiteral("person"), QStringLiteral("creditCard"), person(1, true));
        shot(QStringLiteral("person-scrolled"), QStringLiteral("creditCard"), scrolledPerson(1));
        shot(QStringLiteral("person-no-picture"), QStringLiteral("personHero"), person(4, false));
        shot(QStringLiteral("person-queued"), QStringLiteral("personHero"), person(3, true));
        // The answer is held for 8 seconds, and the picture has to be taken within that time,
        // while the loading state still shows.
        shot(QStringLiteral("person-loading"), QStringLiteral("personLoadingState"), person(1, true),
             test::StandinFault{.file = personFile, .endpoint = personEndpoint, .delayMs = 8000, .times = 1},
             true);
        shot(QStringLiteral("person-error"), QStringLiteral("personBackButton"), person(1, true),
             test::StandinFault{.file = personFile, .endpoint = personEndpoint, .status = 500});
    }
};

} // namespace

int main(int argc, char **argv)
{
    return test::renderScreens<Renderer>(argc, argv, test::checkedWindowSizesWithSmallest);
}
