// The catalog grid's page cache and its filter, as plain values: the key, the
// favorites-only eviction by the key's second field from the end, patches of
// every kept page set, and which titles belong in a filter's list.

#include "support/CatalogFakes.h"

#include "controller/catalog/CatalogPageCache.h"

#include <QTest>

using namespace telvora;
using namespace telvora::test;

namespace {

// Builds a filter while leaving the sort order at its default, which the keys below show as
// `rating_desc`, and novelties off. The category is an optional, so a caller can pass either none
// or an empty text.
CatalogFilter filterOf(const QString &type, std::optional<QString> category, const QString &query,
                       bool favoritesOnly = false)
{
    CatalogFilter filter;
    filter.type = type;
    filter.category = std::move(category);
    filter.query = query;
    filter.favoritesOnly = favoritesOnly;
    return filter;
}

// Sets the offset to the number of titles, as if the whole list had been loaded from the start.
// The tests rely on this: after `itemPage(10, 2)` is stored, the offset reads 2.
CatalogPageState pageOf(const QList<CatalogItemModel> &items)
{
    return CatalogPageState{items, items.size(), false, {CatalogCategoryModel{QStringLiteral("A"), 1}}};
}

} // namespace

// The slots fall into three groups: the key and the way it is read back, the cache's changes to
// its stored page sets, and the filter's own matching and query. The first group matters for the
// second, because eviction decides from the key text alone which page sets hold favorites only.
class CatalogPageCacheTest : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void filterKey_data();
    void filterKey();
    void favoritesOnlyKey_data();
    void favoritesOnlyKey();
    void storeReplacesTheKeysEntry();
    void favoriteChangeEvictsFavoritesOnlyPageSets();
    void patchReachesEveryPageSet();
    void patchItems_data();
    void patchItems();
    void filterMatches_data();
    void filterMatches();
    void listQueryCarriesTheFilter();
};

// The key lists type, category, search text, sort order, the favorites flag and the novelties
// flag, in that order. Changing the order or adding a field at the end also changes what
// `isFavoritesOnlyKey` reads.
void CatalogPageCacheTest::filterKey_data()
{
    QTest::addColumn<CatalogFilter>("filter");
    QTest::addColumn<QString>("key");
    QTest::newRow("start state") << CatalogFilter{} << "movie|||rating_desc|false|false";
    // The members are filled by position. Category, search text and sort order are all texts, so
    // two of them swapped would still compile; giving each a different value lets the key reveal
    // it.
    CatalogFilter every{QStringLiteral("series"),
                        QStringLiteral("Drama"),
                        QStringLiteral("casa"),
                        QStringLiteral("title_asc"),
                        true,
                        false};
    QTest::newRow("every field") << every << "series|Drama|casa|title_asc|true|false";
    // Pipes in the texts are not escaped, so this key splits into eight parts instead of six. Only
    // the last three fields, which follow the free texts, can be found reliably, and only by
    // counting from the end.
    CatalogFilter pipes{QStringLiteral("live"),
                        QStringLiteral("A|B"),
                        QStringLiteral("x|true"),
                        QStringLiteral("year_desc"),
                        false,
                        true};
    QTest::newRow("pipes inside the texts") << pipes << "live|A|B|x|true|year_desc|false|true";
    // A category that is present but empty leaves the same gap in the key as no category, so both
    // filters lead to the same cache entry.
    QTest::newRow("empty category is not none")
        << filterOf(QStringLiteral("movie"), QString(), QString()) << "movie|||rating_desc|false|false";
}

void CatalogPageCacheTest::filterKey()
{
    QFETCH(CatalogFilter, filter);
    QFETCH(QString, key);
    QCOMPARE(filter.cacheKey(), key);
}

void CatalogPageCacheTest::favoritesOnlyKey_data()
{
    QTest::addColumn<QString>("key");
    QTest::addColumn<bool>("favoritesOnly");
    QTest::newRow("favorites") << "movie|||rating_desc|true|false" << true;
    QTest::newRow("all titles") << "movie|||rating_desc|false|false" << false;
    // Only the last field is true here, and that is the novelties flag, so the page set is not one
    // of favorites.
    QTest::newRow("novelties") << "movie|||rating_desc|false|true" << false;
    // The pipe in the search moves the favorites flag from the fifth field to the sixth, yet it is
    // still the second from the end.
    QTest::newRow("search with a pipe, favorites") << "movie||a|b|rating_desc|true|false" << true;
    // Counted from the front, the fifth field is the `true` that belongs to the search text.
    // Counted from the end, the flag is `false`, which is the right answer.
    QTest::newRow("search that looks like a flag") << "movie||a|b|true|rating_desc|false|false" << false;
    QTest::newRow("category with a pipe") << "series|X|true||title_asc|false|false" << false;
    // With a single field there is no second one from the end, so the answer is false even though
    // the text is `true`.
    QTest::newRow("one field") << "true" << false;
}

