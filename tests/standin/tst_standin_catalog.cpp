// The stand-in's catalog side through the client's own services: every
// catalog, favorites, playback, person and discovery endpoint answers what
// the services parse, and the catalog behaves as a user expects (filters,
// search, sort, paging, late posters, enrichment, favorites, progress).

#include "StandinSession.h"

#include "model/JsonReader.h"
#include "service/api/ApiException.h"
#include "service/catalog/CatalogService.h"
#include "service/catalog/FavoriteService.h"
#include "service/catalog/HistoryService.h"
#include "service/catalog/PersonService.h"
#include "service/catalog/PlaybackService.h"
#include "service/catalog/PopularService.h"
#include "service/catalog/TrendingService.h"

#include <QDateTime>
#include <QImage>
#include <QSet>
#include <QTest>

#include <functional>

using namespace telvora;
using namespace telvora::test;
namespace seed = telvora::test::standin_seed;

namespace {

// Titles of the seeded sample catalog with a special role.
const QString threeSourceMovie = QStringLiteral("O Último Guardião em Chamas"); // one source started
// Two playlist groups: extras in the first, episodes missing in the second,
// progress in both.
const QString twelveSeasonSeries = QStringLiteral("Crônicas do Norte");
// Compared as exact text with the group title of a source. showcaseSeriesSeed needs this to be a
// different group from the one that holds the first source.
const QString subtitledGroup = QStringLiteral("SÉRIES LEGENDADAS");
// The live row of detailOfEachKind looks this channel up and expects all its sources in a single
// group.
const QString channel = QStringLiteral("Notícias 24h 1");
const QString oneRetryMovie = QStringLiteral("A Ilha da Coroa");
// The same as the movie above, with two incomplete detail answers before the complete one.
const QString twoRetrySeries = QStringLiteral("Operação em Alerta");

// Text compared the way a user expects a search to: no accents, no case.
QString folded(const QString &text)
{
    // Decomposition has to come first: a precomposed "ç" is one letter, and only as "c" plus a
    // combining mark can the mark be dropped. "Conspiração" becomes "Conspiracao", then
    // "conspiracao".
    QString out;
    for (const QChar c : text.normalized(QString::NormalizationForm_KD)) {
        // Non-spacing marks are the accents that the decomposition split off; letters, digits,
        // spaces and punctuation pass through.
        if (c.category() != QChar::Mark_NonSpacing)
            out.append(c);
    }
    return out.toCaseFolded();
}

// A set drops order and duplicates. Tests use it to compare two lists whatever their order, and
// compare its size with the size of the list to prove that no title comes twice.
QSet<qint64> idsOf(const QList<CatalogItemModel> &items)
{
    QSet<qint64> out;
    for (const CatalogItemModel &i : items)
        out.insert(i.id);
    return out;
}

// A source without a group reads as the empty group title, so it can be compared like the others.
QString groupOf(const CatalogSourceModel &s)
{
    return s.groupTitle.value_or(QString());
}

// Tests that both numbers are present, not what they are: a season 0 would still count as
// numbered. The extras of a series have neither number and give false.
bool isNumbered(const CatalogSourceModel &s)
{
    return s.seasonNumber && s.episodeNumber;
}

// The copy of an episode in one group; null when the group lacks it.
const CatalogSourceModel *findEpisode(const QList<CatalogSourceModel> &sources, const QString &group,
                                      int season, int episode)
{
    // The result points into the list that was passed in, so that list must outlive the pointer
    // and stay unchanged while it is used.
    for (const CatalogSourceModel &s : sources) {
        // An empty optional never equals a number, so extras fall out here without a check of
        // their own.
        if (groupOf(s) == group && s.seasonNumber == season && s.episodeNumber == episode)
            return &s;
    }
    return nullptr;
}

// Accepts the two spellings of a time that the services may hand over and reads both as UTC. Text
// in neither form gives an invalid time, which callers detect with isValid().
QDateTime parsedTime(const QString &text)
{
    QDateTime t = QDateTime::fromString(text, QStringLiteral("yyyy-MM-dd HH:mm:ss"));
    // The ISO form is tried only when the form with a space between date and time did not parse.
    if (!t.isValid())
        t = QDateTime::fromString(text, Qt::ISODate);
    // This relabels the time without converting it: "10:00:00", parsed as local time, becomes
    // 10:00:00 UTC. Without it, a comparison with the current UTC time would be off by the zone of
    // the machine.
    t.setTimeSpec(Qt::UTC);
    return t;
}

} // namespace

class StandinCatalogTest : public QObject
{
    Q_OBJECT

private:
    // Owned here and started once for the whole run. The four tokens below come from this instance
    // and every service call needs it running.
    std::unique_ptr<Standin> m_standin;
    // Tests compare Ana's seeded favorites, history and started titles, so a test that changes
    // them has to put them back, as favoriteToggleRoundTrip does.
    QString m_ana;   // demo, profile Ana
    // Shares the account and catalog with Ana, which lets tests check that favorites and progress
    // stay within one profile.
    QString m_bruno; // demo, profile Bruno
    // Belongs to another account, so its catalog has other ids and its poster polls start from
    // zero.
    QString m_carla; // um_perfil, its only profile
    QString m_joao;  // cinco_perfis, its third profile: the watched-state changes

    // Every page of a filter, as the grid loads them: 48 at a time until a
    // page comes back short.
    QList<CatalogItemModel> everyPage(const QString &token, CatalogListQuery query, int *pages = nullptr)
    {
        // The query is a copy, so moving its offset leaves the caller's query alone.
        QList<CatalogItemModel> all;
        int count = 0;
        for (;;) {
            // The next page starts after the titles collected so far: offsets 0, 48, 96 and so on.
            // An answer that repeats or skips titles shows up in the ids of the joined list.
            query.offset = all.size();
            const QList<CatalogItemModel> page = runTask(CatalogService().list(token, query));
            ++count;
            all += page;
            // A short page is the only sign of the end. With 300 titles the seventh page has 12
            // and stops the loop; with exactly 96 a third, empty page would. The count ends the
            // loop after 51 requests if the offset were ignored and full pages kept coming.
            if (page.size() < CatalogService::pageSize || count > 50)
                break;
        }
        // The page count is optional; only the paging test asks for it.
        if (pages)
            *pages = count;
        return all;
    }

    // Shorthand for the tests that look a title up in the demo account through Ana.
    CatalogItemModel findTitle(const QString &type, const QString &title)
    {
        return findTitle(m_ana, type, title);
    }
    // Finds the id of a title through the search, because ids are not fixed in the tests. When
    // nothing matches, a default item comes back, which callers recognize by an id that is not
    // above zero.
    CatalogItemModel findTitle(const QString &token, const QString &type, const QString &title)
    {
        const QList<CatalogItemModel> found = runTask(
            CatalogService().list(token, {.type = type, .query = title}));
        // The search matches words anywhere in a title, so longer titles can come along. Only the
        // one with exactly this spelling, accents and case included, is taken.
        for (const CatalogItemModel &i : found) {
            if (i.title == title)
                return i;
        }
        return {};
    }

private slots:
    // Qt Test runs this before every other slot, and a failure here keeps the tests from running
    // at all.
    void initTestCase()
    {
        m_standin = std::make_unique<Standin>();
        QVERIFY2(m_standin->isRunning(), qPrintable(m_standin->errorString()));
        m_ana = profileToken(*m_standin, seed::demoLogin, seed::demoPassword, QStringLiteral("Ana"));
        m_bruno = profileToken(*m_standin, seed::demoLogin, seed::demoPassword, QStringLiteral("Bruno"));
        m_carla = profileToken(*m_standin, seed::oneProfileLogin, seed::oneProfilePassword,
                               QStringLiteral("Carla"));
        m_joao = profileToken(*m_standin, seed::fiveProfilesLogin, seed::fiveProfilesPassword,
                              QStringLiteral("Joao"));
        // Checked together at the start, so that a failed login or a missing profile shows here
        // and not as a series of unrelated failures later.
        QVERIFY(!m_ana.isEmpty() && !m_bruno.isEmpty() && !m_carla.isEmpty() && !m_joao.isEmpty());
    }

