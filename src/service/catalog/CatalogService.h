#pragma once

#include "model/catalog/CatalogCategoryModel.h"
#include "model/catalog/CatalogDetailModel.h"
#include "model/catalog/CatalogItemModel.h"
#include "model/catalog/NextEpisodeModel.h"
#include "service/api/ApiService.h"

#include <QList>
#include <QMap>
#include <QString>

#include <QCoroTask>

#include <optional>

namespace telvora {

// One page request of the catalog grid.
struct CatalogListQuery {
    QString type;     // "movie", "series" or "live"
    QString category; // sent trimmed, only when not blank
    QString query;    // sent trimmed as "q", only when not blank
    QString sort = QStringLiteral("rating_desc");
    qint64 offset = 0;
    bool favoritesOnly = false;
    bool noveltiesOnly = false;
};

// Catalog lists, categories, counts, title detail, similar titles, late
// posters and the next episode. Holds only its gateway client; cheap to create
// and keeps nothing between calls. Every call takes the access token first and
// throws ApiException kinds or ParseError.
class CatalogService
{
public:
    static constexpr int pageSize = 48;
    static constexpr int similarLimit = 18;

    CatalogService();
    explicit CatalogService(ApiService api);
    // The calls are virtual so that tests can answer in the backend's place.
    virtual ~CatalogService() = default;

    // One page of titles, in the server's order.
    virtual QCoro::Task<QList<CatalogItemModel>> list(QString accessToken, CatalogListQuery query) const;
    virtual QCoro::Task<QList<CatalogCategoryModel>> categories(QString accessToken, QString type) const;
    // Title counts under "movie", "series" and "live" (0 when the server has none).
    virtual QCoro::Task<QMap<QString, qint64>> summary(QString accessToken) const;
    virtual QCoro::Task<CatalogDetailModel> detail(QString accessToken, qint64 itemId) const;
    virtual QCoro::Task<QList<CatalogItemModel>> similar(QString accessToken, qint64 itemId) const;
    // Poster addresses (as sent) of the titles that have one by now. An empty
    // list of ids answers at once, without a request.
    virtual QCoro::Task<QMap<qint64, QString>> posterStatus(QString accessToken, QList<qint64> itemIds) const;
    // The episode after the given one, or none when the series has no next.
    virtual QCoro::Task<std::optional<NextEpisodeModel>> nextEpisode(
        QString accessToken, qint64 itemId, qint64 sourceId, std::optional<qint64> seasonNumber,
        std::optional<qint64> episodeNumber, std::optional<QString> sourceGroupTitle) const;

    const ApiService &api() const { return m_api; }

private:
    ApiService m_api;
};

} // namespace telvora
