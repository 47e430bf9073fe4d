// The title page's controllers: the detail load with its similar titles, the
// on-demand refresh (delay clamp, count, retry, dispose), and every rule of
// the source selection with small fixtures.

#include "support/CatalogFakes.h"

#include "controller/title/CatalogDetailController.h"
#include "controller/title/CatalogDetailSelectionController.h"
#include "controller/catalog/CatalogSourceListModel.h"
#include "controller/catalog/EpisodeToPlay.h"
#include "support/FakeClock.h"

#include <QAbstractItemModelTester>
#include <QSignalSpy>
#include <QTest>

#include <memory>

using namespace telvora;
using namespace telvora::test;

namespace {

// Shared by the load tests. The recorded tokens are compared with it, which shows that a retry
// reuses the token of the first load.
const QString token = QStringLiteral("detail-token");

// Leaving out onDemand gives a detail without enrichment state. The title serves as a marker:
// tests that load twice give each answer its own title to see which one is shown.
CatalogDetailModel detailOf(qint64 itemId, std::optional<OnDemandEnrichmentModel> onDemand = std::nullopt,
                            const QString &title = QStringLiteral("Filme"))
{
    CatalogDetailModel detail;
    detail.item = catalogItem(itemId, {.title = title});
    detail.onDemand = onDemand;
    return detail;
}

// The seconds are stored as given; limiting them is left to the controller under test.
OnDemandEnrichmentModel enrichment(qint64 retrySeconds, bool needed = true)
{
    return OnDemandEnrichmentModel{needed, retrySeconds};
}

// The members are built in this order and destroyed in reverse, so the clock exists before the
// controller and outlives it. The service is shared, which lets a test change answers or settle a
// held call after the controller has started using it.
struct DetailFixture {
    FakeClock clock;
    std::shared_ptr<FakeCatalogService> service = std::make_shared<FakeCatalogService>();
    std::unique_ptr<CatalogDetailController> controller;

    DetailFixture() { controller = std::make_unique<CatalogDetailController>(service); }

    // The lambda owns a copy of the detail, so the caller's object may go away. Calling this again
    // replaces the answer for later calls, which is how a test makes a refresh return something
    // else than the first load.
    void answerDetail(const CatalogDetailModel &detail)
    {
        service->detailCall.answer = [detail](const qint64 &) {
            return Reply<CatalogDetailModel>::ready(detail);
        };
    }
};

// Sources for the selection rules; `at` is a playback time for lastPlayedAt.
struct SourceTraits {
    // Tests fill this with designated initialisers, which must follow the declaration order. A new
    // field therefore has to be placed with the existing calls in mind. Fields left out keep the
    // defaults here: active, unwatched and never played.
    qint64 id = 0;
    // A null string means the source has no group title at all, while a string of blanks is passed
    // on as a title.
    QString group;
    std::optional<qint64> season;
    std::optional<qint64> episode;
    std::optional<qint64> position;
    std::optional<double> progress;
    bool watched = false;
    bool active = true;
    std::optional<QString> lastPlayedAt;
    // Left empty, it becomes "fonte" and the id, so the source with id 7 is titled "fonte 7".
    QString rawTitle;
};

CatalogSourceModel source(const SourceTraits &traits)
{
    CatalogSourceModel s;
    s.id = traits.id;
    // Matches the item id that titleWith gives to its detail.
    s.itemId = 1;
    s.rawTitle = traits.rawTitle.isEmpty() ? QStringLiteral("fonte %1").arg(traits.id) : traits.rawTitle;
    // The test is for null, not for empty, so that the label rules can be tried with both a
    // missing and a blank group.
    if (!traits.group.isNull())
        s.groupTitle = traits.group;
    s.seasonNumber = traits.season;
    s.episodeNumber = traits.episode;
    s.positionSeconds = traits.position;
    s.progressPercent = traits.progress;
    s.isWatched = traits.watched;
    s.isActive = traits.active;
    s.lastPlayedAt = traits.lastPlayedAt;
    return s;
}

// The sources keep the order given, which matters because several selection rules fall back on the
// first one.
CatalogDetailModel titleWith(const QString &type, const QList<CatalogSourceModel> &sources)
{
    CatalogDetailModel detail;
    detail.item = catalogItem(1, {.type = type});
    detail.sources = sources;
    return detail;
}

using Sources = QList<CatalogSourceModel>;

} // namespace

