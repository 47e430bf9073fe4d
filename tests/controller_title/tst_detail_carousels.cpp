// The title page's cast and similar rows against fake services: who is in
// the cast row and what each card says, similar titles arriving after the
// detail, a cast card opening the person page, a similar title replacing the
// page, and both only while the page is the top route.

#include "../controller_catalog/CatalogFakes.h"

#include "app/navigator/AppRoutes.h"
#include "app/navigator/Navigator.h"
#include "app/navigator/NavigatorRoute.h"
#include "controller/title/CatalogDetailScreenController.h"

#include <QAbstractItemModelTester>
#include <QSignalSpy>
#include <QTest>

using namespace telvora;
using namespace telvora::test;

namespace {

// The access token the fixture signs in with; castCardOpensThePersonPage looks for it in the
// person page's session, which shows that the page hands its own session on.
const QString token = QStringLiteral("page-token");

// The defaults stand for a contributor without a character name or a picture. The id has no
// default, so a caller must say outright when there is none.
ContentContributorModel person(const QString &name, const QString &role, std::optional<qint64> id,
                               std::optional<QString> character = std::nullopt,
                               std::optional<QString> profile = std::nullopt)
{
    ContentContributorModel c;
    c.name = name;
    c.role = role;
    c.entityTmdbId = id;
    c.characterName = character;
    c.profileUrl = profile;
    return c;
}

// Three contributors, one for each case of the row: Ana has everything, Rui has a role the row
// leaves out, and Lia lacks an id and has a picture address that is not a web one. With Rui gone,
// Lia is third in this list but row 1 in the model, and the tests use the row numbers.
CatalogDetailModel movieWithCast()
{
    CatalogDetailModel d;
    d.item = catalogItem(9, {.title = QStringLiteral("Filme")});
    d.contributors = {
        person(QStringLiteral("Ana"), QStringLiteral("cast"), 20017, QStringLiteral("Capita"),
               QStringLiteral("http://127.0.0.1/t/p/w185/pp1.jpg")),
        person(QStringLiteral("Rui"), QStringLiteral("crew"), 20034),
        person(QStringLiteral("Lia"), QStringLiteral("director"), std::nullopt, std::nullopt,
               QStringLiteral("file:///etc/passwd")),
    };
    return d;
}

// The first title has both parts of the card's line, year and category, and the second has
// neither. Their ids differ from the page's own 9, so the id tells which title was opened.
QList<CatalogItemModel> similarTitles()
{
    CatalogItemModel a = catalogItem(21,
                                     {.category = QStringLiteral("Acao"), .title = QStringLiteral("Outro")});
    a.releaseYear = 2012;
    CatalogItemModel b = catalogItem(22, {.title = QStringLiteral("Mais um")});
    return {a, b};
}

// A detail page on top of home, with its detail answered at once and its similar titles held back.
// The depth is therefore 2 when a test starts, and a test that needs the similar titles resolves
// the held call itself.
struct CarouselFixture {
    std::shared_ptr<FakeCatalogService> catalog = std::make_shared<FakeCatalogService>();
    std::shared_ptr<FakePlaybackService> playback = std::make_shared<FakePlaybackService>();
    std::shared_ptr<FakeFavoriteService> favorites = std::make_shared<FakeFavoriteService>();
    Navigator navigator;
    NavigatorRoute *route = nullptr;
    std::unique_ptr<CatalogDetailScreenController> page;

    CarouselFixture()
    {
        const CatalogDetailModel detail = movieWithCast();
        // Captures by value, because the answer outlives this constructor's local.
        catalog->detailCall.answer = [detail](const qint64 &) {
            return Reply<CatalogDetailModel>::ready(detail);
        };
        catalog->similarCall.holdAll();
        navigator.push(AppRoutes::home(), {}, RouteOptions{});
        route = navigator.push(AppRoutes::catalogDetail(), {}, RouteOptions{});
        page = std::make_unique<CatalogDetailScreenController>(
            CatalogDetailScreenController::Services{catalog, playback, favorites});
        AuthSessionModel session;
        session.accessToken = token;
        page->setSession(session);
        page->setItem(detail.item);
        page->setNavigator(&navigator);
        page->setRoute(route);
        page->start();
    }
    ~CarouselFixture()
    {
        // The page goes while the similar call may still be pending, and what is left of that call
        // is ended afterwards, with no page there to hear of it. Left to the members, the page
        // would be destroyed after this body has run.
        page.reset();
        catalog->similarCall.endUnanswered();
    }
};

} // namespace

