#include "support/HomeScene.h"

#include "app/navigator/Navigator.h"
#include "app/navigator/NavigatorRoute.h"
#include "controller/account/FavoritesViewController.h"
#include "controller/account/HistoryViewController.h"
#include "controller/home/HomeScreenController.h"
#include "controller/title/CatalogDetailScreenController.h"
#include "service/catalog/FavoriteService.h"
#include "service/catalog/HistoryService.h"
#include "support/Standin.h"
#include "support/TaskRunner.h"

#include <QRegularExpression>
#include <QTest>

#include <algorithm>
#include <memory>

using namespace telvora;
namespace seed = telvora::test::standin_seed;

namespace {

QList<qint64> idsOf(const QList<CatalogItemModel> &items)
{
    QList<qint64> ids;
    for (const CatalogItemModel &item : items)
        ids.append(item.id);
    return ids;
}

// Counts the loads a screen starts: each new round of its load future.
struct LoadCounter {
    int count = 0;
    explicit LoadCounter(LoadFuture *future)
    {
        QObject::connect(future, &LoadFuture::statusChanged, future, [this, future] {
            if (future->isPending())
                ++count;
        });
    }
};

} // namespace

// The favorites and history overlays in a real window over the home,
// against the stand-in's demo profile, driven with the mouse and keys: the
// rows, their arrows, a removal, a title page opened from each (an un-starred
// title leaves the favorites once its page closes), the search on Enter only,
// "Voltar", and Escape from anywhere, the search field included.
class TestAccountOverlaysGui : public QObject
{
    Q_OBJECT

private:
    std::unique_ptr<test::Standin> m_standin;
    std::unique_ptr<test::HomeScene> m_scene;
    std::optional<AuthSessionModel> m_session;

    QQuickWindow *window() const { return m_scene->window(); }
    Navigator *navigator() const { return m_scene->navigator(); }
    QQuickItem *find(const QString &name) const { return m_scene->findInWindow(name); }
    QList<QQuickItem *> findAll(const QString &name) const { return m_scene->findAll(name); }
    QQuickItem *childNamed(QQuickItem *under, const QString &name) const
    {
        return test::HomeScene::childNamed(under, name);
    }
    bool waitFor(const QString &name, int timeoutMs = 15000) const { return m_scene->waitFor(name, timeoutMs); }
    bool waitForDepth(int depth) const
    {
        return test::spinUntil([&] { return navigator()->depth() == depth; });
    }
    void hover(const QQuickItem *item) const { test::hoverOver(window(), item); }
    void click(const QQuickItem *item) const { test::clickOn(window(), item); }
    void restPointer() const { QTest::mouseMove(window(), QPoint(2, 2)); }

    template<typename Controller>
    Controller *overlayController(const QString &view, const QString &name) const
    {
        QQuickItem *item = find(view);
        return item ? item->findChild<Controller *>(name) : nullptr;
    }
    FavoritesViewController *favorites() const
    {
        return overlayController<FavoritesViewController>(QStringLiteral("favoritesView"),
                                                          QStringLiteral("favoritesController"));
    }
    HistoryViewController *history() const
    {
        return overlayController<HistoryViewController>(QStringLiteral("historyView"),
                                                        QStringLiteral("historyController"));
    }
    FavoriteGroupsModel serverFavorites() const
    {
        return test::runTask(FavoriteService().list(m_session->accessToken));
    }
    QQuickItem *cardOf(qint64 itemId) const
    {
        for (QQuickItem *card : findAll(QStringLiteral("favoriteCard"))) {
            if (card->property("item").value<CatalogItemModel>().id == itemId)
                return card;
        }
        return nullptr;
    }
    // Keys typed into whatever has the focus.
    void typeKeys(const QString &text) const
    {
        for (const QChar c : text)
            QTest::sendKeyEvent(QTest::KeyAction::Click, window(), Qt::Key_unknown, c.toLatin1(), {});
    }
    // Scrolls the favorites page so that `item` is in view.
    void bringIntoView(QQuickItem *item) const
    {
        QQuickItem *list = find(QStringLiteral("favoritesList"));
        QVERIFY(list && item);
        auto *content = list->property("contentItem").value<QQuickItem *>();
        const qreal y = item->mapToItem(content, QPointF(0, 0)).y();
        const qreal end = list->property("contentHeight").toReal() - list->height();
        list->setProperty("contentY", std::clamp(y - 20, 0.0, std::max(0.0, end)));
        QVERIFY(test::waitForFrame(window()));
    }
    // Opens the overlay as a user does, from its entry in the account menu.
    bool open(HomeScreenController::AccountOverlay overlay, const QString &view, const QString &content)
    {
        const QString entry = overlay == HomeScreenController::AccountOverlay::Favorites
            ? QStringLiteral("menuFavorites")
            : QStringLiteral("menuHistory");
        hover(find(QStringLiteral("accountProfileMenu")));
        if (!waitFor(entry))
            return false;
        QQuickItem *panel = find(QStringLiteral("profileMenuPanel"));
        QTest::mouseMove(window(), test::QmlScene::sceneRect(panel).topLeft().toPoint() + QPoint(30, 10));
        click(find(entry));
        restPointer();
        return waitFor(view) && waitFor(content);
    }
    // A word (plain letters, four or more) of a watched title that finds
    // some of the entries but not all of them.
    QString narrowingWord(const QList<HistoryEntryModel> &all) const
    {
        static const QRegularExpression plainWord(QStringLiteral("^[A-Za-z]{4,}$"));
        for (const HistoryEntryModel &entry : all) {
            for (const QString &word : entry.item.title.split(QLatin1Char(' '))) {
                if (!plainWord.match(word).hasMatch())
                    continue;
                const qsizetype n =
                    test::runTask(HistoryService().watched(m_session->accessToken, word)).size();
                if (n > 0 && n < all.size())
                    return word;
            }
        }
        return QString();
    }
    bool titlePageOnTop() const
    {
        NavigatorRoute *top = navigator()->currentRoute();
        return top && top->item() && top->item()->objectName() == QLatin1String("catalogDetailView");
    }

private Q_SLOTS:
    void init()
    {
        m_scene.reset();
        m_standin = std::make_unique<test::Standin>();
        QVERIFY2(m_standin->isRunning(), qPrintable(m_standin->errorString()));
        m_scene = std::make_unique<test::HomeScene>();
        m_session = test::signedInSession(seed::demoLogin, seed::demoPassword);
        QVERIFY(m_session);
        QVERIFY(m_scene->load(*m_session, QSize(1280, 720)));
        QVERIFY(m_scene->waitForCatalog());
        restPointer();
    }
    void cleanup()
    {
        m_scene.reset();
        m_standin.reset();
    }

