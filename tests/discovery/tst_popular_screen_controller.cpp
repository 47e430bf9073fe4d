// The popular screen's controller over fake services on a fake clock: the
// body it shows in every state of the shelves' load, the shelves it lists
// and their total, the one-time peek and what cancels it, the title page it
// opens, and the play action: one at a time over all cards, a title without
// an active source opening its page, a failed detail, a screen closed while
// the detail is on its way.

#include "support/CatalogFakes.h"

#include "app/navigator/AppRoutes.h"
#include "app/navigator/Navigator.h"
#include "controller/discovery/PopularCardController.h"
#include "controller/discovery/PopularScreenController.h"
#include "core/AppConfig.h"
#include "model/catalog/OptionalVariant.h"
#include "support/FakeClock.h"

#include <QAbstractItemModelTester>
#include <QSignalSpy>
#include <QTest>

#include <memory>

using namespace telvora;
using namespace telvora::test;

namespace {

using Body = PopularScreenController::BodyState;
using ShelvesReply = Reply<QList<PopularSectionModel>>;
using DetailReply = Reply<CatalogDetailModel>;

// session() carries this token, and the fakes record the token of each call, so the tests can
// check that requests go out under the screen's session.
const QString token = QStringLiteral("popular-token");
// Taken from the controller, so the clock steps below follow the real delay if it changes.
constexpr int peekMs = PopularScreenController::peekDelayMs;

// The two titles differ on purpose ("TMDb 7" and "Titulo 7" for id 7), so a test can tell which
// one reached a page.
PopularItemModel popularItem(qint64 itemId, const QString &type = QStringLiteral("movie"))
{
    PopularItemModel item;
    item.itemId = itemId;
    item.contentType = type;
    item.title = QStringLiteral("TMDb %1").arg(itemId);
    item.catalogTitle = QStringLiteral("Titulo %1").arg(itemId);
    item.tmdbId = 1000 + itemId;
    item.rankOrder = itemId % 10;
    return item;
}

// Items get consecutive ids from `firstId`: three items from 1 are 1, 2 and 3. With `items` at 0
// the shelf exists but has no titles, which the screen must treat differently from a filled one.
PopularSectionModel shelf(const QString &title, int items, qint64 firstId = 1)
{
    PopularSectionModel s;
    s.title = title;
    s.subtitle = title + QStringLiteral(" do momento");
    s.icon = QStringLiteral("theaters");
    for (int i = 0; i < items; ++i)
        s.items.append(popularItem(firstId + i));
    return s;
}

CatalogSourceModel activeSource(qint64 id, bool active = true)
{
    CatalogSourceModel source;
    source.id = id;
    source.itemId = 1;
    source.rawTitle = QStringLiteral("Fonte %1").arg(id);
    source.streamUrl = QStringLiteral("http://127.0.0.1/s/%1.mp4").arg(id);
    source.isActive = active;
    return source;
}

// The item's title, "Detalhe n", matches neither title of popularItem(), so play() can tell the
// detail's item from a converted popular one.
CatalogDetailModel detailOf(qint64 id, const QList<CatalogSourceModel> &sources)
{
    CatalogDetailModel detail;
    detail.item = catalogItem(id, {.title = QStringLiteral("Detalhe %1").arg(id)});
    detail.sources = sources;
    return detail;
}

AuthSessionModel session()
{
    AuthSessionModel s;
    s.accessToken = token;
    s.refreshToken = QStringLiteral("refresh");
    s.sessionKind = AuthSessionModel::subscriber;
    s.account.login = QStringLiteral("conta");
    ProfileModel profile;
    profile.id = 1;
    profile.accountId = 1;
    profile.name = QStringLiteral("Ana");
    // Relative, so titleBar() can check that it is resolved against the configured backend.
    profile.avatarUrl = QStringLiteral("/avatars/ana.png");
    s.profiles = {profile};
    s.selectedProfile = profile;
    return s;
}

// A popular screen over fake services on a fake clock, in a navigator whose
// first route stands for the home.
struct Fixture {
    // Members are destroyed in reverse order. The clock stands first and the screen last, so the
    // clock, the fakes and the navigator exist before the screen and outlast it.
    FakeClock clock;
    // Shared with the controller, so a test keeps its handle on the very fakes the screen calls:
    // it scripts their answers, holds replies back and counts calls.
    std::shared_ptr<FakeCatalogService> catalog = std::make_shared<FakeCatalogService>();
    std::shared_ptr<FakePopularService> popular = std::make_shared<FakePopularService>();
    Navigator navigator;
    std::unique_ptr<PopularScreenController> screen;