// Qt Test runs the private slots one by one and feeds each slot from the one of the same name
// ending in _data, if there is one. Every test builds its own controller, so no state passes from
// one to the next.
class CatalogDetailControllersTest : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void loadsDetailThenSimilar();
    void similarFailureGivesEmptyList();
    void detailFailureAndRetry();
    void onDemandDelay_data();
    void onDemandDelay();
    void onDemandGuards_data();
    void onDemandGuards();
    void onDemandAtMostThreeUntilRetry();
    void onDemandFailureKeepsShownData();
    void disposedWhileRefreshWaits();
    void olderLoadDoesNotOverwriteNewer();

    void sourceLabel_data();
    void sourceLabel();
    void initialLabel_data();
    void initialLabel();
    void initialMovieSource_data();
    void initialMovieSource();
    void bindSeriesSelectsFirstSource();
    void parseDateTime_data();
    void parseDateTime();
    void replaceSourcePatchesEveryCopy();
    void replaceSourceKeepsMissingValues();
    void watchedButtons_data();
    void watchedButtons();
    void choicesNotify();
};

// Both calls are held and then answered by hand, so the state between the two answers can be
// checked.
void CatalogDetailControllersTest::loadsDetailThenSimilar()
{
    DetailFixture f;
    f.service->detailCall.holdAll();
    f.service->similarCall.holdAll();
    QSignalSpy changed(f.controller.get(), &CatalogDetailController::changed);
    f.controller->loadInitial(token, 42);
    // Starting a load is silent; the first notification comes with the detail.
    QCOMPARE(changed.count(), 0);
    QVERIFY(f.controller->detailFuture()->isPending());
    QCOMPARE(f.service->detailCall.args, QList<qint64>{42});
    QCOMPARE(f.service->detailCall.tokens, QStringList{token});

    f.service->detailCall.last()->resolve(detailOf(42));
    // The detail can be shown as soon as it arrives, with an empty similar list. The future stays
    // pending until the similar titles are in too, so a ready future means that both parts are
    // settled.
    QCOMPARE(changed.count(), 1);
    QVERIFY(f.controller->hasPayload());
    QVERIFY(f.controller->payload()->similar.isEmpty());
    QVERIFY(f.controller->detailFuture()->isPending());
    QCOMPARE(f.service->similarCall.args, QList<qint64>{42});

    f.service->similarCall.last()->resolve(itemPage(100, 3));
    QCOMPARE(changed.count(), 1); // the similar titles come without a notification
    // itemPage(100, 3) yields the ids 100, 101 and 102, and their order is kept.
    QCOMPARE(idsOf(f.controller->payload()->similar), (QList<qint64>{100, 101, 102}));
    QVERIFY(f.controller->detailFuture()->isReady());
    QCOMPARE(f.controller->payloadOrEmpty().similarList().size(), 3);
}

// The similar titles are optional: when their call fails the error is dropped, the list stays
// empty and the load still counts as successful.
void CatalogDetailControllersTest::similarFailureGivesEmptyList()
{
    DetailFixture f;
    f.answerDetail(detailOf(42));
    f.service->similarCall.answer = [](const qint64 &) {
        return Reply<QList<CatalogItemModel>>::failing(QStringLiteral("falhou"));
    };
    f.controller->loadInitial(token, 42);
    QVERIFY(f.controller->detailFuture()->isReady());
    QVERIFY(f.controller->payload()->similar.isEmpty());
}

// A failed detail, unlike failed similar titles, fails the whole load: the message reaches the
// future and no payload is set. A retry takes no arguments and repeats the load with the
// remembered token and id.
void CatalogDetailControllersTest::detailFailureAndRetry()
{
    DetailFixture f;
    f.service->detailCall.answer = [](const qint64 &) {
        return Reply<CatalogDetailModel>::failing(QStringLiteral("Sem conexao com o servidor."));
    };
    f.controller->loadInitial(token, 42);
    QVERIFY(f.controller->detailFuture()->isFailed());
    QCOMPARE(f.controller->detailFuture()->errorMessage(), QStringLiteral("Sem conexao com o servidor."));
    QVERIFY(!f.controller->hasPayload());

    // The answer has to be swapped before retry(), because this fake replies during the call
    // itself.
    f.answerDetail(detailOf(42));
    QSignalSpy changed(f.controller.get(), &CatalogDetailController::changed);
    f.controller->retry();
    // Only a lower bound is checked, so a retry may notify more than once.
    QVERIFY(changed.count() >= 1);
    QVERIFY(f.controller->detailFuture()->isReady());
    QCOMPARE(f.service->detailCall.args, (QList<qint64>{42, 42}));
    QCOMPARE(f.service->detailCall.tokens, (QStringList{token, token}));
}

