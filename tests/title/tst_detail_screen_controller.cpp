// The title page's logic against fake services: the three display states,
// favorite and watched changes that wait for the backend, the player's result
// folded into the sources (next episode after a completed one), one player at
// a time, players that played on to later episodes, the rows following the
// shown episode, and an enrichment refresh that keeps the chosen episode.

#include "support/CatalogFakes.h"

#include "app/navigator/AppRoutes.h"
#include "app/navigator/Navigator.h"
#include "app/navigator/NavigatorRoute.h"
#include "controller/title/CatalogDetailScreenController.h"
#include "model/catalog/CatalogDetailResult.h"
#include "model/player/PlayerResult.h"
#include "support/FakeClock.h"

#include <QAbstractItemModelTester>
#include <QSignalSpy>
#include <QTest>

#include <memory>

using namespace telvora;
using namespace telvora::test;

namespace {

// make() puts this token into the session, and watchedWaitsForTheAnswer compares it with the token
// the playback fake recorded. A watched call sent without the session's token therefore fails
// there.
const QString token = QStringLiteral("page-token");

// An aggregate filled by position, so the field order is part of every call: {104, "A", 2, 1,
// 40.0, false, "2024-05-01 10:00:00"} is a started S2E1 in group A. Leaving season and episode
// empty makes an extra; new fields belong at the end, or the existing lists change meaning.
struct Entry {
    qint64 id = 0;
    QString group;
    std::optional<qint64> season;
    std::optional<qint64> episode;
    std::optional<double> percent;
    bool watched = false;
    std::optional<QString> lastPlayed;
};

// Builds a source from an Entry. The raw title carries the numbers and the group, as in "Serie
// S1E2 A", so the two groups' copies of an episode have different raw titles and can be matched by
// their numbers but not by text. Extras get their id in the title, which sorts 301 before 302.
CatalogSourceModel sourceOf(const Entry &e)
{
    CatalogSourceModel s;
    s.id = e.id;
    s.itemId = 7;
    s.groupTitle = e.group;
    s.seasonNumber = e.season;
    s.episodeNumber = e.episode;
    s.rawTitle = e.season
        ? QStringLiteral("Serie S%1E%2 %3").arg(*e.season).arg(e.episode.value_or(0)).arg(e.group)
        : QStringLiteral("Serie Extra %1").arg(e.id);
    s.streamUrl = QStringLiteral("http://127.0.0.1/v/%1.mp4").arg(e.id);
    s.progressPercent = e.percent;
    // The position is derived for a running time of 1800 s, the length the player results in these
    // tests use: 40 percent gives 40 * 18 = 720 s. Without a percent there is no position either,
    // so an untouched source differs from one stopped at second 0.
    s.positionSeconds = e.percent ? std::optional<qint64>(qint64(*e.percent * 18)) : std::nullopt;
    s.isWatched = e.watched;
    s.lastPlayedAt = e.lastPlayed;
    s.isActive = true;
    return s;
}

// The episodes are empty placeholders; their number is what counts. It may differ from the number
// of sources, which lets modelsStayConsistent tell whether a season card counts the season's
// episodes or the playable sources.
SeasonDetailModel seasonOf(qint64 number, int episodes)
{
    SeasonDetailModel season;
    season.seasonNumber = number;
    for (int i = 0; i < episodes; ++i)
        season.episodes.append(CatalogSourceModel{});
    return season;
}

// A series of two seasons offered by two groups: A holds every episode, B
// lacks S1E2; two extras without numbers in A.
CatalogDetailModel seriesDetail()
{
    CatalogDetailModel d;
    d.item = catalogItem(7, {.type = QStringLiteral("series"), .title = QStringLiteral("Serie")});
    // The hundreds give the group and the last digit the episode: 101 to 105 are S1E1, S1E2, S1E3,
    // S2E1 and S2E2 in A, and 201 to 205 are B's copies, with 202 left out.
    // rowsFollowTheShownEpisode replaces the source at index 3, which is 104, so an entry added
    // before it would break that test.
    d.sources = {
        sourceOf({101, "A", 1, 1}),   sourceOf({102, "A", 1, 2}),   sourceOf({103, "A", 1, 3}),
        sourceOf({104, "A", 2, 1}),   sourceOf({105, "A", 2, 2}),   sourceOf({201, "B", 1, 1}),
        sourceOf({203, "B", 1, 3}),   sourceOf({204, "B", 2, 1}),   sourceOf({205, "B", 2, 2}),
        sourceOf({301, "A", {}, {}}), sourceOf({302, "A", {}, {}}),
    };
    // Season 1 claims ten episodes although the sources hold three of them, so the two counts
    // cannot be mixed up unnoticed.
    d.seasons = {seasonOf(1, 10), seasonOf(2, 2)};
    return d;
}

// Two sources without numbers in two groups. The type is passed through unchecked, so the same
// detail also serves as a channel ("live") and as a type the page does not know ("radio").
CatalogDetailModel movieDetail(const QString &type = QStringLiteral("movie"))
{
    CatalogDetailModel d;
    d.item = catalogItem(9, {.type = type, .title = QStringLiteral("Filme")});
    d.sources = {sourceOf({901, "FILMES"}), sourceOf({902, "FILMES 4K"})};
    return d;
}

// Holds one page with its fakes and its navigator. The fixture keeps its own shared pointers to
// the fakes, so a test can inspect and answer calls even after the page is gone. The clock is the
// first member, hence built before the page and destroyed after it.
struct PageFixture {
    FakeClock clock;
    std::shared_ptr<FakeCatalogService> catalog = std::make_shared<FakeCatalogService>();
    std::shared_ptr<FakePlaybackService> playback = std::make_shared<FakePlaybackService>();
    std::shared_ptr<FakeFavoriteService> favorites = std::make_shared<FakeFavoriteService>();
    Navigator navigator;
    std::unique_ptr<CatalogDetailScreenController> page;

