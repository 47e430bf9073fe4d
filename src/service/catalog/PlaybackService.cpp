/*
 * Fetches the titles to continue, saves a position and sets the watched state, each through one
 * awaited post whose answer is parsed into models. The calls differ in how they read the answer:
 * saveProgress asks for a required `progress` object, while setWatched accepts an answer without
 * one. None of them changes a member of the service.
 */
#include "service/catalog/PlaybackService.h"

#include "model/JsonReader.h"

#include <QSet>

namespace telvora {

PlaybackService::PlaybackService()
    : m_api(ApiService::forFile(QStringLiteral("playback_service_v1.php")))
{
}

PlaybackService::PlaybackService(ApiService api)
    : m_api(std::move(api))
{
}

QCoro::Task<QList<CatalogItemModel>> PlaybackService::continueWatching(QString accessToken) const
{
    // The limit applies to what the server is asked for, before repeats are dropped below, so the
    // row can end up shorter than it.
    const OrderedJson params = OrderedJson::object({{QStringLiteral("limit"), continueWatchingLimit}});
    const QJsonObject dados = co_await m_api.post(QStringLiteral("player_continuar_assistindo"), params,
                                                  accessToken);
    const JsonReader r(dados, QStringLiteral("player_continuar_assistindo"));
    // Every element is parsed first, so one bad element fails the call even
    // when it repeats an id.
    const QList<CatalogItemModel> all = r.objectList<CatalogItemModel>(QStringLiteral("items"),
                                                                       &CatalogItemModel::fromJson);
    QList<CatalogItemModel> out;
    QSet<qint64> seen;
    // Ids 7, 3, 7, 5 come out as 7, 3, 5. The set only tells whether an id was seen; the list
    // carries the order, which a QSet does not keep.
    for (const CatalogItemModel &item : all) {
        if (seen.contains(item.id))
            continue;
        seen.insert(item.id);
        out.append(item);
    }
    co_return out;
}

QCoro::Task<PlaybackProgressModel> PlaybackService::saveProgress(QString accessToken, qint64 sourceId,
                                                                 qint64 positionSeconds,
                                                                 qint64 durationSeconds) const
{
    const OrderedJson params = OrderedJson::object({
        {QStringLiteral("source_id"), sourceId},
        {QStringLiteral("position_seconds"), positionSeconds},
        {QStringLiteral("duration_seconds"), durationSeconds},
    });
    const QJsonObject dados = co_await m_api.post(QStringLiteral("player_playback_progress_salvar"), params,
                                                  accessToken);
    const JsonReader r(dados, QStringLiteral("player_playback_progress_salvar"));
    co_return PlaybackProgressModel::fromJson(r.requiredObject(QStringLiteral("progress")));
}

QCoro::Task<std::optional<PlaybackProgressModel>> PlaybackService::setWatched(
    QString accessToken, qint64 itemId, bool watched, std::optional<qint64> sourceId,
    std::optional<qint64> seasonNumber) const
{
    OrderedJson params = OrderedJson::object({
        {QStringLiteral("item_id"), itemId},
        {QStringLiteral("watched"), watched},
    });
    // Optional keys are sent only when given. The test is for presence, not value, so a season
    // number of 0 is still sent.
    if (sourceId)
        params.insert(QStringLiteral("source_id"), *sourceId);
    if (seasonNumber)
        params.insert(QStringLiteral("season_number"), *seasonNumber);

    const QJsonObject dados = co_await m_api.post(QStringLiteral("player_watched_state_alternar"), params,
                                                  accessToken);
    // A change that touches several sources comes back without one record.
    const QJsonValue progress = dados.value(QStringLiteral("progress"));
    // A missing `progress` or a null gives nullopt, which therefore does not mean that the call
    // failed.
    if (!progress.isObject())
        co_return std::nullopt;
    co_return PlaybackProgressModel::fromJson(progress.toObject());
}

} // namespace telvora
