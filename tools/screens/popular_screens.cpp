// Renders the popular screen in its states to PNG files, at the two window
// sizes the program is checked at and at the smallest window (800x450), with the stand-in as server: shelves of
// 12, 1 and 0 titles (the empty one is not shown) at the top, at the rows of
// three and the closing row of the 12, at the 1-title shelf, a card under
// the pointer with its play button; the spinner, the error and the empty
// state.
//
//     popular_screens <output folder>

#include "support/PopularScene.h"
#include "support/ScreenRenderer.h"

#include "support/Standin.h"

#include <QCursor>
#include <QGuiApplication>
#include <QTest>

#include <functional>
#include <optional>

using namespace telvora;
namespace seed = telvora::test::standin_seed;

namespace {

using Body = PopularScreenController::BodyState;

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
    // The pointer rests where nothing reacts to it, the display's own
    // pointer too: a card that scrolls under where it really is would show
    // as hovered.
    void restPointer(test::HomeScene &scene) const
    {
        const QPoint rest(4, size.height() - 4);
        QCursor::setPos(scene.window()->mapToGlobal(rest));
        QTest::mouseMove(scene.window(), rest);
    }
    // The card pictures in view are in (or failed).
    static bool picturesIn(test::HomeScene &scene)
    {
        QQuickItem *view = test::topPopularView(scene);
        if (!view)
            return false;
        for (QQuickItem *image : test::itemsNamed(view, u"popularCardImage")) {
            const int status = image->property("status").toInt();
            if (!image->property("source").toUrl().isEmpty()
                && status != 1 /* Ready */ && status != 3 /* Error */)
                return false;
        }
        return true;
    }
    bool settle(test::HomeScene &scene) const
    {
        return test::spinUntil([&] { return picturesIn(scene); }, 20000)
            && test::waitForQuiet(scene.window(), 250, 10000) && test::waitForFrame(scene.window());
    }
    // Scrolls the list so that `item` sits `below` px under the window's top.
    static bool scrollTo(test::HomeScene &scene, QQuickItem *item, double below)
    {
        QQuickItem *list = test::topPopularList(scene);
        if (!list || !item)
            return false;
        const double y = item->mapToItem(list, QPointF(0, 0)).y();
        const double top = list->property("originY").toReal();
        const double end = top + std::max(0.0, list->property("contentHeight").toReal() - list->height());
        list->setProperty("contentY", std::clamp(list->property("contentY").toReal() + y - below, top, end));
        return test::waitForFrame(scene.window());
    }
    static QQuickItem *sectionOf(test::HomeScene &scene, int index)
    {
        QQuickItem *view = test::topPopularView(scene);
        return view ? test::itemsNamed(view, QStringLiteral("popularSection%1").arg(index)).value(0)
                    : nullptr;
    }

    // Opens the home, then the popular screen with `fault` on the stand-in,
    // waits for `body`, runs `act` and writes the picture; `moving` for a
    // screen that animates on purpose.
    void shot(const QString &name, const std::optional<test::StandinFault> &fault, Body body,
              const std::function<bool(test::HomeScene &)> &act = {}, bool moving = false,
              bool hovering = false)
    {
        const auto session = test::signedInSession(seed::demoLogin, seed::demoPassword);
        if (!session) {
            ++failures;
            return;
        }
        test::HomeScene scene(false);
        if (!scene.load(*session, size)) {
            fail("the home did not open", name);
            return;
        }
        if (fault)
            standin.setFault(*fault);
        scene.screen()->openPopular();
        const bool shown = test::spinUntil(
            [&] {
                PopularScreenController *popular = test::topPopularController(scene);
                return popular && popular->bodyState() == body
                    && (body != Body::Shelves || !test::popularCards(scene).isEmpty());
            },
            15000);
        restPointer(scene);
        if (!shown) {
            fail("the expected state did not show", name);
        } else if (!act || act(scene)) {
            if (!hovering)
                restPointer(scene);
            const bool settled = moving
                ? test::waitForFrame(scene.window()) && test::waitForFrame(scene.window())
                : settle(scene);
            if (!settled)
                fail("did not settle", name);
            if (!test::saveWindowPicture(scene.window(), test::screenFileName(folder, name, size)))
                ++failures;
        }
        standin.reset();
    }

    void all()
    {
        const auto session = test::signedInSession(seed::demoLogin, seed::demoPassword);
        if (!session) {
            ++failures;
            return;
        }
        // Shelves of 12, 1 and 0 titles.
        const std::optional<test::StandinFault> shelves = test::popularShaped(standin, *session, {12, 1, 0});
        if (!shelves) {
            fail("no popular answer to shape", QStringLiteral("popular"));
            return;
        }
        shot(QStringLiteral("popular-shelves"), shelves, Body::Shelves);
        // The two rows of three mediums and the closing [M, M, S, S].
        shot(QStringLiteral("popular-shelves-rows"), shelves, Body::Shelves, [&](test::HomeScene &scene) {
            QQuickItem *section = sectionOf(scene, 0);
            const QList<QQuickItem *> cards = section ? test::itemsNamed(section, u"popularCard")
                                                      : QList<QQuickItem *>();
            return cards.size() == 12 && scrollTo(scene, cards.at(2), 90);
        });
        shot(QStringLiteral("popular-shelves-closing-row"), shelves, Body::Shelves,
             [&](test::HomeScene &scene) {
                 QQuickItem *section = sectionOf(scene, 0);
                 const QList<QQuickItem *> cards = section ? test::itemsNamed(section, u"popularCard")
                                                           : QList<QQuickItem *>();
                 return cards.size() == 12 && scrollTo(scene, cards.at(8), 90);
             });
        // The 1-title shelf: one large card.
        shot(QStringLiteral("popular-one-title-shelf"), shelves, Body::Shelves, [&](test::HomeScene &scene) {
            QQuickItem *list = test::topPopularList(scene);
            if (!list)
                return false;
            // The list builds the second shelf once it comes near.
            list->setProperty("contentY",
                              list->property("originY").toReal()
                                  + std::max(0.0, list->property("contentHeight").toReal() - list->height()));
            if (!test::spinUntil([&] { return sectionOf(scene, 1) != nullptr; }, 5000))
                return false;
            return scrollTo(scene, sectionOf(scene, 1), 90);
        });
        // A card under the pointer: its outline, shadow and play button.
        shot(
            QStringLiteral("popular-hovered-card"), shelves, Body::Shelves,
            [&](test::HomeScene &scene) {
                QQuickItem *section = sectionOf(scene, 0);
                QQuickItem *card = section ? test::itemsNamed(section, u"popularCard").value(2) : nullptr;
                if (!card || !scrollTo(scene, card, 120))
                    return false;
                const QPoint over = test::centreOf(card) + QPoint(0, -int(card->height() / 4));
                QCursor::setPos(scene.window()->mapToGlobal(over));
                QTest::mouseMove(scene.window(), over);
                return true;
            },
            false, true);
        shot(QStringLiteral("popular-loading"),
             test::StandinFault{
                 .file = test::popularFile, .endpoint = test::popularEndpoint, .delayMs = 8000, .times = 1},
             Body::Loading, {}, true);
        shot(QStringLiteral("popular-error"),
             test::StandinFault{
                 .file = test::popularFile, .endpoint = test::popularEndpoint, .status = 500, .times = 1},
             Body::Failed);
        shot(QStringLiteral("popular-empty"), test::popularShaped(standin, *session, {0, 0, 0}), Body::Empty);
    }
};

} // namespace

int main(int argc, char **argv)
{
    return test::renderScreens<Renderer>(argc, argv, test::checkedWindowSizesWithSmallest);
}