// The wait is the requested number of seconds held between 4 and 20. For example, 1 and 2 are
// raised to 4, 8 is used as it is, and 60 is cut to 20.
void CatalogDetailControllersTest::onDemandDelay_data()
{
    QTest::addColumn<int>("retrySeconds");
    QTest::addColumn<int>("expectedMs");
    QTest::newRow("1 s becomes 4 s") << 1 << 4000;
    QTest::newRow("2 s becomes 4 s") << 2 << 4000;
    QTest::newRow("4 s") << 4 << 4000;
    QTest::newRow("8 s, the default") << 8 << 8000;
    QTest::newRow("20 s") << 20 << 20000;
    QTest::newRow("60 s becomes 20 s") << 60 << 20000;
}

void CatalogDetailControllersTest::onDemandDelay()
{
    QFETCH(int, retrySeconds);
    QFETCH(int, expectedMs);
    DetailFixture f;
    f.answerDetail(detailOf(42, enrichment(retrySeconds)));
    f.controller->loadInitial(token, 42);
    // Here the whole payload is handed over and the enrichment state is taken from it; other tests
    // pass the state directly.
    f.controller->scheduleOnDemandRefresh(f.controller->payloadOrEmpty());
    QVERIFY(f.controller->isRefreshScheduled());

    // Stopping one millisecond short pins the delay exactly. In the 1 s row nothing is fetched at
    // 3999 ms, and the second detail call comes at 4000 ms.
    f.clock.advance(expectedMs - 1);
    QCOMPARE(f.service->detailCall.count(), 1);
    f.clock.advance(1);
    QCOMPARE(f.service->detailCall.count(), 2);
    QCOMPARE(f.controller->refreshAttempts(), 1);
    // The fake answers at once, so the refresh has already ended by the time the clock returns.
    QVERIFY(!f.controller->isRefreshingOnDemand());
}

// In the first row the needed column has no effect, because no state is built from it.
void CatalogDetailControllersTest::onDemandGuards_data()
{
    QTest::addColumn<bool>("hasState");
    QTest::addColumn<bool>("needed");
    QTest::newRow("no enrichment state") << false << true;
    QTest::newRow("not needed") << true << false;
}

void CatalogDetailControllersTest::onDemandGuards()
{
    QFETCH(bool, hasState);
    QFETCH(bool, needed);
    DetailFixture f;
    f.answerDetail(detailOf(42));
    f.controller->loadInitial(token, 42);
    // The loaded detail carries no enrichment state, so this argument alone decides whether a
    // timer starts.
    f.controller->scheduleOnDemandRefresh(hasState ? std::optional(enrichment(5, needed)) : std::nullopt);
    QVERIFY(!f.controller->isRefreshScheduled());
    // One minute is well past the 20 s upper limit, so a timer started by mistake would have fired
    // by now.
    f.clock.advance(60000);
    QCOMPARE(f.service->detailCall.count(), 1);
}

// Counts the detail calls: one for the first load, then one for each refresh. The limit is on
// refreshes, not on calls.
void CatalogDetailControllersTest::onDemandAtMostThreeUntilRetry()
{
    DetailFixture f;
    f.answerDetail(detailOf(42, enrichment(5)));
    f.controller->loadInitial(token, 42);

    // A pending timer is not doubled.
    f.controller->scheduleOnDemandRefresh(enrichment(5));
    // Ignored while the first timer is pending. If it were not, the count below would be 3 and the
    // limit would be used up too soon.
    f.controller->scheduleOnDemandRefresh(enrichment(5));
    f.clock.advance(5000);
    QCOMPARE(f.service->detailCall.count(), 2);

    // Rounds two and three use up the limit, which gives 1 load + 3 refreshes = 4 calls.
    for (int round = 2; round <= 3; ++round) {
        f.controller->scheduleOnDemandRefresh(enrichment(5));
        f.clock.advance(5000);
    }
    QCOMPARE(f.service->detailCall.count(), 4);
    QCOMPARE(f.controller->refreshAttempts(), 3);

    // The fourth request is refused outright: no timer is started, even though the state still
    // says a refresh is needed.
    f.controller->scheduleOnDemandRefresh(enrichment(5));
    QVERIFY(!f.controller->isRefreshScheduled());
    f.clock.advance(60000);
    QCOMPARE(f.service->detailCall.count(), 4);

    // The retry makes a detail call of its own, the fifth, and sets the attempts back to 0. That
    // is why the next request is accepted and leads to the sixth.
    f.controller->retry();
    QCOMPARE(f.service->detailCall.count(), 5);
    QCOMPARE(f.controller->refreshAttempts(), 0);
    f.controller->scheduleOnDemandRefresh(enrichment(5));
    QVERIFY(f.controller->isRefreshScheduled());
    f.clock.advance(5000);
    QCOMPARE(f.service->detailCall.count(), 6);
}

