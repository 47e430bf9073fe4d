// The catalog grid's controller: filter guards, the page cache, paging, the
// search debounce, the poster polling, favorite and watched patches, answers
// that arrive after the filter changed, and the grid's list model.

#include "support/CatalogFakes.h"

#include "controller/catalog/CatalogController.h"
#include "controller/catalog/CatalogItemListModel.h"
#include "core/TextLimits.h"
#include "service/api/ApiService.h"
#include "service/catalog/CatalogService.h"
#include "support/FakeClock.h"
#include "support/ScriptedHttpPeer.h"
#include "support/TaskRunner.h"

#include <QAbstractItemModelTester>
#include <QJsonDocument>
#include <QJsonObject>
#include <QSignalSpy>
#include <QTest>

#include <functional>
#include <memory>

using namespace telvora;
using namespace telvora::test;

namespace {

// Passed to every controller call that takes a token; the fakes record it, so a test can check
// that it reached the service unchanged.
const QString token = QStringLiteral("token-1");
// The cache key of a controller nobody has filtered yet: type, category, query, sort, favorites
// flag, novelties flag. The category and the query are both empty, which is why three bars stand
// together.
const QString startKey = QStringLiteral("movie|||rating_desc|false|false");

// A controller over a fake catalog, on a fake clock.
struct Fixture {
    // Declared before the controller so that it is built first and destroyed last; the controller
    // never outlives the clock that drives its waits.
    FakeClock clock;
    // Shared with the controller, so a test can script answers and read recorded calls, and can
    // still resolve a held reply after the controller is gone.
    std::shared_ptr<FakeCatalogService> service = std::make_shared<FakeCatalogService>();
    // Held by pointer so that a test can destroy the controller in the middle of a request with
    // reset().
    std::unique_ptr<CatalogController> controller;

    // Built in the body, once the clock and the service exist, because the controller takes the
    // service in its constructor.
    Fixture() { controller = std::make_unique<CatalogController>(service); }

    // The first load, answered at once with `page`.
    void loadInitialWith(const QList<CatalogItemModel> &page)
    {
        // The page is captured by value because the answer stays installed after this function
        // returns and serves later list requests too, until a test replaces it.
        service->listCall.answer = [page](const CatalogListQuery &) {
            return Reply<QList<CatalogItemModel>>::ready(page);
        };
        // A failing QVERIFY by default only leaves the function it stands in. Here it ends the
        // helper and marks the test as failed, but the calling test runs on.
        QVERIFY(finishTask(controller->loadInitial(token)));
    }

    // Every later page request answers at once with `page`.
    void answerPages(const QList<CatalogItemModel> &page)
    {
        // Replaces the script for requests still to come and leaves earlier replies alone. Call it
        // after loadInitialWith(), which installs an answer of its own and would overwrite this
        // one.
        service->listCall.answer = [page](const CatalogListQuery &) {
            return Reply<QList<CatalogItemModel>>::ready(page);
        };
    }

    // Types the text and runs its debounce out in one go. No task is awaited, so the new list is
    // there on return only if the list call is scripted to answer at once or the page set comes
    // from the cache.
    void searchNow(const QString &text)
    {
        controller->search(token, text);
        clock.advance(CatalogController::searchDebounceMs);
    }
};

} // namespace

// Qt Test runs each slot on its own, and a slot with a matching _data function once per row. The
// tests build their controller as a local, so no filter, cache or timer carries over from one row
// to the next.
class CatalogControllerTest : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void cacheKeyFormat_data();
    void cacheKeyFormat();
    void loadInitialLoadsAllThree();
    void loadInitialKeepsFirstError();
    void filterGuards_data();
    void filterGuards();
    void cacheRoundTrip_data();
    void cacheRoundTrip();
    void selectTypeResetsFilterAndRefetchesCategories();
    void pagingStopsAtShortPage();
    void loadMoreIgnoredWhileLoading();
    void loadMoreFailureKeepsItems();
    void searchDebounce();
    void searchTextIsCleaned_data();
    void searchTextIsCleaned();
    void searchRequestCarriesCleanedText();
    void posterRounds();
    void posterRequestTakesFirstHundred();
    void posterPatchRepaintsOnlyPatchedRows();
    void lateAnswerOfPreviousFilter_data();
    void lateAnswerOfPreviousFilter();
    void lateLoadMoreAfterFilterChange();
    void leavingLoadingFilterCachesNothing();
    void favoritesOnlyPurge();
    void unfavoriteInFavoritesOnlyRemovesRow();
    void externalFavorite_data();
    void externalFavorite();
    void watchedPatchInCachedPages();
    void notifiesOnlyWhatChanged_data();
    void notifiesOnlyWhatChanged();
    void disposeDropsEverything();
    void destroyedWhileWaiting();
    void listModelStaysConsistent();
};

void CatalogControllerTest::cacheKeyFormat_data()
{
    QTest::addColumn<QString>("type");
    // A QVariant rather than a QString, so that a row can say "no category" with an invalid value,
    // which differs from a category with an empty name.
    QTest::addColumn<QVariant>("category");
    QTest::addColumn<QString>("query");
    QTest::addColumn<QString>("sort");
    QTest::addColumn<bool>("favoritesOnly");
    QTest::addColumn<bool>("noveltiesOnly");
    QTest::addColumn<QString>("key");

    // No category and an empty query each leave an empty part, so the number of separators does
    // not depend on what is set.
    QTest::newRow("start state") << "movie" << QVariant() << ""
                                 << "rating_desc" << false << false << startKey;
    // Only one flag is true, here and in the next row, so the two rows together fix the order of
    // the flags: favorites first, novelties last.
    QTest::newRow("every field") << "series" << QVariant("Drama") << "casa"
                                 << "title_asc" << true << false << "series|Drama|casa|title_asc|true|false";
    QTest::newRow("novelties") << "live" << QVariant() << ""
                               << "year_desc" << false << true << "live|||year_desc|false|true";
}

void CatalogControllerTest::cacheKeyFormat()
{
    QFETCH(QString, type);
    QFETCH(QVariant, category);
    QFETCH(QString, query);
    QFETCH(QString, sort);
    QFETCH(bool, favoritesOnly);
    QFETCH(bool, noveltiesOnly);
    QFETCH(QString, key);
    // An invalid variant becomes nullopt, the form in which the controller takes "all categories".
    const std::optional<QString> cat = category.isValid() ? std::optional(category.toString()) : std::nullopt;
    QCOMPARE(CatalogController::cacheKey(type, cat, query, sort, favoritesOnly, noveltiesOnly), key);
}

// Holds the three replies and resolves them one by one, categories, items, then summary. This
// shows that each part is taken in as soon as it arrives, while the task itself ends only with the
// last one.
void CatalogControllerTest::loadInitialLoadsAllThree()
{
    Fixture f;
    f.service->summaryCall.holdAll();
    f.service->categoriesCall.holdAll();
    f.service->listCall.holdAll();
    auto outcome = startTask(f.controller->loadInitial(token));

    // All three are asked at once, each with the token.
    QCOMPARE(f.service->summaryCall.count(), 1);
    QCOMPARE(f.service->categoriesCall.count(), 1);
    QCOMPARE(f.service->listCall.count(), 1);
    QCOMPARE(f.service->summaryCall.tokens, QStringList{token});
    QCOMPARE(f.service->categoriesCall.args, QStringList{QStringLiteral("movie")});
    // Copied out of the recorded arguments; the first page has to start at offset 0 with the
    // default sort.
    const CatalogListQuery query = f.service->listCall.args.first();
    QCOMPARE(query.offset, 0);
    QCOMPARE(query.sort, QStringLiteral("rating_desc"));
    QVERIFY(f.controller->isLoadingItems());
    QVERIFY(f.controller->isLoadingCategories());

    // The checks follow resolve() without a turn of the event loop, so the controller must take
    // the answer in before resolve() returns. The items flag stays up because the list reply is
    // still held.
    f.service->categoriesCall.last()->resolve({CatalogCategoryModel{QStringLiteral("Acao"), 3}});
    QVERIFY(!f.controller->isLoadingCategories());
    QVERIFY(f.controller->isLoadingItems());
    QCOMPARE(f.controller->categoryModel()->count(), 1);

    // 48 titles make a full page: the offset moves to 48 and more pages are expected. The page set
    // is cached at once, without waiting for the summary.
    f.service->listCall.last()->resolve(itemPage(1, 48));
    QVERIFY(!f.controller->isLoadingItems());
    QCOMPARE(f.controller->offset(), 48);
    QVERIFY(f.controller->hasMore());
    QVERIFY(f.controller->pageCache().contains(startKey));
    // The summary is still held, so the task must not have ended although both loading flags are
    // down.
    QVERIFY(!outcome->done);

    // Three different counts, one of them zero, so that a mix-up between the types would show in
    // the two counts checked below.
    f.service->summaryCall.last()->resolve(
        {{QStringLiteral("movie"), 12}, {QStringLiteral("series"), 0}, {QStringLiteral("live"), 4}});
    QVERIFY(outcome->done);
    QCOMPARE(f.controller->movieCount(), 12);
    QCOMPARE(f.controller->liveCount(), 4);
    QVERIFY(!f.controller->hasError());
}

