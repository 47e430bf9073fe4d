// The continue-watching row's choice of what to play, over small playlists:
// what counts as started, group labels, the play-time order, the group to
// play, the one entry per episode with the merged state of its copies, the
// episode to play and the source of a movie or a series.

#include "controller/catalog/EpisodeToPlay.h"
#include "controller/home/ContinueWatchingRules.h"
#include "support/FakeClock.h"

#include <QTest>

#include <optional>

using namespace telvora;
using namespace telvora::test;
using namespace telvora::continue_watching;
namespace to_play = telvora::episode_to_play;

using Text = std::optional<QString>;
using Sources = QList<CatalogSourceModel>;
using Ids = QList<qint64>;
// Lets the aliases be column types for addColumn() and QFETCH(). The macro has to stand outside
// any namespace and before the first use of the type.
Q_DECLARE_METATYPE(Text)
Q_DECLARE_METATYPE(Sources)

namespace {

// The three readable times differ in form on purpose: a space or a T between date and time, with
// or without milliseconds. In time they run yesterday, today, later.
const QString yesterday = QStringLiteral("2026-01-10 20:00:00");
const QString today = QStringLiteral("2026-01-11T20:00:00");
const QString later = QStringLiteral("2026-01-11 21:30:00.250");
const QString unreadable = QStringLiteral("ontem");
// The fake clock's time, and below it the same moment as text. The two must be changed together:
// 89 milliseconds are written as .089.
const QDateTime fixedNow(QDate(2026, 3, 4), QTime(5, 6, 7, 89));
const QString fixedNowText = QStringLiteral("2026-03-04T05:06:07.089");

// A playlist entry, active and unplayed unless told otherwise.
class Src
{
public:
    // Without a season and an episode the entry is unnumbered. The raw title is the same for each
    // entry, so two copies of an episode tie in the episode order unless a test changes it.
    Src(qint64 id, std::optional<qint64> season = std::nullopt, std::optional<qint64> episode = std::nullopt)
    {
        m.id = id;
        m.rawTitle = QStringLiteral("Serie");
        m.seasonNumber = season;
        m.episodeNumber = episode;
        m.isActive = true;
    }
    // Each setter changes one field and returns the object for chaining. None implies another:
    // watched() sets neither a progress nor a completion time, so a test that needs them has to
    // say so.
    Src &group(const QString &title) { m.groupTitle = title; return *this; }
    Src &progress(double percent) { m.progressPercent = percent; return *this; }
    Src &position(qint64 seconds) { m.positionSeconds = seconds; return *this; }
    Src &duration(qint64 seconds) { m.durationSeconds = seconds; return *this; }
    Src &played(const QString &at) { m.lastPlayedAt = at; return *this; }
    Src &completed(const QString &at) { m.completedAt = at; return *this; }
    Src &watched() { m.isWatched = true; return *this; }
    Src &inactive() { m.isActive = false; return *this; }
    // Lets an Src stand directly in a Sources list. A test row's << takes the exact type it is
    // given and does no conversion, which is why single sources are wrapped in
    // CatalogSourceModel(...) there.
    operator CatalogSourceModel() const { return m; }

private:
    CatalogSourceModel m;
};

// Keeps the list order, so a comparison checks the sequence as well as the choice.
Ids idsOf(const Sources &sources)
{
    Ids ids;
    for (const CatalogSourceModel &source : sources)
        ids.append(source.id);
    return ids;
}

// Stands for "nothing chosen" as -1, so fixture ids have to be positive.
qint64 idOf(const std::optional<CatalogSourceModel> &source)
{
    return source ? source->id : -1;
}

// A comparator promises just the sign of its result, not its size. A result of 7 becomes 1, -7
// becomes -1 and 0 stays 0.
int sign(int value)
{
    return (value > 0) - (value < 0);
}

// The content type decides between the movie rule and the series rule. The item's id is fixed
// because no expectation depends on it.
CatalogDetailModel detailOf(const QString &contentType, const Sources &sources)
{
    CatalogDetailModel detail;
    detail.item.id = 7;
    detail.item.contentType = contentType;
    detail.sources = sources;
    return detail;
}

} // namespace