    Fixture()
    {
        // Two routes make a depth of 2 the resting state. In the tests below, 3 means that the
        // screen opened one page, and 2 that it opened none or that it closed again.
        navigator.push(AppRoutes::home(), {}, RouteOptions{});
        navigator.push(AppRoutes::popular(), {}, RouteOptions{});
        // The screen gets its session and navigator here but is not started, so that a test can
        // script the answers and attach its spies before the first load.
        screen = std::make_unique<PopularScreenController>(
            PopularScreenController::Services{catalog, popular});
        screen->setSession(session());
        screen->setNavigator(&navigator);
    }
    ~Fixture()
    {
        // Whatever still waits ends before the services go.
        screen.reset();
    }

    void shelvesAre(const QList<PopularSectionModel> &sections)
    {
        // The reply is already complete when the call returns, so after start() the shelves are in
        // place and no event loop has to run.
        popular->listCall.answer = [sections](const NoArgs &) { return ShelvesReply::ready(sections); };
    }
    void detailIs(const CatalogDetailModel &detail)
    {
        catalog->detailCall.answer = [detail](const qint64 &) { return DetailReply::ready(detail); };
    }
    // Started with a list of `viewport` px showing `extent` px more.
    void startShowing(const QList<PopularSectionModel> &sections, double viewport = 720, double extent = 3000)
    {
        shelvesAre(sections);
        screen->start();
        // The order of the arguments changes here: the helper takes viewport and then extent,
        // while listChanged() takes offset, extent, viewport. The report follows start() because
        // the list has something to lay out only once the shelves are there.
        screen->listChanged(0, extent, viewport);
    }
    NavigatorRoute *top() const { return navigator.currentRoute(); }
    QUrl topScreen() const { return top()->screen().toUrl(); }
};

// The card holds a plain pointer to the screen. Tests declare it after the fixture, so it is
// destroyed first. The caller owns it and can drop it early, as cardGoesWhileItsPlayRuns() does.
std::unique_ptr<PopularCardController> cardOf(Fixture &f, const PopularItemModel &item)
{
    auto card = std::make_unique<PopularCardController>();
    card->setItem(item);
    card->setSize(PopularCardSize::Medium);
    card->setScreen(f.screen.get());
    return card;
}

} // namespace

class PopularScreenControllerTest : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void bodyStates();
    void failedLoadAndRetry();
    void reloadKeepsShelves();
    void shownShelvesAndTotal();
    void titleBar();
    void peek_data();
    void peek();
    void peekNotAfterLateLoad();
    void peekEndsWithTheScreen();
    void openItem();
    void play_data();
    void play();
    void onePlayAtATime();
    void secondPressOnABusyCard();
    void playAgainstAnOpenTitlePage();
    void failedDetail();
    void closedWhileTheDetailWaits();
    void cardGoesWhileItsPlayRuns();
};

void PopularScreenControllerTest::bodyStates()
{
    Fixture f;
    QCOMPARE(f.screen->bodyState(), Body::Loading); // not started yet
    // Holds the reply back, so the loading state can be observed between request and answer.
    f.popular->listCall.holdAll();
    f.screen->start();
    QCOMPARE(f.popular->listCall.count(), 1);
    QCOMPARE(f.popular->listCall.tokens, QStringList{token});
    QCOMPARE(f.screen->bodyState(), Body::Loading);
    // start() once.
    f.screen->start();
    QCOMPARE(f.popular->listCall.count(), 1);

    // Attached once loading has begun, so the single change it counts is the one from Loading to
    // Empty.
    QSignalSpy body(f.screen.get(), &PopularScreenController::bodyStateChanged);
    f.popular->listCall.last()->resolve({shelf(QStringLiteral("A"), 0), shelf(QStringLiteral("B"), 0)});
    // Shelves that all have no titles: the empty state, not an empty list.
    QCOMPARE(f.screen->bodyState(), Body::Empty);
    QCOMPARE(body.count(), 1);

    // No shelves at all: empty too.
    Fixture none;
    none.shelvesAre({});
    none.screen->start();
    QCOMPARE(none.screen->bodyState(), Body::Empty);

    Fixture some;
    some.shelvesAre({shelf(QStringLiteral("A"), 3)});
    some.screen->start();
    QCOMPARE(some.screen->bodyState(), Body::Shelves);
}

