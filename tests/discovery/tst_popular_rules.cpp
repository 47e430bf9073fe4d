// The popular screen's rules: the source its direct play starts (tables over
// movies and series: inactive sources, played and watched episodes, ties,
// unreadable and empty last-played times), the date and episode orders they
// sort by, the shelf icons, the title bar's label and avatar, and what a
// card shows (its image address by size, only web addresses; its texts).

#include "controller/catalog/EpisodeToPlay.h"
#include "controller/discovery/PopularCardRules.h"
#include "controller/discovery/PopularScreenRules.h"
#include "core/AppConfig.h"

#include <QTest>
#include <QTimeZone>

#include <optional>

using namespace telvora;
namespace rules = telvora::popular_screen;
namespace cards = telvora::popular_cards;
namespace to_play = telvora::episode_to_play;

// Lets optional strings travel through the test tables, where an absent text and an empty one are
// separate cases. The macro specialises a Qt template, so it stands at global scope and ahead of
// the first column or QFETCH that uses the type.
Q_DECLARE_METATYPE(std::optional<QString>)

namespace {

// An active source; `played` is its last-played time (none: never played).
CatalogSourceModel source(qint64 id, std::optional<QString> played = std::nullopt, bool watched = false)
{
    CatalogSourceModel s;
    s.id = id;
    // Matches the id that detailOf() gives its item, so the source belongs to the title it is
    // listed under.
    s.itemId = 1;
    s.rawTitle = QStringLiteral("Fonte %1").arg(id);
    s.streamUrl = QStringLiteral("http://127.0.0.1/s/%1.mp4").arg(id);
    s.isActive = true;
    s.lastPlayedAt = std::move(played);
    s.isWatched = watched;
    return s;
}

// Builds on source(), so an episode is active unless inactive() wraps it. Season and number stay
// optional because absent numbers are a case of their own in the ordering rows.
CatalogSourceModel episode(qint64 id, std::optional<qint64> season, std::optional<qint64> number,
                           std::optional<QString> played = std::nullopt, bool watched = false)
{
    CatalogSourceModel s = source(id, std::move(played), watched);
    s.seasonNumber = season;
    s.episodeNumber = number;
    return s;
}

// Works on its own copy, so a row can wrap a source inline and leave the caller's object as it
// was.
CatalogSourceModel inactive(CatalogSourceModel s)
{
    s.isActive = false;
    return s;
}

// Keeps the sources in the order given. The movie rows depend on that, because detail order
// settles their ties.
CatalogDetailModel detailOf(const QString &type, const QList<CatalogSourceModel> &sources)
{
    CatalogDetailModel d;
    d.item.id = 1;
    d.item.contentType = type;
    d.item.title = QStringLiteral("Titulo");
    d.sources = sources;
    return d;
}

const QString movie = QStringLiteral("movie");
const QString series = QStringLiteral("series");
const QString yesterday = QStringLiteral("2026-03-01 20:00:00");
const QString today = QStringLiteral("2026-03-02 20:00:00");
// Later than `today`, and written with a T where the two above have a blank. The rows give it to
// inactive sources, which would win if the active check were dropped.
const QString laterToday = QStringLiteral("2026-03-02T21:30:00");

ProfileModel profile(const QString &name, std::optional<QString> avatar)
{
    ProfileModel p;
    p.id = 4;
    p.accountId = 1;
    p.name = name;
    p.avatarUrl = std::move(avatar);
    return p;
}

// The account login is set even when a profile is selected, so a label taken from the wrong place
// shows up as a different text.
AuthSessionModel sessionWith(std::optional<ProfileModel> selected)
{
    AuthSessionModel s;
    s.accessToken = QStringLiteral("t");
    s.account.login = QStringLiteral("conta.demo");
    s.selectedProfile = std::move(selected);
    // Reading an empty optional is undefined, so the profile list is filled only when there is a
    // selection.
    if (s.selectedProfile)
        s.profiles = {*s.selectedProfile};
    return s;
}

// Leaves the catalog title, year, rating and rank at their defaults; cardTexts() checks what a
// card makes of those.
PopularItemModel popularItem(std::optional<QString> poster, std::optional<QString> backdrop)
{
    PopularItemModel item;
    item.itemId = 9;
    item.contentType = movie;
    item.title = QStringLiteral("Popular Title");
    item.posterUrl = std::move(poster);
    item.backdropUrl = std::move(backdrop);
    return item;
}

// One https and one http address, so the card image rows cover both web schemes.
const QString posterAddress = QStringLiteral("https://img.example/p.jpg");
const QString backdropAddress = QStringLiteral("http://127.0.0.1:8080/b.jpg");

} // namespace

