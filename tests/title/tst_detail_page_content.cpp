// What the loaded title page shows, derived from its inputs in one pass: the
// source shown and the hero's flags for each kind of title, the source or
// group tiles with their limits and selection, a series' seasons and
// episodes with the shown one and the busy marks, and the cast and similar
// rows, which a channel has not.

#include "controller/title/DetailPageContent.h"

#include <QTest>

using namespace telvora;
namespace page = telvora::detail_page;

// Lets the test tables carry these types through QVariant, for addColumn and QFETCH. The macro has
// to stand at global scope, hence the full names.
Q_DECLARE_METATYPE(telvora::detail_page::PageInputs)
Q_DECLARE_METATYPE(telvora::detail_page::PanelKind)

namespace {

CatalogSourceModel source(qint64 id, const QString &group, std::optional<qint64> season = std::nullopt,
                          std::optional<qint64> episode = std::nullopt)
{
    CatalogSourceModel s;
    s.id = id;
    // The same id that inputsOf gives the title, so the sources belong to it.
    s.itemId = 7;
    s.groupTitle = group;
    s.seasonNumber = season;
    s.episodeNumber = episode;
    // Differs from the group name on purpose of the checks: "Titulo 901" in a tile shows that the
    // raw title was taken, "FILMES" that the group was.
    s.rawTitle = QStringLiteral("Titulo %1").arg(id);
    s.isActive = true;
    return s;
}

// Takes a copy, so the source passed in stays unstarted. The position keeps step with the
// percentage as if the title ran 6000 seconds: 40 percent gives 2400.
CatalogSourceModel started(CatalogSourceModel s, double percent)
{
    s.progressPercent = percent;
    s.positionSeconds = qint64(percent * 60);
    return s;
}

SeasonDetailModel season(qint64 number, int episodes, const std::optional<QString> &name = std::nullopt)
{
    SeasonDetailModel s;
    s.seasonNumber = number;
    s.name = name;
    // Blank entries that only give the season its length. The episode labels the tables expect
    // come from the numbered sources instead.
    for (int i = 0; i < episodes; ++i)
        s.episodes.append(CatalogSourceModel{});
    return s;
}

ContentContributorModel person(const QString &name, const QString &role, std::optional<qint64> tmdbId)
{
    ContentContributorModel c;
    c.name = name;
    c.role = role;
    c.entityTmdbId = tmdbId;
    return c;
}

CatalogItemModel similarTitle(qint64 id, const QString &title)
{
    CatalogItemModel item;
    item.id = id;
    item.title = title;
    return item;
}

page::PageInputs inputsOf(const QString &type, QList<CatalogSourceModel> sources)
{
    page::PageInputs in;
    in.detail.item.id = 7;
    in.detail.item.contentType = type;
    in.detail.item.title = QStringLiteral("Titulo");
    in.detail.sources = sources;
    // The list is copied into the detail first and moved here last; the other way round the detail
    // would get an emptied list. A test may later change one of the two lists without touching the
    // other.
    in.sources = std::move(sources);
    return in;
}

// A series of two seasons in groups A and B (B lacks S1E2).
page::PageInputs seriesInputs()
{
    // B's ids are A's plus 100, so 101 and 201 are copies of S1E1, 103 and 203 of S2E1. The gap at
    // 202 is the episode B lacks.
    page::PageInputs in = inputsOf(QStringLiteral("series"),
                                   {source(101, "A", 1, 1), source(102, "A", 1, 2), source(103, "A", 2, 1),
                                    source(201, "B", 1, 1), source(203, "B", 2, 1)});
    in.detail.seasons = {season(1, 2), season(2, 1, QStringLiteral("Final"))};
    in.selectedSourceLabel = QStringLiteral("A");
    return in;
}

// A row's text with its marks: "*" selected, "!" busy, "~" watched.
QStringList rowsOf(const QList<QVariantMap> &rows, const QString &text)
{
    QStringList shown;
    for (const QVariantMap &row : rows) {
        QString line = row.value(text).toString();
        // A row without one of these roles yields an invalid variant, which reads as false, so it
        // simply gets no mark. The marks are added in a fixed order, and expected texts with
        // several must follow it.
        if (row.value(QStringLiteral("selected")).toBool())
            line += QLatin1Char('*');
        if (row.value(QStringLiteral("busy")).toBool())
            line += QLatin1Char('!');
        if (row.value(QStringLiteral("watched")).toBool())
            line += QLatin1Char('~');
        shown.append(line);
    }
    return shown;
}

} // namespace

