/*
 * Runs the catalog grid: it loads pages for the current filter, caches each filter's page set and
 * publishes changes to QML. A filter change stores the shown page set under its old key, edits
 * m_filter, then goes through _loadFromCacheOrServer, which restores or requests the new one.
 * Answers are checked against generation counters after each wait, so a late one cannot overwrite
 * a newer page set. Methods change m_page and the flags first and call _notify last, which updates
 * the models and emits signals only for what differs from the previously published state.
 */
#include "controller/catalog/CatalogController.h"

#include "core/Clock.h"
#include "core/DoneTask.h"
#include "core/TextLimits.h"

#include <algorithm>
#include <utility>

namespace telvora {

namespace {

QMap<QString, qint64> emptySummary()
{
    // All three types are present from the start, so summaryMap() has its keys before the first
    // answer.
    return {{QStringLiteral("movie"), 0}, {QStringLiteral("series"), 0}, {QStringLiteral("live"), 0}};
}

} // namespace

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
    // The baseline for the first _notify(): without it, that call would compare against a default
    // state instead of the real starting one.
    m_publishedState = _published();

    m_searchTimer = Clock::instance().createTimer(this);
    m_searchTimer->setSingleShot(true);
    connect(m_searchTimer, &ClockTimer::timeout, this, &CatalogController::_onSearchTimer);

    // The first callback reads m_page.items at the time it is called, so it sees the list as it is
    // then, not as it was at construction.
    m_posters = new CatalogPosterRefresh(
        m_service, [this] { return m_page.items; },
        [this](const QMap<qint64, QString> &posters) { _applyPosters(posters); }, this);
}

CatalogController::~CatalogController()
{
    dispose();
}

QString CatalogController::cacheKey(const QString &type, const std::optional<QString> &category,
                                    const QString &query, const QString &sort, bool favoritesOnly,
                                    bool noveltiesOnly)
{
    return CatalogFilter{type, category, query, sort, favoritesOnly, noveltiesOnly}.cacheKey();
}

QVariantMap CatalogController::summaryMap() const
{
    QVariantMap map;
    for (auto it = m_summary.cbegin(); it != m_summary.cend(); ++it)
        map.insert(it.key(), it.value());
    return map;
}

bool CatalogController::isSearchPending() const
{
    return m_searchTimer->isActive();
}

bool CatalogController::_alive(const QPointer<CatalogController> &self)
{
    // The pointer is tested before the flag because a destroyed controller has no m_disposed to
    // read.
    return self && !self->m_disposed;
}

CatalogController::Published CatalogController::_published() const
{
    return Published{m_isLoadingItems, m_isLoadingMore, m_isLoadingCategories, errorMessage(), hasError(),
                     m_filter,         m_page.offset,   m_page.hasMore,        m_summary};
}

void CatalogController::_notify()
{
    if (m_disposed)
        return;
    // A list that was not written since the models took it is still shared
    // with theirs: nothing to compare.
    if (!m_page.items.isSharedWith(m_itemModel->items()))
        m_itemModel->setItems(m_page.items);
    // The models are updated before any signal goes out, so a handler that reads them finds rows
    // matching the new properties.
    if (!m_page.categories.isSharedWith(m_categoryModel->categories()))
        m_categoryModel->setCategories(m_page.categories);

    // The new state is recorded before the signals, so a handler that leads back into _notify()
    // does not compare against the old state again.
    const Published before = std::exchange(m_publishedState, _published());
    const Published &now = m_publishedState;
    if (before.isLoadingItems != now.isLoadingItems)
        Q_EMIT isLoadingItemsChanged();
    if (before.isLoadingMore != now.isLoadingMore)
        Q_EMIT isLoadingMoreChanged();
    if (before.isLoadingCategories != now.isLoadingCategories)
        Q_EMIT isLoadingCategoriesChanged();
    if (before.errorMessage != now.errorMessage)
        Q_EMIT errorMessageChanged();
    if (before.hasError != now.hasError)
        Q_EMIT hasErrorChanged();
    if (before.filter.type != now.filter.type)
        Q_EMIT typeChanged();
    // No category and an empty one both read as "" here; a change between those two emits only
    // hasCategoryChanged.
    if (before.filter.category.value_or(QString()) != now.filter.category.value_or(QString()))
        Q_EMIT categoryChanged();
    if (before.filter.category.has_value() != now.filter.category.has_value())
        Q_EMIT hasCategoryChanged();
    if (before.filter.query != now.filter.query)
        Q_EMIT queryChanged();
    if (before.filter.sort != now.filter.sort)
        Q_EMIT sortChanged();
    if (before.filter.favoritesOnly != now.filter.favoritesOnly)
        Q_EMIT favoritesOnlyChanged();
    if (before.filter.noveltiesOnly != now.filter.noveltiesOnly)
        Q_EMIT noveltiesOnlyChanged();
    if (before.offset != now.offset)
        Q_EMIT offsetChanged();
    if (before.hasMore != now.hasMore)
        Q_EMIT hasMoreChanged();
    if (before.summary != now.summary) {
        Q_EMIT summaryChanged();
        const auto countChanged = [&](const char *type) {
            const QString key = QString::fromLatin1(type);
            // value() gives 0 for a missing key, so a type that goes from absent to 0 emits no
            // count signal.
            return before.summary.value(key) != now.summary.value(key);
        };
        if (countChanged("movie"))
            Q_EMIT movieCountChanged();
        if (countChanged("series"))
            Q_EMIT seriesCountChanged();
        if (countChanged("live"))
            Q_EMIT liveCountChanged();
    }
}