    // The answer must be set before make(), because make() starts the load. When this constructor
    // returns, the page has already loaded the detail, and tests can read its state at once.
    explicit PageFixture(const CatalogDetailModel &detail)
    {
        answer(detail);
        make(detail.item);
    }
    // Holding the detail call before make() leaves the page in its loading state until the test
    // answers through detailCall.last(). The hold also covers later calls, such as the one retry()
    // makes.
    PageFixture()
    {
        catalog->detailCall.holdAll();
        make(catalogItem(7));
    }
    // The page is destroyed first, so ending the calls that are still held cannot reach a live
    // controller. A test may therefore finish with favorite or watched calls unanswered.
    ~PageFixture()
    {
        page.reset();
        catalog->detailCall.endUnanswered();
        playback->watchedCall.endUnanswered();
        favorites->toggleCall.endUnanswered();
    }

    // The detail is copied into the lambda, so later changes to the caller's object have no
    // effect. The requested id is ignored. Calling this again changes what the next load gets,
    // which is how the refresh tests swap in new data after the page has opened.
    void answer(const CatalogDetailModel &detail)
    {
        catalog->detailCall.answer = [detail](const qint64 &) {
            return Reply<CatalogDetailModel>::ready(detail);
        };
    }
    // Session, item and navigator are set before start(), since the load begins there and needs
    // the first two. The closing advance(0) adds no time; it gives work that is already due its
    // turn, so the tests see a settled page.
    void make(const CatalogItemModel &item)
    {
        page = std::make_unique<CatalogDetailScreenController>(
            CatalogDetailScreenController::Services{catalog, playback, favorites});
        AuthSessionModel session;
        session.accessToken = token;
        page->setSession(session);
        page->setItem(item);
        page->setNavigator(&navigator);
        page->start();
        clock.advance(0);
    }
    QList<qint64> sourceIdsOf(const QList<CatalogSourceModel> &sources) const
    {
        QList<qint64> ids;
        for (const CatalogSourceModel &s : sources)
            ids.append(s.id);
        return ids;
    }
    // Gives -1 when no source is shown, so a comparison fails with a readable number where reading
    // an empty optional would be undefined.
    qint64 shownId() const { return page->shownSource() ? page->shownSource()->id : -1; }
    // Searches the selection's sources and not the merged row from currentEpisodes(), so a test
    // sees the state stored on that very copy. Tests that compare before and after a change store
    // the result by value. An unknown id ends the run, as there is no object to refer to.
    const CatalogSourceModel &source(qint64 id) const
    {
        for (const CatalogSourceModel &s : page->selection()->sources()) {
            if (s.id == id)
                return s;
        }
        qFatal("no source %lld", qlonglong(id));
    }
    // The row depends on the chosen group, so look it up again after a group change. With group A
    // the extras come first: 301 is row 0, 302 is row 1 and 101 is row 2. With group B, 101 gives
    // -1 because 201 takes its place.
    int episodeRow(qint64 id) const
    {
        const QList<CatalogSourceModel> list = page->currentEpisodes();
        for (int i = 0; i < list.size(); ++i) {
            if (list.at(i).id == id)
                return i;
        }
        return -1;
    }
    // Completes the open player's route with `result`.
    void finishPlayer(const QVariant &result)
    {
        // A failed QVERIFY returns from this helper and not from the calling test: the test is
        // marked as failed but runs on. The depth check also ensures that there is exactly one
        // player to close before pop().
        QVERIFY(navigator.depth() == 1);
        navigator.pop(result);
        clock.advance(0);
    }
};

} // namespace

