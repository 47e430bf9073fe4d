/*
 * Walks through one long session in which each step starts from the state the step before it left,
 * so the order of the blocks is part of the test. Mouse, key and wheel events go into the window,
 * and the outcome is read from items found by name and from the controllers beneath them. Replies
 * arrive while the event loop runs, so an action is followed by a wait for the state it should
 * lead to before anything is compared. Items and controllers are looked up anew through small
 * helpers, because a change of profile replaces the whole home.
 */
#include "support/HomeScene.h"

#include "app/navigator/Navigator.h"
#include "controller/home/HomeController.h"
#include "controller/gate/SessionGateController.h"
#include "controller/home/CatalogCardController.h"
#include "controller/home/HomeLayout.h"
#include "controller/home/ProfileMenuController.h"
#include "controller/title/CatalogDetailScreenController.h"
#include "service/session/SessaoService.h"
#include "support/Standin.h"
#include "support/TaskRunner.h"

#include <QGuiApplication>
#include <QPointer>
#include <QSignalSpy>
#include <QTest>
#include <QWheelEvent>

#include <algorithm>

using namespace telvora;
namespace seed = telvora::test::standin_seed;

namespace {

// Counts how often a flag of the catalog turns on.
class RisingEdges
{
public:
    // The signal comes when the flag turns on and when it turns off, so the getter is asked and
    // just the "on" is counted. A flag that is already on at construction is not counted. The
    // member pointers let one class serve both loading flags.
    RisingEdges(CatalogController *catalog, bool (CatalogController::*flag)() const,
                void (CatalogController::*changed)())
    {
        // m_context is the receiver, so the connection ends together with this object. Without it
        // the lambda would go on writing to a counter that no longer exists.
        QObject::connect(catalog, changed, &m_context, [this, catalog, flag] {
            if ((catalog->*flag)())
                ++m_count;
        });
    }
    int count() const { return m_count; }

private:
    QObject m_context;
    int m_count = 0;
};

} // namespace

// The home in a real window against the stand-in, driven with the mouse and
// the keyboard as a user would: from the sign-in to the home, through the
// catalog's controls, paging, a favorite, a title opened and closed, another
// profile and the sign-out.
class TestHomeJourney : public QObject
{
    Q_OBJECT

private:
    std::unique_ptr<test::Standin> m_standin;
    std::unique_ptr<test::PrehomeScene> m_scene;

    QQuickWindow *window() const { return m_scene->window(); }
    Navigator *navigator() const
    {
        return m_scene->root()->findChild<Navigator *>(QStringLiteral("appNavigator"));
    }
    // The visible item of that name, in the window's floating panels too.
    QQuickItem *find(const QString &name) const { return test::firstShownInWindow(window(), name); }
    QList<QQuickItem *> findAll(const QString &name) const { return test::shownInWindow(window(), name); }
    // Where an item is drawn is known once a frame has laid it out (a row
    // places new children only before it draws).
    bool waitFor(const QString &name, int timeoutMs = 15000) const
    {
        return test::spinUntil([&] { return find(name) != nullptr; }, timeoutMs)
            && test::waitForFrame(window());
    }
    // Looked up on each call and never stored: the home is absent before the sign-in, destroyed
    // with a profile change and gone after the sign-out. screen() and catalog() pass the null on,
    // so polling conditions can call them at any time.
    QQuickItem *homeView() const { return find(QStringLiteral("homeView")); }
    HomeScreenController *screen() const
    {
        QQuickItem *home = homeView();
        return home ? home->findChild<HomeScreenController *>(QStringLiteral("homeScreenController"))
                    : nullptr;
    }
    CatalogController *catalog() const { return screen() ? screen()->catalog() : nullptr; }

