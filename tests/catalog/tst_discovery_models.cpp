/*
 * Checks how JSON from the backend becomes person, popular and trending models: which keys are
 * required, which fall back to defaults, which wrong types reject the input and how the models
 * derive display values. The data methods register rows, each naming a change to a small valid
 * object and either one expected field value or a failure. The test method of the same name passes
 * that base object, the model's fromJson and a table of named accessors to checkMutation, which
 * works on the current row. Two further tests convert a fully filled model to a catalog item and
 * compare it as a whole. Image address results depend on the current AppConfig, which is set
 * before the tests run.
 */
#include "JsonTable.h"

#include "core/AppConfig.h"
#include "model/catalog/PersonDetailModel.h"
#include "model/catalog/PopularSectionModel.h"
#include "model/catalog/TrendingItemModel.h"

#include <QTest>

using namespace telvora;
using namespace telvora::test;

namespace {

// Smallest person that parses: the rows show that dropping either id, or giving tmdb_person_id as
// text, makes the parse fail. Adding a required key to the model means adding it here too, or the
// rows that expect success break.
const QByteArray personJson = R"({"id": 1, "tmdb_person_id": 500})";

// Maps the field names used in person_data() to accessors, so a name in a row has to match a key
// here exactly. The prefixes img0, cr0 and t0 mean the first element of images, credits and
// tmdbCredits.
Fields<PersonDetailModel> personFields()
{
    // Only hasPerson may be read when the person is empty, since the accessors from name to
    // profileUrl dereference it unchecked. The list accessors use value(0), which yields a
    // default-constructed element for an empty list instead of reading out of range.
    return {
        {"hasPerson", [](const PersonDetailModel &m) { return B(m.person.has_value()); }},
        {"name", [](const PersonDetailModel &m) { return S(m.person->name); }},
        {"aka", [](const PersonDetailModel &m) { return QVariant(m.person->alsoKnownAs); }},
        {"biography", [](const PersonDetailModel &m) { return opt(m.person->biography); }},
        {"birthday", [](const PersonDetailModel &m) { return opt(m.person->birthday); }},
        {"department", [](const PersonDetailModel &m) { return opt(m.person->knownForDepartment); }},
        {"placeOfBirth", [](const PersonDetailModel &m) { return opt(m.person->placeOfBirth); }},
        {"popularity", [](const PersonDetailModel &m) { return opt(m.person->popularity); }},
        {"profileUrl", [](const PersonDetailModel &m) { return opt(m.person->profileUrl); }},
        {"images", [](const PersonDetailModel &m) { return I(m.images.size()); }},
        {"img0.remote", [](const PersonDetailModel &m) { return opt(m.images.value(0).remoteUrl); }},
        {"img0.public", [](const PersonDetailModel &m) { return opt(m.images.value(0).publicUrl); }},
        {"img0.primary", [](const PersonDetailModel &m) { return B(m.images.value(0).isPrimary); }},
        {"credits", [](const PersonDetailModel &m) { return I(m.credits.size()); }},
        {"cr0.item", [](const PersonDetailModel &m) { return I(m.credits.value(0).item.id); }},
        {"cr0.role", [](const PersonDetailModel &m) { return S(m.credits.value(0).role); }},
        {"cr0.job", [](const PersonDetailModel &m) { return opt(m.credits.value(0).job); }},
        {"cr0.character", [](const PersonDetailModel &m) { return opt(m.credits.value(0).characterName); }},
        {"tmdbCredits", [](const PersonDetailModel &m) { return I(m.tmdbCredits.size()); }},
        {"t0.mediaType", [](const PersonDetailModel &m) { return S(m.tmdbCredits.value(0).mediaType); }},
        {"t0.title", [](const PersonDetailModel &m) { return S(m.tmdbCredits.value(0).title); }},
        {"t0.poster", [](const PersonDetailModel &m) { return opt(m.tmdbCredits.value(0).posterUrl); }},
        {"t0.year", [](const PersonDetailModel &m) { return opt(m.tmdbCredits.value(0).releaseYear); }},
        {"t0.rating", [](const PersonDetailModel &m) { return opt(m.tmdbCredits.value(0).rating); }},
        {"t0.role", [](const PersonDetailModel &m) { return S(m.tmdbCredits.value(0).role); }},
        {"t0.job", [](const PersonDetailModel &m) { return opt(m.tmdbCredits.value(0).job); }},
        {"t0.character", [](const PersonDetailModel &m) { return opt(m.tmdbCredits.value(0).character); }},
        {"queued", [](const PersonDetailModel &m) { return B(m.queued); }},
    };
}

// The shelf is checked only by its texts and item count; the content of its items is covered by
// popularFields() and the popularItem rows.
Fields<PopularSectionModel> sectionFields()
{
    return {
        {"title", [](const PopularSectionModel &m) { return S(m.title); }},
        {"subtitle", [](const PopularSectionModel &m) { return S(m.subtitle); }},
        {"icon", [](const PopularSectionModel &m) { return S(m.icon); }},
        {"items", [](const PopularSectionModel &m) { return I(m.items.size()); }},
    };
}

// Besides plain members, this exposes results of displayTitle() and toCatalogItem(), so a row can
// change one JSON key and check a derived value.
Fields<PopularItemModel> popularFields()
{
    return {
        {"itemId", [](const PopularItemModel &m) { return I(m.itemId); }},
        {"contentType", [](const PopularItemModel &m) { return S(m.contentType); }},
        {"title", [](const PopularItemModel &m) { return S(m.title); }},
        {"catalogTitle", [](const PopularItemModel &m) { return S(m.catalogTitle); }},
        {"displayTitle", [](const PopularItemModel &m) { return S(m.displayTitle()); }},
        {"overview", [](const PopularItemModel &m) { return opt(m.overview); }},
        {"tmdbId", [](const PopularItemModel &m) { return I(m.tmdbId); }},
        {"rating", [](const PopularItemModel &m) { return opt(m.rating); }},
        {"releaseYear", [](const PopularItemModel &m) { return opt(m.releaseYear); }},
        {"posterUrl", [](const PopularItemModel &m) { return opt(m.posterUrl); }},
        {"backdropUrl", [](const PopularItemModel &m) { return opt(m.backdropUrl); }},
        {"rankOrder", [](const PopularItemModel &m) { return I(m.rankOrder); }},
        {"catalog.title", [](const PopularItemModel &m) { return S(m.toCatalogItem().title); }},
        {"catalog.tmdbId", [](const PopularItemModel &m) { return opt(m.toCatalogItem().tmdbId); }},
    };
}

// periodLabel and catalog.title are computed from the parsed members, so the rows can test how
// each reacts to a changed period or title.
Fields<TrendingItemModel> trendingFields()
{
    return {
        {"period", [](const TrendingItemModel &m) { return S(m.period); }},
        {"periodLabel", [](const TrendingItemModel &m) { return S(m.periodLabel()); }},
        {"itemId", [](const TrendingItemModel &m) { return I(m.itemId); }},
        {"contentType", [](const TrendingItemModel &m) { return S(m.contentType); }},
        {"title", [](const TrendingItemModel &m) { return S(m.title); }},
        {"catalogTitle", [](const TrendingItemModel &m) { return S(m.catalogTitle); }},
        {"tmdbId", [](const TrendingItemModel &m) { return I(m.tmdbId); }},
        {"rating", [](const TrendingItemModel &m) { return opt(m.rating); }},
        {"releaseYear", [](const TrendingItemModel &m) { return opt(m.releaseYear); }},
        {"posterUrl", [](const TrendingItemModel &m) { return opt(m.posterUrl); }},
        {"backdropUrl", [](const TrendingItemModel &m) { return opt(m.backdropUrl); }},
        {"catalog.title", [](const TrendingItemModel &m) { return S(m.toCatalogItem().title); }},
    };
}

} // namespace

