#pragma once

#include "model/catalog/CatalogItemModel.h"
#include "model/catalog/PlaybackProgressModel.h"

#include <QJsonObject>
#include <QString>

#include <optional>

namespace telvora {

// The playlist entry a history row was watched from.
struct HistorySourceModel {
    Q_GADGET
    Q_PROPERTY(QString rawTitle MEMBER rawTitle)
    Q_PROPERTY(QString displayTitle READ displayTitle)

public:
    QString rawTitle;
    std::optional<qint64> seasonNumber;
    std::optional<qint64> episodeNumber;
    std::optional<QString> episodeTitle;

    static HistorySourceModel fromJson(const QJsonObject &json);

    // "T01:E05 - <episode title>" for an episode (the raw title when the
    // episode has no title), the raw title otherwise.
    QString displayTitle() const;

    bool operator==(const HistorySourceModel &other) const = default;
};

// One row of the watched history.
struct HistoryEntryModel {
    Q_GADGET
    Q_PROPERTY(telvora::PlaybackProgressModel progress MEMBER progress)
    Q_PROPERTY(telvora::CatalogItemModel item MEMBER item)
    Q_PROPERTY(telvora::HistorySourceModel source MEMBER source)

public:
    PlaybackProgressModel progress;
    CatalogItemModel item;
    HistorySourceModel source;

    static HistoryEntryModel fromJson(const QJsonObject &json);

    bool operator==(const HistoryEntryModel &other) const = default;
};

} // namespace telvora