void CatalogController::_setFirstError(const Failure &failure)
{
    // The initial loads run side by side and can all fail; the first failure to arrive is the one
    // shown.
    if (!m_error)
        m_error = failure;
}

// --- first load -------------------------------------------------------------

QCoro::Task<> CatalogController::loadInitial(QString accessToken)
{
    if (m_disposed)
        co_return;
    // The controller may be destroyed during the waits below, so the code after them checks this
    // pointer before touching a member.
    QPointer<CatalogController> self(this);
    m_isLoadingItems = true;
    m_isLoadingCategories = true;
    m_isLoadingMore = false; // a page still on its way belongs to the page set replaced here
    m_error.reset();
    // Raising the counter makes page requests already under way fail their generation check when
    // they return.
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

    // The order matters: the generation is a member and may be read only once _alive has confirmed
    // the object.
    if (!_alive(self) || pageGeneration != m_pageGeneration)
        co_return;
    // Catches a loader that returned without clearing its flag, as _loadInitialItems does when the
    // cache key has changed; otherwise the loading state would stay on.
    if (m_isLoadingItems || m_isLoadingCategories) {
        m_isLoadingItems = false;
        m_isLoadingCategories = false;
        m_page.offset = m_page.items.size();
        _notify();
    }
}

QCoro::Task<> CatalogController::_loadInitialSummary(QString accessToken, quint64 pageGeneration)
{
    const std::shared_ptr<const CatalogService> service = m_service;
    const auto summary = co_await m_tasks.attempt(service->summary(accessToken));
    if (summary.ended())
        co_return;
    if (summary) {
        // The request carries no filter, so the counts are taken even if another filter has been
        // chosen meanwhile.
        m_summary = *summary;
    } else if (pageGeneration == m_pageGeneration) {
        // The error belongs to the grid of the filter it was loaded with.
        _setFirstError(summary.failure());
    }
    _notify();
}

QCoro::Task<> CatalogController::_loadInitialCategories(QString accessToken, quint64 pageGeneration,
                                                        quint64 categoriesGeneration)
{
    const std::shared_ptr<const CatalogService> service = m_service;
    const QString type = m_filter.type;
    const auto categories = co_await m_tasks.attempt(service->categories(accessToken, type));
    // Only the categories counter decides here. A category or sort change raises just the page
    // counter, so the answer for the same type is still used.
    if (categories.ended() || categoriesGeneration != m_categoriesGeneration)
        co_return;
    if (categories)
        m_page.categories = *categories;
    else if (pageGeneration == m_pageGeneration)
        _setFirstError(categories.failure());
    m_isLoadingCategories = false;
    _notify();
}

