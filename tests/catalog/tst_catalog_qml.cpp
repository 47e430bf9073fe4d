// The catalog controllers as the screens see them from QML: registered types,
// properties, list model roles and invokables, a patch reaching one delegate,
// and bindings that re-evaluate only when their own value changed.

#include "support/CatalogFakes.h"

#include "controller/title/CatalogDetailController.h"
#include "controller/title/CatalogDetailSelectionController.h"
#include "controller/home/HomeController.h"
#include "controller/person/PersonDetailController.h"
#include "controller/discovery/PopularController.h"
#include "support/FakeClock.h"

#include <QQmlComponent>
#include <QQmlEngine>
#include <QTest>

#include <memory>

using namespace telvora;
using namespace telvora::test;

namespace {

// Builds a scene from inline QML and gives the caller ownership. On failure it logs the
// component's error and returns null, which the tests catch with QVERIFY(root). The engine must
// outlive the returned object.
std::unique_ptr<QObject> create(QQmlEngine &engine, const QByteArray &body, const QVariantMap &properties)
{
    QQmlComponent component(&engine);
    // The imports are put in front of the body, so line numbers in QML errors are two higher than
    // in the scene text. The address gives inline data a base and a name in messages.
    component.setData("import QtQuick\nimport Telvora\n" + body,
                      QUrl(QStringLiteral("qrc:/catalog_qml_test/Scene.qml")));
    if (!component.isReady()) {
        qWarning() << component.errorString();
        return nullptr;
    }
    // Required properties must be set while the object is created; setting them afterwards would
    // be too late, and creation would fail.
    std::unique_ptr<QObject> root(component.createWithInitialProperties(properties));
    if (!root)
        qWarning() << component.errorString();
    return root;
}

// The upper properties mirror the controller for the test to read; the "seen" ones count their own
// evaluations. seen() changes the evaluations object in place and does not assign the property, so
// no change signal goes out and counting does not itself make bindings run again. The guards on
// cards.count cover the time before the list is filled.
const QByteArray homeScene = R"(
Item {
    required property HomeController home
    readonly property int count: home.catalog.items.count
    readonly property bool favoritesOnly: home.catalog.favoritesOnly
    readonly property bool trendingReady: home.trendingFuture.status === LoadFuture.Ready
    readonly property int trendingCount: home.trendingItems.count
    readonly property int movies: home.catalog.movieCount
    readonly property string firstPoster: cards.count > 0 ? cards.itemAt(0).posterUrl : ""
    readonly property string firstItemTitle: cards.count > 0 ? cards.itemAt(0).item.title : ""
    Repeater {
        id: cards
        model: home.catalog.items
        delegate: Item {
            required property int itemId
            required property string title
            required property string posterUrl
            required property bool isFavorite
            required property var item
        }
    }
    function showFavorites() { home.requestSelectFavorites() }
    function favoriteOf(id) { return home.favoriteOverride(id) }

    // How often each binding below was evaluated.
    property var evaluations: ({})
    function seen(name, value) {
        evaluations[name] = (evaluations[name] || 0) + 1
        return value
    }
    function evaluationsOf(name) { return evaluations[name] || 0 }
    readonly property bool seenInitialized: seen("isInitialized", home.isInitialized)
    readonly property string seenType: seen("type", home.catalog.type)
    readonly property bool seenFavoritesOnly: seen("favoritesOnly", home.catalog.favoritesOnly)
    readonly property int seenMovies: seen("movieCount", home.catalog.movieCount)
    readonly property int seenSeries: seen("seriesCount", home.catalog.seriesCount)
    readonly property bool seenHasMore: seen("hasMore", home.catalog.hasMore)
    readonly property bool seenLoading: seen("isLoadingItems", home.catalog.isLoadingItems)
    readonly property bool seenTrendingReady: seen("trendingReady", home.trendingFuture.isReady)
    readonly property string seenError: seen("errorMessage", home.catalog.errorMessage)
}
)";

