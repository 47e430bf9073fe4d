/*
 * Feeds CatalogDetailModel::fromJson a table of small JSON changes and compares one field of the
 * result per row. A row names a top-level key, the JSON to put there, the field to read and the
 * value expected; a failRow expects the parse to fail instead. Both tests start from the same
 * minimal document and read results through the same getter table, so the field name in a row must
 * match an entry of that table. The backend address is set before the rows run, because the
 * expected absolute image addresses contain it.
 */
#include "JsonTable.h"

#include "core/AppConfig.h"
#include "model/catalog/CatalogDetailModel.h"

#include <QTest>

using namespace telvora;
using namespace telvora::test;

namespace {

// Only the item is present, so the other keys are tested as absent unless a row adds them. The
// poster path is the fallback that the image rows expect; the backdrop path is there to show that
// it is not used as one.
const QByteArray minimalDetail = R"({"item": {"id": 5, "poster_url": "/item/p.jpg",
                                              "backdrop_url": "/item/b.jpg"}})";

// Getters under "detail." and "onDemand." dereference an optional without checking it, so a row
// that names one must also supply that object. Check "hasDetail" or "hasOnDemand" where it may be
// absent.
Fields<CatalogDetailModel> detailFields()
{
    // QList::value(0) gives a default-constructed element when the list is empty, so the "asset0",
    // "c0" and "s0" getters are harmless on an empty list. The plain list names return only a
    // size, so they prove how many elements were parsed, not what is in them.
    return {
        {"item.id", [](const CatalogDetailModel &m) { return I(m.item.id); }},
        {"hasDetail", [](const CatalogDetailModel &m) { return B(m.detail.has_value()); }},
        {"detail.title", [](const CatalogDetailModel &m) { return S(m.detail->title); }},
        {"detail.originalTitle", [](const CatalogDetailModel &m) { return opt(m.detail->originalTitle); }},
        {"detail.overview", [](const CatalogDetailModel &m) { return opt(m.detail->overview); }},
        {"detail.releaseYear", [](const CatalogDetailModel &m) { return opt(m.detail->releaseYear); }},
        {"detail.runtime", [](const CatalogDetailModel &m) { return opt(m.detail->runtime); }},
        {"detail.genres", [](const CatalogDetailModel &m) { return opt(m.detail->genres); }},
        {"detail.certification", [](const CatalogDetailModel &m) { return opt(m.detail->certification); }},
        {"assets", [](const CatalogDetailModel &m) { return I(m.assets.size()); }},
        {"asset0.type", [](const CatalogDetailModel &m) { return S(m.assets.value(0).assetType); }},
        {"asset0.remote", [](const CatalogDetailModel &m) { return opt(m.assets.value(0).remoteUrl); }},
        {"asset0.cache", [](const CatalogDetailModel &m) { return opt(m.assets.value(0).cacheUrl); }},
        {"contributors", [](const CatalogDetailModel &m) { return I(m.contributors.size()); }},
        {"c0.tmdbId", [](const CatalogDetailModel &m) { return opt(m.contributors.value(0).entityTmdbId); }},
        {"c0.name", [](const CatalogDetailModel &m) { return S(m.contributors.value(0).name); }},
        {"c0.role", [](const CatalogDetailModel &m) { return S(m.contributors.value(0).role); }},
        {"c0.job", [](const CatalogDetailModel &m) { return opt(m.contributors.value(0).job); }},
        {"c0.character",
         [](const CatalogDetailModel &m) { return opt(m.contributors.value(0).characterName); }},
        {"c0.profile", [](const CatalogDetailModel &m) { return opt(m.contributors.value(0).profileUrl); }},
        {"sources", [](const CatalogDetailModel &m) { return I(m.sources.size()); }},
        {"seasons", [](const CatalogDetailModel &m) { return I(m.seasons.size()); }},
        {"s0.number", [](const CatalogDetailModel &m) { return I(m.seasons.value(0).seasonNumber); }},
        {"s0.name", [](const CatalogDetailModel &m) { return opt(m.seasons.value(0).name); }},
        {"s0.poster", [](const CatalogDetailModel &m) { return opt(m.seasons.value(0).posterUrl); }},
        {"s0.episodes", [](const CatalogDetailModel &m) { return I(m.seasons.value(0).episodes.size()); }},
        {"hasOnDemand", [](const CatalogDetailModel &m) { return B(m.onDemand.has_value()); }},
        {"onDemand.needed", [](const CatalogDetailModel &m) { return B(m.onDemand->needed); }},
        {"onDemand.retry", [](const CatalogDetailModel &m) { return I(m.onDemand->retrySeconds); }},
        {"primaryPoster", [](const CatalogDetailModel &m) { return opt(m.primaryPoster()); }},
        {"primaryBackdrop", [](const CatalogDetailModel &m) { return opt(m.primaryBackdrop()); }},
    };
}

} // namespace

