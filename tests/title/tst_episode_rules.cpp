// The title page's episode and source rules over small playlists: the episode
// order, reading and comparing play times, the one row of episodes per source
// group with the merged state of an episode's copies, the episode to offer,
// the watched checks, finding an episode again after a change, the channel
// title and the texts of the source tiles and episode cards.

#include "controller/catalog/EpisodeToPlay.h"
#include "controller/title/EpisodeRules.h"
#include "core/Failure.h"
#include "support/FakeClock.h"

#include <QTest>

#include <optional>
#include <type_traits>

using namespace telvora;
using namespace telvora::test;
namespace rules = telvora::episode_rules;
namespace to_play = telvora::episode_to_play;

using Text = std::optional<QString>;
// Makes the optional text usable as a column type in the test tables. The macro has to stand
// outside any namespace.
Q_DECLARE_METATYPE(Text)

namespace telvora {
// Readable failures when two entries differ.
char *toString(const CatalogSourceModel &s)
{
    // An absent value prints as a dash and an empty text as a pair of quotes, because the rules
    // treat the two differently. The compile-time branch is needed since the lambda serves both
    // texts and numbers, and QString::number would not compile for a text.
    const auto text = [](const auto &value) {
        if (!value)
            return QStringLiteral("-");
        if constexpr (std::is_same_v<std::decay_t<decltype(*value)>, QString>)
            return QStringLiteral("\"%1\"").arg(*value);
        else
            return QString::number(*value);
    };
    // Raw title, episode title, logo and item id are not printed. Two entries that differ in just
    // one of these fail the comparison but print the same line.
    const QString line = QStringLiteral("#%1 group=%2 S%3E%4 watched=%5 progress=%6 position=%7 "
                                        "duration=%8 completed=%9 played=%10")
                             .arg(s.id)
                             .arg(text(s.groupTitle), text(s.seasonNumber), text(s.episodeNumber))
                             .arg(s.isWatched ? QStringLiteral("yes") : QStringLiteral("no"))
                             .arg(text(s.progressPercent), text(s.positionSeconds), text(s.durationSeconds),
                                  text(s.completedAt), text(s.lastPlayedAt));
    // Qt Test frees the returned text with delete[], so it has to come from qstrdup. The function
    // stands in the model's namespace because QCOMPARE finds it through the argument's type.
    return qstrdup(line.toUtf8().constData());
}
} // namespace telvora

namespace {

using Sources = QList<CatalogSourceModel>;
using Ids = QList<qint64>;

// The result always holds a value, even for "". An absent text is written as Text(), so the tables
// can tell empty from absent.
Text txt(const char *text)
{
    return QString::fromUtf8(text);
}

// Play times in order, written in both forms the server uses.
const QString t1 = QStringLiteral("2026-01-10 20:00:00");
const QString t2 = QStringLiteral("2026-01-11T20:00:00");
const QString t3 = QStringLiteral("2026-01-12 20:00:00.500");
const QString doneA = QStringLiteral("2026-01-05T21:00:00");
const QString doneC = QStringLiteral("2026-01-06T21:00:00");
// What the fake clock reads, and its text as the rules write it.
const QDateTime fixedNow(QDate(2026, 3, 4), QTime(5, 6, 7, 89));
// The 89 milliseconds must come out as .089. A text that dropped the leading zero would mean a
// different time.
const QString fixedNowText = QStringLiteral("2026-03-04T05:06:07.089");

// A playlist entry; every copy of a numbered episode shares the raw title
// "Serie" unless told otherwise, so copies tie on all sort keys.
class Src
{
public:
    // Sets the ids and the three sort keys: season, episode and raw title. Group, times and
    // progress stay unset, so each row of a table states just the parts that matter to it.
    Src(qint64 id, std::optional<qint64> season, std::optional<qint64> episode)
    {
        m.id = id;
        m.itemId = 7;
        m.rawTitle = QStringLiteral("Serie");
        m.seasonNumber = season;
        m.episodeNumber = episode;
    }
    // The setters change the object itself and return it for chaining. Where the tables build on a
    // shared entry such as b1, they copy it first with Src(b1), so one row cannot affect another.
    Src &group(const QString &title)
    {
        m.groupTitle = title;
        return *this;
    }
    Src &raw(const QString &title)
    {
        m.rawTitle = title;
        return *this;
    }
    Src &title(const QString &episodeTitle)
    {
        m.episodeTitle = episodeTitle;
        return *this;
    }
    Src &progress(double percent)
    {
        m.progressPercent = percent;
        return *this;
    }
    Src &position(qint64 seconds)
    {
        m.positionSeconds = seconds;
        return *this;
    }
    Src &duration(qint64 seconds)
    {
        m.durationSeconds = seconds;
        return *this;
    }
    // Sets the flag alone, without a percent or a completion time. Rows that expect those after a
    // merge have to write them out.
    Src &watched()
    {
        m.isWatched = true;
        return *this;
    }
    Src &completed(const QString &at)
    {
        m.completedAt = at;
        return *this;
    }
    Src &played(const QString &at)
    {
        m.lastPlayedAt = at;
        return *this;
    }
    Src &logo(const QString &url)
    {
        m.logoUrl = url;
        return *this;
    }
    // The conversion lets entries stand directly in a Sources list. When one is streamed into a
    // table it needs an explicit CatalogSourceModel(...), because Qt Test takes the type from the
    // expression and checks it against the column.
    operator CatalogSourceModel() const { return m; }

private:
    CatalogSourceModel m;
};

// Both numbers are required here. An entry with just one of them, such as a special of season 1,
// is built with Src directly.
Src ep(qint64 id, qint64 season, qint64 episode)
{
    return Src(id, season, episode);
}

// An entry without season or episode number (an extra, a special).
Src extra(qint64 id, const QString &rawTitle)
{
    return Src(id, std::nullopt, std::nullopt).raw(rawTitle);
}

// Comparing ids shows which copies were picked and in what order, and leaves merged watch states
// aside; those have tables of their own.
Ids idsOf(const Sources &sources)
{
    Ids ids;
    for (const CatalogSourceModel &s : sources)
        ids.append(s.id);
    return ids;
}

// -1 for none.
qint64 idOf(const std::optional<CatalogSourceModel> &source)
{
    return source ? source->id : -1;
}

CatalogItemModel itemOf(const QString &contentType, const QString &title = QStringLiteral("Titulo"))
{
    CatalogItemModel item;
    item.id = 7;
    item.contentType = contentType;
    item.title = title;
    return item;
}

} // namespace