// Returns -1 when the call itself fails, which no expected count equals; a name that was not
// counted gives 0. Untyped QML functions take and return QVariant, hence the wrapping on both
// sides.
int evaluations(QObject *root, const char *binding)
{
    QVariant count;
    if (!QMetaObject::invokeMethod(root, "evaluationsOf", Q_RETURN_ARG(QVariant, count),
                                   Q_ARG(QVariant, QString::fromLatin1(binding))))
        return -1;
    return count.toInt();
}

// bind() stands for what the screen does with a loaded payload: it fills the selection and asks
// for the on-demand refresh. The two controllers do not know each other here; the scene carries
// the payload between them.
const QByteArray detailScene = R"(
Item {
    required property CatalogDetailController detail
    required property CatalogDetailSelectionController selection
    readonly property string title: detail.hasPayload ? detail.payload.item.title : ""
    readonly property int similarCount: detail.payload.similar.length
    readonly property bool ready: detail.detailFuture.isReady
    readonly property int sourceCount: selection.sources.count
    readonly property var chosen: selection.selectedMovieSourceId
    readonly property string label: selection.selectedSourceLabel
    function bind() {
        selection.bindDetail(detail.payload)
        detail.scheduleOnDemandRefresh(detail.payload)
    }
}
)";

} // namespace

// In each test the controllers are declared before the engine and the scene, so the scene and its
// bindings are gone before the objects they read.
class CatalogQmlTest : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void homeFromQml();
    void detailFromQml();
    void popularAndPersonFromQml();
};

