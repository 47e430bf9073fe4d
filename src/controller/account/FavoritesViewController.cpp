/*
 * Fills three list models from one service answer and removes single favorites through the
 * service's toggle. Both paths are coroutines run through tasks(): _load checks its ticket before
 * writing, while a removal holds its id in m_removing until the server has answered and then calls
 * reload() instead of editing the models itself.
 */
#include "controller/account/FavoritesViewController.h"

#include <algorithm>
#include <utility>

namespace telvora {

namespace {

FavoritesViewController::ServiceFactory &serviceFactory()
{
    static FavoritesViewController::ServiceFactory factory;
    return factory;
}

std::shared_ptr<const FavoriteService> madeService()
{
    // The factory is asked once per controller, at construction, so installing another one leaves
    // existing controllers with the service they hold.
    return serviceFactory() ? serviceFactory()() : std::make_shared<const FavoriteService>();
}

} // namespace

void FavoritesViewController::setServiceFactory(ServiceFactory factory)
{
    serviceFactory() = std::move(factory);
}

FavoritesViewController::FavoritesViewController(QObject *parent)
    : FavoritesViewController(madeService(), parent)
{
}

FavoritesViewController::FavoritesViewController(std::shared_ptr<const FavoriteService> service,
                                                 QObject *parent)
    : AccountOverlayController(parent)
    , m_service(std::move(service))
    , m_movies(new CatalogItemListModel(this))
    , m_series(new CatalogItemListModel(this))
    , m_tv(new CatalogItemListModel(this))
{
}

FavoritesViewController::~FavoritesViewController()
{
    // Called here because m_service and m_removing are already destroyed by the time the base
    // destructor runs.
    end();
}

bool FavoritesViewController::isEmpty() const
{
    return m_movies->count() == 0 && m_series->count() == 0 && m_tv->count() == 0;
}

QVariantList FavoritesViewController::removingIds() const
{
    QList<qint64> ids(m_removing.cbegin(), m_removing.cend());
    // QSet has no defined order; sorting gives QML the same list for the same ids.
    std::sort(ids.begin(), ids.end());
    QVariantList list;
    for (const qint64 id : ids)
        list.append(id);
    return list;
}

QCoro::Task<> FavoritesViewController::_load(QString accessToken, quint64 ticket)
{
    // The local copy keeps the service alive across the suspension, independent of the
    // controller's member.
    const std::shared_ptr<const FavoriteService> service = m_service;
    const auto groups = co_await tasks().attempt(service->list(accessToken));
    // ended() is tested first, so an ended request returns before any member is read.
    if (groups.ended() || !future()->isCurrent(ticket))
        co_return;
    if (!groups) {
        future()->fail(ticket, groups.failure());
        co_return;
    }
    const bool wasEmpty = isEmpty();
    m_movies->setItems(groups->movies);
    m_series->setItems(groups->series);
    m_tv->setItems(groups->tv);
    // Compared after all three lists are set: moving from one movie to one series emits nothing.
    if (wasEmpty != isEmpty())
        Q_EMIT contentChanged();
    future()->complete(ticket);
}

void FavoritesViewController::removeFavorite(const CatalogItemModel &item)
{
    if (!session() || isRemoving(item.id) || tasks().isEnded())
        return;
    // Marked before the task starts, so a second click on the same card is already ignored.
    _setRemoving(item.id, true);
    tasks().start(_removeFavorite(accessToken(), item.id));
}

QCoro::Task<> FavoritesViewController::_removeFavorite(QString accessToken, qint64 itemId)
{
    const std::shared_ptr<const FavoriteService> service = m_service;
    const auto first = co_await tasks().attempt(service->toggle(accessToken, itemId));
    if (first.ended())
        co_return;
    if (!first) {
        _setRemoving(itemId, false);
        co_return;
    }
    // The card was older than the server: the title had already left the
    // favorites, and the toggle put it back.
    if (*first) {
        const auto second = co_await tasks().attempt(service->toggle(accessToken, itemId));
        if (second.ended())
            co_return;
        if (!second) {
            _setRemoving(itemId, false);
            co_return;
        }
    }
    _setRemoving(itemId, false);
    // Reached after one toggle that answered false, or after true and a successful second toggle.
    reload();
}

void FavoritesViewController::_setRemoving(qint64 itemId, bool removing)
{
    if (removing == m_removing.contains(itemId))
        return;
    if (removing)
        m_removing.insert(itemId);
    else
        m_removing.remove(itemId);
    Q_EMIT removingChanged();
}

} // namespace telvora
