// The home, popular and person controllers: the home's parallel loads and
// kept token, its favorite overrides and replaced continue-watching requests;
// the popular shelves; the person page's load and retry.

#include "support/CatalogFakes.h"

#include "controller/home/HomeController.h"
#include "controller/person/PersonDetailController.h"
#include "controller/discovery/PopularController.h"
#include "support/FakeClock.h"

#include <QAbstractItemModelTester>
#include <QPointer>
#include <QSignalSpy>
#include <QTest>

#include <functional>
#include <memory>

using namespace telvora;
using namespace telvora::test;

namespace {

const QString token = QStringLiteral("home-token");

// Members are destroyed in reverse order, so the controller, declared last, goes first while its
// services and the clock still exist. Tests keep their own hold on the fakes and can answer a call
// after the controller is gone.
struct HomeFixture {
    FakeClock clock;
    std::shared_ptr<FakeCatalogService> catalog = std::make_shared<FakeCatalogService>();
    std::shared_ptr<FakeTrendingService> trending = std::make_shared<FakeTrendingService>();
    std::shared_ptr<FakePlaybackService> playback = std::make_shared<FakePlaybackService>();
    std::unique_ptr<HomeController> home;

    HomeFixture() { home = std::make_unique<HomeController>(catalog, trending, playback); }
};

TrendingItemModel trendingItem(qint64 itemId)
{
    TrendingItemModel item;
    item.itemId = itemId;
    item.title = QStringLiteral("Trend %1").arg(itemId);
    return item;
}

// Item ids run from 1 to the given count, and 0 gives a shelf with a title and no items, which the
// hasItems tests rely on.
PopularSectionModel shelf(const QString &title, int items)
{
    PopularSectionModel section;
    section.title = title;
    for (int i = 0; i < items; ++i) {
        PopularItemModel item;
        item.itemId = i + 1;
        section.items.append(item);
    }
    return section;
}

using HomeOperation = std::function<void(HomeController &)>;

} // namespace

// Lets Qt Test carry a std::function as a column type. It has to stand at global scope, outside
// the unnamed namespace, and before the data function that adds the column.
Q_DECLARE_METATYPE(HomeOperation)

class HomeControllersTest : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void loadInitialStartsEverything();
    void operationsNeedLoadInitial_data();
    void operationsNeedLoadInitial();
    void screenEntryPointsLogBeforeLoad();
    void operationsCarryKeptToken();
    void notifiesOnlyWhatChanged();
    void refreshReplacesContinueWatching();
    void failuresEndInFutures();
    void favoriteOverrides();
    void disposeEndsEverything();
    void destroyedWhileLoading();

    void popularLoadsOnce();
    void popularFailureKeepsSections();
    void popularHasItems_data();
    void popularHasItems();

    void personLoadAndRetry();
    void personLateAnswerAfterRetry();
};

void HomeControllersTest::loadInitialStartsEverything()
{
    HomeFixture f;
    // Held calls stay unanswered until the test resolves them, so the pending state can be seen
    // and the order of the answers chosen.
    f.trending->listCall.holdAll();
    f.playback->continueCall.holdAll();
    f.catalog->listCall.holdAll();
    QCOMPARE(f.home->trendingFuture()->status(), LoadFuture::Unset);

    auto outcome = startTask(f.home->loadInitial(token));
    QCOMPARE(f.home->trendingFuture()->status(), LoadFuture::Pending);
    QCOMPARE(f.home->continueWatchingFuture()->status(), LoadFuture::Pending);
    // Comparing the whole list of tokens checks two things at once: the right token, and exactly
    // one request to each service.
    QCOMPARE(f.trending->listCall.tokens, QStringList{token});
    QCOMPARE(f.playback->continueCall.tokens, QStringList{token});
    QCOMPARE(f.catalog->listCall.tokens, QStringList{token});
    QCOMPARE(f.catalog->summaryCall.tokens, QStringList{token});

    // The trending answer arrives alone. Its future is ready at once, without waiting for the
    // other loads, while the task itself is still running.
    f.trending->listCall.last()->resolve({trendingItem(4), trendingItem(5)});
    QVERIFY(f.home->trendingFuture()->isReady());
    QCOMPARE(f.home->trendingItemModel()->count(), 2);
    QVERIFY(!outcome->done);

    f.catalog->listCall.last()->resolve(itemPage(1, 3));
    QVERIFY(outcome->done); // the catalog's load ends it, not the other two
    QVERIFY(f.home->continueWatchingFuture()->isPending());
    // The row answers after the task has ended and must still be filled. The page starts at id 70
    // and has two items, hence 70 and 71.
    f.playback->continueCall.last()->resolve(itemPage(70, 2));
    QCOMPARE(idsOf(f.home->continueWatchingItems()), (QList<qint64>{70, 71}));
}