// The smaller rules are tested one by one on lists of sources. watchingSource() then puts a whole
// title through the choice, where group, merged state and episode act together. A failure there
// alone points at how the rules are combined.
class TestContinueWatchingRules : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void hasStarted_data();
    void hasStarted();
    void sourceLabel_data();
    void sourceLabel();
    void latestFirst_data();
    void latestFirst();
    void compareEpisodes();
    void initialSourceLabel_data();
    void initialSourceLabel();
    void episodesForLabel_data();
    void episodesForLabel();
    void canonicalState_data();
    void canonicalState();
    void smartEpisode_data();
    void smartEpisode();
    void watchingSource_data();
    void watchingSource();
};

void TestContinueWatchingRules::hasStarted_data()
{
    QTest::addColumn<CatalogSourceModel>("source");
    QTest::addColumn<bool>("started");

    QTest::newRow("untouched") << CatalogSourceModel(Src(1)) << false;
    // The position has to be above 5 seconds: 5 is still untouched and 6 counts as started.
    QTest::newRow("5 s is not yet") << CatalogSourceModel(Src(1).position(5)) << false;
    QTest::newRow("6 s") << CatalogSourceModel(Src(1).position(6)) << true;
    // Progress above zero is enough by itself. No position is set here.
    QTest::newRow("any percent") << CatalogSourceModel(Src(1).progress(0.5)) << true;
    QTest::newRow("0 % and 0 s") << CatalogSourceModel(Src(1).progress(0).position(0)) << false;
    // The watched mark wins over both 40 % and 600 seconds, so a finished source is never taken as
    // one to resume.
    QTest::newRow("watched with progress")
        << CatalogSourceModel(Src(1).progress(40).position(600).watched()) << false;
}

void TestContinueWatchingRules::hasStarted()
{
    QFETCH(CatalogSourceModel, source);
    QFETCH(bool, started);
    QCOMPARE(to_play::hasStarted(source), started);
}

void TestContinueWatchingRules::sourceLabel_data()
{
    QTest::addColumn<Text>("groupTitle");
    QTest::addColumn<QString>("label");

    QTest::newRow("trimmed") << Text(QStringLiteral("  Filmes HD \t")) << QStringLiteral("Filmes HD");
    // This and the two rows after it all end in the same fallback label: a title that is there but
    // blank counts like one that is absent.
    QTest::newRow("missing") << Text() << QStringLiteral("Fonte principal");
    QTest::newRow("empty") << Text(QString()) << QStringLiteral("Fonte principal");
    QTest::newRow("blank") << Text(QStringLiteral("   ")) << QStringLiteral("Fonte principal");
}

void TestContinueWatchingRules::sourceLabel()
{
    QFETCH(Text, groupTitle);
    QFETCH(QString, label);
    CatalogSourceModel source = Src(1);
    // Set on the model directly because Src::group() takes a plain string and could not express an
    // absent title.
    source.groupTitle = groupTitle;
    QCOMPARE(_continueSourceLabel(source), label);
}

void TestContinueWatchingRules::latestFirst_data()
{
    QTest::addColumn<Text>("a");
    QTest::addColumn<Text>("b");
    QTest::addColumn<int>("order"); // sign: negative when a comes first

    QTest::newRow("later first") << Text(today) << Text(yesterday) << -1;
    QTest::newRow("earlier after") << Text(yesterday) << Text(later) << 1;
    // The two texts differ in the space and the T but name one moment, so the result must be 0. A
    // comparison of the texts would put the space first.
    QTest::newRow("same moment in both forms")
        << Text(QStringLiteral("2026-01-11 20:00:00")) << Text(today) << 0;
    QTest::newRow("both missing") << Text() << Text() << 0;
    // An absent time goes after any readable one, so `a` comes second and the sign is positive.
    QTest::newRow("only a missing") << Text() << Text(yesterday) << 1;
    QTest::newRow("only b missing") << Text(yesterday) << Text() << -1;
    // A text that is no date is treated as absent and not as an error. The next row checks that it
    // then ties with a truly absent one.
    QTest::newRow("unreadable counts as missing") << Text(unreadable) << Text(yesterday) << 1;
    QTest::newRow("unreadable and missing tie") << Text(unreadable) << Text() << 0;
}