void CatalogQmlTest::homeFromQml()
{
    // Nothing takes the clock as an argument, yet advancing it is what brings on the poster round
    // below.
    FakeClock clock;
    auto catalog = std::make_shared<FakeCatalogService>();
    auto trending = std::make_shared<FakeTrendingService>();
    auto playback = std::make_shared<FakePlaybackService>();
    // Favorites start at id 50 and the plain list at 1, so the first id tells which query filled
    // the list. Posters are left out to give the polling something to ask for.
    catalog->listCall.answer = [](const CatalogListQuery &query) {
        return Reply<QList<CatalogItemModel>>::ready(
            itemPage(query.favoritesOnly ? 50 : 1, 3, {.withPoster = false}));
    };
    // Only movies are counted, so the series count is still 0 after loading and its binding has no
    // reason to run again.
    catalog->summaryCall.answer = [](const NoArgs &) {
        return Reply<QMap<QString, qint64>>::ready({{QStringLiteral("movie"), 7}});
    };
    // The poster answer is held until the counts after loading have been checked.
    catalog->posterCall.holdAll();
    TrendingItemModel trend;
    trend.itemId = 3;
    trending->listCall.answer = [trend](const NoArgs &) {
        return Reply<QList<TrendingItemModel>>::ready({trend});
    };
    HomeController home(catalog, trending, playback);

    QQmlEngine engine;
    engine.addImportPath(QStringLiteral("qrc:/"));
    // The scene is created before anything is loaded, so the bindings first see the empty state
    // and later changes can be counted from there.
    auto root = create(engine, homeScene, {{QStringLiteral("home"), QVariant::fromValue(&home)}});
    QVERIFY(root);
    QCOMPARE(root->property("count").toInt(), 0);
    const QList<const char *> bindings = {"isInitialized",  "type",          "favoritesOnly",
                                          "movieCount",     "seriesCount",   "hasMore",
                                          "isLoadingItems", "trendingReady", "errorMessage"};
    // Creation evaluates each binding once; the counts further down include this first run.
    for (const char *binding : bindings)
        QCOMPARE(evaluations(root.get(), binding), 1);

    // The list, summary and trending fakes answer at once, so all three results are in place when
    // the task has finished.
    QVERIFY(finishTask(home.loadInitial(QStringLiteral("t"))));
    QCOMPARE(root->property("count").toInt(), 3);
    QVERIFY(root->property("trendingReady").toBool());
    QCOMPARE(root->property("trendingCount").toInt(), 1);
    QCOMPARE(root->property("movies").toInt(), 7);
    // Read through the "item" role, which hands the delegate the whole title object next to the
    // single roles.
    QCOMPARE(root->property("firstItemTitle").toString(), QStringLiteral("Titulo 1"));
    // Each binding ran once more for each change of its own value only: the
    // count of movies changed, the series count (0, then 0) did not.
    QCOMPARE(evaluations(root.get(), "isInitialized"), 2);
    // The first run gave 0 and the second 7; a further run would mean a signal without a change.
    QCOMPARE(evaluations(root.get(), "movieCount"), 2);
    QCOMPARE(evaluations(root.get(), "trendingReady"), 2);
    QCOMPARE(evaluations(root.get(), "isLoadingItems"), 3); // on and off
    for (const char *binding : {"type", "favoritesOnly", "seriesCount", "hasMore", "errorMessage"})
        QCOMPARE(evaluations(root.get(), binding), 1);

    // A late poster reaches its card, and no binding of the screen.
    clock.advance(2000);
    catalog->posterCall.last()->resolve({{1, QStringLiteral("http://127.0.0.1/late.jpg")}});
    // firstPoster reads the property of the first delegate, so the address gets here only if the
    // model tells that delegate of the change.
    QCOMPARE(root->property("firstPoster").toString(), QStringLiteral("http://127.0.0.1/late.jpg"));
    QCOMPARE(evaluations(root.get(), "isLoadingItems"), 3);
    QCOMPARE(evaluations(root.get(), "movieCount"), 2);

    // Goes through the QML function, so the invokable is reached the way a screen reaches it. The
    // fake replies are ready, and the checks can follow without waiting.
    QVERIFY(QMetaObject::invokeMethod(root.get(), "showFavorites"));
    QVERIFY(root->property("favoritesOnly").toBool());
    QCOMPARE(home.catalog()->items().first().id, 50);
    QCOMPARE(evaluations(root.get(), "favoritesOnly"), 2);
    // Switching to favorites changes neither the type nor the summary, nor does it take back
    // isInitialized, so these three keep their earlier counts.
    QCOMPARE(evaluations(root.get(), "type"), 1);
    QCOMPARE(evaluations(root.get(), "movieCount"), 2);
    QCOMPARE(evaluations(root.get(), "isInitialized"), 2);

    // Title 8 is in neither list (1 to 3, 50 to 52), so the override is found by id and does not
    // need a shown title.
    home.updateFavoriteFromExternal(catalogItem(8), true);
    QVariant favorite;
    QVERIFY(QMetaObject::invokeMethod(root.get(), "favoriteOf", Q_RETURN_ARG(QVariant, favorite),
                                      Q_ARG(QVariant, 8)));
    QCOMPARE(favorite.toBool(), true);
}

void CatalogQmlTest::detailFromQml()
{
    FakeClock clock;
    auto service = std::make_shared<FakeCatalogService>();
    CatalogDetailModel model;
    model.item = catalogItem(9, {.title = QStringLiteral("Filme QML")});
    CatalogSourceModel source;
    source.id = 31;
    source.itemId = 9;
    source.isActive = true;
    model.sources = {source};
    // With this part in the payload, bind() leaves a refresh scheduled.
    model.onDemand = OnDemandEnrichmentModel{true, 2};
    service->detailCall.answer = [model](const qint64 &) { return Reply<CatalogDetailModel>::ready(model); };
    // Similar titles come from a call of their own; the detail model above sets none, so the two
    // found below can only be these.
    service->similarCall.answer = [](const qint64 &) {
        return Reply<QList<CatalogItemModel>>::ready(itemPage(1, 2));
    };
    CatalogDetailController detail(service);
    CatalogDetailSelectionController selection;

    QQmlEngine engine;
    engine.addImportPath(QStringLiteral("qrc:/"));
    auto root = create(engine, detailScene,
                       {{QStringLiteral("detail"), QVariant::fromValue(&detail)},
                        {QStringLiteral("selection"), QVariant::fromValue(&selection)}});
    QVERIFY(root);
    // No wait is needed: both fakes answer at once and the state is complete when the call
    // returns.
    detail.loadInitial(QStringLiteral("t"), 9);
    QVERIFY(root->property("ready").toBool());
    QCOMPARE(root->property("title").toString(), QStringLiteral("Filme QML"));
    QCOMPARE(root->property("similarCount").toInt(), 2);

    // The selection has been given no payload until this call.
    QVERIFY(QMetaObject::invokeMethod(root.get(), "bind"));
    QCOMPARE(root->property("sourceCount").toInt(), 1);
    // The source was not picked by anyone: binding a payload with this single active source
    // selects it. The property is a var, so the id is read back as a 64-bit number.
    QCOMPARE(root->property("chosen").toLongLong(), 31);
    // No name was set on the source, and the label still has a text to show.
    QCOMPARE(root->property("label").toString(), QStringLiteral("Fonte principal"));
    QVERIFY(detail.isRefreshScheduled());
    clock.advance(4000);
    // One call from loadInitial() and one from the scheduled refresh.
    QCOMPARE(service->detailCall.count(), 2);
}

