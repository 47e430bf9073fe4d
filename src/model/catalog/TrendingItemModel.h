#pragma once

#include "model/catalog/CatalogItemModel.h"

#include <QJsonObject>
#include <QString>

#include <optional>

namespace telvora {

// One title of the home's trending banner (TMDB's trending list matched to
// the catalog).
struct TrendingItemModel {
    Q_GADGET
    Q_PROPERTY(QString period MEMBER period)
    Q_PROPERTY(QString periodLabel READ periodLabel)
    Q_PROPERTY(qint64 itemId MEMBER itemId)
    Q_PROPERTY(QString contentType MEMBER contentType)
    Q_PROPERTY(QString title MEMBER title)
    Q_PROPERTY(QString catalogTitle MEMBER catalogTitle)
    Q_PROPERTY(QVariant rating READ ratingValue)
    Q_PROPERTY(QVariant releaseYear READ releaseYearValue)
    Q_PROPERTY(QString posterUrl READ posterUrlText)
    Q_PROPERTY(QString backdropUrl READ backdropUrlText)

public:
    QString period = QStringLiteral("week"); // "day" or "week"
    qint64 itemId = 0;
    QString contentType;
    QString title;        // TMDB's title
    QString catalogTitle; // the matched catalog entry's title
    qint64 tmdbId = 0;
    std::optional<double> rating;
    std::optional<qint64> releaseYear;
    std::optional<QString> posterUrl;   // absolute
    std::optional<QString> backdropUrl; // absolute

    static TrendingItemModel fromJson(const QJsonObject &json);

    // The catalog title to open; its title is the catalog's as it stands.
    CatalogItemModel toCatalogItem() const;
    QString periodLabel() const;

    bool operator==(const TrendingItemModel &other) const = default;

private:
    QVariant ratingValue() const { return optionalVariant(rating); }
    QVariant releaseYearValue() const { return optionalVariant(releaseYear); }
    QString posterUrlText() const { return posterUrl.value_or(QString()); }
    QString backdropUrlText() const { return backdropUrl.value_or(QString()); }
};

} // namespace telvora