class PopularRulesTest : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    // Runs once before the other tests and sets the process-wide backend address that relative
    // avatars resolve against. The rest of the current configuration is kept. The /base path is
    // there to be dropped: pillAvatar() expects /avatars/a.png right after the port, not below
    // /base.
    void initTestCase();
    void playbackSource_data();
    void playbackSource();
    void popularDate_data();
    void popularDate();
    void episodeOrder_data();
    void episodeOrder();
    void icons_data();
    void icons();
    void profileLabel();
    void pillAvatar_data();
    void pillAvatar();
    void shelvesAndTotal();
    void cardImage_data();
    void cardImage();
    void cardTexts();
};

void PopularRulesTest::initTestCase()
{
    AppConfig config = AppConfig::current();
    config.backendBaseUrl = QStringLiteral("http://127.0.0.1:8080/base");
    AppConfig::setCurrent(config);
}

// In the rows, ids, list positions and times are set against each other, so a choice made by the
// wrong criterion gives a different id from the expected one.
void PopularRulesTest::playbackSource_data()
{
    QTest::addColumn<QString>("type");
    QTest::addColumn<QList<CatalogSourceModel>>("sources");
    QTest::addColumn<qint64>("played"); // the chosen source's id; 0: none

    using List = QList<CatalogSourceModel>;

    // Movies and channels: the most recently played active source.
    QTest::newRow("movie never played: the first in detail order")
        << movie << List{source(3), source(1), source(2)} << qint64(3);
    // The expected source stands last, so list position alone cannot produce it.
    QTest::newRow("movie: today's over yesterday's")
        << movie << List{source(1), source(2, yesterday), source(3, today)} << qint64(3);
    QTest::newRow("movie: a played inactive source is ignored")
        << movie << List{inactive(source(1, laterToday)), source(2), source(3, yesterday)} << qint64(3);
    // Id 5 stands before id 4: a tie settled by id would give 4, while detail order gives 5.
    QTest::newRow("movie: equal times keep detail order")
        << movie << List{source(5, today), source(4, today)} << qint64(5);
    // The text is no date and reads as the epoch, so it loses to yesterday although it is listed
    // first.
    QTest::newRow("movie: an unreadable time sorts as the oldest")
        << movie << List{source(1, QStringLiteral("ontem")), source(2, yesterday)} << qint64(2);
    // Both times read as the epoch here. For a movie an unreadable time therefore earns no lead
    // over a source without one.
    QTest::newRow("movie: unreadable and never played tie in detail order")
        << movie << List{source(1), source(2, QStringLiteral("ontem"))} << qint64(1);
    QTest::newRow("live channel: as a movie")
        << QStringLiteral("live") << List{source(1), source(2, today)} << qint64(2);
    // The choice is an empty optional, which playbackSource() turns into 0. No source in the table
    // has that id.
    QTest::newRow("all inactive: none")
        << movie << List{inactive(source(1)), inactive(source(2, today))} << qint64(0);
    QTest::newRow("no sources: none") << series << List{} << qint64(0);

    // Series: in season and episode order.
    QTest::newRow("latest played S01E03 unwatched: S01E03")
        << series
        << List{episode(11, 1, 1, yesterday, true), episode(12, 1, 2, yesterday, true),
                episode(13, 1, 3, today), episode(14, 1, 4)}
        << qint64(13);
    // The watched S01E03 hands over to its successor in order, S01E04, which comes before season
    // 2.
    QTest::newRow("latest played S01E03 watched: S01E04")
        << series
        << List{episode(11, 1, 1, yesterday, true), episode(13, 1, 3, today, true), episode(14, 1, 4),
                episode(21, 2, 1)}
        << qint64(14);
    // The list is shuffled, so the successor must be sought in sorted order: 11, 13, 21, 22. After
    // 13 comes 21; in list order it would be 11.
    QTest::newRow("S01E03 watched and the season's last: S02E01")
        << series
        << List{episode(21, 2, 1), episode(13, 1, 3, today, true), episode(11, 1, 1, yesterday, true),
                episode(22, 2, 2)}
        << qint64(21);
    // Episode 13 is watched and last, so the search restarts at the beginning: 11 is watched, 12
    // is not.
    QTest::newRow("watched latest, nothing after it: the first unwatched from the start")
        << series
        << List{episode(11, 1, 1, yesterday, true), episode(12, 1, 2), episode(13, 1, 3, today, true)}
        << qint64(12);
    // With no unwatched episode left the choice falls back to the first in order, 11, although 12
    // is listed first.
    QTest::newRow("every episode watched: S01E01")
        << series
        << List{episode(12, 1, 2, yesterday, true), episode(11, 1, 1, yesterday, true),
                episode(13, 1, 3, today, true)}
        << qint64(11);
    // Episode 11 is watched but has no last-played time, so no latest episode exists. The search
    // from the start passes over 11 and takes 12 ahead of 13.
    QTest::newRow("nothing played: the first unwatched in order")
        << series << List{episode(13, 1, 3), episode(12, 1, 2), episode(11, 1, 1, std::nullopt, true)}
        << qint64(12);
    // Missing numbers count as 0, so 40 and 30 both sort as season 0, episode 0, before S01E01.
    // Their tie goes to the lower source id, 30.
    QTest::newRow("unnumbered entries come first, by source id")
        << series
        << List{episode(11, 1, 1), episode(40, std::nullopt, std::nullopt), episode(30, 0, std::nullopt)}
        << qint64(30);
    // For a series the presence of the text matters, not its date. Were the empty text treated as
    // none, the first unwatched episode, 11, would be chosen.
    QTest::newRow("an empty last-played text counts as played")
        << series << List{episode(11, 1, 1), episode(12, 1, 2, QStringLiteral(""))} << qint64(12);
    // Episode 15 counts as played, but at the epoch, so yesterday's 12 is the latest.
    QTest::newRow("an empty last-played text is older than any real one")
        << series
        << List{episode(15, 1, 5, QStringLiteral("")), episode(12, 1, 2, yesterday), episode(11, 1, 1)}
        << qint64(12);
    // Unlike movies, a tie between episodes follows episode order: 13 wins although 14 is listed
    // first.
    QTest::newRow("played at the same time: the earlier episode")
        << series << List{episode(14, 1, 4, today), episode(13, 1, 3, today), episode(11, 1, 1)}
        << qint64(13);
    // Source 53 has the same season and episode as 13 and sorts right behind it by id. It must be
    // passed over, or finishing an episode would offer the same one again.
    QTest::newRow("another group's copy of the watched episode is not after it")
        << series << List{episode(13, 1, 3, today, true), episode(53, 1, 3), episode(14, 1, 4)} << qint64(14);
    QTest::newRow("an inactive episode played last is ignored")
        << series
        << List{episode(11, 1, 1, yesterday), inactive(episode(15, 1, 5, laterToday)), episode(12, 1, 2)}
        << qint64(11);
    // 18:00 at -03:00 is 21:00 UTC, later than 19:00 UTC. Comparing the texts would pick 11, both
    // for the hour and because a T sorts after a blank.
    QTest::newRow("a blank or a T between date and time, a zone")
        << series
        << List{episode(11, 1, 1, QStringLiteral("2026-03-02T19:00:00Z")),
                episode(12, 1, 2, QStringLiteral("2026-03-02 18:00:00-03:00"))}
        << qint64(12);
}

