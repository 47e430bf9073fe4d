/*
 * Checks how catalog JSON becomes model values, how copies of those values are changed, and how
 * image addresses are completed with the backend's address. Most tests come as a pair: a `_data`
 * slot fills a table with one small change to a base JSON object per row, and the matching slot
 * hands that base, a `fromJson` function and a list of named field readers to `checkMutation`. A
 * row names either the field to look at and its expected value, or a change that must make parsing
 * fail. The current `AppConfig` is state shared by the whole process and decides the expected
 * image addresses, so it is set again before each row.
 */
#include "JsonTable.h"

#include "core/AppConfig.h"
#include "model/ImageUrl.h"
#include "model/catalog/CatalogCategoryModel.h"
#include "model/catalog/CatalogItemModel.h"
#include "model/catalog/CatalogSourceModel.h"
#include "model/catalog/NextEpisodeModel.h"
#include "model/catalog/PlaybackProgressModel.h"

#include <QTest>

using namespace telvora;
using namespace telvora::test;

// Lets Qt's meta type system carry an optional text, which the `absoluteUrl` and `sourceCopyWith`
// tables use as a column type. It has to stand outside any namespace because it specializes a Qt
// template.
Q_DECLARE_METATYPE(std::optional<QString>)

namespace {

// Has a port but no path and no trailing slash. The expected addresses in the tables below spell
// this text out in full, so a change here has to be made there as well.
const QString base = QStringLiteral("http://backend.test:8080");

// Replaces the process-wide configuration with the built-in one plus the given backend address.
// Starting from `builtIn()` and not from the current configuration keeps changes from an earlier
// test out of the next one.
void useBackend(const QString &url)
{
    AppConfig config = AppConfig::builtIn();
    config.backendBaseUrl = url;
    AppConfig::setCurrent(config);
}

// Maps the field names used in the `item_data` rows to readers that turn each member into one
// common value type. The names are those of the C++ members, while the rows' second argument uses
// the JSON keys, such as `posterUrl` against `poster_url`. Members that may be absent go through
// `opt`, so a row can expect `none`; the others have a plain default to compare with.
Fields<CatalogItemModel> itemFields()
{
    return {
        {"id", [](const CatalogItemModel &m) { return I(m.id); }},
        {"contentType", [](const CatalogItemModel &m) { return S(m.contentType); }},
        {"title", [](const CatalogItemModel &m) { return S(m.title); }},
        {"releaseYear", [](const CatalogItemModel &m) { return opt(m.releaseYear); }},
        {"tmdbId", [](const CatalogItemModel &m) { return opt(m.tmdbId); }},
        {"tmdbRating", [](const CatalogItemModel &m) { return opt(m.tmdbRating); }},
        {"posterUrl", [](const CatalogItemModel &m) { return opt(m.posterUrl); }},
        {"backdropUrl", [](const CatalogItemModel &m) { return opt(m.backdropUrl); }},
        {"categoryName", [](const CatalogItemModel &m) { return opt(m.categoryName); }},
        {"ambiguityStatus", [](const CatalogItemModel &m) { return S(m.ambiguityStatus); }},
        {"sourceCount", [](const CatalogItemModel &m) { return I(m.sourceCount); }},
        {"firstSeenAt", [](const CatalogItemModel &m) { return opt(m.firstSeenAt); }},
        {"progressPercent", [](const CatalogItemModel &m) { return opt(m.progressPercent); }},
        {"completedAt", [](const CatalogItemModel &m) { return opt(m.completedAt); }},
        {"isWatched", [](const CatalogItemModel &m) { return B(m.isWatched); }},
        {"isFavorite", [](const CatalogItemModel &m) { return B(m.isFavorite); }},
    };
}

// Readers for `source_data`. Here the position, duration and progress are optional, unlike in
// `progressFields`, where the same three names are plain numbers that default to 0.
Fields<CatalogSourceModel> sourceFields()
{
    return {
        {"id", [](const CatalogSourceModel &m) { return I(m.id); }},
        {"itemId", [](const CatalogSourceModel &m) { return I(m.itemId); }},
        {"rawTitle", [](const CatalogSourceModel &m) { return S(m.rawTitle); }},
        {"groupTitle", [](const CatalogSourceModel &m) { return opt(m.groupTitle); }},
        {"logoUrl", [](const CatalogSourceModel &m) { return opt(m.logoUrl); }},
        {"streamUrl", [](const CatalogSourceModel &m) { return S(m.streamUrl); }},
        {"seasonNumber", [](const CatalogSourceModel &m) { return opt(m.seasonNumber); }},
        {"episodeNumber", [](const CatalogSourceModel &m) { return opt(m.episodeNumber); }},
        {"episodeTitle", [](const CatalogSourceModel &m) { return opt(m.episodeTitle); }},
        {"thumbnailUrl", [](const CatalogSourceModel &m) { return opt(m.thumbnailUrl); }},
        {"thumbnailSource", [](const CatalogSourceModel &m) { return opt(m.thumbnailSource); }},
        {"overview", [](const CatalogSourceModel &m) { return opt(m.overview); }},
        {"airDate", [](const CatalogSourceModel &m) { return opt(m.airDate); }},
        {"runtime", [](const CatalogSourceModel &m) { return opt(m.runtime); }},
        {"tmdbEpisodeId", [](const CatalogSourceModel &m) { return opt(m.tmdbEpisodeId); }},
        {"tmdbRating", [](const CatalogSourceModel &m) { return opt(m.tmdbRating); }},
        {"positionSeconds", [](const CatalogSourceModel &m) { return opt(m.positionSeconds); }},
        {"durationSeconds", [](const CatalogSourceModel &m) { return opt(m.durationSeconds); }},
        {"progressPercent", [](const CatalogSourceModel &m) { return opt(m.progressPercent); }},
        {"completedAt", [](const CatalogSourceModel &m) { return opt(m.completedAt); }},
        {"lastPlayedAt", [](const CatalogSourceModel &m) { return opt(m.lastPlayedAt); }},
        {"isWatched", [](const CatalogSourceModel &m) { return B(m.isWatched); }},
        {"isActive", [](const CatalogSourceModel &m) { return B(m.isActive); }},
        {"firstSeenAt", [](const CatalogSourceModel &m) { return opt(m.firstSeenAt); }},
    };
}

// Readers for `progress_data`. The last entry calls the method `completed()` and not a member, so
// the rows can check the derived answer next to the `completedAt` text it is tested with. The ids
// that the JSON must contain have no reader here; the table covers them through failing rows only.
Fields<PlaybackProgressModel> progressFields()
{
    return {
        {"positionSeconds", [](const PlaybackProgressModel &m) { return I(m.positionSeconds); }},
        {"durationSeconds", [](const PlaybackProgressModel &m) { return I(m.durationSeconds); }},
        {"progressPercent", [](const PlaybackProgressModel &m) { return D(m.progressPercent); }},
        {"completedAt", [](const PlaybackProgressModel &m) { return opt(m.completedAt); }},
        {"lastPlayedAt", [](const PlaybackProgressModel &m) { return S(m.lastPlayedAt); }},
        {"completed", [](const PlaybackProgressModel &m) { return B(m.completed()); }},
    };
}

// Looks just deep enough into the two nested models to show that each was read from its own
// object. Their remaining fields are covered by the item and source tables. The dot in `item.id`
// is simply part of the name that a row has to repeat.
Fields<NextEpisodeModel> nextFields()
{
    return {
        {"item.id", [](const NextEpisodeModel &m) { return I(m.item.id); }},
        {"source.id", [](const NextEpisodeModel &m) { return I(m.source.id); }},
        {"label", [](const NextEpisodeModel &m) { return S(m.label); }},
        {"title", [](const NextEpisodeModel &m) { return S(m.title); }},
    };
}

// Both fields are plain values, so a missing key shows up as an empty text or 0 and not as `none`.
Fields<CatalogCategoryModel> categoryFields()
{
    return {
        {"name", [](const CatalogCategoryModel &m) { return S(m.name); }},
        {"total", [](const CatalogCategoryModel &m) { return I(m.total); }},
    };
}

} // namespace

