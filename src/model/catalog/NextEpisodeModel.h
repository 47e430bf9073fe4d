#pragma once

#include "model/catalog/CatalogItemModel.h"
#include "model/catalog/CatalogSourceModel.h"

#include <QJsonObject>
#include <QString>

namespace telvora {

// The server's answer naming the episode that plays after the current one.
struct NextEpisodeModel {
    Q_GADGET
    Q_PROPERTY(telvora::CatalogItemModel item MEMBER item)
    Q_PROPERTY(telvora::CatalogSourceModel source MEMBER source)
    Q_PROPERTY(QString label MEMBER label)
    Q_PROPERTY(QString title MEMBER title)

public:
    CatalogItemModel item;
    CatalogSourceModel source; // the episode to play next
    QString label;             // short label for the player's prompt
    QString title;

    static NextEpisodeModel fromJson(const QJsonObject &json);

    bool operator==(const NextEpisodeModel &other) const = default;
};

} // namespace telvora