void PopularRulesTest::playbackSource()
{
    QFETCH(QString, type);
    QFETCH(QList<CatalogSourceModel>, sources);
    QFETCH(qint64, played);

    const std::optional<CatalogSourceModel> chosen = to_play::popularPlaybackSource(detailOf(type, sources));
    // An empty choice becomes 0, so that "none" fits the same integer column as the ids.
    QCOMPARE(chosen ? chosen->id : qint64(0), played);
}

void PopularRulesTest::popularDate_data()
{
    QTest::addColumn<std::optional<QString>>("text");
    QTest::addColumn<QDateTime>("date");

    const QDateTime epoch = QDateTime::fromMSecsSinceEpoch(0, QTimeZone::utc());
    // Built without a zone, so it is local time. The expected instant then moves with the
    // machine's zone just as the parsed one does, and the rows hold wherever the test runs.
    const QDateTime local(QDate(2026, 3, 1), QTime(20, 0));
    QTest::newRow("none: the epoch") << std::optional<QString>() << epoch;
    // A present but empty text gives the same date as an absent one. Code that must tell played
    // from never played has to look at the optional, not at this date.
    QTest::newRow("empty: the epoch") << std::optional<QString>(QString()) << epoch;
    QTest::newRow("unreadable: the epoch") << std::optional<QString>(QStringLiteral("ontem")) << epoch;
    QTest::newRow("a blank for the T, local time") << std::optional<QString>(yesterday) << local;
    QTest::newRow("a T, local time") << std::optional<QString>(QStringLiteral("2026-03-01T20:00:00"))
                                     << local;
    QTest::newRow("with a zone") << std::optional<QString>(QStringLiteral("2026-03-01T20:00:00Z"))
                                 << QDateTime(QDate(2026, 3, 1), QTime(20, 0), QTimeZone::utc());
}