class DiscoveryModelsTest : public QObject
{
    Q_OBJECT

private slots:
    // Qt Test calls this before each test function and again for each data row, so a changed
    // configuration can't leak from one row into the next.
    void init()
    {
        // Starting from the built-in values leaves the backend address as the only setting that
        // differs.
        AppConfig config = AppConfig::builtIn();
        // Fixed host and port make absolute addresses predictable. There is no trailing slash, so
        // a path such as /p/z.jpg follows directly after 8080 in the expected results.
        config.backendBaseUrl = QStringLiteral("http://backend.test:8080");
        // The configuration is shared by the whole process and fromJson is given no address, so it
        // must be in place before a model is parsed.
        AppConfig::setCurrent(config);
    }
    // Runs once after the last test and puts the shared configuration back to its built-in values.
    void cleanupTestCase() { AppConfig::setCurrent(AppConfig::builtIn()); }

    void person_data();
    void person();
    void popularSection_data();
    void popularSection();
    void popularItem_data();
    void popularItem();
    void popularToCatalogItem();
    void trending_data();
    void trending();
    void trendingToCatalogItem();
};

// Qt Test pairs this with person() by name: the suffix _data makes it the row source, and renaming
// one without the other would break the link.
void DiscoveryModelsTest::person_data()
{
    // Qt Test needs the columns to be defined before the first row is added, so this stays at the
    // top.
    addMutationColumns();
    // An empty path and value leave the base object unchanged, so such rows check the defaults.
    // The base has no images key, for example, and the image count is 0.
    row("person object", "", "", "hasPerson", B(true));
    row("empty lists", "", "", "images", I(0));
    row("not queued", "", "", "queued", B(false));
    // The value - removes the key, whereas null on the next row keeps it with a JSON null. Both
    // give an empty person, as do a list and a text: a person that is not an object is treated as
    // absent and doesn't fail the parse.
    row("person absent", "person", "-", "hasPerson", B(false));
    row("person null", "person", "null", "hasPerson", B(false));
    row("person a list", "person", "[1, 2]", "hasPerson", B(false));
    row("person a text", "person", "\"x\"", "hasPerson", B(false));
    // Once person is an object, its content is strict. A failRow names no field because the whole
    // parse is expected to fail.
    failRow("person without id", "person.id", "-");
    failRow("person without tmdb person id", "person.tmdb_person_id", "-");
    failRow("person tmdb person id as text", "person.tmdb_person_id", "\"500\"");
    row("name default", "", "", "name", S(""));
    row("name", "person.name", "\"Zendaya\"", "name", S("Zendaya"));
    // Blank entries are dropped and the number 7 is converted to text, so three entries become
    // two.
    row("also known as: blanks dropped, numbers as text", "person.also_known_as",
        R"(["Zendaya Coleman", "  ", 7])", "aka", QVariant(QStringList{"Zendaya Coleman", "7"}));
    // Whitespace matters only for deciding whether an entry is blank; a kept entry such as " Z "
    // retains its spaces.
    row("also known as: kept untrimmed", "person.also_known_as", R"([" Z "])", "aka",
        QVariant(QStringList{" Z "}));
    row("also known as: null element dropped", "person.also_known_as", R"([null, "Z"])", "aka",
        QVariant(QStringList{"Z"}));
    // A missing key gives an empty list, while the next row shows that a text in place of the list
    // rejects the person.
    row("also known as: absent", "person.also_known_as", "-", "aka", QVariant(QStringList{}));
    failRow("also known as: not a list", "person.also_known_as", "\"Z\"");
    row("biography", "person.biography", "\"Atriz.\"", "biography", S("Atriz."));
    row("birthday", "person.birthday", "\"1996-09-01\"", "birthday", S("1996-09-01"));
    row("department", "person.known_for_department", "\"Acting\"", "department", S("Acting"));
    row("place of birth", "person.place_of_birth", "\"Oakland\"", "placeOfBirth", S("Oakland"));
    // JSON doesn't separate integers from reals, so 40 has to arrive as 40.0. The same digits in
    // quotes are not converted and fail on the next row.
    row("popularity integer as real", "person.popularity", "40", "popularity", D(40.0));
    failRow("popularity as text", "person.popularity", "\"40\"");
    // A path is prefixed with the backend address, while the following row shows that a full
    // address passes through unchanged.
    row("profile made absolute", "person.profile_url", "\"/p/z.jpg\"", "profileUrl",
        S("http://backend.test:8080/p/z.jpg"));
    row("profile full address kept", "person.profile_url", "\"https://tmdb.example/z.jpg\"", "profileUrl",
        S("https://tmdb.example/z.jpg"));
    // The keys from here to gender have no accessor in personFields(), yet a wrong type in them
    // still rejects the person. These rows are what pins that type checking down.
    failRow("deathday wrong type", "person.deathday", "1");
    failRow("homepage wrong type", "person.homepage", "true");
    failRow("imdb id wrong type", "person.imdb_id", "123");
    failRow("profile path wrong type", "person.profile_path", "{}");
    failRow("last checked wrong type", "person.last_checked_at", "1");
    failRow("expires at wrong type", "person.expires_at", "1");
    failRow("gender as text", "person.gender", "\"1\"");
    // Unlike the keys above, adult is not type checked: a text is accepted and the person is still
    // present.
    row("adult of any type ignored", "person.adult", "\"no\"", "hasPerson", B(true));
    row("external ids ignored", "external_ids", R"({"imdb_id": "nm1"})", "hasPerson", B(true));

    // The image rows replace the whole list, so each element has to carry its own id, or the row
    // would fail for that reason and not for the key under test.
    failRow("images an object", "images", "{}");
    failRow("image without id", "images", "[{}]");
    row("image addresses made absolute", "images", R"([{"id": 1, "remote_url": "/r/1.jpg"}])", "img0.remote",
        S("http://backend.test:8080/r/1.jpg"));
    row("image public address", "images", R"([{"id": 1, "public_url": "https://p/1.jpg"}])", "img0.public",
        S("https://p/1.jpg"));
    row("image primary", "images", R"([{"id": 1, "is_primary": true}])", "img0.primary", B(true));
    failRow("image width as text", "images", R"([{"id": 1, "width": "500"}])");
    failRow("image file path wrong type", "images", R"([{"id": 1, "file_path": 1}])");
    // Supplies well-typed values for keys that are otherwise tested only with wrong types, or not
    // at all, showing that the strict checks don't reject a normal image.
    row("image checked keys accepted", "images",
        R"([{"id": 1, "file_path": "/a.jpg", "selection_source": "tmdb", "status": "ok", "width": 500,
             "height": 750, "aspect_ratio": 0.667, "vote_average": 5.3, "vote_count": 10}])",
        "images", I(1));

    // A credit must hold an item; the rows below use an item with just id 9, which is enough for
    // it to parse.
    failRow("credit without item", "credits", "[{}]");
    row("credit", "credits",
        R"([{"item": {"id": 9}, "role": "cast", "character_name": "Rue", "sort_order": 1}])", "cr0.item",
        I(9));
    row("credit role default", "credits", R"([{"item": {"id": 9}}])", "cr0.role", S(""));
    row("credit job", "credits", R"([{"item": {"id": 9}, "job": "Producer"}])", "cr0.job", S("Producer"));
    row("credit character", "credits", R"([{"item": {"id": 9}, "character_name": "Rue"}])", "cr0.character",
        S("Rue"));
    failRow("credit sort order as text", "credits", R"([{"item": {"id": 9}, "sort_order": "1"}])");

    // These credits are flat and need tmdb_id where the ones above need a nested item, so the two
    // lists have separate rows for similar keys such as role and job.
    failRow("tmdb credit without tmdb id", "tmdb_credits", "[{}]");
    row("tmdb credit media type", "tmdb_credits", R"([{"tmdb_id": 3, "media_type": "tv"}])", "t0.mediaType",
        S("tv"));
    row("tmdb credit title default", "tmdb_credits", R"([{"tmdb_id": 3}])", "t0.title", S(""));
    row("tmdb credit poster absolute", "tmdb_credits", R"([{"tmdb_id": 3, "poster_url": "/p.jpg"}])",
        "t0.poster", S("http://backend.test:8080/p.jpg"));
    row("tmdb credit year", "tmdb_credits", R"([{"tmdb_id": 3, "release_year": 2019}])", "t0.year", I(2019));
    row("tmdb credit rating", "tmdb_credits", R"([{"tmdb_id": 3, "rating": 8.4}])", "t0.rating", D(8.4));
    row("tmdb credit role", "tmdb_credits", R"([{"tmdb_id": 3, "role": "crew"}])", "t0.role", S("crew"));
    row("tmdb credit job", "tmdb_credits", R"([{"tmdb_id": 3, "job": "Writer"}])", "t0.job", S("Writer"));
    row("tmdb credit character", "tmdb_credits", R"([{"tmdb_id": 3, "character": "Rue"}])", "t0.character",
        S("Rue"));
    // Backdrop, popularity and episode count are checked for type although personFields() doesn't
    // read them.
    failRow("tmdb credit backdrop wrong type", "tmdb_credits", R"([{"tmdb_id": 3, "backdrop_url": 1}])");
    failRow("tmdb credit popularity as text", "tmdb_credits", R"([{"tmdb_id": 3, "popularity": "1"}])");
    failRow("tmdb credit episode count as text", "tmdb_credits", R"([{"tmdb_id": 3, "episode_count": "1"}])");
    row("queued", "queued", "true", "queued", B(true));
    // Only a JSON true counts. The text "true" is neither converted nor treated as an error, which
    // is more lenient than the handling of most typed keys here.
    row("queued text is false", "queued", "\"true\"", "queued", B(false));
}