// Qt Test runs the private slots and pairs each one with the slot of the same name ending in
// `_data`. A renamed test therefore needs its data slot renamed too, or it runs without its table.
class CatalogItemModelsTest : public QObject
{
    Q_OBJECT

private slots:
    // Qt Test calls this before every table row, so a backend set by one `absoluteUrl` row cannot
    // reach the rows and tests after it.
    void init() { useBackend(base); }
    // Runs once after the last test and puts the built-in configuration back in place of the test
    // backend.
    void cleanupTestCase() { AppConfig::setCurrent(AppConfig::builtIn()); }

    void absoluteUrl_data();
    void absoluteUrl();
    void item_data();
    void item();
    void itemCopyWith();
    void source_data();
    void source();
    void sourceCopyWith_data();
    void sourceCopyWith();
    void category_data();
    void category();
    void progress_data();
    void progress();
    void nextEpisode_data();
    void nextEpisode();
};

// Each row gives a backend, an address and the expected result. The rows fix three outcomes: no
// address gives none, an address with a scheme is returned as it is, and anything else is appended
// directly to the backend's scheme, host and port.
void CatalogItemModelsTest::absoluteUrl_data()
{
    QTest::addColumn<QString>("backend");
    QTest::addColumn<std::optional<QString>>("address");
    QTest::addColumn<std::optional<QString>>("expected");
    using O = std::optional<QString>;

    QTest::newRow("none") << base << O() << O();
    // An address that is present but empty counts as no address, so callers get none and not the
    // bare backend address.
    QTest::newRow("empty") << base << O(QString()) << O();
    QTest::newRow("http address unchanged")
        << base << O("https://img.example/p/w500/a.jpg") << O("https://img.example/p/w500/a.jpg");
    // The test for a full address is a scheme in general, not just http or https; a `data:` image
    // must not get the backend put in front.
    QTest::newRow("any scheme unchanged")
        << base << O("data:image/png;base64,AAAA") << O("data:image/png;base64,AAAA");
    // Looking for a colon alone would take this path for a full address. The text before the colon
    // is `/p/a`, which cannot be a scheme because it contains slashes.
    QTest::newRow("colon inside a path is no scheme")
        << base << O("/p/a:b.jpg") << O("http://backend.test:8080/p/a:b.jpg");
    QTest::newRow("text starting with a digit has no scheme") << base << O("1x:y")
                                                              << O("http://backend.test:8080"
                                                                   "1x:y");
    QTest::newRow("path with leading slash")
        << base << O("/media/posters/9.jpg") << O("http://backend.test:8080/media/posters/9.jpg");
    // Pins the plain joining: `8080` is followed at once by `media`. Adding a slash in
    // `absoluteUrl` would change this row and also the "poster relative path" row of `item_data`.
    QTest::newRow("path without leading slash")
        << base << O("media/posters/9.jpg") << O("http://backend.test:8080media/posters/9.jpg");
    QTest::newRow("query kept as it stands")
        << base << O("/img?id=3&w=200") << O("http://backend.test:8080/img?id=3&w=200");
    // With no port in the backend, none is added to the result.
    QTest::newRow("backend without port")
        << QStringLiteral("https://api.example.com") << O("/p.jpg") << O("https://api.example.com/p.jpg");
    QTest::newRow("backend path is not used")
        << QStringLiteral("http://h.example:81/base/") << O("/p.jpg") << O("http://h.example:81/p.jpg");
    // Port 80 is the default for http, yet it stays in the result because the backend address
    // names it.
    QTest::newRow("backend default port named")
        << QStringLiteral("http://h.example:80") << O("/p.jpg") << O("http://h.example:80/p.jpg");
}