// Most rules have a table slot and a check slot of the same name. sortKeepsTiesInOrder and
// smartEpisodeOfNothingFails have no table, as each covers a single case.
class EpisodeRulesTest : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void compareEpisodes_data();
    void compareEpisodes();
    void sortKeepsTiesInOrder();
    void parseDateTime_data();
    void parseDateTime();
    void isAfter_data();
    void isAfter();
    void latestPlayed_data();
    void latestPlayed();

    void episodesForGroup_data();
    void episodesForGroup();
    void episodesForGroupMergeState_data();
    void episodesForGroupMergeState();
    void canonicalState_data();
    void canonicalState();

    void smartEpisode_data();
    void smartEpisode();
    void smartEpisodeOfNothingFails();
    void episodeForSeason_data();
    void episodeForSeason();
    void watched_data();
    void watched();

    void findEpisode_data();
    void findEpisode();
    void nextAfterPlayback_data();
    void nextAfterPlayback();

    void firstSourceLogo_data();
    void firstSourceLogo();
    void liveTitle_data();
    void liveTitle();
    void catalogTitle_data();
    void catalogTitle();
    void sourceGroupCounts_data();
    void sourceGroupCounts();
    void tileLabel_data();
    void tileLabel();
    void movieSourceSubtitle_data();
    void movieSourceSubtitle();
    void episodeLabel_data();
    void episodeLabel();
    void episodeSubtitle_data();
    void episodeSubtitle();
};

// --- order and times ----------------------------------------------------------

void EpisodeRulesTest::compareEpisodes_data()
{
    QTest::addColumn<CatalogSourceModel>("a");
    QTest::addColumn<CatalogSourceModel>("b");
    QTest::addColumn<int>("sign");

    QTest::newRow("season first") << CatalogSourceModel(ep(1, 1, 9)) << CatalogSourceModel(ep(2, 2, 1)) << -1;
    // Compared as texts, "10" would come before "2"; as numbers, episode 10 comes after episode 2.
    QTest::newRow("episode numbers, not texts")
        << CatalogSourceModel(ep(1, 1, 10)) << CatalogSourceModel(ep(2, 1, 2)) << 1;
    // The missing season is read as 0, which is below 1, so the first entry wins although its
    // episode number 5 is higher than 1.
    QTest::newRow("no season counts as season 0")
        << CatalogSourceModel(Src(1, std::nullopt, 5)) << CatalogSourceModel(ep(2, 1, 1)) << -1;
    QTest::newRow("a season without episode number before its episode 1")
        << CatalogSourceModel(Src(1, 1, std::nullopt)) << CatalogSourceModel(ep(2, 1, 1)) << -1;
    QTest::newRow("then the raw title")
        << CatalogSourceModel(ep(1, 1, 1).raw("b")) << CatalogSourceModel(ep(2, 1, 1).raw("a")) << 1;
    // The capital Z has a lower code than the small a. An order that followed the language's
    // alphabet would put "alfa" first.
    QTest::newRow("raw title by code unit: capitals first")
        << CatalogSourceModel(extra(1, "Zeta")) << CatalogSourceModel(extra(2, "alfa")) << -1;
    // The group is not a sort key. Copies of one episode in different groups compare as equal, and
    // their order is then left to the stable sort.
    QTest::newRow("equal in all three")
        << CatalogSourceModel(ep(1, 1, 1).group("A")) << CatalogSourceModel(ep(2, 1, 1).group("B")) << 0;
}

void EpisodeRulesTest::compareEpisodes()
{
    QFETCH(CatalogSourceModel, a);
    QFETCH(CatalogSourceModel, b);
    QFETCH(int, sign);
    // Just the sign of the result is part of the rule, so its size is reduced to -1, 0 or 1.
    // Comparing in both directions checks that swapping the arguments flips the sign, which
    // sorting depends on.
    const auto signOf = [](int c) { return c < 0 ? -1 : (c > 0 ? 1 : 0); };
    QCOMPARE(signOf(to_play::compareEpisodes(a, b)), sign);
    QCOMPARE(signOf(to_play::compareEpisodes(b, a)), -sign);
}

void EpisodeRulesTest::sortKeepsTiesInOrder()
{
    // Entries 1 and 4 are both S1E1 and keep their given order, as do 3 and 2 for S1E2. Group B is
    // listed before A on purpose: a sort that also looked at the group would give 4, 1, 2, 3.
    const Sources sorted = to_play::sortedEpisodes(
        {ep(3, 1, 2).group("B"), ep(1, 1, 1).group("B"), ep(2, 1, 2).group("A"), ep(4, 1, 1).group("A")});
    QCOMPARE(idsOf(sorted), (Ids{1, 4, 3, 2}));
}

void EpisodeRulesTest::parseDateTime_data()
{
    QTest::addColumn<Text>("text");
    QTest::addColumn<QDateTime>("expected"); // invalid for none

    // The time the texts without a zone stand for, read as local time. The rows with a fraction
    // add their milliseconds to it.
    const QDateTime local(QDate(2026, 1, 15), QTime(10, 30));
    QTest::newRow("absent") << Text() << QDateTime();
    QTest::newRow("empty") << txt("") << QDateTime();
    QTest::newRow("blank between, local") << txt("2026-01-15 10:30:00") << local;
    QTest::newRow("T between, local") << txt("2026-01-15T10:30:00") << local;
    QTest::newRow("fraction") << txt("2026-01-15T10:30:00.250") << local.addMSecs(250);
    QTest::newRow("blank and fraction") << txt("2026-01-15 10:30:00.250") << local.addMSecs(250);
    QTest::newRow("zone Z") << txt("2026-01-15T10:30:00Z")
                            << QDateTime(QDate(2026, 1, 15), QTime(10, 30), Qt::UTC);
    QTest::newRow("offset +03:00") << txt("2026-01-15T10:30:00+03:00")
                                   << QDateTime(QDate(2026, 1, 15), QTime(10, 30), Qt::OffsetFromUTC,
                                                3 * 3600);
    // A single digit after the point is a fraction of a second, so .5 is 500 ms and not 5.
    QTest::newRow("blank, fraction and offset")
        << txt("2026-01-15 10:30:00.5-02:00")
        << QDateTime(QDate(2026, 1, 15), QTime(10, 30, 0, 500), Qt::OffsetFromUTC, -2 * 3600);
    // Words, another date order and a month that does not exist all give no value. Nothing is
    // guessed, and no exception is expected.
    QTest::newRow("words") << txt("ontem") << QDateTime();
    QTest::newRow("day first") << txt("15/01/2026 10:30") << QDateTime();
    QTest::newRow("no such month") << txt("2026-13-01T10:30:00") << QDateTime();
}

