// One catalog card's controller over a real home (on fake catalog services):
// the marks it takes from its item, the favorite and watched toggles and what
// they tell the home, the play action, and a card that goes while its
// request runs.

#include "support/CatalogFakes.h"

#include "controller/home/HomeController.h"
#include "controller/home/CatalogCardController.h"
#include "support/FakeClock.h"

#include <QSignalSpy>
#include <QTest>

#include <memory>

using namespace telvora;
using namespace telvora::test;

namespace {

// The home is loaded with this token and the card's session carries it, so the toggle tests can
// check that the card sends its own session's token with each request.
const QString token = QStringLiteral("card-token");
// Title 2 is the middle one of the three, at index 1 of the page.
constexpr qint64 titleId = 2;

// A card of title 2 of a loaded home whose grid shows titles 1 to 3.
struct CardFixture {
    // Members are destroyed in reverse order, so the card, which gets a raw pointer to the home,
    // has to stay declared after it. The services are shared pointers because the home, the card
    // and any request still running hold them too.
    FakeClock clock;
    std::shared_ptr<FakeCatalogService> catalog = std::make_shared<FakeCatalogService>();
    std::shared_ptr<FakeTrendingService> trending = std::make_shared<FakeTrendingService>();
    std::shared_ptr<FakePlaybackService> playback = std::make_shared<FakePlaybackService>();
    std::shared_ptr<FakeFavoriteService> favorites = std::make_shared<FakeFavoriteService>();
    std::unique_ptr<HomeController> home;
    std::unique_ptr<CatalogCardController> card;

    explicit CardFixture(const ItemTraits &traits = {}, bool watched = false)
    {
        // Builds titles 1 to 3 and replaces only index 1 with an item of the traits asked for.
        // `watched` is set apart because it is not passed through the traits.
        QList<CatalogItemModel> page = itemPage(1, 3);
        page[1] = catalogItem(titleId, traits);
        page[1].isWatched = watched;
        // The page is captured by value, since the answer is called from load(), after this
        // constructor's locals are gone.
        catalog->listCall.answer = [page](const CatalogListQuery &) {
            return Reply<QList<CatalogItemModel>>::ready(page);
        };
        // The home and the card share one playback fake; the favorites fake goes to the card
        // alone, so the home can learn of a favorite only through the card.
        home = std::make_unique<HomeController>(catalog, trending, playback);
        card = std::make_unique<CatalogCardController>(favorites, playback);
        AuthSessionModel session;
        session.accessToken = token;
        card->setSession(session);
        card->setHome(home.get());
        // Allowed by default so that most tests can toggle at once; watchedToggle() sets it again
        // from its row.
        card->setWatchedToggleAllowed(true);
    }

    ~CardFixture()
    {
        // A toggle runs on in a frame of its own that holds the services, so
        // they cannot fail what the test left unanswered as they go.
        card.reset();
        favorites->toggleCall.endUnanswered();
        playback->watchedCall.endUnanswered();
    }

    // The home has to finish loading before the card gets its item, because shown() reads the item
    // from the grid. A failed QVERIFY here returns from load() only, and the test that called it
    // goes on to its next line.
    void load()
    {
        QVERIFY(finishTask(home->loadInitial(token)));
        card->setItem(shown());
    }
    // Title 2 as the grid shows it now.
    CatalogItemModel shown() const
    {
        // Valid only once the grid holds title 2: at() needs an existing row. The item is returned
        // as a copy, so a test that wants the state after a toggle has to call this again.
        const int row = home->catalog()->itemModel()->indexOfId(titleId);
        return home->catalog()->items().at(row);
    }
};

// Both parameters are taken by value so that they live in the coroutine's frame. The card and the
// lambda that started the play may be gone before the reply is resolved.
QCoro::Task<> playTitle(std::shared_ptr<FakeCall<qint64, Done>> plays, CatalogItemModel item)
{
    auto reply = plays->take(QString(), item.id);
    co_await *reply;
}

} // namespace

// Each `_data` slot supplies the rows for the slot of the same name, which runs once per row with
// a fixture of its own, so no mark or recorded call carries over.
class CatalogCardControllerTest : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void marksOfTheFirstItem();
    void marksRetaken_data();
    void marksRetaken();
    void favoriteToggle_data();
    void favoriteToggle();
    void busyCardIgnoresToggles();
    void watchedToggle_data();
    void watchedToggle();
    void cardGoneWhileRequestRuns_data();
    void cardGoneWhileRequestRuns();
    void playTap();
};