void DiscoveryModelsTest::person()
{
    // Wraps the person under its key, giving an object with no images, credits or queued at the
    // top level. Dotted paths such as person.name therefore reach into the nested object, while
    // images addresses the outer one.
    checkMutation<PersonDetailModel>(parseObject("{\"person\": " + personJson + "}"),
                                     &PersonDetailModel::fromJson, personFields());
}

// The shelf has no required keys, so rows here change an empty object, and a failure can come only
// from the key that was added.
void DiscoveryModelsTest::popularSection_data()
{
    addMutationColumns();
    row("defaults", "", "", "title", S(""));
    row("no items", "", "", "items", I(0));
    row("title", "title", "\"Em alta\"", "title", S("Em alta"));
    row("subtitle", "subtitle", "\"Filmes\"", "subtitle", S("Filmes"));
    row("icon", "icon", "\"fire\"", "icon", S("fire"));
    row("items", "items", R"([{"id": 1, "item_id": 2}, {"id": 3, "item_id": 4}])", "items", I(2));
    // One bad item rejects the entire shelf; it is not skipped. This item has an id but no
    // item_id, which popularItem_data() also shows to be required.
    failRow("bad item fails the shelf", "items", R"([{"id": 1}])");
    failRow("key wrong type", "key", "1");
    // A refresh that is not an object is ignored, but once it is an object its members are type
    // checked, as the two failing rows below show.
    row("refresh as text ignored", "refresh", "\"ontem\"", "items", I(0));
    row("refresh object accepted", "refresh",
        R"({"last_checked_at": "x", "last_success_at": "y", "status": "ok", "error_message": null,
            "matched_count": 12})",
        "items", I(0));
    failRow("refresh matched count as text", "refresh", R"({"matched_count": "12"})");
    failRow("refresh status wrong type", "refresh", R"({"status": 1})");
}