// Sets the row's own backend after `init` has set the usual one. The call is qualified with its
// namespace because the unqualified name would find this test slot instead of the function under
// test.
void CatalogItemModelsTest::absoluteUrl()
{
    QFETCH(QString, backend);
    QFETCH(std::optional<QString>, address);
    QFETCH(std::optional<QString>, expected);
    useBackend(backend);
    QCOMPARE(telvora::absoluteUrl(address), expected);
}

// The row arguments are the row's name, the JSON key, its new value as raw JSON text, the field to
// read and the expected value. The base object holds just an id of 41, so the rows with an empty
// key look at the defaults of an otherwise empty item.
void CatalogItemModelsTest::item_data()
{
    addMutationColumns();
    row("minimal: content type", "", "", "contentType", S(""));
    row("minimal: title", "", "", "title", S(""));
    row("minimal: no poster", "", "", "posterUrl", none);
    row("minimal: not watched", "", "", "isWatched", B(false));
    row("id kept", "", "", "id", I(41));
    // The value `-` stands for a key that is not there, which differs from a JSON `null`. The id
    // accepts neither, while most texts below fall back to a default.
    failRow("id missing", "id", "-");
    failRow("id null", "id", "null");
    failRow("id as text", "id", "\"41\"");
    // Whole numbers drop their fraction and do not round, so 41.9 gives 41. The release year and
    // source count rows expect the same.
    row("id truncated", "id", "41.9", "id", I(41));
    failRow("content type wrong type", "content_type", "1");
    row("content type", "content_type", "\"series\"", "contentType", S("series"));
    row("title", "title", "\"Duna\"", "title", S("Duna"));
    // A null title gives an empty text and not a failure, the same result as a missing one.
    row("title null", "title", "null", "title", S(""));
    row("release year truncated", "release_year", "2021.7", "releaseYear", I(2021));
    failRow("release year as text", "release_year", "\"2021\"");
    row("tmdb id", "tmdb_id", "438631", "tmdbId", I(438631));
    // A JSON number without a fraction is still a valid rating: 7 is read as 7.0. A number written
    // as text is refused, as the next row shows.
    row("rating integer read as real", "tmdb_rating", "7", "tmdbRating", D(7.0));
    failRow("rating as text", "tmdb_rating", "\"7.8\"");
    // An empty poster and a null one both end as none, so users of the model have a single case to
    // test for a missing image.
    row("poster empty gives none", "poster_url", "\"\"", "posterUrl", none);
    row("poster null gives none", "poster_url", "null", "posterUrl", none);
    // Image addresses are completed while parsing, with the backend that `init` set. The model
    // thus holds the finished address and not the server's path.
    row("poster server path", "poster_url", "\"/img/p/41.jpg\"", "posterUrl",
        S("http://backend.test:8080/img/p/41.jpg"));
    row("poster full address", "poster_url", "\"https://image.tmdb.org/t/p/w500/x.jpg\"", "posterUrl",
        S("https://image.tmdb.org/t/p/w500/x.jpg"));
    row("poster relative path", "poster_url", "\"img/41.jpg\"", "posterUrl",
        S("http://backend.test:8080img/41.jpg"));
    failRow("poster wrong type", "poster_url", "41");
    row("backdrop server path", "backdrop_url", "\"/img/b/41.jpg\"", "backdropUrl",
        S("http://backend.test:8080/img/b/41.jpg"));
    row("category", "category_name", "\"Acao\"", "categoryName", S("Acao"));
    failRow("category wrong type", "category_name", "[\"Acao\"]");
    // A missing status and a null one both become `normal`, so this field never comes out empty in
    // those two cases.
    row("ambiguity default", "ambiguity_status", "-", "ambiguityStatus", S("normal"));
    row("ambiguity null", "ambiguity_status", "null", "ambiguityStatus", S("normal"));
    row("ambiguity given", "ambiguity_status", "\"ambiguous\"", "ambiguityStatus", S("ambiguous"));
    row("source count default", "source_count", "-", "sourceCount", I(0));
    row("source count truncated", "source_count", "3.9", "sourceCount", I(3));
    failRow("source count as text", "source_count", "\"3\"");
    // Times stay the text the server sent. The blank between date and time here and the `T` in the
    // "completed at" row both come through unchanged.
    row("first seen kept as written", "first_seen_at", "\"2024-05-01 10:00:00\"", "firstSeenAt",
        S("2024-05-01 10:00:00"));
    row("progress", "progress_percent", "42.5", "progressPercent", D(42.5));
    failRow("progress as text", "progress_percent", "\"42\"");
    row("completed at", "completed_at", "\"2024-05-01T10:00:00\"", "completedAt", S("2024-05-01T10:00:00"));
    row("watched true", "is_watched", "true", "isWatched", B(true));
    // Flags are read strictly but do not fail: only a JSON `true` sets them, and the text `"true"`
    // or the number 1 quietly gives false. Numbers and texts of the wrong type make parsing fail
    // instead.
    row("watched text is false", "is_watched", "\"true\"", "isWatched", B(false));
    row("watched 1 is false", "is_watched", "1", "isWatched", B(false));
    row("favorite true", "is_favorite", "true", "isFavorite", B(true));
    // An extra key has no field to read, so the row checks the id as a sign that parsing still
    // went through.
    row("unknown key ignored", "extra", "{\"a\":1}", "id", I(41));
}