// Calls derivePage directly with hand-built inputs, so no controller, service or event loop takes
// part. Qt Test runs a slot once for each row of the table that the slot of the same name ending
// in _data fills.
class DetailPageContentTest : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void derive_data();
    void derive();
    void heroTexts_data();
    void heroTexts();
    void tileDetails();
};

void DetailPageContentTest::derive_data()
{
    // The values streamed into a row must follow this column order and match the types exactly.
    // That is why ids are written as qint64(901) and empty lists as QStringList{}.
    QTest::addColumn<page::PageInputs>("inputs");
    QTest::addColumn<page::PanelKind>("panel");
    QTest::addColumn<qint64>("shownId"); // -1: none
    QTest::addColumn<bool>("posterPlay");
    QTest::addColumn<QString>("playText");
    QTest::addColumn<QStringList>("tiles");
    QTest::addColumn<QStringList>("seasons");
    QTest::addColumn<QStringList>("episodes");
    QTest::addColumn<QStringList>("people");
    QTest::addColumn<QStringList>("similar");

    const QList<CatalogSourceModel> movieSources{source(901, "FILMES"), source(902, "FILMES 4K")};
    // With no chosen id the page falls back to source 901, but that fallback is not a selection:
    // neither tile is marked.
    QTest::newRow("a movie: the first source, no tile chosen")
        << inputsOf(QStringLiteral("movie"), movieSources) << page::PanelKind::movie << qint64(901) << true
        << QStringLiteral("Assistir agora") << QStringList{"FILMES", "FILMES 4K"} << QStringList{}
        << QStringList{} << QStringList{} << QStringList{};

    page::PageInputs chosen = inputsOf(QStringLiteral("movie"),
                                       {source(901, "FILMES"), started(source(902, "FILMES 4K"), 40)});
    // The chosen source drives both results: 902 gets the mark, and its 40 percent turns the
    // button text to the one for continuing.
    chosen.selectedMovieSourceId = 902;
    QTest::newRow("a movie: the chosen source, started")
        << chosen << page::PanelKind::movie << qint64(902) << true << QStringLiteral("Continuar assistindo")
        << QStringList{"FILMES", "FILMES 4K*"} << QStringList{} << QStringList{} << QStringList{}
        << QStringList{};

    page::PageInputs chosenGone = chosen;
    // No source has this id. The play text goes back to the unstarted one although 902 is still at
    // 40 percent, since the text follows the source shown, not the list.
    chosenGone.selectedMovieSourceId = 999;
    QTest::newRow("a movie: a chosen source that is gone gives the first")
        << chosenGone << page::PanelKind::movie << qint64(901) << true << QStringLiteral("Assistir agora")
        << QStringList{"FILMES", "FILMES 4K"} << QStringList{} << QStringList{} << QStringList{}
        << QStringList{};

    QList<CatalogSourceModel> many;
    QStringList tenTiles;
    // Eleven sources are one more than the limit of ten. The expected tiles follow the constant,
    // so if it is raised to eleven or more, raise this bound too, or the row no longer checks a
    // cut.
    for (int i = 1; i <= 11; ++i) {
        many.append(source(900 + i, QStringLiteral("G%1").arg(i)));
        if (i <= page::movieSourceTileLimit)
            tenTiles.append(QStringLiteral("G%1").arg(i));
    }
    QTest::newRow("a movie: ten tiles at most")
        << inputsOf(QStringLiteral("movie"), many) << page::PanelKind::movie << qint64(901) << true
        << QStringLiteral("Assistir agora") << tenTiles << QStringList{} << QStringList{} << QStringList{}
        << QStringList{};

    page::PageInputs castAndSimilar = inputsOf(QStringLiteral("movie"), movieSources);
    // One of each case: Ana stays as cast, Rui is dropped as crew, and Lia stays as director even
    // without a TMDB id. The kept ones stay in this order.
    castAndSimilar.detail.contributors = {person(QStringLiteral("Ana"), QStringLiteral("cast"), 20017),
                                          person(QStringLiteral("Rui"), QStringLiteral("crew"), 20034),
                                          person(QStringLiteral("Lia"), QStringLiteral("director"), {})};
    castAndSimilar.similar = {similarTitle(21, QStringLiteral("Outro")),
                              similarTitle(22, QStringLiteral("Mais um"))};
    QTest::newRow("a movie: its cast and similar titles")
        << castAndSimilar << page::PanelKind::movie << qint64(901) << true << QStringLiteral("Assistir agora")
        << QStringList{"FILMES", "FILMES 4K"} << QStringList{} << QStringList{} << QStringList{"Ana", "Lia"}
        << QStringList{"Outro", "Mais um"};

    // Keeps the cast and similar titles in the inputs, so the empty rows expected below prove that
    // a channel drops them. The tiles also change from group names to raw titles.
    page::PageInputs channel = castAndSimilar;
    channel.detail.item.contentType = QStringLiteral("live");
    QTest::newRow("a channel: no poster play, no cast, no similar")
        << channel << page::PanelKind::live << qint64(901) << false << QStringLiteral("Assistir canal")
        << QStringList{"Titulo 901", "Titulo 902"} << QStringList{} << QStringList{} << QStringList{}
        << QStringList{};

    QTest::newRow("no sources: nothing to show or play")
        << inputsOf(QStringLiteral("movie"), {}) << page::PanelKind::movie << qint64(-1) << false
        << QStringLiteral("Assistir agora") << QStringList{} << QStringList{} << QStringList{}
        << QStringList{} << QStringList{};

    // No episode is chosen, so group A offers its first, 101. The five sources fold into three
    // episode rows because copies in A and B share one, while the group tiles count 3 and 2.
    // Season 1 has no name and gets one from its number.
    QTest::newRow("a series: the group's episode to offer")
        << seriesInputs() << page::PanelKind::series << qint64(101) << true
        << QStringLiteral("Assistir episodio") << QStringList{"A (3)*", "B (2)"}
        << QStringList{"Temporada 1*", "Final"} << QStringList{"T01 E01*", "T01 E02", "T02 E01"}
        << QStringList{} << QStringList{};

    page::PageInputs chosenEpisode = seriesInputs();
    chosenEpisode.chosenEpisode = source(103, "A", 2, 1);
    // Seasons are marked busy by season number, episodes by source id: 1 marks "Temporada 1" and
    // 102 marks "T01 E02". The selection moves to S2E1 independently of both.
    chosenEpisode.busySeasons = {1};
    chosenEpisode.busyEpisodes = {102};
    QTest::newRow("a series: the chosen episode, busy marks")
        << chosenEpisode << page::PanelKind::series << qint64(103) << true
        << QStringLiteral("Assistir episodio") << QStringList{"A (3)*", "B (2)"}
        << QStringList{"Temporada 1!", "Final*"} << QStringList{"T01 E01", "T01 E02!", "T02 E01*"}
        << QStringList{} << QStringList{};

    page::PageInputs otherGroup = seriesInputs();
    otherGroup.selectedSourceLabel = QStringLiteral("B");
    // The chosen copy is from A while B is the selected group, so the match goes by season and
    // episode number: S2E1 leads from 103 to 203. "T01 E02" stays listed though B has no copy of
    // it.
    otherGroup.chosenEpisode = source(103, "A", 2, 1);
    QTest::newRow("a series: the chosen episode in the other group's copy")
        << otherGroup << page::PanelKind::series << qint64(203) << true << QStringLiteral("Assistir episodio")
        << QStringList{"A (3)", "B (2)*"} << QStringList{"Temporada 1", "Final*"}
        << QStringList{"T01 E01", "T01 E02", "T02 E01*"} << QStringList{} << QStringList{};

    // A single source leaves nothing to choose between, so the tiles are empty; its 30 percent
    // still changes the play text.
    page::PageInputs oneSource = inputsOf(QStringLiteral("series"), {started(source(101, "A", 1, 1), 30)});
    oneSource.detail.seasons = {season(1, 1)};
    QTest::newRow("a series of one source: no group tiles")
        << oneSource << page::PanelKind::series << qint64(101) << true
        << QStringLiteral("Continuar assistindo") << QStringList{} << QStringList{"Temporada 1*"}
        << QStringList{"T01 E01*"} << QStringList{} << QStringList{};

    // Nine copies of one episode.
    QList<CatalogSourceModel> nineGroups;
    QStringList eightGroups;
    for (int i = 1; i <= 9; ++i) {
        // Same season and episode in nine different groups: nine group candidates with a count of
        // 1 each, but a single episode row.
        nineGroups.append(source(100 + i, QStringLiteral("G%1").arg(i), 1, 1));
        if (i <= page::seriesGroupTileLimit)
            eightGroups.append(QStringLiteral("G%1 (1)").arg(i));
    }
    page::PageInputs manyGroups = inputsOf(QStringLiteral("series"), nineGroups);
    // The ninth group is past the tile limit, so no tile carries the mark, yet its source 109 is
    // still the one shown. The detail lists no seasons here, which leaves the season row empty
    // while the episode row is filled from the sources.
    manyGroups.selectedSourceLabel = QStringLiteral("G9");
    QTest::newRow("a series: eight group tiles at most")
        << manyGroups << page::PanelKind::series << qint64(109) << true << QStringLiteral("Assistir episodio")
        << eightGroups << QStringList{} << QStringList{"T01 E01*"} << QStringList{} << QStringList{};
}

