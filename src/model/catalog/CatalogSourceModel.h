#pragma once

#include "model/catalog/OptionalVariant.h"

#include <QJsonObject>
#include <QString>

#include <optional>

namespace telvora {

// What CatalogSourceModel::copyWith changes. `isWatched` is always replaced;
// every other member replaces its field only when given. `clearCompletedAt`
// removes the completion time whatever `completedAt` says.
struct CatalogSourcePatch {
    bool isWatched = false;
    std::optional<double> progressPercent;
    std::optional<qint64> positionSeconds;
    std::optional<qint64> durationSeconds;
    std::optional<QString> lastPlayedAt;
    std::optional<QString> completedAt;
    bool clearCompletedAt = false;
};

// One playlist entry of a title: the stream the player opens (an episode for
// a series). A value; patched through copyWith.
struct CatalogSourceModel {
    Q_GADGET
    Q_PROPERTY(qint64 id MEMBER id)
    Q_PROPERTY(qint64 itemId MEMBER itemId)
    Q_PROPERTY(QString rawTitle MEMBER rawTitle)
    Q_PROPERTY(QString groupTitle READ groupTitleText)
    Q_PROPERTY(QString streamUrl MEMBER streamUrl)
    Q_PROPERTY(QVariant seasonNumber READ seasonNumberValue)
    Q_PROPERTY(QVariant episodeNumber READ episodeNumberValue)
    Q_PROPERTY(QString episodeTitle READ episodeTitleText)
    Q_PROPERTY(QString thumbnailUrl READ thumbnailUrlText)
    Q_PROPERTY(QString overview READ overviewText)
    Q_PROPERTY(QVariant runtime READ runtimeValue)
    Q_PROPERTY(QVariant progressPercent READ progressPercentValue)
    Q_PROPERTY(bool isWatched MEMBER isWatched)
    Q_PROPERTY(bool isActive MEMBER isActive)

public:
    qint64 id = 0;
    qint64 itemId = 0;
    QString rawTitle;                  // the playlist entry's own title
    std::optional<QString> groupTitle; // the playlist group
    std::optional<QString> logoUrl;    // absolute
    QString streamUrl;
    std::optional<qint64> seasonNumber;
    std::optional<qint64> episodeNumber;
    std::optional<QString> episodeTitle;
    std::optional<QString> thumbnailUrl; // absolute
    std::optional<QString> thumbnailSource;
    std::optional<QString> overview;
    std::optional<QString> airDate;
    std::optional<qint64> runtime; // minutes
    std::optional<qint64> tmdbEpisodeId;
    std::optional<double> tmdbRating;
    std::optional<qint64> positionSeconds;
    std::optional<qint64> durationSeconds;
    std::optional<double> progressPercent;
    std::optional<QString> completedAt;
    std::optional<QString> lastPlayedAt;
    bool isWatched = false;
    bool isActive = false; // still in the account's playlist
    std::optional<QString> firstSeenAt;

    static CatalogSourceModel fromJson(const QJsonObject &json);
    CatalogSourceModel copyWith(const CatalogSourcePatch &patch) const;

    bool operator==(const CatalogSourceModel &other) const = default;

private:
    QString groupTitleText() const { return groupTitle.value_or(QString()); }
    QString episodeTitleText() const { return episodeTitle.value_or(QString()); }
    QString thumbnailUrlText() const { return thumbnailUrl.value_or(QString()); }
    QString overviewText() const { return overview.value_or(QString()); }
    QVariant seasonNumberValue() const { return optionalVariant(seasonNumber); }
    QVariant episodeNumberValue() const { return optionalVariant(episodeNumber); }
    QVariant runtimeValue() const { return optionalVariant(runtime); }
    QVariant progressPercentValue() const { return optionalVariant(progressPercent); }
};

} // namespace telvora