// Fails the three requests in an order other than the one they are declared in. The message kept
// is that of the failure that arrives first, the list's, and the two later ones must not overwrite
// it.
void CatalogControllerTest::loadInitialKeepsFirstError()
{
    Fixture f;
    f.service->summaryCall.holdAll();
    f.service->categoriesCall.holdAll();
    f.service->listCall.holdAll();
    auto outcome = startTask(f.controller->loadInitial(token));

    f.service->listCall.last()->fail(QStringLiteral("itens falharam"));
    f.service->summaryCall.last()->fail(QStringLiteral("resumo falhou"));
    f.service->categoriesCall.last()->fail(QStringLiteral("categorias falharam"));
    // Failures do not escape through the task: it ends normally, and the error is found in the
    // controller's state with both loading flags lowered.
    QVERIFY(outcome->done);
    QCOMPARE(f.controller->errorMessage(), QStringLiteral("itens falharam"));
    QVERIFY(!f.controller->isLoadingItems());
    QVERIFY(!f.controller->isLoadingCategories());
    QCOMPARE(f.controller->offset(), 0);
    // A failed first page leaves nothing worth caching.
    QVERIFY(f.controller->pageCache().isEmpty());
}

namespace {

// The starting points for the guard tests: what the grid shows before an operation is tried.
// bringTo() turns a value into real controller calls.
enum class Shown {
    AllTitles,
    NoItems,
    CategoryA,
    Favorites,
    FavoritesWithQuery,
    Novelties,
    NoveltiesWithQuery,
    AllWithQuery,
};
// The filter changes a user can ask for, each with a fixed argument, so that a data row can name
// one. run() turns a value into the controller call.
enum class Operation {
    TypeMovie,
    TypeSeries,
    CategoryNone,
    CategoryA,
    CategoryB,
    Favorites,
    Novelties,
    SortRating,
    SortTitle,
};

// Brings a fresh fixture to the wanted state through the public calls only. The first load gives
// titles 1 to 3, or none, and later requests give 100 to 102, so the ids in the grid tell which
// request filled it.
void bringTo(Fixture &f, Shown shown)
{
    // An empty first page is a successful load with nothing in it, not a failure; it is the one
    // state in which choosing the same type again has to load.
    f.loadInitialWith(shown == Shown::NoItems ? QList<CatalogItemModel>() : itemPage(1, 3));
    f.answerPages(itemPage(100, 3));
    switch (shown) {
    case Shown::AllTitles:
    case Shown::NoItems: break;
    case Shown::CategoryA:
        QVERIFY(finishTask(f.controller->selectCategory(token, QStringLiteral("A"))));
        break;
    case Shown::Favorites: QVERIFY(finishTask(f.controller->selectFavorites(token))); break;
    // The favorites come first and the search second. The other way round, selecting the favorites
    // would drop the search and the state would be the same as Favorites.
    case Shown::FavoritesWithQuery:
        QVERIFY(finishTask(f.controller->selectFavorites(token)));
        f.searchNow(QStringLiteral("casa"));
        break;
    case Shown::Novelties: QVERIFY(finishTask(f.controller->selectNovelties(token))); break;
    // Same order as above, for the same reason: selecting the novelties drops a search.
    case Shown::NoveltiesWithQuery:
        QVERIFY(finishTask(f.controller->selectNovelties(token)));
        f.searchNow(QStringLiteral("casa"));
        break;
    case Shown::AllWithQuery: f.searchNow(QStringLiteral("casa")); break;
    }
}

// A plain function that hands on the controller's task instead of awaiting it; the caller has to
// finish it, as filterGuards() does with finishTask().
QCoro::Task<> run(Fixture &f, Operation operation)
{
    switch (operation) {
    case Operation::TypeMovie: return f.controller->selectType(token, QStringLiteral("movie"));
    case Operation::TypeSeries: return f.controller->selectType(token, QStringLiteral("series"));
    case Operation::CategoryNone: return f.controller->selectCategory(token, std::nullopt);
    case Operation::CategoryA: return f.controller->selectCategory(token, QStringLiteral("A"));
    case Operation::CategoryB: return f.controller->selectCategory(token, QStringLiteral("B"));
    case Operation::Favorites: return f.controller->selectFavorites(token);
    case Operation::Novelties: return f.controller->selectNovelties(token);
    case Operation::SortRating: return f.controller->selectSort(token, QStringLiteral("rating_desc"));
    case Operation::SortTitle: return f.controller->selectSort(token, QStringLiteral("title_asc"));
    }
    // A new Operation needs a case above: getting here is undefined behavior in a release build,
    // not a failed test.
    Q_UNREACHABLE();
}

} // namespace

// When acts is false, the operation must leave no trace: no notification, no request, the same
// cache and the same key. When it is true, the filter changes or the list is loaded again.
void CatalogControllerTest::filterGuards_data()
{
    QTest::addColumn<Shown>("shown");
    QTest::addColumn<Operation>("operation");
    QTest::addColumn<bool>("acts");
    QTest::addColumn<bool>("searchPending"); // typed, its debounce still running

    QTest::newRow("same type with items") << Shown::AllTitles << Operation::TypeMovie << false << false;
    // The guard looks at the items as well as the type: with an empty grid, choosing the same type
    // is a way to load again.
    QTest::newRow("same type without items") << Shown::NoItems << Operation::TypeMovie << true << false;
    QTest::newRow("other type") << Shown::AllTitles << Operation::TypeSeries << true << false;
    QTest::newRow("all categories again") << Shown::AllTitles << Operation::CategoryNone << false << false;
    // The category is already "all" here, but the novelties flag is set. Comparing the category
    // alone would make this chip do nothing and leave the user stuck in the novelties.
    QTest::newRow("all categories from novelties")
        << Shown::Novelties << Operation::CategoryNone << true << false;
    QTest::newRow("all categories from favorites")
        << Shown::Favorites << Operation::CategoryNone << true << false;
    // Again the category does not change; the shown search is what makes the call act, since it
    // has to be dropped.
    QTest::newRow("all categories with a search")
        << Shown::AllWithQuery << Operation::CategoryNone << true << false;
    QTest::newRow("same category") << Shown::CategoryA << Operation::CategoryA << false << false;
    QTest::newRow("other category") << Shown::CategoryA << Operation::CategoryB << true << false;
    QTest::newRow("favorites again") << Shown::Favorites << Operation::Favorites << false << false;
    // Choosing the favorites while a search within them is shown goes back to the full favorites
    // list, so an already set flag is no reason to ignore the call.
    QTest::newRow("favorites with a search")
        << Shown::FavoritesWithQuery << Operation::Favorites << true << false;
    QTest::newRow("favorites from all") << Shown::AllTitles << Operation::Favorites << true << false;
    QTest::newRow("novelties again") << Shown::Novelties << Operation::Novelties << false << false;
    QTest::newRow("novelties with a search")
        << Shown::NoveltiesWithQuery << Operation::Novelties << true << false;
    // rating_desc is the sort of the start state, so this asks for what is already shown.
    QTest::newRow("same sort") << Shown::AllTitles << Operation::SortRating << false << false;
    QTest::newRow("other sort") << Shown::AllTitles << Operation::SortTitle << true << false;
    // The type leaves a shown search for its full list.
    QTest::newRow("same type with a search") << Shown::AllWithQuery << Operation::TypeMovie << true << false;
    // Every chip but the sort drops a search still waiting, even one that
    // changes nothing else.
    QTest::newRow("same type, search pending") << Shown::AllTitles << Operation::TypeMovie << false << true;
    // Pending rows come in both kinds: some operations act and some do not, and the waiting search
    // has to go in either case.
    QTest::newRow("other type, search pending") << Shown::AllTitles << Operation::TypeSeries << true << true;
    QTest::newRow("all categories again, search pending")
        << Shown::AllTitles << Operation::CategoryNone << false << true;
    QTest::newRow("same category, search pending")
        << Shown::CategoryA << Operation::CategoryA << false << true;
    QTest::newRow("other category, search pending")
        << Shown::CategoryA << Operation::CategoryB << true << true;
    QTest::newRow("favorites again, search pending")
        << Shown::Favorites << Operation::Favorites << false << true;
    QTest::newRow("favorites from all, search pending")
        << Shown::AllTitles << Operation::Favorites << true << true;
    QTest::newRow("novelties again, search pending")
        << Shown::Novelties << Operation::Novelties << false << true;
    QTest::newRow("novelties from all, search pending")
        << Shown::AllTitles << Operation::Novelties << true << true;
}

