#pragma once

#include "controller/catalog/CatalogController.h"
#include "controller/catalog/CatalogItemListModel.h"
#include "controller/catalog/LoadFuture.h"
#include "core/TaskScope.h"
#include "controller/catalog/TrendingItemListModel.h"
#include "core/Failure.h"
#include "model/AuthSessionModel.h"
#include "model/catalog/CatalogItemModel.h"
#include "model/catalog/TrendingItemModel.h"
#include "service/catalog/CatalogService.h"
#include "service/catalog/PlaybackService.h"
#include "service/catalog/TrendingService.h"

#include <QHash>
#include <QList>
#include <QObject>
#include <QString>
#include <QVariant>
#include <QVariantMap>
#include <QtQml/qqmlregistration.h>

#include <QCoroTask>

#include <memory>
#include <optional>

namespace telvora {

// A home operation used before loadInitial kept an access token.
class HomeStateError : public TypedError
{
public:
    HomeStateError();
};

// The home screen's controller: owns the catalog controller (the screen binds
// to its properties directly), loads the trending banner and the
// continue-watching row next to the catalog, and remembers favorite changes
// made outside the grid. It keeps the access token that loadInitial gets and
// adds it to every catalog operation; each operation but loadInitial throws
// HomeStateError when no token was kept.
//
// Created and owned by the home screen, disposed with it; dispose and
// destruction end every task the home started, and answers that arrive later
// are dropped. The trending and continue-watching results are LoadFutures
// plus the list models they fill; a newer request replaces an older one,
// whose answer is no longer read. Each property notifies only when its own
// value changed.
class HomeController : public QObject
{
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("Created by the home screen")
    Q_PROPERTY(telvora::CatalogController *catalog READ catalog CONSTANT)
    Q_PROPERTY(telvora::LoadFuture *trendingFuture READ trendingFuture CONSTANT)
    Q_PROPERTY(telvora::TrendingItemListModel *trendingItems READ trendingItemModel CONSTANT)
    Q_PROPERTY(telvora::LoadFuture *continueWatchingFuture READ continueWatchingFuture CONSTANT)
    Q_PROPERTY(telvora::CatalogItemListModel *continueWatchingItems READ continueWatchingItemModel CONSTANT)
    Q_PROPERTY(QVariantMap favoriteOverrides READ favoriteOverrideMap NOTIFY favoriteOverridesChanged)
    Q_PROPERTY(bool isInitialized READ isInitialized NOTIFY isInitializedChanged)

public:
    explicit HomeController(QObject *parent = nullptr);
    HomeController(std::shared_ptr<const CatalogService> catalogService,
                   std::shared_ptr<const TrendingService> trendingService,
                   std::shared_ptr<const PlaybackService> playbackService, QObject *parent = nullptr);
    ~HomeController() override;

    CatalogController *catalog() const { return m_catalog; }
    LoadFuture *trendingFuture() const { return m_trendingFuture; }
    LoadFuture *continueWatchingFuture() const { return m_continueWatchingFuture; }
    TrendingItemListModel *trendingItemModel() const { return m_trendingItems; }
    CatalogItemListModel *continueWatchingItemModel() const { return m_continueWatchingItems; }
    const QList<TrendingItemModel> &trendingItems() const { return m_trendingItems->items(); }
    // The received row, each title patched with its favorite override.
    const QList<CatalogItemModel> &continueWatchingItems() const { return m_continueWatchingItems->items(); }
    bool isInitialized() const { return m_accessToken && !m_accessToken->isEmpty(); }
    // The token loadInitial kept, which every operation sends.
    const std::optional<QString> &accessToken() const { return m_accessToken; }

    // Keeps the token, starts the trending and continue-watching requests
    // (not awaited) and then loads the catalog.
    QCoro::Task<> loadInitial(QString accessToken);
    // The catalog's operations with the kept token.
    QCoro::Task<> loadMore();
    QCoro::Task<> selectType(QString type);
    QCoro::Task<> selectCategory(std::optional<QString> category);
    QCoro::Task<> selectFavorites();
    QCoro::Task<> selectNovelties();
    QCoro::Task<> selectSort(QString sort);
    void search(QString text);
    // A new continue-watching request replaces the pending one.
    void refreshContinueWatching();
    // Records the override (also for a title not in the grid) and patches the
    // catalog.
    void updateFavoriteFromExternal(const CatalogItemModel &item, bool favorite);
    // A copy of the favorite changes made outside the grid, by title id.
    QHash<qint64, bool> favoriteState() const;

    // Disposes the catalog, ends the tasks and the notifications.
    Q_INVOKABLE void dispose();
    bool isDisposed() const { return m_disposed; }

    // For the screen: the same operations, started and not awaited. A use
    // before loadInitial is logged and does nothing.
    Q_INVOKABLE void requestLoadInitial(const telvora::AuthSessionModel &session);
    Q_INVOKABLE void requestLoadMore();
    Q_INVOKABLE void requestSelectType(const QString &type);
    // `category`: a name, or null/undefined/empty for every category.
    Q_INVOKABLE void requestSelectCategory(const QVariant &category);
    Q_INVOKABLE void requestSelectFavorites();
    Q_INVOKABLE void requestSelectNovelties();
    Q_INVOKABLE void requestSelectSort(const QString &sort);
    Q_INVOKABLE void requestSearch(const QString &text);
    Q_INVOKABLE void requestRefreshContinueWatching();
    Q_INVOKABLE void requestUpdateFavoriteFromExternal(const telvora::CatalogItemModel &item, bool favorite);
    // The override of one title: true or false, undefined when none.
    Q_INVOKABLE QVariant favoriteOverride(qint64 itemId) const;

    QVariantMap favoriteOverrideMap() const;

Q_SIGNALS:
    void favoriteOverridesChanged();
    void isInitializedChanged();

private:
    QString _requireAccessToken() const;
    void _startTrending();
    void _startContinueWatching();
    QCoro::Task<> _loadTrending(QString accessToken, quint64 ticket);
    QCoro::Task<> _loadContinueWatching(QString accessToken, quint64 ticket);
    // The received row with the favorite overrides patched in.
    void _showContinueWatching();
    template<typename Operation>
    void _request(const char *name, Operation operation);

    std::shared_ptr<const TrendingService> m_trendingService;
    std::shared_ptr<const PlaybackService> m_playbackService;
    CatalogController *m_catalog;
    std::optional<QString> m_accessToken;
    LoadFuture *m_trendingFuture;
    LoadFuture *m_continueWatchingFuture;
    TrendingItemListModel *m_trendingItems;
    CatalogItemListModel *m_continueWatchingItems;
    QList<CatalogItemModel> m_continueWatchingReceived;
    QHash<qint64, bool> m_favoriteOverrides;
    bool m_disposed = false;
    TaskScope m_tasks;
};

} // namespace telvora