void PopularRulesTest::popularDate()
{
    QFETCH(std::optional<QString>, text);
    QFETCH(QDateTime, date);
    // Compares instants in milliseconds, so the zone a date carries plays no part.
    QCOMPARE(to_play::popularPlayedAt(text).toMSecsSinceEpoch(), date.toMSecsSinceEpoch());
}

void PopularRulesTest::episodeOrder_data()
{
    QTest::addColumn<CatalogSourceModel>("a");
    QTest::addColumn<CatalogSourceModel>("b");
    QTest::addColumn<int>("sign");

    // Id and episode number both point the other way (9 against 1), so the season alone can give
    // this result.
    QTest::newRow("season first") << episode(9, 1, 9) << episode(1, 2, 1) << -1;
    QTest::newRow("then episode") << episode(9, 2, 1) << episode(1, 2, 3) << -1;
    QTest::newRow("then source id") << episode(2, 1, 1) << episode(1, 1, 1) << 1;
    // Absent and 0 are equal in season and in episode, which leaves the ids: 5 after 4 gives 1.
    QTest::newRow("missing numbers count as 0")
        << episode(5, std::nullopt, std::nullopt) << episode(4, 0, 0) << 1;
    QTest::newRow("the same") << episode(3, 1, 1) << episode(3, 1, 1) << 0;
}

void PopularRulesTest::episodeOrder()
{
    QFETCH(CatalogSourceModel, a);
    QFETCH(CatalogSourceModel, b);
    QFETCH(int, sign);
    const int c = to_play::popularEpisodeOrder(a, b);
    // Only the sign counts, so the comparison is free to return a value of another size.
    QCOMPARE(c < 0 ? -1 : (c > 0 ? 1 : 0), sign);
    const int back = to_play::popularEpisodeOrder(b, a);
    // Swapping the arguments must flip the sign. Sorting relies on this, and it also runs each row
    // in the opposite direction.
    QCOMPARE(back < 0 ? -1 : (back > 0 ? 1 : 0), -sign);
    // Most recent first: yesterday after today.
    QVERIFY(to_play::popularMostRecentFirst(source(1, today), source(2, yesterday)) < 0);
    // Never played and unreadable compare as equal, which leaves their order to whatever breaks
    // the tie.
    QCOMPARE(to_play::popularMostRecentFirst(source(1), source(2, QStringLiteral("x"))), 0);
}

void PopularRulesTest::icons_data()
{
    QTest::addColumn<QString>("key");
    QTest::addColumn<QString>("icon");
    QTest::newRow("tv") << "tv"
                        << "live_tv";
    QTest::newRow("rent") << "rent"
                          << "sell";
    QTest::newRow("theaters") << "theaters"
                              << "theaters";
    // A key without an icon of its own gets the general play icon, so a shelf with a new key still
    // shows one.
    QTest::newRow("another key") << "star"
                                 << "play_circle_filled";
    QTest::newRow("empty") << ""
                           << "play_circle_filled";
    QTest::newRow("case matters") << "TV"
                                  << "play_circle_filled";
}