    void cleanupTestCase() { m_standin.reset(); }

    void summaryCountsEveryType()
    {
        // A type missing from the map reads as 0 and so fails its comparison.
        const QMap<QString, qint64> counts = runTask(CatalogService().summary(m_ana));
        QCOMPARE(counts.value(QStringLiteral("movie")), 300);
        QCOMPARE(counts.value(QStringLiteral("series")), 60);
        QCOMPARE(counts.value(QStringLiteral("live")), 40);
    }

    // The counts are the same as in summaryCountsEveryType, so the category totals are checked
    // against the size of the whole catalog.
    void categoriesAddUpAndFilter_data()
    {
        QTest::addColumn<QString>("type");
        QTest::addColumn<int>("count");
        QTest::newRow("movies") << "movie" << 300;
        QTest::newRow("series") << "series" << 60;
        QTest::newRow("channels") << "live" << 40;
    }
    void categoriesAddUpAndFilter()
    {
        QFETCH(QString, type);
        QFETCH(int, count);
        const QList<CatalogCategoryModel> categories = runTask(CatalogService().categories(m_ana, type));
        // Several categories are needed for the filter below to mean anything: with a single one,
        // an ignored filter would give the same list.
        QVERIFY(categories.size() >= 4);
        qint64 sum = 0;
        for (const CatalogCategoryModel &c : categories)
            sum += c.total;
        // A title counted in two categories, or one left out of all of them, would move this sum
        // away from the catalog's count.
        QCOMPARE(sum, count);

        // A category (sent with blanks around it, as a user may leave them)
        // lists exactly its titles.
        const CatalogCategoryModel first = categories.first();
        // All pages are read, because a category may hold more titles than the 48 of one page.
        const QList<CatalogItemModel> items = everyPage(
            m_ana, {.type = type, .category = QStringLiteral("  ") + first.name + QStringLiteral(" ")});
        QCOMPARE(items.size(), first.total);
        for (const CatalogItemModel &i : items)
            QCOMPARE(i.categoryName.value_or(QString()), first.name);
    }

    // 300 movies and 60 series fill a page of 48; the 40 channels do not, so their first page is
    // also their last.
    void firstPageOfEachType_data()
    {
        QTest::addColumn<QString>("type");
        QTest::addColumn<int>("expected");
        QTest::newRow("movies") << "movie" << 48;
        QTest::newRow("series") << "series" << 48;
        QTest::newRow("channels") << "live" << 40;
    }
    void firstPageOfEachType()
    {
        QFETCH(QString, type);
        QFETCH(int, expected);
        const QList<CatalogItemModel> page = runTask(CatalogService().list(m_ana, {.type = type}));
        QCOMPARE(page.size(), expected);
        // As many distinct ids as titles means that no title is repeated within the page.
        QCOMPARE(idsOf(page).size(), expected);
        for (const CatalogItemModel &i : page) {
            QCOMPARE(i.contentType, type);
            QVERIFY(!i.title.isEmpty());
            QVERIFY(i.sourceCount >= 1);
            // Tested for presence before it is read; the text must also parse as a time, since
            // sorting and the novelties filter rest on it.
            QVERIFY(i.firstSeenAt && parsedTime(*i.firstSeenAt).isValid());
            // Server paths come back absolute on this server.
            if (i.posterUrl)
                QVERIFY2(i.posterUrl->startsWith(m_standin->baseUrl() + QLatin1Char('/')),
                         qPrintable(*i.posterUrl));
        }
        // Movies and series may come without a poster, which the loop above allows, but each
        // channel has to bring its logo.
        if (type == QLatin1String("live")) {
            for (const CatalogItemModel &i : page)
                QVERIFY(i.posterUrl); // the channel's logo
        }
    }

    void pagingStopsAfterTheLastItem()
    {
        int pages = 0;
        const QList<CatalogItemModel> all = everyPage(m_ana, {.type = QStringLiteral("movie")}, &pages);
        QCOMPARE(all.size(), 300);
        // Pages that overlap would repeat ids and leave others out, and the plain count of 300
        // would not notice.
        QCOMPARE(idsOf(all).size(), 300);
        QCOMPARE(pages, 7); // 6 full pages and one of 12
        // Offset 300 is the first position after the last movie. The answer there is an empty list
        // and not an error.
        const QList<CatalogItemModel> beyond = runTask(
            CatalogService().list(m_ana, {.type = QStringLiteral("movie"), .offset = 300}));
        QVERIFY(beyond.isEmpty());
    }

    // The row names state the rule for each order; the comparison that checks it is chosen in
    // sortOrders by the text of the sort.
    void sortOrders_data()
    {
        QTest::addColumn<QString>("sort");
        QTest::newRow("rating, best first, unrated last") << "rating_desc";
        QTest::newRow("recent first") << "recent_desc";
        QTest::newRow("title A to Z") << "title_asc";
        QTest::newRow("title Z to A") << "title_desc";
        QTest::newRow("newest year first, undated last") << "year_desc";
        QTest::newRow("oldest year first, undated last") << "year_asc";
    }
    void sortOrders()
    {
        QFETCH(QString, sort);
        // The pages are joined in the order they were read, so the step from one page to the next
        // is checked like any other.
        const QList<CatalogItemModel> all = everyPage(m_ana, {.type = QStringLiteral("movie"), .sort = sort});
        QCOMPARE(all.size(), 300);
        // True when b may follow a.
        std::function<bool(const CatalogItemModel &, const CatalogItemModel &)> inOrder;
        if (sort == QLatin1String("rating_desc")) {
            // After an unrated title only unrated ones may follow; after a rated one, an unrated
            // title or an equal or lower rating. So 7.4 then 7.1 passes, 7.4 then none passes, and
            // none then 7.1 fails.
            inOrder = [](const auto &a, const auto &b) {
                return !a.tmdbRating ? !b.tmdbRating : (!b.tmdbRating || *a.tmdbRating >= *b.tmdbRating);
            };
        } else if (sort == QLatin1String("recent_desc")) {
            // Equal times may come in either order.
            inOrder = [](const auto &a, const auto &b) {
                return parsedTime(*a.firstSeenAt) >= parsedTime(*b.firstSeenAt);
            };
        } else if (sort == QLatin1String("title_asc")) {
            // Folding makes accented initials sort with their plain letter: "Água" is compared as
            // "agua" and belongs among the titles with A, not after Z.
            inOrder = [](const auto &a, const auto &b) { return folded(a.title) <= folded(b.title); };
        } else if (sort == QLatin1String("title_desc")) {
            inOrder = [](const auto &a, const auto &b) { return folded(a.title) >= folded(b.title); };
        } else {
            // Both year orders end up here, and whatever is not "year_desc" is taken as ascending.
            // A new row with another sort needs a branch of its own above.
            const bool descending = sort == QLatin1String("year_desc");
            inOrder = [descending](const auto &a, const auto &b) {
                // The missing years are settled before the direction is looked at, which keeps
                // undated titles last in both orders.
                if (!a.releaseYear)
                    return !b.releaseYear;
                if (!b.releaseYear)
                    return true;
                return descending ? *a.releaseYear >= *b.releaseYear : *a.releaseYear <= *b.releaseYear;
            };
        }
        // Comparing neighbours is enough: if each of the 299 pairs is in order, so is the whole
        // list.
        for (int k = 1; k < all.size(); ++k)
            QVERIFY2(inOrder(all[k - 1], all[k]),
                     qPrintable(QStringLiteral("%1 before %2").arg(all[k - 1].title, all[k].title)));
        // The sample has unrated and undated titles, so the "last" rules bite.
        if (sort == QLatin1String("rating_desc"))
            QVERIFY(!all.last().tmdbRating);
        // Covers both directions. Without an undated title in the sample, the rule that puts them
        // last would pass untested.
        if (sort.startsWith(QLatin1String("year_")))
            QVERIFY(!all.last().releaseYear);
    }