// Qt Test runs the private slots as tests in the order they are declared. A slot whose name ends
// in _data fills the table for the slot without that ending, which then runs once for each row.
class DetailScreenControllerTest : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void displayStates();
    void heroOfEachType_data();
    void heroOfEachType();
    void favoriteWaitsForTheAnswer();
    void favoriteAnsweredAfterCloseChangesNothing();
    void watchedWaitsForTheAnswer_data();
    void watchedWaitsForTheAnswer();
    void playbackResult_data();
    void playbackResult();
    void liveResultChangesNothing();
    void onePlayerAtATime();
    void extrasAreTheirOwnEpisodes();
    void groupChangeKeepsTheEpisode();
    void rowsFollowTheShownEpisode();
    void refreshKeepsTheChosenEpisode();
    void playersThatPlayedOn_data();
    void playersThatPlayedOn();
    void modelsStayConsistent();
};

void DetailScreenControllerTest::displayStates()
{
    PageFixture f;
    QCOMPARE(f.page->displayState(), CatalogDetailScreenController::Loading);
    f.catalog->detailCall.last()->fail(QStringLiteral("Falha de conexao com o servidor."));
    f.clock.advance(0);
    QCOMPARE(f.page->displayState(), CatalogDetailScreenController::Failed);
    QCOMPARE(f.page->errorMessage(), QStringLiteral("Falha de conexao com o servidor."));

    // retry() must show the loading state and send the second call at once, before the clock
    // moves. That call is held like the first, so the test can look at the state in between and
    // then resolve it.
    f.page->retry();
    QCOMPARE(f.page->displayState(), CatalogDetailScreenController::Loading);
    QCOMPARE(f.catalog->detailCall.count(), 2);
    f.catalog->detailCall.last()->resolve(movieDetail());
    f.clock.advance(0);
    QCOMPARE(f.page->displayState(), CatalogDetailScreenController::Loaded);
    // The message of the first failure must not survive a successful load.
    QVERIFY(f.page->errorMessage().isEmpty());
}

void DetailScreenControllerTest::heroOfEachType_data()
{
    QTest::addColumn<QString>("type");
    QTest::addColumn<int>("panel");
    QTest::addColumn<QString>("kind");
    QTest::addColumn<QString>("button");
    QTest::addColumn<bool>("watchedAction");
    QTest::addColumn<bool>("posterPlay");

    QTest::newRow("movie") << "movie" << int(CatalogDetailScreenController::MoviePanel) << "Filme"
                           << "Assistir agora" << true << true;
    QTest::newRow("series") << "series" << int(CatalogDetailScreenController::SeriesPanel) << "Serie"
                            << "Assistir episodio" << true << true;
    // A channel has neither a watched action nor a play button on the poster, though its main play
    // button works like that of the other types.
    QTest::newRow("live") << "live" << int(CatalogDetailScreenController::LivePanel) << "TV ao vivo"
                          << "Assistir canal" << false << false;
    // The fallback borrows the movie's panel, label and button text but not its watched action.
    // The watched action therefore cannot be derived from the panel; it depends on the type
    // itself.
    QTest::newRow("unknown type as a movie without watched toggle")
        << "radio" << int(CatalogDetailScreenController::MoviePanel) << "Filme"
        << "Assistir agora" << false << true;
}