void DiscoveryModelsTest::popularSection()
{
    checkMutation<PopularSectionModel>(QJsonObject(), &PopularSectionModel::fromJson, sectionFields());
}

// The base object has id 1, item_id 2 and title Dune, so unchanged rows expect 2, Dune and
// defaults for the rest.
void DiscoveryModelsTest::popularItem_data()
{
    addMutationColumns();
    failRow("id missing", "id", "-");
    failRow("item id missing", "item_id", "-");
    failRow("item id as text", "item_id", "\"2\"");
    row("item id", "", "", "itemId", I(2));
    row("content type default", "", "", "contentType", S(""));
    row("tmdb id default 0", "", "", "tmdbId", I(0));
    row("rank default", "", "", "rankOrder", I(0));
    // A missing overview stays empty, unlike missing content_type, tmdb_id and rank_order, which
    // become an empty text or 0.
    row("no overview", "", "", "overview", none);
    // The catalog title wins over the title Dune. An empty catalog title counts the same as a
    // missing one, and both fall back to Dune in the next two rows.
    row("display title from catalog", "catalog_title", "\"Duna: Parte 2\"", "displayTitle",
        S("Duna: Parte 2"));
    row("display title from tmdb when catalog empty", "catalog_title", "\"\"", "displayTitle", S("Dune"));
    row("display title from tmdb when catalog absent", "catalog_title", "-", "displayTitle", S("Dune"));
    row("title", "", "", "title", S("Dune"));
    row("overview", "overview", "\"Areia.\"", "overview", S("Areia."));
    row("rating", "rating", "8", "rating", D(8.0));
    row("year", "release_year", "2024", "releaseYear", I(2024));
    row("poster absolute", "poster_url", "\"/p.jpg\"", "posterUrl", S("http://backend.test:8080/p.jpg"));
    row("backdrop kept", "backdrop_url", "\"https://b/b.jpg\"", "backdropUrl", S("https://b/b.jpg"));
    row("rank", "rank_order", "3", "rankOrder", I(3));
    // Shelf key, media type and fetch time are not exposed by popularFields(), but a wrong type in
    // them still fails the item.
    failRow("shelf key wrong type", "shelf_key", "1");
    failRow("media type wrong type", "tmdb_media_type", "1");
    failRow("fetched at wrong type", "fetched_at", "1");
    // With no tmdb_id in the JSON the model holds 0, and the catalog item receives that 0 as a set
    // value, not as an empty one.
    row("catalog item carries tmdb id 0", "", "", "catalog.tmdbId", I(0));
    row("catalog item title is the display title", "", "", "catalog.title", S("Dune"));
}