    void unknownSortIsRefused()
    {
        // The sort is a fixed set of names, and text outside it has to be answered with a business
        // error, not ignored or passed on. The message is compared letter by letter, without
        // accents.
        const QString message = failureOf<ApiBusinessException>(CatalogService().list(
            m_ana, {.type = QStringLiteral("movie"), .sort = QStringLiteral("1; DROP")}));
        QCOMPARE(message, QStringLiteral("Ordenacao invalida."));
    }

    // Each row gives the query and up to three expectations. An empty "sameAs" or "exactTitles"
    // switches off that check, and "none" asks for no match at all.
    void search_data()
    {
        QTest::addColumn<QString>("query");
        QTest::addColumn<QString>("sameAs");          // another spelling with the same answer
        QTest::addColumn<QStringList>("exactTitles"); // empty: any number of matches
        QTest::addColumn<bool>("none");
        QTest::newRow("accents and case ignored")
            << "CONSPIRACAO" << QStringLiteral("conspiração") << QStringList() << false;
        QTest::newRow("every word must match") << "missao   abismo" << QStringLiteral("Abismo MISSÃO")
                                               << QStringList{QStringLiteral("A Missão no Abismo")} << false;
        // In an SQL LIKE pattern a bare percent sign matches everything, so all 300 movies would
        // come back if it were not escaped.
        QTest::newRow("a percent sign is a letter, not a wildcard")
            << "%" << QString() << QStringList() << true;
        // In a LIKE pattern an underscore stands for any one character, which would also match
        // every title that is not empty.
        QTest::newRow("an underscore is a letter, not a wildcard")
            << "_" << QString() << QStringList() << true;
        QTest::newRow("quotes stay text")
            << "o'; DROP TABLE catalog_items; --" << QString() << QStringList() << true;
    }
    void search()
    {
        QFETCH(QString, query);
        QFETCH(QString, sameAs);
        QFETCH(QStringList, exactTitles);
        QFETCH(bool, none);
        const QList<CatalogItemModel> found = everyPage(m_ana,
                                                        {.type = QStringLiteral("movie"), .query = query});
        if (none) {
            QVERIFY(found.isEmpty());
        } else {
            QVERIFY(!found.isEmpty());
            // Splits the query as the search is expected to: "missao   abismo" gives two words,
            // the extra blanks give none.
            const QStringList words = folded(query).split(QLatin1Char(' '), Qt::SkipEmptyParts);
            for (const CatalogItemModel &i : found) {
                // Each word has to be somewhere in the title, in any order, so "Abismo MISSÃO"
                // finds "A Missão no Abismo" as well.
                for (const QString &w : words)
                    QVERIFY2(folded(i.title).contains(w), qPrintable(i.title));
            }
        }
        // The whole list is compared, so one more match fails the test as surely as a missing one.
        if (!exactTitles.isEmpty()) {
            QStringList titles;
            for (const CatalogItemModel &i : found)
                titles << i.title;
            QCOMPARE(titles, exactTitles);
        }
        // Compares which titles are found and not their order, since both spellings only have to
        // select the same ones.
        if (!sameAs.isEmpty())
            QCOMPARE(idsOf(everyPage(m_ana, {.type = QStringLiteral("movie"), .query = sameAs})),
                     idsOf(found));
        // Nothing a search sends harms the catalog.
        QCOMPARE(runTask(CatalogService().summary(m_ana)).value(QStringLiteral("movie")), 300);
    }

    void favoritesOnlyListsTheProfilesFavorites()
    {
        const FavoriteGroupsModel groups = runTask(FavoriteService().list(m_ana));
        // The seed has to give Ana at least one favorite of each type; otherwise the comparisons
        // below could pass with nothing in them.
        QVERIFY(!groups.movies.isEmpty() && !groups.series.isEmpty() && !groups.tv.isEmpty());
        for (const CatalogItemModel &i : groups.movies + groups.series + groups.tv)
            QVERIFY(i.isFavorite);
        const QList<CatalogItemModel> listed = runTask(
            CatalogService().list(m_ana, {.type = QStringLiteral("movie"), .favoritesOnly = true}));
        // The favorites endpoint and the filtered list are two ways to the same set. Only the
        // members are compared, as each may have its own order.
        QCOMPARE(idsOf(listed), idsOf(groups.movies));
        const QList<CatalogItemModel> channels = runTask(
            CatalogService().list(m_ana, {.type = QStringLiteral("live"), .favoritesOnly = true}));
        QCOMPARE(idsOf(channels), idsOf(groups.tv));
        // Favorites belong to the profile.
        QVERIFY(idsOf(runTask(FavoriteService().list(m_bruno)).movies) != idsOf(groups.movies));
    }

    void noveltiesOnlyListsRecentTitles()
    {
        const QList<CatalogItemModel> recent = everyPage(
            m_ana, {.type = QStringLiteral("movie"), .noveltiesOnly = true});
        QVERIFY(!recent.isEmpty());
        // Fewer than all the movies, so the filter does leave some out.
        QVERIFY(recent.size() < 300);
        // The current time is taken in UTC because parsedTime reads the dates as UTC. A title
        // first seen 31 days ago would fall before this limit and fail.
        const QDateTime limit = QDateTime::currentDateTimeUtc().addDays(-30);
        for (const CatalogItemModel &i : recent)
            QVERIFY2(parsedTime(*i.firstSeenAt) >= limit, qPrintable(*i.firstSeenAt));
    }

    void favoriteToggleRoundTrip()
    {
        const QList<CatalogItemModel> page = runTask(CatalogService().list(
            m_ana, {.type = QStringLiteral("series"), .sort = QStringLiteral("title_desc")}));
        // Takes the first series that is not yet a favorite instead of a fixed title, so the first
        // toggle is sure to switch it on whatever the seed contains.
        const auto it = std::find_if(page.begin(), page.end(), [](const auto &i) { return !i.isFavorite; });
        QVERIFY(it != page.end());
        const qint64 id = it->id;

        // toggle answers with the new state: true means that the title is now a favorite. The next
        // two checks read it back through the list and through the detail.
        QCOMPARE(runTask(FavoriteService().toggle(m_ana, id)), true);
        QVERIFY(idsOf(runTask(FavoriteService().list(m_ana)).series).contains(id));
        QVERIFY(runTask(CatalogService().detail(m_ana, id)).item.isFavorite);
        // Bruno is on the same account and sees the same title, but must not get Ana's favorite.
        QVERIFY(!idsOf(runTask(FavoriteService().list(m_bruno)).series).contains(id));

        // The second toggle checks the way back and also restores Ana's seeded favorites for the
        // other tests.
        QCOMPARE(runTask(FavoriteService().toggle(m_ana, id)), false);
        QVERIFY(!idsOf(runTask(FavoriteService().list(m_ana)).series).contains(id));
        QVERIFY(!idsOf(runTask(CatalogService().list(
                           m_ana, {.type = QStringLiteral("series"), .favoritesOnly = true})))
                     .contains(id));
    }