void DetailScreenControllerTest::heroOfEachType()
{
    QFETCH(QString, type);
    // The series type needs a detail with numbered episodes and seasons. The other three types
    // share the movie detail, so their differences come from the type alone.
    CatalogDetailModel detail = type == QLatin1String("series") ? seriesDetail() : movieDetail(type);
    PageFixture f(detail);
    QFETCH(int, panel);
    QFETCH(QString, kind);
    QFETCH(QString, button);
    QFETCH(bool, watchedAction);
    QFETCH(bool, posterPlay);
    QCOMPARE(int(f.page->panel()), panel);
    QCOMPARE(f.page->kindLabel(), kind);
    QCOMPARE(f.page->playButtonText(), button);
    QCOMPARE(f.page->hasWatchedAction(), watchedAction);
    QCOMPARE(f.page->hasPosterPlay(), posterPlay);
    QVERIFY(f.page->playEnabled());
    // A movie shows its sources; a series its groups (two of them).
    QCOMPARE(f.page->sourceTiles()->count(), 2);
}

void DetailScreenControllerTest::favoriteWaitsForTheAnswer()
{
    PageFixture f(movieDetail());
    f.favorites->toggleCall.holdAll();
    // The spy is created after the page has loaded, so the signals it counts come from the
    // favorite change and not from the load.
    QSignalSpy hero(f.page.get(), &CatalogDetailScreenController::heroChanged);

    f.page->toggleFavorite();
    f.page->toggleFavorite(); // a second press while the first runs
    QCOMPARE(f.favorites->toggleCall.count(), 1);
    QCOMPARE(f.favorites->toggleCall.args.first(), qint64(9));
    QVERIFY(f.page->favoriteBusy());
    QVERIFY(!f.page->favorite());

    // The answer carries the new flag, and the page takes it over without any advance of the
    // clock. Until then favorite() stayed false, so the star never shows a state the backend has
    // not confirmed.
    f.favorites->toggleCall.last()->resolve(true);
    QVERIFY(f.page->favorite());
    QVERIFY(!f.page->favoriteBusy());
    QCOMPARE(variantValue<CatalogDetailResult>(f.page->result())->isFavorite, true);
    QVERIFY(hero.count() >= 1);

    // A failure leaves the flag and frees the star.
    f.page->toggleFavorite();
    // The flag was true before this press, so it has to stay true: a failed removal must not look
    // like a success. The busy flag is cleared on failure too, or the star would stay blocked.
    f.favorites->toggleCall.last()->fail(QStringLiteral("fora do ar"));
    QVERIFY(f.page->favorite());
    QVERIFY(!f.page->favoriteBusy());
}

void DetailScreenControllerTest::favoriteAnsweredAfterCloseChangesNothing()
{
    PageFixture f(movieDetail());
    f.favorites->toggleCall.holdAll();
    f.page->toggleFavorite();
    // The result is read before the page is destroyed and stays as it was. The answer that follows
    // finds no controller: it must neither touch the destroyed page nor change the value the page
    // was closed with.
    const QVariant closedWith = f.page->result();
    f.page.reset(); // the page closed with the flag it showed
    f.favorites->toggleCall.last()->resolve(true);
    f.clock.advance(0);
    QCOMPARE(variantValue<CatalogDetailResult>(closedWith)->isFavorite, false);
}

void DetailScreenControllerTest::watchedWaitsForTheAnswer_data()
{
    QTest::addColumn<QString>("action");
    QTest::addColumn<bool>("fails");
    // Four actions, each answered and failed, give eight rows. The action is streamed as a C
    // string, which Qt Test stores as a QString, matching the column type.
    for (const char *action : {"movie", "series", "season", "episode"}) {
        QTest::addRow("%s answered", action) << action << false;
        QTest::addRow("%s failed", action) << action << true;
    }
}