void DiscoveryModelsTest::popularItem()
{
    checkMutation<PopularItemModel>(parseObject(R"({"id": 1, "item_id": 2, "title": "Dune"})"),
                                    &PopularItemModel::fromJson, popularFields());
}

void DiscoveryModelsTest::popularToCatalogItem()
{
    // id and item_id differ on purpose, 1 against 77, as do title and catalog title, so a
    // conversion that picks the wrong one of a pair fails the comparison.
    const PopularItemModel popular = PopularItemModel::fromJson(parseObject(R"({
        "id": 1, "item_id": 77, "content_type": "series", "title": "Euphoria", "catalog_title": "Euphoria BR",
        "tmdb_id": 85552, "rating": 8.3, "release_year": 2019, "poster_url": "/p.jpg",
        "backdrop_url": "https://b/b.jpg", "rank_order": 2, "overview": "x"})"));
    CatalogItemModel expected;
    expected.id = 77;
    expected.contentType = QStringLiteral("series");
    expected.title = QStringLiteral("Euphoria BR");
    expected.releaseYear = 2019;
    expected.tmdbId = 85552;
    expected.tmdbRating = 8.3;
    // The address was already made absolute while parsing, so the catalog item must carry the
    // finished form.
    expected.posterUrl = QStringLiteral("http://backend.test:8080/p.jpg");
    expected.backdropUrl = QStringLiteral("https://b/b.jpg");
    // Status and source count have no key in the JSON above; the conversion result must hold these
    // fixed values.
    expected.ambiguityStatus = QStringLiteral("normal");
    expected.sourceCount = 1;
    // Compares the whole item, so a member that expected leaves at its default must also be at its
    // default in the result.
    QCOMPARE(popular.toCatalogItem(), expected);
}