    // "groups" counts the distinct playlist groups among the sources, not the sources themselves;
    // a title without seasons expects 0.
    void detailOfEachKind_data()
    {
        QTest::addColumn<QString>("type");
        QTest::addColumn<QString>("title");
        QTest::addColumn<int>("groups");
        QTest::addColumn<int>("seasons");
        QTest::newRow("movie offered by three playlist groups") << "movie" << threeSourceMovie << 3 << 0;
        QTest::newRow("series with twelve seasons in two groups")
            << "series" << twelveSeasonSeries << 2 << 12;
        QTest::newRow("live channel") << "live" << channel << 1 << 0;
    }
    void detailOfEachKind()
    {
        QFETCH(QString, type);
        QFETCH(QString, title);
        QFETCH(int, groups);
        QFETCH(int, seasons);
        const CatalogItemModel item = findTitle(type, title);
        QVERIFY2(item.id > 0, qPrintable(title));
        const CatalogDetailModel d = runTask(CatalogService().detail(m_ana, item.id));
        QCOMPARE(d.item.id, item.id);
        // These titles must be complete at the first request: either no on-demand part at all or
        // one that says nothing is needed.
        QVERIFY(!d.onDemand || !d.onDemand->needed);

        QSet<QString> groupTitles;
        for (const CatalogSourceModel &s : d.sources) {
            QCOMPARE(s.itemId, item.id);
            groupTitles.insert(s.groupTitle.value_or(QString()));
            // The player opens stream addresses as they are.
            QVERIFY2(s.streamUrl.startsWith(m_standin->baseUrl() + QStringLiteral("/media/")),
                     qPrintable(s.streamUrl));
        }
        // The set counts each group once, so the many episodes of the series still give 2. A
        // source without a group would count as one more.
        QCOMPARE(groupTitles.size(), groups);
        QCOMPARE(d.seasons.size(), seasons);

        // A channel has no description, artwork or cast to check, only its logo, so the row ends
        // here.
        if (type == QLatin1String("live")) {
            QVERIFY(!d.detail);
            QVERIFY(d.sources.first().logoUrl && d.sources.first().logoUrl->startsWith(m_standin->baseUrl()));
            return;
        }
        QVERIFY(d.detail && d.detail->overview && d.detail->genres);
        QVERIFY(d.primaryPoster() && d.primaryPoster()->startsWith(m_standin->baseUrl()));
        QVERIFY(d.primaryBackdrop());
        int cast = 0;
        for (const ContentContributorModel &c : d.contributors) {
            QVERIFY(c.entityTmdbId);
            // Contributors can have other roles too; only the cast counts towards the five needed
            // below.
            cast += c.role == QLatin1String("cast") ? 1 : 0;
        }
        QVERIFY(cast >= 5);
        // Seasons must come in order and without gaps, index 0 being season 1. A movie has none,
        // so the loop does nothing for it.
        for (int s = 0; s < d.seasons.size(); ++s) {
            const SeasonDetailModel &season = d.seasons[s];
            QCOMPARE(season.seasonNumber, s + 1);
            QVERIFY(!season.episodes.isEmpty());
            // The two groups both carry most episodes, so the sources hold them twice. The season
            // list has to merge these copies, and a repeated number here means that it did not.
            QSet<qint64> numbers; // each episode once, whatever the groups
            for (const CatalogSourceModel &e : season.episodes) {
                // A missing season number reads as -1, which no season has, and so fails instead
                // of passing unnoticed.
                QCOMPARE(e.seasonNumber.value_or(-1), season.seasonNumber);
                QVERIFY(e.episodeNumber && e.episodeTitle);
                QVERIFY(!numbers.contains(*e.episodeNumber));
                numbers.insert(*e.episodeNumber);
            }
        }
    }

    // The last column is the number of detail requests that have to come back incomplete before
    // the enriched answer.
    void onDemandThenEnriched_data()
    {
        QTest::addColumn<QString>("type");
        QTest::addColumn<QString>("title");
        QTest::addColumn<int>("incompleteAnswers");
        QTest::newRow("movie enriched after one retry") << "movie" << oneRetryMovie << 1;
        QTest::newRow("series enriched after two retries") << "series" << twoRetrySeries << 2;
    }
    void onDemandThenEnriched()
    {
        QFETCH(QString, type);
        QFETCH(QString, title);
        QFETCH(int, incompleteAnswers);
        const CatalogItemModel item = findTitle(type, title);
        QVERIFY2(item.id > 0, qPrintable(title));
        // Each pass is one request, made without waiting for the suggested delay, so the answers
        // must advance with the requests and not with the clock.
        for (int k = 0; k < incompleteAnswers; ++k) {
            const CatalogDetailModel d = runTask(CatalogService().detail(m_ana, item.id));
            QVERIFY(d.onDemand && d.onDemand->needed);
            QVERIFY(d.onDemand->retrySeconds >= 1);
            QVERIFY(d.contributors.isEmpty());
            // The detail part is already present but still lacks its overview, so a page can show
            // something while it waits.
            QVERIFY(d.detail && !d.detail->overview);
            QVERIFY(!d.sources.isEmpty()); // the playlist entries are there already
        }
        // The request right after the incomplete ones has to bring everything; a movie that needs
        // one retry is complete on its second request.
        const CatalogDetailModel d = runTask(CatalogService().detail(m_ana, item.id));
        QVERIFY(!d.onDemand || !d.onDemand->needed);
        QVERIFY(!d.contributors.isEmpty());
        QVERIFY(d.detail && d.detail->overview);
        // Seasons exist only for series, so the movie row skips this.
        if (type == QLatin1String("series"))
            QVERIFY(!d.seasons.isEmpty());
    }