void HomeControllersTest::operationsNeedLoadInitial_data()
{
    QTest::addColumn<HomeOperation>("operation");
    // Each operation is stored as a function of the controller, so a single test body can run them
    // all against a fresh home.
    const auto row = [](const char *name, HomeOperation op) { QTest::newRow(name) << op; };
    row("loadMore", [](HomeController &h) { h.loadMore(); });
    row("selectType", [](HomeController &h) { h.selectType(QStringLiteral("series")); });
    row("selectCategory", [](HomeController &h) { h.selectCategory(QStringLiteral("A")); });
    row("selectFavorites", [](HomeController &h) { h.selectFavorites(); });
    row("selectNovelties", [](HomeController &h) { h.selectNovelties(); });
    row("selectSort", [](HomeController &h) { h.selectSort(QStringLiteral("title_asc")); });
    row("search", [](HomeController &h) { h.search(QStringLiteral("casa")); });
    row("refreshContinueWatching", [](HomeController &h) { h.refreshContinueWatching(); });
    row("updateFavoriteFromExternal",
        [](HomeController &h) { h.updateFavoriteFromExternal(catalogItem(1), true); });
    row("favoriteState", [](HomeController &h) { h.favoriteState(); });
}

void HomeControllersTest::operationsNeedLoadInitial()
{
    QFETCH(HomeOperation, operation);
    HomeFixture f;
    NotifySpy homeNotified(f.home.get());
    NotifySpy catalogNotified(f.home->catalog());
    // A plain try block is used because the message matters as well as the type. If the operation
    // returns normally, QFAIL ends the test there.
    try {
        operation(*f.home);
        QFAIL("the operation ran without a token");
    } catch (const HomeStateError &error) {
        QCOMPARE(error.message(), QStringLiteral("HomeController ainda nao foi inicializado."));
    }
    // A search waits before it sends its request, so time has to pass before the zero counts mean
    // that nothing was left scheduled.
    f.clock.advance(1000);
    QCOMPARE(homeNotified.count(), 0);
    QCOMPARE(catalogNotified.count(), 0);
    QCOMPARE(f.catalog->listCall.count(), 0);
    QCOMPARE(f.playback->continueCall.count(), 0);
    QVERIFY(f.home->favoriteOverrideMap().isEmpty());
}

void HomeControllersTest::screenEntryPointsLogBeforeLoad()
{
    HomeFixture f;
    // The expected warnings must be announced before the calls that log them. Qt Test also fails
    // the test if one of them never comes, so this proves that each entry point logs instead of
    // throwing.
    for (const char *name : {"loadMore", "search", "updateFavoriteFromExternal"})
        QTest::ignoreMessage(
            QtWarningMsg,
            qPrintable(QStringLiteral("%1 used before the home was loaded; ignored").arg(name)));
    f.home->requestLoadMore();
    f.home->requestSearch(QStringLiteral("x"));
    f.home->requestUpdateFavoriteFromExternal(catalogItem(1), true);
    f.clock.advance(1000);
    QCOMPARE(f.catalog->listCall.count(), 0);
    QVERIFY(f.home->favoriteOverrideMap().isEmpty());
}