// A refresh runs in the background of a page that already has data, so its failure must neither
// clear the payload nor turn the ready future into a failed one.
void CatalogDetailControllersTest::onDemandFailureKeepsShownData()
{
    DetailFixture f;
    f.answerDetail(detailOf(42, enrichment(4), QStringLiteral("Primeiro")));
    f.service->similarCall.answer = [](const qint64 &) {
        return Reply<QList<CatalogItemModel>>::ready(itemPage(7, 2));
    };
    f.controller->loadInitial(token, 42);
    // A copy, so that the comparison at the end is with the old values and not with whatever the
    // controller holds by then.
    const CatalogDetailPayload shown = *f.controller->payload();

    // Calls are held only after the first load has finished. The refresh then stays open long
    // enough to see the flag set.
    f.service->detailCall.holdAll();
    QSignalSpy refreshing(f.controller.get(), &CatalogDetailController::isRefreshingOnDemandChanged);
    f.controller->scheduleOnDemandRefresh(enrichment(4));
    f.clock.advance(4000);
    QVERIFY(f.controller->isRefreshingOnDemand());
    f.service->detailCall.last()->fail(QStringLiteral("falhou"));
    QVERIFY(!f.controller->isRefreshingOnDemand());
    // One signal for the flag going up and one for it going down; the failure path must lower it
    // as well.
    QCOMPARE(refreshing.count(), 2);
    QCOMPARE(*f.controller->payload(), shown);
    QVERIFY(f.controller->detailFuture()->isReady());
}

void CatalogDetailControllersTest::disposedWhileRefreshWaits()
{
    {
        // The block ends this fixture, and its fake clock with it, before the second fixture
        // creates another.
        DetailFixture f;
        f.answerDetail(detailOf(42, enrichment(4), QStringLiteral("Primeiro")));
        f.controller->loadInitial(token, 42);
        const CatalogDetailPayload shown = *f.controller->payload();
        f.service->detailCall.holdAll();
        f.controller->scheduleOnDemandRefresh(enrichment(4));
        f.clock.advance(4000);
        QCOMPARE(f.service->detailCall.count(), 2);

        // The spies start after the refresh is under way, so they count only what dispose() and
        // the late answer cause.
        QSignalSpy changed(f.controller.get(), &CatalogDetailController::changed);
        QSignalSpy payloadChanged(f.controller.get(), &CatalogDetailController::payloadChanged);
        f.controller->dispose();
        // The answer arrives after dispose() and carries another title, so applying it would show
        // in the payload comparison as well as in the signal counts.
        f.service->detailCall.last()->resolve(detailOf(42, std::nullopt, QStringLiteral("Segundo")));
        QCOMPARE(changed.count(), 0);
        QCOMPARE(payloadChanged.count(), 0);
        QCOMPARE(*f.controller->payload(), shown);
    }

    // A timer scheduled before dispose does not fire after it either.
    DetailFixture g;
    g.answerDetail(detailOf(42, enrichment(4)));
    g.controller->loadInitial(token, 42);
    g.controller->scheduleOnDemandRefresh(enrichment(4));
    g.controller->dispose();
    // The timer was due after 4 s. The count stays at 1 because dispose() has cancelled it or made
    // it do nothing.
    g.clock.advance(30000);
    QCOMPARE(g.service->detailCall.count(), 1);
}

void CatalogDetailControllersTest::olderLoadDoesNotOverwriteNewer()
{
    // The first load's similar titles are slow; a refresh meanwhile brings a
    // newer detail, which the first load's late answer must not replace.
    DetailFixture f;
    f.answerDetail(detailOf(42, enrichment(4), QStringLiteral("Primeiro")));
    f.service->similarCall.holdAll();
    f.controller->loadInitial(token, 42);
    // The handle is kept now because last() will return the refresh's own similar call later on.
    const auto slowSimilar = f.service->similarCall.last();

    // Has to be set before the clock moves, since the refresh fetches its detail as soon as the
    // timer fires.
    f.answerDetail(detailOf(42, std::nullopt, QStringLiteral("Segundo")));
    f.controller->scheduleOnDemandRefresh(enrichment(4));
    f.clock.advance(4000);
    // The refresh asks for similar titles itself, so the newest load is complete at this point,
    // with id 50 in its list.
    f.service->similarCall.last()->resolve(itemPage(50, 1));
    QCOMPARE(f.controller->payload()->detail.item.title, QStringLiteral("Segundo"));

    // If this were applied, the title would go back to "Primeiro" and the list would become 10 to
    // 13. A late answer has to be dropped as a whole, detail and similar titles alike.
    slowSimilar->resolve(itemPage(10, 4));
    QCOMPARE(f.controller->payload()->detail.item.title, QStringLiteral("Segundo"));
    QCOMPARE(idsOf(f.controller->payload()->similar), QList<qint64>{50});
    QVERIFY(f.controller->detailFuture()->isReady());
}