void PopularScreenControllerTest::failedLoadAndRetry()
{
    Fixture f;
    f.popular->listCall.answer = [](const NoArgs &) {
        return ShelvesReply::failing(QStringLiteral("Falha de conexao com o servidor."));
    };
    f.screen->start();
    // With no shelves from an earlier load to fall back on, the failure takes over the body.
    // reloadKeepsShelves() covers the opposite case.
    QCOMPARE(f.screen->bodyState(), Body::Failed);
    QCOMPARE(f.screen->popular()->errorMessage(), QStringLiteral("Falha de conexao com o servidor."));

    // The retry: the spinner while it loads, then the shelves.
    f.popular->listCall.holdAll();
    f.screen->retry();
    QCOMPARE(f.popular->listCall.count(), 2);
    QCOMPARE(f.popular->listCall.tokens.last(), token);
    // A retry without shelves returns to the spinner, and the old error must not stay on screen
    // while it runs.
    QCOMPARE(f.screen->bodyState(), Body::Loading);
    f.popular->listCall.last()->resolve({shelf(QStringLiteral("A"), 2)});
    QCOMPARE(f.screen->bodyState(), Body::Shelves);
    // A successful load also clears the stored error, not just the body state derived from it.
    QVERIFY(!f.screen->popular()->hasError());
}

void PopularScreenControllerTest::reloadKeepsShelves()
{
    Fixture f;
    f.shelvesAre({shelf(QStringLiteral("A"), 2)});
    f.screen->start();
    QCOMPARE(f.screen->bodyState(), Body::Shelves);
    // Attached after the first load, so a count of 0 at the end proves that the body did not
    // flicker through Loading or Failed during the reload.
    QSignalSpy body(f.screen.get(), &PopularScreenController::bodyStateChanged);

    // While a reload runs the shelves stay, and a failed one keeps them.
    f.popular->listCall.holdAll();
    f.screen->retry();
    QCOMPARE(f.screen->bodyState(), Body::Shelves);
    f.popular->listCall.last()->fail(QStringLiteral("sem rede"));
    QCOMPARE(f.screen->bodyState(), Body::Shelves);
    QCOMPARE(f.screen->shownSections()->count(), 1);
    QCOMPARE(body.count(), 0);
}

void PopularScreenControllerTest::shownShelvesAndTotal()
{
    Fixture f;
    // Checks the model's signals and indexes while the shelves come in and reports violations as
    // test failures. It has to be attached before start(), or it would miss the insertion.
    QAbstractItemModelTester tester(f.screen->shownSections(),
                                    QAbstractItemModelTester::FailureReportingMode::QtTest);
    QSignalSpy total(f.screen.get(), &PopularScreenController::totalCountChanged);
    f.shelvesAre({shelf(QStringLiteral("Filmes"), 12), shelf(QStringLiteral("Vazia"), 0),
                  shelf(QStringLiteral("Series"), 1, 50)});
    f.screen->start();
    // 12 + 0 + 1: the empty shelf adds nothing to the total.
    QCOMPARE(f.screen->totalCount(), 13);
    // One signal for the whole load, not one per shelf, so a bound text is not updated with
    // partial sums.
    QCOMPARE(total.count(), 1);
    QCOMPARE(f.screen->introSummary(),
             QStringLiteral("13 titulos encontrados por tmdb_id nas listas atuais do TMDb."));
    PopularSectionListModel *shown = f.screen->shownSections();
    QCOMPARE(shown->count(), 2);
    QCOMPARE(shown->data(shown->index(0), PopularSectionListModel::TitleRole).toString(),
             QStringLiteral("Filmes"));
    // Index 1 is the third shelf that was loaded. The rows number the shown shelves, so an index
    // here must not be used on the loaded list.
    QCOMPARE(shown->data(shown->index(1), PopularSectionListModel::TitleRole).toString(),
             QStringLiteral("Series"));
    QCOMPARE(shown->data(shown->index(1), PopularSectionListModel::ItemCountRole).toInt(), 1);
    QCOMPARE(f.screen->sectionIcon(QStringLiteral("tv")), QStringLiteral("live_tv"));
}