    void latePostersArriveOnTheThirdPoll()
    {
        // Carla is used because the test depends on how many times posters were asked for; another
        // test that polls for this profile beforehand would shift the count.
        const QList<CatalogItemModel> all = everyPage(m_carla, {.type = QStringLiteral("movie")});
        QList<qint64> missing;
        for (const CatalogItemModel &i : all) {
            // A title without a poster address is what the grid would keep asking about.
            if (!i.posterUrl)
                missing.append(i.id);
        }
        QCOMPARE(missing.size(), 11); // 8 that arrive late and 3 that never get one

        // The first two polls answer with nothing and must both happen before the third. Leaving
        // one out would make the next check fail.
        QVERIFY(runTask(CatalogService().posterStatus(m_carla, missing)).isEmpty());
        QVERIFY(runTask(CatalogService().posterStatus(m_carla, missing)).isEmpty());
        const QMap<qint64, QString> third = runTask(CatalogService().posterStatus(m_carla, missing));
        // Only posters that have arrived are in the answer: 8 of the 11 asked for. The other three
        // are left out, not sent with an empty address.
        QCOMPARE(third.size(), 8);
        for (auto it = third.begin(); it != third.end(); ++it) {
            QVERIFY(missing.contains(it.key()));
            QVERIFY2(it.value().startsWith(m_standin->baseUrl() + QLatin1Char('/')), qPrintable(it.value()));
        }
        // Fetches one of the new addresses and decodes it, which proves that it serves a real
        // image and not just a well-formed link.
        const HttpGet image = httpGet(third.first());
        QCOMPARE(image.status, 200);
        QVERIFY(!QImage::fromData(image.body).isNull());

        // From now on the lists carry them; the other three stay without.
        const QList<CatalogItemModel> again = everyPage(m_carla, {.type = QStringLiteral("movie")});
        int withoutPoster = 0;
        for (const CatalogItemModel &i : again) {
            if (third.contains(i.id))
                QCOMPARE(i.posterUrl.value_or(QString()), third.value(i.id));
            // Counts over the whole list again, so a poster lost from another title would show
            // here as well.
            withoutPoster += i.posterUrl ? 0 : 1;
        }
        QCOMPARE(withoutPoster, 3);
        // A later poll gives the same eight again, so asking once more after the posters have
        // arrived does no harm.
        QCOMPARE(runTask(CatalogService().posterStatus(m_carla, missing)).size(), 8);
    }

    void similarTitles_data()
    {
        QTest::addColumn<QString>("type");
        QTest::addColumn<QString>("title");
        QTest::newRow("series") << "series" << twelveSeasonSeries;
        QTest::newRow("movie") << "movie" << threeSourceMovie;
    }
    void similarTitles()
    {
        QFETCH(QString, type);
        QFETCH(QString, title);
        const CatalogItemModel item = findTitle(type, title);
        const QList<CatalogItemModel> similar = runTask(CatalogService().similar(m_ana, item.id));
        // The answer has to be full, not just within the limit, so each of these titles needs that
        // many others of its type in the catalog.
        QCOMPARE(similar.size(), CatalogService::similarLimit);
        QCOMPARE(idsOf(similar).size(), similar.size());
        // The title itself must not be suggested next to itself.
        QVERIFY(!idsOf(similar).contains(item.id));
        for (const CatalogItemModel &i : similar)
            QCOMPARE(i.contentType, type);
    }

    // Each row names the episode being watched and the label of the one expected after it. The
    // numbers rest on the seed: season 1 ends at episode 10 and season 12 at episode 8.
    void nextEpisode_data()
    {
        QTest::addColumn<QString>("group"); // "" = the first group
        QTest::addColumn<int>("season");
        QTest::addColumn<int>("episode");
        QTest::addColumn<QString>("label"); // "" = no next episode
        QTest::newRow("next in the season") << "" << 1 << 1 << "T01:E02";
        QTest::newRow("first of the next season") << "" << 1 << 10 << "T02:E01";
        // The first group has this next episode too, so the label alone would not tell the groups
        // apart; the test also compares the group of the source it gets.
        QTest::newRow("subtitled entry stays in its group") << "SÉRIES LEGENDADAS" << 3 << 10 << "T04:E01";
        QTest::newRow("last episode of the series") << "" << 12 << 8 << "";
    }
    void nextEpisode()
    {
        QFETCH(QString, group);
        QFETCH(int, season);
        QFETCH(int, episode);
        QFETCH(QString, label);
        const CatalogItemModel item = findTitle(QStringLiteral("series"), twelveSeasonSeries);
        const CatalogDetailModel d = runTask(CatalogService().detail(m_ana, item.id));
        // The group of the first source is the default one, which the rows ask for by leaving
        // their group blank.
        const QString firstGroup = d.sources.first().groupTitle.value_or(QString());
        const QString wanted = group.isEmpty() ? firstGroup : group;
        // The episode exists once in each group, so the group has to match as well to find the
        // right copy. Extras have no numbers and are passed over.
        const auto current = std::find_if(d.sources.begin(), d.sources.end(),
                                          [&](const CatalogSourceModel &s) {
                                              return s.groupTitle.value_or(QString()) == wanted
                                                  && s.seasonNumber == season && s.episodeNumber == episode;
                                          });
        QVERIFY(current != d.sources.end());
        // The group is sent along with the numbers so that the search for the next episode can
        // stay within it.
        const auto next = runTask(CatalogService().nextEpisode(
            m_ana, item.id, current->id, current->seasonNumber, current->episodeNumber, current->groupTitle));
        // After the last episode the answer is empty and not an error.
        if (label.isEmpty()) {
            QVERIFY(!next);
            return;
        }
        QVERIFY(next);
        QCOMPARE(next->label, label);
        QCOMPARE(next->item.id, item.id);
        // The next source must come from the group that was being watched, even when the other one
        // has the same episode.
        QCOMPARE(next->source.groupTitle.value_or(QString()), wanted);
        QVERIFY(!next->title.isEmpty());
    }

    void progressThenContinueWatching()
    {
        const QList<CatalogItemModel> before = runTask(PlaybackService().continueWatching(m_bruno));
        QVERIFY(!before.isEmpty()); // the seed leaves some titles started
        const QList<CatalogItemModel> page = runTask(CatalogService().list(
            m_bruno, {.type = QStringLiteral("movie"), .sort = QStringLiteral("title_asc")}));
        // Picks a movie that is neither started nor watched by Bruno, so that what shows up later
        // can only come from this test.
        const auto it = std::find_if(page.begin(), page.end(), [&](const CatalogItemModel &i) {
            return !idsOf(before).contains(i.id) && !i.isWatched;
        });
        QVERIFY(it != page.end());
        const CatalogItemModel movie = *it;
        const CatalogSourceModel source = runTask(CatalogService().detail(m_bruno, movie.id)).sources.first();

        // 20 of 60 seconds is 33.33 %, hence the tolerance of 0.1 in the checks.
        const PlaybackProgressModel saved = runTask(
            PlaybackService().saveProgress(m_bruno, source.id, 20, 60));
        QCOMPARE(saved.positionSeconds, 20);
        QCOMPARE(saved.durationSeconds, 60);
        QVERIFY(qAbs(saved.progressPercent - 33.3) < 0.1);
        QVERIFY(!saved.completed());
        QVERIFY(parsedTime(saved.lastPlayedAt).isValid());

        // The row is read again from the server, so the saved progress is checked through a second
        // endpoint and not only in its own answer.
        const QList<CatalogItemModel> row = runTask(PlaybackService().continueWatching(m_bruno));
        QCOMPARE(row.first().id, movie.id); // the latest played comes first
        QVERIFY(qAbs(row.first().progressPercent.value_or(0) - 33.3) < 0.1);
        const CatalogSourceModel reread = runTask(CatalogService().detail(m_bruno, movie.id)).sources.first();
        // A missing position reads as -1, which tells it apart from a position of 0.
        QCOMPARE(reread.positionSeconds.value_or(-1), 20);
        // Another profile of the account has its own progress.
        QVERIFY(!idsOf(runTask(PlaybackService().continueWatching(m_ana))).contains(movie.id));

        // Played to the end: out of the row, into the history.
        const PlaybackProgressModel done = runTask(
            PlaybackService().saveProgress(m_bruno, source.id, 58, 60));
        // 58 of 60 seconds is 96.7 %: a title counts as completed before its very last second.
        QVERIFY(done.completed());
        QVERIFY(!idsOf(runTask(PlaybackService().continueWatching(m_bruno))).contains(movie.id));
        // Upper case makes the history search prove that it ignores case, with a title that is
        // sure to be in the history.
        const QString query = movie.title.toUpper();
        QList<HistoryEntryModel> history = runTask(HistoryService().watched(m_bruno, query));
        QVERIFY(std::any_of(history.begin(), history.end(),
                            [&](const auto &e) { return e.item.id == movie.id; }));
        QVERIFY(runTask(CatalogService().detail(m_bruno, movie.id)).item.isWatched);

        // With a source id the call answers with the progress of that source; the calls without
        // one in seasonAndSeriesWatched answer with nothing.
        const auto unwatched = runTask(PlaybackService().setWatched(m_bruno, movie.id, false, source.id));
        QVERIFY(unwatched && !unwatched->completed());
        history = runTask(HistoryService().watched(m_bruno, query));
        QVERIFY(std::none_of(history.begin(), history.end(),
                             [&](const auto &e) { return e.item.id == movie.id; }));
    }