// --- selection rules -----------------------------------------------------------

void CatalogDetailControllersTest::sourceLabel_data()
{
    // Blanks at both ends are removed but those inside stay, so "  Canal HD " gives "Canal HD".
    // When nothing is left, the fallback label is used, just as for a missing group.
    QTest::addColumn<QString>("group");
    QTest::addColumn<QString>("label");
    QTest::newRow("no group") << QString() << "Fonte principal";
    QTest::newRow("blank group") << "   "
                                 << "Fonte principal";
    QTest::newRow("trimmed group") << "  Canal HD "
                                   << "Canal HD";
}

void CatalogDetailControllersTest::sourceLabel()
{
    QFETCH(QString, group);
    QFETCH(QString, label);
    QCOMPARE(CatalogDetailSelectionController::sourceLabel(source({.id = 1, .group = group})), label);
}

// Two rules apply in turn. The label of the furthest started episode wins; if no episode has been
// started, the label carried by the most sources does.
void CatalogDetailControllersTest::initialLabel_data()
{
    QTest::addColumn<Sources>("sources");
    QTest::addColumn<QString>("label");

    // Labels carried by 3, 5 and 5 sources, first seen in that order.
    Sources counts;
    int id = 0;
    // A appears 3 times, B and C 5 times each. B is first seen at the second source and C at the
    // third, so B wins the tie. None of these has been played, so counting decides.
    for (const char *group : {"A", "B", "C", "C", "C", "C", "C", "B", "B", "B", "B", "A", "A"})
        counts.append(source({.id = ++id, .group = QString::fromLatin1(group)}));
    QTest::newRow("most carried, first appearance breaks ties") << counts << "B";

    // Season is compared before episode, so S2E4 beats S1E9. S3E1 is further on but has not been
    // started. X is on three of the four sources, yet the started episode outweighs the count.
    QTest::newRow("furthest started episode")
        << Sources{source({.id = 1, .group = "X", .season = 1, .episode = 9, .position = 600}),
                   source({.id = 2, .group = "Y", .season = 2, .episode = 4, .progress = 10.0}),
                   source({.id = 3, .group = "X", .season = 1, .episode = 2}),
                   source({.id = 4, .group = "X", .season = 3, .episode = 1})}
        << "Y";
    // Position 5 is not enough and 6 is, which pins the threshold. Each label occurs once, so the
    // counting rule would have returned X; getting Z shows that the started rule was used.
    QTest::newRow("watched and barely begun do not count as started")
        << Sources{source(
                       {.id = 1, .group = "X", .season = 3, .episode = 1, .position = 900, .watched = true}),
                   source({.id = 2, .group = "Y", .season = 2, .episode = 1, .position = 5}),
                   source({.id = 3, .group = "Z", .season = 1, .episode = 1, .position = 6})}
        << "Z";
    // The null string stands for no selection, which is different from the fallback label of a
    // source without a group.
    QTest::newRow("no sources") << Sources{} << QString();
}

void CatalogDetailControllersTest::initialLabel()
{
    QFETCH(Sources, sources);
    QFETCH(QString, label);
    CatalogDetailSelectionController selection;
    selection.bindDetail(titleWith(QStringLiteral("series"), sources));
    QCOMPARE(selection.selectedSourceLabelText(), label);
    QCOMPARE(selection.hasSelectedSourceLabel(), !label.isNull());
}

