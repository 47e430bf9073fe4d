/*
 * Runs the home's loads side by side: the catalog through CatalogController, the trending and
 * continue-watching rows by itself. loadInitial stores the access token; until then the operations
 * that need it throw HomeStateError, which _request turns into a log line for callers that cannot
 * catch it. Each row load carries a ticket from its LoadFuture, and a reply whose ticket is no
 * longer current is dropped. Favorite changes gather in m_favoriteOverrides and are laid over the
 * continue-watching row each time it is shown.
 */
#include "controller/home/HomeController.h"

#include "core/DoneTask.h"

#include <QLoggingCategory>

#include <utility>

namespace telvora {

namespace {

Q_LOGGING_CATEGORY(lcHome, "telvora.home")

} // namespace

HomeStateError::HomeStateError()
    : TypedError(Failure::Kind::unexpected, QStringLiteral("HomeController ainda nao foi inicializado."))
{
}

HomeController::HomeController(QObject *parent)
    : HomeController(std::make_shared<CatalogService>(), std::make_shared<TrendingService>(),
                     std::make_shared<PlaybackService>(), parent)
{
}

// The objects made here are children of this one, so QObject deletes them only after the
// destructor has run dispose().
HomeController::HomeController(std::shared_ptr<const CatalogService> catalogService,
                               std::shared_ptr<const TrendingService> trendingService,
                               std::shared_ptr<const PlaybackService> playbackService, QObject *parent)
    : QObject(parent)
    , m_trendingService(std::move(trendingService))
    , m_playbackService(std::move(playbackService))
    , m_catalog(new CatalogController(std::move(catalogService), this))
    , m_trendingFuture(new LoadFuture(this))
    , m_continueWatchingFuture(new LoadFuture(this))
    , m_trendingItems(new TrendingItemListModel(this))
    , m_continueWatchingItems(new CatalogItemListModel(this))
{
}

HomeController::~HomeController()
{
    dispose();
}

// The catalog operations below are plain functions that return a task, not coroutines. A missing
// token therefore throws during the call itself, where _request can catch it, and not later inside
// the task.
QString HomeController::_requireAccessToken() const
{
    if (!isInitialized())
        throw HomeStateError();
    return *m_accessToken;
}

QCoro::Task<> HomeController::loadInitial(QString accessToken)
{
    // After dispose() the caller still gets a task it can await, one that is already done.
    if (m_disposed)
        return doneTask();
    // Compared around the assignment, so a later call with a new token replaces the old one
    // without a signal.
    const bool wasInitialized = isInitialized();
    m_accessToken = accessToken;
    if (isInitialized() != wasInitialized)
        Q_EMIT isInitializedChanged();
    // Both rows start on their own; the task returned below covers the catalog only, so awaiting
    // it does not mean that the rows are filled.
    _startTrending();
    _startContinueWatching();
    return m_catalog->loadInitial(accessToken);
}

QCoro::Task<> HomeController::loadMore()
{
    return m_catalog->loadMore(_requireAccessToken());
}

QCoro::Task<> HomeController::selectType(QString type)
{
    return m_catalog->selectType(_requireAccessToken(), std::move(type));
}

QCoro::Task<> HomeController::selectCategory(std::optional<QString> category)
{
    return m_catalog->selectCategory(_requireAccessToken(), std::move(category));
}

QCoro::Task<> HomeController::selectFavorites()
{
    return m_catalog->selectFavorites(_requireAccessToken());
}

QCoro::Task<> HomeController::selectNovelties()
{
    return m_catalog->selectNovelties(_requireAccessToken());
}

QCoro::Task<> HomeController::selectSort(QString sort)
{
    return m_catalog->selectSort(_requireAccessToken(), std::move(sort));
}

void HomeController::search(QString text)
{
    m_catalog->search(_requireAccessToken(), std::move(text));
}

void HomeController::refreshContinueWatching()
{
    // Checked before m_disposed, so a home that was never loaded throws here even once it is
    // disposed.
    _requireAccessToken();
    if (m_disposed)
        return;
    _startContinueWatching();
}

void HomeController::updateFavoriteFromExternal(const CatalogItemModel &item, bool favorite)
{
    _requireAccessToken();
    if (m_disposed)
        return;
    // Compared before the insert, which may invalidate the iterator. The first entry for an id
    // counts as a change even when it is false.
    const auto previous = m_favoriteOverrides.constFind(item.id);
    const bool overrideChanged = previous == m_favoriteOverrides.constEnd() || *previous != favorite;
    m_favoriteOverrides.insert(item.id, favorite);
    if (overrideChanged)
        Q_EMIT favoriteOverridesChanged();
    // Passed on even when the override is unchanged, as the catalog may hold an entry that does
    // not show it yet.
    m_catalog->updateFavoriteFromExternal(item, favorite);
    if (m_continueWatchingItems->indexOfId(item.id) >= 0)
        _showContinueWatching();
}

void HomeController::_showContinueWatching()
{
    // Starts from the list as received, not from the one shown, so the overrides are applied
    // afresh each time and the server's own flags stay intact.
    QList<CatalogItemModel> shown = m_continueWatchingReceived;
    for (CatalogItemModel &entry : shown) {
        const auto override = m_favoriteOverrides.constFind(entry.id);
        if (override != m_favoriteOverrides.constEnd())
            entry = entry.copyWith(CatalogItemPatch{.isFavorite = *override});
    }
    m_continueWatchingItems->setItems(shown);
}

QHash<qint64, bool> HomeController::favoriteState() const
{
    _requireAccessToken();
    return m_favoriteOverrides;
}

QVariantMap HomeController::favoriteOverrideMap() const
{
    QVariantMap map;
    // QVariantMap takes only string keys, so id 42 is stored under "42".
    for (auto it = m_favoriteOverrides.cbegin(); it != m_favoriteOverrides.cend(); ++it)
        map.insert(QString::number(it.key()), it.value());
    return map;
}

QVariant HomeController::favoriteOverride(qint64 itemId) const
{
    const auto found = m_favoriteOverrides.constFind(itemId);
    // An invalid QVariant means that no override is known, which a caller must tell apart from an
    // override of false.
    return found == m_favoriteOverrides.constEnd() ? QVariant() : QVariant(*found);
}

void HomeController::_startTrending()
{
    // The ticket is drawn before the request starts and identifies this load in the checks after
    // its await.
    m_tasks.start(_loadTrending(*m_accessToken, m_trendingFuture->begin()));
}

void HomeController::_startContinueWatching()
{
    m_tasks.start(_loadContinueWatching(*m_accessToken, m_continueWatchingFuture->begin()));
}

QCoro::Task<> HomeController::_loadTrending(QString accessToken, quint64 ticket)
{
    // Holds a share of the service in this frame, so it outlasts the await even if the home is
    // destroyed first.
    const std::shared_ptr<const TrendingService> service = m_trendingService;
    const auto items = co_await m_tasks.attempt(service->list(accessToken));
    // ended() has to be tested first: the || then skips m_trendingFuture, a member that may be
    // gone along with the home.
    if (items.ended() || !m_trendingFuture->isCurrent(ticket))
        co_return;
    if (!items) {
        // A failed load leaves the titles of an earlier one in place, since setItems is not
        // reached.
        m_trendingFuture->fail(ticket, items.failure());
        co_return;
    }
    // Filled before the future completes, so whoever reacts to the completion finds the new
    // titles.
    m_trendingItems->setItems(*items);
    m_trendingFuture->complete(ticket);
}

QCoro::Task<> HomeController::_loadContinueWatching(QString accessToken, quint64 ticket)
{
    const std::shared_ptr<const PlaybackService> service = m_playbackService;
    const auto items = co_await m_tasks.attempt(service->continueWatching(accessToken));
    if (items.ended() || !m_continueWatchingFuture->isCurrent(ticket))
        co_return;
    if (!items) {
        m_continueWatchingFuture->fail(ticket, items.failure());
        co_return;
    }
    // Stored first because _showContinueWatching reads it. A favorite set while the request ran
    // wins over the reply: an override of true turns an entry received as false into true.
    m_continueWatchingReceived = *items;
    _showContinueWatching();
    m_continueWatchingFuture->complete(ticket);
}

void HomeController::dispose()
{
    if (m_disposed)
        return;
    // Set before anything is ended, so that a load or refresh requested while the tasks wind down
    // starts nothing new.
    m_disposed = true;
    // The catalog's awaits end first, so the catalog operations this home
    // started have ended when its own scope ends.
    m_catalog->dispose();
    m_tasks.end();
}

// Runs `operation` before it returns, which is why the callers' lambdas may capture their
// arguments by reference. Only HomeStateError is caught; other exceptions pass through.
template<typename Operation>
void HomeController::_request(const char *name, Operation operation)
{
    try {
        operation();
    } catch (const HomeStateError &) {
        qCWarning(lcHome) << name << "used before the home was loaded; ignored";
    }
}

void HomeController::requestLoadInitial(const AuthSessionModel &session)
{
    // Needs no _request, because loadInitial is the call that supplies the token and does not ask
    // for one.
    m_tasks.start(loadInitial(session.accessToken));
}

void HomeController::requestLoadMore()
{
    _request("loadMore", [this] { m_tasks.start(loadMore()); });
}

void HomeController::requestSelectType(const QString &type)
{
    // selectType takes its argument by value, so the task does not depend on the caller's string
    // after this call.
    _request("selectType", [this, &type] { m_tasks.start(selectType(type)); });
}

void HomeController::requestSelectCategory(const QVariant &category)
{
    std::optional<QString> name;
    // An invalid, null or empty value from the view all mean no category, passed on as an empty
    // optional.
    if (category.isValid() && !category.isNull() && !category.toString().isEmpty())
        name = category.toString();
    _request("selectCategory", [this, &name] { m_tasks.start(selectCategory(name)); });
}

void HomeController::requestSelectFavorites()
{
    _request("selectFavorites", [this] { m_tasks.start(selectFavorites()); });
}

void HomeController::requestSelectNovelties()
{
    _request("selectNovelties", [this] { m_tasks.start(selectNovelties()); });
}

void HomeController::requestSelectSort(const QString &sort)
{
    _request("selectSort", [this, &sort] { m_tasks.start(selectSort(sort)); });
}

void HomeController::requestSearch(const QString &text)
{
    // search() returns no task, so there is nothing to hand to m_tasks here.
    _request("search", [this, &text] { search(text); });
}

void HomeController::requestRefreshContinueWatching()
{
    _request("refreshContinueWatching", [this] { refreshContinueWatching(); });
}

void HomeController::requestUpdateFavoriteFromExternal(const CatalogItemModel &item, bool favorite)
{
    _request("updateFavoriteFromExternal",
             [this, &item, favorite] { updateFavoriteFromExternal(item, favorite); });
}

} // namespace telvora