void EpisodeRulesTest::parseDateTime()
{
    QFETCH(Text, text);
    QFETCH(QDateTime, expected);
    const std::optional<QDateTime> parsed = to_play::parseDateTime(text);
    QCOMPARE(parsed.has_value(), expected.isValid());
    if (!parsed)
        return;
    // The instant alone is not enough: on a machine set to UTC, a text without a zone read as UTC
    // would give the same instant. The time spec is therefore compared as well.
    QCOMPARE(parsed->toMSecsSinceEpoch(), expected.toMSecsSinceEpoch());
    // A text without zone is local time, not UTC.
    QCOMPARE(parsed->timeSpec(), expected.timeSpec());
}

void EpisodeRulesTest::isAfter_data()
{
    QTest::addColumn<Text>("candidate");
    QTest::addColumn<Text>("current");
    QTest::addColumn<bool>("after");

    const Text none;
    QTest::newRow("absent candidate") << none << Text(t1) << false;
    // An unreadable candidate is never later, even when there is nothing to compare it with. An
    // unreadable current time, by contrast, counts as absent and loses to any readable one, as the
    // rows below show.
    QTest::newRow("unreadable candidate, no current") << txt("ontem") << none << false;
    QTest::newRow("readable after absent") << Text(t1) << none << true;
    QTest::newRow("readable after empty") << Text(t1) << txt("") << true;
    QTest::newRow("readable after unreadable") << Text(t1) << txt("ontem") << true;
    QTest::newRow("later") << Text(t2) << Text(t1) << true;
    QTest::newRow("earlier") << Text(t1) << Text(t2) << false;
    // As plain texts, the form with T would sort after the one with a blank. Testing both
    // directions shows that the instants are compared, and that equal instants are not after each
    // other.
    QTest::newRow("same instant, blank against T")
        << txt("2026-01-11 20:00:00") << txt("2026-01-11T20:00:00") << false;
    QTest::newRow("same instant, T against blank")
        << txt("2026-01-11T20:00:00") << txt("2026-01-11 20:00:00") << false;
    QTest::newRow("a millisecond later")
        << txt("2026-01-11T20:00:00.001") << txt("2026-01-11T20:00:00") << true;
    QTest::newRow("instants across zones") // 10:00Z is after 12:30+03:00 (09:30Z)
        << txt("2026-01-15T10:00:00Z") << txt("2026-01-15T12:30:00+03:00") << true;
}

void EpisodeRulesTest::isAfter()
{
    QFETCH(Text, candidate);
    QFETCH(Text, current);
    QFETCH(bool, after);
    QCOMPARE(to_play::isAfter(candidate, current), after);
}

void EpisodeRulesTest::latestPlayed_data()
{
    QTest::addColumn<Sources>("episodes");
    QTest::addColumn<qint64>("latest"); // -1 for none

    QTest::newRow("empty") << Sources{} << qint64(-1);
    // An absent, an empty and an unreadable time all leave the entry out. With no readable time
    // there is no latest episode.
    QTest::newRow("no readable time")
        << Sources{ep(1, 1, 1), ep(2, 1, 2).played(""), ep(3, 1, 3).played("ontem")} << qint64(-1);
    QTest::newRow("the latest wherever it stands")
        << Sources{ep(1, 1, 1).played(t1), ep(2, 1, 2).played(t3), ep(3, 1, 3).played(t2)} << qint64(2);
    // Entries 2 and 3 were played at the same instant. A later entry has to be strictly later to
    // take over, so 2 stays.
    QTest::newRow("same time in both forms: the earlier entry")
        << Sources{ep(1, 1, 1).played(t1), ep(2, 1, 2).played("2026-01-11 20:00:00"),
                   ep(3, 1, 3).played("2026-01-11T20:00:00")}
        << qint64(2);
    // As text, "2026-99-01" would be greater than t1, but it is not a date and cannot win.
    QTest::newRow("an unreadable time never wins")
        << Sources{ep(1, 1, 1).played(t1), ep(2, 1, 2).played("2026-99-01 10:00:00")} << qint64(1);
}

void EpisodeRulesTest::latestPlayed()
{
    QFETCH(Sources, episodes);
    QFETCH(qint64, latest);
    QCOMPARE(idOf(to_play::latestPlayedEpisode(episodes)), latest);
}

// --- the row of episodes ------------------------------------------------------

void EpisodeRulesTest::episodesForGroup_data()
{
    QTest::addColumn<Sources>("sources");
    QTest::addColumn<Text>("label");
    QTest::addColumn<Ids>("shown");

    const Text none;
    // One episode in two copies, the smallest list in which the chosen group matters. When the
    // label is absent or matches no group, the first copy in the list stands for the episode.
    const Sources twoGroups{ep(1, 1, 1).group("A"), ep(2, 1, 1).group("B")};
    QTest::newRow("the chosen group's copy") << twoGroups << txt("B") << Ids{2};
    QTest::newRow("no chosen group: the first copy") << twoGroups << none << Ids{1};
    QTest::newRow("a group nobody carries: the first copies") << twoGroups << txt("C") << Ids{1};

    // B has no S1E2, so the row fills the gap with entry 2 from A. Choosing a group therefore
    // never hides an episode.
    QTest::newRow("a group lacking an episode shows another group's")
        << Sources{ep(1, 1, 1).group("A"), ep(2, 1, 2).group("A"), ep(3, 1, 3).group("A"),
                   ep(11, 1, 1).group("B"), ep(13, 1, 3).group("B")}
        << txt("B") << Ids{11, 2, 13};
    // Within the chosen group the last copy wins, here 12 over 11, whereas without a matching
    // group the first copy wins.
    QTest::newRow("a later copy of the group replaces an earlier one")
        << Sources{ep(1, 1, 1).group("A"), ep(11, 1, 1).group("B"), ep(12, 1, 1).group("B")} << txt("B")
        << Ids{12};
    QTest::newRow("the label is the trimmed group title")
        << Sources{ep(1, 1, 1).group("A"), ep(2, 1, 1).group("  B ")} << txt("B") << Ids{2};
    // "Fonte principal" is the label for sources whose group is missing or blank. Entry 1 has no
    // group and entry 2 has a group of one blank, so both belong to it and are preferred over A's
    // copies 3 and 4.
    QTest::newRow("entries without group form the main source")
        << Sources{ep(3, 1, 1).group("A"), ep(1, 1, 1), ep(2, 1, 2).group(" "), ep(4, 1, 2).group("A")}
        << txt("Fonte principal") << Ids{1, 2};
    QTest::newRow("in episode order, not list order")
        << Sources{ep(3, 2, 1), ep(2, 1, 10), ep(1, 1, 2)} << none << Ids{1, 2, 3};
    // Extras are kept whatever their group, so 22 and 20 from B appear although A is chosen. 22
    // and 21 count as season 0 and are ordered by raw title, "Bastidores" before "Making of". 20
    // follows at the start of season 1, ahead of its episodes 4 and 5; 6 is season 2.
    QTest::newRow("extras of every group, sorted by the same keys")
        << Sources{ep(5, 1, 2).group("A"),
                   Src(20, 1, std::nullopt).raw("Especial").group("B"),
                   extra(21, "Making of").group("A"),
                   extra(22, "Bastidores").group("B"),
                   ep(4, 1, 1).group("A"),
                   ep(6, 2, 1).group("A")}
        << txt("A") << Ids{22, 21, 20, 4, 5, 6};
    // Entries without numbers are not copies of each other. Grouping them by their missing numbers
    // would merge the two into one.
    QTest::newRow("two extras, both without numbers, are both kept")
        << Sources{extra(21, "Trailer"), ep(1, 1, 1), extra(22, "Extra")} << none << Ids{22, 21, 1};
    QTest::newRow("no sources") << Sources{} << none << Ids{};
}