    void progressForAnUnknownSourceIsRefused()
    {
        QCOMPARE(failureOf<ApiBusinessException>(PlaybackService().saveProgress(m_bruno, 987654, 10, 60)),
                 QStringLiteral("Fonte nao encontrada."));
        // The negative position has to be what is reported, not the source.
        QCOMPARE(failureOf<ApiBusinessException>(PlaybackService().saveProgress(m_bruno, 1, -5, 60)),
                 QStringLiteral("Posicao ou duracao invalida."));
    }

    void seasonAndSeriesWatched()
    {
        const CatalogItemModel item = findTitle(QStringLiteral("series"), twelveSeasonSeries);
        const QList<CatalogSourceModel> before = runTask(CatalogService().detail(m_bruno, item.id)).sources;
        // No source id and season 2: the change is for the whole season, and as no single source
        // is named, the answer is empty.
        QVERIFY(!runTask(PlaybackService().setWatched(m_bruno, item.id, true, std::nullopt, 2)));
        CatalogDetailModel d = runTask(CatalogService().detail(m_bruno, item.id));
        // The lists are compared position by position below, so they must have the same length and
        // order.
        QCOMPARE(d.sources.size(), before.size());
        // Season 2 must now be watched in every group, and all other sources must be as they were.
        // An episode watched before stays watched.
        for (int k = 0; k < d.sources.size(); ++k)
            QCOMPARE(d.sources[k].isWatched, d.sources[k].seasonNumber == 2 || before[k].isWatched);
        // One finished season does not make the series watched.
        QVERIFY(!d.item.isWatched);

        // Neither source nor season is given, so the change applies to the whole series.
        QVERIFY(!runTask(PlaybackService().setWatched(m_bruno, item.id, true)));
        d = runTask(CatalogService().detail(m_bruno, item.id));
        QVERIFY(d.item.isWatched);
        QVERIFY(d.item.completedAt);

        // This also clears the watched episode that the seed gave Bruno, so his profile no longer
        // suits a check of the seeded series; showcaseSeriesSeed uses Ana for this account.
        QVERIFY(!runTask(PlaybackService().setWatched(m_bruno, item.id, false)));
        d = runTask(CatalogService().detail(m_bruno, item.id));
        QVERIFY(!d.item.isWatched);
        for (const CatalogSourceModel &s : d.sources)
            QVERIFY(!s.isWatched);
    }

    // Every seeded profile finds the showcase series as the title page needs
    // it: extras, a group that lacks an episode, an episode watched in one
    // group and the next one started in the other.
    void showcaseSeriesSeed_data()
    {
        QTest::addColumn<QString>("login");
        QTest::addColumn<QString>("password");
        QTest::addColumn<QString>("profile");
        QTest::newRow("demo, first profile") << seed::demoLogin << seed::demoPassword << "Ana";
        QTest::newRow("um_perfil, its only profile")
            << seed::oneProfileLogin << seed::oneProfilePassword << "Carla";
        // The last profile is used here, as Joao on the same account has his watched state changed
        // by another test.
        QTest::newRow("cinco_perfis, last profile")
            << seed::fiveProfilesLogin << seed::fiveProfilesPassword << "Visitas";
        QTest::newRow("expirada, second profile") << seed::expiredLogin << seed::expiredPassword << "Davi";
    }
    void showcaseSeriesSeed()
    {
        QFETCH(QString, login);
        QFETCH(QString, password);
        QFETCH(QString, profile);
        // Logs in for each row instead of using the shared tokens, since these rows cover profiles
        // that have none.
        const QString token = profileToken(*m_standin, login, password, profile);
        QVERIFY(!token.isEmpty());
        const CatalogItemModel item = findTitle(token, QStringLiteral("series"), twelveSeasonSeries);
        QVERIFY(item.id > 0);
        const CatalogDetailModel d = runTask(CatalogService().detail(token, item.id));
        const QString first = groupOf(d.sources.first());
        QVERIFY(first != subtitledGroup);

        // Two extras of the first group, both without season and episode.
        QStringList extras;
        // Episodes are kept as "season:episode" keys, such as "1:3", so that the copies in the two
        // groups compare as equal.
        QSet<QString> every, inFirst, inSubtitled;
        for (const CatalogSourceModel &s : d.sources) {
            // An extra has neither number. A source with only one of them goes on to the next
            // check and fails there.
            if (!s.seasonNumber && !s.episodeNumber) {
                QCOMPARE(groupOf(s), first);
                extras << s.rawTitle;
                continue;
            }
            QVERIFY(isNumbered(s));
            const QString key = QStringLiteral("%1:%2").arg(*s.seasonNumber).arg(*s.episodeNumber);
            every.insert(key);
            (groupOf(s) == first ? inFirst : inSubtitled).insert(key);
        }
        // Sorted so that the comparison does not depend on the order in which the extras are
        // listed.
        extras.sort();
        QCOMPARE(extras,
                 (QStringList{QStringLiteral("Crônicas do Norte - Bastidores"),
                              QStringLiteral("Crônicas do Norte - Making of")}));
        // The first group has every episode; the subtitled one lacks S01E03.
        QCOMPARE(inFirst, every);
        QVERIFY(!inSubtitled.contains(QStringLiteral("1:3")));
        // The episodes on both sides are there, so the third one is a gap in the group and not its
        // end.
        QVERIFY(inSubtitled.contains(QStringLiteral("1:2")) && inSubtitled.contains(QStringLiteral("1:4")));
        // The count on the item is of sources, so both copies of an episode and the extras are all
        // included.
        QVERIFY(d.item.sourceCount == d.sources.size());

        // S01E01 watched in the first group only.
        const CatalogSourceModel *watched = findEpisode(d.sources, first, 1, 1);
        const CatalogSourceModel *watchedOther = findEpisode(d.sources, subtitledGroup, 1, 1);
        QVERIFY(watched && watchedOther);
        QVERIFY(watched->isWatched && watched->completedAt && parsedTime(*watched->completedAt).isValid());
        // Watching one copy must leave no trace on the other: no mark, no percentage and no time
        // of play.
        QVERIFY(!watchedOther->isWatched && !watchedOther->progressPercent && !watchedOther->lastPlayedAt);
        // S01E02 started in the subtitled group only: 40 %, past 5 s.
        const CatalogSourceModel *started = findEpisode(d.sources, subtitledGroup, 1, 2);
        const CatalogSourceModel *startedOther = findEpisode(d.sources, first, 1, 2);
        QVERIFY(started && startedOther);
        QVERIFY(!started->isWatched && !started->completedAt);
        QVERIFY(qAbs(started->progressPercent.value_or(0) - 40.0) < 0.1);
        // Tested as above 5, the same limit that showcaseMovieHasOneSourceStarted uses to call a
        // source started.
        QVERIFY(started->positionSeconds.value_or(0) > 5);
        QVERIFY(started->lastPlayedAt && parsedTime(*started->lastPlayedAt).isValid());
        QVERIFY(!startedOther->isWatched && !startedOther->progressPercent && !startedOther->lastPlayedAt);

        QVERIFY(!d.item.isWatched);
        // The series as a whole is unfinished and has a started episode, so it belongs in the row.
        QVERIFY(idsOf(runTask(PlaybackService().continueWatching(token))).contains(item.id));
    }

