/*
 * Fetches the popular shelves with one awaited post that has no parameters and parses the answer's
 * `sections` array into models.
 */
#include "service/catalog/PopularService.h"

#include "model/JsonReader.h"

namespace telvora {

PopularService::PopularService()
    : m_api(ApiService::forFile(QStringLiteral("tmdb_discovery_service_v1.php")))
{
}

PopularService::PopularService(ApiService api)
    : m_api(std::move(api))
{
}

QCoro::Task<QList<PopularSectionModel>> PopularService::list(QString accessToken) const
{
    const QJsonObject dados = co_await m_api.post(QStringLiteral("player_tmdb_populares"),
                                                  OrderedJson::object(), accessToken);
    // The reader gets the same action name as the post above; keep the two in step.
    const JsonReader r(dados, QStringLiteral("player_tmdb_populares"));
    co_return r.objectList<PopularSectionModel>(QStringLiteral("sections"), &PopularSectionModel::fromJson);
}

} // namespace telvora