void TestContinueWatchingRules::latestFirst()
{
    QFETCH(Text, a);
    QFETCH(Text, b);
    QFETCH(int, order);
    CatalogSourceModel left = Src(1);
    CatalogSourceModel right = Src(2);
    left.lastPlayedAt = a;
    right.lastPlayedAt = b;
    QCOMPARE(sign(to_play::compareLatestPlayedFirst(left, right)), order);
    // Swapping the sides must flip the sign. Sorting with a comparator that breaks this rule gives
    // no reliable order.
    QCOMPARE(sign(to_play::compareLatestPlayedFirst(right, left)), -order);
}

void TestContinueWatchingRules::compareEpisodes()
{
    const CatalogSourceModel s1e10 = Src(1, 1, 10);
    const CatalogSourceModel s2e1 = Src(2, 2, 1);
    const CatalogSourceModel unnumbered = Src(3);
    // The same episode as s1e10 with another raw title, so nothing but the title can decide
    // between them.
    CatalogSourceModel s1e10b = Src(4, 1, 10);
    s1e10b.rawTitle = QStringLiteral("Serie B");

    // The season decides before the episode number: 1x10 comes before 2x1 although 10 is greater
    // than 1.
    QVERIFY(to_play::compareEpisodes(s1e10, s2e1) < 0);
    QVERIFY(to_play::compareEpisodes(unnumbered, Src(5, 0, 1)) < 0); // absent counts as 0
    QVERIFY(to_play::compareEpisodes(s1e10, s1e10b) < 0);            // then the raw title
    // The ids 1 and 6 differ and the result is still 0, so the id is no tie-breaker.
    QCOMPARE(to_play::compareEpisodes(s1e10, Src(6, 1, 10)), 0);
}

void TestContinueWatchingRules::initialSourceLabel_data()
{
    QTest::addColumn<Sources>("sources");
    QTest::addColumn<Text>("label");

    const QString a = QStringLiteral("Grupo A");
    const QString b = QStringLiteral("Grupo B");

    // Two episodes are started, 2x1 in group B and 1x3 in group A. The furthest one decides, so B
    // wins although A holds three of the four entries.
    QTest::newRow("group of the furthest started episode")
        << Sources{Src(1, 1, 1).group(a), Src(2, 1, 2).group(a), Src(3, 2, 1).group(b).progress(10),
                   Src(4, 1, 3).group(a).position(60)}
        << Text(b);
    // Both entries are 1x1 and started. Of equal episodes the one listed last gives the label.
    QTest::newRow("furthest tie: the later listed")
        << Sources{Src(1, 1, 1).group(a).progress(5), Src(2, 1, 1).group(b).progress(5)} << Text(b);
    // The watched entry does not count as started even at 100 %, which leaves none started. The
    // size of the groups then decides: two entries in A against one in B.
    QTest::newRow("watched is not started: largest group")
        << Sources{Src(1, 1, 1).group(b).watched().progress(100), Src(2, 1, 1).group(a), Src(3, 1, 2).group(a)}
        << Text(a);
    // Two entries each, so the size does not decide. B appears first in the list and is taken.
    QTest::newRow("equal groups: the one listed first")
        << Sources{Src(1, 1, 1).group(b), Src(2, 1, 1).group(a), Src(3, 1, 2).group(a), Src(4, 1, 2).group(b)}
        << Text(b);
    // Entries without a title form a group under the fallback label. It has one entry, as A does,
    // and is listed first.
    QTest::newRow("no group title") << Sources{Src(1, 1, 1), Src(2, 1, 2).group(a)}
                                    << Text(QStringLiteral("Fonte principal"));
    // An empty playlist gives no label at all, not the fallback label.
    QTest::newRow("no sources") << Sources{} << Text();
}

void TestContinueWatchingRules::initialSourceLabel()
{
    QFETCH(Sources, sources);
    QFETCH(Text, label);
    QCOMPARE(_continueInitialSourceLabel(sources), label);
}