// Qt Test pairs a test with its table by name: parse takes its rows from parse_data, images from
// images_data.
class CatalogDetailModelTest : public QObject
{
    Q_OBJECT

private slots:
    // Qt Test calls this before every data row, so a row starts from the same configuration
    // whatever ran earlier.
    void init()
    {
        AppConfig config = AppConfig::builtIn();
        config.backendBaseUrl = QStringLiteral("http://backend.test:8080");
        AppConfig::setCurrent(config);
    }
    void cleanupTestCase() { AppConfig::setCurrent(AppConfig::builtIn()); }

    void parse_data();
    void parse();
    void images_data();
    void images();
};

// Rows are grouped by top-level key and change one key at a time, so a failing row points to the
// key whose parsing changed.
void CatalogDetailModelTest::parse_data()
{
    addMutationColumns();
    // The smallest detail: no text, four empty lists, no enrichment state.
    row("minimal: item", "", "", "item.id", I(5));
    row("minimal: no detail", "", "", "hasDetail", B(false));
    row("minimal: no assets", "", "", "assets", I(0));
    row("minimal: no contributors", "", "", "contributors", I(0));
    row("minimal: no sources", "", "", "sources", I(0));
    row("minimal: no seasons", "", "", "seasons", I(0));
    row("minimal: no on-demand", "", "", "hasOnDemand", B(false));
    // The item is mandatory: null fails just as absence does, while null is accepted for detail,
    // assets and on_demand further down.
    failRow("item missing", "item", "-");
    failRow("item null", "item", "null");
    failRow("item not an object", "item", "5");
    failRow("item without id", "item", "{}");

    row("detail null", "detail", "null", "hasDetail", B(false));
    failRow("detail not an object", "detail", "\"x\"");
    // An empty object still counts as a detail, with an empty title rather than a failure.
    row("detail title default", "detail", "{}", "detail.title", S(""));
    row("detail title", "detail", R"({"title": "Duna"})", "detail.title", S("Duna"));
    row("detail original title", "detail", R"({"original_title": "Dune"})", "detail.originalTitle",
        S("Dune"));
    row("detail overview", "detail", R"({"overview": "Areia."})", "detail.overview", S("Areia."));
    // A fractional number is accepted and cut, not rejected: 2021.5 gives 2021.
    row("detail year truncated", "detail", R"({"release_year": 2021.5})", "detail.releaseYear", I(2021));
    row("detail runtime", "detail", R"({"runtime": 155})", "detail.runtime", I(155));
    row("detail genres one text", "detail", R"({"genres": "Acao, Drama"})", "detail.genres",
        S("Acao, Drama"));
    // Genres are one text; a list is refused rather than joined.
    failRow("detail genres as list", "detail", R"({"genres": ["Acao"]})");
    row("detail certification", "detail", R"({"certification": "14"})", "detail.certification", S("14"));
    // These four keys have no getter in the table, so the row can only show that well-typed values
    // let the detail parse. The four failRows after it show the other half: a wrong type in one of
    // them fails the whole parse.
    row("detail checked texts accepted", "detail",
        R"({"release_date": "2021-10-21", "director": "D", "cast_names": "A, B", "production": "P"})",
        "hasDetail", B(true));
    failRow("detail release date wrong type", "detail", R"({"release_date": 2021})");
    failRow("detail director wrong type", "detail", R"({"director": ["D"]})");
    failRow("detail cast names wrong type", "detail", R"({"cast_names": 1})");
    failRow("detail production wrong type", "detail", R"({"production": {}})");

    row("assets null", "assets", "null", "assets", I(0));
    failRow("assets not a list", "assets", "{}");
    // One bad element fails the whole document; it is not dropped from the list.
    failRow("asset not an object", "assets", "[1]");
    failRow("asset without id", "assets", R"([{"asset_type": "poster"}])");
    // Of an asset's keys only the id is required here; a missing type becomes empty text.
    row("asset type default", "assets", R"([{"id": 1}])", "asset0.type", S(""));
    // The remote address stays relative when it was sent relative, unlike the cache address in the
    // next row, which gets the backend prefix.
    row("asset remote kept as sent", "assets", R"([{"id": 1, "remote_url": "/t/p/x.jpg"}])", "asset0.remote",
        S("/t/p/x.jpg"));
    row("asset cache made absolute", "assets", R"([{"id": 1, "cache_url": "/cache/x.jpg"}])", "asset0.cache",
        S("http://backend.test:8080/cache/x.jpg"));
    // Empty text must become no value, since the choice of poster relies on it to move on to the
    // remote address.
    row("asset cache empty is none", "assets", R"([{"id": 1, "cache_url": ""}])", "asset0.cache", none);
    failRow("asset source wrong type", "assets", R"([{"id": 1, "asset_source": 2}])");
    failRow("asset status wrong type", "assets", R"([{"id": 1, "status": true}])");

    failRow("contributor not an object", "contributors", "[\"A\"]");
    // An empty contributor is valid, unlike an empty asset, which would lack its id.
    row("contributor defaults", "contributors", "[{}]", "c0.role", S(""));
    row("contributor name", "contributors", R"([{"name": "Zendaya"}])", "c0.name", S("Zendaya"));
    row("contributor tmdb id", "contributors", R"([{"entity_tmdb_id": 505710}])", "c0.tmdbId", I(505710));
    // An absent id stays distinct from a number such as 0.
    row("contributor without tmdb id", "contributors", "[{}]", "c0.tmdbId", none);
    row("contributor role", "contributors", R"([{"role": "cast"}])", "c0.role", S("cast"));
    row("contributor job", "contributors", R"([{"job": "Director"}])", "c0.job", S("Director"));
    row("contributor character", "contributors", R"([{"character_name": "Chani"}])", "c0.character",
        S("Chani"));
    row("contributor profile kept as sent", "contributors", R"([{"profile_url": "/t/p/w185/z.jpg"}])",
        "c0.profile", S("/t/p/w185/z.jpg"));
    failRow("contributor entity type wrong type", "contributors", R"([{"entity_type": 1}])");

    // A source with id and item_id is enough; the failRow after it drops item_id and expects the
    // whole detail to fail.
    row("sources parsed", "sources", R"([{"id": 1, "item_id": 5}, {"id": 2, "item_id": 5}])", "sources",
        I(2));
    failRow("bad source fails the detail", "sources", R"([{"id": 1}])");

    row("season number default", "seasons", "[{}]", "s0.number", I(0));
    row("season number", "seasons", R"([{"season_number": 2}])", "s0.number", I(2));
    row("season name", "seasons", R"([{"name": "Temporada 2"}])", "s0.name", S("Temporada 2"));
    row("season poster absolute", "seasons", R"([{"poster_url": "/s/2.jpg"}])", "s0.poster",
        S("http://backend.test:8080/s/2.jpg"));
    // The same pair, id and item_id, is enough for an episode.
    row("season episodes", "seasons", R"([{"episodes": [{"id": 9, "item_id": 5}]}])", "s0.episodes", I(1));
    row("season episodes null", "seasons", R"([{"episodes": null}])", "s0.episodes", I(0));
    failRow("season episode not an object", "seasons", R"([{"episodes": [9]}])");
    // The number read here is the default 0, because season_number is not sent; the row is about
    // the other keys being accepted.
    row("season checked keys accepted", "seasons",
        R"([{"overview": "o", "air_date": "2020-01-01", "poster_source": "tmdb", "episode_count": 8}])",
        "s0.number", I(0));
    failRow("season episode count as text", "seasons", R"([{"episode_count": "8"}])");
    failRow("season overview wrong type", "seasons", R"([{"overview": 1}])");

    row("on demand needed", "on_demand", R"({"needed": true})", "onDemand.needed", B(true));
    // Eight seconds is the default when retry_seconds is absent; a fraction is cut, so 2.9 in the
    // next row gives 2.
    row("on demand retry default", "on_demand", R"({"needed": true})", "onDemand.retry", I(8));
    row("on demand retry truncated", "on_demand", R"({"retry_seconds": 2.9})", "onDemand.retry", I(2));
    // Text here reads as false instead of failing, whereas text for retry_seconds or for a queued
    // count fails the parse.
    row("on demand needed text is false", "on_demand", R"({"needed": "true"})", "onDemand.needed", B(false));
    row("on demand null", "on_demand", "null", "hasOnDemand", B(false));
    failRow("on demand not an object", "on_demand", "true");
    row("on demand started of any type", "on_demand", R"({"started": "yes"})", "hasOnDemand", B(true));
    // Queued counts may be fractional or null; the value is checked but has no getter in the
    // table.
    row("on demand queued numbers and null", "on_demand", R"({"queued": {"images": 2.5, "credits": null}})",
        "hasOnDemand", B(true));
    failRow("on demand queued text", "on_demand", R"({"queued": {"images": "2"}})");
    failRow("on demand queued not an object", "on_demand", R"({"queued": [1]})");
    failRow("on demand retry as text", "on_demand", R"({"retry_seconds": "8"})");
}

