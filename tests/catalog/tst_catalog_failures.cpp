// Every kind of failure reaches the screen unchanged: for each main load of
// the catalog, home, popular, person and title controllers, the failure's
// message is what the screen shows and its kind is kept. A session that
// expired is shown like any other failure (nothing else is asked for).

#include "support/CatalogFakes.h"

#include "controller/catalog/CatalogController.h"
#include "controller/title/CatalogDetailController.h"
#include "controller/home/HomeController.h"
#include "controller/person/PersonDetailController.h"
#include "controller/discovery/PopularController.h"
#include "support/FakeClock.h"

#include <QRegularExpression>
#include <QTest>

#include <functional>
#include <memory>
#include <stdexcept>

using namespace telvora;
using namespace telvora::test;

namespace {

// The same token goes to every load; the checks compare failures and request counts, not the
// token.
const QString token = QStringLiteral("failure-token");

// A new value needs a branch in run, unless catalogLoad handles it, a count in requestsOf and a
// row in the test's table.
enum class Load {
    CatalogFirstPage,
    CatalogSummary,
    CatalogCategories,
    CatalogNextPage,
    CatalogFilterChange,
    CatalogTypeCategories,
    HomeTrending,
    HomeContinueWatching,
    Popular,
    PersonDetail,
    TitleDetail,
};

// What the screen got from one failed load, and how many requests it made.
struct Shown {
    // Stays empty when a helper gives up early with an empty result, which the test then reports
    // through its check on this field.
    std::optional<Failure> kept;
    QString text;
    int requests = 0;
};

// T must be the type that the faked call replies with. The returned lambda takes one argument of
// any type, so the same helper fits calls with different queries.
template<typename T>
auto failingWith(std::exception_ptr error)
{
    return [error](const auto &) { return Reply<T>::failingWith(error); };
}

// Adds up all six calls, so an extra or missing request on a call other than the failing one also
// changes the total.
int catalogRequests(const FakeCatalogService &service)
{
    return service.listCall.count() + service.categoriesCall.count() + service.summaryCall.count()
        + service.detailCall.count() + service.similarCall.count() + service.posterCall.count();
}

// Works in two stages. Failures of the first load are set up before loadInitial; those of a later
// action need a first load that succeeds, so the failing answer is swapped in afterwards.
Shown catalogLoad(Load load, std::exception_ptr error)
{
    // Declared first and so destroyed last, after the controller and the service.
    FakeClock clock;
    auto service = std::make_shared<FakeCatalogService>();
    CatalogController controller(service);
    const auto readyPage = [](const CatalogListQuery &) {
        return Reply<QList<CatalogItemModel>>::ready(itemPage(1, 48));
    };
    // Must come before the switch, which overrides it when the first page is the load that fails.
    service->listCall.answer = readyPage;
    switch (load) {
    case Load::CatalogFirstPage:
        service->listCall.answer = failingWith<QList<CatalogItemModel>>(error);
        break;
    case Load::CatalogSummary: service->summaryCall.answer = failingWith<QMap<QString, qint64>>(error); break;
    case Load::CatalogCategories:
        service->categoriesCall.answer = failingWith<QList<CatalogCategoryModel>>(error);
        break;
    default: break;
    }
    // A first load that fails must still finish, or its three cases would stop here with an empty
    // result.
    if (!finishTask(controller.loadInitial(token)))
        return {};
    switch (load) {
    // Replacing the answer now leaves the three requests of the first load counted, so one more
    // page makes the expected 4.
    case Load::CatalogNextPage:
        service->listCall.answer = failingWith<QList<CatalogItemModel>>(error);
        finishTask(controller.loadMore(token));
        break;
    case Load::CatalogFilterChange:
        service->listCall.answer = failingWith<QList<CatalogItemModel>>(error);
        finishTask(controller.selectCategory(token, QStringLiteral("Drama")));
        break;
    case Load::CatalogTypeCategories:
        service->categoriesCall.answer = failingWith<QList<CatalogCategoryModel>>(error);
        finishTask(controller.selectType(token, QStringLiteral("series")));
        break;
    default: break;
    }
    return {controller.error(), controller.errorMessage(), catalogRequests(*service)};
}

// Any value other than HomeTrending is treated as continue watching, so run sends only those two
// here. The answers are set before the controller exists.
Shown homeLoad(Load load, std::exception_ptr error)
{
    FakeClock clock;
    auto catalog = std::make_shared<FakeCatalogService>();
    auto trending = std::make_shared<FakeTrendingService>();
    auto playback = std::make_shared<FakePlaybackService>();
    if (load == Load::HomeTrending)
        trending->listCall.answer = failingWith<QList<TrendingItemModel>>(error);
    else
        playback->continueCall.answer = failingWith<QList<CatalogItemModel>>(error);
    HomeController home(catalog, trending, playback);
    finishTask(home.loadInitial(token));
    // Looks at the future of the row that was made to fail; if it did not fail, the empty result
    // below makes the test fail.
    const LoadFuture *future = load == Load::HomeTrending ? home.trendingFuture()
                                                          : home.continueWatchingFuture();
    if (!future->isFailed())
        return {};
    // The grid does not take the row's or the banner's failure as its own.
    if (home.catalog()->hasError())
        return {};
    // Counts the requests of all three services, so a failure in one row that stopped another from
    // loading would miss the expected 5.
    return {future->error(), future->errorMessage(),
            catalogRequests(*catalog) + trending->listCall.count() + playback->continueCall.count()};
}

Shown popularLoad(std::exception_ptr error)
{
    FakeClock clock;
    auto service = std::make_shared<FakePopularService>();
    service->listCall.answer = failingWith<QList<PopularSectionModel>>(error);
    PopularController popular(service);
    finishTask(popular.load(token));
    return {popular.error(), popular.errorMessage(), service->listCall.count()};
}

// Nothing is waited for after loadInitial, so the failure must already be in the future when that
// call returns.
Shown personLoad(std::exception_ptr error)
{
    FakeClock clock;
    auto service = std::make_shared<FakePersonService>();
    service->detailCall.answer = failingWith<PersonDetailModel>(error);
    PersonDetailController person(service);
    person.loadInitial(token, 31);
    return {person.detailFuture()->error(), person.detailFuture()->errorMessage(),
            service->detailCall.count()};
}

// Reads the result directly after loadInitial, as personLoad does. The count covers the similar
// and poster calls too, so the expected 1 means that a failed detail asks for nothing more.
Shown titleLoad(std::exception_ptr error)
{
    FakeClock clock;
    auto service = std::make_shared<FakeCatalogService>();
    service->detailCall.answer = failingWith<CatalogDetailModel>(error);
    CatalogDetailController detail(service);
    detail.loadInitial(token, 42);
    return {detail.detailFuture()->error(), detail.detailFuture()->errorMessage(), catalogRequests(*service)};
}

Shown run(Load load, std::exception_ptr error)
{
    switch (load) {
    case Load::HomeTrending:
    case Load::HomeContinueWatching: return homeLoad(load, error);
    case Load::Popular: return popularLoad(error);
    case Load::PersonDetail: return personLoad(error);
    case Load::TitleDetail: return titleLoad(error);
    // Takes the six catalog values, and also any new one that is not given its own case.
    default: return catalogLoad(load, error);
    }
}

// The requests each load makes in all, whatever the failure.
int requestsOf(Load load)
{
    // A first catalog load makes 3 requests: page, categories and summary. A later action adds
    // one, giving 4.
    switch (load) {
    case Load::CatalogFirstPage:
    case Load::CatalogSummary:
    case Load::CatalogCategories: return 3;
    case Load::CatalogNextPage:
    case Load::CatalogFilterChange: return 4;
    case Load::CatalogTypeCategories: return 4; // a failed categories request skips the page
    case Load::HomeTrending:
    case Load::HomeContinueWatching: return 5;
    case Load::Popular:
    case Load::PersonDetail:
    case Load::TitleDetail: return 1;
    }
    // No real count equals -1, so a value without a case fails the comparison instead of passing
    // by chance.
    return -1;
}

} // namespace