void CatalogControllerTest::filterGuards()
{
    QFETCH(Shown, shown);
    QFETCH(Operation, operation);
    QFETCH(bool, acts);
    QFETCH(bool, searchPending);

    Fixture f;
    bringTo(f, shown);
    if (searchPending) {
        // Typed before the snapshots and the spy below, so what typing itself does is not counted
        // as an effect of the operation.
        f.controller->search(token, QStringLiteral("pendente"));
        QVERIFY(f.controller->isSearchPending());
    }
    // A copy, since plain auto drops a reference. The later comparison is therefore between the
    // old and the new cache, not the cache with itself.
    const auto cacheBefore = f.controller->pageCache();
    const QString keyBefore = f.controller->currentCacheKey();
    const int requestsBefore = f.service->listCall.count();
    // Created after all the preparation, so it sees only the notifications of the operation under
    // test.
    NotifySpy notified(f.controller.get());

    QVERIFY(finishTask(run(f, operation)));

    // The flag alone would not prove that the timer is gone, so a whole debounce is run out as
    // well. The request count is read again first, because the operation may have sent a list
    // request of its own.
    if (searchPending) {
        QVERIFY(!f.controller->isSearchPending());
        const int requests = f.service->listCall.count();
        f.clock.advance(CatalogController::searchDebounceMs);
        QCOMPARE(f.service->listCall.count(), requests);
        QCOMPARE(f.controller->query(), QString());
    }
    // Dropping a waiting search is silent too: rows with a pending search and acts set to false
    // pass through here and expect no notification at all.
    if (!acts) {
        QCOMPARE(notified.count(), 0);
        QCOMPARE(f.service->listCall.count(), requestsBefore);
        QCOMPARE(f.controller->pageCache(), cacheBefore);
        QCOMPARE(f.controller->currentCacheKey(), keyBefore);
        return;
    }
    QVERIFY(notified.count() > 0);
    // The row without items reloads the same type, so its key stays
    // movie|||rating_desc|false|false although the operation acted.
    QVERIFY(f.controller->currentCacheKey() != keyBefore || shown == Shown::NoItems);
    // Every filter change but the type's keeps the sort; the category, the
    // favorites and the novelties filters all drop the search.
    if (operation != Operation::SortTitle)
        QCOMPARE(f.controller->query(), QString());
    QVERIFY(!f.controller->isSearchPending());
    // A type always asks the server for its full list.
    if (operation == Operation::TypeMovie || operation == Operation::TypeSeries) {
        // Exactly one request, with an empty query, and the ids 100 to 102 that only later pages
        // carry: the grid shows the fresh answer and not the titles 1 to 3 from before.
        QCOMPARE(f.service->listCall.count(), requestsBefore + 1);
        QCOMPARE(f.service->listCall.args.last().query, QString());
        QCOMPARE(idsOf(f.controller->items()), (QList<qint64>{100, 101, 102}));
    }
}

void CatalogControllerTest::cacheRoundTrip_data()
{
    // Names the pair of filters to switch between; cacheRoundTrip() compares it with plain
    // strings, and a name it does not know falls into the type branch.
    QTest::addColumn<QString>("change");
    QTest::addColumn<int>("requestsWhenBack");

    // Going back restores the first filter's page set with no request...
    QTest::newRow("category A, B, A") << "category" << 0;
    QTest::newRow("sort") << "sort" << 0;
    QTest::newRow("favorites and back") << "favorites" << 0;
    QTest::newRow("novelties and back") << "novelties" << 0;
    QTest::newRow("search and back") << "search" << 0;
    // ...except for the type, which always goes to the server.
    QTest::newRow("type") << "type" << 1;
}

// Shows a first filter, switches to a second, and goes back. The ids tell the page sets apart, and
// the number of requests made on the way back tells whether the cache or the server gave the list.
void CatalogControllerTest::cacheRoundTrip()
{
    QFETCH(QString, change);
    QFETCH(int, requestsWhenBack);

    Fixture f;
    f.loadInitialWith(itemPage(1, 48));
    // Each request answers with titles of its own: 1000, 2000, ...
    int served = 0;
    // The counter is captured by reference and shared by all requests, so two filters can never
    // show the same titles by accident. Five titles also make a short page, unlike the 48 of the
    // first load.
    f.service->listCall.answer = [&served](const CatalogListQuery &) {
        ++served;
        return Reply<QList<CatalogItemModel>>::ready(itemPage(served * 1000, 5));
    };

    // first and second do the switching for the chosen pair, so that the steps further down are
    // the same for every row.
    std::function<void()> first;
    std::function<void()> second;
    if (change == QLatin1String("category")) {
        first = [&] { QVERIFY(finishTask(f.controller->selectCategory(token, QStringLiteral("A")))); };
        second = [&] { QVERIFY(finishTask(f.controller->selectCategory(token, QStringLiteral("B")))); };
    } else if (change == QLatin1String("sort")) {
        first = [&] { QVERIFY(finishTask(f.controller->selectSort(token, QStringLiteral("rating_desc")))); };
        second = [&] { QVERIFY(finishTask(f.controller->selectSort(token, QStringLiteral("year_asc")))); };
    } else if (change == QLatin1String("favorites")) {
        // "All categories" is the way out of the favorites: there is no call that merely switches
        // them off. The novelties below are left in the same way.
        first = [&] { QVERIFY(finishTask(f.controller->selectCategory(token, std::nullopt))); };
        second = [&] { QVERIFY(finishTask(f.controller->selectFavorites(token))); };
    } else if (change == QLatin1String("novelties")) {
        first = [&] { QVERIFY(finishTask(f.controller->selectCategory(token, std::nullopt))); };
        second = [&] { QVERIFY(finishTask(f.controller->selectNovelties(token))); };
    } else if (change == QLatin1String("search")) {
        // An empty search leads back to the full list. It waits for the debounce like any other
        // text, and searchNow() runs that out.
        first = [&] { f.searchNow(QString()); };
        second = [&] { f.searchNow(QStringLiteral("casa")); };
    } else {
        first = [&] { QVERIFY(finishTask(f.controller->selectType(token, QStringLiteral("movie")))); };
        second = [&] { QVERIFY(finishTask(f.controller->selectType(token, QStringLiteral("series")))); };
    }

    // The other rows need no such step: after the first load the controller already shows their
    // first filter. Without this call the category row would compare A with the unfiltered list.
    if (change == QLatin1String("category"))
        first(); // category A is a server page of its own
    const QList<CatalogItemModel> firstItems = f.controller->items();
    const QString firstKey = f.controller->currentCacheKey();
    second();
    QVERIFY(f.controller->items() != firstItems);
    // Leaving a filter must keep its page set under the filter's own key; the way back depends on
    // it.
    QVERIFY(f.controller->pageCache().contains(firstKey));

    // Counted after the second filter has loaded, so the difference below holds only the requests
    // of the way back.
    const int requests = f.service->listCall.count();
    first();
    QCOMPARE(f.service->listCall.count() - requests, requestsWhenBack);
    QCOMPARE(f.controller->currentCacheKey(), firstKey);
    // The paging state has to come back with the titles. Category A was a page of 5, so its offset
    // is 5 and nothing more is expected; the rows that start from the first load restore 48 titles
    // and may load on. The type row is skipped, as its list is a new answer.
    if (requestsWhenBack == 0) {
        QCOMPARE(f.controller->items(), firstItems);
        QCOMPARE(f.controller->offset(), firstItems.size());
        QCOMPARE(f.controller->hasMore(), firstItems.size() == 48);
        QVERIFY(!f.controller->isLoadingItems());
    }
}