// The criteria apply in order: position, then progress, then the time last played, then list
// order. Inactive sources take part only when there is no active one.
void CatalogDetailControllersTest::initialMovieSource_data()
{
    QTest::addColumn<Sources>("sources");
    QTest::addColumn<QVariant>("chosen");

    // Source 3 is furthest at 5000 but inactive, so the choice is between 1200 and 300.
    QTest::newRow("furthest position among active")
        << Sources{source({.id = 1, .position = 1200}), source({.id = 2, .position = 300}),
                   source({.id = 3, .position = 5000, .active = false})}
        << QVariant::fromValue(qint64(1));
    QTest::newRow("progress breaks a position tie")
        << Sources{source({.id = 1, .position = 300, .progress = 10.0}),
                   source({.id = 2, .position = 300, .progress = 40.0})}
        << QVariant::fromValue(qint64(2));
    // Both separators are understood, so 12 January beats 10 January, and the word that is not a
    // date loses to either.
    QTest::newRow("no playback: played last")
        << Sources{source({.id = 1, .lastPlayedAt = QStringLiteral("2026-01-10 08:00:00")}),
                   source({.id = 2, .lastPlayedAt = QStringLiteral("2026-01-12T08:00:00")}),
                   source({.id = 3, .lastPlayedAt = QStringLiteral("ontem")})}
        << QVariant::fromValue(qint64(2));
    // Source 1 has a value, but it is a null string that gives no time. Even a date from 2020
    // ranks above it.
    QTest::newRow("unreadable times sort last")
        << Sources{source({.id = 1, .lastPlayedAt = QString()}),
                   source({.id = 2, .lastPlayedAt = QStringLiteral("2020-05-01 10:00:00")})}
        << QVariant::fromValue(qint64(2));
    QTest::newRow("no time either: first active")
        << Sources{source({.id = 1, .active = false}), source({.id = 2}), source({.id = 3})}
        << QVariant::fromValue(qint64(2));
    // With nothing active, both sources compete. The watched one wins over the one listed first,
    // so being watched counts before list order does.
    QTest::newRow("none active: the same rules over all")
        << Sources{source({.id = 1, .active = false}), source({.id = 2, .watched = true, .active = false})}
        << QVariant::fromValue(qint64(2));
    // An empty QVariant means that no source is selected.
    QTest::newRow("no sources") << Sources{} << QVariant();
}

void CatalogDetailControllersTest::initialMovieSource()
{
    QFETCH(Sources, sources);
    QFETCH(QVariant, chosen);
    CatalogDetailSelectionController selection;
    QSignalSpy changed(&selection, &CatalogDetailSelectionController::changed);
    selection.bindDetail(titleWith(QStringLiteral("movie"), sources));
    QCOMPARE(selection.selectedMovieSourceIdValue(), chosen);
    QCOMPARE(selection.sources(), sources);
    // Binding sets the selection without a notification, so whoever binds has to read the new
    // state itself.
    QCOMPARE(changed.count(), 0);
}

// For a series the position plays no part: source 10 has the earlier episode and 900 s of
// playback, yet the first in the list is taken.
void CatalogDetailControllersTest::bindSeriesSelectsFirstSource()
{
    CatalogDetailSelectionController selection;
    selection.bindDetail(titleWith(QStringLiteral("series"),
                                   {source({.id = 30, .season = 1, .episode = 3}),
                                    source({.id = 10, .season = 1, .episode = 1, .position = 900})}));
    QCOMPARE(selection.selectedMovieSourceId(), std::optional<qint64>(30));
}

void CatalogDetailControllersTest::parseDateTime_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QDateTime>("expected");
    // A text without a zone is read as local time, so the expected value is built as local time
    // too. Only the row ending in Z is taken as UTC.
    const QDateTime local(QDate(2026, 1, 15), QTime(10, 30, 0));
    QTest::newRow("blank between") << "2026-01-15 10:30:00" << local;
    QTest::newRow("T between") << "2026-01-15T10:30:00" << local;
    QTest::newRow("fractions") << "2026-01-15T10:30:00.250" << local.addMSecs(250);
    QTest::newRow("zone") << "2026-01-15T10:30:00Z" << QDateTime(QDate(2026, 1, 15), QTime(10, 30), Qt::UTC);
    QTest::newRow("unreadable") << "15/01/2026" << QDateTime();
    QTest::newRow("empty") << "" << QDateTime();
}

void CatalogDetailControllersTest::parseDateTime()
{
    QFETCH(QString, text);
    QFETCH(QDateTime, expected);
    // An empty result becomes an invalid QDateTime, which lets the unreadable rows share the same
    // comparison.
    const QDateTime parsed = episode_to_play::parseDateTime(text).value_or(QDateTime());
    QCOMPARE(parsed.isValid(), expected.isValid());
    // Comparing milliseconds since the epoch checks the instant itself, whichever time zone each
    // object is expressed in.
    if (expected.isValid())
        QCOMPARE(parsed.toMSecsSinceEpoch(), expected.toMSecsSinceEpoch());
}