void DiscoveryModelsTest::trending_data()
{
    addMutationColumns();
    failRow("id missing", "id", "-");
    failRow("item id missing", "item_id", "-");
    // A missing period becomes week, while a period of the wrong type fails further down.
    row("period default", "", "", "period", S("week"));
    row("label without period", "", "", "periodLabel", S("TMDb tendencia da semana"));
    row("label for day", "period", "\"day\"", "periodLabel", S("TMDb tendencia do dia"));
    row("label for week", "period", "\"week\"", "periodLabel", S("TMDb tendencia da semana"));
    // Only the exact text day selects the daily label. Month and Day with a capital both get the
    // weekly one, so the match is case sensitive and unknown values raise no error.
    row("label for unknown period", "period", "\"month\"", "periodLabel", S("TMDb tendencia da semana"));
    row("label for Day in capitals", "period", "\"Day\"", "periodLabel", S("TMDb tendencia da semana"));
    failRow("period wrong type", "period", "1");
    row("tmdb id default", "", "", "tmdbId", I(0));
    row("content type", "content_type", "\"movie\"", "contentType", S("movie"));
    row("title", "title", "\"Dune\"", "title", S("Dune"));
    row("catalog title", "catalog_title", "\"Duna\"", "catalogTitle", S("Duna"));
    row("rating", "rating", "7.9", "rating", D(7.9));
    row("year", "release_year", "2021", "releaseYear", I(2021));
    row("poster absolute", "poster_url", "\"/t.jpg\"", "posterUrl", S("http://backend.test:8080/t.jpg"));
    row("backdrop absolute", "backdrop_url", "\"/b.jpg\"", "backdropUrl",
        S("http://backend.test:8080/b.jpg"));
    // Overview, rank order, media type and fetch time are type checked here too, although
    // trendingFields() has no accessor for them.
    failRow("overview wrong type", "overview", "1");
    failRow("rank order as text", "rank_order", "\"1\"");
    failRow("media type wrong type", "tmdb_media_type", "[]");
    failRow("fetched at wrong type", "fetched_at", "1");
    // The trending conversion takes the catalog title with no fallback: title is Dune,
    // catalog_title is missing, and the result is empty. A popular item in the same state would
    // yield Dune.
    row("catalog title opens as it stands", "title", "\"Dune\"", "catalog.title", S(""));
}