// No toggle runs here, so both marks can come only from setItem().
void CatalogCardControllerTest::marksOfTheFirstItem()
{
    CardFixture f({.favorite = true}, true);
    f.load();
    QVERIFY(f.card->isFavorite());
    QVERIFY(f.card->isWatched());
}

// The marks are taken again when the id or one of the two flags differs from the item the card
// already has. A change of poster or title must not undo a toggle.
void CatalogCardControllerTest::marksRetaken_data()
{
    QTest::addColumn<QString>("change");
    QTest::addColumn<bool>("retaken");

    QTest::newRow("the same item") << "none" << false;
    QTest::newRow("a new poster") << "poster" << false;
    QTest::newRow("a new title") << "title" << false;
    QTest::newRow("another id") << "id" << true;
    QTest::newRow("another favorite flag") << "favorite" << true;
    QTest::newRow("another watched flag") << "watched" << true;
}

void CatalogCardControllerTest::marksRetaken()
{
    QFETCH(QString, change);
    QFETCH(bool, retaken);

    CardFixture f;
    f.load();
    const CatalogItemModel first = f.card->item();
    // The favorite has to be answered at once: while it is pending the card is busy and would
    // ignore the watched toggle that follows. The watched fake answers without being set up, as it
    // does unless holdAll() is called.
    f.favorites->toggleCall.answer = [](const qint64 &) { return Reply<bool>::ready(true); };
    f.card->toggleFavorite();
    f.card->toggleWatched();
    QVERIFY(f.card->isFavorite());
    QVERIFY(f.card->isWatched());

    // `first` was copied before the toggles, so its flags are both false while the card's marks
    // are now both true. That gap is what makes a retake visible.
    CatalogItemModel next = first;
    if (change == QLatin1String("poster"))
        next.posterUrl = QStringLiteral("http://127.0.0.1/p/novo.jpg");
    else if (change == QLatin1String("title"))
        next.title = QStringLiteral("Outro nome");
    else if (change == QLatin1String("id"))
        next.id = 3;
    else if (change == QLatin1String("favorite"))
        next.isFavorite = true;
    else if (change == QLatin1String("watched"))
        next.isWatched = true;
    f.card->setItem(next);

    QCOMPARE(f.card->item(), next);
    // With "favorite", next has favorite true and watched false, so the watched mark drops to
    // false. With "id" both drop, and with "poster" both stay true.
    QCOMPARE(f.card->isFavorite(), retaken ? next.isFavorite : true);
    QCOMPARE(f.card->isWatched(), retaken ? next.isWatched : true);
}

void CatalogCardControllerTest::favoriteToggle_data()
{
    QTest::addColumn<bool>("wasFavorite");
    QTest::addColumn<QVariant>("answer"); // the server's state; none: refused
    QTest::addColumn<bool>("mark");

    // The mark follows the server's answer and is not simply flipped: in the third row a favorite
    // is toggled, the server says true, and it stays a favorite.
    QTest::newRow("made a favorite") << false << QVariant(true) << true;
    QTest::newRow("no longer a favorite") << true << QVariant(false) << false;
    QTest::newRow("the server's state wins") << true << QVariant(true) << true;
    QTest::newRow("refused") << false << QVariant() << false;
}

void CatalogCardControllerTest::favoriteToggle()
{
    QFETCH(bool, wasFavorite);
    QFETCH(QVariant, answer);
    QFETCH(bool, mark);

    CardFixture f({.favorite = wasFavorite});
    f.load();
    // Holding the call keeps the request open, so the busy state can be seen before the answer.
    f.favorites->toggleCall.holdAll();
    f.card->toggleFavorite();
    QVERIFY(f.card->isBusy());
    QCOMPARE(f.favorites->toggleCall.args, QList<qint64>{titleId});
    QCOMPARE(f.favorites->toggleCall.tokens, QStringList{token});

    if (answer.isValid())
        f.favorites->toggleCall.last()->resolve(answer.toBool());
    else
        f.favorites->toggleCall.last()->fail(QStringLiteral("Servidor indisponivel no momento."),
                                             Failure::Kind::server);
    // Resolving or failing the call resumes the waiting toggle directly, so these checks need no
    // event loop in between.
    QVERIFY(!f.card->isBusy());
    QCOMPARE(f.card->isFavorite(), mark);
    QCOMPARE(f.shown().isFavorite, mark);
    const QHash<qint64, bool> state = f.home->favoriteState();
    // Only a confirmed answer is recorded in the home; a refusal leaves no entry, not even one
    // with the old value. The extra parentheses keep the commas in the braces from splitting the
    // macro's arguments.
    if (answer.isValid())
        QCOMPARE(state, (QHash<qint64, bool>{{titleId, answer.toBool()}}));
    else
        QVERIFY(state.isEmpty());
}