void DetailPageContentTest::derive()
{
    QFETCH(page::PageInputs, inputs);
    QFETCH(page::PanelKind, panel);
    QFETCH(qint64, shownId);
    QFETCH(bool, posterPlay);
    QFETCH(QString, playText);
    QFETCH(QStringList, tiles);
    QFETCH(QStringList, seasons);
    QFETCH(QStringList, episodes);
    QFETCH(QStringList, people);
    QFETCH(QStringList, similar);

    const page::PageContent shown = page::derivePage(inputs);
    QCOMPARE(int(shown.hero.panel), int(panel));
    // A missing source is turned into -1, the value the row without sources expects.
    QCOMPARE(shown.hero.shownSource ? shown.hero.shownSource->id : -1, shownId);
    QCOMPARE(shown.hero.hasPosterPlay, posterPlay);
    QCOMPARE(shown.hero.playButtonText, playText);
    const bool series = panel == page::PanelKind::series;
    QCOMPARE(rowsOf(shown.sourceTiles, QStringLiteral("title")), tiles);
    QCOMPARE(rowsOf(shown.seasons, QStringLiteral("name")), seasons);
    QCOMPARE(rowsOf(shown.episodes, QStringLiteral("label")), episodes);
    QCOMPARE(rowsOf(shown.people, QStringLiteral("name")), people);
    QCOMPARE(rowsOf(shown.similar, QStringLiteral("title")), similar);
    // The people behind the cards must match the card rows in number.
    QCOMPARE(shown.castPeople.size(), shown.people.size());
    // These two flags are worked out from the inputs instead of a column. One source is too few
    // for series groups but enough for the other kinds, and a channel counts with the movies here.
    QCOMPARE(shown.hero.showSeriesGroups, series && inputs.sources.size() > 1);
    QCOMPARE(shown.hero.showMovieSources, !series && !inputs.sources.isEmpty());
}