    void favoritesOverlay()
    {
        const FavoriteGroupsModel seeded = serverFavorites();
        // Titles of every kind, one of them the profile's only series.
        QVERIFY(!seeded.movies.isEmpty() && !seeded.tv.isEmpty());
        QCOMPARE(seeded.series.size(), 1);
        QVERIFY(open(HomeScreenController::AccountOverlay::Favorites, QStringLiteral("favoritesView"),
                     QStringLiteral("favoriteCard")));
        QVERIFY(navigator()->currentRoute()->isOverlay());
        FavoritesViewController *screen = favorites();
        QVERIFY(screen);

        // The three rows in their order, each with the server's titles.
        QStringList titles;
        for (QQuickItem *title : findAll(QStringLiteral("favoriteSectionTitle")))
            titles << title->property("text").toString();
        QCOMPARE(titles,
                 (QStringList{QStringLiteral("Filmes"), QStringLiteral("Series"), QStringLiteral("TV")}));
        QCOMPARE(idsOf(screen->movies()->items()), idsOf(seeded.movies));
        QCOMPARE(idsOf(screen->series()->items()), idsOf(seeded.series));
        QCOMPARE(idsOf(screen->tv()->items()), idsOf(seeded.tv));
        QCOMPARE(findAll(QStringLiteral("favoriteCard")).size(),
                 seeded.movies.size() + seeded.series.size() + seeded.tv.size());

        // The arrows show only while the pointer is over a row with titles.
        QVERIFY(!find(QStringLiteral("favoriteArrowRight")));
        QQuickItem *movies = find(QStringLiteral("favoriteSectionMovies"));
        hover(childNamed(movies, QStringLiteral("favoriteBand")));
        QVERIFY(waitFor(QStringLiteral("favoriteArrowRight")));
        QCOMPARE(findAll(QStringLiteral("favoriteArrowLeft")).size(), 1);
        restPointer();
        QVERIFY(test::spinUntil([&] { return !find(QStringLiteral("favoriteArrowRight")); }));

        // The star of a card removes that title; the page reloads without it.
        const qint64 removed = seeded.movies.first().id;
        QQuickItem *card = cardOf(removed);
        hover(card);
        QQuickItem *star = childNamed(card, QStringLiteral("favoriteRemoveButton"));
        QVERIFY(test::spinUntil([&] { return star->isVisible(); }));
        click(star);
        QVERIFY(test::spinUntil([&] { return screen->future()->isReady() && !cardOf(removed); }));
        QVERIFY(!idsOf(serverFavorites().movies).contains(removed));

        // A title's page from a card; un-starred there, the title has left
        // the favorites once the page closes with Escape.
        const CatalogItemModel series = seeded.series.first();
        QVERIFY(test::spinUntil([&] { return cardOf(series.id) != nullptr; }));
        bringIntoView(cardOf(series.id));
        click(childNamed(cardOf(series.id), QStringLiteral("favoriteCardFace")));
        QVERIFY(test::spinUntil([&] { return titlePageOnTop(); }));
        QCOMPARE(navigator()->depth(), 3);
        QVERIFY(waitFor(QStringLiteral("heroInfo")));
        auto *page = navigator()->currentRoute()->item()->findChild<CatalogDetailScreenController *>();
        QVERIFY(page && page->favorite());
        hover(find(QStringLiteral("heroPoster")));
        QQuickItem *pageStar = find(QStringLiteral("posterFavoriteButton"));
        QVERIFY(pageStar && test::spinUntil([&] { return pageStar->opacity() == 1; }, 3000));
        click(pageStar);
        QVERIFY(test::spinUntil([&] { return !page->favorite() && !page->favoriteBusy(); }));
        QTest::keyClick(window(), Qt::Key_Escape);
        QVERIFY(waitForDepth(2));
        QVERIFY(test::spinUntil(
            [&] { return screen->future()->isReady() && find(QStringLiteral("favoriteCard")); }));
        QVERIFY(!idsOf(screen->series()->items()).contains(series.id));
        QVERIFY(find(QStringLiteral("favoriteEmptySection")));

        // Escape closes the page from anywhere in it.
        hover(find(QStringLiteral("favoriteCard")));
        QTest::keyClick(window(), Qt::Key_Escape);
        QVERIFY(waitForDepth(1));
        QVERIFY(!m_scene->screen()->isRouteOpen());
    }

