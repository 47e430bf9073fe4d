// The poster polling on its own, on a fake clock: the rounds' schedule, the
// batch of ids, what an answer patches, swallowed failures of every kind,
// stop and restart, and answers that arrive after the refresh is gone.

#include "support/CatalogFakes.h"

#include "controller/catalog/CatalogPosterRefresh.h"
#include "support/FakeClock.h"

#include <QTest>

#include <memory>

using namespace telvora;
using namespace telvora::test;

namespace {

const QString token = QStringLiteral("poster-token");

// A refresh over a list of titles that answers patch, as the controller's do.
struct Fixture {
    // Members are destroyed in reverse order, so the refresh at the end goes first, while the
    // clock, the service and the two lists its callbacks use still exist.
    FakeClock clock;
    std::shared_ptr<FakeCatalogService> service = std::make_shared<FakeCatalogService>();
    QList<CatalogItemModel> items;
    // One entry for each answer handed on, so its size tells how many reached the callback,
    // whether or not they changed a title.
    QList<QMap<qint64, QString>> found;
    std::unique_ptr<CatalogPosterRefresh> refresh;

    explicit Fixture(QList<CatalogItemModel> shown)
        : items(std::move(shown))
    {
        // Both callbacks capture this, so a Fixture must stay at the address where it was built.
        // The titles are read through the first one at the time of asking, not copied at
        // construction.
        refresh = std::make_unique<CatalogPosterRefresh>(
            service, [this] { return items; },
            [this](const QMap<qint64, QString> &posters) {
                // The answer is recorded before it is applied, so found shows what arrived and
                // items shows what came of it.
                found.append(posters);
                CatalogPosterRefresh::applyPosters(items, posters);
            });
    }
    // Counts calls made to the service, including those whose answer is still held back.
    int rounds() const { return service->posterCall.count(); }
};

} // namespace

// Each test builds its own Fixture, so none depends on the order of the slots or on a clock
// another test has moved.
class CatalogPosterRefreshTest : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void schedule_data();
    void schedule();
    void nothingMissingSchedulesNothing();
    void firstHundredInListOrder();
    void answerPatchesShownTitles();
    void applyPosters_data();
    void applyPosters();
    void allPostersAtTheFirstRoundEndPolling();
    void failuresAreSwallowed_data();
    void failuresAreSwallowed();
    void stopAndRestart();
    void stopKeepsAnAnswerOnItsWay();
    void goneBeforeTheAnswer_data();
    void goneBeforeTheAnswer();
};

void CatalogPosterRefreshTest::schedule_data()
{
    QTest::addColumn<int>("elapsedMs");
    QTest::addColumn<int>("rounds");
    // Each limit is tested from both sides: 1999 and 2000 for the first round, then 6999 and 7000
    // for the second, which falls 5000 ms after the first.
    QTest::newRow("before the first round") << 1999 << 0;
    QTest::newRow("first round at 2 s") << 2000 << 1;
    QTest::newRow("before the second") << 6999 << 1;
    QTest::newRow("second round 5 s later") << 7000 << 2;
    // The first round plus twelve periodic ones: 2000 + 12 * 5000 = 62000, which makes 13 calls.
    QTest::newRow("twelfth periodic round") << 62000 << 13;
    QTest::newRow("no thirteenth") << 200000 << 13;
}

void CatalogPosterRefreshTest::schedule()
{
    QFETCH(int, elapsedMs);
    QFETCH(int, rounds);
    Fixture f(itemPage(1, 3, {.withPoster = false}));
    f.refresh->start(token);
    f.clock.advance(elapsedMs);
    QCOMPARE(f.rounds(), rounds);
    // With no round yet the list of tokens is empty and the loop checks nothing; the count above
    // covers that row.
    for (const QString &sent : f.service->posterCall.tokens)
        QCOMPARE(sent, token);
    // At 62000 the last call has gone out but the schedule still stands; 67000 is where one more
    // period would end. The row at 200000 finds it cleared.
    QCOMPARE(f.refresh->isScheduled(), elapsedMs < 67000);
}

void CatalogPosterRefreshTest::nothingMissingSchedulesNothing()
{
    // Without the option itemPage gives its titles posters, so start() has nothing to wait for.
    Fixture f(itemPage(1, 3));
    f.refresh->start(token);
    QVERIFY(!f.refresh->isScheduled());
    f.clock.advance(70000);
    QCOMPARE(f.rounds(), 0);
}