// Has the same body as images; only the rows differ, so a change to how rows are checked belongs
// in both.
void CatalogDetailModelTest::parse()
{
    checkMutation<CatalogDetailModel>(parseObject(minimalDetail), &CatalogDetailModel::fromJson,
                                      detailFields());
}

void CatalogDetailModelTest::images_data()
{
    addMutationColumns();
    // With no assets the item's own poster is used, made absolute. The next row shows that the
    // backdrop has no such fallback.
    row("no assets: item poster", "", "", "primaryPoster", S("http://backend.test:8080/item/p.jpg"));
    row("no assets: no backdrop even with the item's", "", "", "primaryBackdrop", none);
    // Asset 1 has the right type but no address, so the search goes on to asset 2.
    row("poster without addresses skipped", "assets",
        R"([{"id": 1, "asset_type": "poster"},
            {"id": 2, "asset_type": "poster", "remote_url": "https://tmdb.example/p2.jpg"}])",
        "primaryPoster", S("https://tmdb.example/p2.jpg"));
    row("poster cache preferred and made absolute", "assets",
        R"([{"id": 1, "asset_type": "poster", "cache_url": "/cache/p.jpg", "remote_url": "https://r/p.jpg"}])",
        "primaryPoster", S("http://backend.test:8080/cache/p.jpg"));
    // List order outranks the cache preference: asset 1 wins with only a remote address although
    // asset 2 has a cached one. The cache is preferred only within one asset.
    row("first qualifying poster in list order", "assets",
        R"([{"id": 1, "asset_type": "poster", "remote_url": "https://r/1.jpg"},
            {"id": 2, "asset_type": "poster", "cache_url": "https://c/2.jpg"}])",
        "primaryPoster", S("https://r/1.jpg"));
    // The type match is case-sensitive, so "Poster" is passed over and the item's poster is
    // returned.
    row("capitalised type is no poster", "assets",
        R"([{"id": 1, "asset_type": "Poster", "remote_url": "https://r/P.jpg"}])", "primaryPoster",
        S("http://backend.test:8080/item/p.jpg"));
    row("empty cache address falls to remote", "assets",
        R"([{"id": 1, "asset_type": "poster", "cache_url": "", "remote_url": "https://r/p.jpg"}])",
        "primaryPoster", S("https://r/p.jpg"));
    // Type outranks list order here: the banner comes first, yet the backdrop is chosen.
    row("backdrop asset", "assets",
        R"([{"id": 1, "asset_type": "banner", "remote_url": "https://r/banner.jpg"},
            {"id": 2, "asset_type": "backdrop", "remote_url": "https://r/bd.jpg"}])",
        "primaryBackdrop", S("https://r/bd.jpg"));
    // A backdrop without addresses does not block the banner.
    row("banner when no backdrop", "assets",
        R"([{"id": 1, "asset_type": "backdrop"},
            {"id": 2, "asset_type": "banner", "cache_url": "/c/banner.jpg"}])",
        "primaryBackdrop", S("http://backend.test:8080/c/banner.jpg"));
    row("neither backdrop nor banner", "assets",
        R"([{"id": 1, "asset_type": "poster", "remote_url": "https://r/p.jpg"}])", "primaryBackdrop", none);
    // The row replaces the whole item, so poster_url disappears with it and no fallback is left.
    row("item without poster and no assets", "item", R"({"id": 5})", "primaryPoster", none);
}

void CatalogDetailModelTest::images()
{
    checkMutation<CatalogDetailModel>(parseObject(minimalDetail), &CatalogDetailModel::fromJson,
                                      detailFields());
}

// Runs under a QCoreApplication, so no display is needed.
QTEST_GUILESS_MAIN(CatalogDetailModelTest)
#include "tst_catalog_detail_model.moc"