void PopularScreenControllerTest::titleBar()
{
    // This setting is process-wide and outlives the test. It is made before the fixture so that
    // the avatar address below resolves against a known origin.
    AppConfig config = AppConfig::current();
    config.backendBaseUrl = QStringLiteral("http://127.0.0.1:9000");
    AppConfig::setCurrent(config);

    Fixture f;
    QCOMPARE(f.screen->profileLabel(), QStringLiteral("Ana"));
    // The pill reaches its users as a QVariant. variantValue() gives an optional, which is checked
    // before it is read.
    const auto pill = variantValue<ProfileModel>(f.screen->pillProfileValue());
    QVERIFY(pill);
    QCOMPARE(pill->displayAvatarUrl(), QUrl(QStringLiteral("http://127.0.0.1:9000/avatars/ana.png")));

    AuthSessionModel noProfile = session();
    noProfile.selectedProfile.reset();
    f.screen->setSession(noProfile);
    QCOMPARE(f.screen->profileLabel(), QStringLiteral("conta"));
    // Without a selected profile the variant is invalid rather than holding an empty profile, so a
    // user of it can test for presence alone.
    QVERIFY(!f.screen->pillProfileValue().isValid());
}

void PopularScreenControllerTest::peek_data()
{
    QTest::addColumn<double>("viewport");
    QTest::addColumn<double>("extent");
    QTest::addColumn<double>("scrolledTo"); // by the user before 5 s; 0: not
    QTest::addColumn<bool>("gesture");      // a user scroll gesture before 5 s
    QTest::addColumn<bool>("laidOut");
    QTest::addColumn<double>("target"); // -1: no peek animation
    QTest::addColumn<bool>("done");

    // The peek goes 21 % of the viewport down: 0.21 × 720 = 151.2, and 0.21 × 1080 = 226.8 in the
    // next row.
    QTest::newRow("21 % of the viewport") << 720.0 << 3000.0 << 0.0 << false << true << 151.2 << true;
    QTest::newRow("1080 px viewport") << 1080.0 << 3000.0 << 0.0 << false << true << 226.8 << true;
    // 151.2 would run past the end of a list with 100 px left to scroll, so the target is cut to
    // 100.
    QTest::newRow("held to the list's extent") << 720.0 << 100.0 << 0.0 << false << true << 100.0 << true;
    // With nothing to scroll there is no movement, yet the peek counts as done: it had its turn
    // and is not to be tried again.
    QTest::newRow("a list shorter than its viewport never moves")
        << 720.0 << 0.0 << 0.0 << false << true << -1.0 << true;
    // The limit itself still passes as a small shift of the list: 8 px leaves the peek in place,
    // and 9 px in the next row cancels it.
    QTest::newRow("scrolled by 8 px: not yet the user's")
        << 720.0 << 3000.0 << 8.0 << false << true << 151.2 << true;
    // A cancelled peek is not a done one. `done` stays false here, which peek() uses to decide
    // whether later scrolling counts as the user's.
    QTest::newRow("scrolled by more than 8 px: no peek")
        << 720.0 << 3000.0 << 9.0 << false << true << -1.0 << false;
    QTest::newRow("a scroll gesture: no peek") << 720.0 << 3000.0 << 0.0 << true << true << -1.0 << false;
    // Without a report from the list no viewport height is known, so no target can be worked out
    // when the timer ends.
    QTest::newRow("the list not laid out: no peek")
        << 720.0 << 3000.0 << 0.0 << false << false << -1.0 << false;
}