    void historyOverlay()
    {
        const QList<HistoryEntryModel> all = test::runTask(HistoryService().watched(m_session->accessToken));
        QVERIFY(all.size() > 1);
        QVERIFY(open(HomeScreenController::AccountOverlay::History, QStringLiteral("historyView"),
                     QStringLiteral("historyTile")));
        HistoryViewController *screen = history();
        QVERIFY(screen);
        QCOMPARE(screen->entries()->count(), all.size());
        LoadCounter loads(screen->future());

        // Typing alone sends nothing; each Enter sends one search. The text
        // is a word of a title that narrows the list.
        const QString query = narrowingWord(all);
        QVERIFY(!query.isEmpty());
        const QList<HistoryEntryModel> found = test::runTask(
            HistoryService().watched(m_session->accessToken, query));
        QQuickItem *field = find(QStringLiteral("historySearchField"));
        QVERIFY(!find(QStringLiteral("historyClearSearchButton")));
        m_scene->scene().type(field, query);
        QVERIFY(test::waitForFrame(window()));
        QVERIFY(find(QStringLiteral("historyClearSearchButton")));
        QCOMPARE(screen->searchText(), query);
        QCOMPARE(loads.count, 0);
        QTest::keyClick(window(), Qt::Key_Return);
        QCOMPARE(loads.count, 1);
        QVERIFY(test::spinUntil([&] { return screen->future()->isReady(); }));
        QCOMPARE(screen->entries()->entries(), found);
        QVERIFY(waitFor(QStringLiteral("historyTile")));
        QCOMPARE(findAll(QStringLiteral("historyTile")).size(), found.size());

        // A search that finds nothing, then the clear button: everything again.
        click(field);
        QTest::keyClick(window(), Qt::Key_A, Qt::ControlModifier);
        typeKeys(QStringLiteral("zzqxw"));
        QCOMPARE(screen->searchText(), QStringLiteral("zzqxw"));
        QCOMPARE(loads.count, 1);
        QTest::keyClick(window(), Qt::Key_Enter);
        QCOMPARE(loads.count, 2);
        QVERIFY(waitFor(QStringLiteral("historyEmpty")));
        click(find(QStringLiteral("historyClearSearchButton")));
        QCOMPARE(loads.count, 3);
        QCOMPARE(field->property("text").toString(), QString());
        QVERIFY(test::spinUntil([&] { return screen->entries()->count() == all.size(); }));

        // A tile opens its title's page; Escape there goes back to the list.
        QVERIFY(waitFor(QStringLiteral("historyTile")));
        click(find(QStringLiteral("historyTile")));
        QVERIFY(test::spinUntil([&] { return titlePageOnTop(); }));
        QCOMPARE(navigator()->depth(), 3);
        QVERIFY(waitFor(QStringLiteral("heroInfo")));
        QTest::keyClick(window(), Qt::Key_Escape);
        QVERIFY(waitForDepth(2));
        QVERIFY(waitFor(QStringLiteral("historyTile")));

        // Escape from the search field, text and all, closes the page.
        m_scene->scene().type(field, QStringLiteral("abc"));
        QVERIFY(field->hasActiveFocus());
        QTest::keyClick(window(), Qt::Key_Escape);
        QVERIFY(waitForDepth(1));
        QCOMPARE(loads.count, 3);
    }

    // "Voltar" closes either page, as Escape does.
    void backButton_data()
    {
        QTest::addColumn<HomeScreenController::AccountOverlay>("overlay");
        QTest::addColumn<QString>("view");
        QTest::newRow("favorites") << HomeScreenController::AccountOverlay::Favorites << "favoritesView";
        QTest::newRow("history") << HomeScreenController::AccountOverlay::History << "historyView";
    }
    void backButton()
    {
        QFETCH(HomeScreenController::AccountOverlay, overlay);
        QFETCH(QString, view);
        QVERIFY(open(overlay, view, QStringLiteral("overlayBackButton")));
        QCOMPARE(navigator()->depth(), 2);
        click(find(QStringLiteral("overlayBackButton")));
        QVERIFY(waitForDepth(1));
        QVERIFY(!m_scene->screen()->isRouteOpen());
    }
};

QTEST_MAIN(TestAccountOverlaysGui)
#include "tst_account_overlays_gui.moc"