// Parses the base object anew for each row, so one row's change is not seen by the next.
void CatalogItemModelsTest::item()
{
    checkMutation<CatalogItemModel>(parseObject(R"({"id": 41})"), &CatalogItemModel::fromJson, itemFields());
}

// Covers the rule of `copyWith`: a field that is given replaces the old value, a field that is
// left out keeps it, and the original does not change.
void CatalogItemModelsTest::itemCopyWith()
{
    // The favorite flag starts as true and the progress as 30, so a copy that reset fields to
    // their defaults would differ from the original and be caught.
    const CatalogItemModel original = CatalogItemModel::fromJson(parseObject(R"({
        "id": 7, "title": "Duna", "poster_url": "/p.jpg", "progress_percent": 30,
        "is_watched": false, "is_favorite": true, "category_name": "Acao"})"));

    // Nothing given: an equal value.
    QCOMPARE(original.copyWith({}), original);

    // A given `false` has to differ from a flag that was not given; otherwise this copy would
    // still be a favorite. Setting it back to true must then give a value equal to the original,
    // which shows that nothing else moved.
    const CatalogItemModel favorite = original.copyWith({.isFavorite = false});
    QCOMPARE(favorite.isFavorite, false);
    QCOMPARE(favorite.copyWith({.isFavorite = true}), original);

    // Designated initializers have to follow the order in which the patch type declares its
    // members, so these names cannot be rearranged freely.
    const CatalogItemModel patched = original.copyWith(
        {.isWatched = true, .posterUrl = QStringLiteral("https://x/late.jpg"), .progressPercent = 100.0});
    QCOMPARE(patched.isWatched, true);
    QCOMPARE(patched.posterUrl, std::optional<QString>(QStringLiteral("https://x/late.jpg")));
    QCOMPARE(patched.progressPercent, std::optional<double>(100.0));
    // Untouched fields keep their values.
    QCOMPARE(patched.isFavorite, true);
    QCOMPARE(patched.title, QStringLiteral("Duna"));
    QCOMPARE(patched.categoryName, std::optional<QString>(QStringLiteral("Acao")));
    QCOMPARE(patched.id, qint64(7));
    // The original is a value and stays as it was.
    QCOMPARE(original.progressPercent, std::optional<double>(30.0));
}