void DiscoveryModelsTest::trending()
{
    // The base has no title, so rows that need one set it themselves.
    checkMutation<TrendingItemModel>(parseObject(R"({"id": 1, "item_id": 2})"), &TrendingItemModel::fromJson,
                                     trendingFields());
}

void DiscoveryModelsTest::trendingToCatalogItem()
{
    // No backdrop_url is given, so expected leaves that member untouched and the comparison also
    // covers a missing backdrop. The poster is a full address and must come through unchanged.
    const TrendingItemModel trending = TrendingItemModel::fromJson(parseObject(R"({
        "id": 1, "item_id": 8, "content_type": "movie", "title": "Dune", "catalog_title": "Duna",
        "tmdb_id": 438631, "rating": 7.8, "release_year": 2021, "poster_url": "https://p/p.jpg"})"));
    CatalogItemModel expected;
    expected.id = 8;
    expected.contentType = QStringLiteral("movie");
    expected.title = QStringLiteral("Duna");
    expected.releaseYear = 2021;
    expected.tmdbId = 438631;
    expected.tmdbRating = 7.8;
    expected.posterUrl = QStringLiteral("https://p/p.jpg");
    expected.ambiguityStatus = QStringLiteral("normal");
    expected.sourceCount = 1;
    QCOMPARE(trending.toCatalogItem(), expected);
}

// Provides main() with a QCoreApplication, so the tests run without a display. The moc file has to
// be included in this source because the Q_OBJECT class is defined here and not in a header.
QTEST_GUILESS_MAIN(DiscoveryModelsTest)
#include "tst_discovery_models.moc"