QCoro::Task<> CatalogController::_loadInitialItems(QString accessToken, quint64 pageGeneration)
{
    const std::shared_ptr<const CatalogService> service = m_service;
    // Key and query are taken before the wait, so the answer can be matched to the filter it was
    // asked for.
    const QString key = currentCacheKey();
    const CatalogListQuery query = m_filter.listQuery(0);
    const auto page = co_await m_tasks.attempt(service->list(accessToken, query));
    if (page.ended() || pageGeneration != m_pageGeneration || key != currentCacheKey())
        co_return;
    if (page) {
        _applyFirstPage(*page);
        _storeCurrentState();
        // Started after the page is in place, because the poster refresh reads its titles from
        // m_page.items.
        m_posters->start(accessToken);
    } else {
        _setFirstError(page.failure());
    }
    m_isLoadingItems = false;
    _notify();
}

void CatalogController::_applyFirstPage(const QList<CatalogItemModel> &page)
{
    m_page.items = page;
    m_page.offset = page.size();
    // A full page is taken to mean there is more. If the total is exactly one page, the next
    // loadMore gets an empty page, leaves the offset alone and clears hasMore.
    m_page.hasMore = page.size() == pageSize;
    m_pageSetLoaded = true;
}

// --- paging -----------------------------------------------------------------

QCoro::Task<> CatalogController::loadMore(QString accessToken)
{
    // One page at a time: a second request before the first returns would use the same offset and
    // append the same titles twice.
    if (m_disposed || m_isLoadingItems || m_isLoadingMore || !m_page.hasMore)
        co_return;
    const std::shared_ptr<const CatalogService> service = m_service;
    m_isLoadingMore = true;
    m_error.reset();
    _notify();

    const quint64 pageGeneration = m_pageGeneration;
    const QString key = currentCacheKey();
    const CatalogListQuery query = m_filter.listQuery(m_page.offset);
    const auto page = co_await m_tasks.attempt(service->list(accessToken, query));
    // A page of a filter that is no longer shown is dropped: the filter change
    // already cleared isLoadingMore and cached the page set without it.
    if (page.ended() || pageGeneration != m_pageGeneration || key != currentCacheKey())
        co_return;
    if (page) {
        m_page.items = m_page.items + *page;
        // The offset is the number of titles held. With pageSize shown and 5 more arriving, the
        // next request would start at pageSize + 5, but for a pageSize above 5 hasMore is now
        // false.
        m_page.offset = m_page.items.size();
        m_page.hasMore = page->size() == pageSize;
        _storeCurrentState();
        m_posters->start(accessToken);
    } else {
        // Titles, offset and hasMore stay as they were, so calling loadMore again asks for the
        // same page.
        m_error = page.failure();
    }
    m_isLoadingMore = false;
    _notify();
}

// --- page cache -------------------------------------------------------------

void CatalogController::_storeCurrentState()
{
    // A filter whose first page has not arrived (or failed) has nothing to
    // keep; caching its empty list would show "no titles" when it comes back.
    if (m_pageSetLoaded)
        m_cache.store(currentCacheKey(), m_page);
}

void CatalogController::_restoreState(const CatalogPageState &state)
{
    // Brings back items, offset, hasMore and categories together, so paging goes on where this
    // filter was left.
    m_page = state;
    m_isLoadingItems = false;
    m_isLoadingMore = false;
    m_isLoadingCategories = false;
    m_error.reset();
    m_pageSetLoaded = true;
}

QCoro::Task<> CatalogController::_loadFromCacheOrServer(QString accessToken, bool refreshCategories)
{
    if (m_disposed)
        co_return;
    const std::shared_ptr<const CatalogService> service = m_service;
    // Raised even when the cache answers, so a request for the previous filter cannot write over
    // the restored page set.
    const quint64 pageGeneration = ++m_pageGeneration;
    const QString key = currentCacheKey();

    // A type change asks for fresh categories and therefore goes to the server even when the page
    // set is cached.
    if (const CatalogPageState *cached = m_cache.find(key); cached && !refreshCategories) {
        _restoreState(*cached);
        _notify();
        co_return;
    }

    m_isLoadingItems = true;
    m_isLoadingMore = false;
    m_error.reset();
    // Only the items are cleared; the old categories stay until new ones arrive.
    m_page.items.clear();
    m_page.offset = 0;
    m_page.hasMore = false;
    // Until the first page arrives _storeCurrentState does nothing, so leaving this filter early
    // does not cache the emptied list.
    m_pageSetLoaded = false;
    _notify();

    std::optional<Failure> failure;
    if (refreshCategories) {
        const quint64 categoriesGeneration = ++m_categoriesGeneration;
        const QString type = m_filter.type;
        m_isLoadingCategories = true;
        // Categories come before the items here, unlike in loadInitial; if they fail, the list is
        // not requested and that failure is shown.
        const auto categories = co_await m_tasks.attempt(service->categories(accessToken, type));
        if (categories.ended())
            co_return;
        // Two separate questions: whether these are still the latest categories asked for, and,
        // further down, whether this page set is still the one shown.
        const bool categoriesCurrent = categoriesGeneration == m_categoriesGeneration;
        if (categoriesCurrent && categories)
            m_page.categories = *categories;
        if (!categories)
            failure = categories.failure();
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
        const CatalogListQuery query = m_filter.listQuery(0);
        const auto page = co_await m_tasks.attempt(service->list(accessToken, query));
        // Checked again because the filter can also change during this second wait.
        if (page.ended() || pageGeneration != m_pageGeneration || key != currentCacheKey())
            co_return;
        if (page) {
            _applyFirstPage(*page);
            _storeCurrentState();
            m_posters->start(accessToken);
        } else {
            failure = page.failure();
        }
    }

    if (failure)
        m_error = std::move(failure);
    m_isLoadingItems = false;
    m_isLoadingCategories = false;
    _notify();
}