void EpisodeRulesTest::episodesForGroup()
{
    QFETCH(Sources, sources);
    QFETCH(Text, label);
    QFETCH(Ids, shown);
    QCOMPARE(idsOf(rules::episodesForSelectedSource(sources, label)), shown);
}

void EpisodeRulesTest::episodesForGroupMergeState_data()
{
    QTest::addColumn<QString>("label");
    QTest::addColumn<Sources>("shown");

    // S1E1 watched in A only; S1E2 started in A only.
    QTest::newRow("the other group shows A's state")
        << QStringLiteral("B")
        << Sources{ep(11, 1, 1).group("B").watched().progress(100).position(2400).completed(doneA).played(t1),
                   ep(12, 1, 2).group("B").progress(40).position(960).duration(2400).played(t2)};
    QTest::newRow("group A's own copies stay as they are")
        << QStringLiteral("A")
        << Sources{ep(1, 1, 1).group("A").watched().progress(100).position(2400).completed(doneA).played(t1),
                   ep(2, 1, 2).group("A").progress(40).position(960).duration(2400).played(t2)};
}

void EpisodeRulesTest::episodesForGroupMergeState()
{
    QFETCH(QString, label);
    QFETCH(Sources, shown);
    // Group B's copies carry no state of their own, so whatever the row shows for them must come
    // from A.
    const Sources sources{
        ep(1, 1, 1).group("A").watched().progress(100).position(2400).completed(doneA).played(t1),
        ep(2, 1, 2).group("A").progress(40).position(960).duration(2400).played(t2), ep(11, 1, 1).group("B"),
        ep(12, 1, 2).group("B")};
    // Complete entries are compared, not just ids: the row must keep B's id and group while it
    // shows A's progress and times.
    QCOMPARE(rules::episodesForSelectedSource(sources, label), shown);
}

void EpisodeRulesTest::canonicalState_data()
{
    QTest::addColumn<Sources>("sources");
    QTest::addColumn<int>("index"); // of the source whose state is merged
    QTest::addColumn<CatalogSourceModel>("merged");

    // This copy has a position and a duration of its own. The rows below thus show which values a
    // merge replaces and which it leaves: 300 and 2500 remain wherever the other copy has none.
    const Src b1 = ep(2, 1, 1).group("B").position(300).duration(2500);

    QTest::newRow("watched elsewhere: watched, 100 %, that copy's times")
        << Sources{ep(1, 1, 1).group("A").watched().position(2400).duration(2450).completed(doneA).played(t1),
                   b1}
        << 1
        << CatalogSourceModel(
               Src(b1).watched().progress(100).position(2400).duration(2450).completed(doneA).played(t1));
    // The watched copy has no completion time, so the merge fills in the current time, which the
    // fake clock fixes. Position and duration stay at 300 and 2500, as that copy has none to give.
    QTest::newRow("watched elsewhere without completion time: now")
        << Sources{ep(1, 1, 1).group("A").watched(), b1} << 1
        << CatalogSourceModel(Src(b1).watched().progress(100).completed(fixedNowText));
    // A and C are both watched; C comes later in the list, so its position 200 and its completion
    // time are used. C has no duration, so 2500 stays.
    QTest::newRow("the last watched copy gives the values")
        << Sources{ep(1, 1, 1).group("A").watched().position(100).completed(doneA), b1,
                   ep(3, 1, 1).group("C").watched().position(200).completed(doneC)}
        << 1 << CatalogSourceModel(Src(b1).watched().progress(100).position(200).completed(doneC));
    // The play time is chosen separately from the other values. It comes from C, which is neither
    // watched nor started, because t3 is the latest of the three.
    QTest::newRow("watched: the latest play time of any copy")
        << Sources{ep(1, 1, 1).group("A").watched().completed(doneA).played(t2), Src(b1).played(t1),
                   ep(3, 1, 1).group("C").played(t3)}
        << 1 << CatalogSourceModel(Src(b1).watched().progress(100).completed(doneA).played(t3));
    QTest::newRow("watched: a play time tie keeps the earlier copy's")
        << Sources{ep(1, 1, 1).group("A").watched().completed(doneA).played("2026-01-11 20:00:00"), b1,
                   ep(3, 1, 1).group("C").played("2026-01-11T20:00:00")}
        << 1
        << CatalogSourceModel(Src(b1).watched().progress(100).completed(doneA).played("2026-01-11 20:00:00"));
    // The started copy comes first in the list but is ignored once any copy is watched: its 960 s
    // are not taken over, and the source keeps its own 300.
    QTest::newRow("watched beats started")
        << Sources{ep(1, 1, 1).group("A").progress(40).position(960), b1,
                   ep(3, 1, 1).group("C").watched().completed(doneC)}
        << 1 << CatalogSourceModel(Src(b1).watched().progress(100).completed(doneC));

    // The source's own completion time is dropped, because an episode that is merely started must
    // not look finished.
    QTest::newRow("started elsewhere: that copy's progress, no completion time")
        << Sources{ep(1, 1, 1).group("A").progress(40).position(960).duration(2400).played(t1),
                   Src(b1).completed(doneC)}
        << 1 << CatalogSourceModel(Src(b1).progress(40).position(960).duration(2400).played(t1));
    // Progress, position and duration come together from the first started copy, 20 percent at 480
    // s. The play time alone is taken from C, as t3 is later than t1.
    QTest::newRow("the first started copy, the latest play time")
        << Sources{ep(1, 1, 1).group("A").progress(20).position(480).duration(2400).played(t1), b1,
                   ep(3, 1, 1).group("C").progress(70).position(1680).duration(2400).played(t3)}
        << 1 << CatalogSourceModel(Src(b1).progress(20).position(480).duration(2400).played(t3));
    // When the first started copy is the source itself, nothing is merged. Not even the later play
    // time t3 of the other copy is taken over.
    QTest::newRow("the source itself is the first started: unchanged")
        << Sources{Src(b1).progress(30).played(t1),
                   ep(1, 1, 1).group("A").progress(80).position(1900).played(t3)}
        << 0 << CatalogSourceModel(Src(b1).progress(30).played(t1));
    // A percent of 0 does not count as started, whatever the position says. The copy's play time
    // t2 is left out as well.
    QTest::newRow("position without progress is not started")
        << Sources{ep(1, 1, 1).group("A").position(600).progress(0).played(t2), b1} << 1
        << CatalogSourceModel(b1);
    QTest::newRow("other episodes do not count")
        << Sources{ep(1, 1, 2).group("A").watched().completed(doneA), ep(3, 2, 1).group("A").progress(50), b1}
        << 2 << CatalogSourceModel(b1);
    // Copies are recognized by season and episode number together. With the episode number
    // missing, the watched entry of the same season says nothing about this one.
    QTest::newRow("an unnumbered source comes back unchanged")
        << Sources{Src(1, 1, std::nullopt).group("A").watched().completed(doneA),
                   Src(2, 1, std::nullopt).group("B")}
        << 1 << CatalogSourceModel(Src(2, 1, std::nullopt).group("B"));
}