// Sets a sort, the favorites flag and running poster rounds first, then changes the type and
// checks that none of them carries over.
void CatalogControllerTest::selectTypeResetsFilterAndRefetchesCategories()
{
    Fixture f;
    f.loadInitialWith(itemPage(1, 3));
    // Titles without posters, so that loading them schedules poster rounds; the check on the
    // schedule further down relies on this.
    f.answerPages(itemPage(100, 3, {.withPoster = false}));
    QVERIFY(finishTask(f.controller->selectSort(token, QStringLiteral("year_desc"))));
    QVERIFY(finishTask(f.controller->selectFavorites(token)));
    QVERIFY(f.controller->isPosterRefreshScheduled());
    const int summaries = f.service->summaryCall.count();

    // The categories belong to a type and are asked for again, while the summary covers all types
    // and is not. Sort and favorites fall back to the start state, in the key as well as in the
    // request itself.
    QVERIFY(finishTask(f.controller->selectType(token, QStringLiteral("series"))));
    QCOMPARE(f.controller->currentCacheKey(), QStringLiteral("series|||rating_desc|false|false"));
    QCOMPARE(f.service->categoriesCall.args.last(), QStringLiteral("series"));
    QCOMPARE(f.service->summaryCall.count(), summaries);
    const CatalogListQuery query = f.service->listCall.args.last();
    QCOMPARE(query.type, QStringLiteral("series"));
    QCOMPARE(query.sort, QStringLiteral("rating_desc"));
    QVERIFY(!query.favoritesOnly);
    // The round counter starts over with the new type, so rounds used up by the old list do not
    // shorten the polling of the new one.
    QCOMPARE(f.controller->posterAttempts(), 0);
    // The series page has its posters: no polling is left from the old type.
    f.answerPages(itemPage(300, 2));
    QVERIFY(finishTask(f.controller->selectType(token, QStringLiteral("live"))));
    QVERIFY(!f.controller->isPosterRefreshScheduled());
}

// Walks through a full page, a second full page and an empty one. A page of 48 keeps paging open;
// anything shorter ends it.
void CatalogControllerTest::pagingStopsAtShortPage()
{
    Fixture f;
    // Connected before the first load, so that load counts as the first insertion. This is why two
    // insertions are expected after one further page, and no reset at all.
    QSignalSpy inserted(f.controller->itemModel(), &QAbstractItemModel::rowsInserted);
    QSignalSpy reset(f.controller->itemModel(), &QAbstractItemModel::modelReset);
    f.loadInitialWith(itemPage(1, 48));
    QVERIFY(f.controller->hasMore());
    QCOMPARE(f.controller->offset(), 48);

    f.answerPages(itemPage(49, 48));
    QVERIFY(finishTask(f.controller->loadMore(token)));
    // The offset sent is the number of titles already held: 48 for the second page and 96 for the
    // third.
    QCOMPARE(f.service->listCall.args.last().offset, 48);
    QCOMPARE(f.controller->items().size(), 96);
    QVERIFY(f.controller->hasMore());
    // The page was appended: rows 48..95 inserted, no reset.
    QCOMPARE(inserted.count(), 2);
    QCOMPARE(inserted.last().at(1).toInt(), 48);
    QCOMPARE(inserted.last().at(2).toInt(), 95);
    QCOMPARE(reset.count(), 0);
    // The cached page set grows together with the shown one, so coming back later restores both
    // pages and not just the first.
    QCOMPARE(f.controller->pageCache().value(startKey).items.size(), 96);

    // An empty page is how the end shows when the total is an exact multiple of 48. The offset
    // stays at 96, and only hasMore changes.
    f.answerPages({});
    QVERIFY(finishTask(f.controller->loadMore(token)));
    QCOMPARE(f.service->listCall.args.last().offset, 96);
    QVERIFY(!f.controller->hasMore());
    QCOMPARE(f.controller->offset(), 96);

    // Once hasMore is false, loadMore() has to end without asking the server.
    const int requests = f.service->listCall.count();
    QVERIFY(finishTask(f.controller->loadMore(token)));
    QCOMPARE(f.service->listCall.count(), requests);
}

void CatalogControllerTest::loadMoreIgnoredWhileLoading()
{
    Fixture f;
    f.loadInitialWith(itemPage(1, 48));
    f.service->listCall.holdAll();
    auto first = startTask(f.controller->loadMore(token));
    QVERIFY(f.controller->isLoadingMore());
    // The first page request is still held, so this task can finish only if the controller turns
    // the call away instead of queuing it behind the first. Otherwise the same 48 offset would be
    // asked for twice.
    QVERIFY(finishTask(f.controller->loadMore(token)));
    QCOMPARE(f.service->listCall.count(), 2); // the first load and one further page

    // 48 titles plus 10 give an offset of 58, and 10 being short of a full page ends the paging.
    f.service->listCall.last()->resolve(itemPage(49, 10));
    QVERIFY(first->done);
    QVERIFY(!f.controller->isLoadingMore());
    QVERIFY(!f.controller->hasMore());
    QCOMPARE(f.controller->offset(), 58);
}

void CatalogControllerTest::loadMoreFailureKeepsItems()
{
    Fixture f;
    f.loadInitialWith(itemPage(1, 48));
    f.service->listCall.answer = [](const CatalogListQuery &) {
        return Reply<QList<CatalogItemModel>>::failing(QStringLiteral("Sem conexao com o servidor."));
    };
    QVERIFY(finishTask(f.controller->loadMore(token)));
    QCOMPARE(f.controller->errorMessage(), QStringLiteral("Sem conexao com o servidor."));
    QCOMPARE(f.controller->items().size(), 48);
    // hasMore stays true after a failure, so the same page can be asked for again; a failed page
    // must not be mistaken for the last one.
    QVERIFY(f.controller->hasMore());
    QVERIFY(!f.controller->isLoadingMore());
}

// The second text arrives at 200 ms and starts the wait afresh. Nothing may go out at 549 ms, past
// the point where the first text alone would have been sent, and the request leaves at 550 ms, 350
// ms after the last typing.
void CatalogControllerTest::searchDebounce()
{
    Fixture f;
    f.loadInitialWith(itemPage(1, 3));
    f.answerPages(itemPage(100, 2));
    const int requests = f.service->listCall.count();

    f.controller->search(token, QStringLiteral("matr"));
    f.clock.advance(200);
    f.controller->search(token, QStringLiteral(" matri "));
    f.clock.advance(349);
    QCOMPARE(f.service->listCall.count(), requests);
    f.clock.advance(1);
    QCOMPARE(f.service->listCall.count(), requests + 1);
    // The blanks around the typed text are gone in the request, in the shown query and in the
    // cache key, so " matri " and "matri" share one page set.
    QCOMPARE(f.service->listCall.args.last().query, QStringLiteral("matri"));
    QCOMPARE(f.controller->query(), QStringLiteral("matri"));
    QCOMPARE(f.controller->currentCacheKey(), QStringLiteral("movie||matri|rating_desc|false|false"));

    // The debounce fires once; a long quiet time must not send the search again.
    f.clock.advance(5000);
    QCOMPARE(f.service->listCall.count(), requests + 1);
}