// The base object holds the id 3 and the item id 9, the two keys a source cannot do without. The
// stream address and raw title are not required and default to an empty text.
void CatalogItemModelsTest::source_data()
{
    addMutationColumns();
    row("minimal: raw title", "", "", "rawTitle", S(""));
    row("minimal: stream", "", "", "streamUrl", S(""));
    row("minimal: no season", "", "", "seasonNumber", none);
    row("minimal: not active", "", "", "isActive", B(false));
    failRow("id missing", "id", "-");
    failRow("item id missing", "item_id", "-");
    failRow("item id as text", "item_id", "\"9\"");
    row("item id", "item_id", "9", "itemId", I(9));
    row("raw title", "raw_title", "\"Duna (2021) 4K\"", "rawTitle", S("Duna (2021) 4K"));
    row("group title", "group_title", "\"FILMES 4K\"", "groupTitle", S("FILMES 4K"));
    failRow("group title wrong type", "group_title", "true");
    // The logo and the thumbnail are completed with the backend in the same way as an item's
    // poster.
    row("logo server path", "logo_url", "\"/logo/1.png\"", "logoUrl",
        S("http://backend.test:8080/logo/1.png"));
    row("logo empty", "logo_url", "\"\"", "logoUrl", none);
    row("stream kept", "stream_url", "\"http://iptv.example/1.ts\"", "streamUrl",
        S("http://iptv.example/1.ts"));
    failRow("season as text", "season_number", "\"1\"");
    row("season", "season_number", "1", "seasonNumber", I(1));
    row("episode", "episode_number", "12", "episodeNumber", I(12));
    row("episode title", "episode_title", "\"Piloto\"", "episodeTitle", S("Piloto"));
    row("thumbnail full address", "thumbnail_url", "\"https://img.example/t.jpg\"", "thumbnailUrl",
        S("https://img.example/t.jpg"));
    row("thumbnail server path", "thumbnail_url", "\"/t/1.jpg\"", "thumbnailUrl",
        S("http://backend.test:8080/t/1.jpg"));
    row("thumbnail source", "thumbnail_source", "\"tmdb\"", "thumbnailSource", S("tmdb"));
    row("overview", "overview", "\"...\"", "overview", S("..."));
    row("air date", "air_date", "\"2020-01-01\"", "airDate", S("2020-01-01"));
    row("runtime", "runtime", "48", "runtime", I(48));
    failRow("runtime as text", "runtime", "\"48\"");
    row("tmdb episode id", "tmdb_episode_id", "1234", "tmdbEpisodeId", I(1234));
    row("rating", "tmdb_rating", "8.25", "tmdbRating", D(8.25));
    // Positions are whole seconds, so 12.8 becomes 12. Progress is a real number, and the row two
    // lines down reads 50 as 50.0.
    row("position truncated", "position_seconds", "12.8", "positionSeconds", I(12));
    row("duration", "duration_seconds", "3600", "durationSeconds", I(3600));
    row("progress integer as real", "progress_percent", "50", "progressPercent", D(50.0));
    row("completed at", "completed_at", "\"2024-01-02 03:04:05\"", "completedAt", S("2024-01-02 03:04:05"));
    row("last played", "last_played_at", "\"2024-01-02T03:04:05\"", "lastPlayedAt", S("2024-01-02T03:04:05"));
    row("watched", "is_watched", "true", "isWatched", B(true));
    row("active", "is_active", "true", "isActive", B(true));
    // A null flag counts as false and does not fail, unlike a null id.
    row("active null is false", "is_active", "null", "isActive", B(false));
    row("first seen", "first_seen_at", "\"2024-01-01 00:00:00\"", "firstSeenAt", S("2024-01-01 00:00:00"));
}