// Lets Load be stored as a test data column and fetched again by QFETCH.
Q_DECLARE_METATYPE(Load)

class CatalogFailuresTest : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void failureReachesTheScreen_data();
    void failureReachesTheScreen();
};

// Crosses 11 loads with 9 kinds, giving 99 rows. The kind travels as an int, so only Load needs a
// metatype declaration.
void CatalogFailuresTest::failureReachesTheScreen_data()
{
    QTest::addColumn<Load>("load");
    QTest::addColumn<int>("kind");
    QTest::addColumn<QString>("message");

    const QList<std::pair<const char *, Load>> loads = {
        {"catalog first page", Load::CatalogFirstPage},
        {"catalog counts", Load::CatalogSummary},
        {"catalog categories", Load::CatalogCategories},
        {"catalog next page", Load::CatalogNextPage},
        {"catalog filter change", Load::CatalogFilterChange},
        {"catalog type's categories", Load::CatalogTypeCategories},
        {"home trending", Load::HomeTrending},
        {"home continue watching", Load::HomeContinueWatching},
        {"popular shelves", Load::Popular},
        {"person page", Load::PersonDetail},
        {"title page", Load::TitleDetail},
    };
    using Kind = Failure::Kind;
    // The business and parse texts are written out here rather than taken from shared constants,
    // so those rows show that arbitrary wording arrives unchanged.
    const QList<std::tuple<const char *, Kind, QString>> kinds = {
        {"connection", Kind::connection, QString::fromLatin1(apiMessage::noConnection)},
        {"contract", Kind::contract, QString::fromLatin1(apiMessage::invalidFormat)},
        {"session expired", Kind::sessionExpired, QString::fromLatin1(apiMessage::sessionExpired)},
        {"not found", Kind::notFound, QString::fromLatin1(apiMessage::notFound)},
        {"server", Kind::server, QString::fromLatin1(apiMessage::serverUnavailable)},
        {"business", Kind::business, QStringLiteral("Perfil sem acesso a este catálogo.")},
        {"plain request", Kind::request, apiMessage::requestFailed(418)},
        {"parse", Kind::parse, QStringLiteral("player_catalog_listar.items[0].id: número esperado")},
        {"unexpected", Kind::unexpected, QString::fromLatin1(unexpectedFailureText)},
    };
    // Row names join both parts, as in "popular shelves, not found", so a failure names the load
    // and the kind.
    for (const auto &[loadName, load] : loads) {
        for (const auto &[kindName, kind, message] : kinds)
            QTest::addRow("%s, %s", loadName, kindName) << load << int(kind) << message;
    }
}