// One busy state covers both toggles: a pending favorite blocks a second favorite and a watched
// toggle alike, and the ignored taps are dropped, not queued.
void CatalogCardControllerTest::busyCardIgnoresToggles()
{
    CardFixture f;
    f.load();
    f.favorites->toggleCall.holdAll();
    f.card->toggleFavorite();
    f.card->toggleFavorite();
    f.card->toggleWatched();
    QCOMPARE(f.favorites->toggleCall.count(), 1);
    QCOMPARE(f.playback->watchedCall.count(), 0);
    QVERIFY(!f.card->isWatched());

    f.favorites->toggleCall.last()->resolve(true);
    f.card->toggleWatched();
    QCOMPARE(f.playback->watchedCall.count(), 1);
    // The first watched call was answered at once; from here calls stay open. The next toggle is
    // therefore sent as the second call, and the two after it are ignored, which leaves the counts
    // at 2 and 1.
    f.playback->watchedCall.holdAll();
    f.card->toggleWatched();
    f.card->toggleFavorite();
    f.card->toggleWatched();
    QCOMPARE(f.playback->watchedCall.count(), 2);
    QCOMPARE(f.favorites->toggleCall.count(), 1);
}

void CatalogCardControllerTest::watchedToggle_data()
{
    QTest::addColumn<bool>("allowed");
    QTest::addColumn<QString>("type");
    QTest::addColumn<bool>("wasWatched");
    QTest::addColumn<bool>("confirmed");
    QTest::addColumn<bool>("asked");
    QTest::addColumn<bool>("markAfter");
    QTest::addColumn<QVariant>("progress"); // the grid's; none: untouched

    // A confirmed mark also moves the grid's progress: 100 when watched, 0 when unwatched. In the
    // last two rows nothing is sent, so `confirmed` has no effect there.
    QTest::newRow("marked watched") << true << "movie" << false << true << true << true << QVariant(100.0);
    QTest::newRow("marked unwatched") << true << "series" << true << true << true << false << QVariant(0.0);
    QTest::newRow("refused") << true << "movie" << false << false << true << false << QVariant();
    QTest::newRow("not allowed on this card")
        << false << "movie" << false << true << false << false << QVariant();
    QTest::newRow("a live channel") << true << "live" << false << true << false << false << QVariant();
}

void CatalogCardControllerTest::watchedToggle()
{
    QFETCH(bool, allowed);
    QFETCH(QString, type);
    QFETCH(bool, wasWatched);
    QFETCH(bool, confirmed);
    QFETCH(bool, asked);
    QFETCH(bool, markAfter);
    QFETCH(QVariant, progress);

    CardFixture f({.type = type}, wasWatched);
    f.load();
    f.card->setWatchedToggleAllowed(allowed);
    f.playback->watchedCall.holdAll();
    // Created after load(), so the signals counted are those of the toggle and not of the first
    // item.
    QSignalSpy watchedChanged(f.card.get(), &CatalogCardController::watchedChanged);

    f.card->toggleWatched();
    QCOMPARE(f.playback->watchedCall.count(), asked ? 1 : 0);
    if (asked) {
        // The mark flips at once; the grid waits for the server.
        QCOMPARE(f.card->isWatched(), !wasWatched);
        QCOMPARE(f.shown().isWatched, wasWatched);
        QCOMPARE(f.playback->watchedCall.args.first(), (WatchedArgs{titleId, !wasWatched}));
        QCOMPARE(f.playback->watchedCall.tokens, QStringList{token});
        if (confirmed)
            f.playback->watchedCall.last()->resolve(std::nullopt);
        else
            f.playback->watchedCall.last()->fail(QStringLiteral("Servidor indisponivel no momento."),
                                                 Failure::Kind::server);
    }
    QVERIFY(!f.card->isBusy());
    QCOMPARE(f.card->isWatched(), markAfter);
    // One signal for the flip at once, and a second when a refusal flips the mark back; a
    // confirmation adds none because the mark is already right.
    QCOMPARE(watchedChanged.count(), !asked ? 0 : confirmed ? 1 : 2);
    const CatalogItemModel shown = f.shown();
    if (progress.isValid()) {
        QCOMPARE(shown.isWatched, markAfter);
        QCOMPARE(shown.progressPercent, std::optional(progress.toDouble()));
    } else {
        QCOMPARE(shown.isWatched, wasWatched);
        // The item starts without a progress value, and a refused or unsent toggle must leave it
        // that way, not at 0.
        QCOMPARE(shown.progressPercent, std::optional<double>());
    }
}