void CatalogQmlTest::popularAndPersonFromQml()
{
    FakeClock clock;
    auto popularService = std::make_shared<FakePopularService>();
    PopularSectionModel shelf;
    shelf.title = QStringLiteral("Em alta");
    PopularItemModel item;
    item.itemId = 4;
    // No other title is set on the item; the scene reads displayTitle and must get this one.
    item.catalogTitle = QStringLiteral("Casa");
    shelf.items = {item};
    popularService->listCall.answer = [shelf](const NoArgs &) {
        return Reply<QList<PopularSectionModel>>::ready({shelf});
    };
    PopularController popular(popularService);
    auto personService = std::make_shared<FakePersonService>();
    PersonDetailModel person;
    // person is optional, so it needs a value before the name can be set through the arrow.
    person.person = PersonModel{};
    person.person->name = QStringLiteral("Ana");
    personService->detailCall.answer = [person](const qint64 &) {
        return Reply<PersonDetailModel>::ready(person);
    };
    PersonDetailController personController(personService);

    QQmlEngine engine;
    engine.addImportPath(QStringLiteral("qrc:/"));
    // The scene is created before either controller has loaded, so itemAt(0) and person.name are
    // read behind a guard. A shelf's titles reach the delegate as a list in one role, and items[0]
    // reads a property of a value inside it.
    auto root = create(engine, R"(
Item {
    required property PopularController popular
    required property PersonDetailController person
    readonly property bool hasItems: popular.hasItems
    readonly property string firstShelfTitle: shelves.count > 0 ? shelves.itemAt(0).title : ""
    readonly property string firstTitle: shelves.count > 0 ? shelves.itemAt(0).items[0].displayTitle : ""
    readonly property string personName: person.hasDetail ? person.person.name : ""
    Repeater {
        id: shelves
        model: popular.sections
        delegate: Item {
            required property string title
            required property var items
        }
    }
}
)",
                       {{QStringLiteral("popular"), QVariant::fromValue(&popular)},
                        {QStringLiteral("person"), QVariant::fromValue(&personController)}});
    QVERIFY(root);
    // Two ways of loading: load() gives a task to be finished, while loadInitial() below is a
    // plain call.
    QVERIFY(finishTask(popular.load(QStringLiteral("t"))));
    QVERIFY(root->property("hasItems").toBool());
    QCOMPARE(root->property("firstShelfTitle").toString(), QStringLiteral("Em alta"));
    QCOMPARE(root->property("firstTitle").toString(), QStringLiteral("Casa"));
    // The fake gives the same person for any id, so 12 has no meaning of its own.
    personController.loadInitial(QStringLiteral("t"), 12);
    QCOMPARE(root->property("personName").toString(), QStringLiteral("Ana"));
}

// The scenes create QtQuick items, so this test runs with a GUI application, unlike one that needs
// just an event loop.
QTEST_MAIN(CatalogQmlTest)
#include "tst_catalog_qml.moc"
