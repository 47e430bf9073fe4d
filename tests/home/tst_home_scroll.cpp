#include "support/HomeScene.h"

#include "controller/home/HomeLayout.h"
#include "controller/home/TrendingBannerController.h"
#include "support/Standin.h"

#include <QTest>

#include <cmath>
#include <functional>
#include <limits>

using namespace telvora;
namespace seed = telvora::test::standin_seed;

namespace {

enum class Account { Demo, Large };

// Where the page rests before the action.
enum class Start {
    Top,        // the banner in full
    Pinned,     // the header just pinned, the grid's first rows under it
    DeepInGrid, // several pages loaded, far down the grid
    EndOfGrid,  // the grid's last loaded row at the window's foot
};

// What is done to the catalog's controls.
enum class Action {
    TypeChip,     // the "TV" or "Séries" chip
    SeenTypeChip, // the same, for a type shown before (its list comes from the cache)
    Search,       // a text typed into the search field
    ClearButton,
    Escape,
};

} // namespace

Q_DECLARE_METATYPE(Account)
Q_DECLARE_METATYPE(Start)
Q_DECLARE_METATYPE(Action)

// The home page's scroll position as the catalog's controls change what the
// grid lists, in a real window against the stand-in: the type chips and the
// search bring the category header right under the title bar from wherever
// the page was and whatever the new list holds; a new order keeps the page
// where it was; the sort menu does not keep the keys once it closed.
class TestHomeScroll : public QObject
{
    Q_OBJECT

private:
    std::unique_ptr<test::Standin> m_standin;
    std::unique_ptr<test::HomeScene> m_scene;

    QQuickWindow *window() const { return m_scene->window(); }
    HomeScreenController *screen() const { return m_scene->screen(); }
    CatalogController *catalog() const { return m_scene->catalog(); }
    QQuickItem *find(const QString &name) const { return m_scene->findInWindow(name); }
    QQuickItem *page() const { return m_scene->find(QStringLiteral("homePage")); }
    void click(const QQuickItem *item) const { test::clickOn(window(), item); }
    void typeText(const QString &text) const
    {
        for (const QChar c : text)
            QTest::sendKeyEvent(QTest::KeyAction::Click, window(), Qt::Key_unknown, c, {});
    }

    double scrollOffset() const
    {
        return page()->property("contentY").toReal() - page()->property("originY").toReal();
    }
    void scrollTo(double offset) const
    {
        page()->setProperty("contentY", page()->property("originY").toReal() + offset);
    }
    void scrollToEnd() const
    {
        QVariant extent;
        QMetaObject::invokeMethod(page(), "maxScrollExtent", Q_RETURN_ARG(QVariant, extent));
        scrollTo(extent.toReal());
    }
    // The in-page category header's top in the window (it keeps its place
    // while its pinned copy shows).
    double headerTop() const
    {
        return test::QmlScene::sceneRect(m_scene->find(QStringLiteral("categoryHeader"))).top();
    }
    // The header's top meets the title bar's foot (the banner's height, and
    // so the header's place, need not be a whole pixel).
    bool underTitleBar() const { return std::abs(headerTop() - home_layout::titleBarHeight) < 1; }
    bool catalogSettled() const
    {
        CatalogController *c = catalog();
        return c && !c->isLoadingItems() && !c->isLoadingCategories() && !c->isLoadingMore()
            && !c->isSearchPending();
    }
    // The catalog's lists are in and the page has stopped moving.
    bool waitUntilSettled(const std::function<bool()> &condition) const
    {
        return test::spinUntil(
                   [&] { return condition() && catalogSettled() && !page()->property("scrolling").toBool(); })
            && test::waitForFrame(window()) && catalogSettled() && !page()->property("scrolling").toBool();
    }

    void open(Account account)
    {
        const auto session = account == Account::Large
            ? test::signedInSession(seed::largeLogin, seed::largePassword)
            : test::signedInSession(seed::demoLogin, seed::demoPassword);
        QVERIFY(session);
        m_scene = std::make_unique<test::HomeScene>();
        QVERIFY(m_scene->load(*session, QSize(1280, 720)));
        QVERIFY(m_scene->waitForCatalog());
        QVERIFY(waitUntilSettled([] { return true; }));
    }
    // Scrolls to the end of the page until the grid holds `items` titles (or
    // the whole list), then to the end again.
    void loadUntil(int items)
    {
        QVERIFY(test::spinUntil(
            [&] {
                if (!catalogSettled())
                    return false;
                if (catalog()->items().size() >= items || !catalog()->hasMore())
                    return true;
                scrollToEnd();
                return false;
            },
            60000));
        scrollToEnd();
        QVERIFY(waitUntilSettled([] { return true; }));
    }
    void moveTo(Start start)
    {
        switch (start) {
        case Start::Top: scrollTo(0); break;
        case Start::Pinned:
            scrollTo(*screen()->lastHeaderOffset() - home_layout::titleBarHeight + 300);
            break;
        case Start::DeepInGrid: loadUntil(5 * CatalogController::pageSize); break;
        case Start::EndOfGrid: loadUntil(std::numeric_limits<int>::max()); break;
        }
        QVERIFY(waitUntilSettled([] { return true; }));
        if (start == Start::Pinned || start == Start::DeepInGrid)
            QVERIFY(screen()->headerPinned());
    }
    // Opens the sort menu and chooses the entry with that label.
    void chooseSort(const QString &label)
    {
        click(find(QStringLiteral("sortMenu")));
        QQuickItem *entry = nullptr;
        QVERIFY(test::spinUntil([&] {
            QList<QQuickItem *> queue{window()->contentItem()};
            while (!entry && !queue.isEmpty()) {
                QQuickItem *item = queue.takeFirst();
                if (item->isVisible() && item->inherits("QQuickAbstractButton")
                    && item->property("text").toString() == label)
                    entry = item;
                queue += item->childItems();
            }
            return entry != nullptr;
        }));
        click(entry);
    }

private Q_SLOTS:
    void initTestCase()
    {
        m_standin = std::make_unique<test::Standin>();
        QVERIFY2(m_standin->isRunning(), qPrintable(m_standin->errorString()));
    }
    void cleanup() { m_scene.reset(); }
    void cleanupTestCase() { m_standin.reset(); }