void TestContinueWatchingRules::episodesForLabel_data()
{
    QTest::addColumn<Sources>("sources");
    QTest::addColumn<Text>("label");
    QTest::addColumn<Ids>("ids");

    const QString a = QStringLiteral("A");
    const QString b = QStringLiteral("B");
    // Copies per episode: 1x1 is 2 and 5, both in A; 1x2 is 1 in A with 3 and 4 in B; 1x3 is 6 in
    // A. The expected ids below are in episode order, not in list order.
    const Sources twoGroups{Src(1, 1, 2).group(a), Src(2, 1, 1).group(a), Src(3, 1, 2).group(b),
                            Src(4, 1, 2).group(b), Src(5, 1, 1).group(a), Src(6, 1, 3).group(a)};

    // 1x1 has no copy in B and falls back to its first copy, 2. 1x2 has copies 3 and 4 in B and
    // takes the last, 4. 1x3 falls back to 6.
    QTest::newRow("chosen group: its last copy, others fall back to the first")
        << twoGroups << Text(b) << Ids{2, 4, 6};
    // Within the chosen group the last copy wins again: 1x1 gives 5 instead of 2.
    QTest::newRow("other group") << twoGroups << Text(a) << Ids{5, 1, 6};
    QTest::newRow("no label: first copies in episode order") << twoGroups << Text() << Ids{2, 1, 6};
    QTest::newRow("unknown label: first copies") << twoGroups << Text(QStringLiteral("C")) << Ids{2, 1, 6};
    // A season without an episode, or the reverse, is not enough. Of the four entries only 2x1 has
    // both numbers.
    QTest::newRow("entries without both numbers are left out")
        << Sources{Src(1), Src(2, 1, std::nullopt), Src(3, std::nullopt, 1), Src(4, 2, 1)} << Text()
        << Ids{4};
    // The label does match both entries, as they have no group title, but without numbers there is
    // no episode to return.
    QTest::newRow("nothing numbered") << Sources{Src(1), Src(2)} << Text(QStringLiteral("Fonte principal"))
                                      << Ids{};
    // Season 1 comes first, and within it 2 goes before 10 because the numbers are compared as
    // numbers.
    QTest::newRow("seasons before episodes")
        << Sources{Src(1, 2, 1), Src(2, 1, 10), Src(3, 1, 2)} << Text() << Ids{3, 2, 1};
}

void TestContinueWatchingRules::episodesForLabel()
{
    QFETCH(Sources, sources);
    QFETCH(Text, label);
    QFETCH(Ids, ids);
    QCOMPARE(idsOf(_continueEpisodesForLabel(sources, label)), ids);
}

