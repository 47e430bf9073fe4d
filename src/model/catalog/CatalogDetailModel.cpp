/*
 * Parses the full answer for one title and picks the images to show for it. The top-level fromJson
 * hands each nested object or list element to its own model's fromJson. Only the item is required,
 * but a ParseError from any nested part is not caught, so one malformed element rejects the whole
 * answer. The image getters work later on the parsed lists and choose between an asset's two
 * addresses.
 */
#include "model/catalog/CatalogDetailModel.h"

#include "model/ImageUrl.h"
#include "model/JsonReader.h"

namespace telvora {

namespace {

// Keys the answer carries that no field keeps; their type is still checked.
void checkTexts(const JsonReader &r, std::initializer_list<const char *> keys)
{
    // The returned text is dropped; the call matters because it throws when a present value is not
    // text.
    for (const char *key : keys)
        r.optionalString(QString::fromLatin1(key));
}

// Chooses by presence, not content, so a present but empty cacheUrl still wins. The result is
// empty only when both addresses are absent, which asset() rules out for its callers.
std::optional<QString> preferredAddress(const ContentAssetModel &asset)
{
    return asset.cacheUrl ? asset.cacheUrl : asset.remoteUrl;
}

} // namespace

ContentDetailModel ContentDetailModel::fromJson(const QJsonObject &json)
{
    const JsonReader r(json, QStringLiteral("ContentDetailModel"));
    ContentDetailModel m;
    m.title = r.stringOr(QStringLiteral("title"));
    m.originalTitle = r.optionalString(QStringLiteral("original_title"));
    m.overview = r.optionalString(QStringLiteral("overview"));
    m.releaseYear = r.optionalInt(QStringLiteral("release_year"));
    m.runtime = r.optionalInt(QStringLiteral("runtime"));
    m.genres = r.optionalString(QStringLiteral("genres"));
    m.certification = r.optionalString(QStringLiteral("certification"));
    checkTexts(r, {"release_date", "director", "cast_names", "production"});
    return m;
}

ContentAssetModel ContentAssetModel::fromJson(const QJsonObject &json)
{
    const JsonReader r(json, QStringLiteral("ContentAssetModel"));
    // The identifier is not stored, but an asset without one fails the parse.
    r.requiredInt(QStringLiteral("id"));
    checkTexts(r, {"asset_source", "status"});
    ContentAssetModel m;
    m.assetType = r.stringOr(QStringLiteral("asset_type"));
    m.remoteUrl = r.optionalString(QStringLiteral("remote_url"));
    m.cacheUrl = absoluteUrl(r.optionalString(QStringLiteral("cache_url")));
    return m;
}

ContentContributorModel ContentContributorModel::fromJson(const QJsonObject &json)
{
    const JsonReader r(json, QStringLiteral("ContentContributorModel"));
    checkTexts(r, {"entity_type"});
    ContentContributorModel m;
    m.entityTmdbId = r.optionalInt(QStringLiteral("entity_tmdb_id"));
    m.name = r.stringOr(QStringLiteral("name"));
    m.role = r.stringOr(QStringLiteral("role"));
    m.job = r.optionalString(QStringLiteral("job"));
    m.characterName = r.optionalString(QStringLiteral("character_name"));
    m.profileUrl = r.optionalString(QStringLiteral("profile_url"));
    return m;
}

SeasonDetailModel SeasonDetailModel::fromJson(const QJsonObject &json)
{
    const JsonReader r(json, QStringLiteral("SeasonDetailModel"));
    checkTexts(r, {"overview", "air_date", "poster_source"});
    // Checked as a number only. The episodes list is what is kept, and the two are not compared.
    r.optionalDouble(QStringLiteral("episode_count"));
    SeasonDetailModel m;
    m.seasonNumber = r.intOr(QStringLiteral("season_number"), 0);
    m.name = r.optionalString(QStringLiteral("name"));
    m.posterUrl = absoluteUrl(r.optionalString(QStringLiteral("poster_url")));
    // A missing or null list gives a season with no episodes; a present value that is not an array
    // throws.
    m.episodes = r.objectList<CatalogSourceModel>(QStringLiteral("episodes"), &CatalogSourceModel::fromJson);
    return m;
}

OnDemandEnrichmentModel OnDemandEnrichmentModel::fromJson(const QJsonObject &json)
{
    const JsonReader r(json, QStringLiteral("OnDemandEnrichmentModel"));
    // `started` may hold anything. `queued` counts what the server has queued
    // per kind: numbers or null only.
    if (const auto queued = r.optionalObject(QStringLiteral("queued"))) {
        // The separate reader makes an error name the nested object as well as the key.
        const JsonReader q(*queued, QStringLiteral("OnDemandEnrichmentModel.queued"));
        // The kinds are not known in advance, so each key found is checked: 3 or null passes, the
        // text "3" throws.
        for (const QString &key : queued->keys())
            q.intOr(key, 0);
    }
    OnDemandEnrichmentModel m;
    m.needed = r.flag(QStringLiteral("needed"));
    // The fallback equals the field's own default, so a parsed answer without the key matches a
    // default-constructed model here.
    m.retrySeconds = r.intOr(QStringLiteral("retry_seconds"), 8);
    return m;
}

CatalogDetailModel CatalogDetailModel::fromJson(const QJsonObject &json)
{
    const JsonReader r(json, QStringLiteral("CatalogDetailModel"));
    CatalogDetailModel m;
    m.item = CatalogItemModel::fromJson(r.requiredObject(QStringLiteral("item")));
    // An empty object still counts as present and gives a detail with an empty title; only an
    // absent or null value leaves the field empty.
    if (const auto detail = r.optionalObject(QStringLiteral("detail")))
        m.detail = ContentDetailModel::fromJson(*detail);
    m.assets = r.objectList<ContentAssetModel>(QStringLiteral("assets"), &ContentAssetModel::fromJson);
    m.contributors = r.objectList<ContentContributorModel>(QStringLiteral("contributors"),
                                                           &ContentContributorModel::fromJson);
    m.sources = r.objectList<CatalogSourceModel>(QStringLiteral("sources"), &CatalogSourceModel::fromJson);
    m.seasons = r.objectList<SeasonDetailModel>(QStringLiteral("seasons"), &SeasonDetailModel::fromJson);
    if (const auto onDemand = r.optionalObject(QStringLiteral("on_demand")))
        m.onDemand = OnDemandEnrichmentModel::fromJson(*onDemand);
    return m;
}

// Entries without an address are skipped, not treated as a match: with a poster lacking both
// addresses followed by one with a remoteUrl, the second is returned. The comparison is
// case-sensitive, and the result is a copy independent of the list.
std::optional<ContentAssetModel> CatalogDetailModel::asset(const QString &assetType) const
{
    for (const ContentAssetModel &a : assets) {
        if (a.assetType == assetType && (a.cacheUrl || a.remoteUrl))
            return a;
    }
    return std::nullopt;
}

std::optional<QString> CatalogDetailModel::primaryPoster() const
{
    if (const auto poster = asset(QStringLiteral("poster")))
        return preferredAddress(*poster);
    // Also reached when poster assets exist but none has an address. The item may have no poster
    // either, so callers must handle an empty result.
    return item.posterUrl;
}

// The type decides before the address kind: a backdrop with only a remoteUrl is preferred to a
// banner with a cacheUrl.
std::optional<QString> CatalogDetailModel::primaryBackdrop() const
{
    if (const auto backdrop = asset(QStringLiteral("backdrop")))
        return preferredAddress(*backdrop);
    if (const auto banner = asset(QStringLiteral("banner")))
        return preferredAddress(*banner);
    return std::nullopt;
}

} // namespace telvora
