#pragma once

#include "controller/catalog/CatalogCategoryListModel.h"
#include "controller/catalog/CatalogItemListModel.h"
#include "controller/catalog/CatalogPageCache.h"
#include "controller/catalog/CatalogPosterRefresh.h"
#include "core/TaskScope.h"
#include "core/Failure.h"
#include "model/catalog/CatalogCategoryModel.h"
#include "model/catalog/CatalogItemModel.h"
#include "service/catalog/CatalogService.h"

#include <QHash>
#include <QList>
#include <QMap>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QVariantMap>
#include <QtQml/qqmlregistration.h>

#include <QCoroTask>

#include <memory>
#include <optional>

namespace telvora {

class ClockTimer;

// The state behind the home's catalog grid: the filter (content type,
// category, search text, sort, favorites-only, novelties-only), the loaded
// pages, the per-type counts and the categories. Every filter's page set is
// kept in a CatalogPageCache for the controller's life, so switching back is
// instant; the search is debounced; titles shown without a poster are polled
// for one by a CatalogPosterRefresh for about a minute.
//
// Owned by the home controller, which passes the access token to every
// operation. Operations never throw: failures end in error(), whose text is
// errorMessage. An answer is applied only to the filter it was requested for
// (an answer that arrives after the filter changed is dropped), and nothing is
// touched once the controller is disposed or destroyed: both end every task
// it started and every await still waiting. Each property notifies only when
// its own value changed, at the end of each step; the two list models tell
// their views only what changed.
class CatalogController : public QObject
{
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("Owned by the home controller")
    Q_PROPERTY(bool isLoadingItems READ isLoadingItems NOTIFY isLoadingItemsChanged)
    Q_PROPERTY(bool isLoadingMore READ isLoadingMore NOTIFY isLoadingMoreChanged)
    Q_PROPERTY(bool isLoadingCategories READ isLoadingCategories NOTIFY isLoadingCategoriesChanged)
    Q_PROPERTY(QString errorMessage READ errorMessage NOTIFY errorMessageChanged)
    Q_PROPERTY(bool hasError READ hasError NOTIFY hasErrorChanged)
    Q_PROPERTY(QString type READ type NOTIFY typeChanged)
    Q_PROPERTY(QString category READ categoryText NOTIFY categoryChanged)
    Q_PROPERTY(bool hasCategory READ hasCategory NOTIFY hasCategoryChanged)
    Q_PROPERTY(QString query READ query NOTIFY queryChanged)
    Q_PROPERTY(QString sort READ sort NOTIFY sortChanged)
    Q_PROPERTY(bool favoritesOnly READ favoritesOnly NOTIFY favoritesOnlyChanged)
    Q_PROPERTY(bool noveltiesOnly READ noveltiesOnly NOTIFY noveltiesOnlyChanged)
    Q_PROPERTY(qint64 offset READ offset NOTIFY offsetChanged)
    Q_PROPERTY(bool hasMore READ hasMore NOTIFY hasMoreChanged)
    Q_PROPERTY(QVariantMap summary READ summaryMap NOTIFY summaryChanged)
    Q_PROPERTY(qint64 movieCount READ movieCount NOTIFY movieCountChanged)
    Q_PROPERTY(qint64 seriesCount READ seriesCount NOTIFY seriesCountChanged)
    Q_PROPERTY(qint64 liveCount READ liveCount NOTIFY liveCountChanged)
    Q_PROPERTY(telvora::CatalogItemListModel *items READ itemModel CONSTANT)
    Q_PROPERTY(telvora::CatalogCategoryListModel *categories READ categoryModel CONSTANT)

public:
    static constexpr int pageSize = CatalogService::pageSize;
    static constexpr int searchDebounceMs = 350;
    static constexpr int posterFirstDelayMs = CatalogPosterRefresh::firstDelayMs;
    static constexpr int posterPeriodMs = CatalogPosterRefresh::periodMs;
    static constexpr int posterMaxPeriodicRounds = CatalogPosterRefresh::maxPeriodicRounds;
    static constexpr int posterBatchLimit = CatalogPosterRefresh::batchLimit;

