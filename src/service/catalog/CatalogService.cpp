/*
 * Turns typed catalog requests into gateway actions and the answers into models. Each call builds
 * its parameters, posts them with the caller's access token and reads the returned object, mostly
 * through a JsonReader labelled with the action's name. Nothing is cached and no call depends on
 * an earlier one, so calls may come in any order. Optional filters are left out of the request
 * when unset, and errors pass to the caller uncaught.
 */
#include "service/catalog/CatalogService.h"

#include "model/JsonReader.h"

namespace telvora {

CatalogService::CatalogService()
    : m_api(ApiService::forFile(QStringLiteral("catalog_service_v1.php")))
{
}

CatalogService::CatalogService(ApiService api)
    : m_api(std::move(api))
{
}

// The arguments are taken by value because the coroutine suspends at the request, and references
// to a caller's temporaries could dangle by then. The offset counts titles, not pages: with 48 to
// a page, the third page starts at offset 96.
QCoro::Task<QList<CatalogItemModel>> CatalogService::list(QString accessToken, CatalogListQuery query) const
{
    OrderedJson params = OrderedJson::object({
        {QStringLiteral("type"), query.type},
        {QStringLiteral("limit"), pageSize},
        {QStringLiteral("offset"), query.offset},
        {QStringLiteral("sort"), query.sort},
    });
    // Trimming comes before the test, so a search of blanks sends no "q" at all, and " abc " is
    // sent as "abc".
    const QString q = query.query.trimmed();
    if (!q.isEmpty())
        params.insert(QStringLiteral("q"), q);
    const QString category = query.category.trimmed();
    if (!category.isEmpty())
        params.insert(QStringLiteral("category"), category);
    // Both flags are sent only as true; when false, the key is absent from the request.
    if (query.favoritesOnly)
        params.insert(QStringLiteral("favorites_only"), true);
    if (query.noveltiesOnly)
        params.insert(QStringLiteral("novelties_only"), true);

    const QJsonObject dados = co_await m_api.post(QStringLiteral("player_catalog_listar"), params,
                                                  accessToken);
    const JsonReader r(dados, QStringLiteral("player_catalog_listar"));
    co_return r.requiredObjectList<CatalogItemModel>(QStringLiteral("items"), &CatalogItemModel::fromJson);
}

QCoro::Task<QList<CatalogCategoryModel>> CatalogService::categories(QString accessToken, QString type) const
{
    const OrderedJson params = OrderedJson::object({{QStringLiteral("type"), type}});
    const QJsonObject dados = co_await m_api.post(QStringLiteral("player_catalog_categorias"), params,
                                                  accessToken);
    const JsonReader r(dados, QStringLiteral("player_catalog_categorias"));
    co_return r.requiredObjectList<CatalogCategoryModel>(QStringLiteral("categories"),
                                                         &CatalogCategoryModel::fromJson);
}

QCoro::Task<QMap<QString, qint64>> CatalogService::summary(QString accessToken) const
{
    const QJsonObject dados = co_await m_api.post(QStringLiteral("player_catalog_resumo"),
                                                  OrderedJson::object(), accessToken);
    const JsonReader r(dados, QStringLiteral("player_catalog_resumo"));
    // The counts sit one level down, so a second reader with a longer label lets an error name the
    // nested object.
    const JsonReader counts(r.requiredObject(QStringLiteral("summary")),
                            QStringLiteral("player_catalog_resumo.summary"));
    QMap<QString, qint64> out;
    // The result holds exactly these three keys, so callers can look them up without testing for
    // presence, and other counts in the answer are dropped.
    for (const QString type : {QStringLiteral("movie"), QStringLiteral("series"), QStringLiteral("live")})
        out.insert(type, counts.intOr(type, 0));
    co_return out;
}

QCoro::Task<CatalogDetailModel> CatalogService::detail(QString accessToken, qint64 itemId) const
{
    const OrderedJson params = OrderedJson::object({{QStringLiteral("item_id"), itemId}});
    const QJsonObject dados = co_await m_api.post(QStringLiteral("player_catalog_detalhe"), params,
                                                  accessToken);
    // The detail model reads the whole answer object, not a nested field as the lists do.
    co_return CatalogDetailModel::fromJson(dados);
}

// The limit is fixed at 18, and no offset is sent, so there is no further page to ask for.
QCoro::Task<QList<CatalogItemModel>> CatalogService::similar(QString accessToken, qint64 itemId) const
{
    const OrderedJson params = OrderedJson::object({
        {QStringLiteral("item_id"), itemId},
        {QStringLiteral("limit"), similarLimit},
    });
    const QJsonObject dados = co_await m_api.post(QStringLiteral("player_catalog_semelhantes"), params,
                                                  accessToken);
    const JsonReader r(dados, QStringLiteral("player_catalog_semelhantes"));
    co_return r.requiredObjectList<CatalogItemModel>(QStringLiteral("items"), &CatalogItemModel::fromJson);
}

// The map may hold fewer entries than the ids asked for: a title without a usable address is
// simply missing from it, and callers must not expect one entry per id.
QCoro::Task<QMap<qint64, QString>> CatalogService::posterStatus(QString accessToken,
                                                                QList<qint64> itemIds) const
{
    QMap<qint64, QString> out;
    if (itemIds.isEmpty())
        co_return out;

    OrderedJson ids = OrderedJson::array();
    // The ids go out in the caller's order, with duplicates kept.
    for (qint64 id : itemIds)
        ids.push(id);
    const OrderedJson params = OrderedJson::object({{QStringLiteral("item_ids"), ids}});
    const QJsonObject dados = co_await m_api.post(QStringLiteral("player_catalog_posters_status"), params,
                                                  accessToken);

    const JsonReader r(dados, QStringLiteral("player_catalog_posters_status"));
    for (const QJsonValue &v : r.arrayOr(QStringLiteral("posters"))) {
        // An element of the wrong type is reported as an error in the answer, whereas an object
        // that merely lacks an id or an address is skipped below.
        if (!v.isObject())
            r.fail(QStringLiteral("posters"), QStringLiteral("list element is not an object"));
        const JsonReader poster(v.toObject(), QStringLiteral("player_catalog_posters_status.posters"));
        const auto id = poster.optionalInt(QStringLiteral("item_id"));
        const auto url = poster.optionalString(QStringLiteral("poster_url"));
        // For example, the entries 7 with "a", 8 with an empty address and 7 with "b" leave a map
        // holding only 7 with "b".
        if (id && url && !url->isEmpty())
            out.insert(*id, *url); // a later entry for the same id wins
    }
    co_return out;
}

QCoro::Task<std::optional<NextEpisodeModel>> CatalogService::nextEpisode(
    QString accessToken, qint64 itemId, qint64 sourceId, std::optional<qint64> seasonNumber,
    std::optional<qint64> episodeNumber, std::optional<QString> sourceGroupTitle) const
{
    OrderedJson params = OrderedJson::object({
        {QStringLiteral("item_id"), itemId},
        {QStringLiteral("source_id"), sourceId},
    });
    // Tests presence and not value, so season 0 or episode 0 is still sent.
    if (seasonNumber)
        params.insert(QStringLiteral("season_number"), *seasonNumber);
    if (episodeNumber)
        params.insert(QStringLiteral("episode_number"), *episodeNumber);
    // A title that is absent and one made only of blanks have the same effect: the key is not
    // sent.
    if (sourceGroupTitle) {
        const QString group = sourceGroupTitle->trimmed();
        if (!group.isEmpty())
            params.insert(QStringLiteral("source_group_title"), group);
    }

    const QJsonObject dados = co_await m_api.post(QStringLiteral("player_catalog_proximo_episodio"), params,
                                                  accessToken);
    const QJsonValue hasNext = dados.value(QStringLiteral("has_next"));
    // Only a JSON true counts. A missing key, null, the number 1 or the text "true" all mean no
    // next episode, and the rest of the answer is then not parsed.
    if (!(hasNext.isBool() && hasNext.toBool()))
        co_return std::nullopt;
    co_return NextEpisodeModel::fromJson(dados);
}

} // namespace telvora