void CatalogControllerTest::searchTextIsCleaned_data()
{
    QTest::addColumn<QString>("typed");
    QTest::addColumn<QString>("query"); // what the catalog is asked for

    // The limit is taken from the same constant as the application's, so the rows follow if it
    // changes. It counts UTF-16 units, as QString::size() does.
    const qsizetype longest = text_limits::search;
    QTest::newRow("NUL inside") << (QStringLiteral("ma") + QChar(0) + QStringLiteral("trix")) << "matrix";
    QTest::newRow("line breaks and tabs") << "ma\ntr\r\ni\tx"
                                          << "matrix";
    // Only the escape character itself goes. The rest of the sequence is printable text and stays.
    QTest::newRow("escape sequence") << (QChar(0x1B) + QStringLiteral("[2Jmatrix")) << "[2Jmatrix";
    QTest::newRow("DEL and C1 controls")
        << (QStringLiteral("mat") + QChar(0x7F) + QChar(0x85) + QChar(0x9F) + QStringLiteral("rix"))
        << "matrix";
    // Nothing is left after cleaning, which counts as no search; searchTextIsCleaned() treats this
    // row apart.
    QTest::newRow("only controls") << (QChar(0) + QStringLiteral("\n") + QChar(0x1F)) << "";
    QTest::newRow("accents and other scripts kept")
        << (QStringLiteral("a\u00e7\u00e3o \u05e9\u05dc ") + QString::fromUcs4(U"\U0001F600"))
        << (QStringLiteral("a\u00e7\u00e3o \u05e9\u05dc ") + QString::fromUcs4(U"\U0001F600"));
    QTest::newRow("at the limit") << QString(longest, QLatin1Char('a')) << QString(longest, QLatin1Char('a'));
    QTest::newRow("a paste past the limit")
        << QString(longest * 50, QLatin1Char('a')) << QString(longest, QLatin1Char('a'));
    // Controls have to be removed before the text is cut. Cutting first would keep only the
    // leading NULs, and the search would come out empty.
    QTest::newRow("controls do not count towards the limit")
        << (QString(longest, QChar(0)) + QString(longest, QLatin1Char('a')))
        << QString(longest, QLatin1Char('a'));
    // The emoji takes two UTF-16 units, so the text is one unit too long. A cut exactly at the
    // limit would leave half a surrogate pair, which is not valid text, so the whole character is
    // given up and the result is one unit short.
    QTest::newRow("a cut never splits a pair")
        << (QString(longest - 1, QLatin1Char('a')) + QString::fromUcs4(U"\U0001F600"))
        << QString(longest - 1, QLatin1Char('a'));
}

// The search reaches the catalog without control characters and no longer
// than a search may be, however the text came in.
void CatalogControllerTest::searchTextIsCleaned()
{
    QFETCH(QString, typed);
    QFETCH(QString, query);
    Fixture f;
    f.loadInitialWith(itemPage(1, 3));
    f.answerPages(itemPage(100, 2));
    const int requests = f.service->listCall.count();

    f.searchNow(typed);
    // An empty query is already what the grid shows, so only the query is checked here and no
    // request is expected by the test.
    if (query.isEmpty()) {
        QCOMPARE(f.controller->query(), QString());
        return;
    }
    QCOMPARE(f.service->listCall.count(), requests + 1);
    QCOMPARE(f.service->listCall.args.last().query, query);
    QCOMPARE(f.controller->query(), query);
}

// Runs the real services against a scripted HTTP peer instead of the fake catalog, so that the
// cleaning is checked in the bytes that leave the process and not just in the arguments of a call.
void CatalogControllerTest::searchRequestCarriesCleanedText()
{
    FakeClock clock;
    ScriptedHttpPeer peer;
    // A fallback serves whatever request comes in with the same empty list, so the test does not
    // depend on how many there are.
    peer.setFallback(ScriptedAnswer::json(200, R"({"status":"success","dados":{"items":[]}})"));
    CatalogController controller(std::make_shared<CatalogService>(
        ApiService(peer.url(QStringLiteral("/telvora_2_0/api/catalog_service_v1.php")))));

    controller.search(token,
                      QStringLiteral("casa") + QChar(0) + QStringLiteral("\nverde")
                          + QString(1000, QLatin1Char('x')));
    clock.advance(CatalogController::searchDebounceMs);
    // The debounce runs on the fake clock, but the socket needs the real event loop. Waiting for
    // the request alone would not do: the answer has to be taken in as well before the controller
    // goes out of scope.
    QVERIFY(test::spinUntil([&] { return !peer.requests().isEmpty() && !controller.isLoadingItems(); }));

    const QJsonObject body = QJsonDocument::fromJson(peer.requests().last().body).object();
    QCOMPARE(body.value(QStringLiteral("endpoint")).toString(), QStringLiteral("player_catalog_listar"));
    const QString q = body.value(QStringLiteral("q")).toString();
    // After cleaning, "casaverde" and its 1000 letters exceed the limit, so the query must have
    // exactly the longest length allowed. Its start shows that the NUL and the line break went
    // without leaving a gap.
    QCOMPARE(q.size(), text_limits::search);
    QVERIFY(q.startsWith(QStringLiteral("casaverdexxx")));
    // JSON writes a NUL as an escape, so the raw body is searched for that form; a parsed string
    // would not show how it was sent.
    QVERIFY(!peer.requests().last().body.contains("\\u0000"));
}

// Follows the whole life of the poster polling: one first round after 2 s, then 12 periodic ones.
// Each step stops 1 ms early and then adds it, which fixes the exact moment.
void CatalogControllerTest::posterRounds()
{
    Fixture f;
    f.loadInitialWith(itemPage(1, 3, {.withPoster = false}));
    QCOMPARE(f.service->posterCall.count(), 0);

    f.clock.advance(1999);
    QCOMPARE(f.service->posterCall.count(), 0);
    f.clock.advance(1);
    QCOMPARE(f.service->posterCall.count(), 1);
    QCOMPARE(f.service->posterCall.tokens.first(), token);

    f.clock.advance(4999);
    QCOMPARE(f.service->posterCall.count(), 1);
    f.clock.advance(1);
    QCOMPARE(f.service->posterCall.count(), 2);

    // 12 periodic rounds in all, 5 s apart, then the timer ends.
    f.clock.advance(5000 * 11);
    QCOMPARE(f.service->posterCall.count(), 13);
    f.clock.advance(60000);
    QCOMPARE(f.service->posterCall.count(), 13);
    QVERIFY(!f.controller->isPosterRefreshScheduled());

    // A new server page starts the rounds again.
    f.answerPages(itemPage(100, 2, {.withPoster = false}));
    // A server page without posters resets the count of rounds: the next one comes after 2 s
    // again, not after 5 s.
    QVERIFY(finishTask(f.controller->selectCategory(token, QStringLiteral("A"))));
    f.clock.advance(2000);
    QCOMPARE(f.service->posterCall.count(), 14);
}

void CatalogControllerTest::posterRequestTakesFirstHundred()
{
    Fixture f;
    // 120 titles, of which the first gets a poster and the second an empty address. That leaves
    // 119 without one, more than a single request takes.
    QList<CatalogItemModel> page = itemPage(1, 120, {.withPoster = false});
    page[0].posterUrl = QStringLiteral("http://127.0.0.1/p/1.jpg");
    page[1].posterUrl = QString(); // empty counts as missing
    f.service->listCall.answer = [page](const CatalogListQuery &) {
        return Reply<QList<CatalogItemModel>>::ready(page);
    };
    QVERIFY(finishTask(f.controller->loadInitial(token)));
    f.clock.advance(2000);
    QCOMPARE(f.service->posterCall.count(), 1);
    // Title 1 is skipped and title 2 is included, so the first hundred missing run from 2 to 101.
    // The limit counts titles without a poster, not rows of the grid.
    QList<qint64> expected;
    for (qint64 id = 2; id <= 101; ++id)
        expected.append(id);
    QCOMPARE(f.service->posterCall.args.first(), expected);
}

void CatalogControllerTest::posterPatchRepaintsOnlyPatchedRows()
{
    Fixture f;
    f.loadInitialWith(itemPage(1, 4, {.withPoster = false}));
    // Held so that the spies can be connected between the request and its answer; they then see
    // the patch and nothing of the first load.
    f.service->posterCall.holdAll();
    f.clock.advance(2000);
    QCOMPARE(f.service->posterCall.count(), 1);

    QSignalSpy dataChanged(f.controller->itemModel(), &QAbstractItemModel::dataChanged);
    QSignalSpy reset(f.controller->itemModel(), &QAbstractItemModel::modelReset);
    QSignalSpy inserted(f.controller->itemModel(), &QAbstractItemModel::rowsInserted);
    const QString poster3 = QStringLiteral("/cache/3.jpg"); // kept as the server sent it
    // Title 3 sits in row 2. Title 9 is not in the list and must be ignored, without adding a row
    // or disturbing the patch.
    f.service->posterCall.last()->resolve({{3, poster3}, {9, QStringLiteral("/x.jpg")}});

    QCOMPARE(f.controller->items().at(2).posterUrl, std::optional(poster3));
    QVERIFY(!f.controller->items().at(0).posterUrl);
    // One signal whose first and last row are both 2, naming the poster role: the view repaints a
    // single cell and keeps its scroll position, which a reset would lose.
    QCOMPARE(dataChanged.count(), 1);
    QCOMPARE(dataChanged.first().at(0).toModelIndex().row(), 2);
    QCOMPARE(dataChanged.first().at(1).toModelIndex().row(), 2);
    QVERIFY(dataChanged.first().at(2).value<QList<int>>().contains(CatalogItemListModel::PosterUrlRole));
    QCOMPARE(reset.count(), 0);
    QCOMPARE(inserted.count(), 0);
    // The cached page set is patched as well; otherwise leaving the filter and coming back could
    // bring the missing poster back.
    QCOMPARE(f.controller->pageCache().value(startKey).items.at(2).posterUrl, std::optional(poster3));

    // The next round asks only for the titles still without a poster.
    f.clock.advance(5000);
    QCOMPARE(f.service->posterCall.args.last(), (QList<qint64>{1, 2, 4}));
}

