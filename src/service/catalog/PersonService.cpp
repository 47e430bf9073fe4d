/*
 * Fetches one person's details: the id goes out as the only parameter and the whole returned
 * object, not a nested one, is handed to the model's parser.
 */
#include "service/catalog/PersonService.h"

namespace telvora {

PersonService::PersonService()
    : m_api(ApiService::forFile(QStringLiteral("person_service_v1.php")))
{
}

PersonService::PersonService(ApiService api)
    : m_api(std::move(api))
{
}

QCoro::Task<PersonDetailModel> PersonService::detail(QString accessToken, qint64 tmdbPersonId) const
{
    const OrderedJson params = OrderedJson::object({{QStringLiteral("tmdb_person_id"), tmdbPersonId}});
    const QJsonObject dados = co_await m_api.post(QStringLiteral("player_person_detalhe"), params,
                                                  accessToken);
    co_return PersonDetailModel::fromJson(dados);
}

} // namespace telvora