void CatalogPageCacheTest::favoritesOnlyKey()
{
    QFETCH(QString, key);
    QFETCH(bool, favoritesOnly);
    QCOMPARE(CatalogPageCache::isFavoritesOnlyKey(key), favoritesOnly);
}

// Storing under a known key replaces the page set and does not add to it: after the titles 1 to 3
// and then 10 and 11, just the last two remain. A key that was never stored finds nothing.
void CatalogPageCacheTest::storeReplacesTheKeysEntry()
{
    CatalogPageCache cache;
    const QString key = CatalogFilter{}.cacheKey();
    QVERIFY(!cache.find(key));
    cache.store(key, pageOf(itemPage(1, 3)));
    cache.store(key, pageOf(itemPage(10, 2)));
    QCOMPARE(cache.entries().size(), 1);
    QCOMPARE(idsOf(cache.find(key)->items), (QList<qint64>{10, 11}));
    QCOMPARE(cache.find(key)->offset, 2);
    QVERIFY(!cache.find(QStringLiteral("series|||rating_desc|false|false")));
}

// A favorite change alters which titles belong in a favorites-only list, so those page sets are
// dropped and not patched. The other lists keep the same titles and only need the flag updated.
void CatalogPageCacheTest::favoriteChangeEvictsFavoritesOnlyPageSets()
{
    CatalogPageCache cache;
    const QString all = CatalogFilter{}.cacheKey();
    const QString favorites = filterOf(QStringLiteral("movie"), std::nullopt, QString(), true).cacheKey();
    const QString favoritesSearch =
        filterOf(QStringLiteral("movie"), std::nullopt, QStringLiteral("a|b"), true).cacheKey();
    // Its key is `movie||a|true|b|rating_desc|false|false`. The `true` inside the search text must
    // not get this page set evicted.
    const QString flagLikeSearch =
        filterOf(QStringLiteral("movie"), std::nullopt, QStringLiteral("a|true|b"), false).cacheKey();
    for (const QString &key : {all, favorites, favoritesSearch, flagLikeSearch})
        cache.store(key, pageOf(itemPage(1, 4)));

    // Two of the four page sets go. In the remaining ones the title with id 2 sits at index 1,
    // since `itemPage(1, 4)` starts at id 1.
    cache.applyFavorite(2, true);
    QCOMPARE(cache.entries().size(), 2);
    QVERIFY(!cache.find(favorites));
    QVERIFY(!cache.find(favoritesSearch));
    for (const QString &key : {all, flagLikeSearch}) {
        const auto items = cache.find(key)->items;
        QCOMPARE(items.size(), 4); // nothing is removed from the others
        QVERIFY(items.at(1).isFavorite);
        QVERIFY(!items.at(0).isFavorite);
        QCOMPARE(cache.find(key)->offset, 4);
    }
    // Taking the favorite back patches the kept page sets in the same way, so the flag follows in
    // both directions.
    cache.applyFavorite(2, false);
    QVERIFY(!cache.find(all)->items.at(1).isFavorite);
}

void CatalogPageCacheTest::patchReachesEveryPageSet()
{
    CatalogPageCache cache;
    const QString all = CatalogFilter{}.cacheKey();
    const QString favorites = filterOf(QStringLiteral("movie"), std::nullopt, QString(), true).cacheKey();
    cache.store(all, pageOf(itemPage(1, 3)));
    // Holds the ids 2, 3 and 4, so title 3 is at index 1 here and at index 2 in the other page
    // set. The patch has to find it by id and not by position.
    cache.store(favorites, pageOf(itemPage(2, 3, {.favorite = true})));
    CatalogItemPatch watched;
    // Only the watched flag and the progress are given, so the favorite flag has to survive the
    // patch.
    watched.isWatched = true;
    watched.progressPercent = 100.0;
    cache.applyPatch(3, watched);
    // Watched patches keep the favorites-only page sets.
    QCOMPARE(cache.entries().size(), 2);
    QVERIFY(cache.find(all)->items.at(2).isWatched);
    QCOMPARE(cache.find(all)->items.at(2).progressPercent, std::optional(100.0));
    QVERIFY(cache.find(favorites)->items.at(1).isWatched);
    QVERIFY(cache.find(favorites)->items.at(1).isFavorite);
    QVERIFY(!cache.find(all)->items.at(0).isWatched);
}