// The token is handed over once, in loadInitial, and the later operations take none, so each
// request they cause must carry the one the home kept.
void HomeControllersTest::operationsCarryKeptToken()
{
    HomeFixture f;
    f.catalog->listCall.answer = [](const CatalogListQuery &) {
        return Reply<QList<CatalogItemModel>>::ready(itemPage(1, 48));
    };
    QVERIFY(finishTask(f.home->loadInitial(token)));
    QVERIFY(finishTask(f.home->selectCategory(QStringLiteral("A"))));
    QVERIFY(finishTask(f.home->loadMore()));
    f.home->search(QStringLiteral("casa"));
    // Moves the clock by the whole search delay so that the search request goes out before the
    // type changes. Without this step the search would not stand as a request of its own at index
    // 3.
    f.clock.advance(CatalogController::searchDebounceMs);
    QVERIFY(finishTask(f.home->selectType(QStringLiteral("live"))));
    f.home->refreshContinueWatching();

    // The requests in order are the first load, the category, the next page, the search and the
    // type, at indexes 0 to 4. The checks on arguments 3 and 4 depend on that order.
    QCOMPARE(f.catalog->listCall.count(), 5);
    for (const QString &t : f.catalog->listCall.tokens)
        QCOMPARE(t, token);
    QCOMPARE(f.catalog->categoriesCall.tokens, (QStringList{token, token}));
    // One request comes from loadInitial and one from the explicit refresh; the catalog operations
    // in between add none.
    QCOMPARE(f.playback->continueCall.tokens, (QStringList{token, token}));
    QCOMPARE(f.catalog->listCall.args.at(3).query, QStringLiteral("casa"));
    QCOMPARE(f.catalog->listCall.args.at(4).type, QStringLiteral("live"));
}

void HomeControllersTest::notifiesOnlyWhatChanged()
{
    HomeFixture f;
    // The continue-watching call is left open to show that its state is reported by its own future
    // and not by the home.
    f.playback->continueCall.holdAll();
    NotifySpy notified(f.home.get());
    QVERIFY(!f.home->isInitialized());
    QVERIFY(finishTask(f.home->loadInitial(token)));
    QVERIFY(f.home->isInitialized());
    QCOMPARE(notified.notified(), QStringList{QStringLiteral("isInitialized")});
    QCOMPARE(notified.count(), 1);

    // The catalog's changes are the catalog's own notifications.
    notified.clear();
    // Two spies are needed to tell who speaks: the sort change must reach the catalog's listeners
    // once and the home's not at all.
    NotifySpy catalogNotified(f.home->catalog());
    QVERIFY(finishTask(f.home->selectSort(QStringLiteral("year_asc"))));
    QCOMPARE(catalogNotified.count(QStringLiteral("sort")), 1);
    QCOMPARE(notified.count(), 0);

    // A second load keeps the token: nothing of the home changed.
    QVERIFY(finishTask(f.home->loadInitial(token)));
    QCOMPARE(notified.count(), 0);

    // The second call repeats the value already held and stays silent, so the count is 1. Turning
    // it to false is a change and makes it 2.
    f.home->updateFavoriteFromExternal(catalogItem(5), true);
    f.home->updateFavoriteFromExternal(catalogItem(5), true);
    QCOMPARE(notified.count(QStringLiteral("favoriteOverrides")), 1);
    f.home->updateFavoriteFromExternal(catalogItem(5), false);
    QCOMPARE(notified.count(QStringLiteral("favoriteOverrides")), 2);
    QCOMPARE(notified.notified(), QStringList{QStringLiteral("favoriteOverrides")});
}

void HomeControllersTest::refreshReplacesContinueWatching()
{
    HomeFixture f;
    f.playback->continueCall.holdAll();
    QVERIFY(finishTask(f.home->loadInitial(token)));
    // Keeps a handle on the first request, because last() will return the second one after the
    // refresh.
    const auto older = f.playback->continueCall.last();

    f.home->refreshContinueWatching();
    QCOMPARE(f.playback->continueCall.count(), 2);
    QVERIFY(f.home->continueWatchingFuture()->isPending());
    const auto newer = f.playback->continueCall.last();

    // The answers come in the wrong order on purpose. The newer one fills the row with 20 and 21,
    // and the older, with five items from id 10, must then change nothing.
    newer->resolve(itemPage(20, 2));
    QVERIFY(f.home->continueWatchingFuture()->isReady());
    QCOMPARE(idsOf(f.home->continueWatchingItems()), (QList<qint64>{20, 21}));

    older->resolve(itemPage(10, 5));
    QCOMPARE(idsOf(f.home->continueWatchingItems()), (QList<qint64>{20, 21}));

    // A refresh of a shown row tells the row that it loads again.
    NotifySpy rowNotified(f.home->continueWatchingFuture());
    f.home->refreshContinueWatching();
    // The row goes from ready back to pending, so the status and both flags that depend on it
    // change, and each is announced once.
    QCOMPARE(rowNotified.notified(),
             (QStringList{QStringLiteral("status"), QStringLiteral("isPending"), QStringLiteral("isReady")}));
    f.playback->continueCall.last()->resolve(itemPage(20, 2));
    // Nor is an older failure.
    f.home->refreshContinueWatching();
    // This request is replaced by the next refresh before it fails. The future must go on waiting
    // for the replacement, which is still unanswered, and not take over the old error.
    const auto third = f.playback->continueCall.last();
    f.home->refreshContinueWatching();
    third->fail(QStringLiteral("antiga"));
    QVERIFY(f.home->continueWatchingFuture()->isPending());
}

