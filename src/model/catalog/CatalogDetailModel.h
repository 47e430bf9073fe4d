#pragma once

#include "model/catalog/CatalogItemModel.h"
#include "model/catalog/CatalogSourceModel.h"

#include <QJsonObject>
#include <QList>
#include <QString>

#include <optional>

namespace telvora {

// The enriched text of a title (from TMDB).
struct ContentDetailModel {
    Q_GADGET
    Q_PROPERTY(QString title MEMBER title)
    Q_PROPERTY(QString overview READ overviewText)
    Q_PROPERTY(QString genres READ genresText)

public:
    QString title;
    std::optional<QString> originalTitle;
    std::optional<QString> overview;
    std::optional<qint64> releaseYear;
    std::optional<qint64> runtime; // minutes
    std::optional<QString> genres; // one text as the server writes it
    std::optional<QString> certification;

    static ContentDetailModel fromJson(const QJsonObject &json);

    bool operator==(const ContentDetailModel &other) const = default;

private:
    QString overviewText() const { return overview.value_or(QString()); }
    QString genresText() const { return genres.value_or(QString()); }
};

// One image of a title. `remoteUrl` is kept as sent; `cacheUrl`, the server's
// own copy, is made absolute.
struct ContentAssetModel {
    QString assetType; // "poster", "backdrop", "banner", ...
    std::optional<QString> remoteUrl;
    std::optional<QString> cacheUrl;

    static ContentAssetModel fromJson(const QJsonObject &json);

    bool operator==(const ContentAssetModel &other) const = default;
};

// One cast or crew entry. `profileUrl` is kept as sent.
struct ContentContributorModel {
    Q_GADGET
    Q_PROPERTY(QVariant entityTmdbId READ entityTmdbIdValue)
    Q_PROPERTY(QString name MEMBER name)
    Q_PROPERTY(QString role MEMBER role)
    Q_PROPERTY(QString job READ jobText)
    Q_PROPERTY(QString characterName READ characterNameText)
    Q_PROPERTY(QString profileUrl READ profileUrlText)

public:
    std::optional<qint64> entityTmdbId; // opens the person page
    QString name;
    QString role;
    std::optional<QString> job;
    std::optional<QString> characterName;
    std::optional<QString> profileUrl;

    static ContentContributorModel fromJson(const QJsonObject &json);

    bool operator==(const ContentContributorModel &other) const = default;

private:
    QVariant entityTmdbIdValue() const { return optionalVariant(entityTmdbId); }
    QString jobText() const { return job.value_or(QString()); }
    QString characterNameText() const { return characterName.value_or(QString()); }
    QString profileUrlText() const { return profileUrl.value_or(QString()); }
};

// One season of a series with its episodes.
struct SeasonDetailModel {
    qint64 seasonNumber = 0;
    std::optional<QString> name;
    std::optional<QString> posterUrl; // absolute
    QList<CatalogSourceModel> episodes;

    static SeasonDetailModel fromJson(const QJsonObject &json);

    bool operator==(const SeasonDetailModel &other) const = default;
};

// The server's on-demand enrichment of a title whose data is still incomplete.
struct OnDemandEnrichmentModel {
    bool needed = false;     // the server is still fetching data for the title
    qint64 retrySeconds = 8; // the client may ask again after this long

    static OnDemandEnrichmentModel fromJson(const QJsonObject &json);

    bool operator==(const OnDemandEnrichmentModel &other) const = default;
};

// Everything the title page shows about one title.
struct CatalogDetailModel {
    CatalogItemModel item;
    std::optional<ContentDetailModel> detail;
    QList<ContentAssetModel> assets;
    QList<ContentContributorModel> contributors;
    QList<CatalogSourceModel> sources; // every playlist entry of the title
    QList<SeasonDetailModel> seasons;
    std::optional<OnDemandEnrichmentModel> onDemand;

    static CatalogDetailModel fromJson(const QJsonObject &json);

    // The first asset of exactly this type that has either address.
    std::optional<ContentAssetModel> asset(const QString &assetType) const;
    // The poster asset's address (its own copy first), else the item's poster.
    std::optional<QString> primaryPoster() const;
    // The backdrop asset's address, else the banner's; never the item's.
    std::optional<QString> primaryBackdrop() const;

    bool operator==(const CatalogDetailModel &other) const = default;
};

} // namespace telvora