    // The banner's rotation runs while some of the banner is in view, and
    // holds still once the page is scrolled past it or an overlay the home
    // opened covers it, so a home left alone draws nothing.
    void bannerRotatesOnlyInView()
    {
        open(Account::Demo);
        QQuickItem *banner = m_scene->find(QStringLiteral("trendingBanner"));
        QVERIFY(banner);
        auto *rotation = banner->property("slides").value<TrendingBannerController *>();
        QVERIFY(rotation);
        QVERIFY(rotation->isShown());
        const double bannerHeight = screen()->bannerHeight();
        scrollTo(bannerHeight - 10);
        QVERIFY(test::waitForFrame(window()));
        QVERIFY(rotation->isShown());
        scrollTo(bannerHeight + 10);
        QVERIFY(test::spinUntil([&] { return !rotation->isShown(); }));
        scrollTo(0);
        QVERIFY(test::spinUntil([&] { return rotation->isShown(); }));

        screen()->openAccountOverlay(HomeScreenController::AccountOverlay::Settings);
        QVERIFY(m_scene->waitFor(QStringLiteral("settingsView")));
        QVERIFY(!rotation->isShown());
        m_scene->navigator()->pop();
        QVERIFY(test::spinUntil([&] { return rotation->isShown(); }));
    }

    // While the page glides under the title bar, the bar's blur is taken on
    // a beat rather than on every frame, and afresh once the page stops.
    void titleBarBlurStepsWhileThePageGlides()
    {
        open(Account::Demo);
        QQuickItem *blur = find(QStringLiteral("titleBarBlur"));
        QVERIFY(blur);
        QVERIFY(!blur->property("paced").toBool());
        QMetaObject::invokeMethod(page(), "scrollToCatalogFilters");
        QVERIFY(page()->property("scrolling").toBool());
        QVERIFY(blur->property("paced").toBool());
        QVERIFY(waitUntilSettled([this] { return underTitleBar(); }));
        QVERIFY(!blur->property("paced").toBool());
    }