void DetailScreenControllerTest::watchedWaitsForTheAnswer()
{
    QFETCH(QString, action);
    QFETCH(bool, fails);
    PageFixture f(action == QLatin1String("movie") ? movieDetail() : seriesDetail());
    f.playback->watchedCall.holdAll();
    // A copy of the sources from before the press. They must equal it while the call runs and
    // again after a failure, so nothing is marked ahead of the answer.
    const QList<CatalogSourceModel> before = f.page->selection()->sources();

    std::function<void()> toggle;
    // Nothing is watched at the start, so each toggle asks for true. The item id is 9 for the
    // movie and 7 for the series. For a whole movie or series, season and source stay unset; the
    // season and episode branches below set the one that narrows the call.
    WatchedArgs expected{action == QLatin1String("movie") ? 9 : 7, true};
    QList<qint64> marked; // the sources the answer marks
    if (action == QLatin1String("movie")) {
        toggle = [&] { f.page->toggleWatched(); };
        marked = {901, 902};
    } else if (action == QLatin1String("series")) {
        toggle = [&] { f.page->toggleWatched(); };
        // Marking the series covers the numbered episodes of both groups but not the extras 301
        // and 302. The check after the answer also requires the sources missing from this list to
        // be unwatched.
        marked = {101, 102, 103, 104, 105, 201, 203, 204, 205};
    } else if (action == QLatin1String("season")) {
        toggle = [&] { f.page->toggleSeasonWatched(2); };
        expected.seasonNumber = 2;
        // Season 2 is marked in both groups, as the call names a season and not a group's copies.
        marked = {104, 105, 204, 205};
    } else {
        // The row is found before the toggle is built and captured by value, so both presses and
        // the later third one go to the same row. The call itself identifies the episode by its
        // source id.
        const int row = f.episodeRow(f.shownId());
        QVERIFY(row >= 0);
        expected.sourceId = f.shownId();
        toggle = [&f, row] { f.page->toggleEpisodeWatched(row); };
        marked = {f.shownId()};
    }

    toggle();
    toggle(); // ignored while the first runs
    QCOMPARE(f.playback->watchedCall.count(), 1);
    QCOMPARE(f.playback->watchedCall.args.first(), expected);
    QCOMPARE(f.playback->watchedCall.tokens.first(), token);
    QCOMPARE(f.page->selection()->sources(), before);

    if (fails) {
        f.playback->watchedCall.last()->fail(QStringLiteral("fora do ar"));
        QCOMPARE(f.page->selection()->sources(), before);
    } else {
        // The answer carries no value, so the page itself works out which of its sources to mark.
        // That is why the full list is compared with the expected ids in both directions.
        f.playback->watchedCall.last()->resolve(std::nullopt);
        for (const CatalogSourceModel &s : f.page->selection()->sources())
            QCOMPARE(s.isWatched, marked.contains(s.id));
    }
    QVERIFY(!f.page->watchedBusy());
    // Each toggle is free again: a new press makes a new call.
    toggle();
    QCOMPARE(f.playback->watchedCall.count(), 2);
}

void DetailScreenControllerTest::playbackResult_data()
{
    QTest::addColumn<qint64>("played");
    QTest::addColumn<QVariant>("result");
    QTest::addColumn<qint64>("shownAfter");
    QTest::addColumn<bool>("patched");

    // 101 is S1E1, and the row's next entry is 102, S1E2. The progress still has to land on 101,
    // the source that was played, while the page already shows 102.
    QTest::newRow("completed moves on to the next episode")
        << qint64(101) << AppRoutes::playerResult(1800, 1800, true) << qint64(102) << true;
    QTest::newRow("partial stays on the episode")
        << qint64(101) << AppRoutes::playerResult(600, 1800, false) << qint64(101) << true;
    // 105 is S2E2, the last entry of the row, so there is nothing to move on to. It is marked as
    // watched and stays the one shown.
    QTest::newRow("the last episode completed stays on it")
        << qint64(105) << AppRoutes::playerResult(1800, 1800, true) << qint64(105) << true;
    // A player can close with a result that holds no progress, or with an empty value as in the
    // row below. Both must leave the source exactly as it was.
    QTest::newRow("no progress changes nothing")
        << qint64(102) << AppRoutes::playerResult() << qint64(102) << false;
    QTest::newRow("no value changes nothing") << qint64(102) << QVariant() << qint64(102) << false;
}