    void showcaseMovieHasOneSourceStarted()
    {
        const CatalogItemModel item = findTitle(QStringLiteral("movie"), threeSourceMovie);
        const CatalogDetailModel d = runTask(CatalogService().detail(m_ana, item.id));
        QCOMPARE(d.sources.size(), 3);
        QList<qint64> started;
        for (const CatalogSourceModel &s : d.sources) {
            // Started means some progress, more than five seconds in, and not yet watched. The
            // other two entries must fail at least one of these.
            if (!s.isWatched && s.progressPercent.value_or(0) > 0 && s.positionSeconds.value_or(0) > 5)
                started.append(s.id);
        }
        QCOMPARE(started.size(), 1);
        // Not the first entry, so the page's choice of the played one shows.
        QVERIFY(started.first() != d.sources.first().id);
        QVERIFY(idsOf(runTask(PlaybackService().continueWatching(m_ana))).contains(item.id));
    }

    // A watched change reaches the next detail on exactly the sources the
    // title page changes on its side: every copy of an episode, a season's
    // episodes, a series' episodes without its extras, a movie's entries.
    void watchedStateReachesTheDetail_data()
    {
        // The rows run in order on the same profile, so each begins with what the one before left
        // behind. The extra marked in the fourth row, for instance, stays watched through the
        // season and series rows, which must not touch it.
        QTest::addColumn<QString>("type");
        QTest::addColumn<QString>("scope"); // "episode", "extra", "season", "title"
        QTest::addColumn<QString>("group"); // the group of the entry sent as source_id
        // Season and episode are 0 where the scope makes no use of them.
        QTest::addColumn<int>("season");
        QTest::addColumn<int>("episode");
        QTest::addColumn<bool>("watched");
        const QString first; // the first group
        QTest::newRow("an episode: its copy in the other group too")
            << "series"
            << "episode" << subtitledGroup << 1 << 4 << true;
        QTest::newRow("unmarked where it was not watched: the watched copy too")
            << "series"
            << "episode" << subtitledGroup << 1 << 1 << false;
        QTest::newRow("an episode the subtitled group lacks") << "series"
                                                              << "episode" << first << 1 << 3 << true;
        QTest::newRow("an extra: only itself") << "series"
                                               << "extra" << first << 0 << 0 << true;
        QTest::newRow("a season: every group, no extra") << "series"
                                                         << "season" << first << 2 << 0 << true;
        // Season 1 now holds episodes 3 and 4 marked by earlier rows and the started episode 2.
        // Unmarking must clear the marks and the started position alike.
        QTest::newRow("a season unmarked, the started episode too") << "series"
                                                                    << "season" << first << 1 << 0 << false;
        QTest::newRow("the whole series: episodes, not extras") << "series"
                                                                << "title" << first << 0 << 0 << true;
        QTest::newRow("the whole series unmarked") << "series"
                                                   << "title" << first << 0 << 0 << false;
        QTest::newRow("the whole movie: every entry") << "movie"
                                                      << "title" << first << 0 << 0 << true;
        // Follows the row that marked every entry; at least one watched entry is needed, or the
        // check that the row changes something fails.
        QTest::newRow("the whole movie unmarked") << "movie"
                                                  << "title" << first << 0 << 0 << false;
    }
    void watchedStateReachesTheDetail()
    {
        QFETCH(QString, type);
        QFETCH(QString, scope);
        QFETCH(QString, group);
        QFETCH(int, season);
        QFETCH(int, episode);
        QFETCH(bool, watched);
        const bool series = type == QLatin1String("series");
        const CatalogItemModel item = findTitle(m_joao, type, series ? twelveSeasonSeries : threeSourceMovie);
        const QList<CatalogSourceModel> before = runTask(CatalogService().detail(m_joao, item.id)).sources;
        // The first group has no fixed name in the rows, so it is taken from the first source.
        const QString groupName = group.isEmpty() ? groupOf(before.first()) : group;

        // The source whose id is sent. It stays empty for a season or a whole title, which are not
        // about one entry.
        std::optional<CatalogSourceModel> named;
        if (scope == QLatin1String("episode")) {
            const CatalogSourceModel *s = findEpisode(before, groupName, season, episode);
            QVERIFY(s);
            named = *s;
        } else if (scope == QLatin1String("extra")) {
            const auto it = std::find_if(before.begin(), before.end(),
                                         [](const auto &s) { return !isNumbered(s); });
            QVERIFY(it != before.end());
            named = *it;
        }
        // States which sources the change should reach. An episode is matched by its numbers in
        // every group, an extra only by its own id, because it has no numbers that could link it
        // to a copy.
        auto affected = [&](const CatalogSourceModel &s) {
            if (scope == QLatin1String("episode"))
                return isNumbered(s) && s.seasonNumber == season && s.episodeNumber == episode;
            if (scope == QLatin1String("extra"))
                return s.id == named->id;
            if (scope == QLatin1String("season"))
                return isNumbered(s) && s.seasonNumber == season;
            // The whole title: for a movie all entries count, although they have no numbers; for a
            // series the sources without numbers are extras and stay out.
            return !series || isNumbered(s);
        };
        // The row changes something.
        QVERIFY(std::any_of(before.begin(), before.end(),
                            [&](const auto &s) { return affected(s) && s.isWatched != watched; }));

        // Only one of source and season is ever sent, and for the whole title neither, which is
        // how the call tells the three cases apart.
        const std::optional<PlaybackProgressModel> answer = runTask(PlaybackService().setWatched(
            m_joao, item.id, watched, named ? std::optional<qint64>(named->id) : std::nullopt,
            scope == QLatin1String("season") ? std::optional<qint64>(season) : std::nullopt));
        // The answer is checked only where one source was marked; the detail below is what decides
        // in every row.
        if (named && watched)
            QVERIFY(answer && answer->completed());

        const CatalogDetailModel d = runTask(CatalogService().detail(m_joao, item.id));
        QCOMPARE(d.sources.size(), before.size());
        for (int k = 0; k < d.sources.size(); ++k) {
            const CatalogSourceModel &s = d.sources[k];
            const CatalogSourceModel &was = before[k];
            // Makes sure that both lists are in the same order, as every comparison below pairs
            // sources by position.
            QCOMPARE(s.id, was.id);
            const QString what = QStringLiteral("%1 in %2").arg(s.rawTitle, groupOf(s));
            if (affected(s)) {
                QVERIFY2(s.isWatched == watched, qPrintable(what));
                // The completion time has to come and go together with the mark.
                QVERIFY2(bool(s.completedAt) == watched, qPrintable(what));
                QVERIFY2(s.progressPercent.value_or(0) == (watched ? 100.0 : 0.0), qPrintable(what));
                // The position is 0 in both directions: a watched entry starts over, and an
                // unmarked one forgets where it was.
                QVERIFY2(s.positionSeconds.value_or(0) == 0, qPrintable(what));
            } else {
                // The fields of untouched sources are compared as they are, so a missing value
                // that turned into 0 would fail too.
                QVERIFY2(s.isWatched == was.isWatched, qPrintable(what));
                QVERIFY2(s.completedAt == was.completedAt, qPrintable(what));
                QVERIFY2(s.progressPercent == was.progressPercent, qPrintable(what));
                QVERIFY2(s.positionSeconds == was.positionSeconds, qPrintable(what));
            }
        }
        // The series counts as watched when its episodes are, even with an extra left unwatched.
        // The smaller scopes make no claim about the title.
        if (scope == QLatin1String("title"))
            QCOMPARE(d.item.isWatched, watched);
    }

