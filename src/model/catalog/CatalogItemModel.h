#pragma once

#include "model/catalog/OptionalVariant.h"

#include <QJsonObject>
#include <QString>

#include <optional>

namespace telvora {

// Fields that CatalogItemModel::copyWith may replace; an empty member keeps
// the current value.
struct CatalogItemPatch {
    std::optional<bool> isFavorite;
    std::optional<bool> isWatched;
    std::optional<QString> posterUrl;
    std::optional<double> progressPercent;
};

// One catalog title as the lists show it. A value: never changed in place,
// patched into a new value through copyWith.
struct CatalogItemModel {
    Q_GADGET
    Q_PROPERTY(qint64 id MEMBER id)
    Q_PROPERTY(QString contentType MEMBER contentType)
    Q_PROPERTY(QString title MEMBER title)
    Q_PROPERTY(QVariant releaseYear READ releaseYearValue)
    Q_PROPERTY(QVariant tmdbRating READ tmdbRatingValue)
    Q_PROPERTY(QString posterUrl READ posterUrlText)
    Q_PROPERTY(QString backdropUrl READ backdropUrlText)
    Q_PROPERTY(QString categoryName READ categoryNameText)
    Q_PROPERTY(qint64 sourceCount MEMBER sourceCount)
    Q_PROPERTY(QVariant progressPercent READ progressPercentValue)
    Q_PROPERTY(bool isWatched MEMBER isWatched)
    Q_PROPERTY(bool isFavorite MEMBER isFavorite)

public:
    qint64 id = 0;
    QString contentType; // "movie", "series" or "live"
    QString title;
    std::optional<qint64> releaseYear;
    std::optional<qint64> tmdbId;
    std::optional<double> tmdbRating;
    std::optional<QString> posterUrl;   // absolute
    std::optional<QString> backdropUrl; // absolute
    std::optional<QString> categoryName;
    QString ambiguityStatus = QStringLiteral("normal");
    qint64 sourceCount = 0;
    std::optional<QString> firstSeenAt;    // as the server writes it
    std::optional<double> progressPercent; // 0 to 100
    std::optional<QString> completedAt;
    bool isWatched = false;
    bool isFavorite = false;

    static CatalogItemModel fromJson(const QJsonObject &json);
    CatalogItemModel copyWith(const CatalogItemPatch &patch) const;

    bool operator==(const CatalogItemModel &other) const = default;

private:
    QVariant releaseYearValue() const { return optionalVariant(releaseYear); }
    QVariant tmdbRatingValue() const { return optionalVariant(tmdbRating); }
    QVariant progressPercentValue() const { return optionalVariant(progressPercent); }
    QString posterUrlText() const { return posterUrl.value_or(QString()); }
    QString backdropUrlText() const { return backdropUrl.value_or(QString()); }
    QString categoryNameText() const { return categoryName.value_or(QString()); }
};

} // namespace telvora