void CatalogControllerTest::lateAnswerOfPreviousFilter_data()
{
    // The second filter can settle in two ways, by its own answer or straight from the cache. In
    // the cached case no newer list request exists that could show A's to be out of date.
    QTest::addColumn<bool>("secondFromCache");
    QTest::newRow("second filter from the server") << false;
    QTest::newRow("second filter from the cache") << true;
}

void CatalogControllerTest::lateAnswerOfPreviousFilter()
{
    QFETCH(bool, secondFromCache);

    Fixture f;
    f.loadInitialWith(itemPage(1, 3));
    const QString keyB = QStringLiteral("movie|B||rating_desc|false|false");
    const QString keyA = QStringLiteral("movie|A||rating_desc|false|false");
    // Visits B and goes back to the full list, which leaves B's page set in the cache before
    // anything is held.
    if (secondFromCache) {
        f.answerPages(itemPage(200, 4));
        QVERIFY(finishTask(f.controller->selectCategory(token, QStringLiteral("B"))));
        QVERIFY(finishTask(f.controller->selectCategory(token, std::nullopt)));
    }

    f.service->listCall.holdAll();
    auto slowA = startTask(f.controller->selectCategory(token, QStringLiteral("A")));
    // Kept now, because last() means B's reply as soon as B has to ask the server.
    const auto replyA = f.service->listCall.last();
    QVERIFY(f.controller->isLoadingItems());

    auto b = startTask(f.controller->selectCategory(token, QStringLiteral("B")));
    if (!secondFromCache)
        f.service->listCall.last()->resolve(itemPage(200, 4));
    QVERIFY(b->done);
    QCOMPARE(idsOf(f.controller->items()), (QList<qint64>{200, 201, 202, 203}));
    // A's request is still open, but it is no longer the shown filter's, so it must not keep the
    // loading flag up.
    QVERIFY(!f.controller->isLoadingItems());

    NotifySpy notified(f.controller.get());
    // A full page on purpose: if it leaked into B, the offset would become 48 and hasMore true,
    // where B's own 4 titles give 4 and false.
    replyA->resolve(itemPage(100, 48));
    QVERIFY(slowA->done);
    // A's answer is not written into B's list, nor cached under B's key, nor
    // under A's (it is simply dropped; A is asked again when it is shown).
    QCOMPARE(notified.count(), 0);
    QCOMPARE(idsOf(f.controller->items()), (QList<qint64>{200, 201, 202, 203}));
    QCOMPARE(f.controller->offset(), 4);
    QVERIFY(!f.controller->hasMore());
    QCOMPARE(idsOf(f.controller->pageCache().value(keyB).items), (QList<qint64>{200, 201, 202, 203}));
    QVERIFY(!f.controller->pageCache().contains(keyA));
    QVERIFY(!f.controller->isLoadingItems());
}

// The same danger as with a late first page, but for a further page: it would append titles 49 to
// 96 to a list that has since been sorted differently.
void CatalogControllerTest::lateLoadMoreAfterFilterChange()
{
    Fixture f;
    f.loadInitialWith(itemPage(1, 48));
    f.service->listCall.holdAll();
    auto more = startTask(f.controller->loadMore(token));
    const auto lateReply = f.service->listCall.last();
    QVERIFY(f.controller->isLoadingMore());

    auto sort = startTask(f.controller->selectSort(token, QStringLiteral("title_asc")));
    // The page set left behind is cached as it was shown, and its pending page
    // no longer counts as loading.
    QVERIFY(!f.controller->isLoadingMore());
    QCOMPARE(f.controller->pageCache().value(startKey).items.size(), 48);
    // last() is now the request of the new sort. The page of the old sort stays open in lateReply
    // until the new list is shown.
    f.service->listCall.last()->resolve(itemPage(500, 3));
    QVERIFY(sort->done);

    lateReply->resolve(itemPage(49, 48));
    QVERIFY(more->done);
    QCOMPARE(idsOf(f.controller->items()), (QList<qint64>{500, 501, 502}));
    // Still 48 and not 96: the late page is not added to the page set of its own filter in the
    // cache either.
    QCOMPARE(f.controller->pageCache().value(startKey).items.size(), 48);
    QVERIFY(!f.controller->isLoadingMore());
}

// Leaves category A before its list has arrived. Caching it then would store an empty page set,
// and A would look empty on every return.
void CatalogControllerTest::leavingLoadingFilterCachesNothing()
{
    Fixture f;
    f.loadInitialWith(itemPage(1, 3));
    f.service->listCall.holdAll();
    auto a = startTask(f.controller->selectCategory(token, QStringLiteral("A")));
    auto all = startTask(f.controller->selectCategory(token, std::nullopt)); // from the cache
    QVERIFY(all->done);
    QVERIFY(!f.controller->pageCache().contains(QStringLiteral("movie|A||rating_desc|false|false")));

    // Back to A: its page set was never loaded, so it is asked for again.
    const int requests = f.service->listCall.count();
    auto again = startTask(f.controller->selectCategory(token, QStringLiteral("A")));
    // Both requests for A now carry the same key, so the key alone cannot tell the current answer
    // from the outdated one; the controller has to tell the requests themselves apart.
    QCOMPARE(f.service->listCall.count(), requests + 1);
    f.service->listCall.last()->resolve(itemPage(300, 2));
    QCOMPARE(idsOf(f.controller->items()), (QList<qint64>{300, 301}));
    // The replies are in the order of the requests: 0 is the first load, 1 the first request for
    // A, 2 the second. With requests at 2, the index is 1, the outdated one.
    f.service->listCall.replies.at(requests - 1)->resolve(itemPage(100, 5)); // the first, late
    QCOMPARE(idsOf(f.controller->items()), (QList<qint64>{300, 301}));
    QVERIFY(a->done && again->done);
}

// Fills the cache with four page sets, two of them favorites-only, then changes one favorite.
// Flags must be read from the end of a key, since a search text may hold any number of bars.
void CatalogControllerTest::favoritesOnlyPurge()
{
    Fixture f;
    f.loadInitialWith(itemPage(1, 4));
    const QString allKey = startKey;
    f.answerPages(itemPage(1, 4)); // every list holds title 2
    // A search text whose "|" would shift a flag counted from the start.
    f.searchNow(QStringLiteral("a|b|true"));
    const QString pipeQueryKey = f.controller->currentCacheKey();
    // Split at the bars, this key has "true" as its fifth part, where a key without bars in the
    // query holds the favorites flag. Counting from the start would throw this page set away,
    // though its real flag is the second part from the end, false.
    QCOMPARE(pipeQueryKey, QStringLiteral("movie||a|b|true|rating_desc|false|false"));
    QVERIFY(finishTask(f.controller->selectFavorites(token)));
    const QString favoritesKey = f.controller->currentCacheKey();
    f.searchNow(QStringLiteral("a|b"));
    const QString favoritesQueryKey = f.controller->currentCacheKey();
    // The opposite case: here the fifth part is rating_desc, so counting from the start would miss
    // the favorites flag and keep a page set that has to go.
    QCOMPARE(favoritesQueryKey, QStringLiteral("movie||a|b|rating_desc|true|false"));
    QVERIFY(finishTask(f.controller->selectCategory(token, std::nullopt)));
    QCOMPARE(f.controller->currentCacheKey(), allKey);
    // The four are the full list, the search, the favorites and the search within the favorites.
    // The way back to the full list adds none, as it has the same key as at the start.
    QCOMPARE(f.controller->pageCache().size(), 4);

    // Title 2 is now a favorite, so a stored favorites list may lack a title that belongs in it,
    // and the cache cannot know where to put it. Such lists are dropped and loaded again when next
    // shown.
    f.controller->updateFavoriteState(2, true);
    // Every favorites-only page set is gone; the others keep the title, patched.
    QCOMPARE(f.controller->pageCache().size(), 2);
    QVERIFY(!f.controller->pageCache().contains(favoritesKey));
    QVERIFY(!f.controller->pageCache().contains(favoritesQueryKey));
    for (const QString &key : {allKey, pipeQueryKey}) {
        const auto items = f.controller->pageCache().value(key).items;
        QCOMPARE(items.size(), 4);
        QVERIFY(items.at(1).isFavorite);
        QVERIFY(!items.at(0).isFavorite);
    }
    QVERIFY(f.controller->items().at(1).isFavorite);
}