// The `remove` column chooses between patching the title and taking it out of the list. The last
// column gives the favorite flag of each title that is left, in list order.
void CatalogPageCacheTest::patchItems_data()
{
    QTest::addColumn<QList<qint64>>("ids");
    QTest::addColumn<qint64>("itemId");
    QTest::addColumn<bool>("remove");
    QTest::addColumn<QList<qint64>>("result");
    QTest::addColumn<QList<bool>>("favorites");

    QTest::newRow("patched in place") << QList<qint64>{1, 2, 3} << qint64(2) << false
                                      << QList<qint64>{1, 2, 3} << QList<bool>{false, true, false};
    // The same title can be in a list twice, and both copies have to change. The "removed" row
    // likewise drops both copies of title 2.
    QTest::newRow("every copy patched") << QList<qint64>{2, 1, 2} << qint64(2) << false
                                        << QList<qint64>{2, 1, 2} << QList<bool>{true, false, true};
    QTest::newRow("removed") << QList<qint64>{1, 2, 3, 2} << qint64(2) << true << QList<qint64>{1, 3}
                             << QList<bool>{false, false};
    QTest::newRow("absent id") << QList<qint64>{1, 3} << qint64(2) << true << QList<qint64>{1, 3}
                               << QList<bool>{false, false};
}

// The flags start as false, so a true in the result can only come from the patch.
void CatalogPageCacheTest::patchItems()
{
    QFETCH(QList<qint64>, ids);
    QFETCH(qint64, itemId);
    QFETCH(bool, remove);
    QFETCH(QList<qint64>, result);
    QFETCH(QList<bool>, favorites);

    QList<CatalogItemModel> items;
    for (qint64 id : ids)
        items.append(catalogItem(id));
    CatalogItemPatch patch;
    patch.isFavorite = true;
    const QList<CatalogItemModel> patched = CatalogPageCache::patchItems(items, itemId, patch, remove);
    QCOMPARE(idsOf(patched), result);
    QList<bool> flags;
    for (const CatalogItemModel &item : patched)
        flags.append(item.isFavorite);
    QCOMPARE(flags, favorites);
    // Without the title the list is handed back as it was, not copied, so
    // its views see no change at all.
    QCOMPARE(patched.isSharedWith(items), !ids.contains(itemId));
}

void CatalogPageCacheTest::filterMatches_data()
{
    QTest::addColumn<CatalogFilter>("filter");
    QTest::addColumn<QString>("itemType");
    QTest::addColumn<QString>("itemCategory");
    QTest::addColumn<bool>("matches");

    // Fixes the type to `movie`, so each row shows just the category and the search text that
    // matter to it.
    const auto movie = [](std::optional<QString> category, const QString &query) {
        return filterOf(QStringLiteral("movie"), std::move(category), query);
    };
    QTest::newRow("same type") << movie(std::nullopt, QString()) << "movie"
                               << "Drama" << true;
    QTest::newRow("other type") << movie(std::nullopt, QString()) << "series"
                                << "Drama" << false;
    QTest::newRow("same category") << movie(QStringLiteral("Drama"), QString()) << "movie"
                                   << "Drama" << true;
    QTest::newRow("other category") << movie(QStringLiteral("Acao"), QString()) << "movie"
                                    << "Drama" << false;
    // The search text is trimmed and compared without regard to case, so ` VERDE ` is found in the
    // title `Casa Verde`.
    QTest::newRow("search ignoring case and blanks")
        << movie(std::nullopt, QStringLiteral(" VERDE ")) << "movie"
        << "Drama" << true;
    QTest::newRow("search not in the title") << movie(std::nullopt, QStringLiteral("azul")) << "movie"
                                             << "Drama" << false;
}

// The title is the same for every row; only the item's type and category vary. All the conditions
// of the filter have to hold for a match, and a category of none accepts any.
void CatalogPageCacheTest::filterMatches()
{
    QFETCH(CatalogFilter, filter);
    QFETCH(QString, itemType);
    QFETCH(QString, itemCategory);
    QFETCH(bool, matches);
    const CatalogItemModel item = catalogItem(
        5, {.type = itemType, .category = itemCategory, .title = QStringLiteral("Casa Verde")});
    QCOMPARE(filter.matches(item), matches);
}

// Every text has its own value and the two flags differ, so a field copied into the wrong place of
// the query would be noticed.
void CatalogPageCacheTest::listQueryCarriesTheFilter()
{
    const CatalogFilter filter{QStringLiteral("series"),
                               QStringLiteral("Drama"),
                               QStringLiteral("casa"),
                               QStringLiteral("year_asc"),
                               false,
                               true};
    // The offset is not part of the filter; the caller passes it, and 96 has to arrive unchanged.
    const CatalogListQuery query = filter.listQuery(96);
    QCOMPARE(query.type, QStringLiteral("series"));
    QCOMPARE(query.category, QStringLiteral("Drama"));
    QCOMPARE(query.query, QStringLiteral("casa"));
    QCOMPARE(query.sort, QStringLiteral("year_asc"));
    QCOMPARE(query.offset, 96);
    QVERIFY(!query.favoritesOnly);
    QVERIFY(query.noveltiesOnly);
    // The query has a plain text for the category, so a filter without one hands over an empty
    // text.
    QCOMPARE(CatalogFilter{}.listQuery(0).category, QString());
}

// No application object is created, which is enough because these tests work on plain values and
// need no event loop.
QTEST_APPLESS_MAIN(CatalogPageCacheTest)
#include "tst_catalog_page_cache.moc"
