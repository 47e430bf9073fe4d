// The three policies for the entry a play button starts, side by side: each
// row is one list of a series' entries and the entry the title page, the
// continue-watching row and the popular screen pick from it, so where they
// part is visible in one table.

#include "controller/catalog/EpisodeToPlay.h"
#include "core/Failure.h"

#include <QTest>

#include <optional>

using namespace telvora;
namespace to_play = telvora::episode_to_play;

using Sources = QList<CatalogSourceModel>;

namespace {

// Play times in order; the blank and the "T" are both forms the server uses.
const QString t1 = QStringLiteral("2026-01-10 20:00:00");
// One day after t1, so a row that gives both marks the entry with t2 as the latest played. The row
// on equal play times pairs it with the same moment written with a blank.
const QString t2 = QStringLiteral("2026-01-11T20:00:00");
// Not a date in either form, yet not empty, so an entry can carry a play time that no rule can
// place in order.
const QString unreadable = QStringLiteral("ontem");

// An active entry of the series, raw title "Serie", unplayed unless told.
class Src
{
public:
    Src(qint64 id, std::optional<qint64> season, std::optional<qint64> episode)
    {
        m.id = id;
        m.itemId = 7;
        m.rawTitle = QStringLiteral("Serie");
        m.seasonNumber = season;
        m.episodeNumber = episode;
        m.isActive = true;
    }
    // The setters return the object itself, so a row can chain them on a temporary, as in
    // ep(2).progress(40).played(t2), and still end in one list element.
    Src &raw(const QString &title)
    {
        m.rawTitle = title;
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
    Src &played(const QString &at)
    {
        m.lastPlayedAt = at;
        return *this;
    }
    Src &watched()
    {
        m.isWatched = true;
        return *this;
    }
    // Left implicit on purpose of the tables: Sources{...} takes CatalogSourceModel elements, and
    // this turns each finished chain into one. It returns a copy, so the temporary may end with
    // the statement.
    operator CatalogSourceModel() const { return m; }

private:
    CatalogSourceModel m;
};

// Season 1's episode `n`, with id n.
Src ep(qint64 n)
{
    // With id and episode number equal, an expected value of 3 in the table can be read as episode
    // 3.
    return Src(n, 1, n);
}

// An unnumbered entry (an extra).
Src extra(qint64 id, const char *rawTitle)
{
    return Src(id, std::nullopt, std::nullopt).raw(QString::fromUtf8(rawTitle));
}

CatalogDetailModel seriesOf(const Sources &sources)
{
    // The popular rule takes a whole title while the other two take the bare list. The id 7 here
    // matches the itemId that Src gives its entries.
    CatalogDetailModel detail;
    detail.item.id = 7;
    detail.item.contentType = QStringLiteral("series");
    detail.sources = sources;
    return detail;
}

// Stands for "no entry" in the expected columns, so it must stay a number that no row uses as an
// id.
constexpr qint64 none = -1;

qint64 idOf(const std::optional<CatalogSourceModel> &source)
{
    return source ? source->id : none;
}

} // namespace

class EpisodeToPlayTest : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void eachPolicysPick_data();
    void eachPolicysPick();
};