// In the favorites view, taking the mark off a title has to remove it from the grid at once, by a
// single row removal and without a new request.
void CatalogControllerTest::unfavoriteInFavoritesOnlyRemovesRow()
{
    Fixture f;
    f.loadInitialWith(itemPage(1, 4));
    f.answerPages(itemPage(100, 48, {.favorite = true}));
    QVERIFY(finishTask(f.controller->selectFavorites(token)));
    QVERIFY(f.controller->hasMore());
    const QString favoritesKey = f.controller->currentCacheKey();

    QSignalSpy removed(f.controller->itemModel(), &QAbstractItemModel::rowsRemoved);
    QSignalSpy reset(f.controller->itemModel(), &QAbstractItemModel::modelReset);
    // Title 101 sits in row 1 of the titles 100 to 147. The offset follows the list down to 47,
    // and hasMore turns false although no further page was asked for.
    f.controller->updateFavoriteState(101, false);
    QCOMPARE(f.controller->items().size(), 47);
    QCOMPARE(f.controller->itemModel()->indexOfId(101), -1);
    QCOMPARE(f.controller->offset(), 47);
    QVERIFY(!f.controller->hasMore());
    QCOMPARE(removed.count(), 1);
    QCOMPARE(removed.first().at(1).toInt(), 1);
    QCOMPARE(reset.count(), 0);
    // The shown favorites page set is cached again, patched.
    QCOMPARE(f.controller->pageCache().value(favoritesKey).items.size(), 47);
    QVERIFY(!f.controller->pageCache().value(favoritesKey).hasMore);
}

// A title from outside the grid joins it only if four things hold: the favorites are shown, its
// type is the shown one, its title matches the search, and it is now a favorite. The rows after
// the first two break one condition each.
void CatalogControllerTest::externalFavorite_data()
{
    QTest::addColumn<bool>("favoritesShown");
    QTest::addColumn<QString>("itemType");
    QTest::addColumn<QString>("itemTitle");
    QTest::addColumn<QString>("search");
    QTest::addColumn<bool>("favorite");
    QTest::addColumn<bool>("joinsList");

    QTest::newRow("matching title joins favorites") << true << "movie"
                                                    << "Casa Verde"
                                                    << "" << true << true;
    // The leading blank and the capitals are both there on purpose: the comparison has to use the
    // trimmed text and ignore case to find it in "Casa Verde".
    QTest::newRow("search matched ignoring case") << true << "movie"
                                                  << "Casa Verde"
                                                  << " VERDE" << true << true;
    QTest::newRow("search not matched") << true << "movie"
                                        << "Casa Verde"
                                        << "azul" << true << false;
    QTest::newRow("other type") << true << "series"
                                << "Casa Verde"
                                << "" << true << false;
    QTest::newRow("not a favorite") << true << "movie"
                                    << "Casa Verde"
                                    << "" << false << false;
    QTest::newRow("favorites not shown") << false << "movie"
                                         << "Casa Verde"
                                         << "" << true << false;
}

void CatalogControllerTest::externalFavorite()
{
    QFETCH(bool, favoritesShown);
    QFETCH(QString, itemType);
    QFETCH(QString, itemTitle);
    QFETCH(QString, search);
    QFETCH(bool, favorite);
    QFETCH(bool, joinsList);

    Fixture f;
    f.loadInitialWith(itemPage(1, 3));
    // Titles 10 and 11 keep clear of 77, so the outside title is always new to the list and never
    // just patched in place.
    f.answerPages(itemPage(10, 2, {.favorite = true}));
    if (favoritesShown)
        QVERIFY(finishTask(f.controller->selectFavorites(token)));
    // Searched after the favorites have been chosen, since choosing them would drop the text.
    if (!search.isEmpty())
        f.searchNow(search);
    const qsizetype before = f.controller->items().size();

    const CatalogItemModel outside = catalogItem(77, {.type = itemType, .title = itemTitle});
    f.controller->updateFavoriteFromExternal(outside, favorite);
    // A joining title goes to the front, and the offset grows with the list. The cached page set
    // under the current key has to show it too.
    if (joinsList) {
        QCOMPARE(f.controller->items().size(), before + 1);
        QCOMPARE(f.controller->items().first().id, 77);
        QVERIFY(f.controller->items().first().isFavorite);
        QCOMPARE(f.controller->offset(), before + 1);
        QCOMPARE(f.controller->pageCache().value(f.controller->currentCacheKey()).items.first().id, 77);
    } else {
        QCOMPARE(f.controller->itemModel()->indexOfId(77), -1);
    }
}

// The two pages overlap: the full list holds 1 to 3 and category A holds 2 to 4. Title 3 is in
// both, in row 2 of the first and row 1 of the second, so it is looked up by its id.
void CatalogControllerTest::watchedPatchInCachedPages()
{
    Fixture f;
    f.loadInitialWith(itemPage(1, 3));
    f.answerPages(itemPage(2, 3));
    QVERIFY(finishTask(f.controller->selectCategory(token, QStringLiteral("A"))));
    const QString keyA = f.controller->currentCacheKey();

    // Only A is shown now; the full list lives in the cache. The patch has to reach both, with
    // progress set to 100.
    f.controller->updateWatchedState(3, true);
    for (const QString &key : {startKey, keyA}) {
        const auto items = f.controller->pageCache().value(key).items;
        const auto it = std::find_if(items.cbegin(), items.cend(), [](const auto &i) { return i.id == 3; });
        QVERIFY(it != items.cend());
        QVERIFY(it->isWatched);
        QCOMPARE(it->progressPercent, std::optional(100.0));
    }
    // Taking the mark back sets the progress to a real 0, not to "no progress known", and again in
    // both page sets.
    f.controller->updateWatchedState(3, false);
    for (const QString &key : {startKey, keyA}) {
        const auto items = f.controller->pageCache().value(key).items;
        const auto it = std::find_if(items.cbegin(), items.cend(), [](const auto &i) { return i.id == 3; });
        QVERIFY(!it->isWatched);
        QCOMPARE(it->progressPercent, std::optional(0.0));
    }
    // The grid's model has to agree with the cache, so the value is also read the way a view does,
    // through the row and the role.
    const int row = f.controller->itemModel()->indexOfId(3);
    QCOMPARE(f.controller->itemModel()
                 ->data(f.controller->itemModel()->index(row), CatalogItemListModel::ProgressPercentRole)
                 .toDouble(),
             0.0);
}

namespace {
using CatalogStep = std::function<void(Fixture &)>;
}

// The macro specializes a Qt template and so has to stand at global scope, outside the unnamed
// namespace. It lets the data rows below carry whole steps as values.
Q_DECLARE_METATYPE(CatalogStep)