void CatalogCardControllerTest::cardGoneWhileRequestRuns_data()
{
    QTest::addColumn<QString>("request");
    QTest::newRow("favorite") << "favorite";
    QTest::newRow("watched") << "watched";
    QTest::newRow("play") << "play";
}

// The request is held open, the card is destroyed, and only then does the answer come. The home
// outlives the card here, so it can still be told.
void CatalogCardControllerTest::cardGoneWhileRequestRuns()
{
    QFETCH(QString, request);

    CardFixture f;
    f.load();
    f.favorites->toggleCall.holdAll();
    f.playback->watchedCall.holdAll();
    // Shared with the play's coroutine, which still waits on its reply after the card is gone.
    auto plays = std::make_shared<FakeCall<qint64, Done>>();
    plays->holdAll();
    f.card->setPlayAction([plays](CatalogItemModel item) { return playTitle(plays, std::move(item)); });
    if (request == QLatin1String("favorite"))
        f.card->toggleFavorite();
    else if (request == QLatin1String("watched"))
        f.card->toggleWatched();
    else
        f.card->handlePlayTap();
    f.card.reset();

    // What the server confirmed still reaches the home.
    if (request == QLatin1String("favorite")) {
        f.favorites->toggleCall.last()->resolve(true);
        QCOMPARE(f.home->favoriteState(), (QHash<qint64, bool>{{titleId, true}}));
        QVERIFY(f.shown().isFavorite);
    } else if (request == QLatin1String("watched")) {
        f.playback->watchedCall.last()->resolve(std::nullopt);
        QVERIFY(f.shown().isWatched);
        QCOMPARE(f.shown().progressPercent, std::optional(100.0));
    } else {
        // A play leaves no mark on the home to compare; this row checks that its end can arrive
        // without the card.
        plays->last()->resolve(Done{});
    }
}

void CatalogCardControllerTest::playTap()
{
    CardFixture f;
    f.load();
    QVERIFY(!f.card->hasPlayAction());
    f.card->handlePlayTap(); // nothing to play
    auto plays = std::make_shared<FakeCall<qint64, Done>>();
    plays->holdAll();
    QSignalSpy hasAction(f.card.get(), &CatalogCardController::hasPlayActionChanged);
    f.card->setPlayAction([plays](CatalogItemModel item) { return playTitle(plays, std::move(item)); });
    QVERIFY(f.card->hasPlayAction());
    QCOMPARE(hasAction.count(), 1);

    f.card->handlePlayTap();
    // Ignored because the first play is still running, so the recorded ids hold a single 2.
    f.card->handlePlayTap();
    QVERIFY(f.card->isPlaying());
    QCOMPARE(plays->args, QList<qint64>{titleId});
    plays->last()->resolve(Done{});
    QVERIFY(!f.card->isPlaying());

    // A play that fails ends the same way, and the next tap plays again.
    f.card->handlePlayTap();
    plays->last()->fail(QStringLiteral("Fonte indisponivel."));
    QVERIFY(!f.card->isPlaying());
    f.card->handlePlayTap();
    // The first tap, the one that failed and the one after it make three; the doubled tap was
    // never sent.
    QCOMPARE(plays->count(), 3);
    plays->last()->resolve(Done{});
}

// Runs with a core application only, so the test needs no display.
QTEST_GUILESS_MAIN(CatalogCardControllerTest)
#include "tst_catalog_card_controller.moc"