    explicit CatalogController(QObject *parent = nullptr);
    explicit CatalogController(std::shared_ptr<const CatalogService> service, QObject *parent = nullptr);
    ~CatalogController() override;

    // The page cache's key: the six filter values joined with "|" (no category
    // is an empty text; the flags are "true" or "false").
    static QString cacheKey(const QString &type, const std::optional<QString> &category, const QString &query,
                            const QString &sort, bool favoritesOnly, bool noveltiesOnly);
    QString currentCacheKey() const { return m_filter.cacheKey(); }
    const QHash<QString, CatalogPageState> &pageCache() const { return m_cache.entries(); }

    // Counts, categories and the first page, all at once.
    QCoro::Task<> loadInitial(QString accessToken);
    // The next page; nothing while a page loads or after a short page.
    QCoro::Task<> loadMore(QString accessToken);
    // Filter changes: each stores the current page set, changes the filter and
    // shows the new filter's page set from the cache or the server. Each does
    // nothing at all when it would not change what is shown. The type, the
    // category, the favorites and the novelties filters also drop a search
    // still waiting for its debounce (the home has emptied its search field
    // for them), and the type acts on a shown search of its own type too.
    QCoro::Task<> selectType(QString accessToken, QString type);
    QCoro::Task<> selectCategory(QString accessToken, std::optional<QString> category);
    QCoro::Task<> selectFavorites(QString accessToken);
    QCoro::Task<> selectNovelties(QString accessToken);
    QCoro::Task<> selectSort(QString accessToken, QString sort);
    // Returns at once; the search runs searchDebounceMs after the last call,
    // with the text's control characters removed and at most
    // text_limits::search long.
    void search(QString accessToken, QString text);

    // Patches in place, in the shown items and in every cached page set,
    // without a server call.
    void updateFavoriteState(qint64 itemId, bool favorite);
    // As updateFavoriteState; a title favorited elsewhere also joins a shown
    // favorites-only list that it matches.
    void updateFavoriteFromExternal(const CatalogItemModel &item, bool favorite);
    void updateWatchedState(qint64 itemId, bool watched);

    // Cancels the timers, ends the tasks and the notifications; later answers
    // are dropped.
    void dispose();
    bool isDisposed() const { return m_disposed; }

    bool isLoadingItems() const { return m_isLoadingItems; }
    bool isLoadingMore() const { return m_isLoadingMore; }
    bool isLoadingCategories() const { return m_isLoadingCategories; }
    // The last load's failure; none after a success or a filter change.
    const std::optional<Failure> &error() const { return m_error; }
    // Its text; empty when there is no error.
    QString errorMessage() const { return m_error ? m_error->message() : QString(); }
    bool hasError() const { return m_error.has_value(); }
    const CatalogFilter &filter() const { return m_filter; }
    QString type() const { return m_filter.type; }
    const std::optional<QString> &category() const { return m_filter.category; }
    QString categoryText() const { return m_filter.category.value_or(QString()); }
    bool hasCategory() const { return m_filter.category.has_value(); }
    QString query() const { return m_filter.query; }
    QString sort() const { return m_filter.sort; }
    bool favoritesOnly() const { return m_filter.favoritesOnly; }
    bool noveltiesOnly() const { return m_filter.noveltiesOnly; }
    qint64 offset() const { return m_page.offset; }
    bool hasMore() const { return m_page.hasMore; }
    const QMap<QString, qint64> &summary() const { return m_summary; }
    QVariantMap summaryMap() const;
    qint64 movieCount() const { return m_summary.value(QStringLiteral("movie")); }
    qint64 seriesCount() const { return m_summary.value(QStringLiteral("series")); }
    qint64 liveCount() const { return m_summary.value(QStringLiteral("live")); }
    const QList<CatalogCategoryModel> &categories() const { return m_page.categories; }
    const QList<CatalogItemModel> &items() const { return m_page.items; }
    CatalogItemListModel *itemModel() const { return m_itemModel; }
    CatalogCategoryListModel *categoryModel() const { return m_categoryModel; }