void DetailScreenControllerTest::playbackResult()
{
    QFETCH(qint64, played);
    QFETCH(QVariant, result);
    QFETCH(qint64, shownAfter);
    QFETCH(bool, patched);
    PageFixture f(seriesDetail());
    // A tap both chooses the episode and opens the player, so the shown id and the navigator's
    // depth change together. The route must carry the tapped source, not the one the page opened
    // with.
    f.page->tapEpisode(f.episodeRow(played));
    QCOMPARE(f.shownId(), played);
    QCOMPARE(f.navigator.depth(), 1);
    const NavigatorRoute *route = f.navigator.currentRoute();
    QCOMPARE(variantValue<CatalogSourceModel>(route->properties().value("source"))->id, played);
    QCOMPARE(variantValue<CatalogItemModel>(route->properties().value("item"))->id, qint64(7));
    QVERIFY(f.page->playerOpen());

    const CatalogSourceModel before = f.source(played);
    f.finishPlayer(result);
    QVERIFY(!f.page->playerOpen());
    QCOMPARE(f.shownId(), shownAfter);
    const CatalogSourceModel after = f.source(played);
    if (patched) {
        // The expected values are read back from the result itself, including its play time, so
        // the test does not depend on when that time was taken.
        const auto progress = variantValue<PlayerResult>(result)->progress;
        QCOMPARE(after.positionSeconds, std::optional<qint64>(progress->positionSeconds));
        QCOMPARE(after.isWatched, progress->completed());
        QCOMPARE(after.lastPlayedAt, std::optional<QString>(progress->lastPlayedAt));
    } else {
        QCOMPARE(after, before);
    }
}

void DetailScreenControllerTest::liveResultChangesNothing()
{
    PageFixture f(movieDetail(QStringLiteral("live")));
    const QList<CatalogSourceModel> before = f.page->selection()->sources();
    f.page->play();
    QCOMPARE(f.navigator.depth(), 1);
    // The same completed result would mark an episode as watched. A channel has no progress to
    // keep, so its sources must come back unchanged.
    f.finishPlayer(AppRoutes::playerResult(1800, 1800, true));
    QCOMPARE(f.page->selection()->sources(), before);
}

void DetailScreenControllerTest::onePlayerAtATime()
{
    PageFixture f(seriesDetail());
    // The poster's busy flag lasts as long as the player it opened. The three attempts that follow
    // go through each way of starting playback, and none may push a second route.
    f.page->playFromPoster();
    QVERIFY(f.page->posterPlayBusy());
    f.page->play();
    f.page->playFromPoster();
    f.page->tapEpisode(0);
    QCOMPARE(f.navigator.depth(), 1);
    f.finishPlayer(AppRoutes::playerResult());
    QVERIFY(!f.page->posterPlayBusy());
    // Closing the player frees all of this again: the next press opens one new player.
    f.page->play();
    QCOMPARE(f.navigator.depth(), 1);
}

void DetailScreenControllerTest::extrasAreTheirOwnEpisodes()
{
    PageFixture f(seriesDetail());
    // The second of two extras without numbers is the one chosen, shown and
    // played, and the one marked.
    const int row = f.episodeRow(302);
    QVERIFY(row >= 0);
    f.page->tapEpisode(row);
    QCOMPARE(f.shownId(), qint64(302));
    QCOMPARE(variantValue<CatalogSourceModel>(f.navigator.currentRoute()->properties().value("source"))->id,
             qint64(302));
    // Neither extra has a season or episode number, so a match by numbers would select both cards.
    // Exactly the one with id 302 may be selected, and the same holds for the watched mark below.
    QCOMPARE(f.page->episodes()->value(row, "selected").toBool(), true);
    QCOMPARE(f.page->episodes()->value(f.episodeRow(301), "selected").toBool(), false);
    f.finishPlayer(AppRoutes::playerResult(1800, 1800, true));
    QVERIFY(f.source(302).isWatched);
    QVERIFY(!f.source(301).isWatched);
}

void DetailScreenControllerTest::groupChangeKeepsTheEpisode()
{
    PageFixture f(seriesDetail());
    f.page->tapEpisode(f.episodeRow(104));
    // A result without progress closes the player and leaves 104 as the shown episode. The tap was
    // needed just to choose it.
    f.finishPlayer(AppRoutes::playerResult());
    QCOMPARE(f.shownId(), qint64(104));
    // Group B: the same episode in B's copy; B lacks S1E2, which the row
    // still shows from A.
    const int groupB = f.page->sourceTiles()->value(0, "label") == QStringLiteral("B") ? 0 : 1;
    // The tile's position was looked up by its label, so the test does not rely on how the groups
    // are ordered.
    f.page->selectSourceTile(groupB);
    QCOMPARE(f.page->selection()->selectedSourceLabelText(), QStringLiteral("B"));
    QCOMPARE(f.shownId(), qint64(204));
    // The row keeps episode order and takes B's copy where there is one: S1E1 becomes 201, S1E2
    // stays 102 from A, and 203, 204 and 205 follow. The extras 301 and 302 have no copies and
    // stay.
    QCOMPARE(f.sourceIdsOf(f.page->currentEpisodes()), (QList<qint64>{301, 302, 201, 102, 203, 204, 205}));
}

