/*
 * Fetches the trending titles with one awaited post that has no parameters and parses the answer's
 * `items` array into models.
 */
#include "service/catalog/TrendingService.h"

#include "model/JsonReader.h"

namespace telvora {

TrendingService::TrendingService()
    : m_api(ApiService::forFile(QStringLiteral("tmdb_discovery_service_v1.php")))
{
}

TrendingService::TrendingService(ApiService api)
    : m_api(std::move(api))
{
}

// The token is taken by value because the coroutine may resume after the caller's own string is
// gone.
QCoro::Task<QList<TrendingItemModel>> TrendingService::list(QString accessToken) const
{
    const QJsonObject dados = co_await m_api.post(QStringLiteral("player_tmdb_trending"),
                                                  OrderedJson::object(), accessToken);
    const JsonReader r(dados, QStringLiteral("player_tmdb_trending"));
    co_return r.objectList<TrendingItemModel>(QStringLiteral("items"), &TrendingItemModel::fromJson);
}

} // namespace telvora