void HomeControllersTest::failuresEndInFutures()
{
    HomeFixture f;
    // Just the trending service fails. The load still finishes, the error text ends up in the
    // trending future, and the other row becomes ready.
    f.trending->listCall.answer = [](const NoArgs &) {
        return Reply<QList<TrendingItemModel>>::failing(QStringLiteral("Servidor indisponivel no momento."));
    };
    QVERIFY(finishTask(f.home->loadInitial(token)));
    QVERIFY(f.home->trendingFuture()->isFailed());
    QCOMPARE(f.home->trendingFuture()->errorMessage(), QStringLiteral("Servidor indisponivel no momento."));
    QVERIFY(f.home->continueWatchingFuture()->isReady());
    // The home keeps no error of its own; the catalog has none either.
    QVERIFY(!f.home->catalog()->hasError());
}

void HomeControllersTest::favoriteOverrides()
{
    HomeFixture f;
    f.catalog->listCall.answer = [](const CatalogListQuery &) {
        return Reply<QList<CatalogItemModel>>::ready(itemPage(1, 3));
    };
    QVERIFY(finishTask(f.home->loadInitial(token)));
    // Counts the home's own signal, which has to fire for an item outside the grid too: the
    // override is kept by id, whether or not the catalog shows the item.
    QSignalSpy overridesChanged(f.home.get(), &HomeController::favoriteOverridesChanged);

    f.home->updateFavoriteFromExternal(catalogItem(99), true); // not in the grid
    f.home->updateFavoriteFromExternal(catalogItem(2), true);
    QCOMPARE(overridesChanged.count(), 2);
    QHash<qint64, bool> state = f.home->favoriteState();
    QCOMPARE(state.value(99), true);
    QCOMPARE(state.value(2), true);
    // The page starts at id 1, so index 1 is item 2: the override also reaches the item shown in
    // the grid.
    QVERIFY(f.home->catalog()->items().at(1).isFavorite);

    state.insert(5, false); // a copy: the home's map is unchanged
    QVERIFY(!f.home->favoriteState().contains(5));
    f.home->updateFavoriteFromExternal(catalogItem(99), false);
    // An override to false is still an entry and gives a valid QVariant holding false. Item 7 was
    // never changed and gives an invalid one, so a caller has to test isValid before reading the
    // value.
    QCOMPARE(f.home->favoriteOverride(99), QVariant(false));
    QVERIFY(!f.home->favoriteOverride(7).isValid());
    // This map has the item id as text for its key, unlike the hash from favoriteState, which is
    // keyed by number.
    QCOMPARE(f.home->favoriteOverrideMap().value(QStringLiteral("2")), QVariant(true));
}

void HomeControllersTest::disposeEndsEverything()
{
    HomeFixture f;
    f.trending->listCall.holdAll();
    // Items without a poster give the catalog a reason to ask for posters later, which makes the
    // zero poster requests at the end a real check.
    f.catalog->listCall.answer = [](const CatalogListQuery &) {
        return Reply<QList<CatalogItemModel>>::ready(itemPage(1, 3, {.withPoster = false}));
    };
    QVERIFY(finishTask(f.home->loadInitial(token)));
    NotifySpy notified(f.home.get());
    NotifySpy catalogNotified(f.home->catalog());
    NotifySpy trendingNotified(f.home->trendingFuture());
    f.home->dispose();
    QVERIFY(f.home->catalog()->isDisposed());
    // The answer comes after dispose, while the object still exists. It must be dropped without a
    // notification, and so must work that was waiting on the clock.
    f.trending->listCall.last()->resolve({trendingItem(1)});
    f.clock.advance(70000);
    QCOMPARE(notified.count(), 0);
    QCOMPARE(catalogNotified.count(), 0);
    QCOMPARE(trendingNotified.count(), 0);
    QCOMPARE(f.catalog->posterCall.count(), 0);
}