void TestContinueWatchingRules::canonicalState_data()
{
    QTest::addColumn<Sources>("sources"); // the first is the source
    QTest::addColumn<CatalogSourceModel>("expected");

    const QString done = QStringLiteral("2026-01-09T22:00:00");
    const QString done2 = QStringLiteral("2026-01-10T23:00:00");

    // Copy 2 is watched, so its position, duration and completion time replace the source's and
    // the progress becomes 100, which no copy had. The group stays A. The play time is the latest
    // among the copies of 1x1; the later one of entry 3 belongs to 1x2 and is ignored.
    QTest::newRow("watched in another group: watched at 100 %")
        << Sources{Src(1, 1, 1).group(QStringLiteral("A")).progress(30).position(300).played(yesterday),
                   Src(2, 1, 1).group(QStringLiteral("B")).watched().position(2500).duration(2600)
                       .completed(done).played(today),
                   Src(3, 1, 2).watched().played(later)}
        << CatalogSourceModel(Src(1, 1, 1).group(QStringLiteral("A")).watched().progress(100).position(2500)
                                  .duration(2600).completed(done).played(today));
    // Copies 2 and 3 are both watched. The position 200 and the completion time come from copy 3.
    QTest::newRow("the last watched copy gives its values")
        << Sources{Src(1, 1, 1), Src(2, 1, 1).watched().position(100).completed(done),
                   Src(3, 1, 1).watched().position(200).completed(done2)}
        << CatalogSourceModel(Src(1, 1, 1).watched().progress(100).position(200).completed(done2));
    // The watched copy has neither a position nor a completion time. The position 50 stays the
    // source's own, and the completion time is read from the clock, here the fake one.
    QTest::newRow("watched without a completion time: now")
        << Sources{Src(1, 1, 1).position(50), Src(2, 1, 1).watched()}
        << CatalogSourceModel(Src(1, 1, 1).watched().progress(100).position(50).completed(fixedNowText));
    // No copy is watched, so the first one with progress, copy 2, gives 20 %, 200 and 1000. The
    // play time is chosen apart from that: the unreadable text is passed over and copy 3 gives
    // today. The source's old completion time is dropped.
    QTest::newRow("progress of the first progressed copy, time of the latest")
        << Sources{Src(1, 1, 1).completed(done).played(yesterday),
                   Src(2, 1, 1).progress(20).position(200).duration(1000).played(unreadable),
                   Src(3, 1, 1).progress(60).position(600).duration(1000).played(today)}
        << CatalogSourceModel(Src(1, 1, 1).progress(20).position(200).duration(1000).played(today));
    // The copy brings 15 % and nothing else. An absent value must not erase the position, duration
    // and play time the source already has.
    QTest::newRow("values the copy lacks stay the source's own")
        << Sources{Src(1, 1, 1).position(90).duration(1200).played(yesterday), Src(2, 1, 1).progress(15)}
        << CatalogSourceModel(Src(1, 1, 1).progress(15).position(90).duration(1200).played(yesterday));
    // Copies 2 and 3 were played at the same moment. The text of the one listed first is kept as
    // written, with its space and not turned into the T form.
    QTest::newRow("equal times: the earlier copy's text")
        << Sources{Src(1, 1, 1), Src(2, 1, 1).progress(10).played(QStringLiteral("2026-01-11 20:00:00")),
                   Src(3, 1, 1).played(today)}
        << CatalogSourceModel(Src(1, 1, 1).progress(10).played(QStringLiteral("2026-01-11 20:00:00")));
    // Nothing is merged when the source itself is the first copy with progress. Even the play time
    // stays at yesterday although copy 2 was played today.
    QTest::newRow("the source is the first progressed copy: unchanged")
        << Sources{Src(1, 1, 1).progress(20).played(yesterday), Src(2, 1, 1).progress(80).played(today)}
        << CatalogSourceModel(Src(1, 1, 1).progress(20).played(yesterday));
    // A copy must match in both season and episode: 1x2 shares the season and 2x1 the episode
    // number, and neither touches 1x1.
    QTest::newRow("other episodes do not count")
        << Sources{Src(1, 1, 1), Src(2, 1, 2).watched(), Src(3, 2, 1).progress(50)}
        << CatalogSourceModel(Src(1, 1, 1));
}

void TestContinueWatchingRules::canonicalState()
{
    QFETCH(Sources, sources);
    QFETCH(CatalogSourceModel, expected);
    // The merge takes no clock as an argument, so the fake has to exist and be set before the
    // call. Otherwise the row that expects the current time could not have a fixed result.
    FakeClock clock;
    clock.setNow(fixedNow);
    const CatalogSourceModel merged = _continueWithCanonicalEpisodeState(sources.first(), sources);
    // The fields the merge may touch are compared one by one, so a failure names the field. The
    // whole comparison at the end then catches a change of anything else, such as the id or the
    // group.
    QCOMPARE(merged.isWatched, expected.isWatched);
    QCOMPARE(merged.progressPercent, expected.progressPercent);
    QCOMPARE(merged.positionSeconds, expected.positionSeconds);
    QCOMPARE(merged.durationSeconds, expected.durationSeconds);
    QCOMPARE(merged.completedAt, expected.completedAt);
    QCOMPARE(merged.lastPlayedAt, expected.lastPlayedAt);
    QVERIFY(merged == expected); // nothing else changed
}