void CatalogItemModelsTest::source()
{
    checkMutation<CatalogSourceModel>(parseObject(R"({"id": 3, "item_id": 9})"),
                                      &CatalogSourceModel::fromJson, sourceFields());
}

// An empty `completedAt` in a patch means "not given", so it cannot also mean "remove". The
// separate `clear` column stands for the flag that does the removing, and the four rows go through
// the combinations of the two.
void CatalogItemModelsTest::sourceCopyWith_data()
{
    QTest::addColumn<bool>("watched");
    QTest::addColumn<std::optional<QString>>("completedAt");
    QTest::addColumn<bool>("clear");
    QTest::addColumn<std::optional<QString>>("expectedCompletedAt");
    using O = std::optional<QString>;
    const O old(QStringLiteral("2024-01-01 10:00:00"));
    const O now(QStringLiteral("2024-02-02T20:00:00.123"));

    // Marking the source as watched without a time keeps the old completion time.
    QTest::newRow("completion kept when not given") << true << O() << false << old;
    QTest::newRow("completion replaced") << true << now << false << now;
    QTest::newRow("clear removes") << false << O() << true << O();
    // When both a time and the clear flag are given, the flag decides and the result is none.
    QTest::newRow("clear wins over a given time") << false << now << true << O();
}

// The first copy uses the row's values; the second one is the same for all rows and is simply
// checked again each time.
void CatalogItemModelsTest::sourceCopyWith()
{
    QFETCH(bool, watched);
    QFETCH(std::optional<QString>, completedAt);
    QFETCH(bool, clear);
    QFETCH(std::optional<QString>, expectedCompletedAt);

    // Every field compared below has a value other than its default, so a field lost in copying
    // cannot pass by being empty or 0.
    const CatalogSourceModel original = CatalogSourceModel::fromJson(parseObject(R"({
        "id": 3, "item_id": 9, "raw_title": "S01E01", "season_number": 1, "episode_number": 1,
        "position_seconds": 100, "duration_seconds": 2000, "progress_percent": 5,
        "completed_at": "2024-01-01 10:00:00", "last_played_at": "2024-01-01 09:00:00",
        "is_watched": true, "is_active": true})"));

    const CatalogSourceModel copy = original.copyWith(
        {.isWatched = watched, .completedAt = completedAt, .clearCompletedAt = clear});
    QCOMPARE(copy.isWatched, watched);
    QCOMPARE(copy.completedAt, expectedCompletedAt);
    // Fields not given keep their values.
    QCOMPARE(copy.positionSeconds, original.positionSeconds);
    QCOMPARE(copy.durationSeconds, original.durationSeconds);
    QCOMPARE(copy.progressPercent, original.progressPercent);
    QCOMPARE(copy.lastPlayedAt, original.lastPlayedAt);
    QCOMPARE(copy.rawTitle, original.rawTitle);
    QCOMPARE(copy.isActive, true);

    // The position is given as 0 on purpose: zero is a real value and must replace 100, not be
    // taken for "not given". The completion time is left out, so it stays even though the watched
    // flag goes to false; removing it takes `clearCompletedAt`.
    const CatalogSourceModel progressed = original.copyWith(
        {.isWatched = false,
         .progressPercent = 100.0,
         .positionSeconds = 0,
         .durationSeconds = 2100,
         .lastPlayedAt = QStringLiteral("2024-03-03 03:03:03")});
    QCOMPARE(progressed.progressPercent, std::optional<double>(100.0));
    QCOMPARE(progressed.positionSeconds, std::optional<qint64>(0));
    QCOMPARE(progressed.durationSeconds, std::optional<qint64>(2100));
    QCOMPARE(progressed.lastPlayedAt, std::optional<QString>(QStringLiteral("2024-03-03 03:03:03")));
    QCOMPARE(progressed.completedAt, original.completedAt);
}

