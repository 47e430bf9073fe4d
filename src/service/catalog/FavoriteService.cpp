/*
 * Lists a profile's favorites and flips one title's state, each by one awaited post through the
 * gateway client.
 */
#include "service/catalog/FavoriteService.h"

namespace telvora {

FavoriteService::FavoriteService()
    : m_api(ApiService::forFile(QStringLiteral("favorites_service_v1.php")))
{
}

FavoriteService::FavoriteService(ApiService api)
    : m_api(std::move(api))
{
}

QCoro::Task<FavoriteGroupsModel> FavoriteService::list(QString accessToken) const
{
    const QJsonObject dados = co_await m_api.post(QStringLiteral("player_favoritos_listar"),
                                                  OrderedJson::object(), accessToken);
    co_return FavoriteGroupsModel::fromJson(dados);
}

QCoro::Task<bool> FavoriteService::toggle(QString accessToken, qint64 itemId) const
{
    const OrderedJson params = OrderedJson::object({{QStringLiteral("item_id"), itemId}});
    const QJsonObject dados = co_await m_api.post(QStringLiteral("player_favorito_alternar"), params,
                                                  accessToken);
    const QJsonValue state = dados.value(QStringLiteral("is_favorite"));
    // Anything but a JSON boolean true gives false: a missing `is_favorite`, a null or a number
    // such as 1 reads as not a favorite and raises no error here.
    co_return state.isBool() && state.toBool();
}

} // namespace telvora