    void historyOfTheSeed()
    {
        const QList<HistoryEntryModel> all = runTask(HistoryService().watched(m_ana));
        QVERIFY(all.size() >= 3);
        // The latest completed comes first; equal times may stand in either order.
        for (int k = 1; k < all.size(); ++k)
            QVERIFY(parsedTime(*all[k - 1].progress.completedAt) >= parsedTime(*all[k].progress.completedAt));
        // The seeded series episode shows as T01:E01.
        QVERIFY(std::any_of(all.begin(), all.end(), [](const HistoryEntryModel &e) {
            // The prefix is built from the season and episode of the source, so it shows that the
            // history entry carries the episode and not only its series.
            return e.source.displayTitle().startsWith(QLatin1String("T01:E01 - "));
        }));
        const QString title = all.first().item.title;
        // The title is sent without accents and in lower case, so an entry is found only if the
        // history search ignores both.
        const QList<HistoryEntryModel> narrowed = runTask(HistoryService().watched(m_ana, folded(title)));
        QVERIFY(!narrowed.isEmpty());
        // An entry may match by its catalog title or by the raw title of its source, so either one
        // is accepted.
        for (const HistoryEntryModel &e : narrowed)
            QVERIFY(folded(e.item.title).contains(folded(title))
                    || folded(e.source.rawTitle).contains(folded(title)));
    }

    void personPage()
    {
        const CatalogItemModel item = findTitle(QStringLiteral("series"), twelveSeasonSeries);
        const CatalogDetailModel d = runTask(CatalogService().detail(m_ana, item.id));
        // Refers into the detail above, which has to stay alive while the actor is used.
        const ContentContributorModel &actor = d.contributors.first();
        const PersonDetailModel person = runTask(PersonService().detail(m_ana, *actor.entityTmdbId));
        QVERIFY(person.person);
        QCOMPARE(person.person->name, actor.name);
        // The way back has to work as well: the page of a person lists the title that led to it.
        QVERIFY(std::any_of(person.credits.begin(), person.credits.end(),
                            [&](const PersonCatalogCreditModel &c) { return c.item.id == item.id; }));
        QVERIFY(!person.tmdbCredits.isEmpty());
        for (const PersonTmdbCreditModel &c : person.tmdbCredits)
            QVERIFY(c.posterUrl && c.posterUrl->startsWith(m_standin->baseUrl()));

        // A person the server does not know is no error: the answer has no person and says that
        // the request is queued, so a page can wait for it.
        const PersonDetailModel unknown = runTask(PersonService().detail(m_ana, 1));
        QVERIFY(!unknown.person);
        QVERIFY(unknown.queued);
    }

    void popularShelvesAndTrending()
    {
        const QList<PopularSectionModel> sections = runTask(PopularService().list(m_ana));
        QCOMPARE(sections.size(), 5);
        // Collects the icon of each shelf; three of them must be there, whatever the rest of the
        // five use.
        QSet<QString> icons;
        for (const PopularSectionModel &s : sections) {
            QVERIFY(!s.title.isEmpty() && !s.items.isEmpty());
            icons.insert(s.icon);
            for (const PopularItemModel &i : s.items)
                QVERIFY(i.itemId > 0 && !i.displayTitle().isEmpty() && i.posterUrl);
        }
        QVERIFY(icons.contains(QStringLiteral("tv")) && icons.contains(QStringLiteral("rent"))
                && icons.contains(QStringLiteral("theaters")));
        // A popular item must lead to a real title: its id is opened in the catalog and the title
        // found there compared with the one it carries.
        const PopularItemModel first = sections.first().items.first();
        QCOMPARE(runTask(CatalogService().detail(m_ana, first.itemId)).item.title, first.catalogTitle);

        const QList<TrendingItemModel> trending = runTask(TrendingService().list(m_ana));
        QSet<QString> periods;
        for (const TrendingItemModel &t : trending) {
            periods.insert(t.period);
            QVERIFY(t.backdropUrl && t.backdropUrl->startsWith(m_standin->baseUrl()));
            QVERIFY(!t.toCatalogItem().title.isEmpty());
        }
        // Both periods must be present and no other. An empty answer fails here too, although the
        // loop above would let it pass.
        QCOMPARE(periods, (QSet<QString>{QStringLiteral("day"), QStringLiteral("week")}));
    }

    void catalogBelongsToTheAccount()
    {
        const qint64 demoItem =
            runTask(CatalogService().list(m_ana, {.type = QStringLiteral("movie")})).first().id;
        // Carla's catalog is just as large, so the next check is about separate ids and not about
        // an empty account.
        QCOMPARE(runTask(CatalogService().summary(m_carla)).value(QStringLiteral("movie")), 300);
        QVERIFY(!idsOf(runTask(CatalogService().list(m_carla, {.type = QStringLiteral("movie")})))
                     .contains(demoItem));
        // A title of another account gets the same kind of answer as one that does not exist, for
        // reading and, below, for changing.
        QCOMPARE(failureOf<ApiBusinessException>(CatalogService().detail(m_carla, demoItem)),
                 QStringLiteral("Titulo nao encontrado."));
        QCOMPARE(failureOf<ApiBusinessException>(FavoriteService().toggle(m_carla, demoItem)),
                 QStringLiteral("Titulo nao encontrado."));
    }

    void callsNeedAProfileToken()
    {
        // This token is from a login without a chosen profile. It is refused as a business error
        // that asks for one, not as an expired session.
        const QString account = accountToken(*m_standin, seed::demoLogin, seed::demoPassword);
        QCOMPARE(failureOf<ApiBusinessException>(CatalogService().summary(account)),
                 QStringLiteral("Selecione um perfil para continuar."));
        // With no token at all the failure must be of the session type. Only the type is fixed
        // here; the text just has to be present.
        QVERIFY(!failureOf<ApiSessionExpiredException>(FavoriteService().list(QString())).isEmpty());
        // A token that cannot be read is treated like a missing one.
        QVERIFY(!failureOf<ApiSessionExpiredException>(
                     PlaybackService().continueWatching(QStringLiteral("nao-e-um-token")))
                     .isEmpty());
    }
};

// Runs without a GUI application, which is enough here: the services need only the event loop, and
// QImage decodes without a display. The class is declared in a source file, so its moc output has
// to be included after it.
QTEST_GUILESS_MAIN(StandinCatalogTest)
#include "tst_standin_catalog.moc"
