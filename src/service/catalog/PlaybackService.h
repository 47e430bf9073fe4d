#pragma once

#include "model/catalog/CatalogItemModel.h"
#include "model/catalog/PlaybackProgressModel.h"
#include "service/api/ApiService.h"

#include <QList>
#include <QString>

#include <QCoroTask>

#include <optional>

namespace telvora {

// Continue-watching row, progress saving and the watched state. Holds only its
// gateway client; every call takes the access token first and throws
// ApiException kinds or ParseError.
class PlaybackService
{
public:
    static constexpr int continueWatchingLimit = 20;

    PlaybackService();
    explicit PlaybackService(ApiService api);
    // The calls are virtual so that tests can answer in the backend's place.
    virtual ~PlaybackService() = default;

    // The titles to continue, each id once (its first occurrence), in order.
    virtual QCoro::Task<QList<CatalogItemModel>> continueWatching(QString accessToken) const;
    // Stores the position of one source; returns what the server recorded.
    virtual QCoro::Task<PlaybackProgressModel> saveProgress(QString accessToken, qint64 sourceId,
                                                            qint64 positionSeconds,
                                                            qint64 durationSeconds) const;
    // Marks a title (or one source, or one season) watched or unwatched. The
    // server's record comes back when it sends one.
    virtual QCoro::Task<std::optional<PlaybackProgressModel>> setWatched(
        QString accessToken, qint64 itemId, bool watched, std::optional<qint64> sourceId = std::nullopt,
        std::optional<qint64> seasonNumber = std::nullopt) const;

    const ApiService &api() const { return m_api; }

private:
    ApiService m_api;
};

} // namespace telvora
