#include "controller/catalog/CatalogController.h"

#include "core/Clock.h"
#include "core/DoneTask.h"
#include "service/api/ApiException.h"

#include <QLoggingCategory>
#include <QStringList>

#include <algorithm>
#include <exception>
#include <utility>

namespace telvora {

namespace {

Q_LOGGING_CATEGORY(lcCatalog, "telvora.catalog")

const QString trueText = QStringLiteral("true");
const QString falseText = QStringLiteral("false");

QMap<QString, qint64> emptySummary()
{
    return {{QStringLiteral("movie"), 0}, {QStringLiteral("series"), 0}, {QStringLiteral("live"), 0}};
}

bool missingPoster(const CatalogItemModel &item)
{
    return !item.posterUrl || item.posterUrl->isEmpty();
}

// The favorites-only flag of a cache key: the second field from the end, so
// that a "|" typed into a search or carried by a category does not shift it.
bool keyIsFavoritesOnly(const QString &key)
{
    const QStringList fields = key.split(QLatin1Char('|'));
    return fields.size() >= 2 && fields.at(fields.size() - 2) == trueText;
}

} // namespace

CatalogPageState CatalogPageState::copyWith(QList<CatalogItemModel> otherItems) const
{
    CatalogPageState state = *this;
    state.items = std::move(otherItems);
    return state;
}

CatalogController::CatalogController(QObject *parent)
    : CatalogController(std::make_shared<CatalogService>(), parent)
{
}

CatalogController::CatalogController(std::shared_ptr<const CatalogService> service, QObject *parent)
    : QObject(parent)
    , m_service(std::move(service))
    , m_summary(emptySummary())
    , m_itemModel(new CatalogItemListModel(this))
    , m_categoryModel(new CatalogCategoryListModel(this))
{
    m_published.type = m_type;
    m_published.sort = m_sort;
    m_published.summary = m_summary;

    m_searchTimer = Clock::instance().createTimer(this);
    m_searchTimer->setSingleShot(true);
    connect(m_searchTimer, &ClockTimer::timeout, this, &CatalogController::_onSearchTimer);

    m_posterTimer = Clock::instance().createTimer(this);
    connect(m_posterTimer, &ClockTimer::timeout, this, &CatalogController::_onPosterTimer);
}

CatalogController::~CatalogController() = default;

QString CatalogController::cacheKey(const QString &type, const std::optional<QString> &category,
                                    const QString &query, const QString &sort, bool favoritesOnly,
                                    bool noveltiesOnly)
{
    return QStringList{type, category.value_or(QString()),         query,
                       sort, favoritesOnly ? trueText : falseText, noveltiesOnly ? trueText : falseText}
        .join(QLatin1Char('|'));
}

QString CatalogController::currentCacheKey() const
{
    return cacheKey(m_type, m_category, m_query, m_sort, m_favoritesOnly, m_noveltiesOnly);
}

QVariantMap CatalogController::summaryMap() const
{
    QVariantMap map;
    for (auto it = m_summary.cbegin(); it != m_summary.cend(); ++it)
        map.insert(it.key(), it.value());
    return map;
}

bool CatalogController::isPosterRefreshScheduled() const
{
    return m_posterTimer->isActive();
}

bool CatalogController::isSearchPending() const
{
    return m_searchTimer->isActive();
}

bool CatalogController::_alive(const QPointer<CatalogController> &self)
{
    return self && !self->m_disposed;
}

void CatalogController::_notify()
{
    if (m_disposed)
        return;
    m_itemModel->setItems(m_items);
    m_categoryModel->setCategories(m_categories);

    Published now{
        m_isLoadingItems, m_isLoadingMore, m_isLoadingCategories, m_errorMessage,  m_type,   m_category,
        m_query,          m_sort,          m_favoritesOnly,       m_noveltiesOnly, m_offset, m_hasMore,
        m_summary};
    const Published before = std::exchange(m_published, now);
    if (before.isLoadingItems != now.isLoadingItems)
        Q_EMIT isLoadingItemsChanged();
    if (before.isLoadingMore != now.isLoadingMore)
        Q_EMIT isLoadingMoreChanged();
    if (before.isLoadingCategories != now.isLoadingCategories)
        Q_EMIT isLoadingCategoriesChanged();
    if (before.errorMessage != now.errorMessage)
        Q_EMIT errorMessageChanged();
    if (before.type != now.type)
        Q_EMIT typeChanged();
    if (before.category != now.category)
        Q_EMIT categoryChanged();
    if (before.query != now.query)
        Q_EMIT queryChanged();
    if (before.sort != now.sort)
        Q_EMIT sortChanged();
    if (before.favoritesOnly != now.favoritesOnly)
        Q_EMIT favoritesOnlyChanged();
    if (before.noveltiesOnly != now.noveltiesOnly)
        Q_EMIT noveltiesOnlyChanged();
    if (before.offset != now.offset)
        Q_EMIT offsetChanged();
    if (before.hasMore != now.hasMore)
        Q_EMIT hasMoreChanged();
    if (before.summary != now.summary)
        Q_EMIT summaryChanged();
    Q_EMIT changed();
}

CatalogListQuery CatalogController::_currentQuery(qint64 offset) const
{
    CatalogListQuery query;
    query.type = m_type;
    query.category = m_category.value_or(QString());
    query.query = m_query;
    query.sort = m_sort;
    query.offset = offset;
    query.favoritesOnly = m_favoritesOnly;
    query.noveltiesOnly = m_noveltiesOnly;
    return query;
}

void CatalogController::_setFirstError(const QString &message)
{
    if (!m_errorMessage)
        m_errorMessage = message;
}

// --- first load -------------------------------------------------------------

QCoro::Task<> CatalogController::loadInitial(QString accessToken)
{
    if (m_disposed)
        co_return;
    QPointer<CatalogController> self(this);
    m_isLoadingItems = true;
    m_isLoadingCategories = true;
    m_isLoadingMore = false; // a page still on its way belongs to the page set replaced here
    m_errorMessage.reset();
    const quint64 pageGeneration = ++m_pageGeneration;
    const quint64 categoriesGeneration = ++m_categoriesGeneration;
    _notify();

    // All three run at once; each applies its own answer as it comes.
    QCoro::Task<> summary = _loadInitialSummary(accessToken, pageGeneration);
    QCoro::Task<> categories = _loadInitialCategories(accessToken, pageGeneration, categoriesGeneration);
    QCoro::Task<> items = _loadInitialItems(accessToken, pageGeneration);
    co_await summary;
    co_await categories;
    co_await items;

    if (!_alive(self) || pageGeneration != m_pageGeneration)
        co_return;
    if (m_isLoadingItems || m_isLoadingCategories) {
        m_isLoadingItems = false;
        m_isLoadingCategories = false;
        m_offset = m_items.size();
        _notify();
    }
}

QCoro::Task<> CatalogController::_loadInitialSummary(QString accessToken, quint64 pageGeneration)
{
    QPointer<CatalogController> self(this);
    const std::shared_ptr<const CatalogService> service = m_service;
    QMap<QString, qint64> summary;
    std::optional<QString> failure;
    try {
        summary = co_await service->summary(accessToken);
    } catch (...) {
        failure = errorText(std::current_exception());
    }
    if (!_alive(self))
        co_return;
    if (failure) {
        // The error belongs to the grid of the filter it was loaded with.
        if (pageGeneration == m_pageGeneration)
            _setFirstError(*failure);
    } else {
        m_summary = summary;
    }
    _notify();
}

QCoro::Task<> CatalogController::_loadInitialCategories(QString accessToken, quint64 pageGeneration,
                                                        quint64 categoriesGeneration)
{
    QPointer<CatalogController> self(this);
    const std::shared_ptr<const CatalogService> service = m_service;
    const QString type = m_type;
    QList<CatalogCategoryModel> categories;
    std::optional<QString> failure;
    try {
        categories = co_await service->categories(accessToken, type);
    } catch (...) {
        failure = errorText(std::current_exception());
    }
    if (!_alive(self) || categoriesGeneration != m_categoriesGeneration)
        co_return;
    if (failure) {
        if (pageGeneration == m_pageGeneration)
            _setFirstError(*failure);
    } else {
        m_categories = categories;
    }
    m_isLoadingCategories = false;
    _notify();
}

QCoro::Task<> CatalogController::_loadInitialItems(QString accessToken, quint64 pageGeneration)
{
    QPointer<CatalogController> self(this);
    const std::shared_ptr<const CatalogService> service = m_service;
    const QString key = currentCacheKey();
    const CatalogListQuery query = _currentQuery(0);
    QList<CatalogItemModel> page;
    std::optional<QString> failure;
    try {
        page = co_await service->list(accessToken, query);
    } catch (...) {
        failure = errorText(std::current_exception());
    }
    if (!_alive(self) || pageGeneration != m_pageGeneration || key != currentCacheKey())
        co_return;
    if (failure) {
        _setFirstError(*failure);
    } else {
        _applyFirstPage(page);
        _storeCurrentState();
        _startPosterRefresh(accessToken);
    }
    m_isLoadingItems = false;
    _notify();
}

void CatalogController::_applyFirstPage(const QList<CatalogItemModel> &page)
{
    m_items = page;
    m_offset = page.size();
    m_hasMore = page.size() == pageSize;
    m_pageSetLoaded = true;
}

// --- paging -----------------------------------------------------------------

QCoro::Task<> CatalogController::loadMore(QString accessToken)
{
    if (m_disposed || m_isLoadingItems || m_isLoadingMore || !m_hasMore)
        co_return;
    QPointer<CatalogController> self(this);
    const std::shared_ptr<const CatalogService> service = m_service;
    m_isLoadingMore = true;
    m_errorMessage.reset();
    _notify();

    const quint64 pageGeneration = m_pageGeneration;
    const QString key = currentCacheKey();
    const CatalogListQuery query = _currentQuery(m_offset);
    QList<CatalogItemModel> page;
    std::optional<QString> failure;
    try {
        page = co_await service->list(accessToken, query);
    } catch (...) {
        failure = errorText(std::current_exception());
    }
    // A page of a filter that is no longer shown is dropped: the filter change
    // already cleared isLoadingMore and cached the page set without it.
    if (!_alive(self) || pageGeneration != m_pageGeneration || key != currentCacheKey())
        co_return;
    if (failure) {
        m_errorMessage = *failure;
    } else {
        m_items = m_items + page;
        m_offset = m_items.size();
        m_hasMore = page.size() == pageSize;
        _storeCurrentState();
        _startPosterRefresh(accessToken);
    }
    m_isLoadingMore = false;
    _notify();
}

// --- page cache -------------------------------------------------------------

void CatalogController::_storeCurrentState()
{
    // A filter whose first page has not arrived (or failed) has nothing to
    // keep; caching its empty list would show "no titles" when it comes back.
    if (!m_pageSetLoaded)
        return;
    m_pageCache.insert(currentCacheKey(), CatalogPageState{m_items, m_offset, m_hasMore, m_categories});
}

void CatalogController::_restoreState(const CatalogPageState &state)
{
    m_items = state.items;
    m_offset = state.offset;
    m_hasMore = state.hasMore;
    m_categories = state.categories;
    m_isLoadingItems = false;
    m_isLoadingMore = false;
    m_isLoadingCategories = false;
    m_errorMessage.reset();
    m_pageSetLoaded = true;
}

QCoro::Task<> CatalogController::_loadFromCacheOrServer(QString accessToken, bool refreshCategories)
{
    if (m_disposed)
        co_return;
    QPointer<CatalogController> self(this);
    const std::shared_ptr<const CatalogService> service = m_service;
    const quint64 pageGeneration = ++m_pageGeneration;
    const QString key = currentCacheKey();

    const auto cached = m_pageCache.constFind(key);
    if (cached != m_pageCache.constEnd() && !refreshCategories) {
        _restoreState(*cached);
        _notify();
        co_return;
    }

    m_isLoadingItems = true;
    m_isLoadingMore = false;
    m_errorMessage.reset();
    m_items.clear();
    m_offset = 0;
    m_hasMore = false;
    m_pageSetLoaded = false;
    _notify();

    std::optional<QString> failure;
    if (refreshCategories) {
        const quint64 categoriesGeneration = ++m_categoriesGeneration;
        const QString type = m_type;
        m_isLoadingCategories = true;
        QList<CatalogCategoryModel> categories;
        try {
            categories = co_await service->categories(accessToken, type);
        } catch (...) {
            failure = errorText(std::current_exception());
        }
        if (!_alive(self))
            co_return;
        const bool categoriesCurrent = categoriesGeneration == m_categoriesGeneration;
        if (categoriesCurrent && !failure)
            m_categories = categories;
        if (pageGeneration != m_pageGeneration) {
            // Another filter is shown by now; only its type's categories are
            // still worth showing.
            if (categoriesCurrent) {
                m_isLoadingCategories = false;
                _notify();
            }
            co_return;
        }
        m_isLoadingCategories = false;
    }

    if (!failure) {
        const CatalogListQuery query = _currentQuery(0);
        QList<CatalogItemModel> page;
        try {
            page = co_await service->list(accessToken, query);
        } catch (...) {
            failure = errorText(std::current_exception());
        }
        if (!_alive(self) || pageGeneration != m_pageGeneration || key != currentCacheKey())
            co_return;
        if (!failure) {
            _applyFirstPage(page);
            _storeCurrentState();
            _startPosterRefresh(accessToken);
        }
    }

    if (failure)
        m_errorMessage = *failure;
    m_isLoadingItems = false;
    m_isLoadingCategories = false;
    _notify();
}

// --- filters ----------------------------------------------------------------

QCoro::Task<> CatalogController::selectType(QString accessToken, QString type)
{
    if (m_disposed || (type == m_type && !m_items.isEmpty()))
        return doneTask();
    _storeCurrentState();
    m_type = type;
    m_category.reset();
    m_favoritesOnly = false;
    m_noveltiesOnly = false;
    m_query.clear();
    m_sort = QStringLiteral("rating_desc");
    m_posterTimer->stop();
    m_posterAttempts = 0;
    return _loadFromCacheOrServer(accessToken, true);
}

QCoro::Task<> CatalogController::selectCategory(QString accessToken, std::optional<QString> category)
{
    if (m_disposed || (category == m_category && !m_favoritesOnly && !m_noveltiesOnly && m_query.isEmpty()))
        return doneTask();
    return _switchFilter(accessToken, category, false, false);
}

QCoro::Task<> CatalogController::selectFavorites(QString accessToken)
{
    if (m_disposed || (m_favoritesOnly && m_query.isEmpty()))
        return doneTask();
    return _switchFilter(accessToken, std::nullopt, true, false);
}

QCoro::Task<> CatalogController::selectNovelties(QString accessToken)
{
    if (m_disposed || (m_noveltiesOnly && m_query.isEmpty()))
        return doneTask();
    return _switchFilter(accessToken, std::nullopt, false, true);
}

QCoro::Task<> CatalogController::selectSort(QString accessToken, QString sort)
{
    if (m_disposed || sort == m_sort)
        return doneTask();
    _storeCurrentState();
    m_sort = sort;
    return _loadFromCacheOrServer(accessToken);
}

QCoro::Task<> CatalogController::_switchFilter(QString accessToken, std::optional<QString> category,
                                               bool favoritesOnly, bool noveltiesOnly)
{
    _storeCurrentState();
    _clearSearchState();
    m_category = std::move(category);
    m_favoritesOnly = favoritesOnly;
    m_noveltiesOnly = noveltiesOnly;
    return _loadFromCacheOrServer(accessToken);
}

void CatalogController::_clearSearchState()
{
    m_searchTimer->stop();
    if (!m_query.isEmpty())
        m_query.clear();
}

void CatalogController::search(QString accessToken, QString text)
{
    if (m_disposed)
        return;
    m_searchTimer->stop();
    m_searchToken = std::move(accessToken);
    m_searchText = std::move(text);
    m_searchTimer->start(searchDebounceMs);
}

void CatalogController::_onSearchTimer()
{
    if (m_disposed)
        return;
    _storeCurrentState();
    m_query = m_searchText.trimmed();
    _loadFromCacheOrServer(m_searchToken); // runs on by itself
}

// --- patches ----------------------------------------------------------------

QList<CatalogItemModel> CatalogController::_applyItemPatch(const QList<CatalogItemModel> &list, qint64 itemId,
                                                           const CatalogItemPatch &patch, bool removeWhen)
{
    const bool present = std::any_of(list.cbegin(), list.cend(),
                                     [itemId](const CatalogItemModel &item) { return item.id == itemId; });
    if (!present)
        return list;
    QList<CatalogItemModel> patched;
    patched.reserve(list.size());
    for (const CatalogItemModel &item : list) {
        if (item.id != itemId)
            patched.append(item);
        else if (!removeWhen)
            patched.append(item.copyWith(patch));
    }
    return patched;
}

void CatalogController::updateFavoriteState(qint64 itemId, bool favorite)
{
    if (m_disposed)
        return;
    CatalogItemPatch patch;
    patch.isFavorite = favorite;
    const bool removeFromShown = m_favoritesOnly && !favorite;
    m_items = _applyItemPatch(m_items, itemId, patch, removeFromShown);
    if (removeFromShown) {
        m_offset = m_items.size();
        m_hasMore = false;
    }

    for (auto it = m_pageCache.begin(); it != m_pageCache.end();) {
        if (keyIsFavoritesOnly(it.key())) {
            it = m_pageCache.erase(it);
        } else {
            it->items = _applyItemPatch(it->items, itemId, patch, false);
            ++it;
        }
    }
    _storeCurrentState();
    _notify();
}

bool CatalogController::_matchesCurrentFilter(const CatalogItemModel &item) const
{
    if (item.contentType != m_type)
        return false;
    if (m_category && item.categoryName != m_category)
        return false;
    const QString needle = m_query.trimmed().toLower();
    return needle.isEmpty() || item.title.toLower().contains(needle);
}

void CatalogController::updateFavoriteFromExternal(const CatalogItemModel &item, bool favorite)
{
    if (m_disposed)
        return;
    updateFavoriteState(item.id, favorite);
    if (!m_favoritesOnly || !favorite || !_matchesCurrentFilter(item))
        return;
    const bool listed = std::any_of(m_items.cbegin(), m_items.cend(),
                                    [&item](const CatalogItemModel &shown) { return shown.id == item.id; });
    if (listed)
        return;
    CatalogItemPatch patch;
    patch.isFavorite = true;
    m_items.prepend(item.copyWith(patch));
    m_offset = m_items.size();
    _storeCurrentState();
    _notify();
}

void CatalogController::updateWatchedState(qint64 itemId, bool watched)
{
    if (m_disposed)
        return;
    CatalogItemPatch patch;
    patch.isWatched = watched;
    patch.progressPercent = watched ? 100.0 : 0.0;
    m_items = _applyItemPatch(m_items, itemId, patch, false);
    for (CatalogPageState &state : m_pageCache)
        state.items = _applyItemPatch(state.items, itemId, patch, false);
    _storeCurrentState();
    _notify();
}

// --- posters ----------------------------------------------------------------

bool CatalogController::_hasMissingPosters() const
{
    return std::any_of(m_items.cbegin(), m_items.cend(), missingPoster);
}

void CatalogController::_startPosterRefresh(const QString &accessToken)
{
    m_posterTimer->stop();
    m_posterAttempts = 0;
    m_posterToken = accessToken;
    if (!_hasMissingPosters())
        return;
    m_posterTimerPeriodic = false;
    m_posterTimer->setSingleShot(true);
    m_posterTimer->start(posterFirstDelayMs);
}

void CatalogController::_onPosterTimer()
{
    if (m_disposed)
        return;
    if (!m_posterTimerPeriodic) {
        _refreshMissingPosters(m_posterToken); // runs on by itself
        // Tested before that round answers: the periodic rounds follow unless
        // the answer came back at once with every poster.
        if (_hasMissingPosters()) {
            m_posterTimerPeriodic = true;
            m_posterTimer->setSingleShot(false);
            m_posterTimer->start(posterPeriodMs);
        } else {
            m_posterTimer->stop();
        }
        return;
    }
    ++m_posterAttempts;
    if (m_posterAttempts <= posterMaxPeriodicRounds && _hasMissingPosters())
        _refreshMissingPosters(m_posterToken);
    else
        m_posterTimer->stop();
}

QCoro::Task<> CatalogController::_refreshMissingPosters(QString accessToken)
{
    QList<qint64> ids;
    for (const CatalogItemModel &item : std::as_const(m_items)) {
        if (missingPoster(item)) {
            ids.append(item.id);
            if (ids.size() == posterBatchLimit)
                break;
        }
    }
    if (ids.isEmpty())
        co_return;

    QPointer<CatalogController> self(this);
    const std::shared_ptr<const CatalogService> service = m_service;
    QMap<qint64, QString> posters;
    try {
        posters = co_await service->posterStatus(accessToken, ids);
    } catch (const std::exception &error) {
        qCDebug(lcCatalog) << "poster status failed:" << error.what();
        co_return;
    } catch (...) {
        co_return;
    }
    if (!_alive(self) || posters.isEmpty())
        co_return;

    // Poster addresses belong to the title, whatever filter shows it now.
    bool changed = false;
    for (CatalogItemModel &item : m_items) {
        const auto found = posters.constFind(item.id);
        if (found == posters.constEnd() || found->isEmpty() || item.posterUrl == *found)
            continue;
        CatalogItemPatch patch;
        patch.posterUrl = *found;
        item = item.copyWith(patch);
        changed = true;
    }
    if (changed) {
        _storeCurrentState();
        _notify();
    }
}

// --- end --------------------------------------------------------------------

void CatalogController::dispose()
{
    m_searchTimer->stop();
    m_posterTimer->stop();
    m_disposed = true;
}

} // namespace telvora