void PopularRulesTest::icons()
{
    QFETCH(QString, key);
    QFETCH(QString, icon);
    QCOMPARE(rules::_popularIcon(key), icon);
}

void PopularRulesTest::profileLabel()
{
    QCOMPARE(rules::_profileLabel(sessionWith(profile(QStringLiteral("Ana"), std::nullopt))),
             QStringLiteral("Ana"));
    QCOMPARE(rules::_profileLabel(sessionWith(std::nullopt)), QStringLiteral("conta.demo"));
    // The login stands in for a missing profile, not for a missing name: a selected profile with
    // an empty name gives an empty label.
    QCOMPARE(rules::_profileLabel(sessionWith(profile(QString(), std::nullopt))), QString());
}

// Having an avatar and loading it are separate columns, because a refused address still counts as
// an avatar and yet gives an empty image URL.
void PopularRulesTest::pillAvatar_data()
{
    QTest::addColumn<std::optional<QString>>("avatar");
    QTest::addColumn<bool>("hasAvatar");
    QTest::addColumn<QUrl>("shown"); // what the avatar's image loads

    QTest::newRow("none: the account icon") << std::optional<QString>() << false << QUrl();
    // An empty address is turned into none, so the pill's has_value() is enough to choose between
    // avatar and icon.
    QTest::newRow("empty: the account icon") << std::optional<QString>(QString()) << false << QUrl();
    QTest::newRow("relative: against the backend's origin")
        << std::optional<QString>(QStringLiteral("/avatars/a.png")) << true
        << QUrl(QStringLiteral("http://127.0.0.1:8080/avatars/a.png"));
    QTest::newRow("https: as it stands")
        << std::optional<QString>(QStringLiteral("https://cdn.example/a.png")) << true
        << QUrl(QStringLiteral("https://cdn.example/a.png"));
    QTest::newRow("file: never loaded")
        << std::optional<QString>(QStringLiteral("file:///etc/passwd")) << true << QUrl();
    QTest::newRow("qrc: never loaded")
        << std::optional<QString>(QStringLiteral("qrc:/assets/icone_trakt.png")) << true << QUrl();
}

void PopularRulesTest::pillAvatar()
{
    QFETCH(std::optional<QString>, avatar);
    QFETCH(bool, hasAvatar);
    QFETCH(QUrl, shown);
    const std::optional<ProfileModel> pill = rules::_pillProfile(
        sessionWith(profile(QStringLiteral("Ana"), avatar)));
    // QVERIFY leaves the function on failure, so the pill is not dereferenced below when it is
    // empty.
    QVERIFY(pill);
    QCOMPARE(pill->avatarUrl.has_value(), hasAvatar);
    QCOMPARE(pill->displayAvatarUrl(), shown);
    QVERIFY(!rules::_pillProfile(sessionWith(std::nullopt)));
}

void PopularRulesTest::shelvesAndTotal()
{
    PopularSectionModel a;
    a.title = QStringLiteral("A");
    a.items = {popularItem(posterAddress, std::nullopt), popularItem(std::nullopt, std::nullopt)};
    PopularSectionModel empty;
    empty.title = QStringLiteral("Vazia");
    PopularSectionModel b;
    b.title = QStringLiteral("B");
    b.items = {a.items.first()}; // the same title on two shelves counts twice
    const QList<PopularSectionModel> all{a, empty, b};
    // 2 + 0 + 1: the total adds up shelf sizes and does not look for repeated titles.
    QCOMPARE(rules::_totalItems(all), 3);
    const QList<PopularSectionModel> shown = rules::_shownSections(all);
    // The empty shelf in the middle goes and the others keep their order.
    QCOMPARE(shown.size(), 2);
    QCOMPARE(shown.at(0).title, QStringLiteral("A"));
    QCOMPARE(shown.at(1).title, QStringLiteral("B"));
    QCOMPARE(rules::_introSummary(3),
             QStringLiteral("3 titulos encontrados por tmdb_id nas listas atuais do TMDb."));
    QVERIFY(rules::_shownSections({empty}).isEmpty());
}