void DetailPageContentTest::heroTexts_data()
{
    QTest::addColumn<page::PageInputs>("inputs");
    QTest::addColumn<QString>("kindLabel");
    QTest::addColumn<bool>("watched");
    QTest::addColumn<bool>("watchedAction");
    QTest::addColumn<QString>("watchedTooltip");
    QTest::addColumn<QString>("unwatchedTooltip");
    QTest::addColumn<double>("posterProgress");

    // The watched copy is the second one, while 901 is the source shown: one watched copy is
    // enough to make the whole movie watched.
    CatalogSourceModel watchedCopy = source(902, "FILMES 4K");
    watchedCopy.isWatched = true;
    page::PageInputs watchedMovie = inputsOf(QStringLiteral("movie"), {source(901, "FILMES"), watchedCopy});
    QTest::newRow("a movie watched in one copy") << watchedMovie << QStringLiteral("Filme") << true << true
                                                 << QStringLiteral("Marcar filme como nao assistido")
                                                 << QStringLiteral("Marcar filme como assistido") << -1.0;
    QTest::newRow("a started movie: its bar")
        << inputsOf(QStringLiteral("movie"), {started(source(901, "FILMES"), 42.5)})
        << QStringLiteral("Filme") << false << true << QStringLiteral("Marcar filme como nao assistido")
        << QStringLiteral("Marcar filme como assistido") << 42.5;
    page::PageInputs startedSeries = seriesInputs();
    // Changes only the inputs' own source list, not the detail's copy. Episode 101 is then half
    // played, and the poster must still have no bar, which is -1.
    startedSeries.sources[0] = started(startedSeries.sources[0], 50);
    QTest::newRow("a series: no poster bar") << startedSeries << QStringLiteral("Serie") << false << true
                                             << QStringLiteral("Marcar serie como nao assistida")
                                             << QStringLiteral("Marcar serie como assistida") << -1.0;
    // The tooltips hold the series wording even though the toggle is absent, so changing that
    // wording affects this row as well.
    QTest::newRow("a channel: no watched toggle")
        << inputsOf(QStringLiteral("live"), {source(1, "Abertos")}) << QStringLiteral("TV ao vivo") << false
        << false << QStringLiteral("Marcar serie como nao assistida")
        << QStringLiteral("Marcar serie como assistida") << -1.0;
}