void CatalogPosterRefreshTest::firstHundredInListOrder()
{
    QList<CatalogItemModel> page = itemPage(1, 130, {.withPoster = false});
    // Ids follow the index plus one: indexes 0, 4 and 9 are the titles 1, 5 and 10.
    page[0].posterUrl = QStringLiteral("http://127.0.0.1/p/1.jpg");
    // The assignment gives the optional a value that is an empty string, unlike the neighbours,
    // whose optional is unset.
    page[4].posterUrl = QString(); // empty counts as missing
    page[9].posterUrl = QStringLiteral("http://127.0.0.1/p/10.jpg");
    Fixture f(page);
    f.refresh->start(token);
    f.clock.advance(2000);
    QList<qint64> expected;
    // Title 5 stays in the expected ids, 1 and 10 do not. The hundred ids run from 2 to 102
    // without 10, so the 28 titles from 103 to 130 wait.
    for (qint64 id = 2; expected.size() < 100; ++id) {
        if (id != 10)
            expected.append(id);
    }
    QCOMPARE(f.service->posterCall.args.first(), expected);
    // The limit stops the search at three ids, before title 5 is reached.
    QCOMPARE(CatalogPosterRefresh::missingPosterIds(page, 3), (QList<qint64>{2, 3, 4}));
}

void CatalogPosterRefreshTest::answerPatchesShownTitles()
{
    Fixture f(itemPage(1, 4, {.withPoster = false}));
    // Held answers let the test change the list between the question and its answer.
    f.service->posterCall.holdAll();
    f.refresh->start(token);
    f.clock.advance(2000);
    // The answer is applied to the titles shown when it arrives.
    f.items.prepend(catalogItem(50, {.withPoster = false}));
    // Title 50 was not among the ids asked for, yet it is patched: addresses are matched by id
    // against the current list.
    f.service->posterCall.last()->resolve(
        {{3, QStringLiteral("/p/3.jpg")}, {50, QStringLiteral("/p/50.jpg")}});
    QCOMPARE(f.found.size(), 1);
    QCOMPARE(f.items.at(0).posterUrl, std::optional(QStringLiteral("/p/50.jpg")));
    // After the prepend the order is 50, 1, 2, 3, 4, so title 3 sits at index 3.
    QCOMPARE(f.items.at(3).posterUrl, std::optional(QStringLiteral("/p/3.jpg")));

    // An empty answer is not handed on.
    f.clock.advance(5000);
    f.service->posterCall.last()->resolve({});
    QCOMPARE(f.found.size(), 1);
    // Each round asks only for the titles still missing one.
    f.clock.advance(5000);
    // The third round, at 12000 ms: 3 and 50 got their posters from the first answer.
    QCOMPARE(f.service->posterCall.args.last(), (QList<qint64>{1, 2, 4}));
}

void CatalogPosterRefreshTest::applyPosters_data()
{
    QTest::addColumn<QString>("before");
    QTest::addColumn<QString>("answered");
    QTest::addColumn<QString>("after");
    QTest::addColumn<bool>("changed");
    // A null "before" leaves the poster unset; see the isNull() test in applyPosters().
    QTest::newRow("new address, kept as sent") << QString() << "relative/x.jpg"
                                               << "relative/x.jpg" << true;
    QTest::newRow("empty address ignored") << QString() << "" << QString() << false;
    QTest::newRow("same address") << "/p.jpg"
                                  << "/p.jpg"
                                  << "/p.jpg" << false;
    QTest::newRow("another address replaces it") << "/old.jpg"
                                                 << "/new.jpg"
                                                 << "/new.jpg" << true;
}

void CatalogPosterRefreshTest::applyPosters()
{
    QFETCH(QString, before);
    QFETCH(QString, answered);
    QFETCH(QString, after);
    QFETCH(bool, changed);
    CatalogItemModel item = catalogItem(1, {.withPoster = false});
    if (!before.isNull())
        item.posterUrl = before;
    QList<CatalogItemModel> items{item, catalogItem(2, {.withPoster = false})};
    // Id 9 matches no title. It is part of every row, so the rows expecting false also show that
    // an unknown id does not count as a change.
    QCOMPARE(CatalogPosterRefresh::applyPosters(items, {{1, answered}, {9, QStringLiteral("/9.jpg")}}),
             changed);
    QCOMPARE(items.at(0).posterUrl.value_or(QString()), after.isNull() ? QString() : after);
    // The second title is not in the answer, and its optional must stay unset, not become an empty
    // string.
    QVERIFY(!items.at(1).posterUrl);
}

void CatalogPosterRefreshTest::allPostersAtTheFirstRoundEndPolling()
{
    Fixture f(itemPage(1, 2, {.withPoster = false}));
    // Answers every id asked for at once, so the list is complete before the round returns.
    f.service->posterCall.answer = [](const QList<qint64> &ids) {
        QMap<qint64, QString> posters;
        for (qint64 id : ids)
            posters.insert(id, QStringLiteral("/p/%1.jpg").arg(id));
        return Reply<QMap<qint64, QString>>::ready(posters);
    };
    f.refresh->start(token);
    f.clock.advance(2000);
    QCOMPARE(f.rounds(), 1);
    QVERIFY(!CatalogPosterRefresh::hasMissingPosters(f.items));
    // The schedule is cleared within the round itself, without waiting for the next period.
    QVERIFY(!f.refresh->isScheduled());
    f.clock.advance(60000);
    QCOMPARE(f.rounds(), 1);
}