void PopularScreenControllerTest::peek()
{
    QFETCH(double, viewport);
    QFETCH(double, extent);
    QFETCH(double, scrolledTo);
    QFETCH(bool, gesture);
    QFETCH(bool, laidOut);
    QFETCH(double, target);
    QFETCH(bool, done);

    Fixture f;
    QSignalSpy peeks(f.screen.get(), &PopularScreenController::peekRequested);
    f.shelvesAre({shelf(QStringLiteral("A"), 12)});
    f.screen->start();
    // The wait begins with start(), before the list reports its size. The layout is needed only by
    // the time the delay ends.
    QVERIFY(f.screen->isPeekPending());
    if (laidOut)
        f.screen->listChanged(0, extent, viewport);
    f.clock.advance(2000);
    if (scrolledTo > 0)
        f.screen->listChanged(scrolledTo, extent, viewport);
    if (gesture)
        f.screen->userScrollStarted();
    // 2000 + (peekMs - 2001) is one millisecond short of the delay. Nothing may have happened yet,
    // and the next step of 1 ms reaches it exactly.
    f.clock.advance(peekMs - 2001);
    QCOMPARE(peeks.count(), 0);
    f.clock.advance(1);
    QCOMPARE(f.screen->peekDone(), done);
    // A target of -1 stands for no request at all, so the signal count tells "did not move" from
    // "moved to 0".
    QCOMPARE(peeks.count(), target < 0 ? 0 : 1);
    // 0.21 has no exact binary form, so the product is compared within a small tolerance.
    if (target >= 0)
        QVERIFY(qAbs(peeks.first().first().toDouble() - target) < 0.001);
    // The timer is used up in either case; a peek that was called off does not leave it running
    // for another try.
    QVERIFY(!f.screen->isPeekPending());

    // Once only; the peek's own scrolling never counts as the user's.
    const bool userBefore = f.screen->userScrolled();
    f.screen->listChanged(400, extent, viewport);
    f.screen->userScrollStarted();
    // After a done peek, the jump to 400 and the gesture leave the flag as it was. Without one,
    // the same two calls mark the list as scrolled by the user.
    QCOMPARE(f.screen->userScrolled(), done ? userBefore : true);
    // Even a direct request followed by a long wait must not bring a second peek.
    f.screen->maybeAutoScroll();
    f.clock.advance(60000);
    QCOMPARE(peeks.count(), target < 0 ? 0 : 1);
}

void PopularScreenControllerTest::peekNotAfterLateLoad()
{
    // Still loading at 5 s: no peek, and the timer is not started again.
    Fixture f;
    QSignalSpy peeks(f.screen.get(), &PopularScreenController::peekRequested);
    f.popular->listCall.holdAll();
    f.screen->start();
    f.clock.advance(peekMs);
    QVERIFY(!f.screen->peekDone());
    f.popular->listCall.last()->resolve({shelf(QStringLiteral("A"), 4)});
    // Shelves and layout are both there now, so the timer that ended during loading is the one
    // thing keeping the peek away.
    f.screen->listChanged(0, 2000, 720);
    f.clock.advance(60000);
    QCOMPARE(peeks.count(), 0);
    QVERIFY(!f.screen->peekDone());
    QVERIFY(!f.screen->isPeekPending());
}

void PopularScreenControllerTest::peekEndsWithTheScreen()
{
    Fixture f;
    QSignalSpy peeks(f.screen.get(), &PopularScreenController::peekRequested);
    f.startShowing({shelf(QStringLiteral("A"), 4)});
    // Taken while the peek is waiting. Comparing against it after dispose() shows that exactly one
    // timer went, the peek's, whatever other timers the clock holds.
    const int timers = f.clock.activeTimers();
    f.screen->dispose();
    QCOMPARE(f.clock.activeTimers(), timers - 1);
    f.clock.advance(peekMs);
    QCOMPARE(peeks.count(), 0);
    // No shelves without titles either: the list that shows none gets no peek.
    Fixture empty;
    QSignalSpy emptyPeeks(empty.screen.get(), &PopularScreenController::peekRequested);
    empty.startShowing({shelf(QStringLiteral("A"), 0)});
    empty.clock.advance(peekMs);
    QCOMPARE(emptyPeeks.count(), 0);
    // Unlike a filled list with nothing to scroll, the empty state does not count as a finished
    // peek.
    QVERIFY(!empty.screen->peekDone());
}