void EpisodeRulesTest::canonicalState()
{
    QFETCH(Sources, sources);
    QFETCH(int, index);
    QFETCH(CatalogSourceModel, merged);
    // The fake clock is not handed to the rule; it only has to exist and be set before the call.
    // Without it, the row that expects the current time could not name a fixed text.
    FakeClock clock;
    clock.setNow(fixedNow);
    QCOMPARE(rules::withCanonicalEpisodeState(sources.at(index), sources), merged);
}

// --- the episode to offer and the watched checks ------------------------------

void EpisodeRulesTest::smartEpisode_data()
{
    // The rows show an order of choice. The latest played entry decides first: itself if started,
    // the next one if finished. Failing that, the last started entry is taken, then the entry
    // after the last watched one, then the first unwatched, and finally the last entry.
    QTest::addColumn<Sources>("episodes");
    QTest::addColumn<qint64>("offered");

    QTest::newRow("nothing played or watched: the first")
        << Sources{ep(3, 1, 3), ep(1, 1, 1), ep(2, 1, 2)} << qint64(1);
    QTest::newRow("latest played and started") << Sources{ep(1, 1, 1), ep(2, 1, 2).progress(50).played(t3),
                                                          ep(3, 1, 3), ep(5, 1, 5).progress(50).played(t1)}
                                               << qint64(2);
    // The list is not in episode order: 3 was played last and is finished, and the next entry in
    // episode order is 4, not the list's next entry 2.
    QTest::newRow("latest played finished: the next")
        << Sources{ep(1, 1, 1).watched().played(t1), ep(3, 1, 3).watched().played(t3),
                   ep(2, 1, 2).watched().played(t2), ep(4, 1, 4)}
        << qint64(4);
    QTest::newRow("latest played finished and last: itself")
        << Sources{ep(1, 1, 1).watched().played(t1), ep(2, 1, 2), ep(3, 1, 3).watched().played(t3)}
        << qint64(3);
    // The extras sort first, so the row is 20, 21, 1. The entry after 21 is found by its place in
    // that row. A search by missing numbers would stop at 20 and offer 21 again.
    QTest::newRow("latest played is a finished extra: the entry after that extra")
        << Sources{extra(20, "Extra A").watched().played(t1), extra(21, "Extra B").watched().played(t3),
                   ep(1, 1, 1)}
        << qint64(1);
    // Both were played at the same instant. The episodes are sorted before the latest is picked,
    // so S1E1 wins although S1E3 stands first in the list.
    QTest::newRow("play time tie: the earlier episode")
        << Sources{ep(3, 1, 3).progress(40).played("2026-01-11T20:00:00"), ep(2, 1, 2),
                   ep(1, 1, 1).progress(40).played("2026-01-11 20:00:00")}
        << qint64(1);
    QTest::newRow("an unreadable play time never makes the latest")
        << Sources{ep(1, 1, 1).progress(20).played(t1), ep(2, 1, 2).progress(50).played("ontem")}
        << qint64(1);
    // Entry 4 has the latest play time, but its 0 percent means that it is neither finished nor
    // started. The choice falls back to the started entries 1 and 3 and takes the later one in
    // episode order.
    QTest::newRow("latest played neither finished nor started: the last started")
        << Sources{ep(1, 1, 1).progress(30).played(t1), ep(3, 1, 3).progress(20).played(t2),
                   ep(4, 1, 4).progress(0).played(t3), ep(2, 1, 2)}
        << qint64(3);
    QTest::newRow("nothing played: the last started in episode order")
        << Sources{ep(4, 1, 4).progress(10), ep(2, 1, 2).progress(60), ep(1, 1, 1)} << qint64(4);
    // Entry 1 has 100 percent but is watched, so it does not count as started and is not offered
    // again. The entry after it is.
    QTest::newRow("a watched entry is not started")
        << Sources{ep(1, 1, 1).watched().progress(100), ep(2, 1, 2)} << qint64(2);
    QTest::newRow("after the last watched, not the first unwatched")
        << Sources{ep(1, 1, 1).watched(), ep(2, 1, 2), ep(3, 1, 3).watched(), ep(4, 1, 4), ep(5, 1, 5)}
        << qint64(4);
    // Nothing follows the last watched entry 3, so the search turns back to the first gap, entry
    // 1.
    QTest::newRow("the final entry watched: the first unwatched")
        << Sources{ep(1, 1, 1), ep(2, 1, 2), ep(3, 1, 3).watched()} << qint64(1);
    QTest::newRow("all watched, nothing played: the last")
        << Sources{ep(2, 1, 2).watched(), ep(1, 1, 1).watched()} << qint64(2);
}

void EpisodeRulesTest::smartEpisode()
{
    QFETCH(Sources, episodes);
    QFETCH(qint64, offered);
    QCOMPARE(to_play::titlePageEpisode(episodes).id, offered);
}

void EpisodeRulesTest::smartEpisodeOfNothingFails()
{
    try {
        // An empty list is an error here and not an empty answer, since the function returns an
        // episode by value. A caller has to check that there is an episode before asking.
        to_play::titlePageEpisode({});
        QFAIL("an empty list gave an episode");
    } catch (const TypedError &error) {
        QCOMPARE(error.kind(), Failure::Kind::unexpected);
        QCOMPARE(error.message(), QStringLiteral("Nenhum episodio disponivel."));
    }
}

