// The title page's cast and similar rows against fake services: who is in
// the cast row and what each card says, similar titles arriving after the
// detail, a cast card opening the person page, a similar title replacing the
// page, and both only while the page is the top route; the carousels' cards
// models, which stand placeholders in for an empty list.

#include "support/CatalogFakes.h"

#include "app/navigator/AppRoutes.h"
#include "app/navigator/Navigator.h"
#include "app/navigator/NavigatorRoute.h"
#include "controller/title/CarouselRowModel.h"
#include "controller/title/CatalogDetailScreenController.h"

#include <QAbstractItemModelTester>
#include <QSignalSpy>
#include <QTest>

using namespace telvora;
using namespace telvora::test;

namespace {

const QString token = QStringLiteral("page-token");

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

QList<CatalogItemModel> similarTitles()
{
    CatalogItemModel a = catalogItem(21,
                                     {.category = QStringLiteral("Acao"), .title = QStringLiteral("Outro")});
    a.releaseYear = 2012;
    CatalogItemModel b = catalogItem(22, {.title = QStringLiteral("Mais um")});
    return {a, b};
}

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
        page.reset();
        catalog->similarCall.endUnanswered();
    }
};

// Rows of a two-role list: `title` keyed by `id`.
QList<QVariantMap> titleRows(const QList<std::pair<int, QString>> &rows)
{
    QList<QVariantMap> list;
    for (const auto &[id, title] : rows)
        list.append({{QStringLiteral("id"), id}, {QStringLiteral("title"), title}});
    return list;
}

// The titles a cards model shows: "-" for a placeholder row with the blank
// title, "?" for one with anything else.
QStringList shownTitles(const QAbstractItemModel &model)
{
    const QHash<int, QByteArray> roles = model.roleNames();
    const int placeholder = roles.key("placeholder", -1);
    const int title = roles.key("title", -1);
    QStringList shown;
    for (int row = 0; row < model.rowCount(); ++row) {
        const QModelIndex at = model.index(row, 0);
        const QVariant text = model.data(at, title);
        if (!model.data(at, placeholder).toBool())
            shown << text.toString();
        else
            shown << (text == QVariant(QString()) ? QStringLiteral("-") : QStringLiteral("?"));
    }
    return shown;
}

} // namespace

using TitleRows = QList<std::pair<int, QString>>;
Q_DECLARE_METATYPE(TitleRows)

class TestDetailCarousels : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    // A cards model over a list that changes from `before` to `after`: the
    // list's rows with their values, or three blank placeholders while it is
    // empty, with every change told consistently (the tester aborts on a
    // notification that does not match the rows).
    void cardsModelFollowsItsList_data()
    {
        QTest::addColumn<TitleRows>("before");
        QTest::addColumn<TitleRows>("after");
        QTest::addColumn<QStringList>("shown");

        const TitleRows two{{1, "Um"}, {2, "Dois"}};
        QTest::newRow("first cards") << TitleRows{} << two << QStringList{"Um", "Dois"};
        QTest::newRow("one more") << two << TitleRows{{1, "Um"}, {2, "Dois"}, {3, "Tres"}}
                                  << QStringList{"Um", "Dois", "Tres"};
        QTest::newRow("one fewer") << two << TitleRows{{1, "Um"}} << QStringList{"Um"};
        QTest::newRow("a title changes")
            << two << TitleRows{{1, "Um"}, {2, "Outro"}} << QStringList{"Um", "Outro"};
        QTest::newRow("all gone") << two << TitleRows{} << QStringList{"-", "-", "-"};
        QTest::newRow("other cards") << two << TitleRows{{5, "Cinco"}} << QStringList{"Cinco"};
        QTest::newRow("still none") << TitleRows{} << TitleRows{} << QStringList{"-", "-", "-"};
    }
    void cardsModelFollowsItsList()
    {
        QFETCH(TitleRows, before);
        QFETCH(TitleRows, after);
        QFETCH(QStringList, shown);

        DetailRowModel list({"id", "title"}, "id");
        list.setRows(titleRows(before));
        CarouselRowModel cards(&list, {{QStringLiteral("id"), 0}, {QStringLiteral("title"), QString()}}, 3);
        QAbstractItemModelTester tester(&cards, QAbstractItemModelTester::FailureReportingMode::QtTest);
        QSignalSpy counted(&cards, &RowListModel::countChanged);
        QSignalSpy swapped(&cards, &CarouselRowModel::showsPlaceholdersChanged);
        const int countBefore = cards.count();

        list.setRows(titleRows(after));
        QCOMPARE(shownTitles(cards), shown);
        QCOMPARE(cards.count(), shown.size());
        QCOMPARE(counted.count(), countBefore == cards.count() ? 0 : 1);
        QCOMPARE(cards.showsPlaceholders(), after.isEmpty());
        QCOMPARE(swapped.count(), before.isEmpty() == after.isEmpty() ? 0 : 1);
    }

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
        QAbstractItemModelTester tester(f.page->similar());
        QCOMPARE(f.page->displayState(), CatalogDetailScreenController::Loaded);
        QCOMPARE(f.page->similar()->count(), 0);
        f.catalog->similarCall.last()->resolve(similarTitles());
        QCOMPARE(f.page->similar()->count(), 2);
        QCOMPARE(f.page->similar()->value(0, QStringLiteral("line")).toString(),
                 QStringLiteral("2012 - Acao"));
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
        f.page->openSimilar(7);
        QCOMPARE(completed.count(), 0);
        f.page->openSimilar(1);
        QCOMPARE(completed.count(), 1);
        QVERIFY(!completed.first().first().isValid());
        QCOMPARE(f.navigator.depth(), 2);
        NavigatorRoute *replaced = f.navigator.currentRoute();
        QCOMPARE(replaced->screen().toUrl(), AppRoutes::catalogDetail());
        QCOMPARE(variantValue<CatalogItemModel>(replaced->properties().value(QStringLiteral("item")))->id,
                 22);
    }
};

QTEST_GUILESS_MAIN(TestDetailCarousels)
#include "tst_detail_carousels.moc"