void EpisodeToPlayTest::eachPolicysPick_data()
{
    QTest::addColumn<Sources>("episodes");
    QTest::addColumn<qint64>("titlePage"); // none: the title page's rule throws
    QTest::addColumn<qint64>("continueRow");
    QTest::addColumn<qint64>("popular");

    // Where the three agree.
    QTest::newRow("nothing played or watched: the first")
        << Sources{ep(3), ep(1), ep(2)} << qint64(1) << qint64(1) << qint64(1);
    QTest::newRow("latest played and started: itself")
        << Sources{ep(1).watched().played(t1), ep(2).progress(40).played(t2), ep(3)} << qint64(2) << qint64(2)
        << qint64(2);
    QTest::newRow("latest played watched: the next")
        << Sources{ep(1).watched().played(t1), ep(2).watched().played(t2), ep(3)} << qint64(3) << qint64(3)
        << qint64(3);
    // Episode 2 comes first in the list, so a pick by list position would give 2. The two times
    // compare as equal, and the lower episode number decides for all three.
    QTest::newRow("same play time in both forms: the earlier episode")
        << Sources{ep(2).progress(10).played(QStringLiteral("2026-01-11 20:00:00")),
                   ep(1).progress(10).played(t2), ep(3)}
        << qint64(1) << qint64(1) << qint64(1);

    // Where they part.
    QTest::newRow("latest played neither started nor watched: popular plays it")
        << Sources{ep(1).progress(30).played(t1), ep(2).played(t2), ep(3)} << qint64(1) << qint64(1)
        << qint64(2);
    // No percentage and no play time are set, just 600 seconds of position. That is enough for the
    // continue row to treat episode 2 as started, while the other two fall back to the first
    // episode.
    QTest::newRow("started by its position only: the continue row plays it")
        << Sources{ep(1), ep(2).position(600), ep(3)} << qint64(1) << qint64(2) << qint64(1);
    QTest::newRow("an empty play time: popular counts it as played")
        << Sources{ep(1), ep(2).played(QString()), ep(3).progress(10)} << qint64(3) << qint64(3) << qint64(2);
    // Episodes 2 and 3 are watched. The title page goes past 3 to 4, while the others take 3, the
    // entry right after the one with the unreadable time, although 3 is itself watched.
    QTest::newRow("only an unreadable play time: the title page goes on after the last watched")
        << Sources{ep(1), ep(2).watched().played(unreadable), ep(3).watched(), ep(4)} << qint64(4)
        << qint64(3) << qint64(3);
    QTest::newRow("a watched episode in between, nothing played: the title page goes on after it")
        << Sources{ep(1).watched(), ep(2), ep(3).watched(), ep(4)} << qint64(4) << qint64(2) << qint64(2);
    // With nothing after episode 3, the title page and the continue row stay on it, and popular
    // wraps round to 1.
    QTest::newRow("the last episode watched and played last: popular starts over")
        << Sources{ep(1), ep(2), ep(3).watched().played(t1)} << qint64(3) << qint64(3) << qint64(1);
    QTest::newRow("everything watched, nothing played: the last, popular the first")
        << Sources{ep(2).watched(), ep(1).watched()} << qint64(2) << qint64(2) << qint64(1);
    // The ids run against the titles: "Abertura" has 32 and "Bastidores" 31, so the two orders
    // give different picks. In both, an extra comes before the numbered episode.
    QTest::newRow("extras in order: by raw title, popular by id")
        << Sources{extra(31, "Bastidores"), extra(32, "Abertura"), ep(1)} << qint64(32) << qint64(32)
        << qint64(31);
    // Ids 13 and 53 are both season 1, episode 3. Two rules offer the unwatched copy 53 as the
    // next entry; popular takes the episode as done and moves on to 4.
    QTest::newRow("a second copy of the watched episode: popular skips it")
        << Sources{Src(13, 1, 3).watched().played(t1), Src(53, 1, 3), ep(4)} << qint64(53) << qint64(53)
        << qint64(4);
    QTest::newRow("no episodes") << Sources{} << none << none << none;
}

void EpisodeToPlayTest::eachPolicysPick()
{
    QFETCH(Sources, episodes);
    QFETCH(qint64, titlePage);
    QFETCH(qint64, continueRow);
    QFETCH(qint64, popular);

    // An empty pick shows itself in two ways: this rule returns a plain entry and so has to throw,
    // while the other two return an optional that idOf turns into none.
    if (titlePage == none)
        QVERIFY_THROWS_EXCEPTION(TypedError, to_play::titlePageEpisode(episodes));
    else
        QCOMPARE(to_play::titlePageEpisode(episodes).id, titlePage);
    QCOMPARE(idOf(to_play::continueWatchingEpisode(episodes)), continueRow);
    QCOMPARE(idOf(to_play::popularPlaybackSource(seriesOf(episodes))), popular);
}

QTEST_GUILESS_MAIN(EpisodeToPlayTest)
#include "tst_episode_to_play.moc"