void EpisodeRulesTest::episodeForSeason_data()
{
    QTest::addColumn<Sources>("episodes");
    QTest::addColumn<qint64>("season");
    QTest::addColumn<qint64>("offered"); // -1 for none

    // Season 1 holds the latest play time of the whole list, t3, so a rule that looked beyond the
    // asked season would be noticed. In season 2, entry 21 was played after 23 and is finished,
    // which makes 22 the answer.
    const Sources episodes{ep(1, 1, 1).progress(50).played(t3), ep(21, 2, 1).watched().played(t2),
                           ep(22, 2, 2), ep(23, 2, 3).watched().played(t1), ep(31, 3, 1)};
    QTest::newRow("after the season's own latest played") << episodes << qint64(2) << qint64(22);
    QTest::newRow("an unplayed season: its first") << episodes << qint64(3) << qint64(31);
    // Entry 22 is finished and the last of season 2. Over the whole list the next one would be 31,
    // but the answer must not leave the season.
    QTest::newRow("the season's last stays in the season")
        << Sources{ep(21, 2, 1), ep(22, 2, 2).watched().played(t1), ep(31, 3, 1)} << qint64(2) << qint64(22);
    QTest::newRow("a season without entries: none") << episodes << qint64(4) << qint64(-1);
    // Sorting treats a missing season as season 0, but this search does not: asking for season 0
    // must not return the extra.
    QTest::newRow("extras belong to no season")
        << Sources{extra(20, "Extra"), ep(1, 1, 1)} << qint64(0) << qint64(-1);
}

void EpisodeRulesTest::episodeForSeason()
{
    QFETCH(Sources, episodes);
    QFETCH(qint64, season);
    QFETCH(qint64, offered);
    QCOMPARE(idOf(rules::episodeForSeason(episodes, season)), offered);
}

void EpisodeRulesTest::watched_data()
{
    QTest::addColumn<Sources>("sources");
    QTest::addColumn<bool>("series");
    QTest::addColumn<qint64>("season");
    QTest::addColumn<bool>("seasonWatched");

    // S1E1 is watched in A and S1E2 in B. No group is complete, yet each episode has a watched
    // copy, and that is enough.
    QTest::newRow("every episode watched in some group")
        << Sources{ep(1, 1, 1).group("A").watched(), ep(11, 1, 1).group("B"), ep(2, 1, 2).group("A"),
                   ep(12, 1, 2).group("B").watched()}
        << true << qint64(1) << true;
    QTest::newRow("one episode without a watched copy")
        << Sources{ep(1, 1, 1).watched(), ep(2, 1, 2)} << false << qint64(1) << false;
    QTest::newRow("extras do not count")
        << Sources{ep(1, 1, 1).watched(), extra(20, "Extra"), Src(21, 1, std::nullopt)} << true << qint64(1)
        << true;
    // With no numbered episode there is nothing to check, and the answer has to be false. A plain
    // test that every numbered episode is watched would be true for an empty set.
    QTest::newRow("only unnumbered sources: never watched")
        << Sources{extra(20, "Extra").watched(), Src(21, 1, std::nullopt).watched()} << false << qint64(1)
        << false;
    QTest::newRow("no sources") << Sources{} << false << qint64(1) << false;
    QTest::newRow("another season unwatched")
        << Sources{ep(1, 1, 1).watched(), ep(21, 2, 1)} << false << qint64(1) << true;
    // Season 2 has just an entry without an episode number, so it cannot count as watched. The
    // series as a whole does, as that entry is ignored there.
    QTest::newRow("a season without numbered sources")
        << Sources{ep(1, 1, 1).watched(), Src(21, 2, std::nullopt).watched()} << true << qint64(2) << false;
    QTest::newRow("a season the title lacks") << Sources{ep(1, 1, 1).watched()} << true << qint64(5) << false;
}

void EpisodeRulesTest::watched()
{
    QFETCH(Sources, sources);
    QFETCH(bool, series);
    QFETCH(qint64, season);
    QFETCH(bool, seasonWatched);
    QCOMPARE(rules::isSeriesWatched(sources), series);
    QCOMPARE(rules::isSeasonWatched(sources, season), seasonWatched);
}

// --- finding an episode again -------------------------------------------------

void EpisodeRulesTest::findEpisode_data()
{
    QTest::addColumn<Sources>("episodes");
    QTest::addColumn<CatalogSourceModel>("source");
    QTest::addColumn<int>("index"); // -1 for none

    // The expected indexes refer to this row: the extras at 0 and 1, the special of season 1 at 2,
    // and S1E1 and S1E2 at 3 and 4.
    const Sources row{extra(20, "Extra A"), extra(21, "Extra B"), Src(30, 1, std::nullopt).raw("Especial"),
                      ep(1, 1, 1).group("A"), ep(2, 1, 2).group("A")};
    QTest::newRow("numbered: by its numbers, whatever the group")
        << row << CatalogSourceModel(ep(12, 1, 2).group("B")) << 4;
    // Matching goes by id, so the changed progress does not matter. This is how an episode is
    // found again after its state has changed.
    QTest::newRow("two extras told apart by id")
        << row << CatalogSourceModel(extra(21, "Extra B").progress(30)) << 1;
    // The raw title equals that of entry 20, but the id differs. Titles do not identify an extra.
    QTest::newRow("an extra that is not there") << row << CatalogSourceModel(extra(22, "Extra A")) << -1;
    QTest::newRow("a season without episode number, by id")
        << row << CatalogSourceModel(Src(30, 1, std::nullopt).progress(10)) << 2;
    QTest::newRow("another season-only entry is not it")
        << row << CatalogSourceModel(Src(31, 1, std::nullopt).raw("Especial")) << -1;
    QTest::newRow("an episode that is not there") << row << CatalogSourceModel(ep(3, 1, 3)) << -1;
}

void EpisodeRulesTest::findEpisode()
{
    QFETCH(Sources, episodes);
    QFETCH(CatalogSourceModel, source);
    QFETCH(int, index);
    QCOMPARE(rules::indexOfEpisode(episodes, source), index);
    // The match is the entry as the list has it, not the source passed in, so a caller gets the
    // list's own group and state. Both functions must agree on whether there is one.
    const std::optional<CatalogSourceModel> match = rules::matchingEpisode(episodes, source);
    QCOMPARE(match.has_value(), index >= 0);
    if (match)
        QCOMPARE(*match, episodes.at(index));
}