// --- filters ----------------------------------------------------------------

QCoro::Task<> CatalogController::selectType(QString accessToken, QString type)
{
    if (m_disposed)
        return doneTask();
    // The home empties its search field for a type chip: a search still
    // waiting for its debounce would land with a text nobody sees any more,
    // and a shown search result is left for the type's full list.
    m_searchTimer->stop();
    // With an empty grid the same type loads again, so its chip works as a retry after a failed
    // load.
    if (type == m_filter.type && !m_page.items.isEmpty() && m_filter.query.isEmpty())
        return doneTask();
    // Must come before m_filter changes: currentCacheKey() is built from it, and the old titles
    // would be stored under the new filter's key.
    _storeCurrentState();
    // A new type starts from the default filter, dropping category, query, sort and both flags.
    m_filter = CatalogFilter{};
    m_filter.type = std::move(type);
    m_posters->stop();
    return _loadFromCacheOrServer(accessToken, true);
}

QCoro::Task<> CatalogController::selectCategory(QString accessToken, std::optional<QString> category)
{
    // The home empties its search field for every filter chip, so a search
    // still waiting for its debounce is dropped even when the filter stays.
    m_searchTimer->stop();
    // Choosing the category already set still reloads when favorites, novelties or a search is
    // shown, since each of them changes the list.
    if (m_disposed
        || (category == m_filter.category && !m_filter.favoritesOnly && !m_filter.noveltiesOnly
            && m_filter.query.isEmpty()))
        return doneTask();
    return _switchFilter(accessToken, category, false, false);
}

QCoro::Task<> CatalogController::selectFavorites(QString accessToken)
{
    m_searchTimer->stop();
    // Favorites narrowed by a search are not the plain favorites list, so the query must be empty
    // too for this to be a repeat.
    if (m_disposed || (m_filter.favoritesOnly && m_filter.query.isEmpty()))
        return doneTask();
    return _switchFilter(accessToken, std::nullopt, true, false);
}

QCoro::Task<> CatalogController::selectNovelties(QString accessToken)
{
    m_searchTimer->stop();
    if (m_disposed || (m_filter.noveltiesOnly && m_filter.query.isEmpty()))
        return doneTask();
    return _switchFilter(accessToken, std::nullopt, false, true);
}

QCoro::Task<> CatalogController::selectSort(QString accessToken, QString sort)
{
    if (m_disposed || sort == m_filter.sort)
        return doneTask();
    // Neither the query nor the search timer is touched: shown results are reloaded in the new
    // order, and a waiting search later runs with the new sort.
    _storeCurrentState();
    m_filter.sort = std::move(sort);
    return _loadFromCacheOrServer(accessToken);
}

QCoro::Task<> CatalogController::_switchFilter(QString accessToken, std::optional<QString> category,
                                               bool favoritesOnly, bool noveltiesOnly)
{
    // Stored while the query is still set, so search results are kept under their own key before
    // _clearSearchState empties it. Type and sort carry over to the new filter.
    _storeCurrentState();
    _clearSearchState();
    m_filter.category = std::move(category);
    m_filter.favoritesOnly = favoritesOnly;
    m_filter.noveltiesOnly = noveltiesOnly;
    return _loadFromCacheOrServer(accessToken);
}