void PopularScreenControllerTest::openItem()
{
    Fixture f;
    f.startShowing({shelf(QStringLiteral("A"), 3)});
    QSignalSpy routeOpen(f.screen.get(), &PopularScreenController::routeOpenChanged);
    PopularItemModel item = popularItem(7);
    // Conversion to a catalog item prefers the catalog title, so it has to be empty for the
    // fallback to show.
    item.catalogTitle.clear(); // the catalog item takes TMDB's title
    f.screen->openItem(item);
    QCOMPARE(f.navigator.depth(), 3);
    QCOMPARE(f.topScreen(), AppRoutes::catalogDetail());
    QVERIFY(!f.top()->isOverlay());
    const QVariantMap properties = f.top()->properties();
    QCOMPARE(variantValue<AuthSessionModel>(properties.value(QStringLiteral("session"))).value(), session());
    const auto opened = variantValue<CatalogItemModel>(properties.value(QStringLiteral("item")));
    QVERIFY(opened);
    QCOMPARE(*opened, item.toCatalogItem());
    QCOMPARE(opened->title, QStringLiteral("TMDb 7"));
    QVERIFY(f.screen->isRouteOpen());

    // One at a time: neither a title page nor a play while it is open.
    f.screen->openItem(popularItem(8));
    auto card = cardOf(f, popularItem(8));
    card->play();
    QCOMPARE(f.navigator.depth(), 3);
    // The open page stops the play before the detail is requested. A block placed after the reply
    // would cost a needless request and leave the card busy meanwhile.
    QCOMPARE(f.catalog->detailCall.count(), 0);
    QVERIFY(!card->isBusy());

    // Its result is not read; once it closed another opens.
    f.navigator.pop(AppRoutes::catalogDetailResult(true));
    QVERIFY(!f.screen->isRouteOpen());
    // One change for opening and one for closing. The refused second openItem() added none.
    QCOMPARE(routeOpen.count(), 2);
    f.screen->openItem(popularItem(8));
    QCOMPARE(f.navigator.depth(), 3);
}

void PopularScreenControllerTest::play_data()
{
    QTest::addColumn<QList<CatalogSourceModel>>("sources");
    QTest::addColumn<qint64>("played"); // the source the player gets; 0: the title page opens

    // Source 4 is first but inactive and none has a play time, so 5 is chosen as the first active
    // one.
    QTest::newRow("the first active source")
        << QList<CatalogSourceModel>{activeSource(4, false), activeSource(5), activeSource(6)} << qint64(5);
    QTest::newRow("no active source: the title page")
        << QList<CatalogSourceModel>{activeSource(4, false)} << qint64(0);
    QTest::newRow("no source at all: the title page") << QList<CatalogSourceModel>{} << qint64(0);
}

// The path runs from the card to the screen, which asks for the detail, picks a source from it and
// opens the player, or the title page when nothing can be played. The ready answer makes all of
// this happen inside play().
void PopularScreenControllerTest::play()
{
    QFETCH(QList<CatalogSourceModel>, sources);
    QFETCH(qint64, played);

    Fixture f;
    f.startShowing({shelf(QStringLiteral("A"), 3)});
    const CatalogDetailModel detail = detailOf(2, sources);
    f.detailIs(detail);
    const PopularItemModel item = popularItem(2);
    auto card = cardOf(f, item);
    card->play();
    QCOMPARE(f.catalog->detailCall.args, QList<qint64>{2});
    QCOMPARE(f.catalog->detailCall.tokens, QStringList{token});
    QCOMPARE(f.navigator.depth(), 3);

    if (played == 0) {
        // The title page of the popular title, not awaited: the play ends.
        QCOMPARE(f.topScreen(), AppRoutes::catalogDetail());
        QCOMPARE(variantValue<CatalogItemModel>(f.top()->properties().value(QStringLiteral("item"))).value(),
                 item.toCatalogItem());
        // Opening the title page ends the play at once, while opening the player keeps it running
        // until the player closes. Waiting for this page would leave the card busy for as long as
        // it is open.
        QVERIFY(!card->isBusy());
        QVERIFY(!f.screen->isPlayRunning());
        return;
    }
    QCOMPARE(f.topScreen(), AppRoutes::player());
    const QVariantMap properties = f.top()->properties();
    // The detail's own item, not the popular item's conversion.
    QCOMPARE(variantValue<CatalogItemModel>(properties.value(QStringLiteral("item"))).value(), detail.item);
    // Looked up by id: the player must get the chosen source itself, not merely a title it could
    // choose from.
    QCOMPARE(variantValue<CatalogSourceModel>(properties.value(QStringLiteral("source")))->id, played);
    // Busy until the player closes; its result changes nothing.
    QVERIFY(card->isBusy());
    QVERIFY(f.screen->isPlayRunning());
    f.navigator.pop(AppRoutes::playerResult(30, 60, false));
    // Closing the player ends the play directly, so card and screen are free again as soon as
    // pop() returns.
    QVERIFY(!card->isBusy());
    QVERIFY(!f.screen->isPlayRunning());
    QCOMPARE(f.navigator.depth(), 2);
    QCOMPARE(f.screen->bodyState(), Body::Shelves);
}