    int posterAttempts() const { return m_posters->attempts(); }
    bool isPosterRefreshScheduled() const { return m_posters->isScheduled(); }
    bool isSearchPending() const;

Q_SIGNALS:
    void isLoadingItemsChanged();
    void isLoadingMoreChanged();
    void isLoadingCategoriesChanged();
    void errorMessageChanged();
    void hasErrorChanged();
    void typeChanged();
    void categoryChanged();
    void hasCategoryChanged();
    void queryChanged();
    void sortChanged();
    void favoritesOnlyChanged();
    void noveltiesOnlyChanged();
    void offsetChanged();
    void hasMoreChanged();
    void summaryChanged();
    void movieCountChanged();
    void seriesCountChanged();
    void liveCountChanged();

private:
    // The property values the views were last told.
    struct Published {
        bool isLoadingItems = false;
        bool isLoadingMore = false;
        bool isLoadingCategories = false;
        QString errorMessage;
        bool hasError = false;
        CatalogFilter filter;
        qint64 offset = 0;
        bool hasMore = false;
        QMap<QString, qint64> summary;
    };

    static bool _alive(const QPointer<CatalogController> &self);
    Published _published() const;
    // Tells the views what changed since the last call.
    void _notify();
    void _setFirstError(const Failure &failure);

    QCoro::Task<> _loadInitialSummary(QString accessToken, quint64 pageGeneration);
    QCoro::Task<> _loadInitialCategories(QString accessToken, quint64 pageGeneration,
                                         quint64 categoriesGeneration);
    QCoro::Task<> _loadInitialItems(QString accessToken, quint64 pageGeneration);

    void _storeCurrentState();
    QCoro::Task<> _loadFromCacheOrServer(QString accessToken, bool refreshCategories = false);
    void _restoreState(const CatalogPageState &state);
    void _clearSearchState();
    // Leaves the search and shows the list of that filter (from the cache
    // when it holds one), keeping the current one's state for a return.
    QCoro::Task<> _switchFilter(QString accessToken, std::optional<QString> category, bool favoritesOnly,
                                bool noveltiesOnly);
    void _applyFirstPage(const QList<CatalogItemModel> &page);
    void _applyPosters(const QMap<qint64, QString> &posters);
    void _onSearchTimer();

    std::shared_ptr<const CatalogService> m_service;
    CatalogFilter m_filter;
    CatalogPageState m_page;
    CatalogPageCache m_cache;
    QMap<QString, qint64> m_summary;
    bool m_isLoadingItems = false;
    bool m_isLoadingMore = false;
    bool m_isLoadingCategories = false;
    std::optional<Failure> m_error;

    ClockTimer *m_searchTimer = nullptr;
    QString m_searchToken;
    QString m_searchText;
    CatalogPosterRefresh *m_posters = nullptr;

    // Which page set the shown items are. Every change of the shown page set
    // (a filter change, a first load) advances m_pageGeneration; an answer
    // requested under an older generation, or for another cache key, is
    // dropped. m_categoriesGeneration advances only when the categories are
    // requested anew for a type.
    quint64 m_pageGeneration = 0;
    quint64 m_categoriesGeneration = 0;
    // True while the shown items are a whole page set of the current filter
    // (loaded from the server or restored); only then are they worth caching.
    bool m_pageSetLoaded = false;
    bool m_disposed = false;

    Published m_publishedState;
    CatalogItemListModel *m_itemModel;
    CatalogCategoryListModel *m_categoryModel;
    TaskScope m_tasks;
};

} // namespace telvora