void CatalogController::_clearSearchState()
{
    m_searchTimer->stop();
    m_filter.query.clear();
}

void CatalogController::search(QString accessToken, QString text)
{
    if (m_disposed)
        return;
    // Each call restarts the wait: "du" followed by "dune" within searchDebounceMs leads to one
    // load, for "dune".
    m_searchTimer->stop();
    // Kept in a member because the timer's signal carries no arguments.
    m_searchToken = std::move(accessToken);
    m_searchText = text_limits::searchText(text);
    m_searchTimer->start(searchDebounceMs);
}

void CatalogController::_onSearchTimer()
{
    if (m_disposed)
        return;
    _storeCurrentState();
    // The filter changes only now, after the old page set was stored under its key. Text of only
    // spaces becomes an empty query, the same filter as no search.
    m_filter.query = m_searchText.trimmed();
    m_tasks.start(_loadFromCacheOrServer(m_searchToken));
}

// --- patches ----------------------------------------------------------------

void CatalogController::updateFavoriteState(qint64 itemId, bool favorite)
{
    if (m_disposed)
        return;
    CatalogItemPatch patch;
    patch.isFavorite = favorite;
    // A title that lost its star leaves the list only when favorites are shown; elsewhere it stays
    // with its flag changed.
    const bool removeFromShown = m_filter.favoritesOnly && !favorite;
    m_page.items = CatalogPageCache::patchItems(m_page.items, itemId, patch, removeFromShown);
    if (removeFromShown) {
        // Removing one of 12 titles gives offset 11; with hasMore cleared, a new loadMore returns
        // at once.
        m_page.offset = m_page.items.size();
        m_page.hasMore = false;
    }
    m_cache.applyFavorite(itemId, favorite);
    // Stored after the cached sets are patched, so the entry for the current filter is the list
    // now shown.
    _storeCurrentState();
    _notify();
}

void CatalogController::updateFavoriteFromExternal(const CatalogItemModel &item, bool favorite)
{
    if (m_disposed)
        return;
    updateFavoriteState(item.id, favorite);
    // A title is added only to a shown favorites list whose filter it matches; in other cases the
    // update above is all that happens.
    if (!m_filter.favoritesOnly || !favorite || !m_filter.matches(item))
        return;
    // The title may already be in the list, and prepending it then would show it twice.
    const bool listed = std::any_of(m_page.items.cbegin(), m_page.items.cend(),
                                    [&item](const CatalogItemModel &shown) { return shown.id == item.id; });
    if (listed)
        return;
    CatalogItemPatch patch;
    patch.isFavorite = true;
    // The copy is marked as a favorite because the item passed in may still carry its old flag.
    // The offset grows with the list, from 11 to 12 for example.
    m_page.items.prepend(item.copyWith(patch));
    m_page.offset = m_page.items.size();
    _storeCurrentState();
    _notify();
}

void CatalogController::updateWatchedState(qint64 itemId, bool watched)
{
    if (m_disposed)
        return;
    CatalogItemPatch patch;
    patch.isWatched = watched;
    // Partial progress is not kept: a title at 40 percent goes to 100 when marked watched and to 0
    // when unmarked.
    patch.progressPercent = watched ? 100.0 : 0.0;
    m_page.items = CatalogPageCache::patchItems(m_page.items, itemId, patch);
    m_cache.applyPatch(itemId, patch);
    _storeCurrentState();
    _notify();
}

void CatalogController::_applyPosters(const QMap<qint64, QString> &posters)
{
    if (m_disposed)
        return;
    // Poster addresses belong to the title, whatever filter shows it now.
    QList<CatalogItemModel> items = m_page.items;
    // Works on a copy, so when no poster applies, m_page, the cache and the models are left
    // untouched.
    if (!CatalogPosterRefresh::applyPosters(items, posters))
        return;
    m_page.items = std::move(items);
    _storeCurrentState();
    _notify();
}

// --- end --------------------------------------------------------------------

void CatalogController::dispose()
{
    m_searchTimer->stop();
    m_posters->dispose();
    // Set before m_tasks.end(), so that anything ending the tasks sets off finds the controller
    // disposed and _notify() emits nothing.
    m_disposed = true;
    m_tasks.end();
}

} // namespace telvora