void HomeControllersTest::destroyedWhileLoading()
{
    HomeFixture f;
    f.trending->listCall.holdAll();
    f.playback->continueCall.holdAll();
    f.catalog->summaryCall.holdAll();
    f.catalog->categoriesCall.holdAll();
    f.catalog->listCall.holdAll();
    AuthSessionModel session;
    session.accessToken = token;
    // The screen's entry points start tasks that nobody awaits.
    f.home->requestLoadInitial(session);
    f.home->requestRefreshContinueWatching();
    // A QPointer becomes null when its object is destroyed, so the check after the reset proves
    // that the catalog ends together with the home.
    QPointer<CatalogController> catalog = f.home->catalog();
    f.home.reset();
    QVERIFY(!catalog);
    // Late answers find nobody; the waiting frames ended with the home.
    f.catalog->listCall.last()->resolve(itemPage(1, 3));
    // Resolving a reply whose waiter is gone must do nothing. A controller still touched from here
    // would be used after its destruction.
    f.trending->listCall.last()->resolve({trendingItem(1)});
    // Both the load and the refresh have asked for this row, so there is more than one open reply,
    // and each is answered late.
    for (const auto &reply : f.playback->continueCall.replies)
        reply->resolve(itemPage(70, 1));

    // The same for the popular and person screens' controllers.
    auto popularService = std::make_shared<FakePopularService>();
    popularService->listCall.holdAll();
    auto popular = std::make_unique<PopularController>(popularService);
    popular->requestLoad(session);
    popular.reset();
    popularService->listCall.last()->resolve({shelf(QStringLiteral("Filmes"), 1)});

    auto personService = std::make_shared<FakePersonService>();
    personService->detailCall.holdAll();
    auto person = std::make_unique<PersonDetailController>(personService);
    person->loadInitial(token, 3);
    // The retry replaces a load that is still open, so the controller is destroyed with a replaced
    // request behind it and a current one waiting. The late failure below goes to the current one.
    person->retry();
    person.reset();
    personService->detailCall.last()->fail(QStringLiteral("tarde"));
}

void HomeControllersTest::popularLoadsOnce()
{
    FakeClock clock;
    auto service = std::make_shared<FakePopularService>();
    service->listCall.holdAll();
    PopularController popular(service);
    // Checks the model's rows and signals at each change and reports a breach as a test failure,
    // so the list is watched during the load and not only at its end.
    QAbstractItemModelTester tester(popular.sectionModel(),
                                    QAbstractItemModelTester::FailureReportingMode::QtTest);

    auto first = startTask(popular.load(token));
    QVERIFY(popular.isLoading());
    // The second load finds one in progress and finishes at once, without sending a request or
    // waiting for the first. The loading flag belongs to the first load, which clears it when its
    // answer arrives.
    QVERIFY(finishTask(popular.load(token)));
    QCOMPARE(service->listCall.count(), 1);

    service->listCall.last()->resolve(
        {shelf(QStringLiteral("Filmes"), 2), shelf(QStringLiteral("Series"), 0)});
    QVERIFY(first->done);
    QVERIFY(!popular.isLoading());
    QCOMPARE(popular.sectionModel()->count(), 2);
    const PopularSectionListModel *shelves = popular.sectionModel();
    // The second shelf has no items but still counts as a row of the model. One filled shelf is
    // enough for hasItems.
    QCOMPARE(shelves->data(shelves->index(0), PopularSectionListModel::ItemCountRole), QVariant(2));
    QVERIFY(popular.hasItems());
}

void HomeControllersTest::popularFailureKeepsSections()
{
    FakeClock clock;
    auto service = std::make_shared<FakePopularService>();
    PopularController popular(service);
    service->listCall.answer = [](const NoArgs &) {
        return Reply<QList<PopularSectionModel>>::ready({shelf(QStringLiteral("Filmes"), 1)});
    };
    QVERIFY(finishTask(popular.load(token)));
    // The service's answer is swapped after a good load, so the failing one meets sections that
    // are already there. The one shelf must survive beside the new error text.
    service->listCall.answer = [](const NoArgs &) {
        return Reply<QList<PopularSectionModel>>::failing(QStringLiteral("Sem conexao com o servidor."));
    };
    QVERIFY(finishTask(popular.load(token)));
    QCOMPARE(popular.errorMessage(), QStringLiteral("Sem conexao com o servidor."));
    QCOMPARE(popular.sections().size(), 1);
    QVERIFY(!popular.isLoading());

    // Takes the failing answer away, so the fake falls back to its own reply and the next load
    // succeeds.
    service->listCall.answer = {};
    QVERIFY(finishTask(popular.load(token)));
    QVERIFY(!popular.hasError()); // a new load clears the error
}