void TestContinueWatchingRules::smartEpisode_data()
{
    QTest::addColumn<Sources>("episodes");
    QTest::addColumn<qint64>("id");

    QTest::newRow("no episodes") << Sources{} << qint64(-1);
    // The latest play time decides, not the furthest episode: 1x2 is resumed although 1x3 has more
    // progress.
    QTest::newRow("last played with progress")
        << Sources{Src(1, 1, 1), Src(2, 1, 2).progress(30).played(today), Src(3, 1, 3).progress(50).played(yesterday)}
        << qint64(2);
    // The list is out of order on purpose. The one after 1x3 is found by episode number, which
    // gives 1x4 at the front of the list.
    QTest::newRow("last played and watched: the next one")
        << Sources{Src(4, 1, 4), Src(3, 1, 3).watched().played(today), Src(2, 1, 2).progress(10).played(yesterday)}
        << qint64(4);
    // The step to the next episode crosses the season: after 1x2 comes 2x1.
    QTest::newRow("watched at the end of a season: next season")
        << Sources{Src(1, 1, 1).watched().played(yesterday), Src(2, 1, 2).watched().played(later), Src(3, 2, 1)}
        << qint64(3);
    // There is nothing after 1x3, so it is offered again. The unwatched 1x1 and 1x2 before it are
    // not gone back to.
    QTest::newRow("watched final episode: itself again")
        << Sources{Src(1, 1, 1), Src(2, 1, 2), Src(3, 1, 3).watched().played(today)} << qint64(3);
    // 1x3 was played last but has neither progress nor a position. Of the started 1x1 (120 s) and
    // 1x2 (40 s) the further episode wins, not the longer position.
    QTest::newRow("last played without progress: the furthest started")
        << Sources{Src(1, 1, 1).position(120), Src(2, 1, 2).position(40).played(yesterday), Src(3, 1, 3).played(today),
                   Src(4, 1, 4)}
        << qint64(2);
    // With no started episode to resume, the search begins again from the front and skips the
    // watched 1x1.
    QTest::newRow("last played without progress, none started: first unwatched")
        << Sources{Src(1, 1, 1).watched(), Src(2, 1, 2), Src(3, 1, 3).played(today)} << qint64(2);
    QTest::newRow("nothing played: first unwatched")
        << Sources{Src(1, 1, 1).watched(), Src(2, 1, 2).watched(), Src(3, 1, 3), Src(4, 1, 4)} << qint64(3);
    QTest::newRow("everything watched, nothing played: the final one")
        << Sources{Src(1, 1, 1).watched(), Src(2, 1, 2).watched()} << qint64(2);
    // Both were played at the same moment in different text forms. The tie goes to 1x1 by episode
    // order although 1x2 is listed first.
    QTest::newRow("equal play times: the earlier episode")
        << Sources{Src(2, 1, 2).progress(10).played(today), Src(1, 1, 1).progress(10).played(QStringLiteral("2026-01-11 20:00:00"))}
        << qint64(1);
    // No entry has a readable time, so the unreadable one makes 1x1 the last played. It is
    // watched, so the next is 1x2. If that text were ignored, the started 1x3 would be chosen.
    QTest::newRow("an unreadable time counts only without a readable one")
        << Sources{Src(1, 1, 1).watched().played(unreadable), Src(2, 1, 2), Src(3, 1, 3).progress(5)}
        << qint64(2);
}

void TestContinueWatchingRules::smartEpisode()
{
    QFETCH(Sources, episodes);
    QFETCH(qint64, id);
    QCOMPARE(idOf(to_play::continueWatchingEpisode(episodes)), id);
}