    void filtersBringTheHeaderUnderTheTitleBar_data()
    {
        QTest::addColumn<Account>("account");
        QTest::addColumn<Start>("start");
        QTest::addColumn<Action>("action");
        // The chip's type, or the text searched (or searched first, for the
        // clear button and Escape).
        QTest::addColumn<QString>("text");
        // How many titles the grid lists afterwards; -1: not checked.
        QTest::addColumn<int>("listed");

        QTest::newRow("type chip from the top")
            << Account::Demo << Start::Top << Action::TypeChip << "live" << 40;
        QTest::newRow("type chip deep in a long grid")
            << Account::Large << Start::DeepInGrid << Action::TypeChip << "series" << -1;
        QTest::newRow("type seen before, deep in the grid")
            << Account::Demo << Start::EndOfGrid << Action::SeenTypeChip << "live" << 40;
        QTest::newRow("search from the top") << Account::Demo << Start::Top << Action::Search << "Gelo" << -1;
        QTest::newRow("search deep in a long grid")
            << Account::Large << Start::DeepInGrid << Action::Search << "Gelo" << -1;
        QTest::newRow("one-result search at the end of the grid")
            << Account::Demo << Start::EndOfGrid << Action::Search << "Despertar no Gelo" << 1;
        QTest::newRow("clear button from the top")
            << Account::Demo << Start::Top << Action::ClearButton << "Gelo" << CatalogController::pageSize;
        QTest::newRow("clear button at the end of a short result")
            << Account::Demo << Start::EndOfGrid << Action::ClearButton << "Gelo"
            << CatalogController::pageSize;
        QTest::newRow("Escape from the top")
            << Account::Demo << Start::Top << Action::Escape << "Gelo" << CatalogController::pageSize;
        // Nearly every title has an "o".
        QTest::newRow("Escape deep in a long result")
            << Account::Large << Start::DeepInGrid << Action::Escape << "o" << CatalogController::pageSize;
    }
    void filtersBringTheHeaderUnderTheTitleBar()
    {
        QFETCH(Account, account);
        QFETCH(Start, start);
        QFETCH(Action, action);
        QFETCH(QString, text);
        QFETCH(int, listed);

        open(account);
        QQuickItem *field = find(QStringLiteral("searchField"));
        if (action == Action::SeenTypeChip) {
            click(find(QStringLiteral("typeChip_") + text));
            QVERIFY(waitUntilSettled([&] { return catalog()->type() == text; }));
            click(find(QStringLiteral("typeChip_movie")));
            QVERIFY(waitUntilSettled([&] { return catalog()->type() == QLatin1String("movie"); }));
        }
        if (action == Action::ClearButton || action == Action::Escape) {
            // A search shown first; the page then goes elsewhere.
            click(field);
            typeText(text);
            QVERIFY(waitUntilSettled([&] { return catalog()->query() == text; }));
        }
        moveTo(start);
        if (QTest::currentTestFailed())
            return;

        switch (action) {
        case Action::TypeChip:
        case Action::SeenTypeChip: click(find(QStringLiteral("typeChip_") + text)); break;
        case Action::Search:
            click(field);
            typeText(text);
            break;
        case Action::ClearButton: click(find(QStringLiteral("clearSearchButton"))); break;
        case Action::Escape:
            click(field);
            m_scene->key(Qt::Key_Escape);
            break;
        }
        const QString type = action == Action::TypeChip || action == Action::SeenTypeChip
            ? text
            : QStringLiteral("movie");
        const QString query = action == Action::Search ? text : QString();
        QVERIFY(waitUntilSettled([&] { return catalog()->type() == type && catalog()->query() == query; }));
        // A whole first page may be followed by the next one, which the
        // window's reach asks for while the header is held; a shorter list
        // is the whole answer.
        if (listed == CatalogController::pageSize)
            QVERIFY2(catalog()->items().size() >= listed, qPrintable(QString::number(catalog()->items().size())));
        else if (listed >= 0)
            QCOMPARE(catalog()->items().size(), listed);
        QVERIFY2(underTitleBar(), qPrintable(QString::number(headerTop())));
        QVERIFY(screen()->headerPinned());
        QCOMPARE(test::QmlScene::sceneRect(find(QStringLiteral("pinnedCategoryHeader"))).top(),
                 home_layout::titleBarHeight);
    }

    void sortKeepsThePlace_data()
    {
        QTest::addColumn<Start>("start");
        QTest::newRow("at the top") << Start::Top;
        QTest::newRow("header pinned") << Start::Pinned;
        QTest::newRow("deep in the grid") << Start::EndOfGrid;
    }
    void sortKeepsThePlace()
    {
        QFETCH(Start, start);
        open(Account::Demo);
        moveTo(start);
        if (QTest::currentTestFailed())
            return;
        const bool pinned = screen()->headerPinned();
        const double before = scrollOffset();

        chooseSort(QStringLiteral("Titulo A-Z"));
        if (QTest::currentTestFailed())
            return;
        QVERIFY(waitUntilSettled([&] { return catalog()->sort() == QLatin1String("title_asc"); }));
        QCOMPARE(catalog()->items().size(), CatalogController::pageSize);

        QCOMPARE(screen()->headerPinned(), pinned);
        if (pinned) {
            // The new order from its first row, under the header that stayed.
            QVERIFY2(underTitleBar(), qPrintable(QString::number(headerTop())));
        } else {
            QCOMPARE(scrollOffset(), before);
        }
    }

    // Once a sort is chosen the keys go elsewhere: typing after a type chip
    // changes no order.
    void sortMenuLetsGoOfTheKeys()
    {
        open(Account::Demo);
        QQuickItem *menu = find(QStringLiteral("sortMenu"));
        chooseSort(QStringLiteral("Ano: recentes"));
        if (QTest::currentTestFailed())
            return;
        QVERIFY(waitUntilSettled([&] { return catalog()->sort() == QLatin1String("year_desc"); }));
        // (Once the menu's list has faded out.)
        QVERIFY(test::spinUntil([&] { return !menu->hasActiveFocus(); }, 3000));

        click(find(QStringLiteral("typeChip_series")));
        QVERIFY(waitUntilSettled([&] { return catalog()->type() == QLatin1String("series"); }));
        // Letters that begin other entries of the menu ("TMDb", "Titulo",
        // "Adicionados").
        // (A type starts from the default order.)
        const QString order = catalog()->sort();
        typeText(QStringLiteral("tta"));
        QVERIFY(test::waitForFrame(window()));
        QVERIFY(catalogSettled());
        QCOMPARE(catalog()->sort(), order);
        QVERIFY(!menu->hasActiveFocus());
    }
};

QTEST_MAIN(TestHomeScroll)
#include "tst_home_scroll.moc"