void CatalogControllerTest::notifiesOnlyWhatChanged_data()
{
    // prepare runs before the spy is connected and step under it, so a row can reach its starting
    // point without its notifications being counted.
    QTest::addColumn<CatalogStep>("prepare");
    QTest::addColumn<CatalogStep>("step");
    // The complete list of names, compared in order. A notification too many fails the row just as
    // a missing one does, since each would make bindings work for nothing.
    QTest::addColumn<QStringList>("notified");

    const CatalogStep nothing = [](Fixture &) {};
    // Every row starts from a first page of 48. A second full page moves the offset, but hasMore
    // stays true and is therefore not named.
    QTest::newRow("a further full page") << nothing << CatalogStep([](Fixture &f) {
        f.answerPages(itemPage(49, 48));
        QVERIFY(finishTask(f.controller->loadMore(token)));
    }) << QStringList{"isLoadingMore", "offset"};
    // Five titles are a short page, so hasMore falls and joins the list.
    QTest::newRow("the last page") << nothing << CatalogStep([](Fixture &f) {
        f.answerPages(itemPage(49, 5));
        QVERIFY(finishTask(f.controller->loadMore(token)));
    }) << QStringList{"isLoadingMore", "offset", "hasMore"};
    // Neither the offset nor hasMore is named: a failed page leaves the paging as it was.
    QTest::newRow("a failed page") << nothing << CatalogStep([](Fixture &f) {
        f.service->listCall.answer = [](const CatalogListQuery &) {
            return Reply<QList<CatalogItemModel>>::failing(QStringLiteral("falhou"));
        };
        QVERIFY(finishTask(f.controller->loadMore(token)));
    }) << QStringList{"isLoadingMore", "errorMessage", "hasError"};
    // Both sorts hold 48 titles, so the offset and hasMore are the same on either side, and the
    // cache answers without a loading phase. Only the sort is left to notify.
    QTest::newRow("back to a cached sort") << CatalogStep([](Fixture &f) {
        f.answerPages(itemPage(500, 48));
        QVERIFY(finishTask(f.controller->selectSort(token, QStringLiteral("year_asc"))));
    }) << CatalogStep([](Fixture &f) {
        QVERIFY(finishTask(f.controller->selectSort(token, QStringLiteral("rating_desc"))));
    }) << QStringList{"sort"};
    // Again 48 titles on both sides, so that only the favorites flag differs on the way back.
    QTest::newRow("back from favorites") << CatalogStep([](Fixture &f) {
        f.answerPages(itemPage(500, 48, {.favorite = true}));
        QVERIFY(finishTask(f.controller->selectFavorites(token)));
    }) << CatalogStep([](Fixture &f) {
        QVERIFY(finishTask(f.controller->selectCategory(token, std::nullopt)));
    }) << QStringList{"favoritesOnly"};
    // Loads the same filter again with the same 48 titles, so the offset stays silent. Of the
    // three counts only that of the series changes, and the other two must not be notified along
    // with it.
    QTest::newRow("counts of one type") << nothing << CatalogStep([](Fixture &f) {
        f.service->summaryCall.answer = [](const NoArgs &) {
            return Reply<QMap<QString, qint64>>::ready(
                {{QStringLiteral("movie"), 0}, {QStringLiteral("series"), 9}, {QStringLiteral("live"), 0}});
        };
        QVERIFY(finishTask(f.controller->loadInitial(token)));
    }) << QStringList{"isLoadingItems", "isLoadingCategories", "summary", "seriesCount"};
    // A changed title is reported by the list model for its row. The controller's own properties
    // do not change, so none is expected here or in the next row.
    QTest::newRow("a watched title") << nothing << CatalogStep([](Fixture &f) {
        f.controller->updateWatchedState(3, true);
    }) << QStringList{};
    QTest::newRow("a title favorited")
        << nothing << CatalogStep([](Fixture &f) { f.controller->updateFavoriteState(3, true); })
        << QStringList{};
    // The offset and hasMore end where they began, at 48 and true, yet both are expected. The
    // reload above keeps its filter and names neither.
    QTest::newRow("a search") << nothing << CatalogStep([](Fixture &f) {
        f.answerPages(itemPage(1, 48));
        f.searchNow(QStringLiteral("casa"));
    }) << QStringList{"isLoadingItems", "query", "offset", "hasMore"};
}

void CatalogControllerTest::notifiesOnlyWhatChanged()
{
    QFETCH(CatalogStep, prepare);
    QFETCH(CatalogStep, step);
    QFETCH(QStringList, notified);

    Fixture f;
    f.loadInitialWith(itemPage(1, 48));
    prepare(f);
    // Connected between the two steps; what prepare() notified is already over.
    NotifySpy spy(f.controller.get());
    step(f);
    QCOMPARE(spy.notified(), notified);
}

// Opens all three kinds of waiting at once, a page request, a search debounce and the poster
// rounds, and checks that dispose() ends each of them without a notification.
void CatalogControllerTest::disposeDropsEverything()
{
    Fixture f;
    f.loadInitialWith(itemPage(1, 48, {.withPoster = false}));
    f.service->listCall.holdAll();
    auto more = startTask(f.controller->loadMore(token));
    f.controller->search(token, QStringLiteral("casa"));
    QVERIFY(f.controller->isSearchPending());
    QVERIFY(f.controller->isPosterRefreshScheduled());

    NotifySpy notified(f.controller.get());
    f.controller->dispose();
    QVERIFY(!f.controller->isSearchPending());
    QVERIFY(!f.controller->isPosterRefreshScheduled());
    // The answer comes after dispose(): the waiting task still has to end, but the 48 titles must
    // not be added.
    f.service->listCall.last()->resolve(itemPage(49, 48));
    // Long enough for everything that was waiting: the search after its debounce and all poster
    // rounds, the last of which would come at 62 s.
    f.clock.advance(70000);
    QVERIFY(more->done);
    QCOMPARE(notified.count(), 0);
    QCOMPARE(f.controller->items().size(), 48);
    QCOMPARE(f.service->posterCall.count(), 0);
    // The first load and the page already under way; the dropped search adds no third request.
    QCOMPARE(f.service->listCall.count(), 2);
}

// Destroys the controller while all three requests are open. Each reply then resumes code that was
// started by an object that no longer exists, so nothing after the wait may touch it, and the task
// still has to end.
void CatalogControllerTest::destroyedWhileWaiting()
{
    Fixture f;
    f.service->summaryCall.holdAll();
    f.service->categoriesCall.holdAll();
    f.service->listCall.holdAll();
    auto outcome = startTask(f.controller->loadInitial(token));
    f.controller.reset();
    // The fixture holds the service too, so the replies can still be resolved after the controller
    // has let go of it.
    f.service->listCall.last()->resolve(itemPage(1, 3));
    f.service->categoriesCall.last()->resolve({});
    f.service->summaryCall.last()->resolve({});
    QVERIFY(outcome->done);
}

// Takes both models through the kinds of change they know while Qt's model tester watches each
// signal and row count. It reports a broken rule as a failure of this test.
void CatalogControllerTest::listModelStaysConsistent()
{
    Fixture f;
    // Attached before the first load, so that the very first insertion is checked as well.
    QAbstractItemModelTester itemTester(f.controller->itemModel(),
                                        QAbstractItemModelTester::FailureReportingMode::QtTest);
    QAbstractItemModelTester categoryTester(f.controller->categoryModel(),
                                            QAbstractItemModelTester::FailureReportingMode::QtTest);
    f.service->categoriesCall.answer = [](const QString &) {
        return Reply<QList<CatalogCategoryModel>>::ready(
            {CatalogCategoryModel{QStringLiteral("A"), 3}, CatalogCategoryModel{QStringLiteral("B"), 1}});
    };
    f.loadInitialWith(itemPage(1, 48));
    // Titles 49 to 96 serve both the second page and the favorites list, so 60 and 50 below are
    // titles the shown list holds.
    f.answerPages(itemPage(49, 48, {.favorite = true}));
    QVERIFY(finishTask(f.controller->loadMore(token)));
    QVERIFY(finishTask(f.controller->selectFavorites(token)));
    // A row taken out, a title from outside the list, a row changed in place, then a list from the
    // cache and one from the server: the order moves the model through different changes without
    // ever starting afresh.
    f.controller->updateFavoriteState(60, false);
    f.controller->updateFavoriteFromExternal(catalogItem(500), true);
    f.controller->updateWatchedState(50, true);
    QVERIFY(finishTask(f.controller->selectCategory(token, std::nullopt)));
    QVERIFY(finishTask(f.controller->selectType(token, QStringLiteral("live"))));

    // Delegates in QML read a role by its name, so a renamed role would compile and still leave
    // the grid without its data.
    const QHash<int, QByteArray> roles = f.controller->itemModel()->roleNames();
    QCOMPARE(roles.value(CatalogItemListModel::PosterUrlRole), QByteArray("posterUrl"));
    QCOMPARE(roles.value(CatalogItemListModel::IsFavoriteRole), QByteArray("isFavorite"));
    // The model must not drift from the controller's list over the whole sequence.
    QCOMPARE(f.controller->itemModel()->count(), int(f.controller->items().size()));
}

// Runs with a core application only: the tests need an event loop but no display.
QTEST_GUILESS_MAIN(CatalogControllerTest)
#include "tst_catalog_controller.moc"