// A category has no required key, so the base is an empty object and the first two rows expect
// plain defaults. Wrong types still fail, and 12.7 is cut to 12.
void CatalogItemModelsTest::category_data()
{
    addMutationColumns();
    row("name default", "", "", "name", S(""));
    row("total default", "", "", "total", I(0));
    row("name", "name", "\"Acao\"", "name", S("Acao"));
    failRow("name wrong type", "name", "5");
    row("total truncated", "total", "12.7", "total", I(12));
    failRow("total as text", "total", "\"12\"");
}

void CatalogItemModelsTest::category()
{
    checkMutation<CatalogCategoryModel>(QJsonObject(), &CatalogCategoryModel::fromJson, categoryFields());
}

// The base object holds the five ids and nothing else, so the first rows show what a progress
// entry looks like without any playback data.
void CatalogItemModelsTest::progress_data()
{
    addMutationColumns();
    row("position default", "", "", "positionSeconds", I(0));
    row("duration default", "", "", "durationSeconds", I(0));
    row("percent default", "", "", "progressPercent", D(0));
    row("last played default", "", "", "lastPlayedAt", S(""));
    row("no completion", "", "", "completedAt", none);
    row("position truncated", "position_seconds", "61.9", "positionSeconds", I(61));
    row("percent", "progress_percent", "33.3", "progressPercent", D(33.3));
    failRow("percent as text", "progress_percent", "\"33\"");
    row("last played", "last_played_at", "\"2024-05-05 05:05:05\"", "lastPlayedAt", S("2024-05-05 05:05:05"));
    // `completed()` depends on there being a non-empty completion time. An empty text and a null
    // both count as not completed, whatever the percent says.
    row("completed with a time", "completed_at", "\"2024-05-05 05:05:05\"", "completed", B(true));
    row("not completed for empty text", "completed_at", "\"\"", "completed", B(false));
    row("not completed for null", "completed_at", "null", "completed", B(false));
    // Each of the five ids is required and has to be a number, which gives ten rows. `qPrintable`
    // points into a temporary string that lives until the end of the call, so the row name must
    // not be kept in a variable as a bare pointer.
    for (const char *key : {"id", "account_id", "profile_id", "item_id", "source_id"}) {
        failRow(qPrintable(QStringLiteral("%1 missing").arg(QLatin1String(key))), QString::fromLatin1(key),
                "-");
        failRow(qPrintable(QStringLiteral("%1 as text").arg(QLatin1String(key))), QString::fromLatin1(key),
                "\"1\"");
    }
    // The model's reader list has no entry for this key, so the row reads the position, which
    // stays 0, to show that parsing succeeded. The next row shows that the key's type is checked
    // all the same.
    row("completed by text accepted", "completed_by", "\"trakt\"", "positionSeconds", I(0));
    failRow("completed by wrong type", "completed_by", "1");
}