class TestDetailCarousels : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void castRowCards()
    {
        CarouselFixture f;
        QAbstractItemModelTester tester(f.page->people());
        DetailRowModel *people = f.page->people();
        QCOMPARE(people->count(), 2); // the crew member is left out
        QCOMPARE(people->value(0, QStringLiteral("name")).toString(), QStringLiteral("Ana"));
        QCOMPARE(people->value(0, QStringLiteral("roleText")).toString(), QStringLiteral("Capita"));
        QCOMPARE(people->value(0, QStringLiteral("imageUrl")).toString(),
                 QStringLiteral("http://127.0.0.1/t/p/w185/pp1.jpg"));
        QVERIFY(people->value(0, QStringLiteral("tappable")).toBool());
        // Lia has no character name, so the card falls back to a label for the role: director
        // becomes Direcao.
        QCOMPARE(people->value(1, QStringLiteral("roleText")).toString(), QStringLiteral("Direcao"));
        // A file: picture is not loaded (the card shows its placeholder), and
        // a person without a TMDB id does not open a page.
        QCOMPARE(people->value(1, QStringLiteral("imageUrl")).toString(), QString());
        QVERIFY(!people->value(1, QStringLiteral("tappable")).toBool());
        QCOMPARE(f.page->carouselPlaceholders(), 8);
    }

    void similarTitlesArriveAfterTheDetail()
    {
        CarouselFixture f;
        // Attached while the row is still empty, so that the tester also checks the signals the
        // model sends when the titles come in.
        QAbstractItemModelTester tester(f.page->similar());
        QCOMPARE(f.page->displayState(), CatalogDetailScreenController::Loaded);
        QCOMPARE(f.page->similar()->count(), 0);
        f.catalog->similarCall.last()->resolve(similarTitles());
        QCOMPARE(f.page->similar()->count(), 2);
        QCOMPARE(f.page->similar()->value(0, QStringLiteral("line")).toString(),
                 QStringLiteral("2012 - Acao"));
        // Without year and category the line is empty, with no lone dash.
        QCOMPARE(f.page->similar()->value(1, QStringLiteral("line")).toString(), QString());
        QCOMPARE(f.page->similar()->value(1, QStringLiteral("title")).toString(), QStringLiteral("Mais um"));
    }

    void castCardOpensThePersonPage()
    {
        CarouselFixture f;
        f.page->openPerson(1); // no TMDB id
        QCOMPARE(f.navigator.depth(), 2);
        f.page->openPerson(0);
        QCOMPARE(f.navigator.depth(), 3);
        NavigatorRoute *person = f.navigator.currentRoute();
        QCOMPARE(person->screen().toUrl(), AppRoutes::person());
        const QVariantMap props = person->properties();
        QCOMPARE(props.value(QStringLiteral("tmdbPersonId")).toLongLong(), 20017);
        QCOMPARE(props.value(QStringLiteral("name")).toString(), QStringLiteral("Ana"));
        QCOMPARE(props.value(QStringLiteral("profileUrl")).toString(),
                 QStringLiteral("http://127.0.0.1/t/p/w185/pp1.jpg"));
        QCOMPARE(variantValue<AuthSessionModel>(props.value(QStringLiteral("session")))->accessToken, token);
        // A second tap while the person page is on top opens nothing.
        f.page->openPerson(0);
        // Fills the row first, so that openSimilar(0) names an existing title and the refusal
        // comes from the page not being on top.
        f.catalog->similarCall.last()->resolve(similarTitles());
        f.page->openSimilar(0);
        QCOMPARE(f.navigator.depth(), 3);
        QCOMPARE(f.navigator.currentRoute(), person);
    }

    // A similar title takes the page's place: the page's route completes
    // with none, so the opener gets no result, and the new page is the item.
    void similarTitleReplacesThePage()
    {
        CarouselFixture f;
        f.catalog->similarCall.last()->resolve(similarTitles());
        QSignalSpy completed(f.route, &NavigatorRoute::completed);
        // Row 7 of two: out of range, so the route must stay as it is.
        f.page->openSimilar(7);
        QCOMPARE(completed.count(), 0);
        f.page->openSimilar(1);
        QCOMPARE(completed.count(), 1);
        QVERIFY(!completed.first().first().isValid());
        // Replaced, not pushed: home and the new page, where a push would give 3.
        QCOMPARE(f.navigator.depth(), 2);
        NavigatorRoute *replaced = f.navigator.currentRoute();
        QCOMPARE(replaced->screen().toUrl(), AppRoutes::catalogDetail());
        QCOMPARE(variantValue<CatalogItemModel>(replaced->properties().value(QStringLiteral("item")))->id,
                 22);
    }
};

QTEST_GUILESS_MAIN(TestDetailCarousels)
#include "tst_detail_carousels.moc"