void DetailPageContentTest::heroTexts()
{
    QFETCH(page::PageInputs, inputs);
    QFETCH(QString, kindLabel);
    QFETCH(bool, watched);
    QFETCH(bool, watchedAction);
    QFETCH(QString, watchedTooltip);
    QFETCH(QString, unwatchedTooltip);
    QFETCH(double, posterProgress);

    // Runs the row with both values, which shows that the favorite flag reaches the hero and
    // alters none of the other fields compared here.
    for (const bool favorite : {false, true}) {
        inputs.favorite = favorite;
        const page::Hero hero = page::derivePage(inputs).hero;
        QCOMPARE(hero.kindLabel, kindLabel);
        QCOMPARE(hero.title, QStringLiteral("Titulo"));
        QCOMPARE(hero.watched, watched);
        QCOMPARE(hero.hasWatchedAction, watchedAction);
        QCOMPARE(hero.watchedTooltip, watchedTooltip);
        QCOMPARE(hero.unwatchedTooltip, unwatchedTooltip);
        QCOMPARE(hero.posterProgress, posterProgress);
        QCOMPARE(hero.favorite, favorite);
    }
}

// Every role of a movie's and a series' first tile, and of a channel's.
void DetailPageContentTest::tileDetails()
{
    // The blanks around the group name must be gone from label and title, and 42.4 percent must
    // read as 42.
    CatalogSourceModel watched = started(source(901, " FILMES "), 42.4);
    watched.isWatched = false;
    page::PageInputs movie = inputsOf(QStringLiteral("movie"), {watched});
    movie.selectedMovieSourceId = 901;
    const QVariantMap movieTile = page::derivePage(movie).sourceTiles.value(0);
    QCOMPARE(movieTile.value("key").toString(), QStringLiteral("s:901"));
    QCOMPARE(movieTile.value("sourceId").toLongLong(), qint64(901));
    QCOMPARE(movieTile.value("label").toString(), QStringLiteral("FILMES"));
    QCOMPARE(movieTile.value("title").toString(), QStringLiteral("FILMES"));
    QCOMPARE(movieTile.value("subtitle").toString(), QStringLiteral("42% assistido"));
    QCOMPARE(movieTile.value("selected").toBool(), true);
    QCOMPARE(movieTile.value("showDetails").toBool(), true);

    page::PageInputs channel = movie;
    // Same started and selected source as the movie above, so the differences come from the kind
    // alone: raw title, no progress text, no details.
    channel.detail.item.contentType = QStringLiteral("live");
    const QVariantMap channelTile = page::derivePage(channel).sourceTiles.value(0);
    QCOMPARE(channelTile.value("title").toString(), QStringLiteral("Titulo 901"));
    QCOMPARE(channelTile.value("subtitle").toString(), QString());
    QCOMPARE(channelTile.value("showDetails").toBool(), false);

    const QVariantMap groupTile = page::derivePage(seriesInputs()).sourceTiles.value(0);
    QCOMPARE(groupTile.value("key").toString(), QStringLiteral("g:A"));
    // A group stands for several sources, so its tile has no source id and is told apart by its
    // "g:" key.
    QVERIFY(!groupTile.value("sourceId").isValid());
    QCOMPARE(groupTile.value("label").toString(), QStringLiteral("A"));
    QCOMPARE(groupTile.value("subtitle").toString(), QString());
    QCOMPARE(groupTile.value("watched").toBool(), false);
    QCOMPARE(groupTile.value("showDetails").toBool(), true);

    // A series' group tile is chosen only with a chosen label.
    page::PageInputs noLabel = seriesInputs();
    noLabel.selectedSourceLabel.reset();
    // The parentheses are needed: without them the macro would split its arguments at the comma
    // inside the braces.
    QCOMPARE(rowsOf(page::derivePage(noLabel).sourceTiles, QStringLiteral("title")),
             (QStringList{"A (3)", "B (2)"}));
}

// A core application without a GUI is enough, since only values are compared. The moc include
// after it is needed because the Q_OBJECT class is declared in a .cpp file.
QTEST_GUILESS_MAIN(DetailPageContentTest)
#include "tst_detail_page_content.moc"