void CatalogPosterRefreshTest::failuresAreSwallowed_data()
{
    // The kind travels through the table as an int and is cast back where the failing reply is
    // made.
    QTest::addColumn<int>("kind");
    QTest::newRow("connection") << int(Failure::Kind::connection);
    QTest::newRow("session expired") << int(Failure::Kind::sessionExpired);
    QTest::newRow("server") << int(Failure::Kind::server);
    QTest::newRow("parse") << int(Failure::Kind::parse);
}

void CatalogPosterRefreshTest::failuresAreSwallowed()
{
    QFETCH(int, kind);
    Fixture f(itemPage(1, 2, {.withPoster = false}));
    f.service->posterCall.answer = [kind](const QList<qint64> &) {
        return Reply<QMap<qint64, QString>>::failing(QStringLiteral("falhou"), Failure::Kind(kind));
    };
    f.refresh->start(token);
    // Enough for the rounds at 2000 and 7000, so the second one runs after a failure.
    f.clock.advance(7000);
    // Nothing reported, and the rounds go on.
    QCOMPARE(f.rounds(), 2);
    QVERIFY(f.found.isEmpty());
    QVERIFY(f.refresh->isScheduled());
}

void CatalogPosterRefreshTest::stopAndRestart()
{
    Fixture f(itemPage(1, 2, {.withPoster = false}));
    f.refresh->start(token);
    f.clock.advance(12000);
    QCOMPARE(f.rounds(), 3);
    // attempts() leaves out the first round: the calls at 2000, 7000 and 12000 make three rounds
    // but two attempts.
    QCOMPARE(f.refresh->attempts(), 2);

    f.refresh->stop();
    QVERIFY(!f.refresh->isScheduled());
    // The count must return to zero, or the restart below would have fewer than twelve periodic
    // rounds left.
    QCOMPARE(f.refresh->attempts(), 0);
    f.clock.advance(60000);
    QCOMPARE(f.rounds(), 3);

    // A new page starts over: 2 s, then 12 periodic rounds.
    f.refresh->start(QStringLiteral("other-token"));
    f.clock.advance(1999);
    QCOMPARE(f.rounds(), 3);
    // Reaches 62000 ms after the restart: one first round and twelve periodic ones on top of the
    // earlier three.
    f.clock.advance(1 + 60000);
    QCOMPARE(f.rounds(), 3 + 13);
    QCOMPARE(f.service->posterCall.tokens.last(), QStringLiteral("other-token"));
}

void CatalogPosterRefreshTest::stopKeepsAnAnswerOnItsWay()
{
    Fixture f(itemPage(1, 2, {.withPoster = false}));
    f.service->posterCall.holdAll();
    f.refresh->start(token);
    f.clock.advance(2000);
    // stop() ends the schedule, not the question already sent; dispose(), tested below, drops the
    // answer too.
    f.refresh->stop();
    f.service->posterCall.last()->resolve({{1, QStringLiteral("/p/1.jpg")}});
    QCOMPARE(f.found.size(), 1);
}

void CatalogPosterRefreshTest::goneBeforeTheAnswer_data()
{
    QTest::addColumn<bool>("destroyed");
    QTest::newRow("disposed") << false;
    QTest::newRow("destroyed") << true;
}

void CatalogPosterRefreshTest::goneBeforeTheAnswer()
{
    QFETCH(bool, destroyed);
    Fixture f(itemPage(1, 2, {.withPoster = false}));
    f.service->posterCall.holdAll();
    f.refresh->start(token);
    f.clock.advance(2000);
    // The test keeps its own hold on the reply, so it can still be resolved once the refresh no
    // longer exists.
    const auto pending = f.service->posterCall.last();
    if (destroyed)
        f.refresh.reset();
    else
        f.refresh->dispose();
    pending->resolve({{1, QStringLiteral("/p/1.jpg")}});
    // Moves past the time of further rounds, so a timer left behind would raise the count above
    // one.
    f.clock.advance(60000);
    QVERIFY(f.found.isEmpty());
    QCOMPARE(f.rounds(), 1);
    // After reset() the pointer is null and must not be asked.
    if (!destroyed)
        QVERIFY(!f.refresh->isScheduled());
}

QTEST_GUILESS_MAIN(CatalogPosterRefreshTest)
#include "tst_catalog_poster_refresh.moc"