void DetailScreenControllerTest::rowsFollowTheShownEpisode()
{
    CatalogDetailModel detail = seriesDetail();
    // S2E1 in progress: the page opens on it.
    detail.sources[3] = sourceOf({104, "A", 2, 1, 40.0, false, QStringLiteral("2024-05-01 10:00:00")});
    // The page is built by hand here because the spy must exist before the detail arrives;
    // PageFixture would already have let the first scroll request pass. No navigator is set, as
    // this test opens no player.
    FakeClock clock;
    auto catalog = std::make_shared<FakeCatalogService>();
    catalog->detailCall.holdAll();
    auto playback = std::make_shared<FakePlaybackService>();
    auto favorites = std::make_shared<FakeFavoriteService>();
    CatalogDetailScreenController page(CatalogDetailScreenController::Services{catalog, playback, favorites});
    QSignalSpy scrolls(&page, &CatalogDetailScreenController::rowsScrollRequested);
    AuthSessionModel session;
    session.accessToken = token;
    page.setSession(session);
    page.setItem(detail.item);
    page.start();
    catalog->detailCall.last()->resolve(detail);
    clock.advance(0);

    QCOMPARE(page.shownSource()->id, qint64(104));
    QCOMPARE(page.playButtonText(), QStringLiteral("Continuar assistindo"));
    // Extras sort first (season 0): S2E1 is the sixth entry.
    QCOMPARE(scrolls.count(), 1);
    // An offset is the card's index times a fixed step. Season 2 is the second card, so its index
    // is 1. The row reads 301, 302, 101, 102, 103, 104, which puts S2E1 at index 5 and the episode
    // offset at 1140.
    QCOMPARE(scrolls.first().at(0).toDouble(), 1 * 198.0);
    QCOMPARE(scrolls.first().at(1).toDouble(), 5 * 228.0);
    QCOMPARE(scrolls.first().at(2).toInt(), 360);

    // A season card: the episode row moves to that season's episode to play.
    scrolls.clear();
    page.tapSeason(1);
    QCOMPARE(page.shownSource()->id, qint64(101));
    // The -1 leaves the season row where it is, since the tapped card is already in view. S1E1
    // stands behind the two extras at index 2, so the episode offset is 456.
    QCOMPARE(scrolls.last().at(0).toDouble(), -1.0);
    QCOMPARE(scrolls.last().at(1).toDouble(), 2 * 228.0);
    QCOMPARE(scrolls.last().at(2).toInt(), 320);
    // A season without entries changes nothing.
    scrolls.clear();
    page.tapSeason(5);
    QCOMPARE(page.shownSource()->id, qint64(101));
    QCOMPARE(scrolls.count(), 0);
}

void DetailScreenControllerTest::refreshKeepsTheChosenEpisode()
{
    CatalogDetailModel first = seriesDetail();
    // The first detail announces a pending enrichment and asks for a new load after 2 s. The
    // enriched one has no such request, so the refresh ends with it.
    first.onDemand = OnDemandEnrichmentModel{true, 2};
    CatalogDetailModel enriched = seriesDetail();
    enriched.detail = ContentDetailModel();
    enriched.detail->title = QStringLiteral("Serie Enriquecida");
    PageFixture f(first);
    // 103 is chosen by hand and has no progress. If the page picked its episode afresh after the
    // refresh, it would have no reason to return to this one.
    f.page->tapEpisode(f.episodeRow(103));
    f.finishPlayer(AppRoutes::playerResult());
    QCOMPARE(f.shownId(), qint64(103));

    // The new answer has to be set before the clock advances, because the refresh sends its call
    // during that advance.
    f.answer(enriched);
    f.clock.advance(4000); // 2 s asked, 4 s at least
    QCOMPARE(f.catalog->detailCall.count(), 2);
    QCOMPARE(f.page->title(), QStringLiteral("Serie Enriquecida"));
    QCOMPARE(f.shownId(), qint64(103));
    QVERIFY(!f.page->refreshing());
}