void EpisodeRulesTest::nextAfterPlayback_data()
{
    QTest::addColumn<Sources>("episodes"); // as they are after the change
    QTest::addColumn<CatalogSourceModel>("updated");
    QTest::addColumn<CatalogSourceModel>("next");

    // The list already contains the new state, while the updated source may be another group's
    // copy. That is why the rows pass ids 11 and 12 from A against a row of B.
    const Sources row{ep(1, 1, 1).group("B").watched().progress(100).played(t2),
                      ep(2, 1, 2).group("B").progress(40).played(t3), ep(3, 1, 3).group("B")};
    QTest::newRow("completed: the next")
        << row << CatalogSourceModel(ep(11, 1, 1).group("A").watched().played(t2)) << row.at(1);
    QTest::newRow("partly watched: the same one as the list has it")
        << row << CatalogSourceModel(ep(12, 1, 2).group("A").progress(40).played(t3)) << row.at(1);
    // The finished episode has no successor, so it is returned itself, as the list's entry with id
    // 2 and not as the passed copy with id 12.
    const Sources finished{row.at(0), ep(2, 1, 2).group("B").watched().progress(100).played(t3)};
    QTest::newRow("completed and last: itself")
        << finished << CatalogSourceModel(ep(12, 1, 2).group("A").watched().played(t3)) << finished.at(1);
    // S2E1 is missing from the list, so there is no place to continue from. The updated source
    // comes back unchanged, which gives the caller something to show in any case.
    QTest::newRow("not in the list: the updated source")
        << row << CatalogSourceModel(ep(9, 2, 1).watched().played(t3))
        << CatalogSourceModel(ep(9, 2, 1).watched().played(t3));
    const Sources extras{extra(20, "Extra A"), extra(21, "Extra B").watched().played(t3), ep(1, 1, 1)};
    QTest::newRow("a completed extra: the entry after that extra")
        << extras << CatalogSourceModel(extra(21, "Extra B").watched().played(t3)) << extras.at(2);
}

void EpisodeRulesTest::nextAfterPlayback()
{
    QFETCH(Sources, episodes);
    QFETCH(CatalogSourceModel, updated);
    QFETCH(CatalogSourceModel, next);
    QCOMPARE(rules::nextSeriesSourceAfterPlayback(episodes, updated), next);
}

// --- titles and texts ---------------------------------------------------------

void EpisodeRulesTest::firstSourceLogo_data()
{
    QTest::addColumn<Sources>("sources");
    QTest::addColumn<Text>("logo");

    // An empty logo text is skipped like a missing one, so the third entry is the first usable one
    // and the fourth is not looked at.
    QTest::newRow("the first non-empty")
        << Sources{ep(1, 1, 1), ep(2, 1, 2).logo(""), ep(3, 1, 3).logo("l3"), ep(4, 1, 4).logo("l4")}
        << txt("l3");
    QTest::newRow("none usable") << Sources{ep(1, 1, 1), ep(2, 1, 2).logo("")} << Text();
}

void EpisodeRulesTest::firstSourceLogo()
{
    QFETCH(Sources, sources);
    QFETCH(Text, logo);
    QCOMPARE(rules::firstSourceLogo(sources), logo);
}

void EpisodeRulesTest::liveTitle_data()
{
    QTest::addColumn<QString>("title");
    QTest::addColumn<QString>("shown");

    QTest::newRow("trailing HD") << QStringLiteral("Globo HD") << QStringLiteral("Globo");
    QTest::newRow("FHD with a note") << QStringLiteral("ESPN FHD (720p)") << QStringLiteral("ESPN");
    QTest::newRow("lower case sd") << QStringLiteral("Record sd") << QStringLiteral("Record");
    // Characters attached to the tag go with it, like the note in brackets in the next row.
    QTest::newRow("glued to the tag") << QStringLiteral("SBT HD+") << QStringLiteral("SBT");
    QTest::newRow("note glued to the tag") << QStringLiteral("Cultura SD(480p)") << QStringLiteral("Cultura");
    QTest::newRow("blanks around") << QStringLiteral("Band  HD  ") << QStringLiteral("Band");
    // More words follow the tag, so it belongs to the name. Only a tag at the end is removed.
    QTest::newRow("a tag in the middle stays")
        << QStringLiteral("ESPN HD Brasil") << QStringLiteral("ESPN HD Brasil");
    // One tag is removed, not a chain of them: FHD goes and the HD before it stays.
    QTest::newRow("only the trailing tag goes") << QStringLiteral("HBO HD FHD") << QStringLiteral("HBO HD");
    // The tag needs a blank before it. This protects names that merely end in these letters, and
    // in the next row it keeps a title that is nothing but the tag from becoming empty.
    QTest::newRow("no blank before the tag") << QStringLiteral("CanalHD") << QStringLiteral("CanalHD");
    QTest::newRow("the tag alone") << QStringLiteral("HD") << QStringLiteral("HD");
    QTest::newRow("no tag") << QStringLiteral("Discovery 4K") << QStringLiteral("Discovery 4K");
}

void EpisodeRulesTest::liveTitle()
{
    QFETCH(QString, title);
    QFETCH(QString, shown);
    QCOMPARE(rules::displayLiveTitle(title), shown);
}

void EpisodeRulesTest::catalogTitle_data()
{
    QTest::addColumn<QString>("contentType");
    QTest::addColumn<QString>("shown");

    // The three rows use the same title, so the content type alone decides whether the tag is cut.
    QTest::newRow("a channel loses its tag") << QStringLiteral("live") << QStringLiteral("Canal");
    QTest::newRow("a movie keeps it") << QStringLiteral("movie") << QStringLiteral("Canal HD");
    QTest::newRow("a series keeps it") << QStringLiteral("series") << QStringLiteral("Canal HD");
}

void EpisodeRulesTest::catalogTitle()
{
    QFETCH(QString, contentType);
    QFETCH(QString, shown);
    QCOMPARE(rules::displayCatalogTitle(itemOf(contentType, QStringLiteral("Canal HD"))), shown);
}