    void hover(const QQuickItem *item) const { test::hoverOver(window(), item); }
    void click(const QQuickItem *item) const { test::clickOn(window(), item); }
    // Sends one key click per character with just its text, so a field sees as many separate edits
    // as there are letters.
    void typeText(const QString &text) const
    {
        for (const QChar c : text)
            QTest::sendKeyEvent(QTest::KeyAction::Click, window(), Qt::Key_unknown, c, {});
    }
    // One notch of a mouse wheel, down, over `at`.
    void wheelDown(QPoint at) const
    {
        // An angle of 120 is one step of an ordinary wheel, and the negative sign scrolls down.
        // The empty pixel delta and the missing scroll phase mark it as a wheel and not a
        // touchpad.
        QWheelEvent event(QPointF(at), QPointF(window()->mapToGlobal(at)), QPoint(), QPoint(0, -120),
                          Qt::NoButton, Qt::NoModifier, Qt::NoScrollPhase, false);
        QGuiApplication::sendEvent(window(), &event);
    }
    bool catalogSettled() const
    {
        // Idle means that no load is running and no typed search is still waiting for its pause.
        // During that pause the loading flags can still be off. The list must also hold something,
        // so a step that ends in an empty list would run into the timeout.
        CatalogController *c = catalog();
        return c && !c->isLoadingItems() && !c->isLoadingCategories() && !c->isLoadingMore()
            && !c->items().isEmpty() && !c->isSearchPending();
    }
    // The condition has to name the new state. Right after a click the catalog can still look
    // settled with its old content, and waiting for that alone could pass too early.
    bool waitUntilSettled(const std::function<bool()> &condition) const
    {
        return test::spinUntil([&] { return condition() && catalogSettled(); })
            && test::waitForFrame(window());
    }
    bool waitForCatalog(int timeoutMs = 20000) const
    {
        // Loaded data is not enough here: at least one card must also be shown before the test
        // goes on.
        return test::spinUntil([&] { return catalogSettled() && find(QStringLiteral("catalogCard")); },
                               timeoutMs);
    }
    // The card showing the title, among those in view.
    QQuickItem *cardOf(qint64 itemId) const
    {
        // Gives null when the title has no card in view, even if the list holds it, so callers
        // poll or check the result.
        for (QQuickItem *card : findAll(QStringLiteral("catalogCard"))) {
            auto *marks = card->findChild<CatalogCardController *>(QStringLiteral("cardController"));
            if (marks && marks->item().id == itemId)
                return card;
        }
        return nullptr;
    }
    // The `n`th card (in the grid's order) wholly in view under the header.
    QQuickItem *cardInView(int n) const
    {
        QList<QPair<QPointF, QQuickItem *>> inView;
        // The lower edge of the pinned header, 126 from the top of the window. A card that starts
        // above it is partly covered, and a click there could land on the header.
        const qreal headerBottom = 70 + 56;
        for (QQuickItem *card : findAll(QStringLiteral("catalogCard"))) {
            const QRectF rect = test::QmlScene::sceneRect(card);
            if (rect.top() >= headerBottom && rect.bottom() <= window()->height()
                && rect.right() <= window()->width())
                inView.append({rect.topLeft(), card});
        }
        // Puts the cards in reading order, by row and then from left to right, instead of relying
        // on the order in which the items were found. With n = 2 the third card is returned.
        std::sort(inView.begin(), inView.end(), [](const auto &a, const auto &b) {
            return a.first.y() != b.first.y() ? a.first.y() < b.first.y() : a.first.x() < b.first.x();
        });
        return n < inView.size() ? inView.at(n).second : nullptr;
    }
    // Searches below one item because names repeat: each card can have a star of the same name,
    // and a search of the whole window could return another card's.
    QQuickItem *childNamed(QQuickItem *under, const QString &name) const
    {
        const QList<QQuickItem *> found = test::itemsNamed(under, name);
        return found.isEmpty() ? nullptr : found.first();
    }

private Q_SLOTS:
    void init()
    {
        // The scene goes before the server it talks to, and below the server is started before the
        // scene that needs it.
        m_scene.reset();
        m_standin.reset();
        m_standin = std::make_unique<test::Standin>();
        QVERIFY2(m_standin->isRunning(), qPrintable(m_standin->errorString()));
        m_scene = std::make_unique<test::PrehomeScene>();
        // The window's root as the program builds it.
        QVERIFY(m_scene->loadProgramRoot(QSize(1280, 720)));
        QVERIFY(waitFor(QStringLiteral("loginView")));
    }
    void cleanup()
    {
        // Keeps the order used in init(), so no part of the interface outlives the object it sends
        // its requests to.
        m_scene.reset();
        m_standin.reset();
    }

