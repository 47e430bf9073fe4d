/*
 * Fetches the watched entries with one awaited post and parses the answer's `entries` array into
 * models.
 */
#include "service/catalog/HistoryService.h"

#include "model/JsonReader.h"

namespace telvora {

HistoryService::HistoryService()
    : m_api(ApiService::forFile(QStringLiteral("playback_service_v1.php")))
{
}

HistoryService::HistoryService(ApiService api)
    : m_api(std::move(api))
{
}

QCoro::Task<QList<HistoryEntryModel>> HistoryService::watched(QString accessToken, QString query) const
{
    OrderedJson params = OrderedJson::object({{QStringLiteral("limit"), limit}});
    const QString q = query.trimmed();
    // A blank query leaves `q` out of the request: "  " trims to empty and sends only `limit`,
    // while " abc " sends `q` as "abc".
    if (!q.isEmpty())
        params.insert(QStringLiteral("q"), q);
    const QJsonObject dados = co_await m_api.post(QStringLiteral("player_historico_assistidos"), params,
                                                  accessToken);
    const JsonReader r(dados, QStringLiteral("player_historico_assistidos"));
    co_return r.objectList<HistoryEntryModel>(QStringLiteral("entries"), &HistoryEntryModel::fromJson);
}

} // namespace telvora