void PopularScreenControllerTest::onePlayAtATime()
{
    Fixture f;
    f.startShowing({shelf(QStringLiteral("A"), 3)});
    f.catalog->detailCall.holdAll();
    auto first = cardOf(f, popularItem(1));
    auto second = cardOf(f, popularItem(2));

    // While the first title's detail is on its way, the other card's play
    // (and the first card's own) starts nothing.
    first->play();
    QCOMPARE(f.catalog->detailCall.count(), 1);
    QVERIFY(f.screen->isPlayRunning());
    second->play();
    QCOMPARE(f.catalog->detailCall.count(), 1);
    // The refused card must not turn busy, since no play of its own would come along to end that
    // state.
    QVERIFY(!second->isBusy());
    QVERIFY(first->isBusy());

    // Its player opens; while it is open no other play starts.
    f.catalog->detailCall.last()->resolve(detailOf(1, {activeSource(10)}));
    QCOMPARE(f.topScreen(), AppRoutes::player());
    // Kept to compare route identity: depth and screen address would look the same if a second
    // player had replaced the first.
    NavigatorRoute *player = f.top();
    second->play();
    QCOMPARE(f.catalog->detailCall.count(), 1);
    QCOMPARE(f.navigator.depth(), 3);
    QCOMPARE(f.top(), player);

    // Once it closed, the other card plays.
    f.navigator.pop();
    QVERIFY(!first->isBusy());
    second->play();
    QCOMPARE(f.catalog->detailCall.count(), 2);
    // The earlier press on this card was dropped, not queued, so this request comes from the new
    // press alone.
    QCOMPARE(f.catalog->detailCall.args.last(), qint64(2));
    f.catalog->detailCall.last()->resolve(detailOf(2, {activeSource(20)}));
    QCOMPARE(f.topScreen(), AppRoutes::player());
    QCOMPARE(variantValue<CatalogSourceModel>(f.top()->properties().value(QStringLiteral("source")))->id,
             qint64(20));
}

void PopularScreenControllerTest::secondPressOnABusyCard()
{
    Fixture f;
    f.startShowing({shelf(QStringLiteral("A"), 3)});
    f.catalog->detailCall.holdAll();
    auto card = cardOf(f, popularItem(1));
    QSignalSpy busy(card.get(), &PopularCardController::busyChanged);
    card->play();
    card->play();
    QCOMPARE(f.catalog->detailCall.count(), 1);
    // The second press causes no further signal, so a bound button does not flicker between idle
    // and busy.
    QCOMPARE(busy.count(), 1);
    f.catalog->detailCall.last()->resolve(detailOf(1, {activeSource(10)}));
    QCOMPARE(f.navigator.depth(), 3);
    // A tap on the card while busy opens nothing over the player.
    card->open();
    QCOMPARE(f.navigator.depth(), 3);
}