void TestContinueWatchingRules::watchingSource_data()
{
    QTest::addColumn<QString>("contentType");
    QTest::addColumn<Sources>("sources");
    QTest::addColumn<qint64>("id");

    const QString movie = QStringLiteral("movie");
    const QString series = QStringLiteral("series");
    const QString a = QStringLiteral("A");
    const QString b = QStringLiteral("B");

    QTest::newRow("no sources") << movie << Sources{} << qint64(-1);
    // Inactive sources are left out before the choice, so progress on one does not bring it back.
    QTest::newRow("no active source") << movie << Sources{Src(1).progress(50).inactive()} << qint64(-1);
    QTest::newRow("movie: the started source")
        << movie << Sources{Src(1), Src(2).progress(40).played(yesterday)} << qint64(2);
    QTest::newRow("movie: never played, the first active")
        << movie << Sources{Src(1).inactive(), Src(2), Src(3)} << qint64(2);
    // All three are started. The play time decides between them: source 3 was played today and
    // wins with 10 % over the 80 % of source 1, and source 2 without a time stays behind.
    QTest::newRow("movie: the most recently started")
        << movie << Sources{Src(1).progress(80).played(yesterday), Src(2).position(30),
                            Src(3).progress(10).played(today)}
        << qint64(3);
    // Neither has a play time, so they tie and the one listed first must stay first.
    QTest::newRow("movie: started ties keep the list order")
        << movie << Sources{Src(1).progress(80), Src(2).progress(10)} << qint64(1);
    QTest::newRow("movie: an inactive source is not played")
        << movie << Sources{Src(1).progress(50).played(today).inactive(), Src(2)} << qint64(2);
    // Watched sources are not started, so none can be resumed. The latest play time is still
    // preferred to the first active source.
    QTest::newRow("movie: watched only, the latest played")
        << movie << Sources{Src(1), Src(2).watched().played(yesterday), Src(3).watched().played(today)}
        << qint64(3);
    // Here the mere presence of a text counts. In the order tested by latestFirst() an unreadable
    // time ties with an absent one instead.
    QTest::newRow("movie: any last-played text beats none")
        << movie << Sources{Src(1), Src(2).played(unreadable)} << qint64(2);
    QTest::newRow("live is played like a movie")
        << QStringLiteral("live") << Sources{Src(1), Src(2).position(60)} << qint64(2);
    QTest::newRow("series: after a watched episode, the next")
        << series << Sources{Src(1, 1, 3).watched().played(today), Src(2, 1, 4), Src(3, 1, 2).watched()}
        << qint64(2);
    QTest::newRow("series: the watched final episode again")
        << series << Sources{Src(1, 1, 2).watched(), Src(2, 1, 3).watched().played(today)} << qint64(2);
    // Progress on an unnumbered entry does not help. A series without complete numbers gives
    // nothing and does not fall back to the movie rule.
    QTest::newRow("series: without numbers, nothing")
        << series << Sources{Src(1).progress(50), Src(2, 1, std::nullopt)} << qint64(-1);
    // Group A is chosen by size, three entries against one, as the watched entry in B is not
    // started. Entry 2 takes over the watched mark and today's play time from its copy in B, so
    // the choice moves on to 1x2, entry 3.
    QTest::newRow("series: watched in another group counts in the chosen one")
        << series << Sources{Src(1, 1, 1).group(b).watched().played(today), Src(2, 1, 1).group(a),
                             Src(3, 1, 2).group(a), Src(4, 1, 3).group(a)}
        << qint64(3);
    // No entry is started or played. B has two entries against one, and its copy of 1x1 is the
    // first unwatched episode.
    QTest::newRow("series: the largest group's copy")
        << series << Sources{Src(1, 1, 1).group(a), Src(2, 1, 1).group(b), Src(3, 1, 2).group(b)}
        << qint64(2);
    // The groups are equal in size and A is listed first, but 30 seconds in entry 3 make B the
    // started group. Its copy of 1x2 is then resumed.
    QTest::newRow("series: the started group's copy")
        << series << Sources{Src(1, 1, 1).group(a), Src(2, 1, 2).group(a), Src(3, 1, 2).group(b).position(30),
                             Src(4, 1, 1).group(b)}
        << qint64(3);
    // Entry 1 would make A the started group if it were counted. It is dropped before the group is
    // chosen, so B is all that remains.
    QTest::newRow("series: inactive copies are not chosen")
        << series << Sources{Src(1, 1, 1).group(a).progress(20).inactive(), Src(2, 1, 1).group(b)}
        << qint64(2);
}

void TestContinueWatchingRules::watchingSource()
{
    QFETCH(QString, contentType);
    QFETCH(Sources, sources);
    QFETCH(qint64, id);
    QCOMPARE(idOf(_continueWatchingSource(detailOf(contentType, sources))), id);
}

QTEST_GUILESS_MAIN(TestContinueWatchingRules)
#include "tst_continue_watching_rules.moc"