// Copies of an episode are the sources with the same season and episode, whatever their label. An
// update to source 1 must therefore reach source 2 as well, but not source 3.
void CatalogDetailControllersTest::replaceSourcePatchesEveryCopy()
{
    CatalogDetailSelectionController selection;
    // Watches the model throughout the test and reports a test failure if its signals and its
    // contents ever disagree.
    QAbstractItemModelTester tester(selection.sourceModel(),
                                    QAbstractItemModelTester::FailureReportingMode::QtTest);
    const QString done = QStringLiteral("2026-01-01T10:00:00");
    Sources sources{source({.id = 1, .group = "A", .season = 1, .episode = 2, .watched = true}),
                    source({.id = 2, .group = "B", .season = 1, .episode = 2, .watched = true}),
                    source({.id = 3, .group = "A", .season = 1, .episode = 3, .watched = true})};
    for (CatalogSourceModel &s : sources)
        s.completedAt = done;
    selection.bindDetail(titleWith(QStringLiteral("series"), sources));
    // The label chosen is not that of the updated source, so the check below shows that an update
    // leaves the user's choice alone.
    selection.selectSourceLabel(QStringLiteral("B"));

    QSignalSpy dataChanged(selection.sourceModel(), &QAbstractItemModel::dataChanged);
    QSignalSpy reset(selection.sourceModel(), &QAbstractItemModel::modelReset);
    CatalogSourceModel updated = sources.at(0);
    updated.isWatched = false;
    // Because the update is unwatched, a missing completion time clears the one in each copy. For
    // a watched update a missing time means the opposite: keep what is there.
    updated.completedAt.reset();
    updated.positionSeconds = 120;
    updated.durationSeconds = 2400;
    updated.progressPercent = 5.0;
    updated.lastPlayedAt = QStringLiteral("2026-01-15T12:00:00");
    selection.replaceSource(updated);

    const Sources now = selection.sources();
    for (int row : {0, 1}) {
        QVERIFY(!now.at(row).isWatched);
        QVERIFY(!now.at(row).completedAt);
        QCOMPARE(now.at(row).positionSeconds, std::optional<qint64>(120));
        QCOMPARE(now.at(row).durationSeconds, std::optional<qint64>(2400));
        QCOMPARE(now.at(row).lastPlayedAt, updated.lastPlayedAt);
    }
    // Only the playback state is carried over; a copy keeps its own group title.
    QCOMPARE(now.at(1).groupTitle, std::optional<QString>(QStringLiteral("B")));
    QCOMPARE(now.at(2), sources.at(2)); // another episode
    QCOMPARE(selection.selectedSourceLabelText(), QStringLiteral("B"));
    // One signal for each of the two changed rows and no reset, since a reset would make attached
    // views drop their current item and selection.
    QCOMPARE(dataChanged.count(), 2);
    QCOMPARE(reset.count(), 0);
}

void CatalogDetailControllersTest::replaceSourceKeepsMissingValues()
{
    CatalogDetailSelectionController selection;
    CatalogSourceModel original = source({.id = 7, .position = 300, .progress = 12.0});
    original.durationSeconds = 3000;
    original.lastPlayedAt = QStringLiteral("2026-01-02 10:00:00");
    original.completedAt = QStringLiteral("2026-01-02 11:00:00");
    selection.bindDetail(titleWith(QStringLiteral("movie"), {original, source({.id = 8})}));

    // A watched update without values of its own keeps the copy's, and its
    // completion time; an episode-less update matches by id only.
    CatalogSourceModel updated = source({.id = 7, .watched = true});
    selection.replaceSource(updated);
    const CatalogSourceModel now = selection.sources().at(0);
    QVERIFY(now.isWatched);
    QCOMPARE(now.positionSeconds, original.positionSeconds);
    QCOMPARE(now.durationSeconds, original.durationSeconds);
    QCOMPARE(now.progressPercent, original.progressPercent);
    QCOMPARE(now.lastPlayedAt, original.lastPlayedAt);
    QCOMPARE(now.completedAt, original.completedAt);
    // Source 8 has no season or episode either. Treating two missing numbers as equal would have
    // marked it watched as well.
    QVERIFY(!selection.sources().at(1).isWatched);

    // A completion time given in the update replaces the kept one.
    updated.completedAt = QStringLiteral("2026-01-15T09:00:00");
    selection.replaceSource(updated);
    QCOMPARE(selection.sources().at(0).completedAt, updated.completedAt);
}

// The flags in affected follow the order of the sources built in the test. The series and season
// buttons reach only sources with both a season and an episode, so the second source is left out
// even for season 1.
void CatalogDetailControllersTest::watchedButtons_data()
{
    QTest::addColumn<QString>("button");
    QTest::addColumn<bool>("watched");
    QTest::addColumn<QList<bool>>("affected");

    // Sources: S1E1, S1 without episode, S2E1, no season or episode.
    QTest::newRow("all sources") << "all" << true << QList<bool>{true, true, true, true};
    QTest::newRow("series") << "series" << true << QList<bool>{true, false, true, false};
    QTest::newRow("season 1") << "season" << true << QList<bool>{true, false, false, false};
    QTest::newRow("season 1 unwatched") << "season" << false << QList<bool>{true, false, false, false};
}