void PopularScreenControllerTest::playAgainstAnOpenTitlePage()
{
    // A title page opened while the detail was on its way: the player does
    // not open over it, and the play ends.
    Fixture f;
    f.startShowing({shelf(QStringLiteral("A"), 3)});
    f.catalog->detailCall.holdAll();
    auto card = cardOf(f, popularItem(1));
    card->play();
    // A waiting play does not block title pages, though an open title page blocks plays. That is
    // why the route has to be checked again when the detail arrives.
    f.screen->openItem(popularItem(3));
    QCOMPARE(f.topScreen(), AppRoutes::catalogDetail());
    f.catalog->detailCall.last()->resolve(detailOf(1, {activeSource(10)}));
    QCOMPARE(f.navigator.depth(), 3);
    QCOMPARE(f.topScreen(), AppRoutes::catalogDetail());
    // Giving up the player must still end the play; otherwise this card, and plays from other
    // cards too, would stay blocked after the title page closes.
    QVERIFY(!card->isBusy());
    QVERIFY(!f.screen->isPlayRunning());
}

void PopularScreenControllerTest::failedDetail()
{
    Fixture f;
    f.startShowing({shelf(QStringLiteral("A"), 3)});
    f.catalog->detailCall.answer = [](const qint64 &) {
        // A failure with a message and a kind of its own, so the checks below can show that
        // neither reaches the screen's state.
        return DetailReply::failing(QStringLiteral("Titulo nao encontrado."), Failure::Kind::notFound);
    };
    auto card = cardOf(f, popularItem(1));
    card->play();
    QCOMPARE(f.catalog->detailCall.count(), 1);
    QCOMPARE(f.navigator.depth(), 2);
    QVERIFY(!card->isBusy());
    // The failure path has to release the running play as well. The second play() at the end
    // succeeds only because of that.
    QVERIFY(!f.screen->isPlayRunning());
    // Nothing shows it; the screen stays as it was.
    QCOMPARE(f.screen->bodyState(), Body::Shelves);
    QVERIFY(!f.screen->popular()->hasError());
    // And the next play goes ahead.
    f.detailIs(detailOf(1, {activeSource(10)}));
    card->play();
    QCOMPARE(f.topScreen(), AppRoutes::player());
}

void PopularScreenControllerTest::closedWhileTheDetailWaits()
{
    Fixture f;
    f.startShowing({shelf(QStringLiteral("A"), 3)});
    f.catalog->detailCall.holdAll();
    auto card = cardOf(f, popularItem(1));
    card->play();
    QCOMPARE(f.catalog->detailCall.count(), 1);
    // Disposed with the request still open. The reply is resolved afterwards to show that a late
    // answer opens no player on a closed screen.
    f.screen->dispose();
    f.catalog->detailCall.last()->resolve(detailOf(1, {activeSource(10)}));
    QCOMPARE(f.navigator.depth(), 2);
    // Nothing more starts on a disposed screen.
    f.screen->openItem(popularItem(2));
    f.screen->start();
    f.screen->retry();
    QCOMPARE(f.navigator.depth(), 2);
    // The one call comes from startShowing(); start() and retry() on the disposed screen added
    // none.
    QCOMPARE(f.popular->listCall.count(), 1);
}

void PopularScreenControllerTest::cardGoesWhileItsPlayRuns()
{
    // The play belongs to the screen: a card that goes (scrolled away) does
    // not end it, and the player still opens.
    Fixture f;
    f.startShowing({shelf(QStringLiteral("A"), 3)});
    f.catalog->detailCall.holdAll();
    auto card = cardOf(f, popularItem(1));
    card->play();
    // Destroys the card while the screen still works on its play. The reply that follows must
    // reach the screen without touching the card.
    card.reset();
    f.catalog->detailCall.last()->resolve(detailOf(1, {activeSource(10)}));
    QCOMPARE(f.topScreen(), AppRoutes::player());
    f.navigator.pop();
    // The play also ends properly with no card left to report to; otherwise the remaining cards
    // could not start one.
    QVERIFY(!f.screen->isPlayRunning());
}

// The controllers and the navigator run here without a window, so a QCoreApplication is enough and
// no display is needed.
QTEST_GUILESS_MAIN(PopularScreenControllerTest)
#include "tst_popular_screen_controller.moc"