void PopularRulesTest::cardImage_data()
{
    QTest::addColumn<int>("size");
    QTest::addColumn<std::optional<QString>>("poster");
    QTest::addColumn<std::optional<QString>>("backdrop");
    QTest::addColumn<QUrl>("image");

    // Wraps a text in the exact column type, since QtTest does not convert a QString to an
    // optional for a row.
    const auto text = [](const QString &s) { return std::optional<QString>(s); };
    const std::optional<QString> none;
    const QUrl poster(posterAddress);
    const QUrl backdrop(backdropAddress);
    QTest::newRow("medium: the poster")
        << int(PopularCardSize::Medium) << text(posterAddress) << text(backdropAddress) << poster;
    QTest::newRow("medium with only a backdrop: the backdrop")
        << int(PopularCardSize::Medium) << none << text(backdropAddress) << backdrop;
    QTest::newRow("large: the backdrop")
        << int(PopularCardSize::Large) << text(posterAddress) << text(backdropAddress) << backdrop;
    QTest::newRow("large with only a poster: the poster")
        << int(PopularCardSize::Large) << text(posterAddress) << none << poster;
    QTest::newRow("small: the backdrop")
        << int(PopularCardSize::Small) << text(posterAddress) << text(backdropAddress) << backdrop;
    QTest::newRow("neither: the fallback") << int(PopularCardSize::Small) << none << none << QUrl();
    // The backdrop is chosen first and checked afterwards. A refused address gives an empty URL,
    // and the usable poster does not take its place.
    QTest::newRow("a file: backdrop is not loaded") << int(PopularCardSize::Large) << text(posterAddress)
                                                    << text(QStringLiteral("file:///home/u/b.jpg")) << QUrl();
    // The same order of steps for a medium card: the refused poster is not replaced by the web
    // backdrop.
    QTest::newRow("a qrc: poster is not loaded")
        << int(PopularCardSize::Medium) << text(QStringLiteral("qrc:/assets/icone_trakt.png"))
        << text(backdropAddress) << QUrl();
    QTest::newRow("a data: poster is not loaded")
        << int(PopularCardSize::Medium) << text(QStringLiteral("data:image/png;base64,AAAA")) << none
        << QUrl();
}

void PopularRulesTest::cardImage()
{
    QFETCH(int, size);
    QFETCH(std::optional<QString>, poster);
    QFETCH(std::optional<QString>, backdrop);
    QFETCH(QUrl, image);
    QCOMPARE(cards::imageSource(popularItem(poster, backdrop), PopularCardSize::Size(size)), image);
}

void PopularRulesTest::cardTexts()
{
    PopularItemModel item = popularItem(std::nullopt, std::nullopt);
    item.catalogTitle = QStringLiteral("Titulo do Catalogo");
    // Ranks start at 0 and are shown from 1, so 2 becomes "#3".
    item.rankOrder = 2;
    item.releaseYear = 2021;
    // Shown with one decimal and rounded: 7.26 becomes 7.3, where cutting off would give 7.2.
    item.rating = 7.26;
    QCOMPARE(cards::title(item), QStringLiteral("Titulo do Catalogo"));
    QCOMPARE(cards::rankText(item), QStringLiteral("#3"));
    QCOMPARE(cards::metaTexts(item),
             (QStringList{QStringLiteral("2021"), QStringLiteral("Filme"), QStringLiteral("TMDb 7.3")}));

    // Without a catalog title, year or rating.
    PopularItemModel bare = popularItem(std::nullopt, std::nullopt);
    bare.contentType = series;
    QCOMPARE(cards::title(bare), QStringLiteral("Popular Title"));
    // Missing parts are left out rather than shown as blanks or zeros, so only the content type
    // remains.
    QCOMPARE(cards::metaTexts(bare), QStringList{QStringLiteral("Serie")});
    QCOMPARE(cards::rankText(bare), QStringLiteral("#1"));
    QCOMPARE(cards::overview(bare), QString());
    bare.overview = QStringLiteral("Uma historia.");
    QCOMPARE(cards::overview(bare), QStringLiteral("Uma historia."));
}

// Runs on a QCoreApplication, so no display is needed. The moc include below is required because
// the Q_OBJECT class is declared in a .cpp file.
QTEST_GUILESS_MAIN(PopularRulesTest)
#include "tst_popular_rules.moc"
