#pragma once

#include "model/catalog/CatalogItemModel.h"

#include <QJsonObject>
#include <QList>
#include <QString>

#include <optional>

namespace telvora {

// The state of a shelf's last refresh on the server. Nothing of it is kept;
// parsing it only checks the types of its keys.
struct PopularRefreshModel {
    static PopularRefreshModel fromJson(const QJsonObject &json);

    bool operator==(const PopularRefreshModel &other) const = default;
};

// One TMDB popular title matched to a catalog title.
struct PopularItemModel {
    Q_GADGET
    Q_PROPERTY(qint64 itemId MEMBER itemId)
    Q_PROPERTY(QString contentType MEMBER contentType)
    Q_PROPERTY(QString displayTitle READ displayTitle)
    Q_PROPERTY(QString overview READ overviewText)
    Q_PROPERTY(QVariant rating READ ratingValue)
    Q_PROPERTY(QVariant releaseYear READ releaseYearValue)
    Q_PROPERTY(QString posterUrl READ posterUrlText)
    Q_PROPERTY(QString backdropUrl READ backdropUrlText)
    Q_PROPERTY(qint64 rankOrder MEMBER rankOrder)

public:
    qint64 itemId = 0; // the catalog title this entry matched
    QString contentType;
    QString title;        // TMDB's title
    QString catalogTitle; // the matched catalog entry's title
    std::optional<QString> overview;
    qint64 tmdbId = 0;
    std::optional<double> rating;
    std::optional<qint64> releaseYear;
    std::optional<QString> posterUrl;   // absolute
    std::optional<QString> backdropUrl; // absolute
    qint64 rankOrder = 0;

    static PopularItemModel fromJson(const QJsonObject &json);

    // The catalog's title when there is one, else TMDB's.
    QString displayTitle() const { return catalogTitle.isEmpty() ? title : catalogTitle; }
    // The catalog title to open or play.
    CatalogItemModel toCatalogItem() const;

    bool operator==(const PopularItemModel &other) const = default;

private:
    QString overviewText() const { return overview.value_or(QString()); }
    QVariant ratingValue() const { return optionalVariant(rating); }
    QVariant releaseYearValue() const { return optionalVariant(releaseYear); }
    QString posterUrlText() const { return posterUrl.value_or(QString()); }
    QString backdropUrlText() const { return backdropUrl.value_or(QString()); }
};

// One shelf of the popular screen.
struct PopularSectionModel {
    QString title;
    QString subtitle;
    QString icon; // a key the popular screen maps to an icon
    QList<PopularItemModel> items;

    static PopularSectionModel fromJson(const QJsonObject &json);

    bool operator==(const PopularSectionModel &other) const = default;
};

} // namespace telvora