void CatalogDetailControllersTest::watchedButtons()
{
    QFETCH(QString, button);
    QFETCH(bool, watched);
    QFETCH(QList<bool>, affected);

    FakeClock clock;
    // This becomes the completion time. The 789 ms are there to check that the written text keeps
    // its fractions.
    clock.setNow(QDateTime(QDate(2026, 2, 3), QTime(4, 5, 6, 789)));
    // Each source starts in the state opposite to the target, with some position and progress, so
    // every affected one has to change visibly.
    const auto played = [watched](qint64 id, std::optional<qint64> season, std::optional<qint64> episode) {
        return source({.id = id,
                       .season = season,
                       .episode = episode,
                       .position = 100,
                       .progress = 20.0,
                       .watched = !watched});
    };
    Sources sources{played(1, 1, 1), played(2, 1, std::nullopt), played(3, 2, 1),
                    played(4, std::nullopt, std::nullopt)};
    for (CatalogSourceModel &s : sources) {
        s.durationSeconds = 1800;
        // When the target is unwatched the sources start as watched, and so need a completion time
        // that can be cleared.
        s.completedAt = watched ? std::nullopt : std::optional(QStringLiteral("2026-01-01T00:00:00"));
    }
    CatalogDetailSelectionController selection;
    selection.bindDetail(titleWith(QStringLiteral("series"), sources));
    QSignalSpy changed(&selection, &CatalogDetailSelectionController::changed);

    if (button == QLatin1String("all"))
        selection.setAllSourcesWatched(watched);
    else if (button == QLatin1String("series"))
        selection.setSeriesWatched(watched);
    else
        selection.setSeasonWatched(1, watched);
    // One signal for each button press, however many sources it changes; the first row alters
    // four.
    QCOMPARE(changed.count(), 1);

    for (int i = 0; i < sources.size(); ++i) {
        const CatalogSourceModel &now = selection.sources().at(i);
        // Sources outside the button's reach must stay equal in every compared field, not only in
        // the watched flag.
        if (!affected.at(i)) {
            QCOMPARE(now, sources.at(i));
            continue;
        }
        QCOMPARE(now.isWatched, watched);
        // Progress goes to 100 or 0, while the position goes from 100 to 0 in both directions. The
        // duration is not touched, and the completion time is set or cleared along with the flag.
        QCOMPARE(now.progressPercent, std::optional(watched ? 100.0 : 0.0));
        QCOMPARE(now.positionSeconds, std::optional<qint64>(0));
        QCOMPARE(now.durationSeconds, std::optional<qint64>(1800));
        QCOMPARE(now.completedAt,
                 watched ? std::optional(QStringLiteral("2026-02-03T04:05:06.789")) : std::nullopt);
    }
}

void CatalogDetailControllersTest::choicesNotify()
{
    CatalogDetailSelectionController selection;
    const Sources sources{source({.id = 1, .group = "A"}), source({.id = 2, .group = "B"})};
    selection.bindDetail(titleWith(QStringLiteral("movie"), sources));
    // The spies are created after binding. Each label occurs once, so A is selected by then and
    // choosing B is a real change.
    QSignalSpy changed(&selection, &CatalogDetailSelectionController::changed);
    QSignalSpy labelChanged(&selection, &CatalogDetailSelectionController::selectedSourceLabelChanged);
    selection.selectSourceLabel(QStringLiteral("B"));
    selection.selectMovieSource(sources.at(1));
    // Each of the two choices notifies once. Choosing a movie source leaves the label as it is, so
    // the label signal comes only from the first.
    QCOMPARE(changed.count(), 2);
    QCOMPARE(labelChanged.count(), 1);
    QCOMPARE(selection.selectedSourceLabelText(), QStringLiteral("B"));
    QCOMPARE(selection.selectedMovieSourceIdValue(), QVariant(qint64(2)));
    // Works for any bound source, not just the selected one.
    QCOMPARE(selection.labelOf(sources.at(0)), QStringLiteral("A"));
    const CatalogSourceListModel *model = selection.sourceModel();
    QCOMPARE(model->data(model->index(1), CatalogSourceListModel::SourceLabelRole),
             QVariant(QStringLiteral("B")));
}

// Runs the tests with a QCoreApplication and no GUI. The include below brings in the meta-object
// code, which is needed here because the Q_OBJECT class is declared in a source file and not in a
// header.
QTEST_GUILESS_MAIN(CatalogDetailControllersTest)
#include "tst_catalog_detail_controllers.moc"