void EpisodeRulesTest::sourceGroupCounts_data()
{
    QTest::addColumn<Sources>("sources");
    QTest::addColumn<QStringList>("groups"); // label=count

    Sources threeFiveFive;
    // A appears first but has three entries, while B and C have five each. B comes before C
    // because it appears earlier in the list, and A moves to the end.
    const QStringList order{"A", "B", "C", "B", "C", "A", "B", "C", "B", "C", "A", "B", "C"};
    for (qsizetype i = 0; i < order.size(); ++i)
        threeFiveFive.append(ep(i + 1, 1, i + 1).group(order.at(i)));
    QTest::newRow("largest first, ties in order of appearance")
        << threeFiveFive << QStringList{"B=5", "C=5", "A=3"};
    // Entry 1 has no group and entry 3 a blank one, which gives two for the main source. " A" and
    // "A " are trimmed to the same label, giving two for A. The tie is settled by which label
    // appears first.
    QTest::newRow("by label: trimmed, main source for none")
        << Sources{ep(1, 1, 1), ep(2, 1, 2).group(" A"), ep(3, 1, 3).group("  "), ep(4, 1, 4).group("A ")}
        << QStringList{"Fonte principal=2", "A=2"};
    // Ten groups of one entry each check that the list is not cut short. They also keep their
    // order of appearance; sorted by label, G10 would come before G2.
    Sources tenGroups;
    QStringList tenCounts;
    for (int i = 1; i <= 10; ++i) {
        tenGroups.append(ep(i, 1, i).group(QStringLiteral("G%1").arg(i)));
        tenCounts.append(QStringLiteral("G%1=1").arg(i));
    }
    QTest::newRow("every group") << tenGroups << tenCounts;
    QTest::newRow("no sources") << Sources{} << QStringList{};
}

void EpisodeRulesTest::sourceGroupCounts()
{
    QFETCH(Sources, sources);
    QFETCH(QStringList, groups);
    QStringList counted;
    for (const rules::SourceGroupCount &group : rules::sourceGroupCounts(sources))
        counted.append(QStringLiteral("%1=%2").arg(group.label).arg(group.count));
    QCOMPARE(counted, groups);
}

void EpisodeRulesTest::tileLabel_data()
{
    QTest::addColumn<QString>("contentType");
    QTest::addColumn<CatalogSourceModel>("source");
    QTest::addColumn<QString>("label");

    // The same source is used for a channel and for a movie, so the rows show that the item's type
    // picks between the raw title and the trimmed group.
    const Src channel = Src(1, std::nullopt, std::nullopt).raw("Globo HD | Abertos").group(" Abertos ");
    QTest::newRow("a channel: its raw title")
        << QStringLiteral("live") << CatalogSourceModel(channel) << QStringLiteral("Globo HD | Abertos");
    QTest::newRow("a movie: its group")
        << QStringLiteral("movie") << CatalogSourceModel(channel) << QStringLiteral("Abertos");
    QTest::newRow("a movie without group")
        << QStringLiteral("movie") << CatalogSourceModel(Src(2, std::nullopt, std::nullopt).raw("Filme"))
        << QStringLiteral("Fonte principal");
}

void EpisodeRulesTest::tileLabel()
{
    QFETCH(QString, contentType);
    QFETCH(CatalogSourceModel, source);
    QFETCH(QString, label);
    QCOMPARE(rules::unifiedSourceLabel(itemOf(contentType), source), label);
}

void EpisodeRulesTest::movieSourceSubtitle_data()
{
    QTest::addColumn<CatalogSourceModel>("source");
    QTest::addColumn<QString>("subtitle");

    const Src movie(1, std::nullopt, std::nullopt);
    QTest::newRow("rounded down") << CatalogSourceModel(Src(movie).progress(42.4))
                                  << QStringLiteral("42% assistido");
    QTest::newRow("rounded up") << CatalogSourceModel(Src(movie).progress(42.6))
                                << QStringLiteral("43% assistido");
    // A percent of 0 is still a value and gets a text, whereas a missing percent gives an empty
    // one.
    QTest::newRow("a percent of 0") << CatalogSourceModel(Src(movie).progress(0))
                                    << QStringLiteral("0% assistido");
    QTest::newRow("no percent") << CatalogSourceModel(movie) << QString();
    // The watched flag takes precedence, so the text is not "100% assistido". The row below shows
    // that it needs no percent at all.
    QTest::newRow("watched") << CatalogSourceModel(Src(movie).watched().progress(100))
                             << QStringLiteral("Assistido");
    QTest::newRow("watched without percent")
        << CatalogSourceModel(Src(movie).watched()) << QStringLiteral("Assistido");
}

void EpisodeRulesTest::movieSourceSubtitle()
{
    QFETCH(CatalogSourceModel, source);
    QFETCH(QString, subtitle);
    QCOMPARE(rules::movieSourceSubtitle(source), subtitle);
}

void EpisodeRulesTest::episodeLabel_data()
{
    QTest::addColumn<CatalogSourceModel>("source");
    QTest::addColumn<QString>("label");

    QTest::newRow("padded to two digits") << CatalogSourceModel(ep(1, 1, 5)) << QStringLiteral("T01 E05");
    // Two digits are the minimum width and not a limit, so episode 105 is not shortened.
    QTest::newRow("wider numbers stay whole")
        << CatalogSourceModel(ep(1, 12, 105)) << QStringLiteral("T12 E105");
    // The short form needs both numbers. With the season alone, the raw title says more than half
    // a label.
    QTest::newRow("season only: the raw title")
        << CatalogSourceModel(Src(1, 2, std::nullopt).raw("Especial de Natal"))
        << QStringLiteral("Especial de Natal");
    QTest::newRow("an extra: the raw title")
        << CatalogSourceModel(extra(1, "Making of")) << QStringLiteral("Making of");
}

void EpisodeRulesTest::episodeLabel()
{
    QFETCH(CatalogSourceModel, source);
    QFETCH(QString, label);
    QCOMPARE(rules::episodeLabel(source), label);
}

void EpisodeRulesTest::episodeSubtitle_data()
{
    QTest::addColumn<CatalogSourceModel>("source");
    QTest::addColumn<QString>("subtitle");

    const Src entry = ep(1, 1, 1).raw("Serie S01E01");
    QTest::newRow("the episode title")
        << CatalogSourceModel(Src(entry).title("Piloto").group("A")) << QStringLiteral("Piloto");
    // The choice depends on whether the episode title is present, not on whether it has text, so
    // an empty one hides the group title. firstSourceLogo differs here: it skips empty texts.
    QTest::newRow("an empty episode title counts")
        << CatalogSourceModel(Src(entry).title("").group("A")) << QString();
    QTest::newRow("else the group title")
        << CatalogSourceModel(Src(entry).group("Series HD")) << QStringLiteral("Series HD");
    QTest::newRow("an empty group title counts") << CatalogSourceModel(Src(entry).group("")) << QString();
    QTest::newRow("else the raw title") << CatalogSourceModel(entry) << QStringLiteral("Serie S01E01");
}

void EpisodeRulesTest::episodeSubtitle()
{
    QFETCH(CatalogSourceModel, source);
    QFETCH(QString, subtitle);
    QCOMPARE(rules::episodeSubtitle(source), subtitle);
}

// The rules work on plain values, so the test runs without a GUI application. The moc include must
// follow the class because its Q_OBJECT code is generated from this source file.
QTEST_GUILESS_MAIN(EpisodeRulesTest)
#include "tst_episode_rules.moc"