void CatalogItemModelsTest::progress()
{
    checkMutation<PlaybackProgressModel>(
        parseObject(R"({"id": 1, "account_id": 2, "profile_id": 3, "item_id": 4, "source_id": 5})"),
        &PlaybackProgressModel::fromJson, progressFields());
}

// Two nested objects are required, an item and a source. The rows check that each is read from its
// own key, using 10 and 11 as ids so that a mix-up would show.
void CatalogItemModelsTest::nextEpisode_data()
{
    addMutationColumns();
    row("item", "", "", "item.id", I(10));
    row("source", "", "", "source.id", I(11));
    row("label default", "", "", "label", S(""));
    row("title default", "", "", "title", S(""));
    row("label", "label", "\"T01:E02\"", "label", S("T01:E02"));
    row("title", "title", "\"Proximo\"", "title", S("Proximo"));
    failRow("item missing", "item", "-");
    failRow("item not an object", "item", "[]");
    failRow("source missing", "source", "-");
    failRow("source null", "source", "null");
    // The dotted key reaches into the nested object. A source that cannot be parsed makes the
    // whole next episode fail, not just its own part.
    failRow("bad source inside", "source.item_id", "\"10\"");
    // Even a text in place of a flag is accepted here, which differs from `completed_by` above,
    // where a wrong type fails.
    row("group match flag of any type ignored", "source_group_matched", "\"yes\"", "item.id", I(10));
}

void CatalogItemModelsTest::nextEpisode()
{
    checkMutation<NextEpisodeModel>(
        parseObject(R"({"has_next": true, "item": {"id": 10}, "source": {"id": 11, "item_id": 10}})"),
        &NextEpisodeModel::fromJson, nextFields());
}

// Runs the tests with a core application and no graphical one, as only values are compared. The
// include after it is needed because a class with `Q_OBJECT` is declared in a source file, so its
// generated code has to be compiled here.
QTEST_GUILESS_MAIN(CatalogItemModelsTest)
#include "tst_catalog_item_models.moc"