void DetailScreenControllerTest::playersThatPlayedOn_data()
{
    QTest::addColumn<QVariant>("lastResult");
    QTest::addColumn<qint64>("shownAfter");
    // The last one left half-way is the one shown.
    QTest::newRow("left with progress") << AppRoutes::playerResult(900, 1800, false) << qint64(105);
    // Left while casting: no progress, still the last one played.
    QTest::newRow("left without progress") << AppRoutes::playerResult() << qint64(105);
}

void DetailScreenControllerTest::playersThatPlayedOn()
{
    // S01E03 plays on to S02E01 and S02E02 by itself; the server saved each
    // player's progress, so after the last one the page asks for the detail
    // again.
    QFETCH(QVariant, lastResult);
    QFETCH(qint64, shownAfter);
    PageFixture f(seriesDetail());
    f.page->tapEpisode(f.episodeRow(103));
    // The number of loads so far is the baseline. The test then demands no new load between the
    // players and exactly one after the last.
    const int loads = f.catalog->detailCall.count();
    CatalogDetailModel saved = seriesDetail();
    // What the server would hold by now: A's S1E3 and S2E1 are finished. 105 is left without
    // progress, so showing it cannot rest on a saved play time of its own.
    for (CatalogSourceModel &s : saved.sources) {
        if (s.id == 103 || s.id == 104) {
            s.isWatched = true;
            s.progressPercent = 100;
            s.lastPlayedAt = QStringLiteral("2026-12-17T20:00:00.000");
        }
    }
    f.answer(saved);
    for (const qint64 next : {104, 105}) {
        // Replacing the route keeps the depth at 1 and closes the earlier player without a result
        // for the page. The page must still count a player as open, or the play() below would push
        // a second one.
        f.navigator.replaceCurrent(QVariant(AppRoutes::player()),
                                   {{QStringLiteral("item"), QVariant::fromValue(*f.page->shownItem())},
                                    {QStringLiteral("source"), QVariant::fromValue(f.source(next))}},
                                   RouteOptions{});
        f.clock.advance(0);
        // One player at a time, the page's own waiting for the last.
        QVERIFY(f.page->playerOpen());
        f.page->play();
        QCOMPARE(f.navigator.depth(), 1);
    }
    QCOMPARE(f.catalog->detailCall.count(), loads);
    f.finishPlayer(lastResult);
    QVERIFY(!f.page->playerOpen());
    QCOMPARE(f.catalog->detailCall.count(), loads + 1);
    QCOMPARE(f.shownId(), shownAfter);
    // The page received no result for 103 and 104, so their watched state can come only from the
    // detail loaded after the last player closed.
    QVERIFY(f.source(103).isWatched);
    QVERIFY(f.source(104).isWatched);
    QCOMPARE(f.page->episodes()->value(f.episodeRow(104), "watched").toBool(), true);
    QCOMPARE(f.page->episodes()->value(f.episodeRow(104), "selected").toBool(), false);
    QCOMPARE(f.page->episodes()->value(f.episodeRow(105), "selected").toBool(), true);
}

void DetailScreenControllerTest::modelsStayConsistent()
{
    PageFixture f(seriesDetail());
    // The testers stay attached while the test changes groups, seasons and watched states. They
    // check after each model signal that rows, indexes and notifications agree, and report a
    // breach as a test failure.
    QAbstractItemModelTester episodes(f.page->episodes());
    QAbstractItemModelTester seasons(f.page->seasons());
    QAbstractItemModelTester tiles(f.page->sourceTiles());
    f.page->selectSourceTile(1);
    f.page->tapSeason(2);
    f.page->toggleSeasonWatched(1);
    f.page->selectSourceTile(0);
    QCOMPARE(f.page->seasons()->count(), 2);
    QCOMPARE(f.page->seasons()->value(1, "name").toString(), QStringLiteral("Temporada 2"));
    // Ten is the season's own episode count; the sources hold just three numbered episodes of
    // season 1.
    QCOMPARE(f.page->seasons()->value(0, "episodeCount").toInt(), 10);
}

// The page's controller needs an event loop but no window, so the test runs without a GUI
// application. The moc include after this line is required because the Q_OBJECT class is defined
// in a source file.
QTEST_GUILESS_MAIN(DetailScreenControllerTest)
#include "tst_detail_screen_controller.moc"