void CatalogFailuresTest::failureReachesTheScreen()
{
    QFETCH(Load, load);
    QFETCH(int, kind);
    QFETCH(QString, message);

    // Anything that is no typed failure reaches the screen as unexpected,
    // with the generic text (and only its type in the log).
    const bool unexpected = Failure::Kind(kind) == Failure::Kind::unexpected;
    // The exception's own text differs from the expected message, so a controller that passed it
    // on to the screen would fail the comparison.
    const std::exception_ptr error = unexpected
        ? std::make_exception_ptr(std::runtime_error("token abc in a library's text"))
        : failureOf(Failure::Kind(kind), message);
    // Has to be registered before the load runs. Qt Test also fails the row if the expected
    // warning does not appear, so this checks the log line as well as silencing it.
    if (unexpected)
        QTest::ignoreMessage(QtWarningMsg, QRegularExpression(QStringLiteral("^unexpected failure: ")));

    const Shown shown = run(load, error);
    // Guards the dereferences below: QVERIFY leaves the function when no failure was kept.
    QVERIFY(shown.kept);
    QCOMPARE(shown.kept->kind(), Failure::Kind(kind));
    QCOMPARE(shown.kept->message(), message);
    // The displayed text is compared separately from the kept failure's message, since the
    // controller exposes the two through different calls.
    QCOMPARE(shown.text, message);
    QCOMPARE(shown.requests, requestsOf(load));
}

QTEST_GUILESS_MAIN(CatalogFailuresTest)
#include "tst_catalog_failures.moc"