void HomeControllersTest::popularHasItems_data()
{
    QTest::addColumn<QList<int>>("shelfSizes");
    QTest::addColumn<bool>("hasItems");
    QTest::newRow("no shelves") << QList<int>{} << false;
    // Shelves without items must not count as content: two of them give the same result as no
    // shelves at all.
    QTest::newRow("only empty shelves") << QList<int>{0, 0} << false;
    QTest::newRow("one shelf with a title") << QList<int>{0, 1} << true;
}

void HomeControllersTest::popularHasItems()
{
    QFETCH(QList<int>, shelfSizes);
    QFETCH(bool, hasItems);
    FakeClock clock;
    auto service = std::make_shared<FakePopularService>();
    QList<PopularSectionModel> sections;
    for (int i = 0; i < shelfSizes.size(); ++i)
        sections.append(shelf(QStringLiteral("S%1").arg(i), shelfSizes.at(i)));
    // The lambda holds its own copy of the sections, so each call of the fake can answer without
    // depending on the local list.
    service->listCall.answer = [sections](const NoArgs &) {
        return Reply<QList<PopularSectionModel>>::ready(sections);
    };
    PopularController popular(service);
    QVERIFY(finishTask(popular.load(token)));
    QCOMPARE(popular.hasItems(), hasItems);
}

void HomeControllersTest::personLoadAndRetry()
{
    FakeClock clock;
    auto service = std::make_shared<FakePersonService>();
    // The fake fails right away, so the future has already failed when loadInitial returns and no
    // clock or event loop is needed.
    service->detailCall.answer = [](const qint64 &) {
        return Reply<PersonDetailModel>::failing(QStringLiteral("Servico nao encontrado no servidor."));
    };
    PersonDetailController person(service);
    QSignalSpy changed(&person, &PersonDetailController::changed);
    person.loadInitial(QStringLiteral("p-token"), 287);
    QCOMPARE(changed.count(), 0);
    QVERIFY(person.detailFuture()->isFailed());
    QCOMPARE(person.detailFuture()->errorMessage(), QStringLiteral("Servico nao encontrado no servidor."));
    QVERIFY(!person.hasDetail());

    PersonDetailModel detail;
    // The person is optional and has to be set before its name can be written through the arrow.
    detail.person = PersonModel{};
    detail.person->name = QStringLiteral("Ana");
    service->detailCall.answer = [detail](const qint64 &) { return Reply<PersonDetailModel>::ready(detail); };
    // Takes no arguments: the token and the id 287 come from the loadInitial call, and the
    // recorded calls below show both twice. The changed signal fires for the first detail, not for
    // the failure before it.
    person.retry();
    QCOMPARE(changed.count(), 1);
    QCOMPARE(service->detailCall.args, (QList<qint64>{287, 287}));
    QCOMPARE(service->detailCall.tokens, (QStringList{QStringLiteral("p-token"), QStringLiteral("p-token")}));
    QVERIFY(person.detailFuture()->isReady());
    QVERIFY(person.hasDetail());
    QCOMPARE(person.personValue().value<PersonModel>().name, QStringLiteral("Ana"));
}

void HomeControllersTest::personLateAnswerAfterRetry()
{
    FakeClock clock;
    auto service = std::make_shared<FakePersonService>();
    service->detailCall.holdAll();
    PersonDetailController person(service);
    person.loadInitial(QStringLiteral("p-token"), 5);
    const auto first = service->detailCall.last();
    person.retry();
    const auto second = service->detailCall.last();

    PersonDetailModel newer;
    // Marks the newer answer, so that the test can tell afterwards which of the two details the
    // controller holds.
    newer.queued = true;
    // The retry's answer comes first and the replaced load's second. A controller that simply kept
    // the latest arrival would end with the empty detail.
    second->resolve(newer);
    first->resolve(PersonDetailModel{});
    QVERIFY(person.detailFuture()->isReady());
    QVERIFY(person.queued()); // the replaced load's answer was not kept
}

QTEST_GUILESS_MAIN(HomeControllersTest)
#include "tst_home_controllers.moc"