    void signInBrowseAndSignOut()
    {
        // Sign in and choose the second profile.
        m_scene->type(find(QStringLiteral("loginField")), QString::fromLatin1(seed::demoLogin));
        m_scene->type(find(QStringLiteral("passwordField")), QString::fromLatin1(seed::demoPassword));
        // Return in the password field submits the form, so no button has to be found.
        m_scene->key(Qt::Key_Return);
        QVERIFY(waitFor(QStringLiteral("profileSelectionView")));
        // Positions count from 0, so this is the second profile. The switch further down takes
        // position 2, the third, so the two sessions belong to different profiles.
        click(m_scene->findPrefixed(QStringLiteral("profileCard_")).at(1));
        QVERIFY(waitFor(QStringLiteral("homeView")));
        QVERIFY(waitForCatalog());
        // A copy and not a pointer: the home that holds this session is destroyed later, while its
        // values are still compared at the end.
        const AuthSessionModel firstSession = *screen()->session();
        QCOMPARE(find(QStringLiteral("profileMenuLabel"))->property("text").toString(),
                 firstSession.selectedProfile->name);
        QCOMPARE(catalog()->type(), QStringLiteral("movie"));
        // A full first page is the starting point for the paging step, which expects exactly twice
        // this number.
        QCOMPARE(catalog()->items().size(), CatalogController::pageSize);

        // Another type: its chip is selected and its list comes from the
        // server.
        click(find(QStringLiteral("typeChip_series")));
        QVERIFY(waitUntilSettled([&] { return catalog()->type() == QLatin1String("series"); }));
        QCOMPARE(catalog()->items().first().contentType, QStringLiteral("series"));
        QVERIFY(find(QStringLiteral("typeChip_series"))->property("selected").toBool());
        QCOMPARE(find(QStringLiteral("catalogTitle"))->property("text").toString(), QStringLiteral("Séries"));

        // Back to movies, then a category of the strip.
        click(find(QStringLiteral("typeChip_movie")));
        QVERIFY(waitUntilSettled([&] { return catalog()->type() == QLatin1String("movie"); }));
        QVERIFY(!catalog()->categories().isEmpty());
        // The name is copied so that the comparison does not depend on the category list staying
        // as it is while the new items load.
        const QString category = catalog()->categories().first().name;
        click(find(QStringLiteral("categoryChip_0")));
        QVERIFY(waitUntilSettled([&] { return catalog()->category() == category; }));
        for (const CatalogItemModel &item : catalog()->items())
            QCOMPARE(item.categoryName.value_or(QString()), category);
        click(find(QStringLiteral("categoryChipAll")));
        QVERIFY(waitUntilSettled([&] { return !catalog()->hasCategory(); }));

        // A search typed letter by letter goes to the server once, with the
        // whole text, after the pause.
        {
            // Made before the first letter so that no load is missed. The block around it ends the
            // counting before the sort menu causes loads of its own.
            RisingEdges loads(catalog(), &CatalogController::isLoadingItems,
                              &CatalogController::isLoadingItemsChanged);
            click(find(QStringLiteral("searchField")));
            typeText(QStringLiteral("Gelo"));
            QVERIFY(waitUntilSettled([&] { return catalog()->query() == QLatin1String("Gelo"); }));
            // Four letters, one load: had each letter been sent on its own, the count would be
            // higher.
            QCOMPARE(loads.count(), 1);
            for (const CatalogItemModel &item : catalog()->items())
                QVERIFY2(item.title.contains(QStringLiteral("Gelo"), Qt::CaseInsensitive),
                         qPrintable(item.title));
            // Escape in the field clears the search.
            m_scene->key(Qt::Key_Escape);
            // Clearing the search loads the full list again. The test waits for it so that this
            // load does not run into the next step.
            QVERIFY(waitUntilSettled([&] { return catalog()->query().isEmpty(); }));
            QCOMPARE(find(QStringLiteral("searchField"))->property("text").toString(), QString());
        }

        // Another order from the sort menu.
        click(find(QStringLiteral("sortMenu")));
        QQuickItem *titleOrder = nullptr;
        QVERIFY(test::spinUntil([&] {
            // Cleared on each try, so that a pointer from an earlier pass over the items is not
            // taken for a current one.
            titleOrder = nullptr;
            QList<QQuickItem *> queue{window()->contentItem()};
            while (!queue.isEmpty()) {
                QQuickItem *item = queue.takeFirst();
                // The entry is recognised by its text and its class name. QQuickAbstractButton is
                // a private Qt class, so it is asked for by name and not by a cast. The walk goes
                // over the whole window content because a popup is not a child of the control that
                // opens it.
                if (item->isVisible() && item->inherits("QQuickAbstractButton")
                    && item->property("text").toString() == QLatin1String("Titulo A-Z"))
                    titleOrder = item;
                queue += item->childItems();
            }
            return titleOrder != nullptr;
        }));
        click(titleOrder);
        QVERIFY(waitUntilSettled([&] { return catalog()->sort() == QLatin1String("title_asc"); }));
        const QList<CatalogItemModel> sorted = catalog()->items();
        // Compares neighbours, so a list with a single entry passes. A pair is accepted if either
        // comparison finds it in order, as the two can differ, for example on accented letters.
        for (int i = 1; i < sorted.size(); ++i)
            QVERIFY(QString::localeAwareCompare(sorted[i - 1].title, sorted[i].title) <= 0
                    || sorted[i - 1].title.compare(sorted[i].title, Qt::CaseInsensitive) <= 0);

        // Scrolling down with the wheel loads the second page once.
        {
            RisingEdges pages(catalog(), &CatalogController::isLoadingMore,
                              &CatalogController::isLoadingMoreChanged);
            QQuickItem *page = find(QStringLiteral("homePage"));
            const QPoint over(window()->width() / 2, window()->height() / 2);
            // Each try checks the list first and turns the wheel only if the second page is not
            // there yet. Turning on after it had arrived could load a third page and break the
            // exact count below.
            QVERIFY(test::spinUntil(
                [&] {
                    if (catalog()->items().size() > CatalogController::pageSize)
                        return true;
                    wheelDown(over);
                    return false;
                },
                20000));
            // The condition is always true, so this waits just for the load to end and a frame to
            // be drawn.
            QVERIFY(waitUntilSettled([] { return true; }));
            QCOMPARE(catalog()->items().size(), 2 * CatalogController::pageSize);
            QCOMPARE(pages.count(), 1);
            QVERIFY(screen()->headerPinned());
            QVERIFY(find(QStringLiteral("pinnedCategoryHeader")));
            QCOMPARE(test::QmlScene::sceneRect(find(QStringLiteral("pinnedCategoryHeader"))).top(), 70.0);
            // Back up to the first rows of the grid, right under the pinned
            // header (the banner and the continue-watching row fill the
            // window above them).
            const double headerOffset = *screen()->lastHeaderOffset();
            // The origin is added because the content of a Qt Quick view need not start at 0. With
            // an origin of 0, an offset of 900 and a bar of 70 the page goes to 830, which puts
            // the header right below the title bar.
            page->setProperty("contentY",
                              page->property("originY").toReal() + headerOffset - home_layout::titleBarHeight);
        }

        // A favorite from a card's star.
        QVERIFY(test::waitForQuiet(window(), 300, 10000));
        // A guarded pointer that turns null if the card is destroyed, so the check after the loop
        // does not pass on a dead item.
        QPointer<QQuickItem> card;
        QVERIFY(test::spinUntil([&] {
            card = cardInView(2);
            return card != nullptr;
        }));
        auto *marks = card->findChild<CatalogCardController *>(QStringLiteral("cardController"));
        // The id is kept because it outlasts the card: the list, the favorite map and a newly
        // built card are all searched by it later.
        const qint64 itemId = marks->item().id;
        const bool wasFavorite = marks->isFavorite();
        // The star becomes visible under the mouse, so the hover has to come before the wait and
        // the click.
        hover(card);
        QQuickItem *star = childNamed(card, QStringLiteral("favoriteButton"));
        QVERIFY(test::spinUntil([&] { return star->isVisible(); }, 3000));
        click(star);
        // Both parts are needed. The flag alone could already have turned while the request is
        // still running.
        const bool toggled = test::spinUntil(
            [&] { return marks->isFavorite() != wasFavorite && !marks->isBusy(); });
        QVERIFY(toggled);
        // Searches the current list on each call, since the catalog may replace its items. If the
        // title is gone it returns a default item, whose flag would not show that.
        const auto listed = [&] {
            for (const CatalogItemModel &item : catalog()->items()) {
                if (item.id == itemId)
                    return item;
            }
            return CatalogItemModel();
        };
        // The change must reach two places, the item in the list and the home's own map of
        // favorites.
        QCOMPARE(listed().isFavorite, !wasFavorite);
        QCOMPARE(screen()->home()->favoriteState().value(itemId), !wasFavorite);

        // Opening the title, turning its star over there and leaving it with
        // Escape: its result is patched into the card.
        click(childNamed(card, QStringLiteral("cardFace")));
        QVERIFY(waitFor(QStringLiteral("heroInfo")));
        // The title lies on top of the home, which stays below it and can receive the result when
        // the title closes.
        QCOMPARE(navigator()->depth(), 2);
        hover(find(QStringLiteral("heroPoster")));
        QQuickItem *posterStar = childNamed(find(QStringLiteral("catalogDetailView")),
                                            QStringLiteral("posterFavoriteButton"));
        QVERIFY(posterStar);
        // The poster's star fades in, so the test waits until it is fully opaque before clicking.
        QVERIFY(test::spinUntil([&] { return posterStar->opacity() == 1; }, 3000));
        click(posterStar);
        auto *page = find(QStringLiteral("catalogDetailView"))
                         ->findChild<CatalogDetailScreenController *>();
        // The second toggle undoes the first: a title that was no favorite goes from false to true
        // on the card and back to false here.
        QVERIFY(test::spinUntil([&] { return page->favorite() == wasFavorite && !page->favoriteBusy(); }));
        m_scene->key(Qt::Key_Escape);
        // Waits for the page to be gone and for the list to have the new state, as closing the
        // title is what brings the result back.
        QVERIFY(
            test::spinUntil([&] { return navigator()->depth() == 1 && listed().isFavorite == wasFavorite; }));
        // The card is looked up again by id, because the one held from before may have been
        // rebuilt while the title was open.
        QVERIFY(test::spinUntil([&] {
            QQuickItem *shown = cardOf(itemId);
            return shown
                && shown->findChild<CatalogCardController *>(QStringLiteral("cardController"))->isFavorite()
                == wasFavorite;
        }));

        // Another profile from the account menu: a new home, loaded with the
        // new profile's token.
        QPointer<QQuickItem> firstHome = homeView();
        hover(find(QStringLiteral("accountProfileMenu")));
        QVERIFY(waitFor(QStringLiteral("profileMenuPanel")));
        QQuickItem *otherTile = find(QStringLiteral("profileTile_2"));
        QVERIFY(otherTile);
        // Into the panel, then onto the tile, as a hand moves.
        auto *menu = find(QStringLiteral("accountProfileMenu"))
                         ->findChild<ProfileMenuController *>(QStringLiteral("profileMenuController"));
        // A stop just inside the panel's corner. The panel opens by hovering, so it must be seen
        // to stay open once the mouse has left the menu and before the click on a tile.
        QTest::mouseMove(
            window(),
            test::QmlScene::sceneRect(find(QStringLiteral("profileMenuPanel"))).topLeft().toPoint()
                + QPoint(30, 10));
        QVERIFY(menu->isOpen() && !menu->isClosing());
        click(otherTile);
        // Both are required: the old home destroyed and a new one shown. Either alone would also
        // hold halfway through the change.
        const bool replaced = test::spinUntil([&] { return firstHome.isNull() && homeView() != nullptr; });
        QVERIFY(replaced);
        QVERIFY(waitForCatalog());
        const AuthSessionModel secondSession = *screen()->session();
        QCOMPARE(secondSession.selectedProfile->id, firstSession.profiles.at(2).id);
        // A new token must be issued, and the lines below require the same one in the home and in
        // the shared session service. A place left with the old token would go on acting for the
        // first profile.
        QVERIFY(secondSession.accessToken != firstSession.accessToken);
        QCOMPARE(*screen()->home()->accessToken(), secondSession.accessToken);
        QCOMPARE(SessaoService::instance().session()->accessToken, secondSession.accessToken);
        // The new home replaces the old one and is not stacked on it, so there is nothing to go
        // back to.
        QCOMPARE(navigator()->depth(), 1);
        QCOMPARE(find(QStringLiteral("profileMenuLabel"))->property("text").toString(),
                 secondSession.selectedProfile->name);

        // Sign-out: a bare session gate with an empty sign-in form.
        hover(find(QStringLiteral("accountProfileMenu")));
        QVERIFY(waitFor(QStringLiteral("menuSignOut")));
        click(find(QStringLiteral("menuSignOut")));
        QVERIFY(waitFor(QStringLiteral("loginView")));
        // One page is left and the checks below find no home and no session, so the signed-in
        // state is gone from both the screen and the service.
        QCOMPARE(navigator()->depth(), 1);
        QVERIFY(!homeView());
        QVERIFY(!SessaoService::instance().session());
        QCOMPARE(find(QStringLiteral("loginField"))->property("text").toString(), QString());
    }
};

// Unlike a guiless main, this creates the GUI application that the window and its input events
// need.
QTEST_MAIN(TestHomeJourney)
#include "tst_home_journey.moc"
